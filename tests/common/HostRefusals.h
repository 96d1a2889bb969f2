// Ways to make the host refuse a change that a file's permission bits
// allow, for tests that run as root (to whom the bits refuse nothing): a
// child process that runs as another user, and an immutable file.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <utility>

namespace hostrefusals {

// The user a child becomes ("nobody" on most systems).
constexpr uid_t kOtherUser = 65534;

// Why files cannot be given to kOtherUser nor a child become it (the
// tests do not run as root), or empty.
inline std::string WhyNoOtherUser() {
    return ::geteuid() == 0 ? std::string() : "the tests do not run as root: no other user to become";
}

// Runs `request` (giving 0 or a negative result above -128) in a child
// process as kOtherUser and gives its result, or 1000 + the signal that
// ended the child. Where no child can run as another user, `why` says why
// and nothing is run.
inline int RunAsOtherUser(const std::function<int()>& request, std::string& why) {
    constexpr int kCannotSwitch = 200;
    if (why = WhyNoOtherUser(); !why.empty()) return 0;
    const pid_t child = ::fork();
    if (child < 0) {
        why = std::string("no child process: ") + std::strerror(errno);
        return 0;
    }
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kOtherUser, kOtherUser, kOtherUser) != 0 ||
            ::setresuid(kOtherUser, kOtherUser, kOtherUser) != 0)
            ::_exit(kCannotSwitch);
        ::_exit(-request() & 0x7f);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) return 1000 + WTERMSIG(status);
    if (WEXITSTATUS(status) == kCannotSwitch) {
        why = "a child cannot become user " + std::to_string(kOtherUser);
        return 0;
    }
    return -WEXITSTATUS(status);
}

// Gives every file and folder from `path` down to `uid` (links themselves).
inline bool GiveTo(const std::string& path, uid_t uid) {
    if (::lchown(path.c_str(), uid, static_cast<gid_t>(-1)) != 0) return false;
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path, ec))
        if (::lchown(entry.path().c_str(), uid, static_cast<gid_t>(-1)) != 0) return false;
    return !ec;
}

// A file made immutable for the object's life. `why` says why it could not
// be (no right to, a filesystem without the flag); empty when it is.
class Immutable {
public:
    explicit Immutable(std::string path) : path_(std::move(path)) { why = Set(true); }
    ~Immutable() {
        if (why.empty()) Set(false);
    }
    Immutable(const Immutable&) = delete;
    Immutable& operator=(const Immutable&) = delete;
    std::string why;

private:
    std::string Set(bool on) const {
        const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return path_ + ": " + std::strerror(errno);
        int flags = 0;
        std::string failed;
        if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
            failed = std::string("the filesystem keeps no file flags: ") + std::strerror(errno);
        } else {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0)
                failed = std::string("no file can be made immutable: ") + std::strerror(errno);
        }
        ::close(fd);
        return failed;
    }
    std::string path_;
};

} // namespace hostrefusals
