// Choosing the three lights of each registered object and weighing them by
// shadow rays spread over frames.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Components/MathLib/RandKnuth.h"
#include "Vorn/CollisionManager.h"
#include "Vorn/LightManager.h"
#include "Vorn/ObjectLightInfo.h"
#include "Vorn/PS2/QIBBaseObj.h"
#include "Vorn/PS2/QIBFrame.h"
#include "backend/baseobj.h"

namespace {

using MathLib::BBox3;
using MathLib::Vec3f;
using MathLib::Vec4f;
using Vorn::ObjectLightInfo;

// A light at a point whose distance is plain Euclidean; it overlaps every
// box, and its shadow rays come out shadowed from the `litRays`-th call on.
class TestLight : public Vorn::ILightInternal {
public:
    // Left at the default of 1 << 30, the count is out of reach in these tests, so such a light is
    // never shadowed.
    TestLight(int id, Vec3f at, int litRays = 1 << 30) : id_(id), at_(at), litRays_(litRays) {}
    void SetActive(bool) override {}
    void SetColour(const Vorn::Colour&) override {}
    void SetMultiplier(float) override {}
    float GetMultiplier() const override { return 1.0f; }
    void SetMatrix(const MathLib::Matrix&) override {}
    const MathLib::Matrix& GetMatrix() const override { return MathLib::Matrix::_identity; }
    bool IsActive() const override { return true; }
    void CastShadows(bool) override {}
    bool IsCastingShadows() const override { return true; }
    Vorn::Colour GetColour() const override { return Vorn::Colour(255, 255, 255, 255); }
    int GetLightID() const override { return id_; }
    bool Begin() override { return true; }
    void End() override {}
    void LightObject(Vorn::IRenderableInternal*, const Vorn::RenderContext&) override {}
    void StencilShadowObject(Vorn::IRenderableInternal*, const Vorn::RenderContext&) override {}
    void SetLightParameters(const Vorn::LightRenderBlock&) override {}
    bool GetShadowProjectionMatrices(const MathLib::Matrix&, const BBox3&, MathLib::Matrix*, MathLib::Matrix*,
                                     MathLib::Matrix*) override {
        return false;
    }
    // Always true, so a slot never loses its light for lack of overlap, however far the object
    // moves. AMovedObjectKeepsItsLightsUnlessItReceivesShadows depends on this.
    bool Overlap(const BBox3&) const override { return true; }
    float Distance(const Vec4f& p) const override {
        const float dx = p.x - at_.x, dy = p.y - at_.y, dz = p.z - at_.z;
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    float BrightnessAtPoint(const Vec4f&) const override { return 0.0f; }
    Vec4f ColourAtPoint(const Vec4f&) const override { return {}; }
    Vec4f AmbienceAtPoint(const Vec4f&) const override { return {}; }
    // The post-increment compares the number of earlier calls: with litRays_ at 7, calls 0 to 6
    // return false and every later one true. The counter belongs to the light, so all objects
    // sampling it draw on the same lit rays. It is mutable because the interface makes this query
    // const.
    bool IsShadowed(const Vec4f&) const override { return rays_++ >= litRays_; }

    int id_;
    Vec3f at_;
    int litRays_;
    mutable int rays_ = 0;
};

// Update takes no samples without a collision manager, so one has to exist. Whether a ray is
// shadowed is decided by TestLight::IsShadowed.
class NoCollision : public Vorn::ICollisionManager {
public:
    bool RayCast(const Vec3f&, const Vec3f&) override { return false; }
};

class ObjectLights : public ::testing::Test {
protected:
    // The random generator is a global, so its state is saved here and put back in TearDown,
    // leaving other tests the same sequence whichever of these ran before.
    void SetUp() override { savedRand_ = MathLib::gRandKnuth; }
    void TearDown() override {
        for (baseobj* o : objects_) Vorn::QIBDestroyBaseObj(o);
        MathLib::gRandKnuth = savedRand_;
    }
    // A model-less object with a 2 x 2 x 2 box at the position.
    baseobj* Object(Vec3f at) {
        // With no model to take bounds from, the box is written by hand. TearDown destroys every
        // object made here, so tests must not destroy them themselves.
        baseobj* o = Vorn::QIBCreateBaseObj(nullptr);
        o->mBounds[0] = Vec4f{-1.0f, -1.0f, -1.0f, 0.0f};
        o->mBounds[1] = Vec4f{1.0f, 1.0f, 1.0f, 0.0f};
        Move(o, at);
        objects_.push_back(o);
        return o;
    }
    static void Move(baseobj* o, Vec3f at) {
        MathLib::Matrix m = MathLib::Matrix::_identity;
        m.row[3] = Vec4f{at.x, at.y, at.z, 1.0f};
        Vorn::QIBSetBaseObjMatrix(o, m);
    }
    TestLight* Light(Vec3f at, int litRays = 1 << 30) {
        // The id is the count of lights registered so far, so the first light is 0, the next 1.
        // The tests compare slot and base object indices with these numbers.
        auto* l = new TestLight(lights_.GetNumberOfLights(), at, litRays);
        lights_.RegisterLight(l);
        return l;
    }
    void Update() { info_.Update(&lights_, &collision_); }

    // These starting values are overwritten by SetUp before a test body runs.
    MathLib::RandKnuth savedRand_{1, 2.0f};
    Vorn::LightManager lights_;
    NoCollision collision_;
    ObjectLightInfo info_;
    std::vector<baseobj*> objects_;
};

TEST(ObjectLightHelpers, ChangeAmountAndExpansion) {
    const BBox3 box(Vec3f{0, 0, 0}, Vec3f{3, 4, 0}); // diagonal 5
    // The expected values fit ten times the shift over the diagonal, held between 1 and 10. A
    // shift of 2.5 is half the diagonal and gives 5; a shift of 10 would give 20 and is capped at
    // 10; 0.1 would give 0.2 and is raised to 1. Squaring 3e30 overflows a float to infinity,
    // which must still end at the cap.
    struct Case {
        Vec3f shift;
        int change;
    } cases[] = {{{0, 0, 0}, 1}, {{1.5f, 2.0f, 0}, 5}, {{6, 8, 0}, 10}, {{3e30f, 0, 0}, 10}, {{0.1f, 0, 0}, 1}};
    for (const Case& c : cases) {
        const BBox3 moved(box.min + c.shift, box.max + c.shift);
        EXPECT_EQ(c.change, Vorn::GetChangeAmount(box, moved)) << c.shift.x;
    }
    // A box without extent has a zero diagonal to measure the move against; the answer is then the
    // minimum of 1, however far the other box lies.
    const BBox3 point(Vec3f{2, 2, 2}, Vec3f{2, 2, 2});
    EXPECT_EQ(1, Vorn::GetChangeAmount(point, BBox3(Vec3f{9, 9, 9}, Vec3f{10, 10, 10})));

    // ExpandBounds changes its argument, hence the copy. Each side moves out by a fifth of that
    // axis's extent: x spans 3, so 0.6 each way gives -0.6 to 3.6; y spans 4, so 0.8 gives -0.8 to
    // 4.8. The flat z axis stays flat. The return value is the enlarged maximum corner.
    BBox3 grow = box;
    const Vec3f top = Vorn::ExpandBounds(grow);
    EXPECT_FLOAT_EQ(-0.6f, grow.min.x);
    EXPECT_FLOAT_EQ(-0.8f, grow.min.y);
    EXPECT_FLOAT_EQ(3.6f, grow.max.x);
    EXPECT_FLOAT_EQ(4.8f, top.y);
    EXPECT_EQ(0.0f, grow.max.z);
}

TEST_F(ObjectLights, NearestLightsFillTheSlotsInOrderAndSkipEachOther) {
    Light({5, 0, 0});
    Light({0, 3, 0});
    Light({0, 0, 8});
    // The last two arguments are light indices to pass over, with -1 for none. The distances are
    // 5, 3 and 8, so light 1 wins; with 0 and 1 excluded only light 2 is left.
    EXPECT_EQ(1, Vorn::FindNearestLight(Vec3f{0, 0, 0}, BBox3{}, &lights_, -1, -1));
    EXPECT_EQ(2, Vorn::FindNearestLight(Vec3f{0, 0, 0}, BBox3{}, &lights_, 0, 1));
    EXPECT_EQ(-1, Vorn::FindNearestLight(Vec3f{2e6f, 0, 0}, BBox3{}, &lights_, -1, -1)); // all too far
    EXPECT_EQ(-1, Vorn::FindNearestLight(Vec3f{0, 0, 0}, BBox3{}, nullptr, -1, -1));

    // Registered and never moved: lit at the next Update, fully sampled at
    // once (3 slots wanting 30 get 10 each), never shadowed.
    baseobj* o = Object({0, 0, 0});
    info_.RegisterObject(o);
    Update();
    const ObjectLightInfo::Record* r = info_.Find(o);
    ASSERT_NE(nullptr, r);
    // Nearest first: distance 3, then 5, then 8, each slot passing over the lights already taken.
    const int order[3] = {1, 0, 2};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(order[i], r->slots[i].light);
        EXPECT_EQ(10.0f, r->slots[i].samples);
        EXPECT_EQ(order[i], o->mLightIndex[i]);
        EXPECT_EQ(1.0f, o->mLightIntensity[i]);
    }
}

TEST_F(ObjectLights, IntensityIsTheUnshadowedShareAndNothingRunsWithoutCollision) {
    Light({1, 0, 0}, 7); // the first 7 rays reach the object, the rest are shadowed
    baseobj* o = Object({0, 0, 0});
    info_.RegisterObject(o);
    // Without a collision manager the update does not even choose lights, so the slot is still at
    // -1 afterwards.
    info_.Update(&lights_, nullptr);
    EXPECT_EQ(-1, info_.Find(o)->slots[0].light);
    Update();
    EXPECT_EQ(0, o->mLightIndex[0]);
    // The single filled slot gets 10 rays, of which 7 are unshadowed: 7 / 10.
    EXPECT_FLOAT_EQ(0.7f, o->mLightIntensity[0]);
    // The other two slots find no light: light 0 at intensity 0.
    EXPECT_EQ(0, o->mLightIndex[1]);
    EXPECT_EQ(0.0f, o->mLightIntensity[1]);
    // The record marks an unfilled slot with -1, while the base object receives a plain index 0
    // whose zero intensity cancels it.
    EXPECT_EQ(-1, info_.Find(o)->slots[2].light);
}

TEST_F(ObjectLights, SamplingBudgetPerSlotAndPerUpdate) {
    struct Case {
        int objects, lights;
        float samplesEach; // after one Update
        int sampledSlots;
    } cases[] = {
        {1, 2, 10.0f, 2},    // 2 slots wanting 20: 10 each
        {14, 3, 1.0f, 42},   // 42 slots wanting 420: 1 each
        {100, 3, 1.0f, 200}, // 300 slots: the 200-ray limit leaves 100 for later
    };
    for (const Case& c : cases) {
        // Each case needs its own records and lights; the fixture's would carry slots over from
        // the case before and change the counts.
        ObjectLightInfo info;
        Vorn::LightManager lights;
        for (int i = 0; i < c.lights; ++i) lights.RegisterLight(new TestLight(i, Vec3f{float(i), 0, 0}));
        std::vector<baseobj*> made;
        for (int i = 0; i < c.objects; ++i) {
            made.push_back(Object({0, float(i), 0}));
            info.RegisterObject(made.back());
        }
        info.Update(&lights, &collision_);
        int sampled = 0;
        // Slots with no samples are passed over: those without a light, such as the third slot in
        // the two-light case, and those the ray limit did not reach.
        for (baseobj* o : made)
            for (const auto& s : info.Find(o)->slots)
                if (s.samples > 0.0f) {
                    EXPECT_EQ(c.samplesEach, s.samples);
                    ++sampled;
                }
        EXPECT_EQ(c.sampledSlots, sampled) << c.objects;
    }
}

TEST_F(ObjectLights, AMovedObjectKeepsItsLightsUnlessItReceivesShadows) {
    Light({0, 0, 0});
    baseobj* o = Object({0, 0, 0});
    info_.RegisterObject(o);
    Update();
    ASSERT_EQ(0, info_.Find(o)->slots[0].light);

    // Moved far, shadow flag clear: skipped, its estimate untouched.
    Light({100, 0, 0});
    // The object now sits on light 1 and 100 units from light 0, so a fresh search would put light
    // 1 first. Finding light 0 still in the slot shows that the object was skipped.
    Move(o, {100, 0, 0});
    Update();
    EXPECT_EQ(0, info_.Find(o)->slots[0].light);
    EXPECT_EQ(10.0f, info_.Find(o)->slots[0].samples);

    // Receiving shadows: re-evaluated; the light still overlaps, so it stays
    // with its estimate decayed by the move (change 10), then resampled.
    info_.SetObjectShadowFlag(o, true);
    EXPECT_TRUE(info_.GetObjectShadowFlag(o));
    // Light 1 is nearer here, at 100 against 200, yet light 0 keeps the first slot because a light
    // that still overlaps is not replaced. Light 1 takes the empty second slot. The old 10 samples
    // less a change of 10 leave 0, and the 10 new rays bring the count back to 10.
    Move(o, {200, 0, 0});
    Update();
    EXPECT_EQ(0, info_.Find(o)->slots[0].light);
    EXPECT_EQ(1, info_.Find(o)->slots[1].light);
    EXPECT_EQ(10.0f, info_.Find(o)->slots[0].samples);
    EXPECT_EQ(1.0f, o->mLightIntensity[0]);
}

TEST_F(ObjectLights, AnEstimateDecayedBelowZeroSamplesKeepsNoUnshadowedOnes) {
    Light({0, 0, 0});
    // 11 objects, one slot each: one ray per slot per Update.
    std::vector<baseobj*> made;
    // Eleven slots are enough to cut the share to one ray each; three slots still got 10 each in
    // the earlier test. The shadow flag is needed for the later move to be noticed.
    for (int i = 0; i < 11; ++i) {
        made.push_back(Object({0, float(i) * 3.0f, 0}));
        info_.RegisterObject(made.back());
        info_.SetObjectShadowFlag(made.back(), true);
    }
    Update();
    ASSERT_EQ(1.0f, info_.Find(made[0])->slots[0].samples);
    // One sample less 10 would be -9, so the count has to stop at 0 and the unshadowed count has
    // to go with it. Were the old unshadowed ray kept, the next lit ray would make 2 unshadowed
    // out of 1 sample, an intensity of 2.
    Move(made[0], {0, 500, 0}); // change 10 with 1 sample
    Update();
    const ObjectLightInfo::Record* r = info_.Find(made[0]);
    EXPECT_EQ(1.0f, r->slots[0].samples);
    EXPECT_EQ(1.0f, r->slots[0].unshadowed);
    EXPECT_EQ(1.0f, made[0]->mLightIntensity[0]);
}

TEST_F(ObjectLights, PoolRegistrationAndFlags) {
    // A model instance without a base object registers nothing.
    info_.RegisterObject(nullptr);
    EXPECT_EQ(0, info_.GetNumberOfRecords());
    baseobj* o = Object({0, 0, 0});
    EXPECT_FALSE(info_.GetObjectShadowFlag(o)); // unknown
    info_.SetObjectShadowFlag(o, true);         // ignored
    info_.DeregisterObject(o);                  // ignored
    // Registering the same object again is not filtered out: each call takes another record until
    // the pool is full, and the extra call is dropped.
    for (int i = 0; i < ObjectLightInfo::kPoolSize + 1; ++i) info_.RegisterObject(o);
    EXPECT_EQ(ObjectLightInfo::kPoolSize, info_.GetNumberOfRecords());
    // One call frees one record, not every record of the object, so o is still registered
    // afterwards.
    info_.DeregisterObject(o);
    EXPECT_EQ(ObjectLightInfo::kPoolSize - 1, info_.GetNumberOfRecords());
    baseobj* p = Object({1, 0, 0});
    info_.RegisterObject(p);
    info_.SetObjectShadowFlag(p, true);
    EXPECT_TRUE(info_.GetObjectShadowFlag(p));
    // The flag set on o before it was registered was not remembered, and setting p's flag leaves
    // o's records alone.
    EXPECT_FALSE(info_.GetObjectShadowFlag(o));
    info_.RegisterObject(p); // full again
    EXPECT_EQ(ObjectLightInfo::kPoolSize, info_.GetNumberOfRecords());
}

} // namespace
