// The triangle tree as the collision objects see it: the tree's box in its
// own frame, the node, triangle and vertex blocks in the collision heap, and
// the OR of every triangle's surface word.
#pragma once

#include <cstdint>
#include <vector>

#include "Components/MathLib/MathLib"
#include "core/HandleHeap.h"

namespace TavrenStream {
class MReadBase;
}

namespace Collision {

// Interim shapes of the least triangle tree until the strip blocks are read:
// local boxes and planes, each with its surface bits and triangle id.
struct BTreeBox {
    MathLib::Vec3f min, max;
    std::uint16_t surfaceBits;
    std::uint16_t triangleId;
};
struct BTreePlane {
    MathLib::Vec3f normal; // unit, local space; solid below
    float d;               // normal·p = d on the plane
    std::uint16_t surfaceBits;
    std::uint16_t triangleId;
};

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

    // Reads a triangle-tree stream into heap blocks and checks it; a stream
    // that fails a read or a check leaves the tree empty.
    void InitFromStream(TavrenStream::MReadBase* stream);

    std::vector<BTreeBox> boxes;
    std::vector<BTreePlane> planes;
    // Fits the box and surface union around the interim boxes and planes
    // (planes reach 1e6 units along themselves).
    void UpdateBounds();
};

} // namespace Collision
