// Stand-in for the main processor's file I/O calls: a descriptor table over
// the console channels and the files of the disc and development folders.
#include "platform/ee/fileio.h"
#include "platform/host/CallLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/host/Console.h"
#include "platform/host/Folders.h"

namespace {

// Maps small descriptor numbers onto console channels and host files. sceOpen picks the device
// from the name, and both kinds take a slot through Allocate; the other descriptor calls look the
// slot up with Get, which rejects numbers out of range or free, and then branch on the kind.
// Closing resets the slot to Free, so its number can be handed out again. Errors come back as
// negated SCE_ numbers rather than through errno.
enum class Kind { Free, Tty, File };

struct Descriptor {
    Kind kind = Kind::Free;
    int channel = 0;
    int hostFd = -1;
};

// Never destroyed: objects destroyed at exit (the archive managers) still
// close their files through it, whatever order the exit takes.
std::vector<Descriptor>& Table() {
    // The 64 entries are not grown, so pointers from Get stay valid.
    static std::vector<Descriptor>* table = new std::vector<Descriptor>(64);
    return *table;
}

// Hands out the lowest free slot, 0 to 63; a full table gives -24.
int Allocate(const Descriptor& d) {
    auto& t = Table();
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i].kind == Kind::Free) {
            t[i] = d;
            return static_cast<int>(i);
        }
    }
    return -SCE_EMFILE;
}

Descriptor* Get(int fd) {
    auto& t = Table();
    if (fd < 0 || static_cast<std::size_t>(fd) >= t.size() || t[static_cast<std::size_t>(fd)].kind == Kind::Free)
        return nullptr;
    return &t[static_cast<std::size_t>(fd)];
}

int OpenFile(const char* name, int flags) {
    std::string_view rest;
    platform::Device dev = platform::DeviceOf(name, &rest);
    // SCE_RDWR is both access bits together, so the mask yields 1, 2 or 3, and 0 means that no
    // access was asked for.
    int access = flags & SCE_RDWR;
    if (access == 0) return -SCE_EINVAL;
    bool writes = access != SCE_RDONLY;
    // Tested before the path is resolved, so opening an absent disc file for writing reports
    // SCE_EACCES, not SCE_ENOENT.
    if (dev == platform::Device::Disc && (writes || (flags & (SCE_CREAT | SCE_TRUNC | SCE_APPEND))))
        return -SCE_EACCES; // the disc is read-only
    std::string path;
    if (!platform::ResolveDevicePath(name, path, (flags & SCE_CREAT) != 0)) return -SCE_ENOENT;
    int oflags = access == SCE_RDONLY ? O_RDONLY : access == SCE_WRONLY ? O_WRONLY : O_RDWR;
    if (flags & SCE_CREAT) oflags |= O_CREAT;
    if (flags & SCE_TRUNC) oflags |= O_TRUNC;
    if (flags & SCE_APPEND) oflags |= O_APPEND;
    int fd = ::open(path.c_str(), oflags | O_CLOEXEC, 0644);
    if (fd < 0) return errno == ENOENT ? -SCE_ENOENT : -SCE_EACCES;
    Descriptor d;
    d.kind = Kind::File;
    d.hostFd = fd;
    int result = Allocate(d);
    // With the table full no slot owns the host descriptor, so it has to be closed here.
    if (result < 0) ::close(fd);
    return result;
}

} // namespace

extern "C" int sceOpen(const char* name, int flags, ...) {
    if (!name) return -SCE_EINVAL;
    int unit = 0;
    switch (platform::DeviceOf(name, nullptr, &unit)) {
    case platform::Device::Tty: {
        Descriptor d;
        d.kind = Kind::Tty;
        d.channel = unit;
        return Allocate(d);
    }
    case platform::Device::Disc:
    case platform::Device::Host:
        return OpenFile(name, flags);
    default:
        return -SCE_ENODEV;
    }
}

extern "C" int sceClose(int fd) {
    Descriptor* d = Get(fd);
    if (!d) return -SCE_EBADF;
    if (d->kind == Kind::File) ::close(d->hostFd);
    *d = Descriptor{};
    return 0;
}

extern "C" int sceRead(int fd, void* buf, int nbyte) {
    Descriptor* d = Get(fd);
    if (!d || nbyte < 0) return -SCE_EBADF;
    // Console channels give no input; 0 reads as end of file.
    if (d->kind != Kind::File) return 0;
    int done = 0;
    // Repeats short reads until nbyte or the end of the file. An error after some bytes returns
    // the count so far; an error on the first read returns -22.
    while (done < nbyte) {
        ssize_t n = ::read(d->hostFd, static_cast<char*>(buf) + done, static_cast<std::size_t>(nbyte - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return done > 0 ? done : -SCE_EINVAL;
        if (n == 0) break;
        done += static_cast<int>(n);
    }
    return done;
}

extern "C" int sceWrite(int fd, const void* buf, int nbyte) {
    Descriptor* d = Get(fd);
    if (!d || nbyte < 0) return -SCE_EBADF;
    if (d->kind == Kind::Tty) {
        platform::ConsoleWrite(d->channel, static_cast<const char*>(buf), static_cast<std::size_t>(nbyte));
        return nbyte;
    }
    // A single host write, so the returned count can be less than nbyte.
    ssize_t n = ::write(d->hostFd, buf, static_cast<std::size_t>(nbyte));
    return n < 0 ? -SCE_EACCES : static_cast<int>(n);
}

extern "C" int sceLseek(int fd, int offset, int whence) {
    Descriptor* d = Get(fd);
    if (!d) return -SCE_EBADF;
    if (d->kind != Kind::File) return 0;
    // An unknown whence counts from the start of the file.
    int w = whence == SCE_SEEK_CUR ? SEEK_CUR : whence == SCE_SEEK_END ? SEEK_END : SEEK_SET;
    off_t r = ::lseek(d->hostFd, offset, w);
    // The position has to fit the int result, so one above 0x7fffffff is answered as an error.
    if (r < 0 || r > 0x7fffffff) return -SCE_EINVAL;
    return static_cast<int>(r);
}

extern "C" int sceIoctl(int fd, int, void*) {
    return Get(fd) ? 0 : -SCE_EBADF;
}

extern "C" void sceFsReset(void) { platform::LogCall("sceFsReset"); }
