// The front end's screens and the hand-off to the movie player.
#include "FrontEnd/Screens.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FrontEnd/ControllerScreens.h"
#include "FrontEnd/CreditsScreenXp.h"
#include "FrontEnd/PlayerStatisticsScreenXp.h"
#include "FrontEnd/ProfileScreensXp.h"
#include "FrontEnd/SelectMapScreenXp.h"
#include "FrontEnd/DebriefingScreenXp.h"
#include "FrontEnd/MedalScreensXp.h"
#include "FrontEnd/Player2EquipmentSelectScreenXp.h"
#include "FrontEnd/WeaponUpgradeScreenXp.h"
#include "FrontEnd/FrontEndGUI.h"
#include "FrontEnd/GameInfo.h"
#include "FrontEnd/EquipmentSelectScreenXp.h"
#include "FrontEnd/ExtrasScreenXp.h"
#include "FrontEnd/GameOptionsScreenXp.h"
#include "FrontEnd/GameSelectScreenXp.h"
#include "FrontEnd/GameTypeScreenXp.h"
#include "FrontEnd/LanguageSelectScreenXp.h"
#include "FrontEnd/MissionBriefingScreenXp.h"
#include "FrontEnd/OptionsScreenXp.h"
#include "FrontEnd/PlayerOptionsScreenXp.h"
#include "FrontEnd/SelectMissionScreenXp.h"
#include "FrontEnd/TvSoundScreenXp.h"
#include "FrontEnd/VoiceRecognitionScreenXp.h"
#include "FrontEnd/TitlePageScreenXp.h"
#include "Vorn/FileManager.h"
#include "Vorn/Vorn.h"
#include "core/Main.h"
#include "core/MainLoop.h"
#include "platform/ee/kernel.h"
#include "platform/ee/pad.h"
#include "platform/ee/sif.h"
#include "platform/host/Console.h"
#include "platform/host/Settings.h"

// Builds the front end's screens by enum value, picks the one to open first, and hands the machine
// over to the movie player. CreateFirstScreen goes by the game-info store's return state, and only
// when that settles nothing by the argument string, which has the layout of the two buffers here:
// eight leading characters, then a name. LinkScreen keeps the link table its choices index;
// ProfileHostScreen adds the relay of pad input to the memory card's windows, gated by window
// number and fade. ShutDownForMoviePlayer belongs before LoadMoviePlayer, since the latter does
// not come back.
char AttractMovieArgs[16] = "        attract";
// Eight leading characters and a seven-letter name make 15, and the terminator fills the 16 bytes
// exactly, so a longer name does not fit.
char BioMovieArgs[16] = "        tolvard";

namespace {

const char* MoviePlayerPath() { return runningFromCD ? "cdrom:\\REELBOOT" : "host:REELBOOT"; }

bool Trace() { return platform::TraceOn("frontend"); }

} // namespace

// The order matters: the archive is closed through theVorn's file manager, so that has to happen
// before Vorn is finalised. The null checks skip a part that is not there.
void ShutDownForMoviePlayer() {
    if (FrontEnd) FrontEnd->StopMusic();
    if (theVorn && theVorn->GetFileManager()) theVorn->GetFileManager()->CloseWAD();
    Vorn::FinaliseVorn();
}

// LoadExecPS2 replaces the running program, so the lines after it are reached only when the start
// fails. The argument list ends with a null pointer, which the count of 1 leaves out.
void LoadMoviePlayer(char* buffer) {
    char* argv[] = {buffer, nullptr};
    LoadExecPS2(MoviePlayerPath(), 1, argv);
    // The renderer and the pads are gone: nothing to go back to.
    platform::ConsoleError("The movie player could not be started\n");
    std::exit(1);
}

// ---- screens with a link table --------------------------------------------------

LinkScreen::LinkScreen(kEnumScreen own, kEnumScreen back, std::initializer_list<kEnumScreen> links)
    : own_(own), back_(back) {
    // The table holds eight links; further ones in the list are dropped, and linkTotal_ counts
    // what was stored.
    for (kEnumScreen l : links)
        if (linkTotal_ < 8) links_[linkTotal_++] = l;
    // An own value outside the title table gets 0xFFFFFFFF in place of a read past its end. A
    // derived constructor can set another title afterwards, as SelectMapScreen does.
    mScreenTitleText = own >= 0 && own < kNumScreens ? gScreenTextEnum[own] : 0xFFFFFFFFu;
    if (Trace()) scePrintf("frontend: %s screen made\n", ScreenName(own));
}

kEnumScreen LinkScreen::GetScreenEnum(long link) {
    // linkTotal_, not the array size, is the limit: with two links stored, 0 and 1 are answered,
    // while 2 reports an error and gives kNoScreen.
    if (link < 0 || link >= linkTotal_) {
        REPORT_ERROR(true, "index too high");
        return kNoScreen;
    }
    return links_[link];
}

// ---- the hosts of the profile windows ------------------------------------------------

unsigned char ProfileHostScreen::LastWindow() const {
    // The result is the highest window number, not a count: 1 lets windows 0 and 1 through. With
    // scan_ set or no store, only window 0 is left.
    return scan_ || !pGameInfo ? 0 : pGameInfo->NumberOfFrontEndWindows();
}

// Select and back reach the windows once the screen is fully shown.
int ProfileHostScreen::OnSelect(unsigned char player) {
    if (!pGameInfo || mFade != 0.0f || player > LastWindow()) return 0;
    const int r = pGameInfo->MemoryCard.OnSelect(player);
    // mSelected follows the window's answer, so a press that the window answers with 0 leaves it
    // untouched.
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
    // Directions are looser than select and back: with directionsWhileFading_ set, as it is by
    // default, they pass during a fade too. The window test holds either way.
    if (pGameInfo && player <= LastWindow() && (mFade == 0.0f || directionsWhileFading_)) pGameInfo->MemoryCard.OnUp(player);
}

void ProfileHostScreen::OnDown(unsigned char player) {
    if (pGameInfo && player <= LastWindow() && (mFade == 0.0f || directionsWhileFading_)) pGameInfo->MemoryCard.OnDown(player);
}

void ProfileHostScreen::OnLeft(unsigned char player) {
    if (pGameInfo && player <= LastWindow() && (mFade == 0.0f || directionsWhileFading_)) pGameInfo->MemoryCard.OnLeft(player);
}

void ProfileHostScreen::OnRight(unsigned char player) {
    if (pGameInfo && player <= LastWindow() && (mFade == 0.0f || directionsWhileFading_)) pGameInfo->MemoryCard.OnRight(player);
}

int ProfileHostScreen::OnPad(unsigned int control, unsigned char player) {
    if (pGameInfo && player <= LastWindow() && (mFade == 0.0f || padsWhileFading_))
        pGameInfo->MemoryCard.OnPad(control, player);
    // The answer is 0 whether or not the windows got the control, so a caller cannot tell from it
    // if the press was used.
    return 0;
}

void ProfileHostScreen::PrintLinks() {
    if (!pGameInfo) return;
    const unsigned char last = LastWindow();
    // Drawing is what drives the windows: a call steps the state machine of each window up to and
    // including last. The cap of 4 holds the loop to windows 0 to 3 whatever the store reports.
    for (unsigned char p = 0; p <= last && p < 4; ++p) pGameInfo->MemoryCard.UpdateStateMachine(p);
}

// ---- volume bars ---------------------------------------------------------------

void DisplayVolumeBar(unsigned char level, float x, float y, unsigned int) {
    BaseScreenProcess* screen = BaseScreenProcess::mCurrentScreen;
    for (unsigned s = 0; s < level; ++s) {
        // The step is added to the whole colour word, so carries pass between the channels:
        // segment 0 is 0xff00c0ff and segment 1 is 0xff18aee7.
        const std::uint32_t colour = 0xff00c0ffu + s * 0x0017ede8u;
        fe::SetColour(0, screen ? screen->ApplyFadeToColour(colour) : colour);
        fe::PrintString("\n", x + 15.0f * static_cast<float>(s), y, 0, 0.0f);
    }
}

// ---- the factory and the first screen ---------------------------------------------------

namespace {

// The screen a BRONDELS_FRONTEND name stands for (kNoScreen: none).
kEnumScreen HookScreen(const std::string& name) {
    const auto& names = platform::FrontEndScreenNames();
    // The position in the name list is taken as the enum value, so the list has to keep the enum's
    // order. The second limit keeps a longer list from giving a value past kNumScreens.
    for (std::size_t i = 0; i < names.size() && i < static_cast<std::size_t>(kNumScreens); ++i)
        if (name == names[i]) return static_cast<kEnumScreen>(i);
    return kNoScreen;
}

} // namespace

// Each case makes a fresh object that passes to the caller. A value without a case gives null, so
// callers have to allow for it.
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
    case kVoiceRecognitionScreen: return new VoiceRecognitionScreen;
    case kLanguageSelectScreen: return new LanguageSelectScreen;
    case kPlayerOptionsScreen: return new PlayerOptionsScreen;
    case kCentreScreenScreen: return new CentreScreenScreen;
    case kSelectMissionScreen: return new SelectMissionScreen;
    case kEquipmentSelectScreen: return new EquipmentSelectScreen;
    case kMissionBriefingScreen: return new MissionBriefingScreen;
    // The screens around and after a mission.
    case kDebriefingScreen: return new DebriefingScreen;
    case kGiveMedalScreen: return new GiveMedalScreen;
    case kMedalsAwardsScreen: return new MedalsAwardsScreen;
    case kWeaponUpgradeScreen: return new WeaponUpgradeScreen;
    case kPlayer2EquipmentSelectScreen: return new Player2EquipmentSelectScreen;
    // The profile page, the statistics, the credits, the map and the
    // placeholders.
    case kPlayerProfileScreen: return new PlayerProfileScreen;
    case kPlayerStatisticsScreen: return new PlayerStatisticsScreen;
    case kCreditsScreen: return new CreditsScreen;
    case kSelectMapScreen: return new SelectMapScreen;
    case kLogosScreen: return new LogosScreen;
    case kXBOX_LIVEScreen: return new XBOX_LIVEScreen;
    default: return nullptr;
    }
}

BaseScreenProcess* CreateStartScreen() {
    const kEnumScreen hooked = HookScreen(platform::GetSettings().frontEndStart);
    if (hooked != kNoScreen) {
        if (Trace()) scePrintf("frontend: BRONDELS_FRONTEND opens the %s screen\n", ScreenName(hooked));
        return CreateScreen(hooked);
    }
    return new GameOptionsScreen;
}

BaseScreenProcess* CreateFirstScreen(const char* movieParameter) {
    // A missing store counts as state 0, which goes on to the argument string like any value
    // outside 1 to 4.
    const int returnState = pGameInfo ? pGameInfo->ReturnState : 0;
    switch (returnState) {
    case 1:
    case 3: {
        // BRONDELS_FRONTEND's "completed=" screen opens in place of all
        // that follows a completed mission.
        const kEnumScreen hooked =
            returnState == 1 ? HookScreen(platform::GetSettings().frontEndCompleted) : kNoScreen;
        if (hooked != kNoScreen) return CreateScreen(hooked);
        // The campaign's progress goes to the card first: the profile
        // screen saves every playing window's profile, then leads on to the
        // medal, debriefing or title screens.
        if (BaseScreenProcess* save = CreateSaveAfterMissionScreen()) return save;
        // Reached only when no save screen was made: state 3 then goes to the title page and state
        // 1 to the debriefing.
        if (returnState == 3) return new TitlePageScreen;
        return CreateScreen(kDebriefingScreen);
    }
    case 2:
    case 4:
        // A quit back to the mission strip opens on the mission choice, not
        // on the difficulty question the mission was started from.
        StoredMissionMode = 0;
        // SelectMissionScreen::WhichMode copies StoredMissionMode into Stage when that screen
        // opens, so the zero has to be in place by then.
        return CreateScreen(kSelectMissionScreen);
    default:
        break;
    }
    if (!movieParameter) return CreateStartScreen();
    // The cast makes one test enough: a space gives 0x20 - 0x30 = -16, which becomes 240 and fails
    // digit < 8. The terminator of an empty string fails it as well.
    const unsigned char digit = static_cast<unsigned char>(movieParameter[0] - '0');
    // The digit is a set of bits: '5' adds bits 0 and 2, and the OR keeps the movies recorded
    // earlier.
    if (digit < 8 && pGameInfo) pGameInfo->UnlockedBioMovies |= digit;
    if (movieParameter[0] == '\0') return CreateStartScreen();
    // The name starts at character 8; a shorter string names none.
    if (std::strlen(movieParameter) < 8) return CreateStartScreen();
    // A string of exactly eight characters gives an empty name here, which matches none of the
    // names below.
    const char* name = movieParameter + 8;
    if (std::strcmp(name, "attract") == 0) return new TitlePageScreen;
    if (std::strcmp(name, "tolvard") == 0 || std::strcmp(name, "pelkina") == 0 || std::strcmp(name, "ryk") == 0)
        return new ExtrasScreen;
    return CreateStartScreen();
}
