// Stand-in for the remote-call link (sif): calls are dispatched in-process
// to the host implementations of the I/O-processor modules.
#include "platform/ee/sif.h"
#include "platform/host/CallLog.h"

#include <strings.h>

#include <cctype>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/ee/fileio.h"
#include "platform/host/Frame.h"
#include "platform/iop/Modules.h"
#include "platform/iop/kavsd.h"

namespace platform {
namespace {

// Carries remote calls, commands and buffer writes between the main program and the host modules,
// in one process and over one shared state. A module registers a server function under an id, a
// client binds to that id, and a call looks the server up again and either runs it at once or, in
// no-wait mode, is queued. Queued calls are run by SifServePending, by a status check or by the
// same client's next call.
struct Buffer {
    void* data = nullptr;
    std::size_t size = 0;
};

struct SifState {
    bool rpcInit = false;
    std::map<unsigned, RpcServer> servers;
    std::vector<sceSifCmdData> cmdTable;
    // The memory stays its owner's: an entry holds just the address and size, and releasing the
    // handle frees nothing.
    std::map<std::uint32_t, Buffer> buffers;
    std::uint32_t nextBuffer = 1;
    std::vector<std::string> loaded;
    int nextModuleId = 1;
    // No-wait calls not served yet, one per client, in the order made.
    struct Pending {
        sceSifClientData* client = nullptr;
        unsigned fno = 0;
        // A copy, so the caller may reuse its send buffer at once; recv is a bare pointer and must
        // stay valid until the call is served.
        std::vector<std::uint8_t> send;
        void* recv = nullptr;
        int rsize = 0;
        sceSifEndFunc end = nullptr;
        void* endData = nullptr;
    };
    std::vector<Pending> pending;
    // SifServePending rounds still to skip; above 0, no queued call is served.
    int hold = 0;
};

SifState& State() {
    static SifState s;
    return s;
}

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// "cdrom0:\\PADMAN.IRX;1" -> "PADMAN.IRX"
std::string ModuleFileName(const char* path) {
    std::string p(path);
    std::size_t cut = p.find_last_of(":/\\");
    if (cut != std::string::npos) p.erase(0, cut + 1);
    std::size_t semi = p.find(';');
    if (semi != std::string::npos) p.erase(semi);
    return Upper(p);
}

bool FileExists(const char* path) {
    int fd = sceOpen(path, SCE_RDONLY);
    if (fd < 0) return false;
    sceClose(fd);
    return true;
}

void Serve(SifState::Pending& p) {
    // Looked up when served, not when queued. If the server has gone by then, the call does
    // nothing, but its end function still runs.
    auto it = State().servers.find(p.client->serverId);
    if (it != State().servers.end())
        it->second(p.fno, p.send.empty() ? nullptr : p.send.data(), static_cast<int>(p.send.size()), p.recv, p.rsize);
    if (p.end) p.end(p.endData);
}

// Serves the client's pending call, unless calls are held; true when none
// is left pending.
bool ServeClient(sceSifClientData* client) {
    SifState& s = State();
    for (std::size_t i = 0; i < s.pending.size(); ++i) {
        if (s.pending[i].client != client) continue;
        if (s.hold > 0) return false;
        // Taken out of the queue before it is served, because the server or end function may queue
        // another call and so move the elements.
        SifState::Pending p = std::move(s.pending[i]);
        s.pending.erase(s.pending.begin() + static_cast<std::ptrdiff_t>(i));
        Serve(p);
        return true;
    }
    return true;
}

} // namespace

void SifServePending() {
    SifState& s = State();
    if (s.hold > 0) {
        // After SifHoldCalls(2), two rounds return here with the queue untouched and the third
        // serves it.
        --s.hold;
        return;
    }
    std::vector<SifState::Pending> now;
    // Calls queued while these are served go into the emptied queue and do not disturb the list
    // being walked.
    now.swap(s.pending);
    for (auto& p : now) Serve(p);
}

void SifHoldCalls(int blanks) { State().hold = blanks > 0 ? blanks : 0; }

bool SifRpcInitialised() {
    return State().rpcInit;
}

void SifRegisterServer(unsigned serverId, RpcServer server) {
    if (server)
        State().servers[serverId] = server;
    else
        State().servers.erase(serverId);
}

void SifSendCmd(unsigned cid, unsigned opt, const std::uint32_t* words, unsigned count) {
    SifState& s = State();
    if (cid >= s.cmdTable.size() || !s.cmdTable[cid].func) return;
    std::vector<std::uint32_t> packet(sizeof(sceSifCmdHdr) / 4 + count);
    // The first value is the size of the whole packet in bytes, header included.
    sceSifCmdHdr hdr{static_cast<unsigned>(packet.size() * 4), 0, 0, cid, opt};
    std::memcpy(packet.data(), &hdr, sizeof hdr);
    if (count) std::memcpy(packet.data() + sizeof hdr / 4, words, count * 4);
    s.cmdTable[cid].func(packet.data(), s.cmdTable[cid].data);
}

std::uint32_t SifRegisterBuffer(void* buffer, std::size_t size) {
    SifState& s = State();
    std::uint32_t h = s.nextBuffer++;
    // Skipping 0 on wrap-around means no buffer is ever given handle 0.
    if (s.nextBuffer == 0) s.nextBuffer = 1;
    s.buffers[h] = {buffer, size};
    return h;
}

void SifReleaseBuffer(std::uint32_t handle) {
    State().buffers.erase(handle);
}

bool SifWriteBuffer(std::uint32_t handle, std::size_t offset, const void* data, std::size_t size) {
    auto& b = State().buffers;
    auto it = b.find(handle);
    // Subtracting avoids an overflow that offset + size could have: in a 100-byte buffer at offset
    // 60, sizes up to 40 pass.
    if (it == b.end() || offset > it->second.size || size > it->second.size - offset) return false;
    std::memcpy(static_cast<char*>(it->second.data) + offset, data, size);
    return true;
}

bool IopModuleLoaded(const char* fileName) {
    for (const std::string& m : State().loaded)
        if (m == Upper(fileName)) return true;
    return false;
}

void SifResetIop() {
    SifState& s = State();
    s.servers.clear();
    s.loaded.clear();
    s.cmdTable.clear();
    // The handle counter is not rewound, so a handle from before the reset matches no new buffer
    // until the counter wraps.
    s.buffers.clear();
    // Dropped calls do not get their end functions run.
    s.pending.clear();
    s.hold = 0;
    iop::ResetCdArbiter();
    iop::ResetKavsd();
}

} // namespace platform

using platform::State;

extern "C" void sceSifInitRpc(unsigned int mode) {
    platform::LogCall("sceSifInitRpc", std::to_string(mode));
    State().rpcInit = true;
}

extern "C" int sceSifBindRpc(sceSifClientData* client, unsigned int serverId, unsigned int) {
    if (!client) return -1;
    client->serverId = serverId;
    auto it = State().servers.find(serverId);
    // The bind returns 0 even when no server has the id; a null serve is how the caller learns
    // that it must bind again later.
    client->serve = it == State().servers.end() ? nullptr : reinterpret_cast<void*>(it->second);
    return 0;
}

extern "C" int sceSifCallRpc(sceSifClientData* client, unsigned int fno, unsigned int mode, void* send, int ssize,
                             void* recv, int rsize, sceSifEndFunc end, void* endData) {
    if (!client || !client->serve) return -1;
    // The server may have been removed since the bind, so a set serve alone is not enough.
    auto it = State().servers.find(client->serverId);
    if (it == State().servers.end()) return -1;
    // The link serves one call of a client at a time.
    while (!platform::ServeClient(client)) platform::WaitPoint();
    // Bit 0 of the mode asks for no waiting: the call is queued and recv is not filled yet on
    // return.
    if (mode & 1) {
        platform::SifState::Pending p;
        p.client = client;
        p.fno = fno;
        if (send && ssize > 0) p.send.assign(static_cast<const std::uint8_t*>(send), static_cast<const std::uint8_t*>(send) + ssize);
        p.recv = recv;
        p.rsize = rsize;
        p.end = end;
        p.endData = endData;
        State().pending.push_back(std::move(p));
        return 0;
    }
    // The waiting form works on the caller's own buffers, so the answer is in recv before the end
    // function runs.
    it->second(fno, send, ssize, recv, rsize);
    if (end) end(endData);
    return 0;
}

extern "C" int sceSifCheckStatRpc(sceSifClientData* client) {
    if (!client) return 0;
    // The check itself serves the client's queued call, so it gives 1 only while calls are held.
    return platform::ServeClient(client) ? 0 : 1;
}

extern "C" sceSifCmdData* sceSifSetCmdBuffer(sceSifCmdData* table, int entries) {
    auto& t = State().cmdTable;
    // Sizing the table clears the handlers set before, so they have to be added after this call.
    t.assign(entries > 0 ? static_cast<std::size_t>(entries) : 0, sceSifCmdData{nullptr, nullptr});
    (void)table; // the host keeps its own table of the same size
    return nullptr;
}

extern "C" void sceSifAddCmdHandler(unsigned int cid, sceSifCmdHandler handler, void* data) {
    auto& t = State().cmdTable;
    unsigned index = cid & 0x7fffffffu;
    if (index >= t.size()) return;
    t[index] = {handler, data};
}

extern "C" int sceSifLoadModule(const char* path, int, const char*) {
    platform::LogCall("sceSifLoadModule", path ? path : "");
    if (!path || !platform::FileExists(path)) return -SCE_ENOENT;
    std::string name = platform::ModuleFileName(path);
    platform::SifState& s = State();
    if (!platform::IopModuleLoaded(name.c_str())) {
        // Listed before its start function runs, so the module already counts as loaded during its
        // own start. Loading it again starts nothing but still returns a new id.
        s.loaded.push_back(name);
        if (platform::iop::ModuleStart start = platform::iop::HostModuleStart(name)) start();
    }
    return s.nextModuleId++;
}

extern "C" int sceSifRebootIop(const char* image) {
    platform::LogCall("sceSifRebootIop", image ? image : "");
    // An image that cannot be opened leaves servers, modules and queued calls as they were.
    if (!image || !platform::FileExists(image)) return 0;
    platform::SifResetIop();
    return 1;
}

extern "C" int sceSifSyncIop(void) {
    platform::LogCall("sceSifSyncIop");
    return 1;
}
extern "C" void sceSifExitCmd(void) {
    platform::LogCall("sceSifExitCmd");
    // Servers, command handlers and queued calls stay in place.
    State().rpcInit = false;
}
extern "C" int DI(void) {
    return 1;
}
extern "C" int EI(void) {
    return 1;
}
