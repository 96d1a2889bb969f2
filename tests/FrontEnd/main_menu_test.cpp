// The main menu, the title page and the start-up check's way on: the
// entries the cursor reaches, each entry's jump and mission set, the reset
// on a forward exit, and the session the campaign entries set.
#include <gtest/gtest.h>

#include "FrontEnd/BaseScreenProcess.h"
#include "FrontEnd/ExtrasScreenXp.h"
#include "FrontEnd/FrontEndGUI.h"
#include "FrontEnd/GameInfo.h"
#include "FrontEnd/GameOptionsScreenXp.h"
#include "FrontEnd/GameSelectScreenXp.h"
#include "FrontEnd/SaveData.h"
#include "FrontEnd/TitlePageScreenXp.h"
#include "tests/common/ScopedGameInfo.h"

namespace {

// Fixture for the menu screens. The tests write static members of BaseScreenProcess and the global
// StoredMissionMode, which outlive the screens built in a test, so TearDown puts them back before
// the next test starts.
struct MainMenu : testing::Test {
    ScopedGameInfo info;
    void TearDown() override {
        BaseScreenProcess::ResetStatics();
        StoredMissionMode = 0;
    }
};

TEST_F(MainMenu, CursorVisitsOnlyTheDemoEntriesAndWraps) {
    GameSelectScreen menu;
    menu.OnInit();
    long long seen[8];
    for (long long& s : seen) {
        menu.IncrementCurrentChoice(1, 0);
        s = menu.mChoiceCursor;
    }
    // Entries 1 to 3 are passed over on the way from 0 to 4, and entry 6 on the way from 5 to 0.
    // The eighth step ends on 5, where the backward steps below begin.
    const long long expected[8] = {4, 5, 0, 4, 5, 0, 4, 5};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(expected[i], seen[i]) << i;
    menu.DecrementCurrentChoice(1, 0); // 5 -> 4
    menu.DecrementCurrentChoice(1, 0); // 4 -> 0
    menu.DecrementCurrentChoice(1, 0); // 0 wraps to 5
    EXPECT_EQ(5, menu.mChoiceCursor);
}

TEST_F(MainMenu, EachEntryJumpsWithItsMissionSetAndSession) {
    struct Case {
        int entry;
        kEnumScreen jump;      // the jump OnSelect sets
        kEnumScreen afterExit; // where the forward exit leads
        // Expected session values. The loop plants game type 2 and highest index 3, so a row with
        // 2 and 3 says the entry leaves them alone, while entries 0 and 2 set their own. One info
        // serves every row, so the 0 for locked in entry 3 also shows that the lock entry 2 set is
        // gone again.
        int missionMode, gameType, highest, locked;
    };
    const Case cases[] = {
        {0, kProfileSelect_1PScreen, kSelectMissionScreen, 0, 0, 0, 0},
        {1, kProfileSelect_1PScreen, kProfileSelect_1PScreen, 1, 2, 3, 0},
        {2, kProfileSelect_2PScreen, kSelectMissionScreen, 0, 1, 1, 1},
        {3, kProfileSelect_2PScreen, kProfileSelect_2PScreen, 1, 2, 3, 0},
        {4, kProfileSelect_4PScreen, kProfileSelect_4PScreen, 0, 2, 3, 0},
        {5, kOptionsScreen, kOptionsScreen, 0, 2, 3, 0},
        {6, kExtrasScreen, kExtrasScreen, 0, 2, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        GameSelectScreen menu;
        menu.OnInit();
        // A match played before: game type 2 and four players.
        info->GameType = 2;
        info->HighestPlayerIndex = 3;
        StoredMissionMode = 1;
        // A marker: the profile reset on a forward exit brings the current mission back to 2, so a
        // 7 that survives means no reset took place.
        info->ActiveProfile[0]->SetU8(SaveOffset::CurrentMission, 7);
        for (bool& e : menu.mLinkEnabled) e = true; // as with menu=all
        menu.mChoiceCursor = c.entry;
        menu.mFade = 0.0f;
        // Slot 1 has to press first. Once slot 0 has set mJumping, a refusal could no longer be
        // seen in it.
        EXPECT_EQ(0, menu.OnSelect(1)) << "only slot 0 steers";
        EXPECT_FALSE(BaseScreenProcess::mJumping);
        EXPECT_EQ(0, menu.OnSelect(0));
        // OnSelect returns 0 for a refused press and an accepted one alike, so mJumping is what
        // tells them apart.
        ASSERT_TRUE(BaseScreenProcess::mJumping);
        EXPECT_EQ(c.jump, BaseScreenProcess::mJumpScreen);
        EXPECT_EQ(c.missionMode, info->MissionMode);
        menu.mGoingForward = true;
        // OnUnInit may replace the jump OnSelect chose: entry 0 goes from kProfileSelect_1PScreen
        // to kSelectMissionScreen, while entry 1 keeps its profile screen.
        menu.OnUnInit();
        EXPECT_EQ(c.afterExit, BaseScreenProcess::mJumpScreen);
        EXPECT_EQ(c.gameType, info->GameType);
        EXPECT_EQ(c.highest, info->HighestPlayerIndex);
        EXPECT_EQ(c.locked, info->PlayerSlotsLocked);
        EXPECT_EQ(c.afterExit == kSelectMissionScreen ? 0 : 1, StoredMissionMode);
        // Every forward exit resets player 0's profile.
        EXPECT_EQ(2, info->ActiveProfile[0]->U8(SaveOffset::CurrentMission));
        // The flag is static and outlives this menu, and the next row expects it false before slot
        // 0 selects.
        BaseScreenProcess::mJumping = false;
    }
}

TEST_F(MainMenu, DisabledEntryAndFadeRefuseAndBackLeavesForTheTitlePage) {
    GameSelectScreen menu;
    menu.OnInit();
    menu.mFade = 0.0f;
    menu.mChoiceCursor = 2; // disabled in the demo build
    EXPECT_EQ(0, menu.OnSelect(0));
    EXPECT_FALSE(BaseScreenProcess::mJumping);
    menu.mChoiceCursor = 0;
    // Entry 0 is enabled, so the half-finished fade alone must cause this refusal, as the disabled
    // entry alone caused the one before.
    menu.mFade = 0.5f;
    EXPECT_EQ(0, menu.OnSelect(0));
    EXPECT_FALSE(BaseScreenProcess::mJumping);
    menu.mFade = 0.0f;
    BaseScreenProcess::DisplayBackgroundGroup = true;
    EXPECT_EQ(1, menu.OnBack(0));
    EXPECT_FALSE(BaseScreenProcess::DisplayBackgroundGroup);
    EXPECT_EQ(kTitlePageScreen, menu.GetScreenBack());
    // Leaving backwards resets nothing.
    info->ActiveProfile[0]->SetU8(SaveOffset::CurrentMission, 7);
    menu.mGoingForward = false;
    menu.OnUnInit();
    EXPECT_EQ(7, info->ActiveProfile[0]->U8(SaveOffset::CurrentMission));
}

TEST_F(MainMenu, StartUpCheckLeadsToTheTitlePageHoweverItEnds) {
    for (bool forward : {true, false}) {
        GameOptionsScreen check;
        info->GameType = 2;
        check.mGoingForward = forward;
        check.OnUnInit();
        EXPECT_TRUE(BaseScreenProcess::mJumping);
        EXPECT_EQ(kTitlePageScreen, BaseScreenProcess::mJumpScreen);
        // Cleared so that the second pass proves its own jump and not the first one's.
        BaseScreenProcess::mJumping = false;
    }
}

TEST_F(MainMenu, TitlePageRefusesStartBeforeTheLogoAndTimesOutAfterIdleFrames) {
    TitlePageScreen title;
    title.OnInit();
    title.mFade = 0.0f;
    BaseScreenProcess::Logocounter = 0.5f;
    EXPECT_EQ(0, title.OnSelect(0));
    BaseScreenProcess::Logocounter = 1.0f;
    // The logo counter is now at 1.0, so this press is turned down for its slot and no longer for
    // the logo.
    EXPECT_EQ(0, title.OnSelect(1));
    EXPECT_EQ(0, title.OnBack(0));
    // Pins the limit to a single frame: 1,801 calls must leave Mode at 0 and the very next one
    // must set it.
    for (int f = 0; f < 1801; ++f) title.PrintLinks();
    EXPECT_EQ(0, title.Mode);
    title.PrintLinks(); // 1,801 idle frames counted: it leaves
    EXPECT_EQ(1, title.Mode);
    EXPECT_NE(0, title.mExitCountdown);
    EXPECT_EQ(0, title.OnSelect(0)) << "no Start once timed out";
}

TEST_F(MainMenu, ExtrasMenuSkipsLockedMoviesAndTheCheatUnlocksThem) {
    for (int unlocked : {0, 3}) {
        SCOPED_TRACE(unlocked);
        // One bit for each movie, starting at entry 2: 3 has bits 0 and 1 set and opens entries 2
        // and 3, while entry 4 stays locked and the cursor wraps from 3 to 0.
        info->UnlockedBioMovies = static_cast<std::uint8_t>(unlocked);
        ExtrasScreen extras;
        extras.OnInit();
        long long seen[5];
        for (long long& c : seen) {
            extras.IncrementCurrentChoice(1, 0);
            c = extras.mChoiceCursor;
        }
        if (unlocked == 0) {
            const long long expected[5] = {1, 0, 1, 0, 1};
            for (int i = 0; i < 5; ++i) EXPECT_EQ(expected[i], seen[i]) << i;
        } else {
            const long long expected[5] = {1, 2, 3, 0, 1};
            for (int i = 0; i < 5; ++i) EXPECT_EQ(expected[i], seen[i]) << i;
        }
    }
    ExtrasScreen extras;
    extras.OnInit();
    // Set after OnInit, so PrintLinks has to pick the cheat up while the screen is open. The last
    // pass above left the mask at 3, and the cheat raises it to 7, which opens entry 4 as well.
    BaseScreenProcess::CheatActivated = true;
    extras.PrintLinks();
    EXPECT_EQ(7, info->UnlockedBioMovies);
    EXPECT_TRUE(extras.mLinkEnabled[4]);
}

TEST_F(MainMenu, ExtrasViewerTurnsThroughTheSquadAndBackClosesIt) {
    ExtrasScreen extras;
    extras.OnInit();
    extras.mFade = 0.0f;
    extras.mChoiceCursor = 1;
    EXPECT_EQ(0, extras.OnSelect(0));
    EXPECT_TRUE(extras.mFakeFade);
    // OnSelect only requests the fake fade. The test plays the fade's part by clearing the flag
    // and making the callback itself, and the callback is what changes Mode.
    extras.mFakeFade = false;
    extras.FakeFadeCallBack(); // at full black the viewer opens
    ASSERT_EQ(1, extras.Mode);
    extras.mFade = 0.0f;
    // The viewer has three characters, 0 to 2, and wraps both ways: left goes from 0 to 2, right
    // from 2 to 0.
    extras.OnLeft(0);
    EXPECT_EQ(2, extras.Character);
    extras.OnRight(0);
    EXPECT_EQ(0, extras.Character);
    extras.Character = 2;
    extras.OnRight(0);
    EXPECT_EQ(0, extras.Character);
    EXPECT_EQ(0, extras.OnSelect(0)) << "Select does nothing in the viewer";
    // Back closes the viewer, not the screen.
    EXPECT_EQ(0, extras.OnBack(0));
    EXPECT_TRUE(extras.mFakeFade);
    // The same callback that opened the viewer closes it, going by the current Mode. Only with
    // Mode back at 0 does OnBack return 1 and leave the screen.
    extras.FakeFadeCallBack();
    EXPECT_EQ(0, extras.Mode);
    EXPECT_EQ(1, extras.OnBack(0));
    EXPECT_EQ(kGameSelectScreen, extras.GetScreenBack());
}

} // namespace
