// Preview mode: the frame-time overlay built from the preview archive, and
// the preview start-up of a level named by its world variables.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Components/EntityLibs/ModelInstance.h"
#include "Components/Zuld/Zuld.h"
#include "Vorn/ModelResource.h"
#include "Vorn/Sprite.h"
#include "backend/2dsprite.h"
#include "backend/display.h"
#include "backend/gamedata.h"
#include "Vorn/Vorn.h"
#include "Vorn/LightManager.h"
#include "core/Main.h"
#include "core/MainLoop.h"
#include "core/Preview.h"
#include "core/ResourceManager.h"
#include "core/WadFileManager.h"
#include "platform/host/Console.h"
#include "tests/Vorn/PackageModels.h"
#include "tests/core/disc_fixture.h"
#include "tools/lib/QibWriterDemo.h"
#include "tools/lib/WadWriter.h"
#include "tools/lib/ZuldWriter.h"
#include "world/World.h"
#include "tests/common/DemoDisc.h"

namespace {

class PreviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testdisc::Scratch(std::string("preview-") +
                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        tools::Bytes wad;
        std::string error;
        ASSERT_TRUE(tools::PackWad({{PreviewSupport::kIconShader, tools::BytesOf("shader icon\n")},
                                    {PreviewSupport::kSpeedBarShader, tools::BytesOf("shader bar\n")}},
                                   wad, error))
            << error;
        // The engine is started without a platform block, so without a title
        // name: its host archives sit in "ps2/" of the host folder.
        ASSERT_TRUE(tools::WriteFileBytes(dir + "/ps2/PreviewSupport.lst.wad", wad));
        testdisc::UseHost(dir);
        runningFromCD = false;
        Vorn::VornInitBlock block;
        block.fileManager = &wadFileMan;
        theVorn = Vorn::InitialiseVorn(block);
        theVorn->GetGammaManager()->SetScale(1.0f);
    }
    void TearDown() override {
        // The preview's light goes with the test.
        delete gPreviewLight;
        gPreviewLight = nullptr;
        // The engine's title name picks the host folders: none is left running.
        Vorn::FinaliseVorn();
        theVorn = nullptr;
        runningFromCD = true;
        platform::ReloadSettings();
    }
    std::string dir;
};

// The overlay's sprites draw over the textures of the archive's package:
// the back end runs, with the package beside the archive.
class PreviewOverlay : public PreviewTest {
protected:
    void SetUp() override {
        BRONDELS_SKIP_WITHOUT_DEMO_DISC();
        PreviewTest::SetUp();
        // Where the back end looks for it on the host.
        const char* path = qibPrefix("PreviewSupport.lst.qib");
        ASSERT_NE(nullptr, path);
        ASSERT_TRUE(tools::WriteFileBytes(dir + "/" + path, tools::WritePreviewPackage(PreviewSupport::kIconShader,
                                                                                       PreviewSupport::kSpeedBarShader)));
        ASSERT_TRUE(packagetest::StartDemoBackEnd(nullptr));
        testdisc::UseHost(dir);
    }
    void TearDown() override {
        if (IsSkipped()) return;
        testing::internal::CaptureStdout();
        packagetest::UnloadDemoPackage();
        testing::internal::GetCapturedStdout();
        PreviewTest::TearDown();
    }
};

// A vertex's screen position as its back-end sprite will draw it (the GS's
// 12.4 fixed point, offset by the drawing area's corner).
MathLib::Vec2f Corner(Vorn::ISpritePlottable* s, int vertex) {
    const std::uint8_t* p = static_cast<Vorn::Sprite*>(s)->BackEnd()->Packet();
    std::uint32_t w;
    std::memcpy(&w, p + 32 + 16 * vertex, 4);
    const float x = float(w & 0xFFFF) / 16.0f - 1728.0f, gy = float(w >> 16) / 16.0f;
    return {x, Display.mFrameMode ? gy - 1808.0f : (gy - 1936.0f) * 2.0f};
}
float X(Vorn::ISpritePlottable* s, int vertex) {
    return Corner(s, vertex).x;
}
// The sprite's tint word: R, G, B, A halved, R lowest.
std::uint32_t Tint(Vorn::ISpritePlottable* s) {
    std::uint32_t w;
    std::memcpy(&w, static_cast<Vorn::Sprite*>(s)->BackEnd()->Packet() + 16, 4);
    return w;
}

TEST_F(PreviewOverlay, FrameTimeBarIconAndPeak) {
    PreviewSupport overlay(1.0f / 60.0f, 2);
    Vorn::ISpritePlottable* bar = overlay.Bar();
    Vorn::ISpritePlottable* icon = overlay.Icon();
    Vorn::ISpritePlottable* peak = overlay.PeakPointer();
    ASSERT_NE(nullptr, bar);
    ASSERT_NE(nullptr, icon);
    ASSERT_NE(nullptr, peak);
    // The sprites carry the package's textures.
    EXPECT_EQ(32, icon->GetShader()->GetDominantTexture()->GetWidth());
    EXPECT_EQ(8, bar->GetShader()->GetDominantTexture()->GetWidth());
    EXPECT_FALSE(overlay.IconInstance()->IsEnabled());
    EXPECT_FALSE(static_cast<Vorn::Sprite*>(icon)->BackEnd()->mEnabled);
    constexpr float kStep = 1.0f / 16.0f; // the GS's sub-pixel
    EXPECT_EQ(512.0f, X(icon, 0));
    EXPECT_NEAR(128.0f, Corner(icon, 3).y, kStep);
    ASSERT_EQ(3u, overlay.Ticks().size()); // one per budget boundary, 0 to 2
    const float tickX[3] = {64.0f, 320.0f, 576.0f};
    for (int i = 0; i < 3; ++i) {
        Vorn::ISpritePlottable* tick = overlay.Ticks()[static_cast<std::size_t>(i)]->GetSpritePlottableInterface();
        ASSERT_NE(nullptr, tick);
        EXPECT_EQ(tickX[i], X(tick, 0));
        EXPECT_EQ(tickX[i] - 5.0f, X(tick, 2));
        EXPECT_NEAR(452.0f, Corner(tick, 3).y, kStep);
    }
    EXPECT_EQ(0x7F00007Fu, Tint(peak)); // red, as the sprite's halved bytes

    // A 20 ms frame against 1/60 s: the bar reaches 64 + 512 x 0.6, the icon
    // shows for 20 frames.
    overlay.Poll(0.020f);
    EXPECT_NEAR(371.2f, X(bar, 1), kStep);
    EXPECT_NEAR(371.2f, X(bar, 3), kStep);
    EXPECT_NEAR(420.0f, Corner(bar, 1).y, kStep);
    EXPECT_NEAR(440.0f, Corner(bar, 3).y, kStep);
    EXPECT_EQ(64.0f, X(bar, 0));
    EXPECT_NEAR(371.2f, X(peak, 0), kStep);
    EXPECT_NEAR(454.0f, Corner(peak, 0).y, kStep);
    EXPECT_NEAR(464.0f, Corner(peak, 3).y, kStep);
    int shown = overlay.IconInstance()->IsEnabled() ? 1 : 0;
    for (int i = 0; i < 30; ++i) {
        overlay.Poll(0.010f);
        shown += overlay.IconInstance()->IsEnabled() ? 1 : 0;
    }
    EXPECT_EQ(20, shown);
    EXPECT_NEAR(64.0f + 512.0f * 0.3f, X(bar, 1), kStep);
    EXPECT_NEAR(371.2f, X(peak, 0), kStep); // the peak pointer never moves left

    overlay.Poll(0.040f); // 40 ms or more fills the bar
    EXPECT_EQ(576.0f, X(bar, 1));
    EXPECT_EQ(576.0f, X(peak, 0));
    overlay.Poll(0.100f);
    EXPECT_EQ(576.0f, X(bar, 3));
    EXPECT_FLOAT_EQ(0.1f, overlay.Peak());

    // The icon's tint undoes the gamma scale: 1 / 2.5 of full brightness.
    EXPECT_EQ(0x7F7F7F7Fu, Tint(icon));
    theVorn->GetGammaManager()->SetScale(2.5f);
    overlay.Poll(0.001f);
    EXPECT_EQ(0x7F333333u, Tint(icon));
}

TEST_F(PreviewOverlay, WithoutTheArchiveTheOverlayHasNoSprites) {
    testdisc::UseHost(dir + "/empty");
    RsrcManager::ResourceMgr::GetSingleton()->GetDefaultResourcePool()->resources.clear();
    PreviewSupport overlay(1.0f / 60.0f, 2);
    EXPECT_EQ(nullptr, overlay.Icon());
    EXPECT_EQ(nullptr, overlay.Bar());
    EXPECT_TRUE(overlay.Ticks().empty());
    overlay.Poll(0.5f); // nothing to move, nothing breaks
    EXPECT_EQ(19, overlay.WarningFrames());
}

TEST_F(PreviewTest, LevelPreviewLoadsTheGeometryAndAPreviewGame) {
    InitialiseBrondelsWorld();
    theWorld->GetVariable("geofile")->SetValue("2-01.geo");
    theWorld->GetVariable("entfile")->SetValue("empty.ent");
    std::string out;
    platform::SetConsoleHook([&](int, const std::string& s) { out += s; });
    LoadLevelForPreview();
    delete Game::Instance();
    LoadLevelForPreview(); // a second load replaces the overlay
    platform::SetConsoleHook(nullptr);
    EXPECT_EQ("2-01.geo", theWorld->GetGeometryName());
    ASSERT_NE(nullptr, previewSupt);
    ASSERT_NE(nullptr, dynamic_cast<PreviewGame*>(Game::Instance()));
    EXPECT_FALSE(Game::Instance()->IsMultiplayer());
    EXPECT_EQ(std::string::npos, out.find("previewing without a camera entity"));
    delete Game::Instance();
    delete previewSupt;
    previewSupt = nullptr;
    delete theWorld;
    theWorld = nullptr;
}

// A world whose player 0 holds the controls a test sets.
class ControlWorld : public BrondelsWorld {
public:
    float WORLDControlRead(int player, int control, int mode) override {
        if (player != 0) return 0.0f;
        for (const auto& [c, m] : held)
            if (c == control && m == mode) return 1.0f;
        return 0.0f;
    }
    std::vector<std::pair<int, int>> held; // control, mode
};

TEST_F(PreviewTest, ModelPreviewPlaysTheAnimationUnderTheGreyLight) {
    // The model's archive carries its skeleton template, loaded through the
    // template factory when the archive's resources are registered.
    tools::ZSkeleton rig;
    rig.boneNames = {"root"};
    rig.animations.emplace_back("walk", tools::ZAnimation::Rest(1, 2));
    rig.animations.emplace_back("test1", tools::ZAnimation::Rest(1, 2));
    rig.animations.back().second.defaultPriority = 3;
    tools::Bytes wad;
    std::string error;
    ASSERT_TRUE(tools::PackWad({{"robot.skt", tools::WriteSkeleton(rig)}}, wad, error)) << error;
    ASSERT_TRUE(tools::WriteFileBytes(dir + "/ps2/robot.wad", wad));
    Vorn::ModelDesc desc;
    desc.bones.push_back({"root", -1, MathLib::Matrix::_identity});
    desc.skeletonName = "robot.skt";
    Vorn::RegisterModel("robot", desc);
    auto* world = new ControlWorld;
    theWorld = world;
    world->GetVariable("daftentity")->SetValue("robot");
    world->GetVariable("animation")->SetValue("walk");
    world->GetVariable("geofile")->SetValue("2-01.geo");
    LoadLevelForPreview();

    EXPECT_EQ("", world->GetGeometryName()); // a model preview loads no geometry
    ASSERT_EQ(1, world->GetNumEntitiesInWorld());
    DaftEntity* daft = nullptr;
    for (int id = 0; id < 8 && !daft; ++id) daft = dynamic_cast<DaftEntity*>(world->GetEntityFromWorld(id));
    ASSERT_NE(nullptr, daft);
    ASSERT_NE(nullptr, daft->model);
    ZULD::Skeleton* skeleton = daft->model->GetSkeleton();
    ASSERT_NE(nullptr, skeleton);
    ASSERT_EQ(2, skeleton->GetNumControllers()); // the animation at its default priority and at -1
    EXPECT_EQ(-1, skeleton->GetFirstController()->next->GetPriority());

    EXPECT_EQ(51, theVorn->GetLightManager()->GetAmbient().Green());
    auto* omni = dynamic_cast<Vorn::WrappedLight*>(gPreviewLight);
    ASSERT_NE(nullptr, omni);
    EXPECT_EQ(-1, omni->GetLightID()); // the preview's own dynamic light, not a map light
    EXPECT_FLOAT_EQ(5774.0f, omni->GetPosition().z);
    EXPECT_FLOAT_EQ(0.8f, omni->GetMultiplier());
    EXPECT_FLOAT_EQ(2.5f, theVorn->GetGammaManager()->GetScale());

    world->frameStep = 0.02f;
    world->held = {{DaftEntity::kControlFaster, 0}};
    daft->Run();
    daft->Run();
    EXPECT_FLOAT_EQ(1.003f * 1.003f, daft->SpeedFactor());
    world->held = {{DaftEntity::kControlFaster, 0}, {DaftEntity::kControlSlower, 0}};
    daft->Run(); // both held: back to 1
    EXPECT_FLOAT_EQ(1.0f, daft->SpeedFactor());
    world->held = {{DaftEntity::kControlTest1, 1}};
    daft->Run();
    bool test1 = false;
    for (ZULD::AnimationController* c = skeleton->GetFirstController(); c; c = c->next)
        test1 |= c->playState == DaftEntity::kTestPlayState && c->GetPriority() == 3;
    EXPECT_TRUE(test1);

    delete Game::Instance();
    delete previewSupt;
    previewSupt = nullptr;
    delete world;
    theWorld = nullptr;
    Vorn::ClearModels();
}

} // namespace
