// Collision meshes: the shared mesh and the per-object instance holding its
// own vertices, part boxes and part transforms.
#pragma once

#include <cstdint>

#include "Components/MathLib/MathLib"
#include "core/HandleHeap.h"

namespace Collision {

// One part of a mesh: its triangles, for a moving part its transform pair
// and its oriented box in part space.
struct BCMeshPart {
    std::uint32_t firstTriangle = 0;
    std::uint16_t triangleCount = 0;
    std::uint32_t transform = 0; // index of the part's transform pair (moving parts)
    std::uint16_t iAm = 0;
    MathLib::OBBox box;          // part space (moving parts)
};

// 16 bytes: vertex indices, the far vertex across each edge (0xFFFF none),
// the triangle's id and I-am bits.
struct BCMeshTriangle {
    std::uint16_t v[3];
    std::uint16_t across[3];
    std::uint16_t id;
    std::uint16_t iAm;
};
static_assert(sizeof(BCMeshTriangle) == 16, "mesh triangle is 16 bytes");

// A moving part's transforms: part space to mesh space, then back.
struct BCMeshTransform {
    MathLib::Matrix partToMesh;
    MathLib::Matrix meshToPart;
};

struct BCMesh {
    BCMeshPart* moving = nullptr;
    std::uint16_t movingCount = 0;
    std::uint16_t staticCount = 0;
    BCMeshPart* statics = nullptr;
    BCMeshTriangle* triangles = nullptr;
    std::uint16_t iAm = 0; // OR of every triangle's I-am bits

    // A part index of 255 marks static parts, so at most 255 moving parts.
    static constexpr unsigned kMaxMovingParts = 255;
};

class BCMeshInstance {
public:
    // Forgets the mesh and releases the static-box, vertex and transform
    // blocks; the previous-frame block stays.
    void Clear() {
        mesh = nullptr;
        staticBoxes = TavrenMemMgt::MHPool::MHRefrence();
        vertices = TavrenMemMgt::MHPool::MHRefrence();
        transforms = TavrenMemMgt::MHPool::MHRefrence();
    }

    BCMesh* mesh = nullptr;
    TavrenMemMgt::MHPool::MHRefrence staticBoxes; // min, max per static part, mesh space
    TavrenMemMgt::MHPool::MHRefrence previous;    // previous-frame data (tested for presence)
    TavrenMemMgt::MHPool::MHRefrence vertices;    // one Vec4f per vertex, mesh space
    TavrenMemMgt::MHPool::MHRefrence transforms;  // addresses of part transform pairs
    MathLib::Vec4f boxMin{0, 0, 0, 0};            // instance box, mesh space
    MathLib::Vec4f boxMax{0, 0, 0, 0};
    std::uint32_t updateCounter = 0;              // decremented by each moving update
};

} // namespace Collision
