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
    // All dot products run over four lanes, summed x, y, z, w in order,
    // three at a time against this box's or the other box's axes.
    const DotWith3 onA(axis[0].m(), axis[1].m(), axis[2].m());
    const DotWith3 onB(other.axis[0].m(), other.axis[1].m(), other.axis[2].m());
    const __m128 T = _mm_sub_ps(other.centre.m(), centre.m());
    const __m128 absMask = Vec4f::_fabs_mask.m();
    alignas(16) float t[4], tb[4], R[3][4], AR[3][4];
    _mm_store_ps(t, onA(T));
    _mm_store_ps(tb, onB(T));
    for (int i = 0; i < 3; ++i) {
        const __m128 r = onB(axis[i].m()); // R[i][j] = A_i · B_j
        _mm_store_ps(R[i], r);
        _mm_store_ps(AR[i], _mm_and_ps(r, absMask));
    }
    const float* a = &extents.x;
    const float* b = &other.extents.x;
    for (int i = 0; i < 3; ++i)
        if (std::fabs(t[i]) > a[i] + b[0] * AR[i][0] + b[1] * AR[i][1] + b[2] * AR[i][2]) return false;
    for (int j = 0; j < 3; ++j)
        if (std::fabs(tb[j]) > a[0] * AR[0][j] + a[1] * AR[1][j] + a[2] * AR[2][j] + b[j]) return false;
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
    // Lane i of each vector belongs to axis i; a lane that separates ends
    // the test (the comparisons have no side effects, so testing the three
    // axes of a step together gives the same answer as one after another).
    const DotWith3 onAxes(axis[0].m(), axis[1].m(), axis[2].m());
    const __m128 absMask = Vec4f::_fabs_mask.m();
    const __m128 e = extents.m();
    const __m128 h = _mm_mul_ps(_mm_sub_ps(b.m(), a.m()), Vec4f::_half.m());
    const __m128 d = _mm_sub_ps(_mm_add_ps(a.m(), h), centre.m());
    const __m128 r = _mm_and_ps(onAxes(h), absMask);
    const __m128 dd = _mm_and_ps(onAxes(d), absMask);
    if (_mm_movemask_ps(_mm_cmpgt_ps(dd, _mm_add_ps(e, r))) & 7) return false;
    // Bounds e1·r2 + e2·r1, e0·r2 + e2·r0, e0·r1 + e1·r0.
    const __m128 e100 = _mm_shuffle_ps(e, e, _MM_SHUFFLE(3, 0, 0, 1));
    const __m128 e221 = _mm_shuffle_ps(e, e, _MM_SHUFFLE(3, 1, 2, 2));
    const __m128 r221 = _mm_shuffle_ps(r, r, _MM_SHUFFLE(3, 1, 2, 2));
    const __m128 r100 = _mm_shuffle_ps(r, r, _MM_SHUFFLE(3, 0, 0, 1));
    const __m128 bound = _mm_add_ps(_mm_mul_ps(e100, r221), _mm_mul_ps(e221, r100));
    const __m128 ww = _mm_and_ps(onAxes(Cross3(h, d)), absMask);
    return (_mm_movemask_ps(_mm_cmpgt_ps(ww, bound)) & 7) == 0;
}

} // namespace MathLib
