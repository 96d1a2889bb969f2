// Stand-in for the DMA library: channel handles over the DMA controller's
// registers, sending and waiting.
#pragma once

#include <cstdint>

// CHCR: direction, mode (0 normal, 1 chain, 2 interleave), address stack
// pointer, tag transfer, interrupt enable, start, tag of the last transfer.
struct sceDmaChcr {
    std::uint32_t DIR : 1;
    std::uint32_t p0 : 1;
    std::uint32_t MOD : 2;
    std::uint32_t ASP : 2;
    std::uint32_t TTE : 1;
    std::uint32_t TIE : 1;
    std::uint32_t STR : 1;
    std::uint32_t p1 : 7;
    std::uint32_t TAG : 16;
};

// One channel's registers as the controller holds them, 16 bytes apart:
// CHCR, MADR, QWC, TADR, ASR0, ASR1 and, 0x80 in, SADR. Addresses are bus
// addresses (platform::hw::BusAddress).
struct sceDmaChan {
    sceDmaChcr chcr;
    std::uint32_t p0[3];
    std::uint32_t madr;
    std::uint32_t p1[3];
    std::uint32_t qwc;
    std::uint32_t p2[3];
    std::uint32_t tadr;
    std::uint32_t p3[3];
    std::uint32_t as0;
    std::uint32_t p4[3];
    std::uint32_t as1;
    std::uint32_t p5[3];
    std::uint32_t p6[8];
    std::uint32_t sadr;
    std::uint32_t p7[3];
};
static_assert(sizeof(sceDmaChan) == 0x90);

// Channel numbers.
enum {
    SCE_DMA_VIF0 = 0,
    SCE_DMA_VIF1 = 1,
    SCE_DMA_GIF = 2,
    SCE_DMA_fromIPU = 3,
    SCE_DMA_toIPU = 4,
    SCE_DMA_fromSPR = 8,
    SCE_DMA_toSPR = 9,
};

// The channel's registers (null for a number outside 0-9).
sceDmaChan* sceDmaGetChan(int id);
// Starts a source-chain transfer from the tag at `tag` (a pointer into bus
// memory or the scratchpad); TTE is taken from the channel's CHCR.
void sceDmaSend(sceDmaChan* d, void* tag);
// Starts a normal-mode transfer of qwc quadwords from `addr`.
void sceDmaSendN(sceDmaChan* d, void* addr, int qwc);
// Waits for the channel's transfer to end: mode 0 blocks, 1 polls. Returns 0
// when the channel is idle, a non-zero value when it still runs (polling).
int sceDmaSync(sceDmaChan* d, int mode, int timeout);
