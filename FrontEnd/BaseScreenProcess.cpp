// The screen framework: the factory, the frame loop, input dispatch, cursor
// movement with auto-repeat, cursor memory, fades, jumps, menu sounds and the
// button-sequence cheat.
#include "FrontEnd/BaseScreenProcess.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "FrontEnd/GameInfo.h"
#include "FrontEnd/Screens.h"
#include "Vorn/PS2/QIBTriangles.h"
#include "Vorn/Vorn.h"
#include "Vorn/VornInternal.h"
#include "core/MainLoop.h"
#include "core/InSys.h"
#include "hud/UniCode.h"
#include "platform/ee/kernel.h"
#include "platform/host/Frame.h"
#include "platform/host/Settings.h"
#include "world/GlobalSound.h"
#include "world/World.h"
#include "world/WorldAudio.h"

// Text ids of the screen titles, indexed by screen number. PrintLinks labels a link with the entry
// of the screen it leads to, so the order must match the screen enumeration, as must the names in
// ScreenName.
const std::uint32_t gScreenTextEnum[kNumScreens] = {
    0x723EBEF2, 0x5371DAFC, 0x07080626, 0x6DBB2F0D, 0x0000FFFF, 0xB98C6DAC, 0xE97DBEC7, 0x255DA233,
    0xFD921861, 0x3F339457, 0xD5261264, 0x37D12EEF, 0x5AECFF55, 0x240B9C46, 0x433DD7F1, 0x6763188B,
    0x5AECFF55, 0x9AF39AD4, 0xCDD5CB32, 0x46C359C8, 0xCE91BDEB, 0x42B43977, 0x67FF4FBE, 0x07080626,
    0xA568EF04, 0x5AECFF55, 0x46740974, 0x427137B8, 0x0017AD6A, 0xE97DBEC7, 0x0DBC4871};

const char* ScreenName(int screen) {
    static const char* const kNames[kNumScreens] = {
        "game select",      "profile select 1P",   "profile select 2P",  "profile select 4P",
        "title page",       "options",             "credits",            "controller setup",
        "controller mode",  "TV and sound",        "player profile",     "player statistics",
        "medals and awards", "select mission",     "mission briefing",   "weapon upgrade",
        "loading",          "centre screen",       "equipment select",   "language select",
        "game type",        "select map",          "game options",       "player 2 equipment select",
        "debriefing",       "give medal",          "player options",     "extras",
        "voice recognition", "logos",              "XBOX LIVE"};
    // Screen numbers outside the table, such as the in-game menu's -1, give "?", so trace lines
    // can pass a number unchecked.
    return screen >= 0 && screen < kNumScreens ? kNames[screen] : "?";
}

// Does nothing, so execution goes on after a reported error and callers must cope with the failed
// state themselves.
void REPORT_ERROR(bool, const char*) {}

// The screen held here is owned: CreateNextScreen deletes it when its successor has been built. It
// is null when there is no screen.
BaseScreenProcess* BaseScreenProcess::mCurrentScreen = nullptr;
BaseScreenProcess* BaseScreenProcess::mNextScreen = nullptr;
// Set together with mJumpScreen and used up by the next CreateNextScreen, so one request redirects
// one screen change.
bool BaseScreenProcess::mJumping = false;
kEnumScreen BaseScreenProcess::mJumpScreen = kNoScreen;
kEnumScreen BaseScreenProcess::PreviousScreen = kNoScreen;
// Last cursor row of each screen, indexed by screen number. It outlives the screen objects, and
// 255 means that no row has been stored.
std::uint8_t BaseScreenProcess::mCursorPosition[256];
// Per player, the count a held direction must pass before it fires again. Misc puts it back to 60
// every frame, so a screen wanting another rate has to set it again each frame.
float BaseScreenProcess::AutoRepeatTime[8];
// Frames a direction has been held, per player and input; 0 means it is free to fire at once.
// Inputs 0 to 3 are the digital up, down, left and right, 4 to 7 the same on the left stick, 8 to
// 11 on the right stick.
std::uint32_t BaseScreenProcess::DebounceAnalogue[8][12];
bool BaseScreenProcess::CheatActivated = false;
int BaseScreenProcess::CheatCounter = 0;
// Control numbers in the order they must be released. The -1 marks the end and is what FeedCheat
// tests for, so it must stay last.
const int BaseScreenProcess::CheatSequence[6] = {3, 12, 6, 12, 2, -1};
bool BaseScreenProcess::Checkfor2ndMultitap = false;
float BaseScreenProcess::BackgroundAlpha = 0.0f;
bool BaseScreenProcess::DisplayBackgroundGroup = true;
float BaseScreenProcess::BackgroundTimer = 0.0f;
float BaseScreenProcess::Arrowtimer = 0.0f;
float BaseScreenProcess::city_x[8];
float BaseScreenProcess::city_speed[8];
float BaseScreenProcess::LogoX, BaseScreenProcess::LogoY, BaseScreenProcess::LogoZ = 480.0f;
float BaseScreenProcess::LogodX, BaseScreenProcess::LogodY, BaseScreenProcess::LogodZ;
float BaseScreenProcess::LogosX, BaseScreenProcess::LogosY, BaseScreenProcess::LogosZ;
float BaseScreenProcess::Logotimer, BaseScreenProcess::Logodtimer, BaseScreenProcess::Logostimer,
    BaseScreenProcess::Logocounter;
std::uint8_t BaseScreenProcess::LogoMode = 0;

namespace {
// Exists for its side effect: ResetStatics runs during program start-up, which gives
// mCursorPosition and AutoRepeatTime their non-zero starting values. The statics above have
// constant initialisers, set before this runs, so they do not overwrite its work.
[[maybe_unused]] const bool kStaticsSet = [] {
    BaseScreenProcess::ResetStatics();
    return true;
}();
} // namespace

// Puts the state shared by all screens back to its starting values. The current and next screen
// pointers are dropped without deleting what they point to.
void BaseScreenProcess::ResetStatics() {
    static const float kCityX[8] = {400, 50, 200, 100, 150, 450, 350, 250};
    static const float kCitySpeed[8] = {0.2f, -0.25f, 0.185f, -0.195f, 0.175f, -0.15f, 0.225f, -0.2f};
    mCurrentScreen = nullptr;
    mNextScreen = nullptr;
    mJumping = false;
    mJumpScreen = kNoScreen;
    PreviousScreen = kNoScreen;
    // Fills every slot with the "no row stored" mark, so SetDefaultCursor leaves the cursors alone
    // until a screen has been left once.
    std::memset(mCursorPosition, 255, sizeof mCursorPosition);
    for (float& t : AutoRepeatTime) t = 60.0f;
    std::memset(DebounceAnalogue, 0, sizeof DebounceAnalogue);
    CheatActivated = false;
    CheatCounter = 0;
    Checkfor2ndMultitap = false;
    BackgroundAlpha = 0.0f;
    DisplayBackgroundGroup = true;
    BackgroundTimer = 0.0f;
    Arrowtimer = 0.0f;
    std::memcpy(city_x, kCityX, sizeof city_x);
    std::memcpy(city_speed, kCitySpeed, sizeof city_speed);
    LogoX = LogoY = 0.0f;
    LogoZ = 480.0f;
    Logotimer = Logocounter = 0.0f;
    LogoMode = 0;
}

// Every link starts enabled, and a screen turns off the ones it does not want. The cheat state is
// static, so building any screen also forgets a cheat that was entered or half entered.
BaseScreenProcess::BaseScreenProcess() {
    for (bool& e : mLinkEnabled) e = true;
    CheatActivated = false;
    CheatCounter = 0;
    Quad_Z = 0.99f;
    if (pUniCode) pUniCode->fadeEnabled = false;
}

BaseScreenProcess::~BaseScreenProcess() {
    // Only the current screen clears the pointer, so destroying some other screen leaves the
    // current one in place.
    if (mCurrentScreen == this) mCurrentScreen = nullptr;
}

// ---- screen change --------------------------------------------------------------

void BaseScreenProcess::CreateNextScreen() {
    // The order below matters: everything needed from the old screen is read first, the new one is
    // built, and only then is the old one deleted.
    BaseScreenProcess* current = mCurrentScreen;
    if (!current) return;
    // Kept in a local because it is still needed for PreviousScreen and the trace.
    const int e = current->GetCurrentEnum();
    // An enumeration outside the table (the in-game menu's -1) keeps no cursor.
    if (e >= 0 && e < 256)
        mCursorPosition[e] = static_cast<std::uint8_t>(current->mLinkCount < 2 ? current->mChoiceCursor : current->mLinkCursor);
    kEnumScreen next;
    // A pending jump takes precedence over the screen's own forward and back targets. The flag is
    // cleared here so that the following change is an ordinary one.
    if (mJumping) {
        mJumping = false;
        next = mJumpScreen;
    } else {
        // mGoingForward is false only when ProcessInput had a back request accepted, or where a
        // screen has set it so itself.
        next = current->mGoingForward ? current->GetScreenEnumChoice() : current->GetScreenBack();
    }
    // The old screen still exists and is still mCurrentScreen while the new one's constructor
    // runs.
    mNextScreen = CreateScreen(next);
    // A null result does not stop the change: the old screen is still deleted and there is then no
    // current screen.
    if (!mNextScreen) REPORT_ERROR(true, "Screentype not found");
    if (current->mRememberAsPrevious) PreviousScreen = static_cast<kEnumScreen>(e);
    if (platform::TraceOn("frontend"))
        scePrintf("frontend: %s screen -> %s\n", ScreenName(e), mNextScreen ? ScreenName(next) : "(none)");
    // Cleared before the delete, so nothing run during destruction can reach the dying screen
    // through this pointer.
    mCurrentScreen = nullptr;
    delete current;
    mCurrentScreen = mNextScreen;
    mNextScreen = nullptr;
    // Called after the object is complete and installed as current, so it can rely on
    // mCurrentScreen, which the constructor could not.
    if (mCurrentScreen) mCurrentScreen->OnPostConstructor();
}

void BaseScreenProcess::ExitThisScreen() {
    // A countdown already running is left alone, so repeated calls do not lengthen the exit. Its
    // 20 frames match the fade in Misc: 20 steps of 0.05 take mFade from 0 to about 1.
    if (mExitCountdown) return;
    if (!mFinished) mExitCountdown = 20;
}

void BaseScreenProcess::SetDefaultCursor() {
    // The screen number comes from mCurrentScreen but the row goes into this object, so this
    // screen must already be the current one.
    if (!mCurrentScreen) return;
    const int e = mCurrentScreen->GetCurrentEnum();
    if (e < 0 || e > 255) return;
    const std::uint8_t v = mCursorPosition[e];
    if (v == 255) return;
    // A remembered row at or past the count is ignored.
    if (mLinkCount < 2) {
        if (v < mChoiceCount) mChoiceCursor = v;
    } else if (v < mLinkCount) {
        mLinkCursor = v;
    }
}

void BaseScreenProcess::SetJumpToScreen(kEnumScreen screen) {
    // Only records the request. The screen keeps running until something ends it, whereas
    // JumpToScreen also starts the exit.
    mJumpScreen = screen;
    mJumping = true;
}

void BaseScreenProcess::JumpToScreen(kEnumScreen screen) {
    SetJumpToScreen(screen);
    if (mCurrentScreen) mCurrentScreen->ExitThisScreen();
}

// ---- sounds ---------------------------------------------------------------------

namespace {
float MenuVolume() {
    // Subtracting the two save offsets turns the volume's position in the save data into an index
    // within the options block of the first settings entry. It is read for each sound, so a
    // changed volume applies to the next one.
    return pGameInfo ? static_cast<float>(pGameInfo->ControllerSettings[0][SaveOffset::GameVolume - SaveOffset::Options])
                     : 1.0f;
}
} // namespace

void BaseScreenProcess::SelectSound() { IGlobalSound::Play("Select", MenuVolume()); }
void BaseScreenProcess::BackSound() { IGlobalSound::Play("Back", MenuVolume()); }
void BaseScreenProcess::ScrollSound() { IGlobalSound::Play("Scroll", MenuVolume()); }

// ---- the frame loop -------------------------------------------------------------

void BaseScreenProcess::Misc() {
    if (theVorn) ScanJoypads(theVorn->GetInputManager());
    // The colours are worked out anew each frame, before mFade is stepped below, so this frame's
    // step can show in them only from the next frame.
    fe::SetColours(ApplyFadeToColour(0xFFB2F3FD), ApplyFadeToColour(0xFF5394C0), ApplyFadeToColour(0xFF000000),
                   ApplyFadeToColour(0x605394C0));
    fe::SetMargin(52, 588, 0, 480);
    fe::SetFont(0);
    if (pUniCode) pUniCode->UpdateGlowColour(0.025f);
    // Climbs from 0 towards 1 in about 50 frames and starts again.
    Arrowtimer += 0.02f;
    if (Arrowtimer >= 1.0f) Arrowtimer = 0.0f;
    // Runs before input is handled. The held-direction hooks are called just before the limit is
    // compared, so a value they set takes effect in the same frame.
    for (float& t : AutoRepeatTime) t = 60.0f;
    // One fade runs at a time, with 0 fully visible and 1 fully faded: leaving the screen comes
    // first, then a fake fade, then fading in. A fake fade waits while an exit is counting down.
    if (mExitCountdown) {
        mFade += 0.05f;
        if (mFade > 1.0f) mFade = 1.0f;
        // The loop in Process tests mFinished at its top, so the frame in which the count reaches
        // 0 is still drawn.
        if (--mExitCountdown == 0) mFinished = true;
    } else if (mFakeFade) {
        mFade += 0.05f;
        if (mFade > 1.0f) {
            mFade = 1.0f;
            // Cleared before the callback, so the callback may start another fake fade. If it does
            // not, the last branch fades the screen back in from 1 on the following frames.
            mFakeFade = false;
            FakeFadeCallBack();
        }
    } else if (mFade > 0.0f) {
        mFade -= 0.05f;
        // Landing on exactly 0 is essential: OnSelect and OnBack refuse input while mFade differs
        // from 0.
        if (mFade < 0.0f) mFade = 0.0f;
    }
}

void BaseScreenProcess::RunFrame(InSys::Client** clients) {
    // Fades and timers advance first, then the picture is stored, and input comes last, so a
    // cursor move is seen in the next frame.
    Misc();
    if (mDrawBackground) {
        DrawBackground();
        if (mShowBorder) DrawBlackBorder();
        PrintTitle();
        if (mGridWidth != 0.0f) DrawTextGrid();
    }
    PrintLinks();
    if (pGameInfo && pGameInfo->NumPadsConnected == 0) NoPadsPluggedIn();
    if (Checkfor2ndMultitap && pGameInfo && pGameInfo->NumMultitaps >= 2) TooManyMultiTaps();
    if (mExitCountdown == 0) {
        // Refreshes the pad state that ProcessInput is about to read. Both are skipped while the
        // exit countdown runs.
        if (theVorn && theVorn->GetInputManager()) static_cast<InSys::Manager*>(theVorn->GetInputManager())->Update();
        if (ProcessInput(clients)) {
            // A non-zero result means the screen is done, and the fade-out starts.
            ExitThisScreen();
            mExitCountdown = 20;
        }
    }
}

namespace {

// The pool draws its screen triangles from the last stored back to the
// first, and a screen stores each layer (background, boxes, pictures, the
// marks over them) before the one that goes over it: the triangles stored
// this frame are turned round so they are drawn in the order stored.
// Screen triangle k (from 0) sits at capacity - 1 - k.
void DrawScreenTrianglesInStoredOrder(Vorn::QIBTriInfo& info, int storedBefore) {
    // The smaller of the stated capacity and the real array size, so the iterators below stay
    // inside the array.
    const int capacity = std::min<int>(info.capacity, static_cast<int>(info.triangles.size()));
    const int count = std::clamp(info.screenCount, 0, capacity);
    const int before = std::clamp(storedBefore, 0, count);
    // Example: capacity 100, 5 stored, 2 of them before this frame. Slots 95 to 97 hold triangles
    // 4, 3, 2 and become 2, 3, 4, while slots 98 and 99 are untouched. Drawing starts at slot 95,
    // so this frame's triangles come out in stored order. With nothing new the range is empty.
    std::reverse(info.triangles.begin() + (capacity - count), info.triangles.begin() + (capacity - before));
}

} // namespace

// Runs the screen to its end: it blocks until mFinished is set and returns 1 in every case.
int BaseScreenProcess::Process(InSys::Client** clients) {
    FrontEndMyCamera camera;
    OnInit();
    // Comes after OnInit so that the remembered row is checked against the link and choice counts
    // as OnInit left them.
    SetDefaultCursor();
    // The most triangles a frame of this screen put in the renderer's pool.
    int busiest = 0, capacity = 0;
    while (!mFinished) {
        const Vorn::QIBTriInfo* before = theVorn ? Vorn::QIBTriRendGetInfo() : nullptr;
        // Triangles already in the pool before this frame's drawing keep their places; only those
        // added by RunFrame are turned round.
        const int storedBefore = before ? before->screenCount : 0;
        RunFrame(clients);
        if (Vorn::QIBTriInfo* pool = theVorn ? Vorn::QIBTriRendGetInfo() : nullptr) {
            capacity = pool->capacity;
            if (pool->screenCount + pool->worldCount > busiest) busiest = pool->screenCount + pool->worldCount;
            // Must happen after RunFrame has stored everything and before Render draws the pool.
            DrawScreenTrianglesInStoredOrder(*pool, storedBefore);
        }
        if (theVorn) {
            theVorn->Begin(0.0f);
            theVorn->Render(&camera);
            theVorn->End();
        }
        if (theWorld && theWorld->GetWorldAudio()) theWorld->GetWorldAudio()->Update(nullptr);
        platform::FrameHook();
    }
    if (capacity > 0 && platform::TraceOn("frontend"))
        scePrintf("frontend: %s screen: busiest frame %d of %d triangles%s\n", ScreenName(GetCurrentEnum()), busiest,
                  capacity, busiest >= capacity ? " (full)" : "");
    OnUnInit();
    return 1;
}

// ---- input ----------------------------------------------------------------------

void BaseScreenProcess::FeedCheat(unsigned int control) {
    // Once entered, the cheat stays active until another screen is built or ResetStatics runs.
    if (CheatActivated) return;
    // Releasing 3, 12, 6, 12, 2 in turn raises the counter to 5, where the -1 completes the cheat.
    // The counter goes back to 0 there and on any wrong control, so it never indexes past the
    // table. All pads share this one counter.
    if (static_cast<int>(control) == CheatSequence[CheatCounter]) {
        ++CheatCounter;
        if (CheatSequence[CheatCounter] == -1) {
            CheatActivated = true;
            CheatCounter = 0;
            if (platform::TraceOn("frontend")) scePrintf("frontend: cheat entered\n");
        }
    } else {
        CheatCounter = 0;
    }
}

// Returns non-zero when the screen should be left. Players are handled in slot order, and a select
// or back press ends the call at once, even when it is refused, so later slots and navigation wait
// for the next frame.
int BaseScreenProcess::ProcessInput(InSys::Client** clients) {
    GameInfo* info = pGameInfo;
    if (!info || !clients) return 0;
    // Input is held back under the same condition that makes RunFrame show the multitap message.
    if (Checkfor2ndMultitap && info->NumMultitaps >= 2) return 0;
    // The cheat is entered on any pad, whether or not a player slot holds it.
    for (unsigned n = 0; n < GameInfo::kMaxPlayers; ++n) {
        if (!clients[n]) continue;
        for (unsigned c = 0; c < FE_NUM_CONTROLS; ++c)
            if (clients[n]->WasControlReleased(c)) FeedCheat(c);
    }
    for (unsigned char p = 0; p < GameInfo::kMaxPlayers; ++p) {
        if (info->PlayerPort[p] == GameInfo::kNoPort) continue;
        // A controller number outside the eight clients is skipped.
        if (info->PlayerController[p] >= GameInfo::kMaxPlayers) continue;
        InSys::Client* client = clients[info->PlayerController[p]];
        if (!client) continue;
        for (unsigned c = 0; c < FE_NUM_CONTROLS; ++c) {
            if (!client->WasControlReleased(c)) continue;
            // The screen's own handler sees each released control before the standard start,
            // choose and back handling, and can end the screen by returning non-zero.
            if (OnPad(c, p)) return 1;
        }
        if (client->WasControlReleased(FE_START) && StartButtonAllowed()) {
            if (OnSelect(p)) {
                SelectSound();
                return 1;
            }
            return 0;
        }
        if (client->WasControlReleased(FE_CHOOSE) && StartButtonAllowed()) {
            if (OnSelect(p)) {
                SelectSound();
                return 1;
            }
            return 0;
        }
        // Back needs all of these: the screen allows it, there is a screen to go back to, and the
        // button is permitted at the moment.
        if (mBackAllowed && GetScreenBack() != kNoScreen &&
            (client->WasControlReleased(FE_CANCEL) || client->WasControlReleased(FE_BACK)) && CancelButtonAllowed()) {
            // Set before OnBack so the handler already sees the direction. If accepted it stays
            // false, which makes CreateNextScreen take GetScreenBack; if refused it is restored.
            mGoingForward = false;
            if (const int r = OnBack(p)) return r;
            mGoingForward = true;
            return 0;
        }
        // A step of 0 still calls the direction hooks but leaves the cursor alone. Mode 1 suits a
        // column, mode 2 a row, and mode 3 a two-column grid, where up and down skip two entries
        // to stay in the same column.
        switch (mNavigationMode) {
        case 1:
            NavigateUpDown(client, 1, p);
            NavigateLeftRight(client, 0, p);
            break;
        case 2:
            NavigateLeftRight(client, 1, p);
            NavigateUpDown(client, 0, p);
            break;
        case 3:
            NavigateUpDown(client, 2, p);
            NavigateLeftRight(client, 1, p);
            break;
        default:
            break;
        }
    }
    return 0;
}

int BaseScreenProcess::OnSelect(unsigned char player) {
    // Only the first player may confirm, and only once the screen has fully faded in. OnBack keeps
    // the same rule.
    if (player != 0 || mFade != 0.0f) return 0;
    mSelected = true;
    return 1;
}

int BaseScreenProcess::OnBack(unsigned char player) {
    if (player != 0 || mFade != 0.0f) return 0;
    // Played here, whereas the select sound is left to ProcessInput, so an override of OnBack has
    // to play its own.
    BackSound();
    mBacked = true;
    return 1;
}

void BaseScreenProcess::ClearAllDebounceAnalogue(unsigned int except, unsigned char player) {
    if (player >= 8) return;
    // The others are set to 1, not 0: 0 would let an input held at the same time fire at once,
    // while 1 makes it count up to the repeat limit first.
    for (unsigned i = 0; i < 12; ++i)
        if (i != except) DebounceAnalogue[player][i] = 1;
}

namespace {

enum class Dir { Up, Down, Left, Right };

} // namespace

// One direction of the six of a call: fires (true) or counts on.
#define BRONDELS_NAVIGATE(ACTIVE, D, RIGHT, COUNTER)                                                                   \
    do {                                                                                                               \
        std::uint32_t& n = DebounceAnalogue[player][COUNTER];                                                          \
        if (!(ACTIVE)) {                                                                                               \
            n = 0;                                                                                                     \
            break;                                                                                                     \
        }                                                                                                              \
        Held(D, RIGHT, player);                                                                                        \
        ClearAllDebounceAnalogue(COUNTER, player);                                                                     \
        if (n == 0 || static_cast<float>(n) > AutoRepeatTime[player]) {                                                \
            n = (n & ~15u) + 1;                                                                                        \
            Fire(D, RIGHT, step, player);                                                                              \
            return;                                                                                                    \
        }                                                                                                              \
        ++n;                                                                                                           \
    } while (0)

void BaseScreenProcess::NavigateUpDown(InSys::Client* client, long step, unsigned char player) {
    // The player number indexes the eight-entry repeat tables used by the macro.
    if (!client || player >= 8) return;
    // Called in each frame the direction is held, not only when it fires.
    auto Held = [this](Dir d, bool right, unsigned char p) {
        if (d == Dir::Up) right ? Up2Pressed(p) : UpPressed(p);
        else right ? Down2Pressed(p) : DownPressed(p);
    };
    auto Fire = [this](Dir d, bool right, long s, unsigned char p) {
        if (d == Dir::Up) {
            // The right stick calls its own hook and does not move the cursor.
            if (right) return OnUp2(p);
            // The cursor moves first, so OnUp sees the new row.
            DecrementCurrentChoice(s, 0);
            OnUp(p);
        } else {
            if (right) return OnDown2(p);
            IncrementCurrentChoice(s, 0);
            OnDown(p);
        }
    };
    // The macro returns from this function when a direction fires, so the order of these lines is
    // their priority. With the limit at 60, a held input fires at once, again 61 frames later when
    // its count is 61, and then drops to (61 & ~15) + 1 = 49, giving a repeat every 13 frames.
    BRONDELS_NAVIGATE(client->IsControlDown(FE_UP), Dir::Up, false, 0);
    BRONDELS_NAVIGATE(client->GetControlValue(FE_LEFT_Y) > 0.5f, Dir::Up, false, 4);
    BRONDELS_NAVIGATE(client->GetControlValue(FE_RIGHT_Y) > 0.5f, Dir::Up, true, 8);
    BRONDELS_NAVIGATE(client->IsControlDown(FE_DOWN), Dir::Down, false, 1);
    BRONDELS_NAVIGATE(client->GetControlValue(FE_LEFT_Y) < -0.5f, Dir::Down, false, 5);
    BRONDELS_NAVIGATE(client->GetControlValue(FE_RIGHT_Y) < -0.5f, Dir::Down, true, 9);
}

void BaseScreenProcess::NavigateLeftRight(InSys::Client* client, long step, unsigned char player) {
    if (!client || player >= 8) return;
    auto Held = [this](Dir d, bool right, unsigned char p) {
        if (d == Dir::Left) right ? Left2Pressed(p) : LeftPressed(p);
        else right ? Right2Pressed(p) : RightPressed(p);
    };
    auto Fire = [this](Dir d, bool right, long s, unsigned char p) {
        if (d == Dir::Left) {
            if (right) return OnLeft2(p);
            DecrementCurrentChoice(s, 0);
            OnLeft(p);
        } else {
            if (right) return OnRight2(p);
            IncrementCurrentChoice(s, 0);
            OnRight(p);
        }
    };
    BRONDELS_NAVIGATE(client->IsControlDown(FE_LEFT), Dir::Left, false, 2);
    // Sticks count as pressed beyond half deflection. Negative X is left, while on the Y axis
    // positive is up.
    BRONDELS_NAVIGATE(client->GetControlValue(FE_LEFT_X) < -0.5f, Dir::Left, false, 6);
    BRONDELS_NAVIGATE(client->GetControlValue(FE_RIGHT_X) < -0.5f, Dir::Left, true, 10);
    BRONDELS_NAVIGATE(client->IsControlDown(FE_RIGHT), Dir::Right, false, 3);
    BRONDELS_NAVIGATE(client->GetControlValue(FE_LEFT_X) > 0.5f, Dir::Right, false, 7);
    BRONDELS_NAVIGATE(client->GetControlValue(FE_RIGHT_X) > 0.5f, Dir::Right, true, 11);
}
#undef BRONDELS_NAVIGATE

void BaseScreenProcess::StepCursor(long long& cursor, long long count, long step) {
    // Corrects by one count only, so a step must not be larger than the count. With 5 entries, 4 +
    // 1 becomes 0 and 0 - 2 becomes 3.
    auto wrap = [count](long long c) {
        if (c >= count) c -= count;
        if (c < 0) c += count;
        return c;
    };
    // Entries 16 and above count as enabled.
    auto enabled = [this](long long c) { return c < 0 || c >= 16 || mLinkEnabled[c]; };
    long long c = wrap(cursor + step);
    // With every entry disabled the cursor stays where it is.
    for (long long tries = 0; step != 0 && !enabled(c); ++tries) {
        if (tries >= count) return;
        c = wrap(c + step);
    }
    cursor = c;
}

void BaseScreenProcess::IncrementCurrentChoice(long step, unsigned char suppress) {
    // Also serves DecrementCurrentChoice, which passes a negative step, so the lock and the
    // suppress flag cover both directions.
    if (suppress || mCursorLocked) return;
    if (mLinkCount >= 2) {
        // Step 0 is a navigation call meant only for the hooks, so it stays silent.
        if (step) ScrollSound();
        StepCursor(mLinkCursor, mLinkCount, step);
    }
    if (mChoiceCount >= 2) {
        if (step) ScrollSound();
        StepCursor(mChoiceCursor, mChoiceCount, step);
    }
}

void BaseScreenProcess::DecrementCurrentChoice(long step, unsigned char suppress) {
    IncrementCurrentChoice(-step, suppress);
}

// ---- links ----------------------------------------------------------------------

void BaseScreenProcess::PrintLinks() {
    if (mLinkCount < 2 || mHideLinks) return;
    const float y0 = mGridY + 8.0f;
    for (long long i = 0; i < mLinkCount; ++i) {
        const int target = GetScreenEnum(static_cast<long>(i));
        // A link to a screen number outside the table gets the all-ones id instead of reading past
        // the array.
        const std::uint32_t text = target >= 0 && target < kNumScreens ? gScreenTextEnum[target] : 0xFFFFFFFFu;
        const bool selected = i == mLinkCursor;
        int flags = selected ? fe::kPrintHighlight | fe::kPrintShadow : fe::kPrintHighlight;
        // Replaces the flags rather than adding to them, so a disabled link looks disabled even
        // under the cursor.
        if (i < 16 && !mLinkEnabled[i]) flags = fe::kPrintAltColour;
        float x = mGridX + 16.0f, y = y0 + static_cast<float>(i) * mRowSpacing;
        // Two-column layout: even entries go left and odd ones right, right-aligned 20 units
        // inside the grid's edge. Entry 3 is on row 3 / 2 = 1 in the right column, which matches
        // the steps of navigation mode 3.
        if (mColumnStep != 0.0f) {
            y = y0 + static_cast<float>(i / 2) * mRowSpacing;
            if (i % 2) {
                x = mGridX + mGridWidth - 20.0f;
                flags |= fe::kPrintAlignRight;
            }
        }
        fe::Print(text, x, y, flags, selected ? 1.0f : 0.0f);
    }
}
