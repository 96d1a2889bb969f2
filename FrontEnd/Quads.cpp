// Screen-space quads through the triangle renderer.
#include "FrontEnd/Quads.h"

#include "Vorn/Render.h"

// Builds each screen-space quad as a four-vertex triangle strip on the renderer it is given. The
// one- and two-colour DrawQuad overloads hand their colours to the four-colour one, while
// DrawQuadShape and DrawQuadROT emit strips of their own. Every vertex takes its depth from the
// shared Quad_Z, so a caller sets that before drawing.
float Quad_Z = 0.0f;

namespace {

void Vertex(Vorn::ITriangleRenderer* tr, float x, float y, float u, float v, unsigned int colour) {
    tr->RegisterVertex(Vorn::TriangleVertex{MathLib::Vec3f{x, y, Quad_Z}, u, v, Vorn::Colour::FromWord(colour)});
}

} // namespace

void DrawQuad(Vorn::ITriangleRenderer* tr, int material, float x, float y, float w, float h, float u, float v,
              float uw, float vh, unsigned int colour) {
    DrawQuad(tr, material, x, y, w, h, u, v, uw, vh, colour, colour, colour, colour);
}

void DrawQuad(Vorn::ITriangleRenderer* tr, int material, float x, float y, float w, float h, float u, float v,
              float uw, float vh, unsigned int left, unsigned int right) {
    DrawQuad(tr, material, x, y, w, h, u, v, uw, vh, left, right, left, right);
}

void DrawQuad(Vorn::ITriangleRenderer* tr, int material, float x, float y, float w, float h, float u, float v,
              float uw, float vh, unsigned int topLeft, unsigned int topRight, unsigned int bottomLeft,
              unsigned int bottomRight) {
    if (!tr) return;
    tr->BeginTriangleStrip(static_cast<unsigned int>(material), true);
    // The two triangles share the diagonal from bottom left to top right. Sending the corners in a
    // ring instead would leave part of the rectangle uncovered.
    Vertex(tr, x, y, u, v, topLeft);
    Vertex(tr, x, y + h, u, v + vh, bottomLeft);
    Vertex(tr, x + w, y, u + uw, v, topRight);
    Vertex(tr, x + w, y + h, u + uw, v + vh, bottomRight);
    tr->End();
}

void DrawQuadShape(Vorn::ITriangleRenderer* tr, int material, float x0, float y0, float x1, float y1, float x2,
                   float y2, float x3, float y3, unsigned int c0, unsigned int c1, unsigned int c2, unsigned int c3) {
    if (!tr) return;
    tr->BeginTriangleStrip(static_cast<unsigned int>(material), true);
    Vertex(tr, x0, y0, 0.0f, 0.0f, c0);
    Vertex(tr, x2, y2, 0.0f, 1.0f, c2);
    Vertex(tr, x1, y1, 1.0f, 0.0f, c1);
    Vertex(tr, x3, y3, 1.0f, 1.0f, c3);
    tr->End();
}

void DrawQuadROT(Vorn::ITriangleRenderer* tr, int material, float x, float y, float w, float h, float u, float v,
                 float uw, float vh, unsigned int c0, unsigned int c1, unsigned int c2, unsigned int c3) {
    if (!tr) return;
    tr->BeginTriangleStrip(static_cast<unsigned int>(material), true);
    // Texture u climbs the screen and v runs to the right, so corner (u, v) lands bottom left.
    // Each colour stays with its texture corner: c1 shows at the top left, not the top right.
    Vertex(tr, x, y + h, u, v, c0);
    Vertex(tr, x + w, y + h, u, v + vh, c2);
    Vertex(tr, x, y, u + uw, v, c1);
    Vertex(tr, x + w, y, u + uw, v + vh, c3);
    tr->End();
}
