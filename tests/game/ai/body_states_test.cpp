// The body state machine over its paths on the hand-driven clock: flinch,
// drop wounded, death with its blood pool and chalk outline, surrender and
// handcuffs, removal off camera, the fall check, and the animation step the
// states end with. NPCs wear the humanoid rig and stand on a decal floor.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "Components/EntityLibs/ModelInstance.h"
#include "FrontEnd/GameInfo.h"

#include <memory>
#include "GameEntities/HEADERS/Projectile.h"
#include "collision/Collision.h"
#include "collision/CollisionCache.h"
#include "collision/RayCast.h"
#include "game/ai/NPCAnimation.h"
#include "tests/Components/Zuld/RigFiles.h"
#include "tests/game/ai/AIScene.h"
#include "tests/world/WorldScene.h"
#include "tools/lib/CollisionWriter.h"
#include "tools/lib/HumanoidRig.h"

using namespace aitest;

namespace {

struct BodyStates : AIScene {
    std::unique_ptr<rigtest::MemoryArchive> files;
    GameInfo* savedInfo = nullptr;
    std::unique_ptr<GameInfo> info;
    Entity* player = nullptr;

    void SetUp() override {
        AIScene::SetUp();
        files = std::make_unique<rigtest::MemoryArchive>();
        files->Add(tools::HumanoidRig::kSkeletonName, tools::WriteSkeleton(tools::HumanoidRig::Skeleton(1.0f)));
        Vorn::RegisterModel(tools::HumanoidRig::kModelName, tools::HumanoidRig::Model());
        // A concrete floor at y = 0 whose surfaces take decals (bit 0x100)
        // besides stopping movement (bit 8).
        tools::ColEntryDesc e;
        const float mn[3] = {-3000, -100, -3000}, mx[3] = {3000, 0, 3000};
        std::vector<tools::ColTri> tris;
        tools::AddBoxTris(tris, mn, mx, 1, 0x108, 500);
        e.tris = tris;
        tools::Bytes floor;
        std::string error;
        ASSERT_TRUE(tools::WriteCollisionFile({{e}}, floor, error)) << error;
        ASSERT_TRUE(LoadCollisionFileBytes("floor.geocol", floor.data(), floor.size()));
        world->RegisterCollisionInformation("floor.geocol");
        savedInfo = pGameInfo;
        info = std::make_unique<GameInfo>(); // sets pGameInfo
        info->ActiveProfile[0]->SetU8(SaveOffset::Blood, 1);
    }
    void TearDown() override {
        pGameInfo = savedInfo;
        world->UnregisterCollisionInformation();
        AIScene::TearDown();
        ClearCollisionData();
        Vorn::ClearModels();
        files.reset();
    }

    // The player at the origin looking along +x (toward the NPCs) and NPCs
    // 800 in front of it, in the rig, initialised by one frame.
    std::vector<TestNPC*> Place(std::vector<bool> enemies) {
        AddPlayer({0, 0, 0});
        for (std::size_t i = 0; i < enemies.size(); ++i) AddNPC({800, 0, -300.0f + 300.0f * static_cast<float>(i)});
        LoadMap();
        player = Make(0);
        Look({1, 0, 0});
        std::vector<TestNPC*> out;
        for (std::size_t i = 0; i < enemies.size(); ++i) {
            TestNPC::nextIsEnemy = enemies[i];
            TestNPC* n = MakeNPC(static_cast<int>(i) + 1);
            EXPECT_NE(n, nullptr);
            if (!n) continue;
            Dress(n);
            out.push_back(n);
        }
        Frames(1);
        for (TestNPC* n : out) {
            n->matrix.row[2] = MathLib::Vec4f{0, 0, 1, 0}; // facing +z
            n->SetHealth(300.0f);
        }
        return out;
    }
    // The rig, the common action rows, decals as the kinds make them.
    static void Dress(TestNPC* n) {
        n->ENTITYLoadModel(tools::HumanoidRig::kModelName, nullptr);
        n->InitialiseActionMap(NPCCommonActions, 0);
        n->makeDecals = true;
        // Bodies stay where they are put (no falling on this floor).
        n->SetGravity(false);
    }
    void Look(MathLib::Vec3f f) { player->matrix.row[2] = MathLib::Vec4f{f.x, f.y, f.z, 0.0f}; }
    // One frame of dt, then each NPC's body step. (A removed NPC is deleted
    // by the world's next frame: tests stop stepping it once removed.)
    // A hit's record holds for the frame it came in: the collision update
    // of a body with its collision on clears it before the next one (these
    // bodies have theirs off, so the step clears it).
    void Step(const std::vector<TestNPC*>& npcs, float dt = 0.1f) {
        world->Run(dt);
        for (TestNPC* n : npcs) {
            n->NPCStateMachine();
            n->collisionStatus &= ~COLLSTAT_HIT_BY_ENTITY;
        }
    }
    // Steps until the NPC's state is `state` (at most `limit` frames);
    // true when it got there.
    bool StepUntil(TestNPC* n, int state, int limit = 60, float dt = 0.1f) {
        for (int i = 0; i < limit; ++i) {
            if (n->bodyState == state) return true;
            Step({n}, dt);
        }
        return n->bodyState == state;
    }
    // A shot in the torso flying along `from` that leaves the NPC at the
    // health, delivered as the collision record a bullet hands its first
    // body: the damage is announced, then the record of a projectile that
    // is already gone (a plain shot of an unknown firer).
    void Hit(TestNPC* n, float health, MathLib::Vec3f from = {0, 0, -1}) {
        const float damage = n->MyHealth() - health;
        if (damage > 0.0f)
            n->DecrementHealth(damage, nullptr);
        else
            n->SetHealth(health);
        COLLISION_REC r{};
        r.otherId = 4242;
        r.otherKind = COLLREC_PROJECTILE_HIT;
        r.surfaceBits = 18;
        r.contactPoint = n->matrix.row[3].Xyz() + MathLib::Vec3f{0, 100, 0};
        r.contactNormal = from;
        n->EntityCollisionHandler(nullptr, r, false);
    }
    // The rows requested (accepted by slot 0) for one NPC, in order.
    std::vector<int> Rows(TestNPC* n) const {
        std::vector<int> rows;
        const std::string prefix = std::to_string(n->id) + ": anim ";
        for (const std::string& t : trace) {
            if (t.rfind(prefix, 0) != 0 || t.find("finished") != std::string::npos) continue;
            rows.push_back(std::atoi(t.c_str() + prefix.size()));
        }
        return rows;
    }
    std::vector<std::string> States(TestNPC* n) const {
        std::vector<std::string> v;
        const std::string prefix = std::to_string(n->id) + ": body ";
        for (const std::string& t : trace)
            if (t.rfind(prefix, 0) == 0) v.push_back(t.substr(prefix.size()));
        return v;
    }
    int Lines(const std::string& needle) const {
        int n = 0;
        for (const auto& t : trace) n += t.find(needle) != std::string::npos;
        return n;
    }
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Finite(const MathLib::Matrix& m) {
    for (const auto& r : m.row)
        if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.z) || !std::isfinite(r.w)) return false;
    return true;
}

TEST_F(BodyStates, ShotEnemyFlinchesTwiceOnTheEntryFrameAndStandsAgain) {
    TestNPC* npc = Place({true})[0];
    npc->shotAnim = 28;
    Hit(npc, 250.0f);
    Step({npc});
    EXPECT_EQ(npc->bodyState, 13);
    // The hit flag is still set on the entry frame: it enters 13 once more.
    EXPECT_TRUE(npc->flags.IsFlagSet(NPCF_HIT_THIS_FRAME));
    Step({npc});
    EXPECT_FALSE(npc->flags.IsFlagSet(NPCF_HIT_THIS_FRAME));
    ASSERT_TRUE(StepUntil(npc, 15));
    EXPECT_EQ(States(npc), (std::vector<std::string>{"15 -> 13", "13 -> 15"}));
    const std::vector<int> rows = Rows(npc);
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[0], 28);
    EXPECT_EQ(rows[1], 28);
    EXPECT_EQ(Lines("anim 28 NPCSU_Cower finished"), 1);
}

TEST_F(BodyStates, FriendlyDropsWoundedByHitSideAndAlternatesItsIdles) {
    struct Case {
        MathLib::Vec3f from;
        int drop, lying;
        std::vector<int> idles;
    } cases[] = {
        {{0, 0, -1}, 39, NPCF_LIES_BACK, {31, 32, 31}},  // hit in front: falls on its back
        {{0, 0, 1}, 40, NPCF_LIES_FRONT, {36, 37, 36}},  // hit from behind: on its front
    };
    std::vector<TestNPC*> npcs = Place({false, false});
    for (std::size_t i = 0; i < 2; ++i) {
        const Case& c = cases[i];
        TestNPC* npc = npcs[i];
        SCOPED_TRACE(c.drop);
        Hit(npc, 150.0f, c.from);
        Step({npc});
        EXPECT_EQ(npc->bodyState, 12); // a friendly never flinches
        ASSERT_TRUE(StepUntil(npc, 10));
        EXPECT_TRUE(npc->flags.IsFlagSet(c.lying));
        for (int k = 0; k < 40; ++k) Step({npc});
        std::vector<int> rows = Rows(npc);
        ASSERT_GE(rows.size(), 4u);
        EXPECT_EQ(rows[0], c.drop);
        EXPECT_EQ(std::vector<int>(rows.begin() + 1, rows.begin() + 4), c.idles);
        EXPECT_EQ(States(npc), (std::vector<std::string>{"15 -> 12", "12 -> 10"}));
    }
}

// Lying wounded, the NPC asks for its moan when the 1-5 s timer of the drop
// runs out, then every 5-10 s; restrained, it stays quiet.
TEST_F(BodyStates, AWoundedNpcMoansOnItsTimer) {
    TestNPC* npc = Place({false})[0];
    Hit(npc, 150.0f);
    ASSERT_TRUE(StepUntil(npc, 10));
    Step({npc}); // the state's first step starts the timer
    EXPECT_GE(npc->moanTimer.duration, 1.0f);
    EXPECT_LE(npc->moanTimer.duration, 5.0f);
    const float dropped = npc->moanTimer.start;
    for (int k = 0; k < 60 && npc->moanTimer.start == dropped; ++k) Step({npc});
    ASSERT_NE(npc->moanTimer.start, dropped);
    EXPECT_GE(npc->moanTimer.duration, 5.0f);
    EXPECT_LE(npc->moanTimer.duration, 10.0f);
    // Restrained (state 11) the timer is left alone, however long it runs.
    npc->ChangeBodyState(11);
    const float restrained = npc->moanTimer.start;
    for (int k = 0; k < 120; ++k) Step({npc});
    EXPECT_EQ(npc->moanTimer.start, restrained);
}

TEST_F(BodyStates, SecondHitWhileDroppingKillsOrLeavesTheBodyDead) {
    struct Case {
        float after;
        int state;
    } cases[] = {{0.15f, 1}, {0.5f, 0}, {0.05f, 12}};
    std::vector<TestNPC*> npcs = Place({false, false, false});
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].after);
        TestNPC* npc = npcs[i];
        Hit(npc, 150.0f);
        Step({npc}, 0.05f);
        Step({npc}, 0.05f); // the drop's entry starts the fall timer
        ASSERT_EQ(npc->bodyState, 12);
        Step({npc}, cases[i].after);
        Hit(npc, 100.0f);
        Step({npc}, 0.0f);
        EXPECT_EQ(npc->bodyState, cases[i].state);
    }
}

TEST_F(BodyStates, DeathTurnsTowardItsFallPointThenBleedsAndIsClearedOffCamera) {
    TestNPC* npc = Place({true})[0];
    Hit(npc, 0.0f, {1, 0, 1}); // |a| == |b|: the side, here the left: row 67
    npc->flags.SetFlag(NPCF_KILLED_BY_BLAST);
    Step({npc});
    EXPECT_EQ(npc->bodyState, 1);
    Step({npc});
    EXPECT_EQ(npc->animation, 67);
    EXPECT_TRUE(npc->flags.IsFlagSet(NPCF_ANIM_FACE_POINT));
    ASSERT_TRUE(StepUntil(npc, 0));
    EXPECT_EQ(States(npc), (std::vector<std::string>{"15 -> 1", "1 -> 0"}));
    EXPECT_TRUE(Finite(npc->matrix));
    // The body turned toward p + 1000 q, q = (-h.z, 0, h.x).
    EXPECT_LT(npc->matrix.row[2].x, 0.0f);

    // The pool starts once the death row is complete, on the floor.
    Step({npc});
    Entity* pool = world->GetEntityFromWorld(npc->bloodPoolEntity);
    ASSERT_NE(pool, nullptr);
    EXPECT_STREQ(static_cast<RectanglePolygon*>(pool)->ShaderName(), "fx\\Blood-Splats\\Blood_expand.shader");
    EXPECT_NEAR(pool->matrix.row[3].y, 0.0f, 0.01f);
    EXPECT_NEAR(pool->matrix.row[1].y, 1.0f, 1e-4f);
    EXPECT_EQ(Lines("blood pool"), 1);
    for (int k = 0; k < 30; ++k) Step({npc}); // 3 s of the 6 s
    EXPECT_NEAR(pool->scale.x, (std::sin(1.57f * 0.5f) + 0.5f) * 50.0f, 1.5f);
    const float last = pool->scale.x;
    for (int k = 0; k < 28; ++k) Step({npc});
    EXPECT_GT(pool->scale.x, last);
    EXPECT_NEAR(pool->scale.x, 75.0f, 1.0f);

    // In view when the lie-still time runs out: it stays, the timer restarts.
    for (int k = 0; k < 5; ++k) Step({npc});
    EXPECT_FALSE(npc->IsRemoved());
    Look({-1, 0, 0});
    const int id = npc->id;
    int outline = -2;
    for (int k = 0; k < 70; ++k) {
        Step({npc});
        if (npc->IsRemoved()) {
            outline = npc->chalkOutlineEntity;
            break;
        }
    }
    ASSERT_GE(outline, 0);
    EXPECT_EQ(Lines(std::to_string(id) + ": body cleared away"), 1);
    auto* chalk = static_cast<RectanglePolygon*>(world->GetEntityFromWorld(outline));
    ASSERT_NE(chalk, nullptr);
    EXPECT_NE(std::strstr(chalk->ShaderName(), "fx\\Chalk-marks\\Chalk-mark0"), nullptr);
    const bool wide = std::strstr(chalk->ShaderName(), "04") != nullptr;
    EXPECT_FLOAT_EQ(chalk->scale.x, wide ? 110.0f : 80.0f);
    EXPECT_FLOAT_EQ(chalk->scale.z, 140.0f);
}

TEST_F(BodyStates, FloorPatchOnlyOnFlatLevelGeometry) {
    Place({true});
    Frames(1);
    // The player's body, which rays of the sight mask hit (the floor
    // patch's own mask passes through it), is there to be found from above:
    // its top is where a patch would lie on an entity, and only its owner
    // refuses it.
    constexpr unsigned kPatchMask = 0x200100, kSightMask = 0x204000;
    Collision::MRayObjRec* top = RayCast({0, 300, 0}, {0, 0, 0}, 9, 0xFFFF, kSightMask, nullptr);
    ASSERT_NE(top, nullptr);
    ASSERT_NE(top->object, nullptr);
    EXPECT_EQ(top->object->userKind, 1);
    const float bodyTop = top->contact.point.y;
    EXPECT_GT(bodyTop, 100.0f);
    struct Case {
        MathLib::Vec3f at;
        float size;
        unsigned mask;
        bool found;
    } cases[] = {
        {{400, 0, 400}, 50, kPatchMask, true},    // open floor
        {{2990, 0, 0}, 50, kPatchMask, false},    // a corner past the floor's edge
        {{0, bodyTop, 0}, 5, kSightMask, false},  // on top of the player: an entity's body
        {{400, 300, 400}, 50, kPatchMask, false}, // nothing within reach below
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.x << ", " << c.at.y << ", " << c.at.z);
        MathLib::Matrix m = MathLib::Matrix::_identity;
        m.row[3] = MathLib::Vec4f{c.at.x, c.at.y, c.at.z, 1.0f};
        Collision::MRayObjRec* hit = RayCastWithCorners(m, MathLib::Vec2f{c.size, c.size}, 9, 0xFFFF, c.mask, nullptr);
        EXPECT_EQ(hit != nullptr, c.found);
        if (hit) {
            EXPECT_NEAR(hit->contact.point.y, 0.0f, 0.01f);
        }
    }

}

TEST_F(BodyStates, BloodTrailBehindAnInjuredWalkerFavoursTheFourthSplatter) {
    TestNPC* npc = Place({false})[0];
    // The engine's decal ring keeps materials only: the splatters are told
    // apart by the shader names the NPC asks for, kept here.
    struct NamedDecals : Vorn::IDecalManager {
        struct Entry {
            std::string shader;
            MathLib::Vec3f corners[4];
        };
        std::vector<Entry> decals;
        std::uint32_t AddDecal(const RsrcManager::ResourceHandle& shader, const MathLib::Vec3f* corners) override {
            Entry e;
            e.shader = shader.name ? shader.name : "";
            for (int i = 0; i < 4; ++i) e.corners[i] = corners[i];
            decals.push_back(e);
            return static_cast<std::uint32_t>(decals.size());
        }
        bool MoveDecal(std::uint32_t, const MathLib::Vec3f*, bool) override { return false; }
        void Clear() override { decals.clear(); }
    };
    struct Engine : worldtest::SceneEngine {
        NamedDecals named;
        Vorn::IDecalManager* GetDecalManager() override { return &named; }
    } engine;
    auto& decals = engine.named.decals;
    // Steps of a looping row; the decal store is reached only for the step.
    auto walk = [&](int frames) {
        npc->animationStatus = 1;
        npc->animation = 17;
        npc->flags.ClearFlags(gAnimFlagsMask);
        npc->flags.SetFlag(NPCF_ANIM_LOOP);
        for (int k = 0; k < frames && decals.size() < 120; ++k) {
            world->Run(0.1f);
            Vorn::IVorn* saved = theVorn;
            theVorn = &engine;
            npc->NPCPlayAnim();
            theVorn = saved;
        }
    };
    walk(100);
    EXPECT_TRUE(decals.empty()); // not an injured walker
    npc->injuredWalk = 1;
    walk(800);
    ASSERT_EQ(decals.size(), 120u);
    int counts[4] = {0, 0, 0, 0};
    const MathLib::Vec3f at = npc->matrix.row[3].Xyz();
    for (const auto& d : decals) {
        const std::size_t n = d.shader.find("Blood_Splatter_wall-0");
        ASSERT_NE(n, std::string::npos) << d.shader;
        const int which = d.shader[n + 21] - '1';
        ASSERT_GE(which, 0);
        ASSERT_LE(which, 3);
        ++counts[which];
        const MathLib::Vec3f c = (d.corners[0] + d.corners[2]) * 0.5f;
        EXPECT_LE(std::fabs(c.x - at.x), 20.0f);
        EXPECT_LE(std::fabs(c.z - at.z), 20.0f);
    }
    // Two of the five draws give the fourth: about twice each of the others.
    const float others = static_cast<float>(counts[0] + counts[1] + counts[2]) / 3.0f;
    for (int i = 0; i < 3; ++i) EXPECT_GT(counts[i], 0);
    EXPECT_GT(static_cast<float>(counts[3]), 1.4f * others);
    EXPECT_LT(static_cast<float>(counts[3]), 2.8f * others);
}

TEST_F(BodyStates, NoBloodWithoutTheProfileOption) {
    TestNPC* npc = Place({true})[0];
    info->ActiveProfile[0]->SetU8(SaveOffset::Blood, 0);
    Hit(npc, 0.0f);
    ASSERT_TRUE(StepUntil(npc, 0));
    for (int k = 0; k < 5; ++k) Step({npc});
    EXPECT_EQ(npc->bloodPoolEntity, -1);
    pGameInfo = nullptr;
    EXPECT_FALSE(npc->IsBloodOn());
}

TEST_F(BodyStates, SurrenderHandcuffsAndRemovalOnlyOffCamera) {
    TestNPC* npc = Place({true})[0];
    npc->dropToCompliantAnim = 24;
    npc->compliantAnim = 25;
    npc->dropToRestrainedAnim = 23;
    npc->restrainedAnim = 28;
    auto& events = Game::Instance()->notifiedEvents;
    events.clear();
    npc->flags.SetFlag(NPCF_COMPLY);
    Step({npc});
    EXPECT_EQ(npc->bodyState, 5);
    ASSERT_TRUE(StepUntil(npc, 4));
    Step({npc}); // the entry actions
    EXPECT_TRUE(npc->flags.IsFlagSet(NPCF_COMPLIANT_ENTERED));
    npc->restrainSender = 4242; // the entity that sent the restrain message
    EXPECT_EQ(Controller()->RestrainedBy(4242), 0);
    npc->flags.SetFlag(NPCF_RESTRAIN_ORDER);
    Step({npc});
    EXPECT_EQ(npc->bodyState, 8);
    ASSERT_TRUE(StepUntil(npc, 7));
    Step({npc});
    EXPECT_TRUE(npc->flags.IsFlagSet(NPCF_RESTRAINED));
    ASSERT_NE(npc->MyStat(), nullptr);
    EXPECT_EQ(npc->MyStat()->state, 1);
    // The arrest is that sender's, nobody else's.
    EXPECT_EQ(npc->MyStat()->restrainedBy, 4242);
    EXPECT_EQ(Controller()->RestrainedBy(4242), 1);
    EXPECT_EQ(Controller()->RestrainedBy(4243), 0);
    EXPECT_EQ(Controller()->RestrainedBy(-1), 0);
    // Restrained in view: never removed.
    for (int k = 0; k < 80; ++k) Step({npc});
    EXPECT_FALSE(npc->IsRemoved());
    EXPECT_EQ(States(npc), (std::vector<std::string>{"15 -> 5", "5 -> 4", "4 -> 8", "8 -> 7"}));
    Look({-1, 0, 0});
    const int enemies = gNumberOfEnemies;
    for (int k = 0; k < 60 && !npc->IsRemoved(); ++k) Step({npc});
    EXPECT_TRUE(npc->IsRemoved());
    EXPECT_EQ(gNumberOfEnemies, enemies - 1);
    int bonus20 = 0;
    for (auto& e : events) {
        float f;
        std::memcpy(&f, &e.value, sizeof f);
        bonus20 += e.event == GE_ADJUST_COUNTDOWN && f == 20.0f;
    }
    EXPECT_EQ(bonus20, 1);
}

TEST_F(BodyStates, WoundedAndRestrainedLeavesAPoolAndIsRemovedOnce) {
    TestNPC* npc = Place({true})[0];
    npc->dropToRestrainedAnim = 46;
    Look({-1, 0, 0}); // nobody looks: the first removal check removes it
    npc->flags.SetFlag(NPCF_LIES_BACK);
    npc->ChangeBodyState(8);
    ASSERT_TRUE(StepUntil(npc, 11));
    const int enemies = gNumberOfEnemies;
    // The removal check and the morgue's order in the same step.
    npc->flags.SetFlag(NPCF_MORGUE_REMOVE);
    EXPECT_EQ(npc->NPCStateMachine(), 1);
    EXPECT_TRUE(npc->IsRemoved());
    EXPECT_EQ(gNumberOfEnemies, enemies - 1);
    Entity* pool = world->GetEntityFromWorld(npc->bloodPoolEntity);
    ASSERT_NE(pool, nullptr);
    EXPECT_NE(std::strstr(static_cast<RectanglePolygon*>(pool)->ShaderName(), "Blood_Wounded_0"), nullptr);
    EXPECT_FLOAT_EQ(pool->matrix.row[3].y, npc->matrix.row[3].y + 2.0f);
    // A later step of the removed body does nothing more.
    EXPECT_EQ(npc->NPCStateMachine(), 1);
    EXPECT_EQ(gNumberOfEnemies, enemies - 1);
}

TEST_F(BodyStates, GangLeaderEventsOnceEach) {
    std::vector<TestNPC*> npcs = Place({true, true});
    auto& events = Game::Instance()->notifiedEvents;
    auto leaderEvents = [&] {
        std::vector<int> v;
        for (auto& e : events)
            if (e.event != GE_ADJUST_COUNTDOWN) v.push_back(e.event);
        events.clear();
        return v;
    };
    for (TestNPC* n : npcs) n->leader = true;
    events.clear();
    npcs[0]->ChangeBodyState(11);
    npcs[0]->ChangeBodyState(7);
    EXPECT_EQ(leaderEvents(), std::vector<int>{GE_GANG_LEADER_ARRESTED});
    npcs[0]->ChangeBodyState(0);
    npcs[0]->ChangeBodyState(0);
    EXPECT_EQ(leaderEvents(), std::vector<int>{GE_ARRESTED_GANG_LEADER_KILLED});
    npcs[1]->ChangeBodyState(0);
    EXPECT_EQ(leaderEvents(), std::vector<int>{GE_GANG_LEADER_KILLED});
    npcs[1]->leader = false;
    npcs[1]->ChangeBodyState(11);
    EXPECT_TRUE(leaderEvents().empty());
}

TEST_F(BodyStates, FallCheckSeedsFirstAndCountsFastFalls) {
    TestNPC* npc = Place({false})[0];
    // A fresh body far above its last position is only seeded (and starts
    // its idle, which keeps the update time).
    npc->requestedMovement = 2;
    npc->matrix.row[3].y = 5000.0f;
    npc->NPCStateMachine();
    EXPECT_EQ(npc->plummetCount, 0);
    EXPECT_EQ(npc->animationStatus, 2);
    // Steps with no time since the last update give no speed.
    npc->matrix.row[3].y = 0.0f;
    npc->NPCStateMachine();
    EXPECT_EQ(npc->plummetCount, 0);
    float y = 0.0f;
    for (int k = 0; k < 21; ++k) {
        world->Run(0.1f);
        y -= 100.0f; // 1000 units a second
        npc->matrix.row[3].y = y;
        npc->NPCStateMachine();
    }
    EXPECT_EQ(npc->plummetCount, 21);
    EXPECT_EQ(Count("PURGATORY AWAITS"), 1);
    EXPECT_EQ(npc->bodyState, 1);
}

TEST_F(BodyStates, AnimationStepStatusesAndFlags) {
    TestNPC* npc = Place({false})[0];
    // Status 0: nothing changes, not even the last update time.
    npc->animationStatus = 0;
    npc->lastUpdateTime = -5.0f;
    world->Run(0.1f);
    EXPECT_EQ(npc->NPCPlayAnim(), 1);
    EXPECT_FLOAT_EQ(npc->lastUpdateTime, -5.0f);
    // A row accepted in a step already plays in it: the turn toward its
    // point is asked in the same call (and applied by the next frame).
    npc->flags.ClearFlags(gAnimFlagsMask);
    npc->flags.SetFlag(NPCF_ANIM_FACE_POINT);
    npc->animationTargetPoint = npc->matrix.row[3].Xyz() + MathLib::Vec3f{1000, 0, 0};
    npc->animationStatus = 1;
    npc->animation = 1;
    const float before = npc->matrix.row[2].x;
    npc->NPCPlayAnim();
    EXPECT_EQ(npc->animationStatus, 2);
    world->Run(0.1f);
    EXPECT_GT(npc->matrix.row[2].x, before);
    npc->flags.ClearFlag(NPCF_ANIM_FACE_POINT);
    // A refused row stays requested and is tried again.
    npc->animationStatus = 1;
    npc->animation = 200;
    npc->NPCPlayAnim();
    EXPECT_EQ(npc->animationStatus, 1);
    // A held row that completes sets flag 33 and keeps playing.
    npc->animation = 2;
    npc->flags.ClearFlags(gAnimFlagsMask);
    npc->flags.SetFlag(NPCF_ANIM_HOLD);
    npc->NPCPlayAnim();
    EXPECT_EQ(npc->animationStatus, 2);
    for (int k = 0; k < 20 && !npc->flags.IsFlagSet(NPCF_ANIM_HELD); ++k) {
        world->Run(0.1f);
        npc->NPCPlayAnim();
    }
    EXPECT_TRUE(npc->flags.IsFlagSet(NPCF_ANIM_HELD));
    EXPECT_EQ(npc->animationStatus, 2);

    struct Case {
        int kind;
        std::vector<int> set;
    } cases[] = {
        {1, {35}}, {2, {35}}, {11, {35}}, {3, {35, 36, 39}}, {7, {35, 36, 39}}, {4, {35, 36, 39}},
        {8, {36, 40}}, {9, {34, 36, 44}}, {10, {}}, {12, {36, 39}}, {13, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        npc->flags.ClearFlags(gAnimFlagsMask);
        npc->currentMovement = c.kind;
        npc->SetAnimFlags();
        for (int f = 33; f <= 44; ++f)
            EXPECT_EQ(npc->flags.IsFlagSet(f), std::find(c.set.begin(), c.set.end(), f) != c.set.end()) << f;
    }
}

TEST_F(BodyStates, VerticalHitAndBlastAtTheBodyLeaveNoNaN) {
    std::vector<TestNPC*> npcs = Place({true, true});
    Hit(npcs[0], 0.0f, {0, -1, 0});
    Hit(npcs[1], 0.0f, {0, 0, 0});
    npcs[1]->flags.SetFlag(NPCF_KILLED_BY_BLAST);
    for (int k = 0; k < 30; ++k) Step(npcs);
    for (TestNPC* n : npcs) {
        EXPECT_EQ(n->bodyState, 0);
        EXPECT_FALSE(n->flags.IsFlagSet(NPCF_ANIM_FACE_POINT));
        EXPECT_TRUE(Finite(n->matrix));
    }
}

// The body scene on the hand-driven clock: four NPCs see the player walk
// into view (the last enemy at the edge of its view), a civilian hears a
// noise, then one enemy is shot, the civilian is wounded, one enemy is
// killed and the last one gives in and is handcuffed; the player looks away
// and the bodies are cleared. Its "ai" lines, with the scene's own notes,
// must equal the committed golden.
TEST_F(BodyStates, SceneFourBodies) {
    AddPlayer({2500, 0, 1000});
    const float xs[4] = {-600, -200, 200, 600};
    for (float x : xs) AddNPC({x, 0, 1000});
    LoadMap();
    player = Make(0);
    Look({-1, 0, 0});
    const bool enemy[4] = {true, false, true, true};
    std::vector<TestNPC*> live;
    for (int i = 0; i < 4; ++i) {
        TestNPC::nextIsEnemy = enemy[i];
        TestNPC::nextKind = enemy[i] ? 2 + i : 0;
        TestNPC* n = MakeNPC(i + 1);
        ASSERT_NE(n, nullptr);
        Dress(n);
        live.push_back(n);
    }
    TestNPC* const shot = live[0];
    TestNPC* const wounded = live[1];
    TestNPC* const killed = live[2];
    TestNPC* const taken = live[3];
    Frames(1);
    for (TestNPC* n : live) {
        n->matrix.row[0] = MathLib::Vec4f{-1, 0, 0, 0};
        n->matrix.row[2] = MathLib::Vec4f{0, 0, -1, 0}; // facing the room
        n->SetHealth(300.0f);
    }
    // The last enemy looks down the row of NPCs (85 degrees off the room):
    // it sees the player, where the walk ends, at the edge of its view
    // (d = 0.50).
    taken->matrix.row[0] = MathLib::Vec4f{-0.08715574f, 0, 0.99619470f, 0};
    taken->matrix.row[2] = MathLib::Vec4f{-0.99619470f, 0, -0.08715574f, 0};
    int frame = 0;
    auto note = [&](const std::string& s) { trace.push_back("# frame " + std::to_string(frame) + ": " + s); };
    // Frames of 0.1 s; a body removed in its step is dropped before the
    // world deletes it.
    auto frames = [&](int count) {
        for (int k = 0; k < count; ++k) {
            Step(live);
            ++frame;
            for (std::size_t i = 0; i < live.size();)
                if (live[i]->IsRemoved())
                    live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
                else
                    ++i;
        }
    };
    auto isLive = [&](TestNPC* n) { return std::find(live.begin(), live.end(), n) != live.end(); };

    note("the player walks into view");
    for (int k = 0; k < 60; ++k) {
        const float t = static_cast<float>(k + 1) / 60.0f;
        player->matrix.row[3] = MathLib::Vec4f{2500.0f * (1.0f - t), 0.0f, 1000.0f - 1500.0f * t, 1.0f};
        frames(1);
    }
    Look({0, 0, 1});
    note("a noise near the civilian");
    wounded->audioStatus = 1;
    frames(10);
    note("time passes");
    frames(30);

    note("the first enemy is shot");
    shot->shotAnim = 28;
    Hit(shot, 250.0f);
    frames(1);
    for (int k = 0; k < 30 && shot->bodyState != 15; ++k) frames(1);
    frames(5);

    note("the civilian is wounded from the front");
    Hit(wounded, 150.0f, {0, 0, 1});
    frames(40);

    note("the second enemy is killed by a hit along +x (its right side)");
    Hit(killed, 0.0f, {1, 0, 0});
    for (int k = 0; k < 30 && killed->bodyState != 0; ++k) frames(1);
    frames(2);
    auto poolScale = [&] {
        Entity* pool = world->GetEntityFromWorld(killed->bloodPoolEntity);
        char text[64];
        std::snprintf(text, sizeof text, "pool scale %.1f", pool ? pool->scale.x : 0.0f);
        note(text);
    };
    poolScale();
    frames(30);
    poolScale();
    frames(28);
    poolScale();

    note("the last enemy gives in");
    taken->dropToCompliantAnim = 24;
    taken->compliantAnim = 25;
    taken->dropToRestrainedAnim = 23;
    taken->restrainedAnim = 28;
    taken->flags.SetFlag(NPCF_COMPLY);
    for (int k = 0; k < 40 && taken->bodyState != 4; ++k) frames(1);
    frames(2);
    note("and is handcuffed");
    taken->flags.SetFlag(NPCF_RESTRAIN_ORDER);
    for (int k = 0; k < 40 && taken->bodyState != 7; ++k) frames(1);
    frames(10);

    note("the player looks away");
    Look({0, 0, -1});
    for (int k = 0; k < 80 && (isLive(killed) || isLive(taken)); ++k) frames(1);
    note(std::string("dead body ") + (isLive(killed) ? "still there" : "cleared") + ", handcuffed " +
         (isLive(taken) ? "still there" : "removed"));

    std::string actual;
    for (const auto& line : trace) actual += line + "\n";
    const std::string golden = std::string(BRONDELS_SOURCE_DIR) + "/tests/game/ai/golden/body_scene_ai.txt";
    if (actual != ReadFile(golden)) {
        std::ofstream(std::string(BRONDELS_TEST_TMP) + "/body_scene_ai.txt") << actual;
        ADD_FAILURE() << "the scene's lines differ from " << golden << "; they are in " << BRONDELS_TEST_TMP
                      << "/body_scene_ai.txt";
    }
}

} // namespace
