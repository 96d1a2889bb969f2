// Map records and their states, level and game flags, and the triggers of
// the info nodes, over maps written by the map writer.
#include "Components/EntityLibs/EntityFactory.h"
#include "Components/EntityLibs/Operatable.h"
#include "tests/world/MapFixture.h"

using namespace maptest;

namespace {

struct Thing : Entity {
    bool inArea = false;
    std::vector<int> callbacks;
    bool IAmInTriggerArea(const WorldMapInfoNode&) override { return inArea; }
    void InfoNodeCallback(int node) override { callbacks.push_back(node); }
};

struct StepWorld : WorldEntities {
    float step = 0.5f;
    float EntityFrameStep() const override { return step; }
};

struct MapState : ::testing::Test {
    StepWorld world;
    WorldMap& map = world.GetWorldMap();
    static inline EntityFactoryOf<Thing> factory{"MapStateThing", "Entity", 1, 0};
    int thing = 0;
    void SetUp() override {
        theEntityList.Clear();
        theEntityList.AddFactoryList([] { return 1; }, [](int) -> EntityFactory* { return &factory; });
        thing = EntityClassIDFromName("MapStateThing");
    }
    void TearDown() override { theEntityList.Clear(); }
    void Load(const tools::EntMap& m) {
        std::string error;
        ASSERT_TRUE(LoadBytes(map, tools::WriteEnt(m), &error)) << error;
    }
    Thing* Made(int record) {
        return static_cast<Thing*>(world.GetEntityFromWorld(map.VerifyEntityInstantiated(record)));
    }
    // The run pass that takes removed entities out (and reports them to the map).
    void RunEntities() { world.RunEntities(); }
};

TEST(MapEntityState, UpdateStateFollowsTheLifeTable) {
    struct Case {
        int before, s, after;
    } cases[] = {
        {0x1 | 0x4 | 0x8 | 0x10 | 0x20, 1, 0x1 | 0x20},
        {0x1 | 0x4 | 0x8 | 0x10 | 0x40, 2, 0x2 | 0x10 | 0x40},
        {0x1 | 0x2 | 0x8 | 0x10 | 0x20, 4, 0x4 | 0x20},
        {0x2 | 0x4, 8, 0x8},
        {0x8 | 0x2, 16, 0x10},
        {0x10, 32, 0x30},
        {0x2, 64, 0x42},
    };
    for (const Case& c : cases) {
        WorldMapEntity e;
        e.state = c.before;
        EXPECT_EQ(e.UpdateState(static_cast<WorldMapEntityState>(c.s)), c.after) << c.s;
    }
    WorldMapEntity fresh;
    EXPECT_EQ(fresh.state, 4);
    EXPECT_EQ(fresh.worldId, -1);
    WorldMapInfoNodeEntity node;
    EXPECT_EQ(node.state, 1 | 64);
}

TEST_F(MapState, SynchronisationCreatesDeferredOnDemandAndRemembersDeletion) {
    tools::EntMap m;
    m.entities = {Record(thing, "now"), Record(thing, "later"), Record(thing, "dormant")};
    m.entities[1].deferred = 1;
    tools::EntInfoNode activate; // type 11: its action entities start dormant
    activate.type = 11;
    activate.actionEntities = {2};
    m.infoNodes = {activate};
    Load(m);
    map.Reset(true);
    map.SynchronizeEntitiesByState(true);
    ASSERT_NE(Made(0), nullptr);
    EXPECT_TRUE(Made(0)->flagsA & ENTITY_ACTIVATED);
    EXPECT_EQ(map.VerifyEntityInstantiated(1), -1);
    ASSERT_NE(Made(2), nullptr);
    EXPECT_FALSE(Made(2)->flagsA & ENTITY_ACTIVATED);
    EXPECT_EQ(map.VerifyEntityInstantiated(3), -1);

    EXPECT_TRUE(map.CreateWorldEntity(1));
    EXPECT_NE(Made(1), nullptr);
    EXPECT_FALSE(map.CreateWorldEntity(1));
    EXPECT_FALSE(map.CreateWorldEntity(7));

    Entity::RemoveEntityFromWorld(map.VerifyEntityInstantiated(0));
    RunEntities();
    EXPECT_EQ(map.VerifyEntityInstantiated(0), -2);
    EXPECT_TRUE(map.CreateWorldEntity(0)); // state 2 keeps bit 16: nothing is made
    EXPECT_EQ(map.GetMapEntity(0)->state, 0x2 | 0x10);
    EXPECT_EQ(map.VerifyEntityInstantiated(0), -2);
    map.Reset(false);
    EXPECT_EQ(map.GetMapEntity(0)->state, 0x2);
}

TEST_F(MapState, ResetSetsFlagsAndNodesBack) {
    tools::EntMap m;
    m.levelFlags = 4;
    m.infoNodes.resize(2);
    Load(m);
    map.SetLevelFlag(1);
    EXPECT_TRUE(map.IsLevelFlagSet(1));
    map.SetLevelFlag(4); // index equal to the count: nothing
    EXPECT_FALSE(map.IsLevelFlagSet(4));
    map.DeactivateInfoNode(0);
    map.DeactivateInfoNode(-1);
    map.GetMapInfoNode(1)->flagByte |= WorldMapInfoNode::FLAG_FIRED | WorldMapInfoNode::FLAG_LATCHED;
    map.GetMapInfoNode(1)->elapsed = 3;
    map.Reset(false);
    EXPECT_FALSE(map.IsLevelFlagSet(1));
    EXPECT_EQ(map.GetMapInfoNode(0)->activeState, 0);
    EXPECT_EQ(map.GetMapInfoNode(1)->flagByte, WorldMapInfoNode::FLAG_ONE_SHOT);
    EXPECT_EQ(map.GetMapInfoNode(1)->elapsed, 0.0f);
    map.Reset(true);
    EXPECT_EQ(map.GetMapInfoNode(0)->activeState, 1);
}

TEST_F(MapState, GameFlagsSearchThePairsInFileOrder) {
    tools::EntMap m;
    m.levelFlags = 3;
    m.gameFlags = {{1, 2}, {0, 0}};
    Load(m);
    map.SetGameFlag(0);
    EXPECT_TRUE(map.IsLevelFlagSet(0));
    map.SetLevelFlag(2);
    EXPECT_TRUE(map.IsGameFlagSet(1));
    EXPECT_FALSE(map.IsGameFlagSet(2)); // searched, not found
    map.SetGameFlag(3);                 // beyond the pairs: no search
    EXPECT_FALSE(map.IsGameFlagSet(3));
    map.ClearGameFlag(1);
    EXPECT_FALSE(map.IsLevelFlagSet(2));
}

// The triggers: each case is one node over three map entities.
TEST_F(MapState, TriggersLatchDelayFireAndRearm) {
    tools::EntMap m;
    m.levelFlags = 2;
    m.entities = {Record(thing, "a"), Record(thing, "b"), Record(thing, "c")};
    m.entities[2].deferred = 1;
    tools::EntInfoNode create; // 2: a made -> create c, after 1 s, re-arming
    create.type = 2;
    create.delay = 1.0f;
    create.oneShot = 0;
    create.conditionEntities = {0};
    create.actionEntities = {2};
    tools::EntInfoNode never; // 9 any mode, empty list: never fires
    never.type = 9;
    tools::EntInfoNode always; // 9 all mode, empty list: fires at once (removes b)
    always.type = 9;
    always.all = true;
    always.actionEntities = {1};
    tools::EntInfoNode flags; // 28: flag 0 set -> create (nothing deferred)
    flags.type = 32;          // 32: a made -> set flag 1
    flags.conditionEntities = {0};
    flags.actionFlags = {{1, 1}, {5, 1}};
    tools::EntInfoNode notify; // 17: every frame, the condition entities are called
    notify.type = 17;
    notify.conditionEntities = {0, 9};
    m.infoNodes = {create, never, always, flags, notify};
    Load(m);
    map.Reset(true);
    map.SynchronizeEntitiesByState(true);

    map.WorldMapManagement();
    const WorldMapInfoNode* c = map.GetMapInfoNode(0);
    EXPECT_TRUE(c->IsLatched());
    EXPECT_FALSE(c->IsFired());
    EXPECT_EQ(map.VerifyEntityInstantiated(2), -1);
    EXPECT_FALSE(map.GetMapInfoNode(1)->IsFired());
    EXPECT_TRUE(map.GetMapInfoNode(2)->IsFired());
    EXPECT_TRUE(Made(1)->flagsA & ENTITY_REMOVE_REQUEST);
    EXPECT_TRUE(map.IsLevelFlagSet(1));
    EXPECT_EQ(Made(0)->callbacks, (std::vector<int>{4}));
    map.WorldMapManagement(); // elapsed 0.5 -> 1.0
    map.WorldMapManagement(); // fires
    EXPECT_TRUE(c->IsFired());
    EXPECT_NE(map.VerifyEntityInstantiated(2), -1);
    EXPECT_EQ(Made(0)->callbacks.size(), 3u);

    // Re-arm only once every action entity is deleted: then c is deferred
    // again and the next firing (at once: the elapsed time stays) makes it.
    Entity::RemoveEntityFromWorld(map.VerifyEntityInstantiated(0));
    RunEntities();
    map.WorldMapManagement();
    EXPECT_TRUE(c->IsFired());
    Entity::RemoveEntityFromWorld(map.VerifyEntityInstantiated(2));
    RunEntities();
    map.WorldMapManagement();
    EXPECT_FALSE(c->IsFired());
    EXPECT_EQ(map.GetMapEntity(2)->state, MAPENTITY_DEFERRED);
    map.DeactivateInfoNode(0);
    map.GetMapEntity(0)->UpdateState(MAPENTITY_TO_CREATE);
    map.GetMapEntity(0)->UpdateState(MAPENTITY_RESET);
    map.CreateWorldEntity(0);
    map.WorldMapManagement();
    EXPECT_FALSE(c->IsLatched()); // switched off: frozen
    map.ActivateInfoNode(0);
    map.WorldMapManagement();
    EXPECT_TRUE(c->IsFired());
    EXPECT_NE(map.VerifyEntityInstantiated(2), -1);
}

TEST_F(MapState, PlayersInAreaAndFlagConditions) {
    tools::EntMap m;
    m.version = 12;
    m.levelFlags = 2;
    m.entities = {Record(thing, "p"), Record(thing, "q")};
    m.entities[1].deferred = 1;
    tools::EntInfoNode players; // 1: players in area -> create q, one-shot, delay 1
    players.type = 1;
    players.delay = 1.0f;
    players.actionEntities = {1};
    tools::EntInfoNode flag; // 35: players in area -> set flag 0
    flag.type = 35;
    flag.all = true;
    flag.actionFlags = {{0, 1}};
    tools::EntInfoNode onFlag; // 29: flag 0 set -> activate p
    onFlag.type = 29;
    onFlag.conditionFlags = {{0, 1}};
    onFlag.actionEntities = {0};
    m.infoNodes = {players, flag, onFlag};
    Load(m);
    map.Reset(true);
    map.SynchronizeEntitiesByState(true);
    Thing* p = Made(0);
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->flagsA & ENTITY_ACTIVATED); // dormant by the type-29 node
    map.WorldMapManagement();
    EXPECT_FALSE(map.GetMapInfoNode(0)->IsLatched()); // no PLAYER group
    world.WORLDAddToWorldGroup(map.VerifyEntityInstantiated(0), "PLAYER");
    p->inArea = true;
    map.WorldMapManagement();
    EXPECT_TRUE(map.GetMapInfoNode(0)->IsLatched());
    EXPECT_TRUE(map.IsLevelFlagSet(0));
    p->inArea = false; // leaving does not stop a latched node
    map.WorldMapManagement();
    EXPECT_TRUE(p->flagsA & ENTITY_ACTIVATED);
    map.WorldMapManagement();
    EXPECT_TRUE(map.GetMapInfoNode(0)->IsFired());
    EXPECT_NE(Made(1), nullptr);
}

TEST_F(MapState, AnimatingLightRecordsAtLevelStart) {
    tools::EntMap m;
    m.entities = {Record(world.ClassIDFromName("AnimatingSpotLight"), "spot")};
    m.entities[0].model = "SpotLamp";
    m.entities[0].deferred = 1;
    Load(m);
    map.Reset(true);
    map.SynchronizeEntitiesByState(true); // no renderer here: nothing to switch off, nothing made
    EXPECT_EQ(map.VerifyEntityInstantiated(0), -1);
}

} // namespace
