// The transform manager, viewports and box transformation.
#include "Vorn/Transform.h"

#include <cmath>

#include "Vorn/PS2/QIBFrame.h"

namespace Vorn {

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

Viewport::Viewport(Viewport* parent, float top, float left, float bottom, float right, float physicalAspectRatio)
    : parent(parent), top(top), left(left), bottom(bottom), right(right),
      aspectFactor(Ratio(physicalAspectRatio * (bottom - top), right - left)) {}

float Viewport::GetPhysicalAspectRatio() const {
    return Ratio(aspectFactor * GetWidth(), GetHeight());
}

IViewport* Viewport::CreateSubViewport(float t, float l, float b, float r) {
    // Keeping the factor gives the ratio P x (r - l) x H / (W x (b - t)).
    auto* v = new Viewport(this, t, l, b, r, 0.0f);
    v->aspectFactor = aspectFactor;
    return v;
}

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
        const float inset = (1.0f - p / a) * h / 2.0f;
        return CreateSubViewport(top + inset, left, bottom - inset, right);
    }
    const float inset = (1.0f - a / p) * w / 2.0f;
    return CreateSubViewport(top, left + inset, bottom, right - inset);
}

namespace RendSupt {

MathLib::BBox3 TransformBounds(const MathLib::BBox3& b, const MathLib::Matrix& m) {
    const MathLib::Vec4f c{(b.min.x + b.max.x) * 0.5f, (b.min.y + b.max.y) * 0.5f, (b.min.z + b.max.z) * 0.5f, 1.0f};
    const float ex = (b.max.x - b.min.x) * 0.5f, ey = (b.max.y - b.min.y) * 0.5f, ez = (b.max.z - b.min.z) * 0.5f;
    const MathLib::Vec4f cp = m.TransformPoint(c);
    const MathLib::Vec4f e = MathLib::Abs(m.row[0] * ex) + MathLib::Abs(m.row[1] * ey) + MathLib::Abs(m.row[2] * ez);
    const MathLib::Vec4f lo = cp - e, hi = cp + e;
    MathLib::BBox3 r;
    r.min = {std::fmin(lo.x, hi.x), std::fmin(lo.y, hi.y), std::fmin(lo.z, hi.z)};
    r.max = {std::fmax(lo.x, hi.x), std::fmax(lo.y, hi.y), std::fmax(lo.z, hi.z)};
    r.centre = {(r.min.x + r.max.x) * 0.5f, (r.min.y + r.max.y) * 0.5f, (r.min.z + r.max.z) * 0.5f};
    r.extents = {(r.max.x - r.min.x) * 0.5f, (r.max.y - r.min.y) * 0.5f, (r.max.z - r.min.z) * 0.5f};
    return r;
}

} // namespace RendSupt

} // namespace Vorn

void TransformPerspectiveMatrix(MathLib::Matrix& m) {
    const float w = Vorn::width, h = Vorn::height;
    m.row[0].x = m.row[0].x * 0.5f * w;
    m.row[1].y = m.row[1].y * 0.5f * h;
    m.row[2].x = m.row[2].x * w * 0.5f + 2048.0f;
    m.row[2].y = m.row[2].y * h * 0.5f + 2048.0f;
    m.row[2].z = (m.row[2].z - 1.0f) * -65535.0f;
    m.row[3].z = m.row[3].z * -65535.0f;
}
