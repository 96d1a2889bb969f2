// Springs: one step moves min(1, tension × step) of the way, a near value
// snaps, a step of 0 leaves the value where it was.
#include <gtest/gtest.h>

#include "game/player/Spring.h"
#include "world/World.h"

namespace {

struct SpringWorld : ::testing::Test {
    BrondelsWorld world;
    BrondelsWorld* saved = nullptr;
    void SetUp() override {
        saved = theWorld;
        theWorld = &world;
        world.frameStep = 0.05f;
    }
    void TearDown() override { theWorld = saved; }
};

TEST_F(SpringWorld, ScalarSteps) {
    Spring s;
    EXPECT_EQ(0.0f, s.GetCurrent());
    EXPECT_EQ(1.0f, s.GetTarget());
    EXPECT_EQ(1.0f, s.GetTension());

    const struct {
        float current, target, tension, step, expect;
    } cases[] = {
        {0.0f, 10.0f, 4.0f, 0.05f, 2.0f},        // a fifth of the way
        {0.0f, 10.0f, 20.0f, 0.05f, 10.0f},      // tension × step = 1: there in one
        {0.0f, 10.0f, 100.0f, 0.05f, 10.0f},     // above 1: no overshoot
        {5.0f, 5.00009f, 1.0f, 0.05f, 5.00009f}, // within the snap distance
        {5.0f, 4.99991f, 1.0f, 0.0f, 4.99991f},  // snaps even with no time
        {3.0f, 10.0f, 4.0f, 0.0f, 3.0f},         // no time, no move
    };
    for (const auto& c : cases) {
        world.frameStep = c.step;
        s.Init(c.current, 0.0f, c.tension);
        EXPECT_FLOAT_EQ(c.expect, s.Update(c.target)) << c.current << " -> " << c.target;
        EXPECT_EQ(c.target, s.GetTarget());
    }
}

TEST_F(SpringWorld, VectorSteps) {
    SpringVec3f v;
    EXPECT_EQ(0.0f, v.GetCurrent()->x);
    EXPECT_EQ(1.0f, v.GetTension());
    MathLib::Vec3f a{0, 0, 0}, b{10, -20, 4};
    v.Init(&a, &a, 10.0f);
    v.Update(&b);
    EXPECT_FLOAT_EQ(5.0f, v.GetCurrent()->x);
    EXPECT_FLOAT_EQ(-10.0f, v.GetCurrent()->y);
    EXPECT_FLOAT_EQ(2.0f, v.GetCurrent()->z);
    EXPECT_EQ(-20.0f, v.GetTarget()->y);

    // Squared distance below 0.0001 snaps (each axis 0.005: 0.000075).
    MathLib::Vec3f c{0.005f, 0.005f, 0.005f};
    v.Init(&a, &a, 1.0f);
    world.frameStep = 0.0f;
    v.Update(&c);
    EXPECT_EQ(0.005f, v.GetCurrent()->z);
    // Farther with no time: unchanged.
    v.Init(&a, &a, 1.0f);
    v.Update(&b);
    EXPECT_EQ(0.0f, v.GetCurrent()->x);
}

} // namespace
