// The screen framework: cursor movement and auto-repeat, disabled entries,
// the cheat, selection gating, cursor memory, jumps, fades, and the pad
// squeeze.
#include <gtest/gtest.h>

#include <vector>

#include "FrontEnd/BaseScreenProcess.h"
#include "FrontEnd/GameInfo.h"
#include "FrontEnd/Screens.h"
#include "FrontEnd/GameOptionsScreenXp.h"
#include "FrontEnd/GameSelectScreenXp.h"
#include "FrontEnd/OptionsScreenXp.h"
#include "FrontEnd/TvSoundScreenXp.h"
#include "FrontEnd/TitlePageScreenXp.h"
#include "core/InSysConfig.h"
#include "core/Ps2Input.h"
#include "tests/common/ScopedGameInfo.h"

namespace {

// Cursor, repeat, fade and selection rules are tested on a minimal list screen, while cursor
// memory and jumps run real screens through CreateNextScreen. Input comes from flags written
// straight into a client's controls, so no pad has to be pressed. The current screen, the jump and
// the stored cursors are static, and TearDown resets them so that tests do not depend on their
// order.
struct Framework : testing::Test {
    Ps2Input::Ps2DeviceManager devices{true, true};
    InSys::SimpleControlMapGenerator generator;
    InSys::SimpleConfigManager config{&generator};
    InSys::SimpleControlMapper mapper;
    // Holds the addresses of the members above, so it is declared after them: they are built
    // before it and destroyed after it.
    InSys::Manager manager{&devices, &config, &mapper};
    ScopedGameInfo info;
    void TearDown() override { BaseScreenProcess::ResetStatics(); }
    // The flag stays as written until the next call, so one Hold lasts for as many frames as the
    // test runs.
    void Hold(InSys::Client& c, unsigned control, bool down) {
        *c.GetControlFlagsAddress(control) = down ? InSys::FLAG_DOWN : 0;
    }
};

// The smallest screen that can be made: five choices and a finished fade, so input is taken at
// once. It borrows the options screen's enum value.
struct ListScreen : BaseScreenProcess {
    ListScreen() {
        mChoiceCount = 5;
        mFade = 0.0f;
    }
    kEnumScreen GetCurrentEnum() override { return kOptionsScreen; }
    int downs = 0;
    void OnDown(unsigned char) override { ++downs; }
};

// The press moves at frame 0, the first repeat comes at 61, then 61 + 13 = 74 and 87. The next
// would be frame 100, just past the loop's end.
TEST_F(Framework, HeldDirectionRepeatsAfter61ThenEvery13Frames) {
    InSys::Client client(&manager, &frontend_control_set, 1, 10, 0.0f, false);
    ListScreen s;
    // Far more entries than moves, so the cursor cannot wrap during the count.
    s.mChoiceCount = 200;
    Hold(client, FE_DOWN, true);
    std::vector<int> moved;
    for (int frame = 0; frame < 100; ++frame) {
        const long long before = s.mChoiceCursor;
        s.NavigateUpDown(&client, 1, 0);
        if (s.mChoiceCursor != before) moved.push_back(frame);
    }
    EXPECT_EQ((std::vector<int>{0, 61, 74, 87}), moved);
    // Released for one frame: the next press moves at once.
    Hold(client, FE_DOWN, false);
    // The release is noticed only when a frame runs with the flag clear; without this call the
    // hold would simply continue.
    s.NavigateUpDown(&client, 1, 0);
    Hold(client, FE_DOWN, true);
    const long long before = s.mChoiceCursor;
    s.NavigateUpDown(&client, 1, 0);
    EXPECT_EQ(before + 1, s.mChoiceCursor);
    // Two directions held: neither repeats.
    Hold(client, FE_UP, true);
    // Down is still held from above. The 100 frames that follow are longer than the 61-frame
    // delay, so a repeat would show.
    const long long both = s.mChoiceCursor;
    for (int frame = 0; frame < 100; ++frame) s.NavigateUpDown(&client, 1, 0);
    EXPECT_EQ(both, s.mChoiceCursor);
}

// From 0 a step down passes 1 and 2 and lands on 3; a step up from 0 wraps to 4, the last of five.
// With every entry disabled the search has to end where it began, and a locked cursor stays put
// even when all are enabled.
TEST_F(Framework, DisabledEntriesAreSkipped) {
    ListScreen s;
    s.mLinkEnabled[1] = s.mLinkEnabled[2] = false;
    s.IncrementCurrentChoice(1, 0);
    EXPECT_EQ(3, s.mChoiceCursor);
    s.mChoiceCursor = 0;
    s.DecrementCurrentChoice(1, 0);
    EXPECT_EQ(4, s.mChoiceCursor);
    // Every entry disabled: the cursor stays put.
    for (bool& e : s.mLinkEnabled) e = false;
    s.IncrementCurrentChoice(1, 0);
    EXPECT_EQ(4, s.mChoiceCursor);
    s.mCursorLocked = true;
    for (bool& e : s.mLinkEnabled) e = true;
    s.IncrementCurrentChoice(1, 0);
    EXPECT_EQ(4, s.mChoiceCursor);
}

// The 5 breaks the opening 3, 12, so the count begins again at the second 3, and 3, 12, 6, 12 is
// completed by the 2.
TEST_F(Framework, CheatRestartsAfterAWrongControl) {
    for (unsigned c : {3u, 12u, 5u, 3u, 12u, 6u, 12u}) BaseScreenProcess::FeedCheat(c);
    EXPECT_FALSE(BaseScreenProcess::CheatActivated);
    BaseScreenProcess::FeedCheat(2);
    EXPECT_TRUE(BaseScreenProcess::CheatActivated);
    ListScreen s; // every screen clears it
    EXPECT_FALSE(BaseScreenProcess::CheatActivated);
}

TEST_F(Framework, SelectionNeedsPlayerOneAndAFullFadeIn) {
    ListScreen s;
    s.mFade = 0.05f;
    EXPECT_EQ(0, s.OnSelect(0));
    s.mFade = 0.0f;
    EXPECT_EQ(0, s.OnSelect(1));
    EXPECT_EQ(1, s.OnSelect(0));
    // The fade-in: 20 frames of 0.05; fade 0.95 makes white transparent.
    ListScreen t;
    t.mFade = 1.0f;
    int frames = 0;
    // The limit of 50 keeps the loop finite if the fade never reaches zero. Twenty steps of 0.05
    // must end at zero or below, since any rounding remainder would cost another frame.
    for (; t.mFade > 0.0f && frames < 50; ++frames) t.Misc();
    EXPECT_EQ(20, frames);
    t.mFade = 0.95f;
    // Only the top byte, the alpha, changes. Plain scaling would leave about 12 of 255 at this
    // fade, so the alpha reaches zero before the fade reaches 1.
    EXPECT_EQ(0x00FFFFFFu, t.ApplyFadeToColour(0xFFFFFFFFu));
    t.mNoFade = true;
    EXPECT_EQ(0xFFFFFFFFu, t.ApplyFadeToColour(0xFFFFFFFFu));
}

TEST_F(Framework, CursorMemoryAndJumps) {
    BaseScreenProcess::mCurrentScreen = new OptionsScreen;
    // CreateNextScreen files the leaving screen's cursor under its enum value and picks the
    // successor by its direction, so both are set before the call.
    BaseScreenProcess::mCurrentScreen->mLinkCursor = 2;
    BaseScreenProcess::mCurrentScreen->mGoingForward = false; // back to the main menu
    BaseScreenProcess::CreateNextScreen();
    ASSERT_NE(nullptr, BaseScreenProcess::mCurrentScreen);
    EXPECT_EQ(kGameSelectScreen, BaseScreenProcess::mCurrentScreen->GetCurrentEnum());
    EXPECT_EQ(2, BaseScreenProcess::mCursorPosition[kOptionsScreen]);
    // A jump set on the main menu wins over going back.
    BaseScreenProcess::SetJumpToScreen(kOptionsScreen);
    BaseScreenProcess::mCurrentScreen->mGoingForward = false;
    BaseScreenProcess::CreateNextScreen();
    ASSERT_NE(nullptr, BaseScreenProcess::mCurrentScreen);
    EXPECT_EQ(kOptionsScreen, BaseScreenProcess::mCurrentScreen->GetCurrentEnum());
    EXPECT_EQ(kGameSelectScreen, BaseScreenProcess::PreviousScreen);
    BaseScreenProcess::mCurrentScreen->SetDefaultCursor();
    EXPECT_EQ(2, BaseScreenProcess::mCurrentScreen->mLinkCursor);
    // The loading screen names no successor: the run ends.
    BaseScreenProcess::JumpToScreen(kLoadingScreen);
    // JumpToScreen only names the target; this call makes the loading screen, and the one after it
    // finds no successor and leaves the pointer null.
    BaseScreenProcess::CreateNextScreen();
    ASSERT_NE(nullptr, BaseScreenProcess::mCurrentScreen);
    BaseScreenProcess::CreateNextScreen();
    EXPECT_EQ(nullptr, BaseScreenProcess::mCurrentScreen);
}

// Slot 1 counts as a gap although it has port 1, because its pad is not connected. Slot 3 lies
// above the highest index 2 but still supplies port 4, which moves to slot 1 together with its
// controller number and leaves slots 2 and 3 empty.
TEST_F(Framework, SqueezeClosesGapsUpToTheHighestPlayer) {
    const std::uint8_t ports[4] = {0, 1, GameInfo::kNoPort, 4};
    const std::uint8_t connected[4] = {1, 0, 0, 1};
    // All eight slots are filled in, so no leftover port in the upper four can move into a gap.
    for (int s = 0; s < 8; ++s) {
        info->PlayerPort[s] = s < 4 ? ports[s] : GameInfo::kNoPort;
        info->PlayerPadConnected[s] = s < 4 ? connected[s] : 0;
        info->PlayerController[s] = info->PlayerPort[s];
    }
    info->HighestPlayerIndex = 2;
    SqueezePads();
    EXPECT_EQ(0, info->PlayerPort[0]);
    EXPECT_EQ(4, info->PlayerPort[1]);
    EXPECT_EQ(4, info->PlayerController[1]);
    EXPECT_EQ(GameInfo::kNoPort, info->PlayerPort[2]);
    EXPECT_EQ(GameInfo::kNoPort, info->PlayerPort[3]);
    info->HighestPlayerIndex = 200; // slot 7 is the last
    // Nothing is compared afterwards: the call only has to return with an index far beyond the
    // slots.
    SqueezePads();
}

} // namespace
