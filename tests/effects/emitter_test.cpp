// Emitters: the point emitters' basis, schedule, directions and moving
// frame, the attachment to entities and bones, and the older effects'
// burst, stream and time limit.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Components/EntityLibs/Entity.h"
#include "Components/EntityLibs/EntityFactory"
#include "effects/EffectsUtil.h"
#include "effects/Emitters.h"
#include "tests/effects/EffectsTestKit.h"
#include "world/WorldEntities.h"

namespace {

using fxkit::ExpectNear;
using MathLib::Matrix;
using MathLib::Vec3f;
using MathLib::Vec4f;

// Records every creation: its birth and its {position, velocity}.
struct Recorder : Effects::IParticleCreator {
    float GetStartTime() const override { return 0.0f; }
    int GetMaximumParticles() override { return capacity; }
    int capacity = 1 << 20;
    int CreateParticle(float birth, void* data) override {
        births.push_back(birth);
        if (data) {
            const float* f = static_cast<const float*>(data);
            positions.push_back({f[0], f[1], f[2]});
            velocities.push_back({f[3], f[4], f[5]});
        }
        return int(births.size()) - 1;
    }
    std::vector<float> births;
    std::vector<Vec3f> positions, velocities;
};

TEST(PointEmitter, AxisMakesARightHandedBasis) {
    const struct {
        Vec3f axis, right, up;
    } cases[] = {
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {{0, -1, 0}, {0, 0, -1}, {1, 0, 0}},
        {{0, 0, 2}, {1, 0, 0}, {0, 1, 0}},
    };
    for (const auto& c : cases) {
        Effects::AxialPointEmitter axial(Vec3f{0, 0, 0}, c.axis, 10, 0, 1, 1, 0, 0);
        Effects::RadialPointEmitter radial(Vec3f{0, 0, 0}, c.axis, 10, 0, 1, 1, 0, 0);
        for (Effects::PointEmitter* e : {static_cast<Effects::PointEmitter*>(&axial), static_cast<Effects::PointEmitter*>(&radial)}) {
            ExpectNear(c.right, e->right);
            ExpectNear(c.up, e->up);
            ExpectNear(MathLib::Normalised(c.axis), e->axis);
        }
    }
}

// Frequency 10, updates at 0.25 and 0.5: births 0, 0.1, 0.2 aged at once
// by 0.25, 0.15, 0.05, then 0.3 to 0.5; a period of 0.3 stops the emitter
// in the first update.
TEST(PointEmitter, ScheduleAndPeriod) {
    for (float period : {0.0f, 0.3f}) {
        SCOPED_TRACE(period);
        fxkit::SeededRandom seeded;
        Effects::ParticleSystem system(&Effects::default_allocator_object);
        auto* emitter = new Effects::AxialPointEmitter(Vec3f{0, 0, 0}, Vec3f{0, 1, 0}, 10, period, 0, 0, 0, 0);
        auto* probe = new fxkit::ProbeAttribute;
        system.SetEmitter(emitter);
        system.SetRenderer(new fxkit::NullRenderer);
        system.AddAttribute(probe);
        system.SetMaximumParticles(16);
        ASSERT_TRUE(system.Initialise());
        EXPECT_EQ(period > 0 ? 3u : 1u, emitter->GetCharacteristics());
        ASSERT_TRUE(system.Start(0.0f));
        EXPECT_EQ(period == 0.0f, system.Update(0.25f));
        ASSERT_EQ(3, system.GetParticleCount());
        const float ages[] = {0.25f, 0.15f, 0.05f};
        for (int id = 0; id < 3; ++id) EXPECT_NEAR(ages[id], probe->ages[id].at(0), 1e-6f) << id;
        system.Update(0.5f);
        EXPECT_EQ(period > 0 ? 3 : 6, system.GetParticleCount());
        EXPECT_EQ(period > 0, emitter->IsFinished());
        EXPECT_EQ(period == 0.0f, emitter->IsStarted());
    }
}

// Emits `count` particles from a fresh emitter at 1000 Hz in one update.
template <class E> Recorder Emit(E& e, int count) {
    Recorder r;
    e.SetParticleCreator(&r);
    EXPECT_TRUE(e.Initialise());
    EXPECT_TRUE(e.Start(0.0f));
    const float t = float(count - 1) / 1000.0f;
    e.Update(t, t);
    return r;
}

TEST(PointEmitter, DirectionsStayInTheirCapOrBand) {
    fxkit::SeededRandom seeded;
    const float spreads[] = {0.0f, MathLib::gPI / 2, MathLib::gPI / 3};
    for (float spread : spreads) {
        SCOPED_TRACE(spread);
        Effects::AxialPointEmitter axial(Vec3f{0, 0, 0}, Vec3f{0, 0, 1}, 1000, 0, 100, 100, spread, 0);
        const Recorder r = Emit(axial, 10000);
        ASSERT_GT(r.velocities.size(), 9000u);
        double sum = 0.0;
        for (const Vec3f& v : r.velocities) {
            EXPECT_NEAR(100.0f, v.Magnitude(), 1e-3f);
            const float c = v.z / 100.0f;
            EXPECT_GE(c, std::cos(spread) - 1e-5f);
            sum += c;
        }
        // Uniform over the cap: the mean cosine is halfway to the rim's.
        const double cap = (1.0 + std::cos(double(spread))) / 2.0;
        EXPECT_NEAR(cap, sum / double(r.velocities.size()), 0.02 * cap);
    }
    for (float spread : {0.0f, 0.3f}) {
        Effects::RadialPointEmitter radial(Vec3f{0, 0, 0}, Vec3f{0, 0, 1}, 1000, 0, 1, 1, spread, 0);
        const Recorder r = Emit(radial, 2000);
        int above = 0;
        for (const Vec3f& v : r.velocities) {
            EXPECT_LE(std::fabs(v.z), std::sin(spread) + 1e-5f);
            above += v.z > 0.0f;
        }
        if (spread > 0.0f) {
            EXPECT_NEAR(1000, above, 100); // the sign draw splits the band
        }
    }
}

// The emitter moved 50 along x over the update: every particle gains its
// velocity and is placed along the way.
TEST(PointEmitter, MovingEmitterAddsItsVelocity) {
    fxkit::SeededRandom seeded;
    Effects::AxialPointEmitter e(Vec3f{0, 0, 0}, Vec3f{0, 0, 1}, 4, 0, 100, 100, 0, 0);
    Recorder r;
    e.SetParticleCreator(&r);
    ASSERT_TRUE(e.Initialise());
    ASSERT_TRUE(e.Start(0.0f));
    Matrix m = Matrix::_identity;
    m.row[3] = Vec4f{50, 0, 0, 1};
    e.SetTransform(m);
    e.Update(1.0f, 1.0f);
    ASSERT_EQ(5u, r.velocities.size());
    for (std::size_t k = 0; k < r.velocities.size(); ++k) {
        ExpectNear(Vec3f{50, 0, 100}, r.velocities[k]);
        ExpectNear(Vec3f{12.5f * float(k), 0, 0}, r.positions[k]);
    }
    // Standing still: no velocity is added and nothing is emitted early.
    e.Update(1.1f, 0.1f);
    ASSERT_EQ(5u, r.velocities.size());
    e.Update(1.25f, 0.15f);
    ASSERT_EQ(6u, r.velocities.size());
    ExpectNear(Vec3f{0, 0, 100}, r.velocities.back());
}

// Schedules that cannot run are refused at Start.
TEST(Emitters, RefuseSchedulesThatCannotRun) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (float f : {0.0f, -1.0f, nan, inf}) {
        Recorder r;
        Effects::AxialPointEmitter point(Vec3f{0, 0, 0}, Vec3f{0, 1, 0}, f, 0, 1, 1, 0, 0);
        point.SetParticleCreator(&r);
        ASSERT_TRUE(point.Initialise());
        EXPECT_FALSE(point.Start(0.0f)) << f;
        EffectsUtil::ConstantEmitter constant(f == 0.0f ? -5.0f : f);
        constant.SetParticleCreator(&r);
        ASSERT_TRUE(constant.Initialise());
        EXPECT_FALSE(constant.Start(0.0f)) << f;
        EXPECT_FALSE(constant.Update(10.0f, 10.0f));
    }
    Effects::AxialPointEmitter noCreator(Vec3f{0, 0, 0}, Vec3f{0, 1, 0}, 1, 0, 1, 1, 0, 0);
    EXPECT_FALSE(noCreator.Initialise());
}

// Whether a step of 1/frequency still moves the emission time at the last
// time the schedule reaches (its period, else an hour).
TEST(Emitters, AStepLostInRoundingIsAFault) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float frequency, until;
        bool fault;
    } cases[] = {
        {600.0f, 0.0f, false},  {8191.0f, 0.0f, false}, // 2^-13 is half the spacing at an hour
        {8192.0f, 0.0f, true},  {1e7f, 0.0f, true},     {1e7f, 1e-3f, false},
        {1e9f, 0.05f, true},    {1e9f, 0.001f, false},  {0.0f, 0.0f, false}, // never starts: no schedule
        {-1.0f, 0.0f, false},   {nan, 0.0f, false},
    };
    for (const auto& c : cases) {
        const std::string fault = Effects::EmissionStepFault(c.frequency, c.until);
        EXPECT_EQ(c.fault, !fault.empty()) << c.frequency << " Hz until " << c.until << ": " << fault;
        if (c.fault) {
            EXPECT_NE(fault.find("lost in rounding"), std::string::npos) << fault;
        }
    }
}

// No update makes more particles than the system holds, however fast the
// schedule or however lost its step: the latest emissions are the ones
// made, and each update returns.
TEST(Emitters, OneUpdateMakesAtMostTheCapacity) {
    const struct {
        const char* what;
        float frequency;
        int capacity;
        float times[2];
    } cases[] = {
        {"10 MHz, 100,000 due", 1e7f, 500, {0.01f, 0.02f}},
        {"1 GHz, the step lost past 1/32 s", 1e9f, 500, {0.05f, 0.1f}},
        {"1 GHz, a system of none", 1e9f, 0, {0.05f, 0.1f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fxkit::SeededRandom seeded;
        Recorder point, constant;
        point.capacity = constant.capacity = c.capacity;
        Effects::AxialPointEmitter e(Vec3f{0, 0, 0}, Vec3f{0, 1, 0}, c.frequency, 0, 1, 1, 0, 0);
        EffectsUtil::ConstantEmitter stream(c.frequency);
        e.SetParticleCreator(&point);
        stream.SetParticleCreator(&constant);
        ASSERT_TRUE(e.Initialise() && e.Start(0.0f));
        ASSERT_TRUE(stream.Initialise() && stream.Start(0.0f));
        float before = 0.0f;
        for (float t : c.times) {
            const std::size_t made = point.births.size(), streamed = constant.births.size();
            EXPECT_TRUE(e.Update(t, t - before));
            EXPECT_TRUE(stream.Update(t, t - before));
            // The float schedule's rounding may leave the last one or two
            // of the capacity for the next update.
            EXPECT_LE(point.births.size() - made, std::size_t(c.capacity)) << t;
            EXPECT_GE(point.births.size() - made + 2, std::size_t(c.capacity)) << t;
            EXPECT_LE(constant.births.size() - streamed, std::size_t(c.capacity)) << t;
            EXPECT_GE(constant.births.size() - streamed + 2, std::size_t(c.capacity)) << t;
            for (std::size_t k = made; k < point.births.size(); ++k) {
                EXPECT_LE(point.births[k], t);
                EXPECT_GE(point.births[k], t - float(c.capacity + 1) / c.frequency - 1e-6f);
            }
            EXPECT_GT(e.nextEmissionTime, t);
            before = t;
        }
    }
}

TEST(Emitters, OlderEffectsEmitters) {
    // 30 a second at 0.1 s steps: three an update, born at the update time.
    Recorder r;
    EffectsUtil::ConstantEmitter constant(30.0f);
    constant.SetParticleCreator(&r);
    ASSERT_TRUE(constant.Initialise());
    ASSERT_TRUE(constant.Start(0.0f));
    constant.Update(0.1f, 0.1f);
    EXPECT_EQ((std::vector<float>{0.1f, 0.1f, 0.1f}), r.births);
    constant.Update(0.2f, 0.1f);
    EXPECT_EQ(6u, r.births.size());
    EXPECT_FALSE(constant.IsFinished());

    // A burst of 20 into 10 slots: 10 made, the emitter finished.
    Effects::ParticleSystem system(&Effects::default_allocator_object);
    auto* burst = static_cast<EffectsUtil::InstantaneousEmitter*>(EffectsUtil::CreateInstantaneousEmitter(20));
    system.SetEmitter(burst);
    system.SetRenderer(new fxkit::NullRenderer);
    system.SetMaximumParticles(10);
    ASSERT_TRUE(system.Initialise());
    ASSERT_TRUE(system.Start(0.0f));
    EXPECT_TRUE(system.Update(0.1f));
    EXPECT_EQ(10, system.GetParticleCount());
    EXPECT_TRUE(burst->IsFinished());
    EXPECT_FALSE(burst->IsStarted());
    EXPECT_FALSE(system.Update(0.2f));
    EXPECT_EQ(20, system.nextParticleID);

    // A stream limited to 1 s stops itself and stays finished.
    Recorder limited;
    auto* inner = new EffectsUtil::ConstantEmitter(10.0f);
    EffectsUtil::LimitedLifetimeEmitter life(1.0f, inner);
    EXPECT_EQ(3u, life.GetCharacteristics());
    EXPECT_EQ(1.0f, life.GetMaximumEmissionPeriod());
    life.SetParticleCreator(&limited);
    ASSERT_TRUE(life.Initialise());
    ASSERT_TRUE(life.Start(0.0f));
    EXPECT_TRUE(life.Update(0.5f, 0.5f));
    EXPECT_FALSE(life.Update(1.5f, 1.0f));
    EXPECT_TRUE(life.IsFinished());
    EXPECT_FALSE(life.IsStarted());
    EXPECT_FALSE(inner->IsStarted());
    EXPECT_EQ(5u, limited.births.size());
}

// ---- attachment ----------------------------------------------------------------

struct Boned : Entity {
    bool GetBoneWorldTransform(int bone, Matrix& out) override {
        if (bone != 3) return false;
        out = Matrix::_identity;
        out.row[3] = Vec4f{0, 0, 7, 1};
        return true;
    }
};

struct Attachment : ::testing::Test {
    WorldEntities world;
    void TearDown() override { theEntityList.Clear(); }
};

void ExpectRow(Vec4f want, Vec4f got) {
    EXPECT_NEAR(want.x, got.x, 1e-5f);
    EXPECT_NEAR(want.y, got.y, 1e-5f);
    EXPECT_NEAR(want.z, got.z, 1e-5f);
    EXPECT_NEAR(want.w, got.w, 1e-5f);
}

TEST_F(Attachment, FollowsEntityBoneOrOffset) {
    auto* entity = new Boned;
    ASSERT_GE(world.AddEntityToWorld(entity, 0), 0);
    // Turned a quarter about y, standing at x = 100.
    entity->matrix = Matrix{Vec4f{0, 0, -1, 0}, Vec4f{0, 1, 0, 0}, Vec4f{1, 0, 0, 0}, Vec4f{100, 0, 0, 1}};
    auto* point = new Effects::AxialPointEmitter(Vec3f{0, 0, 0}, Vec3f{0, 0, 1}, 10, 0, 0, 0, 0, 0);
    Effects::EmitterAttachment attachment(point);
    EXPECT_EQ(nullptr, attachment.GetPositionableInterface());
    Effects::EntityAttachment a;
    a.entityId = entity->id;
    a.offset.row[3] = Vec4f{0, 0, 5, 1};

    const struct {
        unsigned flags;
        Vec4f row0, row3;
    } cases[] = {
        {Effects::ATTACH_POSITION, {1, 0, 0, 0}, {105, 0, 0, 1}},
        {Effects::ATTACH_ORIENTATION, {0, 0, -1, 0}, {0, 0, 5, 1}},
        {Effects::ATTACH_POSITION | Effects::ATTACH_ORIENTATION, {0, 0, -1, 0}, {105, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        a.flags = c.flags;
        attachment.Attach(a);
        const Matrix t = attachment.CurrentTransform();
        ExpectRow(c.row0, t.row[0]);
        ExpectRow(c.row3, t.row[3]);
    }
    // Through the update, the wrapped emitter takes the transform.
    Recorder r;
    attachment.SetParticleCreator(&r);
    ASSERT_TRUE(attachment.Initialise());
    ASSERT_TRUE(attachment.Start(0.0f));
    attachment.Update(0.0f, 0.0f);
    ExpectNear(Vec3f{105, 0, 0}, point->position);

    // A bone: its Y and Z exchanged, then the entity's frame.
    entity->matrix = Matrix::_identity;
    entity->matrix.row[3] = Vec4f{100, 0, 0, 1};
    a.boneIndex = 3;
    a.offset = Matrix::_identity;
    attachment.Attach(a);
    Matrix t = attachment.CurrentTransform();
    ExpectRow(Vec4f{0, 0, 1, 0}, t.row[1]);
    ExpectRow(Vec4f{100, 0, 7, 1}, t.row[3]);
    // A bone the model does not have: the entity's own frame.
    a.boneIndex = 4;
    attachment.Attach(a);
    ExpectRow(Vec4f{100, 0, 0, 1}, attachment.CurrentTransform().row[3]);

    // The entity gone: the offset as a world transform.
    a.offset.row[3] = Vec4f{1, 2, 3, 1};
    attachment.Attach(a);
    world.WORLDRemoveEntityFromWorld(entity->id);
    ExpectRow(Vec4f{1, 2, 3, 1}, attachment.CurrentTransform().row[3]);
}

} // namespace
