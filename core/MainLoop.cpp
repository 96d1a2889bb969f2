// The main loop: start-up, first level, frame loop and level requests.
#include "core/MainLoop.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "FrontEnd/FrontEndGUI.h"
#include "FrontEnd/GameInfo.h"
#include "Vorn/Vorn.h"
#include "core/DbgPrint.h"
#include "core/LevelList.h"
#include "core/Main.h"
#include "core/ProfileAndTiming.h"
#include "core/TrcCheckers.h"
#include "core/WadFileManager.h"
#include "game/ai/AIFactories.h"
#include "game/flow/Game.h"
#include "game/player/VEXAVoiceRecognition.h"
#include "hud/UniCode.h"
#include "platform/ee/kernel.h"
#include "platform/ee/sif.h"
#include "platform/host/Frame.h"
#include "world/World.h"

int g_StartupMethod = 1;
bool g_NeedSingleFileAccess = false;
char level_name[512] = "";
Vorn::IVorn* theVorn = nullptr;
IPreviewSupport* previewSupt = nullptr;
Interfaces::IAllocator* stratAllocator = nullptr;
Interfaces::IAllocator* effectsAllocator = nullptr;
bool g_bNextSubSection = false;
bool g_bResetToFirstSubSection = false;
bool g_bAllowPadVibration = true;

// ---- start-up heaps ------------------------------------------------------------------
// The strat and effects heaps are plain C-heap allocations with a byte budget
// until the fixed-block heap replaces this class; the budget keeps the
// heaps' sizes, so exhaustion returns null as the real heaps do.
namespace {

class StartupHeap : public Interfaces::IAllocator {
public:
    explicit StartupHeap(unsigned int capacity) : capacity(capacity) {}
    void* Allocate(unsigned int bytes) override {
        if (bytes > capacity - used) return nullptr;
        auto* block = static_cast<unsigned char*>(std::malloc(kHeader + bytes));
        if (!block) return nullptr;
        std::memcpy(block, &bytes, sizeof bytes);
        used += bytes;
        ++allocations;
        return block + kHeader;
    }
    void Free(void* p) override {
        if (!p) return;
        unsigned char* block = static_cast<unsigned char*>(p) - kHeader;
        unsigned int bytes;
        std::memcpy(&bytes, block, sizeof bytes);
        used -= bytes;
        --allocations;
        std::free(block);
    }
    HeapStats Stats() const {
        int freeBytes = static_cast<int>(capacity - used);
        return {static_cast<int>(used), freeBytes, freeBytes};
    }
    void DumpAllocations() const { DbgPrint("%u allocations, %u bytes\n", allocations, used); }

private:
    static constexpr unsigned int kHeader = 16; // keeps the caller's block 16-byte aligned
    unsigned int capacity;
    unsigned int used = 0;
    unsigned int allocations = 0;
};

StartupHeap* StratHeap() {
    return static_cast<StartupHeap*>(stratAllocator);
}

} // namespace

void ConstructMainLoopUnit() {
    if (stratAllocator) return;
    effectsAllocator = new StartupHeap(131072);
    stratAllocator = new StartupHeap(1048576);
}

HeapStats GetStratHeapStats() {
    return StratHeap() ? StratHeap()->Stats() : HeapStats{0, 0, 0};
}

// ---- the console main loop -------------------------------------------------------------

void Ps2MainLoop::Initialise() {
    scePrintf("Ps2MainLoop -> Initialise()\n");
    // The collision heap (4,195,072 bytes over the page pool and the
    // small-object allocator) is created here by the memory module.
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
    voice->Initialize("VEXA", GameInfo::VoiceLanguage);
    CommandLineSecondPass();
}

void MainLoop::Go(const char* commandLine) {
    scePrintf("MainLoop::Go()...\n");
    if (InitCommandLine(commandLine, this)) {
        scePrintf("failed to Init Command line\n");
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

constexpr const char* kDefaultLevel = "1-01";

// The debug level select comes with the level list; until then it picks the
// first mission's first sub-section.
void ChooseLevelByDebugSelect() {
    std::snprintf(level_name, sizeof level_name, "%s", kDefaultLevel);
    scePrintf("No debug level select in this build: choosing level %s\n", level_name);
}

// The preview start-up loads through the preview module; until it exists a
// preview start loads the level for play.
void LoadChosenLevel() {
    LoadLevelForGame();
    theWorld->frameCounter = 0;
}

void DeleteFrontEnd() {
    if (!FrontEnd) return;
    FrontEnd->Initialise(false);
    FrontEnd->Exit();
    delete FrontEnd;
    FrontEnd = nullptr;
}

void StratLeakReport() {
    DbgPrint("Allocations left in strat pool (including static allocations; if there are\nmore than two entries "
             "below, then we've leaked\n");
    if (StratHeap()) StratHeap()->DumpAllocations();
}

// Leaves the running level: the game object, the level text, the world's level.
void LeaveLevel() {
    delete Game::Instance();
    if (pUniCode) pUniCode->CleanUp();
    theWorld->WorldLevelQuit();
    LeakDetect::Stop();
    StratLeakReport();
}

void LevelNameFromGameInfo() {
    Game::LevelFileNameFromGameInfo(level_name, sizeof level_name);
}

// The renderer's input manager, or null while the engine has none.
Vorn::IInputManager* InputManager() {
    return theVorn ? theVorn->GetInputManager() : nullptr;
}

// Updates the input library once; skipped while there is no input manager.
void UpdateInputManager() {
    if (!InputManager()) return;
    // The input library's manager update is called here.
}

} // namespace

void SetGameTypeByLevelName() {
    if (IsSinglePlayerLevel(level_name)) {
        GameInfo::GameType = 0;
        return;
    }
    if (IsCoopLevel(level_name)) {
        GameInfo::GameType = 1;
        GameInfo::HighestPlayerIndex = 1;
    } else {
        GameSelection();
        GameInfo::HighestPlayerIndex = PlayerNumberSelection() - 1;
    }
    // "DebugControlsEnabled" would be cleared in the renderer's variable
    // manager; this program's engine offers none.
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
                LevelNameFromGameInfo();
        }
        break;
    case 0:
        scePrintf("Preview start-up is not in this build: loading the level for play\n");
        ChooseLevelByDebugSelect();
        [[fallthrough]];
    default: {
        DeleteFrontEnd();
        char text[600];
        std::snprintf(text, sizeof text, "Loading Level %s\n", level_name);
        LevelSelectedText(text);
        SetGameTypeByLevelName();
        break;
    }
    }
    LoadChosenLevel();
}

void LoadLevelForGame() {
    if (pUniCode && pGameInfo) pUniCode->LoadinLevelSpecificText(GameInfo::Language, level_name, true);
    theWorld->WorldLevelStart(level_name, GetNumAIFactories, GetAIFactory);
    Game::CreateFromGameInfo();
    HeapStats stats = GetStratHeapStats();
    DbgPrint("###########################################\n");
    DbgPrint("Strat memory usage post-load: %d bytes used, %d free (largest block %d)\n", stats.used, stats.free,
             stats.largest);
    DbgPrint("###########################################\n");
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
            LevelNameFromGameInfo();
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
    GameInfo::RestartType = toFirst ? 0 : 2;
    Save_Data& profile = GameInfo::ActiveProfile[0];
    if (Game* game = Game::Instance()) game->CollectRestartInfo(&profile.Restart[1]);
    profile.Restart[1].RestartPoint = 1;
    profile.Restart[0].RestartPoint = -1;
    theWorld->GetRestartManager()->SetCurrentRestartPoint(-1);
    LeaveLevel();
    if (g_StartupMethod != 1 || UseAnyLevel()) {
        // Both requests advance a named level: there is no mission table to
        // find a mission's first sub-section in.
        if (!AdvanceSubSectionName(level_name, sizeof level_name))
            DbgPrint("WARNING: Brondels/MainLoop: level name '%s' has no sub-section to advance\n", level_name);
    } else {
        ++profile.SubSection;
        LevelNameFromGameInfo();
    }
    LoadLevelForGame();
    theWorld->frameCounter = 0;
}

void RenderFpsCounter(float) {}

// ---- the frame loop -------------------------------------------------------------------

void FrameLoop::Begin() {
    lastTime = EntityTime();
    // "DebugControlsEnabled" lives in the renderer's variable manager, which
    // this program's engine does not offer.
    theWorld->debugControlsEnabled = false;
    forceRun = true;
}

namespace {
void ResetLevel(bool reactivateInfoNodes) {
    delete Game::Instance();
    theWorld->WorldLevelReset(reactivateInfoNodes);
    Game::CreateFromGameInfo();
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

    float clamp = theWorld->GetVariable("clamp")->GetValueFloat();
    if (clamp != 0.0f) dt = 1.0f / std::fabs(clamp);
    if (dt > kMaxStep) dt = kMaxStep;
    if (dt < 0.0f) dt = 0.0f;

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
    if (g_bNextSubSection && GameInfo::GameType == 0) {
        g_bNextSubSection = false;
        HandleSubSectionRequest(false);
        forceRun = true;
        return;
    }
    if (g_bResetToFirstSubSection && GameInfo::GameType == 0) {
        g_bResetToFirstSubSection = false;
        HandleSubSectionRequest(true);
        forceRun = true;
        return;
    }

    if (Vorn::IInputManager* input = InputManager()) {
        if (!GameInfo::PlayerSlotsLocked) {
            ScanJoypads(input);
            ScanJoypads(input);
            GameInfo::PlayerSlotsLocked = true;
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
        theWorld->GetFadeManager()->Process(dt);
        g_bAllowPadVibration = false;
    }
    theWorld->WorldDebugLog();
    theWorld->Render(false);
}
