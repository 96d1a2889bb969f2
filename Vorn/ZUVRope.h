// A hanging rope or chain: a string of points moved by Verlet integration
// and distance constraints, drawn as one model instance (link) per segment.
#pragma once

#include <string>

#include "Vorn/ZUVEffect.h"
#include "core/ResourceManager.h"

namespace Vorn {

class ZUVRope : public ZUVEffectFrame, public IZUVRope {
public:
    struct RopePoint {
        MathLib::Vec3f position{0, 0, 0};
        MathLib::Vec3f previous{0, 0, 0};
        MathLib::Vec3f unused{0, 0, 0};
        float weight = 1.0f;
    };

    ZUVRope() = default;
    ~ZUVRope() override;
    ZUVRope(const ZUVRope&) = delete;
    ZUVRope& operator=(const ZUVRope&) = delete;

    // The box of the points (zero before there are any).
    const MathLib::BBox3& GetBounds() const override;
    // The box around the points, as GetBounds last computed it.
    mutable MathLib::BBox3 pointBounds;
    IZUVRope* GetRopeInterface() override { return this; }

    bool IsActive() override { return true; }
    void Initialize(RsrcManager::ResourceHandle& link, const MathLib::Vec3f& start, float length, int count) override;
    void Update() override;
    void Verlet() override;
    void SatisfyConstraints() override;
    void SetStart(const MathLib::Vec3f& p) override;
    void SetEnd(const MathLib::Vec3f& p) override;
    void SetPoint(int i, const MathLib::Vec3f& p) override;
    void SetLength(int count) override;
    void AddPoint(const MathLib::Vec3f& p) override;
    int GetNearestPoint(const MathLib::Vec3f& p, float radius) override;
    float GetStartX() override { return count > 0 ? start->x : 0.0f; }
    float GetStartY() override { return count > 0 ? start->y : 0.0f; }
    float GetStartZ() override { return count > 0 ? start->z : 0.0f; }
    float GetEndX() override { return count > 0 ? end->x : 0.0f; }
    float GetEndY() override { return count > 0 ? end->y : 0.0f; }
    float GetEndZ() override { return count > 0 ? end->z : 0.0f; }
    float GetX(int i) override { return Valid(i) ? points[i].position.x : 0.0f; }
    float GetY(int i) override { return Valid(i) ? points[i].position.y : 0.0f; }
    float GetZ(int i) override { return Valid(i) ? points[i].position.z : 0.0f; }

    RopePoint points[kMaxPoints];
    IRenderable* links[kMaxPoints] = {};
    std::string linkName;                   // the link model's resource (copied)
    RsrcManager::ResourcePool* linkPool = nullptr;
    MathLib::Vec3f* start = &points[0].position;
    MathLib::Vec3f* end = &points[0].position;
    int count = 0;
    float segment = 0.0f;

private:
    bool Valid(int i) const { return i >= 0 && i < count; }
    IRenderable* CreateLink();
    void DeleteLinks(int from, int to); // links [from, to)
};

} // namespace Vorn
