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
#include "game/player/PlayerWeapon.h"
#include "game/player/Spring.h"
#include "world/WorldManagers.h"

namespace Collision {
class MColObject;
}
class PersistData;
class SpawnData;
class ModelInstance;
class ExposureController;
class AutoMotionBlur;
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
    void CollisionModelUpdate(MathLib::Matrix const& m) override;
    void DecrementHealth(float damage, const void* info) override;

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
    virtual void InitAgentMembers() {}
    // The arms-and-weapon model of the active weapon (a missing one falls
    // back to the first type's), its collision, scope and magazine.
    virtual void SetWeaponModel();
    virtual int OperableDoorAgentClearCheck(int) { return 0; }
    virtual void StartGasMask() {}
    virtual void EndGasMask() {}
    virtual void StartNightVision() {}
    virtual void EndNightVision() {}
    virtual void RemovingEquipment() {}
    virtual int MakeThirdPersonPlayer() { return 0; }
    virtual void FlashBangEffect(MathLib::Vec3f, float) {}
    virtual void ProcessFlashBangExplosion() {}
    virtual void ProcessShapedChargeExplosion() {}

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
    // The active weapon's scope and magazine attachments.
    void SetScopeModel();
    void SetMagazineModel();
    // The arm target modifier on the right hand ("Rhand", weight 1).
    void SetTargetModifier();
    using ENTITYanimatedsentient::SetTargetModifier;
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
    // The view's exposure and motion blur (owned), and the recoil's blur.
    ExposureController* Exposure = nullptr;
    IMotionBlurManager* MotionBlur = nullptr;
    AutoMotionBlur* RecoilBlur = nullptr;
    KAV::ISndResource* HeartbeatSound = nullptr;
    // What the pose reads of the damage, status-effect, equipment and
    // trigger code, in their least forms until that code lands: the damage
    // flinch (spring and its pitch and yaw factors), the CS gas level, the
    // equipment in use (-1 none, 1 the gas mask) and the firing trigger's
    // flags (bit 0x1 held).
    Spring FlinchSpring;
    float FlinchYaw = 0.0f, FlinchPitch = 0.0f;
    float GasLevel = 0.0f;
    int ActiveEquipment = -1;
    int TriggerFlags = 0;
    static constexpr const char* kGasMaskModelName = "PROPS\\GasMask.amf";
    static constexpr const char* kGasMaskShadowModelName = "PROPS\\GasMaskShadow.amf";

    // ---- what the NPC code asks of the player until the weapons land ----
    // Damage dealt to the player and the hits taken.
    float damageTaken = 0.0f;
    int hitsTaken = 0;
    // The entity id the player aims at; -1 none.
    int aimTargetId = -1;
    // The player slot taken at creation; -1 none.
    int playerSlot = -1;
    // The camera the player's strat made (its view's render camera); -1 none.
    int cameraId = -1;

    // The pad of the player's slot: R1 fires at the NPC in front within 2000
    // (a press, then every 0.3 s while held), square shouts a compliance
    // order at it.
    void Controls();
    void PadActions() { Controls(); }
    // The AI NPC nearest in front (within 30 degrees of the facing) within
    // 2000; -1 none.
    int NPCInFront() const;
    // Fires one bullet at the NPC in front (or straight ahead without one).
    void FireAtFront();
    // Shouts a compliance order at the NPC in front.
    void ShoutComply();

    void Despatch(int state, bool isTrigger) override;

protected:
    // The behaviour states of the least strat: Init, then a sleeping loop.
    int Init();
    int Stand();

    // The per-frame least forms of the controls and movement.
    void Movement();

private:
    float lastShotTime = -10000.0f;
    void SpawnCamera();
    void SpawnBody();
    void LeaveSlot();
    void ReleaseRumbles();
    void MakeViewEffects();
    void DeleteViewEffects();
    void MakeGasMaskModels();
    void DeleteFirstPersonModels();
    void ComposeHeadMatrix();
    MathLib::Matrix HeadOver(MathLib::Matrix const& body) const;
    void SpawnFormationController(const std::vector<int>& squad);
    IShakeManager::IContinuousControllerShake* MakeRumble();
};

// The main player: the class of the "Mainplayer" map records.
class ENTITYVEXAMainPlayer : public ENTITYVEXAPlayer {
public:
    // The player's, then a scene view of its own as player 0's view.
    void FromMap(PersistData* record, int mapIndex) override;
};

// The "Mainplayer" factory.
extern EntityFactoryOf<ENTITYVEXAMainPlayer> MainplayerFactoryBase;
