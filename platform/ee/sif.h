// Stand-in for the remote-call link between the main and I/O processors.
#pragma once

extern "C" void sceSifInitRpc(unsigned int mode);

namespace platform {
bool SifRpcInitialised();
}
