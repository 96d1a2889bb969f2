/*
 * Draws a box as twelve lines for debugging, moving its corners by the given matrix before handing
 * them to QIBDrawLine.
 */
#include "Vorn/PS2/QIBDebugDraw.h"

#include "Vorn/PS2/QIBLines.h"

namespace Vorn {

// Bits 0, 1 and 2 choose the maximum of x, y and z: corner 5 is maximum x, minimum y, maximum z.
MathLib::Vec3f GetBoundCorner(int i, MathLib::BBox3 const& box) {
    return {(i & 1) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y, (i & 4) ? box.max.z : box.min.z};
}

void QIBDrawBounds(MathLib::BBox3 const& box, MathLib::Matrix const& m, int colour) {
    // The corner numbers of each pair differ in one bit, so every line runs along one box axis.
    static constexpr int kEdges[12][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7},
                                          {7, 6}, {6, 4}, {0, 4}, {1, 5}, {3, 7}, {2, 6}};
    const unsigned word = unsigned(colour);
    const MathLib::Vec4f c{float((word >> 16) & 0xFF), float((word >> 8) & 0xFF), float(word & 0xFF),
                           float((word >> 24) & 0xFF)};
    auto point = [&](int i) {
        const MathLib::Vec3f p = GetBoundCorner(i, box);
        const MathLib::Vec4f q = m.TransformPoint(MathLib::Vec4f{p.x, p.y, p.z, 1.0f});
        return MathLib::Vec4f{q.x, q.y, q.z, 0.0f};
    };
    for (const auto& e : kEdges) QIBDrawLine(point(e[0]), point(e[1]), c);
}

} // namespace Vorn
