/*
 * Gives an entity its collision side: shapes registered through its model, floor probes, line
 * tests and trigger area tests. FromSpawn or FromMap picks the collisionId that SetCollision hands
 * to the shapes and that the ray casts here pass along. SetCollision also copies the model's
 * bounding sphere into collisionModel, where IAmInTriggerArea reads the radius. Run places the
 * shapes where the coming step will take them, DoFloorChecks corrects that step before it is
 * taken, and DoPostMoveFloorChecks corrects the matrix afterwards.
 */
#include "Components/EntityLibs/Collisionable.h"

#include <cmath>

#include "Components/EntityLibs/ModelInstance.h"
#include "collision/RayCast.h"
#include "world/WorldEntities.h"
#include "world/WorldMapInfoNode.h"

using MathLib::Vec3f;

COLLISIONMODEL::COLLISIONMODEL()
    : radiusSqd(5000.0f), radius(std::sqrt(5000.0f)), extendedRadius(std::sqrt(7500.0f)), extendedRadiusSqd(7500.0f) {}

ENTITYcollisionable::ENTITYcollisionable()
    : collisionStatus(0), collisionId(0), movementSurfaceMask(0xFFFF), sightSurfaceMask(0xFFFF), health(0), damage(0),
      floorMaterial(0), probeRays(nullptr), probeCount(0) {}

ENTITYcollisionable::~ENTITYcollisionable() {
    if ((flagsA & ENTITY_COLLISION_ON) && model) model->UnregisterCollision();
    FreeProbes();
    collisionModel.records.clear();
}

namespace {
unsigned short NextCollisionId() {
    return Collision::WorldCollisionMgr().collisionIdCounter++;
}
} // namespace

void ENTITYcollisionable::FromSpawn(int parent, SpawnData* block) {
    PHYSICSMODEL::FromSpawn(parent, block);
    Entity* p = EntityFromWorld(parent);
    unsigned short shared;
    // ENTITY_COLLISIONABLE, set in InitialiseEntityMembers, is what makes the downcast valid. A
    // parent without a model shares no id, so the child then draws its own.
    if (p && (p->flagsA & ENTITY_COLLISIONABLE) && static_cast<ENTITYcollisionable*>(p)->MyModelCollisionID(shared)) {
        collisionId = shared; // a child's rays never hit its parent
    } else {
        collisionId = NextCollisionId();
    }
}

void ENTITYcollisionable::FromMap(PersistData* record, int index) {
    PHYSICSMODEL::FromMap(record, index);
    collisionId = NextCollisionId();
}

void ENTITYcollisionable::InitialiseEntityMembers() {
    PHYSICSMODEL::InitialiseEntityMembers();
    collisionStatus = COLLSTAT_STRIKABLE;
    movementSurfaceMask = sightSurfaceMask = 0xFFFF;
    collisionModel = COLLISIONMODEL();
    flagsA |= ENTITY_COLLISIONABLE;
}

void ENTITYcollisionable::RemoveMeFromWorld(bool fromOwnBehaviour) {
    if (model) {
        model->UnregisterCollision();
        // With the flag cleared, the destructor does not unregister the shapes a second time.
        flagsA &= ~ENTITY_COLLISION_ON;
    }
    collisionModel.records.clear();
    PHYSICSMODEL::RemoveMeFromWorld(fromOwnBehaviour);
}

// ---- registration -------------------------------------------------------------

void ENTITYcollisionable::SetCollision(int reg, unsigned short) {
    if (!model) return;
    // The unregister bit wins over any shape bits given with it.
    if (reg & COLL_UNREGISTER) {
        model->UnregisterCollision();
        flagsA &= ~ENTITY_COLLISION_ON;
        return;
    }
    const unsigned short iAm = (flagsA & ENTITY_HUMANOID) ? 0x8 : 0x28;
    model->RegisterCollision(reg & COLL_CAPSULES, reg & COLL_STREE, reg & COLL_BTREE, reg & COLL_FOURTH, true, iAm,
                             collisionId, static_cast<Entity*>(this), 1, matrix, !(reg & COLL_PASSIVE));
    model->UpdateCollisionInfo(matrix);
    model->UpdateCollisionInfo(matrix);
    flagsA |= ENTITY_COLLISION_ON;
    // Starts at zero, so a model that fills nothing in leaves zero radii rather than stray values.
    MathLib::BSphere s{Vec3f{0, 0, 0}, 0, 0};
    model->MyCollisionSphere(s);
    collisionModel.radiusSqd = s.radiusSqd;
    collisionModel.radius = s.radius;
    collisionModel.extendedRadius = 1.1f * s.radius;
    // 1.21 is 1.1 squared: a radius of 50 gives an extended radius of 55 and a square of 3025.
    collisionModel.extendedRadiusSqd = s.radius * (1.21f * s.radius);
}

void ENTITYcollisionable::SetCollisionPassive(int reg) {
    SetCollision(reg | COLL_PASSIVE);
    if (model) model->SetPassiveCollision();
}

// Only joins the world group; registering shapes is left to SetCollision. MakeMeNonCollidable
// undoes both.
void ENTITYcollisionable::MakeMeCollidable() {
    if (WorldEntities* w = EntityWorld()) w->WORLDAddToWorldGroup(id, "COLLISIONENTITIES");
}

void ENTITYcollisionable::MakeMeNonCollidable() {
    SetCollision(COLL_UNREGISTER);
    if (WorldEntities* w = EntityWorld()) w->WORLDRemoveFromWorldGroup(id, "COLLISIONENTITIES");
}

// The entity's id goes out with its rays and the model's id sits on its shapes, so both change
// together. SetModelCollisionID alone would leave them different.
void ENTITYcollisionable::SetCollisionFilter(unsigned short newId) {
    collisionId = newId;
    SetModelCollisionID(newId);
}

void ENTITYcollisionable::SetModelCollisionID(unsigned short newId) {
    if (model) model->SetCollisionID(newId);
}

bool ENTITYcollisionable::MyModelCollisionID(unsigned short& out) const {
    if (!model) return false;
    out = collisionId;
    return true;
}

// ---- virtuals -----------------------------------------------------------------

Vec3f ENTITYcollisionable::BasicCollision() {
    return Vec3f{0, 0, 0};
}

void ENTITYcollisionable::CollisionModelUpdate(MathLib::Matrix const& m) {
    if (model) model->UpdateCollisionInfo(m);
}

void ENTITYcollisionable::IncrementHealth(float h, int) {
    health += h;
}

void ENTITYcollisionable::DecrementHealth(float d, void const*) {
    health -= d;
    if (health < 0.0f) health = 0.0f;
}

void ENTITYcollisionable::EntityCollisionHandler(ENTITYcollisionable*, COLLISION_REC&, bool) {}

void ENTITYcollisionable::Run() {
    // Contacts are dropped even when there is no model or collision is off, so old records do not
    // outlive the frame.
    collisionModel.records.clear();
    if (!model || !(flagsA & ENTITY_COLLISION_ON)) return;
    // The entity matrix with its scale (the base render matrix, never a
    // kind's own: the player's draws its arms at the gun, but its shapes
    // stand in its own frame), moved by the step about to be taken.
    MathLib::Matrix m = Entity::GetRenderMatrix();
    m.row[3].x += displacement.x;
    m.row[3].z += displacement.z;
    CollisionModelUpdate(m);
    // DoFloorChecks sets this flag on landing, so a Run after it would wipe the result.
    flagsA &= ~ENTITY_COLLIDED;
    collisionStatus &= ~COLLSTAT_HIT_BY_ENTITY;
}

// ---- floor probes -------------------------------------------------------------

void ENTITYcollisionable::FreeProbes() {
    // There are two rays for each foot point, hence twice probeCount. Zeroing the pointer and
    // count afterwards lets this be called again.
    for (int i = 0; i < 2 * probeCount; ++i) FreeRay(probeRays[i]);
    delete[] probeRays;
    probeRays = nullptr;
    probeCount = 0;
}

void ENTITYcollisionable::ResizeProbes(int n) {
    if (n == probeCount) return;
    FreeProbes();
    if (n <= 0) return;
    probeCount = n;
    // The first n rays serve DoFloorChecks and the next n DoPostMoveFloorChecks, so with 2 feet
    // the latter uses rays 2 and 3.
    probeRays = new Collision::MRayObject*[2 * static_cast<size_t>(n)];
    for (int i = 0; i < 2 * n; ++i) probeRays[i] = GetRay();
}

namespace {
unsigned short FloorGroup(int status) {
    return (status & COLLSTAT_FLOOR_GROUP8) ? 0x19 : 0x11;
}
// Foot point i through the entity matrix (rotation and position, no scale).
Vec3f FootInWorld(const Entity& e, int i) {
    Vec3f foot{0, 0, 0};
    e.MyFootPoint(i, foot);
    return e.matrix.TransformPoint(foot);
}
} // namespace

bool ENTITYcollisionable::ProbeFloor(int ray, Vec3f const& from, Vec3f const& to, float& best, int* material) {
    Collision::MRayObjRec* hit = ::RayCast(from, to, FloorGroup(collisionStatus), collisionId, 0, probeRays[ray]);
    // Accepts a hit only if it is higher than the best so far and its normal is within about 49
    // degrees of upright, which rules out walls and steep slopes. Since best carries over between
    // calls, the highest floor under any foot wins; a rejected hit leaves best and material alone.
    if (!hit || hit->contact.point.y <= best || hit->contact.normal.y <= 0.65f) return false;
    best = hit->contact.point.y;
    if (material) *material = hit->contact.partId;
    return true;
}

void ENTITYcollisionable::DoFloorChecks() {
    if (!(physicsFlags & PHYS_GRAVITY)) return;
    const Vec3f P = Position(), D = displacement;
    collisionStatus &= ~COLLSTAT_ON_FLOOR;
    float best = -10000000.0f;
    ResizeProbes(NumFootPoint());
    bool found = false;
    for (int i = 0; i < probeCount; ++i) {
        Vec3f S = FootInWorld(*this, i) + Vec3f{D.x, 0, D.z};
        Vec3f E = S - Vec3f{0, 50, 0};
        // Stretches the probe over the vertical step, so a fast fall cannot pass through a floor
        // unseen. A foot at 10 with D.y -5 is probed from 10 to -45; with D.y 5, from 15 to -40.
        if (D.y < 0.0f)
            E.y += D.y;
        else
            S.y += D.y;
        found |= ProbeFloor(i, S, E, best, &floorMaterial);
    }
    // Compares the entity's origin, not the foot, with the floor. With P.y 2, D.y -5 and best 0,
    // the step would end at -3, so its vertical part becomes -2 and ends on the floor.
    if (found && P.y + D.y < best) {
        SetNoFRIAbsVelocity(Vec3f{D.x, best - P.y, D.z});
        collisionStatus |= COLLSTAT_ON_FLOOR;
        flagsA |= ENTITY_COLLIDED;
    }
}

void ENTITYcollisionable::DoPostMoveFloorChecks() {
    if (!(physicsFlags & PHYS_GRAVITY)) return;
    float best = -10000000.0f;
    ResizeProbes(NumFootPoint());
    bool found = false;
    for (int i = 0; i < probeCount; ++i) {
        Vec3f W = FootInWorld(*this, i);
        // The step is already in the matrix, so no displacement is added. Passing null keeps the
        // floorMaterial found by DoFloorChecks.
        found |= ProbeFloor(probeCount + i, W, W - Vec3f{0, 50, 0}, best, nullptr);
    }
    if (found && matrix.row[3].y < best) {
        matrix.row[3].y = best;
        collisionStatus |= COLLSTAT_ON_FLOOR;
    }
}

// ---- line tests ---------------------------------------------------------------

bool ENTITYcollisionable::LineTest(Vec3f const& a, Vec3f const& b, int mask) {
    // Both ends are raised by 10 so the line clears the ground at the two points. True means
    // nothing was hit.
    const Vec3f up{0, 10, 0};
    return ::RayCast(a + up, b + up, 9, collisionId, static_cast<unsigned int>(mask & 0xFFFF) + 0x10000u, nullptr) ==
           nullptr;
}

bool ENTITYcollisionable::LineOfSightToPosition(Vec3f const& p) {
    return LineTest(Position(), p, sightSurfaceMask);
}
bool ENTITYcollisionable::LineOfMovementToPosition(Vec3f const& p) {
    return LineTest(Position(), p, movementSurfaceMask);
}
bool ENTITYcollisionable::LineOfMovementFromPositionToPosition(Vec3f const& a, Vec3f const& b) {
    return LineTest(a, b, movementSurfaceMask);
}

// ---- pushes and trigger areas -------------------------------------------------

void ENTITYcollisionable::UpdateCollisionDisplacement(Vec3f const& push, Vec3f& total) const {
    const float p[3] = {push.x, push.y, push.z};
    float* t[3] = {&total.x, &total.y, &total.z};
    for (int c = 0; c < 3; ++c) {
        // Works axis by axis: opposing pushes add up, while pushes the same way keep the larger. A
        // total of 3 becomes 5 after a push of 5, not 8, so two contacts with one wall do not push
        // twice; a push of -2 makes it 1.
        if ((p[c] <= 0.0f && *t[c] >= 0.0f) || (p[c] >= 0.0f && *t[c] <= 0.0f))
            *t[c] += p[c];
        else if (std::fabs(p[c]) > std::fabs(*t[c]))
            *t[c] = p[c];
    }
}

bool ENTITYcollisionable::IAmInTriggerArea(const WorldMapInfoNode& node) {
    const float R = collisionModel.radius;
    const Vec3f pos = Position();
    const Vec3f d = node.position - pos;
    // Squared, to compare with squared distances: radii 30 and 20 give 2500.
    const float reach = (node.radius + R) * (node.radius + R);
    switch (node.shapeKind) {
    case WorldMapInfoNode::SHAPE_CIRCLE:
        // Height is ignored, so an entity far above or below the circle still counts as inside.
        return d.x * d.x + d.z * d.z <= reach;
    case WorldMapInfoNode::SHAPE_SPHERE:
        return d.x * d.x + d.y * d.y + d.z * d.z <= reach;
    case WorldMapInfoNode::SHAPE_VERTICAL: {
        Vec3f lowered = node.position - Vec3f{0, node.halfHeight, 0};
        float t;
        Vec3f hitPoint;
        return RaySphereIntersect(lowered, Vec3f{0, -1, 0}, pos, reach, t, hitPoint);
    }
    case WorldMapInfoNode::SHAPE_BOXES: {
        // Boxes are tested against the entity's own sphere; the node's radius plays no part, and
        // one overlapping box is enough.
        MathLib::BSphere s{pos, collisionModel.radiusSqd, R};
        for (const TriggerBoxRecord& b : node.boxes)
            if (b.box.Overlap(s)) return true;
        return false;
    }
    default:
        return false;
    }
}
