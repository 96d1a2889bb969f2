// The brackets in a room: one room of the scalable level (x, z 0-1000) with
// its collision registered, the leader at (500, 0, 100) looking along +z
// through its own camera, and usable items placed round it. Each item
// within 700 casts its sight ray against the room: a wall between the head
// and the item hides its bracket, and of eleven items in sight the first
// ten are bracketed.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "GameEntities/HEADERS/Mainplayer.h"
#include "GameEntities/HEADERS/VEXAOperatable.h"
#include "collision/CollisionCache.h"
#include "hud/HUDGraphic.h"
#include "hud/HudWorld.h"
#include "tests/common/ScopedGameInfo.h"
#include "tools/lib/CollisionWriter.h"
#include "tools/lib/DemoRooms.h"
#include "world/SceneView.h"
#include "world/World.h"

namespace {

struct BracketWorldGraphic : IHUDGraphic {
    void SetVertexPosition(int, float, float) override {}
    void SetQuad(float, float, float, float) override {}
    void SetVertexUV(int, float, float) override {}
    void SetColour(const MathLib::Vec4f&) override {}
    void SetVisibility(bool) override {}
    void SetPriorityOrder(float) override {}
};

IHUDGraphic* MakeBracketWorldGraphic(const char*) {
    return new BracketWorldGraphic;
}

// A usable item with no model: its bounds are its position.
class BracketWorldItem : public ENTITYVEXAOperatable {
public:
    void Despatch(int, bool) override {}
};

class BracketsInARoom : public ::testing::Test {
protected:
    void SetUp() override {
        IHUDGraphic::createHook = &MakeBracketWorldGraphic;
        world = std::make_unique<BrondelsWorld>();
        world->WorldStart();
        theWorld = world.get();
        tools::ColEntryDesc entry;
        entry.tris = tools::RoomLevelTriangles(tools::ScalableRoomLevel(1));
        tools::Bytes file;
        std::string error;
        ASSERT_TRUE(tools::WriteCollisionFile({{entry}}, file, error)) << error;
        ASSERT_TRUE(LoadCollisionFileBytes("bracketroom.geocol", file.data(), file.size()));
        world->RegisterCollisionInformation("bracketroom.geocol");
        registered = true;
        player.matrix = MathLib::Matrix::_identity;
        player.matrix.row[3] = MathLib::Vec4f{500.0f, 0.0f, 100.0f, 1.0f};
        auto* camera = new WorldCamera;
        world->AddEntityToWorld(camera, 0);
        camera->matrix = player.matrix;
        camera->matrix.row[3] = MathLib::Vec4f{500.0f, 170.0f, 100.0f, 1.0f};
        player.cameraId = camera->id;
    }
    void TearDown() override {
        if (registered) world->UnregisterCollisionInformation();
        world->WorldLevelQuit();
        theWorld = nullptr;
        world.reset();
        theEntityList.Clear();
        ClearCollisionData();
        IHUDGraphic::createHook = nullptr;
    }
    BracketWorldItem* Item(float x, float y, float z) {
        auto* item = new BracketWorldItem;
        world->AddEntityToWorld(item, 0);
        world->WORLDAddToWorldGroup(item->id, "OPITEMS");
        item->matrix = MathLib::Matrix::_identity;
        item->matrix.row[3] = MathLib::Vec4f{x, y, z, 1.0f};
        return item;
    }

    ScopedGameInfo info;
    std::unique_ptr<BrondelsWorld> world;
    bool registered = false;
    Mainplayer player;
};

TEST_F(BracketsInARoom, AWallHidesAndElevenInSightGiveTen) {
    HudBrackets brackets(&player);
    ASSERT_EQ(HudBrackets::kRays, brackets.rayCount);
    // In clear sight 300 ahead: bracketed, its alpha by the distance.
    Item(500.0f, 120.0f, 400.0f);
    brackets.Update(1.0f / 60.0f);
    EXPECT_EQ(1, brackets.shown);
    EXPECT_GT(brackets.slots[0].bracket->alpha, 0.4f);
    EXPECT_LT(brackets.slots[0].bracket->alpha, 0.7f);
    // Beyond the room's west wall (x 0), 630 from the head: hidden.
    Item(-100.0f, 120.0f, 300.0f);
    brackets.Update(1.0f / 60.0f);
    EXPECT_EQ(1, brackets.shown);
    // Beyond 700: not a candidate.
    Item(500.0f, 120.0f, 900.0f);
    brackets.Update(1.0f / 60.0f);
    EXPECT_EQ(1, brackets.shown);
    // Ten more in clear sight, eleven in all: ten brackets.
    for (int i = 0; i < 10; ++i) Item(560.0f + 20.0f * float(i), 150.0f, 300.0f + 20.0f * float(i));
    brackets.Update(1.0f / 60.0f);
    EXPECT_EQ(HudBrackets::kSlots, brackets.shown);
    for (const HudBrackets::Slot& s : brackets.slots) EXPECT_GT(s.bracket->alpha, 0.0f);
}

} // namespace
