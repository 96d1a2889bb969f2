/*
 * Carries a thrown grenade from its spawn block or map record to its removal.
 * InitialiseEntityMembers turns the stored throw into a velocity; UpdatePosition then moves the
 * grenade frame by frame while EntityCollisionHandler bounces it and decides when it rests.
 * Alongside the motion, the state functions listed in Despatch load the model and sounds, burn the
 * fuse in Fly and go on to one effect state per grenade type. The two sides meet in the stopped
 * flag, which Fly waits for before releasing smoke or gas. The effects create other entities
 * through SpawnEffect.
 */
#include "GameEntities/HEADERS/BulletGrenade.h"

#include <cmath>

#include "Components/EntityLibs/SpawnData.h"
#include "core/DbgPrint.h"
#include "game/ai/AITrace.h"
#include "game/player/OrderWords.h"
#include "GameEntities/HEADERS/DeviceSupport.h"
#include "GameEntities/HEADERS/GenericDoor.h"
#include "GameEntities/HEADERS/ParticleBurst.h"
#include "GameEntities/HEADERS/PropsTrace.h"
#include "world/PersistData.h"
#include "world/World.h"

EntityFactoryOf<BulletGrenade> BulletGrenadeFactoryBase{"BulletGrenade", "ENTITYVEXAProjectile",
                                                    static_cast<int>(0xd423566a), 1};

// Share of the velocity lost per second: at a 0.02 s step UpdatePosition takes off 1%.
float GRENADE_FRICTION = 0.5f;
float GRENADE_GRAVITY = -1000.0f;
// Used for throws through a door: speeds per second along the door's axes, ColTime in seconds
// without collision, and OffsetRatio in seconds of flight by which the start is moved back.
// Starting 0.15 s before the door and ignoring contacts for 0.3 s brings the grenade about as far
// past it.
float Speed_X = 400.0f, Speed_Y = 200.0f, Speed_Z = -500.0f, Offset_X = 20.0f, ColTime = 0.3f, OffsetRatio = 0.15f;

namespace {

bool GrenadeFinite(const MathLib::Vec3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A zero vector, or one whose length is not finite, gives zero instead of a division by zero.
// DoorThrow relies on unit axes, since a scaled door matrix would otherwise scale the throw speed
// too.
MathLib::Vec3f GrenadeUnit(MathLib::Vec3f v) {
    const float m = v.Magnitude();
    return m > 0.0f && std::isfinite(m) ? v * (1.0f / m) : MathLib::Vec3f{0, 0, 0};
}

} // namespace

BulletGrenade::~BulletGrenade() = default;

const char* BulletGrenade::ModelForType(int type) {
    switch (type) {
    case CONCUSSION: return "WEAPONS\\GRENADES\\VEXA-GRENADE-CONCUSSION.AMF";
    case EMP: return "WEAPONS\\GRENADES\\VEXA-GRENADE-EMP.AMF";
    case SMOKE: return "WEAPONS\\GRENADES\\VEXA-GRENADE-SMOKE.AMF";
    case CS_GAS: return "WEAPONS\\GRENADES\\VEXA-GRENADE-TEARGAS.AMF";
    case FLASHBANG: return "WEAPONS\\GRENADES\\VEXA-GRENADE-FLASHBANG.AMF";
    default: return "WEAPONS\\GRENADE-FRAG.AMF";
    }
}

// The reads must keep the order in which the block was filled, after whatever the base class takes
// from it. The finite checks stand outside the block test, so they also run for a grenade spawned
// without data.
void BulletGrenade::FromSpawn(int parent, SpawnData* block) {
    ENTITYVEXAProjectile::FromSpawn(parent, block);
    if (block && block->HasData()) {
        grenadeType = block->ReadSpawnBlockINT();
        throwVelocity = block->ReadSpawnBlockVECTOR();
        fuse = block->ReadSpawnBlockFLOAT();
        beepTimer = block->ReadSpawnBlockFLOAT();
        localFlag = block->ReadSpawnBlockBOOL() != 0;
        doorId = block->ReadSpawnBlockINT();
        thrownByNPC = block->ReadSpawnBlockBOOL() != 0;
        if (block->ReadOverrun()) DbgPrint("WARNING: BulletGrenade %d: short spawn block; defaults kept\n", id);
    }
    if (!GrenadeFinite(throwVelocity)) {
        DbgPrint("WARNING: BulletGrenade %d: throw velocity is not a number; it falls from rest\n", id);
        throwVelocity = {0, 0, 0};
    }
    // The loop in Fly could never catch up with an infinite fuse; 0 skips that loop altogether.
    if (!std::isfinite(fuse)) {
        DbgPrint("WARNING: BulletGrenade %d: fuse is not a number; 0 used\n", id);
        fuse = 0.0f;
    }
    // With NaN the test beepTimer < 0 in Fly would never be true and the grenade would stay
    // silent; from 0 it beeps on the first step.
    if (!std::isfinite(beepTimer)) beepTimer = 0.0f;
    AITrace("grenade %d: thrown by %d, type %d, fuse %.1f s, from (%.0f, %.0f, %.0f) at (%.0f, %.0f, %.0f)", id, parentId,
            grenadeType, static_cast<double>(fuse), static_cast<double>(matrix.row[3].x),
            static_cast<double>(matrix.row[3].y), static_cast<double>(matrix.row[3].z),
            static_cast<double>(throwVelocity.x), static_cast<double>(throwVelocity.y),
            static_cast<double>(throwVelocity.z));
}

// Reads into locals and copies them to the members once every read has succeeded, so a short
// record leaves the members as they were instead of half filled. The order of the && chain is the
// field order of the record.
void BulletGrenade::FromMap(PersistData* record, int mapIndex) {
    ENTITYVEXAProjectile::FromMap(record, mapIndex);
    if (!record) return;
    unsigned int header = 0, local = 0, enemy = 0;
    int type = 0, door = -1;
    MathLib::Vec3f v{0, 0, 0};
    float f = 0.0f, beep = 0.0f;
    const bool ok = record->ReadHeader(&header) && record->ReadIntData(&type) && record->ReadVectorData(&v) &&
                    record->ReadFloatData(&f) && record->ReadFloatData(&beep) && record->ReadBoolData(&local) &&
                    record->ReadIntData(&door) && record->ReadBoolData(&enemy);
    if (!ok) {
        DbgPrint("WARNING: BulletGrenade::FromMap: short record; a concussion grenade at rest\n");
        return;
    }
    grenadeType = type;
    throwVelocity = GrenadeFinite(v) ? v : MathLib::Vec3f{0, 0, 0};
    fuse = std::isfinite(f) ? f : 0.0f;
    beepTimer = std::isfinite(beep) ? beep : 0.0f;
    localFlag = local != 0;
    doorId = door;
    thrownByNPC = enemy != 0;
}

// Works out the start and velocity of a throw through a door. x and z are the door's unit axes;
// side picks the direction along z, half the one along x. With x = (1, 0, 0), z = (0, 0, 1), side
// 0 and half 0, v is (400, 0, -500). The start moves -20 along x and then by -0.15 * v, ending at
// (-80, 0, 75) from the door, at height y. v then leaves with y = 200.
void BulletGrenade::DoorThrow(const MathLib::Vec3f& doorAt, const MathLib::Vec3f& x, const MathLib::Vec3f& z,
                              float y, int side, int half, MathLib::Vec3f& start, MathLib::Vec3f& v) {
    v = (side == 0 ? z * Speed_Z : z * -Speed_Z) + (half == 0 ? x * Speed_X : x * -Speed_X);
    // Held at zero until start is known: with Speed_Y already in, stepping back 0.15 s would also
    // lower the start by 30 units.
    v.y = 0.0f;
    const MathLib::Vec3f at{doorAt.x, y, doorAt.z};
    start = half == 0 ? at - x * Offset_X : at + x * Offset_X;
    start = start - v * OffsetRatio;
    v.y = Speed_Y;
}

// Needs the values stored by FromSpawn or FromMap. The door step comes before the velocity step
// because it replaces throwVelocity, which the velocity is made from.
void BulletGrenade::InitialiseEntityMembers() {
    // 1.
    ENTITYVEXAProjectile::InitialiseEntityMembers();
    noCollisionTime = 0.0f;
    bounced = false;
    // 2. A door that is not a door (or none) is an ordinary throw.
    if (doorId != -1)
        if (auto* door = dynamic_cast<ENTITYVEXAGenericDoor*>(EntityFromWorld(doorId))) {
            // The timer and the cleared flag work as a pair: while the timer runs
            // EntityCollisionHandler ignores contacts, and when it runs out UpdatePosition sets
            // ENTITY_COLLISION_ON again.
            noCollisionTime = ColTime;
            flagsA &= ~static_cast<unsigned int>(ENTITY_COLLISION_ON);
            const MathLib::Vec3f x = GrenadeUnit(door->matrix.row[0].Xyz()), z = GrenadeUnit(door->matrix.row[2].Xyz());
            MathLib::Vec3f start, v;
            DoorThrow(door->matrix.row[3].Xyz(), x, z, matrix.row[3].y, door->GetLastPeekDoorSide(),
                      door->GetLastPeekDoorHalf(), start, v);
            matrix.row[3] = MathLib::Vec4f{start.x, start.y, start.z, 1.0f};
            throwVelocity = v;
            PropsTrace("grenade %d: thrown through door %d (side %d, half %d)", id, doorId,
                       door->GetLastPeekDoorSide(), door->GetLastPeekDoorHalf());
        }
    // 3.
    movementSurfaceMask = 0x4000;
    // 4.
    if (localFlag) {
        // The throw is given along the grenade's own axes, so each component is laid along its
        // matrix row: t = (0, 0, 500) becomes 500 times row 2.
        const MathLib::Vec3f& t = throwVelocity;
        velocity = matrix.row[0].Xyz() * t.x + matrix.row[1].Xyz() * t.y + matrix.row[2].Xyz() * t.z;
    } else {
        velocity = throwVelocity;
    }
    if (!GrenadeFinite(velocity)) velocity = {0, 0, 0};
    // 5.
    SetMass(0.2f);
    AbsVelocity(velocity);
    // UpdatePosition applies GRENADE_GRAVITY itself, so the inherited gravity must not pull as
    // well.
    SetGravity(false);
    // Has to be cleared before the call below, which would otherwise zero the velocity and return.
    // That call already takes the first step of the flight.
    stopped = false;
    UpdatePosition();
}

// One frame of flight: friction, then gravity, then the inherited move with the new velocity. With
// dt = 0.02 and velocity.y = 200, friction leaves 198 and gravity 178.
void BulletGrenade::UpdatePosition() {
    const float dt = WorldFrameStep();
    // 1.
    if (noCollisionTime > 0.0f) {
        noCollisionTime -= dt;
        if (noCollisionTime <= 0.0f) flagsA |= ENTITY_COLLISION_ON;
    }
    // 2.
    if (stopped) {
        AbsVelocity(MathLib::Vec3f{0, 0, 0});
        return;
    }
    // 3.
    const bool rising = velocity.y > 0.0f;
    // The factor stays positive as long as GRENADE_FRICTION * dt is below 1; at 0.5 that holds for
    // steps under 2 s. A larger friction value shortens that limit.
    velocity = velocity - velocity * (GRENADE_FRICTION * dt);
    velocity.y += GRENADE_GRAVITY * dt;
    // The top of the first flight: where it stops rising.
    if (rising && velocity.y <= 0.0f && !bounced && !topReported) {
        topReported = true;
        AITrace("grenade %d: top of flight at (%.0f, %.0f, %.0f)", id, static_cast<double>(matrix.row[3].x),
                static_cast<double>(matrix.row[3].y), static_cast<double>(matrix.row[3].z));
    }
    AbsVelocity(velocity);
    ENTITYsentient::UpdatePosition();
}

void BulletGrenade::EntityCollisionHandler(ENTITYcollisionable*, COLLISION_REC& rec, bool) {
    // 1.
    if (noCollisionTime > 0.0f) return;
    const MathLib::Vec3f n = rec.contactNormal;
    // 2. The frame's movement, not the speed a second, against kStopSpeed.
    if ((velocity * WorldFrameStep()).Magnitude() < kStopSpeed && n.y > 0.0f) {
        if (!stopped)
            AITrace("grenade %d: comes to rest at (%.0f, %.0f, %.0f)", id, static_cast<double>(rec.contactPoint.x),
                    static_cast<double>(rec.contactPoint.y), static_cast<double>(rec.contactPoint.z));
        // The test also asks for n.y > 0, so a slow touch against a wall or ceiling bounces
        // instead of leaving the grenade hanging there.
        stopped = true;
        return;
    }
    // 3.
    const float d = velocity.x * n.x + velocity.y * n.y + velocity.z * n.z;
    // Mirrors the velocity at the contact plane, then scales it by kBounceKeep. For velocity (100,
    // -200, 0) and n = (0, 1, 0), d is -200 and the mirrored value is (100, 200, 0) before
    // scaling. The formula needs n to have length 1.
    velocity = (velocity - n * (2.0f * d)) * kBounceKeep;
    if (bounced) return;
    // Set before the event below, which therefore goes out at most once however often the grenade
    // bounces. It also ends the search for the top of flight in UpdatePosition.
    bounced = true;
    AITrace("grenade %d: first bounce at (%.0f, %.0f, %.0f)", id, static_cast<double>(rec.contactPoint.x),
            static_cast<double>(rec.contactPoint.y), static_cast<double>(rec.contactPoint.z));
    if (theWorld) theWorld->WORLDRegisterWorldEvent(id, OrderWords::EVT_GRENADE_BOUNCE, Position(), id, nullptr);
}

int BulletGrenade::Init() {
    ENTITYLoadModel(ModelForType(grenadeType), nullptr);
    flashBangSound = Sound_Load("Sfx\\Strat-specific\\grenades\\flashbang.wav");
    smokeSound = Sound_Load("Sfx\\Strat-specific\\grenades\\smkebmb1.wav");
    beepSound = Sound_Load("Sfx\\Strat-specific\\grenades\\bleep.wav");
    return 1;
}

// Burns the fuse and returns the number of the effect state. A result of 0 or more from
// SleepInState is a forced next state and is returned at once, cutting the fuse short.
int BulletGrenade::Fly() {
    // 1. The fuse: the first step at once, each later one a frame on.
    if (fuse > 0.0f) {
        float t = 0.0f, r = fuse;
        // The first pass does not sleep: a fuse of 0.1 s with 0.04 s frames takes three steps
        // (0.04, 0.08, 0.12) and two sleeps.
        for (bool first = true; t < fuse; first = false) {
            if (!first) {
                const int f = SleepInState();
                if (f >= 0) return f;
            }
            const float dt = WorldFrameStep();
            t += dt;
            beepTimer -= dt;
            r -= dt;
            if (beepTimer < 0.0f) {
                // r is the time left and can fall just below zero on the last step, to -0.02 in
                // the example above, so NextBeep has to accept that.
                beepTimer = NextBeep(r);
                ++beeps;
                if (beepSound) {
                    Sound_SetRange(100.0f, 2000.0f);
                    Sound_Play(beepSound, nullptr);
                }
            }
        }
    }
    // 2. Clouds wait until the grenade rests.
    if (grenadeType == SMOKE || grenadeType == CS_GAS)
        while (!stopped) {
            // There is no time limit here; the wait ends when EntityCollisionHandler sets stopped
            // or a state is forced.
            const int f = SleepInState();
            if (f >= 0) return f;
        }
    // 3.
    if (grenadeType >= CONCUSSION && grenadeType <= FLASHBANG) {
        AITrace("grenade %d: goes off (type %d) at (%.0f, %.0f, %.0f)", id, grenadeType,
                static_cast<double>(matrix.row[3].x), static_cast<double>(matrix.row[3].y),
                static_cast<double>(matrix.row[3].z));
        // The effect states begin at 2 and must stand in Despatch's table in the order of the type
        // values. A new type needs a place there and in the range test above.
        return 2 + grenadeType;
    }
    DbgPrint("WARNING: BulletGrenade::PostBounce: Unknown grenade type.\n");
    PropsTrace("grenade %d: unknown type %d, removed", id, grenadeType);
    // After removal the function keeps sleeping, because returning would name another state to
    // run.
    RemoveMeFromWorld(true);
    for (;;) {
        const int f = SleepInState();
        if (f >= 0) return f;
    }
}

// Creates one entity through the spawn block that Entity shares: reserve, let write fill it,
// spawn, delete. bytes has to match what write puts in: 4 for an int, float or bool, 12 for a
// vector, so 24 for the two vectors of Here. The result is false when there is no block, in which
// case write is not called, and when SpawnEntity gives -1. The block is deleted in either case, so
// none is left for the next spawn.
template <class F> bool BulletGrenade::SpawnEffect(const char* className, SpawnFlagTypes type, int bytes, F&& write) {
    bool made = false;
    if (Entity::SetUpSpawnBlock(id, type, bytes) && Entity::EntitySpawnBlock) {
        write(*Entity::EntitySpawnBlock);
        made = SpawnEntity(EntityClassIDFromName(className), type) != -1;
    }
    Entity::DeleteSpawnBlock();
    if (made) ++effectsSpawned;
    return made;
}

namespace {

// "Here": world placement at the grenade, angles 0.
void Here(SpawnData& b, const MathLib::Vec3f& at) {
    b.SetSpawnBlockVECTOR(at);
    b.SetSpawnBlockVECTOR({0, 0, 0});
}

// The grenades' bursts: S1, S2 (smoke), C1, C2 (CS gas), F1, F2 (flash).
ParticleBurst GrenadeBurst(int which) {
    // Fields that neither these lines nor the chosen case set keep the defaults of ParticleBurst.
    ParticleBurst s;
    s.blend[0] = 4, s.blend[1] = 6;
    s.pairInt = 1, s.pairFloat = 1.0f;
    s.lifeFixed = 1;
    switch (which) {
    case 0: // S1
    case 2: // C1
        s.count = which == 0 ? 30 : 25;
        s.texture = 4;
        s.spread[0] = which == 0 ? MathLib::Vec3f{150, 30, 150} : MathLib::Vec3f{100, 30, 100};
        s.force[0] = {0, 100, 0};
        s.force[2] = {50, 20, 0};
        s.colour[0] = which == 0 ? MathLib::Vec3f{0.9f, 0.1f, 0.1f} : MathLib::Vec3f{0.2f, 0.8f, 0.2f};
        s.colour[1] = {-0.2f, 0.2f, 0.2f};
        s.alpha[0] = which == 0 ? 0.5f : 0.1f, s.alpha[1] = which == 0 ? -0.5f : -0.1f;
        s.size[1] = which == 0 ? 15.0f : 20.0f, s.size[2] = 80.0f;
        s.lifeSeconds = 20.0f;
        for (float& t : s.timeScales) t = 1.0f;
        s.wrapping = 1, s.wrapTime = 1.0f;
        s.renderer = 1;
        break;
    case 1: // S2
    case 3: // C2
        s.count = which == 1 ? 35 : 25;
        s.texture = 4;
        s.spread[0] = {300, 0, 300};
        s.spread[2] = {25, 25, 25};
        s.force[0] = {0, 100, 0};
        s.force[2] = {0, 10, 0};
        s.colour[0] = which == 1 ? MathLib::Vec3f{0.9f, 0.1f, 0.1f} : MathLib::Vec3f{0.2f, 0.8f, 0.2f};
        s.colour[1] = {-0.02f, 0.02f, 0.02f};
        s.alpha[0] = which == 1 ? 8.0f : 0.3f, s.alpha[1] = which == 1 ? -0.8f : -0.03f;
        s.size[1] = 100.0f, s.size[2] = 50.0f;
        s.lifeSeconds = 30.0f;
        for (float& t : s.timeScales) t = 10.0f;
        s.wrapping = 1, s.wrapTime = 10.0f;
        s.renderer = 1;
        break;
    case 4: // F1
        s.count = 25;
        s.texture = 4;
        s.spreadTimeScale = 20.0f;
        s.spread[0] = {500, 50, 500};
        s.force[2] = {0, 5, 0};
        s.force[3] = {0.01f, 0.1f, 0};
        s.colour[0] = {0.5f, 0.5f, 0.5f};
        s.alpha[0] = 0.3f, s.alpha[1] = -0.015f;
        s.size[1] = 200.0f, s.size[2] = 40.0f;
        s.lifeSeconds = 20.0f;
        s.timeScales[0] = 0.1f, s.timeScales[1] = 0.5f, s.timeScales[2] = 0.0f, s.timeScales[3] = 0.5f;
        s.renderer = 1;
        break;
    default: // F2
        s.count = 128;
        s.texture = 1;
        s.spread[2] = {1700, 1700, 1700};
        s.colour[0] = {1, 1, 0.5f};
        s.colour[1] = {-1, -1, -1};
        s.alpha[0] = 0.5f, s.alpha[1] = -2.0f;
        s.size[1] = 4.0f;
        s.pairInt = 32, s.pairFloat = 2.0f;
        s.lifeSeconds = 0.25f;
        s.blend[1] = 0;
        s.renderer = 0;
        break;
    }
    return s;
}

// Space reserved for one WriteParticleBurst, so the two must change together.
constexpr int kBurstBytes = 232;
constexpr const char* kBurstNames[] = {"S1", "S2", "C1", "C2", "F1", "F2"};

} // namespace

// which must be 0 to 5, as it also indexes kBurstNames. F2 takes the grenade's matrix and writes
// no placement, so its block is 24 bytes smaller than the others.
bool BulletGrenade::SpawnBurstHere(int which) {
    const ParticleBurst s = GrenadeBurst(which);
    const MathLib::Vec3f at = Position();
    bool made = false;
    if (which == 4) // F1: relative, (10, 0, 10)
        made = SpawnEffect("PolynomialParticleSystem", SPAWN_RELATIVE, 24 + kBurstBytes, [&](SpawnData& b) {
            Here(b, {10, 0, 10});
            WriteParticleBurst(&b, s);
        });
    else if (which == 5) // F2: the grenade's matrix
        made = SpawnEffect("PolynomialParticleSystem", SPAWN_PARENT_MATRIX, kBurstBytes,
                           [&](SpawnData& b) { WriteParticleBurst(&b, s); });
    else
        made = SpawnEffect("PolynomialParticleSystem", SPAWN_WORLD, 24 + kBurstBytes, [&](SpawnData& b) {
            Here(b, at);
            WriteParticleBurst(&b, s);
        });
    PropsTrace("grenade %d: burst %s%s", id, kBurstNames[which], made ? "" : " (no spawn block)");
    return made;
}

// The common end of the effects that linger. If the wait is cut short by a forced state, that
// state is passed on and the grenade is not removed here.
int BulletGrenade::WaitAndRemove(float seconds) {
    const int forced = StratWaitSeconds(*this, seconds, -1);
    if (forced >= 0) return forced;
    PropsTrace("grenade %d: removed", id);
    RemoveMeFromWorld(true);
    for (;;) {
        const int f = SleepInState();
        if (f >= 0) return f;
    }
}

int BulletGrenade::ConcussionEffect() {
    const MathLib::Vec3f at = Position();
    // A draw above 0.5 gives kind 4; a lower one, or having no world to draw from, gives 5.
    const int kind = theWorld && theWorld->WORLDRandRange(0.0f, 1.0f) > 0.5f ? 4 : 5;
    const bool made = SpawnEffect("Explosion", SPAWN_WORLD, 24 + 24, [&](SpawnData& b) {
        Here(b, at);
        b.SetSpawnBlockINT(kind);
        b.SetSpawnBlockFLOAT(0.5f);
        b.SetSpawnBlockINT(0);
        b.SetSpawnBlockFLOAT(500.0f);
        b.SetSpawnBlockINT(parentId);
        b.SetSpawnBlockBOOL(0);
    });
    PropsTrace("grenade %d: concussion, explosion kind %d at (%.0f, %.0f, %.0f)%s", id, kind,
               static_cast<double>(at.x), static_cast<double>(at.y), static_cast<double>(at.z),
               made ? "" : " (no spawn block)");
    return WaitAndRemove(1.0f);
}

// Does not linger like the other effects: the grenade is removed in the same step that spawns the
// pulse.
int BulletGrenade::EmpEffect() {
    const MathLib::Vec3f at = Position();
    const bool made = SpawnEffect("EmpExplosion", SPAWN_WORLD, 24 + 4, [&](SpawnData& b) {
        Here(b, at);
        b.SetSpawnBlockFLOAT(1000.0f);
    });
    PropsTrace("grenade %d: emp pulse at (%.0f, %.0f, %.0f)%s", id, static_cast<double>(at.x),
               static_cast<double>(at.y), static_cast<double>(at.z), made ? "" : " (no spawn block)");
    PropsTrace("grenade %d: removed", id);
    RemoveMeFromWorld(true);
    for (;;) {
        const int f = SleepInState();
        if (f >= 0) return f;
    }
}

// Shared by smoke and gas. The bursts and the sphere are created independently, so a failed one
// does not hold up the rest, and the grenade stays for 60 s either way.
int BulletGrenade::Cloud(bool gas) {
    const MathLib::Vec3f at = Position();
    PropsTrace("grenade %d: %s cloud at (%.0f, %.0f, %.0f)", id, gas ? "cs gas" : "smoke", static_cast<double>(at.x),
               static_cast<double>(at.y), static_cast<double>(at.z));
    if (smokeSound) {
        Sound_SetRange(500.0f, 50000.0f);
        Sound_PlayWithVolume(smokeSound, 0.5f, nullptr, 0);
    }
    SpawnBurstHere(gas ? 2 : 0);
    SpawnBurstHere(gas ? 3 : 1);
    const int kind = gas ? 27 : 20;
    // Seven values of 4 bytes make the 28; the position comes from the grenade's matrix, so Here
    // is not used.
    const bool made = SpawnEffect("SphereCollisionable", SPAWN_PARENT_MATRIX, 28, [&](SpawnData& b) {
        b.SetSpawnBlockINT(kind);
        b.SetSpawnBlockINT(2048);
        b.SetSpawnBlockINT(0);
        b.SetSpawnBlockFLOAT(350.0f);
        b.SetSpawnBlockFLOAT(31.0f);
        b.SetSpawnBlockFLOAT(0.0f);
        b.SetSpawnBlockFLOAT(1.0f);
    });
    PropsTrace("grenade %d: blocking sphere kind %d%s", id, kind, made ? "" : " (not made)");
    return WaitAndRemove(60.0f);
}

int BulletGrenade::SmokeEffect() { return Cloud(false); }
int BulletGrenade::CsGasEffect() { return Cloud(true); }

int BulletGrenade::FlashBangEffect() {
    const MathLib::Vec3f at = Position();
    if (theWorld) theWorld->WORLDRegisterWorldEvent(id, EVT_FLASHBANG, at, id, nullptr);
    PropsTrace("grenade %d: flash at (%.0f, %.0f, %.0f)", id, static_cast<double>(at.x), static_cast<double>(at.y),
               static_cast<double>(at.z));
    if (flashBangSound) {
        Sound_SetRange(500.0f, 50000.0f);
        Sound_Play(flashBangSound, nullptr);
    }
    // After Here come five floats (20), two vectors (24), two bools (8) and a float (4), 56 bytes
    // in all.
    const bool made = SpawnEffect("LightFlash", SPAWN_RELATIVE, 24 + 56, [&](SpawnData& b) {
        Here(b, {0, 50, 0});
        for (float f : {1.0f, 2048.0f, 2048.0f, 4.0f, 0.0f}) b.SetSpawnBlockFLOAT(f);
        b.SetSpawnBlockVECTOR({2.0f, 1.5f, 1.0f});
        b.SetSpawnBlockVECTOR({0.5f, 0.25f, 0.0f});
        b.SetSpawnBlockBOOL(0);
        b.SetSpawnBlockBOOL(0);
        b.SetSpawnBlockFLOAT(0.4f);
    });
    PropsTrace("grenade %d: light flash%s", id, made ? "" : " (no spawn block)");
    SpawnBurstHere(4);
    SpawnBurstHere(5);
    return WaitAndRemove(30.0f);
}

// The table starts at state -3, so Init is state 0, Fly 1 and the effects 2 to 6. The numbers
// returned by Init and Fly depend on this order; an entry put in between shifts those behind it.
void BulletGrenade::Despatch(int state, bool isTrigger) {
    static int (BulletGrenade::*const kStates[])() = {
        &BulletGrenade::FlagScriptScheduleManager, &BulletGrenade::RunScript,
        &BulletGrenade::FlagScriptExecutionManager, &BulletGrenade::Init,
        &BulletGrenade::Fly,                        &BulletGrenade::ConcussionEffect,
        &BulletGrenade::EmpEffect,                  &BulletGrenade::SmokeEffect,
        &BulletGrenade::CsGasEffect,                &BulletGrenade::FlashBangEffect};
    DespatchStates(this, state, isTrigger, kStates, -3);
}
