// Scene views, cameras and rendering; fades; decals; cutscene triggers and
// the debug text.
#include <cmath>
#include <cstring>

#include "Components/EntityLibs/ModelInstance.h"
#include "Components/MathLib/RandKnuth.h"
#include "Components/Zuld/TriggerHandlerList.h"
#include "Components/Zuld/Zuld.h"
#include "Components/EntityLibs/ScriptCommands.h"
#include "collision/Collision.h"
#include "collision/RayCast.h"
#include "game/flow/Game.h"
#include "hud/FullScreenEffect.h"
#include "tools/lib/CollisionWriter.h"
#include "tests/Components/Zuld/RigFiles.h"
#include "tools/lib/ZuldWriter.h"
#include "world/PersistData.h"
#include "WorldScene.h"

using worldtest::Actor;
using worldtest::WorldScene;

namespace {

struct Rect {
    float top, left, bottom, right;
    bool operator==(const Rect&) const = default;
};

Rect Of(const worldtest::RenderRecord& r) {
    return {r.top, r.left, r.bottom, r.right};
}

TEST(SceneViewLayout, TablesForOneToFourViews) {
    const Rect expected[4][4] = {
        {{0, 0, 480, 640}},
        {{0, 0, 240, 640}, {240, 0, 480, 640}},
        {{0, 0, 240, 320}, {0, 320, 240, 640}, {240, 0, 480, 320}},
        {{0, 0, 240, 320}, {0, 320, 240, 640}, {240, 0, 480, 320}, {240, 320, 480, 640}},
    };
    const unsigned colours[4] = {0xFF00FF00u, 0xFFFF0000u, 0xFF0000FFu, 0xFF80FF80u};
    for (int count = 1; count <= 4; ++count)
        for (int i = 0; i < count; ++i) {
            RenderViewPort p = WorldSceneView::GetNextRenderViewPort(i, count);
            EXPECT_EQ((Rect{p.top, p.left, p.bottom, p.right}), expected[count - 1][i]) << count << " " << i;
            EXPECT_EQ(p.viewport, nullptr);
        }
    EXPECT_EQ(WorldSceneView::GetNextRenderViewPort(1, 2).colour, 0xFF0000FFu);
    EXPECT_EQ(WorldSceneView::GetNextRenderViewPort(3, 4).colour, colours[3]);
    RenderViewPort odd = WorldSceneView::GetNextRenderViewPort(0, 7); // other counts: one view
    EXPECT_EQ(odd.bottom, 480.0f);
    EXPECT_EQ(odd.right, 640.0f);
}

TEST_F(WorldScene, ViewsCameraStacksAndRenderPasses) {
    Actor* p1 = Add("p1");
    Actor* p2 = Add("p2");
    Actor* p3 = Add("p3");
    world->WORLDGiveMeASceneView(p1->id);
    world->WORLDGiveMeASceneView(p2->id);
    world->WORLDGiveMeASceneView(p3->id);
    EXPECT_TRUE(p1->flagsB & ENTITYB_HAS_SCENE_VIEW);
    EXPECT_EQ(world->GetSceneView(3), nullptr);
    EXPECT_EQ(world->GetSceneViewByEntity(p2), world->GetSceneView(1));
    Vorn::IViewport* firstPort = world->GetSceneView(0)->viewport.viewport;
    ASSERT_NE(firstPort, nullptr);
    EXPECT_FLOAT_EQ(firstPort->GetWidth(), 320.0f);
    world->Render(false);
    ASSERT_EQ(engine.scene.renders.size(), 6u); // three views, two passes each; the fourth quarter empty
    EXPECT_EQ(Of(engine.scene.renders[4]), (Rect{0, 0, 480, 640})); // no camera: the display viewport
    EXPECT_EQ(engine.scene.renders[0].sceneRequest, -1);
    EXPECT_EQ(engine.scene.renders[0].background.Alpha(), 255);
    EXPECT_EQ(engine.scene.renders[1].sceneRequest, 0x70);
    EXPECT_EQ(engine.scene.renders[1].background.Alpha(), 0);

    Actor* p4 = Add("p4");
    world->WORLDGiveMeASceneView(p4->id);
    world->Render(false);
    ASSERT_EQ(engine.scene.renders.size(), 8u);
    const RenderViewPort& fourth = world->GetSceneView(3)->viewport;
    EXPECT_EQ((Rect{fourth.top, fourth.left, fourth.bottom, fourth.right}), (Rect{240, 320, 480, 640}));
    EXPECT_NE(world->GetSceneView(0)->viewport.viewport, firstPort); // every sub-viewport made again

    // Camera stack: the last pushed renders; deleting it returns to the first.
    auto* first = new WorldCamera;
    auto* second = new WorldCamera;
    world->AddEntityToWorld(first, 0);
    world->AddEntityToWorld(second, 0);
    first->matrix.row[3] = MathLib::Vec4f{1, 2, 3, 1};
    second->matrix.row[3] = MathLib::Vec4f{7, 8, 9, 1};
    first->MakeCameraFocus(p2->id);
    EXPECT_EQ(world->WORLDGetRenderCam(1), first);
    second->MakeCameraFocus(p2->id);
    EXPECT_EQ(world->WORLDGetRenderCam(1), second);
    world->Render(false);
    EXPECT_EQ(engine.scene.renders[2].cameraMatrix.row[3].x, 7.0f);
    EXPECT_EQ(Of(engine.scene.renders[2]), (Rect{0, 320, 240, 640})); // the camera takes the view's port
    second->DeleteCameraFocus();
    EXPECT_EQ(world->WORLDGetRenderCam(1), first);
    EXPECT_EQ(world->WORLDGetRenderCam(0), nullptr);
    EXPECT_EQ(world->WORLDGetRenderCam(9), nullptr);

    // A camera removed from the world leaves every stack; an owner that is
    // destroyed no longer owns its view.
    first->RemoveMeFromWorld(false);
    EXPECT_EQ(world->WORLDGetRenderCam(1), nullptr);
    world->WORLDRemoveEntityFromWorld(p4->id);
    world->Run(0.1f);
    EXPECT_EQ(world->GetSceneView(3)->owner, nullptr);
    world->WORLDUnRegisterMySceneView(p1->id);
    EXPECT_EQ(world->GetNumSceneViews(), 3);
    EXPECT_FALSE(p1->flagsB & ENTITYB_HAS_SCENE_VIEW);

    // A paused world (or a frozen render) hands the renderer a step of 0.
    world->frameStep = 0.1f;
    world->Render(false);
    EXPECT_FLOAT_EQ(engine.scene.beginStep, 0.1f);
    world->World::Render(true); // the game's world never passes the frozen flag on
    EXPECT_EQ(engine.scene.beginStep, 0.0f);
    world->Render(true); // the game's world does not pass the frozen flag on
    EXPECT_FLOAT_EQ(engine.scene.beginStep, 0.1f);
    world->flags |= WORLD_FLAG_PAUSED;
    world->Render(false);
    EXPECT_EQ(engine.scene.beginStep, 0.0f);
}

TEST_F(WorldScene, CameraProjectionAndPersist) {
    WorldCamera camera;
    camera.SetViewport(nullptr);
    EXPECT_EQ(camera.GetViewport(), &engine.scene.display);
    camera.fieldOfView = 90.0f;
    MathLib::Matrix m;
    camera.GetPerspectiveMatrix(&m);
    EXPECT_FLOAT_EQ(m.row[2].z, 1.0005002f);
    EXPECT_FLOAT_EQ(m.row[3].z, -25.012506f);
    EXPECT_EQ(m.row[2].w, 1.0f);
    EXPECT_EQ(m.row[3].w, 0.0f);
    EXPECT_NEAR(m.row[1].y, 1.0f, 1e-6f);
    EXPECT_NEAR(m.row[0].x, 0.75f, 1e-6f); // aspect 4/3
    Vorn::VornProjectionData pd;
    camera.GetProjectionData(&pd);
    EXPECT_EQ(pd.nearPlane, 25.0f);
    EXPECT_EQ(pd.farPlane, 50000.0f);
    EXPECT_EQ(pd.minDepth, 0.0f);
    EXPECT_EQ(pd.maxDepth, 1.0f);
    EXPECT_EQ(pd.depthScaled, 1);
    EXPECT_EQ(pd.orthographic, 0);
    Vorn::Viewport flat(nullptr, 0, 0, 0, 640, 0.0f); // no height: counts as 4/3
    camera.SetViewport(&flat);
    EXPECT_FLOAT_EQ(camera.MyAspectRatio(), 4.0f / 3.0f);

    // Records of 4, 8 and 64 bytes: only the camera value and the field of
    // view are read, and a field of view outside (0, 180) becomes 70.
    unsigned char bytes[64];
    std::memset(bytes, 0xEE, sizeof bytes);
    const int value = 42;
    const float fov = 55.0f;
    std::memcpy(bytes, &value, 4);
    std::memcpy(bytes + 4, &fov, 4);
    const struct {
        int size;
        int value;
        float fov;
    } cases[] = {{4, 42, 90.0f}, {8, 42, 55.0f}, {64, 42, 55.0f}};
    for (const auto& c : cases) {
        WorldCamera cam;
        cam.fieldOfView = 90.0f;
        PersistData record;
        record.instanceData = bytes;
        record.instanceDataLength = c.size;
        cam.Persist(&record);
        EXPECT_EQ(cam.cameraValue, c.value) << c.size;
        EXPECT_EQ(cam.fieldOfView, c.fov) << c.size;
        EXPECT_EQ(cam.GetViewport(), &engine.scene.display);
    }
    // Out of range, a denormal or no number at all: 70 degrees.
    struct Fov {
        float given, kept;
    };
    for (Fov f : {Fov{200.0f, 70.0f}, Fov{180.0f, 70.0f}, Fov{1.4e-45f, 70.0f}, Fov{0.0f, 70.0f}, Fov{-1.0f, 70.0f},
                  Fov{std::nanf(""), 70.0f}, Fov{1e-4f, 70.0f}, Fov{1e-3f, 1e-3f}, Fov{179.5f, 179.5f}}) {
        std::memcpy(bytes + 4, &f.given, 4);
        PersistData record;
        record.instanceData = bytes;
        record.instanceDataLength = 8;
        camera.Persist(&record);
        EXPECT_EQ(camera.fieldOfView, f.kept) << f.given;
    }
}

// ---- fades -------------------------------------------------------------------------------

TEST_F(WorldScene, FadesStepReleaseAndWithdraw) {
    IFadeManager* fades = world->GetFadeManager();
    bool flag = false;
    fades->Do(IFadeManager::FADE_OUT, 0.0f, -1, &flag);
    EXPECT_TRUE(flag);
    EXPECT_EQ(fades->GetAmount(-1), 1.0f);
    fades->Do(IFadeManager::FADE_IN, 1.0f, -1, &flag);
    EXPECT_FALSE(flag);
    for (float expected : {0.75f, 0.5f, 0.25f, 0.0f}) {
        fades->Process(0.25f);
        EXPECT_EQ(fades->GetAmount(-1), expected);
        EXPECT_FALSE(flag);
    }
    fades->Process(0.25f);
    EXPECT_TRUE(flag);

    // A second request releases the first waiter.
    bool first = false, second = false;
    fades->Do(IFadeManager::FADE_OUT, 2.0f, -1, &first);
    fades->Do(IFadeManager::FADE_OUT, 2.0f, -1, &second);
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
    // A negative or NaN duration is at once.
    fades->Do(IFadeManager::FADE_IN, -1.0f, -1, nullptr);
    EXPECT_EQ(fades->GetAmount(-1), 0.0f);
    fades->Do(IFadeManager::FADE_OUT, std::nanf(""), -1, nullptr);
    EXPECT_EQ(fades->GetAmount(-1), 1.0f);
    EXPECT_TRUE(second);

    // An owner removed from the world: its fade goes at the next Process.
    Actor* owner = Add("owner");
    bool ownerFlag = false;
    fades->Do(IFadeManager::FADE_OUT, 5.0f, owner->id, &ownerFlag);
    world->WORLDRemoveEntityFromWorld(owner->id);
    world->Run(0.1f);
    EXPECT_TRUE(ownerFlag);

    // A withdrawn flag is never written.
    Actor* other = Add("other");
    bool withdrawn = false;
    fades->Do(IFadeManager::FADE_OUT, 5.0f, other->id, &withdrawn);
    fades->WithdrawDoneFlag(&withdrawn);
    fades->Reset();
    EXPECT_FALSE(withdrawn);
}

TEST_F(WorldScene, FadesDarkenTheirOwnersViewAndTheSharedOneEveryView) {
    Actor* a = Add("a");
    Actor* b = Add("b");
    world->WORLDGiveMeASceneView(a->id);
    world->WORLDGiveMeASceneView(b->id);
    IFadeManager* fades = world->GetFadeManager();
    fades->Do(IFadeManager::FADE_OUT, 0.0f, a->id, nullptr); // a's view only
    world->Render(false);
    // Overlay effects in creation order: a's fade only so far.
    ASSERT_EQ(engine.scene.renders.size(), 4u);
    EXPECT_EQ(engine.scene.renders[1].effectOpacity, (std::vector<float>{1.0f}));
    EXPECT_EQ(engine.scene.renders[3].effectOpacity, (std::vector<float>{0.0f}));
    EXPECT_EQ(engine.scene.renders[0].effectOpacity, (std::vector<float>{0.0f})); // not in the main pass
    fades->Do(IFadeManager::FADE_OUT, 2.0f, -1, nullptr);
    fades->Process(1.0f);
    world->Render(false);
    EXPECT_EQ(engine.scene.renders[1].effectOpacity, (std::vector<float>{1.0f, 0.498039216f}));
    EXPECT_EQ(engine.scene.renders[3].effectOpacity, (std::vector<float>{0.0f, 0.498039216f}));
    // PostRender leaves every overlay transparent.
    for (const auto& e : engine.scene.postEffects.GetRecords())
        EXPECT_EQ(dynamic_cast<Vorn::IFullScreenEffect*>(e.effect)->GetColour().Alpha(), 0);
}

// ---- decals -------------------------------------------------------------------------------

struct DecalScene : WorldScene {
    Collision::MCollisionMgr* mgr = nullptr;
    Collision::BTree floorTree;
    Collision::MColObject* floor = nullptr;
    void SetUp() override {
        WorldScene::SetUp();
        // The world's own manager is the one the casts go to.
        mgr = &world->collisionMgr;
        ASSERT_EQ(mgr, &Collision::WorldCollisionMgr());
        {
            // A floor at y = 0 from -100 to 100: one tiled quad facing up.
            std::vector<tools::ColTri> tris;
            const float a[3] = {-100, 0, -100}, b[3] = {-100, 0, 100}, c[3] = {100, 0, 100}, d[3] = {100, 0, -100};
            tools::AddQuadTris(tris, a, b, c, d, 7, 0xffef, tools::FixtureTile());
            std::string err;
            ASSERT_TRUE(tools::MakeBTree(tris, floorTree, err)) << err;
        }
        floor = mgr->New_MColObject();
        floor->btree = &floorTree;
        floor->iAm = 0xffff;
        floor->world = MathLib::Matrix::_identity;
        floor->inverse = MathLib::Matrix::_identity;
        mgr->SetObjDisposition(floor, Collision::MCollisionMgr::PASSIVE_TREE);
    }
    void TearDown() override {
        mgr->Delete_MColObject(floor);
        floorTree = Collision::BTree(); // its blocks go back before the heap does
        WorldScene::TearDown();
    }
};

float Distance(const MathLib::Vec3f& a, const MathLib::Vec3f& b) {
    return (a - b).Magnitude();
}

TEST_F(DecalScene, QuadsLieOnTheFloorAndEdgeCrossingOnesAreRefused) {
    MathLib::gRandKnuth.ReSeed(1234);
    world->AddDecal("BulletHole.shader", {0, 0, 0}, {0, 1, 0}, {10, 10}, 0);
    ASSERT_EQ(engine.scene.decals.GetNumActiveDecals(), 1);
    const auto& d = *engine.scene.decals.GetDecal(0);
    // No engine runs here, so no triangle renderer has the texture.
    EXPECT_EQ(d.material, Vorn::DecalManager::kNoMaterial);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(d.corners[i].y, 1.0f); // one normal length above
        EXPECT_NEAR(Distance(d.corners[i], d.corners[(i + 1) % 4]), 10.0f, 1e-3f);
    }
    // The same seed gives the same quad, built by hand.
    MathLib::gRandKnuth.ReSeed(1234);
    MathLib::Vec3f corners[4];
    CreateDecal(nullptr, {0, 0, 0}, {0, 1, 0}, {10, 10}, corners);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(d.corners[i], corners[i]);
    // Two decals at one point turn independently.
    world->AddDecal("BulletHole.shader", {0, 0, 0}, {0, 1, 0}, {10, 10}, 0);
    ASSERT_EQ(engine.scene.decals.GetNumActiveDecals(), 2);
    EXPECT_FALSE(engine.scene.decals.GetDecal(1)->corners[0] == d.corners[0]);

    world->AddDecal("BulletHole.shader", {98, 0, 0}, {0, 1, 0}, {10, 10}, 0); // a corner over the edge
    world->AddDecal(nullptr, {0, 0, 0}, {0, 1, 0}, {10, 10}, 0);
    world->AddDecal("BulletHole.shader", {0, 0, 0}, {0, 0, 0}, {10, 10}, 0); // no normal
    EXPECT_EQ(engine.scene.decals.GetNumActiveDecals(), 2);
    world->WorldLevelQuit();
    EXPECT_EQ(engine.scene.decals.GetNumActiveDecals(), 0);
}

TEST(Decals, AxisTableAndFixedStore) {
    // a is the axis of the normal's smallest component (x before y before
    // z on a tie); u = normalise(n x a), v = n x u, both turned by the draw.
    const struct {
        MathLib::Vec3f n, a;
    } cases[] = {{{1, 0, 0}, {0, 1, 0}}, {{0, 1, 0}, {1, 0, 0}}, {{0, 0, 1}, {1, 0, 0}}, {{0.6f, 0, 0.8f}, {0, 1, 0}}};
    for (const auto& c : cases) {
        MathLib::gRandKnuth.ReSeed(99);
        MathLib::RandKnuth copy = MathLib::gRandKnuth;
        const float theta = 3.14159265358979323846f * copy.RandSigned().x;
        auto cross = [](const MathLib::Vec3f& x, const MathLib::Vec3f& y) {
            return MathLib::Vec3f{x.y * y.z - x.z * y.y, x.z * y.x - x.x * y.z, x.x * y.y - x.y * y.x};
        };
        MathLib::Vec3f u = cross(c.n, c.a);
        u = u * (1.0f / u.Magnitude());
        MathLib::Vec3f v = cross(c.n, u);
        MathLib::Matrix r(MathLib::Vec4f{c.n.x, c.n.y, c.n.z, 0}, theta, MathLib::Vec4f{0, 0, 0, 1});
        MathLib::Vec3f h = r.TransformDirection(MathLib::Vec4f{u.x, u.y, u.z, 0}).Xyz() * 2.0f;
        MathLib::Vec3f w = r.TransformDirection(MathLib::Vec4f{v.x, v.y, v.z, 0}).Xyz() * 1.0f;
        MathLib::Vec3f corners[4];
        CreateDecal(nullptr, {5, 5, 5}, c.n, {4, 2}, corners);
        const MathLib::Vec3f off = MathLib::Vec3f{5, 5, 5} + c.n;
        EXPECT_EQ(corners[0], h + w + off);
        EXPECT_EQ(corners[1], h - w + off);
        EXPECT_EQ(corners[2], (MathLib::Vec3f{0, 0, 0} - h - w + off));
        EXPECT_EQ(corners[3], (MathLib::Vec3f{0, 0, 0} - h + w + off));
    }
    Vorn::DecalManager store(12288); // 236 records, 235 active at most
    MathLib::Vec3f q[4] = {};
    for (int i = 0; i < 235 + 3; ++i) {
        q[0].x = static_cast<float>(i);
        store.AddDecal(RsrcManager::ResourceHandle("s", nullptr), q);
    }
    EXPECT_EQ(store.GetNumActiveDecals(), 235);
    EXPECT_EQ(store.GetDecal(0)->corners[0].x, 3.0f); // the oldest were dropped
}

// ---- cutscene triggers and debug text ------------------------------------------------------------

TEST_F(WorldScene, CutsceneTriggersAndDebugText) {
    // A 10 s stream at one frame a second with two cameras: "Wide" on
    // transform 1 at the origin, "Close" on transform 2, 99 units up the
    // stream's y (the world's z after the axis swap).
    tools::StreamWriter w;
    w.Header(tools::MakeStreamHeader(1, 3, 0, 2, 10));
    w.Cameras(*tools::MakeCameraTable({{"Wide", 1}, {"Close", 2}}));
    for (int k = 0; k <= 10; ++k) {
        std::vector<tools::ZPos> p(3);
        p[2].y = 99.0f;
        w.Transforms(static_cast<float>(k), std::vector<tools::ZOrient>(3), p);
        w.CameraValues(static_cast<float>(k), {1.5707964f, 1.5707964f});
    }
    w.Raw("LAST", 10.0f, {});
    rigtest::MemoryArchive files;
    files.Add("intro", w.bytes);
    CutsceneManager* cutscenes = world->GetCutsceneManager();
    cutscenes->Start("intro", nullptr);
    EXPECT_TRUE(world->flags & WORLD_FLAG_CUTSCENE);
    EXPECT_EQ(cutscenes->GetNumCameras(), 2);
    EXPECT_EQ(cutscenes->GetCurrentCamera(), 0);
    ZULD::AnimationTriggerParameter parameter;
    parameter.name = "camera";
    parameter.value = "close"; // camera names match case-sensitively
    ZULD::AnimationTrigger t;
    t.name = "switchtocamera";
    t.parameterCount = 1;
    t.parameters = &parameter;
    EXPECT_TRUE(ZULD::globalTriggerHandlerList.HandleTrigger(&t, nullptr));
    EXPECT_EQ(cutscenes->GetCurrentCamera(), 0);
    parameter.value = "Close";
    EXPECT_TRUE(ZULD::globalTriggerHandlerList.HandleTrigger(&t, nullptr));
    EXPECT_EQ(cutscenes->GetCurrentCamera(), 1);
    t.name = "HideEntity";
    parameter.value = "nobody";
    EXPECT_FALSE(ZULD::globalTriggerHandlerList.HandleTrigger(&t, nullptr));
    t.name = "Sound";
    EXPECT_FALSE(CutsceneTriggerHandler(&t, nullptr));

    // The main pass shows the cutscene's camera; the overlay keeps the view's.
    Actor* p = Add("p");
    p->flagsB |= ENTITYB_RUNS_IN_CUTSCENES;
    world->WORLDGiveMeASceneView(p->id);
    world->Render(false);
    ASSERT_EQ(engine.scene.renders.size(), 2u);
    EXPECT_EQ(engine.scene.renders[0].cameraMatrix.row[3].z, 99.0f);
    EXPECT_EQ(engine.scene.renders[1].cameraMatrix.row[3].z, 0.0f);
    world->Run(11.0f);
    world->Run(0.1f); // the manager steps by the previous active frame's step
    EXPECT_FALSE(world->flags & WORLD_FLAG_CUTSCENE);

    ScriptCommandCallbackDebugMessageObject line(42);
    for (int i = 1; i <= 9; ++i) {
        std::snprintf(line.text, sizeof line.text, "line %d", i);
        EXPECT_TRUE(world->ScriptCommandCallback(nullptr, &line, nullptr));
    }
    EXPECT_STREQ(world->GetDebugText(0), "line 9");
    EXPECT_STREQ(world->GetDebugText(7), "line 2");
    world->Render(false);
    EXPECT_TRUE(engine.frame.last.text.empty()); // the game's world shows it only on its switch
    world->renderDebugSwitches[BrondelsWorld::kRenderDebugText] = true;
    world->Render(false);
    const auto& text = engine.frame.last.text;
    ASSERT_EQ(text.size(), 64u);
    EXPECT_EQ(text[0].text, "line 9");
    EXPECT_EQ(text[0].y, 344.0f);
    EXPECT_EQ(text[0].x, 202.0f);
    EXPECT_EQ(text[6].x, 200.0f);
    EXPECT_EQ(text[6].colour.Red(), 85);
    EXPECT_EQ(text[56].y, 428.0f);
}

} // namespace

namespace {

TEST_F(WorldScene, DebugDrawingGoesThroughTheWorldManager) {
    world->DrawCircle({10, 0, 0}, 5.0f, 0xFFFF0000u);
    world->DrawBBOX(MathLib::BBox3({0, 0, 0}, {1, 2, 3}), MathLib::Matrix::_identity, MathLib::Vec4f{0, 1, 0, 1});
    world->DrawLine({0, 0, 0}, {1, 1, 1}, 0x80112233u);
    engine.End();
    const auto& lines = engine.frame.last.lines;
    ASSERT_EQ(lines.size(), 32u + 12u + 1u);
    EXPECT_NEAR(lines[0].from.z, -5.0f, 1e-5f); // angle 0: straight back
    EXPECT_EQ(lines[31].to.x, lines[0].from.x);   // closed ring
    EXPECT_EQ(lines[0].colour.Red(), 255);
    EXPECT_EQ(lines[44].colour.Alpha(), 128);

    // A sphere centred on the render camera is drawn with the identity
    // orientation, as without a camera.
    Actor* p = Add("p");
    auto* cam = new WorldCamera;
    world->AddEntityToWorld(cam, 0);
    cam->matrix.row[3] = MathLib::Vec4f{3, 4, 5, 1};
    cam->MakeCameraFocus(p->id);
    world->DrawSphere({3, 4, 5}, 2.0f, 0xFFFFFFFFu);
    world->DrawSphere({3, 4, 50}, 2.0f, 0xFFFFFFFFu); // facing the camera: in the x-y plane
    engine.End();
    const auto& ring = engine.frame.last.lines;
    ASSERT_EQ(ring.size(), 64u);
    for (int i = 0; i < 32; ++i) {
        EXPECT_FLOAT_EQ(ring[static_cast<size_t>(i)].from.z, 5.0f);
        EXPECT_NEAR(ring[static_cast<size_t>(32 + i)].from.z, 50.0f, 1e-4f);
        EXPECT_NEAR((ring[static_cast<size_t>(32 + i)].from - MathLib::Vec3f{3, 4, 50}).Magnitude(), 2.0f, 1e-4f);
    }
}

} // namespace

namespace {

// A renderable that only keeps its switch and matrix.
struct Plain : Vorn::RenderableInternal {
    const MathLib::BBox3& GetBounds() const override { return bounds; }
    MathLib::BBox3 bounds{MathLib::Vec3f{0, 0, 0}, MathLib::Vec3f{0, 0, 0}};
};

TEST_F(WorldScene, ModelPassSetsMatricesAndVisibility) {
    struct Case {
        const char* name;
        unsigned flagsA, flagsB;
        bool cutscene;
        bool startEnabled;
        bool enabled;
    } cases[] = {
        {"plain", 0, 0, false, false, true},
        {"hidden", ENTITY_INVISIBLE, 0, false, true, false},
        {"npc in a cutscene", 0, 0, true, true, false},
        {"actor in a cutscene", 0, ENTITYB_RUNS_IN_CUTSCENES, true, false, true},
        {"overlay in a cutscene", ENTITY_INVISIBLE, ENTITYB_CUTSCENE_OVERLAY, true, true, false},
        {"player with a view", ENTITY_INVISIBLE, ENTITYB_HAS_SCENE_VIEW, false, true, true},
        {"frozen", ENTITY_INVISIBLE, ENTITYB_FROZEN, false, true, true},
    };
    for (const Case& c : cases) {
        Actor* e = Add(c.name);
        e->model = new ModelInstance("nothing.amf", nullptr);
        delete e->model->renderable;
        auto* sprite = new Plain;
        e->model->renderable = sprite;
        sprite->Enable(c.startEnabled);
        e->flagsA |= c.flagsA;
        e->flagsB = c.flagsB;
        world->flags = c.cutscene ? (WORLD_FLAG_ACTIVE | WORLD_FLAG_CUTSCENE) : WORLD_FLAG_ACTIVE;
        world->Render(false);
        EXPECT_EQ(sprite->IsEnabled(), c.enabled) << c.name;
        world->WORLDRemoveEntityFromWorld(e->id);
        world->flags = WORLD_FLAG_ACTIVE;
        world->Run(0.0f);
    }
}

} // namespace

// With a game object, the world's frame ends with the game's overlay pass: a
// transparent camera asking for screen triangles only; the gamma scale is
// kept.
TEST_F(WorldScene, GameOverlayPassRendersLastThroughAFixedCamera) {
    Actor* p1 = Add("p1");
    world->WORLDGiveMeASceneView(p1->id);
    engine.gamma.SetScale(1.5f);
    Game* game = Game::CreateFromGameInfo();
    world->Render(false);
    ASSERT_EQ(engine.scene.renders.size(), 3u); // main, overlay, then the game's pass
    const worldtest::RenderRecord& last = engine.scene.renders[2];
    EXPECT_EQ(last.sceneRequest, 16);
    EXPECT_EQ(last.background.Alpha(), 0);
    EXPECT_EQ((Rect{last.top, last.left, last.bottom, last.right}), (Rect{0, 0, 480, 640}));
    EXPECT_EQ(engine.gamma.GetScale(), 1.5f);
    delete game;
    world->Render(false);
    EXPECT_EQ(engine.scene.renders.size(), 2u);
}
