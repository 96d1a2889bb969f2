// The older effects' emitters and attributes: bursts, steady streams, a
// time limit, a fixed lifetime and the closed-form polynomial particles.
#include <cmath>
#include <cstring>

#include "Components/MathLib/RandKnuth.h"
#include "effects/EffectsUtil.h"

namespace EffectsUtil {

using MathLib::Vec3f;
using MathLib::Vec4f;

const Effects::StructureDefinition InstantaneousEmitter::definition = {nullptr, 0, 0};
const Effects::StructureDefinition ConstantEmitter::definition = {nullptr, 0, 0};

namespace {
const Effects::ChannelDefinition polynomialChannels[] = {
    {Effects::COLOUR, Effects::CHANNEL_COLOUR},
    {Effects::POSITION, Effects::CHANNEL_VEC3F},
    {Effects::SIZE, Effects::CHANNEL_FLOAT},
};

// The state of one polynomial particle (48 bytes).
constexpr unsigned kDirection = 0, kRandoms = 12, kColour = 28, kPosition = 32, kSize = 44;
} // namespace

const Effects::ChannelListDefinition OldStylePolynomialAttributeOutputChannels_definition = {polynomialChannels, 3};

// ---- emitters ------------------------------------------------------------------

bool InstantaneousEmitter::Initialise() {
    if (initialised || !creator) return false;
    initialised = true;
    return true;
}

bool InstantaneousEmitter::Start(float) {
    if (started || !initialised) return false;
    started = true;
    return true;
}

bool InstantaneousEmitter::Update(float time, float) {
    if (!started) return false;
    for (int i = 0; i < count; ++i) creator->CreateParticle(time, nullptr);
    finished = true;
    Stop();
    return true;
}

bool ConstantEmitter::Initialise() {
    if (initialised || !creator) return false;
    initialised = true;
    return true;
}

bool ConstantEmitter::Start(float time) {
    // A rate that is not above 0 (or not finite) has no schedule: the next
    // emission time would never pass the update's.
    if (started || !initialised || !(frequency > 0.0f) || !std::isfinite(frequency)) return false;
    started = true;
    nextEmissionTime = time;
    return true;
}

bool ConstantEmitter::Update(float time, float) {
    if (!started) return false;
    const float step = 1.0f / frequency;
    // At most the system's capacity of particles in one update.
    const int budget = creator->GetMaximumParticles();
    Effects::SkipEarlyEmissions(nextEmissionTime, time, step, budget, false);
    for (int emitted = 0; nextEmissionTime < time && emitted < budget; ++emitted) {
        creator->CreateParticle(time, nullptr);
        nextEmissionTime += step;
    }
    // Still due with the budget spent: the step is lost in rounding at this
    // time; the schedule resumes from the time instead of standing still.
    if (nextEmissionTime < time) nextEmissionTime = time;
    return true;
}

bool LimitedLifetimeEmitter::Start(float time) {
    if (!emitter->Start(time)) return false;
    startTime = time;
    return true;
}

bool LimitedLifetimeEmitter::Update(float time, float deltaTime) {
    if (!emitter->IsStarted() || finished) return false;
    if (startTime + lifetime < time) {
        emitter->Stop();
        finished = true;
        return false;
    }
    return emitter->Update(time, deltaTime);
}

// ---- polynomial attribute ------------------------------------------------------

float OldStylePolynomialAttribute::Saturating(float t) {
    if (!(t > -1.0f)) return 0.0f;
    return 1.0f - 1.0f / (1.0f + t);
}

bool OldStylePolynomialAttribute::CreateParticle(int index, int, void*) {
    std::uint8_t* s = State(index);
    const std::uint32_t colour = 0;
    const Vec3f origin{0.0f, 0.0f, 0.0f};
    std::memcpy(s + kColour, &colour, 4);
    std::memcpy(s + kPosition, &origin, 12);
    // A uniform point of the cube, normalised (not uniform on the sphere).
    const Vec4f v = MathLib::gRandKnuth.RandSigned();
    const Vec3f d = MathLib::Normalised(Vec3f{v.x, v.y, v.z});
    std::memcpy(s + kDirection, &d, 12);
    const Vec4f r = MathLib::gRandKnuth.RandUnit();
    std::memcpy(s + kRandoms, &r, 16);
    const float size = 0.0001f;
    std::memcpy(s + kSize, &size, 4);
    return true;
}

unsigned OldStylePolynomialAttribute::UpdateParticle(int index, int, float age) {
    std::uint8_t* s = State(index);
    Vec3f d;
    float r[4];
    std::memcpy(&d, s + kDirection, 12);
    std::memcpy(r, s + kRandoms, 16);
    const float ts = age * k.spreadTimeScale + k.timeOffsetScale[0] * r[0];
    const float tf = age + k.timeOffsetScale[1] * r[1];
    const float tc = age + k.timeOffsetScale[2] * r[2];
    const float tz = age + k.timeOffsetScale[3] * r[3];

    // Colour: no saturating term, each component clamped to [0, 1]. Terms
    // that overflow to opposite infinities give no number: that reads as 0.
    const Vec4f c = k.colour[0] + k.colour[1] * tc + k.colour[2] * (tc * tc);
    auto byte = [](float v) {
        v = !(v > 0.0f) ? 0.0f : (v > 1.0f ? 1.0f : v);
        return std::uint32_t(int(v * 255.0f)) & 255;
    };
    const std::uint32_t packed = byte(c.w) << 24 | byte(c.x) << 16 | byte(c.y) << 8 | byte(c.z);
    std::memcpy(s + kColour, &packed, 4);

    auto poly = [](const Vec3f* x, float t) {
        return x[0] * Saturating(t) + x[1] + x[2] * t + x[3] * (t * t);
    };
    const Vec3f spread = poly(k.spread, ts);
    const Vec3f force = poly(k.force, tf);
    const Vec3f local{spread.x * d.x + force.x, spread.y * d.y + force.y, spread.z * d.z + force.z};
    const MathLib::Matrix& m = *matrix;
    const Vec3f world = m.row[0].Xyz() * local.x + m.row[1].Xyz() * local.y + m.row[2].Xyz() * local.z +
                        m.row[3].Xyz();
    std::memcpy(s + kPosition, &world, 12);

    float size = k.size[0] * Saturating(tz) + k.size[1] + k.size[2] * tz + k.size[3] * (tz * tz);
    if (!(size > 0.0001f)) size = 0.0001f;
    std::memcpy(s + kSize, &size, 4);
    return 0;
}

void OldStylePolynomialAttribute::OutputChannel(int channel, int index, void* out) {
    const std::uint8_t* s = State(index);
    if (channel == Effects::POSITION) std::memcpy(out, s + kPosition, 12);
    if (channel == Effects::SIZE) std::memcpy(out, s + kSize, 4);
    if (channel == Effects::COLOUR) std::memcpy(out, s + kColour, 4);
}

} // namespace EffectsUtil
