// The NPC's body: state changes with their time bonuses, the hit side, the
// animation choices that depend on the hit, and the turn of a falling body.
#include <cmath>
#include <cstring>

#include "tests/game/ai/AIScene.h"

using namespace aitest;

namespace {

// Checks the body of one NPC by calling its methods directly, without running a frame. Each test
// starts with Place, writes the fields a method reads (flags, hitDirection, animation, bodyState)
// by hand and looks at what the call returns or leaves behind. The flags and the state carry over
// from one call to the next inside a test, so the order of the steps matters and ClearSides is
// needed between cases that set a hit side.
struct Bodies : AIScene {
    TestNPC* Place(bool enemy = true) {
        AddPlayer({0, 0, 0});
        const int n = AddNPC({0, 0, 500});
        LoadMap();
        Make(0);
        TestNPC::nextIsEnemy = enemy;
        TestNPC* npc = MakeNPC(n);
        EXPECT_NE(npc, nullptr);
        // Facing +z: forward (0, 0, 1), side (-1, 0, 0).
        npc->matrix.row[2] = MathLib::Vec4f{0, 0, 1, 0};
        return npc;
    }
    static void ClearSides(TestNPC* n) {
        for (int f : {NPCF_HIT_FRONT, NPCF_HIT_BACK, NPCF_HIT_LEFT, NPCF_HIT_RIGHT}) n->flags.ClearFlag(f);
    }
};

// The vector is the way the hit travels, so one going along the NPC's own forward strikes its
// back. For (1, 0, 1) the forward part is 1 and the side part is -1: the tie goes to the side, and
// a negative side part means left. A zero or vertical vector has both parts 0, which ends as
// right.
TEST_F(Bodies, HitSideAlongForwardAndSide) {
    TestNPC* npc = Place();
    struct Case {
        MathLib::Vec3f d;
        int force;
        int flag;
    } cases[] = {
        {{0, 0, 1}, 0, NPCF_HIT_BACK},   {{0, 0, -1}, 0, NPCF_HIT_FRONT}, {{-1, 0, 0}, 0, NPCF_HIT_RIGHT},
        {{1, 0, 0}, 0, NPCF_HIT_LEFT},   {{1, 0, 0}, 1, NPCF_HIT_BACK},   {{0, 1, 0}, 0, NPCF_HIT_RIGHT},
        {{0, 0, 0}, 0, NPCF_HIT_RIGHT},              {{1, 0, 1}, 0, NPCF_HIT_LEFT}, // |b| == |a|: side
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.d.x << "," << c.d.y << "," << c.d.z << " force " << c.force);
        ClearSides(npc);
        npc->SetInjuryQuadrantForBody(c.d, c.force);
        // All four flags are compared, so a case also fails when a second side is set beside the
        // expected one.
        for (int f : {NPCF_HIT_FRONT, NPCF_HIT_BACK, NPCF_HIT_LEFT, NPCF_HIT_RIGHT})
            EXPECT_EQ(npc->flags.IsFlagSet(f), f == c.flag) << f;
    }
}

TEST_F(Bodies, DeathTurnPointAndAZeroHitDirection) {
    TestNPC* npc = Place();
    MathLib::Vec3f out{7, 7, 7};
    // With no horizontal part there is no direction to turn to: the call returns false and leaves
    // out at its 7s.
    npc->hitDirection = {0, -1, 0}; // a vertical hit
    EXPECT_FALSE(npc->SetDeathAnimRotation(47, out));
    EXPECT_FLOAT_EQ(out.x, 7.0f);
    npc->hitDirection = {1, 0, 0};
    EXPECT_TRUE(npc->SetDeathAnimRotation(47, out));
    // The point lies 1000 back against the hit: 0 - 1000 * 1 = -1000.
    EXPECT_FLOAT_EQ(out.x, -1000.0f);
    EXPECT_TRUE(npc->SetDeathAnimRotation(67, out));
    // For animation 67 the same hit along x gives a point at right angles to it, 1000 from the
    // NPC's z of 500.
    EXPECT_FLOAT_EQ(out.z, 500.0f + 1000.0f);
    EXPECT_FALSE(npc->SetDeathAnimRotation(49, out));
}

TEST_F(Bodies, AnimationChoiceCycles) {
    TestNPC* npc = Place();
    npc->animation = 0;
    npc->fallsOnBack = 0;
    // This first call also sets the lying-front flag that the restrained case further down relies
    // on.
    EXPECT_EQ(npc->GetWoundedAnim(), 37);
    EXPECT_TRUE(npc->flags.IsFlagSet(NPCF_LIES_FRONT));
    for (auto [from, to] : {std::pair{31, 32}, {32, 31}, {36, 37}, {37, 36}}) {
        npc->animation = from;
        EXPECT_EQ(npc->GetWoundedAnim(), to);
    }
    for (auto [from, to] : {std::pair{69, 70}, {70, 71}, {71, 69}}) {
        npc->animation = from;
        EXPECT_EQ(npc->GetSnapDeathAnim(), to);
    }
    npc->flags.SetFlag(NPCF_RESTRAINED);
    EXPECT_EQ(npc->GetDeathAnim(), 35); // lying front
    npc->flags.ClearFlag(NPCF_LIES_FRONT);
    npc->flags.SetFlag(NPCF_LIES_BACK);
    EXPECT_EQ(npc->GetDeathAnim(), 30);
    npc->flags.ClearFlag(NPCF_LIES_BACK);
    EXPECT_EQ(npc->GetDeathAnim(), 72);
    // While this flag stays set, the restrained animations would be chosen and the hit side would
    // not count.
    npc->flags.ClearFlag(NPCF_RESTRAINED);
    // The plain family by the last side set: left gives 52, right 51.
    ClearSides(npc);
    npc->hitDirection = {1, 0, 0};
    EXPECT_EQ(npc->GetDeathAnim(), 52);
    ClearSides(npc);
    npc->hitDirection = {-1, 0, 0};
    EXPECT_EQ(npc->GetDeathAnim(), 51);
}

TEST_F(Bodies, StateChangesAndTimeBonuses) {
    TestNPC* enemy = Place();
    auto& events = Game::Instance()->notifiedEvents;
    auto bonuses = [&] {
        std::vector<float> v;
        for (auto& e : events) {
            float f;
            // The event carries the seconds as the bits of a float, so they are copied out and not
            // converted.
            std::memcpy(&f, &e.value, sizeof f);
            if (e.event == GE_ADJUST_COUNTDOWN) v.push_back(f);
        }
        // Emptying the list makes each check see only the events sent since the previous one.
        events.clear();
        return v;
    };
    events.clear();
    enemy->bodyState = 15;
    enemy->ChangeBodyState(1);
    EXPECT_EQ(bonuses(), std::vector<float>{15.0f});
    enemy->bodyState = 4; // compliant: killing it gives nothing
    enemy->ChangeBodyState(1);
    EXPECT_TRUE(bonuses().empty());
    enemy->bodyState = 12;
    enemy->ChangeBodyState(0);
    EXPECT_EQ(bonuses(), std::vector<float>{15.0f});
    enemy->ChangeBodyState(8);
    EXPECT_EQ(bonuses(), std::vector<float>{20.0f});

    enemy->enemy = false; // a friendly NPC never flinches
    enemy->hostEnemy = nullptr;
    enemy->bodyState = 15;
    // The bonus check after the next change covers this one too: its single 10 shows that the
    // refused flinch sent none.
    enemy->ChangeBodyState(13);
    EXPECT_EQ(enemy->bodyState, 12);
    enemy->ChangeBodyState(8);
    EXPECT_EQ(bonuses(), std::vector<float>{10.0f});
}

} // namespace
