// Rope, cloth and trail effects: renderables the engine makes by resource
// name ("Rope.zuveffect", "Cloth.zuveffect", "StratTrail.zuveffect"), the
// interfaces the game drives them by, and their common renderable frame.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "Vorn/InstanceFactory.h"
#include "Vorn/Render.h"
#include "Vorn/Renderable.h"

namespace RsrcManager {
class ResourceHandle;
}

namespace Vorn {

class IZUVRope;
class IZUVCloth;
class IZUVStratTrail;

// A colour packed as 0xAARRGGBB (0x80 per channel is full on the console).
std::uint32_t PackColour(const Colour& c);
Colour UnpackColour(std::uint32_t packed);

// The panel layer: a model instance drawn by the panel pass.
class IZUVPanel {
public:
    virtual ~IZUVPanel() {}
    virtual void AttachRenderableToPanel(bool on) = 0;
    virtual bool IsRenderableAttachedToPanel() const = 0;
};

class IZUVEffectInterface {
public:
    virtual ~IZUVEffectInterface() {}
    virtual IZUVStratTrail* GetStratTrailInterface() { return nullptr; }
    virtual IZUVCloth* GetClothInterface() { return nullptr; }
    virtual IZUVRope* GetRopeInterface() { return nullptr; }
    virtual IZUVPanel* GetPanelInterface() { return nullptr; }
};

class IZUVRope {
public:
    static constexpr int kMaxPoints = 64;
    virtual ~IZUVRope() {}
    virtual bool IsActive() = 0;
    virtual void Initialize(RsrcManager::ResourceHandle& link, const MathLib::Vec3f& start, float length, int count) = 0;
    virtual void Update() = 0;
    virtual void Verlet() = 0;
    virtual void SatisfyConstraints() = 0;
    virtual void SetStart(const MathLib::Vec3f& p) = 0;
    virtual void SetEnd(const MathLib::Vec3f& p) = 0;
    virtual void SetPoint(int i, const MathLib::Vec3f& p) = 0;
    virtual void SetLength(int count) = 0;
    virtual void AddPoint(const MathLib::Vec3f& p) = 0;
    virtual int GetNearestPoint(const MathLib::Vec3f& p, float radius) = 0;
    virtual float GetStartX() = 0;
    virtual float GetStartY() = 0;
    virtual float GetStartZ() = 0;
    virtual float GetEndX() = 0;
    virtual float GetEndY() = 0;
    virtual float GetEndZ() = 0;
    virtual float GetX(int i) = 0;
    virtual float GetY(int i) = 0;
    virtual float GetZ(int i) = 0;
};

class IZUVStratTrail {
public:
    static constexpr int kMaxPoints = 8;
    virtual ~IZUVStratTrail() {}
    virtual bool IsActive() = 0;
    virtual void SetInitialPos(const MathLib::Vec3f& p) = 0;
    virtual void SetNewPos(const MathLib::Vec3f& p) = 0;
    virtual void SetNumPoints(int count) = 0;
    virtual int GetNumPoints() = 0;
    virtual void SetColour(Colour c) = 0;
    virtual Colour GetColour() = 0;
};

class IZUVCloth {
public:
    static constexpr int kGrid = 16;
    static constexpr int kMaxPins = 4;
    virtual ~IZUVCloth() {}
    virtual bool IsActive() = 0;
    virtual void Initialize(const MathLib::Vec3f& origin, int width, int length, float section) = 0;
    virtual void Update() = 0;
    virtual void SetColour(Colour c) = 0;
    virtual void SetShader(const char* name) = 0;
    virtual void SetPoint(int column, int row, const MathLib::Vec3f& p) = 0;
    virtual void SetLeftBasePoint(const MathLib::Vec3f& p) = 0;
    virtual void SetRightBasePoint(const MathLib::Vec3f& p) = 0;
    virtual void SetWindVelocity(const MathLib::Vec3f& v) = 0;
    virtual Colour GetColour() = 0;
    virtual int GetNumPointsInWidth() = 0;
    virtual int GetNumPointsInLength() = 0;
    virtual int GetNumPoints() = 0;
    virtual bool GetPoint(int k, int& column, int& row, MathLib::Vec3f& p) const = 0;
    virtual MathLib::Vec3f GetWindVelocity() = 0;
};

// The renderable frame every effect keeps of its own: enabled flag, matrix,
// bounds (returned, not maintained) and a 16-character name.
class ZUVEffectFrame : public IRenderable, public IZUVEffectInterface {
public:
    void SetMatrix(const MathLib::Matrix& m) override { matrix = m; }
    const MathLib::Matrix& GetMatrix() const override { return matrix; }
    const MathLib::BBox3& GetBounds() const override { return bounds; }
    const char* GetInstanceName() const override { return name; }
    void SetInstanceName(const char* text) override { CopyInstanceName(name, text); }
    IZUVEffectInterface* GetZUVEffectInterface() override { return this; }

    MathLib::Matrix matrix = MathLib::Matrix::_identity;
    MathLib::BBox3 bounds{MathLib::Vec3f{0, 0, 0}, MathLib::Vec3f{0, 0, 0}};
    char name[17] = {}; // 16 characters and a terminator the game never sees filled
};

// Makes the effect a whole resource name selects (case ignored): rope,
// cloth or trail; null for any other name.
class ZUVEffectFactory : public InstanceFactory {
public:
    bool InstanceSupported(const char* extension, int length) const override;
    IRenderable* CreateInstance(const RsrcManager::ResourceHandle& handle) override;
};

// One distance constraint of a verlet chain or sheet: moves a and b along
// their joining line toward `rest` apart, each by its weight's share (weight
// 0: pinned). Points in one place, or two pinned points, have nothing to
// correct along; dividing would spread NaN through the simulation.
template <class Point>
void SatisfyDistance(Point& a, Point& b, float rest) {
    const auto d = b.position - a.position;
    const float L = d.Magnitude();
    const float w = a.weight + b.weight;
    if (L == 0.0f || w == 0.0f) return;
    const float k = (L - rest) / (L * w);
    a.position = a.position + d * (k * a.weight);
    b.position = b.position - d * (k * b.weight);
}

} // namespace Vorn
