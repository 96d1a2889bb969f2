// The collision library's window onto a debug drawer: six switches naming
// the tests to draw, a colour and drawing operations. The base has every
// switch off and draws nothing.
#pragma once

#include "Components/MathLib/MathLib"

namespace Collision {

class ICollRender {
public:
    virtual ~ICollRender() = 0;
    virtual bool IsBBoxDbgEnabled() const { return false; }
    virtual bool IsSTreeBTreeDbgEnabled() const { return false; }
    virtual bool IsCapsuleBTreeDbgEnabled() const { return false; }
    virtual bool IsRayBTreeDbgEnabled() const { return false; }
    virtual bool IsRayCapsuleDbgEnabled() const { return false; }
    virtual bool IsSTreeSTreeDbgEnabled() const { return false; }
    virtual void SetDrawColour(float, float, float) {}
    virtual void draw_aabb(MathLib::BBox3 const&, MathLib::Vec4f const&) {}
    virtual void DrawSphere(MathLib::Vec4f const&, MathLib::Vec4f const&) {}
    virtual void DrawCapsule(MathLib::Matrix const&, MathLib::Vec4f const&, MathLib::Vec4f const&, float,
                             MathLib::Vec4f const&) {}
    virtual void DrawVertex(float const*) {}
    virtual void DrawLine(MathLib::Vec3f const&, MathLib::Vec3f const&, MathLib::Vec4f const&) {}
    virtual void DrawLine(MathLib::Vec4f const&, MathLib::Vec4f const&, MathLib::Vec4f const&) {}
    virtual void OpenRenderContext() {}
    virtual void CloseRenderContext() {}
};

} // namespace Collision
