// Stand-in for the remote-call link between the main and I/O processors:
// remote calls, commands from the I/O processor, module loading and the
// I/O-processor reboot. Everything is dispatched in-process to the host
// implementations of the modules in platform/iop/.
#pragma once

#include <cstddef>
#include <cstdint>

struct sceSifClientData {
    unsigned int serverId = 0;
    void* serve = nullptr; // non-null once the bind found the server
};

// Header of a command sent by the I/O processor; payload words follow.
struct sceSifCmdHdr {
    unsigned int psize;
    unsigned int dsize;
    unsigned int dest;
    unsigned int cid;
    unsigned int opt;
};

struct sceSifCmdData {
    void (*func)(void* packet, void* data);
    void* data;
};

using sceSifCmdHandler = void (*)(void* packet, void* data);
using sceSifEndFunc = void (*)(void* data);

extern "C" {
void sceSifInitRpc(unsigned int mode);
int sceSifBindRpc(sceSifClientData* client, unsigned int serverId, unsigned int mode);
// Mode 0 waits for the reply; mode 1 returns at once and leaves the call
// pending: it is served at the next vertical blank, or first thing at the
// next call or status check on that link.
int sceSifCallRpc(sceSifClientData* client, unsigned int fno, unsigned int mode, void* send, int ssize, void* recv,
                  int rsize, sceSifEndFunc end, void* endData);
// Non-zero while the client's last call is pending.
int sceSifCheckStatRpc(sceSifClientData* client);
sceSifCmdData* sceSifSetCmdBuffer(sceSifCmdData* table, int entries);
void sceSifAddCmdHandler(unsigned int cid, sceSifCmdHandler handler, void* data);
int sceSifLoadModule(const char* path, int argSize, const char* args);
int sceSifRebootIop(const char* image);
int sceSifSyncIop(void);
// Ends the link's command and remote-call service (before a hand-off).
void sceSifExitCmd(void);
int DI(void);
int EI(void);
}

namespace platform {

bool SifRpcInitialised();

// A remote-procedure server of a host module: the call number, the sent
// bytes, and the reply buffer (rsize bytes). Returns nothing: the module
// writes its reply. A null server removes the registration.
using RpcServer = void (*)(unsigned fno, const void* send, int ssize, void* recv, int rsize);
void SifRegisterServer(unsigned serverId, RpcServer server);

// Sends a command from a module to the main processor: the handler installed
// for cid runs with a packet of the header (opt) and the payload words.
void SifSendCmd(unsigned cid, unsigned opt, const std::uint32_t* words, unsigned count);

// Main-memory buffers cross the link as handles: the main processor
// registers a buffer, sends its handle, and the module writes into it
// through the handle, never through an address.
std::uint32_t SifRegisterBuffer(void* buffer, std::size_t size);
void SifReleaseBuffer(std::uint32_t handle);
bool SifWriteBuffer(std::uint32_t handle, std::size_t offset, const void* data, std::size_t size);

// Loading a module checks that its file exists, then runs the start routine
// of its host implementation once (platform/iop/Modules.cpp lists them).
bool IopModuleLoaded(const char* fileName);
// Serves the pending no-wait calls (once a vertical blank, from the sound
// module's blank handler).
void SifServePending();
// Tests: pending calls wait this many vertical blanks whatever is polled.
void SifHoldCalls(int blanks);
// Forgets every loaded module and server (the reboot; tests).
void SifResetIop();

} // namespace platform
