// The host file-system calls the memory-card server changes the cards'
// folders with, and asks the host's free space with, behind a table a test
// may replace (to make one call of a kind fail). Each call gives 0 or the
// error number; none of them follows a link at the last name.
#pragma once

#include <cstdint>

namespace platform::iop::mc {

struct HostCalls {
    int (*rename)(const char* from, const char* to);
    // The two folders trade names in one step; EINVAL, ENOSYS or EOPNOTSUPP
    // where the host cannot do that.
    int (*exchange)(const char* a, const char* b);
    // Syncs a folder, so that the names made or removed in it outlive a
    // power loss.
    int (*syncFolder)(const char* dir);
    int (*mkdir)(const char* dir, unsigned mode);
    int (*rmdir)(const char* dir);
    int (*remove)(const char* path); // a file, or an empty folder
    // The bytes this user may still write on the host disk holding `dir`.
    int (*freeBytes)(const char* dir, std::uint64_t* bytes);
};

// The host's own calls.
HostCalls RealHostCalls();
// The calls the server makes: the host's own until a test replaces some of
// them; the server's reset puts the host's own back.
HostCalls& Host();

} // namespace platform::iop::mc
