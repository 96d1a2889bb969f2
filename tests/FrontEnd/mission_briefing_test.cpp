// The mission briefing: the text's scroll by hand and by itself, the slides'
// reveal every 300 frames, the end after the last slide once the text has
// gone, the timers stopping without a pad, and the ways out.
#include <gtest/gtest.h>

#include "FrontEnd/BaseScreenProcess.h"
#include "FrontEnd/GameInfo.h"
#include "FrontEnd/MissionBriefingScreenXp.h"
#include "FrontEnd/SaveData.h"
#include "tests/common/ScopedGameInfo.h"

namespace {

struct Briefing : testing::Test {
    ScopedGameInfo info;
    void SetUp() override {
        info->ActiveProfile[0]->ResetProfile(); // mission 2, the bank
        info->GameType = 0;
        info->MissionMode = 0;
        info->NumPadsConnected = 1;
    }
    void TearDown() override { BaseScreenProcess::ResetStatics(); }
};

TEST_F(Briefing, RecordsAreWholeAndTheBankIsTheExample) {
    const BriefingRecord& bank = CampaignMissionInfo[2];
    EXPECT_EQ(9, bank.stage);
    EXPECT_EQ(9, bank.paragraphs);
    EXPECT_EQ(4232893126u, bank.label);
    EXPECT_STREQ("street_bank.shader", bank.slides[2].name);
    EXPECT_EQ(11, bank.slides[5].kind);
    for (int m = 0; m < 22; ++m) {
        EXPECT_GE(CampaignMissionInfo[m].stage, 7) << m;
        EXPECT_LE(CampaignMissionInfo[m].stage, 33) << m;
        EXPECT_LE(CampaignMissionInfo[m].paragraphs, 10) << m;
        EXPECT_NE('\0', CampaignSpeechWavs[m][0][0]) << m;
    }
    for (int m = 0; m < 10; ++m) EXPECT_GE(CooperativeMissionInfo[m].stage, 32) << m;
    EXPECT_STREQ("Localised\\English\\Briefings\\Co-op\\30-01_Tactical.wav", CooperativeSpeechWavs[0][0]);
}

TEST_F(Briefing, UpScrollsOnePixelAFrameAndDownReturnsToTheStart) {
    MissionBriefingScreen b;
    b.OnInit();
    b.mFade = 0.0f;
    const float start = b.TextScroll;
    b.PrintLinks();
    b.UpPressed(2); // any pad
    EXPECT_FLOAT_EQ(start + 1.0f, b.TextScroll);
    for (int i = 0; i < 10; ++i) b.DownPressed(0);
    EXPECT_FLOAT_EQ(20.0f, b.TextScroll);
}

TEST_F(Briefing, SlidesRevealEveryFiveSecondsAndStopWithoutAPad) {
    MissionBriefingScreen b;
    b.OnInit();
    b.mFade = 0.0f;
    // The first speech waits for 40 pixels of text (0.15 a frame from 20).
    for (int f = 0; f < 260; ++f) b.PrintLinks();
    EXPECT_EQ(0, b.SpeechStarted);
    for (int f = 0; f < 41; ++f) b.PrintLinks();
    EXPECT_EQ(1, b.SpeechStarted);
    EXPECT_EQ(1, b.Revealed);
    info->NumPadsConnected = 0;
    const float scroll = b.TextScroll;
    const std::uint32_t t0 = MissionBriefingScreen::timer[0];
    for (int f = 0; f < 50; ++f) b.PrintLinks();
    EXPECT_EQ(t0, MissionBriefingScreen::timer[0]);
    EXPECT_FLOAT_EQ(scroll, b.TextScroll);
}

TEST_F(Briefing, EndsAfterSlideFourOnceTheTextHasGone) {
    MissionBriefingScreen b;
    b.OnInit();
    b.mFade = 0.0f;
    // Without a text printer the paragraphs take no height: the text has
    // gone long before the end slide is reached.
    int frames = 0;
    for (; frames < 2000 && !b.mExitCountdown; ++frames) b.PrintLinks();
    EXPECT_EQ(1, b.TextFinished);
    EXPECT_NE(0, b.mExitCountdown);
    EXPECT_EQ(5, b.Revealed);
    EXPECT_GE(frames, 1500);
    EXPECT_EQ(5, b.SpeechIndex);
}

TEST_F(Briefing, SelectJumpsToEquipmentAndBackReturnsToTheStrip) {
    MissionBriefingScreen b;
    b.OnInit();
    b.mFade = 0.0f;
    EXPECT_EQ(0, b.OnSelect(1));
    EXPECT_FALSE(BaseScreenProcess::mJumping);
    EXPECT_EQ(0, b.OnSelect(0));
    EXPECT_TRUE(BaseScreenProcess::mJumping);
    EXPECT_EQ(kEquipmentSelectScreen, BaseScreenProcess::mJumpScreen);
    BaseScreenProcess::mJumping = false;
    MissionBriefingScreen c;
    c.OnInit();
    c.mFade = 0.0f;
    EXPECT_EQ(1, c.OnBack(0));
    EXPECT_EQ(kSelectMissionScreen, c.GetScreenBack());
}

} // namespace
