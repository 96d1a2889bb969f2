// REELBOOT's main loop, the boot chain and the hand-off to the game.
#include "movieplayer/Reelboot.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "movieplayer/PS2Platform.h"
#include "platform/ee/kernel.h"
#include "platform/ee/libgraph.h"
#include "platform/ee/pad.h"
#include "platform/ee/sif.h"
#include "platform/host/Console.h"
#include "platform/host/Frame.h"
#include "platform/host/GameWarnings.h"

namespace reelboot {
namespace {

JEX::IVideoManager* Manager() { return JEX::VideoManagerFactory::GetVideoManagerInterface(); }
PS2Platform* Platform() { return PlatformManager::GetPlatformAccess(); }

// The chain's movie at an index; null at the game (4) and past it.
const char* ChainMovie(int index) {
    switch (index) {
    case 1: return "brivel";
    case 2: return "varnholt";
    case 3: return "attract";
    default: return nullptr;
    }
}

// Opens and plays a movie. One that cannot be opened or started is skipped
// after its message: a movie the game asked for returns to the game, a chain
// movie gives way to the next one (after the last, the game).
int OpenAndPlay(const char* name) {
    for (;;) {
        int handle = Manager()->OpenVideo(name, JEX::JEX_VIDEOTYPE_0, JEX::JEX_PLAYBACK_SHOW);
        if (handle == -1) {
            Platform()->Print("Error When Opening the video");
        } else if (Manager()->PlayVideo(handle) != JEX::JEX_NO_ERROR) {
            Platform()->Print("--- --- Error in EndCallback...");
            Manager()->CloseVideo(handle);
        } else {
            return handle;
        }
        if (AttractMovie) ReBootEngine();
        ++MovieIndex;
        name = ChainMovie(MovieIndex);
        if (!name) ReBootEngine();
    }
}

// A movie that failed while playing: closed whatever the close says, then
// the same way on as a movie that could not be opened. Ending the program
// with the error code instead would leave the player at a black screen that
// never reaches the game; moving on ends in the game either way.
int SkipFailedMovie(int handle) {
    OKToQuit = false;
    Manager()->CloseVideo(handle);
    if (AttractMovie) ReBootEngine();
    ++MovieIndex;
    const char* name = ChainMovie(MovieIndex);
    if (!name) ReBootEngine();
    return OpenAndPlay(name);
}

} // namespace

void MyEngineToJEXCallback::ErrorCallback(int) {}
void MyEngineToJEXCallback::PlayCallback(int) {}
void MyEngineToJEXCallback::StopCallback(int) { sceGsResetGraph(0, 1, 2, 1); }
void MyEngineToJEXCallback::EndCallback(int handle) {
    sceGsResetGraph(0, 1, 2, 1);
    NextMovie(handle, false);
}
void MyEngineToJEXCallback::PauseCallback(int) {}
void MyEngineToJEXCallback::ResumeCallback(int) {}
const char* MyEngineToJEXCallback::GetNextFrameSubtitleCallback(int, int frame) {
    if (MovieIndex == 3 || (MovieIndex != 0 && frame > 60)) OKToQuit = true;
    return nullptr;
}
void MyEngineToJEXCallback::GetCharacterParameter(char, float&, float&, float&, float&, int&, int&, int&, int&, float&,
                                                  float&) {}
void MyEngineToJEXCallback::CatchCallback(int, JEX::_JEXErrors) {}
void MyEngineToJEXCallback::RecoverCallback(int, JEX::_JEXErrors) {}
void MyEngineToJEXCallback::DieCallback(int, JEX::_JEXErrors) {}

int NextMovie(int handle, bool) {
    OKToQuit = false;
    if (AttractMovie) {
        JEX::_JEXErrors e = Manager()->CloseVideo(handle);
        if (e == JEX::JEX_NO_ERROR) ReBootEngine();
        Platform()->Print(Manager()->TranslateError(e));
        return handle;
    }
    ++MovieIndex;
    JEX::_JEXErrors e = Manager()->CloseVideo(handle);
    if (e != JEX::JEX_NO_ERROR) {
        Platform()->Print(Manager()->TranslateError(e));
        return handle;
    }
    Manager()->VideoManagerUpdate();
    if (MovieIndex == 4) ReBootEngine();
    const char* name = ChainMovie(MovieIndex);
    if (!name) return handle;
    return OpenAndPlay(name);
}

void ReBootEngine() {
    scePadEnd();
    sceSifExitCmd();
    if (MovieParameter) {
        // The buffer holds 40 characters: a longer string is cut there.
        std::size_t n = std::strlen(MovieParameter);
        if (n > 40) n = 40;
        std::memmove(args, MovieParameter, n);
        args[n] = '\0';
    }
    char* argv[] = {args, nullptr};
    LoadExecPS2("cdrom:\\BRONDELS.ELF", 1, argv);
    platform::ConsoleError("REELBOOT: the game program could not be started\n");
    std::exit(1);
}

} // namespace reelboot

int ReelbootMain(int argc, char** argv) {
    using namespace reelboot;
    // The run's warning lines are checked from its first print on.
    platform::ArmGameWarnings();
    InitialiseStatics();
    PlatformManager::Reset();
    PS2Platform* platform = PlatformManager::GetPlatformAccess();
    const char* name = platform->GetCommandLine(argc, argv);
    platform->Initialise();
    platform->Usage();
    // A string from the game that names no movie goes straight back.
    if (!name) ReBootEngine();

    JEX::IVideoManager* manager = Manager();
    JEX::_JEXErrors e = manager->InitialiseManager(JEX::JEX_VIDEOMODE_480, new MyEngineToJEXCallback, nullptr, nullptr);
    if (e != JEX::JEX_NO_ERROR) {
        platform->Print(manager->TranslateError(e));
        return e;
    }
    int handle = OpenAndPlay(name);
    for (;;) {
        if (!manager->IsPlaying()) platform->Update();
        e = manager->VideoManagerUpdate();
        if (e != JEX::JEX_NO_ERROR) {
            platform->Print(manager->TranslateError(e));
            handle = SkipFailedMovie(handle);
        }
        if (platform->isPlayPressed() && (AttractMovie || OKToQuit)) handle = NextMovie(handle, true);
        platform::FrameHook();
    }
}
