#include "game/player/PlayerWeapon.h"

#include "FrontEnd/GameInfo.h"
#include "world/World.h"

namespace {
float PlayerWeaponFrameStep() {
    return WorldFrameStep();
}
} // namespace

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

void PlayerWeapon::SetType(int value) {
    Profile = ProfileOfType(value);
    if (value >= 5) Reload();
}

// ---- least forms for the controls ----

namespace {

// Upgrade values [profile][kind][step], -1 no such step.
constexpr int kWeaponUpgradePaths[5][5][4] = {
    {{0, -1, -1, -1}, {0, -1, -1, -1}, {0, -1, -1, -1}, {1, -1, -1, -1}, {0, -1, -1, -1}},
    {{13, 14, 15, 16}, {0, 1, 2, 3}, {0, 1, 2, 3}, {1, 2, 3, -1}, {0, 1, 2, 5}},
    {{8, 9, 10, 11}, {4, 5, 6, 7}, {0, 1, 2, 3}, {1, 2, -1, -1}, {0, 1, 2, 5}},
    {{12, -1, -1, -1}, {0, -1, -1, -1}, {0, -1, -1, -1}, {3, -1, -1, -1}, {0, -1, -1, -1}},
    {{4, 5, 6, 7}, {0, 1, 2, 3}, {0, 1, 2, 3}, {1, 2, 3, -1}, {0, 1, 4, 5}},
};

int WeaponCapacityOfMagazine(int value) {
    switch (value) {
    case 0: case 9: return 8;
    case 1: return 12;
    case 2: case 11: return 20;
    case 3: return 24;
    case 4: case 13: return 30;
    case 5: case 14: return 40;
    case 6: return 50;
    case 7: case 16: case 17: return 99;
    case 8: case 12: return 6;
    case 10: return 10;
    case 15: return 60;
    default: return 8;
    }
}

constexpr int kWeaponFireModes[5] = {1, 2, 1, 1, 2};
constexpr float kWeaponFireIntervals[5] = {0.0625f, 1.0f / 12.0f, 0.25f, 1.0f / 12.0f, 1.0f / 15.0f};

} // namespace

int PlayerWeapon::GetCurrentUpgrade(int kind) const {
    if (kind < 0 || kind > 4) return -1;
    const int step = UpgradeSteps[kind];
    if (step < 0 || step > 3) return -1;
    return kWeaponUpgradePaths[Profile][kind][step];
}

int PlayerWeapon::GetAmmoMax() const {
    return WeaponCapacityOfMagazine(GetCurrentUpgrade(UPGRADE_MAGAZINE));
}

int PlayerWeapon::GetFireMode() const {
    return kWeaponFireModes[Profile];
}

void PlayerWeapon::Reload() {
    if (AmmoLeft < 0) AmmoLeft = 0;
    // The shotgun loads shell by shell unless its magazine is the drum.
    if (Profile == 2 && GetCurrentUpgrade(UPGRADE_MAGAZINE) != 11) {
        if (AmmoLeft < GetAmmoMax()) ++AmmoLeft;
    } else {
        AmmoLeft = GetAmmoMax();
    }
}

bool PlayerWeapon::ProcessFiring() {
    const float dt = PlayerWeaponFrameStep();
    switch (GetFireMode()) {
    case 2:
        FireTimer -= dt;
        if (FireTimer > 0.0f) return false;
        FireTimer += kWeaponFireIntervals[Profile];
        return true;
    case 1:
        if (FireTimer > 0.0f) {
            FireTimer -= dt;
            return false;
        }
        return true;
    default:
        return true;
    }
}

bool PlayerWeapon::Fire() {
    if (AmmoLeft < 0) AmmoLeft = GetAmmoMax();
    if (AmmoLeft == 0) return false;
    --AmmoLeft;
    if (GetFireMode() == 1) {
        const int recoil = GetCurrentUpgrade(UPGRADE_RECOIL);
        const float scale = recoil == 1 ? 0.75f : recoil == 2 ? 0.5f : recoil == 3 ? 0.25f : 1.0f;
        FireTimer += kWeaponFireIntervals[Profile] * scale;
    }
    return true;
}

float PlayerWeapon::GetMinZoom() const {
    switch (GetCurrentUpgrade(UPGRADE_ZOOM)) {
    case 1: return 35.0f;
    case 2: return 20.0f;
    case 3: return 5.0f;
    default: return 0.0f;
    }
}

float PlayerWeapon::GetMaxZoom() const {
    const int z = GetCurrentUpgrade(UPGRADE_ZOOM);
    return z >= 1 && z <= 3 ? 53.0f : 0.0f;
}

void PlayerGrenades::Prime() {
    Timer = kFuse;
    if (Owner && Owner->GrenadeCount > 0) --Owner->GrenadeCount;
}

int PlayerGrenades::GetType() const {
    return Owner ? Owner->GrenadeType : 0;
}

int PlayerGrenades::GetCount() const {
    return Owner ? Owner->GrenadeCount : 0;
}

void PlayerEquipment::Selected(int type) {
    if (type == -2) type = Context;
    // Selecting the active equipment switches it off.
    Active = type == Active ? -1 : type;
}

PlayerInventory::PlayerInventory() {
    const int difficulty = pGameInfo ? pGameInfo->Difficulty : 1;
    GrenadeCount = difficulty == 0 ? 9 : difficulty == 2 ? 5 : 7;
}

void PlayerInventory::SetWeapons(int primary, int secondary) {
    Weapons[0].SetType(primary);
    Weapons[1].SetType(secondary);
    ActiveSlot = 0;
    ActiveWeaponChanged = true;
}
