// Capsule geometry: closest points of two segments and a line against one
// capsule.
#include <cmath>

#include "collision/Capsule.h"
#include "collision/ShapeMath.h"

namespace {
// The w lanes take part, so for a three-dimensional result at least one of the two vectors must
// have w = 0, as the difference of two points with equal w does.
float D4(MathLib::Vec4f const& a, MathLib::Vec4f const& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
MathLib::Vec4f Sub4(MathLib::Vec4f const& a, MathLib::Vec4f const& b) {
    return MathLib::Vec4f{a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}
MathLib::Vec4f Mad4(MathLib::Vec4f const& a, MathLib::Vec4f const& b, float s) {
    return MathLib::Vec4f{a.x + b.x * s, a.y + b.y * s, a.z + b.z * s, a.w + b.w * s};
}
} // namespace

// Finds the nearest points of the two infinite lines as fractions s and t, then clamps s to its
// segment, then t, working out the other fraction again after each clamp. Numerators and
// denominators stay apart until the end, so the clamps need no division.
void ClosestLSegBetweenLSegAndLSeg(MathLib::Vec4f const& p0, MathLib::Vec4f const& p1, MathLib::Vec4f const& q0,
                                   MathLib::Vec4f const& q1, MathLib::Vec4f& outP, MathLib::Vec4f& outQ) {
    const MathLib::Vec4f u = Sub4(p1, p0), v = Sub4(q1, q0), w = Sub4(p0, q0);
    const float a = D4(u, u), b = D4(u, v), c = D4(v, v), d = D4(u, w), e = D4(v, w);
    const float D = a * c - b * b;
    float sN, sD, tN, tD;
    // D nears zero when the segments are parallel or one has almost no length. Any s would then do
    // for parallel lines, so s starts at 0 and t follows from e / c.
    if (D < 0.0001f) {
        sN = 0, sD = c, tN = e, tD = c;
    } else {
        sD = tD = D;
        sN = b * e - c * d;
        tN = a * e - b * d;
        if (sN < 0) {
            sN = 0, tN = e, tD = c;
        } else if (sN > sD) {
            sN = sD, tN = e + b, tD = c;
        }
    }
    if (tN < 0) {
        tN = 0;
        // With t held at 0 the best s is -d / a, clamped to 0 to 1. For p from (0,0,0) to (10,0,0)
        // and q from (4,3,0) to (4,8,0), d is -40 and a is 100, so s = 0.4 and outP is (4,0,0).
        if (-d < 0)
            sN = 0;
        else if (-d > a)
            sN = sD;
        else
            sN = -d, sD = a;
    } else if (tN > tD) {
        tN = tD;
        if (b - d < 0)
            sN = 0;
        else if (b - d > a)
            sN = sD;
        else
            sN = b - d, sD = a;
    }
    // A segment of zero length can leave a zero denominator; its fraction is then 0, the start
    // point.
    const float s = sD != 0 ? sN / sD : 0.0f;
    const float t = tD != 0 ? tN / tD : 0.0f;
    outP = Mad4(p0, u, s);
    outQ = Mad4(q0, v, t);
}

namespace Collision {

void ClosestSegmentPoints(V3 p0, V3 p1, V3 q0, V3 q1, V3& outP, V3& outQ) {
    MathLib::Vec4f p, q;
    ClosestLSegBetweenLSegAndLSeg(MathLib::Vec4f{p0.x, p0.y, p0.z, 1}, MathLib::Vec4f{p1.x, p1.y, p1.z, 1},
                                  MathLib::Vec4f{q0.x, q0.y, q0.z, 1}, MathLib::Vec4f{q1.x, q1.y, q1.z, 1}, p, q);
    outP = {p.x, p.y, p.z};
    outQ = {q.x, q.y, q.z};
}

// Works in axis coordinates with a unit direction: first the cylinder's side, then the two end
// spheres. The array t must hold two values, and only as many as the returned count are written.
int MC_Capsule::RayCollide(MathLib::Vec4f const& origin, MathLib::Vec4f const& dir, MathLib::Vec4f const* basis,
                           float L, float* t) const {
    const MathLib::Vec4f& W = basis[0];
    const MathLib::Vec4f& U = basis[1];
    const MathLib::Vec4f& V = basis[2];
    float dU = D4(dir, U), dV = D4(dir, V), dW = D4(dir, W);
    const float dl = std::sqrt(dU * dU + dV * dV + dW * dW);
    if (!(dl > 0)) return 0;
    // Multiplying by k turns a distance back into a parameter of the caller's direction: distance
    // 6 along a direction of length 12 is 0.5.
    const float k = 1.0f / dl;
    dU *= k, dV *= k, dW *= k;
    const MathLib::Vec4f p = Sub4(origin, a);
    const float pU = D4(p, U), pV = D4(p, V), pW = D4(p, W);
    const float r = radius;
    if (std::fabs(dW) >= 1.0f) {
        // The line runs along the axis, so it can only meet the round ends. With radius 5 and an
        // offset of 3, h is 4, and for L = 10 the hits lie at -4 and 14 on the axis.
        const float h2 = r * r - pU * pU - pV * pV;
        if (h2 < 0) return 0;
        const float h = std::sqrt(h2);
        t[0] = (-h - pW) / dW * k;
        t[1] = (L + h - pW) / dW * k;
        return 2;
    }
    const float A2 = dU * dU + dV * dV, B1 = pU * dU + pV * dV, C0 = pU * pU + pV * pV - r * r;
    float disc = B1 * B1 - A2 * C0;
    // The end spheres lie within the infinite cylinder, so a line that misses it misses the whole
    // capsule.
    if (disc < 0) return 0;
    int n = 0;
    if (disc == 0) {
        const float tt = -B1 / A2;
        const float w = pW + tt * dW;
        if (w >= 0 && w <= L) {
            t[0] = tt * k;
            return 1;
        }
    } else {
        const float sq = std::sqrt(disc);
        for (float tt : {(-B1 - sq) / A2, (-B1 + sq) / A2}) {
            const float w = pW + tt * dW;
            if (w >= 0 && w <= L) t[n++] = tt * k;
        }
        if (n == 2) return 2;
    }
    // Cap A, then cap B.
    const float B2 = B1 + pW * dW, C1 = C0 + pW * pW;
    auto cap = [&](float Bc, float Cc, bool atA) {
        const float dd = Bc * Bc - Cc;
        if (dd < 0) return false;
        float ts[2];
        int m = 0;
        if (dd > 0) {
            const float sq = std::sqrt(dd);
            ts[m++] = -Bc - sq;
            ts[m++] = -Bc + sq;
        } else {
            ts[m++] = -Bc;
        }
        for (int i = 0; i < m; ++i) {
            const float w = pW + ts[i] * dW;
            // Only the outer half of each sphere belongs to the surface; the inner half is inside
            // the cylinder.
            if (atA ? w <= 0 : w >= L) {
                t[n++] = ts[i] * k;
                if (n == 2) return true;
            }
        }
        return false;
    };
    if (cap(B2, C1, true)) return 2;
    // Moves the sphere equation from A to B without starting over. With pW = 3 and L = 10 the
    // axial part goes from 9 to 9 + 40 = 49, which is (3 - 10) squared.
    const float B3 = B2 - dW * L, C2 = C1 + L * (L - 2 * pW);
    cap(B3, C2, false);
    return n;
}

} // namespace Collision
