/*
 * Draws collision shapes through World's line and sphere calls, in a colour packed into one word.
 * That word is shared state: the calls that take a colour overwrite it, and DrawVertex uses
 * whatever the last such call or SetDrawColour left.
 */
#include "collision/CollRender.h"

#include "world/World.h"

namespace Collision {

ICollRender::~ICollRender() {}

// Bits 0, 1 and 2 of i choose the maximum on x, y and z. Corner 5 is max x, min y, max z.
MathLib::Vec3f GetBoundCorner(int i, MathLib::BBox3 const& box) {
    return MathLib::Vec3f{(i & 1) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y,
                          (i & 4) ? box.max.z : box.min.z};
}

} // namespace Collision

namespace {
// truncate(component × 255) per byte, summed as a 32-bit word: a component
// above 1 carries into the next byte, with wrapping instead of overflow.
std::uint32_t Pack(float r, float g, float b) {
    // A green of 1.5 gives 382, or 0x17E, whose top bit raises the red byte by one.
    const auto byte = [](float c) { return static_cast<std::uint32_t>(MathLib::FloatToInt(c * 255.0f)); };
    return (byte(r) << 16) + (byte(g) << 8) + byte(b);
}
} // namespace

void CollRender::SetDrawColour(float r, float g, float b) {
    colour = Pack(r, g, b);
}

void CollRender::draw_aabb(MathLib::BBox3 const& box, MathLib::Vec4f const& c) {
    // The corner numbers in each pair differ in a single bit, so each line runs along one axis.
    static const int edges[12][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7},
                                     {7, 6}, {6, 4}, {0, 4}, {1, 5}, {3, 7}, {2, 6}};
    colour = Pack(c.x, c.y, c.z);
    for (const auto& e : edges)
        World::DrawLine(Collision::GetBoundCorner(e[0], box), Collision::GetBoundCorner(e[1], box), colour);
}

void CollRender::DrawSphere(MathLib::Vec4f const& sphere, MathLib::Vec4f const& c) {
    colour = Pack(c.x, c.y, c.z);
    World::DrawSphere(MathLib::Vec3f{sphere.x, sphere.y, sphere.z}, sphere.w, colour);
}

// Draws ten lines from end to end, without the round ends. The offsets lie in the model's xz plane
// whatever way a to b points, so the outline fits a capsule standing along y.
void CollRender::DrawCapsule(MathLib::Matrix const& m, MathLib::Vec4f const& a, MathLib::Vec4f const& b, float radius,
                             MathLib::Vec4f const& c) {
    colour = Pack(c.x, c.y, c.z);
    for (int k = 0; k < 10; ++k) {
        // The step is a tenth of a full turn, 36 degrees in radians.
        const float theta = static_cast<float>(k) * 0.62831855f;
        const float s = MathLib::TableSin(theta), co = MathLib::TableCos(theta);
        const MathLib::Vec4f p = m.TransformPoint(MathLib::Vec4f{a.x + radius * s, a.y, a.z + radius * co, 1.0f});
        const MathLib::Vec4f q = m.TransformPoint(MathLib::Vec4f{b.x + radius * s, b.y, b.z + radius * co, 1.0f});
        World::DrawLine(p.Xyz(), q.Xyz(), colour);
    }
}

// Marks the point with a line along z reaching 50 units to either side.
void CollRender::DrawVertex(float const* point) {
    const MathLib::Vec3f p{point[0], point[1], point[2]};
    World::DrawLine(p, MathLib::Vec3f{p.x, p.y, p.z - 50.0f}, colour);
    World::DrawLine(p, MathLib::Vec3f{p.x, p.y, p.z + 50.0f}, colour);
}

void CollRender::DrawLine(MathLib::Vec3f const& from, MathLib::Vec3f const& to, MathLib::Vec4f const& c) {
    colour = Pack(c.x, c.y, c.z);
    World::DrawLine(from, to, colour);
}

void CollRender::DrawLine(MathLib::Vec4f const& from, MathLib::Vec4f const& to, MathLib::Vec4f const& c) {
    colour = Pack(c.x, c.y, c.z);
    World::DrawLine(from.Xyz(), to.Xyz(), colour);
}
