// Stand-in for the remote sound library (commands to SDRDRV.IRX).
#include "platform/ee/sdremote.h"

#include <cstdint>
#include <cstdio>

#include "platform/ee/sif.h"
#include "platform/iop/Modules.h"

namespace {
// Sends sound driver commands as remote calls over one shared client, packing each command and its
// arguments into eight words and returning the single word of the answer.
sceSifClientData gClient;
}

extern "C" int sceSdRemoteInit(void) {
    sceSifBindRpc(&gClient, platform::iop::kSdrDrvServer, 0);
    return 0;
}

extern "C" int sceSdRemote(int arg, int command, unsigned a0, unsigned a1, unsigned a2, unsigned a3, unsigned a4,
                           unsigned a5) {
    std::uint32_t send[8] = {static_cast<std::uint32_t>(arg), static_cast<std::uint32_t>(command), a0, a1, a2, a3, a4, a5};
    // An unbound client has a null serve, so each call tries the bind again until the driver's
    // server is registered.
    if (!gClient.serve) sceSdRemoteInit();
    std::uint32_t answer = 0;
    if (sceSifCallRpc(&gClient, static_cast<unsigned>(command), 0, send, sizeof send, &answer, sizeof answer,
                      nullptr, nullptr) != 0) {
        static bool warned = false;
        // Reported once per run, since callers may repeat commands often.
        if (!warned) std::fprintf(stderr, "sceSdRemote: the sound driver SDRDRV.IRX is not running\n");
        warned = true;
        return 0;
    }
    return static_cast<int>(answer);
}
