// The intact pane (two textured triangles) and the subdivider that cuts a
// smashed pane into flying shards.
#pragma once

#include "Components/MathLib/matrix.h"
#include "Vorn/Glass.h"

class IFlyingShards;

// A pane outline: four corners in pane space.
struct Pane {
    MathLib::Vec2f corners[4];
};

class IPane {
public:
    struct Impact {
        MathLib::Vec2f point;    // where the motion crossed the pane
        MathLib::Vec3f velocity; // pane space
        float mass;
    };
    virtual ~IPane() {}
    virtual void Accept(const Pane& pane, const Impact& impact) = 0;
};

class RandomSubdividingPane : public IPane {
public:
    // One unit of work: the impact and a triangle a, b, c.
    struct SmashData {
        SmashData(const IPane::Impact& impact, const MathLib::Vec2f& a, const MathLib::Vec2f& b,
                  const MathLib::Vec2f& c)
            : impact(impact), a(a), b(b), c(c) {}
        IPane::Impact impact;
        MathLib::Vec2f a, b, c;
    };
    // Fragments cut from one triangle before the smash gives up.
    static constexpr int kMaxFragments = 65536;

    // Takes ownership of the flying shards.
    explicit RandomSubdividingPane(IFlyingShards* flying) : flyingShards(flying) {}
    ~RandomSubdividingPane() override;
    void Accept(const Pane& pane, const IPane::Impact& impact) override;
    void SubdividingSmash(const SmashData& data);
    // The longest edge k (from corner k to corner k + 1) of a triangle; of
    // equally long edges the later.
    static int LongestEdge(const MathLib::Vec2f* t);

    IFlyingShards* flyingShards;
};

class StillGlass : public Vorn::IGlass::ISource {
public:
    struct Impact {
        Impact(MathLib::Vec2f& point, MathLib::Vec3f& velocity, float mass)
            : point(point), velocity(velocity), mass(mass) {}
        MathLib::Vec2f point;
        MathLib::Vec3f velocity;
        float mass;
    };

    // Takes the pane matrix, four corners (clockwise) and the subdivider,
    // which it owns.
    StillGlass(const MathLib::Matrix& paneMatrix, MathLib::Vec2f* corners, IPane* subdivider);
    ~StillGlass() override;
    void Lock(const Vorn::IGlass::Tri*& tris, int& count) override;
    void Unlock() override {}
    void Smash(Impact& impact);
    bool IsSmashed() const { return smashed; }
    const MathLib::Matrix& GetMatrix() const { return paneMatrix; }
    const MathLib::Vec2f* GetCorners() const { return corners; }

private:
    Vorn::IGlass::Tri tris[2];
    MathLib::Vec2f corners[4];
    bool smashed = false;
    MathLib::Matrix paneMatrix;
    IPane* subdivider;
};
