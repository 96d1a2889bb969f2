// A street-gang enemy on the demo rig playing its animations through
// NPCPlayAnim with its brain held still (frozen, stepped by hand): a pending
// grenade leaves the hand only on the throw rows and only once the release
// time has run, and the turn flags turn the body toward the animation's
// point (slowly, at the default rate, at a given speed) or toward its target.
#include <cmath>
#include <string>

#include "Components/EntityLibs/EntityModelInfo.h"
#include "Components/EntityLibs/ModelInstance.h"
#include "GameEntities/HEADERS/BulletGrenade.h"
#include "GameEntities/HEADERS/Gun.h"
#include "GameEntities/HEADERS/Bullet.h"
#include "game/ai/NPC_StreetGang1.h"
#include "world/FootstepManager.h"
#include "tests/Components/Zuld/RigFiles.h"
#include "tests/game/ai/AIScene.h"
#include "tests/game/ai/AIWalls.h"
#include "tests/game/ai/DrawnFigure.h"
#include "collision/CollisionCache.h"
#include "tools/lib/DemoLevels.h"
#include "tools/lib/DemoNPCRig.h"
#include "tools/lib/EntSuppWriter.h"
#include "tools/lib/HumanoidRig.h"
#include "tools/lib/NPCBodyCollision.h"

using namespace aitest;

namespace {

EntityFactory* const kFactories[] = {&NPC_StreetGang1FactoryBase, &GunFactoryBase, &BulletGrenadeFactoryBase,
                                     &BULLETFactoryBase};
constexpr int kNumFactories = sizeof kFactories / sizeof kFactories[0];
const char* const kModel = "AnimSkins\\Enemies\\StreetGang1\\StreetGang1_A.amf";

struct RigEnemy : AIScene {
    std::unique_ptr<rigtest::MemoryArchive> files;
    ENTITYVEXAEnemyNPC* npc = nullptr;
    void SetUp() override {
        AIScene::SetUp();
        files = std::make_unique<rigtest::MemoryArchive>();
        files->Add(tools::HumanoidRig::kSkeletonName, tools::WriteSkeleton(tools::DemoNPCSkeleton()));
        tools::EntSuppBlock feet;
        feet.feet = {{0, 0, 0}};
        const std::vector<std::uint8_t> supp = tools::WriteEntSupp({feet});
        Vorn::RegisterModel(kModel, tools::HumanoidRig::Model());
        ASSERT_TRUE(theInfoHandler.cache[ModelInstance::SupportFileName(kModel)].Load(supp.data(), supp.size()));
        theEntityList.AddFactoryList([] { return kNumFactories; }, [](int i) { return kFactories[i]; });
    }
    // The floor and walls of the demo level 1-03 (the enemies stand on it).
    void LoadLevelCollision() {
        LoadDemoCollision("1-03");
        collision = true;
    }
    bool collision = false;
    void TearDown() override {
        if (collision) world->UnregisterCollisionInformation();
        AIScene::TearDown();
        if (collision) ClearCollisionData();
        ClearEntityModelInfoData();
        Vorn::ClearModels();
        files.reset();
    }
    // Places n enemies 1000 apart along x, at z = 500.
    void PlaceEnemies(int n) {
        for (int i = 0; i < n; ++i) {
            tools::EntEntity record = tools::PlacedEntity("NPC_StreetGang1", "Enemy" + std::to_string(i),
                                                          500.0f + 1000.0f * static_cast<float>(i), 500);
            record.instanceData = tools::EnemyNPCBlock(1);
            map.entities.push_back(record);
        }
        LoadMap();
    }
    // Makes the placed enemy, runs its first frame and freezes it.
    void MakeEnemy(int index) {
        npc = dynamic_cast<ENTITYVEXAEnemyNPC*>(Make(index));
        ASSERT_NE(npc, nullptr);
        Frames(1);
        npc->flagsB |= ENTITYB_FROZEN;
    }
    // Starts the row as the state machine does and steps it for the frames.
    void Play(int row, int frames) {
        npc->animation = row;
        npc->animationStatus = 1;
        Step(frames);
    }
    void Step(int frames) {
        for (int f = 0; f < frames; ++f) {
            Frames(1, 1.0f / 30.0f);
            npc->UpdateAnimation(1.0f, 0);
            npc->NPCPlayAnim();
        }
    }
    // Degrees between the enemy's facing and the direction to the point.
    float DegreesOff(const MathLib::Vec3f& p) const {
        const MathLib::Vec3f f = npc->matrix.row[2].Xyz(), at = npc->matrix.row[3].Xyz();
        const float dx = p.x - at.x, dz = p.z - at.z;
        const float c = (f.x * dx + f.z * dz) / (std::sqrt(f.x * f.x + f.z * f.z) * std::sqrt(dx * dx + dz * dz));
        return std::acos(std::fmax(-1.0f, std::fmin(1.0f, c))) * 57.29578f;
    }
};

// Rows 80 and 81 are the throws: the grenade is lobbed once the release
// timer (1 s) has run from the row's start, and the pending flag is spent;
// any other row keeps the grenade in hand.
TEST_F(RigEnemy, PendingGrenadeIsReleasedOnTheThrowRowsAfterTheReleaseTime) {
    const struct {
        int row;
        bool thrown;
    } cases[] = {{80, true}, {81, true}, {87, false}};
    PlaceEnemies(3);
    for (int i = 0; i < 3; ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.row);
        MakeEnemy(i);
        if (HasFatalFailure()) return;
        npc->SetGrenadeThrow(0, 2);
        npc->flags.SetFlag(NPCF_GRENADE_PENDING);
        Play(c.row, 20); // two thirds of a second: still in hand
        EXPECT_EQ(npc->grenadeId, -1);
        EXPECT_TRUE(npc->flags.IsFlagSet(NPCF_GRENADE_PENDING));
        Step(20);
        EXPECT_EQ(npc->grenadeId != -1, c.thrown);
        EXPECT_EQ(npc->flags.IsFlagSet(NPCF_GRENADE_PENDING), !c.thrown);
        if (c.thrown) {
            EXPECT_NE(dynamic_cast<BulletGrenade*>(world->GetEntityFromWorld(npc->grenadeId)), nullptr);
        }
    }
}

// With the turn flag, a playing row asks the body to turn toward the
// animation's point: 32 degrees a frame by default, 8 with the slow flag,
// the given speed with the speed flag (0: none), and toward its target
// (16 a frame) instead of the point with the target flag. Without the flag
// it asks for no turn. The point is 90 degrees to each enemy's right; the
// target stands to the last one's left, so it turns the other way.
TEST_F(RigEnemy, TurnFlagsAskForTheirTurnWhileTheRowPlays) {
    enum Turn { kNone, kDefault, kSlow, kSpeed, kSpeedZero, kTarget };
    const struct {
        Turn turn;
        float expected; // pending yaw, degrees; the side is that of kDefault
    } cases[] = {{kNone, 0}, {kDefault, 32}, {kSlow, 8}, {kSpeed, 20}, {kSpeedZero, 0}, {kTarget, -16}};
    constexpr int kN = sizeof cases / sizeof cases[0];
    PlaceEnemies(kN);
    float side = 0.0f;
    int first = -1;
    for (int i = 0; i < kN; ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(i);
        MakeEnemy(i);
        if (HasFatalFailure()) return;
        if (i == 0) first = npc->id;
        const MathLib::Vec3f point = npc->matrix.row[3].Xyz() + MathLib::Vec3f{1000, 0, 0};
        ASSERT_NEAR(DegreesOff(point), 90.0f, 1.0f);
        npc->animationTargetPoint = point;
        if (c.turn != kNone) npc->flags.SetFlag(NPCF_ANIM_TURN);
        if (c.turn == kSlow) npc->flags.SetFlag(NPCF_ANIM_TURN_SLOW);
        if (c.turn == kSpeed || c.turn == kSpeedZero) {
            npc->flags.SetFlag(NPCF_ANIM_TURN_AT_SPEED);
            npc->animationTurnSpeed = c.turn == kSpeed ? 20.0f : 0.0f;
        }
        if (c.turn == kTarget) {
            npc->flags.SetFlag(NPCF_ANIM_TURN_TO_TARGET);
            npc->currentTarget = first; // the first enemy, to its left
        }
        npc->pendingYaw = 0.0f;
        npc->physicsFlags &= ~static_cast<unsigned>(PHYS_YAW_RATE);
        npc->animation = 85; // an idle row
        npc->animationStatus = 1;
        npc->NPCPlayAnim(); // starts the row and plays its first step
        EXPECT_EQ(npc->animationStatus, 2);
        if (c.turn == kDefault) side = npc->pendingYaw > 0.0f ? 1.0f : -1.0f;
        EXPECT_NEAR(npc->pendingYaw, side * c.expected, 0.01f);
    }
}

} // namespace

namespace {

// On the floor of 1-03, the walk row's footstep triggers (18, 19) reach the world's footstep
// manager through the enemy's footstep states: the manager fills its tables
// on its first call, so it is loaded only once the enemy has walked; an
// idle row leaves it untouched.
// The demo rig holds a standing body's bones where the drawn figure has
// them: the spine at chest height, the right hand at its right side at
// waist height; a lying body's clips (wounded, on its back) leave them on
// the floor, where its blood pool is laid. The gun's point "gundummy" is on
// the hand in both, and the held gun is carried there, turned as the body.
TEST_F(RigEnemy, StandingClipsHoldTheBonesOnTheFigureAndLyingClipsOnTheFloor) {
    const struct {
        int row;
        float spineY, handY, handX;
    } cases[] = {{85, 125.0f, 100.0f, 31.0f}, {31, 1.0f, 1.5f, 0.0f}};
    PlaceEnemies(1);
    MakeEnemy(0);
    if (HasFatalFailure()) return;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        Play(c.row, 30); // past the clips' blend
        MathLib::Vec3f spine, hand;
        ASSERT_TRUE(npc->GetBoneWorldPos("Bip01 Spine2", spine));
        ASSERT_TRUE(npc->GetBoneWorldPos("Bip01 R Hand", hand));
        EXPECT_NEAR(c.spineY, spine.y, 2.0f);
        EXPECT_NEAR(c.handY, hand.y, 2.0f);
        EXPECT_NEAR(c.handX, hand.x, 2.0f);
        auto near = [](const MathLib::Vec3f& want, const MathLib::Vec3f& got) {
            EXPECT_NEAR(want.x, got.x, 0.01f);
            EXPECT_NEAR(want.y, got.y, 0.01f);
            EXPECT_NEAR(want.z, got.z, 0.01f);
        };
        MathLib::Vec3f point;
        ASSERT_TRUE(npc->GetBoneWorldPos("gundummy", point));
        near(hand, point);
        auto* gun = dynamic_cast<Gun*>(world->GetEntityFromWorld(npc->gunId));
        ASSERT_NE(gun, nullptr);
        near(npc->matrix.TransformPoint(hand), gun->matrix.row[3].Xyz());
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k) EXPECT_NEAR((&npc->matrix.row[r].x)[k], (&gun->matrix.row[r].x)[k], 1e-4f);
    }
}

// The drawn figure rides the rig's root, which the skeleton keeps in place:
// the body is drawn lying where its clips turn the root. A standing row
// draws it upright; a fall ends lying on the floor, face down when hit in
// the back and on its back otherwise, lifted by the figure's depth on that
// side; a wounded body lies on the side its row names from the start. The
// body itself (its facing, its bones) stays upright where it stood.
TEST_F(RigEnemy, LyingRowsDrawTheBodyOnTheFloor) {
    enum Lie { kUpright, kOnBack, kFaceDown };
    const struct {
        int row;
        int frames;
        Lie lie;
    } cases[] = {
        {85, 45, kUpright},  // standing idle
        {49, 45, kOnBack},   // death hit in the front
        {50, 45, kFaceDown}, // death hit in the back
        {40, 45, kFaceDown}, // dropped wounded, hit in the back
        {31, 15, kOnBack},   // wounded on the back, at once
        {36, 15, kFaceDown}, // wounded on the front, at once
    };
    PlaceEnemies(1);
    MakeEnemy(0);
    if (HasFatalFailure()) return;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        Play(c.row, c.frames);
        const MathLib::Matrix drawn = npc->GetRenderMatrix();
        const MathLib::Matrix& body = npc->matrix;
        // The figure's front (model z) points up on its back, down face down.
        const float frontUp = c.lie == kOnBack ? 1.0f : (c.lie == kFaceDown ? -1.0f : 0.0f);
        EXPECT_NEAR(frontUp, drawn.row[2].y, 0.02f);
        EXPECT_NEAR(c.lie == kUpright ? 1.0f : 0.0f, drawn.row[1].y, 0.02f);
        const float lift =
            c.lie == kOnBack ? tools::kDemoFallLift : (c.lie == kFaceDown ? tools::kDemoFallFrontLift : 0.0f);
        EXPECT_NEAR(body.row[3].y + lift, drawn.row[3].y, 0.5f);
        EXPECT_NEAR(body.row[3].x, drawn.row[3].x, 0.5f);
        EXPECT_NEAR(body.row[3].z, drawn.row[3].z, 0.5f);
        EXPECT_NEAR(1.0f, body.row[1].y, 1e-4f) << "the body itself stays upright";
    }
}

// A restrained body kneels upright with its hands cuffed behind its back:
// down onto its knees at the end of the drop-to-restrained row, then held
// by both restrained rows (a standing row beside them stands). Drawn through its root,
// the figure is 40 lower: its knees on the floor with the shins back along
// it, its hands together behind the back at the belt; its bones go down
// with it (the head bone in the drawn head).
TEST_F(RigEnemy, RestrainedRowsKneelWithTheHandsCuffedBehindTheBack) {
    using R = tools::HumanoidRig;
    const struct {
        int row, frames;
        bool kneeling;
    } cases[] = {{85, 45, false}, {123, 45, true}, {124, 15, true}, {125, 15, true}};
    PlaceEnemies(1);
    MakeEnemy(0);
    if (HasFatalFailure()) return;
    // It stands where it is put, on the floor at 0 (the scene has none).
    npc->SetGravity(false);
    npc->matrix.row[3].y = 0.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        SCOPED_TRACE(c.frames);
        Play(c.row, c.frames);
        const std::vector<drawntest::DrawnVertex> figure = drawntest::DrawnFigure(*npc, npc->GetRenderMatrix());
        const MathLib::Vec3f at = npc->matrix.row[3].Xyz(), side = npc->matrix.row[0].Xyz(),
                             up = npc->matrix.row[1].Xyz(), ahead = npc->matrix.row[2].Xyz();
        const float drop = c.kneeling ? 40.0f : 0.0f;
        EXPECT_NEAR(182.0f - drop, drawntest::SpanAlong(figure, at, up).hi, 1.5f) << "the crown";
        EXPECT_NEAR(0.0f, drawntest::SpanAlong(figure, at, up).lo, 1.5f) << "on the floor, not through it";
        MathLib::Vec3f head;
        ASSERT_TRUE(npc->GetBoneWorldPos("Bip01 Head", head));
        EXPECT_NEAR(166.0f - drop, drawntest::Along(head - at, up), 1.0f) << "the head bone in the drawn head";
        if (!c.kneeling) continue;
        for (int calf : {R::kLeftCalf, R::kRightCalf}) {
            const drawntest::Span along = drawntest::SpanAlong(figure, at, ahead, calf);
            EXPECT_LT(along.hi, 8.0f) << "the shin behind the knee, bone " << calf;
            EXPECT_LT(along.lo, -35.0f);
            EXPECT_LT(drawntest::SpanAlong(figure, at, up, calf).lo, 1.5f) << "the knee on the floor";
        }
        for (int forearm : {R::kLeftForearm, R::kRightForearm}) {
            const MathLib::Vec3f hand = drawntest::Middle(figure, forearm, 4) - at;
            EXPECT_LT(drawntest::Along(hand, ahead), -12.0f) << "behind the back, bone " << forearm;
            EXPECT_LT(std::fabs(drawntest::Along(hand, side)), 10.0f) << "by the other hand";
            EXPECT_NEAR(103.0f - drop, drawntest::Along(hand, up), 8.0f) << "at the belt";
        }
    }
}

TEST_F(RigEnemy, WalkTriggersReachTheFootstepManager) {
    auto* steps = dynamic_cast<FootstepManager*>(world->GetFootstepManager());
    ASSERT_NE(steps, nullptr);
    LoadLevelCollision();
    PlaceEnemies(1);
    npc = dynamic_cast<ENTITYVEXAEnemyNPC*>(Make(0));
    ASSERT_NE(npc, nullptr);
    const struct {
        int row;
        bool loaded;
    } cases[] = {{85, false}, {87, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        npc->animation = c.row;
        npc->animationStatus = 1;
        for (int f = 0; f < 90; ++f) Frames(1, 1.0f / 30.0f);
        EXPECT_EQ(steps->IsLoaded(), c.loaded);
    }
}

} // namespace

#include "game/ai/Civilian.h"
#include "game/ai/EnemyNPC.h"
#include "game/ai/NPCAnimation.h"

namespace {

// Every row of every NPC action map whose action is a walk or a run (its
// firing overlays aside) plays a clip the demo rig moves the body with:
// forward, or backward for a back walk. The aware two-handed walk plays a
// stealthy step forward, not a clip named a walk; a clip without root motion
// there held a scripted enemy on the spot once it had seen the player.
TEST(DemoRigClips, EveryWalkAndRunRowMovesTheBody) {
    using Map = ENTITYanimatedsentient::animactionmap;
    const struct {
        const char* name;
        const Map* map;
        int rows;
    } maps[] = {{"common", NPCCommonActions, kNumNPCCommonActions},
                {"single-handed unaware", SingleHandedUnaware, kNumEnemyActions},
                {"single-handed aware", SingleHandedAware, kNumEnemyActions},
                {"double-handed unaware", DoubleHandedUnaware, kNumEnemyActions},
                {"double-handed aware", DoubleHandedAware, kNumEnemyActions},
                {"civilian", CivilianAnimMap, kNumCivilianActions},
                {"medic", MedicAnimMap, kNumMedicActions}};
    int checked = 0;
    for (const auto& m : maps) {
        for (int r = 0; r < m.rows; ++r) {
            const std::string action = m.map[r].actionName ? m.map[r].actionName : "";
            const bool onFoot = action.find("Walk") != std::string::npos || action.find("Run") != std::string::npos;
            if (!onFoot || !m.map[r].animationName) continue;
            SCOPED_TRACE(std::string(m.name) + " row " + std::to_string(r) + " " + action);
            const float speed = tools::DemoNPCClipSpeed(m.map[r].animationName);
            if (action.find("BackWalk") != std::string::npos)
                EXPECT_LT(speed, 0.0f) << m.map[r].animationName;
            else
                EXPECT_GT(speed, 0.0f) << m.map[r].animationName;
            EXPECT_TRUE(tools::DemoNPCClipIsStep(m.map[r].animationName)) << m.map[r].animationName;
            ++checked;
        }
    }
    EXPECT_GT(checked, 0);
}

} // namespace

namespace {

// An enemy's line of fire to a humanoid target aims at the target's bones
// where they stand in the world, wherever the target stands and whichever
// way it faces; a wall between them blocks every ray.
TEST_F(RigEnemy, LineOfFireToAHumanoidAimsAtItsBonesInTheWorld) {
    const struct {
        const char* name;
        MathLib::Vec3f from, to;
        float targetYaw; // radians about y
        bool wall;       // a wall halfway between them
        bool canShoot;
    } cases[] = {
        {"near the origin", {0, 0, 0}, {0, 0, 800}, 0.0f, false, true},
        {"far from the origin", {3000, 0, 0}, {3000, 0, 800}, 0.0f, false, true},
        {"far off, target turned", {-2500, 0, 4000}, {-1700, 0, 4000}, 1.5707964f, false, true},
        {"wall between", {3000, 0, 0}, {3000, 0, 800}, 0.0f, true, false},
    };
    // Rays meet collision shapes only: the enemies wear the body capsules.
    tools::Bytes body;
    std::string error;
    ASSERT_TRUE(tools::NPCBodyCollision::CollisionFile(body, error)) << error;
    ASSERT_TRUE(LoadCollisionFileBytes(ModelInstance::CollisionFileName(kModel).c_str(), body.data(), body.size()));
    collision = true;
    PlaceEnemies(2);
    // The target stands in an idle row, its bones posed.
    MakeEnemy(1);
    if (HasFatalFailure()) return;
    ENTITYVEXAEnemyNPC* target = npc;
    Play(85, 30);
    MakeEnemy(0);
    if (HasFatalFailure()) return;
    ENTITYVEXAEnemyNPC* shooter = npc;
    ASSERT_TRUE(target->flagsA & ENTITY_HUMANOID);
    for (ENTITYVEXAEnemyNPC* n : {shooter, target}) n->SetGravity(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The shooter faces the target.
        const MathLib::Vec3f ahead = MathLib::Normalised(c.to - c.from);
        const float s = std::sin(c.targetYaw), co = std::cos(c.targetYaw);
        shooter->matrix.row[0] = MathLib::Vec4f{ahead.z, 0, -ahead.x, 0};
        shooter->matrix.row[2] = MathLib::Vec4f{ahead.x, 0, ahead.z, 0};
        shooter->matrix.row[3] = MathLib::Vec4f{c.from.x, c.from.y, c.from.z, 1};
        target->matrix.row[0] = MathLib::Vec4f{co, 0, -s, 0};
        target->matrix.row[2] = MathLib::Vec4f{s, 0, co, 0};
        target->matrix.row[3] = MathLib::Vec4f{c.to.x, c.to.y, c.to.z, 1};
        // Held still, the two skip their updates: their collision is
        // moved to where they now stand by hand.
        for (ENTITYVEXAEnemyNPC* n : {shooter, target})
            for (int i = 0; i < 2; ++i) n->model->UpdateCollisionInfo(n->matrix);
        if (c.wall) {
            const MathLib::Vec3f mid = (c.from + c.to) * 0.5f;
            LevelBoxes(*world, {{mid - MathLib::Vec3f{300, 0, 20}, mid + MathLib::Vec3f{300, 400, 20}}});
        }
        Frames(1);
        Brain* b = shooter->brain;
        b->UpdateMyInfo();
        // Flags left over from before are cleared by every test.
        shooter->flags.SetFlag(NPCF_AIM_HEAD);
        EXPECT_EQ(c.canShoot, b->CanShootTarget(target->id));
        int reached = 0;
        for (int f : {NPCF_AIM_HEAD, NPCF_AIM_SPINE, NPCF_AIM_LEFT_FOREARM, NPCF_AIM_RIGHT_FOREARM})
            reached += shooter->flags.IsFlagSet(f);
        // In the open head and chest are reached; the rig has no forearm
        // bones, so those points are never aimed at.
        EXPECT_EQ(c.canShoot, shooter->flags.IsFlagSet(NPCF_AIM_HEAD));
        EXPECT_EQ(c.canShoot, shooter->flags.IsFlagSet(NPCF_AIM_SPINE));
        EXPECT_EQ(c.canShoot ? 2 : 0, reached);
    }
}

} // namespace
