// The transform manager, viewports and box transformation.
#include "Vorn/Transform.h"

#include <cmath>

#include "Vorn/PS2/QIBFrame.h"

namespace Vorn {

// Multiplies only when a flag is set, so several matrix changes cost one multiplication. The order
// is world, view, projection, for points taken as row vectors.
void TransformManager::FlushChanges() {
    if (!(cameraChanged || viewChanged || worldChanged || projectionChanged)) return;
    totalMatrix = worldMatrix * viewMatrix * projectionMatrix;
    ++multiplies;
    cameraChanged = viewChanged = worldChanged = projectionChanged = false;
}

namespace {
bool FinitePositive(float v) {
    return std::isfinite(v) && v > 0.0f;
}
// a / b, or 0 when b is 0 or the quotient is not finite.
float Ratio(float a, float b) {
    if (b == 0.0f) return 0.0f;
    const float r = a / b;
    return std::isfinite(r) ? r : 0.0f;
}
} // namespace

// The factor is the physical width of a unit over its height. A 640 x 480 rectangle with ratio 4/3
// gives 4/3 x 480 / 640 = 1, square units. An empty rectangle gives 0 through Ratio.
Viewport::Viewport(Viewport* parent, float top, float left, float bottom, float right, float physicalAspectRatio)
    : parent(parent), top(top), left(left), bottom(bottom), right(right),
      aspectFactor(Ratio(physicalAspectRatio * (bottom - top), right - left)) {}

float Viewport::GetPhysicalAspectRatio() const {
    return Ratio(aspectFactor * GetWidth(), GetHeight());
}

IViewport* Viewport::CreateSubViewport(float t, float l, float b, float r) {
    // Keeping the factor gives the ratio P x (r - l) x H / (W x (b - t)).
    auto* v = new Viewport(this, t, l, b, r, 0.0f);
    // The ratio of 0 passed above leaves a factor of 0, so the parent's factor must replace it.
    v->aspectFactor = aspectFactor;
    return v;
}

// Shrinks about the centre: fy = 0.5 on a height of 480 from 0 gives 120 to 360. Fractions above 1
// enlarge, and unusable ones copy the whole rectangle.
IViewport* Viewport::CreateSubViewport(float fy, float fx) {
    if (!FinitePositive(fy) || !FinitePositive(fx)) return CreateSubViewport(top, left, bottom, right);
    const float w = GetWidth(), h = GetHeight();
    return CreateSubViewport(top + (1.0f - fy) * h / 2.0f, left + (1.0f - fx) * w / 2.0f,
                             bottom - (1.0f - fy) * h / 2.0f, right - (1.0f - fx) * w / 2.0f);
}

IViewport* Viewport::CreateSubViewport(float a) {
    if (!FinitePositive(a)) return CreateSubViewport(top, left, bottom, right);
    const float p = GetPhysicalAspectRatio(), w = GetWidth(), h = GetHeight();
    if (p < a) {
        // Too narrow for the wanted ratio, so height is cut. From 640 x 480 to 16/9, p / a is 0.75
        // and the inset 0.25 x 480 / 2 = 60, leaving 640 x 360.
        const float inset = (1.0f - p / a) * h / 2.0f;
        return CreateSubViewport(top + inset, left, bottom - inset, right);
    }
    // Too wide, so width is cut: for a ratio of 1 the inset is 0.25 x 640 / 2 = 80, leaving 480 x
    // 480.
    const float inset = (1.0f - a / p) * w / 2.0f;
    return CreateSubViewport(top, left + inset, bottom, right - inset);
}

namespace RendSupt {

// Moves the centre and half-size instead of eight corners. The result encloses the turned box and
// may be larger than it. There is no division by w, so the matrix must not be a perspective one.
MathLib::BBox3 TransformBounds(const MathLib::BBox3& b, const MathLib::Matrix& m) {
    // Four lanes at a time (the fourth is carried along and dropped).
    const __m128 lo0 = _mm_set_ps(0.0f, b.min.z, b.min.y, b.min.x);
    const __m128 hi0 = _mm_set_ps(0.0f, b.max.z, b.max.y, b.max.x);
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 c = _mm_mul_ps(_mm_add_ps(lo0, hi0), half);
    const __m128 e = _mm_mul_ps(_mm_sub_ps(hi0, lo0), half);
    const __m128 r0 = m.row[0].m(), r1 = m.row[1].m(), r2 = m.row[2].m(), r3 = m.row[3].m();
    // c' = c.x row 0 + c.y row 1 + c.z row 2 + row 3.
    __m128 cp = _mm_mul_ps(_mm_shuffle_ps(c, c, _MM_SHUFFLE(0, 0, 0, 0)), r0);
    cp = _mm_add_ps(cp, _mm_mul_ps(_mm_shuffle_ps(c, c, _MM_SHUFFLE(1, 1, 1, 1)), r1));
    cp = _mm_add_ps(cp, _mm_mul_ps(_mm_shuffle_ps(c, c, _MM_SHUFFLE(2, 2, 2, 2)), r2));
    cp = _mm_add_ps(cp, r3);
    // e' = |row 0 e.x| + |row 1 e.y| + |row 2 e.z|.
    const __m128 abs = MathLib::Vec4f::_fabs_mask.m();
    // Absolute values keep rotation or mirroring from shrinking the box; swapped min and max give
    // the same result as well.
    __m128 ep = _mm_and_ps(_mm_mul_ps(r0, _mm_shuffle_ps(e, e, _MM_SHUFFLE(0, 0, 0, 0))), abs);
    ep = _mm_add_ps(ep, _mm_and_ps(_mm_mul_ps(r1, _mm_shuffle_ps(e, e, _MM_SHUFFLE(1, 1, 1, 1))), abs));
    ep = _mm_add_ps(ep, _mm_and_ps(_mm_mul_ps(r2, _mm_shuffle_ps(e, e, _MM_SHUFFLE(2, 2, 2, 2))), abs));
    const __m128 a = _mm_sub_ps(cp, ep), z = _mm_add_ps(cp, ep);
    const __m128 mn = _mm_min_ps(a, z), mx = _mm_max_ps(a, z);
    alignas(16) float out[4][4];
    _mm_store_ps(out[0], mn);
    _mm_store_ps(out[1], mx);
    _mm_store_ps(out[2], _mm_mul_ps(_mm_add_ps(mn, mx), half));
    _mm_store_ps(out[3], _mm_mul_ps(_mm_sub_ps(mx, mn), half));
    MathLib::BBox3 r;
    r.min = {out[0][0], out[0][1], out[0][2]};
    r.max = {out[1][0], out[1][1], out[1][2]};
    r.centre = {out[2][0], out[2][1], out[2][2]};
    r.extents = {out[3][0], out[3][1], out[3][2]};
    return r;
}

} // namespace RendSupt

} // namespace Vorn

// Changes the matrix in place, so a second call would scale it again.
void TransformPerspectiveMatrix(MathLib::Matrix& m) {
    const float w = Vorn::width, h = Vorn::height;
    m.row[0].x = m.row[0].x * 0.5f * w;
    m.row[1].y = m.row[1].y * 0.5f * h;
    // Row 2 is multiplied by the point's z, so where w equals z the added 2048 is still 2048 after
    // the division by w.
    m.row[2].x = m.row[2].x * w * 0.5f + 2048.0f;
    m.row[2].y = m.row[2].y * h * 0.5f + 2048.0f;
    // With w equal to z, this and the row 3 line turn depth d into (1 - d) x 65535: 0 becomes
    // 65535 and 1 becomes 0.
    m.row[2].z = (m.row[2].z - 1.0f) * -65535.0f;
    m.row[3].z = m.row[3].z * -65535.0f;
}
