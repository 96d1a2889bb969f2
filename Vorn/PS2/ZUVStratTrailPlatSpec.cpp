// The trail's strip: two vertices per point across the effect matrix's x
// axis, narrowing to nothing at the tail.
#include "Vorn/ZUVStratTrail.h"

namespace Vorn {

ZUVStratTrailPlatSpec::ZUVStratTrailPlatSpec() {
    CreateModelData();
}

void ZUVStratTrailPlatSpec::CreateModelData() {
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
}

void ZUVStratTrailPlatSpec::Enable(bool on) {
    ZUVStratTrailCommon::Enable(on);
    strip.visible = on;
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
}

} // namespace Vorn
