// Little-endian fields appended to the bytes of a file being written.
#pragma once

#include <cstdint>
#include <cstring>

#include "tools/lib/DemoBuilder.h"

namespace tools {

inline void PutLe16(Bytes& out, unsigned v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

inline void PutLe32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The float's bit pattern as a 32-bit word.
inline void PutLeFloat(Bytes& out, float f) {
    std::uint32_t v;
    std::memcpy(&v, &f, sizeof v);
    PutLe32(out, v);
}

} // namespace tools
