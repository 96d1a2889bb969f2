// The back end's package layer as far as the file side needs it.
#include "Vorn/PS2/QIBPackages.h"

#include <string>

#include "core/FileSystem.h"
#include "core/WadArchive.h"
#include "platform/ee/fileio.h"
#include "platform/ee/kernel.h"

namespace Vorn {
namespace {

struct PackageState {
    std::string last;
    unsigned int flags = 0;
    int busyChecks = 0;
};

PackageState& State() {
    static PackageState s;
    return s;
}

// Whether the package file is on the medium the program runs from. On the
// disc it is looked up in the directory, not opened: the disc has one open
// file, and that is the level's archive, opened just before.
bool PackagePresent(const char* name) {
    if (big_file) return FileGetLSN(name) != 0;
    int fd = hostOpen(name, SCE_RDONLY | SCE_NOWBDC);
    if (fd < 0) return false;
    sceClose(fd);
    return true;
}

} // namespace

bool QIBLoadQIBWad(const char* name, unsigned int flags) {
    PackageState& s = State();
    s.last = name ? name : "";
    s.flags = flags;
    if (!PackagePresent(s.last.c_str())) {
        scePrintf("QIBLoadQIBWad(%s): no package, going on without it\n", s.last.c_str());
        return false;
    }
    return true;
}

void QIBLoadQIBWadAsynchronously(const char* name, unsigned int flags) {
    QIBLoadQIBWad(name, flags);
}

bool IsQIBStreamManagerIdle() {
    PackageState& s = State();
    if (s.busyChecks > 0) {
        --s.busyChecks;
        return false;
    }
    return true;
}

void QIBReset() {
    State().last.clear();
}
void QIBUnloadQIBWad(unsigned int flags) {
    State().flags = flags;
}
void QIBSetBusyChecks(int n) {
    State().busyChecks = n;
}
const char* QIBLastPackage() {
    return State().last.c_str();
}
unsigned int QIBLastFlags() {
    return State().flags;
}

} // namespace Vorn
