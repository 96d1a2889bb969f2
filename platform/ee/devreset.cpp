// Stand-in for the device-reset calls of the vector-unit, graphics and DMA
// libraries.
#include "platform/ee/devreset.h"

namespace platform {
namespace {
int g_resets = 0;
}
int DeviceResetCount() {
    return g_resets;
}
} // namespace platform

extern "C" void sceDevVif0Reset(void) {
    ++platform::g_resets;
}
extern "C" void sceDevVif1Reset(void) {
    ++platform::g_resets;
}
extern "C" void sceDevVu0Reset(void) {
    ++platform::g_resets;
}
extern "C" void sceDevVu1Reset(void) {
    ++platform::g_resets;
}
extern "C" void sceGsResetPath(void) {
    ++platform::g_resets;
}
extern "C" void sceDmaReset(int) {
    ++platform::g_resets;
}
