// The main loop: start-up, first level, frame loop and level requests.
#include "core/MainLoop.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "Components/EntityLibs/Operatable.h"
#include "Components/Zuld/AnimationStream.h"
#include "Components/Zuld/Zuld.h"
#include "FrontEnd/FrontEndGUI.h"
#include "FrontEnd/GameInfo.h"
#include "FrontEnd/MemoryCard.h"
#include "FrontEnd/SaveData.h"
#include "Vorn/VariableManager.h"
#include "Vorn/Vorn.h"
#include "Vorn/VornInternal.h"
#include "core/DbgPrint.h"
#include "core/FileSystem.h"
#include "core/HandleHeap.h"
#include "core/HostPoolScale.h"
#include "core/InSys.h"
#include "core/LevelList.h"
#include "core/Main.h"
#include "core/ProfileAndTiming.h"
#include "core/Ps2AlignedAllocator.h"
#include "core/TrcCheckers.h"
#include "core/WadFileManager.h"
#include "GameEntities/HEADERS/Cutscene.h"
#include "platform/ee/kernel.h"
#include "platform/ee/mc.h"
#include "game/ai/AIFactories.h"
#include "game/flow/Game.h"
#include "game/player/VEXAVoiceRecognition.h"
#include "platform/host/Microphone.h"
#include "hud/UniCode.h"
#include "platform/ee/sif.h"
#include "platform/iop/mcserv.h"
#include "platform/host/Console.h"
#include "platform/host/Frame.h"
#include "platform/host/Settings.h"
#include "platform/iop/mcserv.h"
#include "world/World.h"

int g_StartupMethod = 1;
bool g_NeedSingleFileAccess = false;
char level_name[512] = "";
Vorn::IVorn* theVorn = nullptr;
IPreviewSupport* previewSupt = nullptr;
CHeap* stratAllocator = nullptr;
CHeap* effectsAllocator = nullptr;
bool g_bNextSubSection = false;
bool g_bResetToFirstSubSection = false;
bool g_bAllowPadVibration = true;

// ---- start-up heaps ------------------------------------------------------------------

void ConstructMainLoopUnit() {
    if (stratAllocator) return;
    effectsAllocator = new CHeap(131072 * kHostPoolScale);
    stratAllocator = new CHeap(1048576 * kHostPoolScale);
}

HeapStats GetStratHeapStats() {
    HeapStats stats{0, 0, 0};
    if (stratAllocator) stratAllocator->GetStats(stats.free, stats.used, stats.largest);
    return stats;
}

// ---- the console main loop -------------------------------------------------------------

void Ps2MainLoop::Initialise() {
    scePrintf("Ps2MainLoop -> Initialise()\n");
    TavrenMemMgt::normalRamPool =
        new TavrenMemMgt::Normal_Mem_Pool(&ps2Allocator, &internalSmallObjAlloc, 4195072 * kHostPoolScale);
    scePrintf("Initialised collision heap\n");
}

Vorn::IFileManager* Ps2MainLoop::GetFileManager(bool) {
    return &wadFileMan;
}

Vorn::PlatformInitBlock& Ps2MainLoop::PlatformBlock() {
    static Vorn::PlatformInitBlock block;
    return block;
}

void Ps2MainLoop::AlterVornParameters(Vorn::VornInitBlock& block) {
    Vorn::PlatformInitBlock& platformBlock = PlatformBlock();
    platformBlock.dynamicMemorySize = 917504;
    platformBlock.gameDataSize = 12877824;
    platformBlock.gameDataBlockSize = 16384;
    platformBlock.drawLaterBytes = 16384;
    platformBlock.titleName = "Brondels";
    if (runningFromCD) {
        platformBlock.useCD = true;
        platformBlock.bigFile = true;
        platformBlock.useDVD = gMediaTypeDVD;
    }
    sceSifInitRpc(0);
    if (platform::WriteDevelopmentConsole("Running on a Test Station\n")) platformBlock.diskBoot = false;
    block.immediateTriangleBufferSize = 135168;
    block.platformBlock = &platformBlock;
}

// ---- start-up ------------------------------------------------------------------------

void VornInitialisation(bool, MainLoop* mainLoop) {
    Vorn::VornInitBlock block;
    block.fileManager = mainLoop->GetFileManager(g_NeedSingleFileAccess);
    block.collisionManager = &theVornCollisionManager;
    mainLoop->AlterVornParameters(block);
    theVorn = Vorn::InitialiseVorn(block);
    if (theVorn && theVorn->GetDependencyManager())
        theVorn->GetDependencyManager()->AddDependencyHandler(&theAudioDependencyHandler);
}

void InitGenericOneTime(MainLoop* mainLoop) {
    VornInitialisation(g_StartupMethod == 0, mainLoop);
    pUniCode = new UniCode;
    pGameInfo = new GameInfo;
    EntityMemory::SetAllocator(stratAllocator);
    InitialiseBrondelsWorld();
    theWorld->effectsAllocator = effectsAllocator;
    VEXAVoiceRecognition* voice = new VEXAVoiceRecognition;
    voice->Initialize("VEXA", pGameInfo->VoiceLanguage);
    // Until the voice screen and the game start set it from the profile, a
    // microphone (BRONDELS_MIC) turns player 0's voice control on.
    if (platform::MicrophoneAttached()) pGameInfo->VoiceControlEnabled[0] = 1;
    CommandLineSecondPass();
}

void MainLoop::Go(const char* commandLine) {
    scePrintf("MainLoop::Go()...\n");
    if (InitCommandLine(commandLine, this)) {
        scePrintf("failed to Init Command line\n");
        std::fputs(CommandLineUsage(), stderr);
        delete command_line_parser;
        command_line_parser = nullptr;
        return;
    }
    Initialise();
    InitGenericOneTime(this);
    PostVornInitialise();
    FrontEnd = new FrontEndGUI;
    InitialLevelStartup();

    FrameLoop loop;
    loop.Begin();
    for (;;) {
        loop.RunFrame(*this);
        platform::FrameHook();
    }
}

// ---- levels --------------------------------------------------------------------------

namespace {

void ChooseLevelByDebugSelect() {
    RunLevelSelectScreen(theWorld, level_name, sizeof level_name, 255, nullptr);
}

// Preview start-up loads through the preview module.
void LoadChosenLevel() {
    if (g_StartupMethod == 0)
        LoadLevelForPreview();
    else
        LoadLevelForGame();
    theWorld->frameCounter = 0;
}

// A preview named by "geofile" and "entfile": the level name is the geometry
// file's base name (for the loading notice); false when either is empty.
bool PreviewNamedByVariables() {
    const char* geo = theWorld->GetVariable("geofile")->GetValue();
    const char* ent = theWorld->GetVariable("entfile")->GetValue();
    if (!*geo || !*ent) return false;
    const char* dot = std::strrchr(geo, '.');
    int length = dot ? static_cast<int>(dot - geo) : static_cast<int>(std::strlen(geo));
    std::snprintf(level_name, sizeof level_name, "%.*s", length, geo);
    return true;
}

// True when the card's folder holds a profile's record file. A development
// boot reads a card only then: the card library's reads wait for vertical
// blanks, which would otherwise shift the frames of every development boot.
bool CardHoldsAProfileFile(int card) {
    for (int n = 0; n < 8; ++n) {
        const std::string file = platform::iop::mc::CardFolder(card) + "/" + (Memory_Card::MEMORY_CARD_DIR_NAME[n] + 1) +
                                 "/" + Memory_Card::MEMORY_CARD_NAME[n];
        std::error_code ec;
        if (std::filesystem::is_regular_file(file, ec)) return true;
    }
    return false;
}

// A development boot of a single-player level plays with profile 1 of card
// 1A when the card holds one (its loadout: weapons and grenade kind), so a
// run can choose its grenades by the card it is given. Without that
// profile's file no card request is made, so the boot's frames stay as they
// were; with it the reads take their blanks before the level starts.
void LoadDevelopmentBootProfile() {
    if (!pGameInfo || pGameInfo->GameType != 0) return;
    if (!CardHoldsAProfileFile(0)) return;
    if (sceMcInit() != 0) {
        platform::ConsoleError("brondels: card 1A holds a profile, but the memory-card module is not running\n");
        return;
    }
    static Save_Data read[8];
    for (Save_Data& r : read) std::memset(r.Bytes(), 0, Save_Data::kSize);
    pGameInfo->MemoryCard.LoadProfile(read, 0);
    if (!read[0].U8(SaveOffset::InUse)) {
        platform::ConsoleError("brondels: profile 1 of card 1A could not be read: the reset profile plays\n");
        return;
    }
    std::memcpy(pGameInfo->Profile[0].Bytes(), read[0].Bytes(), Save_Data::kSize);
    pGameInfo->ActiveProfileSlot[0] = 0;
    pGameInfo->ActiveProfile[0] = &pGameInfo->Profile[0];
    if (platform::TraceOn("world"))
        scePrintf("world: development boot: profile 1 \"%s\" of card 1A, grenades of kind %d\n",
                  read[0].Name().c_str(), read[0].U8(SaveOffset::Equipment + 2));
}

void DeleteFrontEnd() {
    if (!FrontEnd) return;
    FrontEnd->Initialise(false);
    FrontEnd->Exit();
    delete FrontEnd;
    FrontEnd = nullptr;
}

void StratLeakReport() {
    // The leak listing is engine debug output, printed like the heap's own listing.
    scePrintf("Allocations left in strat pool (including static allocations; if there are\nmore than two entries "
              "below, then we've leaked\n");
    if (stratAllocator) stratAllocator->DumpAllocations();
}

// Leaves the running level: the game object, the level text, the world's level.
void LeaveLevel() {
    delete Game::Instance();
    if (pUniCode) pUniCode->CleanUp();
    theWorld->WorldLevelQuit();
    LeakDetect::Stop();
    StratLeakReport();
}

// A level whose map archive the development folder lacks would load as an
// empty world with its loading notice up for ever. Named on the command line
// it ends the program with the levels there are; reached later inside the
// game it loads as the game always did, with one line saying why it is empty.
void ReportMissingLevel(bool namedOnCommandLine) {
    if (LevelOnHost(level_name)) return;
    if (namedOnCommandLine) {
        std::fflush(stdout);
        platform::ConsoleError("brondels: level \"%.64s\" is not in the development folder, which holds the levels %s\n",
                               level_name, LevelsOnHost().c_str());
        std::exit(1);
    }
    platform::ConsoleError("brondels: level \"%.64s\" is not in the development folder: it loads without map data\n",
                           level_name);
}

void LevelNameFromGameInfo() {
    Game::LevelFileNameFromGameInfo(level_name, sizeof level_name);
}

// The level the front end chose. Every mission can be chosen once the cheat
// is entered, but the disc may lack a mission's level: such a choice loads
// nothing, a message names the level and the front end comes back on the
// mission selection, until a level the disc holds is chosen.
void LevelNameFromFrontEnd() {
    LevelNameFromGameInfo();
    while (!LevelAvailable(level_name) && pGameInfo) {
        platform::ConsoleError("brondels: level \"%.64s\" is not on the disc: back to the mission selection\n",
                               level_name);
        pGameInfo->ReturnState = 4;
        delete FrontEnd;
        FrontEnd = new FrontEndGUI;
        FrontEnd->Update();
        LevelNameFromGameInfo();
    }
}

// The renderer's input manager, or null while the engine has none.
Vorn::IInputManager* InputManager() {
    return theVorn ? theVorn->GetInputManager() : nullptr;
}

// Updates the input library once; skipped while there is no input manager.
void UpdateInputManager() {
    if (Vorn::IInputManager* input = InputManager()) static_cast<InSys::Manager*>(input)->Update();
}

} // namespace

void SetGameTypeByLevelName() {
    if (IsSinglePlayerLevel(level_name)) {
        pGameInfo->GameType = 0;
        return;
    }
    if (IsCoopLevel(level_name)) {
        pGameInfo->GameType = 1;
        pGameInfo->HighestPlayerIndex = 1;
    } else {
        GameSelection();
        pGameInfo->HighestPlayerIndex = static_cast<std::uint8_t>(PlayerNumberSelection() - 1);
    }
    if (Vorn::IVariableManager* variables = theVorn ? theVorn->GetVariableManager() : nullptr)
        variables->SetVariable("DebugControlsEnabled", 0);
}

void MatchOptionsFromCard() {
    // A development boot of a match has no profile screens: player 0's
    // match options (limits, targets, handicaps) come from the first profile
    // in use on card 1A when there is one, else they keep their defaults.
    if (!pGameInfo || pGameInfo->GameType < 2 || !pGameInfo->ActiveProfile[0]) return;
    // Each player is named as the profile windows name a new profile
    // ("PLAYER1" ...): the match's tables and lines tell the players apart.
    for (int p = 0; p <= pGameInfo->HighestPlayerIndex && p < 4; ++p) {
        Save_Data* profile = pGameInfo->ActiveProfile[p];
        if (!profile || profile->Name() != "PLAYER") continue;
        char name[SaveOffset::NameBytes];
        std::snprintf(name, sizeof name, "PLAYER%d", p + 1);
        profile->SetName(name);
    }
    // Only a card holding a profile is read: the reads wait for vertical
    // blanks, which would otherwise shift every development match's frames.
    if (!CardHoldsAProfileFile(0)) return;
    static Save_Data onCard[8];
    for (Save_Data& p : onCard) std::memset(p.Bytes(), 0, Save_Data::kSize);
    Memory_Card card;
    card.CheckWhichCardsArePluggedIn(); // the card library's first use binds it
    card.LoadProfile(onCard, 0);
    for (int n = 0; n < 8; ++n) {
        const Save_Data& p = onCard[n];
        if (p.U8(SaveOffset::InUse) != 1 || p.U32(SaveOffset::Checksum) != p.CalcCheckSum()) continue;
        std::memcpy(pGameInfo->ActiveProfile[0]->Bytes(), p.Bytes(), Save_Data::kSize);
        if (platform::TraceOn("flow"))
            scePrintf("flow: development boot: player 0's match options from card 1A, profile %d \"%s\"\n", n + 1,
                      p.Name().c_str());
        return;
    }
}

void InitialLevelStartup() {
    switch (g_StartupMethod) {
    case 1:
        if (UseOldFrontend()) {
            DeleteFrontEnd();
            ChooseLevelByDebugSelect();
            SetGameTypeByLevelName();
            g_StartupMethod = 2;
        } else {
            if (FrontEnd) FrontEnd->Update();
            if (UseAnyLevel())
                ChooseLevelByDebugSelect();
            else
                LevelNameFromFrontEnd();
        }
        break;
    case 0:
        if (!PreviewNamedByVariables()) ChooseLevelByDebugSelect();
        [[fallthrough]];
    default: {
        if (g_StartupMethod == 2) ReportMissingLevel(true);
        DeleteFrontEnd();
        char text[600];
        std::snprintf(text, sizeof text, "Loading Level %s\n", level_name);
        LevelSelectedText(text);
        SetGameTypeByLevelName();
        if (g_StartupMethod == 2) LoadDevelopmentBootProfile();
        MatchOptionsFromCard();
        break;
    }
    }
    LoadChosenLevel();
}

void LoadLevelForGame() {
    ReportMissingLevel(false);
    if (pUniCode && pGameInfo) pUniCode->LoadinLevelSpecificText(pGameInfo->Language, level_name, true);
    theWorld->WorldLevelStart(level_name, GetNumAIFactories, GetAIFactory);
    Game::CreateFromGameInfo();
    HeapStats stats = GetStratHeapStats();
    scePrintf("###########################################\n");
    scePrintf("Strat memory usage post-load: %d bytes used, %d free (largest block %d)\n", stats.used, stats.free,
              stats.largest);
    scePrintf("###########################################\n");
}

void HandleFrontendRequest() {
    LeaveLevel();
    if (g_StartupMethod != 1) {
        ChooseLevelByDebugSelect();
        SetGameTypeByLevelName();
    } else {
        delete FrontEnd;
        FrontEnd = new FrontEndGUI;
        FrontEnd->Update();
        if (UseAnyLevel())
            ChooseLevelByDebugSelect();
        else
            LevelNameFromFrontEnd();
    }
    LoadChosenLevel();
}

bool AdvanceSubSectionName(char* name, unsigned int size) {
    const char* dash = std::strchr(name, '-');
    if (!dash || dash == name) return false;
    for (const char* p = name; p < dash; ++p)
        if (*p < '0' || *p > '9') return false;
    const char* p = dash + 1;
    if (*p < '0' || *p > '9') return false;
    unsigned subSection = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (subSection > 100000) return false;
        subSection = subSection * 10 + static_cast<unsigned>(*p - '0');
    }
    char next[512];
    int n = std::snprintf(next, sizeof next, "%.*s%02u%s", static_cast<int>(dash + 1 - name), name, subSection + 1, p);
    if (n < 0 || static_cast<unsigned>(n) >= size || static_cast<unsigned>(n) >= sizeof next) return false;
    std::memcpy(name, next, static_cast<std::size_t>(n) + 1);
    return true;
}

void HandleSubSectionRequest(bool toFirst) {
    g_bAllowPadVibration = false;
    theWorld->GetShakeManager()->Run(0.0f);
    UpdateInputManager();
    pGameInfo->RestartType = toFirst ? 0 : 2;
    Save_Data& profile = *pGameInfo->ActiveProfile[0];
    if (Game* game = Game::Instance()) game->CollectRestartInfo(&profile.Restart[1]);
    profile.Restart[1].SetRestartPoint(1);
    profile.Restart[0].SetRestartPoint(-1);
    theWorld->GetRestartManager()->SetCurrentRestartPoint(-1);
    LeaveLevel();
    if (g_StartupMethod != 1 || UseAnyLevel()) {
        // A level named on the command line (or picked from the level list)
        // has no mission record to go back to: both requests advance the
        // name's sub-section.
        if (!AdvanceSubSectionName(level_name, sizeof level_name))
            DbgPrint("WARNING: Brondels/MainLoop: level name '%s' has no sub-section to advance\n", level_name);
    } else {
        // The profile counts the sub-section up on both requests; with the
        // restart type of a back-to-first request (0) the name is the
        // mission's first sub-section, which is stored into the profile.
        profile.SetU8(SaveOffset::SubSection, static_cast<std::uint8_t>(profile.U8(SaveOffset::SubSection) + 1));
        LevelNameFromGameInfo();
    }
    LoadLevelForGame();
    theWorld->frameCounter = 0;
}

void RenderFpsCounter(float) {}

// ---- the frame loop -------------------------------------------------------------------

void FrameLoop::Begin() {
    lastTime = EntityTime();
    Vorn::IVariableManager* variables = theVorn ? theVorn->GetVariableManager() : nullptr;
    theWorld->debugControlsEnabled = variables && variables->GetVariable("DebugControlsEnabled", 0) != 0;
    if (theWorld->debugControlsEnabled && platform::TraceOn("world"))
        scePrintf("world: debug controls enabled (DebugControlsEnabled)\n");
    forceRun = true;
}

namespace {
void ResetLevel(bool reactivateInfoNodes) {
    delete Game::Instance();
    theWorld->WorldLevelReset(reactivateInfoNodes);
    Game::CreateFromGameInfo();
}

// A name that is no stream of the level's extras archive stops the program
// at the level's first frame with a message, as a setting that does not
// parse does: the run would otherwise go on without the cutscene, silently.
bool CutsceneStreamInLevel(const std::string& name, std::string& archive) {
    const char* level = theWorld->GetLevelName();
    archive = std::string(level ? level : "") + ".ent.extras.lst";
    Vorn::IFileManager* files = Vorn::theVornEngine ? Vorn::theVornEngine->GetFileManager() : nullptr;
    if (!files || !level) return true; // nothing to look in: the cutscene entity says what happens
    files->OpenWAD(archive.c_str(), Vorn::kResourceFile, Vorn::kOpenWadNoPackage);
    ZULD::ZULDFile* file = ZULD::ZULDFile::OpenFile(name.c_str());
    if (!file) return false;
    bool stream = false;
    {
        ZULD::AnimationStream header(file);
        stream = header.IsValid();
    }
    ZULD::ZULDFile::CloseFile(file);
    return stream;
}

// The cutscene test hook (development boots only): at its frame of the
// level it spawns an OperatableCutscene named by the setting at the
// identity and activates it, so the stream starts through the cutscene
// entity (which opens the level's extras archive that holds the streams).
// It starts once a run, in the level the boot loaded.
void CutsceneHook(const platform::Settings& settings) {
    static bool started = false;
    if (started || settings.cutsceneName.empty() || use_cd) return;
    static bool checked = false;
    if (!checked) {
        checked = true;
        std::string archive;
        if (!CutsceneStreamInLevel(settings.cutsceneName, archive)) {
            std::fflush(stdout);
            platform::ConsoleError("BRONDELS_CUTSCENE=%s: no cutscene stream of that name in level %s's extras "
                                   "archive \"%s\"\n",
                                   settings.cutsceneName.c_str(), theWorld->GetLevelName(), archive.c_str());
            std::exit(1);
        }
    }
    const long long frame = settings.cutsceneFrame >= 1 ? settings.cutsceneFrame : 1;
    if (theWorld->frameCounter != frame) return;
    started = true;
    const int cls = theWorld->ClassIDFromName("OperatableCutscene");
    SpawnData block;
    block.type = SPAWN_NO_PLACEMENT;
    const int id = cls < 0 ? -1 : theWorld->WORLDSpawnEntity(cls, -1, &block);
    auto* cutscene = dynamic_cast<ENTITYVEXACutscene*>(theWorld->GetEntityFromWorld(id));
    if (!cutscene) return;
    cutscene->SetCutsceneName(settings.cutsceneName.c_str());
    theWorld->WORLDSendMessage(-1, MSG_ACTIVATE, id, MathLib::Vec3f{0.0f, 0.0f, 0.0f}, -1, nullptr);
}

bool ConsoleRequirementsMet() {
    std::vector<ITrcChecker*>& checkers = AllChecker::List();
    for (ITrcChecker* checker : checkers) checker->Run();
    for (ITrcChecker* checker : checkers)
        if (!checker->IsOk()) return false;
    return true;
}
} // namespace

void FrameLoop::RunFrame(MainLoop& mainLoop) {
    if (IMotionBlurManager* blur = IMotionBlurManager::GetInstance()) blur->Run();

    EntityTime now = EntityTime::GetCurrent();
    if (now == lastTime) {
        dt = kZeroDeltaStep;
        DbgPrint("WARNING: Brondels/MainLoop: Zero time delta, weirdness may follow.");
    } else {
        dt = (now - lastTime).ToSeconds();
    }
    lastTime = now;
    ++theWorld->frameCounter;
    if (!(dt > 0.0f)) dt = 0.0f;

    mainLoop.Poll();
    if (previewSupt) previewSupt->Poll(dt);
    UpdateInputManager();
    RenderFpsCounter(dt);

    // A "clamp" that reads as no number (clamp=nan) is ignored: its step
    // would pass both limits below and reach every entity.
    float clamp = theWorld->GetVariable("clamp")->GetValueFloat();
    if (clamp != 0.0f && !std::isnan(clamp)) dt = 1.0f / std::fabs(clamp);
    if (dt > kMaxStep) dt = kMaxStep;
    if (dt < 0.0f) dt = 0.0f;

    // The restart test hook: the request is raised once, at its frame.
    const platform::Settings& settings = platform::GetSettings();
    if (settings.restartFrame >= 0 && platform::FrameCount() == static_cast<std::uint64_t>(settings.restartFrame))
        theWorld->flags |= settings.restartKeep ? WORLD_FLAG_RESTART_KEEP_MAP_STATE : WORLD_FLAG_RESTART_LEVEL;
    CutsceneHook(settings);

    // Level requests: the first that applies is served and ends the iteration.
    if (theWorld->flags & WORLD_FLAG_RESTART_LEVEL) {
        forceRun = true;
        ResetLevel(true);
        return;
    }
    if (theWorld->flags & WORLD_FLAG_RESTART_KEEP_MAP_STATE) {
        forceRun = true;
        ResetLevel(false);
        return;
    }
    if (theWorld->flags & WORLD_FLAG_RETURN_TO_FRONTEND) {
        HandleFrontendRequest();
        forceRun = true;
        return;
    }
    if (g_bNextSubSection && pGameInfo->GameType == 0) {
        g_bNextSubSection = false;
        HandleSubSectionRequest(false);
        forceRun = true;
        return;
    }
    if (g_bResetToFirstSubSection && pGameInfo->GameType == 0) {
        g_bResetToFirstSubSection = false;
        HandleSubSectionRequest(true);
        forceRun = true;
        return;
    }

    if (Vorn::IInputManager* input = InputManager()) {
        if (!pGameInfo->PlayerSlotsLocked) {
            ScanJoypads(input);
            ScanJoypads(input);
            pGameInfo->PlayerSlotsLocked = 1;
        }
        ScanJoypads(input);
    }
    if (IGameInput* gameInput = IGameInput::Instance()) gameInput->Run();

    if (ConsoleRequirementsMet() || forceRun) {
        forceRun = false;
        theWorld->Run(dt);
        if (Game* game = Game::Instance()) game->Run(dt);
    } else {
        theWorld->SoundUpdate();
        // Before the first level start the world has no fade manager.
        if (IFadeManager* fades = theWorld->GetFadeManager()) fades->Process(dt);
        g_bAllowPadVibration = false;
    }
    theWorld->WorldDebugLog();
    theWorld->Render(false);
}
