// Collision files and triangle trees: writer-to-reader round trips, the
// reader's checks, the ray-triangle test band, ray, swept-sphere and sphere
// tests on small trees, and the node sort.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "collision/CollFile.h"
#include "collision/NodeHeapSort.h"
#include "collision/Collision.h"
#include "tools/lib/ByteWriter.h"
#include "tools/lib/CollisionWriter.h"
#include "CollisionFixture.h"

using namespace Collision;
using tools::Bytes;
using tools::ColTri;

namespace {

const MathLib::Matrix kId = MathLib::Matrix(MathLib::Vec4f{1, 0, 0, 0}, MathLib::Vec4f{0, 1, 0, 0},
                                            MathLib::Vec4f{0, 0, 1, 0}, MathLib::Vec4f{0, 0, 0, 1});

using coltest::Scale100;

ColTri Tri(float ax, float ay, float az, float bx, float by, float bz, float cx, float cy, float cz, std::uint16_t id,
           std::uint16_t surface = 8) {
    ColTri t;
    const float v[9] = {ax, ay, az, bx, by, bz, cx, cy, cz};
    for (int i = 0; i < 9; ++i) t.v[i / 3][i % 3] = v[i];
    t.id = id;
    t.surface = surface;
    return t;
}

// A floor at y = 0 from -1000 to 1000 (tiles of 250, id 1) and a wall facing
// -x at x = 500 (id 2).
std::vector<ColTri> Room() { return coltest::FloorAndWall(1000, 250, 500, 400); }

TriTree Build(const std::vector<ColTri>& tris, unsigned leaf = 8) { return coltest::BuildTriTree(tris, leaf); }

const TriHit* Cast(const TriTree& t, V3 s, V3 e, std::vector<TriHit>& hits, bool any = false) {
    hits.clear();
    RayCastTriTree(t, kId, kId, s, e, 8, any, hits);
    return NearestHit(hits);
}

} // namespace

TEST_F(Scale100, RoundTripKeepsEveryPartAndSkipsEmptyEntries) {
    tools::ColEntryDesc full, empty, boxes;
    full.tris = std::vector<ColTri>{Tri(0, 0, 0, 0, 0, 100, 100, 0, 0, 3)};
    SphereTreeRec st;
    st.nodes[0].sphere[3] = 25;
    st.nodes[0].id = 7;
    st.nodes[0].lookFor = 9;
    st.nodes[0].iAm = 0x28;
    st.nodes[0].bone = -1;
    st.enabled = 1;
    full.sphere = st;
    CapsuleRec cap;
    cap.b[1] = 80;
    cap.radius = 12;
    cap.id = 4;
    full.capsules = std::vector<CapsuleRec>{cap, cap};
    boxes.boxes.emplace();
    boxes.boxes->push_back({5, {Tri(0, 0, 0, 0, 10, 0, 10, 0, 0, 9)}});
    tools::ColEntryDesc noBoxes;
    noBoxes.boxes.emplace();
    Bytes file;
    std::string err;
    ASSERT_TRUE(tools::WriteCollisionFile({{full, empty}, {}, {boxes, noBoxes}}, file, err)) << err;
    CollFileData data;
    ASSERT_TRUE(ReadCollisionFile(file.data(), file.size(), "a.mdlcol", data, err)) << err;
    ASSERT_EQ(3u, data.sets.size());
    ASSERT_EQ(2u, data.sets[0].size());
    EXPECT_TRUE(data.sets[1].empty());
    const CollEntry& e = data.sets[0][0];
    ASSERT_TRUE(e.tri && e.sphere && e.capsules);
    EXPECT_FALSE(e.boxes);
    EXPECT_EQ(7, e.sphere->nodes[0].id);
    EXPECT_EQ(0x28, e.sphere->nodes[0].iAm);
    EXPECT_EQ(-1, e.sphere->nodes[0].bone);
    EXPECT_FLOAT_EQ(25.0f, e.sphere->nodes[0].sphere[3]);
    ASSERT_EQ(2u, e.capsules->size());
    EXPECT_FLOAT_EQ(80.0f, (*e.capsules)[1].b[1]);
    const CollEntry& z = data.sets[0][1];
    EXPECT_FALSE(z.tri || z.sphere || z.capsules || z.boxes);
    ASSERT_TRUE(data.sets[2][0].boxes);
    ASSERT_EQ(1u, data.sets[2][0].boxes->size());
    EXPECT_EQ(5, (*data.sets[2][0].boxes)[0].bone);
    ASSERT_TRUE(data.sets[2][1].boxes);
    EXPECT_TRUE(data.sets[2][1].boxes->empty());
    // The decoded triangle is the written one, on the quantisation grid.
    const auto back = tools::DecodeTriTree(*e.tri);
    ASSERT_EQ(1u, back.size());
    EXPECT_EQ(3, back[0].id);
    EXPECT_FLOAT_EQ(100.0f, back[0].v[1][2]);
    EXPECT_FLOAT_EQ(100.0f, back[0].v[2][0]);
    // An empty triangle list is an empty tree.
    const TriTree none = Build({});
    EXPECT_EQ(0u, none.NodeCount());
    std::vector<TriHit> hits;
    EXPECT_EQ(nullptr, Cast(none, {0, 10, 0}, {0, -10, 0}, hits));
}

namespace {
// One leaf over one triangle, with blocks editable by the malformed cases.
struct RawTree {
    Bytes nodes, tris, verts;
    RawTree() {
        tools::PutLe32(nodes, 3);
        tools::PutLe32(nodes, (0u << 8) | 3u); // strip of 3 from entry 0
        for (int e = 0; e < 3; ++e) {
            tris.push_back(static_cast<std::uint8_t>(e));
            tris.push_back(0), tris.push_back(1), tris.push_back(2);
            tools::PutLe32(tris, e == 0 ? 0u : e == 2 ? (8u << 16) | 1u : 0u);
        }
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k) tools::PutLe16(verts, r == 0 && k == 3 ? 8u : unsigned(r * (k == r - 1) * 100));
    }
    Bytes File() const {
        Bytes f;
        tools::PutLe32(f, 1);
        tools::PutLe32(f, 1);
        tools::PutLe32(f, 1);
        tools::WriteTriTreeRaw(nodes, tris, verts, 8, f);
        for (int i = 0; i < 3; ++i) tools::PutLe32(f, 0);
        return f;
    }
};
void Put32(Bytes& b, size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
} // namespace

TEST(CollisionFileReader, RefusesMalformedFilesNamingFileAndFault) {
    struct Case {
        const char* what;
        std::function<Bytes()> make;
        const char* fault;
    };
    auto withTree = [](std::function<void(RawTree&)> edit) {
        return [edit] {
            RawTree t;
            edit(t);
            return t.File();
        };
    };
    const std::vector<Case> cases = {
        {"set count",
         [] {
             Bytes b;
             tools::PutLe32(b, 0x40000000);
             return b;
         },
         "set count"},
        {"entry count",
         [] {
             Bytes b;
             tools::PutLe32(b, 1);
             tools::PutLe32(b, 1000);
             return b;
         },
         "entry count"},
        {"box count",
         [] {
             Bytes b;
             for (std::uint32_t v : {1u, 1u, 0u, 0u, 0u, 1u, 5000u}) tools::PutLe32(b, v);
             return b;
         },
         "box count"},
        {"block size", withTree([](RawTree& t) { t.nodes.resize(8); }),
         nullptr}, // a consistent smaller tree still reads; checked below
        {"capsule size",
         [] {
             Bytes b;
             for (std::uint32_t v : {1u, 1u, 0u, 0u, 1u, 2u, 48u}) tools::PutLe32(b, v);
             b.resize(b.size() + 48);
             return b;
         },
         "capsule list"},
        {"last index",
         [] {
             Bytes b;
             for (std::uint32_t v : {1u, 1u, 0u, 1u}) tools::PutLe32(b, v);
             SphereTreeRec st;
             st.last = 16;
             tools::WriteSphereTree(st, b);
             return b;
         },
         "last index"},
        {"node block", withTree([](RawTree& t) { t.nodes.resize(12); }), "multiple of 8"},
        {"child range", withTree([](RawTree& t) {
             Bytes n;
             tools::PutLe32(n, 0), tools::PutLe16(n, 2), tools::PutLe16(n, 0xFFFF);
             tools::PutLe32(n, 3), tools::PutLe32(n, 3);
             t.nodes = n;
         }),
         "child"},
        {"reached twice", withTree([](RawTree& t) {
             Bytes n;
             tools::PutLe32(n, 0), tools::PutLe16(n, 1), tools::PutLe16(n, 1);
             tools::PutLe32(n, 3), tools::PutLe32(n, 3);
             t.nodes = n;
         }),
         "reached twice"},
        {"root cycle", withTree([](RawTree& t) {
             Bytes n;
             tools::PutLe32(n, 0), tools::PutLe16(n, 0), tools::PutLe16(n, 0xFFFF);
             t.nodes = n;
         }),
         "reached twice"},
        {"strip", withTree([](RawTree& t) { Put32(t.nodes, 4, (1u << 8) | 3u); }), "strip past"},
        {"vertex", withTree([](RawTree& t) { t.tris[8] = 3; }), "vertex past"},
        {"neighbour", withTree([](RawTree& t) { t.tris[16 + 2] = 200; }), "neighbour past"},
        {"group base", withTree([](RawTree& t) { Put32(t.tris, 4, 9); }), "group base past"},
        {"oversized block",
         [] {
             RawTree t;
             Bytes f = t.File();
             Put32(f, 12 + 46, 0x7FFFFFF0); // node block size
             return f;
         },
         "runs past"},
    };
    for (const Case& c : cases) {
        const Bytes b = c.make();
        CollFileData data;
        std::string err;
        const bool ok = ReadCollisionFile(b.data(), b.size(), "bad.geocol", data, err);
        if (!c.fault) {
            EXPECT_TRUE(ok) << c.what << ": " << err;
            continue;
        }
        EXPECT_FALSE(ok) << c.what;
        EXPECT_TRUE(data.sets.empty()) << c.what;
        EXPECT_NE(std::string::npos, err.find("bad.geocol")) << c.what << ": " << err;
        EXPECT_NE(std::string::npos, err.find(c.fault)) << c.what << ": " << err;
    }
    // The unedited tree reads.
    const Bytes good = RawTree().File();
    CollFileData data;
    std::string err;
    EXPECT_TRUE(ReadCollisionFile(good.data(), good.size(), "good", data, err)) << err;
}

TEST_F(Scale100, TruncationsAndByteFlipsNeverCrash) {
    tools::ColEntryDesc e;
    e.tris = std::vector<ColTri>{Tri(0, 0, 0, 0, 0, 100, 100, 0, 0, 3), Tri(100, 0, 0, 0, 0, 100, 100, 0, 100, 3)};
    e.sphere = SphereTreeRec{};
    e.capsules = std::vector<CapsuleRec>{CapsuleRec{}};
    e.boxes.emplace();
    e.boxes->push_back({1, {Tri(0, 0, 0, 0, 10, 0, 10, 0, 0, 9)}});
    Bytes file;
    std::string err;
    ASSERT_TRUE(tools::WriteCollisionFile({{e}}, file, err)) << err;
    CollFileData data;
    for (size_t n = 0; n < file.size(); ++n) {
        EXPECT_FALSE(ReadCollisionFile(file.data(), n, "t", data, err)) << n;
        EXPECT_TRUE(data.sets.empty());
    }
    std::mt19937 rng(1234);
    for (int i = 0; i < 3000; ++i) {
        Bytes b = file;
        for (int k = 0; k < 3; ++k) b[rng() % b.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
        if (!ReadCollisionFile(b.data(), b.size(), "t", data, err)) continue;
        // Whatever reads must be safe to cast through.
        std::vector<TriHit> hits;
        for (const auto& set : data.sets)
            for (const auto& en : set)
                if (en.tri) RayCastTriTree(*en.tri, kId, kId, {50, 50, 20}, {50, -50, 20}, 0xFFFF, false, hits);
    }
}

TEST(RayToTriangleTest, DeterminantBandEndPointAndBarycentricEdges) {
    const float band = 1.1f - 1.0f;
    const float above = std::nextafter(band, 1.0f);
    struct Case {
        const char* what;
        float b;      // second edge length: det = ±b
        float dirZ;   // -1 front, +1 back
        float x, y;   // start x, y as fractions of the edges
        float startZ; // start height (dir along z)
        float length;
        bool hit;
    };
    const float two = 2.0f;
    const std::vector<Case> cases = {
        {"det 0.1 (edge-on)", 0.1f, -1, 0.25f, 0.25f, 2, 3, false},
        {"det at the band", band, -1, 0.25f, 0.25f, 2, 3, false},
        {"det just above the band", above, -1, 0.25f, 0.25f, 2, 3, true},
        {"det -0.5 (slightly back-facing)", 0.5f, 1, 0.25f, 0.25f, -2, 3, true},
        {"det -1.5 (back face)", 1.5f, 1, 0.25f, 0.25f, -2, 3, false},
        {"end point exact", 1, -1, 0.25f, 0.25f, two, two, true},
        {"one ulp short", 1, -1, 0.25f, 0.25f, two, std::nextafter(two, 0.0f), false},
        {"u = 0, v = 0", 1, -1, 0, 0, 2, 3, true},
        {"u = 1", 1, -1, 1, 0, 2, 3, true},
        {"v = 1", 1, -1, 0, 1, 2, 3, true},
        {"u below 0", 1, -1, -0.001f, 0.25f, 2, 3, false},
        {"u + v above 1", 1, -1, 0.6f, 0.6f, 2, 3, false},
        {"E2.Q = -1 (behind by 1)", 1, -1, 0.25f, 0.25f, -1, 3, true},
        {"E2.Q just below -1", 1, -1, 0.25f, 0.25f, std::nextafter(-1.0f, -2.0f), 3, false},
    };
    for (const Case& c : cases) {
        VU0RayToTriangleTestData d;
        d.matrix = kId;
        // P0 = origin, P1 along x (length 1), P2 along y (length b): det = -dirZ * b.
        d.p0 = MathLib::Vec4f{0, 0, 0, 1};
        d.p1 = MathLib::Vec4f{1, 0, 0, 1};
        d.p2 = MathLib::Vec4f{0, c.b, 0, 1};
        d.start = MathLib::Vec4f{c.x, c.y * c.b, c.startZ, 1};
        d.dir = MathLib::Vec4f{0, 0, c.dirZ, 0};
        d.length = MathLib::Vec4f{0, 0, 0, c.length};
        RunRayToTriangleTest(d);
        EXPECT_EQ(c.hit ? 1.0f : 0.0f, d.resultFlag.x) << c.what;
        if (c.hit && c.dirZ < 0) {
            EXPECT_FLOAT_EQ(c.startZ, d.resultDistance.x) << c.what;
            EXPECT_FLOAT_EQ(1.0f, d.resultNormal.z) << c.what;
        }
    }
}

TEST_F(Scale100, RaysFindTheNearestTriangleWithItsIdAndLeaf) {
    const TriTree t = Build(Room());
    std::vector<TriHit> hits;
    const TriHit* h = Cast(t, {10, 300, 20}, {10, -300, 20}, hits);
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(1, h->triId);
    EXPECT_NEAR(300.0f, h->distance, 1e-3f);
    EXPECT_NEAR(0.0f, h->point.y, 1e-3f);
    EXPECT_FLOAT_EQ(1.0f, h->normal.y);
    EXPECT_EQ(3u, t.NodeWord(h->leaf) & 3u);
    // Into the wall from the room side; from behind, the back face is not hit.
    h = Cast(t, {0, 100, 0}, {900, 100, 0}, hits);
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(2, h->triId);
    EXPECT_NEAR(500.0f, h->point.x, 1e-3f);
    EXPECT_EQ(nullptr, Cast(t, {900, 100, 0}, {600, 100, 0}, hits));
    // Too short to test anything; stopping short of the floor.
    EXPECT_EQ(nullptr, Cast(t, {0, 0.0001f, 0}, {0, 0, 0}, hits));
    EXPECT_EQ(nullptr, Cast(t, {0, 300, 0}, {0, 1, 0}, hits));
    // A ray along a split plane still finds the floor either side.
    h = Cast(t, {0, 50, -900}, {0, -50, 900}, hits);
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(1, h->triId);
    // Any-hit stops at the first hit.
    Cast(t, {-900, 200, 0}, {900, -20, 0}, hits, true);
    EXPECT_EQ(1u, hits.size());
    // A scaled, moved tree: the hit is in world space.
    MathLib::Matrix l2w = kId, w2l = kId;
    l2w.row[0].x = l2w.row[1].y = l2w.row[2].z = 2.0f;
    l2w.row[3] = MathLib::Vec4f{0, 100, 0, 1};
    w2l.row[0].x = w2l.row[1].y = w2l.row[2].z = 0.5f;
    w2l.row[3] = MathLib::Vec4f{0, -50, 0, 1};
    hits.clear();
    RayCastTriTree(t, l2w, w2l, {30, 500, 30}, {30, -500, 30}, 8, false, hits);
    h = NearestHit(hits);
    ASSERT_NE(nullptr, h);
    EXPECT_NEAR(100.0f, h->point.y, 1e-3f);
}

TEST_F(Scale100, SweptSpheresTouchFacesEdgesAndVertices) {
    // One triangle facing +y with all edges active (a boundary everywhere).
    const TriTree t = Build({Tri(0, 0, 0, 0, 0, 100, 100, 0, 0, 4)});
    std::vector<TriHit> hits;
    auto sweep = [&](V3 s, V3 e, float r) {
        hits.clear();
        SweptCastTriTree(t, kId, kId, s, e, r, 8, false, hits);
        return NearestHit(hits);
    };
    // Onto the face: the centre stops r above it.
    const TriHit* h = sweep({20, 100, 20}, {20, -100, 20}, 10);
    ASSERT_NE(nullptr, h);
    EXPECT_NEAR(10.0f, h->point.y, 1e-3f);
    EXPECT_NEAR(90.0f, h->distance, 1e-3f);
    EXPECT_FLOAT_EQ(1.0f, h->normal.y);
    // From below (back of the face): edges and vertices may touch, the face does not.
    sweep({20, -100, 20}, {20, 100, 20}, 10);
    for (const TriHit& x : hits) EXPECT_LT(x.normal.y, 0.999f);
    // Past the corner at the origin: the vertex sphere is met.
    h = sweep({-50, 0, -50}, {50, 0, 50}, 5);
    ASSERT_NE(nullptr, h);
    EXPECT_NEAR(5.0f, std::sqrt(Dot(h->point, h->point)), 1e-2f);
    // Starting inside the vertex sphere: no vertex hit for that vertex.
    hits.clear();
    SweptCastTriTree(t, kId, kId, {-1, 0, -1}, {-60, 0, -60}, 5, 8, false, hits);
    EXPECT_TRUE(hits.empty());
    // Moving parallel to an edge (along x beside the edge z = 0): no edge hit.
    hits.clear();
    SweptCastTriTree(t, kId, kId, {-50, 0, -20}, {150, 0, -20}, 5, 8, false, hits);
    EXPECT_TRUE(hits.empty());
    // A tree whose surface union misses the mask is skipped.
    hits.clear();
    SweptCastTriTree(t, kId, kId, {20, 100, 20}, {20, -100, 20}, 10, 0x100, false, hits);
    EXPECT_TRUE(hits.empty());
}

TEST_F(Scale100, SpheresAgainstTriangles) {
    // Two coplanar triangles (the shared edge inactive) and one not tested.
    std::vector<ColTri> tris = {Tri(0, 0, 0, 0, 0, 100, 100, 0, 0, 1), Tri(100, 0, 0, 0, 0, 100, 100, 0, 100, 1),
                                Tri(0, 50, 0, 0, 50, 100, 100, 50, 0, 5, 0x20)};
    const TriTree t = Build(tris);
    auto contacts = [&](V3 c, float r, V3 prev) {
        std::vector<TriContact> out;
        for (std::uint32_t n = 0; n < t.NodeCount(); ++n)
            if ((t.NodeWord(n) & 3u) == 3u) SphereTestLeaf(t, n, kId, kId, c, r, prev, 0xFFFF, out);
        return out;
    };
    // Resting 8 into the floor: one face contact of depth 8, normal up.
    auto out = contacts({30, 2, 30}, 10, {30, 2, 30});
    ASSERT_EQ(1u, out.size());
    EXPECT_EQ(1, out[0].triId);
    EXPECT_NEAR(8.0f, out[0].depth, 1e-3f);
    EXPECT_FLOAT_EQ(1.0f, out[0].triNormal.y);
    EXPECT_NEAR(-8.0f, out[0].spherePoint.y, 1e-3f);
    // Over the inactive shared edge: the neighbour's face answers, once.
    out = contacts({52, 5, 52}, 10, {52, 5, 52});
    EXPECT_EQ(1u, out.size());
    // Just behind the plane: a contact only when the previous centre was in front.
    EXPECT_EQ(1u, contacts({30, -2, 30}, 10, {30, 5, 30}).size());
    EXPECT_EQ(0u, contacts({30, -2, 30}, 10, {30, -1, 30}).size());
    // Beyond the floor's outer (active) edge: an edge contact with its distance.
    out = contacts({-5, 0, 50}, 10, {-5, 0, 50});
    ASSERT_EQ(1u, out.size());
    EXPECT_NEAR(5.0f, out[0].depth, 1e-3f);
    EXPECT_FLOAT_EQ(-1.0f, out[0].triNormal.x);
    // The untested triangle (no bit 3) never gives a contact.
    EXPECT_EQ(0u, contacts({30, 52, 30}, 10, {30, 60, 30}).size());
}

TEST_F(Scale100, SphereTraversalSplitsTheMaskAtThePlane) {
    // Many triangles along x so the root splits on x.
    std::vector<ColTri> tris;
    const float a[3] = {-1000, 0, -10}, b[3] = {1000, 0, -10}, c[3] = {1000, 0, 10}, d[3] = {-1000, 0, 10};
    tools::AddQuadTris(tris, a, b, c, d, 1, 8, 20);
    const TriTree t = Build(tris, 2);
    ASSERT_EQ(0u, t.NodeWord(0) & 3u);
    const float p = t.SplitValue(0);
    // Sphere 0 exactly at p - r goes lower only, sphere 1 exactly at p + r upper only.
    const V3 centres[2] = {{p - 5, 0, 0}, {p + 5, 0, 0}};
    const float radii[2] = {5, 5};
    const float k[3] = {1, 1, 1};
    std::vector<LeafMask> out;
    CollectSphereLeaves(t, centres, radii, 3, 1, centres[0], 5, k, out);
    for (const LeafMask& m : out) EXPECT_NE(3, m.mask);
    EXPECT_FALSE(out.empty());
}

TEST(NodeHeapSort, SortsAscendingFromIndexOne) {
    std::mt19937 rng(7);
    for (unsigned n : {0u, 1u, 2u, 3u, 10u, 511u}) {
        std::vector<int> v(n + 1, -99);
        for (unsigned i = 1; i <= n; ++i) v[i] = int(rng() % 50);
        std::vector<int> want(v.begin() + 1, v.end());
        std::sort(want.begin(), want.end());
        NodeHeapSort(v.data(), n, [](int x) { return x; });
        EXPECT_EQ(-99, v[0]);
        EXPECT_EQ(want, std::vector<int>(v.begin() + 1, v.end())) << n;
    }
}

TEST_F(Scale100, CapsulesAgainstTreeTriangles) {
    // A floor triangle facing up (edges active: a boundary) and its reversed twin.
    const TriTree up = Build({Tri(0, 0, 0, 0, 0, 100, 100, 0, 0, 1)});
    const TriTree down = Build({Tri(0, 0, 0, 0, 0, 100, 100, 0, 0, 1, 8 | 16)});
    auto test = [&](const TriTree& t, V3 a, V3 b, float r, std::uint16_t look = 0xFFFF) {
        std::vector<TriContact> out;
        for (std::uint32_t n = 0; n < t.NodeCount(); ++n)
            if ((t.NodeWord(n) & 3u) == 3u) CapsuleTestLeaf(t, n, kId, kId, a, b, r, look, out);
        return out;
    };
    struct Case {
        const char* what;
        const TriTree* tree;
        V3 a, b;
        float r;
        int faces; // contacts whose triangle normal is +-y
        float depth;
    };
    const Case cases[] = {
        {"end A 4 above", &up, {20, 4, 20}, {20, 100, 20}, 10, 1, 6},
        {"end A on the plane", &up, {20, 0, 20}, {20, 100, 20}, 10, 1, 10},
        {"end A below", &up, {20, -3, 20}, {20, 100, 20}, 10, 0, 0},
        {"reversed winding", &down, {20, 4, 20}, {20, 100, 20}, 10, 0, 0},
    };
    for (const Case& c : cases) {
        int faces = 0;
        for (const TriContact& k : test(*c.tree, c.a, c.b, c.r))
            if (std::fabs(k.triNormal.y) > 0.999f) {
                ++faces;
                EXPECT_NEAR(c.depth, k.depth, 1e-3f) << c.what;
            }
        EXPECT_EQ(c.faces, faces) << c.what;
    }
    // Leaning over the edge z = 0 (active): one edge contact whose point is on the edge.
    auto edge = test(up, {50, 5, -8}, {50, 100, -8}, 10);
    ASSERT_FALSE(edge.empty());
    bool onEdge = false;
    for (const TriContact& k : edge) onEdge = onEdge || std::fabs(k.triPoint.z) < 1e-3f;
    EXPECT_TRUE(onEdge);
    // A look-for mask that misses the surface word gives nothing.
    EXPECT_TRUE(test(up, {20, 4, 20}, {20, 100, 20}, 10, 0x100).empty());
    // Zero-length capsules are not walked.
    std::vector<std::uint32_t> leaves;
    const float m[3] = {12, 12, 12};
    CollectCapsuleLeaves(up, {20, 4, 20}, {20, 4, 20}, m, leaves);
    EXPECT_TRUE(leaves.empty());
    CollectCapsuleLeaves(up, {20, 4, 20}, {20, 40, 20}, m, leaves);
    EXPECT_FALSE(leaves.empty());
}

TEST_F(Scale100, SweptAnyHitStopsOnlyAfterAFace) {
    const TriTree t = Build({Tri(0, 0, 0, 0, 0, 100, 100, 0, 0, 4)});
    std::vector<TriHit> hits;
    // Straight down onto the face: the face hit ends an any-hit record.
    SweptCastTriTree(t, kId, kId, {20, 100, 20}, {20, -100, 20}, 10, 8, true, hits);
    ASSERT_FALSE(hits.empty());
    EXPECT_FLOAT_EQ(1.0f, hits.back().normal.y);
    // Down beside a corner, missing the face: its vertex and edge hits both count.
    hits.clear();
    SweptCastTriTree(t, kId, kId, {-3, 100, 2}, {-3, -100, 2}, 10, 8, true, hits);
    EXPECT_GE(hits.size(), 2u);
    for (const TriHit& h : hits) EXPECT_LT(h.normal.y, 0.999f);
}

TEST_F(Scale100, MoreThan511LeavesAreTestedInBatches) {
    // 600 small separate triangles in a row, one per leaf, facing up.
    std::vector<ColTri> row;
    for (int i = 0; i < 600; ++i) {
        const float x = float(i) * 4.0f;
        row.push_back(Tri(x, 0, 0, x, 0, 1, x + 1, 0, 0, static_cast<std::uint16_t>(i + 1)));
    }
    const TriTree t = Build(row, 1);
    std::vector<TriHit> hits;
    SweptCastTriTree(t, kId, kId, {-10, 0.5f, 0.3f}, {2500, 0.5f, 0.3f}, 1.0f, 8, false, hits);
    std::vector<int> seen(601, 0);
    for (const TriHit& h : hits) seen[h.triId] = 1;
    EXPECT_EQ(600, std::count(seen.begin() + 1, seen.end(), 1));
}

TEST(NodeHeapSort, RecordsKeyedByTheirFirstPointer) {
    struct Rec {
        const int* leaf;
        int tag;
    };
    int cells[4];
    Rec r[5] = {{nullptr, -1}, {&cells[3], 3}, {&cells[0], 0}, {&cells[2], 2}, {&cells[1], 1}};
    NodeHeapSort(r, 4);
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(i - 1, r[i].tag);
    EXPECT_EQ(-1, r[0].tag);
}

TEST(RayToTriangleTest, MatchesTheScalarStepsBitForBit) {
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> u(-50, 50);
    int hits = 0;
    for (int i = 0; i < 20000; ++i) {
        VU0RayToTriangleTestData d;
        d.matrix = kId;
        d.matrix.row[0].x = 0.09765625f, d.matrix.row[1].y = 0.09765625f, d.matrix.row[2].z = 0.09765625f;
        d.matrix.row[3] = MathLib::Vec4f{u(rng), u(rng), u(rng), 1};
        d.p0 = MathLib::Vec4f{u(rng) * 10, u(rng) * 10, u(rng) * 10, 1};
        d.p1 = MathLib::Vec4f{u(rng) * 10, u(rng) * 10, u(rng) * 10, 1};
        d.p2 = MathLib::Vec4f{u(rng) * 10, u(rng) * 10, u(rng) * 10, 1};
        const V3 dir = Normalised({u(rng), u(rng), u(rng)});
        d.start = MathLib::Vec4f{u(rng), u(rng), u(rng), 1};
        d.dir = MathLib::Vec4f{dir.x, dir.y, dir.z, 0};
        d.length = MathLib::Vec4f{0, 0, 0, 100};
        RunRayToTriangleTest(d);
        // The steps in plain scalar arithmetic.
        const V3 p0 = XformPoint(d.matrix, {d.p0.x, d.p0.y, d.p0.z});
        const V3 p1 = XformPoint(d.matrix, {d.p1.x, d.p1.y, d.p1.z});
        const V3 p2 = XformPoint(d.matrix, {d.p2.x, d.p2.y, d.p2.z});
        const V3 s{d.start.x, d.start.y, d.start.z};
        const V3 e1 = p1 - p0, e2 = p2 - p0, pv = Cross(dir, e2);
        const float det = Dot(e1, pv);
        bool hit = !(det < -1.0f) && !(std::fabs(det) <= 1.1f - 1.0f);
        const V3 tv = s - p0;
        const float uu = hit ? Dot(tv, pv) / det : 0;
        hit = hit && !(uu < 0 || uu > 1);
        const V3 q = Cross(tv, e1);
        const float vv = hit ? Dot(dir, q) / det : 0;
        hit = hit && !(vv < 0) && !(uu + vv > 1);
        const float e2q = Dot(e2, q);
        hit = hit && !(e2q < -1.0f) && !(e2q > std::fabs(100.0f * det));
        ASSERT_EQ(hit ? 1.0f : 0.0f, d.resultFlag.x) << i;
        if (!hit) continue;
        ++hits;
        const float dist = e2q / det;
        ASSERT_EQ(dist, d.resultDistance.x) << i;
        const V3 pt = s + dir * dist;
        ASSERT_EQ(pt.x, d.resultPoint.x) << i;
        ASSERT_EQ(pt.z, d.resultPoint.z) << i;
    }
    EXPECT_GT(hits, 50);
}

// The leaf test (four triangles side by side, strip vertices shared) gives
// exactly the hits of the program run on one triangle after another, in the
// same order: seeded scattered triangles, both windings, a turned frame,
// both surface masks and the any-hit form.
TEST_F(Scale100, LeafTestMatchesTheProgramTriangleByTriangle) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> pos(-800, 800), off(-250, 250);
    std::vector<ColTri> tris(400);
    for (ColTri& t : tris) {
        const float c[3] = {pos(rng), pos(rng), pos(rng)};
        for (auto& v : t.v)
            for (int a = 0; a < 3; ++a) v[a] = c[a] + off(rng);
        t.id = static_cast<std::uint16_t>(rng() & 0xff);
        t.surface = (rng() & 1) ? 8 : 8 | kSurfaceReversed;
    }
    const TriTree t = Build(tris, 4);
    MathLib::Matrix turn(MathLib::Vec4f{0.8f, 0, 0.6f, 0}, MathLib::Vec4f{0, 1, 0, 0},
                         MathLib::Vec4f{-0.6f, 0, 0.8f, 0}, MathLib::Vec4f{30, -7, 12, 1});
    MathLib::Matrix back = turn;
    back.SelfInvert();
    std::vector<std::uint32_t> all;
    for (std::uint32_t n = 0; n < t.NodeCount(); ++n)
        if ((t.NodeWord(n) & 3u) == kNodeLeaf) all.push_back(n);
    std::uniform_real_distribution<float> u(-1200, 1200);
    int hitCount = 0;
    for (int i = 0; i < 300; ++i) {
        const V3 s{u(rng), u(rng), u(rng)}, e{u(rng), u(rng), u(rng)};
        const MathLib::Matrix& l2w = i % 2 ? turn : kId;
        const bool any = i % 5 == 0;
        const std::uint16_t mask = i % 7 == 3 ? kSurfaceReversed : kSurfaceTested;
        std::vector<TriHit> got;
        RayTestLeaves(t, l2w, all.data(), all.size(), s, e, mask, any, got);
        // The program on each triangle in leaf and strip order.
        std::vector<TriHit> want;
        VU0RayToTriangleTestData d;
        const V3 dir = Normalised(e - s);
        d.start = MathLib::Vec4f{s.x, s.y, s.z, 1};
        d.dir = MathLib::Vec4f{dir.x, dir.y, dir.z, 0};
        d.length = MathLib::Vec4f{0, 0, 0, Len(e - s)};
        for (std::uint32_t leaf : all) {
            const std::uint32_t n = t.StripCount(leaf), first = t.StripFirst(leaf);
            if (n < 3 || (any && !want.empty())) continue;
            const std::uint32_t base = t.EntryWord(first);
            if (!(t.VertWord(base) & mask)) continue;
            d.matrix = GroupMatrix(t, base, l2w);
            for (std::uint32_t k = 2; k < n && !(any && !want.empty()); ++k) {
                const std::uint32_t en = first + k;
                const std::uint16_t surf = t.Surface(en);
                if (!(surf & kSurfaceTested) || !(surf & mask)) continue;
                const V3 a = EntryVertexQ(t, base, t.EntryByte(en - 2, 0));
                const V3 b = EntryVertexQ(t, base, t.EntryByte(en - 1, 0));
                const V3 c = EntryVertexQ(t, base, t.EntryByte(en, 0));
                const V3 p1 = (surf & kSurfaceReversed) ? b : a, p2 = (surf & kSurfaceReversed) ? a : b;
                d.p0 = MathLib::Vec4f{c.x, c.y, c.z, 1};
                d.p1 = MathLib::Vec4f{p1.x, p1.y, p1.z, 1};
                d.p2 = MathLib::Vec4f{p2.x, p2.y, p2.z, 1};
                RunRayToTriangleTest(d);
                if (d.resultFlag.x != 1.0f) continue;
                TriHit h;
                h.point = {d.resultPoint.x, d.resultPoint.y, d.resultPoint.z};
                h.normal = {d.resultNormal.x, d.resultNormal.y, d.resultNormal.z};
                h.distance = d.resultDistance.x;
                h.triId = t.TriId(en);
                h.surface = surf;
                h.leaf = leaf;
                h.groupBase = base;
                h.entry = en;
                want.push_back(h);
            }
        }
        ASSERT_EQ(want.size(), got.size()) << i;
        for (std::size_t k = 0; k < want.size(); ++k) {
            const TriHit &w = want[k], &g = got[k];
            EXPECT_TRUE(w.point.x == g.point.x && w.point.y == g.point.y && w.point.z == g.point.z &&
                        w.normal.x == g.normal.x && w.normal.y == g.normal.y && w.normal.z == g.normal.z &&
                        w.distance == g.distance && w.triId == g.triId && w.surface == g.surface &&
                        w.leaf == g.leaf && w.groupBase == g.groupBase && w.entry == g.entry)
                << i << " hit " << k;
        }
        hitCount += static_cast<int>(want.size());
    }
    EXPECT_GT(hitCount, 100);
}

namespace {
bool SameHits(const std::vector<TriHit>& a, const std::vector<TriHit>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const float fa[7] = {a[i].point.x, a[i].point.y, a[i].point.z, a[i].normal.x,
                             a[i].normal.y, a[i].normal.z, a[i].distance};
        const float fb[7] = {b[i].point.x, b[i].point.y, b[i].point.z, b[i].normal.x,
                             b[i].normal.y, b[i].normal.z, b[i].distance};
        if (std::memcmp(fa, fb, sizeof fa) != 0 || a[i].entry != b[i].entry || a[i].leaf != b[i].leaf ||
            a[i].triId != b[i].triId || a[i].surface != b[i].surface || a[i].groupBase != b[i].groupBase)
            return false;
    }
    return true;
}
} // namespace

// A tree keeps ray data made from its blocks for the frame it is cast in.
// Once made, the walk gives the leaves of the walk over the stored nodes, and
// casts after a change of frame, of grid scale or of the blocks themselves
// give the hits of a tree without such data.
TEST_F(Scale100, RayDataFollowsTheWalkTheFrameTheGridAndTheBlocks) {
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> u(-1200, 1200);
    std::vector<std::pair<V3, V3>> rays(400);
    for (auto& r : rays) r = {{u(rng), u(rng), u(rng)}, {u(rng), u(rng), u(rng)}};
    const TriTree t = coltest::BuildTriTree(Room(), 2);
    TriTree plain = t;
    plain.accel = nullptr;
    MathLib::Matrix moved = coltest::At(40, -7, 300, 2);
    MathLib::Matrix movedInv = moved;
    movedInv.SelfInvert();
    struct Step {
        const char* what;
        const MathLib::Matrix *l2w, *w2l;
        double scale;
    };
    const Step steps[] = {{"identity", &kId, &kId, 100.0},
                          {"moved and scaled", &moved, &movedInv, 100.0},
                          {"identity again", &kId, &kId, 100.0},
                          {"grid scale 50", &kId, &kId, 50.0}};
    std::vector<TriHit> got, want;
    for (const Step& s : steps) {
        SetCollisionScale(s.scale);
        // Every ray twice: the first casts make the data, the second use it.
        for (int pass = 0; pass < 2; ++pass)
            for (const auto& r : rays) {
                got.clear();
                want.clear();
                RayCastTriTree(t, *s.l2w, *s.w2l, r.first, r.second, 0xFFFF, false, got);
                RayCastTriTree(plain, *s.l2w, *s.w2l, r.first, r.second, 0xFFFF, false, want);
                ASSERT_TRUE(SameHits(got, want)) << s.what << ", pass " << pass;
            }
        for (const float overlap : {-1.0f, 0.00001f, 5.0f})
            for (const float widen : {0.0f, 30.0f})
                for (const auto& r : rays) {
                    const float on[3] = {widen, widen, widen};
                    std::vector<std::uint32_t> a, b;
                    CollectRayLeaves(t, r.first, r.second, on, a, overlap);
                    CollectRayLeaves(plain, r.first, r.second, on, b, overlap);
                    ASSERT_EQ(a, b) << s.what << ", overlap " << overlap << ", widening " << widen;
                }
    }
    SetCollisionScale(100.0);
    // A BTree loaded again with other triangles answers for the new ones.
    BTree bt;
    std::vector<TriHit> first;
    ASSERT_TRUE(LoadBTree(t, bt));
    for (int i = 0; i < 200; ++i) {
        first.clear();
        RayCastTriTree(TriTreeOf(bt), kId, kId, {100, 500, 100}, {100, -500, 100}, 0xFFFF, false, first);
    }
    ASSERT_FALSE(first.empty());
    const TriTree other = coltest::BuildTriTree({Tri(0, 50, 0, 0, 50, 400, 400, 50, 0, 9)}, 2);
    ASSERT_TRUE(LoadBTree(other, bt));
    got.clear();
    want.clear();
    RayCastTriTree(TriTreeOf(bt), kId, kId, {100, 500, 100}, {100, -500, 100}, 0xFFFF, false, got);
    TriTree otherPlain = other;
    otherPlain.accel = nullptr;
    RayCastTriTree(otherPlain, kId, kId, {100, 500, 100}, {100, -500, 100}, 0xFFFF, false, want);
    EXPECT_TRUE(SameHits(got, want));
}
