// The cloth effect's simulation.
#include "Vorn/ZUVCloth.h"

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
        std::fprintf(stderr, "ZUVCloth::Initialize: a %d x %d cloth refused (2 to %d each way)\n", w, h, kGrid);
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
    for (int i = 0; i < pinCount; ++i) {
        pins[i].point->position = pins[i].position;
        pins[i].point->previous = pins[i].position;
    }
    for (int r = 0; r + 1 < length; ++r)
        for (int c = 0; c + 1 < width; ++c) {
            LineConstraint(P(c, r), P(c + 1, r), section);
            LineConstraint(P(c + 1, r), P(c + 1, r + 1), section);
            LineConstraint(P(c + 1, r + 1), P(c, r + 1), section);
            LineConstraint(P(c, r + 1), P(c, r), section);
        }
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
    for (int pass = 0; pass < 4; ++pass) SatisfyConstraints();
    for (int i = 0; i < pinCount; ++i) pins[i].point->weight = 1.0f;
    pinCount = 0;
    CalculateNormals();
    PlatformSpecific_Update();
}

} // namespace Vorn
