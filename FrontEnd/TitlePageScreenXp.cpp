// The title page and its hand-off to the movie player.
#include "FrontEnd/TitlePageScreenXp.h"

#include <cstdint>
#include <cstdio>

#include "FrontEnd/GameInfo.h"
#include "platform/ee/kernel.h"
#include "platform/ee/pad.h"
#include "platform/ee/sif.h"
#include "platform/host/Settings.h"

// Runs a two-state screen in which PrintLinks is both the drawing and the clock. While Mode is 0
// it counts idle frames, and past kIdleLimit it calls SetMode(1), which starts the exit. OnUnInit
// then launches the movie player only if Mode is 1 and the exit goes forward. A press of Start
// leaves Mode at 0, so the same OnUnInit returns at once.
TitlePageScreen::TitlePageScreen() : LinkScreen(kTitlePageScreen, kLanguageSelectScreen, {kGameSelectScreen}) {
    mShowTitle = false;
    mScreenTitleText = 0x0000FFFF;
}

void TitlePageScreen::OnInit() {
    Checkfor2ndMultitap = true;
    if (pGameInfo) pGameInfo->PlayerSlotsLocked = 0;
    DisplayBackgroundGroup = false;
    InitLogo();
    SetMode(0);
}

void TitlePageScreen::SetMode(unsigned char mode) {
    IdleFrames = 0.0f;
    if (mode == 0) {
        Mode = 0;
        SetCloseUpLogo();
    } else if (mode == 1) {
        Mode = 1;
        ExitThisScreen();
    }
}

int TitlePageScreen::OnSelect(unsigned char player) {
    // Input is refused until the fade is over and the logo has fully arrived, and again once the
    // time-out has set Mode to 1.
    if (player != 0 || mFade != 0.0f || Mode != 0 || Logocounter != 1.0f) return 0;
    SetFarLogo();
    mSelected = true;
    return 1;
}

void TitlePageScreen::NoPadsPluggedIn() {
    DrawBox(0, 0, 640, 480, 4, 1.0f);
    Quad_Z = 0.0f;
    fe::SetColour(0, ApplyFadeToColour(0xFFB2F3FD));
    fe::Print(3642376640u, 320, 220, fe::kPrintCentre | fe::kPrintScaled, 1.25f);
    Quad_Z = 0.99f;
}

void TitlePageScreen::PrintLinks() {
    if (Mode == 0) {
        // An exit already under way must not become a time-out, or OnUnInit would launch the movie
        // after Start. The count rises after this test, so the call that sees 1801 is the first to
        // pass.
        if (!mFinished && !mExitCountdown && IdleFrames > kIdleLimit) SetMode(1);
        if (Logocounter == 1.0f) {
            // The build line: the build's name, then a blank, then the words.
            char line[48];
            std::snprintf(line, sizeof line, "%s FINAL BUILD", "FINAL 09 (DEMO)");
            fe::PrintString(line, 320, 390, fe::kPrintCentre, 0.0f);
        }
    }
    IdleFrames += 1.0f;
    // Start is taken once the logo has arrived, so the line asking for it
    // shows from then on.
    if (Logocounter == 1.0f) PrintInstructions(1325432082u, 592, 422, fe::kPrintAlignRight);
    // Black over the whole screen with mFade as its alpha: 0.5 gives 127, or 0x7F000000.
    if (Mode == 1 && (mExitCountdown || mFinished) && mGoingForward) {
        Quad_Z = 0.0f;
        DrawFlatRect(0, 0, 640, 0, 0, 480, 640, 480, static_cast<std::uint32_t>(mFade * 255.0f) << 24);
        Quad_Z = 0.99f;
    }
}

void TitlePageScreen::OnUnInit() {
    if (!mGoingForward || Mode != 1) return;
    if (platform::TraceOn("frontend")) scePrintf("frontend: the title page hands over to the movie player\n");
    ShutDownForMoviePlayer();
    scePadEnd();
    sceSifExitCmd();
    // The count travels as one character, 3 becoming '3', so only 0 to 9 give a digit.
    AttractMovieArgs[0] = static_cast<char>('0' + (pGameInfo ? pGameInfo->UnlockedBioMovies : 0));
    LoadMoviePlayer(AttractMovieArgs);
}
