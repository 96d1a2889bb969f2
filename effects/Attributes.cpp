/*
 * Keeps each particle's motion, colour and size in a buffer shared by the attributes, steps them
 * forward and retires those that have run their course. BeginUpdate works out once what all
 * particles of a step have in common, so it has to run before that step's UpdateParticle calls,
 * which change one particle in place and may answer PARTICLE_EXPIRED. The motion attributes own
 * position and velocity; the forces reach the same bytes through channel offsets. OutputChannel
 * copies a value out for a channel it knows and leaves the destination untouched for others.
 */
#include "effects/Attributes.h"

#include <cmath>
#include <cstring>

#include "effects/Emitters.h"

namespace Effects {

namespace {

using MathLib::Vec3f;

// Offsets 0 and 12 must agree with Position and Velocity in the header, which reach the same
// vectors by fixed byte offsets.
const StructureElementDefinition movementState[] = {
    {POSITION, CHANNEL_VEC3F, 0},
    {MOVEMENT, CHANNEL_VEC3F, 12},
};
const ChannelDefinition movementChannels[] = {{POSITION, CHANNEL_VEC3F}, {MOVEMENT, CHANNEL_VEC3F}};
const ChannelDefinition textureChannels[] = {{TEXTURE, CHANNEL_TEXTURE}};
const ChannelDefinition blendChannels[] = {{BLEND, CHANNEL_INT}};
const ChannelDefinition colourChannels[] = {{COLOUR, CHANNEL_COLOUR}};
const ChannelDefinition alphaColourChannels[] = {{COLOUR, CHANNEL_ALPHA_COLOUR}};
const ChannelDefinition sizeChannels[] = {{SIZE, CHANNEL_FLOAT}};
const ChannelDefinition lightingChannels[] = {
    {LIGHTING_MODE, CHANNEL_INT}, {LIGHTING_VECTOR, CHANNEL_VEC3F}, {LIGHTING_SCALE, CHANNEL_FLOAT}};

// Copies the bytes out, so a creation record needs no particular alignment.
Vec3f Load(const void* p) {
    Vec3f v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

} // namespace

const StructureDefinition MovementAttributeState_definition = {movementState, 2, 24};
const ChannelListDefinition MovementAttributeCreationChannels_definition = {movementChannels, 2};
const ChannelListDefinition MovementAttributeOutputChannels_definition = {movementChannels, 2};
const ChannelListDefinition TextureAttributeOutputChannels_definition = {textureChannels, 1};
const ChannelListDefinition BlendAttributeOutputChannels_definition = {blendChannels, 1};
const ChannelListDefinition ColourAttributeOutputChannels_definition = {colourChannels, 1};
const ChannelListDefinition AlphaColourAttributeOutputChannels_definition = {alphaColourChannels, 1};
const ChannelListDefinition SizeAttributeOutputChannels_definition = {sizeChannels, 1};
const ChannelListDefinition LightingAttributeOutputChannels_definition = {lightingChannels, 3};

// ---- motion ------------------------------------------------------------------

void MovementAttribute::SetCreationChannelStructureElement(int index, const StructureElementDefinition* e) {
    // The index follows the order of movementChannels. A null element leaves the default offset, 0
    // for position or 12 for velocity, in place.
    if (!e) return;
    if (index == 0) positionRecordOffset = e->offset;
    if (index == 1) velocityRecordOffset = e->offset;
}

bool MovementAttribute::CreateParticle(int index, int, void* record) {
    // Without a record the particle starts at rest at the origin.
    const auto* r = static_cast<const std::uint8_t*>(record);
    *Position(index) = r ? Load(r + positionRecordOffset) : Vec3f{0.0f, 0.0f, 0.0f};
    *Velocity(index) = r ? Load(r + velocityRecordOffset) : Vec3f{0.0f, 0.0f, 0.0f};
    return true;
}

void MovementAttribute::OutputChannel(int channel, int index, void* out) {
    if (channel == POSITION) std::memcpy(out, Position(index), 12);
    if (channel == MOVEMENT) std::memcpy(out, Velocity(index), 12);
}

// Gravity acts alike on all particles, so its share is worked out once: -970 over 0.1 s gives a
// deltaV of -97 and a deltaP of -4.85, half of deltaV times dt.
void ProjectileAttribute::BeginUpdate(float, float deltaTime) {
    dt = deltaTime;
    deltaV = gravity * dt;
    deltaP = deltaV * (0.5f * dt);
}

unsigned ProjectileAttribute::UpdateParticle(int index, int, float) {
    float* s = reinterpret_cast<float*>(State(index));
    // Positions come first because they need the velocity from before this step. From rest, two
    // steps of 0.1 s at -970 give -4.85 and then -19.4, exactly half of g times t squared.
    s[0] += s[3] * dt + deltaP.x;
    s[1] += s[4] * dt + deltaP.y;
    s[2] += s[5] * dt + deltaP.z;
    s[3] += deltaV.x;
    s[4] += deltaV.y;
    s[5] += deltaV.z;
    return 0;
}

void FluidMotionAttribute::BeginUpdate(float, float deltaTime) {
    dt = deltaTime;
    // A bouyancy of 0 gives a lift of 0 and cancels gravity; a positive one reverses it (1 gives
    // about -1.72) and a negative one leaves part of it.
    const double lift = 1.0 - std::exp(double(bouyancy));
    if (drag == 0.0f) {
        // Without drag the velocity never relaxes: the terminal velocity is
        // unbounded and the exact motion is constant acceleration.
        acceleration = {float(gravity.x * lift), float(gravity.y * lift), float(gravity.z * lift)};
        return;
    }
    terminal = {float(gravity.x * lift / drag), float(gravity.y * lift / drag), float(gravity.z * lift / drag)};
    // The share of the excess over terminal velocity that is left after the step; a is its
    // integral over the step. Drag 1 and dt 0.1 give a decay of 0.905 and an a of 0.095. The
    // solution is exact, so with positive drag a long step does not overshoot.
    const double d = std::exp(-double(drag) * double(dt));
    decay = float(d);
    a = float((1.0 - d) / drag);
    b = terminal * dt;
    c = terminal * float(1.0 - d);
}

unsigned FluidMotionAttribute::UpdateParticle(int index, int, float) {
    Vec3f& p = *Position(index);
    Vec3f& v = *Velocity(index);
    if (drag == 0.0f) {
        p = p + v * dt + acceleration * (0.5f * dt * dt);
        v = v + acceleration * dt;
        return 0;
    }
    const Vec3f w = v - terminal;
    p = p + w * a + b;
    v = v * decay + c;
    return 0;
}

// ---- forces ------------------------------------------------------------------

void ForceAttribute::SetParticleStateBufferChannel(int channel, unsigned offset) {
    if (channel == POSITION) positionOffset = int(offset);
    if (channel == MOVEMENT) movementOffset = int(offset);
}

void DirectionalCurrentAttribute::BeginUpdate(float time, float deltaTime) {
    // A full gust cycle lasts 2 / gustFrequency. A strength of 0.5 swings the factor between 0.5
    // and 1.5.
    const float g = float(1.0 + gustStrength * std::sin(M_PI * double(gustFrequency) * double(time)));
    drift = current * (g * deltaTime);
    // Equal points have no direction between them and would divide by a zero length; the constant
    // plane gives full wind everywhere.
    if (stillPoint == windyPoint) {
        windiness = {0.0f, 0.0f, 0.0f, 1.0f};
        return;
    }
    const Vec3f e = windyPoint - stillPoint;
    const float len = e.Magnitude();
    const Vec3f n = e * (1.0f / len);
    // The second division makes the plane's value run from 0 at the still point to 1 at the windy
    // one. With x of 2 and 12, p.x is 0.1 and the constant -0.2, so a particle at x = 7 gets 0.5.
    const Vec3f p = n * (1.0f / len);
    windiness = {p.x, p.y, p.z, -(n.x * stillPoint.x + n.y * stillPoint.y + n.z * stillPoint.z) / len};
}

unsigned DirectionalCurrentAttribute::UpdateParticle(int index, int, float) {
    if (positionOffset < 0 || !base) return 0;
    Vec3f& p = *Stored(index, positionOffset);
    float w = windiness.Distance(p);
    w = w < 0.0f ? 0.0f : (w > 1.0f ? 1.0f : w);
    // Each component from one 31-bit draw, centred: [-1 + 2^-30, 1].
    float t[3];
    // Centred in double, since a float cannot hold all 31 bits of the draw.
    for (float& c : t) c = float((double(Random().Next()) - 1073741823.0) * (1.0 / 1073741824.0));
    // Turbulence is a distance per update, scaled neither by the step's length nor by the wind's
    // weight.
    p = p + drift * w + Vec3f{t[0], t[1], t[2]} * turbulence;
    return 0;
}

unsigned PlaneCollisionAttribute::UpdateParticle(int index, int, float) {
    if (positionOffset < 0 || !base) return 1;
    Vec3f& p = *Stored(index, positionOffset);
    const float s = plane.Distance(p);
    if (s >= 0.0f) return 1;
    const Vec3f n{plane.a, plane.b, plane.c};
    if (rebound) {
        // With a unit normal and strength 0.25, k is 1.25: a particle 0.2 behind the plane ends
        // 0.05 in front, and a normal speed of -4 becomes 1. The normal is not rescaled on this
        // path, so the plane must come in with unit length.
        const float k = reboundStrength + 1.0f;
        p = p - n * (k * s);
        if (movementOffset >= 0) {
            Vec3f& v = *Stored(index, movementOffset);
            v = v - n * (k * (n.x * v.x + n.y * v.y + n.z * v.z));
        }
        return 1;
    }
    // Puts the expiring particle on the plane itself. Dividing by the length lets the normal have
    // any non-zero size here.
    const float len = n.Magnitude();
    const Vec3f nh = n * (1.0f / len);
    const float dh = plane.d / len;
    p = p - nh * (nh.x * p.x + nh.y * p.y + nh.z * p.z + dh);
    return PARTICLE_EXPIRED;
}

// ---- appearance ----------------------------------------------------------------

void ConstantTextureAttribute::OutputChannel(int channel, int, void* out) {
    if (channel == TEXTURE) std::memcpy(out, &texture, 4);
}
void ConstantBlendAttribute::OutputChannel(int channel, int, void* out) {
    if (channel == BLEND) std::memcpy(out, &blend, 4);
}
void ConstantColourAttribute::OutputChannel(int channel, int, void* out) {
    if (channel == COLOUR) std::memcpy(out, &colour, 4);
}
void ConstantSizeAttribute::OutputChannel(int channel, int, void* out) {
    if (channel == SIZE) std::memcpy(out, &size, 4);
}
void LightingAttribute::OutputChannel(int channel, int, void* out) {
    if (channel == LIGHTING_MODE) std::memcpy(out, &lightingMode, 4);
    if (channel == LIGHTING_VECTOR) std::memcpy(out, &lightingVector, 12);
    if (channel == LIGHTING_SCALE) std::memcpy(out, &lightingScale, 4);
}

FadingColourAttribute::FadingColourAttribute(unsigned startColour, float fadeTime)
    : r0(int((startColour >> 16) & 255)), g0(int((startColour >> 8) & 255)), b0(int(startColour & 255)),
      fadeTime(fadeTime) {}

bool FadingColourAttribute::CreateParticle(int index, int, void*) {
    const std::uint32_t c = 0xFF000000u | std::uint32_t(r0) << 16 | std::uint32_t(g0) << 8 | std::uint32_t(b0);
    std::memcpy(State(index), &c, 4);
    return true;
}

void FadingColourAttribute::BeginUpdate(float, float) {
    // A fade time of 0 divides by zero, but then an age of 0 or more expires in UpdateParticle
    // before the rates are used.
    rateR = -float(r0) / fadeTime;
    rateG = -float(g0) / fadeTime;
    rateB = -float(b0) / fadeTime;
}

unsigned FadingColourAttribute::UpdateParticle(int index, int, float age) {
    std::uint32_t c = 0xFF000000u;
    unsigned result = 0;
    if (fadeTime <= age) {
        result = PARTICLE_EXPIRED;
    } else {
        // Worked from the age, not from the last colour, so rounding does not build up: 255 fading
        // over 2 s is 192 at 0.5 s, as -63.75 truncates to -63.
        const std::uint32_t r = std::uint32_t(r0 + int(rateR * age)) & 255;
        const std::uint32_t g = std::uint32_t(g0 + int(rateG * age)) & 255;
        const std::uint32_t b = std::uint32_t(b0 + int(rateB * age)) & 255;
        c |= r << 16 | g << 8 | b;
    }
    std::memcpy(State(index), &c, 4);
    return result;
}

void FadingColourAttribute::OutputChannel(int channel, int index, void* out) {
    if (channel == COLOUR) std::memcpy(out, State(index), 4);
}

bool FadingAlphaColourAttribute::CreateParticle(int index, int, void*) {
    *State(index) = startAlpha;
    return true;
}

void FadingAlphaColourAttribute::BeginUpdate(float, float) {
    rate = -float(startAlpha) / fadeTime;
}

unsigned FadingAlphaColourAttribute::UpdateParticle(int index, int, float age) {
    if (fadeTime <= age) {
        *State(index) = 0;
        return PARTICLE_EXPIRED;
    }
    *State(index) = static_cast<std::uint8_t>(int(startAlpha) + int(rate * age));
    return 0;
}

void FadingAlphaColourAttribute::OutputChannel(int channel, int index, void* out) {
    if (channel != COLOUR) return;
    // The constructor cleared the colour's top byte, so the alpha can be ORed in.
    const std::uint32_t c = colour | std::uint32_t(*State(index)) << 24;
    std::memcpy(out, &c, 4);
}

bool FadingSizeAttribute::CreateParticle(int index, int, void*) {
    std::memcpy(State(index), &startSize, 4);
    return true;
}

void FadingSizeAttribute::BeginUpdate(float, float deltaTime) {
    step = deltaTime / fadeTime * startSize;
}

unsigned FadingSizeAttribute::UpdateParticle(int index, int, float) {
    float size;
    std::memcpy(&size, State(index), 4);
    size -= step;
    unsigned result = 0;
    // A size of exactly 0 survives: 10 falling by 2.5 reaches 0 on the fourth update and is
    // retired on the fifth.
    if (size < 0.0f) {
        size = 0.0f;
        result = PARTICLE_EXPIRED;
    }
    std::memcpy(State(index), &size, 4);
    return result;
}

void FadingSizeAttribute::OutputChannel(int channel, int index, void* out) {
    if (channel == SIZE) std::memcpy(out, State(index), 4);
}

} // namespace Effects
