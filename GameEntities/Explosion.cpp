/*
 * A shared list holds the current blasts, and the explosion entity adds to it. Init registers a
 * harmful explosion and announces it as a world event; Done, the next state, takes the blast off
 * the list and removes the entity. IsInside tests an entity's position against the list in
 * between. A harmless explosion passes through the same two states but is not listed or announced.
 */
#include "GameEntities/HEADERS/Explosion.h"

#include "Components/EntityLibs/Collisionable.h"
#include "GameEntities/HEADERS/MissionTrace.h"
#include "world/World.h"

namespace {
std::vector<Explosion::Blast>& List() {
    // A function-local static is built on first use, so the list is ready even for a call made
    // during static initialisation elsewhere.
    static std::vector<Explosion::Blast> blasts;
    return blasts;
}
} // namespace

void Explosion::Register(const MathLib::Vec3f& position, float radius, int ownerId, bool flag) {
    List().push_back({position, radius, ownerId, flag});
}

void Explosion::ClearAll() {
    List().clear();
}

const std::vector<Explosion::Blast>& Explosion::Blasts() {
    return List();
}

bool Explosion::Anywhere() {
    return !List().empty();
}

bool Explosion::IsInside(ENTITYcollisionable* entity, float scale, MathLib::Vec3f* position, int* ownerId,
                         bool* flag) {
    if (!entity) return false;
    const MathLib::Vec3f at = entity->matrix.row[3].Xyz();
    for (const Blast& b : List()) {
        // With radius 200 and scale 1.5 the reach is 300: a distance of 299 is inside, 300 is not.
        // The first match in list order wins, not the nearest, and the outputs stay unwritten when
        // the result is false.
        const float reach = b.radius * scale;
        if ((at - b.position).Magnitude() < reach) {
            if (position) *position = b.position;
            if (ownerId) *ownerId = b.ownerId;
            if (flag) *flag = b.flag;
            return true;
        }
    }
    return false;
}

// ---- the explosion entity ---------------------------------------------------------

constinit EntityFactoryOf<Explosion> ExplosionFactoryBase{"Explosion", "ENTITYsentient", 0x228e52c, 1};

void Explosion::Forget(const MathLib::Vec3f& position, int ownerId) {
    std::vector<Blast>& blasts = List();
    // Exact float comparison works because Init keeps the very position it registered. Only the
    // first match goes, so two equal blasts each take out one entry.
    for (auto it = blasts.begin(); it != blasts.end(); ++it)
        if (it->ownerId == ownerId && it->position.x == position.x && it->position.y == position.y &&
            it->position.z == position.z) {
            blasts.erase(it);
            return;
        }
}

void Explosion::FromSpawn(int parentId, SpawnData* block) {
    ENTITYsentient::FromSpawn(parentId, block);
    if (!block) return;
    Type = block->ReadSpawnBlockINT();
    Scale = block->ReadSpawnBlockFLOAT();
    Harmless = block->ReadSpawnBlockINT();
    Radius = block->ReadSpawnBlockFLOAT();
    InstigatorId = block->ReadSpawnBlockINT();
    BlowsDoorsOpen = block->ReadSpawnBlockBOOL();
}

int Explosion::Init() {
    const MathLib::Vec3f at = matrix.row[3].Xyz();
    MissionTrace("explosion %d: type %d at (%.0f, %.0f, %.0f), scale %.1f, radius %.0f%s", id, Type, at.x, at.y, at.z,
                 Scale, Radius, Harmless ? ", harmless" : "");
    if (Harmless) return 1;
    Register(at, Radius, InstigatorId, BlowsDoorsOpen != 0);
    registered = true;
    // Kept apart from the matrix, which may have changed by the time Done needs the exact
    // position.
    registeredAt = at;
    if (theWorld && theWorld->GetMessageBoard()) {
        packet* supplement = nullptr;
        if (OpenMessageData(&supplement, 3)) {
            AddMessagePacketBlockFLOAT(Radius);
            AddMessagePacketBlockINT(InstigatorId);
            AddMessagePacketBlockBOOL(BlowsDoorsOpen != 0);
            theWorld->WORLDRegisterWorldEvent(id, EVT_EXPLOSION, at, id, supplement);
            CloseMessageData(supplement);
        }
    }
    return 1;
}

// The blast lasts one frame; then the entity goes.
int Explosion::Done() {
    if (registered) Forget(registeredAt, InstigatorId);
    registered = false;
    RemoveMeFromWorld(true);
    return 2; // no state 2: the strat waits for its removal
}

void Explosion::Despatch(int state, bool isTrigger) {
    static int (Explosion::*const kStates[])() = {&Explosion::FlagScriptScheduleManager, &Explosion::RunScript,
                                                  &Explosion::FlagScriptExecutionManager, &Explosion::Init,
                                                  &Explosion::Done};
    DespatchStates(this, state, isTrigger, kStates, -3);
}
