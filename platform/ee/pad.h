// Stand-in for the main processor's pad library: controller ports, their
// states, reads, modes, pressure-sensitive buttons and vibration motors.
#pragma once

namespace platform::pad {
// Controller states reported by scePadGetState.
constexpr int kStateDisconnected = 0;
constexpr int kStateFindPad = 1;
constexpr int kStateFindController = 2;
constexpr int kStateExecuting = 5;
constexpr int kStateStable = 6;
// scePadInfoMode item: the table of mode identifiers; 7 is the analog mode.
constexpr int kInfoModeTable = 4;
constexpr int kModeIdAnalog = 7;
// scePadInfoAct items.
constexpr int kInfoActSubFunction = 2;
constexpr int kInfoActDataSize = 3;
// scePadSetMainMode lock argument that locks the mode switch.
constexpr int kModeLock = 3;
} // namespace platform::pad

int scePadInit(int mode);
int scePadEnd();
// The buffer must be 64-byte aligned and 256 bytes long, and stay until the
// port is closed. Returns 1 on success, 0 on failure.
int scePadPortOpen(int port, int slot, void* buffer);
int scePadPortClose(int port, int slot);
int scePadGetSlotMax(int port);
int scePadGetState(int port, int slot);
// Reads the controller's 32-byte report; returns its length, 0 on failure.
int scePadRead(int port, int slot, unsigned char* data);
int scePadInfoMode(int port, int slot, int term, int offs);
int scePadSetMainMode(int port, int slot, int offs, int lock);
int scePadInfoAct(int port, int slot, int actno, int term);
int scePadSetActAlign(int port, int slot, const unsigned char* data);
int scePadInfoPressMode(int port, int slot);
int scePadEnterPressMode(int port, int slot);
int scePadSetActDirect(int port, int slot, const unsigned char* data);
