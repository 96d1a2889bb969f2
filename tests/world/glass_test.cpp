// Glass panes: hit tests, smashing, shards and their shared pools.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Components/MathLib/RandKnuth.h"
#include "core/DbgPrint.h"
#include "world/GlassManager.h"
#include "world/Shards.h"
#include "world/StillGlass.h"

namespace {

using MathLib::Vec2f;
using MathLib::Vec3f;

// A 100 x 100 pane centred on the origin in the plane z = 0 (world = pane).
const Vec2f kCorners[4] = {{-50.0f, -50.0f}, {-50.0f, 50.0f}, {50.0f, 50.0f}, {50.0f, -50.0f}};

// Row 3 carries the offset, so points are row vectors multiplied from the left; Translation(0, 0,
// 20) puts the pane in the plane z = 20.
MathLib::Matrix Translation(float x, float y, float z) {
    MathLib::Matrix m = MathLib::Matrix::_identity;
    m.row[3] = {x, y, z, 1.0f};
    return m;
}

// The caller owns the returned pane and must delete it. The corners have to run clockwise seen
// from +z, as kCorners does; in the reverse order no motion hits the pane.
IGlass* MakePane(Vorn::IGlass* render, const MathLib::Matrix& m, const Vec2f* c = kCorners) {
    return IGlassManager::CreateGlass(render, m, c[0], c[1], c[2], c[3], "pane.shader", "shard.shader", -100.0f);
}

// Reseeding before each test makes the random cuts, pushes and fade rates repeatable, whatever
// order the tests run in. The capture hook holds a pointer to the fixture, so TearDown has to
// remove it before the fixture dies. Tests count the entries in prints to check that a warning
// came exactly as often as expected.
struct GlassTest : ::testing::Test {
    std::vector<std::string> prints;
    void SetUp() override {
        MathLib::gRandKnuth.ReSeed(12345);
        GamePrint::SetCaptureHook([this](const std::string& s) { prints.push_back(s); });
    }
    void TearDown() override { GamePrint::SetCaptureHook(nullptr); }
};

// Collects the shards a subdivider hands over.
struct ShardSpy : IFlyingShards {
    // Appends copies, so shards handed over in several calls add up and stay readable after the
    // caller's array is gone.
    void Accept(FlyingShard* shards, int count) override { got.insert(got.end(), shards, shards + count); }
    std::vector<FlyingShard> got;
};

// Starting n at -1 keeps a Lock that writes no count from passing as an empty source. The Unlock
// pairs with the Lock; the triangles themselves are not looked at.
int Count(Vorn::IGlass::ISource* source) {
    const Vorn::IGlass::Tri* tris = nullptr;
    int n = -1;
    source->Lock(tris, n);
    source->Unlock();
    return n;
}

} // namespace

TEST_F(GlassTest, GeometryFunctions) {
    EXPECT_TRUE(isLeftOfLine({0, 1}, {0, 0}, {1, 0}));
    EXPECT_FALSE(isLeftOfLine({0, -1}, {0, 0}, {1, 0}));
    EXPECT_FALSE(isLeftOfLine({0.5f, 0}, {0, 0}, {1, 0})); // on the line
    float t = -7.0f;
    EXPECT_FALSE(intersectLine3Plane({0, 0, 1}, {0, 0.005f, 1}, {0, 0, 0}, {0, 0, 1}, t));
    EXPECT_EQ(-7.0f, t); // parallel: t not written
    // From z = 1 to z = -3 the line covers 4 units and meets the plane after 1, hence t = 1 / 4 =
    // 0.25.
    EXPECT_TRUE(intersectLine3Plane({0, 0, 1}, {0, 0, -3}, {0, 0, 0}, {0, 0, 1}, t));
    EXPECT_FLOAT_EQ(0.25f, t);
    EXPECT_TRUE(toVec3f({2, 3}) == (Vec3f{2, 3, 0}));
}

TEST_F(GlassTest, HitTestTable) {
    struct Case {
        const char* name;
        Vec3f a, b;
        bool hit;
    };
    // The rows pin the limits: t must lie strictly between 0 and 1, while points on the pane's
    // border count as inside. The grazing rows straddle the cutoff for near-parallel motion: 0.004
    // to -0.004 spans 0.008 and is refused, 0.01 to -0.01 spans 0.02 and hits.
    const Case cases[] = {
        {"through the middle", {0, 0, 10}, {0, 0, -10}, true},
        {"ends on the plane (t = 1)", {0, 0, 10}, {0, 0, 0}, false},
        {"starts on the plane (t = 0)", {0, 0, 0}, {0, 0, -10}, false},
        {"on an edge", {50, 0, 10}, {50, 0, -10}, true},
        {"on a corner", {-50, 50, 1}, {-50, 50, -1}, true},
        {"just outside", {50.01f, 0, 10}, {50.01f, 0, -10}, false},
        {"grazing, z extent under 0.01", {-10, 0, 0.004f}, {10, 0, -0.004f}, false},
        {"grazing, z extent 0.02", {-10, 0, 0.01f}, {10, 0, -0.01f}, true},
        {"from behind", {0, 0, -10}, {0, 0, 10}, true},
    };
    Vorn::Glass render;
    IGlass* pane = MakePane(&render, MathLib::Matrix::_identity);
    for (const Case& c : cases) {
        float t = 0.0f;
        SurfacePoint sp{};
        EXPECT_EQ(c.hit, pane->Intersects({c.a, c.b}, t, sp)) << c.name;
    }
    float t = 0.0f;
    SurfacePoint sp{};
    // Falling from z = 10 to z = -30 reaches the pane after 10 of 40 units, so t is 0.25. An
    // off-centre x and y show that the hit point is interpolated and not just the pane's origin.
    ASSERT_TRUE(pane->Intersects({{1, 2, 10}, {1, 2, -30}}, t, sp));
    EXPECT_FLOAT_EQ(0.25f, t);
    EXPECT_TRUE(sp.position == (Vec3f{1, 2, 0}));
    EXPECT_TRUE(sp.normal == (Vec3f{0, 0, 1})); // faces the side the motion comes from
    ASSERT_TRUE(pane->Intersects({{1, 2, -10}, {1, 2, 10}}, t, sp));
    EXPECT_TRUE(sp.normal == (Vec3f{0, 0, -1}));
    delete pane;
}

TEST_F(GlassTest, CounterClockwisePaneIsNeverHit) {
    // The same square with its corner order reversed. The inside test depends on the winding, so
    // even motions straight through the middle must miss.
    const Vec2f ccw[4] = {kCorners[3], kCorners[2], kCorners[1], kCorners[0]};
    IGlass* pane = MakePane(nullptr, MathLib::Matrix::_identity, ccw);
    for (float x : {-40.0f, 0.0f, 40.0f}) {
        float t;
        SurfacePoint sp;
        EXPECT_FALSE(pane->Intersects({{x, 0, 10}, {x, 0, -10}}, t, sp));
    }
    delete pane;
}

TEST_F(GlassTest, ManagerTakesTheNearerPaneAndSmashesBoth) {
    GlassManager manager(nullptr);
    IGlass* far = MakePane(nullptr, Translation(0, 0, -20));
    IGlass* near = MakePane(nullptr, Translation(0, 0, 20));
    IGlass* tie = MakePane(nullptr, Translation(0, 0, 20));
    manager.Add(far);
    manager.Add(near);
    manager.Add(tie);
    // Adding a pane a second time must not list it twice, so the count below stays at three.
    manager.Add(near);
    EXPECT_EQ(3, manager.GetNumPanes());
    float t = 99.0f;
    SurfacePoint sp{};
    // A miss must leave t as it was, so a caller can keep its best distance so far in the same
    // variable.
    EXPECT_FALSE(manager.Intersects({{100, 0, 50}, {100, 0, -50}}, t, sp));
    EXPECT_EQ(99.0f, t);
    // The motion covers 100 units: the panes at z = 20 are met after 30 (t = 0.3), the one at z =
    // -20 only after 70 (t = 0.7). The order of adding must not matter, so the far pane was added
    // first.
    ASSERT_TRUE(manager.Intersects({{0, 0, 50}, {0, 0, -50}}, t, sp));
    EXPECT_FLOAT_EQ(0.3f, t);
    EXPECT_FLOAT_EQ(20.0f, sp.position.z);
    manager.Remove(tie);
    // Removing a pane that is no longer listed must do nothing.
    manager.Remove(tie);
    // Unlike Intersects, which reports the nearest pane, an event smashes each listed pane along
    // its path. State 2 is smashed and 0 is whole; tie stands in the same place as near but keeps
    // 0 because it was removed.
    manager.PostEvent({{0, 0, 50}, {0, 0, -50}, 0.1f, 1.0f});
    EXPECT_EQ(2, far->GetState());
    EXPECT_EQ(2, near->GetState());
    EXPECT_EQ(0, tie->GetState());
    EXPECT_FALSE(manager.Intersects({{0, 0, 50}, {0, 0, -50}}, t, sp)); // smashed panes are ignored
    // Reset only empties the list. The panes still belong to the test, which deletes them below.
    manager.Reset();
    EXPECT_EQ(0, manager.GetNumPanes());
    delete far;
    delete near;
    delete tie;
}

TEST_F(GlassTest, DestroyedPaneLeavesItsManagerAndSingularPaneIsNeverHit) {
    GlassManager manager(nullptr);
    IGlass* pane = MakePane(nullptr, MathLib::Matrix::_identity);
    manager.Add(pane);
    // Deleting a pane that is still listed must take it off the manager's list, or the manager
    // would keep a dangling pointer. It prints one message while doing so.
    delete pane;
    EXPECT_EQ(0, manager.GetNumPanes());
    ASSERT_EQ(1u, prints.size());
    MathLib::Matrix flat = MathLib::Matrix::_identity;
    // A zero row makes the determinant 0, so the matrix has no inverse to bring a motion into pane
    // space. Creating such a pane prints one more message, and an event straight through it leaves
    // it whole.
    flat.row[2] = {0, 0, 0, 0};
    IGlass* singular = MakePane(nullptr, flat);
    EXPECT_EQ(2u, prints.size());
    singular->PostEvent({{0, 0, 10}, {0, 0, -10}, 1.0f, 1.0f});
    EXPECT_EQ(0, singular->GetState());
    delete singular;
}

TEST_F(GlassTest, StillGlassTrianglesAndSmash) {
    // The test deletes neither spy nor sub, as they are handed on to the glass. The spy has to
    // outlive Smash, because its shards are read afterwards.
    ShardSpy* spy = new ShardSpy;
    auto* sub = new RandomSubdividingPane(spy);
    Vec2f corners[4] = {kCorners[0], kCorners[1], kCorners[2], kCorners[3]};
    StillGlass still(Translation(0, 5, 0), corners, sub);
    const Vorn::IGlass::Tri* tris = nullptr;
    int n = 0;
    still.Lock(tris, n);
    ASSERT_EQ(2, n);
    // The quad is drawn as two triangles sharing the diagonal from corner 0 to corner 2. In the uv
    // table u grows from corner 0 to corner 1, which is along the pane's y, and v along its x.
    const int corner[2][3] = {{0, 1, 2}, {0, 2, 3}};
    const Vec2f uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int t = 0; t < 2; ++t) {
        EXPECT_EQ(1.0f, tris[t].alpha);
        for (int v = 0; v < 3; ++v) {
            const int c = corner[t][v];
            EXPECT_EQ(uv[c].x, tris[t].v[v].uv.x);
            EXPECT_EQ(uv[c].y, tris[t].v[v].uv.y);
            EXPECT_TRUE(tris[t].v[v].position == (Vec3f{kCorners[c].x, kCorners[c].y + 5, 0}));
        }
    }
    MathLib::Vec2f p{0, 0};
    MathLib::Vec3f v{0, 0, -100};
    StillGlass::Impact impact(p, v, 1.0f);
    still.Smash(impact);
    // Once smashed, the still glass offers no triangles; its pieces have gone to the spy instead.
    still.Lock(tris, n);
    EXPECT_EQ(0, n);
    EXPECT_FALSE(spy->got.empty());
    for (const FlyingShard& s : spy->got) {
        // Shard vertices are offsets from the shard's own centre, so each coordinate sums to zero
        // over the three corners. With an off-centre origin the shard would wobble as it spins.
        // The spin axis has to be of unit length.
        EXPECT_NEAR(0.0f, s.vertices[0].x + s.vertices[1].x + s.vertices[2].x, 1e-3f);
        EXPECT_NEAR(0.0f, s.vertices[0].y + s.vertices[1].y + s.vertices[2].y, 1e-3f);
        EXPECT_NEAR(1.0f, std::sqrt(s.spinAxis.x * s.spinAxis.x + s.spinAxis.y * s.spinAxis.y +
                                    s.spinAxis.z * s.spinAxis.z), 1e-5f);
    }
}

TEST_F(GlassTest, SmallPaneIsNeverCutAndEqualEdgesCutOnTheLater) {
    // Cuts and holes are random, so one seed could pass by luck; twenty are tried.
    for (int seed = 1; seed <= 20; ++seed) {
        MathLib::gRandKnuth.ReSeed(seed);
        ShardSpy spy;
        RandomSubdividingPane sub(nullptr);
        sub.flyingShards = &spy;
        // A 7 x 7 pane makes two triangles that are too small to cut further. Since a fragment may
        // also become a hole, fewer than two shards is a valid result.
        const Pane small{{{0, 0}, {0, 7}, {7, 7}, {7, 0}}};
        sub.Accept(small, {{100, 100}, {0, 0, 0}, 0.0f});
        // The spy lives on the stack, so it is detached before the destructor of sub runs.
        sub.flyingShards = nullptr;
        EXPECT_LE(spy.got.size(), 2u);
        for (const FlyingShard& s : spy.got) {
            // Zero mass: the shard moves by its random push alone, at most 1000 / sqrt(s) per axis.
            EXPECT_LE(std::fabs(s.velocity.x), 1000.0f / std::sqrt(5.0f));
        }
    }
    struct Case {
        Vec2f t[3];
        int edge;
    };
    // Edge i runs from corner i to the next one, with edge 2 closing back to corner 0. The first
    // three rows have exact ties: 28 * 28 + 96 * 96 = 10000, so both long sides are 100 against a
    // base of 56, and the later edge must win. In the fourth row the squares are 100, 1 and 101,
    // giving edge 2.
    const Case cases[] = {
        {{{-28, 0}, {0, 96}, {28, 0}}, 1},  // edges 0 and 1 equal
        {{{0, 96}, {28, 0}, {-28, 0}}, 2},  // edges 0 and 2 equal
        {{{28, 0}, {-28, 0}, {0, 96}}, 2},  // edges 1 and 2 equal
        {{{0, 0}, {10, 0}, {10, 1}}, 2},    // plain
        {{{0, 0}, {10, 0}, {0, 1}}, 1},
        {{{0, 0}, {10, 0}, {5, 1}}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.edge, RandomSubdividingPane::LongestEdge(c.t));
}

TEST_F(GlassTest, HugeTriangleStopsAtTheFragmentLimit) {
    ShardSpy spy;
    RandomSubdividingPane sub(nullptr);
    sub.flyingShards = &spy;
    // Legs of ten million units would take far more cuts than the limit allows. The cutting must
    // end by itself and print a single message, not one for each piece given up.
    sub.SubdividingSmash({{{0, 0}, {0, 0, 0}, 1.0f}, {0, 0}, {1e7f, 0}, {0, 1e7f}});
    sub.flyingShards = nullptr;
    ASSERT_EQ(1u, prints.size());
}

TEST_F(GlassTest, PoolPagesAndCursor) {
    // The pool finds free elements through inUse, so an element type needs that field. The
    // allocator below has 64 pages of 16 elements.
    struct E {
        bool inUse;
        int v;
    };
    PooledPageAllocator<E, 16, 64> alloc;
    std::vector<E*> pages;
    for (int i = 0; i < 64; ++i) pages.push_back(alloc.Alloc());
    EXPECT_EQ(nullptr, alloc.Alloc());
    alloc.Free(pages[5] + 1); // not a page start: ignored
    EXPECT_EQ(nullptr, alloc.Alloc());
    // With page 5 the only free one, the next Alloc has to return it.
    alloc.Free(pages[5]);
    EXPECT_EQ(pages[5], alloc.Alloc());
    for (E* p : pages) alloc.Free(p);
    EXPECT_EQ(16, alloc.GetNumElementsPerPage());

    ShardPool<E> pool(&alloc);
    E* first = pool.Take();
    // With all pages free again, the allocator hands out the lowest one first.
    ASSERT_EQ(pages[0], first);
    E* second = pool.Take();
    // Take walks through the page in order and marks what it hands out as used; the test itself
    // only clears the mark.
    EXPECT_EQ(first + 1, second);
    first->inUse = false; // a free element, but not at the cursor
    for (int i = 2; i < 16; ++i) pool.Take();
    // The cursor has wrapped to element 0, which is free now.
    EXPECT_EQ(first, pool.Take());
    // Cursor at element 1, in use: the page counts as full.
    E* next = pool.Take();
    EXPECT_EQ(pages[1], next);
    EXPECT_EQ(2u, pool.pages.size());
    EXPECT_EQ(pages[1], pool.pages.front().elements); // new pages go to the front
}

TEST_F(GlassTest, AllFlyingPagesInUseDropsNewShards) {
    SlidingShards* sliding = new SlidingShards(0.0f);
    FlyingShards flying(0.0f, MathLib::Matrix::_identity, sliding);
    // The corner offsets sum to zero, and the shard starts at rest 100 above the floor at height
    // 0.
    FlyingShard in{{{1, 0}, {0, 1}, {-1, -1}}, {0, 100}, {0, 0, 0}, {0, 0, 1}, 3.0f};
    // 64 pages of 16 hold 1024 shards, so the last 5 of these 1029 find no room and are dropped.
    std::vector<FlyingShard> many(64 * 16 + 5, in);
    flying.Accept(many.data(), static_cast<int>(many.size()));
    EXPECT_EQ(64, FlyingShards::shardAllocator.allocator->PagesInUse());
    EXPECT_EQ(1024, Count(&flying));
    {
        // A second set of shards draws on the same shared pages. With none left, its only shard is
        // dropped, although this set holds nothing yet.
        SlidingShards* s2 = new SlidingShards(0.0f);
        FlyingShards other(0.0f, MathLib::Matrix::_identity, s2);
        other.Accept(&in, 1);
        EXPECT_EQ(0, Count(&other));
    }
    // Let them all land: pages come back on the tick after their last shard left.
    for (int i = 0; i < 200 && FlyingShards::shardAllocator.allocator->PagesInUse() > 0; ++i) flying.Tick(1.0f / 30.0f);
    EXPECT_EQ(0, FlyingShards::shardAllocator.allocator->PagesInUse());
    EXPECT_EQ(0, Count(&flying));
}

TEST_F(GlassTest, FlyingShardSpinsByRateTimesStepAndLands) {
    SlidingShards* sliding = new SlidingShards(0.0f);
    FlyingShards flying(0.0f, MathLib::Matrix::_identity, sliding);
    // Spin about z at 3 rad/s.
    FlyingShard in{{{10, 0}, {-5, 5}, {-5, -5}}, {0, 1000}, {0, 0, 0}, {0, 0, 1}, 3.0f};
    flying.Accept(&in, 1);
    const Vorn::IGlass::Tri* tris = nullptr;
    int n = 0;
    flying.Lock(tris, n);
    ASSERT_EQ(1, n);
    const Vec3f p0 = tris[0].v[0].position;
    EXPECT_NEAR(10.0f, p0.x, 1e-4f); // the fragment's own offset
    auto angleAfter = [&](float dt) {
        const Vorn::IGlass::Tri* t = nullptr;
        int c = 0;
        flying.Lock(t, c);
        // Subtracting the mean of the three corners removes the fall, so the angle measures the
        // spin alone.
        const Vec3f before = t[0].v[0].position - (t[0].v[0].position + t[0].v[1].position + t[0].v[2].position) * (1.0f / 3.0f);
        flying.Tick(dt);
        flying.Lock(t, c);
        const Vec3f after = t[0].v[0].position - (t[0].v[0].position + t[0].v[1].position + t[0].v[2].position) * (1.0f / 3.0f);
        return std::fabs(std::atan2(after.y, after.x) - std::atan2(before.y, before.x));
    };
    // 3 rad/s over 1/30 s is 0.1 rad and over 1/60 s is 0.05 rad. Turning by a fixed angle per
    // tick would fail one of the two.
    EXPECT_NEAR(0.1f, angleAfter(1.0f / 30.0f), 2e-3f);
    EXPECT_NEAR(0.05f, angleAfter(1.0f / 60.0f), 2e-3f);
    int ticks = 0;
    while (Count(&flying) > 0 && ticks < 1000) {
        flying.Tick(1.0f / 30.0f);
        ++ticks;
    }
    EXPECT_EQ(0, Count(&flying));
    // The landed shard must move over to the sliding set exactly once, neither lost nor doubled.
    EXPECT_EQ(1, Count(sliding));
}

TEST_F(GlassTest, SlidingShardsFadeSlowAndNeverDrawBelowZero) {
    SlidingShards sliding(3.0f);
    SlidingShard in{{{0, 0}, {1, 0}, {0, 1}}, {300, 0}};
    sliding.Accept(&in, 1);
    // Force the fastest fade.
    auto& shard = sliding.pool.pages.front().elements[0];
    EXPECT_GE(shard.fadeRate, 0.03f);
    EXPECT_LT(shard.fadeRate, 0.33f);
    // Without fading the shard survives the ten-second tick, so its speed can be read afterwards:
    // 300 * 0.01 = 3.
    shard.fadeRate = 0.0f;
    sliding.Tick(10.0f); // a long tick slows by at most 99 %
    EXPECT_FLOAT_EQ(3.0f, shard.velocity.x);
    // At 0.33 per second a full alpha of 1 lasts about 3.03 s, which is 91 ticks of 1/30 s. The
    // last tick overshoots zero, so the shard has to disappear instead of being drawn with a
    // negative alpha.
    shard.fadeRate = 0.33f;
    int ticks = 0;
    while (Count(&sliding) > 0) {
        const Vorn::IGlass::Tri* t = nullptr;
        int n = 0;
        sliding.Lock(t, n);
        EXPECT_GE(t[0].alpha, 0.0f);
        EXPECT_EQ(3.0f, t[0].v[0].position.y);
        sliding.Tick(1.0f / 30.0f);
        ++ticks;
    }
    EXPECT_NEAR(3.0f, ticks / 30.0f, 0.05f);
}

TEST_F(GlassTest, ZeroDurationEventSmashesWithoutVelocityAndZeroStepFreezesShards) {
    Vorn::Glass render;
    IGlass* pane = MakePane(&render, MathLib::Matrix::_identity);
    // One source each for the still pane, the flying shards and the sliding shards. The places
    // checked below show that a shard source is added first and the pane last.
    ASSERT_EQ(3u, render.renderers.size());
    // The shader of the source added in that place.
    auto shaderAdded = [&](std::uint64_t order) {
        for (const auto& entry : render.renderers)
            if (entry.second.order == order) return entry.second.renderer->shader;
        return std::string();
    };
    EXPECT_EQ("shard.shader", shaderAdded(0));
    EXPECT_EQ("pane.shader", shaderAdded(2));
    // The third value is the event's duration. Dividing the path by 0 would give infinite speeds,
    // so the smash has to go ahead without a velocity; the isfinite checks below would catch a
    // slip.
    pane->PostEvent({{0, 0, 10}, {0, 0, -10}, 0.0f, 1000.0f});
    EXPECT_EQ(2, pane->GetState());
    Glass* glass = static_cast<Glass*>(pane);
    const int n = Count(glass->flyingShards);
    ASSERT_GT(n, 0);
    const Vorn::IGlass::Tri* t = nullptr;
    int c = 0;
    glass->flyingShards->Lock(t, c);
    const Vec3f before = t[0].v[0].position;
    pane->Update(0.0f);
    glass->flyingShards->Lock(t, c);
    EXPECT_TRUE(before == t[0].v[0].position);
    for (int i = 0; i < c; ++i) EXPECT_TRUE(std::isfinite(t[i].v[0].position.x));
    // This is the last pane alive, so deleting it must also release the shared page allocator and
    // triangle scratch buffer and take its three sources off the renderer.
    delete pane;
    EXPECT_EQ(nullptr, FlyingShards::shardAllocator.allocator);
    EXPECT_EQ(nullptr, gTriScratch.tris);
    EXPECT_TRUE(render.renderers.empty());
}

// A smashed pane's shards are its own pieces: in flight and once slid to a
// stop on the floor, each keeps its fragment's area, and all of them
// together cover no more than the pane (about half its fragments are holes).
TEST_F(GlassTest, ShardsKeepThePaneSizeInFlightAndOnTheFloor) {
    // Half the length of the cross product of two sides, which holds however the shard is turned
    // in space.
    auto area = [](const Vec3f& a, const Vec3f& b, const Vec3f& c) {
        const Vec3f u = b - a, v = c - a;
        const Vec3f n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
        return 0.5f * std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    };
    auto total = [&](Vorn::IGlass::ISource* source) {
        const Vorn::IGlass::Tri* t = nullptr;
        int n = 0;
        source->Lock(t, n);
        float sum = 0.0f;
        for (int i = 0; i < n; ++i) sum += area(t[i].v[0].position, t[i].v[1].position, t[i].v[2].position);
        return sum;
    };
    // A 600 x 600 table top lying flat 75 above the floor, shot from above.
    MathLib::Matrix flat = MathLib::Matrix::_identity;
    // A quarter turn about x: the pane's y becomes world -z and its normal points up. It is a pure
    // rotation, so the corners keep the winding that hit tests need.
    flat.row[1] = {0, 0, -1, 0};
    flat.row[2] = {0, 1, 0, 0};
    flat.row[3] = {0, 75, 0, 1};
    const Vec2f top[4] = {{-300, -300}, {-300, 300}, {300, 300}, {300, -300}};
    Vorn::Glass render;
    IGlass* pane = IGlassManager::CreateGlass(&render, flat, top[0], top[1], top[2], top[3], "pane.shader",
                                             "shard.shader", 0.0f);
    // Going from y = 100 to y = 50, the shot crosses the table top at 75 halfway, at x = 10 and z
    // = 20, well inside the border.
    pane->PostEvent({{10, 100, 20}, {10, 50, 20}, 1.0f, 1.0f});
    ASSERT_EQ(2, pane->GetState());
    Glass* glass = static_cast<Glass*>(pane);
    const float flying = total(glass->flyingShards);
    // 360000 is the full 600 x 600 pane. At least a fifth of it must fly off as shards, and holes
    // can only make the sum smaller.
    EXPECT_GT(flying, 0.2f * 360000.0f);
    EXPECT_LE(flying, 360000.0f);
    for (int i = 0; i < 3000 && Count(glass->flyingShards) > 0; ++i) pane->Update(1.0f / 60.0f);
    ASSERT_EQ(0, Count(glass->flyingShards));
    // Every piece landed at its own size (the first down may have faded).
    const float floor = total(glass->slidingShards);
    // The 1 % allows for rounding when the areas are summed again. The lower bound is loose
    // because shards that landed early may already have faded out.
    EXPECT_LE(floor, 1.01f * flying);
    EXPECT_GT(floor, 0.5f * flying);
    delete pane;
}
