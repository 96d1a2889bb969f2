// The world marker's placement over a marked entity: the viewer's camera at
// the origin looking along +z (640 x 480), the marked entity 600 ahead with
// a model box of its own. The icon is centred over the entity's model box
// as the camera projects it and sits on the box's top, whatever the entity's
// origin: a box that runs from the origin out to one side (a player's
// first-person rig, origin to gun) puts the icon over that side. The owner
// icon's corner follows the number of players and the viewer's number.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Components/EntityLibs/ModelInstance.h"
#include "GameEntities/HEADERS/Mainplayer.h"
#include "Vorn/Renderable.h"
#include "hud/GameHud.h"
#include "hud/HUDGraphic.h"
#include "tests/common/ScopedGameInfo.h"
#include "tests/game/flow/FlowTestGame.h"
#include "world/SceneView.h"
#include "world/Util.h"
#include "world/World.h"

namespace {

using MathLib::Vec2f;
using MathLib::Vec3f;

struct MarkerIcon : IHUDGraphic {
    float x = 0, y = 0, w = 0, h = 0;
    bool visible = false;
    void SetVertexPosition(int, float, float) override {}
    void SetQuad(float px, float py, float pw, float ph) override { x = px, y = py, w = pw, h = ph; }
    void SetVertexUV(int, float, float) override {}
    void SetColour(const MathLib::Vec4f&) override {}
    void SetVisibility(bool on) override { visible = on; }
    void SetPriorityOrder(float) override {}
};

std::vector<MarkerIcon*> g_markerIcons;

IHUDGraphic* MakeMarkerIcon(const char*) {
    g_markerIcons.push_back(new MarkerIcon);
    return g_markerIcons.back();
}

// A model that only has its box.
struct BoxModel : Vorn::RenderableInternal {
    const MathLib::BBox3& GetBounds() const override { return bounds; }
    MathLib::BBox3 bounds;
};

class MarkerPlacement : public ::testing::Test {
protected:
    void SetUp() override {
        g_markerIcons.clear();
        IHUDGraphic::createHook = &MakeMarkerIcon;
        world = std::make_unique<BrondelsWorld>();
        world->WorldStart();
        theWorld = world.get();
        camera = new WorldCamera;
        world->AddEntityToWorld(camera, 0);
        viewer.matrix = MathLib::Matrix::_identity;
        viewer.cameraId = camera->id;
    }
    void TearDown() override {
        world->WorldLevelQuit();
        theWorld = nullptr;
        world.reset();
        theEntityList.Clear();
        IHUDGraphic::createHook = nullptr;
        g_markerIcons.clear();
    }
    // An entity at `at` (facing +z, away from the camera) whose model box is
    // min-max.
    Entity* Marked(const Vec3f& at, const Vec3f& min, const Vec3f& max) {
        auto* e = new Entity;
        world->AddEntityToWorld(e, 0);
        e->matrix = MathLib::Matrix::_identity;
        e->matrix.row[3] = MathLib::Vec4f{at.x, at.y, at.z, 1.0f};
        e->model = new ModelInstance("box.amf", nullptr);
        delete e->model->renderable;
        auto* box = new BoxModel;
        box->bounds = MathLib::BBox3(min, max);
        e->model->renderable = box;
        return e;
    }
    Vec2f Projected(const Vec3f& p) {
        Vec2f s{0, 0};
        EXPECT_TRUE(Util::GetProjectedVertex(camera, p, s));
        return s;
    }

    ScopedGameInfo info;
    std::unique_ptr<BrondelsWorld> world;
    WorldCamera* camera = nullptr;
    Mainplayer viewer;
};

TEST_F(MarkerPlacement, IconCentredOverTheProjectedModelBox) {
    GameHUDMarker marker("HUD\\Multiplayer\\icon_target1.shader", nullptr, nullptr, {1, 1, 1, 1});
    ASSERT_EQ(1u, g_markerIcons.size());
    const MarkerIcon& icon = *g_markerIcons[0];
    struct Case {
        const char* name;
        Vec3f min, max;
        float centreX;   // the box's projected centre
        Vec3f topCorner; // the box's highest point on screen: its near top edge
    } cases[] = {
        // A body standing on the entity's origin: the icon over the origin.
        {"body", {-30, 0, -10}, {30, 180, 10}, 320.0f, {0, 90, 590}},
        // Origin to one side (x 0 to 33, the entity's right): centred between
        // the origin's x (320) and the near edge at x 33, not on the origin.
        {"rig", {0, 0, 0}, {33, 170, 87}, 0.0f, {0, 80, 600}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Entity* e = Marked(Vec3f{0, -90, 600}, c.min, c.max);
        if (c.centreX == 0.0f) c.centreX = (320.0f + Projected(Vec3f{33, 0, 600}).x) * 0.5f;
        marker.PreRender(&viewer, e);
        ASSERT_EQ(1, marker.shown);
        ASSERT_TRUE(icon.visible);
        EXPECT_FLOAT_EQ(icon.w, icon.h);
        EXPECT_NEAR(c.centreX, icon.x + icon.w * 0.5f, 1e-3f);
        EXPECT_NEAR(Projected(c.topCorner).y, icon.y + icon.h, 1e-3f);
        marker.PostRender();
        EXPECT_FALSE(icon.visible);
        world->WORLDRemoveEntityFromWorld(e->id);
        world->Run(0.0f);
    }
    EXPECT_GT(cases[1].centreX, 320.0f + 5.0f) << "the rig's icon is not moved to its side";
}

TEST_F(MarkerPlacement, OwnerIconCornerByPlayersAndViewer) {
    MathLib::Vec4f white{1, 1, 1, 1};
    GameHUDObjectOwnerGraphic owner("HUD\\Multiplayer\\icon_cont2.shader", white);
    ASSERT_EQ(1u, g_markerIcons.size());
    MarkerIcon& icon = *g_markerIcons[0];
    struct Case {
        int players, viewer;
        float x, y; // -1: not moved
    } cases[] = {
        {1, 0, 216, 176}, {2, 1, 360, 0}, {2, 2, -1, -1}, {2, 3, -1, -1},
        {3, 1, 40, 176},  {4, 0, 216, 176}, {4, 2, 216, 0}, {4, 3, 40, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.players << " players, viewer " << c.viewer);
        FlowTestGame game;
        for (int slot = 0; slot < c.players; ++slot) game.Seat(slot, 100 + slot);
        icon.SetQuad(7, 9, 1, 1);
        viewer.PlayerNumber = c.viewer;
        owner.PreRender(&viewer);
        EXPECT_TRUE(icon.visible);
        EXPECT_FLOAT_EQ(c.x < 0 ? 7.0f : c.x, icon.x);
        EXPECT_FLOAT_EQ(c.y < 0 ? 9.0f : c.y, icon.y);
        EXPECT_FLOAT_EQ(c.x < 0 ? 1.0f : 64.0f, icon.w);
        owner.PostRender();
        EXPECT_FALSE(icon.visible);
    }
}

} // namespace
