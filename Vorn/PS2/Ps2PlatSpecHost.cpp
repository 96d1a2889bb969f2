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
    return true;
}

void Ps2PlatSpecHost::CloseWAD() {
    if (handle_ != -1) sceClose(handle_);
    handle_ = -1;
}

int Ps2PlatSpecHost::Read(void* buffer, int count) {
    return handle_ == -1 ? 0 : sceRead(handle_, buffer, count);
}

int Ps2PlatSpecHost::Tell() {
    return sceLseek(handle_, 0, SCE_SEEK_CUR);
}

bool Ps2PlatSpecHost::Seek(int position) {
    return sceLseek(handle_, position, SCE_SEEK_SET) == position;
}

int Ps2PlatSpecHost::GetSize() {
    if (handle_ == -1) return -1;
    int here = sceLseek(handle_, 0, SCE_SEEK_CUR);
    int size = sceLseek(handle_, 0, SCE_SEEK_END);
    sceLseek(handle_, here, SCE_SEEK_SET);
    return size;
}

} // namespace Vorn
