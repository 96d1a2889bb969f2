// Program entry of BRONDELS: static objects, the boot kind, the command line.
#include "core/Main.h"

#include "Components/Zuld/Zuld.h"

#include <cstdio>
#include <cstring>
#include <malloc.h>

#include "audio/Common/SndPool.h"
#include "audio/KAV.h"
#include "core/MString.h"
#include "core/MainLoop.h"
#include "core/Ps2AlignedAllocator.h"
#include "core/SmallAlloc.h"
#include "effects/EffectsUtil.h"
#include "platform/ee/kernel.h"
#include "platform/host/GameWarnings.h"

bool runningFromCD = true;
bool gMediaTypeDVD = true;
char* MovieParameter = nullptr;

// Takes no memory until its first page request, after the page pool is built.
constinit TavrenMemMgt::PageSmallAlloc internalSmallObjAlloc(&ps2Allocator, 4);

namespace {

constexpr unsigned kWhite = 0xffffff;
constexpr unsigned kBlue = 0x0000ff;
constexpr std::size_t kCommandLineSize = 512;

// The entry unit, built last: the page pool, the small-object allocator over
// it, then the pooled strings over both.
void ConstructEntryUnit() {
    ps2Allocator.Initialise();
    smallObjAlloc = &internalSmallObjAlloc;
    MString::MStrHddr::gMStrdata.Build(&ps2Allocator, &internalSmallObjAlloc);
}

void PrintHeapStatistics() {
    struct mallinfo2 info = mallinfo2();
    scePrintf("  C heap: %zu bytes from the system, %zu in use, %zu free\n", info.arena, info.uordblks, info.fordblks);
}

} // namespace

void ConstructStaticObjects() {
    static bool built = false;
    if (built) return;
    built = true;
    ConstructMainLoopUnit();
    // The level-select unit's control set and map and the checkers are
    // constant-initialised; nothing to build for them here.
    ConstructEntryUnit();
    ZULD::InitialiseStatics();
    // The audio library's object pools register with its pool manager.
    KAV::ConstructSndPools();
    EffectsUtil::ConstructUnit();
}

bool JoinArguments(int argc, char** argv, char* line, std::size_t size) {
    if (!line || size == 0) return false;
    std::size_t length = 0;
    line[0] = '\0';
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i] ? argv[i] : "";
        bool quote = std::strchr(arg, ' ') != nullptr;
        int n = std::snprintf(line + length, size - length, "%s%s%s%s", i > 1 ? " " : "", quote ? "\"" : "", arg,
                              quote ? "\"" : "");
        if (n < 0 || static_cast<std::size_t>(n) >= size - length) {
            line[0] = '\0';
            return false;
        }
        length += static_cast<std::size_t>(n);
    }
    return true;
}

bool IsReelbootHandOff(const char* argument) {
    return argument && argument[0] >= '0' && argument[0] <= '7' && argument[1] == ' ';
}

int BrondelsMain(int argc, char** argv) {
    // The run's warning lines are checked from its first print on.
    platform::ArmGameWarnings();
    ConstructStaticObjects();
    platform::SetBackgroundColour(kWhite);
    MovieParameter = argc > 1 ? argv[1] : nullptr;
    runningFromCD = argc > 0 && argv[0] && std::strstr(argv[0], "cdrom") != nullptr;
    platform::SetBackgroundColour(kBlue);
    scePrintf("Initial memory statistics:\n");
    PrintHeapStatistics();

    Ps2MainLoop mainLoop;
    if (runningFromCD) {
        mainLoop.Go("");
        return 1;
    }
    scePrintf("Check command line:  %d arguments\n", argc);
    if (argc == 2) {
        scePrintf("argv[1] = %s\n", argv[1]);
        if (IsReelbootHandOff(argv[1])) {
            mainLoop.Go("");
            return 1;
        }
    }
    char line[kCommandLineSize];
    if (!JoinArguments(argc, argv, line, sizeof line)) {
        platform::Report(platform::LineKind::RefusedData, "Command line longer than %zu characters: refused\n", kCommandLineSize - 1);
        scePrintf("failed to Init Command line\n");
        return 1;
    }
    mainLoop.Go(line);
    return 1;
}
