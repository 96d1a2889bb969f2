// Capsules: a segment with a radius in a model's own space, and a model's
// list of them held in a block of the collision heap.
#pragma once

#include <cstdint>

#include "Components/MathLib/MathLib"
#include "core/HandleHeap.h"

namespace TavrenStream {
class MReadBase;
}

namespace Collision {

// 48 bytes, little endian, the same in a file and in memory.
struct MC_Capsule {
    MathLib::Vec4f a;          // end A, model space
    MathLib::Vec4f b;          // end B
    float radius = 0;
    std::uint16_t lookFor = 0;
    std::uint16_t iAm = 0;     // bit 3 also makes the capsule visible to rays
    std::uint16_t id = 0;
    std::int16_t bone = 0;     // -1: not carried by a bone
    std::uint32_t reserved = 0;

    // The parameters (0 to 2, unsorted) where the line origin + t·direction
    // meets the capsule; basis holds the unit axes W (A to B), U, V and
    // length the axis length.
    int RayCollide(MathLib::Vec4f const& origin, MathLib::Vec4f const& direction, MathLib::Vec4f const* basis,
                   float length, float* t) const;
};
static_assert(sizeof(MC_Capsule) == 48, "capsule record is 48 bytes");

class MC_CapsuleList {
public:
    MC_CapsuleList() = default;
    MC_CapsuleList(const MC_CapsuleList& other) { *this = other; }
    // Takes the other's count and copies its records into a block of its own
    // from the collision heap.
    MC_CapsuleList& operator=(const MC_CapsuleList& other);

    // Count (4 bytes), then the record block through ReadMHRefrence.
    void InitFromStream(TavrenStream::MReadBase* stream);

    // Makes room for n zeroed records in a new block (code-built lists).
    bool Allocate(std::uint32_t n);

    MC_Capsule* Capsules() { return static_cast<MC_Capsule*>(records.data); }
    const MC_Capsule* Capsules() const { return static_cast<const MC_Capsule*>(records.data); }
    // The records the block really holds (never more than the count).
    std::uint32_t Count() const {
        std::uint32_t fit = records.GetAllocSize() / sizeof(MC_Capsule);
        return count < fit ? count : fit;
    }

    TavrenMemMgt::MHPool::MHRefrence records; // null when the list has no block
    std::uint32_t count = 0;
};

} // namespace Collision

// The closest points of segment p0-p1 and segment q0-q1 (four-lane dots).
void ClosestLSegBetweenLSegAndLSeg(MathLib::Vec4f const& p0, MathLib::Vec4f const& p1, MathLib::Vec4f const& q0,
                                   MathLib::Vec4f const& q1, MathLib::Vec4f& outP, MathLib::Vec4f& outQ);
