// The equipment screen.
#include "FrontEnd/EquipmentSelectScreenXp.h"

#include <cmath>
#include <cstring>

#include "FrontEnd/ControllerScreens.h"
#include "FrontEnd/FrontEndGUI.h"
#include "FrontEnd/GameInfo.h"
#include "FrontEnd/SaveData.h"
#include "Vorn/Render.h"
#include "Vorn/Vorn.h"
#include "core/MainLoop.h"
#include "core/ResourceManager.h"
#include "platform/ee/kernel.h"
#include "platform/host/Console.h"
#include "platform/host/Settings.h"

// Lets the first player choose a primary weapon and a grenade while a turning model of the current
// item slides in and the previous one slides out. The choices are bytes in the profile; the pad
// handlers change them through IncWeapon, which then has UpdateWeaponModel load the matching
// model. Two model slots take turns as current and outgoing, and PrintLinks moves both a little on
// each call and frees the outgoing one once it is off the side. The sign of a slot's SlideOffset
// gives its side and 0 means at rest, so the offset must be set before the model is made. The
// weapon bytes index the model, name and info tables alike, and these must keep one order.
const FrontEndModelRecord WeaponModels[5] = {
    {"WEAPONS\\FrontEnd\\VEXA-tranquiliser.AMF", 0.175f, -1.0f},
    {"WEAPONS\\FrontEnd\\VEXA-HKG36C.AMF", 0.125f, -1.0f},
    {"WEAPONS\\FrontEnd\\VEXA-Spas12.AMF", 0.15f, -1.0f},
    {"WEAPONS\\FrontEnd\\VEXA-WA2000.AMF", 0.125f, -1.0f},
    {"WEAPONS\\FrontEnd\\VEXA-HKPDW.AMF", 0.2f, -1.0f},
};
// Indexed by the grenade byte, like the two grenade text tables. Stepping with the pad reaches
// entries 0, 1, 3 and 4.
const FrontEndModelRecord GrenadeModels[6] = {
    {"WEAPONS\\FrontEnd\\VEXA-Grenade-Concussion.AMF", 0.5f, -1.0f},
    {"WEAPONS\\FrontEnd\\VEXA-Grenade-Emp.AMF", 0.35f, -1.0f},
    {"WEAPONS\\FrontEnd\\VEXA-Grenade-Smoke.AMF", 0.35f, -1.0f},
    {"WEAPONS\\FrontEnd\\VEXA-Grenade-Teargas.AMF", 0.35f, -1.0f},
    {"WEAPONS\\FrontEnd\\VEXA-Grenade-Flashbang.AMF", 0.5f, -1.0f},
    {"WEAPONS\\FrontEnd\\VEXA-Grenade-Breaching-charge-lo.AMF", 0.2f, -1.0f},
};
const std::uint32_t PrimaryWeapons[5] = {1319541290u, 1319541289u, 1319541288u, 1319541295u, 1319541294u};
const std::uint32_t PrimaryWeaponsInfo[5] = {2777744339u, 2777744336u, 2777744337u, 2777744342u, 2777744343u};
const std::uint32_t GrenadeWeapons[6] = {206554261u, 206554262u, 206554263u, 206554256u, 206554257u, 206554258u};
const std::uint32_t GrenadeWeaponsInfo[6] = {2801692080u, 2801692083u, 2801692082u,
                                             2801692085u, 2801692084u, 2801692087u};
const std::uint32_t EquipmentSelectScreen::EquipmentSelectTable[3] = {4236030320u, 1144321059u, 2406614300u};
// Set by OnPad just before the jump to the upgrade screen, and holds the primary weapon's table
// index.
std::uint8_t WeaponToUpgrade = 0;

namespace {

constexpr int kPrimary = SaveOffset::Equipment;
constexpr int kSecondary = SaveOffset::Equipment + 1;
constexpr int kGrenade = SaveOffset::Equipment + 2;

Save_Data* EquipmentProfile() { return pGameInfo ? pGameInfo->ActiveProfile[0] : nullptr; }

// A loadout byte inside its table (a card's byte outside it counts as the
// new profile's value, with one message).
int LoadoutByte(int at, int count, int fallback) {
    Save_Data* p = EquipmentProfile();
    if (!p) return fallback;
    const int v = p->U8(at);
    if (v < count) return v;
    platform::ConsoleError("front end: the profile's equipment byte %d holds %d, outside its table of %d; %d is "
                           "used\n",
                           at, v, count, fallback);
    // The corrected value is stored, so the next read finds it in range and the message is not
    // repeated on each draw.
    p->SetU8(at, static_cast<std::uint8_t>(fallback));
    return fallback;
}

// The counts are the sizes of the tables these values index, so a result can be used as an index
// without another test. A primary byte of 9 becomes 1, for example.
int EquipmentPrimary() { return LoadoutByte(kPrimary, 5, 1); }
int EquipmentSecondary() { return LoadoutByte(kSecondary, 5, 0); }
int EquipmentGrenade() { return LoadoutByte(kGrenade, 6, 4); }
void SetEquipmentByte(int at, int v) {
    if (Save_Data* p = EquipmentProfile()) p->SetU8(at, static_cast<std::uint8_t>(v));
}

// Missions 7 and 10 hand the squad the sniper rifle.
bool SniperMission() {
    Save_Data* p = EquipmentProfile();
    if (!p || !pGameInfo) return false;
    // The current mission is kept in two neighbouring bytes, the second being used when
    // MissionMode is set.
    const int mission = p->U8(SaveOffset::CurrentMission + (pGameInfo->MissionMode ? 1 : 0));
    return mission == 7 || mission == 10;
}

void EquipmentTrace(const char* what, int value) {
    if (platform::TraceOn("frontend")) scePrintf("frontend: equipment %s %d\n", what, value);
}

} // namespace

EquipmentSelectScreen::EquipmentSelectScreen()
    : LinkScreen(kEquipmentSelectScreen, kMissionBriefingScreen, {kLoadingScreen, kWeaponUpgradeScreen}) {
    mScreenTitleText = 3453340466u;
    mRememberAsPrevious = true;
    mCursorLocked = true;
    WeaponMatrix[0] = WeaponMatrix[1] = MathLib::Matrix::_identity;
}

EquipmentSelectScreen::~EquipmentSelectScreen() {
    DestroySlot(0);
    DestroySlot(1);
}

// Clearing the pointer matters because a slot may be destroyed again by OnInit, OnUnInit,
// PrintLinks or the destructor, and deleting null does nothing.
void EquipmentSelectScreen::DestroySlot(int slot) {
    delete WeaponInstance[slot];
    WeaponInstance[slot] = nullptr;
}

void EquipmentSelectScreen::OnInit() {
    // Copies the first player's controller options into the profile on entry, replacing the
    // options held there.
    if (pGameInfo && EquipmentProfile())
        std::memcpy(EquipmentProfile()->Bytes() + SaveOffset::Options, pGameInfo->ControllerSettings[0], GameInfo::kOptionBytes);
    SpinAngle = 0.0f;
    DestroySlot(0);
    DestroySlot(1);
    CurrentSlot = 0;
    OutgoingSlot = 1;
    // The first model starts a full step to the left, at x -25, and slides in. The other slot is
    // empty and at rest, so the outgoing part of PrintLinks leaves it alone.
    SlideOffset[0] = -1.0f;
    SlideOffset[1] = 0.0f;
    ShowCurrent = 1;
    mChoiceCursor = 0;
    ForceWeapon();
    for (int line = 0; line < 3; ++line) {
        mChoiceCursor = line;
        // With a step of 0 no loadout byte changes; the calls just leave the idle slot's offset at
        // 0.
        IncWeapon(0, 0, false);
    }
    mLinkCount = 0;
    const std::uint8_t remembered = mCursorPosition[kEquipmentSelectScreen];
    // A remembered position outside the three lines, 255 included, falls back to the first.
    mChoiceCursor = remembered != 255 && remembered < 3 ? remembered : 0;
    mChoiceCount = 3;
    mGridX = 48;
    mGridY = 64;
    mGridWidth = 544;
    mGridDivider = 256;
    // Comes after the cursor is settled, because the model is chosen by the current line. No swap:
    // the model goes into slot 0 with the offset set above.
    UpdateWeaponModel(false);
}

// Brings the loadout into line with the mission and returns whether the current line is locked. In
// a sniper mission both weapon bytes become 3; elsewhere a leftover 3 turns back into 1 for the
// primary and 0 for the secondary. The secondary is corrected whichever line is current. OnLeft
// and OnRight use it as their test, so pressing either can also write the profile.
bool EquipmentSelectScreen::ForceWeapon() {
    bool locked = false;
    const bool sniper = SniperMission();
    if (Line() == 0) {
        if (sniper) {
            SetEquipmentByte(kPrimary, 3);
            locked = true;
        } else if (EquipmentPrimary() == 3) {
            SetEquipmentByte(kPrimary, 1);
        }
    }
    if (Line() == 1) locked = true;
    if (sniper)
        SetEquipmentByte(kSecondary, 3);
    else if (EquipmentSecondary() == 3)
        SetEquipmentByte(kSecondary, 0);
    return locked;
}

// step changes the value, while direction only says which way the models travel, so moving between
// lines can slide a model without changing a choice. update is false when no model should be
// loaded yet.
void EquipmentSelectScreen::IncWeapon(signed char step, signed char direction, bool update) {
    // The idle slot becomes current in the swap, so it is given the starting side here: direction
    // 1 puts it at -1, and the new model enters from the left.
    SlideOffset[CurrentSlot ^ 1] = static_cast<float>(-direction);
    switch (Line()) {
    case 0:
        if (step != 0) {
            int v = EquipmentPrimary() + step;
            // Index 3 is skipped before the wrap, giving the cycle 1, 2, 4: from 2 a step of +1
            // goes 3 then 4, from 4 it reaches 5 and wraps to 1, and from 1 a step of -1 reaches 0
            // and wraps to 4.
            if (v == 3) v += step;
            if (v <= 0) v = 4;
            if (v >= 5) v = 1;
            SetEquipmentByte(kPrimary, v);
            EquipmentTrace("primary weapon", v);
        }
        break;
    case 1: {
        // A step of 0 (the cursor arriving, the screen's start) changes no
        // value, here as on the other lines. A step with one secondary weapon
        // on offer: nothing to choose, no model. (The line is locked, so no
        // step reaches here from the pad.)
        if (step == 0) break;
        const int count = EquipmentProfile() && EquipmentProfile()->TazerAvailable() ? 1 : 0;
        if (count < 2) {
            SetEquipmentByte(kSecondary, SniperMission() ? 3 : 0);
            SlideOffset[CurrentSlot ^ 1] = 0.0f;
            return;
        }
        break;
    }
    case 2:
        if (step != 0) {
            int v = EquipmentGrenade() + step;
            while (v == 2) v += step;
            // With 2 skipped above, the cycle is 0, 1, 3, 4: from 0 a step of -1 wraps to 4, and
            // from 4 a step of +1 wraps to 0.
            if (v < 0) v = 4;
            if (v >= 5) v = 0;
            SetEquipmentByte(kGrenade, v);
            EquipmentTrace("grenade", v);
        }
        break;
    default:
        break;
    }
    if (update) UpdateWeaponModel(true);
}

// With swap, the shown model becomes the outgoing one and the other slot takes the new model;
// without it, the current slot is just reloaded.
void EquipmentSelectScreen::UpdateWeaponModel(bool swap) {
    if (swap) {
        OutgoingSlot = CurrentSlot;
        CurrentSlot ^= 1;
        // An offset of 0 would make the new model appear in place, so it is sent in from the left
        // instead.
        if (SlideOffset[CurrentSlot] == 0.0f) SlideOffset[CurrentSlot] = -1.0f;
        // The outgoing model starts slightly to the side opposite the incoming one, so both travel
        // the same way. It must not be 0, as PrintLinks takes the direction from the sign.
        SlideOffset[OutgoingSlot] = SlideOffset[CurrentSlot] < 0.0f ? 0.05f : -0.05f;
    }
    const FrontEndModelRecord* record = nullptr;
    if (Line() == 0) record = &WeaponModels[EquipmentPrimary()];
    if (Line() == 1) record = &WeaponModels[EquipmentSecondary()];
    if (Line() == 2) record = &GrenadeModels[EquipmentGrenade()];
    if (!record) return;
    MathLib::Matrix& m = WeaponMatrix[CurrentSlot];
    m = MathLib::Matrix::_identity;
    // The scale goes on the diagonal and the position in the last row. An offset of -1 becomes x
    // -25.
    m.row[0].x = m.row[1].y = m.row[2].z = record->scale;
    m.row[3].x = SlideOffset[CurrentSlot] * 25.0f;
    m.row[3].y = record->height;
    m.row[3].z = 20.0f;
    // Frees any model still in the slot before its pointer is replaced. If there is no renderer
    // the slot stays empty, and PrintLinks still finishes the slide.
    DestroySlot(CurrentSlot);
    if (!theVorn) return;
    RsrcManager::ResourcePool* pool = RsrcManager::ResourceMgr::GetSingleton()->GetDefaultResourcePool();
    WeaponInstance[CurrentSlot] = theVorn->CreateInstance(RsrcManager::ResourceHandle(record->name, pool), m, nullptr);
}

// Sends the current model off to the right when the screen is being left. Current and outgoing are
// then the same slot, so ShowCurrent must be cleared, or PrintLinks would pull the model back to
// the centre. OnInit sets it again.
void EquipmentSelectScreen::TriggerScrollOffWeapon() {
    OutgoingSlot = CurrentSlot;
    SlideOffset[CurrentSlot] = 0.05f;
    ShowCurrent = 0;
}

void EquipmentSelectScreen::PlaceSlot(int slot, float angle) {
    WeaponMatrix[slot].row[3].x = SlideOffset[slot] * 25.0f;
    if (!WeaponInstance[slot]) return;
    // Turned about its own vertical axis, then scaled and placed.
    MathLib::Matrix turn = MathLib::Matrix::_identity;
    const float c = std::cos(angle), s = std::sin(angle);
    turn.row[0].x = c;
    turn.row[0].z = -s;
    turn.row[2].x = s;
    turn.row[2].z = c;
    // The turn goes only into the matrix handed to the model. The stored one stays unturned, so
    // each call starts from the full angle and rotation does not build up.
    WeaponInstance[slot]->SetMatrix(turn * WeaponMatrix[slot]);
}

// Besides drawing, this is what advances the spin and both slides, so they move only while it is
// called. The spin is one degree a call.
void EquipmentSelectScreen::PrintLinks() {
    const float angle = SpinAngle * 0.017453294f;
    SpinAngle += 1.0f;
    if (SpinAngle > 360.0f) SpinAngle -= 360.0f;
    AutoRepeatTime[0] = 0.0f;
    if (ShowCurrent && WeaponInstance[CurrentSlot]) {
        PlaceSlot(CurrentSlot, angle);
        // Moves 0.05 towards the centre, about twenty calls for a full slide. The clamp to exactly
        // 0 is needed because rest is tested by comparing with 0.
        float& o = SlideOffset[CurrentSlot];
        if (o > 0.0f)
            o = o - 0.05f < 0.0f ? 0.0f : o - 0.05f;
        else if (o < 0.0f)
            o = o + 0.05f > 0.0f ? 0.0f : o + 0.05f;
    } else if (ShowCurrent && SlideOffset[CurrentSlot] != 0.0f) {
        // No model to show (missing resource): the slide still ends.
        float& o = SlideOffset[CurrentSlot];
        o = o > 0.0f ? (o - 0.05f < 0.0f ? 0.0f : o - 0.05f) : (o + 0.05f > 0.0f ? 0.0f : o + 0.05f);
    }
    if (OutgoingSlot != CurrentSlot || !ShowCurrent) {
        const int out = OutgoingSlot;
        float& o = SlideOffset[out];
        // The offset is tested too, so a slot whose model could not be made still runs its slide
        // to the end and returns to 0.
        if (WeaponInstance[out] || o != 0.0f) {
            PlaceSlot(out, angle);
            if (o > 0.0f) {
                o += 0.05f;
                if (o > 1.0f) {
                    DestroySlot(out);
                    o = 0.0f;
                }
            } else if (o < 0.0f) {
                o -= 0.05f;
                if (o < -1.0f) {
                    DestroySlot(out);
                    o = 0.0f;
                }
            }
        }
    }
    const bool locked0 = SniperMission();
    for (int line = 0; line < 3; ++line) {
        // The three lines fall at y 72, 97 and 122.
        const float y = mGridY + 8.0f + 25.0f * static_cast<float>(line);
        const bool current = line == Line();
        const int flags = current ? fe::kPrintHighlight | fe::kPrintShadow : fe::kPrintHighlight;
        const float value = current ? 1.0f : 0.0f;
        fe::Print(EquipmentSelectTable[line], mGridX + 16, y, flags, value);
        // The arrows show only where left and right have an effect: not on the secondary line, nor
        // on the primary in a sniper mission.
        if (current && ((line == 0 && !locked0) || line == 2)) SelectionArrows(flags, y, 4.0f);
        const std::uint32_t name =
            line == 0 ? PrimaryWeapons[EquipmentPrimary()] : line == 1 ? PrimaryWeapons[EquipmentSecondary()] : GrenadeWeapons[EquipmentGrenade()];
        fe::Print(name, mGridX + 16 + mGridDivider + 120, y, flags | fe::kPrintCentre, value);
    }
    const std::uint32_t info = Line() == 0   ? PrimaryWeaponsInfo[EquipmentPrimary()]
                               : Line() == 1 ? PrimaryWeaponsInfo[EquipmentSecondary()]
                                             : GrenadeWeaponsInfo[EquipmentGrenade()];
    fe::Print(info, 320, 360, fe::kPrintCentre, 0.0f);
    std::uint32_t left = 3151488911u;
    if (Line() == 0 && EquipmentPrimary() != 3) {
        left = 2785443992u;
        Save_Data* p = EquipmentProfile();
        // While the two counters differ, the left instruction alternates between its two texts,
        // changing every sixteen calls with bit 16 of the spin angle. The condition around it
        // matches the one OnPad uses for the upgrade screen.
        const bool unspent = p && p->U16(SaveOffset::UpgradePoints) != p->U16(SaveOffset::UpgradeCounter2);
        if (unspent && mFade == 0.0f && !(static_cast<int>(SpinAngle) & 16)) left = 3151488911u;
    }
    PrintInstructions(left, 48, 422, 0);
    PrintInstructions(3706226608u, 592, 422, fe::kPrintAlignRight);
}

// Wraps from the first line to the last. The step of 0 keeps the choice, and the swap brings in
// the new line's model.
void EquipmentSelectScreen::OnUp(unsigned char) {
    if (mFade != 0.0f || Sliding()) return;
    ScrollSound();
    mChoiceCursor = mChoiceCursor == 0 ? 2 : mChoiceCursor - 1;
    IncWeapon(0, 1, true);
}

void EquipmentSelectScreen::OnDown(unsigned char) {
    if (mFade != 0.0f || Sliding()) return;
    ScrollSound();
    mChoiceCursor = mChoiceCursor >= 2 ? 0 : mChoiceCursor + 1;
    IncWeapon(0, -1, true);
}

// ForceWeapon is asked last, so it touches the profile only when the press would otherwise count.
// A locked line gives no sound.
void EquipmentSelectScreen::OnLeft(unsigned char) {
    if (mFade != 0.0f || Sliding() || ForceWeapon()) return;
    ScrollSound();
    IncWeapon(-1, -1, true);
}

void EquipmentSelectScreen::OnRight(unsigned char) {
    if (mFade != 0.0f || Sliding() || ForceWeapon()) return;
    ScrollSound();
    IncWeapon(1, 1, true);
}

int EquipmentSelectScreen::OnSelect(unsigned char) {
    if (mFade != 0.0f || Sliding()) return 0;
    mSelected = true;
    TriggerScrollOffWeapon();
    return 1;
}

int EquipmentSelectScreen::OnBack(unsigned char) {
    if (mFade != 0.0f || Sliding()) return 0;
    BackSound();
    mBacked = true;
    TriggerScrollOffWeapon();
    return 1;
}

// Options can be opened from any line, the upgrade screen only from the primary line and not for
// weapon 3. The model is sent off only when one of these jumps was made.
int EquipmentSelectScreen::OnPad(unsigned int control, unsigned char player) {
    if (player != 0 || mFade != 0.0f) return 0;
    if (control == FE_ACTION1) {
        JumpToScreen(kOptionsScreen);
    } else if (control == FE_ACTION2 && Line() == 0 && EquipmentPrimary() != 3) {
        WeaponToUpgrade = static_cast<std::uint8_t>(EquipmentPrimary());
        JumpToScreen(kWeaponUpgradeScreen);
    } else {
        return 0;
    }
    TriggerScrollOffWeapon();
    return 1;
}

void EquipmentSelectScreen::OnUnInit() {
    DestroySlot(0);
    DestroySlot(1);
    if (mGoingForward) {
        // Going forward without a jump already set leads to the controller mode screen first, with
        // ControllModeQuit raised. A jump made by OnPad is left as it is.
        if (!mJumping) {
            ControllModeQuit = 1;
            SetJumpToScreen(kControllerModeScreen);
        }
        return;
    }
    // Reached only when going back: the front-end WAD is closed and then loaded again for the
    // mission stage, after both models were destroyed above.
    if (FrontEnd) {
        FrontEnd->CloseFrontEndWAD(true);
        FrontEnd->LoadWAD(true, FrontEnd->missionStage);
    }
}
