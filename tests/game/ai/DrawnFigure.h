// Where the skin draws a body that wears the humanoid rig: every vertex of
// the rig's figure taken off its bone's rest matrix, carried by the bone's
// posed model-space matrix and placed by the body's drawn placement. Tests of
// poses measure the figure the player sees with it (crouching, kneeling,
// where the hands are).
#pragma once

#include <cstddef>
#include <vector>

#include "Components/EntityLibs/Entity.h"
#include "Components/EntityLibs/ModelInstance.h"
#include "Components/MathLib/MathLib"
#include "tools/lib/HumanoidRig.h"
#include "tools/lib/QibWriterSkin.h"

namespace drawntest {

struct DrawnVertex {
    int bone;
    int swatch;        // the part's colour in the look's swatch texture (4: the hands)
    MathLib::Vec3f at; // in the world
};

// The figure of `body` (which must have its model) placed by `placement`.
inline std::vector<DrawnVertex> DrawnFigure(const Entity& body, const MathLib::Matrix& placement) {
    const tools::SkinnedModelContent c = tools::HumanoidRig::PackageModel();
    const std::vector<tools::Matrix16> rest = tools::SkinnedRestMatrices(c.bones);
    std::vector<DrawnVertex> out;
    for (const tools::SkinnedVertex& sv : c.triangles) {
        const int bone = sv.bones[0];
        const tools::Matrix16 off = tools::InvertAffine16(rest[std::size_t(bone)]);
        MathLib::Matrix m;
        for (int r = 0; r < 4; ++r)
            m.row[r] = MathLib::Vec4f{off[std::size_t(4 * r)], off[std::size_t(4 * r + 1)], off[std::size_t(4 * r + 2)],
                                      off[std::size_t(4 * r + 3)]};
        const MathLib::Vec3f p = body.model->GetModelSpaceMatrix(bone).TransformPoint(
            m.TransformPoint(MathLib::Vec3f{sv.v.x, sv.v.y, sv.v.z}));
        const int swatch = int(sv.v.t * tools::HumanoidRig::kLookImageSide) / 2 * 4 +
                           int(sv.v.s * tools::HumanoidRig::kLookImageSide) / 2;
        out.push_back({bone, swatch, placement.TransformPoint(p)});
    }
    return out;
}

// How far v reaches along a (unit) direction.
inline float Along(const MathLib::Vec3f& v, const MathLib::Vec3f& axis) {
    return v.x * axis.x + v.y * axis.y + v.z * axis.z;
}

// The middle of a part's vertices (of one bone, in one swatch).
inline MathLib::Vec3f Middle(const std::vector<DrawnVertex>& figure, int bone, int swatch) {
    MathLib::Vec3f sum{0, 0, 0};
    int n = 0;
    for (const DrawnVertex& v : figure)
        if (v.bone == bone && v.swatch == swatch) {
            sum = sum + v.at;
            ++n;
        }
    return n ? sum * (1.0f / float(n)) : sum;
}

// The span of the figure's vertices (all, or one bone's) along a direction
// measured from a point: the lowest and highest values of (p - from) · axis.
struct Span {
    float lo = 1e30f, hi = -1e30f;
};
inline Span SpanAlong(const std::vector<DrawnVertex>& figure, const MathLib::Vec3f& from, const MathLib::Vec3f& axis,
                      int bone = -1) {
    Span s;
    for (const DrawnVertex& v : figure) {
        if (bone >= 0 && v.bone != bone) continue;
        const float d = Along(v.at - from, axis);
        s.lo = d < s.lo ? d : s.lo;
        s.hi = d > s.hi ? d : s.hi;
    }
    return s;
}

} // namespace drawntest
