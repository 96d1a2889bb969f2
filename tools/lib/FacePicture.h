// The gang leader's face that the objectives pages and the points page show:
// a head and shoulders over a dark ground, drawn in the part of its 64 x 64
// picture every screen's box shows (49 x 60 texels from the top left: the
// boxes are 0.77 of the quad's width and 0.93 of its height), clear beyond
// it, so it stays inside its box. The front end's package and the in-game
// pages' each colour the parts on their own alpha scale.
#pragma once

#include <cmath>

namespace tools {

enum class FacePart { Clear, Ground, Shoulders, Head, Eye };

inline constexpr float kFacePictureWidth = 49.0f, kFacePictureHeight = 60.0f;

// The part of the face at the texel centre (x, y).
inline FacePart FacePartAt(float x, float y) {
    if (x >= kFacePictureWidth || y >= kFacePictureHeight) return FacePart::Clear;
    const float hx = x - kFacePictureWidth / 2.0f, hy = y - 22.0f;
    if ((std::fabs(hx) - 5.0f) * (std::fabs(hx) - 5.0f) + (hy + 3.0f) * (hy + 3.0f) < 4.0f) return FacePart::Eye;
    if (hx * hx / 150.0f + hy * hy / 220.0f < 1.0f) return FacePart::Head;
    if (y > 40.0f && hx * hx < (y - 34.0f) * (y - 34.0f) * 2.0f) return FacePart::Shoulders;
    return FacePart::Ground;
}

} // namespace tools
