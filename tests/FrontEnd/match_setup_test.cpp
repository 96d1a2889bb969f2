// The match set-up: the carousel's steps over the game types, the way to
// the sides by the number of players, the sides' confirmation, the way
// back, and the player options' limits, cycles, row skips and undo.
#include <gtest/gtest.h>

#include "FrontEnd/BaseScreenProcess.h"
#include "FrontEnd/GameInfo.h"
#include "FrontEnd/GameTypeScreenXp.h"
#include "FrontEnd/PlayerOptionsScreenXp.h"
#include "FrontEnd/SaveData.h"
#include "tests/common/ScopedGameInfo.h"

namespace {

struct MatchSetUp : testing::Test {
    ScopedGameInfo info;
    void SetUp() override {
        for (int p = 0; p < 4; ++p) info->ActiveProfile[p]->ResetProfile();
        info->GameType = 2;
    }
    void TearDown() override { BaseScreenProcess::ResetStatics(); }
    static void Settle(GameTypeScreen& s) {
        for (int f = 0; f < 25; ++f) s.PrintLinks();
        s.mFade = 0.0f;
    }
};

TEST_F(MatchSetUp, CarouselStepsOverTheCampaignTypes) {
    GameTypeScreen s;
    s.OnInit();
    s.OnLeft(0);
    EXPECT_EQ(7, info->GameType);
    s.OnLeft(0);
    EXPECT_EQ(7, info->GameType) << "no step while the carousel slides";
    Settle(s);
    s.OnRight(0);
    EXPECT_EQ(2, info->GameType);
    Settle(s);
    s.OnRight(1);
    EXPECT_EQ(2, info->GameType) << "only slot 0 turns the carousel";
}

TEST_F(MatchSetUp, PlayersChooseSidesOrGetTeams) {
    // Two players and type 7: teams 0 and 1 without the choice.
    info->HighestPlayerIndex = 1;
    info->GameType = 7;
    GameTypeScreen two;
    two.OnInit();
    two.mFade = 0.0f;
    EXPECT_EQ(1, two.OnSelect(0));
    EXPECT_EQ(1, info->TeamPlay);
    EXPECT_EQ(0, info->PlayerTeam[0]);
    EXPECT_EQ(1, info->PlayerTeam[1]);
    EXPECT_EQ(kSelectMapScreen, two.GetScreenEnumChoice());
    // Three players and type 7: straight to the sides.
    info->HighestPlayerIndex = 2;
    GameTypeScreen three;
    three.OnInit();
    three.mFade = 0.0f;
    EXPECT_EQ(0, three.OnSelect(0));
    ASSERT_EQ(2, three.Step);
    three.OnLeft(0);
    three.OnLeft(1);
    EXPECT_EQ(0, three.OnSelect(0)) << "one player undecided";
    three.OnLeft(2);
    EXPECT_FALSE(three.AreTeamsSelected()) << "everyone on one side";
    for (int f = 0; f < 12; ++f) three.PrintLinks();
    three.OnRight(2); // back to the middle
    for (int f = 0; f < 12; ++f) three.PrintLinks();
    three.OnRight(2); // to blue
    EXPECT_TRUE(three.AreTeamsSelected());
    EXPECT_EQ(1, three.OnSelect(0));
    // Back from the sides: the carousel for type 7, the question otherwise.
    GameTypeScreen back;
    back.OnInit();
    back.mFade = 0.0f;
    back.Step = 2;
    EXPECT_EQ(0, back.OnBack(0));
    EXPECT_EQ(0, back.Step);
    info->GameType = 3;
    back.Step = 2;
    back.OnBack(0);
    EXPECT_EQ(1, back.Step);
    back.OnBack(0);
    EXPECT_EQ(0, back.Step);
    EXPECT_EQ(1, back.OnBack(0));
    EXPECT_EQ(kGameSelectScreen, BaseScreenProcess::mJumpScreen);
}

TEST_F(MatchSetUp, PlayerOptionsStopCycleSkipAndUndo) {
    Save_Data& p = *info->ActiveProfile[0];
    info->HighestPlayerIndex = 1;
    PlayerOptionsScreen s;
    s.OnInit();
    p.SetF32(SaveOffset::MpAgentOption, 1000.0f);
    s.OnRight(0);
    EXPECT_EQ(1000.0f, p.F32(SaveOffset::MpAgentOption));
    s.Row = 1;
    p.SetF32(SaveOffset::MpRespawn1, 15.0f);
    s.OnRight(0);
    EXPECT_EQ(0.0f, p.F32(SaveOffset::MpRespawn1));
    s.OnLeft(0);
    EXPECT_EQ(15.0f, p.F32(SaveOffset::MpRespawn1));
    EXPECT_EQ(15.0f, info->ActiveProfile[1]->F32(SaveOffset::MpRespawn1)) << "copied to every player";
    // Option 1 (type 2, second game row): 25 -> 50 -> 5, and 50 down gives 25.
    s.Row = 6;
    p.SetU8(203, 25);
    s.OnRight(0);
    EXPECT_EQ(50, p.U8(203));
    s.OnRight(0);
    EXPECT_EQ(5, p.U8(203));
    p.SetU8(203, 50);
    s.OnLeft(0);
    EXPECT_EQ(25, p.U8(203));
    // Option 23 (type 7, second game row) never shows 3 minutes.
    info->GameType = 7;
    p.SetF32(248, 120.0f);
    const float cycle[] = {240.0f, 300.0f, 120.0f};
    for (float expected : cycle) {
        s.OnRight(0);
        EXPECT_EQ(expected, p.F32(248));
    }
    // Types 4 and 5 skip friendly fire.
    info->GameType = 4;
    s.Row = 2;
    s.OnDown(0);
    EXPECT_EQ(4, s.Row);
    s.OnUp(0);
    EXPECT_EQ(2, s.Row);
    // Undo puts back everything since the screen opened.
    EXPECT_EQ(0, s.OnPad(FE_ACTION1, 0));
    EXPECT_EQ(500.0f, p.F32(SaveOffset::MpAgentOption));
    EXPECT_EQ(5.0f, p.F32(SaveOffset::MpRespawn1));
}

} // namespace
