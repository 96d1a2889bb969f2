#include "game/player/PlayerWeapon.h"

const PlayerWeapon::WeaponProfile PlayerWeapon::Profiles[PlayerWeapon::kProfiles] = {
    {21, 0, "Weapons\\HKMark23.amf", {-22.0f, 0.0f, 0.0f}},
    {23, 1, "Weapons\\HKG36C.amf", {-27.0f, -20.0f, 0.0f}},
    {24, 1, "Weapons\\Spas12.amf", {-20.0f, -17.0f, -12.0f}},
    {32, 1, "Weapons\\WA2000.amf", {-21.0f, -20.0f, 0.0f}},
    {27, 1, "Weapons\\hkpdw.amf", {-26.0f, -15.0f, 20.0f}},
};

int PlayerWeapon::ProfileOfType(int value) {
    if (value >= 0 && value < 5) return value;
    switch (value) {
    case 23:
    case 31:
        return 1;
    case 24:
    case 25:
    case 28:
    case 33:
        return 2;
    case 26:
    case 32:
        return 3;
    case 27:
    case 29:
        return 4;
    default:
        return 0;
    }
}

void PlayerWeapon::SetType(int value) { Profile = ProfileOfType(value); }

void PlayerInventory::SetWeapons(int primary, int secondary) {
    Weapons[0].SetType(primary);
    Weapons[1].SetType(secondary);
    ActiveSlot = 0;
    ActiveWeaponChanged = true;
}
