// The front-end owner: first screen, run loop, archive stages, music and light.
#include "FrontEnd/FrontEndGUI.h"

#include <cstring>

#include "FrontEnd/BaseScreenProcess.h"
#include "FrontEnd/GameInfo.h"
#include "FrontEnd/Screens.h"
#include "Vorn/FileManager.h"
#include "Vorn/Vorn.h"
#include "core/MainLoop.h"
#include "core/ResourceManager.h"
#include "Vorn/PS2/QIBPackages.h"
#include "Vorn/Render.h"
#include "audio/KAV.h"
#include "core/Main.h"
#include "hud/UniCode.h"
#include "platform/ee/kernel.h"
#include "platform/host/Console.h"
#include "platform/host/Settings.h"
#include "world/World.h"
#include "world/WorldAudio.h"

FrontEndGUI* FrontEnd = nullptr;

namespace {

void SuspendWorldInput(bool suspend) {
    if (!theWorld) return;
    for (int port = 0; port < 8; ++port) {
        InSys::Client* client = theWorld->GetInputClient(port);
        if (!client) continue;
        if (suspend)
            client->Suspend();
        else
            client->Resume();
    }
}

} // namespace
std::uint8_t StoredMissionMode = 0;

FrontEndGUI::FrontEndGUI() {
    firstScreen = CreateFirstScreen(MovieParameter);
    if (platform::TraceOn("frontend")) {
        const int e = firstScreen->GetCurrentEnum();
        scePrintf("frontend: argument %s%s%s opens the %s screen\n", MovieParameter ? "\"" : "",
                  MovieParameter ? MovieParameter : "(none)", MovieParameter ? "\"" : "", ScreenName(e));
    }
    firstScreen->OnPostConstructor();
    BaseScreenProcess::mCurrentScreen = firstScreen;
    std::memset(BaseScreenProcess::mCursorPosition, 255, sizeof BaseScreenProcess::mCursorPosition);
}

FrontEndGUI::~FrontEndGUI() {
    // A front end deleted before it ran still owns its first screen.
    if (BaseScreenProcess::mCurrentScreen == firstScreen) {
        BaseScreenProcess::mCurrentScreen = nullptr;
        delete firstScreen;
    }
    for (InSys::Client*& c : clients) {
        delete c;
        c = nullptr;
    }
}

void FrontEndGUI::Update() {
    Initialise(true);
    PlayMusic();
    BaseScreenProcess::InitLogo();
    while (BaseScreenProcess::mCurrentScreen) {
        BaseScreenProcess::mCurrentScreen->Process(clients);
        BaseScreenProcess::CreateNextScreen();
    }
    firstScreen = nullptr;
    Exit();
}

void FrontEndGUI::Initialise(bool load) {
    if (pGameInfo) pGameInfo->Language = 0;
    music = nullptr;
    CloseFrontEndWAD(true);
    Vorn::IInputManager* input = theVorn ? theVorn->GetInputManager() : nullptr;
    // The world's input clients come first in the input library's order and
    // would take every pad control: they rest while the front end runs.
    SuspendWorldInput(true);
    if (input) {
        InitialiseFrontEndControls(input);
        for (int n = 0; n < 8; ++n) {
            delete clients[n];
            clients[n] = CreateFrontEndClient(input, n);
        }
    }
    if (load) {
        LoadWAD(load, 5);
        if (pGameInfo) pGameInfo->MemoryCard.LoadIcons();
        CloseFrontEndWAD(true);
    }
    if (pUniCode) pUniCode->LoadinLevelSpecificText(0, "frontend", true);
    CloseFrontEndWAD(true);
    LoadWAD(load, 0);
}

namespace {

// The list archive of an archive stage; null for stage 1 and above 33.
const char* StageList(unsigned char which) {
    if (which == 0) return "FrontEnd.LST";
    if (which == 2) return "FrontEndLoad.LST";
    if (which == 3) return "FrontEndDM.LST";
    if (which == 4) return "FrontEndWeapons.LST";
    if (which == 5) return "DialogueFonts.LST";
    if (which >= 6 && which <= 12) return "FrontEndDebrief_SP_SETA.LST";
    if (which >= 13 && which <= 18) return "FrontEndDebrief_SP_SETB.LST";
    if (which >= 19 && which <= 25) return "FrontEndDebrief_SP_SETC.LST";
    if (which >= 26 && which <= 31) return "FrontEndDebrief_SP_SETD.LST";
    if (which == 32) return "FrontEndDebrief_COOP_A.LST";
    if (which == 33) return "FrontEndDebrief_COOP_B.LST";
    return nullptr;
}

} // namespace

void FrontEndGUI::LoadWAD(bool load, unsigned char which) {
    if (!load) return;
    const char* list = StageList(which);
    // Stage 1 and stages above 33 have no list.
    if (!list) {
        platform::ConsoleError("front end: archive stage %d has no list; nothing loaded\n", which);
        return;
    }
    Vorn::IFileManager* files = theVorn ? theVorn->GetFileManager() : nullptr;
    if (files) {
        // The fonts' archive holds glyph tables and the save icon, read as
        // files: no package, nothing to register (the font package is
        // loaded at start-up).
        const bool fonts = which == 5;
        Vorn::IWad* wad = files->OpenWAD(list, Vorn::kResourceFile, fonts ? Vorn::kOpenWadNoPackage : Vorn::kOpenWadWithPackage);
        RsrcManager::ResourceMgr* resources = RsrcManager::ResourceMgr::GetSingleton();
        if (wad && !fonts) packageLayer_ = Vorn::QIBLastLoadLayer();
        if (wad && resources && !fonts) wad->RegisterResources(theVorn, resources->GetDefaultResourcePool(), false);
    }
    stage = which;
    if (platform::TraceOn("frontend")) scePrintf("frontend: archive stage %d \"%s\"\n", which, list);
    SetLight();
}

void FrontEndGUI::CloseFrontEndWAD(bool stopAll) {
    BaseScreenProcess::DeleteLogo();
    if (theVorn && theVorn->GetFileManager()) theVorn->GetFileManager()->CloseWAD();
    // The stage's package goes with its archive (in place of a renderer
    // reset, which would also drop the fonts and the global sounds), so the
    // level after the front end finds the package memory as it was.
    if (packageLayer_ != kNoLayer) {
        Vorn::QIBUnloadQIBWad(static_cast<unsigned>(packageLayer_));
        packageLayer_ = kNoLayer;
    }
    if (stopAll) StopMusic();
}

void FrontEndGUI::SetLight() {
    Vorn::ILightManager* lights = theVorn ? theVorn->GetLightManager() : nullptr;
    if (!lights) return;
    lights->SetAmbient(Vorn::Colour(0.75f, 0.75f, 0.75f, 1.0f));
    // One directional light per visit: the stages share it.
    if (light_) return;
    light_ = lights->CreateDirectional(MathLib::Vec3f{1.0f, -1.0f, 2.0f});
    if (!light_) return;
    light_->SetActive(true);
    light_->CastShadows(false);
    light_->SetSpecular(true);
    light_->SetColour(Vorn::Colour(255, 255, 255, 255));
    light_->SetMultiplier(1.0f);
}

void FrontEndGUI::PlayMusic() {
    IWorldAudio* audio = theWorld ? theWorld->GetWorldAudio() : nullptr;
    if (!audio) return;
    if (!music) music = audio->CreateEmitter("Music", 1, 0);
    if (!music) return;
    // A sound that did not load is not played.
    if (KAV::ISndResource* sound = audio->LoadSound("music\\vexa test 1 ps2.wav", 0)) music->Play(sound);
}

void FrontEndGUI::StopMusic() {
    if (music) {
        music->Stop(static_cast<KAV::ISndResource*>(nullptr), 0);
        music = nullptr;
    }
    if (theWorld) theWorld->SoundReset(true);
}

void FrontEndGUI::Exit() {
    if (pGameInfo) pGameInfo->MemoryCard.FreeIcons();
    CloseFrontEndWAD(false);
    Vorn::IInputManager* input = theVorn ? theVorn->GetInputManager() : nullptr;
    if (input) RemoveFrontEndControls(input);
    for (InSys::Client*& c : clients) {
        delete c;
        c = nullptr;
    }
    StopMusic();
    SuspendWorldInput(false);
    if (pGameInfo) pGameInfo->FirstEquipmentSelect = 1;
}
