// The cloth effect's simulation.
#include "Vorn/ZUVCloth.h"
#include "platform/host/GameWarnings.h"

#include <cmath>
#include <cstdio>

namespace Vorn {

namespace {
inline float Dot(const MathLib::Vec3f& a, const MathLib::Vec3f& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
} // namespace

void ZUVClothCommon::Initialize(const MathLib::Vec3f& origin, int w, int h, float s) {
    // The grid is 16 x 16, and w − 1 and h − 1 divide.
    if (w < 2 || w > kGrid || h < 2 || h > kGrid) {
        platform::ReportToUser(platform::LineKind::RefusedData, "ZUVCloth::Initialize: a %d x %d cloth refused (2 to %d each way)\n", w, h, kGrid);
        return;
    }
    width = w;
    length = h;
    section = s;
    const float across = static_cast<float>(w - 1) * s, down = static_cast<float>(h - 1) * s;
    radius = 0.5f * std::sqrt(across * across + down * down);
    pinCount = 0;
    for (int c = 0; c < w; ++c)
        for (int r = 0; r < h; ++r) {
            CClothPoint& p = grid[c][r];
            p.position = origin + MathLib::Vec3f{static_cast<float>(c) * s, -static_cast<float>(r) * s, 0.0f};
            p.previous = p.position;
            p.normal = {0, 0, 1};
            p.weight = 1.0f;
        }
    PlatformSpecific_Init();
}

void ZUVClothCommon::SetPoint(int column, int row, const MathLib::Vec3f& p) {
    if (column < 0 || column >= width || row < 0 || row >= length) return;
    if (pinCount >= kMaxPins) return; // a fifth pin in one step is ignored
    Pin& pin = pins[pinCount++];
    pin.column = column;
    pin.row = row;
    pin.point = &grid[column][row];
    pin.position = p;
}

bool ZUVClothCommon::GetPoint(int k, int& column, int& row, MathLib::Vec3f& p) const {
    if (k < 0 || k >= pinCount) return false;
    column = pins[k].column;
    row = pins[k].row;
    p = pins[k].position;
    return true;
}

void ZUVClothCommon::Verlet() {
    const MathLib::Vec3f gravity{0.0f, -1.0f / 180.0f, 0.0f};
    for (int c = 0; c < width; ++c)
        for (int r = 0; r < length; ++r) {
            CClothPoint& p = grid[c][r];
            const MathLib::Vec3f v = p.position - p.previous;
            const MathLib::Vec3f a = p.normal * Dot(wind, p.normal) + gravity;
            p.previous = p.position;
            p.position = p.position + v * 0.995f + a * p.weight;
        }
}

void ZUVClothCommon::LineConstraint(CClothPoint& a, CClothPoint& b, float rest) {
    SatisfyDistance(a, b, rest);
}

void ZUVClothCommon::SatisfyConstraints() {
    SatisfyConstraints(1);
}

// The passes run on a copy of the positions and weights, one array per
// coordinate, row by row: the same sums in the same order as
// SatisfyDistance on the grid's points, so the sheet moves exactly as it
// would, while the values of one square's four edges stay in registers.
void ZUVClothCommon::SatisfyConstraints(int passes) {
    struct Sheet {
        float x[kGrid][kGrid], y[kGrid][kGrid], z[kGrid][kGrid], w[kGrid][kGrid]; // row, then column
    } s;
    for (int c = 0; c < width; ++c)
        for (int r = 0; r < length; ++r) {
            const CClothPoint& p = grid[c][r];
            s.x[r][c] = p.position.x;
            s.y[r][c] = p.position.y;
            s.z[r][c] = p.position.z;
            s.w[r][c] = p.weight;
        }
    const float rest = section;
    auto line = [rest](float& ax, float& ay, float& az, float wa, float& bx, float& by, float& bz, float wb) {
        const float dx = bx - ax, dy = by - ay, dz = bz - az;
        const float L = std::sqrt(dx * dx + dy * dy + dz * dz);
        const float w = wa + wb;
        if (L == 0.0f || w == 0.0f) return;
        const float k = (L - rest) / (L * w);
        const float ka = k * wa, kb = k * wb;
        ax = ax + dx * ka;
        ay = ay + dy * ka;
        az = az + dz * ka;
        bx = bx - dx * kb;
        by = by - dy * kb;
        bz = bz - dz * kb;
    };
    for (int pass = 0; pass < passes; ++pass) {
        for (int i = 0; i < pinCount; ++i) {
            s.x[pins[i].row][pins[i].column] = pins[i].position.x;
            s.y[pins[i].row][pins[i].column] = pins[i].position.y;
            s.z[pins[i].row][pins[i].column] = pins[i].position.z;
        }
        // Row by row, each row's squares left to right. A square only shares
        // points with the squares beside it in its row and the three above
        // it (columns c − 1 to c + 1 of the row before), so square (c, r)
        // may run once square (c + 1, r − 1) has: the rows run together, each
        // two squares behind the one before, and every square still meets
        // the values it would in row order. The rows' chains of square roots
        // and divisions then overlap instead of waiting on each other.
        const int squares = width - 1, rows = length - 1;
        for (int step = 0; step < squares + 2 * (rows - 1); ++step)
            for (int r = 0; r < rows; ++r) {
                const int c = step - 2 * r;
                if (c < 0) break;
                if (c >= squares) continue;
                float* x0 = s.x[r];
                float* y0 = s.y[r];
                float* z0 = s.z[r];
                const float* w0 = s.w[r];
                float* x1 = s.x[r + 1];
                float* y1 = s.y[r + 1];
                float* z1 = s.z[r + 1];
                const float* w1 = s.w[r + 1];
                line(x0[c], y0[c], z0[c], w0[c], x0[c + 1], y0[c + 1], z0[c + 1], w0[c + 1]);
                line(x0[c + 1], y0[c + 1], z0[c + 1], w0[c + 1], x1[c + 1], y1[c + 1], z1[c + 1], w1[c + 1]);
                line(x1[c + 1], y1[c + 1], z1[c + 1], w1[c + 1], x1[c], y1[c], z1[c], w1[c]);
                line(x1[c], y1[c], z1[c], w1[c], x0[c], y0[c], z0[c], w0[c]);
            }
    }
    for (int c = 0; c < width; ++c)
        for (int r = 0; r < length; ++r) grid[c][r].position = {s.x[r][c], s.y[r][c], s.z[r][c]};
    if (passes > 0)
        for (int i = 0; i < pinCount; ++i) pins[i].point->previous = pins[i].position;
}

void ZUVClothCommon::CalculateNormals() {
    for (int c = 0; c < width; ++c)
        for (int r = 0; r < length; ++r) {
            const MathLib::Vec3f across = c == 0 ? P(1, r).position - P(0, r).position
                                                 : (c < width - 1 ? P(c + 1, r).position : P(c, r).position) -
                                                       P(c - 1, r).position;
            const MathLib::Vec3f down = r == 0 ? P(c, 1).position - P(c, 0).position
                                               : (r < length - 1 ? P(c, r + 1).position : P(c, r).position) -
                                                     P(c, r - 1).position;
            const MathLib::Vec3f n = MathLib::Cross(down, across);
            // A zero normal (a folded point) keeps the previous one.
            if (Dot(n, n) > 0.0f) P(c, r).normal = MathLib::Normalised(n);
        }
}

void ZUVClothCommon::Update() {
    if (width < 2 || length < 2) return;
    Verlet();
    for (int i = 0; i < pinCount; ++i) pins[i].point->weight = 0.0f;
    SatisfyConstraints(4);
    for (int i = 0; i < pinCount; ++i) pins[i].point->weight = 1.0f;
    pinCount = 0;
    CalculateNormals();
    PlatformSpecific_Update();
}

} // namespace Vorn
