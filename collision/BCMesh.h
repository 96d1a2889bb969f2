// Collision meshes: the shared mesh and the per-object instance holding its
// own vertices, part boxes and part transforms.
#pragma once

#include <cstdint>

#include "Components/MathLib/MathLib"
#include "core/HandleHeap.h"

namespace Collision {

struct BCMesh;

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
