// The back end's DMA door, over the host's stand-in for the DMA controller.
#include "backend/dmaport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "platform/host/Frame.h"

namespace dmaport {
namespace {
int (*gHandler)(int) = nullptr;
bool gEnabled = false;
std::uintptr_t gMadr = 0;
bool gHold = false;
std::deque<const void*> gHeld;
std::vector<std::uintptr_t> gLog;

void Complete(const void* p) {
    gLog.push_back(reinterpret_cast<std::uintptr_t>(p));
    gMadr = 0;
}

// Walks a source chain to its END tag (CNT, NEXT, REF, REFE, END) and
// leaves MADR after it, as the controller does.
std::uintptr_t RunChain(const std::uint8_t* tag) {
    for (int guard = 0; guard < (1 << 20); ++guard) {
        std::uint64_t t;
        std::memcpy(&t, tag, 8);
        unsigned qwc = t & 0xFFFF;
        unsigned id = (t >> 28) & 7;
        const std::uint8_t* next = tag + 16;
        switch (id) {
        case 0: return reinterpret_cast<std::uintptr_t>(next);           // REFE
        case 1: next = tag + 16 + qwc * 16; break;                        // CNT
        case 3: case 4: break;                                            // REF, REFS
        case 7: return reinterpret_cast<std::uintptr_t>(tag + 16 + qwc * 16); // END
        default: return reinterpret_cast<std::uintptr_t>(next);
        }
        tag = next;
    }
    return reinterpret_cast<std::uintptr_t>(tag);
}
} // namespace

void* AllocBus(std::size_t bytes) {
    bytes = (bytes + 15) & ~std::size_t(15);
    return std::aligned_alloc(16, bytes ? bytes : 16);
}
void FreeBus(void* p) { std::free(p); }
std::uintptr_t BusAddress(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }
void* Uncached(void* p) { return p; }

void EnableChannel1() { gEnabled = true; }
void DisableChannel1() { gEnabled = false; }
int AddChannel1Handler(int (*handler)(int)) { gHandler = handler; return 1; }
void RemoveChannel1Handler(int) { gHandler = nullptr; }

void SendChannel1(const void* p) {
    if (gHold) {
        gHeld.push_back(p);
        return;
    }
    Complete(p);
    gMadr = RunChain(static_cast<const std::uint8_t*>(p));
    if (gEnabled && gHandler) gHandler(1);
}

void HoldTransfers(bool hold) {
    gHold = hold;
    if (!hold)
        while (CompleteHeld()) {}
}

bool CompleteHeld() {
    if (gHeld.empty()) return false;
    const void* p = gHeld.front();
    gHeld.pop_front();
    Complete(p);
    gMadr = RunChain(static_cast<const std::uint8_t*>(p));
    if (gEnabled && gHandler) gHandler(1);
    return true;
}

const std::vector<std::uintptr_t>& Channel1Log() { return gLog; }
void ClearChannel1Log() { gLog.clear(); }
std::uintptr_t ReadChannel1Madr() { return gMadr; }
void StartChannel1Chain(const void* p) { SendChannel1(p); }
void StartChannel2Normal(const void*, std::uint32_t) {}
void WaitChannelIdle(int) {}

void WaitPoint() {
    platform::VBlank();
    CompleteHeld();
}

void Stalled(int channel) {
    std::fprintf(stderr, "push buffer: DMA channel %d stalled\n", channel);
    std::exit(1);
}

} // namespace dmaport
