// World decals: randomly rotated quads laid on level surfaces and handed to
// the renderer's decal store. A decal laid on an entity (a bullet hole in a
// prop) rides the collision shape it lies on: each frame it is carried with
// the shape, hidden while the entity is, and goes when the entity leaves the
// world or drops that shape (a new look registers new shapes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Components/MathLib/MathLib"

class Entity;
class World;
namespace Collision {
class MColObject;
}

class DecalManager {
public:
    // Decals that ride entities at once; one more drops the oldest of them.
    static constexpr int kMaxRiding = 64;

    DecalManager();
    ~DecalManager();
    DecalManager(const DecalManager&) = delete;
    DecalManager& operator=(const DecalManager&) = delete;
    // Empties the renderer's decal store.
    void Clear();
    // Adds at most one decal: a quad around the point whose four corners all
    // have a surface under them (rays with the caller's flags word). With a
    // carrier the four corners must lie on one of the carrier's own collision
    // shapes, which the decal then rides.
    void Add(const char* shader, const MathLib::Vec3f& point, const MathLib::Vec3f& normal, const MathLib::Vec2f& size,
             unsigned int rayFlags, Entity* carrier = nullptr);
    // Carries the riding decals with their shapes (once a frame, after the
    // entities have moved); drops those whose entity or shape has gone.
    void Follow(World& world);
    int NumRiding() const { return static_cast<int>(riding.size()); }

private:
    struct Riding {
        std::uint32_t serial;
        int carrierId;
        const Entity* carrier; // compared, never followed: the id finds it
        const Collision::MColObject* shape;
        MathLib::Vec3f local[4]; // the corners in the shape's own frame
    };
    void Drop(std::size_t index);
    std::vector<Riding> riding;
};

// The four corners of a decal quad around the point, one normal length off
// the surface: h + w, h - w, -h - w, -h + w.
void CreateDecal(const char* shader, const MathLib::Vec3f& point, const MathLib::Vec3f& normal,
                 const MathLib::Vec2f& size, MathLib::Vec3f* corners);
