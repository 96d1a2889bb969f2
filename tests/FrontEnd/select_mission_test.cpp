// The mission selection: the continue prompt, locked missions and the cheat,
// the strip's wraps and its slide, the difficulty question and the way back,
// the co-op statuses, and a card's out-of-table mission byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FrontEnd/BaseScreenProcess.h"
#include "FrontEnd/FrontEndGUI.h"
#include "FrontEnd/GameInfo.h"
#include "FrontEnd/SaveData.h"
#include "FrontEnd/SelectMissionScreenXp.h"
#include "platform/host/Console.h"
#include "platform/host/Settings.h"
#include "tests/common/ScopedGameInfo.h"

namespace {

// The "frontend" lines printed while a test runs.
std::vector<std::string>& Said() {
    static std::vector<std::string> lines;
    return lines;
}

struct MissionStrip : testing::Test {
    ScopedGameInfo info;
    std::vector<std::string> trace = platform::GetSettings().trace;
    bool (*levelOnDisc)(const char*) = SelectMissionScreen::LevelOnDisc;
    void SetUp() override {
        // Every mission's level is on the disc unless a test says otherwise.
        SelectMissionScreen::LevelOnDisc = [](const char*) { return true; };
        info->ActiveProfile[0]->ResetProfile();
        info->ActiveProfile[1]->ResetProfile();
        info->GameType = 0;
        info->MissionMode = 0;
        platform::GetSettings().trace = {"frontend"};
        Said().clear();
        platform::SetConsoleHook([](int, const std::string& text) {
            if (text.rfind("frontend: mission chosen", 0) == 0 || text.rfind("frontend: mission refused", 0) == 0)
                Said().push_back(text);
        });
    }
    void TearDown() override {
        SelectMissionScreen::LevelOnDisc = levelOnDisc;
        platform::SetConsoleHook(nullptr);
        platform::GetSettings().trace = trace;
        BaseScreenProcess::ResetStatics();
        StoredMissionMode = 0;
    }
    Save_Data& P(int p) { return *info->ActiveProfile[p]; }
    void Open(int mission, int status = 1) {
        P(0).SetU8(Save_Data::MissionRecord(info->MissionMode, mission, info->GameType == 1), static_cast<std::uint8_t>(status));
    }
    static void Ready(SelectMissionScreen& s) {
        s.OnInit();
        s.mFade = 0.0f;
    }
};

TEST_F(MissionStrip, ContinuePromptLeadsToLoadingOrEmptiesTheRecords) {
    for (int answer : {1, 0}) {
        SCOPED_TRACE(answer);
        P(0).Restart[1].SetRestartPoint(3);
        SelectMissionScreen s;
        Ready(s);
        ASSERT_EQ(1, s.ContinuePrompt);
        if (answer) s.OnRight(0);
        EXPECT_EQ(answer, s.ContinueAnswer);
        EXPECT_EQ(0, s.OnSelect(0));
        if (answer) {
            EXPECT_TRUE(BaseScreenProcess::mJumping);
            EXPECT_EQ(kLoadingScreen, BaseScreenProcess::mJumpScreen);
            EXPECT_EQ(1, info->RestartType);
        } else {
            EXPECT_FALSE(BaseScreenProcess::mJumping);
            EXPECT_EQ(0, s.ContinuePrompt);
            EXPECT_EQ(0, info->RestartType);
            EXPECT_EQ(-1, P(0).Restart[0].RestartPoint());
            EXPECT_EQ(-1, P(0).Restart[1].RestartPoint());
        }
        BaseScreenProcess::mJumping = false;
    }
}

TEST_F(MissionStrip, LockedDoesNothingTheCheatOpensAllAndSelectAsksTheDifficulty) {
    // Mission 3, locked on a new profile: Select is refused, and the
    // trace says so rather than that it was chosen.
    P(0).SetU8(SaveOffset::CurrentMission, 3);
    SelectMissionScreen s;
    Ready(s);
    EXPECT_EQ(0, s.ContinuePrompt);
    EXPECT_EQ(3, s.CurrentMission());
    std::vector<std::string>& said = Said();
    EXPECT_EQ(0, s.OnSelect(0));
    EXPECT_EQ(0, s.Stage) << "a locked mission is not chosen";
    ASSERT_EQ(1u, said.size());
    EXPECT_EQ("frontend: mission refused (locked): set 0, campaign mission 3, difficulty 1, status 0\n", said[0]);
    Open(5, 2); // completed before
    BaseScreenProcess::CheatActivated = true;
    s.PrintLinks();
    for (int m = 0; m < SelectMissionScreen::kCampaignMissions; ++m)
        EXPECT_EQ(1, P(0).U8(Save_Data::MissionRecord(0, m))) << m;
    EXPECT_EQ(0, s.OnSelect(0));
    EXPECT_EQ(1, s.Stage);
    EXPECT_EQ(1, StoredMissionMode);
    EXPECT_EQ(3, P(0).U8(SaveOffset::LastMission));
    ASSERT_EQ(2u, said.size());
    EXPECT_EQ("frontend: mission chosen: set 0, campaign mission 3, difficulty 1, status 1\n", said[1]);
    s.OnDown(0);
    EXPECT_EQ(2, info->Difficulty);
    s.OnDown(0);
    EXPECT_EQ(0, info->Difficulty);
    s.OnUp(0);
    EXPECT_EQ(2, info->Difficulty);
    // Back in the question returns to the strip; Select there leaves forward.
    EXPECT_EQ(0, s.OnBack(0));
    EXPECT_EQ(0, s.Stage);
    EXPECT_EQ(0, StoredMissionMode);
    EXPECT_EQ(0, s.OnSelect(0));
    EXPECT_EQ(1, s.OnSelect(0));
    EXPECT_EQ(kMissionBriefingScreen, s.GetScreenEnumChoice());
    // Rebuilt after the briefing's Back, the screen asks the difficulty again.
    SelectMissionScreen again;
    Ready(again);
    EXPECT_EQ(1, again.Stage);
}

// A mission whose level the disc lacks: Select on it shows the panel and
// chooses nothing (no difficulty question, no briefing); while the panel is
// up the strip does not move, and Select or Back closes it. The names of
// the levels the missions start on.
TEST_F(MissionStrip, AMissionNotOnTheDiscShowsThePanelAndGoesNoFurther) {
    static std::vector<std::string> asked;
    asked.clear();
    SelectMissionScreen::LevelOnDisc = [](const char* level) {
        asked.push_back(level);
        return std::string(level) != "4-01";
    };
    Open(3);
    P(0).SetU8(SaveOffset::CurrentMission, 3);
    for (bool byBack : {false, true}) {
        SCOPED_TRACE(byBack);
        SelectMissionScreen s;
        Ready(s);
        EXPECT_EQ(0, s.OnSelect(0));
        EXPECT_EQ(1, s.NotOnDisc);
        EXPECT_EQ(0, s.Stage);
        EXPECT_EQ(0, StoredMissionMode);
        EXPECT_FALSE(BaseScreenProcess::mJumping);
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ("4-01", asked.back());
        s.OnRight(0);
        s.OnDown(0);
        EXPECT_EQ(3, s.CurrentMission()) << "the strip stays while the panel is shown";
        EXPECT_EQ(0.0f, s.ThumbSlide);
        EXPECT_EQ(0, byBack ? s.OnBack(0) : s.OnSelect(0));
        EXPECT_EQ(0, s.NotOnDisc);
        EXPECT_FALSE(BaseScreenProcess::mJumping) << "closing the panel stays on the strip";
    }
    ASSERT_EQ(2u, Said().size());
    EXPECT_EQ("frontend: mission refused (not on this disc): set 0, campaign mission 3, difficulty 1, status 1\n",
              Said()[0]);
    // Mission 2's level is there: the difficulty question follows.
    P(0).SetU8(SaveOffset::CurrentMission, 2);
    SelectMissionScreen s;
    Ready(s);
    EXPECT_EQ(0, s.OnSelect(0));
    EXPECT_EQ(0, s.NotOnDisc);
    EXPECT_EQ(1, s.Stage);
    EXPECT_EQ("3-01", asked.back());
    // The levels the missions start on, campaign and co-op.
    EXPECT_EQ("1-01", SelectMissionScreen::MissionLevelName(0, false));
    EXPECT_EQ("7-03", SelectMissionScreen::MissionLevelName(8, false));
    EXPECT_EQ("17-02", SelectMissionScreen::MissionLevelName(19, false));
    EXPECT_EQ("30-01", SelectMissionScreen::MissionLevelName(0, true));
    EXPECT_EQ("", SelectMissionScreen::MissionLevelName(22, false));
}

// A new profile can start each campaign: the strip of each mission set,
// single player and co-op, opens on a mission that is open, and Select on
// it goes on (to the difficulty question, or the briefing).
TEST_F(MissionStrip, ANewProfileOpensOnAMissionItCanStart) {
    struct Case {
        int gameType, set, mission;
        unsigned char stage;
        int result;
    };
    const Case cases[] = {{0, 0, 2, 1, 0}, {0, 1, 2, 0, 1}, {1, 0, 0, 1, 0}, {1, 1, 0, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "game type " << c.gameType << " set " << c.set);
        info->ActiveProfile[0]->ResetProfile();
        info->ActiveProfile[1]->ResetProfile();
        info->GameType = static_cast<std::uint8_t>(c.gameType);
        info->MissionMode = static_cast<std::uint8_t>(c.set);
        SelectMissionScreen s;
        Ready(s);
        EXPECT_EQ(c.mission, s.CurrentMission());
        EXPECT_EQ(1, s.MissionAvailable());
        EXPECT_EQ(c.result, s.OnSelect(0));
        EXPECT_EQ(c.stage, s.Stage);
        // The rest of the set stays locked.
        const int missions = c.gameType == 1 ? SelectMissionScreen::kCoopMissions : SelectMissionScreen::kCampaignMissions;
        for (int m = 0; m < missions; ++m) {
            if (m == c.mission) continue;
            EXPECT_EQ(0, P(0).U8(Save_Data::MissionRecord(c.set, m, c.gameType == 1))) << m;
        }
        StoredMissionMode = 0;
    }
}

TEST_F(MissionStrip, StripWrapsSkipsTheFirstMissionsAndIgnoresMovesWhileSliding) {
    struct Case {
        int set, from, step, to;
    };
    const Case cases[] = {{0, 21, 1, 1}, {0, 1, -1, 21}, {1, 2, -1, 21}, {1, 21, 1, 2}, {0, 5, 1, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "set " << c.set << " from " << c.from);
        info->MissionMode = static_cast<std::uint8_t>(c.set);
        P(0).SetU8(SaveOffset::CurrentMission + c.set, static_cast<std::uint8_t>(c.from));
        SelectMissionScreen s;
        Ready(s);
        if (c.step > 0)
            s.OnRight(0);
        else
            s.OnLeft(0);
        EXPECT_EQ(c.to, s.CurrentMission());
        s.OnRight(0); // still sliding
        EXPECT_EQ(c.to, s.CurrentMission());
    }
}

TEST_F(MissionStrip, BackLeavesForTheMainMenuAndCoopStatusesComeFromPlayerOne) {
    SelectMissionScreen s;
    Ready(s);
    EXPECT_EQ(0, s.OnBack(0));
    EXPECT_TRUE(BaseScreenProcess::mJumping);
    EXPECT_EQ(kGameSelectScreen, BaseScreenProcess::mJumpScreen);
    BaseScreenProcess::mJumping = false;

    info->GameType = 1;
    P(1).SetU8(Save_Data::MissionRecord(0, 3, true), 2);
    P(0).SetU8(Save_Data::MissionRecord(0, 4, true), 2);
    P(1).SetU8(Save_Data::MissionRecord(0, 4, true), 1);
    SelectMissionScreen coop;
    Ready(coop);
    EXPECT_EQ(2, P(0).U8(Save_Data::MissionRecord(0, 3, true)));
    EXPECT_EQ(2, P(0).U8(Save_Data::MissionRecord(0, 4, true)));
    EXPECT_EQ(0, coop.CurrentMission());
    coop.OnLeft(0);
    EXPECT_EQ(9, coop.CurrentMission());
}

TEST_F(MissionStrip, OutOfTableMissionByteFallsBackToTheNewProfileMission) {
    P(0).SetU8(SaveOffset::CurrentMission, 200);
    SelectMissionScreen s;
    Ready(s);
    EXPECT_EQ(2, s.CurrentMission());
    for (int f = 0; f < 3; ++f) s.PrintLinks(); // draws with the fallback, no read outside the tables
}

TEST(ThumbNailFade, FullInTheMiddleFadingToTheEdges) {
    EXPECT_EQ(0xFF123456u, ThumbNailFade(0xFF123456u, 320, 52, 0.25f));
    EXPECT_EQ(0x00123456u, ThumbNailFade(0xFF123456u, -40, 52, 0.25f));
    const std::uint32_t half = ThumbNailFade(0xFF000000u, 134, 52, 0.0f) >> 24;
    EXPECT_NEAR(127.0, static_cast<double>(half), 1.0);
}

} // namespace
