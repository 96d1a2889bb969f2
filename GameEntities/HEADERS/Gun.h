// The gun of an NPC or a team agent: spawned by its holder as a child held
// in the right hand, it loads the model and sounds of its weapon type (with
// a "FirePos" point at the muzzle) and fires on MSG_TRIGGER along the
// message's direction: a bullet from the muzzle, the weapon's shot sound
// (one sound, one of three, or a burst loop with its tail), a one-frame
// muzzle flash, and barrel heat that smokes from the muzzle. A gun its
// holder drops falls to the floor, lands 9 above its holder's feet and
// rattles once. A shot also casts one ray whose hit is reported on the "ai"
// channel.
//
// A strat: state 0 `Init`, state 1 `MainLoop` (the shots, the holder's stop
// flag, hiding and showing, leaving with the holder) and state 2
// `EmitBarrelSmoke`, run every frame in a trigger thread of its own (before
// the main state, as the behaviour model runs triggers first). A spawned gun
// depends on its holder, so the holder is deleted only once its gun has left.
#pragma once

#include "Components/EntityLibs/EntityFactory.h"
#include "Components/EntityLibs/Sentient.h"

namespace KAV {
class ISndResource;
}

// The dropped gun's rattles, loaded again by every gun's spawn.
extern KAV::ISndResource* gGunFloorRattle1;
extern KAV::ISndResource* gGunFloorRattle2;

class Gun : public ENTITYsentient_basic {
public:
    // The holder's muzzle request and its answer; the fire modes.
    enum : int {
        MSG_GUN_FIREPOS_REQUEST = 0x1900400,
        MSG_GUN_FIREPOS_REPLY = 0x1910400,
        MSG_GUN_MODE_0 = 0x1920400,
        MSG_TRIGGER = 0x160004,
        MSG_HIDE = 0x1a0004,
        MSG_SHOW = 0x1b0004,
    };
    // The states.
    enum : int { STATE_INIT = 0, STATE_MAIN_LOOP = 1, STATE_EMIT_BARREL_SMOKE = 2 };
    // How far a shot's ray reaches.
    static constexpr float kRange = 4000.0f;
    // The holder's point a held gun is carried at.
    static constexpr const char* kHoldBoneName = "gundummy";

    // INT weapon type, INT firer kind after the placement. Takes the
    // holder's friendly side and stencil shadow, and runs in cutscenes.
    void FromSpawn(int parentId, SpawnData* block) override;
    using ENTITYsentient_basic::FromSpawn;
    // The entity's record, then one raw block, read (bounded by the
    // record: a size past its end reads as none) and ignored; runs in
    // cutscenes.
    void FromMap(PersistData* record, int mapIndex) override;
    // The base's; a gun whose holder is not on the friendly side stops in
    // cutscenes with it.
    void InitialiseEntityMembers() override;
    // Hides the flare (a shot shows it for its frame), carries a held gun
    // at its holder's point, reads the holder's requests, then the strat.
    void Run() override;
    // The muzzle request and the fire modes, each read until none is left.
    void ProcessMyMessages() override;
    void Despatch(int state, bool isTrigger) override;
    // The gun's own trigger path: its layout tests no trigger, but its
    // smoke thread runs on a trigger of frames, so the gun tests its
    // triggers by the strats' table.
    void TriggerChecks(Trigger* t) override;

    // The states. Init: the flare, the gun's mark 0x800000, a spawned gun's
    // dependency on its holder, the weapon's model and sounds, the smoke
    // trigger.
    int Init();
    // One frame: the burst's tail, one shot on MSG_TRIGGER, the holder's
    // stop flag, MSG_HIDE and MSG_SHOW, and leaving once the holder is gone.
    int MainLoop();
    // A dropped gun's fall and landing; the flare at the muzzle.
    void UpdatePosition() override;
    void RemoveMeFromWorld(bool fromOwnBehaviour) override;
    // Bone 0: the gun's rotation at its muzzle ("FirePos"); any other bone:
    // the gun's own matrix. Always true.
    bool GetBoneWorldTransform(int bone, MathLib::Matrix& out) override;
    using Entity::GetBoneWorldTransform;

    // The model file of a weapon type (a type without its own: the pistol).
    static const char* ModelForWeapon(int weaponType);
    // The muzzle in world space: the "FirePos" bone, else the gun's place.
    MathLib::Vec3f Muzzle();
    // Casts one shot from the muzzle along the direction (any length; a
    // zero direction fires along the gun's facing), or with aimPoint set
    // towards the world point given as the direction: the trigger message's
    // id word, handed on as the bullet's aim-point flag. True on a hit.
    bool Fire(const MathLib::Vec3f& direction, int aimPoint = 0);
    // The bullet kind of a fire mode: 9, 12 (non-lethal) or 14.
    static int BulletKindForMode(int mode);
    // The weapon table's model, sounds and sound mode of a weapon type: the
    // rows tested in order, a later match replacing an earlier one.
    struct WeaponSounds {
        const char* model;
        const char* sounds[3]; // shot sounds; for sound mode 2: loop, tail
        int soundMode;
    };
    static WeaponSounds SoundsForWeapon(int weaponType);
    // The shot's sound by the sound mode (the loop only when the last shot
    // is more than 0.15 s old; the last shot time is set either way).
    void PlayShotSound();
    // The heat of a shot, then the flash shown for this frame.
    void MakeFlare();
    // The barrel smoke of one frame (state 2, in its trigger thread): the
    // heat clamped to 1, then a puff on about six frames in ten, each
    // cooling the barrel by the frame time.
    int EmitBarrelSmoke();

    int weaponType = 30;
    int holdFlags = 6;
    // Non-zero once the NPC has dropped the gun: it fires no more.
    int dropped = 0;
    int shotsFired = 0;
    int fireMode = 0; // 0, 1 or 2, set by the mode messages
    MathLib::Vec3f lastDirection{0, 0, 0}; // of the last MSG_TRIGGER
    int lastHitEntity = -1;
    int soundMode = 0;
    KAV::ISndResource* shotSounds[3] = {nullptr, nullptr, nullptr};
    KAV::ISndResource* loopSound = nullptr;
    KAV::ISndResource* tailSound = nullptr;
    // The burst's loop was started and not yet stopped: a stopped voice
    // still counts as playing while it fades out, and the tail plays once.
    bool loopRunning = false;
    float lastShotTime = 0.0f;
    float heat = 0.0f;
    int landed = 0;
    float lastUpdateTime = 0.0f;
    float lastHeight = 0.0f;
    float fallSpeed = 0.0f;
    int flareId = -1;
    int smokePuffs = 0;   // for the tests
    int rattles = 0;      // for the tests
    bool flareWarned = false;
};

extern EntityFactoryOf<Gun> GunFactoryBase;
