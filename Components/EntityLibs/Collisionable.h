// The collision layer of the entity tree: registers the model's shapes with
// the collision manager and keeps them placed, receives the contacts the
// world collision update queues, probes the floor under the foot points,
// carries health and damage, and answers sight and movement ray questions.
#pragma once

#include <list>

#include "Components/EntityLibs/PhysicsModel.h"

namespace Collision {
class MRayObject;
struct MColObjRec;
} // namespace Collision

// One contact queued for an entity by the world collision update.
struct COLLISION_REC {
    int otherId;            // -1 for world geometry
    int ownContactNumber;   // receiving side's contact number
    int otherContactNumber; // other side's contact number
    int otherKind;          // 1 entity, 0 world geometry
    unsigned short surfaceBits;
    MathLib::Vec3f push; // displacement the contact asks of the receiver
    MathLib::Vec3f contactPoint;
    MathLib::Vec3f contactNormal;
    MathLib::Vec3f zero;
    Collision::MColObjRec* partner; // valid for the current frame only
};

class COLLISIONMODEL {
public:
    COLLISIONMODEL();
    float radiusSqd;
    float radius;
    float extendedRadius;
    float extendedRadiusSqd;
    std::list<COLLISION_REC> records; // newest first
};

// Collision status bits.
enum : int {
    COLLSTAT_NO_RESPONSE = 0x1,
    COLLSTAT_HIT_BY_ENTITY = 0x2,
    COLLSTAT_ON_FLOOR = 0x4,
    COLLSTAT_STRUCK = 0x8,
    COLLSTAT_STRIKABLE = 0x10,
    COLLSTAT_HUMANOID = 0x20,
    COLLSTAT_FLOOR_GROUP8 = 0x40,
};

// Entity flag bits of this layer (first flag word).
enum : unsigned int {
    ENTITY_PASSIVE_COLLISION = 0x200,
    ENTITY_IGNORED_BY_HUMANOID = 0x4000000,
    ENTITY_COLLISIONABLE = 0x8000000,
};

class ENTITYcollisionable : public PHYSICSMODEL {
public:
    enum COLLISIONREGISTRY {
        COLL_STREE = 0x1,
        COLL_BTREE = 0x2,
        COLL_FOURTH = 0x4,
        COLL_CAPSULES = 0x8,
        COLL_UNREGISTER = 0x20,
        COLL_PASSIVE = 0x40,
    };

    ENTITYcollisionable();
    ~ENTITYcollisionable() override;
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void InitialiseEntityMembers() override;
    void RemoveMeFromWorld(bool fromOwnBehaviour) override;
    void Run() override;
    bool IAmInTriggerArea(const WorldMapInfoNode& node) override;
    void DoFloorChecks() override;
    void DoPostMoveFloorChecks() override;

    // Appended virtuals, in their fixed order.
    virtual MathLib::Vec3f BasicCollision();
    virtual void CollisionModelUpdate(MathLib::Matrix const& m);
    virtual void IncrementHealth(float h, int);
    virtual void DecrementHealth(float d, void const*);
    virtual void EntityCollisionHandler(ENTITYcollisionable*, COLLISION_REC&, bool);

    void SetCollision(int reg, unsigned short = 0);
    void SetCollisionPassive(int reg);
    void MakeMeCollidable();
    void MakeMeNonCollidable();
    void SetCollisionFilter(unsigned short id);
    void SetModelCollisionID(unsigned short id);
    bool MyModelCollisionID(unsigned short& out) const;

    void SetHealth(float h) { health = h; }
    float MyHealth() const { return health; }
    void SetDamage(float d) { damage = d; }
    float MyDamage() const { return damage; }
    bool IsOnFloor() const { return collisionStatus & COLLSTAT_ON_FLOOR; }
    int GetFloorMaterial() const { return floorMaterial; }
    int MyCollStatus() const { return collisionStatus; }

    bool LineOfSightToPosition(MathLib::Vec3f const& p);
    bool LineOfMovementToPosition(MathLib::Vec3f const& p);
    bool LineOfMovementFromPositionToPosition(MathLib::Vec3f const& a, MathLib::Vec3f const& b);
    void UpdateCollisionDisplacement(MathLib::Vec3f const& push, MathLib::Vec3f& total) const;

    int collisionStatus;
    unsigned short collisionId;
    int movementSurfaceMask;
    int sightSurfaceMask;
    float health;
    float damage;
    int floorMaterial;
    Collision::MRayObject** probeRays;
    int probeCount;
    COLLISIONMODEL collisionModel;

private:
    void ResizeProbes(int n);
    void FreeProbes();
    bool ProbeFloor(int ray, MathLib::Vec3f const& from, MathLib::Vec3f const& to, float& best, int* material);
    bool LineTest(MathLib::Vec3f const& a, MathLib::Vec3f const& b, int mask);
};
