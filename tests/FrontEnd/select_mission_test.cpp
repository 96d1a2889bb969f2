// The mission selection: the continue prompt, locked missions and the cheat,
// the strip's wraps and its slide, the difficulty question and the way back,
// the co-op statuses, and a card's out-of-table mission byte.
#include <gtest/gtest.h>

#include "FrontEnd/BaseScreenProcess.h"
#include "FrontEnd/FrontEndGUI.h"
#include "FrontEnd/GameInfo.h"
#include "FrontEnd/SaveData.h"
#include "FrontEnd/SelectMissionScreenXp.h"
#include "tests/common/ScopedGameInfo.h"

namespace {

struct MissionStrip : testing::Test {
    ScopedGameInfo info;
    void SetUp() override {
        info->ActiveProfile[0]->ResetProfile();
        info->ActiveProfile[1]->ResetProfile();
        info->GameType = 0;
        info->MissionMode = 0;
    }
    void TearDown() override {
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
    SelectMissionScreen s;
    Ready(s);
    EXPECT_EQ(0, s.ContinuePrompt);
    EXPECT_EQ(2, s.CurrentMission());
    EXPECT_EQ(0, s.OnSelect(0));
    EXPECT_EQ(0, s.Stage) << "a locked mission is not chosen";
    Open(5, 2); // completed before
    BaseScreenProcess::CheatActivated = true;
    s.PrintLinks();
    for (int m = 0; m < SelectMissionScreen::kCampaignMissions; ++m)
        EXPECT_EQ(1, P(0).U8(Save_Data::MissionRecord(0, m))) << m;
    EXPECT_EQ(0, s.OnSelect(0));
    EXPECT_EQ(1, s.Stage);
    EXPECT_EQ(1, StoredMissionMode);
    EXPECT_EQ(2, P(0).U8(SaveOffset::LastMission));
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
