// Rays through triangle trees: the cast (leaves collected, then the strips'
// triangles tested several at a time) reports exactly the hits, in the same
// order and bit for bit, of the one-triangle test run on every tested
// triangle of every collected leaf, one after another.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "collision/Collision.h"
#include "collision/TriTree.h"
#include "tools/lib/CollisionWriter.h"
#include "tools/lib/DemoCollision.h"
#include "CollisionFixture.h"

using namespace Collision;
using tools::ColTri;

namespace {

using RayLanes = coltest::Scale100;
using coltest::BuildTriTree;

// The cast written out plainly: the same leaves, each batch of 511 in leaf
// order, and RunRayToTriangleTest on each triangle with its strip's matrix.
std::vector<TriHit> OneByOne(const TriTree& t, const MathLib::Matrix& l2w, const MathLib::Matrix& w2l, V3 s, V3 e,
                             std::uint16_t mask, bool anyHit) {
    std::vector<TriHit> hits;
    // If no triangle in the tree shares a bit with the mask, the leaves need not be visited.
    if (!(mask & t.surfaceUnion)) return hits;
    std::vector<std::uint32_t> leaves;
    const float on[3] = {gRT_OnPlaneT_btree, gRT_OnPlaneT_btree, gRT_OnPlaneT_btree};
    // Leaves are found in the tree's own space, so both ends go through w2l. The triangle test
    // further down takes the world-space ray and a matrix built from l2w.
    CollectRayLeaves(t, XformPoint(w2l, s), XformPoint(w2l, e), on, leaves);
    const V3 dv = e - s;
    const float len = Len(dv);
    // A ray without length has no direction, and the division below would be by zero.
    if (len <= 0.0f) return hits;
    const V3 dir = dv * (1.0f / len);
    // Sorting is per batch, not overall. With 600 leaves, the first 511 are sorted and tested,
    // then the other 89, so a low leaf number in the second batch still comes after the whole
    // first one. Differ compares by position, so this order is part of the result.
    for (std::size_t at = 0; at < leaves.size(); at += 511) {
        std::vector<std::uint32_t> batch(leaves.begin() + static_cast<std::ptrdiff_t>(at),
                                         leaves.begin() + static_cast<std::ptrdiff_t>(std::min(leaves.size(), at + 511)));
        std::sort(batch.begin(), batch.end());
        for (const std::uint32_t leaf : batch) {
            const std::uint32_t n = t.StripCount(leaf), first = t.StripFirst(leaf);
            // The first two entries of a strip only supply vertices, so fewer than three make no
            // triangle.
            if (n < 3) continue;
            // The strip's first entry leads to the base from which all its vertices, its mask word
            // and its matrix are found.
            const std::uint32_t base = t.EntryWord(first);
            if (!(t.VertWord(base) & mask)) continue;
            // Each entry from the third on closes a triangle with the two before it, so n = 5
            // gives three triangles, at k = 2, 3 and 4.
            for (std::uint32_t k = 2; k < n; ++k) {
                const std::uint32_t en = first + k;
                const std::uint16_t surf = t.Surface(en);
                if (!(surf & kSurfaceTested) || !(surf & mask)) continue;
                const V3 a = EntryVertexQ(t, base, t.EntryByte(en - 2, 0));
                const V3 b = EntryVertexQ(t, base, t.EntryByte(en - 1, 0));
                const V3 c = EntryVertexQ(t, base, t.EntryByte(en, 0));
                // The winding comes from a flag on the entry, not from whether k is odd or even.
                const bool reversed = (surf & kSurfaceReversed) != 0;
                VU0RayToTriangleTestData d;
                d.matrix = GroupMatrix(t, base, l2w);
                d.start = MathLib::Vec4f{s.x, s.y, s.z, 1};
                d.dir = MathLib::Vec4f{dir.x, dir.y, dir.z, 0};
                d.length = MathLib::Vec4f{0, 0, 0, len};
                // The newest vertex goes in as p0 and the two older ones follow, swapped when the
                // strip entry is reversed. Another starting vertex would describe the same
                // triangle but could round differently, and the results are compared bit for bit.
                d.p0 = MathLib::Vec4f{c.x, c.y, c.z, 1};
                const V3 p1 = reversed ? b : a, p2 = reversed ? a : b;
                d.p1 = MathLib::Vec4f{p1.x, p1.y, p1.z, 1};
                d.p2 = MathLib::Vec4f{p2.x, p2.y, p2.z, 1};
                RunRayToTriangleTest(d);
                if (d.resultFlag.x == 0.0f) continue;
                TriHit h;
                h.point = P3(d.resultPoint);
                h.normal = P3(d.resultNormal);
                h.distance = d.resultDistance.x;
                h.triId = t.TriId(en);
                h.surface = surf;
                h.leaf = leaf;
                h.groupBase = base;
                h.entry = en;
                hits.push_back(h);
                // The first hit in test order, which need not be the one nearest the start.
                if (anyHit) return hits;
            }
        }
    }
    return hits;
}

// Stricter than ==, since 0 and -0 count as different, while two NaNs with the same bits count as
// equal.
bool SameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Every field, floats bit for bit, in order; the first difference described.
std::string Differ(const std::vector<TriHit>& got, const std::vector<TriHit>& want) {
    // Checked first so that the loop can index both lists with the same i.
    if (got.size() != want.size())
        return std::to_string(got.size()) + " hits against " + std::to_string(want.size()) + " one by one";
    for (std::size_t i = 0; i < got.size(); ++i) {
        const TriHit &g = got[i], &w = want[i];
        const bool same = SameBits(g.point.x, w.point.x) && SameBits(g.point.y, w.point.y) &&
                          SameBits(g.point.z, w.point.z) && SameBits(g.normal.x, w.normal.x) &&
                          SameBits(g.normal.y, w.normal.y) && SameBits(g.normal.z, w.normal.z) &&
                          SameBits(g.distance, w.distance) && g.triId == w.triId && g.surface == w.surface &&
                          g.leaf == w.leaf && g.groupBase == w.groupBase && g.entry == w.entry;
        if (!same)
            return "hit " + std::to_string(i) + " differs (entry " + std::to_string(g.entry) + " against " +
                   std::to_string(w.entry) + ")";
    }
    // An empty string means no difference, which is what ExpectSameHits asserts.
    return "";
}

// The two matrices must be inverses of each other, as one takes the ray into the tree and the
// other takes the triangles out.
struct Frame {
    const char* name;
    MathLib::Matrix l2w, w2l;
};

// Identity, and a turned, scaled and moved tree with its inverse.
std::vector<Frame> Frames() {
    MathLib::Matrix id = MathLib::Matrix::_identity;
    // A turn of 0.7 radians about y. With the scale of 2 and the move in the last row, the tree
    // point (0, 10, 0) lands at (300, -20, 125).
    const float c = std::cos(0.7f), s = std::sin(0.7f);
    MathLib::Matrix l2w(MathLib::Vec4f{2 * c, 0, -2 * s, 0}, MathLib::Vec4f{0, 2, 0, 0},
                        MathLib::Vec4f{2 * s, 0, 2 * c, 0}, MathLib::Vec4f{300, -40, 125, 1});
    MathLib::Matrix w2l = l2w;
    // Inverts in place, so it works on a copy and l2w stays as it was.
    w2l.SelfInvert();
    return {{"identity", id, id}, {"turned, scaled by 2, moved", l2w, w2l}};
}

// The ends are in world space and are not moved with the frame. The text in what therefore
// describes the ray as the identity frame sees it; under the other frame the same segment crosses
// the tree elsewhere.
struct Ray {
    const char* what;
    V3 s, e;
};

// Each ray is compared four times: in two frames, for all hits and for the first hit only. A
// failed assertion leaves this function but not the test that called it, so later scenes still
// run.
void ExpectSameHits(const TriTree& t, const std::string& scene, const std::vector<Ray>& rays, std::uint16_t mask) {
    std::vector<TriHit> got;
    for (const Frame& f : Frames())
        for (const Ray& r : rays)
            for (const bool any : {false, true}) {
                // The vector is reused, and hits from the previous cast must not be counted again.
                got.clear();
                RayCastTriTree(t, f.l2w, f.w2l, r.s, r.e, mask, any, got);
                const std::string why = Differ(got, OneByOne(t, f.l2w, f.w2l, r.s, r.e, mask, any));
                ASSERT_EQ("", why) << scene << ", " << f.name << ", " << r.what << (any ? ", first hit only" : "");
            }
}

// Seeded segments across a cube of half size `half` around `centre`.
std::vector<Ray> RandomRays(unsigned seed, int count, V3 centre, float half) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-half, half);
    std::vector<Ray> rays;
    // Braced lists are evaluated from left to right, so the random numbers go to the coordinates
    // in a fixed order.
    for (int i = 0; i < count; ++i)
        rays.push_back({"seeded segment", centre + V3{u(rng), u(rng), u(rng)}, centre + V3{u(rng), u(rng), u(rng)}});
    return rays;
}

// A floor of 100-unit squares at y = 0 over [-500, 500] (shared edges and
// vertices) and a wall facing -x at x = 200.
std::vector<ColTri> FloorAndWall() { return coltest::FloorAndWall(500, 100, 200, 300); }

TEST_F(RayLanes, SpecialRaysMatchTheOneByOneTest) {
    const TriTree t = BuildTriTree(FloorAndWall(), 4);
    // The next float above 50, about 0.000004 away. The ray is very short, yet its length is above
    // 0 and it gets past the early return that stops the zero-length one.
    const float oneUlpUp = std::nextafter(50.0f, 100.0f);
    // These rays sit on the borderline cases: shared edges and vertices, ends on a surface, rays
    // parallel to a plane. How many hits each should give is not stated; only agreement with
    // OneByOne is required.
    const std::vector<Ray> rays = {
        {"straight down onto a face", {30, 100, 30}, {30, -100, 30}},
        {"down through a shared vertex", {100, 100, 100}, {100, -100, 100}},
        {"down along a shared edge's line", {100, 100, 50}, {100, -100, 50}},
        {"along a floor edge, on the floor", {-500, 0, 100}, {500, 0, 100}},
        {"along a floor edge, one unit up", {-500, 1, 100}, {500, 1, 100}},
        {"grazing the floor at a tiny angle", {-500, 0.01f, 0}, {500, -0.01f, 3}},
        {"parallel to x through the wall", {0, 150, 7}, {400, 150, 7}},
        {"parallel to z along the wall's face", {200, 150, -600}, {200, 150, 600}},
        {"parallel to y beside the wall", {200.5f, 500, 0}, {200.5f, -500, 0}},
        {"ending exactly on the floor", {30, 100, 30}, {30, 0, 30}},
        {"ending a hair above the floor", {30, 100, 30}, {30, 0.001f, 30}},
        {"starting on the floor, going up", {30, 0, 30}, {30, 100, 30}},
        {"from behind the wall", {400, 150, 0}, {0, 150, 0}},
        {"zero length", {30, 50, 30}, {30, 50, 30}},
        {"one ulp long", {30, 50, 30}, {30, oneUlpUp, 30}},
        {"very long, across everything", {-1e6f, 3e5f, -2e5f}, {1e6f, -3e5f, 2e5f}},
        {"through a corner of the grid", {-600, 100, -600}, {600, -100, 600}},
        {"outside the tree's box", {2000, 100, 2000}, {3000, -100, 3000}},
    };
    ExpectSameHits(t, "floor and wall", rays, 8);
    // Here the expected list is empty, so the cast must report nothing either.
    ExpectSameHits(t, "floor and wall, a mask no triangle has", rays, 2);
}

TEST_F(RayLanes, SeededSweepsMatchTheOneByOneTest) {
    struct Scene {
        const char* name;
        std::vector<ColTri> tris;
        unsigned leaf;
        // Half the side of the cube the ray ends are drawn from, chosen to reach past the scene's
        // triangles.
        float half;
    };
    std::mt19937 rng(31);
    // Centres within 3000 and offsets within 60 keep every vertex inside 3060, so the 3200 cube
    // encloses them all.
    std::uniform_real_distribution<float> pos(-3000, 3000), off(-60, 60);
    std::vector<ColTri> scattered(3000);
    for (ColTri& tri : scattered) {
        const float c[3] = {pos(rng), pos(rng), pos(rng)};
        // All three vertices are offset from one centre, which keeps a triangle at most 120 wide
        // along each axis.
        for (auto& v : tri.v)
            for (int a = 0; a < 3; ++a) v[a] = c[a] + off(rng);
        // All scattered triangles share one id, so a mix-up between them shows in the leaf and
        // entry fields instead.
        tri.id = 1;
        tri.surface = 8;
    }
    // The same level is built with two leaf sizes, so that both short and longer strips are
    // tested.
    const std::vector<Scene> scenes = {
        {"demo level 1-01, two-triangle leaves", tools::DemoLevelTriangles("1-01"), 2, 3200},
        {"demo level 1-01, eight-triangle leaves", tools::DemoLevelTriangles("1-01"), 8, 3200},
        {"3,000 scattered triangles", scattered, 8, 3200},
        {"floor and wall", FloorAndWall(), 4, 700},
    };
    unsigned seed = 5;
    for (const Scene& s : scenes) {
        const TriTree t = BuildTriTree(s.tris, s.leaf);
        // The seed goes up by one per scene, giving each its own rays. 1500 rays make 6000
        // comparisons per scene.
        ExpectSameHits(t, s.name, RandomRays(seed++, 1500, {0, 0, 0}, s.half), 0xFFFF);
    }
}

} // namespace
