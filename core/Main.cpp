// Program entry of BRONDELS.
#include "core/Main.h"

#include "platform/ee/kernel.h"
#include "platform/host/Frame.h"

int BrondelsMain(int, char**) {
    scePrintf("MainLoop::Go()...\n");
    for (;;) platform::FrameHook();
}
