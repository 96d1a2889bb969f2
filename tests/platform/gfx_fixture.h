// Shared set-up for the graphics stand-in's tests: a clean GS, GIF, VIFs and
// DMA controller, and a few drawing helpers over hand-built packets.
#pragma once

#include <gtest/gtest.h>

#include "platform/hw/Dmac.h"
#include "platform/hw/Gif.h"
#include "platform/hw/Gs.h"
#include "platform/hw/Vif.h"
#include "platform/hw/Vu.h"
#include "tools/lib/GsWriter.h"

namespace gfxtest {

namespace hw = platform::hw;
using namespace tools::gs;

inline void ResetAll() {
    hw::dmac::SetHeld(false);
    hw::dmac::Reset();
    hw::gif::Reset();
    hw::vif::Reset(0);
    hw::vif::Reset(1);
    hw::vu::Reset(0);
    hw::vu::Reset(1);
    hw::gs::Reset();
}

inline void Send(const Packet& p) { ASSERT_TRUE(hw::gif::Feed(3, p.Bytes(), p.Qwords())); }

inline void Ad(std::vector<std::pair<std::uint32_t, u64>> writes) {
    Packet p;
    p.ADBlock(writes);
    Send(p);
}

// A 64-wide CT32 frame at page 0, Z16S at page 10 (writes off), no offset,
// scissor over 64 x 64, depth test always.
inline void DefaultTarget(int psm = 0) {
    Ad({{0x4C, Frame(0, 1, psm, 0)},
        {0x4E, Zbuf(10, 0xA, 1)},
        {0x18, Xyoffset(0, 0)},
        {0x40, Scissor(0, 63, 0, 63)},
        {0x47, TestReg(0, 0, 0, 0, 1, 1)},
        {0x42, Alpha(0, 1, 0, 1, 0)},
        {0x1A, 1},
        {0x46, 1}});
}

// A sprite from (x0, y0) to (x1, y1) in pixels, colour r, g, b, a.
inline void Sprite(int x0, int y0, int x1, int y1, int r, int g, int b, int a, u64 prim = 6, std::uint32_t z = 0) {
    Ad({{0x00, prim}, {0x01, Rgbaq(r, g, b, a)}, {0x05, Xyz(x0 * 16, y0 * 16, z)}, {0x05, Xyz(x1 * 16, y1 * 16, z)}});
}

inline std::uint32_t Px(int x, int y, int psm = 0, int fbp = 0, int fbw = 1) {
    return hw::gs::ReadPixel(psm, fbp * 32, fbw, x, y);
}

class Gfx : public ::testing::Test {
protected:
    void SetUp() override { ResetAll(); }
    void TearDown() override { ResetAll(); }
};

} // namespace gfxtest
