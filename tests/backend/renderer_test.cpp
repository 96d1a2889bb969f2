// The renderer's records, video-memory plan, buffer sets and frame begin.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "backend/display.h"
#include "backend/gamedata.h"
#include "backend/gsport.h"
#include "backend/gsregs.h"
#include "backend/map.h"
#include "backend/postfx.h"
#include "backend/renderer.h"
#include "platform/hw/Bus.h"
#include "platform/hw/Display.h"
#include "tests/backend/packet_words.h"

using testpacket::Q64;

// Display is global and outlives each test, so Display.Init comes before a renderer is built and
// sets the mode it starts in. The pools are then drained to their exact limits: running out gives
// a null pointer, which callers have to test for.
TEST(Renderer, RecordCountsAndLimits) {
    Display.Init(true, true, false, 16384);
    {
        TRenderer r(32768, 16384, 4, 65536);
        EXPECT_EQ(256, MATRIX_HEAP_SIZE);
        // Both limits in this test agree with the second constructor argument divided by 36 and
        // rounded down: 16384 / 36 gives 455, and 4096 / 36 gives 113.
        EXPECT_EQ(455, DRAW_LATER_SIZE);
        r.Init(true);
        r.DrawBegin(1.0f);
        // One request for 256 takes the whole bank, so even a single further matrix has to fail
        // until the next DrawBegin.
        EXPECT_NE(nullptr, r.TakeMatrices(256));
        EXPECT_EQ(nullptr, r.TakeMatrices(1));
        for (int i = 0; i < 455; ++i) ASSERT_NE(nullptr, r.TakeDrawLater());
        EXPECT_EQ(nullptr, r.TakeDrawLater());
        // The next frame takes the other bank and an empty bucket.
        r.DrawBegin(1.0f);
        EXPECT_NE(nullptr, r.TakeMatrices(1));
        EXPECT_NE(nullptr, r.TakeDrawLater());
    }
    // DRAW_LATER_SIZE follows the most recently constructed renderer in spite of its constant-like
    // name. The inner scope ends the first renderer before this one changes the limit.
    TRenderer small(32768, 4096, 4, 65536);
    EXPECT_EQ(113, DRAW_LATER_SIZE);
}

// Adding one to 0xFFFFFFFF would give 0, but the count goes on to 1, so 0 is not a frame number
// that follows a wrap.
TEST(Renderer, FrameCountWrapsToOne) {
    Display.Init(true, true, false, 16384);
    TRenderer r(32768, 16384, 4, 65536);
    r.Init(false);
    r.mFrameCount = 0xFFFFFFFFu;
    r.DrawBegin(1.0f);
    EXPECT_EQ(1u, r.mFrameCount);
}

TEST(Renderer, MaximumDepthAndVramPlan) {
    // The limits are 2^16 - 1 for formats 58 and 50, and 2^24 - 1 for formats 48 and 49.
    EXPECT_EQ(65535.0f, MaximumDepthValue(58));
    EXPECT_EQ(65535.0f, MaximumDepthValue(50));
    EXPECT_EQ(16777215.0f, MaximumDepthValue(48));
    EXPECT_EQ(16777215.0f, MaximumDepthValue(49));
    struct Case { bool frame, accumulation; unsigned z, start; };
    // Format 48 moves the start up by 960 blocks when either flag is off (5760 to 6720, 8128 to
    // 9088). With both flags on the depth format makes no difference, and the start is 13600
    // either way.
    for (Case c : {Case{false, false, 58, 5760}, Case{false, true, 48, 6720},
                   Case{true, true, 58, 13600}, Case{true, true, 48, 13600},
                   Case{true, false, 58, 8128}, Case{true, false, 48, 9088}}) {
        EXPECT_EQ(c.start, TextureAreaStart(c.frame, c.accumulation, c.z)) << c.frame << c.accumulation << c.z;
        // Init takes accumulation before frame, the reverse of the order in Case and in
        // TextureAreaStart.
        Display.Init(c.accumulation, c.frame, c.z == 48, 16384);
        TRenderer r(32768, 16384, 4, 65536);
        r.Init(c.frame);
        // The sentinels fence off adjoining ranges: 256 blocks from the start, where the offscreen
        // buffer begins, then 960 for palettes, then textures up to 16384. With a start of 5760
        // the palettes fill 6016 to 6976 and textures have the rest.
        EXPECT_EQ(c.start + 256, r.mPaletteManager.mHeadSentinel.VramEnd());
        EXPECT_EQ(c.start + 1216, r.mPaletteManager.mTailSentinel.VramStart());
        EXPECT_EQ(c.start + 1216, r.mTextureManager.mHeadSentinel.VramEnd());
        EXPECT_EQ(16384, r.mTextureManager.mTailSentinel.VramStart());
        EXPECT_EQ(c.start, r.mOffscreen->mBlock);
        EXPECT_EQ(4480u, r.mHalfBuffer->mBlock);
        EXPECT_EQ(c.start, r.mOffscreenTexture->Tex0() & 0x3FFF);
    }
}

TEST(Renderer, DisplaySelectPacket) {
    Display.Init(true, true, false, 16384);
    TRenderer r(32768, 16384, 4, 65536);
    r.Init(true);
    // The horizontal offset of 1728 is 2048 - 640 / 2, which centres the picture in the GS
    // coordinate space. Offsets are in sixteenths of a pixel, hence the factors of 16 below.
    struct Case { unsigned w, h; std::uint64_t scissor; unsigned ofy; };
    for (Case c : {Case{640, 224, gs::Scissor(0, 639, 0, 207), 1952},
                   Case{640, 480, gs::Scissor(0, 639, 0, 447), 1824}}) {
        TDisplay d(c.w, c.h, 0, 58);
        // The cursor is read again for each case because Select appends to the stream, and the
        // packet starts where the cursor stood before the call.
        std::uint8_t* p = r.mStream.Cursor();
        d.Select(&r);
        // The low 16 bits of the DMA tag count the quadwords after it: one GIF tag at byte 16 and
        // seven register writes from byte 32 to 144. Each write has its value in the first eight
        // bytes and its register number in the next eight.
        EXPECT_EQ(8u, Q64(p) & 0xFFFF);
        EXPECT_EQ(0x517FBu, Q64(p + 32));
        EXPECT_EQ(r.mFrame, Q64(p + 48));
        EXPECT_EQ(0x8000000044u, Q64(p + 64));
        EXPECT_EQ(gs::XyOffset(1728 * 16, c.ofy * 16), Q64(p + 80));
        EXPECT_EQ(gs::XyOffset(1728 * 16, c.ofy * 16), Q64(p + 96));
        EXPECT_EQ(c.scissor, Q64(p + 112));
        EXPECT_EQ(c.scissor, Q64(p + 128));
        // Offset and scissor are each written twice with equal values, once per drawing context.
        // Byte 136 is the register half of the last write, so this pins the second context's
        // scissor to the end.
        EXPECT_EQ(unsigned(gs::SCISSOR_2), Q64(p + 136));
    }
}

TEST(Renderer, DisplayOffsetWithAccumulation) {
    Display.Init(true, true, false, 16384);
    TRenderer r(32768, 16384, 4, 65536);
    r.Init(true);
    r.SetDisplayOffset(3, -2);
    // One pixel sideways is four display clock units, so 3 adds 12 to the base of 636. Vertical
    // offsets count lines: 50 - 2 gives 48.
    EXPECT_EQ(unsigned(636 + 12), unsigned(r.mDBuff.disp[0].display.DX));
    EXPECT_EQ(48u, unsigned(r.mDBuff.disp[1].display.DY));
    r.DrawBegin(1.0f);
    // The picture follows the renderer's own offsets, not the record.
    EXPECT_EQ(636u, gsport::ReadPrivileged(gsport::DISPLAY2) & 0xFFF);
    r.mDisplayOffsetX = 2;
    r.mDisplayOffsetY = 1;
    r.DrawBegin(1.0f);
    EXPECT_EQ(644u, gsport::ReadPrivileged(gsport::DISPLAY1) & 0xFFF);
    EXPECT_EQ(51u, (gsport::ReadPrivileged(gsport::DISPLAY1) >> 12) & 0x7FF);
    // The height field holds lines minus one. Circuit 1 shows 447 lines and circuit 2 shows 448,
    // because circuit 1 starts reading one line further down, as bit 43 of DISPFB1 below sets.
    EXPECT_EQ(446u, (gsport::ReadPrivileged(gsport::DISPLAY1) >> 44) & 0x7FF);
    EXPECT_EQ(447u, (gsport::ReadPrivileged(gsport::DISPLAY2) >> 44) & 0x7FF);
    // Both read circuits are enabled and mixed with the fixed alpha 0x80 from the upper byte.
    EXPECT_EQ(0x8027u, gsport::ReadPrivileged(gsport::PMODE));
    EXPECT_EQ(0x514D2u | (1ull << 43), gsport::ReadPrivileged(gsport::DISPFB1));
}

TEST(Renderer, BrightnessScalesTheAmbient) {
    Display.Init(true, true, false, 16384);
    TRenderer r(32768, 16384, 4, 65536);
    r.Init(true);
    postfx::ResetForTest();
    const std::uint8_t* p = postfx::Mode30Packet();
    // The first light-buffer refill colour: write 82 of the packet.
    auto ambient = [&] { return Q64(p + 32 + 16 * (14 + 52 + 6)); };
    r.DrawBegin(2.0f);
    EXPECT_EQ(0.5f, r.mInvBrightness);
    EXPECT_EQ(0x5F5F5Fu, ambient());
    // A bright map clamps to 255 instead of spilling into the next byte.
    static const float bright[4] = {3.0f, 0.5f, -1.0f, 1.0f};
    gamedata data;
    data.mAmbientColour = bright;
    gamedata* saved = GameData;
    GameData = &data;
    r.DrawBegin(1.0f);
    // Red is in the lowest byte: 3.0 clamps to 255, 0.5 * 255 = 127.5 is cut to 127, and -1.0
    // clamps to 0.
    EXPECT_EQ(0x007FFFu, ambient());
    // GameData must stop pointing at the local record before the test returns.
    GameData = saved;
    // Zero, negative and non-finite brightness give an inverse of 1. A plain division would yield
    // infinity for 0, and 0 for infinity, which would turn the ambient black.
    for (float b : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        r.DrawBegin(b);
        EXPECT_EQ(1.0f, r.mInvBrightness) << b;
    }
}

// The light buffer is refilled with the ambient colour of the map in the
// first map slot: the map record's colour wins over the host's setting, and
// a channel that is not a number (package data) counts as 0.
TEST(Renderer, RefillTakesTheFirstMapSlotsAmbient) {
    Display.Init(true, true, false, 16384);
    TRenderer r(32768, 16384, 4, 65536);
    r.Init(true);
    postfx::ResetForTest();
    const std::uint8_t* p = postfx::Mode30Packet();
    auto ambient = [&] { return Q64(p + 32 + 16 * (14 + 52 + 6)); };
    auto* record = static_cast<std::uint8_t*>(platform::hw::BusAlloc(TMap::kRecordBytes));
    std::memset(record, 0, TMap::kRecordBytes);
    TMap map(platform::hw::BusAddress(record));
    static const float host[4] = {0.75f, 0.75f, 0.75f, 1.0f};
    gamedata data;
    data.mAmbientColour = host;
    // The slot holds a bus address, not a host pointer, so the record has to come from BusAlloc
    // and stay allocated while the slot refers to it.
    data.mMaps[0] = map.Address();
    gamedata* saved = GameData;
    GameData = &data;
    const struct {
        float rgb[3];
        std::uint32_t packed;
    } cases[] = {
        {{0.25f, 0.5f, 1.0f}, 63u | 127u << 8 | 255u << 16},
        {{0.0f, 0.0f, 0.0f}, 0u},
        {{std::numeric_limits<float>::quiet_NaN(), 2.0f, -1.0f}, 255u << 8},
    };
    for (const auto& c : cases) {
        for (int i = 0; i < 3; ++i) map.WriteFloat(TMap::kAmbientColourAt + 4 * std::uint32_t(i), c.rgb[i]);
        r.DrawBegin(1.0f);
        EXPECT_EQ(c.packed, ambient()) << c.rgb[0] << " " << c.rgb[1] << " " << c.rgb[2];
        float out[4];
        GameDataAmbientColour(out);
        // The getter hands back the colour unclamped, while the packet gets the clamped bytes. The
        // comparison is bytewise because NaN is not equal to itself.
        EXPECT_EQ(0, std::memcmp(c.rgb, out, sizeof c.rgb));
    }
    // An empty first slot: the host's setting.
    data.mMaps[0] = 0;
    r.DrawBegin(1.0f);
    // 0.75 * 255 = 191.25 is cut to 191, which is 0xBF in each channel.
    EXPECT_EQ(0xBFBFBFu, ambient());
    GameData = saved;
    platform::hw::BusFree(record);
}

TEST(Renderer, FieldModeAlternatesBuffers) {
    Display.Init(false, false, false, 16384);
    TRenderer r(32768, 16384, 4, 65536);
    r.Init(false);
    r.DrawBegin(1.0f);
    unsigned first = unsigned(r.mFrame & 0x1FF);
    std::uint64_t frame1;
    std::memcpy(&frame1, &r.mDrawEnv->frame1, 8);
    EXPECT_EQ(r.mFrame, frame1);
    r.DrawBegin(1.0f);
    unsigned second = unsigned(r.mFrame & 0x1FF);
    // The low nine bits are the frame buffer's page number. A 640 by 224 buffer at 32 bits fills
    // 70 pages of 8192 bytes, so buffers at 0 and 70 add up to 70 whichever is drawn first.
    EXPECT_EQ(70u, first + second);
    // Here circuit 1 is off and only circuit 2 is enabled, which is why the display buffer is
    // checked in DISPFB2.
    EXPECT_EQ(0x66u, gsport::ReadPrivileged(gsport::PMODE));
    EXPECT_EQ(r.mDispFB, gsport::ReadPrivileged(gsport::DISPFB2));
    // 0x7900 is 1936 * 16, and 1936 is 2048 - 224 / 2, the vertical centring for a single field.
    EXPECT_EQ(0x7900, r.mOffsetY);
}

TEST(Renderer, FieldModeDisplayBufferDecodes) {
    // Field mode and the 32-bit depth fallback from accumulation both show a
    // 640-pixel 32-bit buffer at the frame just drawn.
    for (bool z32 : {false, true}) {
        Display.Init(false, false, z32, 16384);
        TRenderer r(32768, 16384, 4, 65536);
        r.Init(false);
        for (int frame = 0; frame < 2; ++frame) {
            r.DrawBegin(1.0f);
            platform::hw::display::ReadBuffer b = platform::hw::display::DecodedBuffer(2);
            // Buffer width is in units of 64 pixels, so 640 gives 10.
            EXPECT_EQ(10u, b.fbw) << z32;
            EXPECT_EQ(int(gs::PSMCT32), b.psm) << z32;
            // The frame register counts pages and the decoded address counts blocks, with 32
            // blocks to a page.
            EXPECT_EQ(unsigned(r.mFrame & 0x1FF) * 32, b.fbp) << z32;
        }
    }
}

TEST(Renderer, DisplayDataInit) {
    Display.Init(true, true, false, 16384);
    EXPECT_EQ(58, Display.mZFormat);
    // Capacity follows the last argument at 64 per entry: 16384 / 64 = 256 and 640 / 64 = 10.
    EXPECT_EQ(256, Display.mLineRender->Capacity());
    Display.Init(true, true, true, 640);
    EXPECT_EQ(48, Display.mZFormat);
    EXPECT_EQ(10, Display.mLineRender->Capacity());
    // Puts the global Display back to the larger line buffer and format 58 for whatever runs next.
    Display.Init(true, true, false, 16384);
}

TEST(Renderer, HazeManagerStartsAndResetsToItsDefaults) {
    struct Field {
        const char* name;
        float TDepthOfHazeManager::*field;
        float value;
    };
    // One table of member pointers drives both the checks and the overwriting below, so a setting
    // added here is covered by both.
    const Field floats[] = {
        {"fog start", &TDepthOfHazeManager::mFogStartDistance, 50.0f},
        {"fog maximum", &TDepthOfHazeManager::mFogMaximumDistance, 500.0f},
        {"fog multiplier", &TDepthOfHazeManager::mFogMultiplier, 1.0f},
        {"depth of field maximum", &TDepthOfHazeManager::mDepthOfFieldMaximumDistance, 500.0f},
        {"depth of field start", &TDepthOfHazeManager::mDepthOfFieldStartDistance, 50.0f},
        {"wobble frequency", &TDepthOfHazeManager::mWobbleFrequency, 0.0f},
        {"wobble amplitude", &TDepthOfHazeManager::mWobbleAmplitude, 0.0f},
        {"glow cut-off", &TDepthOfHazeManager::mGlowCutoff, 0.85f},
        {"decolourise", &TDepthOfHazeManager::mDecolouriseAmount, 0.0f},
    };
    auto check = [&](const TDepthOfHazeManager& h, const char* when) {
        // Update the wobble and the camera; fog, depth of field and glow off.
        EXPECT_EQ(0xCu, h.mFlags) << when;
        EXPECT_EQ(0u, h.mFlags & TDepthOfHazeManager::kHazeGlow) << when;
        for (const Field& f : floats) EXPECT_EQ(f.value, h.*f.field) << when << ": " << f.name;
        const std::uint8_t fog[4] = {0, 0, 0, 0x80};
        EXPECT_EQ(0, std::memcmp(fog, h.mFogColour, 4)) << when;
        EXPECT_EQ(0x80, h.mFogMaximumIntensity) << when;
        EXPECT_EQ(0x80, h.mDepthOfFieldMaximumIntensity) << when;
    };
    TDepthOfHazeManager haze;
    check(haze, "constructed");
    // Its two depth-indexed palettes are made with it.
    EXPECT_NE(nullptr, haze.mFogPalette);
    EXPECT_NE(nullptr, haze.mDepthOfFieldPalette);
    // Reset brings every setting back and leaves the wobble table alone.
    haze.mFlags = 0xFF;
    // -7 matches none of the defaults, so a field that Reset missed would fail the second check.
    for (const Field& f : floats) haze.*f.field = -7.0f;
    haze.mFogColour[3] = 1;
    haze.mFogMaximumIntensity = haze.mDepthOfFieldMaximumIntensity = 3;
    haze.mWobble[554] = 2.5f;
    haze.Reset();
    check(haze, "reset");
    EXPECT_EQ(2.5f, haze.mWobble[554]);
    // The renderer owns one.
    Display.Init(true, true, false, 16384);
    // Init is not called on this renderer: the haze manager exists, with its defaults, from
    // construction.
    TRenderer r(32768, 4096, 4, 65536);
    ASSERT_NE(nullptr, r.mHaze);
    check(*r.mHaze, "renderer's");
}
