// Stand-in for the main processor's multitap library, over the host pad device.
#include "platform/ee/mtap.h"

#include "platform/host/PadScript.h"

int sceMtapInit() {
    return 1;
}

int sceMtapPortOpen(int port) {
    if (port < 0 || port > 1) return 0;
    platform::pads::device::TapPortOpen(port, true);
    return 1;
}

int sceMtapPortClose(int port) {
    platform::pads::device::TapPortOpen(port, false);
    return 1;
}

int sceMtapGetConnection(int port) {
    return platform::pads::device::TapConnected(port) ? 1 : 0;
}
