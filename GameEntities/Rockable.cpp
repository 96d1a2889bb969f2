/*
 * Makes props rock on a damped spring when something hits them, and builds parked cars with an
 * alarm on top of that. A collision turns the striker's momentum into angular velocity through
 * Kick, and Run later advances the motion in fixed steps and rebuilds the orientation from the
 * rest pose. The car sets its own spring values, starts its alarm on the first hit before passing
 * the collision on, and can spawn its parts from a table.
 */
#include "GameEntities/HEADERS/Rockable.h"

#include <cmath>

#include "Components/EntityLibs/SpawnData.h"
#include "GameEntities/HEADERS/PropsTrace.h"
#include "core/DbgPrint.h"
#include "world/World.h"

namespace {

using MathLib::Vec3f;
using MathLib::Vec4f;

float RockDot(Vec3f const& a, Vec3f const& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
float RockLen(Vec3f const& a) {
    return std::sqrt(RockDot(a, a));
}
double RockWorldTime() {
    return theWorld ? theWorld->worldTime : 0.0;
}

} // namespace

// ---- the rocking base ------------------------------------------------------------

void ENTITYVEXARockable::InitialiseEntityMembers() {
    ENTITYanimatedsentient::InitialiseEntityMembers();
    RestRotation = matrix;
    // The position is dropped, so the rest pose holds orientation only.
    RestRotation.row[3] = Vec4f{0.0f, 0.0f, 0.0f, 1.0f};
    RockSpring = 1.0f;
    RockFriction = 1.0f;
    // A zero scale cancels any kick, so a prop does not rock until a derived class sets its own
    // values after this call, as the car does.
    RockScale = Vec3f{0, 0, 0};
    StepTime = static_cast<float>(RockWorldTime());
    Angles = Vec3f{0, 0, 0};
    AngularVelocity = Vec3f{0, 0, 0};
    rocking = false;
}

// Works in the prop's own space and returns true only if the angular velocity changed. Input that
// gives no usable turn leaves the state untouched.
bool ENTITYVEXARockable::Kick(Vec3f const& hit, Vec3f const& normal, Vec3f const& momentum) {
    MathLib::Matrix inverse = matrix;
    inverse.SelfInvert();
    const Vec3f p = inverse.TransformPoint(hit);
    // The part along the normal counts in full and the sideways part by a fifth. A momentum of 100
    // straight into the surface gives 2.5, and 100 along it gives 0.5.
    const Vec3f j = (momentum * 0.2f + normal * (0.8f * RockDot(momentum, normal))) * 0.025f;
    const Vec3f jl = inverse.TransformDirection(Vec4f{j.x, j.y, j.z, 0.0f}).Xyz();
    const float lj = RockLen(jl), lp = RockLen(p);
    // No direction to turn about: a zero impulse or a hit at the origin.
    if (!(lj > 0.0f) || !(lp > 0.0f)) return false;
    // An impulse that points almost through the origin has no lever arm and would turn nothing.
    if (!(std::fabs(RockDot(jl, p) / (lj * lp)) < 0.9999f)) return false;
    // A prop without mass takes no kick (the division would be infinite).
    if (!(mass > 0.0f)) return false;
    const Vec3f a = MathLib::Cross(jl, p);
    const float la = RockLen(a);
    if (!(la > 0.0f)) return false;
    const float size = la / mass;
    const Vec3f add{size * a.x / la * RockScale.x, size * a.y / la * RockScale.y, size * a.z / la * RockScale.z};
    // One infinite or NaN component would stay in the velocity for good, so the whole kick is
    // refused.
    if (!std::isfinite(add.x) || !std::isfinite(add.y) || !std::isfinite(add.z)) return false;
    AngularVelocity = AngularVelocity + add;
    return add.x != 0.0f || add.y != 0.0f || add.z != 0.0f;
}

bool ENTITYVEXARockable::AtRest() const {
    return !(RockLen(Angles) > 0.001f || RockLen(AngularVelocity) > 0.001f);
}

int ENTITYVEXARockable::Rock(double worldTime) {
    if (AtRest()) {
        // The clock keeps up while at rest; otherwise the first kick after a quiet minute would
        // owe a minute of steps.
        StepTime = static_cast<float>(worldTime);
        if (rocking) PropsTrace("rockable %d: back at rest", id);
        rocking = false;
        return 0;
    }
    int steps = 0;
    // A step is owed while the step time lies behind the world time by more
    // than the float sum's rounding (five 0.01 s steps make 0.05 s).
    const double behind = worldTime - kStep * 1e-3;
    while (StepTime < behind) {
        StepTime += kStep;
        // The velocity is updated before the angles use it. This order keeps the spring stable at
        // a fixed step, where the reverse would add energy.
        AngularVelocity = AngularVelocity - Angles * (RockSpring * kStep);
        const float d = 1.0f - RockFriction * kStep;
        // Large friction stops the motion instead of reversing it. The car's friction of 5 with a
        // 0.01 s step keeps 0.95 of the velocity.
        AngularVelocity = d <= 0.0f ? Vec3f{0, 0, 0} : AngularVelocity * d;
        Angles = Angles + AngularVelocity * kStep;
        ++steps;
    }
    const MathLib::Matrix r(Angles.x, Angles.y, Angles.z, Vec4f{0.0f, 0.0f, 0.0f, 1.0f});
    const MathLib::Matrix turned = r * RestRotation;
    // Row 3 is left alone, so the prop rocks without losing its position.
    for (int i = 0; i < 3; ++i) matrix.row[i] = turned.row[i];
    return steps;
}

void ENTITYVEXARockable::Run() {
    Rock(RockWorldTime());
    ENTITYanimatedsentient::Run();
}

void ENTITYVEXARockable::EntityCollisionHandler(ENTITYcollisionable* other, COLLISION_REC& rec, bool flag) {
    ENTITYanimatedsentient::EntityCollisionHandler(other, rec, flag);
    // Must be read before Kick, which changes the velocity that AtRest tests.
    const bool wasAtRest = AtRest();
    // The record's fourth vector carries the striker's momentum.
    if (Kick(rec.contactPoint, rec.contactNormal, rec.zero) && wasAtRest && !rocking) {
        rocking = true;
        PropsTrace("rockable %d: kicked from rest (%.4f rad/s)", id, RockLen(AngularVelocity));
    }
}

// ---- the parked car base -------------------------------------------------------------

void ENTITYVEXACar::InitialiseEntityMembers() {
    ENTITYVEXARockable::InitialiseEntityMembers();
    // These replace the values the base set-up has just written, so they have to come after it.
    // The third axis takes kicks ten times as strongly as the other two.
    RockSpring = 22.5f;
    RockFriction = 5.0f;
    RockScale = Vec3f{0.1f, 0.1f, 1.0f};
    AlarmActivated = false;
    // Both alarms are loaded now; the draw between them waits for the first
    // hit, so that parked cars nobody touches take nothing from the world's
    // random numbers.
    AlarmSounds[0] = Sound_Load(kAlarmSounds[0]);
    AlarmSounds[1] = Sound_Load(kAlarmSounds[1]);
    AlarmSound = nullptr;
    AlarmSoundChoice = -1;
    SetGravity(false);
}

void ENTITYVEXACar::EntityCollisionHandler(ENTITYcollisionable* other, COLLISION_REC& rec, bool flag) {
    // The alarm starts once; later hits only rock the car.
    if (!AlarmActivated) {
        AlarmActivated = true;
        AlarmTime = static_cast<float>(RockWorldTime());
        if (AlarmSoundChoice < 0) DrawAlarmSound();
        Sound_SetRange(1e-5f, 2000.0f);
        if (AlarmSound) Sound_Play(AlarmSound, nullptr);
        // The range test keeps choice 2, a caller's own sound, from indexing the name table.
        PropsTrace("car %d: alarm started (%s)", id,
                   AlarmSoundChoice >= 0 && AlarmSoundChoice < 2 ? kAlarmSounds[AlarmSoundChoice] : "its own sound");
    }
    ENTITYVEXARockable::EntityCollisionHandler(other, rec, flag);
}

void ENTITYVEXACar::DrawAlarmSound() {
    // Any result other than 1, or no world, selects sound 0, so the index stays within the two
    // loaded sounds.
    AlarmSoundChoice = theWorld && theWorld->WORLDRandRangeInt(0, 2) == 1 ? 1 : 0;
    AlarmSound = AlarmSounds[AlarmSoundChoice];
}

// Call it after InitialiseEntityMembers, which clears the choice. Passing null brings back the
// draw on the first hit.
void ENTITYVEXACar::SetAlarmSound(KAV::ISndResource* s) {
    AlarmSound = s;
    AlarmSoundChoice = s ? 2 : -1; // a sound of the caller's: no draw
}

ENTITYVEXACar* ENTITYVEXACar::Get(int id) {
    Entity* e = theWorld ? theWorld->GetEntityFromWorld(id) : nullptr;
    return dynamic_cast<ENTITYVEXACar*>(e);
}

// Has a meaning only after the first hit has set AlarmTime.
float ENTITYVEXACar::GetTimeSinceAlarmActivated() const {
    return static_cast<float>(RockWorldTime()) - AlarmTime;
}

// Returns how many parts were made. A row that fails is skipped and the rest go on; a null table
// makes none.
int ENTITYVEXACar::SpawnComponents(const ComponentDesc* table, int rows) {
    const int cls = theWorld ? theWorld->ClassIDFromName("CarComponent") : -1;
    int made = 0;
    for (int i = 0; table && i < rows; ++i) {
        const ComponentDesc& row = table[i];
        if (!SetUpSpawnBlock(cls, SPAWN_PARENT_MATRIX, 8)) {
            DbgPrint("WARNING: ENTITYVEXACar::SpawnComponents: SetUpSpawnBlock failed.\n");
            PropsTrace("car %d: component %d skipped (no spawn block)", id, i);
            continue;
        }
        // Type first, then the follow flag: the component has to read them back in this order.
        EntitySpawnBlock->SetSpawnBlockINT(row.ComponentType);
        EntitySpawnBlock->SetSpawnBlockBOOL(row.FollowsCar ? 1u : 0u);
        const int newId = SpawnEntity(cls, SPAWN_PARENT_MATRIX);
        // The block is released before the result is checked, so a failed spawn does not leave it
        // behind for the next row.
        DeleteSpawnBlock();
        Entity* part = theWorld && newId >= 0 ? theWorld->GetEntityFromWorld(newId) : nullptr;
        if (!part) {
            DbgPrint("WARNING: ENTITYVEXACar::SpawnComponents: Could not find just spawned CarComponent?!\n");
            PropsTrace("car %d: component %d skipped (not found)", id, i);
            continue;
        }
        // The shadow is passed on only if the car casts one and the row allows it.
        if ((flagsB & ENTITYB_CASTS_SHADOW) && row.InheritsShadow) part->flagsB |= ENTITYB_CASTS_SHADOW;
        part->ENTITYLoadModel(row.ModelName, nullptr);
        ++made;
    }
    PropsTrace("car %d: %d of %d components spawned", id, made, rows);
    return made;
}
