// One weapon a player carries: which of the five weapon profiles it is, the
// rounds in its magazine, its fire timing, the accuracy that movement and
// firing wear down, the kick and recoil of each shot, the five upgrade steps
// chosen in the profile screens, and whether its rounds are lethal.
#pragma once

#include "Components/MathLib/MathLib"
#include "game/player/Spring.h"

class ENTITYVEXAPlayer;

class PlayerWeapon {
public:
    // One weapon profile, in the table's field order.
    struct WeaponProfile {
        int Type;             // WEAPON_TYPE
        int FireMode;         // 2 automatic, 1 one shot per pull, other: whenever asked
        float FireInterval;   // seconds
        bool Covert;
        float FiringCone;     // degrees
        float KickX, KickY;   // degrees per shot
        float MaxRecoil;
        float AccuracyLoss;   // per second of firing
        float AccuracyGain;   // per second
        MathLib::Vec3f DynamicPosition;
        MathLib::Vec3f StealthPosition;
        MathLib::Vec3f AimPosition;
        MathLib::Vec3f MeleePosition;
        float AutoAimRange1, AutoAimRange2;
        int TwoHanded;        // 1 two-handed, anything else one-handed
        const char* Model;    // the weapon's model file
    };
    // The five upgrade steps as the player profile stores them.
    struct UpgradeSlots {
        int Steps[5];
    };
    enum UpgradeKind { UPGRADE_MAGAZINE = 0, UPGRADE_AMMO = 1, UPGRADE_RECOIL = 2, UPGRADE_ZOOM = 3, UPGRADE_CAMO = 4 };

    static constexpr int kProfiles = 5;
    // Built at start-up; the developer accessors change it.
    static WeaponProfile Profiles[kProfiles];
    // [profile][kind][step]: upgrade values, -1 no such step.
    static const int UpgradePaths[kProfiles][5][4];

    static float ShotgunSprayMax;
    static float ShotgunSprayMin;
    static float BeehiveSprayMax;
    static float RecoilNormal, RecoilSmall, RecoilMedium, RecoilLarge;
    // The field-of-view limits (degrees) of the zoom upgrades: partial,
    // full and scope.
    static float PartialZoomMin, PartialZoomMax, FullZoomMin, FullZoomMax, ScopeZoomMin, ScopeZoomMax;

    PlayerWeapon();
    ~PlayerWeapon() = default;

    // A value below 5 is the profile index itself (below 0 the pistol); a
    // weapon type maps onto its profile (23, 31: 1; 24, 25, 28, 33: 2; 26,
    // 32: 3; 27, 29: 4; else 0) and also reloads.
    void SetType(int value);
    static int ProfileOfType(int value);
    int GetType() const { return Profiles[Profile].Type; }
    int GetProfile() const { return Profile; }
    const WeaponProfile& GetProfileAsWeaponProfile() const { return Profiles[Profile]; }

    void Reload();
    void ReloadAll() { AmmoLeft = AmmoMax; }
    int GetAmmoToReload() const { return AmmoMax - AmmoLeft; }
    int GetAmmoLeft() const { return AmmoLeft; }
    int GetAmmoMax() const { return AmmoMax; }

    void PreFire() { FireTimer = 0.0f; }
    // Once a frame while a fire sequence runs: true when a shot may fire now.
    bool ProcessFiring();
    // Spends a round: false without one.
    bool Fire();
    void Run(ENTITYVEXAPlayer* player);

    int GetFireMode() const { return Profiles[Profile].FireMode; }
    bool IsCovert() const { return Profiles[Profile].Covert; }
    bool IsLethal() const { return Lethal != 0; }
    void SetLethal(bool on) { Lethal = on ? 1 : 0; }
    int GetDamageType() const;

    const float* GetCurrentKick() const { return Kick; }
    float GetCurrentRecoil() const { return RecoilSpring.GetCurrent() * (RecoilFactor * 0.5f + 0.5f); }
    float GetMaxRecoil() const { return Profiles[Profile].MaxRecoil; }

    int GetCurrentUpgrade(int kind) const;
    int GetCurrentUpgradeSlot(int kind) const { return kind >= 0 && kind < 5 ? UpgradeSteps[kind] : 0; }
    void SetCurrentUpgradeSlot(int kind, int step);
    void SetUpgrades(const UpgradeSlots* slots);
    void DefaultUpgrades();
    void DoUpgrades();
    void DoMagazineUpgrade();
    void DoAmmoUpgrade() {}
    void DoRecoilUpgrade();
    void DoZoomUpgrade() {}
    void DoCamoUpgrade() {}

    float GetMinZoom() const;
    float GetMaxZoom() const;
    const char* GetMagazineModelName() const;
    const char* GetScopeModelName() const;

    MathLib::Vec3f GetDynamicPos() const { return Profiles[Profile].DynamicPosition; }
    MathLib::Vec3f GetStealthPos() const { return Profiles[Profile].StealthPosition; }
    MathLib::Vec3f GetAimPos() const { return Profiles[Profile].AimPosition; }
    MathLib::Vec3f GetMeleePos() const { return Profiles[Profile].MeleePosition; }
    float GetAutoAimRange(int level) const;

    void LoseAccuracyFromMovement(float amount);
    // Turns an aim direction into a shot direction for pellet `pellet`.
    void MakeRandomAimDirection(MathLib::Vec3f& direction, int pellet) const;

    static float GetFiringCone(int profile);
    static void SetFiringCone(int profile, float v);
    static float GetAccuracyLoss(int profile);
    static void SetAccuracyLoss(int profile, float v);
    static float GetAccuracyGain(int profile);
    static void SetAccuracyGain(int profile, float v);

    // Magazine capacity of a magazine upgrade value, -1 outside the table.
    static int MagazineCapacity(int value);

    // ---- members, in order ----
    int Profile = 0;
    int AmmoLeft = 0;
    int AmmoMax = 0;
    float Accuracy = 1.0f;
    unsigned char Firing = 0;
    float FireTimer = 0.0f;
    float RecoilFactor = 1.0f;
    float Kick[2] = {0.0f, 0.0f};
    Spring RecoilSpring;
    float RecoilTarget = 0.0f;
    unsigned char Lethal = 1;
    int UpgradeSteps[5] = {0, 0, 0, 0, 0};
};
