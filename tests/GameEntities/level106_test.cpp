// The demo level "1-06" as mkdemo writes it, run on the hand-driven clock
// for 30 seconds with its timeline: the locked door unlocked, pushed open
// and closed, the blast doors opened, airlock A raised with steam while B is
// refused, A closing by itself, the lift opening and travelling with its
// civilian, the panel hacked then operated and the gate sinking, and the
// charge's blast. Its "mission" lines must equal the committed golden.
#include <fstream>
#include <sstream>

#include "Components/EntityLibs/EntityModelInfo.h"
#include "Components/EntityLibs/ModelInstance.h"
#include "GameEntities/HEADERS/Airlock.h"
#include "GameEntities/HEADERS/BreachCharge.h"
#include "GameEntities/HEADERS/CCTVCamera.h"
#include "GameEntities/HEADERS/CCTVControlConsole.h"
#include "GameEntities/HEADERS/DoorKinds.h"
#include "GameEntities/HEADERS/Lift.h"
#include "GameEntities/HEADERS/Explosion.h"
#include "GameEntities/HEADERS/ParticleSystems.h"
#include "GameEntities/HEADERS/RefineryCourtyard.h"
#include "collision/CollisionCache.h"
#include "game/ai/NPC_Civilian.h"
#include "tests/GameEntities/DoorRigFiles.h"
#include "tests/game/ai/AIScene.h"
#include "tools/lib/DemoLevels.h"
#include "tools/lib/DemoNPCRig.h"
#include "tools/lib/EntSuppWriter.h"
#include "tools/lib/HumanoidRig.h"
#include "tools/lib/LiftRig.h"

using namespace aitest;

namespace {

// Plays the demo map "1-06" for 900 frames and turns the console's trace into text that is
// compared with a golden file. The fixture has to register the models, skeletons, support data,
// factories and collision first, because the test body then loads the map and makes its entities
// from them. A console hook gathers the wanted lines in missionTrace while the frames run, and the
// test reads them only after the last frame. TearDown empties the model, collision and info stores
// again so that the next test starts without them.
EntityFactory* const kLevelFactories[] = {
    &GenericDoorFactoryBase,           &BlastDoorsFactoryBase,       &AirlockDoorFactoryBase,
    &AirlockDoorHandleFactoryBase,     &LiftFactoryBase,             &NPC_CivilianFactoryBase,
    &RefineryCourtyardDoorFactoryBase, &RefineryCourtyardControlPanelFactoryBase,
    &BreachChargeFactoryBase,          &ShapedChargeExplosionFactoryBase,
    &PolynomialParticleSystemFactoryBase, &CCTVCameraFactoryBase,  &LockToParentBoneCameraFactoryBase,
    &CCTVControlConsoleFactoryBase};
constexpr int kNumLevelFactories = sizeof kLevelFactories / sizeof kLevelFactories[0];

// Gives an empty string when the file cannot be opened, so a missing golden shows up as a
// difference from the trace and not as an error of its own.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Takes half sizes and stands the box on the model's origin: Box(100, 100, 10) runs from (-100, 0,
// -10) to (100, 200, 10). The centre and extents are fields beside the corners, so they are set to
// agree with them: centre (0, 100, 0), extents (100, 100, 10).
Vorn::ModelDesc Box(float x, float y, float z) {
    Vorn::ModelDesc d;
    d.bounds = MathLib::BBox3{MathLib::Vec3f{-x, 0, -z}, MathLib::Vec3f{x, 2 * y, z}};
    d.bounds.centre = MathLib::Vec3f{0, y, 0};
    d.bounds.extents = MathLib::Vec3f{x, y, z};
    return d;
}

struct Level106 : AIScene {
    std::unique_ptr<rigtest::MemoryArchive> files;
    std::vector<std::string> missionTrace;
    void SetUp() override {
        AIScene::SetUp();
        platform::GetSettings().trace = {"mission", "props"};
        platform::SetConsoleHook([this](int, const std::string& s) {
            // The prefix is 9 characters and the line's last character is dropped too, hence size
            // - 10: a 12 character line keeps 2. The "props: " lines keep their prefix, so the two
            // channels stay apart in the golden.
            if (s.rfind("mission: ", 0) == 0) missionTrace.push_back(s.substr(9, s.size() - 10));
            // The blasts' lines, with their channel's name.
            if (s.rfind("props: ", 0) == 0) missionTrace.push_back(s.substr(0, s.size() - 1));
        });
        files = std::make_unique<rigtest::MemoryArchive>();
        doortest::LoadDoorRig(*files);
        files->Add(tools::LiftRig::kSkeletonName, tools::WriteSkeleton(tools::LiftRig::Skeleton()));
        Vorn::ModelDesc lift;
        // The rig's bones are turned into the engine's form one by one in the rig's order, since
        // each names its parent by index.
        for (const tools::SkinnedBone& b : tools::LiftRig::Bones())
            lift.bones.push_back({b.name, b.parent, rigtest::FromRows({b.local.begin(), b.local.end()})});
        lift.skeletonName = tools::LiftRig::kSkeletonName;
        Vorn::RegisterModel(tools::LiftRig::kModelName, lift);
        Vorn::RegisterModel(AirlockDoor::kDefaultModel, Box(100, 100, 10));
        Vorn::RegisterModel(AirlockDoorHandle::kDefaultModel, Box(15, 15, 5));
        Vorn::RegisterModel(RefineryCourtyardDoor::kDefaultModel, Box(150, 150, 15));
        Vorn::RegisterModel(RefineryCourtyardControlPanel::kDefaultModel, Box(30, 50, 20));
        Vorn::RegisterModel(BreachCharge::kModel, Box(10, 10, 3));
        files->Add(tools::HumanoidRig::kSkeletonName, tools::WriteSkeleton(tools::DemoNPCSkeleton()));
        tools::EntSuppBlock feet;
        // One foot point at the model's origin is the whole support data of the civilian.
        feet.feet = {{0, 0, 0}};
        const std::vector<std::uint8_t> supp = tools::WriteEntSupp({feet});
        const char* civilian = kNPC_CivilianInfo.model;
        Vorn::RegisterModel(civilian, tools::HumanoidRig::Model());
        // The cache is keyed by the support file's name, so the key is derived from the same model
        // name that was registered above. A failed load ends SetUp here, and the test framework
        // then skips the test body.
        ASSERT_TRUE(theInfoHandler.cache[ModelInstance::SupportFileName(civilian)].Load(supp.data(), supp.size()));
        theEntityList.AddFactoryList([] { return kNumLevelFactories; }, [](int i) { return kLevelFactories[i]; });
        LoadDemoCollision("1-06");
    }
    void TearDown() override {
        // This uses the world, so it comes before the base class tears its scene down.
        world->UnregisterCollisionInformation();
        AIScene::TearDown();
        ClearCollisionData();
        ClearEntityModelInfoData();
        Vorn::ClearModels();
        files.reset();
    }
};

TEST_F(Level106, ThirtySecondsOfTheDoorsScenes) {
    map = tools::DemoLevel106();
    // LoadMap works on the map member, which therefore has to be filled first.
    LoadMap();
    world->GetWorldMap().SynchronizeEntitiesByState(true);
    Frames(900, 1.0f / 30.0f);

    std::string actual;
    for (const std::string& line : missionTrace) actual += line + "\n";
    // Each text is looked for anywhere in the trace, in no particular order. The golden comparison
    // below checks the order; this list still fails by scene name if a golden was taken from a run
    // in which a scene did not happen.
    for (const char* scene : {"STATE__LOCKING -> STATE__LOCKED", "STATE__LOCKED -> STATE__UNLOCKING (request operate",
                              "-> STATE__START_PUSH_OPENING (request open", "STATE__OPEN -> STATE__CLOSING (request close",
                              "airlock", "answers", "refused", "closes by itself", "particles", "lift",
                              "lift-descend", "panel", "hacked", "operated", "gate", "sinking", "charge", "blows",
                              "shaped charge"})
        EXPECT_NE(actual.find(scene), std::string::npos) << scene;
    const std::string golden = std::string(BRONDELS_SOURCE_DIR) + "/tests/GameEntities/golden/level106_mission.txt";
    // The comparison is exact. On a difference the new trace goes to the test's temporary folder
    // and the golden is left alone, so accepting new lines is a deliberate copy.
    if (actual != ReadFile(golden)) {
        std::ofstream(std::string(BRONDELS_TEST_TMP) + "/level106_mission.txt") << actual;
        ADD_FAILURE() << "the level's lines differ from " << golden << "; they are in " << BRONDELS_TEST_TMP
                      << "/level106_mission.txt";
    }
}

} // namespace
