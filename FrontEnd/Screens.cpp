// The front end's screens and the hand-off to the movie player.
#include "FrontEnd/Screens.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "FrontEnd/ControllerScreens.h"
#include "FrontEnd/DebriefingScreenXp.h"
#include "FrontEnd/MedalScreensXp.h"
#include "FrontEnd/Player2EquipmentSelectScreenXp.h"
#include "FrontEnd/WeaponUpgradeScreenXp.h"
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

bool Trace() { return platform::TraceOn("frontend"); }

} // namespace

// ---- screens with a link table --------------------------------------------------

LinkScreen::LinkScreen(kEnumScreen own, kEnumScreen back, std::initializer_list<kEnumScreen> links)
    : own_(own), back_(back) {
    for (kEnumScreen l : links)
        if (linkTotal_ < 8) links_[linkTotal_++] = l;
    mScreenTitleText = own >= 0 && own < kNumScreens ? gScreenTextEnum[own] : 0xFFFFFFFFu;
    if (Trace()) scePrintf("frontend: %s screen made\n", ScreenName(own));
}

kEnumScreen LinkScreen::GetScreenEnum(long link) {
    if (link < 0 || link >= linkTotal_) {
        REPORT_ERROR(true, "index too high");
        return kNoScreen;
    }
    return links_[link];
}

// ---- the hosts of the profile windows ------------------------------------------------

unsigned char ProfileHostScreen::LastWindow() const {
    return scan_ || !pGameInfo ? 0 : pGameInfo->NumberOfFrontEndWindows();
}

// Select and back reach the windows once the screen is fully shown.
int ProfileHostScreen::OnSelect(unsigned char player) {
    if (!pGameInfo || mFade != 0.0f || player > LastWindow()) return 0;
    const int r = pGameInfo->MemoryCard.OnSelect(player);
    if (r) mSelected = true;
    return r;
}

int ProfileHostScreen::OnBack(unsigned char player) {
    if (!pGameInfo || mFade != 0.0f || player > LastWindow()) return 0;
    const int r = pGameInfo->MemoryCard.OnBack(player);
    if (r) {
        BackSound();
        mBacked = true;
    }
    return r;
}

void ProfileHostScreen::OnUp(unsigned char player) {
    if (pGameInfo && player <= LastWindow()) pGameInfo->MemoryCard.OnUp(player);
}

void ProfileHostScreen::OnDown(unsigned char player) {
    if (pGameInfo && player <= LastWindow()) pGameInfo->MemoryCard.OnDown(player);
}

void ProfileHostScreen::OnLeft(unsigned char player) {
    if (pGameInfo && player <= LastWindow()) pGameInfo->MemoryCard.OnLeft(player);
}

void ProfileHostScreen::OnRight(unsigned char player) {
    if (pGameInfo && player <= LastWindow()) pGameInfo->MemoryCard.OnRight(player);
}

int ProfileHostScreen::OnPad(unsigned int control, unsigned char player) {
    if (pGameInfo && player <= LastWindow() && (mFade == 0.0f || padsWhileFading_))
        pGameInfo->MemoryCard.OnPad(control, player);
    return 0;
}

void ProfileHostScreen::PrintLinks() {
    if (!pGameInfo) return;
    const unsigned char last = LastWindow();
    for (unsigned char p = 0; p <= last && p < 4; ++p) pGameInfo->MemoryCard.UpdateStateMachine(p);
}

// ---- the start-up memory-card check ------------------------------------------------

GameOptionsScreen::GameOptionsScreen() : ProfileHostScreen(kGameOptionsScreen, kGameTypeScreen, {kGameTypeScreen}) {
    mShowTitle = false;
    scan_ = true;
}

void GameOptionsScreen::OnInit() {
    if (pGameInfo) pGameInfo->MemoryCard.InitMemoryCards(true);
}

// ---- title page ------------------------------------------------------------------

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
    if (player != 0 || mFade != 0.0f || Mode != 0 || Logocounter != 1.0f) return 0;
    SetFarLogo();
    mSelected = true;
    return 1;
}

void TitlePageScreen::PrintLinks() {
    if (Mode == 0) {
        if (!mFinished && !mExitCountdown && IdleFrames > kIdleLimit) SetMode(1);
        if (Logocounter == 1.0f) fe::PrintString("FINAL 09 (DEMO)FINAL BUILD", 320, 390, fe::kPrintCentre, 0.0f);
    }
    IdleFrames += 1.0f;
    PrintInstructions(1325432082u, 592, 422, fe::kPrintAlignRight);
    if (Mode == 1 && (mExitCountdown || mFinished) && mGoingForward) {
        Quad_Z = 0.0f;
        DrawFlatRect(0, 0, 640, 0, 0, 480, 640, 480, static_cast<std::uint32_t>(mFade * 255.0f) << 24);
        Quad_Z = 0.99f;
    }
}

void TitlePageScreen::OnUnInit() {
    if (!mGoingForward || Mode != 1) return;
    if (Trace()) scePrintf("frontend: the title page hands over to the movie player\n");
    ShutDownForMoviePlayer();
    scePadEnd();
    sceSifExitCmd();
    AttractMovieArgs[0] = static_cast<char>('0' + (pGameInfo ? pGameInfo->UnlockedBioMovies : 0));
    LoadMoviePlayer(AttractMovieArgs);
}

// ---- main menu -------------------------------------------------------------------

GameSelectScreen::GameSelectScreen()
    : LinkScreen(kGameSelectScreen, kTitlePageScreen,
                 {kProfileSelect_1PScreen, kProfileSelect_2PScreen, kProfileSelect_4PScreen, kOptionsScreen,
                  kExtrasScreen}) {
    mRememberAsPrevious = true;
    mLinkCount = 5;
    mGridX = 48;
    mGridY = 100;
    mGridWidth = 544;
}

void GameSelectScreen::OnInit() {
    ControllModeQuit = 0;
    if (pGameInfo) pGameInfo->NewGameSession();
}

int GameSelectScreen::OnSelect(unsigned char player) {
    if (!BaseScreenProcess::OnSelect(player)) return 0;
    if (pGameInfo) pGameInfo->GameType = 0;
    SetJumpToScreen(GetScreenEnum(static_cast<long>(mLinkCursor)));
    return 1;
}

// ---- one-player profiles ---------------------------------------------------------

ProfileSelect_1PScreen::ProfileSelect_1PScreen()
    : ProfileHostScreen(kProfileSelect_1PScreen, kGameSelectScreen, {kLoadingScreen}) {
    mShowTitle = false;
}

void ProfileSelect_1PScreen::OnInit() {
    if (pGameInfo) pGameInfo->MemoryCard.InitMemoryCards(false);
}

// ---- two and four players ---------------------------------------------------------

ProfileSelect_2PScreen::ProfileSelect_2PScreen()
    : ProfileHostScreen(kProfileSelect_2PScreen, kGameSelectScreen, {kLoadingScreen}) {
    mShowTitle = false;
    padsWhileFading_ = true;
}

void ProfileSelect_2PScreen::OnInit() {
    if (!pGameInfo) return;
    pGameInfo->GameType = 1;
    pGameInfo->HighestPlayerIndex = 1;
    pGameInfo->PlayerSlotsLocked = 1;
    pGameInfo->MemoryCard.InitMemoryCards(false);
}

ProfileSelect_4PScreen::ProfileSelect_4PScreen()
    : ProfileHostScreen(kProfileSelect_4PScreen, kGameSelectScreen, {kGameTypeScreen}) {
    mShowTitle = false;
    padsWhileFading_ = true;
}

void ProfileSelect_4PScreen::OnInit() {
    if (!pGameInfo) return;
    pGameInfo->GameType = 2;
    // Back from a match the players stay as they were.
    if (pGameInfo->ReturnState != 1 && pGameInfo->ReturnState != 3) pGameInfo->HighestPlayerIndex = 0;
    pGameInfo->PlayerSlotsLocked = 1;
    mRowSpacing = 23.0f;
    pGameInfo->MemoryCard.InitMemoryCards(false);
}

void ProfileSelect_4PScreen::OnUnInit() {
    if (!mGoingForward) return;
    SetJumpToScreen(kGameTypeScreen);
    if (FrontEnd) {
        FrontEnd->CloseFrontEndWAD(true);
        FrontEnd->LoadWAD(true, 3);
    }
}

GameTypeScreen::GameTypeScreen() : LinkScreen(kGameTypeScreen, kGameSelectScreen, {}) {}

void GameTypeScreen::OnUnInit() {
    if (mGoingForward || !FrontEnd) return;
    FrontEnd->CloseFrontEndWAD(true);
    FrontEnd->LoadWAD(true, 0);
}

// ---- volume bars ---------------------------------------------------------------

void DisplayVolumeBar(unsigned char value, float x, float y, unsigned int colour) {
    const int v = value > 10 ? 10 : value;
    for (int i = 0; i < 10; ++i)
        fe::Quad(nullptr, x + static_cast<float>(i) * 10.0f, y, 8, 12, 0, 0, 1, 1, i < v ? colour : colour & 0x40FFFFFFu);
}

// ---- options ---------------------------------------------------------------------

OptionsScreen::OptionsScreen()
    : LinkScreen(kOptionsScreen, kGameSelectScreen,
                 {kTvSoundScreen, kControllerSetupScreen, kControllerModeScreen, kVoiceRecognitionScreen}) {
    mNavigationMode = 3;
    mLinkCount = 4;
    mGridX = 48;
    mGridY = 320;
    mGridWidth = 544;
    mColumnStep = 1.0f;
}

TvSoundScreen::TvSoundScreen()
    : LinkScreen(kTvSoundScreen, kOptionsScreen, {kOptionsScreen, kTvSoundScreen, kCentreScreenScreen}) {
    mGridX = 48;
    mGridY = 100;
    mGridWidth = 544;
}

void TvSoundScreen::OnInit() {
    if (!pGameInfo) return;
    pGameInfo->SetBackupData(0);
    std::memcpy(pGameInfo->ControllerSettings[1], pGameInfo->ControllerSettings[0], GameInfo::kOptionBytes);
    pGameInfo->ScreenSettings[1] = pGameInfo->ScreenSettings[0];
}

int TvSoundScreen::OnSelect(unsigned char player) {
    // The screen position is set on its own screen.
    if (!BaseScreenProcess::OnSelect(player)) return 0;
    SetJumpToScreen(kCentreScreenScreen);
    return 1;
}

// ---- extras ----------------------------------------------------------------------

ExtrasScreen::ExtrasScreen() : LinkScreen(kExtrasScreen, kGameSelectScreen, {kCreditsScreen}) {}

void ExtrasScreen::PlayBioMovie(unsigned char movie) {
    ShutDownForMoviePlayer();
    BioMovieArgs[0] = static_cast<char>('0' + (pGameInfo ? pGameInfo->UnlockedBioMovies : 0));
    scePadEnd();
    sceSifExitCmd();
    if (movie == 1)
        std::memcpy(BioMovieArgs + 8, "ryk", 4);
    else if (movie == 2)
        std::memcpy(BioMovieArgs + 8, "pelkina", 8);
    LoadMoviePlayer(BioMovieArgs);
}

PlaceholderScreen::PlaceholderScreen(kEnumScreen own, kEnumScreen back) : LinkScreen(own, back, {}) {}

// ---- the factory and the first screen ---------------------------------------------------

BaseScreenProcess* CreateScreen(int screen) {
    switch (screen) {
    case kGameSelectScreen: return new GameSelectScreen;
    case kProfileSelect_1PScreen: return new ProfileSelect_1PScreen;
    case kProfileSelect_2PScreen: return new ProfileSelect_2PScreen;
    case kProfileSelect_4PScreen: return new ProfileSelect_4PScreen;
    case kGameTypeScreen: return new GameTypeScreen;
    case kTitlePageScreen: return new TitlePageScreen;
    case kOptionsScreen: return new OptionsScreen;
    case kTvSoundScreen: return new TvSoundScreen;
    case kLoadingScreen: return new LoadingScreen;
    case kGameOptionsScreen: return new GameOptionsScreen;
    case kExtrasScreen: return new ExtrasScreen;
    case kControllerSetupScreen: return new ControllerSetupScreen;
    case kControllerModeScreen: return new ControllerModeScreen;
    case kVoiceRecognitionScreen: return new PlaceholderScreen(kVoiceRecognitionScreen, kOptionsScreen);
    case kCentreScreenScreen: return new CentreScreenScreen;
    // The screens around and after a mission.
    case kDebriefingScreen: return new DebriefingScreen;
    case kGiveMedalScreen: return new GiveMedalScreen;
    case kMedalsAwardsScreen: return new MedalsAwardsScreen;
    case kWeaponUpgradeScreen: return new WeaponUpgradeScreen;
    case kPlayer2EquipmentSelectScreen: return new Player2EquipmentSelectScreen;
    default:
        if (screen >= 0 && screen < kNumScreens)
            return new PlaceholderScreen(static_cast<kEnumScreen>(screen), kGameSelectScreen);
        return nullptr;
    }
}

BaseScreenProcess* CreateFirstScreen(const char* movieParameter) {
    const int returnState = pGameInfo ? pGameInfo->ReturnState : 0;
    switch (returnState) {
    case 3:
        return new TitlePageScreen;
    case 1:
        return new DebriefingScreen;
    case 2:
    case 4:
        StoredMissionMode = 0;
        if (BaseScreenProcess* select = CreateScreen(kSelectMissionScreen)) return select;
        return new GameOptionsScreen;
    default:
        break;
    }
    if (!movieParameter) return new GameOptionsScreen;
    const unsigned char digit = static_cast<unsigned char>(movieParameter[0] - '0');
    if (digit < 8 && pGameInfo) pGameInfo->UnlockedBioMovies |= digit;
    if (movieParameter[0] == '\0') return new GameOptionsScreen;
    // The name starts at character 8; a shorter string names none.
    if (std::strlen(movieParameter) < 8) return new GameOptionsScreen;
    const char* name = movieParameter + 8;
    if (std::strcmp(name, "attract") == 0) return new TitlePageScreen;
    if (std::strcmp(name, "tolvard") == 0 || std::strcmp(name, "pelkina") == 0 || std::strcmp(name, "ryk") == 0)
        return new ExtrasScreen;
    return new GameOptionsScreen;
}
