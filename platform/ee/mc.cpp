// Stand-in for the main processor's memory-card library, over the host
// memory-card server.
#include "platform/ee/mc.h"

#include <cstdint>
#include <functional>

#include "platform/ee/mtap.h"
#include "platform/host/Frame.h"
#include "platform/iop/mcserv.h"

namespace {

namespace server = platform::iop::mc;
// Result codes from the server reach the caller through sceMcSync untranslated, so both constants
// must stay equal.
static_assert(platform::mc::kNeedsAttention == server::kNeedsAttention);

struct Library {
    bool bound = false;
    bool pending = false;
    int cmd = 0;
    std::uint64_t issuedAt = 0; // vertical-blank count when sent
    std::function<int()> run;   // the request, run by the server when it completes
};

Library& L() {
    static Library l;
    return l;
}

// Only records the request; sceMcSync runs it later. There is a single slot, so a second request
// before that sync is refused with -1 and the first stays intact. The callers' lambdas copy
// pointers, not what they point to, so names, buffers and output variables must outlive the call.
int Send(int cmd, std::function<int()> run) {
    Library& l = L();
    if (!l.bound || l.pending) return -1;
    l.pending = true;
    l.cmd = cmd;
    l.issuedAt = platform::VBlankCount();
    l.run = std::move(run);
    return 0;
}

} // namespace

int sceMcInit() {
    if (!platform::iop::McServRunning()) return -1;
    L().bound = true;
    return 0;
}

int sceMcGetSlotMax(int port) {
    if (port < 0 || port > 1) return 0;
    // Card ports sit two above the controller ports: port 1 asks about multitap port 3.
    return sceMtapGetConnection(port + 2) ? 4 : 1;
}

int sceMcGetInfo(int port, int slot, int* type, int* free, int* format) {
    return Send(sceMcFuncNoCardInfo, [=] { return server::GetInfo(port, slot, type, free, format); });
}

int sceMcOpen(int port, int slot, const char* name, int mode) {
    // The name is the caller's until the request completes, as on the console.
    return Send(sceMcFuncNoOpen, [=] { return server::Open(port, slot, name, mode); });
}

int sceMcClose(int fd) {
    return Send(sceMcFuncNoClose, [=] { return server::Close(fd); });
}

int sceMcRead(int fd, void* buffer, int size) {
    return Send(sceMcFuncNoRead, [=] { return server::Read(fd, buffer, size); });
}

// The bytes are read when the request runs, so changing the buffer before then changes what is
// written.
int sceMcWrite(int fd, const void* buffer, int size) {
    return Send(sceMcFuncNoWrite, [=] { return server::Write(fd, buffer, size); });
}

int sceMcSeek(int fd, int offset, int mode) {
    return Send(sceMcFuncNoSeek, [=] { return server::Seek(fd, offset, mode); });
}

int sceMcMkdir(int port, int slot, const char* name) {
    return Send(sceMcFuncNoMkdir, [=] { return server::Mkdir(port, slot, name); });
}

int sceMcDelete(int port, int slot, const char* name) {
    return Send(sceMcFuncNoDelete, [=] { return server::Delete(port, slot, name); });
}

int sceMcFormat(int port, int slot) {
    return Send(sceMcFuncNoFormat, [=] { return server::Format(port, slot); });
}

int sceMcSync(int mode, int* cmd, int* result) {
    Library& l = L();
    if (!l.pending) return sceMcExecIdle;
    // A request sent at count 100 still polls as running at 100 and completes at 101.
    if (platform::VBlankCount() <= l.issuedAt) {
        if (mode != 0) return sceMcExecRun;
        platform::WaitPoint();
    }
    // The card work happens here, inside the caller's sync.
    const int r = l.run ? l.run() : -1;
    if (cmd) *cmd = l.cmd;
    if (result) *result = r;
    // Frees the slot for the next request. The result is given once: another sync returns
    // sceMcExecIdle, even if result was null.
    l.pending = false;
    l.run = nullptr;
    return sceMcExecFinish;
}

namespace platform::mc {
// A dropped request never runs, and sceMcInit must bind again before Send accepts another.
void ResetLibrary() { L() = Library{}; }
} // namespace platform::mc
