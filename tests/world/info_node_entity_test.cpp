// The entity of an info node with scripts: entering its area starts the
// enter event, leaving starts the leave event and fires the node.
#include <cmath>

#include "tests/world/MapFixture.h"
#include "tests/world/WorldScene.h"
#include "tools/lib/ScriptWriter.h"
#include "world/InfoNodeSentient.h"

namespace {

using worldtest::WorldScene;

// Answers the area test from a flag, so the test moves the player in and out without depending on
// positions or the node's shape.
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
    // Each script sets a flag of its own, so the flags show which event ran: 1 for entering, 2 for
    // leaving.
    n.scripts.scripts = {{{}, tools::ScriptBytes(tools::ScriptWriter().SetLevelFlag(1).End())},
                         {{}, tools::ScriptBytes(tools::ScriptWriter().SetLevelFlag(2).End())}};
    n.scripts.events = {{{{0, 0, 0}}, 1}, {{{1, 0, 0}}, 1}};
    // The first word counts the pairs that follow. Each pair joins a trigger mode to an event
    // index: mode 1 (entered) starts event 0, mode 2 (left) starts event 1.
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
    // Frames with nobody inside must not count as leaving, so the mode stays 0 until the player
    // has entered.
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

TEST_F(WorldScene, MapDebugDrawing) {
    WorldMap& map = world->GetWorldMap();
    std::vector<WorldMapNavNode> nodes(3);
    nodes[0].position = {0, 0, 0};
    nodes[1].position = {100, 0, 0};
    nodes[2].position = {0.05f, 50, 0.05f}; // straight above node 0: no strokes
    nodes[0].links = {1, 7};                // 7 is outside the table: skipped
    nodes[0].otherLinks = {2};
    map.SetNavNodes(nodes);
    map.DebugRender();
    // Ending the frame makes its lines readable through frame.last.
    engine.End();
    const auto& lines = engine.frame.last.lines;
    // Three circles of 32 lines, an arrow of 3 lines to node 1, one line to node 2.
    ASSERT_EQ(lines.size(), 3u * 32u + 3u + 1u);
    const auto& shaft = lines[32];
    EXPECT_EQ(shaft.to.x, 100.0f);
    const auto& stroke = lines[33];
    EXPECT_EQ(stroke.from.x, 100.0f);
    // The stroke is 5 long and leans pi / 16 from the shaft, so it ends near 100 - 4.904 = 95.096.
    EXPECT_NEAR(stroke.to.x, 100.0f - 5.0f * std::cos(3.14159265f / 16), 1e-3f);

    std::vector<WorldMapInfoNode> infos(2);
    infos[0].shapeKind = WorldMapInfoNode::SHAPE_BOXES;
    infos[0].boxes = {{MathLib::BBox3({0, 0, 0}, {1, 1, 1})}, {MathLib::BBox3({2, 2, 2}, {3, 3, 3})}};
    infos[0].flagByte |= WorldMapInfoNode::FLAG_LATCHED | WorldMapInfoNode::FLAG_FIRED;
    infos[1].boxes = infos[0].boxes; // not of shape kind 3: not drawn
    map.SetInfoNodes(infos);
    map.DebugRenderTriggerBoxes();
    engine.End();
    // Two boxes of 12 edges each give 24 lines; the second node would double that if it were
    // drawn.
    ASSERT_EQ(engine.frame.last.lines.size(), 24u);
    EXPECT_EQ(engine.frame.last.lines[0].colour.Red(), 255); // fired wins: red
    EXPECT_EQ(engine.frame.last.lines[0].colour.Green(), 0);
}

} // namespace
