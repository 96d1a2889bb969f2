// Client of the game's CD-arbiter module on the I/O processor (remote-
// procedure server 0x01212122): overlapped reads with a completion notice,
// and the disc tray's state.
#pragma once

#include <cstdint>

struct _cdaHandle; // a module file handle carried as a pointer-sized value

// The caller's overlapped read record: start position (a sector from
// FileGetLSN on the disc, 0 for a file opened through the module), count of
// sectors, destination buffer, the call's immediate result, and the
// destination kind (0 main memory, 2 sound memory: the buffer field then
// carries the sound-memory address) passed to the module.
struct _OverlappedData {
    unsigned int position = 0;
    unsigned int count = 0;
    void* buffer = nullptr;
    int pending = 0;
    unsigned int kind = 0;
};

// A read completes with the bytes it moved (0 when it failed); a tray check
// with 0 (closed) or 1 (open).
using CDACallback = void (*)(unsigned int status, void* user);

class CFileCDA {
public:
    static CFileCDA* _instance;

    bool Init(unsigned int media);
    _cdaHandle* OpenFile(const char* path);
    void CloseFile(_cdaHandle* handle);
    bool ReadFile(_cdaHandle* handle, _OverlappedData* overlapped, CDACallback callback);
    bool RequestDoorStatusCheck(CDACallback callback);
};

// The handler of completion commands (command 0).
void FileArbiterCallback(void* packet, void* data);

namespace CDArbiter {
constexpr unsigned kServerId = 0x01212122;
constexpr int kSendBufferSize = 256;
constexpr int kBindRetryLimit = 600;
inline _cdaHandle* HandleOf(std::int32_t value) {
    return reinterpret_cast<_cdaHandle*>(static_cast<std::intptr_t>(value));
}
inline std::int32_t ValueOf(_cdaHandle* h) {
    return static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(h));
}
// Completions not yet delivered (tests).
int PendingCompletions();
} // namespace CDArbiter
