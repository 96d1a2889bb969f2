/*
 * Moves a thrown glow stick with its own drag, gravity and bounce until it settles, and leaves one
 * that was not thrown where it is. Spawn or map data sets thrown and startVelocity, which
 * InitialiseEntityMembers turns into the first movement step. UpdatePosition then advances
 * velocity each time it runs, and the collision handler either reflects that velocity or sets
 * resting, which the next update obeys.
 */
#include "GameEntities/HEADERS/Glowstick.h"

#include "Components/EntityLibs/SpawnData.h"
#include "core/DbgPrint.h"
#include "GameEntities/HEADERS/PropsTrace.h"
#include "world/PersistData.h"
#include "world/World.h"

constinit EntityFactoryOf<Glowstick> GlowstickFactoryBase{"Glowstick", "ENTITYVEXAProjectile", 0xedc10, 1};

float GLOWSTICK_FRICTION = 0.5f;
float GLOWSTICK_GRAVITY = -1000.0f;

void Glowstick::FromSpawn(int parent, SpawnData* block) {
    ENTITYVEXAProjectile::FromSpawn(parent, block);
    if (!block || !block->HasData()) return;
    thrown = block->ReadSpawnBlockINT();
    startVelocity = block->ReadSpawnBlockVECTOR();
    // The overrun is tested after both reads, so a short block cannot leave a half-read velocity
    // in use.
    if (block->ReadOverrun()) {
        DbgPrint("WARNING: Glowstick::FromSpawn: short spawn block; placed at rest\n");
        thrown = 0;
        startVelocity = MathLib::Vec3f{0, 0, 0};
    }
}

void Glowstick::FromMap(PersistData* record, int mapIndex) {
    ENTITYVEXAProjectile::FromMap(record, mapIndex);
    if (!record) return;
    unsigned int header = 0;
    // The reads run in record order and stop at the first failure, which resets both fields.
    const bool ok = record->ReadHeader(&header) && record->ReadIntData(&thrown) && record->ReadVectorData(&startVelocity);
    if (!ok) {
        thrown = 0;
        startVelocity = MathLib::Vec3f{0, 0, 0};
    }
}

void Glowstick::InitialiseEntityMembers() {
    ENTITYVEXAProjectile::InitialiseEntityMembers();
    if (!thrown) return;
    SetCollision(1, 8);
    movementSurfaceMask = 0x4000;
    velocity = startVelocity;
    SetMass(0.2f);
    AbsVelocity(velocity);
    // FlightStep adds the fall itself, so the base class's gravity stays off.
    SetGravity(false);
    resting = 0;
    UpdatePosition();
}

MathLib::Vec3f Glowstick::FlightStep(MathLib::Vec3f v, float dt) {
    // With v (100, 0, 0) and dt 0.1, drag leaves x at 95 and gravity takes y to -100.
    v = v - v * (GLOWSTICK_FRICTION * dt);
    v.y += GLOWSTICK_GRAVITY * dt;
    return v;
}

MathLib::Vec3f Glowstick::Bounce(MathLib::Vec3f v, MathLib::Vec3f n) {
    const float d = v.x * n.x + v.y * n.y + v.z * n.z;
    // Mirrors v about the surface and keeps 40% of the speed; n must be unit length. For v (100,
    // -200, 0) on a floor (0, 1, 0), d is -200 and the result is (40, 80, 0).
    return (v - n * (2.0f * d)) * 0.4f;
}

void Glowstick::UpdatePosition() {
    if (!thrown) return;
    if (resting) {
        AbsVelocity(MathLib::Vec3f{0, 0, 0});
        return;
    }
    velocity = FlightStep(velocity, WorldFrameStep());
    AbsVelocity(velocity);
    ENTITYsentient::UpdatePosition();
}

void Glowstick::EntityCollisionHandler(ENTITYcollisionable*, COLLISION_REC& rec, bool) {
    if (!thrown) return;
    const MathLib::Vec3f moved = velocity * WorldFrameStep();
    // Rest needs both a step under 5 units and an upward-facing surface, so a slow stick still
    // bounces off a wall. At a step of 0.02 that means a speed below 250.
    if (moved.Magnitude() < 5.0f && rec.contactNormal.y > 0.0f) {
        if (!resting)
            PropsTrace("glow stick %d: rests at (%.0f, %.0f, %.0f)", id, matrix.row[3].x, matrix.row[3].y,
                       matrix.row[3].z);
        resting = 1;
    } else
        velocity = Bounce(velocity, rec.contactNormal);
}

int Glowstick::Init() {
    SetGravity(false);
    ENTITYLoadModel(kModel, nullptr);
    return 1;
}

int Glowstick::MainLoop() {
    for (;;) {
        if (LookForMessage(MSG_GLOWSTICK_RETIRE)) {
            PropsTrace("glow stick %d: retired", id);
            RemoveMeFromWorld(true);
            return 1;
        }
        const int forced = SleepInState();
        // State 1 is this loop, so waking with 1 or a negative value just checks for messages
        // again; another state is handed back.
        if (forced >= 0 && forced != 1) return forced;
    }
}

void Glowstick::Despatch(int state, bool isTrigger) {
    static int (Glowstick::*const kStates[])() = {&Glowstick::FlagScriptScheduleManager, &Glowstick::RunScript,
                                                  &Glowstick::FlagScriptExecutionManager, &Glowstick::Init,
                                                  &Glowstick::MainLoop};
    DespatchStates(this, state, isTrigger, kStates, -3);
}
