/*
 * Emits particles on a fixed schedule from a point that may move and turn between updates. Start
 * sets the first due time and the starting pose; each Update then works through the due times,
 * blends the previous and current pose for each, and hands the creator a position and velocity.
 * The axial and radial emitters supply only the direction, drawn with the speed from one random
 * generator shared by the file. An attachment works out a transform from an entity or bone and
 * sets it on its emitter just before updating it. A creator has to be set before Initialise, and
 * Initialise has to succeed before Start.
 */
#include "effects/Emitters.h"

#include <cmath>

#include "Components/EntityLibs/Entity.h"
#include "world/WorldEntities.h"

namespace Effects {

namespace {

using MathLib::Matrix;
using MathLib::Vec3f;
using MathLib::Vec4f;

crand::Generator effectsRandom;

// A uniform number in [0, 1) from one 31-bit draw.
double Unit() {
    // The factor is 1 / 2^31: a draw of 2^30 gives 0.5, and the largest, 2^31 - 1, stays below 1
    // because a double holds it exactly.
    return double(effectsRandom.Next()) * (1.0 / 2147483648.0);
}

// Must match the six floats Update packs into its record: position at byte 0, velocity at 12, 24
// bytes in all.
const StructureElementDefinition pointEmitterElements[] = {
    {POSITION, CHANNEL_VEC3F, 0},
    {MOVEMENT, CHANNEL_VEC3F, 12},
};

Vec3f Scaled(Vec3f const& v, double s) {
    return {float(v.x * s), float(v.y * s), float(v.z * s)};
}

Vec4f Row(Vec3f const& v, float w) {
    return {v.x, v.y, v.z, w};
}

} // namespace

crand::Generator& Random() {
    return effectsRandom;
}
void SeedRandom(std::uint32_t seed) {
    effectsRandom.Seed(seed);
}

const StructureDefinition PointEmitterCreationData_definition = {pointEmitterElements, 2, 24};

// Its own inverse: applying it twice restores the original axes.
const Matrix unevilify = {
    Vec4f{1.0f, 0.0f, 0.0f, 0.0f},
    Vec4f{0.0f, 0.0f, 1.0f, 0.0f},
    Vec4f{0.0f, 1.0f, 0.0f, 0.0f},
    Vec4f{0.0f, 0.0f, 0.0f, 1.0f},
};

// ---- point emitters --------------------------------------------------------

PointEmitter::PointEmitter(Vec3f const& position, Vec3f const& axis, float emissionFrequency, float emissionPeriod,
                           float minVelocity, float maxVelocity, float spread, float distribution)
    : position(position), emissionFrequency(emissionFrequency), emissionPeriod(emissionPeriod), spread(spread),
      distributionFactor(float(std::exp(double(distribution)))), minimumSpeed(minVelocity),
      maximumSpeed(maxVelocity) {
    SetAxis(axis);
    previousPosition = position;
    previousRight = right;
    previousUp = up;
    previousAxis = this->axis;
}

void PointEmitter::SetAxis(Vec3f const& a) {
    // The axis needs a length above zero, as it is divided by that length.
    axis = a * (1.0f / std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z));
    // The helper must not be parallel to the axis, or the cross product vanishes. Y serves until
    // the axis leans towards it, then X: an axis of (0, 0, 1) gives right (1, 0, 0) and up (0, 1,
    // 0).
    const Vec3f h = std::fabs(axis.y) <= 0.5f ? Vec3f{0.0f, 1.0f, 0.0f} : Vec3f{1.0f, 0.0f, 0.0f};
    right = MathLib::Normalised(MathLib::Cross(h, axis));
    up = MathLib::Normalised(MathLib::Cross(axis, right));
}

void PointEmitter::SetTransform(Matrix const& m) {
    // The previous pose is left alone, so the next Update can spread its particles between the old
    // pose and this one.
    position = m.row[3].Xyz();
    right = m.row[0].Xyz();
    up = m.row[1].Xyz();
    axis = m.row[2].Xyz();
}

unsigned PointEmitter::GetCharacteristics() {
    // A period of 0 or less means emission without an end.
    return emissionPeriod > 0.0f ? HAS_MAXIMUM_FREQUENCY | HAS_LIMITED_PERIOD : HAS_MAXIMUM_FREQUENCY;
}

bool PointEmitter::Initialise() {
    if (initialised || !creator) return false;
    initialised = true;
    return true;
}

bool PointEmitter::Start(float t) {
    // A frequency of 0, below 0 or not finite has no schedule (a negative
    // one would run the emission time backwards and never finish).
    if (started || !initialised || !(emissionFrequency > 0.0f) || !std::isfinite(emissionFrequency)) return false;
    startTime = nextEmissionTime = t;
    // Movement before the start must not count as movement during the first update.
    previousPosition = position;
    previousRight = right;
    previousUp = up;
    previousAxis = axis;
    started = true;
    return true;
}

bool PointEmitter::IsFinished() const {
    // Tests the next due time, not the clock, so a late update still emits what fell inside the
    // period. Period 1 at frequency 4 gives particles at 0, 0.25, 0.5 and 0.75 after the start;
    // the next, at 1, ends it.
    return emissionPeriod > 0.0f && startTime + emissionPeriod <= nextEmissionTime;
}

bool PointEmitter::Update(float t, float dt) {
    if (!started) return false;
    const Vec3f moved = position - previousPosition;
    // The emitter's own velocity, added to each particle's below; with no elapsed time it is taken
    // as zero to avoid the division.
    const Vec3f ve = dt != 0.0f ? Vec3f{moved.x / dt, moved.y / dt, moved.z / dt} : Vec3f{0.0f, 0.0f, 0.0f};
    if (nextEmissionTime <= t && !IsFinished()) {
        const MathLib::Quat q0(Matrix(Row(previousRight, 0.0f), Row(previousUp, 0.0f), Row(previousAxis, 0.0f),
                                      Vec4f{0.0f, 0.0f, 0.0f, 1.0f}));
        const MathLib::Quat q1(
            Matrix(Row(right, 0.0f), Row(up, 0.0f), Row(axis, 0.0f), Vec4f{0.0f, 0.0f, 0.0f, 1.0f}));
        const float step = 1.0f / emissionFrequency;
        // At most the system's capacity of particles in one update.
        const int budget = creator->GetMaximumParticles();
        SkipEarlyEmissions(nextEmissionTime, t, step, budget, true);
        int emitted = 0;
        while (nextEmissionTime <= t && !IsFinished() && emitted < budget) {
            // How far through this update the emission falls: with t = 2 and dt = 0.5, one due at
            // 1.75 gets 0.5, halfway between the poses. Without elapsed time the current pose is
            // used.
            const float f = dt != 0.0f ? (nextEmissionTime - (t - dt)) / dt : 1.0f;
            const Vec3f p = previousPosition + moved * f;
            const Matrix r(q0.Slerp(q1, f), Vec4f{0.0f, 0.0f, 0.0f, 1.0f});
            const Vec3f d = Direction(r.row[0].Xyz(), r.row[1].Xyz(), r.row[2].Xyz());
            const float s = float(minimumSpeed + Unit() * (maximumSpeed - minimumSpeed));
            float record[6] = {p.x, p.y, p.z, d.x * s + ve.x, d.y * s + ve.y, d.z * s + ve.z};
            // Passes the particle's own due time rather than t, so particles made in one update
            // keep their spacing in time.
            creator->CreateParticle(nextEmissionTime, record);
            nextEmissionTime += step;
            ++emitted;
        }
        // Still due with the budget spent: the step is lost in rounding at
        // this time (or the system holds none); the schedule resumes after
        // this update instead of standing still.
        if (nextEmissionTime <= t && !IsFinished()) nextEmissionTime = std::nextafter(t, kNoLimit);
    }
    // Saved even when nothing was due, so the next movement covers one update only and matches its
    // dt.
    previousPosition = position;
    previousRight = right;
    previousUp = up;
    previousAxis = axis;
    if (IsFinished()) {
        started = false;
        return false;
    }
    return true;
}

Vec3f AxialPointEmitter::Direction(Vec3f const& r0, Vec3f const& r1, Vec3f const& r2) {
    const double u1 = Unit(), u2 = Unit();
    // The cosine runs from 1 on the axis to cos(spread) at the edge. A distribution of 0 makes the
    // exponent 1, which is uniform over the cap; larger values crowd the axis. With a 60 degree
    // spread and u1 = 0.5 the cosine is 0.75, about 41 degrees.
    const double theta = std::acos(1.0 - std::pow(u1, double(distributionFactor)) * (1.0 - std::cos(double(spread))));
    const double phi = 2.0 * M_PI * u2;
    const double st = std::sin(theta);
    return Scaled(r0, st * std::cos(phi)) + Scaled(r1, st * std::sin(phi)) + Scaled(r2, std::cos(theta));
}

Vec3f RadialPointEmitter::Direction(Vec3f const& r0, Vec3f const& r1, Vec3f const& r2) {
    const double u1 = Unit(), u2 = Unit();
    // The angle above the plane, at most `spread`; larger distributions draw it towards the plane.
    double lambda = std::asin(std::pow(u1, double(distributionFactor)) * std::sin(double(spread)));
    const double phi = 2.0 * M_PI * u2;
    // A third draw picks the side of the plane, half the range each. Adding or dropping a draw
    // would shift the later results of the shared sequence.
    if (effectsRandom.Next() >= (1 << 30)) lambda = -lambda;
    const double cl = std::cos(lambda);
    return Scaled(r0, cl * std::cos(phi)) + Scaled(r1, cl * std::sin(phi)) + Scaled(r2, std::sin(lambda));
}

// ---- attachment ------------------------------------------------------------

Matrix EmitterAttachment::CurrentTransform() const {
    Entity* entity = nullptr;
    // The world's entity table, looked up afresh: a removed entity is gone.
    if (attachment.entityId != -1) entity = EntityFromWorld(attachment.entityId);
    // With no entity the offset itself serves as the world transform.
    if (!entity) return attachment.offset;
    Matrix frame = *entity->GetMatrix();
    Matrix bone;
    // If the bone gives no transform, the entity's own matrix stays in use.
    if (attachment.boneIndex != -1 && entity->GetBoneWorldTransform(attachment.boneIndex, bone))
        frame = unevilify * bone * frame;
    Matrix t = attachment.offset;
    auto through = [&frame](Vec4f const& v) {
        return Vec4f::From(MathLib::Combine4(v.m(), frame.row[0].m(), frame.row[1].m(), frame.row[2].m(),
                                             frame.row[3].m()));
    };
    // The two flags act separately: rows whose flag is clear keep the offset's values, read as
    // world values.
    if (attachment.flags & ATTACH_ORIENTATION)
        for (int k = 0; k < 3; ++k) t.row[k] = through(attachment.offset.row[k]);
    if (attachment.flags & ATTACH_POSITION) t.row[3] = through(attachment.offset.row[3]);
    return t;
}

bool EmitterAttachment::Update(float time, float deltaTime) {
    emitter->SetTransform(CurrentTransform());
    return emitter->Update(time, deltaTime);
}

} // namespace Effects
