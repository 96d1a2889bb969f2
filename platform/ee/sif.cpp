// Stand-in for the remote-call link (sif): calls are dispatched in-process
// to the host implementations of the I/O-processor modules.
#include "platform/ee/sif.h"

namespace platform {
namespace {
bool g_rpcInit = false;
}
bool SifRpcInitialised() { return g_rpcInit; }
} // namespace platform

extern "C" void sceSifInitRpc(unsigned int) { platform::g_rpcInit = true; }
