// A short ribbon behind a moving object: its points follow one another, each
// moving halfway towards its predecessor; drawn as one 16-vertex strip that
// tapers from the head to the tail.
#pragma once

#include <cstdint>

#include "Vorn/PS2/ZUVStripObject.h"
#include "Vorn/ZUVEffect.h"

namespace Vorn {

class ZUVStratTrailCommon : public ZUVEffectFrame, public IZUVStratTrail {
public:
    IZUVStratTrail* GetStratTrailInterface() override { return this; }
    bool IsActive() override { return true; }
    void SetInitialPos(const MathLib::Vec3f& p) override;
    void SetNewPos(const MathLib::Vec3f& p) override;
    // Kept within 0 to 8 (the point array's size).
    void SetNumPoints(int count) override;
    int GetNumPoints() override { return count; }
    void SetColour(Colour c) override { colour = PackColour(c); }
    Colour GetColour() override { return UnpackColour(colour); }
    virtual void PlatformSpecific_Update() {}

    MathLib::Vec3f points[kMaxPoints] = {};
    std::uint32_t colour = 0x80808080u; // 0xAARRGGBB
    int count = 0;
};

// The strip the trail draws: 16 vertices, two per point, the first two not
// closing a triangle, with the material's colour register.
struct TrailStrip {
    static constexpr int kVertices = 16;
    MathLib::Vec3f positions[kVertices];
    std::uint8_t colours[kVertices][3];
    std::uint32_t materialColour = 0;
    MathLib::Vec3f referencePoint{0, 0, 0};
    bool visible = true;
};

class ZUVStratTrailPlatSpec : public ZUVStratTrailCommon {
public:
    ZUVStratTrailPlatSpec();
    void SetColour(Colour c) override;
    void Enable(bool on) override;
    void PlatformSpecific_Update() override;
    void CreateModelData();
    void SetTriangleStrips();
    void SendStrip();

    TrailStrip strip;
    // The back-end object drawing the strip (its packet mirrors `strip`).
    ZUVStripObject object;
};

} // namespace Vorn
