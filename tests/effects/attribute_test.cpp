// Attributes: exact projectile steps, fluid motion with and without drag,
// the current's gradient, plane collision, fading colour, alpha and size,
// the fixed lifetime, and the closed-form polynomial particles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <type_traits>
#include <vector>

#include "effects/Attributes.h"
#include "effects/EffectsUtil.h"
#include "tests/effects/EffectsTestKit.h"

namespace {

using fxkit::ExpectNear;
using MathLib::Matrix;
using MathLib::Vec3f;
using MathLib::Vec4f;

// One system with a scripted emitter whose particles all start from
// `record` {position, velocity}; the attributes are the test's.
struct OneSystem {
    OneSystem(std::initializer_list<Effects::IParticleAttribute*> attributes, Vec3f p = {0, 0, 0}, Vec3f v = {0, 0, 0},
              int births = 1)
        : system(&Effects::default_allocator_object) {
        record[0] = p.x, record[1] = p.y, record[2] = p.z;
        record[3] = v.x, record[4] = v.y, record[5] = v.z;
        emitter = new fxkit::ScriptEmitter;
        emitter->record = record;
        emitter->births.assign(std::size_t(births), 0.0f);
        system.SetEmitter(emitter);
        system.SetRenderer(new fxkit::NullRenderer);
        for (Effects::IParticleAttribute* a : attributes) system.AddAttribute(a);
        system.SetMaximumParticles(8);
        system.SetEventHandler(&deaths);
        initialised = system.Initialise();
        started = initialised && system.Start(0.0f);
        if (started) system.Update(0.0f); // creates the particles at time 0
    }
    // Channel value of particle i.
    template <class T> T Get(int channel, int i = 0) {
        Effects::ParticleAccessor a(i, system.stateBuffer->GetElementAddress(i), system.channels);
        if constexpr (std::is_same_v<T, unsigned>) {
            int word = 0;
            a.GetChannel(channel, word);
            return unsigned(word);
        } else {
            T out{};
            a.GetChannel(channel, out);
            return out;
        }
    }
    int Count() const { return system.GetParticleCount(); }

    float record[6];
    fxkit::ScriptEmitter* emitter;
    fxkit::Deaths deaths;
    Effects::ParticleSystem system;
    bool initialised = false, started = false;
};

// Two half-second steps and one of a second land in the same place.
TEST(Attributes, ProjectileIsExactForAnyStep) {
    for (std::vector<float> steps : {std::vector<float>{0.5f, 1.0f}, std::vector<float>{1.0f}}) {
        OneSystem s({new Effects::ProjectileAttribute(Vec3f{0, -9.81f, 0})});
        for (float t : steps) s.system.Update(t);
        ExpectNear(Vec3f{0, -4.905f, 0}, s.Get<Vec3f>(Effects::POSITION));
        ExpectNear(Vec3f{0, -9.81f, 0}, s.Get<Vec3f>(Effects::MOVEMENT));
    }
}

TEST(Attributes, FluidMotion) {
    // Bouyancy 0: no fall, the velocity decays by e^(-k t).
    OneSystem still({new Effects::FluidMotionAttribute(Vec3f{0, -10, 0}, 2.0f, 0.0f)}, {0, 0, 0}, {10, 0, 0});
    still.system.Update(0.5f);
    still.system.Update(1.0f);
    ExpectNear(Vec3f{10.0f * std::exp(-2.0f), 0, 0}, still.Get<Vec3f>(Effects::MOVEMENT));
    ExpectNear(Vec3f{5.0f * (1.0f - std::exp(-2.0f)), 0, 0}, still.Get<Vec3f>(Effects::POSITION));
    // No drag: the limit, constant acceleration g (1 - e^b); finite.
    OneSystem free({new Effects::FluidMotionAttribute(Vec3f{0, -10, 0}, 0.0f, -40.0f)}, {0, 0, 0}, {1, 0, 0});
    free.system.Update(0.5f);
    free.system.Update(1.0f);
    ExpectNear(Vec3f{1, -5, 0}, free.Get<Vec3f>(Effects::POSITION));
    ExpectNear(Vec3f{1, -10, 0}, free.Get<Vec3f>(Effects::MOVEMENT));
    // A positive bouyancy rises.
    OneSystem rising({new Effects::FluidMotionAttribute(Vec3f{0, -10, 0}, 1.0f, 1.0f)});
    rising.system.Update(1.0f);
    EXPECT_GT(rising.Get<Vec3f>(Effects::POSITION).y, 0.0f);
}

// Still point at x = 0, windy at x = 10: half, full and none.
TEST(Attributes, DirectionalCurrentFollowsItsGradient) {
    fxkit::SeededRandom seeded;
    const struct {
        Vec3f still, windy;
        float x, drift;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 0}, 5, 1.0f},
        {{0, 0, 0}, {10, 0, 0}, 5, 0.5f},
        {{0, 0, 0}, {10, 0, 0}, 20, 1.0f},
        {{0, 0, 0}, {10, 0, 0}, -5, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        OneSystem s({new Effects::ProjectileAttribute(Vec3f{0, 0, 0}),
                     new Effects::DirectionalCurrentAttribute(Vec3f{0, 0, 2}, 0.0f, 0.0f, 0.0f, c.still, c.windy)},
                    {c.x, 0, 0});
        s.system.Update(0.5f);
        ExpectNear(Vec3f{c.x, 0, c.drift}, s.Get<Vec3f>(Effects::POSITION));
    }
    // Turbulence moves each update by up to its size, not scaled by dt.
    OneSystem rough({new Effects::ProjectileAttribute(Vec3f{0, 0, 0}),
                     new Effects::DirectionalCurrentAttribute(Vec3f{0, 0, 0}, 1.0f, 0.0f, 0.0f, {0, 0, 0}, {0, 0, 0})});
    rough.system.Update(0.001f);
    const Vec3f p = rough.Get<Vec3f>(Effects::POSITION);
    EXPECT_GT(std::fabs(p.x) + std::fabs(p.y) + std::fabs(p.z), 0.01f);
    EXPECT_LE(std::fabs(p.x), 1.0f);
}

TEST(Attributes, PlaneCollision) {
    const MathLib::Plane ground{0, 1, 0, 0};
    // Without rebound: retired resting on the plane in that update.
    OneSystem stop({new Effects::ProjectileAttribute(Vec3f{0, 0, 0}),
                    new Effects::PlaneCollisionAttribute(ground, false, 0.0f)},
                   {0, 1, 0}, {0, -4, 0});
    stop.system.Update(0.25f);
    EXPECT_EQ(1, stop.Count());
    stop.system.Update(0.5f);
    EXPECT_EQ(0, stop.Count());
    ASSERT_EQ(1u, stop.deaths.positions.size());
    ExpectNear(Vec3f{0, 0, 0}, stop.deaths.positions[0]);
    // Rebound 1 mirrors position and velocity; 0 stops the normal part.
    const struct {
        float strength, y, vy;
    } cases[] = {{1.0f, 1.0f, 4.0f}, {0.0f, 0.0f, 0.0f}};
    for (const auto& c : cases) {
        OneSystem s({new Effects::ProjectileAttribute(Vec3f{0, 0, 0}),
                     new Effects::PlaneCollisionAttribute(ground, true, c.strength)},
                    {0, 1, 0}, {3, -4, 0});
        s.system.Update(0.5f);
        EXPECT_EQ(1, s.Count());
        ExpectNear(Vec3f{1.5f, c.y, 0}, s.Get<Vec3f>(Effects::POSITION));
        ExpectNear(Vec3f{3, c.vy, 0}, s.Get<Vec3f>(Effects::MOVEMENT));
    }
    // Nothing stores a position: the system cannot initialise.
    OneSystem lost({new Effects::PlaneCollisionAttribute(ground, true, 1.0f)});
    EXPECT_FALSE(lost.initialised);
}

TEST(Attributes, FadingColourAlphaAndLifetime) {
    OneSystem colour({new Effects::FadingColourAttribute(0x00FF8040, 2.0f)});
    colour.system.Update(1.0f);
    EXPECT_EQ(0xFF804020u, colour.Get<unsigned>(Effects::COLOUR));
    colour.system.Update(2.0f);
    EXPECT_EQ(0, colour.Count());

    OneSystem alpha({new Effects::FadingAlphaColourAttribute(0xFF123456, 200, 2.0f)});
    EXPECT_EQ(0xC8123456u, alpha.Get<unsigned>(Effects::COLOUR));
    alpha.system.Update(1.0f);
    EXPECT_EQ(0x64123456u, alpha.Get<unsigned>(Effects::COLOUR));

    OneSystem life({EffectsUtil::CreateConstantLifetimeAttribute(2.0f)});
    life.system.Update(2.0f);
    EXPECT_EQ(1, life.Count());
    life.system.Update(2.1f);
    EXPECT_EQ(0, life.Count());

    // Constant attributes give one value to every particle.
    OneSystem constant({new Effects::ConstantTextureAttribute(5), new Effects::ConstantBlendAttribute(),
                        new Effects::ConstantSizeAttribute(40.0f),
                        new Effects::LightingAttribute(1, Vec3f{1, 2, 3}, 0.5f)},
                       {0, 0, 0}, {0, 0, 0}, 2);
    EXPECT_EQ(5, constant.Get<int>(Effects::TEXTURE, 1));
    EXPECT_EQ(-1, constant.Get<int>(Effects::BLEND, 1));
    EXPECT_EQ(40.0f, constant.Get<float>(Effects::SIZE, 1));
    EXPECT_EQ(1, constant.Get<int>(Effects::LIGHTING_MODE));
    ExpectNear(Vec3f{1, 2, 3}, constant.Get<Vec3f>(Effects::LIGHTING_VECTOR));
    EXPECT_EQ(0.5f, constant.Get<float>(Effects::LIGHTING_SCALE));
}

// Size 10 over 1 s at ten updates a second: 9, 8, ... and retired in the
// tenth or eleventh update.
TEST(Attributes, FadingSizeCountsDownPerUpdate) {
    OneSystem s({new Effects::FadingSizeAttribute(10.0f, 1.0f)});
    int update = 0;
    while (s.Count() > 0 && update < 20) {
        ++update;
        s.system.Update(0.1f * float(update));
        if (update == 1) {
            EXPECT_NEAR(9.0f, s.Get<float>(Effects::SIZE), 1e-4f);
        }
    }
    EXPECT_GE(update, 10);
    EXPECT_LE(update, 11);
}

// ---- polynomial particles ------------------------------------------------------

struct Polynomial : ::testing::Test {
    fxkit::SeededRandom seeded;
    Matrix frame = Matrix::_identity;
    EffectsUtil::OldStylePolynomialAttribute::Coefficients k;

    Effects::IParticleAttribute* Make() {
        return EffectsUtil::CreateOldStylePolynomialAttribute(
            frame, k.spreadTimeScale, k.spread[0], k.spread[1], k.spread[2], k.spread[3], k.force[0], k.force[1],
            k.force[2], k.force[3], k.colour[0], k.colour[1], k.colour[2], k.size[0], k.size[1], k.size[2], k.size[3],
            k.timeOffsetScale[0], k.timeOffsetScale[1], k.timeOffsetScale[2], k.timeOffsetScale[3]);
    }
    static Vec3f Direction(OneSystem& s, int i = 0) {
        Vec3f d;
        std::memcpy(&d, s.system.stateBuffer->GetElementAddress(i), 12);
        return d;
    }
};

TEST_F(Polynomial, FollowsItsPolynomialsInTheFrame) {
    k.force[2] = {0, 1, 0};
    k.spread[1] = {1, 1, 1};
    k.size[1] = 1.0f;
    k.colour[0] = {1, 1, 1, 1};
    // The directions and randoms come from two four-lane draws.
    MathLib::RandKnuth copy = MathLib::gRandKnuth;
    OneSystem s({Make()});
    const Vec4f v = copy.RandSigned();
    const Vec3f d = Direction(s);
    ExpectNear(MathLib::Normalised(Vec3f{v.x, v.y, v.z}), d, 1e-6f);
    EXPECT_NEAR(1.0f, d.Magnitude(), 1e-5f);
    s.system.Update(2.0f);
    ExpectNear(d + Vec3f{0, 2, 0}, s.Get<Vec3f>(Effects::POSITION));
    EXPECT_EQ(1.0f, s.Get<float>(Effects::SIZE));
    EXPECT_EQ(0xFFFFFFFFu, s.Get<unsigned>(Effects::COLOUR));
    std::unique_ptr<Effects::IParticleAttribute> another(Make());
    EXPECT_EQ(0x5u, another->GetCharacteristics());
    EXPECT_EQ(48u, another->GetParticleStateSize());
    EXPECT_EQ(16u, another->GetParticleStateAlignment());
}

TEST_F(Polynomial, AgeZeroTakesTheZeroTerms) {
    k.spread[0] = {9, 9, 9}; // saturating: 0 at age 0
    k.spread[1] = {2, 3, 4};
    k.force[1] = {1, 0, 0};
    OneSystem s({Make()});
    s.system.Update(0.0f);
    const Vec3f d = Direction(s);
    ExpectNear(Vec3f{2 * d.x + 1, 3 * d.y, 4 * d.z}, s.Get<Vec3f>(Effects::POSITION));
    EXPECT_EQ(0.0001f, s.Get<float>(Effects::SIZE)); // the floor
}

// Alpha 1 - 0.5 t: 255 down to 0 over 2 s, then held at 0.
TEST_F(Polynomial, AlphaFadesAndClamps) {
    k.colour[0] = {0, 0, 0, 1};
    k.colour[1] = {0, 0, 0, -0.5f};
    OneSystem s({Make()});
    const struct {
        float t;
        unsigned alpha;
    } steps[] = {{0.0f, 255}, {1.0f, 127}, {2.0f, 0}, {3.0f, 0}};
    for (const auto& step : steps) {
        s.system.Update(step.t);
        EXPECT_EQ(step.alpha, s.Get<unsigned>(Effects::COLOUR) >> 24) << step.t;
    }
}

// Large terms of opposite signs overflow to infinities whose sum is no
// number: that component reads as 0 (the sanitizers' build sees the
// conversion of no number to an integer), an infinity as full.
TEST_F(Polynomial, ColourTermsThatOverflowStayInRange) {
    k.colour[0] = {0, 0, 0, 1};
    k.colour[1] = {3e38f, 3e38f, 0, 0};
    k.colour[2] = {-3e38f, 0, 0, 0};
    OneSystem s({Make()});
    s.system.Update(2.0f);
    EXPECT_EQ(0xFF00FF00u, s.Get<unsigned>(Effects::COLOUR));
}

TEST_F(Polynomial, MovesWithItsMatrix) {
    k.spread[1] = {5, 5, 5};
    OneSystem s({Make()}, {0, 0, 0}, {0, 0, 0}, 3);
    s.system.Update(1.0f);
    std::vector<Vec3f> before;
    for (int i = 0; i < 3; ++i) before.push_back(s.Get<Vec3f>(Effects::POSITION, i));
    frame.row[3] = Vec4f{10, 0, 0, 1};
    s.system.Update(1.0f);
    for (int i = 0; i < 3; ++i) ExpectNear(before[std::size_t(i)] + Vec3f{10, 0, 0}, s.Get<Vec3f>(Effects::POSITION, i));
}

// A time at or below -1 (a negative scale from level data) gives a finite
// place: the saturating term is 0 there.
TEST_F(Polynomial, SaturatingTermBelowMinusOne) {
    const struct {
        float t, h;
    } cases[] = {{0.0f, 0.0f}, {1.0f, 0.5f}, {3.0f, 0.75f}, {-1.0f, 0.0f}, {-2.0f, 0.0f}};
    for (const auto& c : cases) EXPECT_EQ(c.h, EffectsUtil::OldStylePolynomialAttribute::Saturating(c.t)) << c.t;
    k.spreadTimeScale = -1.0f;
    k.spread[0] = {1, 1, 1};
    k.size[0] = 1.0f;
    k.timeOffsetScale[3] = -1.0f;
    OneSystem s({Make()});
    s.system.Update(1.0f);
    const Vec3f p = s.Get<Vec3f>(Effects::POSITION);
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    EXPECT_TRUE(std::isfinite(s.Get<float>(Effects::SIZE)));
}

} // namespace
