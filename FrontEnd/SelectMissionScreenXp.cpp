// The mission selection screen.
#include "FrontEnd/SelectMissionScreenXp.h"

#include <cstdio>
#include <string>

#include "FrontEnd/FrontEndGUI.h"
#include "FrontEnd/GameInfo.h"
#include "FrontEnd/SaveData.h"
#include "core/LevelList.h"
#include "game/flow/Game.h"
#include "hud/UniCode.h"
#include "platform/ee/kernel.h"
#include "platform/host/Console.h"
#include "platform/host/Settings.h"

// Lets player 0 pick a campaign or co-op mission from a strip of thumbnails, with three things
// that can come in front of it: the continue question, the panel for a level that is not on the
// disc, and the difficulty question. OnInit and WhichMode set ContinuePrompt and Stage; the input
// methods test these and NotOnDisc to decide what a press means, and PrintLinks draws by them and
// steps the animation. The current mission lives in player 0's profile, reached through
// CurrentMission and SetCurrentMission. ThumbNailFade, DrawThumbNailArrows and ArrowAlpha also
// serve the map screen.
const MissionShaderRecord CampaignMissionShaders[SelectMissionScreen::kCampaignMissions] = {
    {0, "training_0101.shader", "01-01_thumb.shader"},
    {0, "hospital_02.shader", "02-01_thumb.shader"},
    {0, "bank_03.shader", "03-01_thumb.shader"},
    {0, "underground_04.shader", "04-01_thumb.shader"},
    {0, "underboss_05.shader", "05-01_thumb.shader"},
    {0, "office_06.shader", "06-01_thumb.shader"},
    {0, "refinery_0701.shader", "07-01_thumb.shader"},
    {0, "refinery_0702.shader", "07-02_thumb.shader"},
    {0, "refinery_0703.shader", "07-03_thumb.shader"},
    {0, "carpark_0801.shader", "08-01_thumb.shader"},
    {0, "skyscraper_0901.shader", "09-01_thumb.shader"},
    {0, "storm_drains_1001.shader", "10-01_thumb.shader"},
    {0, "drug_factory_1101.shader", "11-01_thumb.shader"},
    {0, "docks_and_warehouses_1201.shader", "12-01_thumb.shader"},
    {0, "drug_boat_warehouse_1301.shader", "13-01_thumb.shader"},
    {0, "drug_boat_1302.shader", "13-02_thumb.shader"},
    {0, "foundry_14.shader", "14-01_thumb.shader"},
    {0, "druglord_house_1601.shader", "16-01_thumb.shader"},
    {0, "druglord_basement_1602.shader", "16-02_thumb.shader"},
    {0, "abandoned_silo_1_1702.shader", "17-02_thumb.shader"},
    {0, "prison_island_1801.shader", "18-01_thumb.shader"},
    {0, "prison_island_1802.shader", "18-02_thumb.shader"},
};

// The row is the co-op mission's index in the profile, and the rows are not in number order: 36-01
// is third and 32-01 seventh. CoopMissionName has to keep the same order.
const MissionShaderRecord CooperativeMissionShaders[SelectMissionScreen::kCoopMissions] = {
    {0, "coop_hospital_3001.shader", "30-01_thumb.shader"},
    {0, "coop_bank_3101.shader", "31-01_thumb.shader"},
    {0, "coop_office_3601.shader", "36-01_thumb.shader"},
    {0, "coop_precinct_3301.shader", "33-01_thumb.shader"},
    {0, "coop_carpark_3401.shader", "34-01_thumb.shader"},
    {0, "coop_warehouse_3501.shader", "35-01_thumb.shader"},
    {0, "coop_ghetto_3201.shader", "32-01_thumb.shader"},
    {0, "coop_vexa_base_3701.shader", "37-01_thumb.shader"},
    {0, "coop_prisonA_3801.shader", "38-01_thumb.shader"},
    {0, "coop_prisonB_3901.shader", "39-01_thumb.shader"},
};

// Indexed by campaign mission like CampaignMissionShaders, so the two tables have to stay in step.
const std::uint32_t MissionName[SelectMissionScreen::kCampaignMissions] = {
    3774210930u, 3774210929u, 3774210928u, 3774210935u, 3774210934u, 3774210933u, 3774210932u, 3774210939u,
    3774210938u, 3774210836u, 3774210837u, 3774210838u, 3774210839u, 3774210832u, 3774210833u, 3774210834u,
    3774210835u, 3774210844u, 3774210845u, 3774210992u, 3774210994u, 3774210995u};
const std::uint32_t CoopMissionName[SelectMissionScreen::kCoopMissions] = {
    2975671682u, 2975671681u, 2975671684u, 2975671687u, 2975671686u,
    2975671685u, 2975671680u, 2975671691u, 2975671690u, 2975671395u};
const std::uint32_t DifficultyNames[3] = {1206770201u, 1394565657u, 490754992u};
// Indexed by the difficulty of the best grade, not by the grade; the panels test difficulty < 4
// before they read it.
const std::uint32_t GradeColours[4] = {0xff00ff00u, 0xffffff00u, 0xffff0000u, 0xff0080ffu};
// One array serves both lists: co-op uses its first kCoopMissions entries. OnInit resets them all,
// so sizes left by the other list do not show.
float ThumbSizes[SelectMissionScreen::kCampaignMissions];
float ArrowAlpha = 0.0f;

namespace {

// Null when there is no store or the player has no active profile; callers have to test for it.
Save_Data* MissionStripProfile(int player) { return pGameInfo ? pGameInfo->ActiveProfile[player] : nullptr; }

// Folds MissionMode to 0 or 1, because the result is added to byte offsets and picks the record
// set in MissionRecord.
int MissionSetInPlay() { return pGameInfo && pGameInfo->MissionMode ? 1 : 0; }

std::uint32_t MissionWithAlpha(std::uint32_t colour, float factor) {
    float a = static_cast<float>(colour >> 24) * factor;
    // The clamp is on the scaled alpha, not on the factor: 0x80 at 2.0 gives 256 and is held to
    // 255, so the shift below cannot lose a bit.
    a = a < 0.0f ? 0.0f : a > 255.0f ? 255.0f : a;
    return (colour & 0x00FFFFFFu) | (static_cast<std::uint32_t>(a) << 24);
}

// The letter of a grade (0: none).
char MissionGradeLetter(unsigned grade) {
    switch (grade) {
    case 0: return 0;
    case 5: return 'A';
    case 4: return 'B';
    case 3: return 'C';
    case 2: return 'D';
    // Grade 1 lands here, and so does anything above 5.
    default: return 'E';
    }
}

} // namespace

std::uint32_t ThumbNailFade(std::uint32_t colour, float x, float w, float strength) {
    x = x < 0.0f ? 0.0f : x > 640.0f ? 640.0f : x;
    float a = 1.0f;
    if (x < 320.0f - w)
        a = x / (320.0f - w);
    else if (x > 320.0f + w)
        a = (640.0f - x) / (640.0f - (320.0f + w));
    a = a - (1.0f - a) * strength;
    if (a < 0.0f) a = 0.0f;
    return MissionWithAlpha(colour, a);
}

void DrawThumbNailArrows(float slide, std::uint32_t colour, float y) {
    // A moving strip hides the arrows and restarts their fade, so they come back over 16 draws
    // once the slide is exactly 0.
    if (slide != 0.0f) {
        ArrowAlpha = 0.0f;
        return;
    }
    ArrowAlpha += 16.0f;
    if (ArrowAlpha > 255.0f) ArrowAlpha = 255.0f;
    const float timer = BaseScreenProcess::Arrowtimer;
    // As Arrowtimer goes from 0 to 1 the arrows drift 12 outwards and fade to nothing, so a timer
    // of 1 makes them invisible.
    fe::SetColour(0, MissionWithAlpha(colour, ArrowAlpha / 255.0f * (1.0f - timer)));
    fe::PrintString("\t", 240.0f - 12.0f * timer, y, fe::kPrintScaled, 1.25f);
    fe::PrintString("\b", 362.0f + 12.0f * timer, y, fe::kPrintScaled, 1.25f);
}

SelectMissionScreen::SelectMissionScreen()
    : LinkScreen(kSelectMissionScreen, kProfileSelect_1PScreen, {kMissionBriefingScreen, kPlayerProfileScreen}) {
    mScreenTitleText = 604740678u;
}

// The panel's message and its closing line (this program's own texts).
constexpr std::uint32_t kNotOnDiscText = 0x5E1D0C11u;    // "This mission is not on this disc."
constexpr std::uint32_t kNotOnDiscLevelText = 0x5E1D0C12u; // names the level (fill-in #1)
constexpr std::uint32_t kNotOnDiscCloseText = 0x5E1D0C13u; // the closing line

// A replaceable check, LevelAvailable unless something else is put here. OnSelect takes a null
// pointer as a level that is missing.
bool (*SelectMissionScreen::LevelOnDisc)(const char* level) = LevelAvailable;

// Co-op puts the mission index into one shared format, while the campaign has a format and first
// sub-section for each mission. A campaign index outside the table gives an empty name, and the
// 32-byte buffer cuts a longer name at 31 characters.
std::string SelectMissionScreen::MissionLevelName(int mission, bool coop) {
    char name[32] = {};
    if (coop)
        std::snprintf(name, sizeof name, g_pszCoopBaseLevelName, mission);
    else if (mission >= 0 && mission < kCampaignMissions)
        std::snprintf(name, sizeof name, g_atMissionInfo[mission].format, g_atMissionInfo[mission].firstSubSection);
    return name;
}

bool SelectMissionScreen::Coop() const { return pGameInfo && pGameInfo->GameType == 1; }

void SelectMissionScreen::Trace(const char* what) {
    if (platform::TraceOn("frontend")) scePrintf("frontend: mission selection: %s\n", what);
}

int SelectMissionScreen::CurrentMission() {
    Save_Data* profile = MissionStripProfile(0);
    if (!profile) return Coop() ? 0 : 2;
    // The two mission sets keep their current mission in neighbouring bytes, so the set number is
    // simply added to the offset.
    const int at = (Coop() ? SaveOffset::CoopCurrentMission : SaveOffset::CurrentMission) + MissionSetInPlay();
    const int count = Coop() ? kCoopMissions : kCampaignMissions;
    const int mission = profile->U8(at);
    if (mission < count) return mission;
    // A card's byte outside the table: the new profile's mission.
    const int fallback = Coop() ? 0 : 2;
    platform::ConsoleError("front end: the profile's current mission %d is outside the table of %d; mission %d "
                           "is shown\n",
                           mission, count, fallback);
    // The repair goes into the profile, so the next call finds a valid byte and the message is not
    // printed on each draw.
    profile->SetU8(at, static_cast<std::uint8_t>(fallback));
    return fallback;
}

void SelectMissionScreen::SetCurrentMission(int mission) {
    if (Save_Data* profile = MissionStripProfile(0))
        profile->SetU8((Coop() ? SaveOffset::CoopCurrentMission : SaveOffset::CurrentMission) + MissionSetInPlay(),
                       static_cast<std::uint8_t>(mission));
}

void SelectMissionScreen::OnInit() {
    // The link table has two entries but only the briefing is offered as a link; the profile page
    // is reached by OnPad's jump.
    mLinkCount = 1;
    mChoiceCount = 1;
    mChoiceCursor = 0;
    ThumbSlide = 0.0f;
    ArrowAlpha = 0.0f;
    PreviousMission = -1;
    ContinuePrompt = 0;
    ContinueAnswer = 0;
    NotOnDisc = 0;
    NameAlpha = 0.0f;
    if (pGameInfo) pGameInfo->Difficulty = 1;
    if (!Coop()) {
        // Either restart record with a point other than -1 is enough to ask the continue question.
        // It is asked for the campaign only.
        if (Save_Data* profile = MissionStripProfile(0))
            if (profile->Restart[0].RestartPoint() != -1 || profile->Restart[1].RestartPoint() != -1) ContinuePrompt = 1;
    } else {
        BringCooperativeProfilesUpToDate();
    }
    // Has to follow the ContinuePrompt test above, because WhichMode reads its result.
    WhichMode();
    for (float& s : ThumbSizes) s = 80.0f;
    // The current thumbnail starts at full size, so the strip does not grow into place on opening.
    ThumbSizes[CurrentMission()] = 104.0f;
}

// StoredMissionMode outlives the screen, so one that is opened again can resume at the difficulty
// question. The continue question and mission set 1 both force the strip, since set 1 has no
// difficulty question.
void SelectMissionScreen::WhichMode() {
    Stage = StoredMissionMode;
    if (ContinuePrompt || MissionSetInPlay() == 1) Stage = StoredMissionMode = 0;
}

void SelectMissionScreen::BringCooperativeProfilesUpToDate() {
    Save_Data* p0 = MissionStripProfile(0);
    Save_Data* p1 = MissionStripProfile(1);
    if (!p0 || !p1) return;
    for (int i = 0; i < kCoopMissions; ++i) {
        const int at = Save_Data::MissionRecord(MissionSetInPlay(), i, true);
        // Only the status byte is raised, and only in player 0's profile: 0 against player 1's 2
        // becomes 2, while a higher value of player 0 stays.
        if (p1->U8(at) > p0->U8(at)) p0->SetU8(at, p1->U8(at));
    }
}

// Gives the current mission's status byte, in co-op the higher of the two players'. OnSelect reads
// 0 as locked and 1 or 2 as open; no profile or a negative record offset counts as locked.
unsigned char SelectMissionScreen::MissionAvailable() {
    const int mission = CurrentMission();
    const int at = Save_Data::MissionRecord(MissionSetInPlay(), mission, Coop());
    Save_Data* p0 = MissionStripProfile(0);
    if (!p0 || at < 0) return 0;
    unsigned char status = p0->U8(at);
    if (Coop())
        if (Save_Data* p1 = MissionStripProfile(1); p1 && p1->U8(at) > status) status = p1->U8(at);
    return status;
}

void SelectMissionScreen::OnLeft(unsigned char player) {
    if (player != 0 || mFade != 0.0f || NotOnDisc) return;
    // The question has two answers, so left and right do the same: flip between 0 and 1.
    if (ContinuePrompt) {
        ScrollSound();
        ContinueAnswer ^= 1;
        return;
    }
    // A step is taken only from rest, so ThumbSlide starts from 0 and becomes exactly -1 or 1.
    if (Stage != 0 || ThumbSlide != 0.0f) return;
    ScrollSound();
    const int current = CurrentMission();
    // Kept so that PrintLinks can fade the old mission's panel and picture out before it shows the
    // new one.
    PreviousMission = static_cast<signed char>(current);
    ThumbSlide -= 1.0f;
    int next = current - 1;
    if (Coop()) {
        if (next < 0) next = kCoopMissions - 1;
    } else {
        // The campaign strip starts at mission 1, or 2 in mission set 1. Left from mission 1 in
        // set 0 gives 0, which is below first, so it wraps to the last mission.
        const int first = MissionSetInPlay() == 1 ? 2 : 1;
        if (next < first) next = kCampaignMissions - 1;
    }
    SetCurrentMission(next);
}

void SelectMissionScreen::OnRight(unsigned char player) {
    if (player != 0 || mFade != 0.0f || NotOnDisc) return;
    if (ContinuePrompt) {
        ScrollSound();
        ContinueAnswer ^= 1;
        return;
    }
    if (Stage != 0 || ThumbSlide != 0.0f) return;
    ScrollSound();
    const int current = CurrentMission();
    PreviousMission = static_cast<signed char>(current);
    ThumbSlide += 1.0f;
    int next = current + 1;
    if (Coop()) {
        if (next >= kCoopMissions) next = 0;
    } else {
        if (next >= kCampaignMissions) next = 0;
        // Running off the end gives 0, which is then raised to the first mission of the set, 1 or
        // 2.
        const int first = MissionSetInPlay() == 1 ? 2 : 1;
        if (next < first) next = first;
    }
    SetCurrentMission(next);
}

void SelectMissionScreen::OnUp(unsigned char player) {
    if (player != 0 || mFade != 0.0f || ContinuePrompt || NotOnDisc || Stage != 1 || !pGameInfo) return;
    ScrollSound();
    // Wraps round the three difficulties: 1 goes to 0, and 0 goes to 2. OnDown runs the other way.
    pGameInfo->Difficulty = static_cast<std::uint8_t>(pGameInfo->Difficulty == 0 ? 2 : pGameInfo->Difficulty - 1);
}

void SelectMissionScreen::OnDown(unsigned char player) {
    if (player != 0 || mFade != 0.0f || ContinuePrompt || NotOnDisc || Stage != 1 || !pGameInfo) return;
    ScrollSound();
    pGameInfo->Difficulty = static_cast<std::uint8_t>(pGameInfo->Difficulty >= 2 ? 0 : pGameInfo->Difficulty + 1);
}

int SelectMissionScreen::OnPad(unsigned int control, unsigned char player) {
    // The profile page opens from the bare campaign strip only: any question or panel in front, or
    // a game type other than 0, refuses the press.
    if (control != FE_ACTION1 || player != 0 || mFade != 0.0f || Stage != 0 || ContinuePrompt || NotOnDisc || !pGameInfo ||
        pGameInfo->GameType != 0)
        return 0;
    SelectSound();
    JumpToScreen(kPlayerProfileScreen);
    return 1;
}

// In mission set 0 a mission takes two presses: the first moves Stage from 0 to 1, the second
// confirms the difficulty, sets mSelected and returns 1. The checks on lock and disc run at both
// presses. Presses that only close or open something return 0.
int SelectMissionScreen::OnSelect(unsigned char player) {
    if (player != 0 || mFade != 0.0f || !pGameInfo) return 0;
    Save_Data* profile = MissionStripProfile(0);
    if (ContinuePrompt) {
        SelectSound();
        // Continuing leaves ContinuePrompt set, and OnUnInit uses that to choose the archive to
        // load.
        if (ContinueAnswer) {
            Trace("continue from the restart point");
            JumpToScreen(kLoadingScreen);
            pGameInfo->RestartType = 1;
        } else {
            Trace("start afresh: restart records emptied");
            if (profile) {
                // Starting afresh empties both records in the profile, so the question does not
                // come up again from them. The screen stays open and the strip appears.
                profile->Restart[0].SetRestartPoint(-1);
                profile->Restart[1].SetRestartPoint(-1);
            }
            pGameInfo->RestartType = 0;
            ContinuePrompt = 0;
        }
        return 0;
    }
    if (NotOnDisc) {
        SelectSound();
        NotOnDisc = 0;
        return 0;
    }
    // While the strip still slides, the picture and name may be those of the previous mission, so
    // the press is ignored.
    if (ThumbSlide != 0.0f) return 0;
    const int mission = CurrentMission();
    // Stored before the lock test, so the byte holds the last mission pressed on, even one that is
    // then refused. Campaign and co-op use separate bytes.
    if (profile)
        profile->SetU8(Coop() ? SaveOffset::MissionSelectByte : SaveOffset::LastMission, static_cast<std::uint8_t>(mission));
    const unsigned char status = MissionAvailable();
    // The trace says what the screen did: a locked mission (or a status
    // byte beyond the known ones) refuses the select and is not chosen.
    const bool refused = status == 0 || status >= 3;
    // An open mission whose level this disc lacks goes no further than the
    // strip: a panel says so before any briefing.
    const std::string level = MissionLevelName(mission, Coop());
    // The disc is asked only about an open mission; a locked one is refused first and never brings
    // up the panel.
    const bool missing = !refused && (!LevelOnDisc || !LevelOnDisc(level.c_str()));
    if (platform::TraceOn("frontend"))
        scePrintf("frontend: mission %s: set %d, %s mission %d, difficulty %d, status %d\n",
                  refused ? "refused (locked)" : missing ? "refused (not on this disc)" : "chosen", MissionSetInPlay(),
                  Coop() ? "co-op" : "campaign", mission, pGameInfo->Difficulty, status);
    if (refused) return 0;
    if (missing) {
        if (platform::TraceOn("frontend"))
            scePrintf("frontend: mission %d: level %s is not on this disc\n", mission, level.c_str());
        BackSound();
        NotOnDisc = 1;
        // Back to the strip in both copies, so closing the panel does not land on the difficulty
        // question.
        Stage = 0;
        StoredMissionMode = 0;
        return 0;
    }
    if (Stage == 1) {
        mSelected = true;
        return 1;
    }
    // Mission set 1 skips the question: the difficulty is fixed at 1 and the first press moves on.
    if (MissionSetInPlay() == 1) {
        pGameInfo->Difficulty = 1;
        mSelected = true;
        return 1;
    }
    Stage = 1;
    // Kept in step with Stage, so the question is still open when the screen is built again;
    // OnBack clears both.
    StoredMissionMode = 1;
    SelectSound();
    return 0;
}

int SelectMissionScreen::OnBack(unsigned char player) {
    if (player != 0 || mFade != 0.0f) return 0;
    BackSound();
    // Closes what is in front first: the disc panel goes before the questions are looked at, and
    // from the difficulty question back leads to the strip, not off the screen.
    if (NotOnDisc) {
        NotOnDisc = 0;
        return 0;
    }
    if (ContinuePrompt) {
        JumpToScreen(kGameSelectScreen);
        return 1;
    }
    if (Stage == 0) {
        JumpToScreen(kGameSelectScreen);
        return 0;
    }
    Stage = 0;
    StoredMissionMode = 0;
    return 0;
}

void SelectMissionScreen::OnUnInit() {
    if (!FrontEnd) return;
    // Three ways out: going back reloads archive 0, going forward with the continue question still
    // set loads archive 6, and going forward to the briefing leaves the archives as they are.
    if (!mGoingForward) {
        FrontEnd->CloseFrontEndWAD(true);
        FrontEnd->LoadWAD(true, 0);
    } else if (ContinuePrompt) {
        FrontEnd->CloseFrontEndWAD(true);
        FrontEnd->LoadWAD(true, 6);
    }
}

void SelectMissionScreen::PrintPrompt() {
    DrawBox(60, 100, 580, 360, 3, 1.0f);
    const float h = static_cast<float>(fe::Print(2311829065u, 320, 150, fe::kPrintCentre, 0.0f));
    // The answers sit 30 below the question whatever its length in lines: a height of 40 puts them
    // at 220.
    const float y = 150.0f + h + 30.0f;
    // ContinueAnswer 1 is this left answer and 0 the one at 390, so OnInit's 0 starts the cursor
    // on the right.
    fe::Print(3325646749u, 250, y, 38, ContinueAnswer ? 1.0f : 0.0f);
    fe::Print(1729326087u, 390, y, 38, ContinueAnswer ? 0.0f : 1.0f);
    PrintInstructions(3706283837u, 592, 422, fe::kPrintAlignRight);
}

// The message panel over the strip: a box like the continue question's,
// the message and the level it names centred, and the closing line.
void SelectMissionScreen::PrintNotOnDisc() {
    // The dimming rectangle is drawn at 0.1 and the panel at 0.99, which is also the value left
    // behind. The rectangle's foot moves with the fade, from 412 when the screen is fully shown to
    // 478 at mFade 1.
    Quad_Z = 0.1f;
    DrawFlatRect(0, 0, 640, 0, 0, 412 + 66 * mFade, 640, 412 + 66 * mFade, ApplyFadeToColour(0xC0000000u));
    Quad_Z = 0.99f;
    DrawBox(60, 140, 580, 320, 3, 1.0f);
    fe::SetColour(0, ApplyFadeToColour(0xFFB2F3FDu));
    fe::SetMargin(76, 564, 0, 480);
    const float h = static_cast<float>(fe::Print(kNotOnDiscText, 320, 180, fe::kPrintCentre | fe::kPrintScaled, 1.25f));
    const std::string level = MissionLevelName(CurrentMission(), Coop());
    // Widens byte by byte, which is enough for plain ASCII level names.
    const std::u16string wide(level.begin(), level.end());
    // Has to come before the line that names the level is printed, since that line takes the text
    // from fill-in 0.
    fe::FillIn(0, wide.c_str());
    fe::Print(kNotOnDiscLevelText, 320, 180 + h + 24, fe::kPrintCentre, 0.0f);
    fe::Print(kNotOnDiscCloseText, 320, 280, fe::kPrintCentre | fe::kPrintShadow | fe::kPrintHighlight, 1.0f);
    // Ends the narrower margins that held the message inside the box.
    fe::SetMargin(68, 572, 0, 480);
}

void SelectMissionScreen::PrintCoopPanel(int shown, std::uint32_t alpha) {
    const float a = static_cast<float>(alpha) / 255.0f;
    PrintMiniHeader(CoopMissionName[shown], 0xFFFFu, 0xFFFFu, 48, 244, 545, 1);
    for (int p = 0; p < 2; ++p) {
        Save_Data* profile = MissionStripProfile(p);
        if (!profile) continue;
        const float x = p == 0 ? 60.0f : 340.0f;
        const std::string name = profile->Name();
        const std::u16string wide(name.begin(), name.end());
        PrintMiniHeader(wide.c_str(), nullptr, nullptr, x, 267, 240, 0);
        DrawBox(x, 283, x + 240, 324, 3, a);
        const int at = Save_Data::MissionRecord(MissionSetInPlay(), shown, true);
        if (MissionSetInPlay() == 0) {
            unsigned char grade = 0, difficulty = 0;
            MissionStripProfile(0)->GetBestGradeAndDifficulty(0, static_cast<unsigned char>(shown), &grade, &difficulty);
            if (const char letter = MissionGradeLetter(grade); letter && difficulty < 4) {
                const char text[2] = {letter, 0};
                fe::SetFont(1);
                fe::SetColour(0, ApplyFadeToColour(MissionWithAlpha(GradeColours[difficulty], a)));
                fe::PrintString(text, x + 14, 283, fe::kPrintScaled, 1.5f);
                fe::SetFont(0);
                fe::SetColour(0, ApplyFadeToColour(0xFFB2F3FDu));
            }
            for (int i = 0; i < 3; ++i) {
                const float bx = x + 128.0f + 34.0f * static_cast<float>(i);
                DrawBox(bx, 287, bx + 27, 319, 2, a);
                const std::uint32_t white = ApplyFadeToColour(MissionWithAlpha(0xFFFFFFFFu, a));
                fe::Quad("objectives_face1.shader", bx, 287, 34, 34, 0, 0, 1, 1, white);
                // Ticks fill from the right: a count of 1 marks box 2, and a count of 2 marks
                // boxes 1 and 2.
                if (2 - i < profile->U8(at + 11)) fe::Quad("mission_tick.shader", bx, 287, 34, 34, 0, 0, 1, 1, white);
            }
        } else {
            char time[32];
            UniCode::CreateTimeString(profile->F32(at + 12), time, false);
            fe::PrintString(time, x + 104, 292, 138, 1.25f);
        }
    }
}

void SelectMissionScreen::PrintCampaignPanel(int shown, std::uint32_t alpha) {
    const float a = static_cast<float>(alpha) / 255.0f;
    Save_Data* profile = MissionStripProfile(0);
    // Mission set 1 leaves the grade at 0, so it has no letter and gets the narrow panel with a
    // time in it.
    unsigned char grade = 0, difficulty = 0;
    if (MissionSetInPlay() == 0 && profile)
        profile->GetBestGradeAndDifficulty(0, static_cast<unsigned char>(shown), &grade, &difficulty);
    const char letter = MissionGradeLetter(grade);
    // A grade letter widens the panel from 444 to 494, and g moves what follows it to the right.
    // The first tick box stands at 104 without a letter and at 320 - 247 + 6 + 54 = 133 with one.
    const float w = letter ? 247.0f : 222.0f;
    const float g = letter ? 1.0f : 0.0f;
    const int at = Save_Data::MissionRecord(MissionSetInPlay(), shown);
    PrintMiniHeader(MissionName[shown], 0xFFFFu, 0xFFFFu, 320 - w, 246, 2 * w, 1);
    if (MissionSetInPlay() == 1) {
        DrawBox(320 - w, 262, 320 + w, 311, 3, a);
        char time[32];
        UniCode::CreateTimeString(profile ? profile->F32(at + 12) : 0.0f, time, false);
        fe::PrintString(time, 304, 275, 138, 1.25f);
        return;
    }
    DrawBox(320 - w, 262, 320 + w, 321, 3, a);
    const std::uint32_t line = ApplyFadeToColour(MissionWithAlpha(0xff808080u, a));
    if (letter) DrawHighlightLine(320 - w + 52, 267, 320 - w + 52, 317, line, 0);
    const std::uint32_t white = ApplyFadeToColour(MissionWithAlpha(0xFFFFFFFFu, a));
    // The record offset can be negative, so it is tested before the profile is read; no ticks are
    // shown then.
    const std::uint8_t ticks = profile && at >= 0 ? profile->U8(at + 11) : 0;
    for (int i = 0; i < 3; ++i) {
        const float bx = 320 - w + 6 + 54 * g + 48.0f * static_cast<float>(i);
        DrawBox(bx, 268, bx + 38, 315, 2, a);
        fe::Quad("objectives_face1.shader", bx, 268, 48, 48, 0, 0, 1, 1, white);
        if (2 - i < ticks) fe::Quad("mission_tick.shader", bx, 268, 48, 48, 0, 0, 1, 1, white);
    }
    DrawHighlightLine(320 - w + 148 + 56 * g, 267, 320 - w + 148 + 56 * g, 317, line, 0);
    for (int j = 0; j < 7; ++j) {
        float u = static_cast<float>(j) * 0.125f;
        // The awards' pictures are not in the record's order: 2 and 3 change places, and 6 takes
        // the eighth column instead of the seventh. The record bytes read below keep the plain
        // order.
        if (j == 2) u = 0.375f;
        if (j == 3) u = 0.25f;
        if (j == 6) u = 0.875f;
        const bool earned = profile && at >= 0 && profile->U8(at + 1 + j) != 0;
        // An earned award uses the second row of the sheet and an unearned one the first.
        fe::Quad("awards.shader", 320 - w + 144 + 54 * g + 42.0f * static_cast<float>(j), 269, 48, 48, u,
                 earned ? 0.25f : 0.0f, 0.125f, 0.25f, white);
    }
    if (letter) {
        if (difficulty < 4) {
            const char text[2] = {letter, 0};
            fe::SetFont(1);
            fe::SetColour(0, ApplyFadeToColour(MissionWithAlpha(GradeColours[difficulty], a)));
            fe::PrintString(text, 320 - w + 14, 271, fe::kPrintScaled, 1.5f);
            // Font and colour are put back, so later text does not come out in the grade's style.
            fe::SetFont(0);
            fe::SetColour(0, ApplyFadeToColour(0xFFB2F3FDu));
        }
    }
}

// Does the per-draw work as well as the drawing: sizes, slide and fades all step here once a call.
// The continue question takes the whole screen, and the animation stands still behind it.
void SelectMissionScreen::PrintLinks() {
    if (ContinuePrompt) {
        PrintPrompt();
        return;
    }
    const bool coop = Coop();
    const int count = coop ? kCoopMissions : kCampaignMissions;
    Save_Data* profile = MissionStripProfile(0);
    if (CheatActivated && profile) {
        // The trace is printed once in the program's run, but the records below are set to 1 on
        // each draw while the cheat is on.
        static bool traced = false;
        if (!traced) Trace("the cheat opens every mission");
        traced = true;
        for (int i = 0; i < kCampaignMissions; ++i) profile->SetU8(Save_Data::MissionRecord(MissionSetInPlay(), i), 1);
        for (int i = 0; i < kCoopMissions; ++i) profile->SetU8(Save_Data::MissionRecord(MissionSetInPlay(), i, true), 1);
    }
    const int current = CurrentMission();
    for (int i = 0; i < count; ++i) {
        if (i == current) {
            // Growing from 80 to 104 at 1.2 a draw takes 20 draws, as long as a slide of 1 at
            // 0.05, so both end together.
            ThumbSizes[i] += 1.2f;
            if (ThumbSizes[i] > 104.0f) ThumbSizes[i] = 104.0f;
        } else {
            ThumbSizes[i] -= 1.2f;
            if (ThumbSizes[i] < 80.0f) ThumbSizes[i] = 80.0f;
        }
    }
    if (Stage == 0) AutoRepeatTime[0] = 0.0f;
    if (ThumbSlide > 0.0f) {
        ThumbSlide -= 0.05f;
        // The clamp makes the slide end on exactly 0, which the input methods and the arrows
        // compare against.
        if (ThumbSlide < 0.0f) ThumbSlide = 0.0f;
    } else if (ThumbSlide < 0.0f) {
        ThumbSlide += 0.05f;
        if (ThumbSlide > 0.0f) ThumbSlide = 0.0f;
    }
    int shown = current;
    if (PreviousMission >= 0) {
        NameAlpha -= 16.0f;
        if (NameAlpha <= 0.0f) {
            NameAlpha = 0.0f;
            PreviousMission = -1;
        } else {
            // PreviousMission is tested against the list in use before it indexes the tables
            // below.
            shown = PreviousMission < count ? PreviousMission : current;
        }
    } else {
        NameAlpha += 16.0f;
        if (NameAlpha > 255.0f) NameAlpha = 255.0f;
    }
    const std::uint32_t alpha = static_cast<std::uint32_t>(NameAlpha);
    if (coop)
        PrintCoopPanel(shown, alpha);
    else
        PrintCampaignPanel(shown, alpha);
    // The picture.
    DrawBox(48, 64, 592, 238, 4, 1.0f);
    const MissionShaderRecord& record = coop ? CooperativeMissionShaders[shown] : CampaignMissionShaders[shown];
    const int at = Save_Data::MissionRecord(MissionSetInPlay(), shown, coop);
    // Read again here and not through MissionAvailable, because the mission shown may still be the
    // previous one fading out.
    unsigned char status = profile && at >= 0 ? profile->U8(at) : 0;
    if (coop)
        if (Save_Data* p1 = MissionStripProfile(1); p1 && at >= 0 && p1->U8(at) > status) status = p1->U8(at);
    // The same rule as OnSelect's refusal: 0 and anything from 3 up count as locked, and the
    // picture is drawn at a quarter of its strength.
    const bool open = status == 1 || status == 2;
    const float pictureAlpha = static_cast<float>(alpha) / 255.0f * (open ? 1.0f : 0.25f);
    fe::Quad(record.picture, 48, 64, 544, 256, 0, 0, 1, 1, ApplyFadeToColour(MissionWithAlpha(0xFFFFFFFFu, pictureAlpha)));
    if (open) {
        PrintInstructions(3706283837u, 592, 422, fe::kPrintAlignRight);
    } else {
        PrintInstructions(1203809917u, 592, 422, fe::kPrintAlignRight);
        fe::Print(3208980943u, 320, coop ? 160.0f : 140.0f, fe::kPrintCentre | fe::kPrintScaled, 1.25f);
    }
    DrawBox(48, 64, 592, 238, 2, 1.0f);
    // The strip.
    const float s = ThumbSizes[current];
    // Starts a step where the strip last stood. After a step right the slide is 1 and the new
    // thumbnail 80 wide: 268 + 80 + 56 = 404, and the old one, 104 wide, ends a gap of 32 before
    // it, at 268 as before. After a step left, 268 - 112 = 156 puts the old one at 156 + 80 + 32 =
    // 268 again.
    const float startX = 268.0f + (s + (ThumbSlide > 0.0f ? 56.0f : 32.0f)) * ThumbSlide;
    float x = startX;
    for (signed char k = 0; k <= 3; ++k)
        x = DrawThumbNail(x, 367, k, static_cast<signed char>(current), static_cast<signed char>(count), 1);
    // The left half starts from the same x, since leftward thumbnails take off their own width
    // first.
    x = startX;
    for (signed char k = -1; k >= -3; --k)
        x = DrawThumbNail(x, 367, k, static_cast<signed char>(current), static_cast<signed char>(count), -1);
    DrawThumbNailArrows(ThumbSlide, ApplyFadeToColour(0xffb2f3fdu), 355);
    // Square opens the profile page from the mission choice; the panel
    // over the strip takes only select and back, so the line goes with it.
    if (Stage == 0 && !coop && !NotOnDisc) PrintInstructions(4002221707u, 48, 422, 0);
    if (NotOnDisc) {
        Arrowtimer = 1.0f;
        PrintNotOnDisc();
        return;
    }
    if (Stage == 1) {
        Arrowtimer = 1.0f;
        Quad_Z = 0.1f;
        DrawFlatRect(0, 0, 640, 0, 0, 412 + 66 * mFade, 640, 412 + 66 * mFade, ApplyFadeToColour(0xC0000000u));
        Quad_Z = 0.99f;
        // The question's panel: a text grid of the three answers with the
        // cursor on the difficulty.
        mGridX = 176.0f;
        mGridY = 185.0f;
        mGridWidth = 288.0f;
        mGridDivider = 0.0f;
        // DrawTextGrid works from these members, so the question borrows them for the call and
        // sets them back to a single choice straight after.
        mChoiceCount = 3;
        mChoiceCursor = pGameInfo ? pGameInfo->Difficulty : 1;
        // The panel covers what lies under it (the mission's caption and
        // its results run behind the answers' rows): an opaque backing from
        // the header's top to the grid's foot, under the grid's own fill.
        DrawBox(mGridX - 2.0f, 169.0f, mGridX + mGridWidth + 2.0f,
                mGridY + 4.0f + static_cast<float>(mChoiceCount) * mRowSpacing + 11.0f, 8, 1.0f);
        DrawTextGrid();
        mChoiceCount = 1;
        mChoiceCursor = 0;
        PrintMiniHeader(4087545203u, 0xFFFFu, 0xFFFFu, 176, 169, 289, 1);
        const int difficulty = pGameInfo ? pGameInfo->Difficulty : 1;
        for (int i = 0; i < 3; ++i) {
            const bool chosen = i == difficulty;
            fe::Print(DifficultyNames[i], 192, 193.0f + 25.0f * static_cast<float>(i),
                      chosen ? fe::kPrintHighlight | fe::kPrintShadow : fe::kPrintHighlight, chosen ? 1.0f : 0.0f);
        }
    }
}

// Draws one thumbnail k places from the current one and returns where the next begins: past the
// right edge and gap when going right, this left edge when going left.
float SelectMissionScreen::DrawThumbNail(float x, float y, signed char k, signed char current, signed char count,
                                         signed char direction) {
    int index = current + k;
    if (Coop()) {
        // Co-op wraps as a plain ring, which needs a count above 0 to end, and sits 4 lower.
        y += 4.0f;
        while (index < 0) index += count;
        while (index >= count) index -= count;
    } else {
        // The campaign ring leaves out mission 0. With a count of 22, index 0 becomes 21, index 22
        // becomes 1, and index 1 goes to 22 here and back to 1 on the next line.
        if (index < 2) index = index + count - 1;
        if (index >= count) index = index + 1 - count;
        if (index < 0 || index >= count) index = 1;
    }
    const float s = ThumbSizes[index];
    const float left = direction < 0 ? x - (s + 32.0f) : x;
    const MissionShaderRecord& record = Coop() ? CooperativeMissionShaders[index] : CampaignMissionShaders[index];
    const std::uint32_t white = ApplyFadeToColour(0xFFFFFFFFu);
    // The left and right edges are faded separately, so a thumbnail shades off across its own
    // width; the frame lines use the same two colours.
    const std::uint32_t c0 = ThumbNailFade(white, left, 52, 0.25f);
    const std::uint32_t c1 = ThumbNailFade(white, left + s, 52, 0.25f);
    const std::uint32_t corners[4] = {c0, c1, c0, c1};
    const float top = y - 0.333f * s;
    const float h = 0.666f * s;
    fe::QuadCorners(record.thumbnail, left, top, s, h, 0.225f, 0.0f, 0.55f, 1.0f, corners, false);
    DrawHighlightLine(left - 1, top - 1, left + s + 1, top - 1, c0, c1, 0);
    DrawHighlightLine(left - 1, top + h + 1, left + s + 1, top + h + 1, c0, c1, 0);
    DrawHighlightLine(left - 1, top - 1, left - 1, top + h + 1, c0, c0, 0);
    DrawHighlightLine(left + s + 1, top - 1, left + s + 1, top + h + 1, c1, c1, 0);
    return direction > 0 ? left + s + 32.0f : left;
}
