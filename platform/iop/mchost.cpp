// The host's own file-system calls of the memory-card server.
#include "platform/iop/mchost.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace platform::iop::mc {
namespace {

// Wraps the host's file-system calls so that each returns 0 or the errno value, and gathers them
// in a table. Callers go through Host(), whose one static table starts as RealHostCalls() and can
// be changed in place.
int HostRename(const char* from, const char* to) { return ::rename(from, to) == 0 ? 0 : errno; }

int HostExchange(const char* a, const char* b) {
    return ::renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_EXCHANGE) == 0 ? 0 : errno;
}

int HostSyncFolder(const char* dir) {
    const int fd = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    // The error is taken before close, which may change errno.
    const int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

int HostMkdir(const char* dir, unsigned mode) { return ::mkdir(dir, static_cast<mode_t>(mode)) == 0 ? 0 : errno; }
int HostRmdir(const char* dir) { return ::rmdir(dir) == 0 ? 0 : errno; }
int HostRemove(const char* path) { return std::remove(path) == 0 ? 0 : errno; }

int HostFreeBytes(const char* dir, std::uint64_t* bytes) {
    struct statvfs st {};
    // On failure *bytes is left untouched. Otherwise blocks are multiplied by the fragment size:
    // 1000 of 4096 give 4096000.
    if (::statvfs(dir, &st) != 0) return errno;
    *bytes = static_cast<std::uint64_t>(st.f_bavail) * static_cast<std::uint64_t>(st.f_frsize);
    return 0;
}

} // namespace

HostCalls RealHostCalls() {
    return {HostRename, HostExchange, HostSyncFolder, HostMkdir, HostRmdir, HostRemove, HostFreeBytes};
}

HostCalls& Host() {
    static HostCalls calls = RealHostCalls();
    return calls;
}

} // namespace platform::iop::mc
