#include "GameEntities/HEADERS/SphereCollisionable.h"

#include <map>

namespace {
struct Sphere {
    MathLib::Vec3f centre;
    float radius;
    unsigned int kind;
};
std::map<int, Sphere>& Spheres() {
    static std::map<int, Sphere> spheres;
    return spheres;
}
int nextHandle = 1;
} // namespace

int SphereCollisionable::Add(const MathLib::Vec3f& centre, float radius, unsigned int kind) {
    const int h = nextHandle++;
    Spheres()[h] = {centre, radius, kind};
    return h;
}

void SphereCollisionable::Remove(int handle) {
    Spheres().erase(handle);
}

void SphereCollisionable::ClearAll() {
    Spheres().clear();
}

bool SphereCollisionable::IsBlocking(MathLib::Vec3f const& from, MathLib::Vec3f const& to, int, unsigned int,
                                     unsigned int kind) {
    const MathLib::Vec3f d = to - from;
    const float dd = d.x * d.x + d.y * d.y + d.z * d.z;
    for (const auto& [h, s] : Spheres()) {
        if (s.kind != kind) continue;
        // The segment's nearest point to the centre.
        const MathLib::Vec3f f = s.centre - from;
        float t = dd > 0.0f ? (f.x * d.x + f.y * d.y + f.z * d.z) / dd : 0.0f;
        if (t < 0.0f) t = 0.0f;
        if (t > 1.0f) t = 1.0f;
        const MathLib::Vec3f q = from + d * t - s.centre;
        if (q.x * q.x + q.y * q.y + q.z * q.z <= s.radius * s.radius) return true;
    }
    return false;
}
