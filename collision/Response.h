// Moving a body of spheres through the level: contact planes that clip a
// wanted movement, and a sweep of all the spheres at once that slides along
// what it hits.
#pragma once

#include <functional>

#include "Components/MathLib/MathLib"

namespace Collision {

class ColResponse {
public:
    static constexpr unsigned kMaxPlanes = 150;
    // Stores (normal, -normal·point); a plane past the 150th is ignored.
    void AddPlane(MathLib::Vec3f normal, MathLib::Vec3f point);
    // The movement clipped against the planes; planes the moved point stays
    // more than 1 unit in front of are removed.
    MathLib::Vec3f Collide(MathLib::Vec3f movement);

    MathLib::Vec4f planes[kMaxPlanes];
    unsigned int count = 0;
};

// One sphere's closest swept hit: the centre at contact and the unit normal.
struct SweepHit {
    MathLib::Vec3f point;
    MathLib::Vec3f normal;
    float distance;
};
// Casts every sphere i from start[i] to end[i] with its radius (one batch)
// and gives back, per sphere, whether it hit and its closest hit.
using SweepBatch = std::function<void(unsigned count, const MathLib::Vec3f* start, const MathLib::Vec3f* end,
                                      const float* radius, bool* hit, SweepHit* hits)>;
// The sweep of MultiSphereSweptCollision::Collide over a batch caster: the
// displacement the spheres can make along the movement, sliding along
// contacts (horizontally once anything was touched). At most 16 spheres.
MathLib::Vec3f SweepSpheres(const MathLib::Sphere4* spheres, unsigned count, MathLib::Vec3f movement,
                            const SweepBatch& cast);

class MCollisionMgr;
class MRayObject;

// A body of spheres swept through the level: one manual swept-sphere ray per
// sphere, cast in one batch per step.
class MultiSphereSweptCollision {
public:
    MultiSphereSweptCollision(unsigned int count, unsigned int ignoreId, unsigned short groupBits,
                              unsigned short surfaceMask, MCollisionMgr* manager);
    ~MultiSphereSweptCollision();
    MultiSphereSweptCollision(const MultiSphereSweptCollision&) = delete;
    MultiSphereSweptCollision& operator=(const MultiSphereSweptCollision&) = delete;

    // The displacement the spheres (sphere i swept by ray i) can make along
    // the movement, sliding along contacts.
    MathLib::Vec3f Collide(const MathLib::Sphere4* spheres, MathLib::Vec3f movement);

    MCollisionMgr* manager;
    MRayObject** rays;
    unsigned int count;
};

} // namespace Collision
