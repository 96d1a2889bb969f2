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
#include "platform/iop/Modules.h"

namespace platform {
namespace {

struct Buffer {
    void* data = nullptr;
    std::size_t size = 0;
};

struct SifState {
    bool rpcInit = false;
    std::map<unsigned, RpcServer> servers;
    std::vector<sceSifCmdData> cmdTable;
    std::map<std::uint32_t, Buffer> buffers;
    std::uint32_t nextBuffer = 1;
    std::vector<std::string> loaded;
    int nextModuleId = 1;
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

} // namespace

bool SifRpcInitialised() {
    return State().rpcInit;
}

void SifRegisterServer(unsigned serverId, RpcServer server) {
    State().servers[serverId] = server;
}

void SifSendCmd(unsigned cid, unsigned opt, const std::uint32_t* words, unsigned count) {
    SifState& s = State();
    if (cid >= s.cmdTable.size() || !s.cmdTable[cid].func) return;
    std::vector<std::uint32_t> packet(sizeof(sceSifCmdHdr) / 4 + count);
    sceSifCmdHdr hdr{static_cast<unsigned>(packet.size() * 4), 0, 0, cid, opt};
    std::memcpy(packet.data(), &hdr, sizeof hdr);
    if (count) std::memcpy(packet.data() + sizeof hdr / 4, words, count * 4);
    s.cmdTable[cid].func(packet.data(), s.cmdTable[cid].data);
}

std::uint32_t SifRegisterBuffer(void* buffer, std::size_t size) {
    SifState& s = State();
    std::uint32_t h = s.nextBuffer++;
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
    s.buffers.clear();
    iop::ResetCdArbiter();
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
    client->serve = it == State().servers.end() ? nullptr : reinterpret_cast<void*>(it->second);
    return 0;
}

extern "C" int sceSifCallRpc(sceSifClientData* client, unsigned int fno, unsigned int, void* send, int ssize,
                             void* recv, int rsize, sceSifEndFunc end, void* endData) {
    if (!client || !client->serve) return -1;
    auto it = State().servers.find(client->serverId);
    if (it == State().servers.end()) return -1;
    it->second(fno, send, ssize, recv, rsize);
    if (end) end(endData);
    return 0;
}

extern "C" sceSifCmdData* sceSifSetCmdBuffer(sceSifCmdData* table, int entries) {
    auto& t = State().cmdTable;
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
        s.loaded.push_back(name);
        if (platform::iop::ModuleStart start = platform::iop::HostModuleStart(name)) start();
    }
    return s.nextModuleId++;
}

extern "C" int sceSifRebootIop(const char* image) {
    platform::LogCall("sceSifRebootIop", image ? image : "");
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
    State().rpcInit = false;
}
extern "C" int DI(void) {
    return 1;
}
extern "C" int EI(void) {
    return 1;
}
