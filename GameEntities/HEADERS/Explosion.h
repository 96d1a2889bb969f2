// Explosions of this frame (least form): a blast registers its centre,
// reach and owner; an entity asks whether one reaches it.
#pragma once

#include <vector>

#include "Components/EntityLibs/EntityFactory.h"
#include "Components/EntityLibs/Sentient.h"
#include "Components/MathLib/MathLib"

class ENTITYcollisionable;

// The world event an explosion posts: FLOAT radius, INT instigator id, BOOL
// blows doors open.
constexpr int EVT_EXPLOSION = 0x1e0200;

// The explosion entity (least form): spawned with its six values, it
// registers its blast and posts the explosion event for one frame (nothing
// when harmless), says so on the "mission" trace and removes itself.
class Explosion : public ENTITYsentient {
public:
    void FromSpawn(int parentId, SpawnData* block) override;
    void Despatch(int state, bool isTrigger) override;
    int Type = 0;
    float Scale = 1.0f;
    int Harmless = 0;
    float Radius = 0.0f;
    int InstigatorId = -1;
    unsigned int BlowsDoorsOpen = 0;
    // Forgets the first blast registered at the position by the owner.
    static void Forget(const MathLib::Vec3f& position, int ownerId);

private:
    int Init();
    int Done();
    bool registered = false;
    // Where the blast was registered: the entity may have moved (fallen)
    // by the frame it forgets it.
    MathLib::Vec3f registeredAt{0.0f, 0.0f, 0.0f};

public:
    struct Blast {
        MathLib::Vec3f position;
        float radius;
        int ownerId;
        bool flag; // the blast's flag (a blast strong enough to blow doors open)
    };
    // Registers a blast for this frame.
    static void Register(const MathLib::Vec3f& position, float radius, int ownerId, bool flag = false);
    // Forgets every blast (the frame's end, a level change).
    static void ClearAll();
    // True when a blast reaches the entity (its position within the blast's
    // radius × scale): the first such blast's position, owner id and flag.
    static bool IsInside(ENTITYcollisionable* entity, float scale, MathLib::Vec3f* position, int* ownerId,
                         bool* flag);
    static const std::vector<Blast>& Blasts();
    // True when an explosion was registered this frame.
    static bool Anywhere();
};

extern EntityFactoryOf<Explosion> ExplosionFactoryBase;
