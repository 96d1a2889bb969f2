// The game's collision debug drawer over the world's debug lines.
#pragma once

#include <cstdint>

#include "Components/MathLib/MathLib"
#include "collision/ICollRender.h"

namespace Collision {

// Corner i (0 to 7) of a box: bit 0 picks the maximum x, bit 1 y, bit 2 z.
MathLib::Vec3f GetBoundCorner(int i, MathLib::BBox3 const& box);

} // namespace Collision

// Answers the debug-draw queries of ICollRender from six plain switches and declares the draw
// calls that go with them. The getters only read the switches, so a category changes state when
// its public member is written directly.
class CollRender : public Collision::ICollRender {
public:
    bool IsBBoxDbgEnabled() const override { return bbox; }
    bool IsSTreeBTreeDbgEnabled() const override { return stree_btree; }
    bool IsCapsuleBTreeDbgEnabled() const override { return capsule_btree; }
    bool IsRayBTreeDbgEnabled() const override { return ray_btree; }
    bool IsRayCapsuleDbgEnabled() const override { return ray_capsule; }
    bool IsSTreeSTreeDbgEnabled() const override { return stree_stree; }
    void SetDrawColour(float r, float g, float b) override;
    void draw_aabb(MathLib::BBox3 const& box, MathLib::Vec4f const& colour) override;
    void DrawSphere(MathLib::Vec4f const& sphere, MathLib::Vec4f const& colour) override;
    void DrawCapsule(MathLib::Matrix const& matrix, MathLib::Vec4f const& a, MathLib::Vec4f const& b, float radius,
                     MathLib::Vec4f const& colour) override;
    // Takes no colour argument, unlike the sphere, box, capsule and line calls of this class.
    void DrawVertex(float const* point) override;
    void DrawLine(MathLib::Vec3f const& from, MathLib::Vec3f const& to, MathLib::Vec4f const& colour) override;
    void DrawLine(MathLib::Vec4f const& from, MathLib::Vec4f const& to, MathLib::Vec4f const& colour) override;

    // One switch for each Is...Enabled getter, independent of the others. All start off, so a new
    // drawer answers false to each query.
    bool bbox = false, stree_btree = false, capsule_btree = false, ray_btree = false, ray_capsule = false,
         stree_stree = false;
    // Pure red is 0x00FF0000 in this layout; the starting 0 is black.
    std::uint32_t colour = 0; // 0x00RRGGBB
};
