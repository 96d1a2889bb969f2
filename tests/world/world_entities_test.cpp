/*
 * Drives the world's entity table with small entities that log their turns, covering ids, run
 * order, removal, dependencies, groups and map records, and then a full world from level start to
 * quit. Most tests share a fixture that adds entities, lets RunEntities fill a global log and
 * compares that log with the expected order. An entity belongs to the world once it is added, and
 * a refused one stays with the caller. Tests that spawn, or create from map records, must register
 * a factory first, and they find its class by name. The log, print hook and factory list are
 * global, so they are reset around each fixture test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Components/EntityLibs/EntityFactory"
#include "Components/EntityLibs/StratStd"
#include "core/DbgPrint.h"
#include "world/PersistData.h"
#include "world/World.h"

namespace {

std::vector<std::string> gRuns;

// The name has a default because the factory makes entities without arguments. Spawned ones
// therefore log an empty string.
struct Logged : Entity {
    std::string name;
    explicit Logged(std::string n = "") : name(std::move(n)) {}
    void Run() override { gRuns.push_back(name); }
    void UpdatePosition() override { gRuns.push_back(name + ".move"); }
    void PollWorldMessage() override { gRuns.push_back(name + ".mail"); }
};

// The world asks for its mode through this virtual call, so a test can switch modes by setting a
// plain field, without a full game world.
struct FlagWorld : WorldEntities {
    unsigned int flags = 0;
    unsigned int EntityWorldFlags() const override { return flags; }
};

struct WorldTable : ::testing::Test {
    FlagWorld world;
    std::vector<std::string> prints;
    void SetUp() override {
        gRuns.clear();
        GamePrint::SetCaptureHook([this](const std::string& s) { prints.push_back(s); });
    }
    void TearDown() override {
        // The hook holds a pointer to this fixture and must be gone before the fixture is.
        GamePrint::SetCaptureHook(nullptr);
        theEntityList.Clear();
    }
    Logged* Add(const std::string& name) {
        auto* e = new Logged(name);
        world.AddEntityToWorld(e, 0);
        return e;
    }
};

TEST_F(WorldTable, IdsTakeFreeSlotsAndAreNotReused) {
    Logged* a = Add("a");
    Logged* b = Add("b");
    EXPECT_EQ(a->id, 0);
    EXPECT_EQ(b->id, 1);
    EXPECT_TRUE(a->flagsA & ENTITY_IN_WORLD);
    EXPECT_EQ(world.AddEntityToWorld(a, 0), -1); // already in a world
    EXPECT_EQ(world.GetEntityFromWorld(1), b);
    // The slot is the id modulo 1024, so 1025 leads to slot 1, where b lives. The full id is
    // compared as well, and 1025 is not 1.
    EXPECT_EQ(world.GetEntityFromWorld(1 + 1024), nullptr); // same slot, other id
    EXPECT_EQ(world.GetEntityFromWorld(-1), nullptr);
    EXPECT_EQ(world.GetEntityFromWorld(-2), nullptr);

    world.WORLDRemoveEntityFromWorld(a->id);
    EXPECT_EQ(world.GetEntityFromWorld(0), nullptr);
    Logged* c = Add("c");
    EXPECT_EQ(c->id, 2);
    // Fill the table: ids go on counting and wrap into free slots.
    for (int i = 0; i < 1022; ++i) Add("x");
    EXPECT_EQ(static_cast<Logged*>(world.GetEntityFromWorld(1024))->name, "x"); // slot 0, freed by a
    auto* extra = new Logged("full");
    EXPECT_EQ(world.AddEntityToWorld(extra, 0), -1);
    // The world did not take this entity, so the test still owns it and deletes it.
    delete extra;

    static EntityFactoryOf<Logged> factory("WorldLogged", "Entity", 0, 0);
    theEntityList.AddFactoryList([] { return 1; }, [](int) -> EntityFactory* { return &factory; });
    // A spawn reads its parameters from the spawn block, so the block is set up before the call
    // and deleted after it.
    ASSERT_TRUE(Entity::SetUpSpawnBlock(0, SPAWN_PARENT_MATRIX, 0));
    EXPECT_EQ(b->SpawnEntity(EntityClassIDFromName("WorldLogged"), SPAWN_PARENT_MATRIX), -1);
    Entity::DeleteSpawnBlock();
    int warnings = 0;
    for (const auto& p : prints) warnings += p == "WARNING: Ran out of entities!\n";
    // Two entities were refused, the one added directly and the spawned one, but there is just one
    // warning.
    EXPECT_EQ(warnings, 1);
}

TEST_F(WorldTable, RunRulesFollowTheFlagWords) {
    Logged* plain = Add("plain");
    Logged* frozen = Add("frozen");
    Logged* leaving = Add("leaving");
    Logged* restricted = Add("restricted");
    frozen->flagsB |= ENTITYB_FROZEN;
    restricted->flagsB |= ENTITYB_RUNS_WHEN_RESTRICTED;
    plain->flagsB = 0; // does not run in cutscenes
    // The id is copied because the entity is destroyed during the run and can't be asked for it
    // afterwards.
    int leavingId = leaving->id;
    EXPECT_TRUE(Entity::RemoveEntityFromWorld(leavingId));
    EXPECT_TRUE(Entity::RemoveEntityFromWorld(leavingId)); // again: still one removal
    // The frame is three passes over the entities: first the runs, then the moves, then the mail.
    // The entity that is leaving takes part in none of them.
    world.RunEntities();
    // Newest first; a frozen entity neither runs nor has its sound updated,
    // but it still moves and reads its mail.
    EXPECT_EQ(gRuns, (std::vector<std::string>{"restricted", "plain", "restricted.move", "frozen.move", "plain.move",
                                               "restricted.mail", "frozen.mail", "plain.mail"}));
    EXPECT_EQ(world.GetEntityFromWorld(leavingId), nullptr);
    // Asking again succeeded while the removal was still pending, but fails now that the entity is
    // gone.
    EXPECT_FALSE(Entity::RemoveEntityFromWorld(leavingId));

    gRuns.clear();
    world.flags = WorldEntities::kFlagCutscene;
    world.RunEntities();
    // A cutscene shuts plain out of all three passes. The frozen entity keeps its default cutscene
    // bit, so it still moves and reads mail.
    EXPECT_EQ(gRuns, (std::vector<std::string>{"restricted", "restricted.move", "frozen.move", "restricted.mail",
                                               "frozen.mail"}));
    EXPECT_FALSE(world.WORLDSendMessage(0, 4, plain->id, {}, 0, nullptr)); // no mail during a cutscene
    gRuns.clear();
    // This replaces the cutscene flag. Restriction touches just the run pass: plain does not run,
    // but moves and reads mail again.
    world.flags = WorldEntities::kFlagRestrictedRun;
    world.RunEntities();
    EXPECT_EQ(gRuns, (std::vector<std::string>{"restricted", "restricted.move", "frozen.move", "plain.move",
                                               "restricted.mail", "frozen.mail", "plain.mail"}));
}

// Logs its own name before it spawns, so the parent stands ahead of the child in the log. Clearing
// childClass limits it to one child, and the spawn block is deleted on every run, whether or not
// one was set up.
struct Spawner : Logged {
    using Logged::Logged;
    int childClass = 0;
    void Run() override {
        Logged::Run();
        if (childClass && Entity::SetUpSpawnBlock(0, SPAWN_PARENT_MATRIX, 0)) {
            SpawnEntityAfterMe(childClass, SPAWN_PARENT_MATRIX);
            childClass = 0;
        }
        Entity::DeleteSpawnBlock();
    }
};

TEST_F(WorldTable, SpawnAfterParentRunsInTheSameFrame) {
    static EntityFactoryOf<Logged> factory("WorldChild", "Entity", 0, 0);
    theEntityList.AddFactoryList([] { return 1; }, [](int) -> EntityFactory* { return &factory; });
    Add("last");
    auto* s = new Spawner("spawner");
    world.AddEntityToWorld(s, 0);
    s->childClass = EntityClassIDFromName("WorldChild");
    // The child is placed directly behind the running parent, so the current pass meets it next. A
    // normal add puts the newest entity in front, where this pass has already been.
    world.RunEntities();
    EXPECT_EQ(gRuns[0], "spawner");
    EXPECT_EQ(gRuns[1], ""); // the child, right after its parent
    EXPECT_EQ(gRuns[2], "last");
}

TEST_F(WorldTable, DeletionWaitsForDependants) {
    Logged* router = Add("router");
    Logged* user = Add("user");
    int routerId = router->id;
    world.WORLDAddToWorldGroup(routerId, "LEVELROUTER");
    // Finding the router also makes the user depend on it, which is what holds up the deletion
    // below. The group has one member, so the indexes 1 and 7 find nothing.
    EXPECT_EQ(world.WORLDRouterAcquisition(user->id, 0), routerId);
    EXPECT_EQ(world.WORLDRouterAcquisition(user->id, 1), -1);
    EXPECT_EQ(world.WORLDRouterAcquisition(user->id, 7), -1);
    world.WORLDRemoveEntityFromWorld(routerId);
    world.RunEntities();
    EXPECT_TRUE(router->flagsA & ENTITY_REMOVED); // still allocated: the user depends on it
    // While it waits for its dependents, the router counts as removed and no longer as alive,
    // although its memory is still valid.
    EXPECT_TRUE(Entity::IsDependeeRemoved(routerId));
    EXPECT_FALSE(Entity::IsEntityAlive(routerId));
    world.WORLDBreakDependency(user->id, routerId);
    // This run destroys the router, so the pointer must not be used from here on. The group itself
    // stays, without members.
    world.RunEntities();
    EXPECT_EQ(world.FindGroup("LEVELROUTER")->Members().size(), 0u); // destroyed entities leave their groups
}

TEST_F(WorldTable, GroupsFindTheirFirstMember) {
    Logged* hidden = Add("hidden");
    Logged* shown = Add("shown");
    hidden->flagsA |= ENTITY_SKIP_IN_GROUP_SEARCH;
    world.WORLDAddToWorldGroup(hidden->id, "PLAYER");
    world.WORLDAddToWorldGroup(shown->id, "PLAYER");
    EXPECT_EQ(world.WORLDFind(0, "PLAYER"), shown->id);
    EXPECT_EQ(world.WORLDFind(0, "PLAYER", 1), hidden->id);
    EXPECT_EQ(world.WORLDFind(0, "TECHAGENT"), -1);
    EXPECT_EQ(world.GetWorldGroups()->Search("TECHAGENT"), nullptr);
    ASSERT_NE(world.GetWorldGroups()->Search("PLAYER"), nullptr);
    // The successful search just before left its node in lastplaced, so no other search may come
    // between the two. Members are kept in the order they joined.
    EXPECT_EQ(tnode::lastplaced->Members().front(), hidden);
    world.WORLDRemoveFromWorldGroup(shown->id, "PLAYER");
    // The hidden entity is still a member, but a default search skips it and so finds nothing.
    EXPECT_EQ(world.WORLDFind(0, "PLAYER"), -1);
}

TEST_F(WorldTable, MapRecordsCreateAndRememberDeletion) {
    static EntityFactoryOf<Logged> factory("MapThing", "Entity", 3, 0);
    theEntityList.AddFactoryList([] { return 1; }, [](int) -> EntityFactory* { return &factory; });
    PersistData records[3];
    for (auto& r : records) r.classId = EntityClassIDFromName("MapThing");
    records[1].secondModelName = "second";
    records[2].classId = 0x1234; // no factory: nothing is created
    records[0].matrix.row[3] = MathLib::Vec4f{1, 2, 3, 1};
    WorldMap& map = world.GetWorldMap();
    // The map gets pointers to the records, so they have to stay alive while it uses them.
    map.SetRecords({&records[0], &records[1], &records[2]});
    // The look-ups tell two empty states apart: -1 for a record with no entity yet, and -2 for one
    // whose entity was deleted.
    EXPECT_EQ(map.VerifyEntityInstantiated(0), -1);
    map.CreateWorldEntity(0);
    int id = world.WORLDFindInstantiatedMember(0);
    ASSERT_GE(id, 0);
    Entity* e = world.GetEntityFromWorld(id);
    EXPECT_EQ(e->mapIndex, 0);
    EXPECT_EQ(e->parentId, -1);
    EXPECT_EQ(e->flagsA, ENTITY_IN_WORLD | ENTITY_FROM_MAP);
    EXPECT_EQ(e->matrix.row[3].z, 3.0f);
    // Creates the entities still missing. Record 1 gets one, while record 2 has a class without a
    // factory and stays at -1.
    map.SynchronizeEntitiesByState(true);
    Entity* second = world.GetEntityFromWorld(map.VerifyEntityInstantiated(1));
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(second->flagsA & ENTITY_MAP_MODEL); // only a second model named
    EXPECT_EQ(map.VerifyEntityInstantiated(2), -1);

    Entity::RemoveEntityFromWorld(id);
    world.RunEntities();
    EXPECT_EQ(world.WORLDFindInstantiatedMember(0), -2);
    map.CreateWorldEntity(0); // a deleted map entity is not made again
    EXPECT_EQ(world.WORLDFindInstantiatedMember(0), -2);
    EXPECT_EQ(map.GetMapEntity(5), nullptr);
}

// A reset creates map entities again from the same records: every creation
// reads the instance data from its start.
struct MapReader : Entity {
    int value = -1;
    void FromMap(PersistData* record, int mapIndex) override {
        Entity::FromMap(record, mapIndex);
        record->ReadIntData(&value);
    }
};

TEST_F(WorldTable, MapEntitiesMadeAgainReadTheirRecordFromTheStart) {
    static EntityFactoryOf<MapReader> factory("MapReader", "Entity", 3, 0);
    theEntityList.AddFactoryList([] { return 1; }, [](int) -> EntityFactory* { return &factory; });
    const unsigned char data[] = {7, 0, 0, 0};
    PersistData record;
    record.classId = EntityClassIDFromName("MapReader");
    record.instanceData = data;
    record.instanceDataLength = sizeof data;
    WorldMap& map = world.GetWorldMap();
    for (int round = 0; round < 2; ++round) {
        // Setting the records again makes the map forget that this one was already created. If
        // reading went on where the first round stopped, it would be past the four bytes and give
        // 0 instead of 7.
        map.SetRecords({&record}); // the level's map entities start again
        map.CreateWorldEntity(0);
        auto* e = static_cast<MapReader*>(world.GetEntityFromWorld(map.VerifyEntityInstantiated(0)));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->value, 7) << "round " << round;
    }
}

TEST_F(WorldTable, PersistDataReadersStayInsideTheInstanceData) {
    const unsigned char data[] = {1, 0, 0, 0, 0, 0, 0x80, 0x3f, 0, 0, 0, 0x40, 0, 0, 0x40, 0x40, 0, 0, 0x80, 0x40};
    PersistData r;
    r.instanceData = data;
    r.instanceDataLength = sizeof data;
    int header = 0;
    float f = 0, v[3] = {};
    EXPECT_TRUE(r.ReadHeader(&header));
    EXPECT_TRUE(r.ReadFloatData(&f));
    EXPECT_TRUE(r.ReadVectorData(v));
    EXPECT_EQ(header, 1);
    EXPECT_EQ(f, 1.0f);
    EXPECT_EQ(v[2], 4.0f);
    int more = 9;
    // The header, the float and the vector take 4 + 4 + 12 = 20 bytes, which is all there is. A
    // failed read sets its output to 0 and leaves the cursor at 20.
    EXPECT_FALSE(r.ReadIntData(&more));
    EXPECT_EQ(more, 0);
    EXPECT_EQ(r.InstanceDataCursor(), 20);

    r.flagEvents.resize(2);
    r.flagEvents[0].priority = 2;
    r.flagEvents[0].done = 1;
    r.flagEvents[1].repeatable = 1;
    r.flagEvents[1].done = 1;
    r.flagEvents[1].conditions = {{4, 1}, {5, 0}};
    EXPECT_FALSE(r.FlagEventStillValid(0, -1)); // done and not repeatable
    // Event 1 has the default priority of 0, which is below 3. With -1 it passes, and being
    // repeatable outweighs being done.
    EXPECT_FALSE(r.FlagEventStillValid(1, 3));  // priority below
    EXPECT_TRUE(r.FlagEventStillValid(1, -1));
    // The second number of a condition decides: 1 triggers on true and 0 does not. Index 2 is past
    // the two conditions and gives false.
    EXPECT_TRUE(r.FlagEventTriggerOnTrue(1, 0));
    EXPECT_FALSE(r.FlagEventTriggerOnTrue(1, 1));
    EXPECT_FALSE(r.FlagEventTriggerOnTrue(1, 2));
}

} // namespace

namespace {

struct Counter : Entity {
    int runs = 0;
    void Run() override { ++runs; }
};

TEST(WorldObject, LevelStartRunAndQuitDriveTheEntities) {
    BrondelsWorld world;
    EXPECT_EQ(EntityWorld(), static_cast<WorldEntities*>(&world));
    world.WorldLevelStart("test", GetNumAIFactories, GetAIFactory);
    EXPECT_EQ(theEntityList.GetNumFactories(), 171 + 7) << "the game table and the basic (light) table";
    // Upper-case letters times their positions from zero give 73 * 1 + 70 * 2 + 84 * 3 = 465,
    // which is 0x1d1.
    EXPECT_EQ(world.ClassIDFromName("Lift"), 0x1d1);
    auto* c = new Counter;
    world.AddEntityToWorld(c, 0);
    world.Run(0.1f);
    c->flagsB = 0;
    // The flag is added and not assigned, so the world stays active. An inactive world would skip
    // the run as well and hide what the cutscene does.
    world.flags |= WORLD_FLAG_CUTSCENE;
    world.Run(0.1f);
    EXPECT_EQ(c->runs, 1);
    // Quitting the level deletes the entities, so the counter's runs had to be checked before
    // this.
    world.WorldLevelQuit();
    EXPECT_EQ(world.GetNumEntitiesInWorld(), 0);
    theEntityList.Clear();
}

// A world destroyed with entities still in it (no level quit) deletes them
// while it is still the game's world: their destructors may ask it things.
TEST(WorldObject, EntitiesLeftAtDestructionSeeTheWholeWorld) {
    struct AskingOnDelete : Entity {
        unsigned int* seen;
        explicit AskingOnDelete(unsigned int* s) : seen(s) {}
        // The flags come from a virtual call. If entities were deleted in the base class's
        // destructor, the call could no longer reach the full world's answer.
        ~AskingOnDelete() override { *seen = EntityWorld() ? EntityWorld()->EntityWorldFlags() : 0u; }
    };
    unsigned int seen = 0;
    {
        BrondelsWorld world;
        // A value other than zero tells the world's real answer from the 0 used when there is no
        // world.
        world.flags = WORLD_FLAG_CUTSCENE;
        world.AddEntityToWorld(new AskingOnDelete(&seen), 0);
    }
    EXPECT_EQ(seen, WORLD_FLAG_CUTSCENE);
}

} // namespace
