// Stand-in for the main processor's pad library, over the host pad device.
#include "platform/ee/pad.h"
#include "platform/host/CallLog.h"

#include <string>

#include <cstdint>

#include "platform/host/Frame.h"
#include "platform/host/PadScript.h"

namespace dev = platform::pads::device;

namespace {
// Forwards pad library calls to the host pad device. Most of the calls pass their arguments
// straight through, while opening a port checks them first. scePadInit also hooks the controller
// poll to the vertical blank and scePadEnd unhooks it; the handler id kept here, 0 when none is
// registered, ties the two together.
int g_pollHandler = 0;
} // namespace

int scePadInit(int mode) {
    platform::LogCall("scePadInit", std::to_string(mode));
    // The pad library polls the controllers once per vertical blank.
    if (g_pollHandler == 0) g_pollHandler = platform::AddVBlankHandler(&platform::pads::Poll);
    platform::pads::LoadFromSettings();
    return 1;
}

int scePadEnd() {
    platform::LogCall("scePadEnd");
    if (g_pollHandler != 0) platform::RemoveVBlankHandler(g_pollHandler);
    // Clearing the id lets a later scePadInit register the poll again and keeps a second scePadEnd
    // from removing the same handler twice.
    g_pollHandler = 0;
    return 1;
}

int scePadPortOpen(int port, int slot, void* buffer) {
    platform::LogCall("scePadPortOpen", std::to_string(port) + "," + std::to_string(slot));
    // The mask tests the low six address bits, so 0x1040 passes and 0x1050 fails. The buffer is
    // only checked here and is not handed to the device.
    if (!buffer || (reinterpret_cast<std::uintptr_t>(buffer) & 63) != 0) return 0;
    if (port < 0 || port > 1 || slot < 0 || slot > 3) return 0;
    dev::PortOpen(port, slot, true);
    return 1;
}

int scePadPortClose(int port, int slot) {
    dev::PortOpen(port, slot, false);
    return 1;
}

int scePadGetSlotMax(int port) {
    // Slots 0 to 3 match the range scePadPortOpen accepts.
    return dev::TapConnected(port) ? 4 : 1;
}
int scePadGetState(int port, int slot) {
    return dev::State(port, slot);
}
int scePadRead(int port, int slot, unsigned char* data) {
    return dev::Read(port, slot, data) ? 32 : 0;
}
int scePadInfoMode(int port, int slot, int term, int offs) {
    return dev::InfoMode(port, slot, term, offs);
}
int scePadSetMainMode(int port, int slot, int offs, int lock) {
    return dev::SetMainMode(port, slot, offs, lock);
}
int scePadInfoAct(int port, int slot, int actno, int term) {
    return dev::InfoAct(port, slot, actno, term);
}
int scePadSetActAlign(int port, int slot, const unsigned char* data) {
    return dev::SetActAlign(port, slot, data);
}
int scePadInfoPressMode(int port, int slot) {
    return dev::InfoPressMode(port, slot);
}
int scePadEnterPressMode(int port, int slot) {
    return dev::EnterPressMode(port, slot);
}
int scePadSetActDirect(int port, int slot, const unsigned char* data) {
    return dev::SetActDirect(port, slot, data);
}
