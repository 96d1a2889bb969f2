// A thrown grenade: read from its thrower's spawn block, it flies from its
// launch velocity under its own friction and gravity, bounces off what its
// frame's movement ray meets (the first bounce registers the grenade-bounce
// event the NPCs and the squad react to) and comes to rest on a floor. The
// "ai" channel reports the throw (where from, at what velocity), the top of
// its first flight, the first bounce and the rest. When
// its fuse runs out it reports on the "ai" channel, registers the
// flash-bang event when it is one, and leaves the world. Its blast and other
// effects are not made yet.
#pragma once

#include "Components/EntityLibs/Entity.h"
#include "Components/EntityLibs/EntityFactory.h"

class BulletGrenade : public Entity {
public:
    // Units per second squared (the tweakables' defaults): the share of its
    // velocity friction takes a second, and gravity (downward).
    static constexpr float GRENADE_FRICTION = 0.5f;
    static constexpr float GRENADE_GRAVITY = -1000.0f;
    // A bounce keeps this share of the reflected velocity; a grenade moving
    // less than kStopSpeed units in the frame against a surface facing up
    // comes to rest.
    static constexpr float kBounceKeep = 0.4f;
    static constexpr float kStopSpeed = 5.0f;
    // How far off a surface met the grenade is put.
    static constexpr float kSurfaceGap = 0.05f;
    // The movement ray's surface mask: walls (0x4000) and floors (0x100).
    static constexpr unsigned int kRaySurfaceMask = 0x4000 | 0x100;
    // Registered where a flash-bang (type 4) goes off; sender and id the
    // grenade's own id, no packet.
    static constexpr int EVT_FLASHBANG = 0x200200;

    void FromSpawn(int parentId, SpawnData* block) override;
    void Run() override;
    // One frame's flight of dt seconds: friction, gravity, the movement ray
    // and the bounce or rest where it meets a surface.
    using Entity::UpdatePosition;
    void UpdatePosition(float dt);
    // The collision handler's answer to a surface of normal n met at `at`
    // in a frame of dt seconds: a rest when the frame's movement (`speed` x
    // dt) is below kStopSpeed and n faces up, else a bounce (the first one
    // registers the bounce event).
    void Bounce(const MathLib::Vec3f& at, MathLib::Vec3f n, float speed, float dt);

    int firer = -1;
    int grenadeType = 0;
    MathLib::Vec3f velocity{0, 0, 0};
    float fuse = 3.0f;
    float tickDelay = 0.0f;
    bool flagA = false;
    int value = -1;
    // The block's last BOOL: thrown by an NPC (an enemy ignores the flash
    // of its own side's grenades).
    bool thrownByNPC = true;
    bool exploded = false;
    bool stopped = false;
    bool bounced = false;
    // The top of the first flight has been reported.
    bool topReported = false;
};

extern EntityFactoryOf<BulletGrenade> BulletGrenadeFactory;
