// Message supplements: any block of words is read value by value without
// reading past it.
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Components/EntityLibs/MessagePacket.h"
#include "core/DbgPrint.h"
#include "tests/fuzz/quiet_print.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QuietGamePrint();
    if (size < 1) return 0;
    // The first byte's low half counts the reads; the rest is the block (its
    // first word the count of words that follow), padded to the largest size.
    const int reads = data[0] & 15;
    // The block is handed over as a sent message's is: reading takes it.
    int* block = new int[kSupplementBuffWords + 1];
    std::fill(block, block + kSupplementBuffWords + 1, static_cast<int>(kSupplementEndWord));
    std::memcpy(block, data + 1, std::min<std::size_t>(size - 1, kSupplementBuffWords * sizeof(int)));
    MESSAGEPACKET::ReadSupplement = block;
    if (!MESSAGEPACKET::ReadMessageSupplement()) return 0;
    for (int i = 0; i < reads; ++i) {
        int v;
        float f;
        bool b;
        MathLib::Vec3f p;
        switch ((data[0] >> 4) + i & 3) {
        case 0: MESSAGEPACKET::ReadSupplementINT(v); break;
        case 1: MESSAGEPACKET::ReadSupplementFLOAT(f); break;
        case 2: MESSAGEPACKET::ReadSupplementBOOL(b); break;
        default: MESSAGEPACKET::ReadSupplementVECTOR(p); break;
        }
    }
    return 0;
}

extern "C" void BrondelsFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    // Four words: INT 7, FLOAT 1.0, a VECTOR, then the end word; read in turn.
    std::vector<int> words = {6, 7, 0x3f800000, 0, 0x40000000, 0, static_cast<int>(kSupplementEndWord)};
    std::vector<uint8_t> s(1, 0x06);
    for (int w : words)
        for (int i = 0; i < 4; ++i) s.push_back(static_cast<uint8_t>(static_cast<std::uint32_t>(w) >> (8 * i)));
    seeds.push_back(s);
    seeds.push_back({0x3f, 0xff, 0xff, 0xff, 0xff});
}
