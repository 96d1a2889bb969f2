// The entity of an info node with scripts: entering its area starts the
// enter event, leaving starts the leave event and fires the node.
#include "tests/world/MapFixture.h"
#include "tests/world/WorldScene.h"
#include "tools/lib/ScriptWriter.h"
#include "world/InfoNodeSentient.h"

namespace {

using worldtest::WorldScene;

struct Player : Entity {
    bool inArea = false;
    bool IAmInTriggerArea(const WorldMapInfoNode&) override { return inArea; }
};

TEST_F(WorldScene, InfoNodeEntityStartsEnterAndLeaveEvents) {
    tools::EntMap m;
    m.levelFlags = 3;
    tools::EntInfoNode n;
    n.type = 37;
    n.hasScripts = true;
    n.scripts.scripts = {{{}, tools::ScriptBytes(tools::ScriptWriter().SetLevelFlag(1).End())},
                         {{}, tools::ScriptBytes(tools::ScriptWriter().SetLevelFlag(2).End())}};
    n.scripts.events = {{{{0, 0, 0}}, 1}, {{{1, 0, 0}}, 1}};
    for (int w : {2, 1, 0, 2, 1}) tools::AppendWord(n.instanceData, static_cast<std::uint32_t>(w)); // (1, 0), (2, 1)
    m.infoNodes = {n};
    WorldMap& map = world->GetWorldMap();
    ASSERT_TRUE(maptest::LoadBytes(map, tools::WriteEnt(m)));
    world->flags = WORLD_FLAG_ACTIVE;
    map.Reset(true);
    map.SynchronizeEntitiesByState(true);
    auto* e = dynamic_cast<InfoNodeSentient*>(world->GetEntityFromWorld(map.VerifyEntityInstantiated(0)));
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->triggerEvents.size(), 2u);
    EXPECT_EQ(e->matrix.row[3].x, 0.0f);

    auto* p = new Player;
    const int id = world->AddEntityToWorld(p, 0);
    world->WORLDAddToWorldGroup(id, "PLAYER");
    auto frames = [&](int k) {
        for (int i = 0; i < k; ++i) world->Run(1.0f / 30);
    };
    frames(3);
    EXPECT_EQ(e->triggerMode, 0);
    p->inArea = true;
    frames(3);
    EXPECT_EQ(e->triggerMode, 1);
    EXPECT_TRUE(map.IsLevelFlagSet(1));
    EXPECT_FALSE(map.IsLevelFlagSet(2));
    p->inArea = false;
    frames(3);
    EXPECT_EQ(e->triggerMode, 2);
    EXPECT_TRUE(map.IsLevelFlagSet(2));
    EXPECT_TRUE(map.GetMapInfoNode(0)->IsFired());
}

} // namespace
