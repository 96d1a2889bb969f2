// The ray-triangle program block of vector unit 0 and its registration. On
// the host the program is RunRayToTriangleTest; the block carries the
// upload's framing and a signature that names it.
#include <cstring>

#include "backend/VUCodeMgr.h"
#include "backend/dmaport.h"
#include "collision/TriTree.h"

extern unsigned int* VU0RayToTriangleTest_DMA_Start;
extern unsigned int* VU0RayToTriangleTest_DMA_End;
#include "platform/hw/Vu.h"

namespace {
constexpr unsigned kInstructions = 204;
// VIF no-operation, MPG of 204 instructions at micro address 0, the program
// words (a signature, then zeros), two VIF no-operations.
struct Block {
    unsigned int words[2 + 2 * kInstructions + 2];
};
constexpr Block MakeBlock() {
    Block b{};
    b.words[0] = 0x00000000u;
    b.words[1] = 0x4A000000u | (kInstructions << 16);
    b.words[2] = 0x55564252u; // "RBVU"
    b.words[3] = 0x49525452u; // "RTRI"
    return b;
}
Block gBlock = MakeBlock();
constexpr std::uint64_t kSignature = 0x4952545255564252ull;

// The block as the DMA reads it: a copy in bus memory, made once, with the
// host program bound to its signature. The test runs on the EE in macro mode,
// so the program itself has nothing to do when called.
void PlaceBlockInBusMemory() {
    static bool placed = false;
    if (placed) return;
    platform::hw::vu::RegisterProgram(kSignature, [](platform::hw::vu::Unit&, std::uint32_t entry) { return entry; });
    if (void* bus = dmaport::AllocBus(sizeof(Block))) {
        std::memcpy(bus, &gBlock, sizeof(Block));
        VU0RayToTriangleTest_DMA_Start = static_cast<unsigned int*>(bus);
        VU0RayToTriangleTest_DMA_End = VU0RayToTriangleTest_DMA_Start + sizeof(Block) / sizeof(unsigned int);
    }
    placed = true;
}
} // namespace

unsigned int* VU0RayToTriangleTest_DMA_Start = gBlock.words;
unsigned int* VU0RayToTriangleTest_DMA_End = gBlock.words + sizeof(Block) / sizeof(unsigned int);
int gVU0RayToTriangleTestMicrocodeID = -1;

void InitialiseVU0RayToTriangleTest() {
    if (!gVU0CodeMgr) return;
    PlaceBlockInBusMemory();
    gVU0RayToTriangleTestMicrocodeID =
        gVU0CodeMgr->AssignIdForMicroCode(VU0RayToTriangleTest_DMA_Start, VU0RayToTriangleTest_DMA_End);
}
