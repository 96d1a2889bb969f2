// The AI NPC: the body of every computer-controlled person that thinks with
// a brain. It keeps the NPC's flags and body state for the brain and the
// body state machine, reads its map options, initialises its voice and
// statistics once, keeps its height while lying down, and leaves the world
// undoing exactly what its initialisation did.
#pragma once

#include <string>
#include <vector>

#include "game/ai/Brain.h"
#include "game/ai/GenericNPC.h"
#include "game/ai/NPCTuning.h"

struct _NPCStat;
class ScriptCommandCallbackPlaySoundObject;
class NPCBoneModifier;
namespace KAV {
class ISndEmitter;
class ISndVoice;
class ISndResource;
} // namespace KAV
namespace Collision {
class MRayObject;
}

// The sound effects the NPCs load at their initialisation.
inline constexpr const char* kHandcuffsSound = "Sfx\\Weapons\\handcuffs-on.wav";
inline constexpr const char* kSnoreSound = "Sfx\\Strat-specific\\Enemy\\snoring.wav";
inline constexpr const char* kButtImpactSound = "Sfx\\Strat-specific\\Enemy\\butt-impact.wav";
inline constexpr const char* kPunchWhooshSound = "Sfx\\Strat-specific\\Enemy\\swoosh01.wav";
inline constexpr const char* kPunchHitSound = "Sfx\\Strat-specific\\Enemy\\punch01.wav";

// Every voice and sound file name the NPCs' initialisation loads, over all
// kind groups, sorted, each once.
std::vector<std::string> NPCVoiceFileNames();

// NPC flags (the NPC's own flag block).
enum NPCFlag : int {
    NPCF_HIT_FRONT = 0,
    NPCF_HIT_BACK = 1,
    NPCF_HIT_LEFT = 2,
    NPCF_HIT_RIGHT = 3,
    NPCF_HIT_RIGHT_LEG = 4,
    NPCF_HIT_RIGHT_ARM = 5,
    NPCF_HIT_LEFT_LEG = 6,
    NPCF_HIT_LEFT_ARM = 7,
    NPCF_HIT_TORSO = 8,
    NPCF_HIT_HEAD = 9,
    NPCF_HIT_SHOTGUN = 10,
    NPCF_HIT_SNIPER = 11,
    NPCF_KILLED_BY_BLAST = 12,
    NPCF_HIT_BUTT_STRIKE = 14,
    NPCF_HIT_TRANQUILLISER = 15,
    NPCF_HIT_BEANBAG = 16,
    NPCF_HIT_AMMO_KIND_4_7 = 17,
    NPCF_CROUCHING = 19,
    NPCF_RESTRAINED = 22,
    NPCF_LIES_FRONT = 24,
    NPCF_LIES_BACK = 25,
    NPCF_TRANQUILLISED = 27,
    NPCF_RESTRAIN_ORDER = 28,
    NPCF_COMPLY = 29,
    NPCF_HIT_THIS_FRAME = 30,
    NPCF_FLASHED = 31,
    NPCF_GASSED = 32,
    NPCF_ANIM_HELD = 33,
    NPCF_ANIM_OVERLAY_FIRE = 34,
    NPCF_ANIM_ROOT_MOTION = 35,
    NPCF_ANIM_TURN = 36,
    NPCF_ANIM_TURN_TO_TARGET = 37,
    NPCF_ANIM_TURN_AT_SPEED = 38,
    NPCF_ANIM_LOOP = 39,
    NPCF_ANIM_RESTART = 40,
    NPCF_ANIM_FACE_POINT = 41,
    NPCF_ANIM_TURN_SLOW = 43,
    NPCF_ANIM_HOLD = 44,
    NPCF_ANIM_FLAGS_DIRTY = 45,
    NPCF_ANIM_POINT_DRIFTS = 52,
    NPCF_STATE_CHANGED = 63,
    NPCF_SHOT_REPORTED = 64,
    NPCF_STARED_AT_REPORTED = 65,
    NPCF_HURT_REPORTED = 66,
    NPCF_SCRIPTED_SPEECH = 68,
    NPCF_DAMAGE_PENDING = 69,
    NPCF_SURRENDER_ENTERED = 70,
    NPCF_COMPLIANT_ENTERED = 72,
    NPCF_HEARD_BLAST = 73,
    NPCF_LEADER_DOWN_REPORTED = 74,  // a gang leader's death was reported
    NPCF_LEADER_TAKEN_REPORTED = 75, // a gang leader's handcuffing was reported
    NPCF_GRENADE_PENDING = 76,
    NPCF_NO_WOUNDED_GRENADE = 77,
    NPCF_GAS_MASK = 78,
    NPCF_DEATH_TWITCH = 79,
    NPCF_MEDAL_2 = 80,
    NPCF_MEDAL_0 = 81,
    NPCF_MEDAL_1 = 82,
    NPCF_MEDAL_3 = 83,
    NPCF_MORGUE_REMOVE = 84,
    NPCF_FEMALE = 85,
};

extern int gNumberOfEnemies;

// Time bonuses handed to the game (seconds).
extern float TAB_KILLED_ENEMY;
extern float TAB_RESTRAINED_ENEMY;
extern float TAB_RESTRAINED_FRIENDLY;
extern float TAB_KILLED_FRIENDLY;
extern float TAB_UNAUTHORISED_FORCE;

namespace Collision {
struct MRayObjRec;
}
// Finds a flat patch of level floor of the given half size under the
// matrix: the hit at its centre, or null.
Collision::MRayObjRec* RayCastWithCorners(MathLib::Matrix& m, MathLib::Vec2f const& size, unsigned short group,
                                          unsigned short ignoreId, unsigned int flags, Collision::MRayObject* ray);
extern int gNumberOfFriendlies;

// The body states (of the NPC body state machine) in which an NPC is out of
// action; the NPC, its brain and its gun all ask this one table.
inline bool BodyStateOutOfAction(int state) {
    switch (state) {
    case 0:
    case 1:
    case 4:
    case 5:
    case 7:
    case 8:
    case 10:
    case 11:
    case 12:
        return true;
    default:
        return false;
    }
}

class ENTITYVEXAAINPC : public ENTITYVEXAGenericNPC {
public:
    static constexpr int kNumEffects = 13;
    static constexpr int kNumMapOptions = 5;

    ENTITYVEXAAINPC();
    ~ENTITYVEXAAINPC() override;

    // ---- framework operations ----
    using Entity::GetBoneWorldTransform;
    bool GetBoneWorldTransform(int bone, MathLib::Matrix& out) override;
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void InitialiseEntityMembers() override;
    void RemoveMeFromWorld(bool fromOwnThread) override;
    bool ENTITYLoadModel(const char* modelName, const char* instanceName) override;
    void UpdatePosition() override;
    bool ScriptCommandCallback(ScriptCommandCallbackObject* command) override;
    void DeleteModelModifiers() override;
    bool IsRestrainable() override { return bodyState == 4 || bodyState == 10; }

    // ---- the slots this class adds ----
    virtual void MyInit();
    virtual bool IsFriendly() { return true; }
    virtual bool IsEnemy() { return false; }
    virtual bool IsTarget() { return false; }
    // The per-frame animation step; always 1.
    virtual int NPCPlayAnim();
    virtual void SetMyAnimationMap() {}
    // The hit handling the state machine runs first each step: health,
    // bleed-out and the hit of this frame turned into body state changes.
    virtual void CheckForHits();
    // Whether the NPC leads its gang (the enemy part answers).
    virtual bool IsGangLeader() { return false; }
    // The enemy part of an enemy NPC (itself), null for others.
    virtual ENTITYVEXAEnemyNPC* AsEnemy() { return nullptr; }
    virtual int GetIdleAnim() { return 0; }
    virtual int GetWalkAnim() { return injuredWalk ? 17 : 16; }
    virtual int GetRunAnim() { return 18; }
    virtual int GetBackWalkAnim() { return -1; }
    virtual int GetSidestepRightAnim() { return -1; }
    virtual int GetSidestepLeftAnim() { return -1; }
    virtual int GetTurnAnim() { return 0; }
    virtual int GetSurprisedAnim() { return 28; }
    virtual int GetFlashBangAnim();
    virtual int GetCSGasAnim();
    virtual int GetSnapDeathAnim();
    virtual int GetWoundedAnim();
    virtual int GetWoundedAndRestrainedAnim();
    virtual int GetDropToWoundedAnim();
    virtual int GetDeathAnim();
    // A point to face while the death row plays; false for rows that do
    // not turn (and for a hit with no ground direction).
    virtual bool SetDeathAnimRotation(int row, MathLib::Vec3f& out);
    static bool IsSnapDeathAnim(int row);
    // Sets one hit-side flag from the hit direction (front or back only
    // when forced); a direction with no ground part counts as the right.
    void SetInjuryQuadrantForBody(const MathLib::Vec3f& direction, int force);
    virtual int GetCompliantAnim() { return -1; }
    virtual int GetDropToCompliantAnim() { return -1; }
    virtual int GetReturnToNonCompliantAnim() { return -1; }
    virtual int GetRestrainedAnim() { return -1; }
    virtual int GetDropToRestrainedAnim() { return -1; }
    virtual int GetShotAnim() { return -1; }
    virtual int GetFireAnim() { return -1; }
    virtual int GetAimAnim() { return -1; }
    virtual int GetReloadAnim() { return -1; }
    virtual bool ChalkOutline() { return true; }
    virtual bool BloodPool() { return true; }
    // The default AI state for a drop to AI with -1, asked only of enemies
    // and civilians (their parts answer it); -1: none.
    virtual int GetDefaultAIState() { return -1; }
    // The enemy's alert-by-sight and alert-by-sound effects (null: none).
    virtual const effect* AlertBySightEffect() { return nullptr; }
    virtual const effect* AlertBySoundEffect() { return nullptr; }
    // What the combat instructions ask of the enemy part (its gun, its
    // overlay fire and its punch sounds); the enemy classes answer them.
    virtual bool IsClipEmpty() { return false; }
    virtual int OverlayFireState() { return 0; }
    virtual void PlayPunchSwoosh() {}
    virtual void PlayPunchHit() {}
    // A scripted grenade throw: the choice and the strength.
    virtual void SetGrenadeThrow(int, int) {}
    // Records a heard sound for the brain: true when it was not recorded.
    virtual bool UpdateAudioStatus(int code, MathLib::Vec3f position);
    // What the reactions and the hit handling ask of the enemy and civilian
    // parts (their classes answer them): the never-comply option, the
    // intimidation by a shouter and its growth, the armour flag, the wounded
    // attack timer, and the civilian's ignore-orders option.
    virtual bool EnemyNeverComplies() { return false; }
    virtual bool IsIntimidated(int) { return false; }
    virtual void IncrementIntimidationValue(float) {}
    virtual bool WearsArmour() { return false; }
    virtual void SetWoundedAttackTimerDuration(float) {}
    virtual bool IgnoresOrders() { return false; }

    // ---- world messages (reactions) ----
    void PollWorldMessage() override;
    bool ProcessCovertFire();
    bool ProcessAssaultFire();
    bool ProcessOpenDoor();
    bool ProcessDoorBreached();
    bool ProcessDoorKicked();
    bool ProcessHeExplosion();
    bool ProcessFlash();
    bool ProcessYell();
    bool ProcessGrunt();
    bool ProcessComplyMessage();
    bool ProcessGrenadeBounce();
    bool ProcessLightOut();
    bool ProcessGlassBroke();
    bool ProcessRestrainMessage();
    // 1 when the NPC obeys a compliance order shouted by the entity, else 0.
    int CheckForComply(int shouterId);
    // Whether a CS gas cloud surrounds the NPC's head.
    bool CheckForCSGas();

    // ---- hits and damage ----
    void EntityCollisionHandler(ENTITYcollisionable* other, COLLISION_REC& record, bool) override;
    // Only stores the damage as pending; the next projectile record applies it.
    void DecrementHealth(float damage, void const*) override;
    void MedalCounter(int kind);
    void UnauthorizedForce();
    // Body states 0, 1, 4, 5, 7, 8, 10, 11 and 12.
    bool IsOutOfAction() const;

    // ---- used by the brain and the other NPC code ----
    // MyInit has run.
    bool IsInitialised() const { return initialised != 0; }
    // 1 while no body state change waits; else takes the change (fresh
    // animation request) and returns 0 so the caller runs the entry actions.
    int IsNPCStateInitialized();
    // Body state changes (the body state machine acts on them).
    void ChangeBodyState(int state);
    // The per-frame body step: 0 without an AI controller, else 1.
    int NPCStateMachine();
    // Sets the anim flags of the current movement kind (only sets).
    void SetAnimFlags();
    // 0 while the twitch overlay runs; else ends it and returns 1.
    int OverlayDeathTwitch();
    // The NPC has left the world (its body state step stops there).
    bool IsRemoved() const { return aiRemoved; }
    // Makes the map script the running one: false when the map has none.
    bool StartMapScript(int script);
    bool EmitterFinishedPlayingScriptedSound();
    void PlayEmitterSound(KAV::ISndResource* sound);
    void PlayScriptedSound(ScriptCommandCallbackPlaySoundObject* command);
    void WoundedMoanOrSnore();
    bool FlagScriptEventInitHandler(int event, int parameter) override;
    void FlagScriptEventTerminateHandler() override;
    // Hands a command to the sentient base class, unless it would wait
    // where it cannot (outside a behaviour thread).
    bool SentientCommand(ScriptCommandCallbackObject* command);
    // The NPC's statistics record, kept by the current controller.
    _NPCStat* MyStat() const;

    float TimeSinceLastUpdate() const;
    void MakeMeRestrainable();
    // Takes the NPC's capsule out of the entity collisions (still seen by
    // rays) and puts it back.
    void TurnOffMyCollisionWithEntities();
    void TurnOnMyCollisionWithEntities();
    bool IsBloodOn() const;
    bool IsOffCamera() const;
    static int FindString(const char* text, const char* part);

    // ---- members ----
    FlagAgent flags;
    float pendingDamage = 0.0f;
    MathLib::Vec3f hitDirection{0, 0, 0};
    int initialised = 0;
    Brain* brain = nullptr;
    effect mapEffects[kNumEffects]; // {priority, event or script index}
    int grenadeEvasion = 0;
    int silent = 0;
    int unrestrainable = 0;
    int injuredWalk = 0;
    int fallsOnBack = 0;
    int npcGroup = 3;
    int npcKind = 0;
    ENTITYVEXAEnemyNPC* hostEnemy = nullptr;
    ENTITYVEXACivilian* hostCivilian = nullptr;
    int bodyState = 15;
    int currentMovement = 1;
    int requestedMovement = 1;
    MathLib::Vec3f animationTargetPoint{0, 0, 0};
    int aware = 0;
    BrainTimer surrenderDelayTimer{-10000.0f, 0.1f};
    BrainTimer removalTimer{-10000.0f, 5.0f};
    BrainTimer bleedOutTimer{-10000.0f, 1.0f};
    int animationStatus = 0;
    int animation = 0;
    float animationTurnSpeed = 0.0f;
    MathLib::Vec3f animationPointDrift{0, 0, 0};
    MathLib::Vec3f animationPointVelocity{0, 0, 0};
    int scriptedAnimation = 0;
    BrainTimer lieStillTimer{-10000.0f, 6.0f};
    BrainTimer fallTimer{-10000.0f, 1.0f};
    int deathJoltCount = 0;
    int headHits = 0;
    int audioStatus = 0;
    BrainTimer vocalTimer{-10000.0f, 2.0f};
    int lastVocalType = 0;
    BrainTimer moanTimer{-10000.0f, 1.0f};
    int restrainer = -1;
    // The entity that sent the restrain message. The message's own id, kept
    // in `restrainer`, is -1 from the players and the agents, so this is
    // what tells which player made an arrest.
    int restrainSender = -1;
    int lastAttacker = -1;
    int woundingAttacker = -1;
    BrainTimer unauthorisedForceTimer{-10000.0f, 3.0f};
    MathLib::Vec3f lastPosition{0, 0, 0};
    int plummetCount = 0;
    float lastUpdateTime = 0.0f;
    int doorToKick = -1; // an entity id: a removed door leaves nothing dangling
    // The enemy's shot-at record (when a shot was last wanted and where the
    // target shot from) and its stare timer.
    float shotAtTime = -1000.0f;
    MathLib::Vec3f shotFromPosition{0, 0, 0};
    // The enemy's heard record (written by its audio status; the searches
    // follow the newer of the two records).
    float heardTime = -1000.0f;
    MathLib::Vec3f heardPosition{0, 0, 0};
    BrainTimer stareTimer{-10000.0f, 1.0f};
    BrainTimer kickTimer{-10000.0f, 1.0f};
    int chalkOutlineEntity = -1;
    int bloodPoolEntity = -1;
    BrainTimer bloodTrailTimer{-10000.0f, 1.0f};
    Collision::MRayObject* ray = nullptr;
    KAV::ISndEmitter* voiceEmitter = nullptr;
    KAV::ISndVoice* scriptedVoice = nullptr;
    bool scriptedSoundLoaded = false;
    int flagScriptParameter = 0;
    NPCBoneModifier* boneModifier = nullptr;

private:
    // The body steps of the dead and restrained states.
    void RemovalCheck(bool woundedPool);
    // The enemy's own steps of the wounded and compliant states.
    void WoundedAttackCheck(ENTITYVEXAEnemyNPC* enemy);
    void CompliantDrawCheck(ENTITYVEXAEnemyNPC* enemy);
    bool NearestPlayerBehind() const;
    void DeadBloodPool();
    void ClearAwayBody();

    // The fall check has its first position.
    bool fallSeeded = false;
    // The AI part of the removal ran (it runs once).
    bool aiRemoved = false;
    // MyInit counted the NPC among the enemies (else the friendly NPCs).
    bool countedAsEnemy = false;
};
