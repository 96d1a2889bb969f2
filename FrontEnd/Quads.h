// Screen-space quads: a textured quad with a colour at each corner, sent to
// the triangle renderer as a four-vertex strip. Screen x runs 0..640 to the
// right, y 0..480 downwards; colours are 0xAARRGGBB.
#pragma once

namespace Vorn {
class ITriangleRenderer;
}

// The depth of every quad (0.99 while the front-end screens draw).
extern float Quad_Z;

// One colour on all corners.
void DrawQuad(Vorn::ITriangleRenderer* tr, int material, float x, float y, float w, float h, float u, float v,
              float uw, float vh, unsigned int colour);
// `left` on the two left corners, `right` on the two right ones.
void DrawQuad(Vorn::ITriangleRenderer* tr, int material, float x, float y, float w, float h, float u, float v,
              float uw, float vh, unsigned int left, unsigned int right);
// Vertices top left, bottom left, top right, bottom right.
void DrawQuad(Vorn::ITriangleRenderer* tr, int material, float x, float y, float w, float h, float u, float v,
              float uw, float vh, unsigned int topLeft, unsigned int topRight, unsigned int bottomLeft,
              unsigned int bottomRight);
// Any four corners: p0 top left, p1 top right, p2 bottom left, p3 bottom
// right, with texture corners (0,0), (1,0), (0,1), (1,1).
void DrawQuadShape(Vorn::ITriangleRenderer* tr, int material, float x0, float y0, float x1, float y1, float x2,
                   float y2, float x3, float y3, unsigned int c0, unsigned int c1, unsigned int c2, unsigned int c3);
// As DrawQuad with the texture turned a quarter turn.
void DrawQuadROT(Vorn::ITriangleRenderer* tr, int material, float x, float y, float w, float h, float u, float v,
                 float uw, float vh, unsigned int c0, unsigned int c1, unsigned int c2, unsigned int c3);
