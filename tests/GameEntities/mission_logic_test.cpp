// The mission logic entities: objectives, countdowns, spawn, teleport and
// restart points, environment scripts, machinery, hazards, the satellite
// dish, the multiplayer props and the cutscene entity, each made from map
// records written with the project's map writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "GameEntities/HEADERS/Countdown.h"
#include "GameEntities/HEADERS/Cutscene.h"
#include "GameEntities/HEADERS/EnvScriptPlay.h"
#include "GameEntities/HEADERS/GenericObjective.h"
#include "GameEntities/HEADERS/Hazards.h"
#include "GameEntities/HEADERS/Machinery.h"
#include "GameEntities/HEADERS/Explosion.h"
#include "GameEntities/HEADERS/ParticleSystems.h"
#include "GameEntities/HEADERS/MultiplayerProps.h"
#include "GameEntities/HEADERS/PlayerPoints.h"
#include "GameEntities/HEADERS/SatelliteDish.h"
#include "Components/EntityLibs/Operatable.h"
#include "game/agents/BrondelAgent.h"
#include "game/ai/AIController.h"
#include "game/flow/ObjectiveModes.h"
#include "game/player/Player.h"
#include "tests/GameEntities/MissionScene.h"
#include "tests/common/ScopedGameInfo.h"
#include "tools/lib/MachineRig.h"
#include "world/FadeManager.h"
#include "world/WorldManagers.h"

using namespace missiontest;

namespace {

// ---- record writers -------------------------------------------------------------------

void PutInt(tools::Bytes& b, int v) {
    tools::AppendWord(b, static_cast<std::uint32_t>(v));
}
void PutFloat(tools::Bytes& b, float f) {
    tools::AppendFloat(b, f);
}
// Writes the two words of an effect reference: a zero, then the script number. The blocks in this
// file pass -1 for the script, so the entities under test have no script to run.
void PutEffect(tools::Bytes& b, int script) {
    PutInt(b, 0);
    PutInt(b, script);
}
// A length-prefixed list of flags; `bytes` cuts or pads the block.
void PutList(tools::Bytes& b, const std::vector<int>& flags, int bytes = -1) {
    // The prefix counts bytes, not entries: three flags write 12. With `bytes` = 8 and the flags
    // 9, 10, 11 the prefix is 8 and the loop stops after 9 and 10, because 4 * 2 is no longer
    // below 8.
    PutInt(b, bytes >= 0 ? bytes : static_cast<int>(4 * flags.size()));
    for (std::size_t i = 0; i < flags.size() && (bytes < 0 || static_cast<int>(4 * i) < bytes); ++i) PutInt(b, flags[i]);
}

// The values of one objective record, with defaults that let a test name just the fields it cares
// about. ObjectiveBlock turns them into the bytes of the map record.
struct ObjectiveFields {
    // Status runs through four codes in these tests: 1 is not yet active, 0 active, 2 completed
    // and 3 failed. The default of 1 means that a test of completion or failure normally sets
    // status to 0 first.
    int text = 1, status = 1, optional = 0, onSuccess = 1, onFailure = 1;
    std::vector<int> activate, complete, fail, deactivate;
    // The three thresholds are indexed by difficulty. SetUp chooses difficulty 1, so most tests
    // set element 1, and the "hard" cases read element 2.
    int activateThreshold[3] = {1, 1, 1};
    int completeThreshold[3] = {1, 1, 1};
    int failThreshold[3] = {1, 1, 1};
    int deactivateThreshold[3] = {1, 1, 1};
    // Group 0 leaves the objective without an NPC condition; the rule and the thresholds matter
    // once a group is given.
    int npcGroup = 0, npcCounter = 0, npcRule = 0;
    int npcThreshold[3] = {1, 1, 1};
};

// Lays the record out in two parts: first the fixed words, with a count and three thresholds for
// each of the four lists, then the flags themselves. A count and its later block are both taken
// from the same vector, so records made here agree with themselves.
tools::Bytes ObjectiveBlock(const ObjectiveFields& s) {
    tools::Bytes b;
    PutInt(b, 0x4f42);
    for (int v : {5, s.text, s.status, s.optional, s.onSuccess, s.onFailure}) PutInt(b, v);
    auto list = [&](const std::vector<int>& l, const int* t) {
        PutInt(b, static_cast<int>(l.size()));
        for (int i = 0; i < 3; ++i) PutInt(b, t[i]);
    };
    list(s.activate, s.activateThreshold);
    list(s.complete, s.completeThreshold);
    list(s.fail, s.failThreshold);
    list(s.deactivate, s.deactivateThreshold);
    for (int v : {s.npcGroup, s.npcCounter, s.npcRule}) PutInt(b, v);
    for (int v : s.npcThreshold) PutInt(b, v);
    // The blocks follow in the same order as the counts above. An empty list writes nothing at
    // all, not even a zero length, so a record with just fail = {4} ends in the two words 4
    // (bytes) and 4 (the flag).
    for (const std::vector<int>* l : {&s.activate, &s.complete, &s.fail, &s.deactivate})
        if (!l->empty()) PutList(b, *l);
    return b;
}

// `warnings` is taken by value because it is resized here to the fixed number of slots in the
// record.
tools::Bytes TimerBlock(float seconds, std::vector<float> warnings, bool hud) {
    tools::Bytes b;
    PutInt(b, 0x5449);
    PutInt(b, 0);
    PutFloat(b, seconds);
    // Brings the list to six entries and marks the spare ones with -1: {30, 10} becomes 30, 10,
    // -1, -1, -1, -1. A longer list would be cut to six.
    warnings.resize(6, -1.0f);
    for (float w : warnings) PutFloat(b, w);
    for (int i = 0; i < 9; ++i) PutEffect(b, -1);
    PutInt(b, hud ? 1 : 0);
    return b;
}

tools::Bytes CounterBlock(int start) {
    tools::Bytes b;
    PutInt(b, 0x434f);
    PutInt(b, 0);
    PutInt(b, start);
    for (int i = 0; i < 6; ++i) PutInt(b, -1);
    return b;
}

// `number` is the value that ends up in the restart record when this point is activated, and the
// one by which the level picks its starting point.
tools::Bytes RestartBlock(int number) {
    tools::Bytes b;
    PutInt(b, 0x5250);
    PutInt(b, number);
    PutEffect(b, -1);
    PutEffect(b, -1);
    return b;
}

// With startsOff = 1 the leak gives no gas until it is activated. With continuous = 0 it leaves
// the world when it is done, while a continuous one stays and stops gassing after `duration`
// seconds.
tools::Bytes GasBlock(int startsOff, int continuous, float radius, int cloud, float duration) {
    tools::Bytes b;
    PutInt(b, 0x4741);
    PutInt(b, startsOff);
    PutInt(b, continuous);
    PutFloat(b, 0);
    PutFloat(b, radius);
    PutInt(b, cloud);
    PutFloat(b, duration);
    PutFloat(b, 0);
    PutFloat(b, 0);
    return b;
}

// The three words that come ahead of an operatable entity's own data. The dish and the flag append
// their block to it; the health station has nothing further to add.
tools::Bytes OperatableBlock() {
    tools::Bytes b;
    for (std::uint32_t w : {0x4f50u, 1u, 1u}) tools::AppendWord(b, w);
    return b;
}

// A player body the props and teleports act on.
class TestPlayer : public ENTITYVEXAPlayer {
public:
    void Despatch(int, bool) override {}
};

// The fixture behind all the tests here. It adds to MissionScene the factories for the entities
// under test, a game info of its own, and the animated models that the machinery needs.
struct Mission : MissionScene {
    // Add names an entity by its class and Make then builds it, so a new entity type has to be
    // listed here before a test can place it.
    std::vector<EntityFactory*> Factories() override {
        return {&GenericObjectiveFactoryBase, &CountdownCounterFactoryBase, &CountdownTimerFactoryBase,
                &RestartPointFactoryBase,     &PlayerTeleportFactoryBase,   &PlayerSpawnPointFactoryBase,
                &EnvScriptPlayFactoryBase,    &SniperAgentDialogueFactoryBase, &FuseBoxFactoryBase,
                &GasLeakFactoryBase,          &GasLeakManagerFactoryBase,   &SatelliteDishFactoryBase,
                &ExplosivesFactoryBase,       &DM_GrenadePickupFactoryBase, &DM_HealthPointFactoryBase,
                &STF_FlagFactoryBase,         &KOTH_HillFactoryBase,        &HTB_BabyFactoryBase,
                &BankHeistCopterFactoryBase,  &DocksCraneFactoryBase,       &CoopWarehouseCraneFactoryBase,
                &OperatableCutsceneFactoryBase, &OperatableCutsceneOverlayFactoryBase,
                &PolynomialParticleSystemFactoryBase};
    }
    void SetUp() override {
        MissionScene::SetUp();
        // Level flags 0 to 31 exist in the test map. The highest number the tests use is 22, so a
        // test with a higher flag must raise this.
        map.levelFlags = 32;
        // The entities read the global pointer, while the tests change the same object through
        // `info`.
        pGameInfo = info.get();
        info->GameType = 0;
        info->Difficulty = 1;
        // A restart point of -1 marks a record as empty. Both records of all four profiles are
        // emptied, since a filled one would lower the start value of a counter or restore old
        // objective states.
        for (int i = 0; i < 4; ++i) {
            info->ActiveProfile[i]->Restart[0].SetRestartPoint(-1);
            info->ActiveProfile[i]->Restart[1].SetRestartPoint(-1);
        }
        // The counter instance is static and would outlive a test, so it is cleared at both ends:
        // here against whatever ran before, and in TearDown for whatever comes next.
        CountdownCounter::ClearInstance();
        // Each rig is needed twice: as a skeleton file that can be loaded by name, and as a
        // registered model whose bones and skeleton name match that file. The two come from the
        // same MachineRig, which keeps their bones in step.
        for (const tools::MachineRig& r : {tools::MachineRig::Copter(), tools::MachineRig::DocksCrane(),
                                           tools::MachineRig::WarehouseCrane(), tools::MachineRig::Dish()}) {
            files.Add(r.skeletonName, tools::WriteSkeleton(r.Skeleton()));
            Vorn::ModelDesc d;
            for (const tools::SkinnedBone& b : r.Bones())
                d.bones.push_back({b.name, b.parent, rigtest::FromRows({b.local.begin(), b.local.end()})});
            d.skeletonName = r.skeletonName;
            Vorn::RegisterModel(r.modelName.c_str(), d);
        }
    }
    void TearDown() override {
        // The trace is what Count and First search, so printing it after a failure shows why an
        // expected line was not found. Passing tests stay quiet.
        if (HasFailure())
            for (const std::string& t : trace) std::printf("trace: %s\n", t.c_str());
        CountdownCounter::ClearInstance();
        MissionScene::TearDown();
    }
    // Posts the message without running the entity, which reads it during a later frame. A test
    // therefore has to call Frames before it looks at the result, and several calls in a row leave
    // several messages waiting.
    void Activate(int id) { world->WORLDSendMessage(-1, MSG_ACTIVATE, id, {0, 0, 0}, -1, nullptr); }
    void SetFlag(int f) { world->GetWorldMap().SetLevelFlag(f); }
    // Picks out the text numbers sent to all players, in the order they were notified, and passes
    // over other kinds of event.
    std::vector<std::uint32_t> Notices() {
        std::vector<std::uint32_t> out;
        for (const Game::NotifiedEvent& e : Game::Instance()->notifiedEvents)
            if (e.event == GE_MESSAGE_TO_ALL) out.push_back(e.value);
        return out;
    }
    // Places a player at `at`, and joins it to the world before its id is used for the group and
    // the registration. The first player made in a test gets slot 0, which is why the tests set up
    // ActiveProfile[0] and PlayerTeam[0] for it.
    TestPlayer* NewPlayer(MathLib::Vec3f at) {
        auto* p = new TestPlayer;
        world->AddEntityToWorld(p, 0);
        p->matrix.row[3] = MathLib::Vec4f{at.x, at.y, at.z, 1.0f};
        world->WORLDAddToWorldGroup(p->id, "PLAYER");
        // Each test player takes the next free slot by its number.
        p->PlayerNumber = Game::Instance()->FindFreePlayerSlot();
        // Registration has to follow the choice of slot: it is what takes the slot, so the next
        // NewPlayer finds a different one.
        Game::Instance()->RegisterPlayer(p->id);
        return p;
    }
    ScopedGameInfo info;
};

// ---- objectives -----------------------------------------------------------------------

TEST_F(Mission, ObjectiveListsAsATable) {
    struct Case {
        const char* what;
        ObjectiveFields fields;
        std::vector<int> flags;
        int difficulty;
        int status;
        // Expected trigger bits: 0x01 for activation, 0x02 for completion and 0x04 for failure. A
        // mandatory objective's failure adds 0x20, which gives 0x24, while an optional one stays
        // at 0x04.
        unsigned bits;
        std::vector<std::uint32_t> notices;
    };
    // Starts active and needs two of its three flags at difficulty 1. One flag must leave it alone
    // and two must complete it. With all three set the completion notice is expected twice, not
    // once.
    ObjectiveFields twoOfThree;
    twoOfThree.status = 0;
    twoOfThree.complete = {1, 2, 3};
    twoOfThree.completeThreshold[1] = 2;
    ObjectiveFields mandatoryFail;
    mandatoryFail.status = 0;
    mandatoryFail.fail = {4};
    ObjectiveFields optionalFail = mandatoryFail;
    optionalFail.optional = 1;
    // Starts inactive and needs one flag at difficulty 1 but three at difficulty 2. Two flags at
    // difficulty 2 must therefore not activate it, which shows that the threshold of the current
    // difficulty is used.
    ObjectiveFields hard;
    hard.activate = {1, 2, 3};
    hard.activateThreshold[1] = 1;
    hard.activateThreshold[2] = 3;
    // Has a threshold of 0 and keeps the default status 1, so it also covers completion without an
    // earlier activation: the bits end as 0x02, without 0x01.
    ObjectiveFields zero;
    zero.complete = {5, 6};
    zero.completeThreshold[1] = 0;
    const Case cases[] = {
        {"2 of 3: one set", twoOfThree, {1}, 1, 0, 0, {}},
        {"2 of 3: two set", twoOfThree, {1, 3}, 1, 2, 0x02, {0xE0AA884F}},
        {"2 of 3: all three", twoOfThree, {1, 2, 3}, 1, 2, 0x02, {0xE0AA884F, 0xE0AA884F}},
        {"mandatory failure", mandatoryFail, {4}, 1, 3, 0x24, {}},
        {"optional failure", optionalFail, {4}, 1, 3, 0x04, {0x7DC10433}},
        {"hard: two of three", hard, {1, 2}, 2, 1, 0, {}},
        {"hard: three", hard, {1, 2, 3}, 2, 0, 0x01, {}},
        {"threshold 0", zero, {6}, 1, 2, 0x02, {0xE0AA884F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        info->Difficulty = static_cast<std::uint8_t>(c.difficulty);
        // Each case gets a fresh map holding one objective. The reset also wipes the flag count
        // from SetUp, so it is set again on the next line.
        map = {};
        map.levelFlags = 32;
        const int o = Add("GenericObjective", "o", ObjectiveBlock(c.fields));
        LoadMap();
        auto* obj = Make<GenericObjective>(o);
        ASSERT_NE(nullptr, obj);
        // Emptied after loading and before the flags are set, so that the notices compared below
        // come from this case alone.
        Game::Instance()->notifiedEvents.clear();
        for (int f : c.flags) SetFlag(f);
        obj->UpdateState();
        EXPECT_EQ(c.status, obj->Status);
        EXPECT_EQ(c.bits, obj->TriggerBits);
        std::vector<std::uint32_t> notices = Notices();
        if (c.bits & 0x01) {
            // A new-objective notice: one of the three texts.
            ASSERT_EQ(1u, notices.size());
            EXPECT_NE(std::end(GenericObjective::NewObjectiveMessages),
                      std::find(std::begin(GenericObjective::NewObjectiveMessages),
                                std::end(GenericObjective::NewObjectiveMessages), notices[0]));
        } else {
            EXPECT_EQ(c.notices, notices);
        }
        // Removes the objective and clears the flags before the next case loads. Otherwise flag 1
        // from one row would still count towards the thresholds of the next.
        obj->RemoveMeFromWorld(true);
        world->GetWorldMap().ClearLevelFlags();
        Frames(1);
    }
}

// Follows an objective from completion to failure. Flag 1 completes it (bit 0x02), then two
// counted NPCs meet the threshold of 2 and rule 2 turns it to failed (bit 0x10), giving 0x12.
// Being optional, it does not gain the 0x20 of a mandatory failure.
TEST_F(Mission, NpcRuleTwoFailsAfterACompletionAndFreezes) {
    ObjectiveFields s;
    s.status = 0;
    s.optional = 1;
    s.complete = {1};
    s.npcGroup = 2;
    s.npcCounter = 3; // friendly NPCs in state 2
    s.npcRule = 2;
    s.npcThreshold[1] = 2;
    const int o = Add("GenericObjective", "o", ObjectiveBlock(s));
    LoadMap();
    auto* obj = Make<GenericObjective>(o);
    SetFlag(1);
    obj->UpdateState();
    EXPECT_EQ(2, obj->Status);
    NPCGameStat stats;
    stats.values[2] = 2;
    // The counter's value is read from this structure: values[2] = 2 is what GetNPCCurrent
    // returns, and it equals the threshold set for difficulty 1.
    world->GetAIController()->SetStats(&stats, -1);
    EXPECT_EQ(2, obj->GetNPCThreshold());
    EXPECT_EQ(2, obj->GetNPCCurrent());
    obj->UpdateState();
    EXPECT_EQ(3, obj->Status);
    EXPECT_EQ(0x12, obj->TriggerBits);
    // With the completing flag gone, a further update must not move the objective out of its
    // failed state.
    world->GetWorldMap().ClearLevelFlags();
    obj->UpdateState();
    EXPECT_EQ(3, obj->Status);
    // The controller was handed the address of a local, so it is taken back before that local goes
    // out of scope.
    world->GetAIController()->SetStats(nullptr, -1);
}

// Checks how an objective still active at the end of the mission is settled. Rule 0 leaves it, 2
// completes it and 3 fails it. Rule 1, like the out-of-range -1 and 4, makes a mandatory objective
// follow the mission's result.
TEST_F(Mission, MissionEndedRules) {
    struct Case {
        int rule, optional;
        bool hasFail, hasComplete;
        int npcGroup, npcRule;
        bool success;
        int want;
    };
    // Under rule 1 an optional objective is judged by its conditions and not by the result. With a
    // fail list it counts as completed, even in a lost mission. With just a complete list it
    // fails, even in a won one. With neither list the NPC rule decides: 1 fails, 2 completes, and
    // 3 or no group leaves it active.
    const Case cases[] = {
        {0, 0, false, false, 0, 0, true, 0},  {2, 0, false, false, 0, 0, false, 2},
        {3, 0, false, false, 0, 0, true, 3},  {1, 0, false, false, 0, 0, true, 2},
        {1, 0, false, false, 0, 0, false, 3}, {-1, 0, false, false, 0, 0, false, 3},
        {4, 0, false, false, 0, 0, true, 2},  {1, 1, true, true, 0, 0, false, 2},
        {1, 1, false, true, 0, 0, true, 3},   {1, 1, false, false, 0, 0, true, 0},
        {1, 1, false, false, 1, 1, true, 3},  {1, 1, false, false, 1, 2, true, 2},
        {1, 1, false, false, 1, 3, true, 0},
    };
    for (const Case& c : cases) {
        // Built directly, without map or world, since MissionEnded works here from the fields set
        // below.
        GenericObjective o;
        o.Status = 0;
        o.IsOptional = c.optional;
        // Both end rules get the same value, so the outcome does not depend on which of the two
        // was consulted.
        o.EndRuleOnSuccess = o.EndRuleOnFailure = c.rule;
        o.FailCount = c.hasFail;
        o.CompleteCount = c.hasComplete;
        o.NPCGroup = c.npcGroup;
        o.NPCRule = c.npcRule;
        o.MissionEnded(c.success);
        EXPECT_EQ(c.want, o.Status) << "rule " << c.rule << " optional " << c.optional << " npc " << c.npcRule;
        // An objective already completed must keep its status, so the opposite mission result is
        // passed to try to change it.
        o.Status = 2;
        o.MissionEnded(!c.success);
        EXPECT_EQ(2, o.Status);
    }
}

TEST_F(Mission, FlagsRoundTripThroughTheRestartRecord) {
    ObjectiveFields s;
    s.text = 42;
    s.status = 0;
    s.activate = {1, 2};
    s.deactivate = {3};
    s.complete = {4, 5, 6};
    // All three completion flags are required, so setting 4 and 6 leaves the objective uncompleted
    // and the record has a partly filled list to store.
    s.completeThreshold[1] = 3;
    s.fail = {7};
    const int o = Add("GenericObjective", "o", ObjectiveBlock(s));
    const int c = Add("CountdownCounter", "c", CounterBlock(8));
    LoadMap();
    auto* obj = Make<GenericObjective>(o);
    auto* counter = Make<CountdownCounter>(c);
    ASSERT_EQ(counter, CountdownCounter::GetInstance());
    for (int f : {2, 4, 6}) SetFlag(f);
    obj->UpdateState();
    RESTART_INFO record{};
    Game::Instance()->CollectRestartInfo(&record);
    EXPECT_EQ(8, record.CountdownValue());
    // Objectives are stored by their text number, here 42 in entry 0. Unused entries hold -1.
    EXPECT_EQ(42, record.ObjectiveId(0));
    EXPECT_EQ(-1, record.ObjectiveId(1));
    EXPECT_EQ(-1, record.ObjectiveId(6));
    EXPECT_EQ(0u, record.ObjectiveStateByte(0) & 0x02u);
    // The stored bits follow a flag's position in its list, not its level number. Of {1, 2} flag 2
    // is set, giving 0b10. Of {4, 5, 6} the first and third are set, giving 0b101. A change to the
    // order of a list would thus change what an old record means.
    EXPECT_EQ(0x2u, record.ObjectiveFlags(0, 0)); // activation: flag 2 is its second
    EXPECT_EQ(0x0u, record.ObjectiveFlags(0, 1)); // deactivation
    EXPECT_EQ(0x5u, record.ObjectiveFlags(0, 2)); // completion: 4 and 6
    // A restart gives the flags and the state back.
    world->GetWorldMap().ClearLevelFlags();
    // Spoils the live state so that the values checked after the restore can come only from the
    // record.
    obj->Status = 1;
    obj->TriggerBits = 0;
    // Record A (a restart point's) restores the flags too.
    pGameInfo->ActiveProfile[0]->Restart[0] = record;
    // A restart point other than -1 is what makes the record count as filled. The same 3 must then
    // come back from the restart manager.
    pGameInfo->ActiveProfile[0]->Restart[0].SetRestartPoint(3);
    Game::Instance()->MissionSaveDataCheck();
    EXPECT_EQ(record.ObjectiveState(0), obj->Status);
    EXPECT_EQ(record.ObjectiveStateByte(0), obj->TriggerBits);
    for (int f : {2, 4, 6}) EXPECT_TRUE(world->GetWorldMap().IsLevelFlagSet(f)) << f;
    // Flag 5 is the clear middle bit of 0b101: restoring must not simply set the whole list.
    EXPECT_FALSE(world->GetWorldMap().IsLevelFlagSet(5));
    EXPECT_EQ(3, world->GetRestartManager()->GetCurrentRestartPoint());
    EXPECT_EQ(0, pGameInfo->RestartType);
    // Record B alone (A holds nothing): the statuses come back, the level
    // flags do not, and the level starts at its beginning.
    world->GetWorldMap().ClearLevelFlags();
    obj->Status = 1;
    // The copy gets a clock, a countdown and two state bytes that differ from each other, so a
    // mix-up between the fields would show.
    RESTART_INFO b = record;
    b.SetRestartPoint(1);
    b.SetClock(61.5f);
    b.SetCountdown(42.0f);
    // State byte 0 carries the arrested gang leaders and byte 1 the killed ones, as the checks
    // below read them back.
    b.SetStateByte(0, 1);
    b.SetStateByte(1, 2);
    pGameInfo->ActiveProfile[0]->Restart[0].SetRestartPoint(-1);
    pGameInfo->ActiveProfile[0]->Restart[1] = b;
    Game::Instance()->MissionSaveDataCheck();
    EXPECT_EQ(record.ObjectiveState(0), obj->Status);
    for (int f : {2, 4, 6}) EXPECT_FALSE(world->GetWorldMap().IsLevelFlagSet(f)) << f;
    EXPECT_EQ(-1, world->GetRestartManager()->GetCurrentRestartPoint());
    const GameStateData& d = Game::Instance()->StateData();
    EXPECT_FLOAT_EQ(61.5f, d.clock);
    EXPECT_FLOAT_EQ(42.0f, d.countdown);
    EXPECT_EQ(1, d.gangLeadersArrested);
    EXPECT_EQ(2, d.gangLeadersKilled);
    // A record from a card with a difficulty outside 0-2 and an objective
    // number outside the text table: difficulty 1, the entry skipped.
    b.SetDifficulty(9);
    b.SetObjectiveId(0, 5000);
    // Moves objective 42 from entry 0 to entry 1 with a different state. The objective then ending
    // at 3 shows that entries are matched by text number and not by position.
    b.SetObjectiveId(1, 42);
    b.SetObjectiveState(1, 3);
    pGameInfo->ActiveProfile[0]->Restart[1] = b;
    pGameInfo->Difficulty = 0;
    Game::Instance()->MissionSaveDataCheck();
    EXPECT_EQ(1, pGameInfo->Difficulty);
    EXPECT_EQ(3, obj->Status); // from the second entry
    // The record's difficulty sets its own map flag and clears the other
    // two (game flags 0-2 are the difficulties', here on level flags
    // 20-22), whatever they held before.
    world->GetWorldMap().SetGameFlagPairs({{0, 20}, {1, 21}, {2, 22}});
    for (int difficulty : {1, 0, 2, 9}) {
        b.SetDifficulty(difficulty);
        pGameInfo->ActiveProfile[0]->Restart[1] = b;
        // All three flags are set before each load, so that the two which do not belong to the
        // difficulty have to be cleared for the check to pass.
        for (int f = 0; f < 3; ++f) world->GetWorldMap().SetGameFlag(f);
        Game::Instance()->MissionSaveDataCheck();
        // A difficulty of 9 falls back to 1, so the flag expected in that round is flag 1.
        const int want = difficulty > 2 ? 1 : difficulty;
        for (int f = 0; f < 3; ++f)
            EXPECT_EQ(f == want, world->GetWorldMap().IsGameFlagSet(f)) << "difficulty " << difficulty << ", flag " << f;
    }
}

// Written word by word because ObjectiveBlock could not produce a count that disagrees with its
// list. A count larger than its block yields just the flags present, and a negative count is taken
// as 0.
TEST_F(Mission, ShortAndNegativeListsKeepWhatTheyHold) {
    tools::Bytes b;
    PutInt(b, 0x4f42);
    for (int v : {5, 1, 0, 0, 1, 1}) PutInt(b, v);
    PutInt(b, 3); // three activation flags ...
    for (int i = 0; i < 3; ++i) PutInt(b, 1);
    PutInt(b, -2); // a negative completion count
    for (int i = 0; i < 3; ++i) PutInt(b, 1);
    // Fourteen zeros fill the rest of the fixed part: a count and three thresholds for each of the
    // two remaining lists make 8 words, and the NPC group, counter, rule and three thresholds make
    // 6.
    for (int i = 0; i < 8 + 6; ++i) PutInt(b, 0);
    PutList(b, {9, 10, 11}, 8); // ... in a block of two
    const int o = Add("GenericObjective", "o", b);
    LoadMap();
    auto* obj = Make<GenericObjective>(o);
    EXPECT_EQ((std::vector<int>{9, 10}), obj->ActivateFlags);
    EXPECT_TRUE(obj->CompleteFlags.empty());
    EXPECT_EQ(0, obj->CompleteCount);
}

// ---- countdowns -----------------------------------------------------------------------

TEST_F(Mission, CounterSpeaksFromFiveDownAndTakesOneActivationAFrame) {
    const int c = Add("CountdownCounter", "c", CounterBlock(8));
    LoadMap();
    auto* counter = Make<CountdownCounter>(c);
    Frames(1);
    // Both messages wait at once. The counter takes one in the first frame (8 to 7) and the other
    // in the next (7 to 6), so neither is lost.
    Activate(counter->id);
    Activate(counter->id);
    Frames(1);
    EXPECT_EQ(7, counter->GetValue());
    Frames(1);
    EXPECT_EQ(6, counter->GetValue());
    // Six more activations bring 6 down to 0. A radio line is spoken at 5, 4, 3, 2, 1 and 0, which
    // is why six are counted afterwards.
    for (int i = 0; i < 6; ++i) {
        Activate(counter->id);
        Frames(1);
    }
    EXPECT_EQ(0, counter->GetValue());
    EXPECT_EQ(6, Count("radio line"));
    EXPECT_EQ(0, First("radio line 0") - First("counter " + std::to_string(counter->id) + ": 5") - 1);
    // At 0 a further activation must not take the value below zero.
    Activate(counter->id);
    Frames(2);
    EXPECT_EQ(0, counter->GetValue());
    // A second counter's removal leaves the live one.
    auto* other = new CountdownCounter;
    world->AddEntityToWorld(other, 0);
    other->InitialiseEntityMembers();
    other->RemoveMeFromWorld(true);
    counter->InitialiseEntityMembers();
    EXPECT_EQ(counter, CountdownCounter::GetInstance());
}

TEST_F(Mission, CounterKeepsTheLowerOfTheStoredAndPlacedCounts) {
    // Makes the record count as filled; SetUp left it at -1. The stored 5 is then below the placed
    // 8 and wins.
    info->ActiveProfile[0]->Restart[0].SetRestartPoint(2);
    info->ActiveProfile[0]->Restart[0].SetCountdownValue(5);
    const int a = Add("CountdownCounter", "a", CounterBlock(8));
    LoadMap();
    EXPECT_EQ(5, Make<CountdownCounter>(a)->GetValue());
    // 9999 is the value a record holds when the level had no counter. Being larger than the placed
    // 3, it leaves the placed count in force.
    info->ActiveProfile[0]->Restart[0].SetCountdownValue(9999);
    auto* b = new CountdownCounter;
    // This counter is made without a map record, so its start value is set by hand, before
    // InitialiseEntityMembers compares it with the stored one.
    b->CounterStart = 3;
    world->AddEntityToWorld(b, 0);
    b->InitialiseEntityMembers();
    EXPECT_EQ(3, b->GetValue());
}

TEST_F(Mission, TimerWarningsZeroAndStop) {
    // Three timers with separate roles: the first passes two warnings, the second has a warning at
    // exactly 0, and the third is started and stopped again.
    const int t = Add("CountdownTimer", "t", TimerBlock(60.0f, {30.0f, 10.0f}, true));
    const int u = Add("CountdownTimer", "u", TimerBlock(20.0f, {0.0f}, true));
    const int s = Add("CountdownTimer", "s", TimerBlock(5.0f, {}, true));
    LoadMap();
    auto* timer = Make<CountdownTimer>(t);
    auto* exact = Make<CountdownTimer>(u);
    auto* stopped = Make<CountdownTimer>(s);
    Frames(1);
    ICountdownTimerManager* hud = world->GetCountdownTimerManager();
    Activate(timer->id);
    Activate(exact->id);
    Activate(stopped->id);
    // A second activation stops a running timer. Both messages are handled before any time is
    // taken off, so it stays at 5 seconds, and the closest-to-zero search passes over it in favour
    // of the one with about 20.
    Activate(stopped->id);
    Frames(2, 0.05f);
    EXPECT_EQ(&exact->Record, hud->GetClosestToZero());
    EXPECT_EQ(1, Count(": stopped"));
    EXPECT_FLOAT_EQ(5.0f, stopped->Record.timeLeft);
    // 60 s less 35 s: warning 1 (below 30) only.
    timer->Record.timeLeft = 30.0f;
    // A frame of no length keeps the time at exactly 30. The warning must not fire on equality; it
    // needs the time to fall below, as the next frame does at 29.95.
    Frames(1, 0.0f);
    EXPECT_EQ(0, Count("warning 1"));
    Frames(1, 0.05f);
    EXPECT_EQ(1, Count("warning 1"));
    // A large step past 10 and 0: warning 2, then the zero event, in order.
    timer->Record.timeLeft = 10.01f;
    // Chosen so that one step of 0.05 brings this timer to exactly 0, while the other goes from
    // 10.01 to 9.96.
    exact->Record.timeLeft = 0.05f;
    Frames(1, 0.05f);
    EXPECT_EQ(1, Count("warning 2"));
    // Landing exactly on 0 runs the zero event and no warning at 0.
    EXPECT_EQ(1, Count("timer " + std::to_string(exact->id) + ": time up"));
    EXPECT_EQ(0, Count("timer " + std::to_string(exact->id) + ": warning"));
    EXPECT_EQ(&timer->Record, hud->GetClosestToZero());
    // One step carries it past 0, so its time runs out as well. With the third timer stopped,
    // nothing is left running and the search returns null.
    timer->Record.timeLeft = 0.01f;
    Frames(1, 0.05f);
    EXPECT_LT(First("timer " + std::to_string(timer->id) + ": warning 2"),
              First("timer " + std::to_string(timer->id) + ": time up"));
    EXPECT_EQ(nullptr, hud->GetClosestToZero());
}

// ---- points ---------------------------------------------------------------------------

TEST_F(Mission, CheckpointsStoreOnceAndTheLowestStarts) {
    const int two = Add("RestartPoint", "two", RestartBlock(2));
    const int five = Add("RestartPoint", "five", RestartBlock(5));
    LoadMap();
    auto* p2 = Make<RestartPoint>(two);
    auto* p5 = Make<RestartPoint>(five);
    Frames(1);
    EXPECT_EQ(1, Count("checkpoint 2: the level starts here"));
    // The higher point is activated first and stored. Activating point 2 afterwards must not write
    // a second record over it, so the restart point stays 5.
    Activate(p5->id);
    Frames(1);
    Activate(p2->id);
    Frames(1);
    EXPECT_EQ(1, Count("record stored"));
    EXPECT_EQ(5, info->ActiveProfile[0]->Restart[0].RestartPoint());
    // This map has no countdown counter, and 9999 is stored in its place.
    EXPECT_EQ(9999, info->ActiveProfile[0]->Restart[0].CountdownValue());
    std::vector<std::uint32_t> n = Notices();
    EXPECT_EQ(1, std::count(n.begin(), n.end(), RestartPoint::kTextActivated));
}

TEST_F(Mission, TeleportFiresOnceOnEitherFlag) {
    tools::Bytes b;
    PutInt(b, 0x5450);
    PutInt(b, 0);
    PutInt(b, 2);
    PutList(b, {10, 11});
    // The place of the entity itself is the destination of the teleport. The block holds the
    // player slot, the number of flags and the flags.
    const int t = Add("PlayerTeleport", "t", b, {500, 0, 700});
    tools::Bytes empty;
    PutInt(empty, 0x5450);
    // Slot 3 stays empty, since the one player made below gets slot 0. This teleport has to note
    // the missing player and move nobody.
    PutInt(empty, 3);
    PutInt(empty, 1);
    PutList(empty, {12});
    const int e = Add("PlayerTeleport", "e", empty, {9, 9, 9});
    LoadMap();
    TestPlayer* player = NewPlayer({0, 0, 0});
    Make<PlayerTeleport>(t);
    Make<PlayerTeleport>(e);
    Frames(2);
    EXPECT_EQ(0, Count("teleport"));
    // Flag 11 is the second of the two listed, and one of them is enough.
    SetFlag(11);
    SetFlag(12);
    Frames(2);
    ExpectVec({500, 0, 700}, player->matrix.row[3].Xyz());
    EXPECT_EQ(1, Count("flag 11 moves player"));
    EXPECT_EQ(1, Count("no player in slot 3"));
    // Puts the player back and sets the other flag. The teleport has already fired, so the player
    // must stay at the origin.
    player->matrix.row[3] = {0, 0, 0, 1};
    SetFlag(10);
    Frames(2);
    ExpectVec({0, 0, 0}, player->matrix.row[3].Xyz());
}

TEST_F(Mission, SpawnPointsJoinTheirGroups) {
    auto block = [](int type, int team) {
        tools::Bytes b;
        PutInt(b, 0x5350);
        PutInt(b, type);
        PutInt(b, team);
        return b;
    };
    // Both points have team 1 and differ in type, so it is the type that chooses the group: 2
    // joins SPAWN_POINT and 7 joins STF_BLUE_SPAWN.
    const int plain = Add("PlayerSpawnPoint", "plain", block(2, 1));
    const int blue = Add("PlayerSpawnPoint", "blue", block(7, 1));
    LoadMap();
    auto* p = Make<PlayerSpawnPoint>(plain);
    auto* b = Make<PlayerSpawnPoint>(blue);
    EXPECT_EQ(p->id, world->WORLDFind(-1, "SPAWN_POINT", 1));
    EXPECT_EQ(b->id, world->WORLDFind(-1, "STF_BLUE_SPAWN", 1));
    EXPECT_EQ(-1, world->WORLDFind(-1, "STF_RED_SPAWN", 1));
    EXPECT_TRUE(b->flagsA & ENTITY_INVISIBLE);
}

// ---- scripts and machinery ------------------------------------------------------------

TEST_F(Mission, ScriptWithoutEventHidesAndDialogueLeaves) {
    tools::Bytes none;
    PutInt(none, 0x4553);
    PutEffect(none, -1);
    const int s = Add("EnvScriptPlay", "s", none);
    const int d = Add("SniperAgentDialogue", "d", {});
    LoadMap();
    auto* script = Make<EnvScriptPlay>(s);
    auto* dialogue = Make<SniperAgentDialogue>(d);
    // The dialogue entity leaves the world during the frames below, so its id is kept and the
    // pointer is not used after that.
    const int dialogueId = dialogue->id;
    Frames(2);
    EXPECT_TRUE(script->flagsA & ENTITY_INVISIBLE);
    EXPECT_FALSE(script->flagsA & ENTITY_SCRIPT_RUNNING);
    EXPECT_EQ(nullptr, world->GetEntityFromWorld(dialogueId));
}

TEST_F(Mission, CopterTakesActivationsWaitingInItsMailbox) {
    tools::Bytes b;
    PutInt(b, 0x4348);
    PutFloat(b, 100);
    PutFloat(b, 2000);
    const int c = Add("BankHeistCopter", "c", b);
    LoadMap();
    auto* copter = Make<BankHeistCopter>(c);
    Frames(5, 0.05f);
    ASSERT_EQ(1, copter->copterState);
    // By now 50 frames of 0.05 s have run, and 2.5 s bring the copter from its approach (state 1)
    // to its first hold (state 2). From a hold, one activation takes it two states further: 2 to
    // 4, 4 to 6, and so on up to 10.
    Frames(45, 0.05f);
    ASSERT_EQ(2, copter->copterState);
    // Two in one frame: the second is taken on entering pattern 2's hold,
    // so the copter flies on to the third.
    Activate(copter->id);
    Activate(copter->id);
    Frames(100, 0.05f);
    EXPECT_EQ(6, copter->copterState);
    // Count also finds the name inside the longer "MoveToSecondHoldingPattern", so those matches
    // are subtracted to leave the entries of the hold itself.
    EXPECT_EQ(1, Count("SecondHoldingPattern") - Count("MoveToSecondHoldingPattern"));
    Activate(copter->id);
    Frames(100, 0.05f);
    EXPECT_EQ(8, copter->copterState);
    // The last one sends it away.
    Activate(copter->id);
    Frames(200, 0.05f);
    EXPECT_EQ(10, copter->copterState);
}

TEST_F(Mission, CranesCooldownAndTheDocksCollision) {
    const int w = Add("CoopWarehouseCrane", "w", {});
    const int d = Add("DocksCrane", "d", {});
    LoadMap();
    auto* warehouse = Make<CoopWarehouseCrane>(w);
    auto* docks = Make<DocksCrane>(d);
    Frames(2, 0.05f);
    Activate(warehouse->id);
    // The second activation comes 3 s after the first, within the cooldown, and must start no
    // move. The third comes 8 s later, 11 s after the first, and is accepted.
    Frames(60, 0.05f); // 3 s
    Activate(warehouse->id);
    Frames(160, 0.05f);
    EXPECT_EQ(1, warehouse->moves);
    Activate(warehouse->id);
    Frames(60, 0.05f);
    EXPECT_EQ(2, warehouse->moves);
    EXPECT_EQ(0, warehouse->CraneAtForward == 1 ? 1 : 0);
    // The docks crane is started by a trigger message, not by an activation. Its collision is
    // still in place after 271 frames (13.55 s) and gone after 273 (13.65 s), which brackets the
    // moment of the drop.
    world->WORLDSendMessage(-1, MSG_TRIGGER, docks->id, {0, 0, 0}, -1, nullptr);
    Frames(271, 0.05f);
    EXPECT_FALSE(docks->collisionDropped);
    Frames(2, 0.05f);
    EXPECT_TRUE(docks->collisionDropped);
}

// ---- hazards --------------------------------------------------------------------------

TEST_F(Mission, GasOnlyInItsLevelAndNeverAtTheRadius) {
    // Three leaks far enough apart not to overlap: one that runs from the start for 5 s, one that
    // waits for an activation and runs for 2 s, and one that is not continuous and lasts 1 s.
    const int a = Add("GasLeak", "a", GasBlock(0, 1, 100, 1, 5), {0, 0, 0});
    const int b = Add("GasLeak", "b", GasBlock(1, 1, 100, 1, 2), {1000, 0, 0});
    const int c = Add("GasLeak", "c", GasBlock(0, 0, 100, 0, 1), {2000, 0, 0});
    LoadMap();
    world->KeepLevelName("1-01");
    auto* on = Make<GasLeak>(a);
    auto* triggered = Make<GasLeak>(b);
    // The id is kept instead of the pointer, because this leak removes itself before the test
    // ends.
    const int oneShot = Make<GasLeak>(c)->id;
    Frames(4, 0.1f);
    GasLeakManager* m = GasLeakManager::GetFromWorld(world.get());
    ASSERT_NE(nullptr, m);
    // All three leaks register with one shared manager, and the trace must show it being created
    // once.
    EXPECT_EQ(3u, m->Leaks.size());
    EXPECT_EQ(1, Count("the level's manager"));
    // The leaks fall until their gravity is switched off: points are taken
    // from where they stand.
    const MathLib::Vec3f at = on->matrix.row[3].Xyz(), at2 = triggered->matrix.row[3].Xyz();
    const MathLib::Vec3f near = at + MathLib::Vec3f{10, 0, 0}, edge = at + MathLib::Vec3f{100, 0, 0};
    const MathLib::Vec3f near2 = at2 + MathLib::Vec3f{10, 0, 0};
    // The point lies 10 units from a running leak, yet in level "1-01" there is no gas. The same
    // point counts as gas as soon as the level name is "7-02".
    EXPECT_FALSE(m->IsInGas(near));
    world->KeepLevelName("7-02");
    EXPECT_TRUE(m->IsInGas(near));
    // The edge point lies exactly 100 units away, equal to the radius, and so counts as outside.
    EXPECT_FALSE(m->IsInGas(edge));
    EXPECT_FALSE(m->IsInGas(near2));
    EXPECT_EQ(1, on->clouds);
    Activate(triggered->id);
    Frames(1, 0.1f);
    EXPECT_EQ(1, triggered->clouds);
    EXPECT_TRUE(m->IsInGas(near2));
    // 2.5 s is longer than the 2 s of the triggered leak, so its gas is gone. The first leak has
    // run for about 3 of its 5 s and still has gas.
    Frames(25, 0.1f);
    EXPECT_FALSE(m->IsInGas(near2));
    EXPECT_TRUE(m->IsInGas(near));
    EXPECT_EQ(nullptr, world->GetEntityFromWorld(oneShot));
    world->KeepLevelName(nullptr);
}

TEST_F(Mission, FuseBoxWithoutItsBoneStillSparks) {
    tools::Bytes b;
    PutInt(b, 0x4642);
    PutEffect(b, -1);
    const int f = Add("FuseBox", "f", b);
    LoadMap();
    auto* box = Make<FuseBox>(f);
    Frames(2);
    // Sets the hit bit by hand in place of a real collision; the box reacts to it in the next
    // frames.
    box->collisionStatus |= COLLSTAT_HIT_BY_ENTITY;
    Frames(2);
    EXPECT_EQ(1, Count("fuse box"));
    EXPECT_EQ(2, Count("particles"));
}

// ---- the dish -------------------------------------------------------------------------

TEST_F(Mission, DishArmsWhenTheTurnEndsAndBlowsThreeSecondsLater) {
    tools::Bytes b = OperatableBlock();
    PutInt(b, 0x4453);
    PutInt(b, -1);
    PutInt(b, -1);
    const int d = Add("SatelliteDish", "d", b);
    LoadMap();
    auto* dish = Make<SatelliteDish>(d);
    Keeper* asker = NewKeeper();
    Frames(2, 0.05f);
    // Asks the dish what it offers and returns the time and action from its reply. Old messages
    // are cleared first so that the reply found is the new one. The supplement is read in
    // sequence, so the three unused integers have to be read before the time and the action.
    auto enquire = [&] {
        asker->ClearMyMessagesOfType(0);
        dish->EnquireMethod(asker->id);
        float time = 0;
        int action = 0, ignored = 0;
        EXPECT_TRUE(asker->LookForMessage(0x800040));
        asker->ReadMessageID(ignored);
        EXPECT_EQ(6, ignored);
        packet* p = nullptr;
        asker->ReadMessageSupplement(&p);
        for (int i = 0; i < 3; ++i) asker->ReadSupplementINT(ignored);
        asker->ReadSupplementFLOAT(time);
        asker->ReadSupplementINT(action);
        return std::make_pair(time, action);
    };
    // Before it is used the dish offers action 1, taking 3 s. Once operated it offers action 3,
    // taking 2 s.
    EXPECT_EQ(std::make_pair(3.0f, 1), enquire());
    dish->OperateMethod(asker->id);
    EXPECT_EQ(std::make_pair(2.0f, 3), enquire());
    dish->OperateMethod(asker->id); // the charge before the turn has ended
    Frames(1, 0.05f);
    EXPECT_EQ(SatelliteDish::DISH_TURNED, dish->DishState);
    // Two seconds are enough for the turn to end, and the state then goes from turned to armed.
    Frames(40, 0.05f);
    EXPECT_EQ(SatelliteDish::DISH_ARMED, dish->DishState);
    dish->OperateMethod(asker->id);
    // Counted from the last call, the dish is still armed after 59 frames (2.95 s) and has
    // collapsed after 61 (3.05 s). Over both charge calls the trace must show one placement.
    Frames(59, 0.05f);
    EXPECT_EQ(SatelliteDish::DISH_ARMED, dish->DishState);
    Frames(2, 0.05f);
    EXPECT_EQ(SatelliteDish::DISH_COLLAPSED, dish->DishState);
    EXPECT_EQ(1, Count("placed"));
}

// ---- the props ------------------------------------------------------------------------

void SetMissionGrenades(ENTITYVEXAPlayer* player, int type, int count) {
    player->Inventory.GetGrenades().SetType(type);
    player->Inventory.GetGrenades().SetCount(count);
}

// The box holds grenades of type 2 and comes back 20 s after it is taken. A player may take it
// when carrying the same type with room left, or when carrying none.
TEST_F(Mission, GrenadeBoxRulesAndRespawn) {
    tools::Bytes b;
    PutInt(b, 0x4750);
    PutFloat(b, 100);
    PutInt(b, 2);
    PutFloat(b, 20);
    const int g = Add("DM_GrenadePickup", "g", b);
    LoadMap();
    auto* box = Make<DM_GrenadePickup>(g);
    TestPlayer* other = NewPlayer({10, 0, 0});
    TestPlayer* taker = NewPlayer({20, 0, 0});
    // The nearer player carries one grenade of another type and must be passed over. The farther
    // one has two of the box's type and goes up to three.
    SetMissionGrenades(other, 1, 1);
    SetMissionGrenades(taker, 2, 2);
    Frames(1);
    EXPECT_TRUE(box->flagsA & ENTITY_INVISIBLE);
    DeathMatchGame::EnableGrenadePickups();
    Frames(1);
    EXPECT_EQ(3, taker->Inventory.GetGrenades().GetCount());
    EXPECT_EQ(1, other->Inventory.GetGrenades().GetCount());
    EXPECT_TRUE(box->flagsA & ENTITY_INVISIBLE);
    // With no grenades left, this player's old type no longer stands in the way. The next pickup
    // gives three and changes the type to 2.
    SetMissionGrenades(other, 1, 0);
    // 199 frames of 0.1 s are 19.9 s, so the box is still hidden; the next frame completes the 20
    // s.
    Frames(199, 0.1f);
    EXPECT_TRUE(box->flagsA & ENTITY_INVISIBLE);
    Frames(1, 0.1f);
    EXPECT_FALSE(box->flagsA & ENTITY_INVISIBLE);
    Frames(1, 0.1f);
    EXPECT_EQ(3, other->Inventory.GetGrenades().GetCount());
    EXPECT_EQ(2, other->Inventory.GetGrenades().GetType());
}

TEST_F(Mission, HealthStationHealsAndReportsFull) {
    const int h = Add("DM_HealthPoint", "h", OperatableBlock());
    LoadMap();
    auto* station = Make<DM_HealthPoint>(h);
    TestPlayer* player = NewPlayer({0, 0, 0});
    // The player's own ceiling, as its records give it in a level.
    player->AgentRecords[AGENT_LEADER].HealthMax = PlayerMaxHealth();
    player->SetHealth(500.0f);
    Frames(1);
    // The enquiry comes before the activation, and with the health already at its ceiling the
    // station must report that and heal nothing.
    station->EnquireMethod(player->id);
    Activate(station->id);
    Frames(3, 0.1f);
    EXPECT_EQ(1, Count("already full"));
    player->SetHealth(100.0f);
    Frames(10, 0.1f);
    // Nine frames at 50 points a second give 100 + 9 * 5 = 145. The wide tolerance of 50 allows
    // for a few frames more or less of healing.
    EXPECT_NEAR(100.0f + 9 * 50.0f * 0.1f * 10.0f / 10.0f, player->MyHealth(), 50.0f);
    // The missing 400 points need 8 s at that rate, so 10 more seconds are ample, and the health
    // must stop at exactly 500.
    Frames(100, 0.1f);
    EXPECT_FLOAT_EQ(500.0f, player->MyHealth());
    EXPECT_EQ(1, Count(" 1 full"));
    world->WORLDSendMessage(player->id, DM_HealthPoint::kOperateHold, station->id, {0, 0, 0}, player->id, nullptr);
    Frames(2);
    EXPECT_EQ(1, Count("let go"));
}

TEST_F(Mission, FlagCaptureWritesTheLineAndTurnsToTheTeam) {
    tools::Bytes b = OperatableBlock();
    PutInt(b, 0x4653);
    PutFloat(b, 2);
    PutInt(b, 2);
    PutInt(b, 44);
    const int f = Add("STF_Flag", "f", b);
    LoadMap();
    auto* flag = Make<STF_Flag>(f);
    TestPlayer* player = NewPlayer({0, 0, 0});
    // The team is looked up by player slot; the player made above has slot 0.
    info->PlayerTeam[0] = 1;
    info->ActiveProfile[0]->SetName("ANNA");
    Frames(1);
    EXPECT_TRUE(flag->flagsA & ENTITY_INVISIBLE);
    // Returns the number of flags shown, one here. Until this call the flag is invisible.
    EXPECT_EQ(1, SecureTheFlagGame::ShowFlags());
    EXPECT_FALSE(flag->flagsA & ENTITY_INVISIBLE);
    EXPECT_TRUE(flag->IsOperable());
    flag->OperateMethod(player->id);
    EXPECT_EQ(1, flag->OwnerTeam);
    EXPECT_EQ(1, Count("for team 1"));
    // Without a light (no renderer here) the flag always reloads its model.
    flag->OperateMethod(player->id);
    EXPECT_EQ(2, Count("for team 1"));
    // An index outside the table adds no name; the line is bounded.
    char16_t line[STF_Flag::kMessageChars];
    // The line starts with the name from profile 0, so its first character is the A of ANNA.
    flag->WriteCaptureLine(line, 0);
    EXPECT_EQ(u'A', line[0]);
    // A profile name without its zero ends at the name's field.
    std::memset(info->ActiveProfile[0]->Bytes() + SaveOffset::Name, 'Q', 64);
    flag->WriteCaptureLine(line, 0);
    const std::u16string written(line);
    EXPECT_EQ(std::u16string(9, u'Q'), written.substr(0, written.find_first_not_of(u'Q'))) << written.size();
    // -5 is no player's id, so the call must leave the flag with team 1.
    flag->OperateMethod(-5);
    EXPECT_EQ(1, flag->OwnerTeam);
}

// ---- the cutscene ---------------------------------------------------------------------

TEST_F(Mission, PlaceholderCutsceneTimeline) {
    tools::Bytes b;
    PutInt(b, 0x4353);
    PutInt(b, -1);
    PutEffect(b, -1);
    PutEffect(b, -1);
    PutInt(b, 1);
    PutInt(b, 0);
    PutInt(b, 1);
    PutInt(b, 1);
    const int c = Add("OperatableCutscene", "c", b);
    LoadMap();
    auto* cutscene = Make<OperatableCutscene>(c);
    // The cutscene removes itself at the end, so the last checks look it up by id.
    const int id = cutscene->id;
    EXPECT_EQ(cutscene, ENTITYVEXACutscene::GetCurrent());
    Frames(2, 0.05f);
    Activate(id);
    Frames(1, 0.05f);
    EXPECT_EQ(ENTITYVEXACutscene::PHASE_FADING_OUT, cutscene->CutscenePhase);
    // 21 frames are 1.05 s, enough for the fade-out to end and playback to begin, with the world
    // marked as being in a cutscene.
    Frames(21, 0.05f);
    EXPECT_EQ(ENTITYVEXACutscene::PHASE_PLAYING, cutscene->CutscenePhase);
    EXPECT_TRUE(world->flags & WORLD_FLAG_CUTSCENE);
    Activate(id); // ignored while it plays
    // Five seconds see the scene through, which clears the world flag. A few more frames let the
    // entity leave the world and give up its place as the current cutscene.
    Frames(100, 0.05f);
    EXPECT_FALSE(world->flags & WORLD_FLAG_CUTSCENE);
    Frames(3, 0.05f);
    EXPECT_EQ(nullptr, world->GetEntityFromWorld(id));
    EXPECT_EQ(nullptr, ENTITYVEXACutscene::GetCurrent());
    EXPECT_EQ(1, Count("finished"));
}

} // namespace
