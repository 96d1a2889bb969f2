// Builds the VU1 drawing block once, in bus memory.
#include "backend/vu1setup.h"

#include <cstring>

#include "backend/dmaport.h"
#include "backend/vu/stddraw.h"

namespace {

void Word(std::uint8_t*& p, std::uint32_t w) {
    std::memcpy(p, &w, 4);
    p += 4;
}

// The byte count taken first must match what is written below, since the allocation is sized from
// it. With the seven chunks of Vu1Setup it is 13088 + 64 = 13152 bytes, returned as 822 quadwords.
template <std::size_t N>
Vu1SetupBlock Build(const int (&kChunks)[N], std::uint64_t signature, float rowCol) {
    std::size_t bytes = 0;
    for (int pairs : kChunks) bytes += 8 + std::size_t(pairs) * 8;
    bytes += 8 + 20 + 20 + 4 + 4 + 4 + 4;
    bytes = (bytes + 15) & ~std::size_t(15);
    auto* block = static_cast<std::uint8_t*>(dmaport::AllocBus(bytes));
    std::memset(block, 0, bytes);
    std::uint8_t* p = block;
    for (std::size_t k = 0; k < N; ++k) {
        // This word pads the MPG code to 8 bytes, so the microcode after it starts on the
        // doubleword boundary the VIF requires.
        Word(p, 0x00000000u); // NOP
        std::uint32_t num = std::uint32_t(kChunks[k]) & 0xFF; // 256 pairs is 0
        // The load address counts 8-byte pairs, so every chunk but the last must hold 256 pairs;
        // chunk 6 loads at 1536.
        std::uint32_t addr = std::uint32_t(k) * 2048 / 8;
        Word(p, 0x4A000000u | (num << 16) | addr);
        // Only the signature is written; the rest of the program area stays zero from the memset.
        if (k == 0) std::memcpy(p, &signature, 8);
        p += std::size_t(kChunks[k]) * 8;
    }
    Word(p, 0x20000000u); // STMASK
    Word(p, 0x50505050u);
    std::uint32_t oneBits;
    std::memcpy(&oneBits, &rowCol, 4);
    Word(p, 0x30000000u); // STROW
    for (int i = 0; i < 4; ++i) Word(p, oneBits);
    Word(p, 0x31000000u); // STCOL
    for (int i = 0; i < 4; ++i) Word(p, oneBits);
    Word(p, 0x03000000u | VIF1_DBUFF_BASE); // BASE
    Word(p, 0x02000000u | VIF1_DBUFF_SZ);   // OFFSET
    Word(p, 0);
    Word(p, 0);
    return {block, static_cast<std::uint32_t>(bytes / 16)};
}

} // namespace

const Vu1SetupBlock& Vu1Setup() {
    // The static initialiser runs once, so later calls return the same block.
    static const Vu1SetupBlock block = [] {
        // The C++ program set answers the block's signature.
        stddraw::Install();
        constexpr int kChunks[7] = {256, 256, 256, 256, 256, 256, 93};
        return Build(kChunks, kStddrawSignature, 1.0f);
    }();
    return block;
}

const Vu1SetupBlock& Vu1FogSetup() {
    static const Vu1SetupBlock block = [] {
        constexpr int kChunks[8] = {256, 256, 256, 256, 256, 256, 256, 96};
        return Build(kChunks, kStdfogdrawSignature, 0.0f);
    }();
    return block;
}
