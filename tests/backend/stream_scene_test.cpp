// A streamed load and unload of the demo level's geometry package, one step
// per frame while text is drawn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Vorn/PS2/QIBFrame.h"
#include "Vorn/PS2/QIBPackages.h"
#include "Vorn/Vorn.h"
#include "backend/gamedata.h"
#include "backend/map.h"
#include "backend/textureanim.h"
#include "backend/memorymanager.h"
#include "backend/qibobjects.h"
#include "backend/renderer.h"
#include "backend/streammanager.h"
#include "core/IOPModules.h"
#include "platform/ee/sif.h"
#include "platform/host/Frame.h"
#include "platform/host/Settings.h"
#include "platform/hw/Gs.h"
#include "tests/core/disc_fixture.h"
#include "tests/common/DemoDisc.h"

namespace {

// One frame with a line of text; returns the stream manager's state after
// the frame's idle check.
int Frame(bool& idle) {
    Vorn::QIBBegin(1.0f, 1.0f / 60.0f);
    Vorn::QIBSetViewport(0.0f, 480.0f, 0.0f, 640.0f);
    Vorn::QIBDebugText("Loading", 20, 20, 1.0f, 255, 255, 255, 128);
    Vorn::QIBRender(nullptr, nullptr, nullptr, true, 1 | 2, 1.0f);
    Vorn::QIBEnd();
    GameData->mRenderer->DrawReset();
    idle = Vorn::IsQIBStreamManagerIdle();
    platform::WaitPoint();
    return GameData->mStreamManager->mState;
}

} // namespace

TEST(StreamScene, AsynchronousLoadAndUnloadStepPerFrame) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    testdisc::KeepFileMode keep;
    platform::SifResetIop();
    testdisc::UseHost(testdisc::DemoHostDir());
    ASSERT_GE(LoadModule("CDARB.IRX"), 0);
    testing::internal::CaptureStdout();
    Vorn::QIBStartBackEnd(Vorn::PlatformInitBlock(), true);
    testing::internal::GetCapturedStdout();
    CStreamManager& m = *GameData->mStreamManager;
    CMemoryState withFont = GameData->mArena->GetState();

    Vorn::QIBLoadQIBWadAsynchronously("1-01.geo.qib", 0xF00);
    std::vector<int> states;
    bool idle = false;
    for (int frame = 0; frame < 60 && !idle; ++frame) states.push_back(Frame(idle));
    // remove -1 (three waits), open, header, data (six reads: the level
    // package holds the player's five weapons, its materials, the people's
    // jointed bodies and the weapons' shells and grenades), relocation
    // stream (one frame: the data's last read takes the relocations' end
    // with it), relocation, complete, then the start request.
    EXPECT_EQ((std::vector<int>{1, 2, 3, 0, 4, 5, 6, 6, 6, 6, 6, 6, 7, 9, 10, 0, 0}), states);
    EXPECT_TRUE(m.Section(-1).mFlags & CStreamedSection::SECTION_STARTED);
    EXPECT_NE(nullptr, Vorn::QIBFindTexture("ground", 0xF00));
    EXPECT_NE(nullptr, Vorn::QIBFindTexture("ground", -1));
    EXPECT_EQ(nullptr, Vorn::QIBFindTexture("ground", 0));
    EXPECT_NE(nullptr, Vorn::QIBFindSingleModel("CRATE.MDL", 0xF00)); // names compare as file names
    EXPECT_NE(nullptr, Vorn::QIBFindSingleModel("barrel.mdl", 0xF00));
    EXPECT_NE(nullptr, Vorn::QIBFindSingleModel("Props\\ShellAssault.amf", 0xF00)); // every level's guns eject shells
    EXPECT_NE(nullptr, Vorn::QIBBackground()); // the package's sky dome
    EXPECT_NE(nullptr, Vorn::QIBFindMultiModel("props", -1));
    EXPECT_EQ(nullptr, Vorn::QIBFindMultiModel("crate", -1));
    EXPECT_EQ(m.Section(-1).mMap, GameData->mMaps[0]);
    EXPECT_NE(withFont.mTop, GameData->mArena->mTop);
    // The level's two rooms passed the slot's check of the map's arrays;
    // the screen and the poster are an animation and a composition.
    EXPECT_EQ(2u, TMap(GameData->mMaps[0]).RegionCount());
    EXPECT_NE(nullptr, dynamic_cast<TTextureAnimationInstance*>(Vorn::QIBFindTexture("screen", -1)));
    EXPECT_NE(nullptr, dynamic_cast<TTextureComposition*>(Vorn::QIBFindTexture("poster", -1)));

    // A frame that draws the world, from room A towards its back wall: the
    // map's floor, walls, screen and poster reach the picture through VU1,
    // with every program they name present.
    auto pixels = [](unsigned flags) {
        MathLib::Matrix camera = MathLib::Matrix::_identity;
        camera.row[3] = MathLib::Vec4f{500.0f, 200.0f, 100.0f, 1.0f};
        Vorn::QIBBegin(1.0f, 1.0f / 60.0f);
        Vorn::QIBSetViewport(0.0f, 480.0f, 0.0f, 640.0f);
        platform::hw::gs::ResetPixelsWritten();
        Vorn::QIBRender(&camera, nullptr, nullptr, true, flags, 1.0f);
        Vorn::QIBEnd();
        GameData->mRenderer->DrawReset();
        platform::WaitPoint();
        return platform::hw::gs::PixelsWritten();
    };
    testing::internal::CaptureStderr();
    const std::uint64_t without = pixels(1 | 2);
    const std::uint64_t with = pixels(1 | 2 | 8);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_GT(with, without + 640u * 100u) << err;
    EXPECT_EQ(std::string::npos, err.find("has no program")) << err;

    Vorn::QIBUnloadQIBWad(static_cast<unsigned>(-1));
    states.clear();
    idle = false;
    for (int frame = 0; frame < 60 && !idle; ++frame) states.push_back(Frame(idle));
    EXPECT_EQ((std::vector<int>{1, 2, 3, 0}), states);
    EXPECT_EQ(0u, m.Section(-1).mFlags);
    EXPECT_EQ(0u, GameData->mMaps[0]);
    EXPECT_EQ(withFont.mTop, GameData->mArena->mTop);
    EXPECT_EQ(0, QibLayerObjectCount(-1));
    EXPECT_TRUE(m.Section(0).mFlags & CStreamedSection::SECTION_IN_USE); // the font stays
}
