// The profile screens and the profile page.
#include "FrontEnd/ProfileScreensXp.h"

#include <cstdio>
#include <cstring>

#include "FrontEnd/FrontEndDraw.h"
#include "FrontEnd/FrontEndGUI.h"
#include "FrontEnd/GameInfo.h"
#include "FrontEnd/SaveData.h"
#include "FrontEnd/SelectMissionScreenXp.h"
#include "hud/UniCode.h"
#include "platform/ee/kernel.h"
#include "platform/host/Settings.h"

// Sets up the session for one, two or four players, decides where to go after a mission, and shows
// player 0's profile with his grades. The three select screens write the game type and highest
// player index into the shared pGameInfo in OnInit; the one and two player screens call
// DoWeNeedToDoDebriefing in OnUnInit, which turns the return state into a jump. The profile page
// counts grades once in OnInit and draws from GradeCount afterwards. This table holds its row
// labels, in the order of the switch in PlayerProfileScreen::PrintLinks.
const std::uint32_t PlayerProfileTable[PlayerProfileScreen::kRows] = {0x1d4df88bu, 0x531ae012u, 0x1b208eecu,
                                                                       0x47c06c05u, 0x2e685135u, 0xa599f923u};

namespace {

bool ProfileTrace() { return platform::TraceOn("frontend"); }

constexpr std::uint32_t kProfileTitleOverride = 0xd5261264u;

// The grade table's column headers: each a header box from x 80 + 110 c
// (the last one wider), its text printed from 24 in.
constexpr std::uint32_t kGradeHeaders[PlayerProfileScreen::kGradeColumns] = {0x47edda19u, 0x531f6219u, 0x1d4053b0u,
                                                                            0x878dc7fdu};

// Where a count of column c starts: centred under its header's text by the
// widths the font gives them (a header's words may be far wider than a
// count), or 2 right of the header text's start when the header has none.
float GradeCountX(int c, const char* count) {
    // Column 1 starts at 214. With a header 60 wide and a count 10 wide, the count starts at 214 +
    // 25 = 239. A count wider than its header starts left of the header text, as the difference
    // turns negative.
    const float start = 104.0f + 110.0f * static_cast<float>(c);
    const float header = fe::StringWidth(kGradeHeaders[c], 1.0f);
    if (header <= 0.0f) return start + 2.0f;
    return start + (header - fe::StringWidth(count, 1.0f)) / 2.0f;
}

} // namespace

// ---- back from a mission ----------------------------------------------------------------

BaseScreenProcess* CreateSaveAfterMissionScreen() {
    // Game types other than 0 and 1 get no screen, so the caller must handle null. Otherwise the
    // caller receives a newly allocated screen to which no pointer is kept here.
    if (!pGameInfo || pGameInfo->GameType < 0 || pGameInfo->GameType > 1) return nullptr;
    const unsigned char last = pGameInfo->NumberOfFrontEndWindows();
    // The window number is used as the last player index, so the loop includes it, and 0 means one
    // player. The profiles are updated before the screen is built, and an empty slot is skipped.
    for (unsigned char p = 0; p <= last; ++p) {
        Save_Data* profile = pGameInfo->ActiveProfile[p];
        if (!profile) continue;
        profile->UpdateProfileData();
        if (ProfileTrace())
            scePrintf("frontend: back from the mission (return state %d): profile update of player %d: completed %d, "
                      "saves %u\n",
                      pGameInfo->ReturnState, p + 1, profile->U8(SaveOffset::MissionsDone),
                      profile->U32(SaveOffset::UpdateCount));
    }
    if (last == 0) return new ProfileSelect_1PScreen;
    return new ProfileSelect_2PScreen;
}

// ---- after a profile screen -----------------------------------------------------------

void DoWeNeedToDoDebriefing() {
    if (!pGameInfo) return;
    const int state = pGameInfo->ReturnState;
    kEnumScreen next = kNoScreen;
    bool medal = false;
    // State 1 leads to the medal screen if game type 0 has a medal pending in profile 0, otherwise
    // to the debriefing. State 3 leads to the title page. Other states set no jump, so the usual
    // link or back target stands.
    if (state == 1) {
        const Save_Data* p0 = pGameInfo->ActiveProfile[0];
        medal = pGameInfo->GameType == 0 && p0 && p0->MedalAwarded();
        next = medal ? kGiveMedalScreen : kDebriefingScreen;
    } else if (state == 3) {
        next = kTitlePageScreen;
    }
    if (ProfileTrace()) {
        if (next == kNoScreen)
            scePrintf("frontend: profile screen: return state %d, no jump\n", state);
        else
            scePrintf("frontend: profile screen: return state %d%s: on to the %s screen\n", state,
                      state != 1 ? "" : medal ? ", medal pending" : ", no medal pending", ScreenName(next));
    }
    if (next != kNoScreen) BaseScreenProcess::SetJumpToScreen(next);
}

// ---- one, two and four players -----------------------------------------------------------

ProfileSelect_1PScreen::ProfileSelect_1PScreen()
    : ProfileHostScreen(kProfileSelect_1PScreen, kGameSelectScreen, {kSelectMissionScreen}) {
    mScreenTitleText = 0x5371dafcu;
    mTitleText = kProfileTitleOverride;
    mShowTitle = false;
    directionsWhileFading_ = false;
}

void ProfileSelect_1PScreen::OnInit() {
    if (!pGameInfo) return;
    // Game type and player index are shared state that later screens read, so they are set on each
    // entry, whatever an earlier mode left there.
    pGameInfo->GameType = 0;
    pGameInfo->HighestPlayerIndex = 0;
    pGameInfo->MemoryCard.InitMemoryCards(false);
    StoredMissionMode = 0;
}

// Called whether the player goes forward or back, as the decision depends on the return state and
// not on the direction.
void ProfileSelect_1PScreen::OnUnInit() { DoWeNeedToDoDebriefing(); }

ProfileSelect_2PScreen::ProfileSelect_2PScreen()
    : ProfileHostScreen(kProfileSelect_2PScreen, kGameSelectScreen, {kSelectMissionScreen}) {
    mScreenTitleText = 0x07080626u;
    mTitleText = kProfileTitleOverride;
    mShowTitle = false;
    padsWhileFading_ = true;
}

void ProfileSelect_2PScreen::OnInit() {
    if (!pGameInfo) return;
    pGameInfo->GameType = 1;
    // The index of the second player, fixed here for co-operative play; the four player screen
    // starts from 0 instead.
    pGameInfo->HighestPlayerIndex = 1;
    pGameInfo->PlayerSlotsLocked = 1;
    pGameInfo->MemoryCard.InitMemoryCards(false);
    StoredMissionMode = 0;
}

void ProfileSelect_2PScreen::OnUnInit() { DoWeNeedToDoDebriefing(); }

ProfileSelect_4PScreen::ProfileSelect_4PScreen()
    : ProfileHostScreen(kProfileSelect_4PScreen, kGameSelectScreen, {kGameTypeScreen}) {
    mScreenTitleText = 0x6dbb2f0du;
    mTitleText = kProfileTitleOverride;
    mShowTitle = false;
    padsWhileFading_ = true;
}

void ProfileSelect_4PScreen::OnInit() {
    if (!pGameInfo) return;
    // A starting value; PlayerOptionsScreen also falls back to type 2 when it has no valid one.
    pGameInfo->GameType = 2;
    // Back from a match the players stay as they were.
    if (pGameInfo->ReturnState != 1 && pGameInfo->ReturnState != 3) pGameInfo->HighestPlayerIndex = 0;
    pGameInfo->PlayerSlotsLocked = 1;
    mRowSpacing = 23.0f;
    pGameInfo->MemoryCard.InitMemoryCards(false);
    StoredMissionMode = 0;
}

void ProfileSelect_4PScreen::OnUnInit() {
    // Back keeps the archive set as it is.
    if (!mGoingForward) return;
    // Going forward swaps the archive: the open one is closed before set 3 is loaded. The jump is
    // requested even when there is no FrontEnd object, while the swap needs one.
    SetJumpToScreen(kGameTypeScreen);
    if (FrontEnd) {
        FrontEnd->CloseFrontEndWAD(true);
        FrontEnd->LoadWAD(true, 3);
    }
}

// ---- the profile page ---------------------------------------------------------------

PlayerProfileScreen::PlayerProfileScreen()
    : LinkScreen(kPlayerProfileScreen, kSelectMissionScreen, {kPlayerStatisticsScreen, kMedalsAwardsScreen}) {
    mScreenTitleText = kProfileTitleOverride;
    mNavigationMode = 1;
    mGridX = 48.0f;
    mGridY = 300.0f;
    mGridWidth = 0.0f;
}

// Fills GradeCount by column and grade: columns 0 to 2 are the difficulties of the first record
// set, column 3 comes from the second. A grade of 5 at difficulty 1 raises GradeCount[1][5], which
// PrintLinks shows in row A of the second column.
void PlayerProfileScreen::CountGrades(const Save_Data& profile) {
    std::memset(GradeCount, 0, sizeof GradeCount);
    for (int m = 0; m < SaveOffset::Missions; ++m) {
        const int first = SaveOffset::MissionTable + SaveOffset::RecordBytes * m + SaveOffset::RecGrades;
        for (int d = 0; d < 3; ++d) {
            const std::uint8_t grade = profile.U8(first + d);
            // The test keeps an out-of-range byte from writing past the row of counters. Grades 0
            // and 1 are counted too, but the page has no row for them.
            if (grade < kGrades) ++GradeCount[d][grade];
        }
        // The second set's grade at difficulty 1 has a column of its own.
        const std::uint8_t second = profile.U8(first + SaveOffset::RecordBytes * SaveOffset::Missions + 1);
        if (second < kGrades) ++GradeCount[3][second];
    }
}

void PlayerProfileScreen::OnInit() {
    SecondCursor = 0;
    ValueOffset = 0.0f;
    mLinkCount = 0;
    // CountGrades clears the counters itself, but it isn't called without a profile; clearing here
    // keeps the counts of an earlier visit from showing.
    std::memset(GradeCount, 0, sizeof GradeCount);
    const Save_Data* p0 = pGameInfo ? pGameInfo->ActiveProfile[0] : nullptr;
    if (p0) CountGrades(*p0);
    StoredMissionMode = 0;
    if (ProfileTrace()) {
        scePrintf("frontend: profile page grades (A B C D by column):");
        for (int c = 0; c < kGradeColumns; ++c)
            scePrintf(" %d %d %d %d%s", GradeCount[c][5], GradeCount[c][4], GradeCount[c][3], GradeCount[c][2],
                      c + 1 < kGradeColumns ? "," : "\n");
    }
}

int PlayerProfileScreen::OnPad(unsigned int control, unsigned char player) {
    // The square ("Choose action1") of player 0 opens the medal cabinet.
    if (control == 4 && player == 0) {
        ScrollSound();
        JumpToScreen(kMedalsAwardsScreen);
    }
    return 0;
}

void PlayerProfileScreen::PrintLinks() {
    const Save_Data* p = pGameInfo ? pGameInfo->ActiveProfile[0] : nullptr;
    const std::uint32_t main = ApplyFadeToColour(0xffb2f3fdu);
    const std::uint32_t grey = ApplyFadeToColour(0xff808080u);
    constexpr float h = 25.0f;
    fe::SetColour(0, main);
    PrintMiniHeader(0x335eef88u, 0xFFFFu, 0xFFFFu, 48, 64, 544, 0);
    DrawBox(48, 85, 592, 245, 3, 1.0f);
    char text[64];
    for (int i = 0; i < kRows; ++i) {
        const float line = 89.0f + h * static_cast<float>(i);
        const float y = 93.0f + h * static_cast<float>(i);
        DrawHighlightLine(64, line, 576, line, grey, 0);
        fe::SetColour(0, main);
        fe::Print(PlayerProfileTable[i], 64, y, 0, 0.0f);
        // Without a profile the first table keeps its labels and lines but has no values. The
        // grade table below is still filled, with the zeros from OnInit.
        if (!p) continue;
        switch (i) {
        case 0: fe::PrintString(p->Name().c_str(), 336, y, 0, 0.0f); break;
        case 1:
            std::snprintf(text, sizeof text, "%d", static_cast<int>(p->U32(SaveOffset::UpdateCount)));
            fe::PrintString(text, 336, y, 0, 0.0f);
            break;
        case 2:
            // A profile never saved has no date of a last save to show.
            if (p->U32(SaveOffset::UpdateCount) == 0) break;
            UniCode::CreateDateString(p->U32(SaveOffset::Date), text);
            fe::PrintString(text, 336, y, 0x80, 0.0f);
            UniCode::CreateHourlyTimeString(p->F32(SaveOffset::Time), text, true, true);
            fe::PrintString(text, 466, y, 0, 0.0f);
            break;
        case 3:
            UniCode::CreateHourlyTimeString(p->F32(SaveOffset::PlayTime), text, true, false);
            fe::PrintString(text, 336, y, 0x80, 0.0f);
            break;
        case 4:
            // The totals, 21 here and 10 for the co-operative row, are fixed numbers and aren't
            // derived from SaveOffset::Missions, so a change in the mission count has to be made
            // here too.
            std::snprintf(text, sizeof text, "%d / %d", p->U8(SaveOffset::MissionsDone), 21);
            fe::PrintString(text, 336, y, 0, 0.0f);
            break;
        default:
            std::snprintf(text, sizeof text, "%d / %d", p->U8(SaveOffset::CoopMissionsDone), 10);
            fe::PrintString(text, 336, y, 0, 0.0f);
            break;
        }
    }
    DrawHighlightLine(64, 239, 576, 239, grey, 0);
    DrawHighlightLine(320, 89, 320, 239, grey, 0);
    DrawHighlightLine(576, 89, 576, 239, grey, 0);
    // The grade table.
    PrintMiniHeader(0xf5b9408du, 0xFFFFu, 0xFFFFu, 48, 255, 544, 0);
    PrintMiniHeader(0xFFFFu, 0xFFFFu, 0xFFFFu, 48, 278, 32, 22);
    // The headers start at 80, 190, 300 and 410. The last is 182 wide so that it ends at 592, the
    // right edge of the box below.
    for (int c = 0; c < kGradeColumns; ++c)
        PrintMiniHeader(kGradeHeaders[c], 0xFFFFu, 0xFFFFu, 80.0f + 110.0f * static_cast<float>(c), 278,
                        c < 3 ? 110.0f : 182.0f, c < 3 ? 18 : 26);
    DrawBox(48, 298, 592, 408, 3, 1.0f);
    DrawHighlightLine(576, 302, 576, 402, grey, 0);
    for (int r = 0; r < 4; ++r) {
        const float line = 302.0f + h * static_cast<float>(r);
        const float y = 306.0f + h * static_cast<float>(r);
        DrawHighlightLine(64, line, 576, line, grey, 0);
        const char letter[2] = {static_cast<char>('A' + r), '\0'};
        // The count loop leaves the colour of the last column set, so each row sets its letter's
        // colour again.
        fe::SetColour(0, ApplyFadeToColour(0xffb2f3fdu));
        fe::PrintString(letter, 64, y, 0, 0.0f);
        for (int c = 0; c < kGradeColumns; ++c) {
            // Higher grades are better, so the rows run down from 5: r = 0 prints grade 5 as A and
            // r = 3 prints grade 2 as D.
            std::snprintf(text, sizeof text, "%d", GradeCount[c][5 - r]);
            fe::SetColour(0, ApplyFadeToColour(GradeColours[c]));
            fe::PrintString(text, GradeCountX(c, text), y, 0, 0.0f);
        }
    }
    DrawHighlightLine(64, 402, 576, 402, grey, 0);
    fe::SetColour(0, main);
    PrintInstructions(0x70b73e48u, 48, 422, 0);
    PrintInstructions(0x47d85641u, 592, 422, fe::kPrintAlignRight);
}
