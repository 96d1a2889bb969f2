// Skinned model records: a model whose single lit mesh is deformed per
// instance by its bones, with its bone table, bone records, base matrices,
// bone boxes, skin batches and skin run table, and the demo's skinned
// bodies built from boxes along their bones.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/lib/MeshWriter.h"
#include "tools/lib/QibWriter.h"

namespace tools {

using Matrix16 = std::array<float, 16>; // row-major, translation in the last row

struct SkinnedBone {
    std::string name;   // at most 16 characters are stored
    int parent = -1;    // an earlier bone; -1 for the root, bone 0
    Matrix16 local{};   // the bone's local matrix at rest (row vectors: model = local x parent)
};

// A vertex at rest in model space, moved by up to three bones.
struct SkinnedVertex {
    MeshVertex v;
    std::array<int, 3> bones{0, 0, 0};
    std::array<float, 3> weights{1.0f, 0.0f, 0.0f};
};

struct SkinnedModelContent {
    std::string skeleton;                 // the skeleton template's resource name
    std::vector<SkinnedBone> bones;
    std::vector<SkinnedVertex> triangles; // three vertices each
    std::uint32_t colour = 0x80808080u;   // the material's colour
    std::uint32_t texture = ~0u;          // record offset of the material's texture; ~0u: none
};

// The bones' model-space matrices at rest.
std::vector<Matrix16> SkinnedRestMatrices(const std::vector<SkinnedBone>& bones);
Matrix16 MultiplyMatrix16(const Matrix16& a, const Matrix16& b);
// The inverse of an affine matrix (its last column 0, 0, 0, 1).
Matrix16 InvertAffine16(const Matrix16& m);

// A skinned model record named in the "models" catalog. Its one mesh is drawn
// lit (program entry 24) with the instance's matrix (bone -1): its packet,
// inside the block an instance copies, carries positions (V3-32) and normals
// (V3-8) where the skin writes them, one skin batch and one run per packet
// batch of 24 triangles. Returns the record's offset, or ~0u with the reason
// in w.error (a bone's parent not earlier, a vertex bone out of range, more
// than 64 bones in one batch, a packet beyond the run table's 16-bit reach).
std::uint32_t AddSkinnedModel(QibWriter& w, const std::string& name, const SkinnedModelContent& content);

// Mesh vertices (y up) on one bone, written with y and z exchanged: the
// skeleton's space stands z up and its root turns it back.
void AddSkinned(SkinnedModelContent& c, const std::vector<MeshVertex>& mesh, int bone);

// A body of limbs along the bones: for every bone but the root, a
// three-sided prism of radius `half` from its parent's origin to its own,
// moved by the parent bone; the root carries a short upright prism of its
// own. One colour.
SkinnedModelContent BoneBoxBody(const std::string& skeleton, const std::vector<SkinnedBone>& bones, float half,
                                std::uint32_t rgba);

// The demo walker over "Walker.skt" (40 bones at the rig's rest matrices).
SkinnedModelContent WalkerSkinnedModel();

} // namespace tools
