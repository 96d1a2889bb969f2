// Bounding volume tests.
#include "Components/MathLib/bounds.h"

namespace MathLib {

BBox3::BBox3(Vec3f const& a, Vec3f const& b) {
    min = {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z};
    max = {a.x < b.x ? b.x : a.x, a.y < b.y ? b.y : a.y, a.z < b.z ? b.z : a.z};
    Update();
}

void BBox3::Update() {
    centre = (min + max) * 0.5f;
    extents = (max - min) * 0.5f;
}

void BBox3::Add(Vec3f const& p) {
    float* lo = &min.x;
    float* hi = &max.x;
    const float* q = &p.x;
    for (int i = 0; i < 3; ++i) {
        if (q[i] < lo[i])
            lo[i] = q[i];
        else if (hi[i] < q[i])
            hi[i] = q[i];
    }
    Update();
}

bool BBox3::Overlap(BSphere const& s) const {
    const float* c = &s.centre.x;
    const float* lo = &min.x;
    const float* hi = &max.x;
    float d2 = 0.0f;
    for (int i = 0; i < 3; ++i) {
        if (c[i] < lo[i])
            d2 += (c[i] - lo[i]) * (c[i] - lo[i]);
        else if (c[i] > hi[i])
            d2 += (c[i] - hi[i]) * (c[i] - hi[i]);
    }
    return d2 < s.radiusSqd;
}

Sphere4 Sphere4::Combine(Sphere4 const& other) const {
    const float dx = v.x - other.v.x, dy = v.y - other.v.y, dz = v.z - other.v.z;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    const float r1 = v.w, r2 = other.v.w;
    if (d + r1 <= r2) return other;
    if (d + r2 <= r1) return *this;
    const float k1 = 0.5f * (1.0f + (r1 - r2) / d);
    const float k2 = 0.5f * (1.0f + (r2 - r1) / d);
    Sphere4 r;
    r.v = v * k1 + other.v * k2;
    r.v.w = (d + r1 + r2) / 2.0f;
    return r;
}

OBBox::OBBox(Vec4f const& a, Vec4f const& b, float width) {
    centre = (a + b) * Vec4f::_half;
    const Vec4f d = b - a;
    const float len = Length4(d);
    // An empty segment has no direction: any axis serves, the box is then a
    // cube of half-size width around the point.
    axis[0] = len > 0.0f ? Vec4f::From(_mm_div_ps(d.m(), _mm_set1_ps(len))) : Vec4f{1.0f, 0.0f, 0.0f, 0.0f};
    extents = {len * 0.5f + width, width, width, 0.0f};
    const float x = axis[0].x, y = axis[0].y, z = axis[0].z;
    if (std::fabs(y) < std::fabs(x)) {
        const float n = std::sqrt(x * x + z * z);
        axis[1] = {-z / n, 0.0f, x / n, 0.0f};
    } else {
        const float n = std::sqrt(y * y + z * z);
        axis[1] = {0.0f, z / n, -y / n, 0.0f};
    }
    axis[2] = Cross(axis[0], axis[1]);
}

bool OBBox::Intersects(OBBox const& other) const {
    const __m128 T = _mm_sub_ps(other.centre.m(), centre.m());
    const float* a = &extents.x;
    const float* b = &other.extents.x;
    float R[3][3], AR[3][3], t[3];
    for (int i = 0; i < 3; ++i) {
        const __m128 ai = axis[i].m();
        t[i] = SumLanes(_mm_mul_ps(T, ai));
        for (int j = 0; j < 3; ++j) {
            R[i][j] = SumLanes(_mm_mul_ps(ai, other.axis[j].m()));
            AR[i][j] = std::fabs(R[i][j]);
        }
    }
    for (int i = 0; i < 3; ++i)
        if (std::fabs(t[i]) > a[i] + b[0] * AR[i][0] + b[1] * AR[i][1] + b[2] * AR[i][2]) return false;
    for (int j = 0; j < 3; ++j) {
        const float tb = SumLanes(_mm_mul_ps(T, other.axis[j].m()));
        if (std::fabs(tb) > a[0] * AR[0][j] + a[1] * AR[1][j] + a[2] * AR[2][j] + b[j]) return false;
    }
    for (int i = 0; i < 3; ++i) {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            if (std::fabs(t[i2] * R[i1][j] - t[i1] * R[i2][j]) >
                a[i1] * AR[i2][j] + a[i2] * AR[i1][j] + b[j1] * AR[i][j2] + b[j2] * AR[i][j1])
                return false;
        }
    }
    return true;
}

float OBBox::CalcDistSqd(Vec4f const& p) const {
    const __m128 d = _mm_sub_ps(p.m(), centre.m());
    const float* e = &extents.x;
    float sum = 0.0f;
    for (int i = 0; i < 3; ++i) {
        const float l = SumLanes(_mm_mul_ps(d, axis[i].m()));
        if (l < -e[i])
            sum += (l + e[i]) * (l + e[i]);
        else if (l > e[i])
            sum += (l - e[i]) * (l - e[i]);
    }
    return sum;
}

bool OBBox::DistSqdGreaterThanX(Vec4f const& p, Vec4f const& x) const {
    return x.x < CalcDistSqd(p);
}

void OBBox::ApplyXForm(Matrix const& m) {
    centre = m.TransformPoint(centre);
    float* e = &extents.x;
    for (int i = 0; i < 3; ++i) {
        const Vec4f a = m.TransformDirection(axis[i]);
        const float len = Length4(a);
        // A degenerate matrix that collapses an axis flattens the box along
        // it; the old axis direction is kept so it stays a unit vector.
        if (len > 0.0f) axis[i] = Vec4f::From(_mm_div_ps(a.m(), _mm_set1_ps(len)));
        e[i] *= len;
    }
}

bool OBBox::RayIntersects(Vec4f const& a, Vec4f const& b) const {
    const __m128 h = _mm_mul_ps(_mm_sub_ps(b.m(), a.m()), Vec4f::_half.m());
    const __m128 d = _mm_sub_ps(_mm_add_ps(a.m(), h), centre.m());
    const float* e = &extents.x;
    float r[3];
    for (int i = 0; i < 3; ++i) {
        const __m128 ai = axis[i].m();
        r[i] = std::fabs(SumLanes(_mm_mul_ps(h, ai)));
        if (std::fabs(SumLanes(_mm_mul_ps(d, ai))) > e[i] + r[i]) return false;
    }
    const __m128 w = Cross3(h, d);
    if (std::fabs(SumLanes(_mm_mul_ps(w, axis[0].m()))) > e[1] * r[2] + e[2] * r[1]) return false;
    if (std::fabs(SumLanes(_mm_mul_ps(w, axis[1].m()))) > e[0] * r[2] + e[2] * r[0]) return false;
    if (std::fabs(SumLanes(_mm_mul_ps(w, axis[2].m()))) > e[0] * r[1] + e[1] * r[0]) return false;
    return true;
}

} // namespace MathLib
