// Reading the words of built packets back in the backend's tests.
#pragma once

#include <cstdint>
#include <cstring>

namespace testpacket {

// The 64-bit word at p, in the host's (little-endian) order.
inline std::uint64_t Q64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

} // namespace testpacket
