/*
 * Keeps the state of one carried weapon and decides when it may shoot, how far a shot strays and
 * what kick and recoil it leaves. Profile picks a row of the shared Profiles table, and
 * UpgradePaths turns the chosen steps into values for capacity, recoil, ammunition and zoom.
 * ProcessFiring checks the timing, Fire spends the round, and Run decays kick and recoil and
 * restores accuracy. Firing links them: calls that cost accuracy raise it and Run clears it. After
 * a change of profile or steps, DoUpgrades must run to renew AmmoMax and RecoilFactor.
 */
#include "game/player/PlayerWeapon.h"

#include <cmath>

#include "game/flow/Game.h"
#include "world/World.h"

// The row number is the profile index, so the order must match ProfileOfType, UpgradePaths and the
// model-name methods. The values are positional and follow the field order of WeaponProfile.
PlayerWeapon::WeaponProfile PlayerWeapon::Profiles[PlayerWeapon::kProfiles] = {
    {21, 1, 0.0625f, true, 2.0f, 1.5f, -0.5f, 0.0f, 1.0f, 5.0f, {-22.0f, 0.0f, 0.0f}, {-22.0f, 0.0f, 0.0f},
     {-36.0f, 8.0f, 0.0f}, {-22.0f, 0.0f, 0.0f}, 2000.0f, 3000.0f, 0, "Weapons\\HKMark23.amf"},
    {23, 2, 1.0f / 12.0f, false, 10.0f, 1.5f, -0.5f, 0.2f, 1.0f, 5.0f, {-27.0f, -7.0f, 0.0f},
     {-27.0f, -20.0f, 0.0f}, {-36.5f, -2.0f, 0.0f}, {-27.0f, -7.0f, 0.0f}, 2000.0f, 3000.0f, 1,
     "Weapons\\HKG36C.amf"},
    {24, 1, 0.25f, false, 5.0f, 3.0f, -1.0f, 0.0f, 1.0f, 3.0f, {-20.0f, 0.0f, -12.0f}, {-20.0f, -17.0f, -12.0f},
     {-36.0f, 5.0f, -12.0f}, {-20.0f, 0.0f, -12.0f}, 2000.0f, 3000.0f, 1, "Weapons\\Spas12.amf"},
    {32, 1, 1.0f / 12.0f, false, 2.0f, 1.5f, -0.5f, 0.0f, 1.0f, 5.0f, {-21.0f, 0.0f, 0.0f},
     {-21.0f, -20.0f, 0.0f}, {-36.0f, 5.0f, -30.0f}, {-21.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 1, "Weapons\\WA2000.amf"},
    {27, 2, 1.0f / 15.0f, false, 20.0f, 1.5f, -0.5f, 0.2f, 1.0f, 3.0f, {-26.0f, 0.0f, 20.0f},
     {-26.0f, -15.0f, 20.0f}, {-35.5f, 0.0f, 0.0f}, {-26.0f, 0.0f, 0.0f}, 2000.0f, 3000.0f, 1,
     "Weapons\\hkpdw.amf"},
};

// A step is looked up here before it means anything: profile 2, magazine, step 1 gives value 9,
// which MagazineCapacity turns into 8 rounds. The same step can mean different things per profile,
// as zoom step 0 is value 1 for profile 0 but 3 for profile 3.
const int PlayerWeapon::UpgradePaths[PlayerWeapon::kProfiles][5][4] = {
    {{0, -1, -1, -1}, {0, -1, -1, -1}, {0, -1, -1, -1}, {1, -1, -1, -1}, {0, -1, -1, -1}},
    {{13, 14, 15, 16}, {0, 1, 2, 3}, {0, 1, 2, 3}, {1, 2, 3, -1}, {0, 1, 2, 5}},
    {{8, 9, 10, 11}, {4, 5, 6, 7}, {0, 1, 2, 3}, {1, 2, -1, -1}, {0, 1, 2, 5}},
    {{12, -1, -1, -1}, {0, -1, -1, -1}, {0, -1, -1, -1}, {3, -1, -1, -1}, {0, -1, -1, -1}},
    {{4, 5, 6, 7}, {0, 1, 2, 3}, {0, 1, 2, 3}, {1, 2, 3, -1}, {0, 1, 4, 5}},
};

float PlayerWeapon::ShotgunSprayMax = 5.0f;
float PlayerWeapon::ShotgunSprayMin = 1.0f;
float PlayerWeapon::BeehiveSprayMax = 10.0f;
float PlayerWeapon::RecoilNormal = 1.0f;
float PlayerWeapon::RecoilSmall = 0.75f;
float PlayerWeapon::RecoilMedium = 0.5f;
float PlayerWeapon::RecoilLarge = 0.25f;
float PlayerWeapon::PartialZoomMin = 35.0f;
float PlayerWeapon::PartialZoomMax = 53.0f;
float PlayerWeapon::FullZoomMin = 20.0f;
float PlayerWeapon::FullZoomMax = 53.0f;
float PlayerWeapon::ScopeZoomMin = 5.0f;
float PlayerWeapon::ScopeZoomMax = 53.0f;

namespace {

constexpr float kWeaponDegToRad = 0.017453292f;

bool WeaponProfileInRange(int p) {
    return p >= 0 && p < PlayerWeapon::kProfiles;
}

// Without a world it answers the midpoint, so a range of -1 to 1 gives 0 and
// MakeRandomAimDirection then leaves the aim unturned.
float WeaponRand(float lo, float hi) {
    return theWorld ? theWorld->WORLDRandRange(lo, hi) : lo + (hi - lo) * 0.5f;
}

} // namespace

// With tension 20 the recoil spring closes a third of the gap in a 1/60 s step. DoUpgrades makes a
// new weapon start loaded: profile 0 at step 0 has magazine value 0, so 8 rounds.
PlayerWeapon::PlayerWeapon() {
    RecoilSpring.Init(0.0f, 0.0f, 20.0f);
    DoUpgrades();
    SetLethal(true);
}

// Several weapon types share a profile, so the type does not survive the trip: after SetType(31)
// the profile is 1 and GetType answers 23. Type 21 reaches profile 0 through the default case.
int PlayerWeapon::ProfileOfType(int value) {
    if (value < 0) return 0;
    if (value < 5) return value;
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

// AmmoMax and RecoilFactor still belong to the earlier profile here, so the reload fills to the
// old capacity until DoUpgrades or SetUpgrades runs.
void PlayerWeapon::SetType(int value) {
    Profile = ProfileOfType(value);
    if (value >= 5) Reload();
}

void PlayerWeapon::Reload() {
    // Profile 2 loads a single round per call, so filling 6 empty places takes six calls. Magazine
    // value 11, its last step, is swapped whole like those of the other profiles.
    if (Profile == 2 && GetCurrentUpgrade(UPGRADE_MAGAZINE) != 11) {
        if (AmmoLeft < AmmoMax) ++AmmoLeft;
        return;
    }
    AmmoLeft = AmmoMax;
}

bool PlayerWeapon::ProcessFiring() {
    const WeaponProfile& p = Profiles[Profile];
    const float dt = WorldFrameStep();
    if (p.FireMode == 2) {
        // The timer runs down before the test and the interval is added to what remains, so a late
        // frame's excess counts towards the next shot. From 0 with 1/60 s steps and a 1/12 s
        // interval, a shot comes every fifth call or so. One call allows at most one shot.
        FireTimer -= dt;
        // Tells the next Run to hold back the accuracy gain, which would otherwise offset the loss
        // below.
        Firing = 1;
        Accuracy -= p.AccuracyLoss * dt;
        if (Accuracy < 0.0f) Accuracy = 0.0f;
        if (FireTimer > 0.0f) return false;
        if (p.FireInterval == 0.0f)
            FireTimer = 0.0f;
        else
            FireTimer += p.FireInterval;
        return true;
    }
    if (p.FireMode == 1) {
        Firing = 1;
        Accuracy -= p.AccuracyLoss * dt;
        if (Accuracy < 0.0f) Accuracy = 0.0f;
        // Here the wait is set by Fire, not by this method, and it runs down only while this
        // method is called. After 0.0625 s is added to a zero timer, 1/60 s steps give four
        // refusals before the fifth call allows a shot.
        if (FireTimer > 0.0f) {
            FireTimer -= dt;
            return false;
        }
        return true;
    }
    // Other fire modes have no interval and lose no accuracy by firing.
    return true;
}

bool PlayerWeapon::Fire() {
    // An empty magazine leaves kick, recoil and timer as they were.
    if (AmmoLeft <= 0) return false;
    const WeaponProfile& p = Profiles[Profile];
    --AmmoLeft;
    Kick[0] += p.KickX * RecoilFactor;
    Kick[1] += p.KickY * RecoilFactor;
    // A shot adds a fifth of the maximum, so five quick shots reach the cap. Run takes away twice
    // the maximum per second, which empties a full target in half a second.
    RecoilTarget += 0.2f * p.MaxRecoil;
    if (RecoilTarget > p.MaxRecoil) RecoilTarget = p.MaxRecoil;
    if (p.FireMode == 1) {
        float scale = 1.0f;
        // The recoil upgrade also shortens the wait between single shots: profile 2 at value 3
        // waits 0.25 * 0.25 = 0.0625 s. Automatic weapons skip this because ProcessFiring has
        // already added their interval.
        switch (GetCurrentUpgrade(UPGRADE_RECOIL)) {
        case 1:
            scale = 0.75f;
            break;
        case 2:
            scale = 0.5f;
            break;
        case 3:
            scale = 0.25f;
            break;
        default:
            break;
        }
        FireTimer += p.FireInterval * scale;
    }
    return true;
}

void PlayerWeapon::Run(ENTITYVEXAPlayer*) {
    const WeaponProfile& p = Profiles[Profile];
    const float dt = WorldFrameStep();
    // 1. The kick decays; an overshoot ends it.
    const float kx = Kick[0] - 10.0f * Kick[0] * dt;
    const float ky = Kick[1] - 10.0f * Kick[1] * dt;
    // The step multiplies the kick by 1 - 10 * dt, which grows in size once dt passes 0.2 s.
    // Zeroing it then keeps a long frame from throwing the view further out.
    if (kx * kx + ky * ky > Kick[0] * Kick[0] + Kick[1] * Kick[1]) {
        Kick[0] = Kick[1] = 0.0f;
    } else {
        Kick[0] = kx;
        Kick[1] = ky;
    }
    // 2. Recoil.
    RecoilTarget -= 2.0f * p.MaxRecoil * dt;
    if (RecoilTarget < 0.0f) RecoilTarget = 0.0f;
    // The spring follows the target after its decay, so the recoil that is read back moves
    // smoothly although Fire raises the target in jumps.
    RecoilSpring.Update(RecoilTarget);
    // 3-4. Accuracy comes back while the weapon is still.
    if (!Firing) {
        Accuracy += p.AccuracyGain * dt;
        if (Accuracy > 1.0f) Accuracy = 1.0f;
    }
    // Cleared last, so a weapon that is not fired again starts to regain accuracy in the next Run.
    Firing = 0;
}

// Non-lethal rounds answer 12, or 13 for profile 2, whatever the ammunition step. Lethal ones
// answer the ammunition value plus one, so value 4 gives 5, and a missing step (-1) gives 0.
int PlayerWeapon::GetDamageType() const {
    if (!IsLethal()) return Profile == 2 ? 13 : 12;
    const int ammo = GetCurrentUpgrade(UPGRADE_AMMO);
    return ammo >= 0 && ammo <= 7 ? ammo + 1 : 0;
}

// Answers the value behind the chosen step, or -1 when the kind, profile or step is out of range
// or the path has no such step. Callers must handle -1.
int PlayerWeapon::GetCurrentUpgrade(int kind) const {
    if (kind < 0 || kind >= 5 || !WeaponProfileInRange(Profile)) return -1;
    const int step = UpgradeSteps[kind];
    if (step < 0 || step > 3) return -1;
    return UpgradePaths[Profile][kind][step];
}

void PlayerWeapon::SetCurrentUpgradeSlot(int kind, int step) {
    if (kind < 0 || kind >= 5) return;
    // A bad step becomes 0 instead of being ignored, so UpgradeSteps stays within 0 to 3. Capacity
    // and recoil follow at the next DoUpgrades.
    UpgradeSteps[kind] = step >= 0 && step <= 3 ? step : 0;
}

void PlayerWeapon::SetUpgrades(const UpgradeSlots* slots) {
    if (slots)
        for (int k = 0; k < 5; ++k) SetCurrentUpgradeSlot(k, slots->Steps[k]);
    // Runs even for null slots, and refills the magazine through DoMagazineUpgrade.
    DoUpgrades();
}

void PlayerWeapon::DefaultUpgrades() {
    for (int& s : UpgradeSteps) s = 0;
}

void PlayerWeapon::DoUpgrades() {
    DoMagazineUpgrade();
    DoAmmoUpgrade();
    DoRecoilUpgrade();
    DoZoomUpgrade();
    DoCamoUpgrade();
}

int PlayerWeapon::MagazineCapacity(int value) {
    switch (value) {
    case 0:
    case 9:
        return 8;
    case 1:
        return 12;
    case 2:
    case 11:
        return 20;
    case 3:
        return 24;
    case 4:
    case 13:
        return 30;
    case 5:
    case 14:
        return 40;
    case 6:
        return 50;
    case 7:
    case 16:
    case 17:
        return 99;
    case 8:
    case 12:
        return 6;
    case 10:
        return 10;
    case 15:
        return 60;
    default:
        return -1;
    }
}

void PlayerWeapon::DoMagazineUpgrade() {
    const int capacity = MagazineCapacity(GetCurrentUpgrade(UPGRADE_MAGAZINE));
    // A value without a capacity keeps the old AmmoMax, and the magazine is still filled to it.
    if (capacity >= 0) AmmoMax = capacity;
    AmmoLeft = 0;
    AmmoLeft = AmmoMax;
}

void PlayerWeapon::DoRecoilUpgrade() {
    const int v = GetCurrentUpgrade(UPGRADE_RECOIL);
    // The check keeps -1 from indexing the configured factors; the factor then stays as it was.
    if (v >= 0 && v <= 3) RecoilFactor = g_ConfigFile.RecoilFactors[v];
}

// Answers 0 when the weapon has no zoom upgrade, which is not a usable angle.
float PlayerWeapon::GetMinZoom() const {
    switch (GetCurrentUpgrade(UPGRADE_ZOOM)) {
    case 1:
        return PartialZoomMin;
    case 2:
        return FullZoomMin;
    case 3:
        return ScopeZoomMin;
    default:
        return 0.0f;
    }
}

float PlayerWeapon::GetMaxZoom() const {
    switch (GetCurrentUpgrade(UPGRADE_ZOOM)) {
    case 1:
        return PartialZoomMax;
    case 2:
        return FullZoomMax;
    case 3:
        return ScopeZoomMax;
    default:
        return 0.0f;
    }
}

// Goes by the chosen step, not the upgrade value. Step 0 has no model, hence the index shifted by
// one; null means no separate scope model.
const char* PlayerWeapon::GetScopeModelName() const {
    const int step = GetCurrentUpgradeSlot(UPGRADE_ZOOM);
    if (Profile == 1) {
        static const char* const kRifle[3] = {"WEAPONS\\ASSAULTRIFLE-scope01.amf", "WEAPONS\\ASSAULTRIFLE-scope02.amf",
                                              "WEAPONS\\ASSAULTRIFLE-scope03.amf"};
        if (step >= 1 && step <= 3) return kRifle[step - 1];
    } else if (Profile == 4) {
        static const char* const kGun[2] = {"WEAPONS\\MACHINEGUN-scope01.amf", "WEAPONS\\MACHINEGUN-scope02.amf"};
        if (step >= 1 && step <= 2) return kGun[step - 1];
    }
    return nullptr;
}

const char* PlayerWeapon::GetMagazineModelName() const {
    const int step = GetCurrentUpgradeSlot(UPGRADE_MAGAZINE);
    if (Profile == 1 && step == 3) return "WEAPONS\\ASSAULTRIFLE-drum.amf";
    if (Profile == 2 && step == 3) return "WEAPONS\\SHOTGUN-drum20.amf";
    if (Profile == 4) {
        static const char* const kClips[4] = {"WEAPONS\\MACHINEGUN-clip20.amf", "WEAPONS\\MACHINEGUN-clip30.amf",
                                              "WEAPONS\\MACHINEGUN-clip40.amf", "WEAPONS\\MACHINEGUN-clip50.amf"};
        if (step >= 0 && step <= 3) return kClips[step];
    }
    return nullptr;
}

float PlayerWeapon::GetAutoAimRange(int level) const {
    if (level == 1) return Profiles[Profile].AutoAimRange1;
    if (level == 2) return Profiles[Profile].AutoAimRange2;
    return 0.0f;
}

void PlayerWeapon::LoseAccuracyFromMovement(float amount) {
    // The amount sets how deep movement can cut: with 0.3 the loss stops once accuracy is at 0.7
    // or below. Firing is then left alone, so Run may raise it again and it hovers near that
    // level.
    if (Accuracy > 1.0f - amount) {
        Firing = 1;
        Accuracy -= WorldFrameStep();
        if (Accuracy < 0.0f) Accuracy = 0.0f;
    }
}

void PlayerWeapon::MakeRandomAimDirection(MathLib::Vec3f& direction, int pellet) const {
    // 1. The spread in degrees.
    const int ammo = GetCurrentUpgrade(UPGRADE_AMMO);
    float s;
    if (IsLethal() && (ammo == 4 || ammo == 6)) {
        const float max = ammo == 4 ? ShotgunSprayMax : BeehiveSprayMax;
        // The integer division groups pellets by four into widening cones: with a maximum of 5
        // degrees, pellets 0 to 3 get 1 degree, 4 to 7 get 2, and 16 to 19 the full 5. Accuracy
        // plays no part.
        s = max * static_cast<float>(5 * pellet / 20 + 1) * 0.2f;
    } else {
        // Full accuracy gives no spread. At accuracy 0.5 with a cone of 10 and a recoil factor of
        // 1 it is 0.5 * 10 * 0.5 = 2.5 degrees.
        s = (1.0f - Accuracy) * Profiles[Profile].FiringCone * RecoilFactor * 0.5f;
    }
    // 2. A random direction of random length up to 1; a zero draw leaves
    // the direction as it is.
    MathLib::Vec3f r{WeaponRand(-1.0f, 1.0f), WeaponRand(-1.0f, 1.0f), WeaponRand(-1.0f, 1.0f)};
    const float len = r.Magnitude();
    const float scale = WeaponRand(0.0f, 1.0f);
    if (!(len > 0.0f)) return;
    r = r * (scale / len);
    // 3. Turn the direction by those angles.
    const MathLib::Matrix m(r.x * s * kWeaponDegToRad, r.y * s * kWeaponDegToRad, r.z * s * kWeaponDegToRad,
                            MathLib::Vec4f{0.0f, 0.0f, 0.0f, 1.0f});
    direction = m.TransformDirection(MathLib::Vec4f{direction.x, direction.y, direction.z, 0.0f}).Xyz();
}

float PlayerWeapon::GetFiringCone(int profile) {
    return WeaponProfileInRange(profile) ? Profiles[profile].FiringCone : 0.0f;
}
// Writes the shared table, so the change reaches all weapons of that profile at once. An index out
// of range is ignored, and the getters answer 0 for it.
void PlayerWeapon::SetFiringCone(int profile, float v) {
    if (WeaponProfileInRange(profile)) Profiles[profile].FiringCone = v;
}
float PlayerWeapon::GetAccuracyLoss(int profile) {
    return WeaponProfileInRange(profile) ? Profiles[profile].AccuracyLoss : 0.0f;
}
void PlayerWeapon::SetAccuracyLoss(int profile, float v) {
    if (WeaponProfileInRange(profile)) Profiles[profile].AccuracyLoss = v;
}
float PlayerWeapon::GetAccuracyGain(int profile) {
    return WeaponProfileInRange(profile) ? Profiles[profile].AccuracyGain : 0.0f;
}
void PlayerWeapon::SetAccuracyGain(int profile, float v) {
    if (WeaponProfileInRange(profile)) Profiles[profile].AccuracyGain = v;
}
