// The chemical light stick: thrown by the player (it flies under its own
// gravity and air friction, bounces off surfaces losing speed and comes to
// rest on a floor) or dropped by a team agent in a cleared room (it stays
// where it was put). Message 0x6f0080 removes it.
#pragma once

#include "Components/EntityLibs/EntityFactory.h"
#include "GameEntities/HEADERS/Projectile.h"

class Glowstick : public ENTITYVEXAProjectile {
public:
    static constexpr const char* kModel = "fx\\glowstick.AMF";
    static constexpr int MSG_GLOWSTICK_RETIRE = 0x6f0080;

    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    using ENTITYVEXAProjectile::FromSpawn;
    void InitialiseEntityMembers() override;
    void UpdatePosition() override;
    void EntityCollisionHandler(ENTITYcollisionable* other, COLLISION_REC& rec, bool first) override;
    void Despatch(int state, bool isTrigger) override;

    // One frame of flight: friction, then gravity, on the velocity.
    static MathLib::Vec3f FlightStep(MathLib::Vec3f velocity, float dt);
    // A bounce: mirrored about the normal and scaled by 0.4.
    static MathLib::Vec3f Bounce(MathLib::Vec3f velocity, MathLib::Vec3f normal);

    int Init();
    int MainLoop();

    // After the projectile's three values, the stick's own.
    int thrown = 0;
    MathLib::Vec3f startVelocity{0, 0, 0};
    MathLib::Vec3f velocity{0, 0, 0};
    unsigned char resting = 0;
};

extern float GLOWSTICK_FRICTION;
extern float GLOWSTICK_GRAVITY;
extern EntityFactoryOf<Glowstick> GlowstickFactoryBase;
