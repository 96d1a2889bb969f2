// Breakable glass: the manager that passes motions and queries to every
// pane, and the pane that draws intact until something passes through it.
#pragma once

#include <vector>

#include "Components/MathLib/matrix.h"
#include "Vorn/Glass.h"

class BrondelsWorld;
class StillGlass;
class FlyingShards;
class SlidingShards;

// A point that moved from start to end during duration seconds.
struct PointMotionEvent {
    MathLib::Vec3f start;
    MathLib::Vec3f end;
    float duration;
    float mass;
};

struct LineSegment {
    MathLib::Vec3f start;
    MathLib::Vec3f end;
};

struct SurfacePoint {
    MathLib::Vec3f position;
    MathLib::Vec3f normal;
};

class IGlass {
public:
    virtual ~IGlass() {}
    virtual void PostEvent(const PointMotionEvent& event) = 0;
    virtual bool Intersects(const LineSegment& segment, float& t, SurfacePoint& point) = 0;
    // 0 intact, 2 smashed.
    virtual int GetState() = 0;
    virtual void Update(float dt) = 0;
};

class IGlassManager {
public:
    virtual ~IGlassManager() {}
    virtual void Add(IGlass* glass) = 0;
    virtual void Remove(IGlass* glass) = 0;
    virtual void Reset() = 0;
    virtual void Run(float dt) = 0;
    virtual void PostEvent(const PointMotionEvent& event) = 0;
    virtual bool Intersects(const LineSegment& segment, float& t, SurfacePoint& point) = 0;

    static IGlassManager* Create(BrondelsWorld* world);
    // Builds a pane drawn by the render glass; corners in pane space,
    // clockwise seen from +z; shards land 2 units above the floor height.
    static IGlass* CreateGlass(Vorn::IGlass* renderGlass, const MathLib::Matrix& paneMatrix, const MathLib::Vec2f& c0,
                               const MathLib::Vec2f& c1, const MathLib::Vec2f& c2, const MathLib::Vec2f& c3,
                               const char* paneShader, const char* shardShader, float floorHeight);
};

class GlassManager : public IGlassManager {
public:
    explicit GlassManager(BrondelsWorld* world);
    ~GlassManager() override;
    void Add(IGlass* glass) override;
    void Remove(IGlass* glass) override;
    void Reset() override;
    void Run(float dt) override;
    void PostEvent(const PointMotionEvent& event) override;
    bool Intersects(const LineSegment& segment, float& t, SurfacePoint& point) override;
    int GetNumPanes() const { return static_cast<int>(panes.size()); }
    BrondelsWorld* GetWorld() const { return world; }

    // A pane being destroyed leaves every manager that still holds it.
    static void ForgetPane(IGlass* glass);

private:
    BrondelsWorld* world;
    std::vector<IGlass*> panes; // unique, in the order they were added
};

class Glass : public IGlass {
public:
    explicit Glass(Vorn::IGlass* renderGlass) : renderGlass(renderGlass) {}
    ~Glass() override;
    void PostEvent(const PointMotionEvent& event) override;
    bool Intersects(const LineSegment& segment, float& t, SurfacePoint& point) override;
    int GetState() override;
    void Update(float dt) override;

    // Called once the parts are in place: a pane whose matrix cannot be
    // inverted, or whose corners are not finite, is never hit.
    void Prepare();

    Vorn::IGlass* renderGlass;
    FlyingShards* flyingShards = nullptr;
    StillGlass* stillGlass = nullptr;
    SlidingShards* slidingShards = nullptr;

private:
    // The shared hit test of a motion from a to b in world space.
    bool HitTest(const MathLib::Vec3f& a, const MathLib::Vec3f& b, float& t, MathLib::Vec3f& local,
                 MathLib::Vec3f& localNormal) const;
    MathLib::Matrix inverse = MathLib::Matrix::_identity;
    bool hittable = false;
};

bool isLeftOfLine(const MathLib::Vec2f& p, const MathLib::Vec2f& a, const MathLib::Vec2f& b);
bool intersectLine3Plane(const MathLib::Vec3f& p0, const MathLib::Vec3f& p1, const MathLib::Vec3f& q,
                         const MathLib::Vec3f& n, float& t);
MathLib::Vec3f toVec3f(const MathLib::Vec2f& v);
