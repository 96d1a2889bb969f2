// The player entity: the first-person agent a human controls, the base of the
// squad leader and of every multiplayer player. It reads its map block (squad
// members, pad and profile index, speeds, character type), hands its squad to
// a formation controller, keeps the tuning springs of its view and weapon,
// places its head from the eye-height spring, counts footsteps, notices long
// falls, and answers what the NPCs ask of it (head position and direction,
// crouching, aim target). Its model is the first-person arms and weapon of
// its character type, whose collision is the body rays hit.
#pragma once

#include <cstdint>
#include <vector>

#include "Components/EntityLibs/AnimatedSentient.h"
#include "Components/EntityLibs/EntityFactory.h"
#include "collision/STree.h"
#include "game/player/PlayerDamage.h"
#include "game/player/PlayerInventory.h"
#include "game/player/PlayerWeapon.h"
#include "game/player/Spring.h"
#include "world/Exposure.h"
#include "world/WorldManagers.h"

namespace Collision {
class MColObject;
class MRayObject;
class MultiSphereSweptCollision;
}
// Degrees to radians for the head and body angles.
inline constexpr float kPlayerDegToRad = 0.017453292f;

class ENTITYVEXAAINPC;
class AutoMotionBlur;
class BasicDialog;
class PersistData;
class SpawnData;
class ModelInstance;
class ExposureController;
class IMotionBlurManager;
namespace KAV {
class ISndResource;
}

// The record that goes with every damage.
struct DamageInfo {
    std::int32_t Source = 0;  // weapon type, 0 none
    std::int32_t Kind = 0;    // 1-8 lethal rounds, 11 explosion, 12 tranquilliser, 13 non-lethal, 15 melee
    std::int32_t Team = 255;  // the attacker's team or colour, 255 none
    MathLib::Vec3f Direction{0.0f, 0.0f, 0.0f}; // unit vector from the source to the victim
};


// The player's first map block, 32 bytes little-endian, and its id list.
struct PlayerMapBlock {
    std::int32_t SquadCount = 0;
    std::int32_t PlayerNumber = 0;
    float LateralSpeed = 0.0f;
    float ForwardSpeed = 0.0f;
    float YawSpeed = 0.0f;
    std::int32_t InitialPlayerType = AGENT_LEADER;
    std::int32_t MapValue6 = -1;
    std::int32_t MapValue7 = -1;
    static constexpr int kBytes = 32;
};

// Reads a map record's player blocks: the first (at most 32 bytes copied; a
// short block copies what it holds over the defaults) and, for a non-zero
// squad count, the ids that follow in the second block (only the ids the
// block holds; a negative count reads none). A record without a first block
// gives count 0, player 0, type 2 with a message. The player number is kept
// in 0-3.
void ReadPlayerMapBlocks(PersistData* record, PlayerMapBlock& block, std::vector<int>& squad);

// The bone the arm target modifier turns ("Rhand").
extern const char* TargetModifierBoneName;

extern const char* const g_WeaponModelNamesSniper[5];
extern const char* const g_WeaponModelNamesTechnician[5];
extern const char* const g_WeaponModelNamesLeader[5];

// The arms model's entry in a type's table for a weapon type (21 pistol,
// 23 assault rifle, 24 and 25 shotgun, 32 sniper rifle, 27 machine gun);
// -1 for any other type.
int PlayerWeaponModelIndex(int weaponType);
// Where an equipment label drawn for a 640 by 480 view goes in a view of
// the given size: a 640 by 240 view halves y, any other width halves both.
MathLib::Vec3f PlayerLabelPosition(float x, float y, float viewWidth, float viewHeight);

// The player's maximum health by difficulty: 1000 easy, 500 normal, 300 hard.
float PlayerMaxHealth();

// The first-person arms' main actions, 13 rows.
extern const ENTITYanimatedsentient::animactionmap VEXAPlayerAnimMap[13];

class ENTITYVEXAPlayer : public ENTITYanimatedsentient {
public:
    // The HUD's damage indicator: told of every damage the player takes.
    class IDamageListener {
    public:
        virtual ~IDamageListener() {}
        virtual void Damage(DamageInfo const&) = 0;
    };

    ENTITYVEXAPlayer();
    ~ENTITYVEXAPlayer() override;

    bool GetBoneWorldTransform(int bone, MathLib::Matrix& out) override;
    using ENTITYanimatedsentient::GetBoneWorldTransform;
    bool BoneSetTranslationModifier(int bone, const MathLib::Vec3f& v) override;
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    using ENTITYanimatedsentient::FromSpawn;
    void InitialiseEntityMembers() override;
    void RemoveMeFromWorld(bool fromOwnThread) override;
    void Run() override;
    void UpdatePosition() override;
    void PollWorldMessage() override {}
    void ProcessMyMessages() override {}
    MathLib::Matrix GetRenderMatrix() const override;
    // The arms model's load: in a competitive multiplayer game the model's
    // own collision loses bit 0x4000.
    bool ENTITYLoadModel(const char* model, const char* second) override;
    // Around the player's own first-person pass: exposure, the equipment
    // labels, the eye event and which first-person models show; after it,
    // the measured brightness and every first-person model hidden again.
    void PreFirstPersonRender() override;
    void PostFirstPersonRender() override;
    void CollisionModelUpdate(MathLib::Matrix const& m) override; // PlayerCollision.cpp
    void DecrementHealth(float damage, const void* info) override;
    void IncrementHealth(float amount, int n) override;
    void EntityCollisionHandler(ENTITYcollisionable* other, COLLISION_REC& rec, bool flag) override;

    // Own operations: the strat kinds spawn the entities; here each answers 1.
    virtual int SpawnGlowStick() { return 1; }
    virtual int SpawnZoomCamera() { return 1; }
    virtual int MakeFlare() { return 1; }
    virtual int MakeBullet() { return 1; }
    virtual int AddWeaponFiringTriggers() { return 1; }
    virtual int RemoveWeaponFiringTriggers() { return 1; }
    virtual int MakeShellProc() { return 1; }
    virtual int LobGrenade() { return 1; }
    virtual int AddReloadTrigger() { return 1; }
    virtual int RemoveReloadTrigger() { return 1; }
    virtual int SpawnHarmlessExplosion() { return 1; }
    virtual int SpawnDoorGrenade() { return 1; }
    virtual void OnChangeWeapon() {}
    virtual void InitAgentMembers();
    // The arms-and-weapon model of the active weapon (a missing one falls
    // back to the first type's), its collision, scope and magazine.
    virtual void SetWeaponModel();
    virtual int OperableDoorAgentClearCheck(int id);
    virtual void StartGasMask() {}
    virtual void EndGasMask() {}
    virtual void StartNightVision() {}
    virtual void EndNightVision() {}
    virtual void RemovingEquipment() {}
    virtual int MakeThirdPersonPlayer() { return 0; }
    virtual void FlashBangEffect(MathLib::Vec3f blastPos, float strength);
    virtual int ProcessFlashBangExplosion();
    virtual int ProcessShapedChargeExplosion();

    // Static tuning values.
    static float GrenadeDropAngle;
    static float ComplianceThreshold;
    static float ComplianceTimeout;
    static float TargetAidLook;
    static float TargetAidStrafe;
    static float TargetAidAuto[2];
    static float OrdersAutoDisplayDelay;
    static constexpr float DefaultPlayerCamFOV = 53.0f;
    // The class the map's squad list is handed to (tests name their own).
    static const char* FormationControllerClass;
    // Whether the strat's start turns gravity on (scenes without a floor
    // turn it off, so their players stay where they are placed).
    static bool GravityOnInit;

    // The 39 player sounds, loaded in this order.
    static constexpr int kPlayerSounds = 39;
    static const char* const PlayerSoundsFilenames[kPlayerSounds];

    // Body operations.
    void DoHead(float lean);
    void DoFootstepUpdate();
    void CheckFalling();
    MathLib::Matrix GetHeadMatrix();
    MathLib::Vec3f GetHeadPos() const;
    MathLib::Vec3f GetHeadDirection() const;
    bool IsInputForMainplayer() const;

    // Accessors.
    int GetCurrentContextAction() const { return CurrentContextAction; }
    void SetCrouching(int on);
    bool IsCrouching() const { return Crouching != 0; }
    void ToggleCrouching() { SetCrouching(!IsCrouching()); }
    void SetZooming(int on) { Zooming = on; }
    bool IsZooming() const { return Zooming != 0; }
    void ToggleZooming() { SetZooming(!IsZooming()); }
    void SetForceZooming(int v) {
        ForceZoomValue = v;
        ForceZooming = 1;
    }
    void ClearForceZooming() { ForceZoomValue = ForceZooming = 0; }
    void InitAim() { AimID = AimOrderedID = AutoTargetID = AimedNPCID = PreviousAimedNPCID = -1; }
    void SetAimID(int v) { AimID = v; }
    int GetAimID() const { return AimID; }
    void SetAimOrderedID(int v) { AimOrderedID = v; }
    int GetAimOrderedID() const { return AimOrderedID; }
    void SetAimPoint(MathLib::Vec3f p) { AimPoint = p; }
    MathLib::Vec3f GetAimPoint() const { return AimPoint; }
    void SetThirdPersonPlayer(int v) { ThirdPersonPlayerID = v; }
    Entity* GetThirdPersonPlayer() const;
    void SetDamageListener(IDamageListener* l) { DamageListener = l; }
    AGENT GetPlayerType() const { return PlayerType; }
    void SetPlayerType(AGENT type);
    void SetEquipmentTools(bool lockPick, bool hackDevice, bool explosives);
    // The active weapon's scope and magazine attachments.
    void SetScopeModel();
    void SetMagazineModel();
    // The first-person pose of one frame: head look, weapon sway and offset.
    void SetBodyPositions(float forward, float lateral, float pitchRate, float yawRate);
    void DoWeaponRetraction();
    // The grenade's launch velocity (into ThrowVelocity) and a spent shell's.
    void GetArmSpeed();
    MathLib::Vec3f GetShellEjectVelocity();
    int GetTargetID() const { return TargetID; }
    // The weapon's hold position (the stealth position of the active weapon).
    MathLib::Vec3f GetWeaponPosition() const;
    // Death: the controls' state 10.
    void StartDeath(int killer, const DamageInfo* info);
    // The game lets players act and this player has a view.
    bool InControl();

    // ---- members, in declaration order ----
    float PitchLevelTimer = 0.0f;
    float DamageScale = 1.0f;
    float MeleeDamageScale = 1.0f;
    float WeaponDamageScale = 1.0f;
    float MovementScale = 1.0f;
    int ControlState = 0;
    int WeaponControlState = 0;
    float WeaponControlTimer = 0.0f;
    int CurrentContextAction = 0;
    float PitchSpeed = 90.0f;
    float ZoomSpeed = 40.0f;
    Spring ForwardSpring, LateralSpring, PitchSpring, YawSpring, ZoomSpring;
    bool DampenLookStick = true;
    Spring CrouchSpring;
    float CrouchTensionDown = 5.0f;
    float CrouchTensionUp = 7.0f;
    float ZoomTiredness = 0.0f;
    float ZoomTiringTime = 15.0f, ZoomRecoveryTime = 10.0f;
    float ZoomWanderScaleMin = 0.5f, ZoomWanderScaleMax = 1.0f;
    float ZoomWanderSpeedMin = 0.3f, ZoomWanderSpeedMax = 0.5f;
    struct Wander {
        float Value = 0.0f, Phase = 0.0f, Scale = 1.0f, Speed = 0.5f;
    };
    Wander Wander1, Wander2;
    float ZoomWanderCrouchModifier = 0.5f;
    Spring WanderSpeedSpring1, WanderScaleSpring1, WanderSpeedSpring2, WanderScaleSpring2;
    float HeartbeatTimer = 0.0f;
    float HeartbeatShakeTimer = 0.2f;
    float HeartbeatInterval = 0.0f;
    float HeartbeatShake = 0.0f;
    float BreathPhase = 0.0f;
    IShakeManager::IContinuousControllerShake* RecoilRumble = nullptr;
    float RecoilRumbleAmount = 0.0f;
    float SustainedFireTimer = 0.0f;
    MathLib::Vec3f AimDirection{0.0f, 0.0f, 1.0f};
    IShakeManager::IContinuousControllerShake* GrenadeRumble = nullptr;
    float GrenadeBleepTimer = 0.0f;
    bool InYourFace = true;
    MathLib::Vec3f RetractionOffset{0.0f, 0.0f, 0.0f};
    Spring RetractionSpring;
    float MeleeHit = 0.0f;
    float ReloadTimer = 0.0f;
    float RunTimer = 0.0f, IdleTimer = 0.0f;
    float MoveAnimTimer = 0.0f;
    float WeaponKnock[2] = {0.0f, 0.0f};
    bool DebugFly = false;
    int FormationControllerID = -1;
    int TargetControllerID = -1;
    int CameraID = -1;
    int ZoomCameraID = -1;
    MathLib::Vec3f FormationPoint{0.0f, 170.0f, 0.0f}, FormationPoint2{0.0f, 170.0f, 0.0f};
    int CollisionFlags = 0;
    int GrenadeID = -1;
    MathLib::Vec3f ThrowVelocity{0.0f, 0.0f, 0.0f};
    float GrenadeThrowSpeed = 0.0f;
    int ViewFlags = 1;
    float CameraFOV = DefaultPlayerCamFOV;
    int CameraZoomStep = 0;
    float BarrelSmokeLevel = 0.0f;
    bool ComplianceSpeechReady = true;
    bool ComplianceArmed = false;
    bool DoorControlArmed = false;
    float FootstepDistance = 0.0f;
    int FootstepCount = 0;
    MathLib::Vec3f ArmCollisionPoint{0.0f, 0.0f, 0.0f};
    // The map block's values, in its order.
    int SquadCount = 0;
    int PlayerNumber = 0;
    float LateralSpeed = 4.0f;
    float ForwardSpeed = 4.55f;
    float YawSpeed = 170.0f;
    AGENT InitialPlayerType = AGENT_LEADER;
    int MapValue6 = -1, MapValue7 = -1;
    AGENT PlayerType = AGENT_LEADER;
    bool Falling = false;
    Spring WeaponForwardSpring, WeaponLateralSpring, WeaponPitchSpring, WeaponYawSpring;
    float WeaponSlideForward = 0.08f, WeaponSlideBackward = 0.08f, WeaponSlideLeft = 0.04f,
          WeaponSlideRight = 0.04f, WeaponTurnUp = 0.05f, WeaponTurnDown = 0.04f, WeaponTurnLeft = 0.05f,
          WeaponTurnRight = 0.05f;
    MathLib::Matrix WeaponSwayMatrix = MathLib::Matrix::_identity;
    MathLib::Matrix HeadLookMatrix = MathLib::Matrix::_identity;
    MathLib::Matrix RenderMatrix = MathLib::Matrix::_identity;
    MathLib::Matrix HeadMatrix = MathLib::Matrix::_identity;
    MathLib::Matrix WeaponOffsetMatrix = MathLib::Matrix::_identity;
    Spring HeadLeanSpring;
    float ZoomExitLateralLevel = 0.0f;
    float ViewPitch = 0.0f;
    float HeadRoll = 0.0f;
    int TargetID = -1;
    int TargetType = 0;
    float TargetDistance = 300.0f;
    bool Invulnerable = false;
    DamageInfo* LastDamage = nullptr;
    float DeathTimer = 0.0f;
    int KillerID = -1;
    MathLib::Vec3f LastPosition{0.0f, 0.0f, 0.0f};
    int FallFrames = 0;
    int Crouching = 0;
    int Zooming = 0;
    int ForceZoomValue = 0;
    int ForceZooming = 0;
    MathLib::Vec3f AutoTargetPoint{0.0f, 0.0f, 0.0f};
    int AutoTargetID = -1;
    float AutoTargetDistance = 0.0f;
    float AutoAimSuppressTime = 0.0f;
    MathLib::Vec3f AimedNPCPoint{0.0f, 0.0f, 0.0f};
    int AimedNPCID = -1;
    float AimedNPCDistance = 0.0f;
    int PreviousAimedNPCID = -1;
    bool ComplianceShown = false;
    float ComplianceMax = 100.0f;
    float ComplianceValue = 0.0f;
    int ComplianceColour = 0;
    Spring ComplianceSpring;
    float ComplianceFade = 0.0f;
    float CompliancePulse = 0.0f;
    int AimID = -1;
    int AimOrderedID = -1;
    MathLib::Vec3f AimPoint{0.0f, 0.0f, 0.0f};
    PlayerInventory Inventory;
    // The arms-and-weapon models of the current type, and the first type's.
    const char* const* WeaponModelNames = nullptr;
    const char* const* DefaultWeaponModelNames = nullptr;
    bool EquipmentHeld = false, EquipmentArmed = false;
    float EquipmentHoldTime = 0.3f;
    float GasMaskPitch = -90.0f;
    float ExtraBlur = 0.0f;
    int ThirdPersonPlayerID = -1;
    IDamageListener* DamageListener = nullptr;
    bool EquipmentMenuShown = false;
    Spring TranqSpring;
    Entity* GunFlare = nullptr;
    float FlareTime = 0.0f;
    // The first-person attachments and the gas mask with its shadow (owned).
    ModelInstance* ScopeModel = nullptr;
    ModelInstance* MagazineModel = nullptr;
    ModelInstance* GasMaskModel = nullptr;
    ModelInstance* GasMaskShadowModel = nullptr;
    // The recoil's blur handle (the exposure and the motion blur are the
    // harm members below).
    AutoMotionBlur* RecoilBlur = nullptr;
    KAV::ISndResource* HeartbeatSound = nullptr;
    static constexpr const char* kGasMaskModelName = "PROPS\\GasMask.amf";
    static constexpr const char* kGasMaskShadowModelName = "PROPS\\GasMaskShadow.amf";

    // ---- weapons and harm: damage, death, effects, aim ----
    // Death (PlayerDamage.cpp).
    void ProcessDeath();
    void NotifyGameOfExplosionDeath(int killerID, MathLib::Vec3f const& explosionPos);
    void Respawn();
    void ResetForCharacterSwitch();
    void SetAgentHealthMax(AGENT agent, float v);
    float GetAgentHealthMax(AGENT agent) const;
    void SetAgentHealthCurrent(AGENT agent, float v);
    float GetAgentHealthCurrent(AGENT agent) const;
    // Status effects (PlayerEffects.cpp), in the order Run calls them.
    void ProcessCSGasEffects(bool exposed);
    void ProcessDamagedEffects();
    void ProcessFlashbangEffects();
    void ProcessTranqEffects();
    static unsigned int GetColourAsInt(int index, bool highlighted);
    static MathLib::Vec4f GetColourAsVec4f(int index, bool highlighted);
    // The motion-blur instance and the effects' handles, made on first use;
    // sets the renderer's blur from their sum.
    void RunMotionBlur();
    IMotionBlurManager* GetMotionBlur();
    // Aim point and target finding (PlayerAim.cpp).
    void FindAimPoint();
    void FindTargetID();
    int GetTargetType() const { return TargetType; }
    float GetTargetDistance() const { return TargetDistance; }
    MathLib::Vec3f* FindAutoTarget();
    bool ValidateAutoTarget(ENTITYVEXAAINPC* npc);
    void SetTargetModifier();
    using ENTITYanimatedsentient::SetTargetModifier;
    // The profile's auto-aim level 0-2 (0 for anything else or no profile).
    int GetAutoAimLevel() const;
    int GetAutoTargetID() const { return AutoTargetID; }
    int GetAimedNPCID() const { return AimedNPCID; }
    // The glow stick list of the inventory.
    void AddGlowStick(int n) { Inventory.AddGlowStick(n); }
    // Plays a player sound by file name at a volume (loaded on first use).
    void PlayNamedSound(const char* name, float volume);
    // The harm members' construction values, and their release.
    void InitHarm();
    void ReleaseHarm();
    // Single player: both weapons take the profile's upgrade steps, then a
    // valid restart record (the first preferred) gives the loadout.
    void ApplyProfileLoadout();
    // Single player: with a restart point current (a continue, or the
    // level's first one), the player stands where it places its type.
    void TakeRestartPointPlace();

    float GasLevel = 0.0f;
    float CoughTimer = 0.0f;
    AutoMotionBlur* GasBlur = nullptr;
    Spring GasSpring;
    float GasJerkTime = 1.0f;
    float GasJerkYaw = 0.0f, GasJerkPitch = 0.0f;
    AutoMotionBlur* FlinchBlur = nullptr;
    Spring FlinchSpring;
    float FlinchTime = 1.0f;
    float FlinchYaw = 0.0f, FlinchPitch = 0.0f;
    AutoMotionBlur* DeathBlur = nullptr;
    AutoMotionBlur* ExtraBlurHandle = nullptr;
    float FlashStrength = 0.0f, FlashTime = 0.0f, FlashDuration = 0.0f;
    AutoMotionBlur* FlashBlur = nullptr;
    AutoMotionBlur* TranqBlur = nullptr;
    IMotionBlurManager* MotionBlur = nullptr;
    ExposureController Exposure;
    PlayerDeathAnim DeathAnim;
    PlayerAgentRecord AgentRecords[3];
    // The visibility rays of the auto-target test, made with the player.
    Collision::MRayObject* Rays[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};

    // ---- what the NPC code asks of the player until the weapons land ----
    // Damage dealt to the player and the hits taken.
    float damageTaken = 0.0f;
    int hitsTaken = 0;
    // The player slot taken at creation; -1 none.
    int playerSlot = -1;
    // The camera the player's strat made (its view's render camera); -1 none.
    int cameraId = -1;

    // ---- controls (PlayerControls.cpp, PlayerControlsActions.cpp) ----
    // The per-frame controls state machine: crouch, equipment, voice, zoom,
    // the shout, the developer controls, then the idle inputs or the current
    // action state's step.
    void Controls();
    void PadActions() { Controls(); }
    void ControlsInput_Crouch();
    void ControlsInput_Equipment();
    void ControlsInput_Zoom();
    void ControlsInput_Debug();
    void ControlsInput_ChangeWeapon();
    void ControlsInput_Weapons();
    void ControlsInput_Compliance();
    void ControlsInput_OperablesAndReload(bool busy);
    bool CanThrowGrenadeThroughDoor();
    void ControlsProcess_WeaponFire();
    void ControlsProcess_WeaponMeleeAttack();
    void ControlsProcess_WeaponReload();
    void ControlsProcess_ChangeWeapon();
    void ControlsProcess_GrenadeThrow();
    void ControlsProcess_Binoculars();
    void ControlsProcess_DelayedOperable();
    void ControlsProcess_PickLock();
    void ControlsProcess_BreachingCharge();
    void Controls_ZoomToggle();
    void Controls_SetBinoculars(bool on);
    void DoMeleeAttack(MathLib::Vec3f from, MathLib::Vec3f to);
    // The contact record a blow from `from` to `to` hands the entity struck.
    COLLISION_REC MeleeContactRecord(MathLib::Vec3f from, MathLib::Vec3f to) const;
    void MakeFireFunc();
    void CleanUpDeadMessages() {}
    // A control of this player (the world's control tables; 0 without a world).
    float ControlRead(int control, int mode) const;
    // A main action request (mode 1) and its completion. An action the
    // model has no animation for (no arms model yet) is granted and counts
    // as played at once, so the sequences still run.
    bool ControlsActionChange(int action);
    bool ControlsActionComplete();
    bool ControlsActionUnanimated = false;
    // The launch speed of a thrown grenade (2100; the developer menu tunes
    // it).
    static float GRENADE_SPEED;

    // ---- movement (PlayerMovement.cpp) ----
    // The per-frame movement, before the controls.
    void Movement();
    void GetCurrentForwardAndLateral(int player, float* forward, float* lateral);
    void DoMovementAnimations(float forwardAcceleration);
    void DoIdleAnimations();
    void InitialiseAnimationMaps() override;
    bool MovementActionChange(int action);
    // The profile's controller settings (defaults without a profile; a
    // sensitivity outside 0-10 or not finite reads 5).
    bool ProfileSwapSticks() const;
    bool ProfileInvertLook() const;
    float ProfilePitchSensitivity() const;
    float ProfileYawSensitivity() const;
    int ProfileTargetAid() const;

    // ---- collision (PlayerCollision.cpp) ----
    MathLib::Vec3f BasicCollision() override;
    void GetBaseArmCollisionPoint();
    Collision::MultiSphereSweptCollision* SweptCollision = nullptr;
    float ArmCollisionRadius = 0.0f; // the radius of the node tagged 3
    void DeleteSweptCollision();
    // What the "player" trace printed last, to print on change.
    struct ControlsTraceState {
        int state = -1, subState = -1, crouch = -1, zoom = -1, equipment = -2, headBlocked = -1, sweep = -1;
        int moveAction = -1;
        float fov = -1.0f;
    } controlsTrace;
    void TraceControls();
    // The AI NPC nearest in front (within 30 degrees of the facing) within
    // 2000; -1 none.
    int NPCInFront() const;
    // The gas test: a gas leak holds the bounds' centre, or a gas cloud lies
    // just ahead.
    bool IsInGas() const;
    // Shouts a compliance order: registers the world event for the NPC
    // named (by voice or pad) and, for the pad, speaks a shout line.
    void ShoutComply(int target, bool byVoice);
    // What the meter reads of the aimed-at enemy: its compliance state (0
    // not complying, 1 and 3 complied, 2 complying), whether this player
    // intimidates it, its intimidation value, maximum health, damage taken
    // and comply time.
    struct ComplianceReading {
        int state = 0;
        bool intimidated = false;
        float intimidation = 0.0f, maxHealth = 0.0f, damage = 0.0f, duration = 0.0f, elapsed = 0.0f;
    };
    // One frame of the compliance meter; null: no enemy is aimed at.
    void UpdateComplianceMeter(const ComplianceReading* npc);

    void Despatch(int state, bool isTrigger) override;

    // ---- the operable faced and the operate controls (PlayerOperable.cpp,
    // PlayerOperate.cpp) ----
    void InitOperable();
    int UpdateOperable();
    int GetRestrainNPCWithFocus();
    void ProcessOperablePeekID();
    void ControlsInput_GenericOperable(bool busy);
    void ControlsInput_Door(bool busy);
    void SetOperableID(int v) { OperableID = v; }
    int GetOperableID() const { return OperableID; }
    void SetOperableType(int v) { OperableType = v; }
    int GetOperableType() const { return OperableType; }
    // An agent outside 0-2 reads 0 and writes nothing.
    void SetOperableByAgent(AGENT agent, int v) {
        if (agent >= 0 && agent < 3) OperableByAgent[agent] = v;
    }
    int GetOperableByAgent(AGENT agent) const { return agent >= 0 && agent < 3 ? OperableByAgent[agent] : 0; }
    void SetOperableOperateTime(float v) { OperableOperateTime = v; }
    float GetOperableOperateTime() const { return OperableOperateTime; }
    void SetOperableAction(int v) { OperableAction = v; }
    int GetOperableAction() const { return OperableAction; }
    void SetOperableTime(float v) { OperableTime = v; }
    float GetOperableTime() const { return OperableTime; }
    void ChangeOperableTime(float delta) { OperableTime += delta; }
    void SetOperablePeekID(int v) { OperablePeekID = v; }
    int GetOperablePeekID() const { return OperablePeekID; }
    void SetOperableDoorKnown(int v) { OperableDoorKnown = v; }
    void SetOperableDoorLocked(int v) { OperableDoorLocked = v; }
    int IsOperableDoorLocked() const { return OperableDoorLocked; }
    void SetOperableDoorBreachable(int v) { OperableDoorBreachable = v; }
    int IsOperableDoorBreachable() const { return OperableDoorBreachable; }
    static float HoldTime;
    static float GrenadeThroughDoorLookAtAngle;
    // The player's collision id, 0xffff without a collision model.
    unsigned short GetCollisionFilter() const;
    int OperableID = -1;
    int OperableType = -1;
    int OperableByAgent[3] = {-1, -1, -1};
    float OperableOperateTime = 0.0f;
    int OperableAction = -1;
    float OperableTime = 0.0f;
    int OperablePeekID = -1;
    int PeekDoorHalf = 0;
    int OperableDoorKnown = 0, OperableDoorLocked = 0, OperableDoorBreachable = 0;
    bool OperateHeld = false;
    int DelayedOperableID = -1;
    // The door of a pick or a breaching charge, recorded when the step
    // starts (-1 none), and the pick's time: the operable's operate time is
    // refreshed from its enquiry every frame, so the pick keeps its own.
    int TimedDoorID = -1;
    float TimedPickTime = 0.0f;
    // What the "player" trace printed last about the operables and the meter.
    struct OperateTraceState {
        int id = -2, type = -2, known = -1, locked = -1, breachable = -1, context = -1, meter = -1;
    } operateTrace;
    void TraceOperate();
    bool EquipmentSelecting = false;

protected:
    // The behaviour states of the least strat: Init, then a sleeping loop.
    int Init();
    int Stand();


    // The head over the entity's matrix, set from the matrices (the position
    // step's step 2).
    void ComposeHeadMatrix();
    void ComposeRenderMatrix();

    // The player's camera.
    void SpawnCamera();

private:
    void LeaveSlot();
    void ReleaseRumbles();
    void MakeGasMaskModels();
    void DeleteFirstPersonModels();
    MathLib::Matrix HeadOver(MathLib::Matrix const& body) const;
    void SpawnFormationController(const std::vector<int>& squad);
    IShakeManager::IContinuousControllerShake* MakeRumble();
};

// The squad leader and the campaign strats that levels place.
#include "game/player/MainPlayer.h"
