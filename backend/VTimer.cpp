#include "backend/VTimer.h"

#include "platform/host/Frame.h"

int VTimer = 0;

void InstallVTimer() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    // Wraps like the console's signed counter would.
    platform::AddVBlankHandler([] { VTimer = static_cast<int>(static_cast<unsigned>(VTimer) + 1u); });
}
