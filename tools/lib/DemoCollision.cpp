#include "tools/lib/DemoCollision.h"

namespace tools {

namespace {
// A quad whose first triangle faces along want; reversed when it does not.
void QuadFacing(std::vector<ColTri>& out, float p[4][3], const float want[3], std::uint16_t id, float tile) {
    const float e1[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
    const float e2[3] = {p[2][0] - p[1][0], p[2][1] - p[1][1], p[2][2] - p[1][2]};
    const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    if (n[0] * want[0] + n[1] * want[1] + n[2] * want[2] >= 0)
        AddQuadTris(out, p[0], p[1], p[2], p[3], id, 8, tile);
    else
        AddQuadTris(out, p[3], p[2], p[1], p[0], id, 8, tile);
}
} // namespace

std::vector<ColTri> DemoLevelTriangles(const std::string&) {
    std::vector<ColTri> t;
    const float S = kDemoHalfSize, H = kDemoWallHeight;
    const float up[3] = {0, 1, 0};
    float floor[4][3] = {{-S, 0, -S}, {-S, 0, S}, {S, 0, S}, {S, 0, -S}};
    QuadFacing(t, floor, up, 1, 500);
    // Four walls facing into the room.
    for (int w = 0; w < 4; ++w) {
        const float sx = w == 0 ? 1.0f : w == 1 ? -1.0f : 0.0f, sz = w == 2 ? 1.0f : w == 3 ? -1.0f : 0.0f;
        const float in[3] = {-sx, 0, -sz};
        float q[4][3];
        if (sx != 0) {
            const float x = sx * S;
            const float pts[4][3] = {{x, 0, -S}, {x, 0, S}, {x, H, S}, {x, H, -S}};
            std::copy(&pts[0][0], &pts[0][0] + 12, &q[0][0]);
        } else {
            const float z = sz * S;
            const float pts[4][3] = {{-S, 0, z}, {S, 0, z}, {S, H, z}, {-S, H, z}};
            std::copy(&pts[0][0], &pts[0][0] + 12, &q[0][0]);
        }
        QuadFacing(t, q, in, 1, 500);
    }
    // A wooden ramp rising along +x from (1000, 0) to (2000, 200).
    float ramp[4][3] = {{1000, 0, -500}, {1000, 0, 500}, {2000, 200, 500}, {2000, 200, -500}};
    QuadFacing(t, ramp, up, 3, 500);
    // A metal step 50 high: its top and four sides.
    const float mn[3] = {-2000, 0, -500}, mx[3] = {-1500, 50, 500};
    std::vector<ColTri> step;
    AddBoxTris(step, mn, mx, 2, 8, 500);
    for (const ColTri& s : step) {
        const bool bottom = s.v[0][1] == 0 && s.v[1][1] == 0 && s.v[2][1] == 0;
        if (!bottom) t.push_back(s);
    }
    return t;
}

bool DemoLevelCollisionFile(const std::string& level, Bytes& out, std::string& error) {
    ColEntryDesc e;
    e.tris = DemoLevelTriangles(level);
    return WriteCollisionFile({{e}}, out, error);
}

} // namespace tools
