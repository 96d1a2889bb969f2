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
    // The attachments of the weapon's upgrades; without upgrades, none.
    const char* GetScopeModelName() const { return nullptr; }
    const char* GetMagazineModelName() const { return nullptr; }
    // Recoil and kick of the firing (degrees); a weapon that does not fire
    // has none.
    float GetCurrentRecoil() const { return 0.0f; }
    float GetMaxRecoil() const { return 0.0f; }
    MathLib::Vec2f GetCurrentKick() const { return MathLib::Vec2f{0.0f, 0.0f}; }

    int Profile = 0;
};

class PlayerInventory {
public:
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

    PlayerWeapon Weapons[2];
    int ActiveSlot = 0;
    bool ActiveWeaponChanged = false;
    int GrenadeType = 4;
    int GrenadeCount = 0;
};
