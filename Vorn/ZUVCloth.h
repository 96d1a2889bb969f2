// A rectangular sheet of cloth: a grid of points moved by Verlet integration
// with gravity, wind along each point's normal and distance constraints on
// the grid lines; up to four points a step are pinned. Drawn as vertical
// triangle strips through the grid.
#pragma once

#include <cstdint>
#include <string>

#include "Vorn/PS2/ZUVStripObject.h"
#include "Vorn/ZUVEffect.h"

namespace Vorn {

struct CClothPoint {
    MathLib::Vec3f position{0, 0, 0};
    MathLib::Vec3f previous{0, 0, 0};
    MathLib::Vec3f normal{0, 0, 1};
    float weight = 1.0f;
};

class ZUVClothCommon : public ZUVEffectFrame, public IZUVCloth {
public:
    struct Pin {
        int column = 0, row = 0;
        CClothPoint* point = nullptr;
        MathLib::Vec3f position{0, 0, 0};
    };

    IZUVCloth* GetClothInterface() override { return this; }
    bool IsActive() override { return true; }
    // Refuses a width or length outside 2 to 16.
    void Initialize(const MathLib::Vec3f& origin, int width, int length, float section) override;
    // Nothing before Initialize.
    void Update() override;
    void SetColour(Colour c) override { colour = PackColour(c); }
    void SetShader(const char*) override {}
    void SetPoint(int column, int row, const MathLib::Vec3f& p) override;
    void SetLeftBasePoint(const MathLib::Vec3f& p) override { SetPoint(0, 0, p); }
    void SetRightBasePoint(const MathLib::Vec3f& p) override { SetPoint(width - 1, 0, p); }
    void SetWindVelocity(const MathLib::Vec3f& v) override { wind = v; }
    Colour GetColour() override { return UnpackColour(colour); }
    int GetNumPointsInWidth() override { return width; }
    int GetNumPointsInLength() override { return length; }
    int GetNumPoints() override { return pinCount; }
    bool GetPoint(int k, int& column, int& row, MathLib::Vec3f& p) const override;
    MathLib::Vec3f GetWindVelocity() override { return wind; }

    virtual float GetSectionLength() { return section; }
    virtual void PlatformSpecific_Init() {}
    virtual void PlatformSpecific_Update() {}
    virtual void SetShader(const char*, int) {}

    void Verlet();
    // One pass of the distance constraints (pins placed first), or `passes`
    // of them.
    void SatisfyConstraints();
    void SatisfyConstraints(int passes);
    void LineConstraint(CClothPoint& a, CClothPoint& b, float rest);
    void CalculateNormals();
    CClothPoint& P(int c, int r) { return grid[c][r]; }

    int width = 0, length = 0;
    std::uint32_t colour = 0x80808080u;
    float section = 0.0f;
    float radius = 0.0f;
    MathLib::Vec3f wind{0, 0, 1};
    Pin pins[kMaxPins];
    int pinCount = 0;
    CClothPoint grid[kGrid][kGrid]; // column, then row
};

// The strips the cloth draws: w − 1 strips of 2h vertices, each vertex a
// position, texture coordinates (u in the high half, 4095.99 = 1.0) and a
// normal as three signed bytes.
struct ClothStrips {
    static constexpr int kStrips = 15;
    static constexpr int kStripVertices = 32;
    int stripLength = 0; // 2h
    MathLib::Vec3f positions[kStrips][kStripVertices];
    std::uint32_t uvs[kStrips][kStripVertices];
    std::int8_t normals[kStrips][kStripVertices][3];
    std::uint32_t materialColour = 0;
    std::string texture; // "" for the empty texture
    int textureNumber = 0;
    MathLib::Vec3f referencePoint{0, 0, 0};
    float lightRadius = 0.0f;
    bool visible = true;
    bool created = false;
};

class ZUVClothPlatSpec : public ZUVClothCommon {
public:
    using ZUVClothCommon::SetShader;
    void SetColour(Colour c) override;
    void SetShader(const char* name, int number) override;
    void Enable(bool on) override;
    void PlatformSpecific_Init() override;
    void PlatformSpecific_Update() override;
    void CreateModelData();
    void SetTriangleStrips();
    void SendStrips();

    ClothStrips strips;
    // The back-end object drawing the strips (its packet mirrors `strips`).
    ZUVStripObject object;
};

} // namespace Vorn
