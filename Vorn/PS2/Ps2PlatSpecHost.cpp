// The development host's archive reader.
#include "Vorn/PS2/Ps2PlatSpecHost.h"

#include "core/WadArchive.h"
#include "platform/ee/fileio.h"

namespace Vorn {

// Never destroyed: an archive still open at exit closes through it after
// the other statics are gone.
Ps2PlatSpecHost& ps2PlatSpecHost = *new Ps2PlatSpecHost;

Ps2PlatSpecHost::~Ps2PlatSpecHost() {
    CloseWAD();
}

bool Ps2PlatSpecHost::OpenWAD(const char* name) {
    if (handle_ != -1) return false;
    int fd = hostOpen(name, SCE_RDONLY);
    if (fd < 0) return false;
    handle_ = fd;
    position_ = 0;
    return true;
}

void Ps2PlatSpecHost::CloseWAD() {
    if (handle_ != -1) sceClose(handle_);
    handle_ = -1;
}

int Ps2PlatSpecHost::Read(void* buffer, int count) {
    if (handle_ == -1) return 0;
    int got = sceRead(handle_, buffer, count);
    if (got > 0) position_ += got;
    return got;
}

// The reader is the only one moving its handle, so it keeps the position
// itself: the archive asks it before every entry, and a system call each
// time cost more than finding the entry.
int Ps2PlatSpecHost::Tell() {
    return handle_ == -1 ? -1 : position_;
}

bool Ps2PlatSpecHost::Seek(int position) {
    if (handle_ == -1 || position < 0) return false;
    if (position == position_) return true;
    if (sceLseek(handle_, position, SCE_SEEK_SET) != position) {
        // Where a failed seek left the handle is unknown: ask it.
        position_ = sceLseek(handle_, 0, SCE_SEEK_CUR);
        return false;
    }
    position_ = position;
    return true;
}

int Ps2PlatSpecHost::GetSize() {
    if (handle_ == -1) return -1;
    int size = sceLseek(handle_, 0, SCE_SEEK_END);
    sceLseek(handle_, position_, SCE_SEEK_SET);
    return size;
}

} // namespace Vorn
