// The triangle tree as the collision objects see it: the tree's box in its
// own frame, the node, triangle and vertex blocks in the collision heap, and
// the OR of every triangle's surface word.
#pragma once

#include <cstdint>
#include <memory>

#include "Components/MathLib/MathLib"
#include "core/HandleHeap.h"

namespace TavrenStream {
class MReadBase;
}

namespace Collision {

struct RayAccelSlot;

class BTree {
public:
    BTree() = default;

    MathLib::Vec4f min{0, 0, 0, 0}; // box in the tree's own frame
    MathLib::Vec4f max{0, 0, 0, 0};
    TavrenMemMgt::MHPool::MHRefrence nodes;
    std::uint32_t spare0 = 0;
    TavrenMemMgt::MHPool::MHRefrence triangles;
    std::uint32_t spare1 = 0;
    TavrenMemMgt::MHPool::MHRefrence vertices;
    std::uint32_t spare2 = 0;
    std::uint16_t surfaceUnion = 0; // OR of every triangle's surface word
    std::uint16_t depth = 0;        // longest root-to-leaf path, found at load
    // Ray data made from these blocks (a fresh slot at every load).
    std::shared_ptr<RayAccelSlot> rayAccel;

    // Reads a triangle-tree stream into heap blocks and checks it; a stream
    // that fails a read or a check leaves the tree empty.
    void InitFromStream(TavrenStream::MReadBase* stream);
};

} // namespace Collision
