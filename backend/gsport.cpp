// The renderer's door to the GS privileged registers and image read-back.
#include "backend/gsport.h"

#include "platform/ee/kernel.h"
#include "platform/hw/Regs.h"

namespace gsport {
namespace {
constexpr std::uint32_t kAddress[7] = {
    platform::hw::kGS_PMODE,    platform::hw::kGS_SMODE2,   platform::hw::kGS_DISPFB1, platform::hw::kGS_DISPLAY1,
    platform::hw::kGS_DISPFB2, platform::hw::kGS_DISPLAY2, platform::hw::kGS_BGCOLOR,
};
} // namespace

void WritePrivileged(Privileged reg, std::uint64_t value) { platform::hw::Write64(kAddress[reg], value); }
std::uint64_t ReadPrivileged(Privileged reg) { return platform::hw::Read64(kAddress[reg]); }

namespace {

void Store(void* dest, unsigned bp, unsigned bw, unsigned width, unsigned height, bool later) {
    sceGsStoreImage si;
    sceGsSetDefStoreImage(&si, short(bp), short(bw), SCE_GS_PSMCT32, 0, 0, short(width), short(height));
    FlushCache(0);
    if (later)
        ExecStoreImageLater(&si, dest);
    else
        sceGsExecStoreImage(&si, dest);
    sceGsSyncPath(0, 0);
}

} // namespace

void StoreImage(void* dest, unsigned bp, unsigned bw, unsigned width, unsigned height) {
    Store(dest, bp, bw, width, height, false);
}

void StoreImageLater(void* dest, unsigned bp, unsigned bw, unsigned width, unsigned height) {
    Store(dest, bp, bw, width, height, true);
}

// The debug-bit calls of the vector units are not part of this console
// stand-in: a microprogram here never stops on a D or T bit.
void DebugBits() {}

} // namespace gsport
