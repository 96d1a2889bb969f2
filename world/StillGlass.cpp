// The intact pane and its smashing into shards.
#include "world/StillGlass.h"

#include <cmath>
#include <vector>

#include "Components/MathLib/RandKnuth.h"
#include "core/DbgPrint.h"
#include "world/Shards.h"

namespace {

// Draws a pane as two triangles until it is smashed, then breaks it into flying shards. Smash
// passes the corners and the impact to the subdivider, which cuts each half of the pane along its
// longest edges until the pieces are small enough for their distance from the impact. Each
// finished piece is either dropped as a hole or handed on with a velocity and spin that weaken
// with that distance. The cutting works in the pane's own two dimensions; only the drawn triangles
// are in world space.
const MathLib::Vec2f kCornerUV[4] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};

inline float Length(const MathLib::Vec2f& a, const MathLib::Vec2f& b) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

} // namespace

// Takes ownership of the subdivider. The corners are kept in pane space for Smash, while the world
// triangles are computed once here and do not follow a later change of the matrix.
StillGlass::StillGlass(const MathLib::Matrix& paneMatrix, MathLib::Vec2f* cornersIn, IPane* subdivider)
    : paneMatrix(paneMatrix), subdivider(subdivider) {
    MathLib::Vec3f world[4];
    for (int i = 0; i < 4; ++i) {
        corners[i] = cornersIn[i];
        world[i] = paneMatrix.TransformPoint(MathLib::Vec3f{corners[i].x, corners[i].y, 0.0f});
    }
    // Splits along the diagonal from corner 0 to corner 2, the same one
    // RandomSubdividingPane::Accept uses.
    static constexpr int kTriCorners[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (int t = 0; t < 2; ++t) {
        for (int v = 0; v < 3; ++v) {
            const int c = kTriCorners[t][v];
            tris[t].v[v] = {world[c], kCornerUV[c]};
        }
        tris[t].alpha = 1.0f;
    }
}

StillGlass::~StillGlass() {
    delete subdivider;
}

// Once smashed, only the count is written, so the caller must not use the pointer when the count
// is 0. Before that it points into this object.
void StillGlass::Lock(const Vorn::IGlass::Tri*& out, int& count) {
    if (smashed) {
        count = 0;
        return;
    }
    out = tris;
    count = 2;
}

void StillGlass::Smash(Impact& impact) {
    Pane pane;
    for (int i = 0; i < 4; ++i) pane.corners[i] = corners[i];
    const IPane::Impact paneImpact{impact.point, impact.velocity, impact.mass};
    if (subdivider) subdivider->Accept(pane, paneImpact);
    // Set even without a subdivider; the pane then just vanishes.
    smashed = true;
}

RandomSubdividingPane::~RandomSubdividingPane() {
    delete flyingShards;
}

// Each half is cut on its own, with its own fragment limit.
void RandomSubdividingPane::Accept(const Pane& pane, const IPane::Impact& impact) {
    SubdividingSmash(SmashData(impact, pane.corners[0], pane.corners[1], pane.corners[2]));
    SubdividingSmash(SmashData(impact, pane.corners[2], pane.corners[3], pane.corners[0]));
}

// Edge k runs from T[k] to the next corner, wrapping round. Lengths 3, 4 and 5 give 2, and a tie
// goes to the later edge.
int RandomSubdividingPane::LongestEdge(const MathLib::Vec2f* T) {
    const float L0 = Length(T[0], T[1]), L1 = Length(T[1], T[2]), L2 = Length(T[2], T[0]);
    if (L1 < L0) return L2 >= L0 ? 2 : 0;
    return L2 >= L1 ? 2 : 1;
}

void RandomSubdividingPane::SubdividingSmash(const SmashData& data) {
    struct Fragment {
        MathLib::Vec2f t[3];
    };
    std::vector<Fragment> stack;
    stack.push_back({{data.a, data.b, data.c}});
    const MathLib::Vec2f P = data.impact.point;
    const MathLib::Vec3f V = data.impact.velocity;
    const float m = data.impact.mass;
    int fragments = 0;
    while (!stack.empty()) {
        // Counts every triangle taken from the stack, including those that are split again or
        // become holes, not just finished shards.
        if (++fragments > kMaxFragments) {
            DbgPrint("WARNING: RandomSubdividingPane::SubdividingSmash: more than %d fragments, the rest is dropped.\n",
                     kMaxFragments);
            break;
        }
        // A copy, because the pushes below may move the stack's storage while T still points at
        // the corners.
        const Fragment f = stack.back();
        stack.pop_back();
        const MathLib::Vec2f* T = f.t;
        const int k = LongestEdge(T);
        const float Lk = Length(T[k], T[(k + 1) % 3]);
        const MathLib::Vec2f G{(T[0].x + T[1].x + T[2].x) / 3.0f, (T[0].y + T[1].y + T[2].y) / 3.0f};
        const float r1 = 0.3f + 0.25f * MathLib::gRandKnuth.RandSigned().x;
        const float d = Length(G, P);
        // Small pieces near the impact, larger ones away from it: with r1 = 0.3, a distance of 100
        // allows edges up to 40, and one of 300 would allow 100 but is cut to 80.
        float limit = 10.0f + d * r1;
        if (limit > 80.0f) limit = 80.0f;
        if (Lk > limit) {
            // For a draw between -1 and 1 the cut falls between 0.1 and 0.9 of the edge, so
            // neither part shrinks to nothing.
            const float r2 = 0.5f + 0.4f * MathLib::gRandKnuth.RandSigned().x;
            const MathLib::Vec2f& Tk = T[k];
            const MathLib::Vec2f& Tk1 = T[(k + 1) % 3];
            const MathLib::Vec2f& Tk2 = T[(k + 2) % 3];
            const MathLib::Vec2f M{Tk.x + (Tk1.x - Tk.x) * r2, Tk.y + (Tk1.y - Tk.y) * r2};
            // Both parts keep the corner order of the parent and share the new edge from M to the
            // opposite corner.
            stack.push_back({{Tk, M, Tk2}});
            stack.push_back({{M, Tk1, Tk2}});
            continue;
        }
        const float u = MathLib::gRandKnuth.RandUnit().x;
        if (u >= 0.5f) continue; // a hole
        FlyingShard shard;
        for (int i = 0; i < 3; ++i) shard.vertices[i] = {T[i].x - G.x, T[i].y - G.y};
        shard.centre = G;
        const MathLib::Vec4f a = MathLib::gRandKnuth.RandSigned();
        const float alen = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
        // An all-zero draw has no direction, so a fixed unit axis stands in and the division by
        // zero is avoided.
        shard.spinAxis = alen > 0.0f ? MathLib::Vec3f{a.x / alen, a.y / alen, a.z / alen}
                                     : MathLib::Vec3f{0.0f, 0.0f, 1.0f};
        // The floor of 5 bounds the divisions below for pieces at the impact point itself.
        const float s = d > 5.0f ? d : 5.0f;
        const MathLib::Vec4f push = MathLib::gRandKnuth.RandSigned();
        const float spread = std::pow(s, 0.7f);
        const float kick = 1000.0f / std::pow(s, 0.5f);
        // At s = 100 the impact's push is divided by about 25 and the random kick is scaled by
        // 100; at s = 5 these are about 3.1 and 447.
        shard.velocity = MathLib::Vec3f{m * V.x / spread + push.x * kick, m * V.y / spread + push.y * kick,
                                        m * V.z / spread + push.z * kick};
        // Gives 20 radians per second at a distance of 5 or less, and 1 at 100.
        shard.spinRate = 100.0f / s;
        if (flyingShards) flyingShards->Accept(&shard, 1);
    }
}
