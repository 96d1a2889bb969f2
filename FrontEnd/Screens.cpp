// The front end's screens and the hand-off to the movie player.
#include "FrontEnd/Screens.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "FrontEnd/FrontEndGUI.h"
#include "FrontEnd/GameInfo.h"
#include "Vorn/FileManager.h"
#include "Vorn/Vorn.h"
#include "core/Main.h"
#include "core/MainLoop.h"
#include "platform/ee/kernel.h"
#include "platform/ee/pad.h"
#include "platform/ee/sif.h"
#include "platform/host/Settings.h"

BaseScreenProcess* BaseScreenProcess::mCurrentScreen = nullptr;

char AttractMovieArgs[16] = "        attract";
char BioMovieArgs[16] = "        tolvard";

namespace {

const char* MoviePlayerPath() { return runningFromCD ? "cdrom:\\REELBOOT" : "host:REELBOOT"; }

// Everything the game runs is shut down before the hand-off: the music, the
// open archive and the renderer.
void ShutDownForMoviePlayer() {
    if (FrontEnd) FrontEnd->StopMusic();
    if (theVorn && theVorn->GetFileManager()) theVorn->GetFileManager()->CloseWAD();
    Vorn::FinaliseVorn();
}

[[noreturn]] void LoadMoviePlayer(char* buffer) {
    char* argv[] = {buffer, nullptr};
    LoadExecPS2(MoviePlayerPath(), 1, argv);
    // The renderer and the pads are gone: nothing to go back to.
    std::fflush(stdout);
    std::fprintf(stderr, "The movie player could not be started\n");
    std::exit(1);
}

} // namespace

// ---- the base's fade ------------------------------------------------------------

void BaseScreenProcess::ExitThisScreen(int frames) {
    if (mFadeFrames > 0) return;
    mFadeFrames = frames > 0 ? frames : 1;
    mFadeStep = 0;
    mForward = true;
}

bool BaseScreenProcess::StepFade() {
    if (mFadeFrames == 0 || mFinished) return mFinished;
    ++mFadeStep;
    mFadeLevel = static_cast<float>(mFadeStep) / static_cast<float>(mFadeFrames);
    if (mFadeStep >= mFadeFrames) {
        mFadeLevel = 1.0f;
        mFinished = true;
    }
    return mFinished;
}

// ---- title page -----------------------------------------------------------------

void TitlePageScreen::OnInit() {
    GameInfo::PlayerSlotsLocked = false;
    SetMode(0);
}

void TitlePageScreen::SetMode(unsigned char mode) {
    IdleFrames = 0.0f;
    if (mode == 0) {
        Mode = 0;
    } else if (mode == 1) {
        Mode = 1;
        ExitThisScreen(20);
    }
}

int TitlePageScreen::OnSelect(int player) {
    // The logo has always arrived: the front end draws none yet.
    if (player != 0 || mFadeLevel != 0.0f || Mode != 0) return 0;
    Selected = true;
    ExitThisScreen(20);
    return 1;
}

void TitlePageScreen::PrintLinks() {
    if (Mode == 0 && !IsFinished() && !IsFadingOut() && IdleFrames > kIdleLimit) SetMode(1);
    IdleFrames += 1.0f;
}

void TitlePageScreen::OnUnInit() {
    if (!GoingForward() || Mode != 1) return;
    if (platform::TraceOn("frontend")) scePrintf("frontend: the title page hands over to the movie player\n");
    ShutDownForMoviePlayer();
    scePadEnd();
    sceSifExitCmd();
    AttractMovieArgs[0] = static_cast<char>('0' + GameInfo::UnlockedBioMovies);
    LoadMoviePlayer(AttractMovieArgs);
}

// ---- extras ---------------------------------------------------------------------

void ExtrasScreen::PlayBioMovie(unsigned char movie) {
    ShutDownForMoviePlayer();
    BioMovieArgs[0] = static_cast<char>('0' + GameInfo::UnlockedBioMovies);
    scePadEnd();
    sceSifExitCmd();
    if (movie == 1)
        std::memcpy(BioMovieArgs + 8, "ryk", 4);
    else if (movie == 2)
        std::memcpy(BioMovieArgs + 8, "pelkina", 8);
    LoadMoviePlayer(BioMovieArgs);
}

// ---- the first screen -------------------------------------------------------------

BaseScreenProcess* CreateFirstScreen(const char* movieParameter) {
    switch (GameInfo::ReturnState) {
    case 3:
        return new TitlePageScreen;
    case 1:
    case 2:
    case 4:
        // The debriefing and mission-select screens are not built yet: the
        // front end goes on as from the options screen.
        return new GameOptionsScreen;
    default:
        break;
    }
    if (!movieParameter) return new GameOptionsScreen;
    const unsigned char digit = static_cast<unsigned char>(movieParameter[0] - '0');
    if (digit < 8) GameInfo::UnlockedBioMovies |= digit;
    if (movieParameter[0] == '\0') return new GameOptionsScreen;
    // The name starts at character 8; a shorter string names none.
    if (std::strlen(movieParameter) < 8) return new GameOptionsScreen;
    const char* name = movieParameter + 8;
    if (std::strcmp(name, "attract") == 0) return new TitlePageScreen;
    if (std::strcmp(name, "tolvard") == 0 || std::strcmp(name, "pelkina") == 0 || std::strcmp(name, "ryk") == 0)
        return new ExtrasScreen;
    return new GameOptionsScreen;
}
