// Host implementation of the game's CD-arbiter module: overlapped reads of
// disc sectors (or of host files opened through it) and the tray status,
// each completed at the next vertical blank with command 0 to the main
// processor. Buffers, callbacks and request records are handles minted by
// the main processor; the module only hands them back.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/ee/cd.h"
#include "platform/ee/sif.h"
#include "platform/host/Folders.h"
#include "platform/host/Frame.h"
#include "platform/host/Settings.h"
#include "platform/hw/spu2.h"
#include "platform/iop/Modules.h"
#include "platform/iop/cdarb.h"

namespace platform::iop {
namespace {

struct Request {
    bool tray = false;
    std::int32_t handle = 0;
    std::uint32_t position = 0;
    std::uint32_t count = 0;
    std::uint32_t buffer = 0;
    std::uint32_t kind = 0;
    std::uint32_t callback = 0;
    std::uint32_t user = 0;
};

struct HostFile {
    std::FILE* fp = nullptr;
};

struct ArbiterState {
    bool started = false;
    int vblankId = 0;
    std::uint32_t media = 0;
    std::map<std::int32_t, HostFile> files;
    std::int32_t nextHandle = 1;
    std::deque<Request> queue;
};

ArbiterState& State() {
    static ArbiterState s;
    return s;
}

std::uint32_t Word(const void* send, int ssize, int i) {
    std::uint32_t w = 0;
    if (send && ssize >= (i + 1) * 4) std::memcpy(&w, static_cast<const char*>(send) + i * 4, 4);
    return w;
}

void Reply(void* recv, int rsize, std::int32_t result) {
    if (!recv || rsize < 4) return;
    std::memset(recv, 0, static_cast<std::size_t>(rsize));
    std::memcpy(recv, &result, 4);
}

// A tray check completes with 0 (closed) or 1 (open); a read with the bytes
// it moved, 0 when it failed (bad handle, buffer or file).
std::uint32_t Perform(const Request& r) {
    ArbiterState& s = State();
    if (r.tray) return GetSettings().trayOpen ? 1u : 0u;
    std::vector<unsigned char> data(static_cast<std::size_t>(r.count) * kCdSectorSize);
    std::size_t moved = data.size();
    if (r.handle == 0) {
        CdReadSectors(r.position, r.count, data.data());
    } else {
        auto it = s.files.find(r.handle);
        if (it == s.files.end()) return 0;
        // Host files are read from the request's sector, as disc files are.
        if (std::fseek(it->second.fp, static_cast<long>(r.position) * long(kCdSectorSize), SEEK_SET) != 0) return 0;
        std::size_t n = std::fread(data.data(), 1, data.size(), it->second.fp);
        std::memset(data.data() + n, 0, data.size() - n);
        // The file's last sector moves whole, padded with zeros.
        moved = (n + kCdSectorSize - 1) / kCdSectorSize * kCdSectorSize;
    }
    // Destination kind 0 is main memory, kind 2 sound memory.
    if (r.kind == 0) {
        if (!SifWriteBuffer(r.buffer, 0, data.data(), data.size())) return 0;
    } else if (r.kind == 2) {
        if (!platform::hw::Spu2Write(r.buffer, data.data(), data.size())) return 0;
    }
    return static_cast<std::uint32_t>(moved);
}

void CompleteQueued() {
    ArbiterState& s = State();
    std::deque<Request> done;
    done.swap(s.queue);
    for (const Request& r : done) {
        std::uint32_t status = Perform(r);
        std::uint32_t words[2] = {r.callback, r.user};
        SifSendCmd(0, status, words, 2);
    }
}

void Serve(unsigned fno, const void* send, int ssize, void* recv, int rsize) {
    ArbiterState& s = State();
    switch (fno) {
    case 0: // init
        s.media = Word(send, ssize, 0);
        Reply(recv, rsize, 0);
        return;
    case 1: { // open a host file
        std::string path;
        if (send && ssize > 0)
            path.assign(static_cast<const char*>(send),
                        strnlen(static_cast<const char*>(send), static_cast<std::size_t>(ssize)));
        std::string host;
        bool ok = DeviceOf(path) == Device::None ? ResolveInFolder(GetSettings().hostDir, path, host)
                                                 : ResolveDevicePath(path, host);
        std::FILE* fp = ok ? std::fopen(host.c_str(), "rb") : nullptr;
        if (!fp) {
            Reply(recv, rsize, -1);
            return;
        }
        std::int32_t h = s.nextHandle++;
        s.files[h].fp = fp;
        Reply(recv, rsize, h);
        return;
    }
    case 2: { // overlapped read
        Request r;
        r.handle = static_cast<std::int32_t>(Word(send, ssize, 0));
        r.position = Word(send, ssize, 1);
        r.count = Word(send, ssize, 2);
        r.buffer = Word(send, ssize, 3);
        r.kind = Word(send, ssize, 5);
        r.callback = Word(send, ssize, 6);
        r.user = Word(send, ssize, 7);
        // Any count whose destination can hold it: main memory's 32 MB, sound
        // memory's 2 MB (the write itself checks the destination's bounds).
        std::uint32_t most = r.kind == 2 ? platform::hw::kSpu2MemorySize / kCdSectorSize : (32u << 20) / kCdSectorSize;
        bool valid = ssize >= 32 && r.count > 0 && r.count <= most && (r.handle == 0 || s.files.count(r.handle));
        if (valid) s.queue.push_back(r);
        Reply(recv, rsize, valid ? 1 : 0);
        return;
    }
    case 4: { // close
        auto it = s.files.find(static_cast<std::int32_t>(Word(send, ssize, 0)));
        if (it != s.files.end()) {
            std::fclose(it->second.fp);
            s.files.erase(it);
        }
        Reply(recv, rsize, 0);
        return;
    }
    case 7: { // tray status
        Request r;
        r.tray = true;
        r.callback = Word(send, ssize, 0);
        r.user = 0;
        s.queue.push_back(r);
        Reply(recv, rsize, 1);
        return;
    }
    default:
        Reply(recv, rsize, -1);
        return;
    }
}

} // namespace

void StartCdArbiter() {
    ArbiterState& s = State();
    SifRegisterServer(kCdArbiterServer, &Serve);
    if (!s.started) {
        s.started = true;
        s.vblankId = AddVBlankHandler(&CompleteQueued);
    }
}

bool CdArbiterHandleValid(std::int32_t handle) {
    return handle == 0 || State().files.count(handle) != 0;
}

std::size_t CdArbiterRead(std::int32_t handle, std::uint64_t byteOffset, void* dst, std::size_t size) {
    if (!dst || size == 0) return 0;
    auto* out = static_cast<unsigned char*>(dst);
    if (handle == 0) {
        const std::uint64_t first = byteOffset / kCdSectorSize;
        const std::uint64_t last = (byteOffset + size + kCdSectorSize - 1) / kCdSectorSize;
        if (last > 0xFFFFFFFFu) return 0;
        std::vector<unsigned char> sectors(static_cast<std::size_t>(last - first) * kCdSectorSize);
        CdReadSectors(static_cast<unsigned>(first), static_cast<unsigned>(last - first), sectors.data());
        std::memcpy(out, sectors.data() + (byteOffset - first * kCdSectorSize), size);
        return size;
    }
    auto it = State().files.find(handle);
    if (it == State().files.end()) return 0;
    if (byteOffset > 0x7FFFFFFFu || std::fseek(it->second.fp, static_cast<long>(byteOffset), SEEK_SET) != 0) return 0;
    return std::fread(out, 1, size, it->second.fp);
}

void ResetCdArbiter() {
    ArbiterState& s = State();
    for (auto& [h, f] : s.files) std::fclose(f.fp);
    s.files.clear();
    s.queue.clear();
}

} // namespace platform::iop
