// Stand-in for the IOP heap calls and SIF DMA of the main processor.
#include "platform/ee/sifdma.h"

#include <cstdio>
#include <cstring>

#include "platform/hw/Bus.h"
#include "platform/iop/IopMemory.h"

extern "C" {

int sceSifInitIopHeap(void) { return 0; }

// The IOP address travels as the pointer's numeric value, so callers must hand it to the DMA or
// free calls and not dereference it.
void* sceSifAllocIopHeap(unsigned int size) {
    std::uint32_t a = platform::iop::IopHeapAlloc(size);
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(a));
}

int sceSifFreeIopHeap(void* addr) {
    return platform::iop::IopHeapFree(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(addr))) ? 0 : -1;
}

unsigned int sceSifSetDma(sceSifDmaData* sdd, int len) {
    static unsigned int nextId = 1;
    for (int i = 0; i < len; ++i) {
        // An entry of zero or negative size is skipped; a list of only such entries still gets an
        // id.
        if (sdd[i].size <= 0) continue;
        std::size_t n = static_cast<std::size_t>(sdd[i].size);
        const std::uint8_t* src = platform::hw::BusPointer(sdd[i].data, n);
        std::uint8_t* dst = platform::iop::IopPointer(sdd[i].addr, n);
        if (!src || !dst) {
            std::fprintf(stderr, "SIF DMA: transfer of %zu bytes from 0x%08X to IOP 0x%08X outside memory; dropped\n",
                         n, sdd[i].data, sdd[i].addr);
            // Stops at the first bad entry: earlier entries stay copied, later ones are not tried,
            // and no id is used up.
            return 0;
        }
        std::memmove(dst, src, n);
    }
    unsigned int id = nextId++;
    // Skips 0 when the counter wraps, because 0 means failure.
    if (nextId == 0) nextId = 1;
    return id;
}

int sceSifDmaStat(unsigned int) { return -1; }

} // extern "C"
