// The world's managers together over 600 seeded frames of 1/60 s: two panes
// smashed by one moving point, debris on a floor box, tracers, a point
// shake on a player's pad and camera, emergency lighting and restart points.
#include <cmath>
#include <memory>

#include "Components/EntityLibs/PhysicsModel.h"
#include "FrontEnd/GameInfo.h"
#include "GameEntities/HEADERS/RestartPoint.h"
#include "ManagerScene.h"
#include "Vorn/Glass.h"
#include "collision/BTree.h"
#include "core/InSysConfig.h"
#include "core/Ps2Input.h"
#include "platform/host/Frame.h"
#include "platform/host/PadScript.h"
#include "world/Debris.h"
#include "world/GlassManager.h"
#include "world/LightFittings.h"
#include "world/Shake.h"
#include "world/Shards.h"
#include "world/Tracers.h"

using namespace worldtest;

namespace {

using Placed = PlacedAt<RestartPoint>;

// Keeps the last override, colour and multiplier it was given, so the checks after the final frame
// can read what the light manager did. The calls with empty bodies play no part in this scene.
struct Lamp : ILightFitting {
    void SetOverrideColour(const MathLib::Vec3f& c) override { colour = c; }
    void SetOverride(bool on) override { override_ = on; }
    void SetBrightnessMultiplier(float f) override { multiplier = f; }
    void SetSpecular(bool) override {}
    MathLib::Vec3f GetPosition() override { return {0, 0, 0}; }
    void On() override {}
    void Off() override {}
    void Break() override {}
    void Release() override {}
    MathLib::Vec3f colour{1, 1, 1};
    bool override_ = false;
    float multiplier = 1.0f;
};

// Copies the identity and replaces only row 3, where the translation sits. The axes stay the
// world's, so a pane's local corners need only x, y and z added.
MathLib::Matrix At(float x, float y, float z) {
    MathLib::Matrix m = MathLib::Matrix::_identity;
    m.row[3] = {x, y, z, 1.0f};
    return m;
}

} // namespace

TEST_F(ManagerScene, SixHundredFramesOfManagers) {
    AddShader("pane.shader");
    AddShader("shard.shader");
    AddShader("fx\\debris\\rock.shader");
    AddShader("Inventory\\Tracer.shader");
    PHYSICSMODEL::GetGravity() = {0.0f, -1000.0f, 0.0f};
    GameInfo* savedInfo = pGameInfo;
    auto infoOwner = std::make_unique<GameInfo>();
    GameInfo& info = *infoOwner;
    // pGameInfo is a global: the old pointer is put back at the end of the test, before infoOwner
    // frees this object.
    pGameInfo = &info;
    info.GameType = 0;
    info.PlayerController[0] = 0;
    info.PlayerPort[0] = 0;

    // Pads and the player's input client.
    Ps2Input::Ps2DeviceManager devices(false, true);
    InSys::SimpleControlMapGenerator generator;
    InSys::SimpleConfigManager config{&generator};
    InSys::SimpleControlMapper mapper;
    InSys::Manager input{&devices, &config, &mapper};
    std::string errors;
    ASSERT_TRUE(platform::pads::LoadScriptText("plug 0 dualshock2", &errors)) << errors;
    ASSERT_TRUE(input.Open());
    world->SetInputClient(0, new InSys::Client(&input, &Ps2Input::dualshock_controlset, 1, 0, 1.0f, false));

    // The floor at y = 0.
    auto floorTree = std::make_unique<Collision::BTree>();
    MathLib::Matrix at, back;
    ASSERT_TRUE(MakeScaledFloor(*floorTree, 16.0f, at, back)); // ±1,024 units
    Collision::MColObject* floor = AddFloorObject(*world, *floorTree, at, back);

    // The player's view, restart points 3, 1, 2 and two lamps.
    Placed* player = new Placed({0, 100, 500});
    world->AddEntityToWorld(player, 0);
    world->WORLDGiveMeASceneView(player->id)->playerIndex = 0;
    Placed* points[4] = {};
    for (int n : {3, 1, 2}) {
        // Point n stands at x = 1000 * n, so a matrix read back later tells which point it came
        // from. Binding 3 first checks that the order of binding does not choose the current
        // point.
        points[n] = new Placed({1000.0f * static_cast<float>(n), 0, 0});
        world->AddEntityToWorld(points[n], 0);
        world->GetRestartManager()->BindRestartPointToEntity(n, points[n]);
    }
    // Must come before LoadGeometry(), which takes the level's ambient from the lights as they are
    // then. The black written at frame 100 comes too late to replace it.
    engine.lights.SetAmbient(Vorn::Colour(0.25f, 0.25f, 0.25f, 1.0f));
    world->LoadGeometry("scene");
    Lamp lamps[2];
    for (Lamp& l : lamps) world->GetLightFittingManager()->Add(&l);

    // Two panes one behind the other, shards landing 2 above y = 0.
    Vorn::Glass render[2];
    // 80 wide around x = 0 and 80 high from y = 0. Placed at height 100, each pane covers y from
    // 100 to 180, so a point travelling at y = 140 meets both in the centre.
    const MathLib::Vec2f c[4] = {{-40, 0}, {-40, 80}, {40, 80}, {40, 0}};
    IGlass* panes[2];
    for (int i = 0; i < 2; ++i) {
        panes[i] = IGlassManager::CreateGlass(&render[i], At(0, 100, i == 0 ? 50.0f : -50.0f), c[0], c[1], c[2], c[3],
                                              "pane.shader", "shard.shader", 0.0f);
        world->GetGlassManager()->Add(panes[i]);
    }

    auto* debris = static_cast<DebrisManager*>(world->GetDebrisManager());
    auto* tracers = static_cast<TracerManager*>(world->GetTracerManager());
    const float dt = 1.0f / 60.0f;
    MathLib::Vec3f bullet{0, 140, 310};
    int tracerLists = 0, tracersAdded = 0, paneLists = 0, maxShardTris = 0;
    float maxPad = 0.0f;
    bool cameraShook = false;
    for (int frame = 0; frame < 600; ++frame) {
        // A point crossing both panes over the first frames, with its tracer.
        if (bullet.z > -300.0f) {
            // Thirteen steps of 50 run from z = 310 to -340. Frame 5 goes from 60 to 10 and
            // crosses the pane at 50; frame 7 goes from -40 to -90 and crosses the one at -50. No
            // step ends exactly on a pane.
            const MathLib::Vec3f next{bullet.x, bullet.y, bullet.z - 50.0f};
            world->GetGlassManager()->PostEvent({bullet, next, dt, 1.0f});
            tracers->AddTracer(bullet, next, player->id, 0.05f, 1.0f, {1, 1, 0.5f}, 1.0f);
            ++tracersAdded;
            bullet = next;
        }
        // One piece more than the 128 that fit: the last request is refused with the warning
        // counted after the loop.
        if (frame == 20)
            for (int i = 0; i < 129; ++i) {
                const MathLib::Vec4f r = MathLib::gRandKnuth.RandSigned();
                // The 500 added to r.y * 500 keeps the starting speed from pointing down as long
                // as r.y is not below -1.
                debris->SpawnDebris({0, 120, 0}, {r.x * 100, 500 + r.y * 500, r.z * 100}, {0, 1, 0}, r.w * 30.0f,
                                    0.0f, 8.0f, 8.0f, "fx\\debris\\rock.shader");
            }
        // The source is 20 units from the player at z = 500, well within the 200 passed here, so
        // both the pad and the camera should feel it.
        if (frame == 30) world->GetShakeManager()->StartTemporalPointShake({0, 100, 480}, 200.0f, 0.05f, 2.0f,
                                                                           static_cast<IShakeManager::Flags>(3));
        if (frame == 60) world->GetLightFittingManager()->HACKDoUndergroundFadeToRed();

        if (frame == 100) engine.lights.SetAmbient(Vorn::Colour(0.0f, 0.0f, 0.0f, 1.0f)); // someone else's write
        world->Run(dt);
        world->Render(false);
        input.Update();
        platform::VBlank();

        // The camera shakes by the amplitude at its own position.
        MathLib::Matrix camera;
        const float a = world->GetShakeManager()->GetAmplitudeAtPoint(0, {0, 100, 500},
                                                                      IShakeManager::SHAKE_FLAG_CAMERA);
        IShakeManager::ApplyShakeToMatrix(a, player->m, camera);
        // A shake may turn the camera but must not move it: row 3 stays exactly equal, and a
        // change in row 0 is what counts as shaking.
        EXPECT_TRUE(camera.row[3] == player->m.row[3]);
        cameraShook = cameraShook || !(camera.row[0] == player->m.row[0]);
        maxPad = std::max(maxPad, static_cast<float>(platform::pads::MotorLevels(0)[1]));

        // The lists are those of this frame's Render() alone, so adding them up frame by frame
        // counts each tracer once.
        for (const auto& list : Lists()) {
            tracerLists += list.material == "Inventory\\Tracer.shader";
            paneLists += list.material == "pane.shader";
            if (list.material == "shard.shader")
                maxShardTris = std::max(maxShardTris, static_cast<int>(list.vertices.size() / 3));
        }
        if (frame == 10) {
            // Both crossings are over by frame 7, so by now each pane must have reacted to its
            // own.
            EXPECT_EQ(2, panes[0]->GetState());
            EXPECT_EQ(2, panes[1]->GetState());
        }
        if (frame == 25) {
            EXPECT_EQ(128, debris->GetCount());
        }
        for (int i = 0; i < debris->GetCount(); ++i) {
            // Pieces still in their first fall are skipped. After a bounce, one unit of sinking
            // below the floor at y = 0 is tolerated.
            if (debris->Get(i).bounces) {
                EXPECT_GT(debris->Get(i).position.y, -1.0f);
            }
        }
    }
    EXPECT_EQ(1, Count("WARNING: DebrisManager::SpawnDebris: Ran out of space, ignoring request.\n"));
    EXPECT_EQ(0, debris->GetCount()); // all faded out by 8 s after their spawn
    EXPECT_EQ(tracersAdded, tracerLists); // each drawn once, in its frame
    EXPECT_EQ(0, tracers->NumPending());
    EXPECT_GT(paneLists, 0);
    EXPECT_GT(maxShardTris, 0);
    EXPECT_GT(maxPad, 0.0f);
    EXPECT_TRUE(cameraShook);
    // Compared with exactly 0: the shake has to end, not just become small, or the motor would
    // keep running.
    EXPECT_EQ(0.0f, static_cast<ShakeManager*>(world->GetShakeManager())->GetShaker(0)->amount);
    EXPECT_EQ(0, platform::pads::MotorLevels(0)[1]);
    for (const Lamp& l : lamps) {
        // The lamps were listed before the fade began, so they keep the override while their
        // multiplier pulses between 0.5 and 1.
        EXPECT_TRUE(l.override_);
        EXPECT_GE(l.multiplier, 0.5f);
        EXPECT_LE(l.multiplier, 1.0f);
    }
    // The level's ambient is re-applied every frame.
    EXPECT_EQ(63, engine.lights.GetAmbient().Red());
    EXPECT_EQ(1, world->GetRestartManager()->GetCurrentRestartPoint());
    // Agents are spread around a point: the sniper's place at point 1, which stands at (1000, 0,
    // 0), is 100 lower in x and 100 higher in z. The leader at point 2 has no offset in x.
    EXPECT_FLOAT_EQ(900.0f, world->GetRestartManager()->GetRestartPointMatrix(1, AGENT_SNIPER).row[3].x);
    EXPECT_FLOAT_EQ(100.0f, world->GetRestartManager()->GetRestartPointMatrix(1, AGENT_SNIPER).row[3].z);
    EXPECT_FLOAT_EQ(-100.0f, world->GetRestartManager()->GetRestartPointMatrix(3, AGENT_TECH).row[3].z);
    EXPECT_FLOAT_EQ(2000.0f, world->GetRestartManager()->GetRestartPointMatrix(2, AGENT_LEADER).row[3].x);

    // The panes leave: every page goes back and the shared buffers go.
    for (IGlass* p : panes) {
        // Taken off the manager's list before the delete, so the list never holds a freed pane.
        world->GetGlassManager()->Remove(p);
        delete p;
    }
    EXPECT_EQ(nullptr, FlyingShards::shardAllocator.allocator);
    EXPECT_EQ(nullptr, SlidingShards::shardAllocator.allocator);
    EXPECT_EQ(nullptr, gTriScratch.tris);
    // The lamps are locals known to the manager by pointer, so they leave its list while the
    // manager still exists.
    for (Lamp& l : lamps) world->GetLightFittingManager()->Remove(&l);
    world->collisionMgr.Delete_MColObject(floor);
    floorTree.reset(); // its blocks go back before the world's heap does
    delete world;
    // The pointer is cleared after the delete so that nothing running after the test body can
    // follow it or free the world twice.
    world = nullptr;
    theWorld = nullptr;
    devices.Close();
    pGameInfo = savedInfo;
}
