// The front end's periphery: the profile screens' next screen, the profile
// page's grade counts, the statistics page, the credits' scroll and
// end-of-campaign mode, the placeholders and the map screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "FrontEnd/BaseScreenProcess.h"
#include "FrontEnd/ControllerScreens.h"
#include "FrontEnd/CreditsScreenXp.h"
#include "FrontEnd/FrontEndGUI.h"
#include "FrontEnd/GameInfo.h"
#include "FrontEnd/PlayerStatisticsScreenXp.h"
#include "FrontEnd/ProfileScreensXp.h"
#include "FrontEnd/SaveData.h"
#include "FrontEnd/SelectMapScreenXp.h"
#include "tests/common/ScopedGameInfo.h"
#include "tools/lib/FrontEndPeripheryWriter.h"
#include "tools/lib/TextWriter.h"

namespace {

struct Periphery : testing::Test {
    ScopedGameInfo info;
    Save_Data& p0 = info->Profile[0];
    Save_Data& p1 = info->Profile[1];
    std::uint8_t savedStored = StoredMissionMode;
    std::uint8_t savedQuit = ControllModeQuit;
    // The profile screens' entry scans the cards.
    std::uint8_t savedInitDone = Memory_Card::InitDone;
    Memory_Card::Card savedCards[Memory_Card::kCards];
    void SetUp() override {
        std::copy(std::begin(Memory_Card::CardInfo), std::end(Memory_Card::CardInfo), savedCards);
        BaseScreenProcess::ResetStatics();
        std::memset(p0.Bytes(), 0, Save_Data::kSize);
        std::memset(p1.Bytes(), 0, Save_Data::kSize);
        info->ActiveProfile[0] = &p0;
        info->ActiveProfile[1] = &p1;
    }
    void TearDown() override {
        BaseScreenProcess::ResetStatics();
        StoredMissionMode = savedStored;
        ControllModeQuit = savedQuit;
        Memory_Card::InitDone = savedInitDone;
        std::copy(std::begin(savedCards), std::end(savedCards), Memory_Card::CardInfo);
    }
    // The screen the framework goes on to: the jump, else the link or back
    // target.
    static kEnumScreen Next(BaseScreenProcess& s) {
        if (BaseScreenProcess::mJumping) return BaseScreenProcess::mJumpScreen;
        return s.mGoingForward ? s.GetScreenEnumChoice() : s.GetScreenBack();
    }
};

TEST_F(Periphery, ProfileScreensLeadOnByTheReturnState) {
    const struct {
        int returnState;
        bool twoPlayers;
        bool medalPending;
        kEnumScreen next;
    } cases[] = {
        {1, false, true, kGiveMedalScreen},   {1, false, false, kDebriefingScreen},
        {1, true, true, kDebriefingScreen},   {0, false, false, kSelectMissionScreen},
        {2, true, false, kSelectMissionScreen}, {4, false, true, kSelectMissionScreen},
        {3, false, false, kTitlePageScreen},  {3, true, false, kTitlePageScreen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "return state " << c.returnState << (c.twoPlayers ? ", 2P" : ", 1P"));
        BaseScreenProcess::ResetStatics();
        info->ReturnState = c.returnState;
        info->MissionMode = 0;
        info->GameType = c.twoPlayers ? 1 : 0;
        p0.SetU8(SaveOffset::PendingMedals + 3, c.medalPending ? 1 : 0);
        if (c.twoPlayers) {
            ProfileSelect_2PScreen s;
            s.OnUnInit();
            EXPECT_EQ(c.next, Next(s));
        } else {
            ProfileSelect_1PScreen s;
            s.OnUnInit();
            EXPECT_EQ(c.next, Next(s));
        }
    }
}

TEST_F(Periphery, FourPlayerScreenGoesToTheGameTypeForwardOnly) {
    info->ReturnState = 0;
    info->HighestPlayerIndex = 2;
    {
        ProfileSelect_4PScreen s;
        s.OnInit();
        EXPECT_EQ(2, info->GameType);
        EXPECT_EQ(0, info->HighestPlayerIndex);
        EXPECT_EQ(1, info->PlayerSlotsLocked);
        EXPECT_EQ(23.0f, s.mRowSpacing);
        s.mGoingForward = true;
        s.OnUnInit();
        EXPECT_EQ(kGameTypeScreen, Next(s));
    }
    BaseScreenProcess::ResetStatics();
    {
        // Back from a match (return state 1) the players stay; Back leaves
        // for the game selection with no jump.
        info->ReturnState = 1;
        info->HighestPlayerIndex = 2;
        ProfileSelect_4PScreen s;
        s.OnInit();
        EXPECT_EQ(2, info->HighestPlayerIndex);
        s.mGoingForward = false;
        s.OnUnInit();
        EXPECT_FALSE(BaseScreenProcess::mJumping);
        EXPECT_EQ(kGameSelectScreen, Next(s));
    }
}

TEST_F(Periphery, ProfileScreensSetTheSessionAndClearTheStoredMode) {
    StoredMissionMode = 1;
    ProfileSelect_1PScreen one;
    info->GameType = 5;
    info->HighestPlayerIndex = 3;
    one.OnInit();
    EXPECT_EQ(0, info->GameType);
    EXPECT_EQ(0, info->HighestPlayerIndex);
    EXPECT_EQ(0, StoredMissionMode);
    StoredMissionMode = 1;
    ProfileSelect_2PScreen two;
    two.OnInit();
    EXPECT_EQ(1, info->GameType);
    EXPECT_EQ(1, info->HighestPlayerIndex);
    EXPECT_EQ(1, info->PlayerSlotsLocked);
    EXPECT_EQ(0, StoredMissionMode);
    EXPECT_EQ(kSelectMissionScreen, one.GetScreenEnumChoice());
    EXPECT_EQ(kSelectMissionScreen, two.GetScreenEnumChoice());
    EXPECT_EQ(kGameSelectScreen, one.GetScreenBack());
}

TEST_F(Periphery, ProfilePageCountsGrades) {
    auto grade = [&](int set, int mission, int difficulty) -> std::uint8_t& {
        return p0.Bytes()[SaveOffset::MissionTable + 352 * set + 16 * mission + SaveOffset::RecGrades + difficulty];
    };
    PlayerProfileScreen page;
    // No finished mission: every grade cell is zero.
    page.OnInit();
    for (int c = 0; c < 4; ++c)
        for (int g = 2; g <= 5; ++g) EXPECT_EQ(0, page.GradeCount[c][g]) << c << " " << g;
    EXPECT_EQ(22, page.GradeCount[0][0]);
    // One A at hard (column 2); a B at easy; a byte of 9 is not counted; the
    // second set's normal grade has the fourth column.
    grade(0, 1, 2) = 5;
    grade(0, 4, 0) = 4;
    grade(0, 6, 1) = 9;
    grade(1, 2, 1) = 3;
    grade(1, 3, 0) = 5; // the second set's easy grade is not shown
    page.OnInit();
    EXPECT_EQ(1, page.GradeCount[2][5]);
    EXPECT_EQ(21, page.GradeCount[2][0]);
    EXPECT_EQ(1, page.GradeCount[0][4]);
    EXPECT_EQ(21, page.GradeCount[1][0]) << "grade 9 left out";
    EXPECT_EQ(1, page.GradeCount[3][3]);
    EXPECT_EQ(0, page.GradeCount[3][5]);
    EXPECT_EQ(0, page.GradeCount[1][3]);
    // Square: only player 0's opens the cabinet; Select does nothing.
    EXPECT_EQ(0, page.OnPad(4, 1));
    EXPECT_FALSE(BaseScreenProcess::mJumping);
    EXPECT_EQ(0, page.OnSelect(0));
    EXPECT_EQ(0, page.OnPad(4, 0));
    EXPECT_TRUE(BaseScreenProcess::mJumping);
    EXPECT_EQ(kMedalsAwardsScreen, BaseScreenProcess::mJumpScreen);
    EXPECT_EQ(kSelectMissionScreen, page.GetScreenBack());
}

TEST_F(Periphery, StatisticsOfAFreshProfileAndTheirPlaces) {
    const struct {
        int line;
        const char* text;
        int flags;
    } lines[] = {{1, "0", 0},  {2, "-:-.-", 128}, {3, "0", 0},     {4, "0", 0},     {5, "0", 0},
                 {7, "0", 0},  {10, "0", 0},      {12, "0.00", 0}, {13, "0.00", 0}, {14, "0.00", 0}};
    for (const auto& l : lines)
        for (int block : {PlayerStatisticsScreen::kBlockA, PlayerStatisticsScreen::kBlockB}) {
            int flags = -1;
            EXPECT_EQ(l.text, PlayerStatisticsScreen::LineValue(p0, block, l.line, &flags)) << l.line;
            EXPECT_EQ(l.flags, flags) << l.line;
        }
    // Values from the block: each column reads its own.
    p0.SetU16(PlayerStatisticsScreen::kBlockB, 12);
    p0.SetF32(PlayerStatisticsScreen::kBlockA + 44, 0.5f);
    EXPECT_EQ("12", PlayerStatisticsScreen::LineValue(p0, PlayerStatisticsScreen::kBlockB, 1));
    EXPECT_EQ("0", PlayerStatisticsScreen::LineValue(p0, PlayerStatisticsScreen::kBlockA, 1));
    EXPECT_EQ("0.50", PlayerStatisticsScreen::LineValue(p0, PlayerStatisticsScreen::kBlockA, 13));
    // Lines 1-10 above the section header at y 312, 12-14 below it.
    for (int i = 1; i <= 10; ++i) EXPECT_EQ(88.0f + 22.0f * static_cast<float>(i - 1), PlayerStatisticsScreen::LineY(i));
    EXPECT_EQ(334.0f, PlayerStatisticsScreen::LineY(12));
    EXPECT_EQ(356.0f, PlayerStatisticsScreen::LineY(13));
    EXPECT_EQ(378.0f, PlayerStatisticsScreen::LineY(14));
    PlayerStatisticsScreen s;
    s.mFade = 0.0f;
    EXPECT_EQ(0, s.OnSelect(0));
    EXPECT_EQ(0, s.OnPad(4, 0));
    EXPECT_EQ(kPlayerProfileScreen, s.GetScreenBack());
}

TEST_F(Periphery, CreditsScrollAndRestart) {
    CreditsScreen s;
    s.OnInit();
    s.mFade = 0.0f;
    EXPECT_EQ(0, s.EndOfCampaign);
    // One pixel a frame.
    for (int f = 0; f < 10; ++f) s.PrintLinks();
    EXPECT_EQ(10.0f, s.Scroll);
    // Up held: 4.85 a frame.
    s.UpPressed(0);
    s.PrintLinks();
    EXPECT_FLOAT_EQ(14.85f, s.Scroll);
    // Down held: back to the start and no further.
    for (int f = 0; f < 10; ++f) s.DownPressed(0);
    EXPECT_EQ(0.0f, s.Scroll);
    // A short script: its last line leaves the top, then it starts again
    // from the bottom: frame k draws from y 480 - (k - 1), and the script
    // (50 for style 255, 20 a line) has left once its end is above 0. A line code
    // beyond the entries (200) prints nothing but takes its place; a script
    // without its end code ends at its last byte.
    const std::uint8_t withEnd[] = {255, 1, 200, CreditsScreen::kEnd, 2};
    const std::uint8_t noEnd[] = {255, 1, 200};
    for (const std::uint8_t* script : {withEnd, noEnd}) {
        s.Script = script;
        s.ScriptBytes = script == withEnd ? 5 : 3;
        s.Scroll = 0.0f;
        int frames = 0;
        while (s.Scroll != 0.0f || frames == 0) {
            s.PrintLinks();
            if (++frames > 1000) break;
        }
        EXPECT_EQ(480 + 50 + 40 + 2, frames);
    }
}

TEST_F(Periphery, CreditStylesAndFade) {
    const struct {
        std::uint8_t code;
        std::uint32_t colour;
        float scale, gap;
    } styles[] = {{252, 0xffb2f3fdu, 1.25f, 0.0f},
                  {253, 0xffffffffu, 1.25f, 30.0f},
                  {254, 0xffffffffu, 1.5f, 40.0f},
                  {255, 0xffffffffu, 1.5f, 50.0f}};
    for (const auto& st : styles) {
        const CreditsScreen::Style s = CreditsScreen::StyleOf(st.code);
        EXPECT_EQ(st.colour, s.colour) << int(st.code);
        EXPECT_EQ(st.scale, s.scale) << int(st.code);
        EXPECT_EQ(st.gap, s.gap) << int(st.code);
    }
    const struct {
        float y;
        std::uint32_t alpha;
    } fades[] = {{40, 0}, {48, 0}, {80, 128}, {112, 255}, {320, 255}, {352, 128}, {384, 0}, {400, 0}};
    for (const auto& f : fades) EXPECT_EQ(f.alpha, CreditsScreen::ScrollFade(0xff123456u, f.y) >> 24) << f.y;
    EXPECT_EQ(0x00123456u, CreditsScreen::ScrollFade(0xff123456u, 40) & 0x00FFFFFFu);
    // The table: the script opens with the given rows and ends with its end
    // code; every line names an entry; the entries' ids all differ.
    const std::uint8_t opening[] = {255, 1, 254, 2, 253, 3, 252, 4, 253, 5, 252, 6};
    EXPECT_EQ(0, std::memcmp(opening, CreditTable, sizeof opening));
    int end = 0;
    while (end < CreditsScreen::kTableBytes && CreditTable[end] != CreditsScreen::kEnd) {
        if (CreditTable[end] < CreditsScreen::kEnd) {
            EXPECT_LE(CreditTable[end], CreditsScreen::kEntries) << end;
        }
        ++end;
    }
    ASSERT_LT(end, CreditsScreen::kTableBytes);
    const std::uint8_t closing[] = {141, 77, 142, 84};
    EXPECT_EQ(0, std::memcmp(closing, CreditTable + end - 4, 4));
    for (int i = 0; i < CreditsScreen::kEntries; ++i)
        for (int j = i + 1; j < CreditsScreen::kEntries; ++j) EXPECT_NE(CreditTextEntries[i], CreditTextEntries[j]);
}

// The demo's credits read as a list of people under their roles: every
// role line of the team's block is its own, and every name line is a first
// name and a surname, no two alike and no numbers among them; the closing
// lines name the producer and the director again.
TEST(CreditsText, RolesAndNamesReadAsAList) {
    std::map<std::uint32_t, std::string> text;
    for (const tools::TextEntry& e : tools::DemoPeripheryTexts()) text[e.id] = std::string(e.text.begin(), e.text.end());
    auto line = [&](std::uint8_t code) { return text[CreditTextEntries[code - 1]]; };
    std::set<std::string> roles, names;
    std::uint8_t style = 0;
    int block = 0;
    for (int i = 0; i < CreditsScreen::kTableBytes && CreditTable[i] != CreditsScreen::kEnd; ++i) {
        const std::uint8_t code = CreditTable[i];
        if (code > CreditsScreen::kEnd) {
            style = code;
            block += code == 255;
            continue;
        }
        const std::string t = line(code);
        SCOPED_TRACE("line " + std::to_string(code) + " \"" + t + "\"");
        EXPECT_EQ(std::string::npos, t.find_first_of("0123456789"));
        if (style == 253 && block == 1) {
            EXPECT_TRUE(roles.insert(t).second) << "a role named twice";
        }
        if (style != 252) continue;
        EXPECT_TRUE(names.insert(t).second) << "a name given twice";
        const std::size_t space = t.find(' ');
        ASSERT_NE(std::string::npos, space);
        EXPECT_EQ(std::string::npos, t.find(' ', space + 1));
        EXPECT_TRUE(std::isupper(static_cast<unsigned char>(t[0])) && std::isupper(static_cast<unsigned char>(t[space + 1])));
    }
    // The closing pair: a title, then a name from the team's block.
    EXPECT_EQ(1u, names.count(line(77)));
    EXPECT_EQ(1u, names.count(line(84)));
    EXPECT_EQ(0u, names.count(line(141)));
}

TEST_F(Periphery, CreditsAtTheCampaignsEnd) {
    const struct {
        int gameType;
        kEnumScreen jump; // kNoScreen: the link
        int updatedP0, updatedP1;
    } cases[] = {{0, kProfileSelect_1PScreen, 1, 0}, {1, kProfileSelect_2PScreen, 1, 1}, {2, kNoScreen, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gameType);
        BaseScreenProcess::ResetStatics();
        info->ReturnState = 1;
        info->GameType = c.gameType;
        p0.SetU32(SaveOffset::UpdateCount, 0);
        p1.SetU32(SaveOffset::UpdateCount, 0);
        CreditsScreen s;
        s.OnInit();
        s.mFade = 0.0f;
        EXPECT_EQ(1, s.EndOfCampaign);
        // Back is refused, up does not speed the scroll, Select from player
        // 1 does nothing.
        s.mGoingForward = false;
        EXPECT_EQ(0, s.OnBack(0));
        EXPECT_FALSE(s.mBacked);
        s.mGoingForward = true;
        s.UpPressed(0);
        EXPECT_EQ(0.0f, s.Scroll);
        EXPECT_EQ(0, s.OnSelect(1));
        EXPECT_EQ(1, s.OnSelect(0));
        EXPECT_TRUE(s.mSelected);
        EXPECT_EQ(c.jump != kNoScreen, BaseScreenProcess::mJumping);
        EXPECT_EQ(c.jump != kNoScreen ? c.jump : kExtrasScreen, Next(s));
        EXPECT_EQ(static_cast<std::uint32_t>(c.updatedP0), p0.U32(SaveOffset::UpdateCount));
        EXPECT_EQ(static_cast<std::uint32_t>(c.updatedP1), p1.U32(SaveOffset::UpdateCount));
    }
    // From the extras: Select does nothing, Back returns to the extras.
    BaseScreenProcess::ResetStatics();
    info->ReturnState = 0;
    CreditsScreen s;
    s.OnInit();
    s.mFade = 0.0f;
    EXPECT_EQ(0, s.OnSelect(0));
    s.mGoingForward = false;
    EXPECT_EQ(1, s.OnBack(0));
    EXPECT_EQ(kExtrasScreen, Next(s));
}

TEST_F(Periphery, PlaceholdersAndTheFactory) {
    LogosScreen logos;
    EXPECT_EQ(kNoScreen, logos.GetScreenBack()) << "no Back";
    EXPECT_EQ(kLanguageSelectScreen, logos.GetScreenEnumChoice());
    XBOX_LIVEScreen live;
    EXPECT_EQ(kExtrasScreen, live.GetScreenBack());
    EXPECT_EQ(kExtrasScreen, live.GetScreenEnumChoice());
    // Every one of the 31 screens is built, each naming itself.
    for (int e = 0; e < kNumScreens; ++e) {
        BaseScreenProcess* s = CreateScreen(e);
        ASSERT_NE(nullptr, s) << e;
        EXPECT_EQ(e, s->GetCurrentEnum()) << e;
        delete s;
    }
    EXPECT_EQ(nullptr, CreateScreen(kNumScreens));
}

TEST_F(Periphery, MapScreenShowsAndConfirmsMapOne) {
    p0.SetU8(SaveOffset::MpMap, 7);
    SelectMapScreen s;
    s.OnInit();
    EXPECT_EQ(1, p0.U8(SaveOffset::MpMap));
    EXPECT_EQ(1, s.CurrentMap());
    s.mFade = 0.0f;
    s.OnLeft(0);
    s.OnRight(0);
    for (int f = 0; f < 30; ++f) s.PrintLinks();
    EXPECT_EQ(1, s.CurrentMap());
    EXPECT_EQ(0.0f, s.ThumbSlide) << "the strip stays, so its arrows show";
    EXPECT_EQ(104.0f, DMThumbSizes[1]);
    for (int m : {0, 2, 9}) EXPECT_EQ(80.0f, DMThumbSizes[m]);
    // Back: nothing but the game-type screen.
    ControllModeQuit = 0;
    s.mGoingForward = false;
    s.OnUnInit();
    EXPECT_EQ(0, ControllModeQuit);
    EXPECT_EQ(kGameTypeScreen, Next(s));
    // Forward: the controller diagram in its loading role.
    s.mGoingForward = true;
    EXPECT_EQ(1, s.OnSelect(0));
    s.OnUnInit();
    EXPECT_EQ(1, ControllModeQuit);
    EXPECT_EQ(kControllerModeScreen, Next(s));
}

} // namespace
