// Stand-in for the main processor's file I/O calls: a descriptor table over
// the console channels and host files.
#include "platform/ee/fileio.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "platform/host/Console.h"

namespace {

enum class Kind { Free, Tty };

struct Descriptor {
    Kind kind = Kind::Free;
    int channel = 0;
};

std::vector<Descriptor>& Table() {
    static std::vector<Descriptor> table(64);
    return table;
}

int Allocate(const Descriptor& d) {
    auto& t = Table();
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i].kind == Kind::Free) {
            t[i] = d;
            return static_cast<int>(i);
        }
    }
    return -1;
}

Descriptor* Get(int fd) {
    auto& t = Table();
    if (fd < 0 || static_cast<std::size_t>(fd) >= t.size() || t[static_cast<std::size_t>(fd)].kind == Kind::Free)
        return nullptr;
    return &t[static_cast<std::size_t>(fd)];
}

} // namespace

extern "C" int sceOpen(const char* name, int, ...) {
    if (!name) return -1;
    if (std::strncmp(name, "tty", 3) == 0 && std::isdigit(static_cast<unsigned char>(name[3])) && name[4] == ':') {
        Descriptor d;
        d.kind = Kind::Tty;
        d.channel = name[3] - '0';
        return Allocate(d);
    }
    return -1;
}

extern "C" int sceClose(int fd) {
    Descriptor* d = Get(fd);
    if (!d) return -1;
    *d = Descriptor{};
    return 0;
}

extern "C" int sceRead(int fd, void*, int) { return Get(fd) ? 0 : -1; }

extern "C" int sceWrite(int fd, const void* buf, int nbyte) {
    Descriptor* d = Get(fd);
    if (!d || nbyte < 0) return -1;
    if (d->kind == Kind::Tty) {
        platform::ConsoleWrite(d->channel, static_cast<const char*>(buf), static_cast<std::size_t>(nbyte));
        return nbyte;
    }
    return -1;
}

extern "C" int sceLseek(int fd, int, int) { return Get(fd) ? 0 : -1; }

extern "C" int sceIoctl(int fd, int, void*) { return Get(fd) ? 0 : -1; }
