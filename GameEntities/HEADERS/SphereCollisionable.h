// Collision spheres of effects (least form): a gas cloud registers a sphere
// of its kind (27: CS gas); a segment asks whether a sphere of a kind cuts it.
#pragma once

#include "Components/MathLib/MathLib"

class SphereCollisionable {
public:
    static constexpr unsigned int kCSGas = 27;
    // Adds a sphere; the handle for Remove.
    static int Add(const MathLib::Vec3f& centre, float radius, unsigned int kind);
    static void Remove(int handle);
    static void ClearAll();
    // True when a sphere of that kind cuts the segment from `from` to `to`
    // (the ignored id and group bits are not used by spheres).
    static bool IsBlocking(MathLib::Vec3f const& from, MathLib::Vec3f const& to, int ignoreId, unsigned int group,
                           unsigned int kind);
};
