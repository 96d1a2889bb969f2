// The options menu and the TV and sound screen: the rows' limits and wraps,
// the undo of "Choose action1", the screen-position jump, the way back, and
// the volume bar's segments.
#include <gtest/gtest.h>

#include "FrontEnd/BaseScreenProcess.h"
#include "FrontEnd/GameInfo.h"
#include "FrontEnd/OptionsScreenXp.h"
#include "FrontEnd/SaveData.h"
#include "FrontEnd/TvSoundScreenXp.h"
#include "tests/common/ScopedGameInfo.h"

namespace {

// Drives the option screens by calling their input handlers directly and reading what they leave
// in the shared session, `info`, and in the static jump fields of `BaseScreenProcess`. Each test
// gets a fresh fixture, but those statics outlive the screen objects, so `TearDown` resets them.
// Most tests call `OnInit` first and set `mChoiceCursor` by hand to pick a row. Where a screen
// works frame by frame, `PrintLinks` is called to stand for a frame.
struct OptionsScreens : testing::Test {
    ScopedGameInfo info;
    void TearDown() override { BaseScreenProcess::ResetStatics(); }
    // Takes an offset within the whole profile record and rebases it, because
    // `ControllerSettings[0]` holds the options part alone. It returns a reference so that tests
    // can both plant and read a value.
    std::uint8_t& Option(int offset) { return info->ControllerSettings[0][offset - SaveOffset::Options]; }
};

TEST_F(OptionsScreens, TvSoundRowsStopWrapAndToggle) {
    TvSoundScreen tv;
    tv.OnInit();
    struct Case {
        int row, offset, start, delta, expected;
    };
    // Volumes stop at their ends (10 up stays 10, 0 down stays 0), sound mode wraps over 0 to 2,
    // and blood flips in either direction, so 1 gives 0 both ways.
    const Case cases[] = {
        {1, SaveOffset::MusicVolume, 10, 1, 10},  {1, SaveOffset::MusicVolume, 0, -1, 0},
        {2, SaveOffset::SpeakerVolume, 7, 1, 8},  {3, SaveOffset::GameVolume, 4, -1, 3},
        {4, SaveOffset::SoundMode, 2, 1, 0},      {4, SaveOffset::SoundMode, 0, -1, 2},
        {0, SaveOffset::Blood, 1, 1, 0},          {0, SaveOffset::Blood, 1, -1, 0},
        {0, SaveOffset::Blood, 0, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " from " << c.start << " by " << c.delta);
        tv.mChoiceCursor = c.row;
        Option(c.offset) = static_cast<std::uint8_t>(c.start);
        if (c.delta < 0)
            tv.OnLeft(0);
        else
            tv.OnRight(0);
        EXPECT_EQ(c.expected, Option(c.offset));
    }
    // Only player slot 0 steers.
    tv.mChoiceCursor = 1;
    // 5 leaves room to move, so an unchanged value means the press was ignored, not stopped at a
    // limit.
    Option(SaveOffset::MusicVolume) = 5;
    tv.OnRight(1);
    EXPECT_EQ(5, Option(SaveOffset::MusicVolume));
}

TEST_F(OptionsScreens, ChooseAction1RestoresTheSettingsOnEntryAndAction2OpensScreenPosition) {
    Option(SaveOffset::MusicVolume) = 6;
    Option(SaveOffset::Blood) = 1;
    info->ScreenSettings[0].OffsetX = 12.0f;
    TvSoundScreen tv;
    // The settings must be in place before this call, since the values on entry are what action 1
    // brings back.
    tv.OnInit();
    tv.mChoiceCursor = 1;
    tv.OnRight(0);
    tv.mChoiceCursor = 0;
    tv.OnRight(0);
    info->ScreenSettings[0].OffsetX = 30.0f;
    // Shows that the edit took effect, so the 6 read after action 1 is a real undo.
    EXPECT_EQ(7, Option(SaveOffset::MusicVolume));
    EXPECT_EQ(0, tv.OnPad(FE_ACTION1, 0));
    EXPECT_EQ(6, Option(SaveOffset::MusicVolume));
    EXPECT_EQ(1, Option(SaveOffset::Blood));
    EXPECT_EQ(12.0f, info->ScreenSettings[0].OffsetX);
    EXPECT_FALSE(BaseScreenProcess::mJumping);
    EXPECT_EQ(0, tv.OnSelect(0)) << "Select does nothing here";
    EXPECT_EQ(1, tv.OnPad(FE_ACTION2, 0));
    EXPECT_TRUE(BaseScreenProcess::mJumping);
    EXPECT_EQ(kCentreScreenScreen, BaseScreenProcess::mJumpScreen);
    EXPECT_EQ(kOptionsScreen, tv.GetScreenBack());
}

TEST_F(OptionsScreens, OptionsBackGoesToThePreviousScreen) {
    for (kEnumScreen previous : {kGameSelectScreen, kTitlePageScreen}) {
        BaseScreenProcess::PreviousScreen = previous;
        OptionsScreen options;
        options.mFade = 0.0f;
        EXPECT_EQ(0, options.OnBack(0));
        EXPECT_TRUE(BaseScreenProcess::mJumping);
        EXPECT_EQ(previous, BaseScreenProcess::mJumpScreen);
        // The flag is static and would survive into the second pass, where the jump check could
        // then pass without a jump.
        BaseScreenProcess::mJumping = false;
    }
}

} // namespace

#include "FrontEnd/LanguageSelectScreenXp.h"
#include "FrontEnd/VoiceRecognitionScreenXp.h"

namespace {

TEST_F(OptionsScreens, VoiceListScrollsTestsAndReturnsToItsRow) {
    VoiceRecognitionScreen voice;
    voice.OnInit();
    voice.mFade = 0.0f;
    for (int i = 0; i < 10; ++i) voice.OnDown(0);
    EXPECT_EQ(10, voice.mChoiceCursor);
    // With the cursor on the bottom row, further presses move the list instead: scroll goes from 0
    // to 7.
    for (int i = 0; i < 7; ++i) voice.OnDown(0);
    EXPECT_EQ(7, voice.Scroll);
    voice.OnDown(0);
    EXPECT_EQ(7, voice.Scroll) << "commands 7 to 16 are the last page";
    for (int i = 0; i < 9; ++i) voice.OnUp(0);
    EXPECT_EQ(1, voice.mChoiceCursor);
    for (int i = 0; i < 7; ++i) voice.OnUp(0);
    EXPECT_EQ(0, voice.Scroll);
    voice.OnUp(0);
    EXPECT_EQ(0, voice.mChoiceCursor);
    voice.OnUp(0);
    EXPECT_EQ(0, voice.mChoiceCursor) << "up on the on/off row does nothing";
    // Row 4 at scroll 3 tests command 6; Back returns to row 4.
    voice.Scroll = 3;
    voice.mChoiceCursor = 4;
    EXPECT_EQ(0, voice.OnSelect(0));
    EXPECT_EQ(2, voice.Mode);
    // The command is scroll plus row minus one, as row 0 is the on/off row: 3 + 4 - 1 = 6.
    EXPECT_EQ(6, voice.Command);
    EXPECT_EQ(0, voice.OnBack(0));
    EXPECT_EQ(1, voice.Mode);
    EXPECT_EQ(4, voice.mChoiceCursor);
    // Choose mode wraps over the command's phrasings, and Select keeps one.
    voice.OnSelect(0);
    voice.OnSelect(0);
    ASSERT_EQ(3, voice.Mode);
    const int n = voice.NumberOfVariations(6);
    ASSERT_GT(n, 0);
    voice.OnUp(0);
    EXPECT_EQ(n - 1, voice.mChoiceCursor);
    voice.OnSelect(0);
    EXPECT_EQ(1, voice.Mode);
    // Phrase numbers start at 1 and step by five per command, so variation n - 1 of command 6 is 1
    // + 30 + (n - 1).
    EXPECT_EQ(6 * 5 + n, voice.ChosenPhrase(6));
    // The on/off row toggles voice control in the session and the profile.
    voice.mChoiceCursor = 0;
    const int before = Option(SaveOffset::VoiceOption);
    voice.OnLeft(0);
    EXPECT_NE(before, Option(SaveOffset::VoiceOption));
    EXPECT_EQ(Option(SaveOffset::VoiceOption), info->ActiveProfile[0]->U8(SaveOffset::VoiceOption));
}

TEST_F(OptionsScreens, VoiceWithoutHeadsetIsForcedToTheOnOffRowAndBadPhrasingsTakeTheFirst) {
    VoiceRecognitionScreen voice;
    voice.OnInit();
    voice.mChoiceCursor = 5;
    voice.Mode = 2;
    voice.PrintLinks(); // no voice layer here: no headset
    EXPECT_EQ(1, voice.Mode);
    EXPECT_EQ(0, voice.mChoiceCursor);
    // Each language has 17 phrase bytes, one per command. 200 is no phrasing of command 3, so its
    // first is used: 1 + 5 * 3 = 16.
    Option(SaveOffset::VoicePhrases + 17 * info->VoiceLanguage + 3) = 200;
    EXPECT_EQ(16, voice.ChosenPhrase(3));
}

TEST_F(OptionsScreens, LanguageCarouselWrapsIgnoresInputWhileSlidingAndSetsTheVoiceLanguage) {
    LanguageSelectScreen language;
    info->Language = 3;
    language.OnInit();
    EXPECT_EQ(0, info->Language) << "always opens on English";
    language.mFade = 0.0f;
    language.OnLeft(0);
    EXPECT_EQ(4, info->Language);
    language.OnLeft(0);
    EXPECT_EQ(4, info->Language) << "the slide ignores input";
    // Lets the slide finish; until then a press would be ignored.
    for (int f = 0; f < 20; ++f) language.PrintLinks();
    language.OnRight(0);
    // Comes during the slide from 4 to 0, so the language stays 0 and does not reach 1.
    language.OnRight(0);
    EXPECT_EQ(0, info->Language);
    for (int f = 0; f < 20; ++f) language.PrintLinks();
    language.OnRight(0);
    EXPECT_EQ(1, info->Language);
    EXPECT_EQ(1, language.OnSelect(0));
    // Voice languages are numbered differently from `Language`: 1 there becomes 3 here, so the two
    // can't be interchanged.
    EXPECT_EQ(3, info->VoiceLanguage) << "German";
    EXPECT_EQ(0, language.OnBack(0));
    EXPECT_EQ(kTitlePageScreen, language.GetScreenEnumChoice());
}

} // namespace
