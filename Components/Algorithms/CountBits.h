// Number of set bits in a byte run.
#pragma once

namespace Algorithms {

inline int CountBits(char* data, unsigned int count) {
    int total = 0;
    for (unsigned int i = 0; i < count; ++i) {
        unsigned int v = static_cast<unsigned char>(data[i]);
        v = (v & 0x55u) + ((v >> 1) & 0x55u);
        v = (v & 0x33u) + ((v >> 2) & 0x33u);
        v = (v & 0x0fu) + ((v >> 4) & 0x0fu);
        total += static_cast<int>(v);
    }
    return total;
}

} // namespace Algorithms
