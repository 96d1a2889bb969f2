// The trail's strip: two vertices per point across the effect matrix's x
// axis, narrowing to nothing at the tail.
#include "Vorn/ZUVStratTrail.h"

#include <cmath>

namespace Vorn {

ZUVStratTrailPlatSpec::ZUVStratTrailPlatSpec() {
    CreateModelData();
}

void ZUVStratTrailPlatSpec::CreateModelData() {
    object.Create(1, TrailStrip::kVertices, false);
    SetTriangleStrips();
}

void ZUVStratTrailPlatSpec::SetTriangleStrips() {
    for (int k = 0; k < TrailStrip::kVertices; ++k) {
        strip.positions[k] = {static_cast<float>(k / 2 - 4), 0.0f, static_cast<float>(k - 4)};
        strip.colours[k][0] = static_cast<std::uint8_t>(colour >> 16);
        strip.colours[k][1] = static_cast<std::uint8_t>(colour >> 8);
        strip.colours[k][2] = static_cast<std::uint8_t>(colour);
    }
    strip.materialColour = (colour >> 24 & 0xff) << 24 | (colour & 0xff) << 16 | (colour >> 8 & 0xff) << 8 |
                           (colour >> 16 & 0xff) | 1u << 29;
    SendStrip();
}

void ZUVStratTrailPlatSpec::SetColour(Colour c) {
    colour = PackColour(c);
    // Bytes 3, 0, 1, 2 of the packed colour in bits 24, 16, 8, 0, and bit 29.
    strip.materialColour = (colour >> 24 & 0xff) << 24 | (colour & 0xff) << 16 | (colour >> 8 & 0xff) << 8 |
                           (colour >> 16 & 0xff) | 1u << 29;
    for (auto& v : strip.colours) {
        v[0] = static_cast<std::uint8_t>(colour >> 16);
        v[1] = static_cast<std::uint8_t>(colour >> 8);
        v[2] = static_cast<std::uint8_t>(colour);
    }
    SendStrip();
}

void ZUVStratTrailPlatSpec::Enable(bool on) {
    ZUVStratTrailCommon::Enable(on);
    strip.visible = on;
    object.SetVisible(on);
}

void ZUVStratTrailPlatSpec::PlatformSpecific_Update() {
    const MathLib::Vec3f side = matrix.row[0].Xyz();
    // With one point (or none) the width is 0: there is no tail to narrow to.
    const int span = count - 1;
    for (int k = 0; k < TrailStrip::kVertices; ++k) {
        const int j = k / 2;
        const float f = span > 0 ? static_cast<float>(span - j) / static_cast<float>(span) * 0.2f : 0.0f;
        const MathLib::Vec3f offset = side * f;
        strip.positions[k] = (k % 2 == 0) ? points[j] + offset : points[j] - offset;
    }
    strip.referencePoint = points[count / 2];
    SendStrip();
}

// The strip into the back-end object's packet: positions, vertex colours,
// the alpha, and a culling sphere round the reference point that holds
// every vertex.
void ZUVStratTrailPlatSpec::SendStrip() {
    if (!object.Created()) return;
    float reach = 0.0f;
    for (int k = 0; k < TrailStrip::kVertices; ++k) {
        object.SetPosition(0, k, strip.positions[k]);
        object.SetColour(0, k, strip.colours[k][0], strip.colours[k][1], strip.colours[k][2]);
        const MathLib::Vec3f d = strip.positions[k] - strip.referencePoint;
        const float r = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        if (r > reach) reach = r;
    }
    // The register's colour without its flag bit.
    object.SetMaterialColour(strip.materialColour & ~(1u << 29));
    object.SetBounds(strip.referencePoint, reach);
}

} // namespace Vorn
