// Entities that only put collision shapes into the world: the swelling
// sphere of a smoke or CS-gas cloud, which rays find under its surface id,
// and the invisible solid block a level switches on and off.
#pragma once

#include "Components/EntityLibs/EntityFactory.h"
#include "Components/EntityLibs/Sentient.h"
#include "Components/MathLib/MathLib"

namespace Collision {
class MColObject;
}

class SphereCollisionable : public ENTITYsentient {
public:
    static constexpr unsigned int kSmoke = 20;
    static constexpr unsigned int kCSGas = 27;
    // The I-am bit of the sphere object, the group its rays look in.
    static constexpr unsigned short kGroup = 8;

    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void InitialiseEntityMembers() override;
    void RemoveMeFromWorld(bool fromOwnThread) override;
    void Despatch(int state, bool isTrigger) override;

    int SurfaceId = 0;
    int SurfaceBits = 0;
    int CollideBits = 0;
    float MaxRadius = 0.0f;
    float Duration = 0.0f;
    float BaseFactor = 0.0f;
    float SwellFactor = 0.0f;
    Collision::MColObject* collisionObject = nullptr;

    int Init();
    int WaitAroundDoingNothing();

    // The radius factor at `elapsed` seconds of a cloud of that life:
    // (base + swell × sin(pi × e / duration)) × max radius, at least 1.
    static float RadiusFactor(float elapsed, float duration, float base, float swell, float maxRadius);
    // A sphere object in the world's collision manager: one node of radius
    // 1 at the matrix's origin carrying the surface id and bits, I-am bits 8,
    // on the active list. The caller deletes it through the manager.
    static Collision::MColObject* NewSphereObject(const MathLib::Matrix& matrix, int ownerId, int surfaceId,
                                                  int surfaceBits, int collideBits);
    // True when the first thing a ray from start to end meets (group 8, the
    // flags' low 16 bits as surface mask) is a shape of the wanted surface id.
    static bool IsBlocking(MathLib::Vec3f const& start, MathLib::Vec3f const& end, int ignoreId, unsigned int flags,
                           unsigned int wantedSurfaceId);
};

// An invisible solid box of the level: solid while the entity is active,
// without collision while it is not.
class SolidCollisionBlock : public ENTITYsentient {
public:
    static constexpr const char* kModel = "COLLISIONBOXES\\BOX01.AMF";
    void Despatch(int state, bool isTrigger) override;
    int Init();
    int MainLoop();
    int Deactivated();
};

extern EntityFactoryOf<SphereCollisionable> SphereCollisionableFactoryBase;
extern EntityFactoryOf<SolidCollisionBlock> SolidCollisionBlockFactoryBase;
