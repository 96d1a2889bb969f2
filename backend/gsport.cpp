// The renderer's door to the graphics library, over the host's stand-in.
#include "backend/gsport.h"

#include "backend/renderer.h"
#include "backend/gsregs.h"
#include "platform/host/Frame.h"

namespace gsport {
namespace {
std::uint64_t gPriv[7] = {};
int gField = 0;
int (*gVCallback)(int) = nullptr;
int gVHandler = -1;
} // namespace

void ResetGraph() {}

void SetDefDBuff(RendererDispEnv disp[2], RendererDrawEnv draw[2], unsigned zFormat, bool) {
    for (int i = 0; i < 2; ++i) {
        unsigned fbp = i ? 70 : 0;
        disp[i].dispfb = gs::Frame(fbp, 10, gs::PSMCT32) & 0xFFFFFFFFull;
        disp[i].display = (636ull) | (50ull << 12) | (3ull << 23) | (2559ull << 32) | (223ull << 44);
        draw[i].frame1 = gs::Frame(fbp, 10, gs::PSMCT32);
        draw[i].zbuf1 = gs::Zbuf(140, zFormat, 0);
        draw[i].xyoffset1 = gs::XyOffset((2048 - 320) << 4, (2048 - 112) << 4);
        draw[i].scissor1 = gs::Scissor(0, 639, 0, 223);
    }
}

void SwapDBuff(RendererDispEnv[2], RendererDrawEnv[2], int) {}

int SyncV() {
    platform::VBlank();
    gField ^= 1;
    return gField;
}

void SyncPath() {}
void WritePrivileged(Privileged reg, std::uint64_t value) { gPriv[reg] = value; }
std::uint64_t ReadPrivileged(Privileged reg) { return gPriv[reg]; }
void PutDrawEnv(const void*, int) {}

void StoreImage(void*, unsigned, unsigned, unsigned, unsigned) {}

void SyncVCallback(int (*callback)(int)) {
    gVCallback = callback;
    if (gVHandler < 0)
        gVHandler = platform::AddVBlankHandler([] {
            if (gVCallback) gVCallback(0);
        });
}

void DebugBits() {}

} // namespace gsport
