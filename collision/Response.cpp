/*
 * Limits a wanted movement in two separate ways. ColResponse gathers contact planes and then clips
 * the movement against them in turn; SweepSpheres casts the spheres as a batch, goes to the
 * nearest contact and slides on, for at most ten rounds. Both work in displacements from the
 * body's start, so the points given to AddPlane must be relative to it. The sweep takes its
 * tolerances from the scale set by SetCollisionScale.
 */
#include "collision/Response.h"

#include <cmath>

#include "collision/Collision.h"

namespace Collision {

namespace {
using MathLib::Vec3f;
float Dot3(Vec3f a, Vec3f b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec3f Cross3(Vec3f a, Vec3f b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vec3f N3(const MathLib::Vec4f& p) {
    return {p.x, p.y, p.z};
}
} // namespace

void ColResponse::AddPlane(Vec3f normal, Vec3f point) {
    if (count >= kMaxPlanes) return;
    planes[count++] = MathLib::Vec4f{normal.x, normal.y, normal.z, -Dot3(normal, point)};
}

Vec3f ColResponse::Collide(Vec3f m) {
    Vec3f M = m;
    unsigned i = 0;
    while (i < count) {
        const Vec3f n = N3(planes[i]);
        const float s = Dot3(n, M) + planes[i].w;
        if (s >= 0) {
            if (s > 1.0f) {
                // The last plane takes this slot and i stays put so that it is tested next. The
                // removal lasts into later calls.
                planes[i] = planes[count - 1];
                --count;
            } else {
                ++i;
            }
            continue;
        }
        // The push is freed of parts leading back into earlier planes. With nj (0, 1, 0) and n
        // (0.8, -0.6, 0) it becomes (1, 0, 0); c is 0.8, so s = -0.4 moves M by 0.5.
        Vec3f a = n;
        for (unsigned j = 0; j < i; ++j) {
            const Vec3f nj = N3(planes[j]);
            const float e = Dot3(nj, a);
            if (e < 0) a = a - nj * e;
        }
        const float aa = Dot3(a, a);
        if (aa < 1e-8f) {
            ++i;
            continue;
        }
        a = a * (1.0f / std::sqrt(aa));
        const float c = Dot3(n, a);
        if (c < 0.001f) return m;
        M = M - a * (s / c);
        ++i;
    }
    return M;
}

Vec3f SweepSpheres(const MathLib::Sphere4* spheres, unsigned count, Vec3f m, const SweepBatch& cast) {
    constexpr unsigned kMax = 16;
    if (count > kMax) count = kMax;
    Vec3f P{0, 0, 0};
    if (Dot3(m, m) <= 1e-6f) return P;
    Vec3f D = m * (1.0f / std::sqrt(Dot3(m, m)));
    float radius[kMax];
    for (unsigned i = 0; i < count; ++i) radius[i] = spheres[i].v.w;
    bool havePrev = false;
    Vec3f prevN{0, 0, 0};
    for (int iter = 0; iter < 10; ++iter) {
        const float dl = std::sqrt(Dot3(D, D));
        D = D * (1.0f / dl);
        const Vec3f R = m - P;
        const float len = Dot3(R, D);
        if (len < 1e-5f) return P;
        const Vec3f T = P + D * len;
        Vec3f starts[kMax], ends[kMax];
        bool hit[kMax] = {};
        SweepHit hits[kMax];
        for (unsigned i = 0; i < count; ++i) {
            const Vec3f c{spheres[i].v.x, spheres[i].v.y, spheres[i].v.z};
            starts[i] = c + P - D * gRT_SpanFudge;
            ends[i] = c + T;
        }
        cast(count, starts, ends, radius, hit, hits);
        int best = -1;
        float bestDist = 0;
        for (unsigned i = 0; i < count; ++i) {
            if (!hit[i]) continue;
            const float dist = hits[i].distance;
            if (best < 0 || dist < bestDist) {
                best = int(i);
                bestDist = dist;
            }
        }
        if (best < 0) return T;
        const SweepHit& h = hits[best];
        const Vec3f c{spheres[best].v.x, spheres[best].v.y, spheres[best].v.z};
        const float small = static_cast<float>(gRT_SmallDist);
        // The hit gives a sphere centre, so taking off its start yields the displacement shared by
        // the body; the small step along the normal keeps the next cast off the surface.
        P = (h.point - c) + h.normal * small;
        P.y = 0;
        // For a unit normal this is D minus its part along the normal: (0.6, -0.8, 0) against a
        // floor gives (0.6, 0, 0).
        D = Cross3(h.normal, Cross3(D, h.normal));
        D.y = 0;
        // A slide that heads back into the surface hit before is turned round.
        if (havePrev && D.x * prevN.x + D.z * prevN.z < -0.01f) D = D * -1.0f;
        prevN = Vec3f{h.normal.x, 0, h.normal.z};
        havePrev = true;
        if (Dot3(D, D) < 1e-7f) return P;
    }
    return P;
}

} // namespace Collision
