// The demo level "1-03" as mkdemo writes it, run in an AI world on the
// hand-driven clock for 25 seconds: the level's map records and collision
// from the project's writers, the NPC kinds on in-memory rigs that stand on
// one foot point each. Its "ai" lines must equal the committed golden, and
// the scenes the level is made for must appear in them: the civilian
// panics when stared at, the patrol walks its path, the drug-gang enemy is
// sent through the door, the combat points are built, the sound list is
// registered and the animation player starts; the enemy walks on past the
// door it kicked open, seeing the player on the way, and reaches its node.
#include <fstream>
#include <set>
#include <sstream>

#include "Components/EntityLibs/EntityModelInfo.h"
#include "Components/EntityLibs/ModelInstance.h"
#include "GameEntities/HEADERS/BulletGrenade.h"
#include "GameEntities/HEADERS/Gun.h"
#include "GameEntities/HEADERS/Bullet.h"
#include "collision/CollisionCache.h"
#include "collision/RayCast.h"
#include "GameEntities/HEADERS/DoorKinds.h"
#include "effects/EffectsUtil.h"
#include "game/ai/AnimPlayers.h"
#include "game/ai/NPCKind.h"
#include "game/ai/NPCSoundList.h"
#include "game/ai/NPC_Civilian.h"
#include "game/ai/NPC_DrugGang1.h"
#include "game/ai/NPC_StreetGang1.h"
#include "game/ai/NPC_StreetGang4.h"
#include "tests/Components/Zuld/RigFiles.h"
#include "tests/GameEntities/DoorRigFiles.h"
#include "tests/game/ai/AIScene.h"
#include "tools/lib/DemoLevels.h"
#include "tools/lib/DemoNPCRig.h"
#include "tools/lib/EntSuppWriter.h"
#include "tools/lib/HumanoidRig.h"

using namespace aitest;

namespace {

EntityFactory* const kLevelFactories[] = {
    &NPC_StreetGang1FactoryBase, &NPC_StreetGang4FactoryBase, &NPC_DrugGang1FactoryBase,
    &NPC_CivilianFactoryBase,    &GunFactoryBase,                 &BulletGrenadeFactoryBase,
    &BULLETFactoryBase,          &GenericDoorFactoryBase,     &NPCSoundListFactoryBase,
    &AnimPlayerTestFactoryBase};
constexpr int kNumLevelFactories = sizeof kLevelFactories / sizeof kLevelFactories[0];

const char* const kModels[] = {"AnimSkins\\Enemies\\StreetGang1\\StreetGang1_A.amf",
                               "AnimSkins\\Enemies\\StreetGang2\\StreetGang2_A.amf",
                               "AnimSkins\\Enemies\\drugcartel1\\drugcartel1_M_A.AMF",
                               "AnimSkins\\Friendlies\\Civilians\\CivilianSmartM_A.amf"};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Level103 : AIScene {
    std::unique_ptr<rigtest::MemoryArchive> files;
    void SetUp() override {
        AIScene::SetUp();
        files = std::make_unique<rigtest::MemoryArchive>();
        files->Add(tools::HumanoidRig::kSkeletonName, tools::WriteSkeleton(tools::DemoNPCSkeleton()));
        tools::EntSuppBlock feet;
        feet.feet = {{0, 0, 0}};
        const std::vector<std::uint8_t> supp = tools::WriteEntSupp({feet});
        for (const char* m : kModels) {
            Vorn::RegisterModel(m, tools::HumanoidRig::Model());
            ASSERT_TRUE(theInfoHandler.cache[ModelInstance::SupportFileName(m)].Load(supp.data(), supp.size()));
        }
        doortest::LoadDoorRig(*files);
        theEntityList.AddFactoryList([] { return kNumLevelFactories; },
                                     [](int i) { return kLevelFactories[i]; });
        EffectsUtil::Persistent::Reset();
        LoadDemoCollision("1-03");
    }
    void TearDown() override {
        EffectsUtil::Persistent::Reset();
        world->UnregisterCollisionInformation();
        AIScene::TearDown();
        ClearCollisionData();
        ClearEntityModelInfoData();
        Vorn::ClearModels();
        files.reset();
    }
};

TEST_F(Level103, TwentyFiveSecondsOfTheLevelsScenes) {
    map = tools::DemoLevel103();
    LoadMap();
    // The records of the level's scenes (routers and lights are not part of
    // them); the level router's info node sets flag 0, which starts the
    // NPCs' scripts.
    const std::set<std::string> scenes = {"Player", "Civilian", "DrugGangLines", "LoopingWalker",
                                          "Door",   "Patrol",   "Kicker",        "Fighter", "Guard"};
    int made = 0;
    for (int i = 0; i < static_cast<int>(map.entities.size()); ++i)
        if (scenes.count(map.entities[static_cast<size_t>(i)].instanceName)) made += Make(i) != nullptr;
    ASSERT_EQ(made, 9);
    world->GetWorldMap().SetLevelFlag(0);
    Frames(750, 1.0f / 30.0f);

    std::string actual;
    for (const std::string& line : trace) actual += line + "\n";
    // The civilian panics past the player: its run is blocked only by the
    // level (the player's body answers sight rays), so it cowers only where
    // a wall stops it (the handlers' own scene).
    for (const char* scene : {"1: stared at by 0", "1: drop to AI, state 21", "1: panics toward",
                              "script command 0 to the brain", "script command 2 to the brain",
                              "combat point 3 built: type 5", "sound list 4 registered for row 3",
                              "plays LOOPANIM",
                              // the kicker walks on through the open door to
                              // its node, and its script ends there
                              "7: door 5 open, walking on", "7: GoToPoint finished (depth 1)",
                              "7: RunScript finished (depth 0)"})
        EXPECT_NE(actual.find(scene), std::string::npos) << scene;
    EXPECT_EQ(actual.find("stuck again"), std::string::npos);
    const std::string golden = std::string(BRONDELS_SOURCE_DIR) + "/tests/game/ai/golden/level103_ai.txt";
    if (actual != ReadFile(golden)) {
        std::ofstream(std::string(BRONDELS_TEST_TMP) + "/level103_ai.txt") << actual;
        ADD_FAILURE() << "the level's lines differ from " << golden << "; they are in " << BRONDELS_TEST_TMP
                      << "/level103_ai.txt";
    }
}

} // namespace

namespace {

// A street-gang enemy on the demo rig, held still, plays its walk row and
// then a death row and its walk row, its animation stepped by hand: the walk cycle
// raises the footstep triggers (18 left, 19 right) its strat waits on, the
// death raises the body-fall trigger (21), and an idle raises none.
TEST_F(Level103, DemoClipsRaiseTheFootstepAndBodyFallTriggers) {
    tools::EntEntity record = tools::PlacedEntity("NPC_StreetGang1", "Walker", 500, 500);
    record.instanceData = tools::EnemyNPCBlock(1);
    map.entities.push_back(record);
    LoadMap();
    auto* npc = dynamic_cast<ENTITYVEXAEnemyNPC*>(Make(0));
    ASSERT_NE(npc, nullptr);
    Frames(1);
    npc->flagsB |= ENTITYB_FROZEN;
    const struct {
        int row;
        std::set<int> expected;
    } cases[] = {{85, {}}, {51, {21}}, {87, {18, 19}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        ASSERT_TRUE(npc->MainActionChange(c.row, 0, ENTITYanimatedsentient::ACTION_NORMAL));
        std::set<int> seen;
        for (int f = 0; f < 90; ++f) {
            Frames(1, 1.0f / 30.0f);
            npc->UpdateAnimation(1.0f, 0);
            for (int type : {18, 19, 21})
                if (npc->AnimTriggerTypeTriggered(type, 0)) seen.insert(type);
        }
        EXPECT_EQ(seen, c.expected);
    }
}

} // namespace

namespace {

// The door of 1-03 on the door rig: its record's values, its animated box
// across the doorway until an open message swings it open by its push
// animation; its opening tells the NPCs (EVT_DOOR_OPENED).
TEST_F(Level103, TheDoorSwingsOpenByItsAnimation) {
    map = tools::DemoLevel103();
    LoadMap();
    GenericDoor* door = nullptr;
    for (int i = 0; i < static_cast<int>(map.entities.size()); ++i)
        if (map.entities[static_cast<size_t>(i)].instanceName == "Door") door = dynamic_cast<GenericDoor*>(Make(i));
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(door->OperateOpens, 1);
    EXPECT_EQ(door->Selectable, 1);
    EXPECT_EQ(door->HasPortal, 1u);
    EXPECT_EQ(door->Breachable, 1);
    EXPECT_EQ(door->Kickable, 1);
    EXPECT_EQ(door->NpcOpenable, 1);
    EXPECT_EQ(door->Sliding, 0);
    Frames(3, 1.0f / 30.0f);
    ASSERT_EQ(door->MotionState, ENTITYVEXAGenericDoor::STATE__CLOSED);
    EXPECT_TRUE(door->IsKickable());
    auto doorHit = [door] {
        Collision::MRayObjRec* hit = RayCast({900, 100, 300}, {1100, 100, 300}, 9, 0xffff, 0x204000, nullptr);
        return hit && hit->object && hit->object->userKind == 1 && hit->object->userData == door;
    };
    EXPECT_TRUE(doorHit());
    // From room A (in front of the door): side 0, the OUT push.
    world->WORLDSendMessageImmediate(-1, MSG_OPEN_DOOR, door->id, {800, 0, 300}, -1, nullptr);
    Frames(1, 1.0f / 30.0f);
    EXPECT_EQ(door->MotionState, ENTITYVEXAGenericDoor::STATE__START_PUSH_OPENING);
    EXPECT_EQ(door->OpenSide, 0);
    Frames(40, 1.0f / 30.0f);
    EXPECT_EQ(door->lastAction, ENTITYVEXAGenericDoor::ACTION_PUSH_OUT);
    EXPECT_TRUE(door->IsOpened());
    EXPECT_FALSE(doorHit());
}

} // namespace
