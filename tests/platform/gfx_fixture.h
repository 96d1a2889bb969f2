// Shared set-up for the graphics stand-in's tests: a clean GS, GIF, VIFs and
// DMA controller, and a few drawing helpers over hand-built packets.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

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

inline void Send(const Packet& p) {
    ASSERT_TRUE(hw::gif::Feed(3, p.Bytes(), p.Qwords()));
}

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

// One way of drawing a scene: the plain per-pixel path or the quick paths,
// on a number of drawing threads, with vector steps of at most vectorBytes,
// handed to the GS thread or drawn from the calling thread.
struct DrawPass {
    const char* name;
    bool plain;
    int threads = 1;
    int vectorBytes = 32;
    bool gsThread = false;
};

// Draws `scene` through every pass (after ResetAll when `reset`) and expects
// each later pass to write as many pixels and leave the same video memory as
// the first; failures name `what` and the pass. Leaves the quick paths, one
// thread and full-width steps set. Returns the first pass's pixel count.
template <class Scene>
std::uint64_t ExpectPassesMatchFirst(const std::vector<DrawPass>& passes, const std::string& what, Scene scene,
                                     bool reset = true) {
    std::vector<std::uint8_t> first;
    std::uint64_t firstPixels = 0;
    for (const DrawPass& pass : passes) {
        hw::gs::UsePlainPaths(pass.plain);
        hw::gs::SetThreads(pass.threads);
        hw::gs::LimitVectorBytes(pass.vectorBytes);
        hw::gs::SetGsThread(pass.gsThread);
        if (reset) ResetAll();
        scene();
        const std::uint64_t pixels = hw::gs::PixelsWritten();
        const std::uint8_t* vram = hw::gs::Vram();
        if (first.empty()) {
            first.assign(vram, vram + hw::gs::kVramBytes);
            firstPixels = pixels;
            continue;
        }
        const char* const gs = pass.gsThread ? ", the GS thread" : "";
        EXPECT_EQ(firstPixels, pixels) << what << ", " << pass.name << ", " << pass.threads << " threads" << gs;
        EXPECT_TRUE(std::equal(first.begin(), first.end(), vram))
            << what << ", " << pass.name << ", " << pass.threads << " threads" << gs;
    }
    hw::gs::SetGsThread(false);
    hw::gs::UsePlainPaths(false);
    hw::gs::SetThreads(1);
    hw::gs::LimitVectorBytes(32);
    return firstPixels;
}

// The plain path, then the quick paths pixel by pixel and eight pixels a step.
inline const std::vector<DrawPass>& VectorWidthPasses() {
    static const std::vector<DrawPass> passes = {
        {"plain", true, 1, 32}, {"per pixel", false, 1, 16}, {"eight a step", false, 1, 32}};
    return passes;
}

// The plain path, then the quick paths on 1, 2, 3 and 8 drawing threads,
// from the calling thread and from the GS thread.
inline const std::vector<DrawPass>& ThreadPasses() {
    static const std::vector<DrawPass> passes = {
        {"plain", true, 1},           {"quick", false, 1},          {"quick", false, 2},
        {"quick", false, 3},          {"quick", false, 8},          {"quick", false, 1, 32, true},
        {"quick", false, 2, 32, true}, {"quick", false, 3, 32, true}, {"quick", false, 8, 32, true}};
    return passes;
}

class Gfx : public ::testing::Test {
protected:
    void SetUp() override { ResetAll(); }
    void TearDown() override {
        hw::gs::SetGsThread(false);
        ResetAll();
    }
};

} // namespace gfxtest
