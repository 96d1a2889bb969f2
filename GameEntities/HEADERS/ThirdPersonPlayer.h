// The body the other players see: a full animated character that copies its
// player's view matrix and crouch every frame, turns its legs towards the
// direction of travel within limits, blends leg and torso animations by
// speed, crouch, look yaw and look pitch, plays one-shot torso actions and a
// death, carries a third-person gun, hides itself during its own player's
// first-person pass and hands hits on it to its player.
#pragma once

#include <cfloat>
#include <string>
#include <vector>

#include "Components/EntityLibs/EntityFactory.h"
#include "Components/EntityLibs/Sentient.h"
#include "game/player/AnimControllers.h"
#include "game/player/PlayerWeapon.h"

class ModelInstance;
namespace ZULD {
struct AnimationTrigger;
class Skeleton;
} // namespace ZULD

class ThirdPersonPlayer : public ENTITYsentient {
public:
    ThirdPersonPlayer() = default;
    ~ThirdPersonPlayer() override;

    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    using ENTITYsentient::FromSpawn;
    void InitialiseEntityMembers() override;
    bool ENTITYLoadModel(const char* modelName, const char* instanceName) override;
    void UpdatePosition() override;
    void PreFirstPersonRender() override;
    void PostFirstPersonRender() override;
    void DecrementHealth(float amount, void const* info) override;
    void EntityCollisionHandler(ENTITYcollisionable* other, COLLISION_REC& rec, bool flag) override;
    void Despatch(int state, bool isTrigger) override;

    void SetFirstPersonMatrix(MathLib::Matrix const& m) { FirstPersonMatrix = m; }
    void SetFirstPersonCrouching(float v) { CrouchAmount = v; }
    void DoReload();
    void DoMelee();
    void DoGrenadePrime();
    void DoGrenadeThrow();
    void DoWeaponSwitch(PlayerWeapon::WeaponProfile const* profile);
    void DoImmediateWeaponSwitch(PlayerWeapon::WeaponProfile const* profile) {
        PendingWeapon = profile;
        SwitchPending = true;
    }
    void DoActualWeaponSwitch() { SwitchPending = true; }
    void DoDeath();
    void DoGunFlare(int weaponType);

    MathLib::Matrix FirstPersonMatrix = MathLib::Matrix::_identity;
    MathLib::Matrix PreviousFirstPersonMatrix = MathLib::Matrix::_identity;
    int GunID = -1;
    int FlareID = -1;
    TwoDimensionalAnimationController<3, 3>* TorsoLookController = nullptr;
    SingleAnimationController* TorsoActionController = nullptr;
    TwoDimensionalAnimationController<5, 2>* LegsController = nullptr;
    SingleAnimationController* FullBodyController = nullptr;
    float LegsYaw = 0.0f;
    float CrouchAmount = 0.0f;
    PlayerWeapon::WeaponProfile const* CurrentWeapon = nullptr;
    PlayerWeapon::WeaponProfile const* PendingWeapon = nullptr;
    bool SwitchPending = false;
    float FlareTime = 0.0f;
    float DeathTime = FLT_MAX;

    // Every clip name the body asks its model for: the legs' grid, the
    // torso's look grids for one and two hands, the torso's actions and the
    // death. The body's model must hold them all.
    static std::vector<std::string> ClipNames();
    // The death clip: a fall from standing to lying on the floor, held.
    static constexpr const char* kDeathClip = "Death1";

    // The blend-weight shapes of the actions.
    static float SinInOut(float t);
    static float SinIn(float t);
    static float SinOut(float t);

    // The pose the playing clips give the root, which carries the drawn
    // figure: the crouch's drop, the death's fall (its turn and lift), in the
    // model's own space; identity while no clip moves the root.
    MathLib::Matrix RootPose() const;

private:
    int Init();
    int MainLoop();
    void PlayAction(SingleAnimationController* c, const char* name, float (*ease)(float), bool hold);
};

// The weapon-change trigger: switches the held gun of the body that owns the
// skeleton.
bool ThirdPersonPlayerHandleTrigger(ZULD::AnimationTrigger const* trigger, ZULD::Skeleton* skeleton);
// A torso look grid with its nine cells bound from the model (one-handed or
// two-handed set), sliders 0.5, priority 1.
TwoDimensionalAnimationController<3, 3>* GetTorsoLookController(bool twoHanded, ModelInstance* model);
// x below mid maps [low, mid] to [0, 0.5], else [mid, high] to [0.5, 1];
// clamped to [0, 1].
float RemapMid(float x, float low, float mid, float high);

extern EntityFactoryOf<ThirdPersonPlayer> ThirdPersonPlayerFactoryBase;
