// The player's weapons (least form): the five weapon profiles with what the
// player and its body read of them (the weapon type, the grip, the model and
// the stealth hold position), the weapon-type map, and the inventory's two
// weapon slots, the active slot and the grenades.
#pragma once

#include "Components/MathLib/MathLib"

class PlayerWeapon {
public:
    struct WeaponProfile {
        int Type;             // WEAPON_TYPE
        int TwoHanded;        // 1 two-handed, anything else one-handed
        const char* Model;    // the weapon's model file
        MathLib::Vec3f StealthPosition;
    };
    static constexpr int kProfiles = 5;
    static const WeaponProfile Profiles[kProfiles];

    // A value below 5 is the profile index itself; a weapon type maps onto
    // its profile (23, 31: 1; 24, 25, 28, 33: 2; 26, 32: 3; 27, 29: 4; else 0).
    void SetType(int value);
    static int ProfileOfType(int value);
    int GetProfileIndex() const { return Profile; }
    const WeaponProfile& GetProfile() const { return Profiles[Profile]; }
    int GetType() const { return Profiles[Profile].Type; }

    // ---- least forms for the controls (the full weapon replaces them) ----
    // Magazine, firing cadence and upgrade values, by profile: a new weapon
    // holds a full magazine of its profile's capacity.
    enum UpgradeKind { UPGRADE_MAGAZINE, UPGRADE_AMMO, UPGRADE_RECOIL, UPGRADE_ZOOM, UPGRADE_CAMO };
    void Reload();
    int GetAmmoToReload() const { return GetAmmoMax() - GetAmmoLeft(); }
    int GetAmmoLeft() const { return AmmoLeft < 0 ? GetAmmoMax() : AmmoLeft; }
    int GetAmmoMax() const;
    void PreFire() { FireTimer = 0.0f; }
    bool ProcessFiring();
    bool Fire();
    int GetFireMode() const;
    bool IsCovert() const { return Profile == 0; }
    int GetCurrentUpgrade(int kind) const;
    float GetCurrentRecoil() const { return 0.0f; }
    float GetMaxRecoil() const { return Profile == 1 || Profile == 4 ? 0.2f : 0.0f; }
    float GetMinZoom() const;
    float GetMaxZoom() const;
    void LoseAccuracyFromMovement(float) {}

    int Profile = 0;
    int AmmoLeft = -1; // -1: not filled yet (a full magazine)
    float FireTimer = 0.0f;
    float RecoilFactor = 1.0f;
    int UpgradeSteps[5] = {0, 0, 0, 0, 0};
};

class PlayerInventory;

// Least forms of the inventory's trigger, grenades and equipment for the
// controls (the full inventory replaces them).
class PlayerTrigger {
public:
    // Bit 0x1: the trigger (control 12 above 0.01) is pulled; bit 0x2: this
    // pull has been used.
    void Run(float value) {
        if (value > 0.01f) {
            Flags |= 0x1;
        } else {
            Flags = 0;
        }
    }
    int GetFlags() const { return Flags; }
    void SetUsed() { Flags |= 0x2; }
    int Flags = 0;
};

class PlayerGrenades {
public:
    static constexpr float kFuse = 3.0f;
    void Prime();
    int GetType() const;
    int GetCount() const;
    void SetTimer(float t) { Timer = t; }
    float GetTimer() const { return Timer; }
    float GetTimerAsRatio() const { return Timer / kFuse; }
    PlayerInventory* Owner = nullptr;
    float Timer = 0.0f;
};

// Equipment types: -2 the context equipment, 0 binoculars, 1 gas mask, 2
// night vision, 3 glow stick; -1 none.
class PlayerEquipment {
public:
    void Selected(int type);
    int GetActiveType() const { return Active; }
    int Active = -1;
    int Context = 0;
};

class PlayerInventory {
public:
    // A new inventory holds a full count of grenades by the difficulty: 9,
    // 7 or 5 (least form).
    PlayerInventory();
    // Slot 0 the primary, slot 1 the secondary weapon.
    void SetWeapons(int primary, int secondary);
    PlayerWeapon& GetWeapon(int slot) { return Weapons[slot & 1]; }
    const PlayerWeapon& GetWeapon(int slot) const { return Weapons[slot & 1]; }
    PlayerWeapon& GetActiveWeapon() { return Weapons[ActiveSlot & 1]; }
    const PlayerWeapon& GetActiveWeapon() const { return Weapons[ActiveSlot & 1]; }
    int GetActiveSlot() const { return ActiveSlot; }
    void SetActiveWeaponChanged(bool changed) { ActiveWeaponChanged = changed; }
    bool GetActiveWeaponChanged() const { return ActiveWeaponChanged; }
    void SetGrenades(int type, int count) {
        GrenadeType = type;
        GrenadeCount = count;
    }

    // Least forms for the controls (the full inventory replaces them).
    void ToggleActiveWeapon() {
        ActiveSlot ^= 1;
        ActiveWeaponChanged = false;
    }
    PlayerTrigger& GetTrigger() { return Trigger; }
    PlayerGrenades& GetGrenades() {
        Grenades.Owner = this;
        return Grenades;
    }
    PlayerEquipment& GetEquipment() { return Equipment; }
    const PlayerEquipment& GetEquipment() const { return Equipment; }
    void GoDynamic(bool) {}
    bool HasBreachingCharges() const { return GrenadeType == 5; }

    PlayerWeapon Weapons[2];
    int ActiveSlot = 0;
    bool ActiveWeaponChanged = false;
    int GrenadeType = 4;
    int GrenadeCount = 0;
    PlayerTrigger Trigger;
    PlayerGrenades Grenades;
    PlayerEquipment Equipment;
};
