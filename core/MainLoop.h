// The main loop: the start-up of every service in a fixed order, the first
// level, and the endless frame loop with its level requests.
#pragma once

#include "Components/EntityLibs/EntityMemory.h"
#include "core/CommandLine.h"
#include "core/Heap.h"
#include "core/IAllocator.h"
#include "core/Preview.h"

namespace Vorn {
class IFileManager;
class IVorn;
struct VornInitBlock;
struct PlatformInitBlock;
} // namespace Vorn

class MainLoop {
public:
    virtual ~MainLoop() {}
    virtual void Initialise() {}
    virtual void PostVornInitialise() {}
    virtual int GetNumCommandHandlers() const { return 0; }
    virtual CommandLineParser::Option* GetHandler(int) { return nullptr; }
    virtual Vorn::IFileManager* GetFileManager(bool singleFileAccess) = 0;
    virtual void AlterVornParameters(Vorn::VornInitBlock&) {}
    virtual void Poll() {}

    // Start-up, then the endless frame loop. Returns only when the command
    // line does not parse.
    void Go(const char* commandLine);
};

class Ps2MainLoop : public MainLoop {
public:
    // Builds the collision heap.
    void Initialise() override;
    Vorn::IFileManager* GetFileManager(bool singleFileAccess) override;
    // Fills the platform block and opens the link to the I/O processor.
    void AlterVornParameters(Vorn::VornInitBlock& block) override;

    // The platform block kept for the whole run.
    static Vorn::PlatformInitBlock& PlatformBlock();
};

// One iteration of the frame loop at a time, so that tests can drive it.
class FrameLoop {
public:
    static constexpr float kZeroDeltaStep = 1.0f / 30.0f;
    static constexpr float kMaxStep = 0.05f;

    // State before the first iteration: last time zero, debug controls read,
    // force-run set.
    void Begin();
    void RunFrame(MainLoop& mainLoop);

    // The step of the last iteration, after the "clamp" variable and the cap.
    float GetStep() const { return dt; }
    bool GetForceRun() const { return forceRun; }

private:
    EntityTime lastTime;
    float dt = 0.0f;
    bool forceRun = true;
};

// ---- start-up and level transitions ------------------------------------------------
void InitGenericOneTime(MainLoop* mainLoop);
void VornInitialisation(bool preview, MainLoop* mainLoop);
void InitialLevelStartup();
void LoadLevelForGame();
void SetGameTypeByLevelName();
// A development boot of a match: player 0's profile from the first profile
// in use on card 1A, when the card holds one.
void MatchOptionsFromCard();
void HandleFrontendRequest();
void HandleSubSectionRequest(bool toFirst);
void RenderFpsCounter(float dt);
// Advances the sub-section of a level name "M-SS" by one ("2-09" -> "2-10").
// False, and the name unchanged, when it does not read as such a name.
bool AdvanceSubSectionName(char* name, unsigned int size);

// The entity (strat) and effects heaps, created by the main-loop unit.
void ConstructMainLoopUnit();
// Strat heap statistics: bytes used, bytes free, largest free block.
struct HeapStats {
    int used;
    int free;
    int largest;
};
HeapStats GetStratHeapStats();

// ---- program-wide state ------------------------------------------------------------
extern int g_StartupMethod; // 0 preview, 1 front end, 2 level named on the command line
extern bool g_NeedSingleFileAccess;
extern char level_name[512];
extern Vorn::IVorn* theVorn;
extern IPreviewSupport* previewSupt;
extern CHeap* stratAllocator;
extern CHeap* effectsAllocator;
extern bool g_bNextSubSection;
extern bool g_bResetToFirstSubSection;
extern bool g_bAllowPadVibration;
