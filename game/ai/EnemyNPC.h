// The armed, hostile AI NPC: the action map chosen by its gun and its
// awareness, its gun entity and the firing logic (bursts, sprays, overlay
// fire), grenades, punches, armour, the gang-leader role, the intimidation
// value and comply timing the player's comply controls read, the answer to
// the agents' state question, and the door kick.
#pragma once

#include "game/ai/AINPC.h"

constexpr int MSG_ENEMY_STATE_REQUEST = 0x2580400;
constexpr int MSG_ENEMY_STATE_REPLY = 0x2590400;
constexpr int EVT_ENEMY_FIRE = 0x150200;

// The enemy's flags beside the AI NPC's.
enum EnemyFlag : int {
    NPCF_STANDING = 18,
    NPCF_PEEK_LEFT = 20,
    NPCF_PEEK_RIGHT = 21,
    NPCF_WANTS_TO_FIRE = 46,
    NPCF_SHOT_DUE = 47,
    NPCF_SINGLE_SHOT = 48,
    NPCF_AUTOMATIC = 49,
    NPCF_FIRE_AT_POINT = 50,
    NPCF_FIRE_AT_POINT_SCATTERED = 51,
    NPCF_SPRAY = 55,
    NPCF_DEATH_FIRE = 56,
    NPCF_AIM_HEAD = 58,
    NPCF_AIM_SPINE = 59,
    NPCF_AIM_LEFT_FOREARM = 60,
    NPCF_AIM_RIGHT_FOREARM = 61,
};

// The four action maps of an enemy (131 rows each).
constexpr int kNumEnemyActions = 131;
extern const ENTITYanimatedsentient::animactionmap* const SingleHandedUnaware;
extern const ENTITYanimatedsentient::animactionmap* const SingleHandedAware;
extern const ENTITYanimatedsentient::animactionmap* const DoubleHandedUnaware;
extern const ENTITYanimatedsentient::animactionmap* const DoubleHandedAware;

namespace KAV {
class ISndResource;
}
extern KAV::ISndResource* gPunchWhoosh;
extern KAV::ISndResource* gPunchHit;

class ENTITYVEXAEnemyNPC : public ENTITYVEXAAINPC {
public:
    ENTITYVEXAEnemyNPC();
    ~ENTITYVEXAEnemyNPC() override = default;

    // ---- framework operations ----
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void InitialiseEntityMembers() override;
    void RemoveMeFromWorld(bool fromOwnThread) override;
    void ProcessMyMessages() override;
    void DecrementHealth(float amount, void const* source) override;
    void EntityCollisionHandler(ENTITYcollisionable* other, COLLISION_REC& record, bool first) override;
    void InitialiseAnimationMaps() override;

    // ---- the AI NPC's slots ----
    void MyInit() override;
    bool IsFriendly() override { return false; }
    bool IsEnemy() override { return true; }
    bool IsTarget() override;
    int NPCPlayAnim() override;
    void SetMyAnimationMap() override;
    bool IsGangLeader() override { return gangLeader != 0; }
    ENTITYVEXAEnemyNPC* AsEnemy() override { return this; }
    int GetIdleAnim() override { return 85; }
    int GetWalkAnim() override { return injuredWalk ? 17 : 87; }
    int GetRunAnim() override { return injuredWalk ? 17 : 88; }
    int GetBackWalkAnim() override { return 89; }
    int GetSidestepLeftAnim() override { return 90; }
    int GetSidestepRightAnim() override { return 91; }
    int GetTurnAnim() override { return 85; }
    int GetCompliantAnim() override { return 122; }
    int GetDropToCompliantAnim() override { return 120; }
    int GetReturnToNonCompliantAnim() override { return 79; }
    int GetRestrainedAnim() override;
    int GetDropToRestrainedAnim() override;
    int GetShotAnim() override;
    int GetFireAnim() override { return GetAimAnim(); }
    int GetAimAnim() override;
    int GetReloadAnim() override;
    int GetDefaultAIState() override { return defaultAIState; }
    const effect* AlertBySightEffect() override { return &alertBySight; }
    const effect* AlertBySoundEffect() override { return &alertBySound; }
    bool IsClipEmpty() override;
    int OverlayFireState() override { return overlayFireState; }
    void PlayPunchSwoosh() override;
    void PlayPunchHit() override;
    void SetGrenadeThrow(int choice, int strength) override {
        grenadeChoice = choice;
        throwStrength = strength;
    }
    bool UpdateAudioStatus(int code, MathLib::Vec3f position) override;

    // ---- the slots this class adds ----
    virtual void SendEnemyInfo(int receiver);
    virtual int LobGrenade() { return 1; }
    virtual int DrawGun() { return 1; }

    // ---- used by the brain, the body state machine and the player ----
    void TargetMe();
    void UntargetMe();
    float GetMaxHealth() const;
    float GetDamage() const;
    float GetComplyTimeElapsed() const;
    float GetComplyTimeDuration() const;
    bool IsIntimidated(int yellerId) override;
    void IncrementIntimidationValue(float amount) override;
    bool EnemyNeverComplies() override { return neverComplies != 0; }
    bool WearsArmour() override { return armour != 0; }
    void SetWoundedAttackTimerDuration(float seconds) override { woundedAttackTimer.SetDuration(seconds); }
    void UpdateIntimidationValue();
    void ThrowGrenade();

    // The gun (its own source).
    void ResetGun() { gunState = 0; }
    void UpdateGun();
    void CheckForGunSpray();
    void FireBullet();
    void GunSpraySetup();
    MathLib::Vec3f GunSprayGetNextBullet();
    bool GunSprayWillBulletHit() const { return bulletsFiredInBurst == sprayHitIndex; }
    bool IsBodyInOverlayFirePosition() const;
    // The to-hit multiplier at a shot's length.
    static float ToHitMultiplier(float distance);
    int OverlayFire();
    void StopOverlayFire();

    // ---- members ----
    effect alertBySound{0, -1};
    effect alertBySight{0, -1};
    int defaultAIState = 1;
    int neverComplies = 0;
    int gangLeader = 0;
    int passiveWhenWounded = 0;
    int armour = 0;
    int currentTarget = -1;
    int weaponType = 0;
    int gunId = -1;
    int grenadeId = -1;
    int grenadeChoice = 0;
    int throwStrength = 0;
    float grenadeFuse = 0.0f;
    float grenadeTickDelay = 0.0f;
    MathLib::Vec3f grenadeVelocity{0, 0, 0};
    BrainTimer grenadeReleaseTimer{-10000.0f, 1.0f};
    int gunState = 0;
    int bulletsFiredInBurst = 0;
    int burstLength = 0;
    BrainTimer gunStartTimer{-10000.0f, 0.1f};
    BrainTimer bulletTimer{-10000.0f, 1.0f};
    BrainTimer burstPauseTimer{-10000.0f, 1.0f};
    int overlayFireState = 0;
    int bulletsFiredFromClip = 0;
    BrainTimer noHitTimer{-10000.0f, 1.0f};
    MathLib::Vec3f sprayStartPoint{0, 0, 0};
    int sprayHitIndex = 0;
    float playerMovingToHitBonus = 0.0f;
    float dangerToHitBonus = 0.0f;
    // The heard record (time and position) is the AI NPC's heardTime and
    // heardPosition, the one record the searches read.
    BrainTimer complyTimer{-10000.0f, 30.0f};
    BrainTimer drawCheckTimer{-10000.0f, 3.0f};
    BrainTimer woundedAttackTimer{-10000.0f, 15.0f};
    BrainTimer deathFireTimer{-10000.0f, 1.0f};
    BrainTimer complyEndTimer{-10000.0f, 2.0f};
    float intimidationValue = 0.0f;
    BrainTimer intimidationGateTimer{-10000.0f, 2.0f};
    BrainTimer intimidationStepTimer{-10000.0f, 0.2f};
    BrainTimer complyDelayTimer{-10000.0f, 0.5f};

    // The door kick's target, looked up by id at the kick.
    // (doorToKick and kickTimer are the AI NPC's.)

    // The spray's aim point of the current target (T of the spray).
    bool SprayTarget(MathLib::Vec3f& out) const;
    // The world's random draws (lo without a world).
    static int RandInt(int lo, int hi);
    static float Rand(float lo, float hi);
};
