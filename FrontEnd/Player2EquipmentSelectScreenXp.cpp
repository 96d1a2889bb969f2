// The split-screen loadout screen of the co-operative campaign.
#include "FrontEnd/Player2EquipmentSelectScreenXp.h"

#include <algorithm>
#include <cstring>

#include "Components/Zuld/Zuld.h"
#include "FrontEnd/ControllerScreens.h"
#include "FrontEnd/FrontEndGUI.h"
#include "FrontEnd/GameInfo.h"
#include "FrontEnd/SaveData.h"
#include "Vorn/Renderable.h"
#include "Vorn/Vorn.h"
#include "core/MainLoop.h"
#include "core/ResourceManager.h"
#include "platform/ee/kernel.h"
#include "platform/host/Settings.h"

// Runs two independent loadout menus side by side, one per player, each editing its own active
// profile. Each half is in state 0 (choosing equipment), 1 (controller options) or 2 (ready), and
// the input handlers move it between them. PrintLinks draws whichever state a half is in and, in
// state 0, also advances the model animation through DrawModels. Each half has two model slots, so
// a new model can grow while the old one shrinks. The mission starts when one half is ready and
// the other presses select.
const std::uint32_t Player2EquipmentSelectScreen::EquipmentSelectTable[4] = {1380534001u, 439077541u, 910818710u,
                                                                             2537509015u};
// Read in step with CharacterModels: CharacterOf gives one index for both the printed name and the
// model, so the two tables must keep the same order and length, and its limit of 4 must match
// them.
const std::uint32_t CoopCharacterTypes[4] = {2402038468u, 2402038471u, 2402038469u, 2402038466u};
const FrontEndModelRecord CharacterModels[4] = {
    {"WEAPONS\\FrontEnd\\Mp_Vexa_F_2.AMF", 0.035f, -6.0f},
    {"WEAPONS\\FrontEnd\\Mp_Vexa_M_3.AMF", 0.035f, -6.0f},
    {"WEAPONS\\FrontEnd\\Mp_Vexa_M_4.AMF", 0.035f, -6.0f},
    {"WEAPONS\\FrontEnd\\Mp_Vexa_M_5.AMF", 0.035f, -6.0f},
};
const std::uint32_t ControllerOptionNames[9] = {1453322070u, 2902783513u, 1673770761u, 1071095547u, 3897809950u,
                                                1294355090u, 1479899720u, 525053811u,  3200281644u};

namespace {

bool SplitTrace() { return platform::TraceOn("frontend"); }

// Byte positions in the profile, passed to U8 and SetU8. Each byte holds a table index, not a
// weapon or model identifier.
constexpr int kSplitPrimary = 180;
constexpr int kSplitSecondary = 181;
constexpr int kSplitGrenade = 182;
constexpr int kSplitCharacter = 183;
constexpr const char* kIdleClip = "NPCA_StreetGIdle1_SHU";

// Indexes read from a profile, held to their tables: a damaged profile
// shows a new profile's loadout, as the single-player equipment screen does.
int PrimaryOf(const Save_Data& p) { return p.U8(kSplitPrimary) < 5 ? p.U8(kSplitPrimary) : 1; }
int SecondaryOf(const Save_Data& p) { return p.U8(kSplitSecondary) < 5 ? p.U8(kSplitSecondary) : 0; }
int GrenadeOf(const Save_Data& p) { return p.U8(kSplitGrenade) < 6 ? p.U8(kSplitGrenade) : 4; }
int CharacterOf(const Save_Data& p) { return p.U8(kSplitCharacter) < 4 ? p.U8(kSplitCharacter) : 0; }

// Builds the fixed part of a model's transform: uniform scale on the diagonal, position in the
// last row, always 20 units along z.
MathLib::Matrix Placement(float scale, float x, float height) {
    MathLib::Matrix m = MathLib::Matrix::_identity;
    m.row[0].x = m.row[1].y = m.row[2].z = scale;
    m.row[3].x = x;
    m.row[3].y = height;
    m.row[3].z = 20.0f;
    return m;
}

// Rotation (0, angle, 0), then a uniform scale, then the placement.
MathLib::Matrix Transform(const MathLib::Matrix& placement, float angle, float scale) {
    MathLib::Matrix r = MathLib::Matrix::_identity;
    const float c = MathLib::TableCos(angle), s = MathLib::TableSin(angle);
    r.row[0].x = c * scale;
    r.row[0].z = -s * scale;
    r.row[1].y = scale;
    r.row[2].x = s * scale;
    r.row[2].z = c * scale;
    // The spin comes first, so the model turns and grows about its own origin and its position
    // stays put. The two scales multiply: a character placed at 0.042 and half grown (0.5) is
    // drawn at 0.021.
    return r * placement;
}

} // namespace

Player2EquipmentSelectScreen::Player2EquipmentSelectScreen() {
    mScreenTitleText = 3453340466u;
    mLinkCount = 1;
    mNavigationMode = 1;
    mLinkCursor = 0;
    for (auto& row : WeaponMatrix)
        for (auto& m : row) m = MathLib::Matrix::_identity;
    if (SplitTrace()) scePrintf("frontend: %s screen made\n", ScreenName(kPlayer2EquipmentSelectScreen));
}

Player2EquipmentSelectScreen::~Player2EquipmentSelectScreen() {
    // Harmless if OnUnInit has already run, because DestroySlot leaves null pointers behind and
    // deleting null does nothing.
    for (unsigned char p = 0; p < 2; ++p) ClearWeapon(p);
}

kEnumScreen Player2EquipmentSelectScreen::GetScreenEnum(long link) {
    if (link != 0) {
        REPORT_ERROR(true, "index too high");
        return kNoScreen;
    }
    return kLoadingScreen;
}

Save_Data* Player2EquipmentSelectScreen::Profile(unsigned char p) const {
    // Gives null for a bad player number as well as for a missing profile, so callers that test
    // the result need no separate check before indexing the per-player arrays.
    return pGameInfo && p < 2 ? pGameInfo->ActiveProfile[p] : nullptr;
}

void Player2EquipmentSelectScreen::TraceState(unsigned char p) const {
    if (SplitTrace())
        scePrintf("frontend: co-op half %u state %u, %u ready\n", p + 1u, static_cast<unsigned>(PlayerState[p]),
                  static_cast<unsigned>(ReadyCount));
}

// The screen owns the instance and deletes it here. The skeleton pointer is only borrowed from
// that instance, so it has to be cleared at the same time or DrawModels would animate freed
// memory.
void Player2EquipmentSelectScreen::DestroySlot(unsigned char p, int slot) {
    delete WeaponInstance[p][slot];
    WeaponInstance[p][slot] = nullptr;
    CharacterSkeleton[p][slot] = nullptr;
}

void Player2EquipmentSelectScreen::ClearWeapon(unsigned char p) {
    if (p >= 2) return;
    DestroySlot(p, 0);
    DestroySlot(p, 1);
}

// Makes the current model the outgoing one without choosing a successor. With ShowCurrent at 0,
// DrawModels stops growing it and shrinks it away instead, even though both slot numbers are now
// equal.
void Player2EquipmentSelectScreen::TriggerScrollOffWeapon(unsigned char p) {
    if (p >= 2) return;
    OutgoingSlot[p] = CurrentSlot[p];
    ShowCurrent[p] = 0;
}

// Steps the value on the half's current line, wrapping at the ends, and stores it in the profile
// at once. The case numbers follow the line order of EquipmentSelectTable.
void Player2EquipmentSelectScreen::IncWeapon(signed char step, signed char, bool update, unsigned char p) {
    Save_Data* profile = Profile(p);
    if (!profile) return;
    // A step of 0 changes no value; with update the line's model is made
    // again (a new line under the cursor).
    if (step != 0) {
        switch (LineCursor[p]) {
        case 0: {
            int v = PrimaryOf(*profile) + step;
            // Stepping stays within 1 to 4 and leaves out entry 0: 4 + 1 = 5 becomes 1, and 1 - 1
            // = 0 becomes 4.
            if (v <= 0) v = 4;
            if (v >= 5) v = 1;
            profile->SetU8(kSplitPrimary, static_cast<std::uint8_t>(v));
            break;
        }
        case 1:
            // Only one secondary weapon is on offer: no model change.
            profile->SetU8(kSplitSecondary, 0);
            // Returning here also skips UpdateWeaponModel. OnLeft and OnRight call ForceWeapon
            // next, which puts the secondary back to 3 if the primary needs it.
            return;
        case 2: {
            int v = GrenadeOf(*profile) + step;
            // Entry 2 is passed over in the direction of travel: from 1 a step of 1 lands on 3,
            // and from 3 a step of -1 lands on 1. This must come before the wrap tests, which then
            // keep the result within 0 to 4.
            if (v == 2) v += step;
            if (v < 0) v = 4;
            if (v >= 5) v = 0;
            profile->SetU8(kSplitGrenade, static_cast<std::uint8_t>(v));
            break;
        }
        case 3: {
            int v = CharacterOf(*profile) + step;
            if (v < 0) v = 3;
            if (v >= 4) v = 0;
            profile->SetU8(kSplitCharacter, static_cast<std::uint8_t>(v));
            break;
        }
        default:
            return;
        }
        if (SplitTrace())
            scePrintf("frontend: co-op half %u line %ld: %u %u %u %u\n", p + 1u, LineCursor[p], profile->U8(kSplitPrimary),
                      profile->U8(kSplitSecondary), profile->U8(kSplitGrenade), profile->U8(kSplitCharacter));
    }
    if (update) UpdateWeaponModel(true, p);
}

// Keeps the two weapon lines consistent: primary 3 takes secondary 3, and any other primary takes
// secondary 0. Both lines index the same weapon tables, so with primary 3 they show the same
// entry. Call it after any change to either value.
void Player2EquipmentSelectScreen::ForceWeapon(unsigned char p) {
    Save_Data* profile = Profile(p);
    if (!profile) return;
    if (profile->U8(kSplitPrimary) == 3)
        profile->SetU8(kSplitSecondary, 3);
    else if (profile->U8(kSplitSecondary) != 0)
        profile->SetU8(kSplitSecondary, 0);
}

// With swap, the new model goes into the other slot and starts at scale 0 while the old one
// shrinks. Without swap, the model is made again in the same slot and keeps that slot's scale, so
// a half returning from state 1 or 2 shows its model at the size it had before.
void Player2EquipmentSelectScreen::UpdateWeaponModel(bool swap, unsigned char p) {
    if (p >= 2) return;
    if (swap) {
        OutgoingSlot[p] = CurrentSlot[p];
        CurrentSlot[p] ^= 1;
        ModelScale[p][CurrentSlot[p]] = 0.0f;
    }
    SetWeaponMatrix(p);
}

// Builds the model for the half's current line in its current slot, taking the index from the
// profile. CurrentSlot and LineCursor must therefore be set before the call.
void Player2EquipmentSelectScreen::SetWeaponMatrix(unsigned char p) {
    const Save_Data* profile = Profile(p);
    if (!profile) return;
    const int slot = CurrentSlot[p];
    CharacterSkeleton[p][slot] = nullptr;
    const char* model = nullptr;
    float scale = 0.0f, height = 0.0f;
    switch (LineCursor[p]) {
    case 0: {
        const FrontEndModelRecord& r = WeaponModels[PrimaryOf(*profile)];
        model = r.name;
        // The record's scale is adjusted for the half-width view. Weapons and grenades shrink to
        // 0.7 of it, while characters grow by 1.2, for example 0.035 to 0.042.
        scale = r.scale * 0.7f;
        height = -1.0f;
        break;
    }
    case 1: {
        const FrontEndModelRecord& r = WeaponModels[SecondaryOf(*profile)];
        model = r.name;
        scale = r.scale * 0.7f;
        height = r.height;
        break;
    }
    case 2: {
        const FrontEndModelRecord& r = GrenadeModels[GrenadeOf(*profile)];
        model = r.name;
        scale = r.scale * 0.7f;
        height = -1.0f;
        break;
    }
    case 3: {
        const FrontEndModelRecord& r = CharacterModels[CharacterOf(*profile)];
        model = r.name;
        scale = r.scale * 1.2f;
        height = r.height;
        break;
    }
    default:
        return;
    }
    // The x given here is provisional: DrawModels overwrites it with -6.5 or 6.5 each time it
    // draws the model.
    WeaponMatrix[p][slot] = Placement(scale, p == 0 ? -7.0f : 7.0f, height);
    // The slot's old model (one that had not shrunk away yet) makes room.
    DestroySlot(p, slot);
    // Without a renderer the slot stays empty. DrawModels and DestroySlot both accept a null
    // instance.
    if (!theVorn) return;
    RsrcManager::ResourcePool* pool = RsrcManager::ResourceMgr::GetSingleton()->GetDefaultResourcePool();
    MathLib::Matrix zero;
    // An all-zero matrix gives the new instance no size until DrawModels sets its first real
    // transform.
    std::memset(&zero, 0, sizeof zero);
    WeaponInstance[p][slot] = theVorn->CreateInstance(RsrcManager::ResourceHandle(model, pool), zero, nullptr);
    if (LineCursor[p] != 3 || !WeaponInstance[p][slot]) return;
    Vorn::IAnimatable* animatable = WeaponInstance[p][slot]->GetAnimatableInterface();
    ZULD::Skeleton* skeleton = animatable ? animatable->GetSkeleton() : nullptr;
    const ZULD::Animation* idle = skeleton ? skeleton->GetAnimation(kIdleClip) : nullptr;
    if (!idle) return; // drawn like a weapon
    // Set only once the idle clip is found. DrawModels takes a non-null skeleton as the sign to
    // hold the model at a fixed angle and play its animation instead of spinning it.
    CharacterSkeleton[p][slot] = skeleton;
    ZULD::SimpleAnimationController* controller = ZULD::gSACPool.Get();
    controller->Initialise(idle, -1);
    controller->loopCount = -1;
    skeleton->AddAnimationController(controller);
    skeleton->UpdateAnimations(1.0f);
    animatable->ApplyAnimations(1.0f);
}

void Player2EquipmentSelectScreen::OnInit() {
    mCursorLocked = true;
    for (unsigned char p = 0; p < 2; ++p) {
        // The two slot numbers must differ, as DrawModels handles the outgoing slot separately
        // only when it is not the current one. Scales start at 0 so that the first models grow
        // into view.
        CurrentSlot[p] = 0;
        OutgoingSlot[p] = 1;
        ClearWeapon(p);
        ModelScale[p][0] = ModelScale[p][1] = 0.0f;
        ShowCurrent[p] = 1;
    }
    SpinAngle = 0.0f;
    ReadyCount = 0;
    for (long line = 0; line < 4; ++line)
        for (unsigned char p = 0; p < 2; ++p) {
            LineCursor[p] = line;
            IncWeapon(0, 0, false, p);
        }
    // A loaded profile may hold a weapon pair that breaks the pairing rule, so it is corrected
    // before anything is shown.
    ForceWeapon(0);
    ForceWeapon(1);
    LineCursor[0] = LineCursor[1] = 0;
    mLinkCount = 1;
    mChoiceCount = 4;
    mGridX = 48;
    mGridY = 64;
    mGridWidth = 264;
    mGridDivider = 256;
    UpdateWeaponModel(false, 0);
    UpdateWeaponModel(false, 1);
    PlayerState[0] = PlayerState[1] = 0;
}

void Player2EquipmentSelectScreen::OnUnInit() {
    ClearWeapon(0);
    ClearWeapon(1);
    // The WAD is closed and the one for the mission's stage loaded only when the screen is not
    // being left forward. Both halves' models are already gone by then.
    if (!mGoingForward && FrontEnd) {
        FrontEnd->CloseFrontEndWAD(true);
        FrontEnd->LoadWAD(true, FrontEnd->missionStage);
    }
}

void Player2EquipmentSelectScreen::OnLeft(unsigned char p) {
    if (p >= 2 || mFade != 0.0f) return;
    if (PlayerState[p] == 0) {
        if (!Grown(p)) return;
        // The secondary line has nothing to scroll through, so it makes no sound.
        if (LineCursor[p] != 1) ScrollSound();
        // The value is stepped before ForceWeapon runs, so the secondary is matched to the new
        // primary, not the old one.
        IncWeapon(-1, -1, true, p);
        ForceWeapon(p);
    } else if (PlayerState[p] == 1) {
        UpdateControllerOptions(-1.0f, OptionCursor[p], p, 1);
    }
}

void Player2EquipmentSelectScreen::OnRight(unsigned char p) {
    if (p >= 2 || mFade != 0.0f) return;
    if (PlayerState[p] == 0) {
        if (!Grown(p)) return;
        if (LineCursor[p] != 1) ScrollSound();
        IncWeapon(1, 1, true, p);
        ForceWeapon(p);
    } else if (PlayerState[p] == 1) {
        UpdateControllerOptions(1.0f, OptionCursor[p], p, 1);
    }
}

void Player2EquipmentSelectScreen::OnUp(unsigned char p) {
    if (p >= 2 || mFade != 0.0f) return;
    if (PlayerState[p] == 0) {
        if (!Grown(p)) return;
        ScrollSound();
        LineCursor[p] = LineCursor[p] <= 0 ? 3 : LineCursor[p] - 1;
        // A step of 0 leaves the profile alone but swaps in the model that belongs to the newly
        // chosen line.
        IncWeapon(0, 1, true, p);
    } else if (PlayerState[p] == 1) {
        ScrollSound();
        OptionCursor[p] = static_cast<std::int8_t>(OptionCursor[p] <= 0 ? 8 : OptionCursor[p] - 1);
    }
}

void Player2EquipmentSelectScreen::OnDown(unsigned char p) {
    if (p >= 2 || mFade != 0.0f) return;
    if (PlayerState[p] == 0) {
        if (!Grown(p)) return;
        ScrollSound();
        LineCursor[p] = LineCursor[p] >= 3 ? 0 : LineCursor[p] + 1;
        IncWeapon(0, -1, true, p);
    } else if (PlayerState[p] == 1) {
        ScrollSound();
        OptionCursor[p] = static_cast<std::int8_t>(OptionCursor[p] >= 8 ? 0 : OptionCursor[p] + 1);
    }
}

// Control 4 opens the controller options from the equipment list only. SetBackupData is called
// before the state changes, so it runs ahead of any edit made through the options list.
int Player2EquipmentSelectScreen::OnPad(unsigned int control, unsigned char p) {
    if (p >= 2 || mFade != 0.0f || control != 4 || PlayerState[p] != 0) return 0;
    SelectSound();
    if (pGameInfo) pGameInfo->SetBackupData(p);
    PlayerState[p] = 1;
    OptionCursor[p] = 0;
    // DrawModels runs only in state 0, so a model kept alive here would be neither moved nor
    // shrunk while the options are open.
    ClearWeapon(p);
    TraceState(p);
    return 0;
}

// Closes the options in state 1, and in state 0 either marks the half ready or starts the mission.
// A half that is already ready gets nothing from pressing select again.
int Player2EquipmentSelectScreen::OnSelect(unsigned char p) {
    if (p >= 2 || mFade != 0.0f) return 0;
    if (PlayerState[p] == 1) {
        SelectSound();
        PlayerState[p] = 0;
        UpdateWeaponModel(false, p);
        TraceState(p);
        return 0;
    }
    if (PlayerState[p] != 0 || !Grown(p)) return 0;
    // A half in state 0 is not counted, so a non-zero count means the other player is ready. The
    // second player starts the mission without entering state 2, which keeps ReadyCount from
    // rising above 1.
    if (ReadyCount != 0) {
        mSelected = true;
        TriggerScrollOffWeapon(0);
        TriggerScrollOffWeapon(1);
        if (SplitTrace()) scePrintf("frontend: co-op half %u starts the mission\n", p + 1u);
        return 1;
    }
    SelectSound();
    PlayerState[p] = 2;
    ClearWeapon(p);
    ++ReadyCount;
    TraceState(p);
    return 0;
}

int Player2EquipmentSelectScreen::OnBack(unsigned char p) {
    if (p >= 2 || mFade != 0.0f) return 0;
    if (PlayerState[p] == 1) {
        BackSound();
        PlayerState[p] = 0;
        UpdateWeaponModel(false, p);
        TraceState(p);
        return 0;
    }
    if (PlayerState[p] == 2) {
        BackSound();
        // Takes back this half's readiness, so the other player's next select marks that half
        // ready instead of starting the mission. The test keeps the unsigned count from wrapping
        // below zero.
        if (ReadyCount) --ReadyCount;
        PlayerState[p] = 0;
        UpdateWeaponModel(false, p);
        TraceState(p);
        return 0;
    }
    // Only state 0 reaches this point. Back then leaves the screen for both players, whatever
    // state the other half is in.
    if (!Grown(p)) return 0;
    BackSound();
    mBacked = true;
    TriggerScrollOffWeapon(0);
    TriggerScrollOffWeapon(1);
    return 1;
}

// Places and animates one half's models, one step per call. The matrix is set before the scale
// changes, so a new model is first drawn at scale 0.
void Player2EquipmentSelectScreen::DrawModels(unsigned char p, float angle) {
    const float x = p == 0 ? -6.5f : 6.5f;
    const int current = CurrentSlot[p], outgoing = OutgoingSlot[p];
    if (ShowCurrent[p] && WeaponInstance[p][current]) {
        WeaponMatrix[p][current].row[3].x = x;
        ZULD::Skeleton* skeleton = CharacterSkeleton[p][current];
        // Characters are held at pi radians, a half turn, while other models follow the shared
        // spin angle.
        const float a = skeleton ? 3.1415929f : angle;
        WeaponInstance[p][current]->SetMatrix(Transform(WeaponMatrix[p][current], a, ModelScale[p][current]));
        if (skeleton) {
            skeleton->UpdateAnimations(1.0f / 60.0f);
            if (Vorn::IAnimatable* an = WeaponInstance[p][current]->GetAnimatableInterface()) an->ApplyAnimations(1.0f);
        }
    }
    if (ShowCurrent[p]) {
        // About 20 calls take a model from 0 to full size. The scale grows even if the slot has no
        // instance.
        ModelScale[p][current] += 0.05f;
        if (ModelScale[p][current] > 1.0f) ModelScale[p][current] = 1.0f;
    }
    if (outgoing != current || !ShowCurrent[p]) {
        if (WeaponInstance[p][outgoing]) {
            WeaponMatrix[p][outgoing].row[3].x = x;
            const float a = CharacterSkeleton[p][outgoing] ? 3.1415929f : angle;
            WeaponInstance[p][outgoing]->SetMatrix(Transform(WeaponMatrix[p][outgoing], a, ModelScale[p][outgoing]));
            if (ModelScale[p][outgoing] > 0.0f) ModelScale[p][outgoing] -= 0.05f;
            // The old model is deleted only once its scale has dropped below zero, then the scale
            // is reset to exactly 0.
            if (ModelScale[p][outgoing] < 0.0f) {
                DestroySlot(p, outgoing);
                ModelScale[p][outgoing] = 0.0f;
            }
        }
    }
}

void Player2EquipmentSelectScreen::PrintLinks() {
    const std::uint32_t main = ApplyFadeToColour(0xFFB2F3FDu);
    const std::uint32_t white = ApplyFadeToColour(0xFFFFFFFFu);
    // SpinAngle is kept in degrees and converted to radians here. It gains one degree per call, so
    // a full turn takes 360 calls, and both halves share it.
    const float angle = SpinAngle * 0.017453294f;
    SpinAngle += 1.0f;
    if (SpinAngle > 360.0f) SpinAngle -= 360.0f;
    DrawHighlightLine(320, 58, 320, 411, white, 1);
    for (unsigned char p = 0; p < 2; ++p) {
        const Save_Data* profile = Profile(p);
        // A half without a profile is skipped entirely, including its pad check.
        if (!profile) continue;
        fe::SetColour(0, main);
        const float ox = p == 0 ? 48.0f : 328.0f;
        fe::SetMargin(p == 0 ? 48 : 328, p == 0 ? 312 : 592, 0, 480);
        // The grid fields belong to the whole screen, not to a half, so each pass must set them
        // again before drawing its text grid.
        mGridX = ox;
        mGridY = 64;
        switch (PlayerState[p]) {
        case 0: {
            mGridWidth = 264;
            mChoiceCount = 4;
            mGridIndent = 16;
            mChoiceCursor = LineCursor[p];
            // The grid's column line stands at the value column (50) unless
            // a label runs past it: then just right of the widest label, so
            // no line crosses a label's letters.
            float widest = 0.0f;
            for (std::uint32_t label : EquipmentSelectTable) widest = std::max(widest, fe::StringWidth(label, 1.0f));
            // Label width plus the 16 indent and a gap of 4: a widest label of 120 puts the line
            // at 140, while one of 20 gives 40 and so stays at 50.
            mGridDivider = std::max(50.0f, 16.0f + widest + 4.0f);
            const float divider = mGridDivider;
            DrawTextGrid();
            AutoRepeatTime[p] = 0.0f;
            DrawModels(p, angle);
            const std::uint32_t values[4] = {PrimaryWeapons[PrimaryOf(*profile)],
                                             PrimaryWeapons[SecondaryOf(*profile)],
                                             GrenadeWeapons[GrenadeOf(*profile)],
                                             CoopCharacterTypes[CharacterOf(*profile)]};
            for (int line = 0; line < 4; ++line) {
                const bool on = line == LineCursor[p];
                const float lx = ox + 16, ly = 64 + 8 + 25.0f * static_cast<float>(line);
                if (on && line != 1) {
                    // The still left arrow stands at the value column (50),
                    // or, when its label runs past that, just right of the
                    // label: clear of the letters and of the value.
                    const float labelEnd = lx + std::max(fe::StringWidth(EquipmentSelectTable[line], 1.0f), 0.0f);
                    // The offset is relative to the half's left edge. In the left half, a label 60
                    // wide ends at 48 + 16 + 60 = 124, which gives 124 + 7 - 48 = 83. The grid's
                    // own divider is restored straight after the arrows are drawn.
                    mGridDivider = std::max(50.0f, labelEnd + 1.0f + 6.0f - ox);
                    SelectionArrows(0, ly, 0.0f);
                    mGridDivider = divider;
                }
                fe::Print(EquipmentSelectTable[line], lx, ly, on ? 20 : 4, on ? 1.0f : 0.0f);
                fe::Print(values[line], lx + 50 + 84, ly, fe::kPrintCentre, 0.0f);
            }
            fe::SetColour(0, white);
            fe::Print(3151488911u, ox, 392, 0, 0.0f);
            break;
        }
        case 1: {
            mChoiceCount = 9;
            mGridWidth = 264;
            mGridY = 84;
            mGridDivider = 150;
            mGridIndent = 4;
            mChoiceCursor = OptionCursor[p];
            DrawTextGrid();
            PrintMiniHeader(2161709854u, 0xFFFFu, 0xFFFFu, ox, 64, 265, 0);
            for (int o = 0; o < 9; ++o) {
                const bool on = o == OptionCursor[p];
                // Rows are 25 apart, so the nine options run from 92 down to 292.
                const float oy = 92.0f + 25.0f * static_cast<float>(o);
                if (on) SelectionArrows(0, oy, 0.0f);
                fe::Print(ControllerOptionNames[o], ox + 6, oy, on ? 20 : 4, on ? 1.0f : 0.0f);
                PrintContrllerSettings(ox + 192, oy, static_cast<unsigned>(o), on ? 20u : 4u, OptionCursor[p], p, 1);
            }
            break;
        }
        default:
            fe::Print(78033993u, ox, 184, fe::kPrintUseMargins, 0.0f);
            break;
        }
        // Quad_Z is lowered just for the pad warning, then set to 0.99 for whatever is drawn next.
        Quad_Z = 0.0f;
        PadInWrongPort(p, ox + 16, 250);
        Quad_Z = 0.99f;
    }
    PrintInstructions(3706226608u, 592, 422, fe::kPrintAlignRight);
    mGridWidth = 0;
}
