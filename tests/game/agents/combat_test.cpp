// The agents in combat: the target controller's lists, choices, friendly
// query and room watch; the agent's targeting, weapon mechanics, combat
// points, door places and holds, operate positions and masks.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "GameEntities/HEADERS/DoorKinds.h"
#include "GameEntities/HEADERS/Gun.h"
#include "game/agents/BrondelEquipment.h"
#include "GameEntities/HEADERS/SphereCollisionable.h"
#include "tests/GameEntities/BlastEvents.h"
#include "game/agents/Mask.h"
#include "game/agents/TargetController.h"
#include "game/player/OrderWords.h"
#include "tests/GameEntities/DoorRigFiles.h"
#include "tests/game/agents/AgentScene.h"
#include "tests/game/ai/AIWalls.h"
#include "tools/lib/DemoLevels.h"
#include "world/World.h"

namespace {

using agenttest::AgentScene;
using MathLib::Vec3f;
namespace OW = OrderWords;

constexpr unsigned int kFriendlyFlag = 0x400000u, kHostileFlag = 0x4000u, kUntargetedFlag = 0x10000u;

// ---------------------------------------------------------------- the controller

TEST(TargetControllerRules, AttitudeTableAndAngles) {
    struct Case {
        unsigned int a, b;
        int withFriendly, without;
    } cases[] = {
        {kFriendlyFlag | kHostileFlag, kUntargetedFlag, TARGET_FRIENDLY, TARGET_COMPLIANT},
        {kHostileFlag, 0, TARGET_AGGRESSIVE, TARGET_AGGRESSIVE},
        {kHostileFlag, kUntargetedFlag, TARGET_COMPLIANT, TARGET_COMPLIANT},
        {0, kUntargetedFlag, TARGET_WOUNDED, TARGET_WOUNDED},
        {0, 0, TARGET_PASSIVE, TARGET_PASSIVE},
    };
    for (const Case& c : cases) {
        Entity e;
        e.flagsA = c.a;
        e.flagsB = c.b;
        EXPECT_EQ(c.withFriendly, TargetController::AttitudeOf(e, true)) << std::hex << c.a << " " << c.b;
        EXPECT_EQ(c.without, TargetController::AttitudeOf(e, false)) << std::hex << c.a << " " << c.b;
    }
    // The dot product is clamped and a zero-length direction gives 0.
    EXPECT_FLOAT_EQ(0.0f, TargetController::AngleBetween(Vec3f{0, 0, 0}, Vec3f{1, 0, 0}));
    const float parallel = TargetController::AngleBetween(Vec3f{0.1f, 0.2f, 0.3f}, Vec3f{0.3f, 0.6f, 0.9f});
    EXPECT_FALSE(std::isnan(parallel));
    EXPECT_NEAR(0.0f, parallel, 0.1f);
    EXPECT_NEAR(180.0f, TargetController::AngleBetween(Vec3f{0.1f, 0.2f, 0.3f}, Vec3f{-0.3f, -0.6f, -0.9f}), 0.1f);
    EXPECT_NEAR(90.0f, TargetController::AngleBetween(Vec3f{1, 0, 0}, Vec3f{0, 0, 5}), 0.01f);
    EXPECT_EQ("Restrained", TargetController::ClearStateName(7));
    EXPECT_EQ("16", TargetController::ClearStateName(16));
    EXPECT_EQ("-1", TargetController::ClearStateName(-1));
}

struct ControllerScene : AgentScene {
    TargetController* tc = nullptr;
    Entity* eye = nullptr; // the requester: at the origin, facing +z
    std::vector<Entity*> npcs;
    void SetUp() override {
        AgentScene::SetUp();
    }
    // NPCs at the given places, made; then the controller and the eye.
    void Build(std::vector<Vec3f> places) {
        std::vector<int> records;
        for (const Vec3f& p : places) records.push_back(AddNPC(p));
        const int eyeRecord = AddNPC({0, 0, 0});
        LoadMap();
        for (int r : records) npcs.push_back(Make(r));
        eye = Make(eyeRecord);
        const int made = world->WORLDSpawnEntity(EntityClassIDFromName("TargetController"), -1, nullptr);
        tc = dynamic_cast<TargetController*>(world->GetEntityFromWorld(made));
        ASSERT_NE(nullptr, tc);
        for (Entity* n : npcs) {
            n->flagsA &= ~(kFriendlyFlag | kHostileFlag | 0x8000u | 0x10000u);
            n->flagsB &= ~kUntargetedFlag;
        }
    }
    void List(std::vector<Entity*> which) {
        for (Entity* n : which) world->WORLDAddToWorldGroup(n->id, "WORLD_TARGETS");
        tc->MaintainTargetLists();
    }
    int Find(int current, int preferred, float range, int passive, int coneOnly) {
        return tc->FindAgentTarget(eye->id, current, preferred, range, 90.0f, -1, passive, coneOnly);
    }
};

TEST_F(ControllerScene, ListsFollowTheFlags) {
    Build({{0, 0, 300}, {0, 0, 600}, {0, 0, 900}});
    npcs[0]->flagsA |= kHostileFlag;
    npcs[1]->flagsA |= kFriendlyFlag | kHostileFlag;
    world->WORLDAddToWorldGroup(npcs[2]->id, "GANG_LEADER");
    List({npcs[0], npcs[1], npcs[2]});
    ASSERT_EQ(1u, tc->List(TARGET_AGGRESSIVE).size());
    EXPECT_EQ(npcs[0]->id, tc->List(TARGET_AGGRESSIVE)[0].id);
    EXPECT_EQ(npcs[1]->id, tc->List(TARGET_FRIENDLY)[0].id);
    EXPECT_EQ(1, tc->IsGangLeader(npcs[2]->id));
    EXPECT_EQ(0, world->WORLDFind(0, "WORLD_TARGETS", 1) == -1 ? 0 : 1); // the group is emptied
    // A friendly stays friendly whatever its flags; others move.
    npcs[1]->flagsA &= ~kFriendlyFlag;
    npcs[0]->flagsB |= kUntargetedFlag;
    tc->RegisterTargetPreferred(0, npcs[2]->id);
    npcs[2]->flagsB |= kUntargetedFlag; // passive -> wounded drops the preference
    tc->MaintainTargetLists();
    EXPECT_EQ(npcs[1]->id, tc->List(TARGET_FRIENDLY)[0].id);
    EXPECT_EQ(npcs[0]->id, tc->List(TARGET_COMPLIANT)[0].id);
    EXPECT_EQ(npcs[2]->id, tc->List(TARGET_WOUNDED)[0].id);
    EXPECT_EQ(-1, tc->GetPreferredTarget(0));
    EXPECT_EQ(-1, tc->GetPreferredTarget(3));
    // Acquired and unacquired counts; a counted dead unit stays listed.
    tc->RegisterTargetAcquired(npcs[0]->id);
    tc->RegisterTargetUnacquired(npcs[0]->id);
    tc->RegisterTargetUnacquired(npcs[0]->id);
    EXPECT_EQ(0, tc->GetNumberOfTargeters(npcs[0]->id));
    tc->RegisterTargetAcquired(npcs[0]->id);
    npcs[0]->flagsA |= 0x8000u;
    tc->MaintainTargetLists();
    EXPECT_EQ(1u, tc->List(TARGET_COMPLIANT).size());
    tc->RegisterTargetUnacquired(npcs[0]->id);
    tc->MaintainTargetLists();
    EXPECT_TRUE(tc->List(TARGET_COMPLIANT).empty());
    EXPECT_EQ(1, CountTrace("target " + std::to_string(npcs[0]->id) + " dropped (not alive)"));
}

TEST_F(ControllerScene, TheChoiceByCategoryBandAndPass) {
    // 0: hostile 800 ahead; 1: hostile 300 ahead; 2: passive 200 ahead;
    // 3: hostile 400 behind; 4: gang leader hostile 100 ahead; 5: hostile
    // 300 ahead at the same distance as 1, listed after it.
    Build({{0, 0, 800}, {0, 0, 300}, {0, 0, 200}, {0, 0, -400}, {0, 0, 100}, {0, 0, 300}});
    for (int i : {0, 1, 3, 4, 5}) npcs[static_cast<size_t>(i)]->flagsA |= kHostileFlag;
    world->WORLDAddToWorldGroup(npcs[4]->id, "GANG_LEADER");
    List(npcs);
    // The nearer non-leader first; equal distances keep list order.
    EXPECT_EQ(npcs[1]->id, Find(-1, -1, 5000, 1, 1));
    // A visible aggressive preferred target beats a nearer one, and so does
    // the current one.
    EXPECT_EQ(npcs[0]->id, Find(-1, npcs[0]->id, 5000, 1, 1));
    EXPECT_EQ(npcs[0]->id, Find(npcs[0]->id, -1, 5000, 1, 1));
    // A preferred gang leader only in the second pass.
    EXPECT_EQ(npcs[1]->id, Find(-1, npcs[4]->id, 5000, 1, 1));
    // Only the hostile behind and the leader left: the one behind only
    // without cone-only, and before the leader.
    for (int i : {0, 1, 5}) npcs[static_cast<size_t>(i)]->flagsA &= ~kHostileFlag;
    tc->MaintainTargetLists();
    EXPECT_EQ(npcs[4]->id, Find(-1, -1, 5000, 1, 1));
    EXPECT_EQ(npcs[3]->id, Find(-1, -1, 5000, 1, 0));
    // No hostile: the passive one only with passive flag 0.
    for (int i : {3, 4}) npcs[static_cast<size_t>(i)]->flagsA &= ~kHostileFlag;
    tc->MaintainTargetLists();
    EXPECT_EQ(-1, Find(-1, -1, 5000, 1, 0));
    EXPECT_EQ(npcs[2]->id, Find(-1, -1, 5000, 0, 1));
}

TEST_F(ControllerScene, RequestsWithShortPacketsTakeTheDefaults) {
    Build({{0, 0, 300}});
    List(npcs); // passive
    auto request = [this](std::vector<int> ints) {
        packet* supplement = nullptr;
        if (!ints.empty()) {
            EXPECT_TRUE(eye->OpenMessageData(&supplement, static_cast<int>(ints.size())));
            for (int v : ints) eye->AddMessagePacketBlockINT(v);
        }
        world->WORLDSendMessage(eye->id, MSG_TARGET_REQUEST, tc->id, Vec3f{-1, 5000, 90}, eye->id, supplement);
        if (supplement) eye->CloseMessageData(supplement);
        tc->ProcessMyMessages();
        int answer = -2;
        if (eye->LookForMessage(MSG_TARGET_REPLY)) eye->ReadMessageID(answer);
        return answer;
    };
    EXPECT_EQ(npcs[0]->id, request({0, -1, 0, 1}));
    EXPECT_EQ(-1, request({0, -1}));  // passive flag missing: 1
    EXPECT_EQ(-1, request({}));       // no packet: passive 1
}

TEST_F(ControllerScene, TheFarBandIsAHundredTimesTheRange) {
    Build({{0, 0, 500000}, {0, 0, 999999}});
    for (Entity* n : npcs) n->flagsA |= kHostileFlag;
    List(npcs);
    EXPECT_EQ(-1, Find(-1, -1, 5000, 1, 1));       // the tech: 500000 and beyond ignored
    EXPECT_EQ(npcs[0]->id, Find(-1, -1, 10000, 1, 1)); // the sniper reaches it
    npcs[0]->flagsA &= ~kHostileFlag;
    tc->MaintainTargetLists();
    EXPECT_EQ(npcs[1]->id, Find(-1, -1, 10000, 1, 1));
}

TEST_F(ControllerScene, FriendliesInTheLineOfFire) {
    // 0 on the line at 500; 1 off the line at 95 degrees; 2 beyond the aim
    // point; 3 an agent on the line.
    Build({{0, 0, 500}, {-100, 0, -10}, {0, 0, 1500}, {0, 0, 300}});
    for (Entity* n : npcs) n->flagsA |= kFriendlyFlag;
    world->WORLDAddToWorldGroup(npcs[3]->id, GetWorldGroupForAgent(AGENT_TECH));
    List(npcs);
    float angle = -1, distance = -1;
    EXPECT_EQ(npcs[0]->id, tc->GetFriendlyInLineOfFire({0, 0, 0}, {0, 0, 1000}, angle, distance));
    EXPECT_NEAR(0.0f, angle, 0.01f);
    EXPECT_NEAR(500.0f, distance, 0.01f);
    // Only the one off the line and the one beyond are left.
    angle = distance = -7;
    EXPECT_EQ(-1, tc->GetFriendlyInLineOfFire({0, 0, 0}, {0, 0, 400}, angle, distance));
    EXPECT_EQ(-7.0f, angle);
    EXPECT_EQ(-1, tc->GetFriendlyInLineOfFire({0, 0, 500}, {0, 0, 500}, angle, distance)); // from == to
}

TEST_F(ControllerScene, RoomClearAndNotClear) {
    Build({{0, 0, 300}, {0, 0, 600}});
    npcs[0]->flagsA |= kHostileFlag;
    List(npcs);
    tc->BeginClearAggressives(-1);
    tc->BeginClearAggressives(eye->id);
    tc->BeginClearAggressives(eye->id);
    ASSERT_EQ(1u, tc->ClearingAgents().size());
    // An aggressive keeps the timer at 0 and is watched.
    tc->CheckAggressivesClear();
    EXPECT_EQ(0.0f, tc->GetClearTimer());
    ASSERT_EQ(1u, tc->ClearTargets().size());
    // Made wounded (not settled): NOT_CLEAR every 5 s, the watch stays.
    npcs[0]->flagsA &= ~kHostileFlag;
    npcs[0]->flagsB |= kUntargetedFlag;
    tc->MaintainTargetLists();
    Frames(2); // the controller registers, then watches
    const int before = CountTrace("room not clear");
    Frames(56, 0.1f);
    EXPECT_EQ(before + 1, CountTrace("room not clear"));
    EXPECT_EQ(0, CountTrace("room clear:"));
    // The unsettled enemy leaves the lists: one CLEAR and the watch ends.
    world->WORLDRemoveEntityFromWorld(npcs[0]->id);
    Frames(60, 0.1f);
    EXPECT_EQ(1, CountTrace("room clear: agent " + std::to_string(eye->id)));
    EXPECT_TRUE(tc->ClearingAgents().empty());
    EXPECT_EQ(-1.0f, tc->GetClearTimer());
    // A watched state the debug lines name.
    EXPECT_EQ("ClearTargets", tc->DebugClearTargetLines()[0]);
}

// ---------------------------------------------------------------- the agent's weapons

struct AgentCombat : AgentScene {
    BrondelAgent* agent = nullptr;
    Entity* player = nullptr;
    int targetRecord = -1;
    void SetUp() override {
        AgentScene::SetUp();
        const int a = AddAgent({0, 0, 0}, 1);
        const int p = AddPlayer({0, 0, -600});
        targetRecord = AddNPC({0, 0, 1500});
        LoadMap();
        agent = MakeAgent(a);
        player = Make(p);
        ASSERT_NE(nullptr, agent);
    }
    // Queue passes in which every one-shot clip (these agents have no
    // model) ends as soon as it is asked for.
    void Steps(int n) {
        for (int i = 0; i < n; ++i) {
            agent->ActionQueueProcess();
            if (agent->GetAnimPlayState() == ANIMPLAY_START) agent->SetAnimPlayState(ANIMPLAY_READY);
        }
    }
};

TEST_F(AgentCombat, FireDelayAccuracyAndTheWeaponTable) {
    Entity* target = Make(targetRecord);
    agent->LoadWeapon();
    agent->SetWeaponSlotActiveForce(0);
    EXPECT_EQ(33, agent->GetActiveWeaponType());
    EXPECT_EQ(-1, agent->GetWeaponType(-1));
    EXPECT_EQ(-1, agent->GetWeaponType(3));
    struct Case {
        float z;
        float delay;
    } cases[] = {{1500, 0.2f + 1400.0f * 0.8f / 2900.0f}, {50, 0.2f}, {4000, 1.0f}};
    for (const Case& c : cases) {
        target->matrix.row[3] = MathLib::Vec4f{0, 0, c.z, 1};
        EXPECT_NEAR(c.delay, agent->GetActiveWeaponFireDelay(target->id), 1e-5f) << c.z;
    }
    EXPECT_FLOAT_EQ(0.6f, agent->GetActiveWeaponFireDelay(-1));
    // A far distance not above the near one: no ramp, no division by zero.
    const float saved[2] = {world->agentWeaponTuning[3][0], world->agentWeaponTuning[3][2]};
    world->agentWeaponTuning[3][2] = world->agentWeaponTuning[3][0];
    target->matrix.row[3] = MathLib::Vec4f{0, 0, 100, 1};
    EXPECT_FLOAT_EQ(1.0f, agent->GetActiveWeaponFireDelay(target->id));
    target->matrix.row[3] = MathLib::Vec4f{0, 0, 99, 1};
    EXPECT_FLOAT_EQ(0.2f, agent->GetActiveWeaponFireDelay(target->id));
    world->agentWeaponTuning[3][0] = saved[0];
    world->agentWeaponTuning[3][2] = saved[1];
    // Slot 1 of the tech holds the pistol: one hand, row 2.
    agent->SetWeaponSlotActiveForce(1);
    EXPECT_EQ(0, agent->IsActiveWeaponDoubleHanded());
    EXPECT_FLOAT_EQ(1.0f, agent->GetActiveWeaponFireAngle());
    // Accuracy: 0 at first, t / T, 1 from T on.
    agent->SetTargetTimer(0.0f);
    EXPECT_EQ(0.0f, agent->GetShootAccuracy());
    agent->SetTargetTimer(1.0f);
    EXPECT_FLOAT_EQ(0.5f, agent->GetShootAccuracy());
    agent->SetTargetTimer(3.0f);
    EXPECT_EQ(1.0f, agent->GetShootAccuracy());
}

TEST_F(AgentCombat, TheSnipersSpreadIsTwoAndAQuarterDegrees) {
    BrondelAgent* sniper = agent;
    sniper->LoadWeapon();
    sniper->SetWeaponSlotActiveForce(0);
    // The tech's slot 0 is the shotgun (row 3); the sniper table is row 0.
    sniper->SetWeaponType(0, 32);
    sniper->SetTargetTimer(0.5f);
    const float s2 = (sniper->GetActiveWeaponFireAngle() + 0.5f) * (1.0f - sniper->GetShootAccuracy());
    EXPECT_FLOAT_EQ(2.25f, s2);
    // Every draw stays inside the spread on each axis.
    for (int i = 0; i < 20; ++i) {
        const Vec3f d = sniper->MakeShootRandomDirection(Vec3f{0, 0, 1000}, 4.5f, 0.5f);
        EXPECT_NEAR(1000.0f, d.Magnitude(), 0.05f);
        EXPECT_LT(TargetController::AngleBetween(d, Vec3f{0, 0, 1}), 2.25f * std::sqrt(3.0f) + 0.01f);
    }
    EXPECT_EQ(Vec3f(Vec3f{0, 0, 1000}), sniper->MakeShootRandomDirection(Vec3f{0, 0, 1000}, 4.5f, 1.0f));
}

TEST_F(AgentCombat, VerticalAngleHysteresisAndFriendlyStatus) {
    struct Step {
        float in, stored;
    } steps[] = {{5, 5}, {10, 5}, {11, 11}, {10, 11}, {9, 9}, {-11, -11}, {-9.5f, -9.5f}, {9.2f, 9.2f}, {-10, 9.2f},
                 {-11, -11}, {9.2f, 9.2f}, {-9.2f, -9.2f}};
    for (const Step& s : steps) {
        agent->SetShootVertAngle(s.in);
        EXPECT_FLOAT_EQ(s.stored, agent->GetShootVertAngle()) << s.in;
    }
    struct Status {
        int agentIndex, friendly;
        float angle, distance;
        int status;
    } table[] = {
        {0, -1, 0, 0, 1},     {0, 9, 3, 400, 2},    {0, 9, 5, 400, 1},    {0, 9, 1.4f, 900, 3},
        {1, 9, 3, 400, 3},    {1, 9, 15, 600, 2},   {1, 9, 20, 600, 1},   {1, 9, 25, 400, 3},
        {1, 9, 9.9f, 900, 3}, {2, 9, 0, 0, 1},
    };
    for (const Status& t : table)
        EXPECT_EQ(t.status, BrondelAgent::ShootFriendlyStatusFor(t.agentIndex, t.friendly, t.angle, t.distance))
            << t.agentIndex << " " << t.angle << " " << t.distance;
}

TEST_F(AgentCombat, SlotSaveAndTheModeActions) {
    agent->LoadWeapon();
    agent->SetWeaponSlotActiveForce(0);
    agent->SetWeaponShotsLeft(2);
    agent->SetWeaponSlotSave(1);
    agent->SetWeaponSlotActive(1);
    EXPECT_EQ(0, agent->GetWeaponSlotActive());
    EXPECT_EQ(1, agent->GetWeaponSlotSaved());
    EXPECT_EQ(2, agent->GetWeaponShotsLeft());
    agent->SetWeaponSlotSave(0);
    EXPECT_EQ(1, agent->GetWeaponSlotActive());
    EXPECT_EQ(6, agent->GetWeaponShotsLeft());
    // A secondary-weapon order while slot 1 is active queues nothing.
    EXPECT_EQ(nullptr, agent->QueueSecondaryWeaponAction(nullptr));
    ASSERT_NE(nullptr, agent->QueuePrimaryWeaponAction(nullptr));
    EXPECT_EQ(nullptr, agent->QueueStealthFireAction(nullptr));
    ASSERT_NE(nullptr, agent->QueueDynamicFireAction(nullptr));
    agent->ActionQueueProcess();
    EXPECT_EQ(0, agent->GetWeaponSlotActive());
    EXPECT_EQ(1, agent->HasFlags(AGENT_FLAG_AD));
    EXPECT_EQ(1, CountTrace("dynamic rules"));
}

// The apparatus made is the kind asked for: a gun of the active weapon for
// type 0 (replacing the old apparatus must not clear the type being made,
// or the gun would come out as an equipment of kind -1 that never fires),
// the equipment for type 1.
TEST_F(AgentCombat, TheApparatusMadeIsTheKindAskedFor) {
    theEntityList.AddFactoryList([] { return 1; }, [](int) -> EntityFactory* { return &GunFactoryBase; });
    agent->LoadWeapon();
    agent->SetWeaponSlotActiveForce(0);
    agent->SyncApparatus(1, 0);
    EXPECT_EQ(1, agent->GetApparatusType());
    EXPECT_EQ(0, agent->GetApparatusSubType());
    EXPECT_NE(nullptr, dynamic_cast<BrondelEquipment*>(world->GetEntityFromWorld(agent->GetApparatusID())));
    agent->SyncApparatus(0, -1);
    EXPECT_EQ(0, agent->GetApparatusType());
    EXPECT_EQ(33, agent->GetApparatusSubType());
    EXPECT_NE(nullptr, dynamic_cast<Gun*>(world->GetEntityFromWorld(agent->GetApparatusID())));
    EXPECT_EQ(1, CountTrace("holds gun 33"));
}

// ---------------------------------------------------------------- targeting

TEST_F(AgentCombat, TargetChangesAndTheirLines) {
    Entity* target = Make(targetRecord);
    Entity* second = Make(AddNPC({0, 0, 700}));
    (void)second;
    agent->SetTargetID(target->id);
    EXPECT_EQ(1, CountTrace("target " + std::to_string(target->id) + " spotted"));
    EXPECT_EQ(target->id, agent->GetLastAnnouncedTarget());
    agent->SetTargetTimer(2.0f);
    agent->SetTargetID(target->id); // the same: nothing
    EXPECT_EQ(2.0f, agent->GetTargetTimer());
    agent->SetTargetID(-1);
    EXPECT_EQ(0.0f, agent->GetTargetTimer());
    agent->SetTargetID(target->id); // back to the one announced last: no line
    EXPECT_EQ(1, CountTrace("target " + std::to_string(target->id) + " spotted"));
    EXPECT_EQ(1, CountTrace("back on target " + std::to_string(target->id)));
    agent->SetTargetID(12345); // not an entity: -1
    EXPECT_EQ(-1, agent->GetTargetID());
    agent->SetTargetIncomingID(12345);
    EXPECT_EQ(-1, agent->GetTargetIncomingID());
}

TEST_F(AgentCombat, TheControllersAnswerBecomesOneShootTarget) {
    Entity* target = Make(targetRecord);
    target->flagsA |= kHostileFlag;
    const int made = world->WORLDSpawnEntity(EntityClassIDFromName("TargetController"), -1, nullptr);
    auto* tc = dynamic_cast<TargetController*>(world->GetEntityFromWorld(made));
    ASSERT_NE(nullptr, tc);
    world->WORLDAddToWorldGroup(tc->id, "TARGETCONTROLLER");
    ASSERT_EQ(1, agent->GetTargetControllerID());
    world->WORLDAddToWorldGroup(target->id, "WORLD_TARGETS");
    tc->MaintainTargetLists();
    // No leading action: the agent does not start shooting by itself.
    agent->TargetProcess();
    EXPECT_EQ(target->id, agent->GetTargetIncomingID());
    EXPECT_EQ(-1, agent->GetTargetID());
    EXPECT_EQ(1, agent->HasFlags(AGENT_FLAG_AI));
    // Following the leader: one shoot-target for the target, not two.
    agent->SetFallinPos(MathLib::Vec3f{0, 0, 0});
    agent->QueueFallinAction(nullptr);
    agent->TargetProcess();
    agent->TargetProcess();
    EXPECT_EQ(target->id, agent->GetTargetID());
    EXPECT_EQ(1, CountTrace(std::to_string(agent->id) + " queues SHOOTTARGET"));
    // Falling in: the answer is dropped and so is the target.
    agent->UpdateFlags(AGENT_FLAG_TI);
    agent->TargetProcess();
    EXPECT_EQ(-1, agent->GetTargetIncomingID());
    EXPECT_EQ(-1, agent->GetTargetID());
    EXPECT_EQ(0, agent->HasFlags(AGENT_FLAG_AI));
    // At a door the agent ignores targets and keeps its own.
    agent->ClearFlags(AGENT_FLAG_TI);
    agent->SetDoorWaitCommand(0x1f0080);
    agent->SetDoorWaitID(target->id);
    agent->QueueDoorWaitAction(nullptr);
    agent->TargetProcess();
    EXPECT_EQ(target->id, agent->GetTargetIncomingID());
    EXPECT_EQ(-1, agent->GetTargetID());
    EXPECT_EQ(1, CountTrace(std::to_string(agent->id) + " queues SHOOTTARGET"));
}

// An enemy that answers the agents' state question with a set state.
class StatedEnemy : public Entity {
public:
    static inline int nextState = 13; // OK
    int state = nextState;
    void ProcessMyMessages() override {
        while (LookForMessage(0x2580400)) {
            int asker = -1;
            ReadMessageID(asker);
            if (theWorld)
                theWorld->WORLDSendMessage(id, 0x2590400, asker, Vec3f{static_cast<float>(state), 0, 0}, id, nullptr);
        }
    }
};
constinit EntityFactoryOf<StatedEnemy> StatedEnemyFactory{"StatedEnemy", "Entity", 0, 0};

struct ShootTargetScene : AgentCombat {
    StatedEnemy* enemy = nullptr;
    ActionEvent* event = nullptr;
    void Place(float degrees, float distance) {
        theEntityList.AddFactoryList([] { return 1; }, [](int) -> EntityFactory* { return &StatedEnemyFactory; });
        const int made = world->WORLDSpawnEntity(EntityClassIDFromName("StatedEnemy"), -1, nullptr);
        enemy = dynamic_cast<StatedEnemy*>(world->GetEntityFromWorld(made));
        ASSERT_NE(nullptr, enemy);
        const float r = degrees * 0.0174533f;
        enemy->matrix.row[3] = MathLib::Vec4f{distance * std::sin(r), 0, distance * std::cos(r), 1};
        agent->LoadWeapon();
        agent->SetWeaponSlotActiveForce(0);
        agent->SetTargetIncomingID(enemy->id);
        agent->ResetShootTarget();
        agent->SetShootTargetID(enemy->id);
        event = agent->QueueShootTargetAction(nullptr);
        ASSERT_NE(nullptr, event);
    }
};

TEST_F(ShootTargetScene, ASmallTurnGoesStraightToTheAimIdle) {
    Place(4.0f, 1000.0f);
    Steps(1);
    EXPECT_EQ(4, event->step);
    EXPECT_EQ(agent->GetShootIdleAnim(), agent->GetAnimPlayMain());
}

TEST_F(ShootTargetScene, ALargerTurnTurnsThenTheFirstShotWaitsHalfASecond) {
    Place(6.0f, 1000.0f);
    Steps(1);
    EXPECT_EQ(3, event->step);
    const float h = agent->GetShootHorzAngle();
    ASSERT_GT(std::fabs(h), 5.0f);
    EXPECT_EQ(h < 0 ? BAMA_TURNLEFT : BAMA_TURNRIGHT, agent->GetAnimPlayMain());
    // Turned by 0.4 of what is left until within 7 degrees: one pass here.
    Steps(1);
    EXPECT_LT(std::fabs(agent->GetShootHorzAngle()), 7.0f);
    for (int i = 0; i < 6 && event->step != 7; ++i) Steps(1);
    ASSERT_EQ(7, event->step);
    agent->SetTargetTimer(0.4f);
    agent->SetShootTime(10.0f);
    Steps(2);
    EXPECT_EQ(7, event->step); // the target held for 0.5 s at most: no shot
    agent->SetTargetTimer(0.6f);
    agent->SetWeaponShotsLeft(2);
    Steps(1);
    EXPECT_EQ(1, CountTrace(std::to_string(agent->id) + " queues SHOOT (child)"));
    // After the shot, the cover pause reloads: shots left below 3.
    for (int i = 0; i < 6 && CountTrace("queues SHOOTCOVER") == 0; ++i) Steps(1);
    EXPECT_EQ(1, CountTrace(std::to_string(agent->id) + " queues SHOOTCOVER (child)"));
    for (int i = 0; i < 6 && agent->GetWeaponShotsLeft() != 6; ++i) Steps(1);
    EXPECT_EQ(6, agent->GetWeaponShotsLeft());
    EXPECT_EQ(1, CountTrace("reloads in cover"));
}

TEST_F(ShootTargetScene, ATargetNoLongerNamedEndsTheLoop) {
    Place(0.0f, 1000.0f);
    Steps(1);
    ASSERT_TRUE(agent->ActionQueueIsActiveRootType(SHOOTTARGET));
    agent->SetTargetIncomingID(-1);
    Steps(3);
    EXPECT_FALSE(agent->ActionQueueIsActiveRootType(SHOOTTARGET));
    EXPECT_EQ(0, CountTrace("queues SHOOT (child)"));
}

// ---------------------------------------------------------------- points, doors, operate, masks

TEST(AgentPoints, StandPositionsAtANode) {
    WorldMapInfoNode node;
    node.position = Vec3f{100, 0, 200};
    node.matrix.row[0] = MathLib::Vec4f{0, 0, -1, 0};
    node.matrix.row[2] = MathLib::Vec4f{1, 0, 0, 0};
    node.matrix.row[3] = MathLib::Vec4f{100, 0, 200, 1};
    EXPECT_EQ(Vec3f(Vec3f{100, 0, 300}), BrondelAgent::GetCombatNodeStandPos(&node, 2));
    EXPECT_EQ(Vec3f(Vec3f{100, 0, 100}), BrondelAgent::GetCombatNodeStandPos(&node, 3));
    EXPECT_EQ(Vec3f(Vec3f{100, 0, 200}), BrondelAgent::GetCombatNodeStandPos(&node, 1));
}

TEST_F(AgentCombat, WhereAimFireStandsWithoutCombatPoints) {
    // Without a player the agent's own place (the origin) stands in for it.
    struct Case {
        int command;
        Vec3f aim, stand, face;
    } cases[] = {
        // Open ground: on the aim point, facing 300 further from the player.
        {OW::MSG_ORDER_MOVE, {0, 0, 1000}, {0, 0, 1000}, {0, 0, 1300}},
        {OW::MSG_ORDER_MOVE, {600, 0, 800}, {600, 0, 800}, {780, 0, 1040}},
        // The aim point on the player: no direction, the face is the stand.
        {OW::MSG_ORDER_MOVE, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        // Cover under 200 from the player: the search starts at the player.
        {OW::MSG_ORDER_COVER, {0, 0, 150}, {0, 0, 0}, {0, 0, 150}},
    };
    for (const Case& c : cases) {
        agent->ResetAimFire();
        agent->SetAimFireCommand(c.command);
        agent->SetAimFirePos(c.aim);
        agent->EvaluateAimFireStandPos();
        const Vec3f s = agent->GetAimFireStandPos(), f = agent->GetAimFireFacePos();
        EXPECT_NEAR(c.stand.x, s.x, 0.01f) << c.aim.x << " " << c.aim.z;
        EXPECT_NEAR(c.stand.z, s.z, 0.01f) << c.aim.x << " " << c.aim.z;
        EXPECT_NEAR(c.face.x, f.x, 0.01f) << c.aim.x << " " << c.aim.z;
        EXPECT_NEAR(c.face.z, f.z, 0.01f) << c.aim.x << " " << c.aim.z;
        EXPECT_FALSE(f.IsNan());
    }
    // A map script's cover at a node no point has: where it stands, 500 ahead.
    agent->ResetAimFire();
    agent->SetAimFireCommand(-1);
    agent->SetAimFireStandNode(77);
    agent->EvaluateAimFireStandPos();
    EXPECT_EQ(Vec3f(Vec3f{0, 0, 0}), agent->GetAimFireStandPos());
    EXPECT_EQ(Vec3f(Vec3f{0, 0, 500}), agent->GetAimFireFacePos());
}

TEST_F(AgentCombat, DoorsWithoutNodesAndHoldsReleasedOnce) {
    // A plain NPC stands in for a non-door: no hold, positions fall back to
    // its place.
    Entity* other = Make(targetRecord);
    for (int c : {0x1f0080, 0x200080, 0x520080, 0x5d0080, 0x290080, 0x123})
        EXPECT_EQ(Vec3f(other->matrix.row[3].Xyz()), agent->GetDoorWaitStandPos(c, other->id)) << std::hex << c;
    EXPECT_EQ(Vec3f(other->matrix.row[3].Xyz()), agent->GetDoorStandPos(OW::MSG_ORDER_DOOR_PICKLOCK, other->id));
    agent->SetDoorWaitCommand(0x200080);
    agent->SetDoorWaitID(other->id);
    ActionEvent* wait = agent->QueueDoorWaitAction(nullptr);
    ASSERT_NE(nullptr, wait);
    agent->ActionQueueProcess();
    EXPECT_EQ(0.0f, wait->v1.z);
    agent->ActionQueueRemove(wait);
    agent->ActionQueueDeleteAll(0);
    EXPECT_EQ(0, CountTrace("held"));
    // The groups of position codes.
    EXPECT_TRUE(BrondelAgent::IsDoorWaitEnterClear(0x220080));
    EXPECT_FALSE(BrondelAgent::IsDoorWaitEnterClear(0x230080));
    EXPECT_TRUE(BrondelAgent::IsDoorWaitOpen(0x600080));
    EXPECT_TRUE(BrondelAgent::IsDoorWaitBreach(0x510080));
    EXPECT_TRUE(BrondelAgent::IsDoorWaitEnterLift(0x2c0080));
    // The animations by code, lock and kick stop.
    EXPECT_EQ(BAMA_BREACHSETIDLE, agent->GetDoorWaitIdleAnim(0x540080));
    EXPECT_EQ(BAMA_STANDIDLE1, agent->GetDoorWaitIdleAnim(0x5b0080));
    EXPECT_EQ(BAMA_ENTERCLEARLEFT, agent->GetDoorWaitAnim(0x210080));
    agent->SetDoorKickInfoStop(1);
    EXPECT_EQ(BAMA_ENTERCLEARRIGHTSTOP, agent->GetDoorWaitAnim(0x220080));
    agent->SetDoorInfoLocked(1);
    EXPECT_EQ(BAMA_CHECKDOORRIGHT, agent->GetDoorWaitAnim(0x600080));
    EXPECT_EQ(-1, agent->GetDoorWaitAnim(0x290080));
}

TEST_F(AgentCombat, WhatOperateRestrainAndLightStickReplace) {
    Entity* npc = Make(targetRecord);
    agent->SetMovePos(Vec3f{0, 0, 2000});
    agent->QueueMoveAction(nullptr);
    ASSERT_TRUE(agent->ActionQueueIsActiveRootType(MOVE));
    agent->SetRestrainID(npc->id);
    agent->QueueRestrainAction(nullptr);
    int moves = 0;
    for (int i = 0; i < agent->ActionQueueCount(); ++i) {
        ActionEvent* e = agent->ActionQueueGetEvent(i);
        moves += e->type == MOVE && !e->parent && BrondelAgent::ActionQueueIsActiveEvent(e);
    }
    EXPECT_EQ(1, moves); // the restrain keeps the walk
    agent->SetOperateID(npc->id);
    agent->QueueOperateAction(nullptr);
    moves = 0;
    for (int i = 0; i < agent->ActionQueueCount(); ++i) {
        ActionEvent* e = agent->ActionQueueGetEvent(i);
        moves += e->type == MOVE && !e->parent && BrondelAgent::ActionQueueIsActiveEvent(e);
    }
    EXPECT_EQ(0, moves); // the operate removes it
    agent->ActionQueueDeleteAll(0);
    // A light stick interrupted while its animation is queued plays it
    // again and drops one stick.
    ActionEvent* stick = agent->QueueLightStickAction(nullptr);
    agent->ActionQueueProcess(); // step 0: the animation child
    ASSERT_EQ(1, stick->step);
    ASSERT_EQ(1, stick->childPending);
    agent->ActionQueueInterruptEvent(stick);
    EXPECT_EQ(0, stick->step);
    Steps(8);
    EXPECT_EQ(1, CountTrace("drops a glow stick"));
}

TEST_F(AgentCombat, OperateFallsBackToTheDevicePlace) {
    Entity* device = Make(targetRecord);
    EXPECT_EQ(Vec3f(device->matrix.row[3].Xyz()), agent->GetOperateStandPos(device->id));
    EXPECT_EQ(Vec3f(device->matrix.row[3].Xyz()), agent->GetOperateFacePos(device->id));
    // A device that does not answer keeps kind -1 (the generic branch).
    agent->RequestOperateInfo(device->id);
    EXPECT_EQ(-1, agent->GetOperateInfoType());
    EXPECT_EQ(device->id, agent->GetOperateInfoID());
}

// The operate stand position takes the height of the closest navigation
// node when that node lies nearer than 500 and less than 200 above or below.
TEST_F(AgentCombat, TheOperateStandTakesANearNodesHeight) {
    Entity* device = Make(targetRecord); // at (0, 0, 1500), no operate nodes
    const struct {
        Vec3f node;
        float y;
    } cases[] = {
        {{0, 150, 1600}, 150},  // 180 away, 150 above: taken
        {{0, 160, 1970}, 160},  // 496.5 away, 160 above: taken
        {{0, -150, 1500}, -150}, // below as well
        {{0, 250, 1500}, 0},    // 250 above: kept
        {{0, 140, 1980}, 0},    // exactly 500 away: kept
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.node.y);
        world->GetWorldMap().SetNavNodes({aitest::Nav(c.node, {})});
        const Vec3f at = agent->GetOperateStandPos(device->id);
        EXPECT_FLOAT_EQ(0.0f, at.x);
        EXPECT_FLOAT_EQ(c.y, at.y);
        EXPECT_FLOAT_EQ(1500.0f, at.z);
    }
}

// A door on the demo rig at the origin (its stand points in world space),
// and two agents.
struct AgentDoorScene : AgentScene {
    std::unique_ptr<rigtest::MemoryArchive> files;
    BrondelAgent* agents[2] = {nullptr, nullptr};
    GenericDoor* door = nullptr;
    void SetUp() override {
        AgentScene::SetUp();
        files = std::make_unique<rigtest::MemoryArchive>();
        doortest::LoadDoorRig(*files);
        theEntityList.AddFactoryList([] { return 1; }, [](int) -> EntityFactory* { return &GenericDoorFactoryBase; });
        const int a = AddAgent({0, 0, 600}, 0), b = AddAgent({100, 0, 600}, 1);
        tools::EntEntity e = maptest::Record(EntityClassIDFromName("GenericDoor"), "door");
        e.deferred = 1;
        tools::DemoDoorValues v;
        v.npcOpenable = 1;
        e.instanceData = tools::DemoDoorBlock(v);
        map.entities.push_back(std::move(e));
        const int d = static_cast<int>(map.entities.size()) - 1;
        LoadMap();
        agents[0] = MakeAgent(a);
        agents[1] = MakeAgent(b);
        door = dynamic_cast<GenericDoor*>(Make(d));
        ASSERT_NE(nullptr, door);
        Frames(2); // the door loads its model in its first run
    }
    void TearDown() override {
        AgentScene::TearDown();
        ClearCollisionData();
        ClearEntityModelInfoData();
        Vorn::ClearModels();
        files.reset();
    }
    Vec3f Node(const char* name) {
        Vec3f p{0, 0, 0};
        EXPECT_TRUE(door->MyTargetPoint(name, p)) << name;
        return p;
    }
    Vec3f Toward(const char* a, const char* b, float d) {
        const Vec3f A = Node(a), B = Node(b);
        return A + MathLib::Normalised(B - A) * d;
    }
};

TEST_F(AgentDoorScene, PlacesAndFacesForEveryPositionCode) {
    BrondelAgent* agent = agents[0];
    agent->RequestDoorInfo(door->id);
    ASSERT_EQ(0, agent->GetDoorInfoSliding());
    const float d60 = std::bit_cast<float>(0x42700001u);
    struct Case {
        int code;
        Vec3f stand, face;
    } cases[] = {
        {0x1f0080, Node("StackPosA"), Toward("StackPosB2", "StackPosA2", 10)},
        {0x200080, Toward("StackPosA", "StackPosB", 20), Toward("StackPosA2", "StackPosB2", d60)},
        {0x210080, Node("StackPosA2"), Toward("StackPosB", "StackPosA", 10)},
        {0x220080, Toward("StackPosA2", "StackPosB2", 20), Toward("StackPosA", "StackPosB", d60)},
        {0x510080, Toward("StackPosA", "StackPosB", 10), Toward("StackPosB2", "StackPosA2", 10)},
        {0x520080, Node("OperatePos"), Node("OperatePos2")},
        {0x530080, Toward("StackPosA2", "StackPosB2", 10), Toward("StackPosB", "StackPosA", 10)},
        {0x540080, Node("OperatePos2"), Node("OperatePos")},
        {0x5b0080, Node("OperatePos"), Node("OperatePos2")},
        {0x5c0080, Node("OperatePos2"), Node("OperatePos")},
        {0x5d0080, Node("OpenPosA"), Node("OpenPosB")},
        {0x5e0080, Node("OpenPosB"), Node("OpenPosA")},
        {0x5f0080, Node("OpenPosA2"), Node("OpenPosB2")},
        {0x600080, Node("OpenPosB2"), Node("OpenPosA2")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.stand, agent->GetDoorWaitStandPos(c.code, door->id)) << std::hex << c.code;
        EXPECT_EQ(c.face, agent->GetDoorWaitFacePos(c.code, door->id)) << std::hex << c.code;
    }
    // The lift codes on a door without lift nodes: the door's place.
    for (int c : {0x290080, 0x2a0080, 0x2b0080, 0x2c0080})
        EXPECT_EQ(Vec3f(door->matrix.row[3].Xyz()), agent->GetDoorWaitStandPos(c, door->id));
    // A sliding door's open faces are the other side's numbered nodes.
    agent->SetDoorInfoSliding(1);
    EXPECT_EQ(Node("OpenPosB2"), agent->GetDoorWaitFacePos(0x5d0080, door->id));
    EXPECT_EQ(Node("OpenPosA"), agent->GetDoorWaitFacePos(0x600080, door->id));
    // The pick's place and face: the operate node and "OperateTarget".
    EXPECT_EQ(Node("OperateTarget"), agent->GetDoorFacePos(OW::MSG_ORDER_DOOR_PICKLOCK, door->id));
}

TEST_F(AgentDoorScene, TwoHoldersRestoreTheSavedFlagOnce) {
    // Closed to NPCs when the first agent arrives; open at set-up.
    door->NpcOpenable = 0;
    door->SavedNpcOpenable = 1;
    ActionEvent* waits[2];
    for (int i = 0; i < 2; ++i) {
        agents[i]->SetDoorWaitCommand(0x1f0080 + 0x10000 * i);
        agents[i]->SetDoorWaitID(door->id);
        waits[i] = agents[i]->QueueDoorWaitAction(nullptr);
        agents[i]->ActionQueueProcess();
    }
    EXPECT_EQ(2, door->DoorWaitCount);
    EXPECT_EQ(0, door->NpcOpenable);
    // Interrupted while walking and resumed: still held once.
    agents[0]->ActionQueueInterruptEvent(waits[0]);
    agents[0]->ActionQueueProcess();
    EXPECT_EQ(2, door->DoorWaitCount);
    agents[0]->ActionQueueRemove(waits[0]);
    EXPECT_EQ(1, door->DoorWaitCount);
    EXPECT_EQ(0, door->NpcOpenable);
    // The delete-all's second removal of the same event releases nothing.
    agents[0]->ActionQueueDeleteAll(0);
    EXPECT_EQ(1, door->DoorWaitCount);
    agents[1]->ActionQueueRemove(waits[1]);
    EXPECT_EQ(0, door->DoorWaitCount);
    EXPECT_EQ(1, door->NpcOpenable);
    agents[1]->ActionQueueDeleteAll(0);
    EXPECT_EQ(0, door->DoorWaitCount);
}

TEST_F(AgentDoorScene, TheDoorAnswersTheAgentsRequests) {
    BrondelAgent* agent = agents[0];
    agent->RequestDoorInfoEx(door->id, 0x1f0080);
    EXPECT_EQ(1, agent->GetDoorInfoKnown());
    EXPECT_EQ(0, agent->GetDoorInfoLocked());
    EXPECT_EQ(1, agent->GetDoorInfoClearable());
    // The kick opens it and the controller is told to watch the room.
    agent->SetDoorWaitID(door->id);
    agent->DoorKickAction();
    EXPECT_EQ(1, agent->GetDoorWaitCount());
    EXPECT_EQ(1, agent->GetDoorClearRoom());
    EXPECT_EQ(1, CountTrace("kicks door " + std::to_string(door->id)));
}

// The entry clips' door events act only while the agent waits at a door: a
// clip still running out after its door wait has ended fires them again,
// with no door to kick and no count to report.
TEST_F(AgentDoorScene, DoorEventsOutsideADoorWaitDoNothing) {
    BrondelAgent* agent = agents[0];
    agent->RequestDoorInfoEx(door->id, 0x1f0080);
    agent->SetDoorWaitID(-1);
    agent->DoorKickProcess();
    agent->DoorCountProcess();
    agent->DoorPushProcess();
    agent->DoorBreachProcess();
    EXPECT_EQ(0, agent->GetDoorWaitCount());
    EXPECT_EQ(0, agent->GetDoorClearRoom());
    EXPECT_EQ(0, CountTrace("kicks door"));
    EXPECT_EQ(0, CountTrace("door count"));
    EXPECT_EQ(0, CountTrace("opens door"));
    agent->SetDoorWaitID(door->id);
    agent->DoorCountProcess();
    agent->DoorKickProcess();
    EXPECT_EQ(2, agent->GetDoorWaitCount());
    EXPECT_EQ(1, agent->GetDoorClearRoom());
    EXPECT_EQ(1, CountTrace("kicks door " + std::to_string(door->id)));
}

// A pick interrupted at step 11, its start animation still queued, resumes
// at step 10 and plays the start again; once the start has played it
// resumes at 11.
TEST_F(AgentDoorScene, APickInterruptedAtStepElevenPlaysItsStartAgain) {
    BrondelAgent* agent = agents[0];
    agent->SetDoorCommand(OW::MSG_ORDER_DOOR_PICKLOCK);
    agent->SetDoorID(door->id);
    ActionEvent* pick = agent->QueueDoorAction(nullptr);
    ASSERT_NE(nullptr, pick);
    agent->ActionQueueProcess(); // started: step 0 sends it walking
    agent->ActionQueueCascadeRemove(pick, 0);
    auto starts = [agent, pick] {
        int n = 0;
        for (int i = 0; i < agent->ActionQueueCount(); ++i) {
            ActionEvent* e = agent->ActionQueueGetEvent(i);
            n += e->parent == pick && e->type == PLAYANIM && e->parameter == BAMA_PICKLOCKSTART &&
                 BrondelAgent::ActionQueueIsActiveEvent(e);
        }
        return n;
    };
    pick->step = 10; // at the lock
    pick->childPending = 0;
    agent->ActionQueueProcess();
    ASSERT_EQ(11, pick->step);
    ASSERT_EQ(1, pick->childPending);
    ASSERT_EQ(1, starts());
    agent->ActionQueueInterruptEvent(pick);
    EXPECT_EQ(10, pick->step);
    EXPECT_EQ(0, starts());
    agent->ActionQueueProcess(); // the resume
    agent->ActionQueueProcess(); // step 10 again
    EXPECT_EQ(11, pick->step);
    EXPECT_EQ(1, starts());
    // The start played: an interrupt now stays at 11.
    agent->ActionQueueCascadeRemove(pick, 0);
    pick->childPending = 0;
    agent->ActionQueueInterruptEvent(pick);
    EXPECT_EQ(11, pick->step);
    agent->ActionQueueDeleteAll(0);
}

TEST(AgentMasks, ModelsAndTheHeadTurn) {
    EXPECT_STREQ("Weapons\\Gasmask-sniper.AMF", Mask::ModelFor(0, 1));
    EXPECT_STREQ("Weapons\\Nightvision-techguy.AMF", Mask::ModelFor(1, 2));
    EXPECT_EQ(nullptr, Mask::ModelFor(1, 0));
    EXPECT_EQ(nullptr, Mask::ModelFor(2, 1));
    const MathLib::Matrix r = Mask::HeadRotation();
    EXPECT_EQ(0.0f, r.row[3].x);
    EXPECT_EQ(1.0f, r.row[3].w);
    EXPECT_EQ(0x40490fdcu, std::bit_cast<std::uint32_t>(std::bit_cast<float>(0x40490fdcu)));
}

TEST_F(AgentCombat, MaskOnOffAndRemove) {
    agent->SetMaskType(1);
    ActionEvent* on = agent->QueueMaskOnAction(nullptr);
    ASSERT_NE(nullptr, on);
    Steps(6);
    EXPECT_EQ(1, agent->GetMaskActiveType());
    const int mask = agent->GetMaskID();
    EXPECT_NE(-1, mask);
    // The type already worn plays again but makes no mask.
    agent->QueueMaskOnAction(nullptr);
    Steps(6);
    EXPECT_EQ(mask, agent->GetMaskID());
    // Night vision replaces it.
    agent->SetMaskType(2);
    agent->QueueMaskOnAction(nullptr);
    Steps(6);
    EXPECT_EQ(2, agent->GetMaskActiveType());
    world->WORLDSendMessage(90, OW::MSG_ORDER_REMOVE_MASK, agent->id, Vec3f{0, 0, 0}, -1, nullptr);
    agent->ProcessMyMessages();
    EXPECT_EQ(0, agent->GetMaskActiveType());
    EXPECT_EQ(-1, agent->GetMaskID());
}

// In a gas cloud: with a gas mask worn nothing is queued; with night vision
// worn a gas-mask MASKON is queued, which replaces the goggles; while it is
// queued no second one is.
TEST_F(AgentCombat, GasWithAGasMaskWornAndWithNightVision) {
    Collision::MColObject* cloud = blasttest::AddGas(agent->matrix.row[3].Xyz(), 100.0f);
    ASSERT_EQ(1, agent->InGasCloudProximity());
    auto maskOns = [this] {
        int n = 0;
        for (int i = 0; i < agent->ActionQueueCount(); ++i) {
            ActionEvent* e = agent->ActionQueueGetEvent(i);
            n += e->type == MASKON && BrondelAgent::ActionQueueIsActiveEvent(e);
        }
        return n;
    };
    agent->ActionQueueDeleteAll(1);
    agent->SetMaskType(1);
    agent->QueueMaskOnAction(nullptr);
    Steps(6);
    ASSERT_EQ(1, agent->GetMaskActiveType());
    agent->AutoGasMask();
    EXPECT_EQ(0, maskOns());
    agent->SetMaskType(2);
    agent->QueueMaskOnAction(nullptr);
    Steps(6);
    ASSERT_EQ(2, agent->GetMaskActiveType());
    agent->AutoGasMask();
    EXPECT_EQ(1, maskOns());
    EXPECT_EQ(1, agent->GetMaskType());
    agent->AutoGasMask();
    EXPECT_EQ(1, maskOns());
    Steps(6);
    EXPECT_EQ(1, agent->GetMaskActiveType());
    EXPECT_EQ(0, maskOns());
    blasttest::RemoveGas(cloud);
}

// A target that answers the agents' state question with a fighting state.
class FightingTarget : public ENTITYsentient {
public:
    void Despatch(int, bool) override {}
    void ProcessMyMessages() override {
        ENTITYsentient::ProcessMyMessages();
        if (LookForMessage(MSG_ENEMY_STATE_REQUEST)) {
            int asker = -1;
            ReadMessageID(asker);
            theWorld->WORLDSendMessage(id, MSG_ENEMY_STATE_REPLY, asker, Vec3f{3, 0, 0}, id, nullptr);
        }
    }
};

// The sniper-target order, once the sniper stands: the third slot is taken
// and the shoot time set 0.2 s short of the fire delay, so the first aimed
// shot comes 0.2 s after arrival, as soon as the shoot time exceeds the
// delay, and not before.
TEST_F(AgentScene, TheSnipersFirstAimedShotComesAFifthOfASecondAfterArrival) {
    const int a = AddAgent({0, 0, 0}, 0);
    LoadMap();
    BrondelAgent* sniper = MakeAgent(a);
    ASSERT_NE(nullptr, sniper);
    auto* target = new FightingTarget;
    world->AddEntityToWorld(target, 0);
    target->matrix.row[3] = MathLib::Vec4f{0, 0, 1500, 1};
    ASSERT_EQ(3, sniper->GetEnemyState(target->id));
    sniper->SetAimFireCommand(OW::MSG_ORDER_SNIPER_TARGET);
    sniper->SetAimFireID(target->id);
    sniper->SetAimFireStandPos(sniper->matrix.row[3].Xyz());
    sniper->SetAimFireFacePos(target->matrix.row[3].Xyz());
    ActionEvent* aim = sniper->QueueAimFireAction(nullptr);
    ASSERT_NE(nullptr, aim);
    sniper->ActionQueueProcess(); // started
    aim->step = 21;               // standing at its point, the target named
    auto shots = [sniper, aim] {
        int n = 0;
        for (int i = 0; i < sniper->ActionQueueCount(); ++i) {
            ActionEvent* e = sniper->ActionQueueGetEvent(i);
            n += e->parent == aim && e->type == SHOOT && BrondelAgent::ActionQueueIsActiveEvent(e);
        }
        return n;
    };
    sniper->ActionQueueProcess(); // 21 takes the slot, 22 finds it targetable, 23 waits
    ASSERT_EQ(23, aim->step);
    EXPECT_EQ(2, sniper->GetWeaponSlotActive());
    const float delay = sniper->GetActiveWeaponFireDelay(target->id);
    EXPECT_FLOAT_EQ(delay - 0.2f, sniper->GetShootTime());
    EXPECT_EQ(0, shots());
    const struct {
        float after;
        int shots;
    } cases[] = {{0.1f, 0}, {0.2f, 0}, {0.21f, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.after);
        sniper->SetShootTime(delay - 0.2f + c.after);
        sniper->ActionQueueProcess();
        EXPECT_EQ(c.shots, shots());
    }
    EXPECT_EQ(24, aim->step);
    sniper->ActionQueueDeleteAll(0);
}

} // namespace
