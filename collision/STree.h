// The sphere-tree record: up to sixteen spheres in a model's own space, each
// with its own id, collision bits and carrying bone. The record is 528 bytes,
// little endian, the same in a collision file and in memory.
#pragma once

#include <cstdint>

#include "Components/MathLib/bounds.h"

namespace TavrenStream {
class MReadBase;
}

namespace Collision {

struct STreeNode {
    MathLib::Sphere4 sphere;  // centre x, y, z and radius, model space
    std::uint16_t id = 0;     // unique within the tree; contacts carry it
    std::uint16_t state = 0;  // bit 0: took part in a contact; bit 1: restart motion history
    std::uint16_t lookFor = 0;
    std::uint16_t iAm = 0;
    std::int16_t bone = 0;    // -1: not carried by a bone
    std::uint16_t reserved0 = 0;
    std::uint32_t reserved1 = 0;
};
static_assert(sizeof(STreeNode) == 32, "sphere-tree node is 32 bytes");

struct STree {
    static constexpr int kNodes = 16;
    static constexpr unsigned kRecordSize = 528;

    STreeNode nodes[kNodes] = {};
    std::uint16_t enabled = 0;   // bit i: node i takes part in collision
    std::uint16_t lastIndex = 0; // highest node slot in use
    std::uint8_t reserved[12] = {};

    // Reads the 528-byte record field by field; the read's result is ignored.
    void InitFromStream(TavrenStream::MReadBase* stream);
    // The record's bytes as stored in a file.
    void WriteTo(std::uint8_t out[kRecordSize]) const;
    void ReadFrom(const std::uint8_t in[kRecordSize]);
};
static_assert(sizeof(STree) == 528, "sphere tree is 528 bytes");

} // namespace Collision
