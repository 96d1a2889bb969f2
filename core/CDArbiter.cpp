// Client of the game's CD-arbiter module.
//
// The module hands back, with each completion, two words it was given with
// the request. On this host those words are handles into a table of pending
// completions (callback, overlapped record, registered buffer): nothing the
// module returns is ever used as an address.
#include "core/CDArbiter.h"

#include <cstdlib>
#include <cstring>
#include <map>

#include "core/FileSystem.h"
#include "platform/ee/kernel.h"
#include "platform/ee/sif.h"
#include "platform/host/Frame.h"
#include "platform/host/Console.h"

// Sends file and disc-tray requests to the I/O processor and matches later completion commands to
// the callers' callbacks. Requests are written into one shared send buffer and sent by Call, which
// waits for the immediate result. ReadFile and RequestDoorStatusCheck first store a Pending entry,
// whose token travels with the request; FileArbiterCallback finds the entry by that token, removes
// it and runs the callback. Init must come first, as it installs the handler and binds the client
// that Call uses.
CFileCDA* CFileCDA::_instance = nullptr;

namespace {

struct Pending {
    CDACallback callback = nullptr;
    void* user = nullptr;
    std::uint32_t buffer = 0; // registered main-memory buffer, 0 for none
};

struct ClientState {
    sceSifClientData client;
    unsigned char send[CDArbiter::kSendBufferSize];
    unsigned char recv[64];
    sceSifCmdData commands[16];
    std::map<std::uint32_t, Pending> pending;
    std::uint32_t nextToken = 1;
};

ClientState& State() {
    static ClientState s;
    return s;
}

void PutWord(unsigned char* p, int i, std::uint32_t w) {
    std::memcpy(p + i * 4, &w, 4);
}

// Sends what the caller has already put in the send buffer and returns the first word of the
// reply. A failed transfer gives -1, which callers cannot tell from a -1 sent by the module.
std::int32_t Call(unsigned fno, int size) {
    ClientState& s = State();
    std::memset(s.recv, 0, sizeof s.recv);
    if (sceSifCallRpc(&s.client, fno, 0, s.send, size, s.recv, 16, nullptr, nullptr) < 0) return -1;
    std::int32_t result;
    std::memcpy(&result, s.recv, 4);
    return result;
}

std::uint32_t AddPending(const Pending& p) {
    ClientState& s = State();
    std::uint32_t token = s.nextToken++;
    // Token 0 is never handed out: after 0xFFFFFFFF the counter wraps to 0 and is moved on to 1.
    if (s.nextToken == 0) s.nextToken = 1;
    s.pending[token] = p;
    return token;
}

} // namespace

void FileArbiterCallback(void* packet, void*) {
    sceSifCmdHdr hdr;
    std::memcpy(&hdr, packet, sizeof hdr);
    std::uint32_t words[2];
    std::memcpy(words, static_cast<unsigned char*>(packet) + sizeof hdr, sizeof words);
    auto& table = State().pending;
    auto it = table.find(words[0]);
    if (it == table.end()) return; // not a request of ours
    // The entry is copied and erased before the callback runs, so the callback can start a new
    // request without meeting its own old entry.
    Pending p = it->second;
    table.erase(it);
    if (p.buffer) platform::SifReleaseBuffer(p.buffer);
    if (p.callback) p.callback(hdr.opt, p.user);
}

bool CFileCDA::Init(unsigned int media) {
    ClientState& s = State();
    // Interrupts are off so that no command arrives between setting the handler table and filling
    // its entry.
    DI();
    sceSifSetCmdBuffer(s.commands, 16);
    sceSifAddCmdHandler(0, &FileArbiterCallback, nullptr);
    EI();
    for (int attempt = 0;; ++attempt) {
        if (sceSifBindRpc(&s.client, CDArbiter::kServerId, 0) < 0) {
            platform::ConsoleError("Error in bind\n");
            std::exit(-1);
        }
        // A bind can succeed before the server exists; serve stays null until the module has
        // registered, so the bind is repeated, at most 600 times.
        if (s.client.serve) break;
        if (attempt + 1 >= CDArbiter::kBindRetryLimit) {
            platform::ConsoleError("Error in bind: the CD arbiter (CDARB.IRX) is not running\n");
            std::exit(-1);
        }
        platform::VBlank(); // the console busy-waited 10,000 iterations here
    }
    std::uint32_t words[5] = {media, 32, 0, 5, 32};
    for (int i = 0; i < 5; ++i) PutWord(s.send, i, words[i]);
    return Call(0, 20) == 0;
}

_cdaHandle* CFileCDA::OpenFile(const char* path) {
    // Handle 0 is a null pointer yet a valid handle here, so callers must test for -1, not null.
    if (use_cd) return CDArbiter::HandleOf(0);
    ClientState& s = State();
    std::size_t len = path ? std::strlen(path) : 0;
    // Rounds up to 16 bytes with room for the terminator: 15 characters give 16, 16 give 32, and
    // 255 give 256, the longest that fits.
    int size = static_cast<int>((len + 16) & ~std::size_t(15));
    if (!path || size > CDArbiter::kSendBufferSize) {
        scePrintf("CFileCDA::OpenFile: path too long for the arbiter (%zu characters)\n", len);
        return CDArbiter::HandleOf(-1);
    }
    std::memset(s.send, 0, sizeof s.send);
    std::memcpy(s.send, path, len + 1);
    return CDArbiter::HandleOf(Call(1, size));
}

void CFileCDA::CloseFile(_cdaHandle* handle) {
    std::int32_t h = CDArbiter::ValueOf(handle);
    if (use_cd || h == -1) return;
    std::memset(State().send, 0, 16);
    PutWord(State().send, 0, static_cast<std::uint32_t>(h));
    Call(4, 16);
}

// The record is handed to the callback as its user pointer, so it must stay alive until the
// completion arrives. A false return means the entry was withdrawn.
bool CFileCDA::ReadFile(_cdaHandle* handle, _OverlappedData* ov, CDACallback callback) {
    std::int32_t h = CDArbiter::ValueOf(handle);
    if (h == -1 || !ov) return false;
    ClientState& s = State();
    Pending p;
    p.callback = callback;
    p.user = ov;
    if (ov->kind == 0 && ov->buffer)
        p.buffer = platform::SifRegisterBuffer(ov->buffer, static_cast<std::size_t>(ov->count) * 2048);
    // The entry goes into the table before the call, because the completion may arrive before Call
    // returns.
    std::uint32_t token = AddPending(p);
    std::uint32_t words[8] = {
        static_cast<std::uint32_t>(h), ov->position, ov->count, p.buffer, 0, ov->kind, token, token};
    // Sound memory is addressed directly: the record carries the address.
    if (ov->kind == 2) words[3] = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(ov->buffer));
    for (int i = 0; i < 8; ++i) PutWord(s.send, i, words[i]);
    ov->pending = Call(2, 32);
    if (ov->pending <= 0) {
        if (p.buffer) platform::SifReleaseBuffer(p.buffer);
        s.pending.erase(token);
        return false;
    }
    return true;
}

bool CFileCDA::RequestDoorStatusCheck(CDACallback callback) {
    ClientState& s = State();
    Pending p;
    p.callback = callback;
    std::uint32_t token = AddPending(p);
    std::memset(s.send, 0, 16);
    PutWord(s.send, 0, token);
    PutWord(s.send, 1, 0);
    if (Call(7, 16) > 0) return true;
    s.pending.erase(token);
    return false;
}

int CDArbiter::PendingCompletions() {
    return static_cast<int>(State().pending.size());
}
