// The gas sphere and the solid collision block.
#include "GameEntities/HEADERS/SphereCollisionable.h"

#include "GameEntities/HEADERS/PropsTrace.h"
#include "collision/RayCast.h"
#include "core/DbgPrint.h"
#include "world/World.h"

constinit EntityFactoryOf<SphereCollisionable> SphereCollisionableFactoryBase{"SphereCollisionable", "ENTITYsentient",
                                                                              0x210c5794, 1};
constinit EntityFactoryOf<SolidCollisionBlock> SolidCollisionBlockFactoryBase{"SolidCollisionBlock", "ENTITYsentient",
                                                                              0, 0};

using MathLib::Vec3f;

// ---- SphereCollisionable ----------------------------------------------------------

void SphereCollisionable::FromSpawn(int parentId, SpawnData* block) {
    ENTITYsentient::FromSpawn(parentId, block);
    if (!block) return;
    // The order of the reads is the block's layout, and the map record below uses the same one.
    SurfaceId = block->ReadSpawnBlockINT();
    SurfaceBits = block->ReadSpawnBlockINT();
    CollideBits = block->ReadSpawnBlockINT();
    MaxRadius = block->ReadSpawnBlockFLOAT();
    Duration = block->ReadSpawnBlockFLOAT();
    BaseFactor = block->ReadSpawnBlockFLOAT();
    SwellFactor = block->ReadSpawnBlockFLOAT();
}

void SphereCollisionable::FromMap(PersistData* record, int mapIndex) {
    ENTITYsentient::FromMap(record, mapIndex);
    if (!record) return;
    unsigned int header = 0;
    record->ReadHeader(&header);
    // Values go in as read, with no fallback; a factor that is no number is caught later, in
    // RadiusFactor.
    record->ReadIntData(&SurfaceId);
    record->ReadIntData(&SurfaceBits);
    record->ReadIntData(&CollideBits);
    record->ReadFloatData(&MaxRadius);
    record->ReadFloatData(&Duration);
    record->ReadFloatData(&BaseFactor);
    record->ReadFloatData(&SwellFactor);
}

void SphereCollisionable::InitialiseEntityMembers() {
    ENTITYsentient::InitialiseEntityMembers();
    // Null means nothing is registered, so a removal before Init has no collision object to
    // delete.
    collisionObject = nullptr;
}

void SphereCollisionable::RemoveMeFromWorld(bool) {
    if (collisionObject) {
        // The pointer is cleared after the delete so that a second call does not delete again. The
        // argument is ignored: the base gets true either way.
        Collision::WorldCollisionMgr().Delete_MColObject(collisionObject);
        collisionObject = nullptr;
        PropsTrace("gas sphere %d: removed", id);
    }
    ENTITYsentient::RemoveMeFromWorld(true);
}

Collision::MColObject* SphereCollisionable::NewSphereObject(const MathLib::Matrix& matrix, int ownerId, int surfaceId,
                                                            int surfaceBits, int collideBits) {
    Collision::MCollisionMgr& mgr = Collision::WorldCollisionMgr();
    Collision::MColObject* o = mgr.New_MColObject();
    // Tested before the tree is allocated, so a failure leaves nothing to free. The caller has to
    // cope with null.
    if (!o) return nullptr;
    auto* tree = new Collision::STree;
    Collision::STreeNode& node = tree->nodes[0];
    // Centred on the object's own origin with a radius of 1 in w. The world matrix places the
    // sphere, and WaitAroundDoingNothing resizes it by writing w.
    node.sphere.v = MathLib::Vec4f{0.0f, 0.0f, 0.0f, 1.0f};
    // These numbers keep just their low 16 bits: surface 0x10005 would be stored as 5.
    node.id = static_cast<std::uint16_t>(surfaceId);
    node.lookFor = static_cast<std::uint16_t>(collideBits);
    node.iAm = static_cast<std::uint16_t>(surfaceBits);
    tree->enabled = 1;
    o->stree = tree;
    // COL_OWNS_STREE hands the tree over to the collision object, which is why nothing here
    // deletes it.
    o->state |= Collision::COL_OWNS_STREE | Collision::COL_AUTO_DISPOSITION;
    // The group IsBlocking casts against, which is how its rays find these spheres.
    o->iAm = kGroup;
    o->collideWith = 0;
    o->ownerId = static_cast<std::uint32_t>(ownerId);
    o->world = matrix;
    // The world matrix and its inverse belong together: a change to one needs the other rebuilt
    // and the change signalled.
    o->inverse = matrix;
    o->inverse.SelfInvert();
    o->SignalStateHasChanged();
    mgr.SetObjDisposition(o, Collision::MCollisionMgr::ACTIVE);
    return o;
}

float SphereCollisionable::RadiusFactor(float elapsed, float duration, float base, float swell, float maxRadius) {
    // The literal 3.14159 over the library's pi: a step index into the
    // 8192-entry table, its low 13 bits.
    const int step = MathLib::FloatToInt(elapsed / duration * 3.14159f * 8192.0f / (2.0f * MathLib::gPI));
    // The unsigned mask keeps the index inside the table for steps past a full turn or below 0.
    const float s = MathLib::Sine_Table[static_cast<unsigned>(step) & 8191u];
    const float r = (base + swell * s) * maxRadius;
    // Not below 1; a factor that is no number (a record's bad value) is 1 too.
    return r >= 1.0f ? r : 1.0f;
}

int SphereCollisionable::Init() {
    SetGravity(false);
    collisionObject = NewSphereObject(matrix, id, SurfaceId, SurfaceBits, CollideBits);
    const Vec3f at = matrix.row[3].Xyz();
    PropsTrace("gas sphere %d: made at (%.0f, %.0f, %.0f), surface %d, bits 0x%x, max radius %.0f, %.1f s", id, at.x,
               at.y, at.z, SurfaceId, static_cast<unsigned>(SurfaceBits), MaxRadius, Duration);
    return 1;
}

int SphereCollisionable::WaitAroundDoingNothing() {
    // A zero, negative or NaN duration skips the swelling and removes the sphere at once.
    if (Duration > 0.0f) {
        // Two clocks run here: t adds up frame steps and decides when to stop, while e is the
        // world time since the start and sets the size.
        const double t0 = theWorld ? theWorld->worldTime : 0.0;
        float t = 0.0f;
        for (bool first = true;; first = false) {
            // The first pass sizes the sphere without sleeping, and the last does not sleep
            // either. With a duration of 1.0 and steps of 0.25 there are four passes and three
            // sleeps: the fourth finds 0.75 + 0.25 not below 1.0, sizes once more and ends.
            if (!first && t + WorldFrameStep() < Duration) {
                const int f = SleepInState();
                if (f >= 0) return f;
            }
            const float e = static_cast<float>((theWorld ? theWorld->worldTime : 0.0) - t0);
            const float r = RadiusFactor(e, Duration, BaseFactor, SwellFactor, MaxRadius);
            if (collisionObject) {
                MathLib::Matrix m = MathLib::Matrix::_identity;
                // Position alone is kept, so rotation or scale in the entity's matrix cannot alter
                // the sphere.
                m.row[3] = MathLib::Vec4f{matrix.row[3].x, matrix.row[3].y, matrix.row[3].z, 1.0f};
                collisionObject->world = m;
                collisionObject->inverse = m;
                collisionObject->inverse.SelfInvert();
                // RadiusFactor gives at least 1, so the radius is at least 3.
                collisionObject->stree->nodes[0].sphere.v.w = 3.0f * r;
                collisionObject->SignalStateHasChanged();
            }
            t += WorldFrameStep();
            if (!(t < Duration)) break;
        }
    }
    RemoveMeFromWorld(true);
    return 1;
}

void SphereCollisionable::Despatch(int state, bool isTrigger) {
    static int (SphereCollisionable::*const kStates[])() = {
        &SphereCollisionable::FlagScriptScheduleManager, &SphereCollisionable::RunScript,
        &SphereCollisionable::FlagScriptExecutionManager, &SphereCollisionable::Init,
        &SphereCollisionable::WaitAroundDoingNothing};
    DespatchStates(this, state, isTrigger, kStates, -3);
}

namespace {
// The ray IsBlocking keeps, with the manager that gave it: a level change
// that replaces the manager takes a new one (the old went with its manager).
struct HeldRay {
    Collision::MRayObject* ray = nullptr;
    std::uint64_t manager = 0;
};
// Null at first, so the first IsBlocking call makes the ray and later calls share it.
HeldRay held;
} // namespace

bool SphereCollisionable::IsBlocking(Vec3f const& start, Vec3f const& end, int ignoreId, unsigned int flags,
                                     unsigned int wantedSurfaceId) {
    Collision::MCollisionMgr& mgr = Collision::WorldCollisionMgr();
    if (!held.ray || held.manager != mgr.Instance()) {
        held.ray = mgr.New_MRayObject();
        held.manager = mgr.Instance();
        // Without a ray the answer is "not blocked"; the pointer stays null, so the next call
        // tries again.
        if (!held.ray) return false;
        held.ray->flags |= Collision::RAY_MANUAL;
        held.ray->flags &= ~Collision::RAY_ONE_SIDED;
        held.ray->SignalStateHasChanged();
        held.ray->flags |= Collision::RAY_NO_COHERENCE;
    }
    const Collision::MRayObjRec* hit = Collision::RayCastOn(
        mgr, start, end, kGroup, static_cast<unsigned short>(ignoreId & 0xFFFF), flags | 0x200000, held.ray);
    // A hit on a different surface gives false, just as no hit does.
    return hit && hit->contact.partId == wantedSurfaceId;
}

// ---- SolidCollisionBlock ----------------------------------------------------------

int SolidCollisionBlock::Init() {
    // The model has to come before the collision call: as the trace says, without one there is no
    // collision.
    ENTITYLoadModel(kModel, nullptr);
    SetGravity(false);
    SetCollisionPassive(6);
    flagsA |= ENTITY_ACTIVATED | ENTITY_INVISIBLE;
    PropsTrace("collision block %d: on%s", id, model ? "" : " (no model, no collision)");
    return 1;
}

int SolidCollisionBlock::MainLoop() {
    // State 1 is on and state 2 is off. Each watches ENTITY_ACTIVATED and acts when it flips, so
    // the collision is unregistered once and not on every frame.
    if (flagsA & ENTITY_ACTIVATED) return 1;
    SetCollisionPassive(COLL_UNREGISTER);
    PropsTrace("collision block %d: off", id);
    return 2;
}

int SolidCollisionBlock::Deactivated() {
    if (!(flagsA & ENTITY_ACTIVATED)) return 2;
    // The same value as in Init, so switching on again brings back the same collision.
    SetCollisionPassive(6);
    PropsTrace("collision block %d: on", id);
    return 1;
}

void SolidCollisionBlock::Despatch(int state, bool isTrigger) {
    static int (SolidCollisionBlock::*const kStates[])() = {&SolidCollisionBlock::FlagScriptScheduleManager,
                                                            &SolidCollisionBlock::RunScript,
                                                            &SolidCollisionBlock::FlagScriptExecutionManager,
                                                            &SolidCollisionBlock::Init,
                                                            &SolidCollisionBlock::MainLoop,
                                                            &SolidCollisionBlock::Deactivated};
    DespatchStates(this, state, isTrigger, kStates, -3);
}
