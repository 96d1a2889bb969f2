// The screen framework: every front-end screen derives from
// BaseScreenProcess, runs its own frame loop until it leaves, then names the
// screen that follows; the factory builds that one from kEnumScreen.
#pragma once

#include <cstdint>

#include "FrontEnd/FrontEndDraw.h"
#include "FrontEnd/FrontEndInput.h"

// Declares the base class of the front-end screens together with the screen numbers, the shared
// drawing helpers and the state that outlives a single screen. A derived screen sets layout and
// cursor members in its constructor or OnInit, overrides the input and drawing hooks it needs, and
// names its successor through GetScreenBack, GetScreenEnumChoice and GetScreenEnum. The numbers
// run without gaps from 0 and size gScreenTextEnum, so a new screen in the middle shifts the later
// ones and the table has to move with them. Cursor memory, debounce state, logo and background
// values are static and so are shared by all screens.
enum kEnumScreen : int {
    // The default answer of the successor hooks. It lies below the table's range, so test for it
    // before using a screen number as an index.
    kNoScreen = -1,
    kGameSelectScreen = 0,
    kProfileSelect_1PScreen,
    kProfileSelect_2PScreen,
    kProfileSelect_4PScreen,
    kTitlePageScreen,
    kOptionsScreen,
    kCreditsScreen,
    kControllerSetupScreen,
    kControllerModeScreen,
    kTvSoundScreen,
    kPlayerProfileScreen,
    kPlayerStatisticsScreen,
    kMedalsAwardsScreen,
    kSelectMissionScreen,
    kMissionBriefingScreen,
    kWeaponUpgradeScreen,
    kLoadingScreen,
    kCentreScreenScreen,
    kEquipmentSelectScreen,
    kLanguageSelectScreen,
    kGameTypeScreen,
    kSelectMapScreen,
    kGameOptionsScreen,
    kPlayer2EquipmentSelectScreen,
    kDebriefingScreen,
    kGiveMedalScreen,
    kPlayerOptionsScreen,
    kExtrasScreen,
    kVoiceRecognitionScreen,
    kLogosScreen,
    kXBOX_LIVEScreen,
    // Has to stay last: it evaluates to 31, one more than the highest screen number, and gives
    // gScreenTextEnum its length.
    kNumScreens
};

// The title text of each screen.
extern const std::uint32_t gScreenTextEnum[kNumScreens];
// The name of a screen for the frontend trace ("?" outside the table).
const char* ScreenName(int screen);

// The condition describes the error, not the expectation: callers pass link >= mLinkCount, which
// is true when the link is bad. They still return a fallback afterwards, so they do not count on
// this call to stop them.
void REPORT_ERROR(bool, const char*);

// Holds one screen's cursor, layout, fade and exit state. Most input hooks are empty here, so a
// screen overrides just the ones it reacts to.
class BaseScreenProcess {
public:
    BaseScreenProcess();
    // Virtual because screens are held through base pointers such as mCurrentScreen; deleting one
    // that way must run the derived destructor.
    virtual ~BaseScreenProcess();

    // ---- the 40 operations ----
    virtual void Misc();
    virtual int Process(InSys::Client** clients);
    virtual int ProcessInput(InSys::Client** clients);
    virtual kEnumScreen GetScreenBack() { return kNoScreen; }
    virtual kEnumScreen GetScreenEnumChoice() { return kNoScreen; }
    virtual kEnumScreen GetScreenEnum(long) { return kNoScreen; }
    virtual kEnumScreen GetCurrentEnum() { return kNoScreen; }
    virtual void IncrementCurrentChoice(long step, unsigned char suppress);
    virtual void DecrementCurrentChoice(long step, unsigned char suppress);
    // Overrides may replace values the constructor has set, as ControllerSetupScreen does with
    // mGridY, so layout is final only after this hook.
    virtual void OnInit() {}
    virtual void OnUnInit() {}
    virtual int OnSelect(unsigned char player);
    virtual int OnBack(unsigned char player);
    virtual void OnUp(unsigned char) {}
    virtual void OnDown(unsigned char) {}
    virtual void OnLeft(unsigned char) {}
    virtual void OnRight(unsigned char) {}
    // Separate from OnUp and its group: the screen-position screen moves the picture from the
    // Pressed hooks, while the controller options change from OnLeft and OnRight. Overriding the
    // other group ties an action to a different input event.
    virtual void UpPressed(unsigned char) {}
    virtual void DownPressed(unsigned char) {}
    virtual void LeftPressed(unsigned char) {}
    virtual void RightPressed(unsigned char) {}
    virtual void OnUp2(unsigned char) {}
    virtual void OnDown2(unsigned char) {}
    virtual void OnLeft2(unsigned char) {}
    virtual void OnRight2(unsigned char) {}
    virtual void Up2Pressed(unsigned char) {}
    virtual void Down2Pressed(unsigned char) {}
    virtual void Left2Pressed(unsigned char) {}
    virtual void Right2Pressed(unsigned char) {}
    // The first argument is the control number, the second the player. An override may act and
    // still return 0, as the controller options do after restoring their values.
    virtual int OnPad(unsigned int, unsigned char) { return 0; }
    virtual void OnSpecifiedPad(unsigned int, unsigned int) {}
    virtual bool StartButtonAllowed() { return true; }
    virtual bool SelectButtonAllowed() { return true; }
    virtual bool CancelButtonAllowed() { return true; }
    virtual void NoPadsPluggedIn();
    virtual void PrintLinks();
    virtual void PrintTitle();
    virtual void DrawBackground();
    virtual void FakeFadeCallBack() {}

    // ---- the framework ----
    void OnPostConstructor() {}
    static void CreateNextScreen();
    void ExitThisScreen();
    void SetDefaultCursor();
    void ClearAllDebounceAnalogue(unsigned int except, unsigned char player);
    void NavigateUpDown(InSys::Client* client, long step, unsigned char player);
    void NavigateLeftRight(InSys::Client* client, long step, unsigned char player);
    static void SetJumpToScreen(kEnumScreen screen);
    // Also accepts kNoScreen, which the controller diagram passes when it closes in its loading
    // role.
    static void JumpToScreen(kEnumScreen screen);
    void SelectSound();
    void BackSound();
    void ScrollSound();
    // One frame's drawing and input (steps 1-6 of the frame loop), without
    // rendering: the frame loop's body, also used by tests.
    void RunFrame(InSys::Client** clients);
    // The release of a control fed to the cheat matcher.
    static void FeedCheat(unsigned int control);

    // ---- drawing helpers ----
    std::uint32_t ApplyFadeToColour(std::uint32_t colour) const;
    // The four corners are given one by one, so the shape may be slanted and not just upright.
    static void DrawFlatRect(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3,
                             std::uint32_t colour);
    static void DrawFlatRect(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3,
                             std::uint32_t colourA, std::uint32_t colourB);
    static void DrawFlatRect(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3,
                             std::uint32_t c0, std::uint32_t c1, std::uint32_t c2, std::uint32_t c3);
    void DrawBox(float x0, float y0, float x1, float y1, unsigned flags, float alpha);
    static void DrawHighlightLine(float x0, float y0, float x1, float y1, std::uint32_t colour, int mode);
    static void DrawHighlightLine(float x0, float y0, float x1, float y1, std::uint32_t colourStart,
                                  std::uint32_t colourEnd, int mode);
    void DrawBlackBorder();
    void DrawTitleBar(std::uint32_t title, float y, float height, float scale);
    void DrawTextGrid();
    void DrawGreyGriding(float x0, float x1, float y, long rows);
    void PrintInstructions(std::uint32_t text, float x, float y, int flags);
    void PrintPerPlayerInstructions(std::uint32_t text, int flags, unsigned char window, unsigned char windows);
    // A one-line header box from (x, y), width wide, 16 high: texts (65535
    // none) in gaps of the slanted bars.
    void PrintMiniHeader(std::uint32_t text1, std::uint32_t text2, std::uint32_t text3, float x, float y, float width,
                         unsigned flags);
    // Takes the texts themselves, where the overload above takes text identifiers; an unsigned
    // 65535u therefore selects the other one.
    void PrintMiniHeader(const char16_t* text1, const char16_t* text2, const char16_t* text3, float x, float y,
                         float width, unsigned flags);
    void SetArrowColour();
    void SelectionArrows(int flags, float y, float offset);
    // Takes a left and right pair at height y and an up and down pair at xVertical. A caller shows
    // one pair alone by giving the other coordinates of 1024, beyond the picture.
    void DisplayArrows(float xLeft, float xRight, float y, float xVertical, float yUp, float yDown, float scale);
    void TooManyMultiTaps();
    static void InitLogo();
    static void DrawLogo();
    static void SetCloseUpLogo();
    static void SetFarLogo();
    // Deletes the logo's model instance when one exists.
    static void DeleteLogo();

    // ---- members ----
    bool mSelected = false;
    bool mBacked = false;
    bool mFinished = false;
    // The controller diagram reads nonzero as an exit already in progress and then requests no
    // second one.
    std::uint8_t mExitCountdown = 0;
    bool mGoingForward = true;
    bool mShowTitle = true;
    bool mShowBorder = true;
    bool mHideLinks = false;
    int mNavigationMode = 1;
    long long mLinkCursor = 0;
    long long mLinkCount = 0;
    // Signed 64-bit, while the option functions take a long row, so callers cast it on the way.
    long long mChoiceCursor = 0;
    long long mChoiceCount = 0;
    long long mGridSplit = 0;
    float mGridX = 0.0f, mGridY = 0.0f;
    float mColumnStep = 0.0f;
    // Distance between grid rows: with mGridY 176 and an 8 unit inset, row 0 of the controller
    // options prints at 184 and row 8 at 384.
    float mRowSpacing = 25.0f;
    float mGridWidth = 0.0f;
    float mGridDivider = 0.0f;
    float mGridIndent = 16.0f;
    // Starts at 1 and is 0 once the screen is fully shown; the screen-position screen ignores
    // input until then.
    float mFade = 1.0f;
    float mBorderHeight = 66.0f;
    // Sixteen slots, so an index must stay within 0-15 whatever the 64-bit counts hold.
    bool mLinkEnabled[16];
    bool mBackAllowed = true;
    std::uint32_t mTitleText = 0xFFFFFFFFu;
    std::uint32_t mScreenTitleText = 0xFFFFFFFFu;
    bool mRememberAsPrevious = false;
    bool mCursorLocked = false;
    bool mDrawBackground = true;
    // Set before ExitThisScreen by the controller diagram, so that the exit already finds it in
    // place.
    bool mNoFade = false;
    bool mFakeFade = false;

    // ---- statics ----
    static BaseScreenProcess* mCurrentScreen;
    static BaseScreenProcess* mNextScreen;
    static bool mJumping;
    static kEnumScreen mJumpScreen;
    static kEnumScreen PreviousScreen;
    // One byte a slot, so a remembered position cannot exceed 255 although the cursors themselves
    // are wider.
    static std::uint8_t mCursorPosition[256];
    static float AutoRepeatTime[8];
    static std::uint32_t DebounceAnalogue[8][12];
    static bool CheatActivated;
    static int CheatCounter;
    static const int CheatSequence[6];
    static bool Checkfor2ndMultitap;
    static float BackgroundAlpha;
    static bool DisplayBackgroundGroup;
    static float BackgroundTimer;
    static float Arrowtimer;
    static float city_x[8];
    static float city_speed[8];
    static float LogoX, LogoY, LogoZ, LogodX, LogodY, LogodZ, LogosX, LogosY, LogosZ;
    static float Logotimer, Logodtimer, Logostimer, Logocounter;
    static std::uint8_t LogoMode;

    // Puts every static back to its start (a new front end's cursor memory;
    // tests).
    static void ResetStatics();

private:
    // Moves one cursor by step with one wrap, skipping disabled entries.
    void StepCursor(long long& cursor, long long count, long step);
};

// The factory: a new screen of the class the enumeration names; null outside 0-30.
BaseScreenProcess* CreateScreen(int screen);
