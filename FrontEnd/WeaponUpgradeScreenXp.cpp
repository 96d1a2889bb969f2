// The weapon-upgrade screen.
#include "FrontEnd/WeaponUpgradeScreenXp.h"

#include <cstdio>

#include "FrontEnd/GameInfo.h"
#include "FrontEnd/EquipmentSelectScreenXp.h"
#include "FrontEnd/SaveData.h"
#include "Vorn/Renderable.h"
#include "Vorn/Vorn.h"
#include "core/MainLoop.h"
#include "core/ResourceManager.h"
#include "game/player/PlayerWeapon.h"
#include "hud/UniCode.h"
#include "platform/ee/kernel.h"
#include "platform/host/Settings.h"


// The price of a step is its number.
const std::uint8_t PointsNeeded[5][5][4] = {
    {{0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}},
    {{0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}},
    {{0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}},
    {{0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}},
    {{0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}},
};

// Lets player 0 spend earned points on upgrade steps for one weapon, or equip steps already
// bought. The cursor is a pair, UpgradeKind (the row) and UpgradeStep (the cell), and the
// purchases live in the active profile, read afresh through fixed byte offsets. OnInit picks the
// weapon before building its model; the direction handlers move the cursor over steps that exist,
// and OnSelect buys or equips. PrintLinks advances the spin, row slide and arrow fade by one step
// per call as it draws, so their speed follows the draw rate.
const std::uint32_t TypesTable[4] = {807394426u, 904924477u, 784042191u, 229110479u};

// Indexed by kind, then by the number from the Shader table. Entries 4 to 7 are filled only for
// the first two kinds, so Shader must keep to 0 to 3 for the other two. The screen uses four
// kinds, though the price and icon tables have room for five.
const char UpgradeShaders[4][8][32] = {
    {"upgrade_mag1.shader", "upgrade_mag1.shader", "upgrade_mag2.shader", "upgrade_mag3.shader",
     "upgrade_mag_shot1.shader", "upgrade_mag_shot1.shader", "upgrade_mag_shot2.shader", "upgrade_mag_shot3.shader"},
    {"upgrade_ammo1.shader", "upgrade_ammo1.shader", "upgrade_ammo2.shader", "upgrade_ammo3.shader",
     "upgrade_ammo_shot1.shader", "upgrade_ammo_shot1.shader", "upgrade_ammo_shot2.shader",
     "upgrade_ammo_shot3.shader"},
    {"upgrade_recoil1.shader", "upgrade_recoil1.shader", "upgrade_recoil2.shader", "upgrade_recoil3.shader", "", "",
     "", ""},
    {"upgrade_zoom1.shader", "upgrade_zoom1.shader", "upgrade_zoom2.shader", "upgrade_zoom3.shader", "", "", "", ""},
};

// The icon of each step: its number, but for the shotgun's magazine and
// ammunition (the shotgun icons) and its zoom.
const std::uint8_t Shader[5][5][4] = {
    {{0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}},
    {{0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}},
    {{4, 5, 6, 7}, {4, 5, 6, 7}, {0, 1, 2, 3}, {0, 2, 0, 0}, {0, 1, 2, 3}},
    {{0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}},
    {{0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}},
};

// Text ids by weapon, kind and step. They do not run in sequence, so they cannot be computed from
// the first.
const std::uint32_t UpgradeDescriptions[5][4][4] = {
    {{3255006443u, 3255006440u, 3255006441u, 3255006446u},
     {3255006447u, 3255006444u, 3255006445u, 3255006434u},
     {3255006435u, 3255006345u, 3255006344u, 3255006347u},
     {3255006346u, 3255006349u, 3255006348u, 3255006351u}},
    {{2673231887u, 2673231884u, 2673231885u, 2673231882u},
     {2673231883u, 2673231880u, 2673231881u, 2673231878u},
     {2673231879u, 2673231913u, 2673231912u, 2673231915u},
     {2673231914u, 2673231917u, 2673231916u, 2673231919u}},
    {{3715219862u, 3715219861u, 3715219860u, 3715219859u},
     {3715219858u, 3715219857u, 3715219856u, 3715219871u},
     {3715219870u, 3715219575u, 3715219574u, 3715219573u},
     {3715219572u, 3715219571u, 3715219570u, 3715219569u}},
    {{1987985752u, 1987985755u, 1987985754u, 1987985757u},
     {1987985756u, 1987985759u, 1987985758u, 1987985745u},
     {1987985744u, 1987985722u, 1987985723u, 1987985720u},
     {1987985721u, 1987985726u, 1987985727u, 1987985724u}},
    {{1332474911u, 1332474908u, 1332474909u, 1332474906u},
     {1332474907u, 1332474904u, 1332474905u, 1332474902u},
     {1332474903u, 1332474941u, 1332474940u, 1332474943u},
     {1332474942u, 1332474937u, 1332474936u, 1332474939u}},
};

namespace {

bool UpgradeTrace() { return platform::TraceOn("frontend"); }

// Byte offsets into the saved profile: two 16-bit totals, then one bought byte per step, then one
// 32-bit equipped step per kind. Changing any of them makes existing profiles read differently.
constexpr int kEarned = 1436;
constexpr int kSpent = 1438;
constexpr int kBought = 1443;
constexpr int kEquipped = 1544;

// Null when there is no game info or no active profile; every caller has to allow for that.
Save_Data* UpgradeProfile() { return pGameInfo ? pGameInfo->ActiveProfile[0] : nullptr; }

// A weapon takes 20 bytes: five kinds of four flags. Weapon 2, kind 3, step 1 is 1443 + 40 + 12 +
// 1 = 1496.
int BoughtAt(int w, int k, int s) { return kBought + 20 * w + 4 * k + s; }
// The same strides for another reason: each kind has one four-byte value. Weapon 2, kind 3 is 1544
// + 40 + 12 = 1596.
int EquippedAt(int w, int k) { return kEquipped + 20 * w + 4 * k; }

// Scales the alpha byte alone and caps it at 255: 0xFFB2F3FD at 0.5 becomes 0x7FB2F3FD. The factor
// must not be negative, since converting a negative float to unsigned is undefined.
std::uint32_t UpgradeFaded(std::uint32_t colour, float a) {
    const auto alpha = static_cast<std::uint32_t>(static_cast<float>(colour >> 24) * a);
    return (colour & 0x00FFFFFFu) | (alpha > 255 ? 255u : alpha) << 24;
}

// A rotation about the vertical axis, then the placement (row vectors).
MathLib::Matrix UpgradeTurned(const MathLib::Matrix& placement, float radians) {
    MathLib::Matrix r = MathLib::Matrix::_identity;
    const float c = MathLib::TableCos(radians), s = MathLib::TableSin(radians);
    r.row[0].x = c;
    r.row[0].z = -s;
    r.row[2].x = s;
    r.row[2].z = c;
    // The rotation stands on the left, so it acts before the placement and the model turns on its
    // own axis instead of circling the origin.
    return r * placement;
}

} // namespace

WeaponUpgradeScreen::WeaponUpgradeScreen() {
    mScreenTitleText = 1734547595u;
    mLinkCount = 1;
    mNavigationMode = 1;
    mLinkCursor = 0;
    if (UpgradeTrace()) scePrintf("frontend: %s screen made\n", ScreenName(kWeaponUpgradeScreen));
}

WeaponUpgradeScreen::~WeaponUpgradeScreen() { DestroyInstance(); }

kEnumScreen WeaponUpgradeScreen::GetScreenEnum(long link) {
    // Link 0 is the only link; anything else is reported and leads nowhere.
    if (link != 0) {
        REPORT_ERROR(true, "index too high");
        return kNoScreen;
    }
    return kEquipmentSelectScreen;
}

// The parameters are unsigned, so a negative cursor value arrives as a large number and fails the
// range test. A path entry of -1 marks a step the weapon lacks.
bool WeaponUpgradeScreen::UpgradeExists(unsigned char weapon, unsigned char kind, unsigned char step) {
    if (weapon >= 5 || kind >= 5 || step >= 4) return false;
    return PlayerWeapon::UpgradePaths[weapon][kind][step] != -1;
}

unsigned WeaponUpgradeScreen::PointsAvailable(const Save_Data& p) {
    const unsigned earned = p.U16(kEarned), spent = p.U16(kSpent);
    // Without this test the unsigned subtraction would wrap to a huge balance and everything would
    // be affordable.
    if (spent > earned) {
        if (UpgradeTrace()) scePrintf("frontend: the profile has spent more points than it earned: none offered\n");
        return 0;
    }
    return earned - spent;
}

// Missions 7 and 10 allow only weapon 3 here. The low bit of MissionMode picks one of two
// neighbouring mission bytes.
bool WeaponUpgradeScreen::ForceWeapon() {
    const Save_Data* p = UpgradeProfile();
    if (!p || !pGameInfo) return false;
    const int mission = p->U8(SaveOffset::CurrentMission + (pGameInfo->MissionMode & 1));
    if (mission != 7 && mission != 10) return false;
    Weapon = 3;
    return true;
}

void WeaponUpgradeScreen::DestroyInstance() {
    delete WeaponInstance;
    // Nulling the pointer lets OnBack, OnUnInit and the destructor all call this without deleting
    // twice.
    WeaponInstance = nullptr;
}

// Replaces the model with one for the current Weapon, so it must be called after Weapon is set.
// The matrix is filled in even when no renderer exists; the instance then stays null and
// PrintLinks skips it.
void WeaponUpgradeScreen::UpdateWeaponModel() {
    DestroyInstance();
    const FrontEndModelRecord& r = WeaponModels[Weapon >= 0 && Weapon < 5 ? Weapon : 0];
    // One factor on all three axes, half the record's scale, keeps the model's proportions.
    const float k = r.scale * 0.5f;
    WeaponMatrix = MathLib::Matrix::_identity;
    WeaponMatrix.row[0].x = WeaponMatrix.row[1].y = WeaponMatrix.row[2].z = k;
    WeaponMatrix.row[3].x = -7.0f;
    WeaponMatrix.row[3].y = r.height + 5.0f;
    WeaponMatrix.row[3].z = 20.0f;
    if (!theVorn) return;
    RsrcManager::ResourcePool* pool = RsrcManager::ResourceMgr::GetSingleton()->GetDefaultResourcePool();
    WeaponInstance = theVorn->CreateInstance(RsrcManager::ResourceHandle(r.name, pool), WeaponMatrix, nullptr);
}

void WeaponUpgradeScreen::OnInit() {
    // A weapon index outside the five (a stray byte) shows the first rifle.
    Weapon = static_cast<std::int8_t>(WeaponToUpgrade < 5 ? WeaponToUpgrade : 1);
    UpgradeKind = 0;
    UpgradeStep = 0;
    RowScroll = 0.0f;
    SpinAngle = 0.0f;
    ArrowAlpha = 0.0f;
    // Overrides the weapon just chosen, and must do so before the model is built or the wrong one
    // would be shown.
    ForceWeapon();
    // The pointer is dropped without a delete, so an earlier instance must already have gone
    // through DestroyInstance, as OnBack and OnUnInit see to.
    WeaponInstance = nullptr;
    UpdateWeaponModel();
    if (UpgradeTrace()) {
        const Save_Data* p = UpgradeProfile();
        scePrintf("frontend: upgrades of weapon %d, %u points\n", Weapon, p ? PointsAvailable(*p) : 0u);
    }
}

void WeaponUpgradeScreen::OnUnInit() { DestroyInstance(); }

// Fades by height so that rows dissolve towards the top and bottom: full between 170 and 280,
// nothing at 85 or above and at 380 or below. FadeMode then adjusts the result, so set it before
// calling.
std::uint32_t WeaponUpgradeScreen::UpgradeFade(std::uint32_t colour, float y) const {
    float f = 1.0f;
    if (y < 170.0f)
        f = y / 170.0f;
    else if (y > 280.0f)
        f = (480.0f - y) / 200.0f;
    // Doubles the slope of the fade: y 127.5 gives f 0.75 and a 0.5, y 85 gives f 0.5 and a 0.
    // Beyond that it turns negative, hence the clamp before the cast.
    float a = f - (1.0f - f);
    if (a < 0.0f) a = 0.0f;
    if (FadeMode == 1)
        a = 0.5f;
    else if (FadeMode == 2)
        a *= 0.5f;
    return (colour & 0x00FFFFFFu) | static_cast<std::uint32_t>(static_cast<float>(colour >> 24) * a) << 24;
}

void WeaponUpgradeScreen::FadedMiniHeader(std::uint32_t text, float x, float y, float width) {
    const std::uint32_t white = ApplyFadeToColour(0xFFFFFFFFu);
    // Each edge takes the fade of its own height and the sides blend between the two, so a header
    // sliding out has no hard step.
    const std::uint32_t top = UpgradeFade(white, y), bottom = UpgradeFade(white, y + 16);
    DrawHighlightLine(x, y, x + width, y, top, 1);
    DrawHighlightLine(x, y + 16, x + width, y + 16, bottom, 1);
    DrawHighlightLine(x, y, x, y + 16, top, bottom, 1);
    DrawHighlightLine(x + width, y, x + width, y + 16, top, bottom, 1);
    fe::SetColour(0, UpgradeFade(ApplyFadeToColour(0xFFB2F3FDu), y + 8));
    fe::Print(text, x + 8, y, 0, 0.0f);
}

void WeaponUpgradeScreen::OnUp(unsigned char player) {
    // Input is ignored until the slide is over, so the rows never have to catch up with two moves.
    if (player != 0 || RowScroll != 0.0f) return;
    ScrollSound();
    UpgradeKind = static_cast<std::int8_t>(UpgradeKind <= 0 ? 3 : UpgradeKind - 1);
    // The new kind is already row 0, so the offset of -1 puts it near its old place, 110 pixels
    // up, and it slides down from there. The step is then walked back until it exists in the new
    // row.
    RowScroll = -1.0f;
    while (UpgradeStep > 0 && !UpgradeExists(Weapon, UpgradeKind, UpgradeStep)) --UpgradeStep;
}

void WeaponUpgradeScreen::OnDown(unsigned char player) {
    if (player != 0 || RowScroll != 0.0f) return;
    ScrollSound();
    UpgradeKind = static_cast<std::int8_t>(UpgradeKind >= 3 ? 0 : UpgradeKind + 1);
    // The opposite sign: the new row starts near its old place below and slides up.
    RowScroll = 1.0f;
    while (UpgradeStep > 0 && !UpgradeExists(Weapon, UpgradeKind, UpgradeStep)) --UpgradeStep;
}

void WeaponUpgradeScreen::OnLeft(unsigned char player) {
    if (player != 0 || mFade != 0.0f) return;
    ScrollSound();
    // Step 0 exists in every row, so the search ends.
    do {
        // Wraps to 3 and keeps descending past missing steps: if only 0 and 1 exist, left from 0
        // tries 3 and 2 and lands on 1.
        UpgradeStep = static_cast<std::int8_t>(UpgradeStep <= 0 ? 3 : UpgradeStep - 1);
    } while (!UpgradeExists(Weapon, UpgradeKind, UpgradeStep));
}

void WeaponUpgradeScreen::OnRight(unsigned char player) {
    if (player != 0 || mFade != 0.0f) return;
    ScrollSound();
    int s = UpgradeStep + 1;
    while (s < 4 && !UpgradeExists(Weapon, UpgradeKind, s)) ++s;
    // Running past the last step goes back to 0, so a row with steps 0 and 1 alternates between
    // them.
    UpgradeStep = static_cast<std::int8_t>(s < 4 ? s : 0);
}

// A bought step is equipped free of charge; an unbought one is paid for and equipped in one go.
// Too few points, or a step already equipped, ends without sound or change.
int WeaponUpgradeScreen::OnSelect(unsigned char player) {
    Save_Data* p = UpgradeProfile();
    if (player != 0 || mFade != 0.0f || !p) return 0;
    const int w = Weapon, k = UpgradeKind, s = UpgradeStep;
    if (w < 0 || w >= 5 || k < 0 || k >= 4 || s < 0 || s >= 4) return 0;
    if (p->U8(BoughtAt(w, k, s))) {
        if (p->S32(EquippedAt(w, k)) == s) return 0;
        SelectSound();
        p->SetS32(EquippedAt(w, k), s);
        if (UpgradeTrace()) scePrintf("frontend: upgrade %d.%d.%d equipped\n", w, k, s);
        return 0;
    }
    const unsigned price = PointsNeeded[w][k][s];
    if (PointsAvailable(*p) < price) return 0;
    SelectSound();
    p->SetU8(BoughtAt(w, k, s), 1);
    // Cannot overflow 16 bits, because the price was checked against earned minus spent. With 7
    // earned and 3 spent, step 2 brings spent to 5 and leaves 2.
    p->SetU16(kSpent, static_cast<std::uint16_t>(p->U16(kSpent) + price));
    p->SetS32(EquippedAt(w, k), s);
    if (UpgradeTrace())
        scePrintf("frontend: upgrade %d.%d.%d bought and equipped, %u points left\n", w, k, s, PointsAvailable(*p));
    return 0;
}

int WeaponUpgradeScreen::OnBack(unsigned char player) {
    if (player != 0 || mFade != 0.0f) return 0;
    BackSound();
    DestroyInstance();
    mBacked = true;
    return 1;
}

// Follows the same tests as OnSelect, giving one text when Select would equip, another when it
// would buy and a third when it would do nothing. A change to either method has to be made in
// both.
std::uint32_t WeaponUpgradeScreen::Instruction() const {
    const Save_Data* p = UpgradeProfile();
    if (!p || Weapon < 0 || Weapon >= 5 || UpgradeKind < 0 || UpgradeKind >= 4 || UpgradeStep < 0 || UpgradeStep >= 4)
        return 1205360193u;
    const int w = Weapon, k = UpgradeKind, s = UpgradeStep;
    if (p->U8(BoughtAt(w, k, s))) return p->S32(EquippedAt(w, k)) == s ? 1205360193u : 1127450190u;
    return PointsAvailable(*p) >= PointsNeeded[w][k][s] ? 1013260808u : 1205360193u;
}

void WeaponUpgradeScreen::DrawRow(int row, float y) {
    const Save_Data* p = UpgradeProfile();
    // The remainder of a negative number is negative in C++, so 4 is added and the remainder taken
    // again: kind 0 with row -2 gives 2. With four kinds, rows -2 and 2 show the same one.
    const int k = ((UpgradeKind + row) % 4 + 4) % 4;
    const int w = Weapon;
    FadeMode = 0;
    FadedMiniHeader(TypesTable[k], 312, y, 280);
    const std::uint32_t white = ApplyFadeToColour(0xFFFFFFFFu);
    const std::uint32_t highlight = ApplyFadeToColour(0xFF5394C0u);
    const std::uint32_t main = ApplyFadeToColour(0xFFB2F3FDu);
    const int equipped = p ? p->S32(EquippedAt(w, k)) : 0;
    for (int s = 0; s < 4; ++s) {
        if (!UpgradeExists(static_cast<unsigned char>(w), static_cast<unsigned char>(k), static_cast<unsigned char>(s)))
            continue;
        // The column depends on the step number, not on how many cells were drawn, so a missing
        // step leaves a gap and the cursor arrows still line up: step 2 is at 456.
        const float x = 312.0f + 72.0f * static_cast<float>(s);
        const float top = y + 22.0f, bottom = top + 64.0f;
        FadeMode = 0;
        const bool isEquipped = s == equipped;
        const std::uint32_t edge = isEquipped ? highlight : white;
        const int style = isEquipped ? 0 : 1;
        const float left = isEquipped ? x : x - 2.0f;
        const std::uint32_t ct = UpgradeFade(edge, top), cb = UpgradeFade(edge, bottom);
        DrawHighlightLine(left, top, x + 64, top, ct, style);
        DrawHighlightLine(left, bottom, x + 64, bottom, cb, style);
        DrawHighlightLine(left, top, left, bottom, ct, cb, style);
        DrawHighlightLine(x + 64, top, x + 64, bottom, ct, cb, style);
        // Set after the border and before the corner colours: the icon, cross and price are halved
        // everywhere but under the cursor, while borders keep full strength.
        FadeMode = row == 0 && s == UpgradeStep ? 0 : 2;
        const std::uint32_t corners[4] = {UpgradeFade(white, top), UpgradeFade(white, top), UpgradeFade(white, bottom),
                                          UpgradeFade(white, bottom)};
        // The mask keeps the icon number within the eight names. Weapon 2, kind 3, step 1 has icon
        // 2 and so draws upgrade_zoom2.shader.
        fe::QuadCorners(UpgradeShaders[k][Shader[w][k][s] & 7], x + 2, top + 2, 62, 62, 0, 0, 1, 1, corners, false);
        if (p && !p->U8(BoughtAt(w, k, s))) {
            fe::QuadCorners("mission_cross.shader", x + 7, top, 64, 64, 0, 0, 1, 1, corners, false);
            char price[8];
            std::snprintf(price, sizeof price, "%d", PointsNeeded[w][k][s]);
            fe::SetColour(0, UpgradeFade(main, top + 70));
            fe::PrintString(price, x + 50, top + 46, 0, 0.0f);
        }
    }
    FadeMode = 0;
}

void WeaponUpgradeScreen::PrintLinks() {
    Save_Data* p = UpgradeProfile();
    // Repairs a stray index first, since the weapon name and description tables below are indexed
    // with it directly.
    if (Weapon < 0 || Weapon >= 5) Weapon = 1;
    const float angle = SpinAngle * 0.017453294f;
    // Read before the cheat adds its points, so the box shows the extra 10 from the next draw.
    const unsigned points = p ? PointsAvailable(*p) : 0u;
    if (CheatActivated && p) {
        // Cleared on use so the points are added once; without a profile the flag stays set and
        // waits.
        CheatActivated = false;
        p->SetU16(kEarned, static_cast<std::uint16_t>(p->U16(kEarned) + 10));
        if (UpgradeTrace()) scePrintf("frontend: the cheat adds 10 upgrade points\n");
    }
    const std::uint32_t white = ApplyFadeToColour(0xFFFFFFFFu);
    const std::uint32_t main = ApplyFadeToColour(0xFFB2F3FDu);
    const std::uint32_t grey = ApplyFadeToColour(0xFF808080u);
    DrawHighlightLine(304, 58, 304, 405, white, 1);
    // One degree a draw, a full turn in 360; taking off 360 keeps the angle from growing without
    // end.
    SpinAngle += 1.0f;
    if (SpinAngle > 360.0f) SpinAngle -= 360.0f;
    if (RowScroll > 0.0f) {
        RowScroll -= 0.1f;
        // Snaps to exactly zero, because OnUp, OnDown and the arrows compare with 0.0 and a
        // rounding remainder would lock them out. A slide lasts about ten draws.
        if (RowScroll < 0.0f) RowScroll = 0.0f;
    } else if (RowScroll < 0.0f) {
        RowScroll += 0.1f;
        if (RowScroll > 0.0f) RowScroll = 0.0f;
    }
    PrintMiniHeader(PrimaryWeapons[Weapon], 0xFFFFu, 0xFFFFu, 48, 64, 248, 0);
    // Built from the stored placement on every draw, so rotation errors do not pile up in
    // WeaponMatrix.
    if (WeaponInstance) WeaponInstance->SetMatrix(UpgradeTurned(WeaponMatrix, angle));
    // Points box.
    DrawBox(48, 206, 296, 240, 2, 1.0f);
    fe::SetColour(0, main);
    fe::Print(538445069u, 64, 216, 0, 0.0f);
    char text[16];
    std::snprintf(text, sizeof text, "%u", points);
    fe::PrintString(text, 280, 216, fe::kPrintAlignRight, 0.0f);
    DrawHighlightLine(52, 212, 290, 212, grey, 0);
    DrawHighlightLine(52, 236, 290, 236, grey, 0);
    DrawHighlightLine(52, 212, 52, 236, grey, 0);
    DrawHighlightLine(290, 212, 290, 236, grey, 0);
    DrawHighlightLine(236, 212, 236, 236, grey, 0);
    // The rows around the cursor's kind.
    for (int r = -2; r <= 2; ++r) DrawRow(r, 170.0f + 110.0f * static_cast<float>(r) + 110.0f * RowScroll);
    // Description.
    DrawBox(48, 250, 296, 405, 2, 1.0f);
    // The rows leave the text colour faded with the last row drawn (out of
    // sight): the header prints in the page's own colour.
    fe::SetColour(0, main);
    PrintMiniHeader(1201856055u, 0xFFFFu, 0xFFFFu, 48, 250, 248, 0);
    // Narrows the margins so the description wraps inside its box; they are set to 52 and 588
    // again straight after.
    fe::SetMargin(56, 294, 0, 480);
    const int k = UpgradeKind >= 0 && UpgradeKind < 4 ? UpgradeKind : 0;
    const int s = UpgradeStep >= 0 && UpgradeStep < 4 ? UpgradeStep : 0;
    fe::Print(UpgradeDescriptions[Weapon][k][s], 48, 275, fe::kPrintUseMargins, 0.0f);
    fe::SetMargin(52, 588, 0, 480);
    // Arrows over and under the cursor's step, centred on its cell's column
    // (x 344 + 72 s, where a glyph 1.25 times its size printed at 324 + 72 s
    // has its middle): the up arrow in the 24 pixels between the row above
    // and the cursor row's header (146 to 170), the down arrow in those
    // between the cells and the next header (256 to 280). Our arrow glyph is
    // a disc 26 of its 32 units across: at 0.75 (19.5 pixels) it fits those
    // gaps, clear of the headers' words, where at 1.25 it would cover them.
    if (RowScroll == 0.0f) {
        // The arrows fade in over 16 draws once the rows rest.
        ArrowAlpha += 16.0f;
        if (ArrowAlpha > 255.0f) ArrowAlpha = 255.0f;
        constexpr float kArrowScale = 0.75f;
        const float half = 16.0f * kArrowScale; // the glyph's middle from its corner
        const float up = ButtonYAdjust[7], down = ButtonYAdjust[6]; // the glyphs' lifts, not scaled
        // For step 2 this is 344 + 144 - 12 = 476, the left edge of a glyph 24 units wide centred
        // on 488.
        const float x = 344.0f + 72.0f * static_cast<float>(UpgradeStep) - half;
        // The arrows dim as Arrowtimer rises while moving up to 8 pixels away from the cell, one
        // up and one down.
        fe::SetColour(0, UpgradeFaded(main, ArrowAlpha / 255.0f * (1.0f - Arrowtimer)));
        fe::PrintString("\x07", x, 158.0f + up - half - 8.0f * Arrowtimer, fe::kPrintScaled, kArrowScale);
        fe::PrintString("\x06", x, 268.0f + down - half + 8.0f * Arrowtimer, fe::kPrintScaled, kArrowScale);
    } else {
        // Reset during a slide so the arrows fade in from nothing at the new row.
        ArrowAlpha = 0.0f;
    }
    PrintInstructions(Instruction(), 592, 422, fe::kPrintAlignRight);
}
