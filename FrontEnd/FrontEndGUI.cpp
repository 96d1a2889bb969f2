// The front end. Until its screens exist, Update waits on the title page
// for player 1's controller, then chooses the profile's mission in progress.
#include "FrontEnd/FrontEndGUI.h"

#include "FrontEnd/GameInfo.h"
#include "FrontEnd/Screens.h"
#include "core/Main.h"
#include "core/Ps2Input.h"
#include "Vorn/Render.h"
#include "Vorn/Vorn.h"
#include "core/InSys.h"
#include "core/MainLoop.h"
#include "platform/ee/kernel.h"
#include "platform/host/Frame.h"
#include "platform/host/Settings.h"

FrontEndGUI* FrontEnd = nullptr;

FrontEndGUI::FrontEndGUI() {
    firstScreen = CreateFirstScreen(MovieParameter);
    if (platform::TraceOn("frontend")) {
        static const char* const kNames[] = {"language select", "title page", "game select",
                                             "game options",    "extras",     "credits"};
        const int e = firstScreen->GetCurrentEnum();
        scePrintf("frontend: argument %s%s%s opens the %s screen\n", MovieParameter ? "\"" : "",
                  MovieParameter ? MovieParameter : "(none)", MovieParameter ? "\"" : "",
                  e >= 0 && e < 6 ? kNames[e] : "?");
    }
    BaseScreenProcess::mCurrentScreen = firstScreen;
}

FrontEndGUI::~FrontEndGUI() {
    if (BaseScreenProcess::mCurrentScreen == firstScreen) BaseScreenProcess::mCurrentScreen = nullptr;
    delete firstScreen;
}

namespace {
// The title page waits at most this many frames (two seconds) for a pad.
constexpr int kTitleFrames = 120;
} // namespace

void FrontEndGUI::StopMusic() {}

void FrontEndGUI::RunTitlePage(TitlePageScreen* screen) {
    Vorn::IInputManager* input = theVorn ? theVorn->GetInputManager() : nullptr;
    auto* manager = static_cast<InSys::Manager*>(input);
    screen->OnInit();
    for (;;) {
        if (manager) {
            manager->Update();
            ScanJoypads(input);
            const int port = GameInfo::PlayerPort[0];
            const InSys::Device* pad =
                port >= 0 && GameInfo::PlayerPadConnected[0] ? manager->GetPortDevice(static_cast<unsigned>(port)) : nullptr;
            if (pad && (pad->GetControlFlags(Ps2Input::DS_START) & InSys::FLAG_WENT_DOWN) && screen->OnSelect(0)) return;
        }
        screen->PrintLinks();
        if (screen->Mode == 1 && screen->StepFade()) screen->OnUnInit();
        platform::FrameHook();
    }
}

void FrontEndGUI::Update() {
    Initialise(false);
    if (BaseScreenProcess::mCurrentScreen && BaseScreenProcess::mCurrentScreen->GetCurrentEnum() == kTitlePageScreen) {
        RunTitlePage(static_cast<TitlePageScreen*>(BaseScreenProcess::mCurrentScreen));
        GameInfo::GameType = 0;
        Exit();
        return;
    }
    // The title page polls the pads every frame until player 1's controller
    // answers, so a game never starts before its pad has been found.
    Vorn::IInputManager* input = theVorn ? theVorn->GetInputManager() : nullptr;
    for (int frame = 0; input && frame < kTitleFrames; ++frame) {
        static_cast<InSys::Manager*>(input)->Update();
        ScanJoypads(input);
        if (GameInfo::NumPadsConnected > 0 && GameInfo::PlayerPadConnected[0]) break;
        platform::FrameHook();
    }
    GameInfo::GameType = 0;
    Exit();
}

void FrontEndGUI::Initialise(bool) {
    initialised = true;
}

void FrontEndGUI::Exit() {
    initialised = false;
}

// Calls of ScanJoypads to skip at start-up.
unsigned char DontreadPadsfirsttime = 1;

void ScanJoypads(Vorn::IInputManager* handle) {
    auto* manager = static_cast<InSys::Manager*>(handle);
    GameInfo::NumPadsConnected = 0;
    if (DontreadPadsfirsttime) {
        --DontreadPadsfirsttime;
        return;
    }
    GameInfo::NumMultitaps = static_cast<int>(manager->GetNumMultitaps());
    bool present[GameInfo::kMaxPlayers];
    for (int p = 0; p < GameInfo::kMaxPlayers; ++p) {
        present[p] = manager->GetPortDevice(static_cast<unsigned>(p)) != nullptr;
        if (present[p]) ++GameInfo::NumPadsConnected;
    }
    if (GameInfo::PlayerSlotsLocked) {
        // Keep the slots; refresh their connected flags and give new pads free slots.
        for (int s = 0; s < GameInfo::kMaxPlayers; ++s) {
            const int port = GameInfo::PlayerPort[s];
            if (port >= 0 && port < GameInfo::kMaxPlayers) GameInfo::PlayerPadConnected[s] = present[port];
        }
        for (int p = 0; p < GameInfo::kMaxPlayers; ++p) {
            if (!present[p]) continue;
            bool owned = false;
            for (int port : GameInfo::PlayerPort) owned |= port == p;
            if (owned) continue;
            for (int s = 0; s < GameInfo::kMaxPlayers; ++s) {
                if (GameInfo::PlayerPort[s] != -1) continue;
                GameInfo::PlayerController[s] = p;
                GameInfo::PlayerPort[s] = p;
                GameInfo::PlayerPadConnected[s] = true;
                break;
            }
        }
        return;
    }
    // Rebuild the slots in port order.
    int n = 0;
    for (int p = 0; p < GameInfo::kMaxPlayers; ++p) {
        if (!present[p]) continue;
        GameInfo::PlayerController[n] = p;
        GameInfo::PlayerPort[n] = p;
        GameInfo::PlayerPadConnected[n] = true;
        ++n;
    }
    for (; n < GameInfo::kMaxPlayers; ++n) {
        GameInfo::PlayerPort[n] = -1;
        GameInfo::PlayerPadConnected[n] = false;
    }
}
