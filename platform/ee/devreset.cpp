// Stand-in for the device-reset calls of the vector-unit, graphics and DMA
// libraries.
#include "platform/ee/devreset.h"
#include "platform/host/CallLog.h"

#include <string>

#include "platform/hw/Dmac.h"
#include "platform/hw/Gif.h"
#include "platform/hw/Vif.h"
#include "platform/hw/Vu.h"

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
    platform::hw::vif::Reset(0);
}
extern "C" void sceDevVif1Reset(void) {
    ++platform::g_resets;
    platform::hw::vif::Reset(1);
}
extern "C" void sceDevVu0Reset(void) {
    ++platform::g_resets;
    platform::hw::vu::Reset(0);
}
extern "C" void sceDevVu1Reset(void) {
    ++platform::g_resets;
    platform::hw::vu::Reset(1);
}
// The paths to the GS: VIF1, the GIF and VU1 back to between packets.
extern "C" void sceGsResetPath(void) {
    platform::LogCall("sceGsResetPath");
    ++platform::g_resets;
    platform::hw::dmac::RunQueued();
    platform::hw::vif::Reset(1);
    platform::hw::gif::Reset();
}
// The controller's registers back to zero; handlers stay installed.
extern "C" void sceDmaReset(int mode) {
    platform::LogCall("sceDmaReset", std::to_string(mode));
    ++platform::g_resets;
    platform::hw::dmac::Reset();
}
