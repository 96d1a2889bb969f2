// Stand-in for the main processor's multitap library, over the host pad device.
#include "platform/ee/mtap.h"

#include "platform/host/PadScript.h"

int sceMtapInit() {
    return 1;
}

namespace {
// Ports 2 and 3 are the memory-card side of controller ports 0 and 1: the
// same multitap, opened apart from its pad side.
bool cardSideOpen[2] = {};
} // namespace

int sceMtapPortOpen(int port) {
    if (port == 2 || port == 3) {
        cardSideOpen[port - 2] = true;
        return 1;
    }
    if (port < 0 || port > 1) return 0;
    platform::pads::device::TapPortOpen(port, true);
    return 1;
}

int sceMtapPortClose(int port) {
    if (port == 2 || port == 3) {
        cardSideOpen[port - 2] = false;
        return 1;
    }
    platform::pads::device::TapPortOpen(port, false);
    return 1;
}

int sceMtapGetConnection(int port) {
    if (port == 2 || port == 3) return cardSideOpen[port - 2] && platform::pads::device::TapPresent(port - 2) ? 1 : 0;
    return platform::pads::device::TapConnected(port) ? 1 : 0;
}
