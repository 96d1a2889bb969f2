// The renderer's frame through the back end, checked in video memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "Vorn/HostRender.h"
#include "Vorn/PS2/QIBFrame.h"
#include "Vorn/PS2/QIBLines.h"
#include "Vorn/Render.h"
#include "Vorn/GammaManager.h"
#include "Vorn/PS2/QIBBillboard.h"
#include "Vorn/PostEffects.h"
#include "Vorn/SceneProperties.h"
#include "Vorn/Transform.h"
#include "Vorn/Vorn.h"
#include "Vorn/VornInternal.h"
#include "backend/DmaStream.h"
#include "backend/display.h"
#include "backend/font.h"
#include "backend/gamedata.h"
#include "backend/gsregs.h"
#include "backend/renderer.h"
#include "backend/texture.h"
#include "core/FileSystem.h"
#include "platform/ee/libgraph.h"
#include "platform/host/Settings.h"
#include "tools/lib/DemoBuilder.h"
#include "tools/lib/FontWriter.h"
#include "tools/lib/QibWriterDemo.h"
#include "Vorn/PS2/QIBPackages.h"
#include "Vorn/PS2/QIBTriangles.h"
#include "backend/qibobjects.h"
#include "backend/streammanager.h"
#include "core/IOPModules.h"
#include "platform/ee/sif.h"
#include "platform/host/Frame.h"
#include "tests/common/DemoDisc.h"
#include "tests/core/disc_fixture.h"

namespace {

// A rectangle of a 640-wide PSMCT32 buffer at block bp, as R G B A bytes.
std::vector<std::uint8_t> ReadPixels(unsigned bp, int x, int y, int w, int h) {
    std::vector<std::uint8_t> out(std::size_t(w) * h * 4);
    sceGsStoreImage si;
    sceGsSetDefStoreImage(&si, short(bp), 10, SCE_GS_PSMCT32, short(x), short(y), short(w), short(h));
    sceGsExecStoreImage(&si, out.data());
    return out;
}

void StartBackEnd(Vorn::PlatformInitBlock block = Vorn::PlatformInitBlock(), bool accumulation = true) {
    Vorn::QIBStartBackEnd(block, accumulation);
}

// The engine over the running back end for one test.
struct Engine {
    Engine() { Vorn::InitialiseVorn(Vorn::VornInitBlock()); }
    ~Engine() { Vorn::theVornInternal.Finalise(); }
    Vorn::VornInternal& operator*() { return Vorn::theVornInternal; }
    Vorn::VornInternal* operator->() { return &Vorn::theVornInternal; }
};

void Frame(float step, unsigned rgb, bool quad) {
    Vorn::QIBBegin(1.0f, step);
    Vorn::QIBSetViewport(0.0f, 480.0f, 0.0f, 640.0f);
    Vorn::QIBSetBackground(rgb);
    if (quad) Vorn::QIBAddScreenQuad(0.0f, 0.0f, 640.0f, 480.0f, 0xAA000000u);
    Vorn::QIBRender(nullptr, nullptr, nullptr, true, 1 | 2, 1.0f);
    Vorn::QIBEnd();
    GameData->mRenderer->DrawReset();
}

} // namespace

TEST(QIBFrame, StartUpSettings) {
    StartBackEnd();
    EXPECT_TRUE(Display.mFrameMode);
    EXPECT_TRUE(Display.mAccumulation);
    EXPECT_EQ(58, Display.mZFormat);
    ASSERT_NE(nullptr, GameData);
    ASSERT_NE(nullptr, GameData->mRenderer);
    EXPECT_EQ(113, DRAW_LATER_SIZE); // the block's default 4096 bytes
    EXPECT_EQ(&GameData->mRenderer->mDisplay->mWidth, &static_cast<TBufferSet*>(GameData->mView->mBufferSet)->mWidth);
    // 32-bit Z in field mode without accumulation.
    Vorn::PlatformInitBlock z32;
    z32.zBuffer32 = 1;
    z32.fieldMode = 1;
    z32.drawLaterBytes = 16384;
    StartBackEnd(z32, false);
    EXPECT_FALSE(Display.mFrameMode);
    EXPECT_FALSE(Display.mAccumulation);
    EXPECT_EQ(48, Display.mZFormat);
    EXPECT_EQ(455, DRAW_LATER_SIZE);
    StartBackEnd();
}

TEST(QIBFrame, FrameCountFollowsTheTimeStep) {
    StartBackEnd();
    std::uint32_t count = GameData->mFrameCount;
    Frame(0.0f, 0, false);
    EXPECT_EQ(count, GameData->mFrameCount);
    EXPECT_EQ(0.0f, GameData->mFrameTime);
    Frame(1.0f / 60.0f, 0, false);
    EXPECT_EQ(count + 1, GameData->mFrameCount);
    EXPECT_EQ(1.0f / 60.0f, GameData->mFrameTime);
}

TEST(QIBFrame, BackgroundAndDarkeningQuad) {
    StartBackEnd();
    Frame(0.0f, 0x3060C0, false);
    // The picture is on page 0 as 640 x 448: the background covers it.
    std::vector<std::uint8_t> px = ReadPixels(0, 320, 200, 1, 1);
    EXPECT_EQ(0xC0, px[0]);
    EXPECT_EQ(0x60, px[1]);
    EXPECT_EQ(0x30, px[2]);
    px = ReadPixels(0, 0, 440, 1, 1);
    EXPECT_EQ(0xC0, px[0]);
    // A black quad of alpha 0xAA over white: ((0 - 255) x 85 >> 7) + 255.
    Frame(0.0f, 0xFFFFFF, true);
    px = ReadPixels(0, 320, 200, 1, 1);
    EXPECT_EQ(85, px[0]);
    EXPECT_EQ(85, px[1]);
    EXPECT_EQ(85, px[2]);
}

TEST(QIBFrame, FontComesFromItsPackageAndSurvivesAReset) {
    // The development layout of the demo data: "font.bin" and the font
    // package, read through the CD arbiter.
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    testdisc::KeepFileMode keep;
    platform::SifResetIop();
    testdisc::UseHost(testdisc::DemoHostDir());
    ASSERT_GE(LoadModule("CDARB.IRX"), 0);
    StartBackEnd();
    CStreamManager& m = *GameData->mStreamManager;
    EXPECT_STREQ("Brondels/ps2/shared/panel/font.dds.qib", m.Section(0).mName);
    auto* font = static_cast<TPhysicalTexture*>(QibObject(GameData->mPackageObject, QibFamily::Texture));
    ASSERT_NE(nullptr, font);
    EXPECT_EQ(font, Printer.mFontTexture);
    EXPECT_FALSE(font->Resident());
    Vorn::QIBDebugText("Hello", 10, 10, 1.0f, 255, 255, 255, 128);
    Frame(1.0f / 60.0f, 0, false);
    ASSERT_TRUE(font->Resident());
    unsigned start = font->VramStart();
    Vorn::QIBDebugText("Again", 10, 10, 1.0f, 255, 255, 255, 128);
    Frame(1.0f / 60.0f, 0, false);
    EXPECT_TRUE(font->Resident());
    EXPECT_EQ(start, font->VramStart());
    // A reset frees every layer and loads the font into layer 0 again; the
    // next any-layer load passes over it.
    CMemoryState afterInit = GameData->mArena->GetState();
    Vorn::QIBSetGlowCutoff(0.3f);
    testing::internal::CaptureStdout();
    Vorn::QIBReset();
    testing::internal::GetCapturedStdout();
    // The glow is off for the next level.
    EXPECT_EQ(0u, GameData->mRenderer->mHaze->mFlags & TDepthOfHazeManager::kHazeGlow);
    EXPECT_EQ(-1.0f, Vorn::QIBGetGlowCutoff());
    EXPECT_STREQ("Brondels/ps2/shared/panel/font.dds.qib", m.Section(0).mName);
    EXPECT_EQ(afterInit.mBottom, GameData->mArena->mBottom);
    EXPECT_EQ(0, GameData->mNextAutoLayer);
    auto* again = static_cast<TTextureBase*>(QibObject(GameData->mPackageObject, QibFamily::Texture));
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(again, Printer.mFontTexture);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(Vorn::QIBLoadQIBWad("shared/panel/font.dds.qib", 0xF00));
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(m.Section(-1).mFlags & CStreamedSection::SECTION_IN_USE);
    EXPECT_TRUE(m.Section(0).mFlags & CStreamedSection::SECTION_IN_USE);
    Vorn::QIBUnloadQIBWad(static_cast<unsigned>(-1));
    while (!Vorn::IsQIBStreamManagerIdle()) platform::WaitPoint();
    EXPECT_EQ(0u, m.Section(-1).mFlags);
}

// Glyphs drawn from the font package cover their cells: 'p' lies in the
// sheet's last row of cells and 'A' in a middle one, so an image stored the
// wrong way up draws 'p' from the empty first row.
TEST(QIBFrame, PackageFontDrawsWholeGlyphs) {
    testdisc::KeepFileMode keep;
    std::string host = testdisc::Scratch("blockfont");
    tools::FontFiles font = tools::BlockFont();
    tools::WriteFileBytes(host + "/Brondels/ps2/font.bin", tools::WriteFontBin(font));
    tools::WriteFileBytes(host + "/Brondels/ps2/shared/panel/font.dds.qib", tools::WriteFontPackage(font));
    tools::WriteFileBytes(host + "/usr/local/sce/iop/modules/CDARB.IRX", tools::BytesOf("m"));
    platform::SifResetIop();
    testdisc::UseHost(host);
    ASSERT_GE(LoadModule("CDARB.IRX"), 0);
    StartBackEnd();
    ASSERT_NE(nullptr, QibObject(GameData->mPackageObject, QibFamily::Texture));
    for (const char* text : {"p", "A"}) {
        Vorn::QIBDebugText(text, 100, 100, 1.0f, 255, 255, 255, 128);
        Frame(1.0f / 60.0f, 0, false);
        // The lit pixels (the text's line 100 is picture row 200) fill one
        // solid rectangle: the whole 8 x 8 cell.
        std::vector<std::uint8_t> px = ReadPixels(0, 64, 160, 128, 128);
        int lit = 0, x0 = 128, y0 = 128, x1 = -1, y1 = -1;
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x)
                if (px[(std::size_t(y) * 128 + x) * 4] > 0x40) {
                    ++lit;
                    x0 = std::min(x0, x);
                    y0 = std::min(y0, y);
                    x1 = std::max(x1, x);
                    y1 = std::max(y1, y);
                }
        EXPECT_EQ(64, lit) << text;
        EXPECT_EQ(lit, (x1 - x0 + 1) * (y1 - y0 + 1)) << text;
    }
}

TEST(QIBFrame, GlowCutoffSwitchesTheGlow) {
    StartBackEnd();
    const TDepthOfHazeManager& haze = *GameData->mRenderer->mHaze;
    EXPECT_EQ(0.85f, Vorn::QIBGetGlowCutoff());
    const struct {
        float cutoff;
        bool glow;
    } cases[] = {{0.0f, true}, {0.6f, true}, {-0.5f, false}, {0.85f, true}};
    for (const auto& c : cases) {
        Vorn::QIBSetGlowCutoff(c.cutoff);
        EXPECT_EQ(c.glow, (haze.mFlags & TDepthOfHazeManager::kHazeGlow) != 0) << c.cutoff;
        EXPECT_EQ(c.cutoff, Vorn::QIBGetGlowCutoff());
        EXPECT_EQ(0xCu, haze.mFlags & ~std::uint32_t(TDepthOfHazeManager::kHazeGlow)) << c.cutoff;
    }
    // The scene properties hand the cut-off over divided by the gamma scale.
    Vorn::GammaManagerPlatform gamma;
    gamma.SetScale(2.0f);
    Vorn::SceneProperties scene(&gamma, nullptr);
    scene.SetGlowCutoff(0.5f);
    EXPECT_EQ(0.25f, Vorn::QIBGetGlowCutoff());
    EXPECT_EQ(0.5f, scene.GetGlowCutoff());
    scene.SetGlowCutoff(-2.0f);
    EXPECT_EQ(0u, haze.mFlags & TDepthOfHazeManager::kHazeGlow);
}

namespace {
class PlainTexture : public TTextureBase {
public:
    void Select(TRenderer*) override {}
    void GetWidthHeight(unsigned* w, unsigned* h) override { *w = 128; *h = 64; }
    void GetWidthHeightRaw(unsigned& w, unsigned& h) override { w = 128; h = 64; }
    bool Flipped() override { return false; }
};
} // namespace

TEST(QIBFrame, ScreenTextColourIsRedGreenBlueAlpha) {
    StartBackEnd();
    Engine engine; // its start-up resets the back end: before the printer is set up
    static PlainTexture texture;
    tools::Bytes bin = tools::WriteFontBin(tools::BlockFont());
    FontTables tables = ReadFontBin(bin.data(), bin.size());
    delete[] tables.large;
    delete[] tables.normal;
    DebugPrinter.Finalise();
    DebugPrinter.Init(&texture, tables.debug, tables.count);
    engine->GetWorldManager()->DebugText("A", 100.0f, 200.0f, Vorn::Colour(1.0f, 0.0f, 0.0f, 1.0f));
    ASSERT_EQ(1u, Vorn::QIBQueuedDebugTexts().size());
    const Vorn::DebugTextEntry& e = Vorn::QIBQueuedDebugTexts()[0];
    EXPECT_EQ(100, e.x);
    EXPECT_EQ(100, e.y); // field lines
    EXPECT_EQ(1.2f, e.scale);
    Vorn::QIBBegin(1.0f, 0.0f);
    DmaStream& s = GameData->mRenderer->mStream;
    std::uint8_t* start = s.Cursor();
    engine->End();
    EXPECT_TRUE(Vorn::QIBQueuedDebugTexts().empty()); // printed once, gone for the next frame
    EXPECT_EQ(1u, Vorn::QIBLastDebugTexts().size());
    // The glyph packet: NOP, DIRECT 6; its RGBAQ follows the GIF tag.
    bool found = false;
    for (std::uint8_t* p = start; p + 16 <= s.Cursor();) {
        std::uint64_t tag;
        std::uint32_t vif[2];
        std::memcpy(&tag, p, 8);
        std::memcpy(vif, p + 8, 8);
        if (vif[0] == 0 && vif[1] == 0x50000006u) {
            std::uint32_t rgba;
            std::memcpy(&rgba, p + 32, 4);
            EXPECT_EQ(0xFF0000FFu, rgba); // R 255, G 0, B 0, A 255
            std::uint64_t xyz;
            std::memcpy(&xyz, p + 48, 8); // the first XYZ3
            EXPECT_EQ(std::uint64_t(0x6C00 + 100 * 16), xyz & 0xFFFF); // x as given
            EXPECT_EQ(std::uint64_t(0x7200 + 100 * 32), (xyz >> 16) & 0xFFFF); // y halved, then 2 lines each
            found = true;
        }
        p += 16 + 16 * std::size_t(tag & 0xFFFF);
    }
    EXPECT_TRUE(found);
    DebugPrinter.Finalise();
}

namespace {
class TestCamera : public Vorn::ICamera {
public:
    explicit TestCamera(Vorn::Colour background, int request = 16) : background(background), request(request) {}
    Vorn::Colour GetBackgroundColour() override { return background; }
    int GetSceneRequest() override { return request; }
    Vorn::IViewport* GetViewport() override { return &viewport; }
    const MathLib::Matrix& GetCameraMatrix() override { return MathLib::Matrix::_identity; }
    const MathLib::Matrix& GetViewMatrix() override { return MathLib::Matrix::_identity; }
    const MathLib::Matrix& GetPerspectiveMatrix() override { return MathLib::Matrix::_identity; }
    const Vorn::VornProjectionData& GetProjectionData() override { return projection; }

private:
    Vorn::Colour background;
    int request;
    Vorn::Viewport viewport{nullptr, 0.0f, 0.0f, 480.0f, 640.0f, 4.0f / 3.0f};
    Vorn::VornProjectionData projection;
};
} // namespace

// An opaque camera clears the picture, a transparent one draws over it; each
// render draws only the quads queued since the one before.
TEST(QIBFrame, OverlayPassKeepsThePictureAndDrawsEachQuadOnce) {
    StartBackEnd();
    Engine engine;
    TestCamera opaque(Vorn::Colour(1.0f, 1.0f, 1.0f, 1.0f));
    TestCamera overlay(Vorn::Colour(0.0f, 0.0f, 0.0f, 0.0f));
    engine->Begin(0.0f);
    engine->Render(&opaque);
    engine->GetTriangleRenderer()->DrawScreenQuad(
        {nullptr, 0.0f, 0.0f, 640.0f, 480.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0xAA000000u});
    engine->Render(&overlay);
    engine->Render(&overlay);
    engine->End();
    GameData->mRenderer->DrawReset();
    std::vector<std::uint8_t> px = ReadPixels(0, 320, 200, 1, 1);
    EXPECT_EQ(85, px[0]);
    EXPECT_EQ(85, px[1]);
    EXPECT_EQ(85, px[2]);
    // The next frame starts with an empty pool: the old quad is not drawn again.
    engine->Begin(0.0f);
    engine->Render(&opaque);
    engine->End();
    GameData->mRenderer->DrawReset();
    px = ReadPixels(0, 320, 200, 1, 1);
    EXPECT_EQ(255, px[0]);
}

// The device measures each rendered view from the sample the frame begin
// read back: nothing before a frame, then the sample under the viewport.
TEST(QIBFrame, DeviceMeasuresThePictureOfEachView) {
    StartBackEnd();
    Engine engine;
    EXPECT_EQ(-1, engine->GetDevice()->GetAveragePixelBrightness());
    EXPECT_EQ(-1.0f, engine->GetSceneProperties()->GetAveragePixelBrightness());
    TestCamera grey(Vorn::Colour(100, 100, 100, 255));
    for (int frame = 0; frame < 3; ++frame) {
        engine->Begin(0.0f);
        engine->Render(&grey);
        engine->End();
    }
    const int measured = engine->GetDevice()->GetAveragePixelBrightness();
    EXPECT_LE(0, measured);
    EXPECT_EQ(Vorn::CalculateAveragePixelBrightness(Vorn::QIBGetSmallScreenBuffer(), grey.GetViewport()), measured);
    // What the game reads is the device's measurement.
    EXPECT_EQ(float(measured), engine->GetSceneProperties()->GetAveragePixelBrightness());
}

// World lines of the frame go to the back end's line store and are drawn at
// the world's region end: a red line across the picture's middle.
TEST(QIBFrame, WorldLinesAreDrawnThroughTheBackEnd) {
    StartBackEnd();
    TestCamera world(Vorn::Colour(0.0f, 0.0f, 0.0f, 1.0f), -1);
    Vorn::QIBBegin(1.0f, 0.0f);
    Vorn::QIBDrawLine({-50.0f, 0.0f, 100.0f, 1.0f}, {50.0f, 0.0f, 100.0f, 1.0f}, {255.0f, 0.0f, 0.0f, 255.0f});
    Vorn::VornProjectionData pd = world.GetProjectionData();
    Vorn::QIBRender(&world.GetCameraMatrix(), nullptr, &pd, true, 1 | 2 | 4 | 8, 1.0f);
    EXPECT_EQ(0, Display.mLineRender->Count()); // drawn and emptied
    Vorn::QIBEnd();
    GameData->mRenderer->DrawReset();
    std::vector<std::uint8_t> column = ReadPixels(0, 320, 0, 1, 448);
    int red = 0;
    for (int y = 0; y < 448; ++y)
        if (column[std::size_t(y) * 4] == 255 && column[std::size_t(y) * 4 + 1] == 0) ++red;
    EXPECT_GE(red, 1);
    EXPECT_LE(red, 3);
    Display.mLineRender->mClipPlanes = nullptr;
}

namespace {
struct SetMember : Vorn::IQIBRenderable {
    SetMember(std::vector<std::string>* log, std::string name) : log(log), name(std::move(name)) {}
    void Render(unsigned int flags) override { log->push_back(name + std::to_string(flags)); }
    std::vector<std::string>* log;
    std::string name;
};
} // namespace

// The view's rectangle stays on the display: an edge off it or an inverted
// rectangle does not wrap round to a huge unsigned size.
TEST(QIBFrame, ViewportEdgesStayOnTheDisplay) {
    StartBackEnd();
    const TDisplay& d = *GameData->mRenderer->mDisplay;
    const struct {
        float top, bottom, left, right;
        unsigned w, h, x, y;
    } cases[] = {{0, 480, 0, 640, 640, 480, 0, 0},     {0, 480, -10, 630, 630, 480, 0, 0},
                 {100, 900, 600, 700, 40, 380, 600, 100}, {300, 100, 0, 640, 640, 0, 0, 300},
                 {0, 480, 500, 400, 0, 480, 500, 0}};
    for (const auto& c : cases) {
        Vorn::QIBSetViewport(c.top, c.bottom, c.left, c.right);
        EXPECT_EQ(c.w, d.mWidth) << c.top << " " << c.left;
        EXPECT_EQ(c.h, d.mHeight) << c.top << " " << c.left;
        EXPECT_EQ(c.x, d.mXOffset) << c.top << " " << c.left;
        EXPECT_EQ(c.y, d.mYOffset) << c.top << " " << c.left;
        EXPECT_EQ(c.right - c.left, Vorn::width); // the globals keep the values as given
        EXPECT_EQ(c.top - c.bottom, Vorn::height);
    }
    Vorn::QIBSetViewport(0, 480, 0, 640);
}

// With no pass flags a view still begins and ends and both renderable sets
// run, in the order their members were added, before and after the world.
TEST(QIBFrame, RenderableSetsRunAroundTheWorld) {
    StartBackEnd();
    std::vector<std::string> log;
    SetMember pre(&log, "pre"), first(&log, "first"), second(&log, "second");
    Vorn::QIBGetPreWorldRenderableSet()->Add(&pre);
    Vorn::QIBGetPostWorldRenderableSet()->Add(&second);
    Vorn::QIBGetPostWorldRenderableSet()->Add(&first);
    Vorn::QIBBegin(1.0f, 0.0f);
    Vorn::QIBRender(nullptr, nullptr, nullptr, true, 0, 1.0f);
    Vorn::QIBRender(nullptr, nullptr, nullptr, false, 8, 1.0f);
    Vorn::QIBEnd();
    GameData->mRenderer->DrawReset();
    Vorn::QIBGetPreWorldRenderableSet()->Remove(&pre);
    Vorn::QIBGetPostWorldRenderableSet()->Remove(&second);
    Vorn::QIBGetPostWorldRenderableSet()->Remove(&first);
    EXPECT_EQ((std::vector<std::string>{"pre0", "second0", "first0", "pre8", "second8", "first8"}), log);
}

#include <cstdlib>

#include "backend/Skin.h"
#include "backend/baseobj.h"
#include "backend/models.h"
#include "platform/hw/Bus.h"

TEST(QIBFrame, BaseObjectsOfTheWorldRoot) {
    StartBackEnd();
    EXPECT_GE(Skin::fSkinMicrocodeID, 0); // the skin program is registered at start-up
    const int skinId = Skin::fSkinMicrocodeID;
    StartBackEnd(); // and only once
    EXPECT_EQ(skinId, Skin::fSkinMicrocodeID);

    // A model whose instances need copies: record at 0, one mesh record at
    // 144 drawing a per-instance packet at 160, copy size 192.
    auto* block = static_cast<std::uint8_t*>(platform::hw::BusAlloc(256, 64));
    std::memset(block, 0, 256);
    model* m = model::At(platform::hw::BusAddress(block));
    const std::uint32_t a = m->Address();
    m->SetLists(a + 144, a + 160, a + 160, a + 160);
    m->Mesh(0)->SetPacket(a + 160);
    m->Mesh(0)->SetBone(-1);
    m->SetCopySize(192);
    m->SetSphere(3, 12.0f);
    m->SetBox(1, MathLib::Vec4f{1, 2, 3, 4});

    baseobj* first = Vorn::QIBCreateBaseObj(m);
    baseobj* second = Vorn::QIBCreateBaseObj(m);
    EXPECT_EQ(second, GameData->mRootNode->mFirstChild);
    EXPECT_EQ(first, second->mNextSibling);
    EXPECT_NE(nullptr, dynamic_cast<animatedbaseobj*>(first));
    EXPECT_EQ(m, first->mModel); // the first instance uses the record itself
    ASSERT_NE(nullptr, second->mModel);
    EXPECT_NE(m, second->mModel); // a later one a copy
    EXPECT_TRUE(second->mFlags & baseobj::kChanged);
    EXPECT_EQ(12.0f, second->mBoundSphere.w);
    EXPECT_EQ(3.0f, second->mBounds[1].z);
    // Re-modelling to null releases the copy and keeps the object.
    Vorn::QIBSetSubModel(second, nullptr);
    EXPECT_EQ(nullptr, second->mModel);
    second->mBoneMatrices = static_cast<MathLib::Matrix*>(std::malloc(2 * sizeof(MathLib::Matrix)));
    Vorn::QIBDestroyBaseObj(second);
    EXPECT_EQ(first, GameData->mRootNode->mFirstChild);
    Vorn::QIBDestroyBaseObj(first);
    EXPECT_EQ(nullptr, GameData->mRootNode->mFirstChild);
    EXPECT_EQ(nullptr, Vorn::QIBBackground());
    platform::hw::BusFree(block);
}

namespace {
// The 64-bit words of every billboard sprite packet sent since `start`.
std::vector<std::vector<std::uint64_t>> BillboardPackets(std::uint8_t* start, std::uint8_t* end) {
    std::vector<std::vector<std::uint64_t>> found;
    for (std::uint8_t* p = start; p + 16 <= end;) {
        std::uint64_t tag[2];
        std::memcpy(tag, p, 16);
        std::uint32_t vif[2];
        std::memcpy(vif, p + 8, 8);
        // A DMA tag: quadword count in the low 16 bits; its VIF words follow.
        const std::size_t qwc = std::size_t(tag[0] & 0xFFFF);
        if (p + 32 <= end) {
            std::uint64_t gif[2];
            std::memcpy(gif, p + 16, 16);
            if (gif[0] == 0x5400000000008001ull && gif[1] == 0x52512ull) {
                std::vector<std::uint64_t> words(6);
                std::memcpy(words.data(), p + 32, 48);
                found.push_back(words);
            }
        }
        p += 16 + 16 * qwc;
    }
    return found;
}
} // namespace

// The billboard is centred on the screen whatever its corners; only its
// size counts. Colour bytes are halved.
TEST(QIBFrame, BillboardIsASpriteOfItsSizeAtTheScreenCentre) {
    StartBackEnd();
    PlainTexture texture;
    Vorn::QIBBegin(1.0f, 0.0f);
    DmaStream& s = GameData->mRenderer->mStream;
    std::uint8_t* start = s.Cursor();
    Vorn::QIBRenderBillboard({100.0f, 100.0f}, {164.0f, 132.0f}, &texture, 0x80FF4020u);
    Vorn::QIBRenderBillboard({0.0f, 0.0f}, {64.0f, 32.0f}, nullptr, 0xFFFFFFFFu); // no texture: nothing
    auto packets = BillboardPackets(start, s.Cursor());
    ASSERT_EQ(1u, packets.size());
    const std::vector<std::uint64_t>& w = packets[0];
    EXPECT_EQ(gs::XyzFixed((2048 - 32) << 4, (2048 - 16) << 4, 0xFFFF), w[2]);
    EXPECT_EQ(gs::XyzFixed((2048 + 32) << 4, (2048 + 16) << 4, 0xFFFF), w[4]);
    EXPECT_EQ(gs::Rgbaq(0x7F, 0x20, 0x10, 0x40, 1.0f), w[1]);
    GameData->mRenderer->DrawReset();
}

// A full-screen effect starts white and transparent, draws nothing while
// transparent or without its texture, and finds no texture once its package
// is gone (rather than drawing a freed one).
TEST(QIBFrame, FullScreenEffectDrawsOnlyWithItsTextureAndSomeAlpha) {
    StartBackEnd();
    Engine engine;
    RsrcManager::ResourcePool pool;
    std::unique_ptr<Vorn::IFullScreenEffect> effect(
        engine->GetFullScreenEffect(RsrcManager::ResourceHandle("nosuchtexture", &pool)));
    ASSERT_NE(nullptr, effect);
    EXPECT_EQ(0x00FFFFFFu, effect->GetColour().Word());
    EXPECT_EQ(nullptr, static_cast<Vorn::FullScreenEffect*>(effect.get())->GetTexture());
    Vorn::Viewport view(nullptr, 0, 0, 480, 640, 4.0f / 3.0f);
    Vorn::QIBBegin(1.0f, 0.0f);
    DmaStream& s = GameData->mRenderer->mStream;
    std::uint8_t* start = s.Cursor();
    effect->Apply(&view); // transparent
    effect->SetColour(Vorn::Colour(255, 255, 255, 255));
    effect->Apply(&view); // no texture
    EXPECT_TRUE(BillboardPackets(start, s.Cursor()).empty());
    GameData->mRenderer->DrawReset();
}

// The triangle tag and its shader switch: a texture makes the primitive
// textured and masks depth writes; no texture sends nothing.
TEST(QIBFrame, TriangleTagAndShaderSwitch) {
    StartBackEnd();
    GifTag128 tag;
    Vorn::QIBGetTriGIF(tag);
    EXPECT_EQ(0u, tag.lo & 0x7FFF);         // no loops
    EXPECT_NE(0u, tag.lo & (1ull << 15));   // end of packet
    EXPECT_NE(0u, tag.lo & (1ull << 46));   // primitive field enabled
    EXPECT_EQ(0x4Cu, Vorn::TriTagPrim(tag));
    EXPECT_EQ(0u, (tag.lo >> 58) & 3);      // packed
    EXPECT_EQ(3u, tag.lo >> 60);            // three registers
    EXPECT_EQ(0x412u, tag.hi);              // ST, RGBAQ, XYZF2
    EXPECT_EQ(18, Vorn::QIBGetClippedRendererOffset());
    ASSERT_EQ(&GameData->mRenderer->mStream, Vorn::QIBGetDMAStream());

    Vorn::QIBBegin(1.0f, 0.0f);
    DmaStream& s = GameData->mRenderer->mStream;
    std::uint8_t* start = s.Cursor();
    PlainTexture texture;
    Vorn::QIBSetTriShader(&texture, tag);
    EXPECT_EQ(0x5Cu, Vorn::TriTagPrim(tag));
    EXPECT_EQ(3u, tag.lo >> 60); // only the primitive changed
    const std::uint64_t zbuf =
        GameData->mRenderer->mZBuf | (std::uint64_t(unsigned(Display.mZFormat) & 0xF) << 24) | (1ull << 32);
    bool found = false;
    for (std::uint8_t* p = start; p + 16 <= s.Cursor(); p += 16) {
        std::uint64_t w[2];
        std::memcpy(w, p, 16);
        if (w[1] == gs::ZBUF_1 && w[0] == zbuf) found = true;
    }
    EXPECT_TRUE(found);
    std::uint8_t* after = s.Cursor();
    Vorn::QIBSetTriShader(nullptr, tag);
    EXPECT_EQ(0x4Cu, Vorn::TriTagPrim(tag));
    EXPECT_EQ(after, s.Cursor());
    Vorn::QIBEnd();
    GameData->mRenderer->DrawReset();
}

// The pool's screen triangles are drawn by the frame (with the world off
// too) and dropped; a triangle wholly off one edge is not drawn, one that
// straddles the edge is. World triangles stay in the pool.
TEST(QIBFrame, PoolScreenTrianglesAreDrawnAndDropped) {
    StartBackEnd();
    Vorn::QIBTriInfo* const saved = Vorn::QIBTriRendGetInfo();
    auto pool = std::make_unique<Vorn::TriangleRenderer>(16);
    ASSERT_EQ(&pool->info, Vorn::QIBTriRendGetInfo());
    const struct {
        float x0, x1; // the triangle's left and right x, y from 100 to 300
        int probeX;
        bool drawn;
    } cases[] = {
        {200.0f, 440.0f, 320, true},
        {-300.0f, -10.0f, 2, false}, // wholly left of x = 0
        {-100.0f, 100.0f, 2, true},  // straddles the left edge
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x0);
        pool->BeginTriangleList(0, false);
        for (int i = 0; i < 3; ++i)
            pool->RegisterVertex({MathLib::Vec3f{float(i), 0.0f, 0.0f}, 0.0f, 0.0f, Vorn::Colour(1.0f, 1.0f, 1.0f, 1.0f)});
        pool->End();
        pool->BeginTriangleList(0, true);
        const Vorn::Colour black(0.0f, 0.0f, 0.0f, 1.0f);
        pool->RegisterVertex({MathLib::Vec3f{c.x0, 100.0f, 0.5f}, 0.0f, 0.0f, black});
        pool->RegisterVertex({MathLib::Vec3f{c.x1, 100.0f, 0.5f}, 0.0f, 0.0f, black});
        pool->RegisterVertex({MathLib::Vec3f{(c.x0 + c.x1) / 2, 300.0f, 0.5f}, 0.0f, 0.0f, black});
        pool->End();
        ASSERT_EQ(1, pool->info.screenCount);
        Frame(0.0f, 0xFFFFFF, false);
        EXPECT_EQ(0, pool->info.screenCount);
        EXPECT_EQ(1, pool->info.worldCount);
        std::vector<std::uint8_t> px = ReadPixels(0, c.probeX, 150, 1, 1);
        if (c.drawn)
            EXPECT_LT(px[0], 8);
        else
            EXPECT_EQ(255, px[0]);
        pool->Reset();
    }
    pool.reset();
    EXPECT_EQ(nullptr, Vorn::QIBTriRendGetInfo());
    Frame(0.0f, 0xFFFFFF, false); // no pool: nothing to draw
    EXPECT_EQ(255, ReadPixels(0, 320, 150, 1, 1)[0]);
    Vorn::QIBTriRendSetInfo(saved);
}

namespace {

// The texels the next texture is filled with: all `gFill`, but for the last
// one (`gOdd`, when not 0).
std::uint32_t gFill = 0, gOdd = 0;
void FillTexels(void* destination, unsigned int bytes) {
    auto* d = static_cast<std::uint8_t*>(destination);
    for (unsigned i = 0; i < bytes / 4; ++i) {
        const std::uint32_t texel = gOdd && i == bytes / 4 - 1 ? gOdd : gFill;
        std::memcpy(d + 4 * i, &texel, 4);
    }
}

} // namespace

// A triangle of one colour over a texture of one colour (the menus' veils
// and panels over the flat shader's white) is sent untextured with the
// texel folded in: the same pixels as the textured triangle, without the
// sampling. Two colours at the corners, or a texture with one texel apart,
// keep the texture.
TEST(QIBFrame, OneColourTrianglesOverAOneColourTextureGoUntexturedWithTheSamePixels) {
    StartBackEnd();
    Vorn::QIBTriInfo* const saved = Vorn::QIBTriRendGetInfo();
    auto pool = std::make_unique<Vorn::TriangleRenderer>(16);
    const Vorn::Colour grey(0.5f, 0.75f, 0.25f, 0.6f), blue(0.1f, 0.2f, 0.9f, 0.6f);
    // Texels A B G R: A 0x40 (alpha taken at half), red at full strength,
    // green at 5/8 of it, blue doubled.
    constexpr std::uint32_t kTexel = 0x40FFA060u;
    const struct {
        const char* name;
        std::uint32_t odd; // the texture's last texel, 0 for one colour throughout
        bool twoColours;   // the second corner blue
        bool untextured;
    } cases[] = {
        {"one colour over one colour", 0, false, true},
        {"one colour over a texel apart", 0x80000000u, false, false},
        {"two colours over one colour", 0, true, false},
    };
    std::vector<std::uint8_t> pictures[3];
    for (std::size_t c = 0; c < std::size(cases); ++c) {
        SCOPED_TRACE(cases[c].name);
        gFill = kTexel;
        gOdd = cases[c].odd;
        TBitmapHeader header{0, 16, 16, 4, 4};
        TTexture* texture = LoadTexture(&header, nullptr, FillTexels);
        ASSERT_NE(nullptr, texture);
        const std::uint32_t material = QibRegisterObject(texture, QibFamily::Texture, 0, nullptr);
        // A white picture, then the quad over its middle, sampling the
        // texture's left columns only (the texel apart is the last one).
        Vorn::QIBBegin(1.0f, 0.0f);
        Vorn::QIBSetViewport(0.0f, 480.0f, 0.0f, 640.0f);
        Vorn::QIBSetBackground(0xFFFFFF);
        Vorn::QIBRender(nullptr, nullptr, nullptr, true, 1, 1.0f);
        pool->BeginTriangleStrip(material, true);
        const float xy[4][2] = {{200, 100}, {440, 100}, {200, 300}, {440, 300}};
        for (int k = 0; k < 4; ++k)
            pool->RegisterVertex({MathLib::Vec3f{xy[k][0], xy[k][1], 0.0f}, 0.1f + 0.2f * float(k & 1),
                                  0.1f + 0.2f * float(k >> 1), cases[c].twoColours && k == 1 ? blue : grey});
        pool->End();
        DmaStream& s = GameData->mRenderer->mStream;
        std::uint8_t* const start = s.Cursor();
        Vorn::QIBTriRendDrawAll(1.0f, true);
        // The primitives written: untextured (0x4C) or textured (0x5C).
        int textured = 0, plain = 0;
        for (std::uint8_t* p = start; p + 16 <= s.Cursor(); p += 16) {
            std::uint64_t w[2];
            std::memcpy(w, p, 16);
            if (w[1] != gs::PRIM) continue;
            textured += w[0] == Vorn::kTriPrimTextured;
            plain += w[0] == Vorn::kTriPrim;
        }
        EXPECT_EQ(cases[c].untextured ? 0 : 2, textured);
        EXPECT_EQ(cases[c].untextured ? 2 : 0, plain);
        s.Kick();
        Vorn::QIBEnd();
        GameData->mRenderer->DrawReset();
        pictures[c] = ReadPixels(0, 190, 90, 260, 220);
        QibUnregisterObject(material);
        GameData->mRenderer->mTextureManager.DynamicReset(); // no cache entry left to the texture
        delete texture;
    }
    // The untextured quad and the textured one of the same colours agree
    // pixel for pixel; the quad was drawn over the white (the corner of the
    // rectangle read lies outside it).
    EXPECT_TRUE(pictures[0] == pictures[1]);
    EXPECT_FALSE(pictures[0] == pictures[2]);
    const std::size_t centre = (std::size_t(110) * 260 + 130) * 4;
    EXPECT_FALSE(std::equal(pictures[0].begin() + centre, pictures[0].begin() + centre + 3, pictures[0].begin()));
    pool.reset();
    Vorn::QIBTriRendSetInfo(saved);
    gFill = gOdd = 0;
}
