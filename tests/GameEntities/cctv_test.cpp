// The surveillance cameras and their console, made from map records and run
// on the hand-driven clock: the shared head move, the sweep, the console's
// showing order with its beeps, patching, the replies, a view whose owner
// has gone, breaking and blinding, and the field of view's limits.
#include <cmath>

#include "GameEntities/HEADERS/CCTVCamera.h"
#include "GameEntities/HEADERS/CCTVControlConsole.h"
#include "GameEntities/HEADERS/CctvJunctionBox.h"
#include "GameEntities/HEADERS/LightFlash.h"
#include "GameEntities/HEADERS/RefineryCourtyard.h"
#include "Vorn/ModelResource.h"
#include "hud/CctvHud.h"
#include "tests/common/ScopedGameInfo.h"
#include "tests/GameEntities/MissionScene.h"
#include "world/SceneView.h"

using namespace missiontest;

namespace {

// ---- the head's helpers -----------------------------------------------------------------

TEST(CctvHead, MoveTowardsSharesTheStepAndReachesWithinIt) {
    const struct {
        float a, b, ta, tb, step, wantA, wantB;
    } cases[] = {
        {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},   // at rest with no step: the targets, not 0/0
        {0.0f, 0.0f, 0.1f, 0.1f, 0.2f, 0.1f, 0.1f},   // exactly a step away: reached
        {0.0f, 0.0f, 0.3f, 0.1f, 0.2f, 0.15f, 0.05f}, // shared 3:1
        {1.0f, 0.0f, 0.0f, -1.0f, 0.4f, 0.8f, -0.2f}, // both downward
        {0.0f, 0.5f, 0.0f, 0.5f, 0.1f, 0.0f, 0.5f},   // already there
    };
    for (const auto& c : cases) {
        float a = -9.0f, b = -9.0f;
        cctv::MoveTowards(c.a, c.b, c.ta, c.tb, c.step, a, b);
        EXPECT_NEAR(a, c.wantA, 1e-6f) << c.a << " " << c.ta;
        EXPECT_NEAR(b, c.wantB, 1e-6f) << c.b << " " << c.tb;
        EXPECT_FALSE(std::isnan(a) || std::isnan(b));
    }
}

TEST(CctvHead, TheSweepOvershootsEachLimitByAtMostOneStep) {
    cctv::State_Panning panning(-0.5f, 0.5f, -0.2f);
    cctv::CameraStateRecord r;
    r.tilt = 0.3f;
    IState::Context c;
    c.frameTime = 0.1f; // 0.02 radians a frame
    c.user = &r;
    float lowest = 0.0f, highest = 0.0f;
    int turns = 0, last = panning.Direction;
    for (int i = 0; i < 400; ++i) {
        ASSERT_EQ(panning.Run(c), 1);
        lowest = std::min(lowest, r.pan);
        highest = std::max(highest, r.pan);
        turns += panning.Direction != last;
        last = panning.Direction;
    }
    EXPECT_GE(turns, 4);
    EXPECT_LE(highest, 0.5f + 0.02f + 1e-5f);
    EXPECT_GT(highest, 0.5f);
    EXPECT_GE(lowest, -0.5f - 0.02f - 1e-5f);
    EXPECT_LT(lowest, -0.5f);
    EXPECT_NEAR(r.tilt, -0.2f, 1e-3f); // eased to the rest tilt
    // A broken camera's sweep declines.
    r.broken = 1;
    EXPECT_EQ(panning.Run(c), 0);
}

// ---- in a world ---------------------------------------------------------------------------

tools::Bytes CctvCameraRecord(float showTime, int pans, float fovMin = 20.0f, float fovMax = 80.0f) {
    tools::Bytes d;
    tools::AppendWord(d, 0x4343);
    tools::AppendFloat(d, 60.0f);
    tools::AppendFloat(d, showTime);
    for (std::uint32_t w : {0u, static_cast<std::uint32_t>(pans), 1u, 0u}) tools::AppendWord(d, w);
    for (float f : {0.0f, 0.0f, 60.0f, -60.0f, 30.0f, -45.0f, fovMax, fovMin}) tools::AppendFloat(d, f);
    for (std::uint32_t w : {0u, 0xFFFFFFFFu, 0u, 0xFFFFFFFFu}) tools::AppendWord(d, w);
    for (int i = 0; i < 4; ++i) tools::AppendWord(d, 0xFFFFFFFFu);
    return d;
}

tools::Bytes CctvConsoleRecord(bool needsPatching, const std::vector<int>& cameras, const std::vector<int>& boxes) {
    tools::Bytes d;
    for (std::uint32_t w : {0x4f50u, 1u, 1u, 0x4343u, needsPatching ? 1u : 0u,
                            static_cast<std::uint32_t>(cameras.size()), static_cast<std::uint32_t>(boxes.size()), 0u,
                            0xFFFFFFFFu, 0u, 0xFFFFFFFFu})
        tools::AppendWord(d, w);
    for (const std::vector<int>* list : {&cameras, &boxes}) {
        if (list->empty()) continue;
        tools::AppendWord(d, static_cast<std::uint32_t>(4 * list->size()));
        for (int i : *list) tools::AppendWord(d, static_cast<std::uint32_t>(i));
    }
    return d;
}

struct Cctv : MissionScene {
    std::vector<EntityFactory*> Factories() override {
        return {&CCTVCameraFactoryBase, &LockToParentBoneCameraFactoryBase, &CCTVControlConsoleFactoryBase,
                &CctvJunctionBoxFactoryBase, &ExplosionFactoryBase};
    }
    void SetUp() override {
        MissionScene::SetUp();
        // The camera's rig: a root and the head bone.
        Vorn::ModelDesc d;
        d.bones.push_back({"root", -1, MathLib::Matrix::_identity});
        d.bones.push_back({cctv::kHeadBone, 0, MathLib::Matrix::_identity});
        Vorn::RegisterModel(CCTVCamera::kDefaultModel, d);
    }
    // A player stand-in owning a scene view.
    Keeper* Viewer() {
        Keeper* k = NewKeeper();
        world->WORLDGiveMeASceneView(k->id);
        return k;
    }
    void Activate(Entity* console, int from) {
        world->WORLDSendMessage(from, MSG_ACTIVATE, console->id, {0, 0, 0}, from, nullptr);
    }
};

TEST_F(Cctv, TheConsoleShowsItsCamerasInOrderWithABeepEachAndWraps) {
    const int c0 = Add("CCTVCamera", "c0", CctvCameraRecord(0.3f, 0));
    const int c1 = Add("CCTVCamera", "c1", CctvCameraRecord(0.0f, 0)); // replaced on the next frame
    const int console = Add("CCTVControlConsole", "desk", CctvConsoleRecord(false, {c0, c1}, {}));
    LoadMap();
    auto* a = Make<CCTVCamera>(c0);
    auto* b = Make<CCTVCamera>(c1);
    auto* desk = Make<CCTVControlConsole>(console);
    ASSERT_TRUE(a && b && desk);
    Keeper* viewer = Viewer();
    Frames(2);
    EXPECT_EQ(desk->state, 2); // needs no patching: patched at once
    EXPECT_NE(a->ViewCamera, -1);
    Activate(desk, viewer->id);
    Frames(1);
    WorldSceneView* view = desk->GetMyWorldSceneView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(viewer->GetMyWorldSceneView(), nullptr);
    EXPECT_EQ(view->hud, desk->Overlay);
    EXPECT_EQ(desk->Owner, viewer->id);
    // Camera 0 first, under the console's view; 0.3 s later camera 1, whose
    // show time 0 gives way on the next frame, then camera 0 again.
    std::vector<int> shown;
    for (int i = 0; i < 10; ++i) {
        Frames(1);
        if (shown.empty() || shown.back() != desk->CurrentCamera) shown.push_back(desk->CurrentCamera);
    }
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 0, 1, 0}));
    EXPECT_EQ(desk->beeps, 5); // one a change
    WorldCamera* render = view->GetRenderCam();
    ASSERT_NE(render, nullptr);
    CCTVCamera* current = desk->CameraAt(desk->CurrentCamera);
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(render->id, current->ViewCamera);
    EXPECT_TRUE(current->Controlled);
    EXPECT_EQ(desk->Overlay->GetCamera(), current->id);
    EXPECT_EQ(desk->Overlay->GetNumber(), desk->CurrentCamera);
    // The viewer goes: the console lets the view go rather than hold it.
    Entity::RemoveEntityFromWorld(viewer->id);
    Frames(3);
    EXPECT_EQ(desk->GetMyWorldSceneView(), nullptr);
    EXPECT_EQ(desk->Owner, -1);
    EXPECT_FALSE(a->Controlled || b->Controlled);
    EXPECT_EQ(Count(" gone, the view dropped"), 1);
}

TEST_F(Cctv, AConsoleWithOneCameraShowsItOnceAndNeverBeepsAgain) {
    const int c0 = Add("CCTVCamera", "c0", CctvCameraRecord(0.0f, 0));
    const int console = Add("CCTVControlConsole", "desk", CctvConsoleRecord(false, {c0}, {}));
    LoadMap();
    Make<CCTVCamera>(c0);
    auto* desk = Make<CCTVControlConsole>(console);
    Keeper* viewer = Viewer();
    Frames(2);
    Activate(desk, viewer->id);
    Frames(10);
    EXPECT_EQ(desk->beeps, 1);
    EXPECT_EQ(desk->CurrentCamera, 0);
}

TEST_F(Cctv, AConsoleRemovedWhileInUseHandsTheViewBack) {
    const int c0 = Add("CCTVCamera", "c0", CctvCameraRecord(1.0f, 0));
    const int console = Add("CCTVControlConsole", "desk", CctvConsoleRecord(false, {c0}, {}));
    LoadMap();
    auto* camera = Make<CCTVCamera>(c0);
    auto* desk = Make<CCTVControlConsole>(console);
    Keeper* viewer = Viewer();
    WorldSceneView* view = viewer->GetMyWorldSceneView();
    Frames(2);
    Activate(desk, viewer->id);
    Frames(2);
    ASSERT_EQ(desk->GetMyWorldSceneView(), view);
    EXPECT_TRUE(camera->Controlled);
    Entity::RemoveEntityFromWorld(desk->id);
    Frames(2);
    EXPECT_EQ(viewer->GetMyWorldSceneView(), view);
    EXPECT_FALSE(camera->Controlled);
    EXPECT_EQ(view->GetRenderCam(), nullptr); // the camera shown has left the view
}

TEST_F(Cctv, PatchingRepliesAndTheUnpatchedConsole) {
    const int c0 = Add("CCTVCamera", "c0", CctvCameraRecord(1.0f, 0));
    const int console = Add("CCTVControlConsole", "desk", CctvConsoleRecord(true, {c0}, {}));
    LoadMap();
    Make<CCTVCamera>(c0);
    auto* desk = Make<CCTVControlConsole>(console);
    Keeper* viewer = Viewer();
    Frames(3);
    EXPECT_EQ(desk->state, 1);
    // The leader's use of a dead console: the no-work answer only.
    Activate(desk, viewer->id);
    Frames(2);
    EXPECT_EQ(desk->GetMyWorldSceneView(), nullptr);
    EXPECT_EQ(Count("not patched"), 1);
    // Every operate-info request starts the patch event.
    Keeper* tech = NewKeeper();
    for (int i = 0; i < 2; ++i) world->WORLDSendMessage(tech->id, MSG_OPERATE_INFO_REQUEST, desk->id, {0, 0, 0}, tech->id, nullptr);
    Frames(1);
    EXPECT_EQ(desk->patchEvents, 2);
    // The agent's completion patches it.
    world->WORLDSendMessage(tech->id, MSG_OPERATE_COMPLETE, desk->id, {0, 0, 0}, tech->id, nullptr);
    Frames(2);
    EXPECT_TRUE(desk->Patched);
    EXPECT_EQ(desk->state, 2);
    world->WORLDSendMessage(tech->id, MSG_OPERATE_INFO_REQUEST, desk->id, {0, 0, 0}, tech->id, nullptr);
    Frames(1);
    EXPECT_EQ(desk->patchEvents, 3); // also on a patched console
    Activate(desk, viewer->id);
    Frames(1);
    EXPECT_NE(desk->GetMyWorldSceneView(), nullptr);
}

TEST_F(Cctv, ACollisionBreaksForGoodAndAHackedBoxBlindsUntilItIsGone) {
    tools::Bytes box;
    for (std::uint32_t w : {0x4f50u, 1u, 1u}) tools::AppendWord(box, w);
    const int c0 = Add("CCTVCamera", "c0", CctvCameraRecord(1.0f, 1));
    const int c1 = Add("CCTVCamera", "c1", CctvCameraRecord(1.0f, 0));
    const int b0 = Add("CctvJunctionBox", "box", box);
    const int console = Add("CCTVControlConsole", "desk", CctvConsoleRecord(false, {c0, c1}, {b0}));
    LoadMap();
    auto* a = Make<CCTVCamera>(c0);
    auto* b = Make<CCTVCamera>(c1);
    auto* junction = Make<CctvJunctionBox>(b0);
    Make<CCTVControlConsole>(console);
    ASSERT_TRUE(a && b && junction);
    Frames(3);
    EXPECT_FALSE(a->IsBroken());
    EXPECT_EQ(a->GetJunctionBox(), junction);
    // The hack blinds both cameras.
    world->WORLDSendMessage(9, MSG_ACTIVATE, junction->id, {0, 0, 0}, 9, nullptr);
    Frames(3);
    EXPECT_TRUE(a->IsBroken() && b->IsBroken());
    EXPECT_FALSE(a->Broken);
    // A box that has gone blinds nothing.
    Entity::RemoveEntityFromWorld(junction->id);
    Frames(2);
    EXPECT_FALSE(a->IsBroken());
    // A collision breaks the camera; its head freezes.
    COLLISION_REC rec{};
    b->EntityCollisionHandler(NewKeeper(), rec, true);
    Frames(3);
    EXPECT_EQ(b->state, 3);
    EXPECT_EQ(Count("camera " + std::to_string(b->id) + ": broken"), 1);
    const float pan = b->Pan;
    Frames(5);
    EXPECT_EQ(b->Pan, pan);
    // The sweeping camera moves meanwhile.
    const float sweep = a->Pan;
    Frames(5);
    EXPECT_NE(a->Pan, sweep);
}

TEST_F(Cctv, TheFieldOfViewIsClampedEveryFrame) {
    const int c0 = Add("CCTVCamera", "c0", CctvCameraRecord(1.0f, 0, 20.0f, 45.0f));
    LoadMap();
    auto* a = Make<CCTVCamera>(c0);
    Frames(2);
    EXPECT_FLOAT_EQ(a->FieldOfView, 45.0f);
    auto* view = dynamic_cast<LockToParentBoneCamera*>(world->GetEntityFromWorld(a->ViewCamera));
    ASSERT_NE(view, nullptr);
    EXPECT_FLOAT_EQ(view->GetFov(), 45.0f);
    // The view camera looks where the head looks: along the camera's forward at rest.
    EXPECT_NEAR(view->matrix.row[2].z, a->matrix.row[2].z, 1e-4f);
}

// The console's sticks on a controlled camera: pan by control 20 at
// 0.53232545 rad/s, tilt by control 21 at 0.46774828 rad/s, the field of view
// by control 23 at -30 degrees a second, each held inside its limits.
TEST_F(Cctv, TheSticksSteerAndZoomAtTheirRatesWithinTheLimits) {
    ScopedGameInfo info;
    info->PlayerPort[0] = 0;
    const int c0 = Add("CCTVCamera", "c0", CctvCameraRecord(1.0f, 0));
    LoadMap();
    auto* camera = Make<CCTVCamera>(c0);
    ASSERT_NE(camera, nullptr);
    Keeper* viewer = Viewer();
    Frames(2);
    camera->MakeCameraFocus(viewer->id);
    const float kPanMax = 60.0f * cctv::kDegreesToRadians, kTiltMin = -45.0f * cctv::kDegreesToRadians;
    const struct {
        const char* what;
        float leftX, leftY, rightY; // controls 20, 21, 23
        int frames;
        float pan, tilt, fov; // expected after the frames, from rest (0, 0, 60)
    } cases[] = {
        {"one frame each way", 0.5f, -0.25f, 1.0f, 1, 0.1f * 0.5f * 0.53232545f, 0.1f * -0.25f * 0.46774828f, 57.0f},
        {"zoom out", 0.0f, 0.0f, -0.5f, 4, 0.0f, 0.0f, 66.0f},
        {"held to the limits", 1.0f, -1.0f, 1.0f, 40, kPanMax, kTiltMin, 20.0f},
    };
    for (const auto& c : cases) {
        camera->Pan = camera->Tilt = 0.0f;
        camera->FieldOfView = 60.0f;
        Input input;
        input.axes[0] = c.leftX;
        input.axes[1] = c.leftY;
        input.axes[3] = c.rightY;
        world->SetInput(0, input);
        Frames(c.frames);
        EXPECT_NEAR(camera->Pan, c.pan, 1e-5f) << c.what;
        EXPECT_NEAR(camera->Tilt, c.tilt, 1e-5f) << c.what;
        EXPECT_NEAR(camera->FieldOfView, c.fov, 1e-4f) << c.what;
    }
    // Let go of the camera: the sticks no longer move it; the head eases
    // back towards its rest pose instead.
    camera->DeleteCameraFocus();
    const float pan = camera->Pan;
    Frames(1);
    EXPECT_LT(camera->Pan, pan);
    world->SetInput(0, Input());
}

// The tracking state on its own, over a camera's view at the origin looking
// along +z (head rest rows side, forward, up), with the default state after
// it: the later of two watched in view wins, a new pose is taken only past
// 0.3 rad (a mirrored target is not), the head follows what it last saw for
// 4 s, and a spotted event starts again only after tracking let go.
TEST_F(Cctv, TrackingTakesTheLaterTargetKeepsItsPoseWithinTheThresholdAndForgetsAfterFourSeconds) {
    const int c0 = Add("CCTVCamera", "c0", CctvCameraRecord(1.0f, 0));
    LoadMap();
    auto* camera = Make<CCTVCamera>(c0);
    ASSERT_NE(camera, nullptr);
    Frames(2);
    ASSERT_NE(camera->ViewCamera, -1);
    // A target at pan p (x = 500 tan p, z = 500), or behind the camera.
    auto place = [](Keeper* k, float pan) {
        k->matrix.row[3] = MathLib::Vec4f{500.0f * std::tan(pan), 0.0f, 500.0f, 1.0f};
    };
    auto hide = [](Keeper* k) { k->matrix.row[3] = MathLib::Vec4f{0.0f, 0.0f, -500.0f, 1.0f}; };
    Keeper* left = NewKeeper();
    Keeper* right = NewKeeper();
    auto* tracking = new cctv::State_Tracking;
    tracking->InverseHeadRotation = MathLib::Matrix(MathLib::Vec4f{1, 0, 0, 0}, MathLib::Vec4f{0, 0, 1, 0},
                                                    MathLib::Vec4f{0, 1, 0, 0}, MathLib::Vec4f{0, 0, 0, 1});
    tracking->PanMinimum = -1.0f;
    tracking->PanMaximum = 1.0f;
    tracking->TiltMinimum = -1.0f;
    tracking->TiltMaximum = 1.0f;
    tracking->ViewCameraId = camera->ViewCamera;
    tracking->WatchedIds = {left->id, right->id};
    auto* rest = new cctv::State_Default(0.0f, 0.0f);
    CascadingStateMachine machine({tracking, rest});
    cctv::CameraStateRecord record;
    auto frame = [&] {
        Frames(1);
        machine.Run(cctv::FrameStep(), &record);
    };
    // Both in view: the later in the list (the earlier alone, straight
    // ahead, would leave the rest pose as it is).
    place(left, 0.0f);
    place(right, 0.35f);
    frame();
    EXPECT_EQ(machine.GetCurrentState(), tracking);
    EXPECT_NEAR(tracking->TrackedPan, 0.35f, 1e-4f);
    EXPECT_EQ(Count("spotted"), 1);
    // One target: within 0.3 rad of the tracked pose, or mirrored, the pose
    // stays; past it, the new pose is taken.
    hide(right);
    const struct {
        float at, tracked;
    } steps[] = {{0.5f, 0.35f}, {-0.35f, 0.35f}, {0.2f, 0.35f}, {0.0f, 0.0f}};
    for (const auto& s : steps) {
        place(left, s.at);
        frame();
        EXPECT_NEAR(tracking->TrackedPan, s.tracked, 1e-4f) << s.at;
        EXPECT_NEAR(tracking->TrackedTilt, 0.0f, 1e-4f);
    }
    EXPECT_EQ(Count("spotted"), 1);
    // Hidden: the head keeps turning towards the last pose for 4 s, then the
    // default state takes over.
    hide(left);
    const float lastSeen = tracking->LastSeenTime;
    int held = 0;
    while (machine.GetCurrentState() != rest && held < 100) {
        frame();
        held += machine.GetCurrentState() == tracking;
    }
    EXPECT_EQ(machine.GetCurrentState(), rest);
    EXPECT_NEAR(theWorld->gameTime - lastSeen, 4.0f, 0.11f);
    EXPECT_GE(held, 38);
    // Seen again after it let go: spotted again.
    place(left, 0.0f);
    frame();
    EXPECT_EQ(machine.GetCurrentState(), tracking);
    EXPECT_EQ(Count("spotted"), 2);
    // Seen again before it let go: not.
    hide(left);
    frame();
    frame();
    place(left, 0.1f);
    frame();
    EXPECT_EQ(Count("spotted"), 2);
}

TEST(CctvOverlay, LightsBlinkWithTheSineAndCamerasPastTheFourthShowTheFourth) {
    EXPECT_NEAR(CctvHud::LightAlpha(0.0f), 0.0f, 1e-6f);
    EXPECT_NEAR(CctvHud::LightAlpha(3.14159265f / 12.0f), 1.0f, 1e-3f); // 6t = pi/2
    CctvHud hud;
    for (const auto& c : {std::pair{0, 0}, {3, 3}, {4, 3}, {9, 3}}) {
        hud.SetNumber(c.first);
        EXPECT_EQ(hud.Variant(), c.second) << c.first;
    }
}

// The render options the host asks for are on from the game's first frame,
// as the developer pause menu's render page sets them; the others stay off.
TEST_F(Cctv, TheHostsRenderOptionsAreOnFromTheGamesFirstFrame) {
    std::vector<int>& asked = platform::GetSettings().renderSwitches;
    const std::vector<int> saved = asked;
    const bool savedCones = CCTVCamera::GetShowCones();
    CCTVCamera::SetShowCones(false);
    asked = {2, 1};
    Game::Instance()->Run(0.1f);
    EXPECT_TRUE(CCTVCamera::GetShowCones());
    EXPECT_TRUE(world->renderDebugSwitches[BrondelsWorld::kRenderTriggerBoxes]);
    EXPECT_FALSE(world->renderDebugSwitches[BrondelsWorld::kRenderDebugText]);
    EXPECT_FALSE(world->renderDebugSwitches[BrondelsWorld::kRenderAmbientRegions]);
    // Only the first frame reads them.
    CCTVCamera::SetShowCones(false);
    Game::Instance()->Run(0.1f);
    EXPECT_FALSE(CCTVCamera::GetShowCones());
    CCTVCamera::SetShowCones(savedCones);
    asked = saved;
}

} // namespace
