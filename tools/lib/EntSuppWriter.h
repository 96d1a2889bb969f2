// Writer of entity support files (".ENTSupp" / ".MTxtENTSupp"): per
// sub-model, named target points, foot points and 8-byte camera points.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct EntSuppPoint {
    float x, y, z;
};

struct EntSuppTarget {
    EntSuppPoint position;
    std::string name;
};

struct EntSuppBlock {
    std::vector<EntSuppTarget> targets;
    std::vector<EntSuppPoint> feet;
    std::vector<std::array<std::uint8_t, 8>> cameras;
};

// The file image: the block count, then each block's targets (position,
// name length, name bytes), foot points and camera points, little-endian.
std::vector<std::uint8_t> WriteEntSupp(const std::vector<EntSuppBlock>& blocks);

} // namespace tools
