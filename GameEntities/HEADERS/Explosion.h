// The blasts: the ordinary explosion, the door-breaching charge's shaped
// charge and the electromagnetic pulse. Each announces itself by a world
// event on the frame's message board; the static queries read the board, so
// a blast is seen only during the frame in which it was registered.
#pragma once

#include "Components/EntityLibs/EntityFactory.h"
#include "Components/EntityLibs/Sentient.h"
#include "Components/MathLib/MathLib"

class ENTITYcollisionable;
namespace KAV {
class ISndResource;
}

// The world events of the blasts (category 0x200).
// EVT_EXPLOSION's supplement: FLOAT radius, INT instigator id, BOOL blows
// doors open. EVT_EMP's: FLOAT current radius. The shaped charge posts
// PlayerEvents::EVT_SHAPED_CHARGE, without a supplement.
constexpr int EVT_EXPLOSION = 0x1e0200;
constexpr int EVT_EMP = 0x1f0200;

// Waits `seconds` of world time the strat way: the frame steps add up from
// 0, a frame is slept only while more than one step of the wait remains, so
// the wait ends in the frame that reaches it. A forced state ends it at
// once: false with the state in `forced`.
bool BlastWait(BEHAVIOURMODEL& strat, float seconds, int& forced);

// The ordinary blast: shake, the explosion event (unless harmless), the
// fittings in its box broken, the blast sound by type, a light flash, two
// fireball bursts and four batches of debris; five seconds later it goes.
class Explosion : public ENTITYsentient {
public:
    static constexpr float kShakeRadius = 5000.0f;
    static constexpr float kShakeAmplitude = 0.3f;
    static constexpr float kShakeSeconds = 2.0f;
    static constexpr float kLifeSeconds = 5.0f;
    static constexpr int kDebrisBatches = 4;

    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void Despatch(int state, bool isTrigger) override;

    int Type = 0;
    float Scale = 1.0f;
    int Harmless = 0;
    float Radius = 0.0f;
    int InstigatorId = -1;
    unsigned int BlowsDoorsOpen = 0;
    KAV::ISndResource* Sound = nullptr;
    // The fragments handed to the debris manager (the trace reports them).
    int fragments = 0;

    // The sound of a type: null for 0 and for types outside 1 to 5; type 2
    // picks one of the two mine blasts with `draw` (0 the first).
    static const char* SoundName(int type, int draw);

    // True when an explosion event of this frame reaches the entity: its
    // position closer to the blast than the event's radius × scale and
    // nothing between the centre of its bounds and the blast. On true the
    // outputs that are not null get the centre, instigator and door flag.
    static bool IsInside(ENTITYcollisionable* entity, float scale, MathLib::Vec3f* position, int* instigatorId,
                         bool* blowsDoorsOpen);
    // True when the board of this frame holds an explosion event.
    static bool Anywhere();

    int Init();
    int DoLight();
    int DoFlare();
    int DoDebris();

private:
    int forced = -1;
};

// The blast of a door-breaching charge: the shaped-charge event twice, the
// shake, a flash and one fireball; no sound, debris or broken fittings.
class ShapedChargeExplosion : public ENTITYsentient {
public:
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void Despatch(int state, bool isTrigger) override;
    // Kept as read; nothing uses them.
    float values[2] = {0.0f, 0.0f};
    int Init();

private:
    int forced = -1;
};

// The electromagnetic pulse: a sphere growing at 800 units a second that
// posts its radius every frame of growth, then breaks the fittings in its
// box and goes once its sound has ended.
class EmpExplosion : public ENTITYsentient {
public:
    static constexpr float kGrowth = 800.0f;   // units a second
    static constexpr float kModelScale = 0.8f; // of the current radius
    static constexpr float kBelow = 100.0f;    // the height window of IsInside
    static constexpr float kAbove = 400.0f;

    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void Despatch(int state, bool isTrigger) override;
    float MaxRadius = 0.0f;
    KAV::ISndResource* Sound = nullptr;
    // The last radius posted (the trace's "pulse end").
    float lastRadius = 0.0f;
    int Init();
    int MainLoop();

    // True when a pulse event of this frame reaches the entity: horizontally
    // within the radius, and between 100 below and 400 above the centre (both
    // bounds excluded). No line of sight.
    static bool IsInside(Entity* entity);
};

extern EntityFactoryOf<Explosion> ExplosionFactoryBase;
extern EntityFactoryOf<ShapedChargeExplosion> ShapedChargeExplosionFactoryBase;
extern EntityFactoryOf<EmpExplosion> EmpExplosionFactoryBase;
