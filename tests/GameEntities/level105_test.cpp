// The demo level "1-05" as mkdemo writes it, run on the hand-driven clock
// for 52 seconds with its timeline: the button sending the train under the
// bridge, the generic bomb armed and set off, the underground bomb's red
// light, countdown and blasts, the refinery console's script, the junction
// box hacked (both surveillance cameras blinded), the camera by the doorway
// spotting the player, the hold-down button pressed, the mine beeping, and the EMP
// bomb's quickening beeps, pulse and flashes. Its "mission" lines must equal
// the committed golden.
#include <fstream>
#include <sstream>

#include "GameEntities/HEADERS/Bombs.h"
#include "GameEntities/HEADERS/Buttons.h"
#include "GameEntities/HEADERS/CCTVCamera.h"
#include "GameEntities/HEADERS/CCTVControlConsole.h"
#include "GameEntities/HEADERS/CctvJunctionBox.h"
#include "GameEntities/HEADERS/LightFlash.h"
#include "GameEntities/HEADERS/Explosion.h"
#include "GameEntities/HEADERS/MotionDetectorMine.h"
#include "GameEntities/HEADERS/UndergroundTrain.h"
#include "collision/CollisionCache.h"
#include "tests/Components/Zuld/RigFiles.h"
#include "tests/game/ai/AIScene.h"
#include "tools/lib/DemoLevels.h"
#include "tools/lib/DeviceRigs.h"

using namespace aitest;

namespace {

EntityFactory* const kLevel105Factories[] = {
    &GenericButtonFactoryBase,    &HoldDownButtonFactoryBase,   &RefineryControlConsoleFactoryBase,
    &CctvJunctionBoxFactoryBase,  &MotionDetectorMineFactoryBase, &EmpBombFactoryBase,
    &EmpLightFactoryBase,         &GenericBombFactoryBase,      &UndergroundBombFactoryBase,
    &UndergroundTrainFactoryBase, &UndergroundTrainBridgeFactoryBase, &ExplosionFactoryBase,
    &EmpExplosionFactoryBase,     &LightFlashFactoryBase,       &CCTVCameraFactoryBase,
    &LockToParentBoneCameraFactoryBase, &CCTVControlConsoleFactoryBase};
constexpr int kNumLevel105Factories = sizeof kLevel105Factories / sizeof kLevel105Factories[0];

std::string ReadLevel105File(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Level105 : AIScene {
    std::vector<std::string> missionTrace;
    void SetUp() override {
        AIScene::SetUp();
        platform::GetSettings().trace = {"mission", "props"};
        platform::SetConsoleHook([this](int, const std::string& s) {
            if (s.rfind("mission: ", 0) == 0) missionTrace.push_back(s.substr(9, s.size() - 10));
            // The blasts' lines, with their channel's name.
            if (s.rfind("props: ", 0) == 0) missionTrace.push_back(s.substr(0, s.size() - 1));
        });
        // The rigs' bones as the package gives them.
        for (const tools::DeviceRig& r : tools::DeviceRigs::All()) {
            Vorn::ModelDesc d;
            for (const tools::SkinnedBone& b : r.model.bones)
                d.bones.push_back({b.name, b.parent, rigtest::FromRows({b.local.begin(), b.local.end()})});
            Vorn::RegisterModel(r.modelName.c_str(), d);
        }
        theEntityList.AddFactoryList([] { return kNumLevel105Factories; },
                                     [](int i) { return kLevel105Factories[i]; });
        LoadDemoCollision("1-05");
    }
    void TearDown() override {
        world->UnregisterCollisionInformation();
        AIScene::TearDown();
        ClearCollisionData();
        Vorn::ClearModels();
    }
};

TEST_F(Level105, FiftyTwoSecondsOfTheDevicesScenes) {
    map = tools::DemoLevel105();
    LoadMap();
    world->GetWorldMap().SynchronizeEntitiesByState(true);
    Frames(3120, 1.0f / 60.0f);
    world->flags &= ~WORLD_FLAG_MISSION_FAILED;

    std::string actual;
    for (const std::string& line : missionTrace) actual += line + "\n";
    for (const char* scene : {"train", "runs", "shakes", "bridge", "a carriage within reach", "no carriage near", "generic bomb",
                              "armed", "Activated -> Exploding", "red light", "counting 45.0 s", "harmless",
                              "world flag 0x400", "starts script", "hacked", "hold-down button", "down",
                              "beep interval", "emp bomb", "beep at", "pulse", "flash 4", "console", "patched",
                              "spotted", "blinded"})
        EXPECT_NE(actual.find(scene), std::string::npos) << scene;
    const std::string golden = std::string(BRONDELS_SOURCE_DIR) + "/tests/GameEntities/golden/level105_mission.txt";
    if (actual != ReadLevel105File(golden)) {
        std::ofstream(std::string(BRONDELS_TEST_TMP) + "/level105_mission.txt") << actual;
        ADD_FAILURE() << "the level's lines differ from " << golden << "; they are in " << BRONDELS_TEST_TMP
                      << "/level105_mission.txt";
    }
}

} // namespace
