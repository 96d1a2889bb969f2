// Rope, trail and cloth effects, the effect factory and glass panes.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Vorn/Glass.h"
#include "Vorn/InstanceFactory.h"
#include "Vorn/ZUVCloth.h"
#include "Vorn/ZUVRope.h"
#include "Vorn/ZUVStratTrail.h"
#include "Vorn/PS2/QIBFrame.h"
#include "Vorn/PS2/ZUVStripObject.h"
#include "backend/baseobj.h"
#include "backend/gamedata.h"
#include "tests/Vorn/TestEngines.h"

namespace {

using MathLib::Matrix;
using MathLib::Vec3f;

bool Finite(const Vec3f& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// A link model: counts the live ones and keeps its matrix.
struct Link : Vorn::IRenderable {
    static int live;
    Link() { ++live; }
    ~Link() override { --live; }
    void SetMatrix(const Matrix& m) override {
        matrix = m;
        ++placed;
    }
    const Matrix& GetMatrix() const override { return matrix; }
    const MathLib::BBox3& GetBounds() const override { return box; }
    MathLib::BBox3 box;
    Matrix matrix = Matrix::_identity;
    int placed = 0;
};
int Link::live = 0;

// Makes links of "link.mdl" and refuses every other name.
struct LinkEngine : testengine::BareEngine {
    Vorn::IRenderable* CreateInstance(const RsrcManager::ResourceHandle& h, const Matrix&, const char*) override {
        return h.name && std::string(h.name) == "link.mdl" ? new Link : nullptr;
    }
};
using Effects = testengine::EngineTest<LinkEngine>;

std::unique_ptr<Vorn::IRenderable> Make(const char* name) {
    return std::unique_ptr<Vorn::IRenderable>(
        Vorn::CreateEffectOrGlassInstance(RsrcManager::ResourceHandle(name, nullptr)));
}

TEST(EffectFactory, WholeNameChoosesTheEffectIgnoringCase) {
    const struct {
        const char* name;
        const char* kind; // rope, cloth, trail, glass or null
    } cases[] = {
        {"Rope.zuveffect", "rope"},          {"rOPE.ZuvEffect", "rope"},     {"MyRope.zuveffect", nullptr},
        {"Cloth.zuveffect", "cloth"},        {"StratTrail.zuveffect", "trail"}, {"Fog.zuveffect", nullptr},
        {"window.glass_pane", "glass"},      {"WINDOW.GLASS_PANE", "glass"}, {"Rope", nullptr},
        {"Rope.zuveffectx", nullptr},
    };
    for (const auto& c : cases) {
        auto r = Make(c.name);
        const std::string kind = c.kind ? c.kind : "";
        ASSERT_EQ(kind.empty(), r == nullptr) << c.name;
        if (!r) continue;
        Vorn::IZUVEffectInterface* e = r->GetZUVEffectInterface();
        EXPECT_EQ(kind == "glass", r->GetGlassInterface() != nullptr) << c.name;
        EXPECT_EQ(kind == "glass", e == nullptr) << c.name;
        if (!e) continue;
        EXPECT_EQ(kind == "rope", e->GetRopeInterface() != nullptr) << c.name;
        EXPECT_EQ(kind == "cloth", e->GetClothInterface() != nullptr) << c.name;
        EXPECT_EQ(kind == "trail", e->GetStratTrailInterface() != nullptr) << c.name;
        EXPECT_EQ(nullptr, e->GetPanelInterface()) << c.name;
    }
    Vorn::ZUVEffectFactory f;
    EXPECT_TRUE(f.InstanceSupported(".zuv", 4)) << "only the given length is compared";
    EXPECT_TRUE(f.InstanceSupported(".ZUVEFFECT", 10));
    EXPECT_FALSE(f.InstanceSupported(".zuveffects", 11));
    Vorn::GlassFactory g;
    EXPECT_TRUE(g.InstanceSupported(".glass", 6));
    EXPECT_FALSE(g.InstanceSupported(".zuveffect", 10));
    // The frame: name of at most 16 characters, matrix kept, active.
    auto rope = Make("Rope.zuveffect");
    rope->SetInstanceName("a-very-long-rope-name");
    EXPECT_EQ("a-very-long-rope", std::string(rope->GetInstanceName()));
    Matrix m = Matrix::_identity;
    m.row[3] = MathLib::Vec4f{1, 2, 3, 1};
    rope->SetMatrix(m);
    EXPECT_EQ(3.0f, rope->GetMatrix().row[3].z);
    EXPECT_TRUE(rope->GetZUVEffectInterface()->GetRopeInterface()->IsActive());
}

TEST_F(Effects, RopeLinksHangAndCountsAreGuarded) {
    Vorn::ZUVRope rope;
    RsrcManager::ResourceHandle link("link.mdl", nullptr);
    rope.Initialize(link, {0, 100, 0}, 10.0f, 5);
    EXPECT_EQ(4, Link::live);
    EXPECT_EQ(60.0f, rope.GetEndY());
    EXPECT_EQ(0.1f, rope.points[0].weight);
    // A second Initialize replaces the links; counts outside 1 to 64 are refused.
    rope.Initialize(link, {0, 100, 0}, 10.0f, 3);
    EXPECT_EQ(2, Link::live);
    testing::internal::CaptureStderr();
    rope.Initialize(link, {0, 0, 0}, 10.0f, 65);
    rope.Initialize(link, {0, 0, 0}, 10.0f, 0);
    rope.SetLength(65);
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("refused"));
    EXPECT_EQ(3, rope.count);
    EXPECT_EQ(2, Link::live);
    // Getters and SetPoint outside the points answer 0 and change nothing.
    EXPECT_EQ(0.0f, rope.GetX(3));
    EXPECT_EQ(0.0f, rope.GetY(-1));
    rope.SetPoint(7, {1, 1, 1});
    // SetLength to the current count; then growing copies the last point, and
    // the zero-length segments neither make NaN nor move the new links.
    rope.SetLength(3);
    EXPECT_EQ(&rope.points[2].position, rope.end);
    rope.SetLength(6);
    EXPECT_EQ(5, Link::live);
    EXPECT_TRUE(rope.points[5].position == rope.points[2].position);
    for (int i = 0; i < 30; ++i) rope.Update();
    for (int i = 0; i < rope.count; ++i) EXPECT_TRUE(Finite(rope.points[i].position)) << i;
    rope.SetLength(2);
    EXPECT_EQ(1, Link::live);
    rope.AddPoint({5, 5, 5});
    EXPECT_EQ(2, Link::live);
    EXPECT_EQ(5.0f, rope.GetEndX());
    // Nearest point: radius 0 finds nothing.
    EXPECT_EQ(-1, rope.GetNearestPoint(rope.points[0].position, 0.0f));
    EXPECT_EQ(2, rope.GetNearestPoint({5, 5, 6}, 2.0f));
    const MathLib::BBox3 box = rope.GetBounds();
    EXPECT_EQ(5.0f, box.max.x);

    // A link the engine refused is skipped.
    Vorn::ZUVRope unlinked;
    RsrcManager::ResourceHandle missing("missing.mdl", nullptr);
    unlinked.Initialize(missing, {0, 0, 0}, 10.0f, 4);
    unlinked.Update();
    EXPECT_EQ(nullptr, unlinked.links[0]);
}

TEST_F(Effects, RopeOfOnePointFallsAndLinksTurnAlongTheRope) {
    Vorn::ZUVRope one;
    RsrcManager::ResourceHandle link("link.mdl", nullptr);
    one.Initialize(link, {0, 0, 0}, 10.0f, 1);
    EXPECT_EQ(0, Link::live);
    one.Update();
    EXPECT_EQ(-0.01f, one.GetY(0));
    one.Update();
    EXPECT_FLOAT_EQ(-0.01f - 0.01f * 0.995f - 0.01f, one.GetY(0));

    Vorn::ZUVRope rope;
    rope.Initialize(link, {0, 0, 0}, 10.0f, 3);
    for (int i = 0; i < 3; ++i) rope.points[i].position = rope.points[i].previous = {10.0f * static_cast<float>(i), 0, 0};
    rope.Update();
    auto* even = static_cast<Link*>(rope.links[0]);
    auto* odd = static_cast<Link*>(rope.links[1]);
    // Link 0 lies along the rope; link 1 is also turned a quarter about it.
    EXPECT_NEAR(rope.points[0].position.x, even->matrix.row[3].x, 1e-5f);
    EXPECT_NEAR(1.0f, even->matrix.row[0].x, 0.01f);
    EXPECT_NEAR(1.0f, even->matrix.row[1].y, 0.01f);
    EXPECT_NEAR(1.0f, odd->matrix.row[1].z, 0.01f);
    EXPECT_NEAR(-1.0f, odd->matrix.row[2].y, 0.01f);
    EXPECT_NEAR(rope.points[1].position.x, odd->matrix.row[3].x, 1e-5f);
    // Two points in one place (segment length 0) keep the link's last matrix.
    Vorn::ZUVRope folded;
    folded.Initialize(link, {0, 0, 0}, 0.0f, 2);
    folded.Update();
    EXPECT_EQ(0, static_cast<Link*>(folded.links[0])->placed);
    EXPECT_TRUE(Finite(folded.points[1].position));
}

TEST(Trail, PointsFollowAndTheStripTapers) {
    Vorn::ZUVStratTrailPlatSpec trail;
    trail.SetNumPoints(3);
    trail.SetInitialPos({1, 2, 3});
    for (int i = 0; i < 5; ++i) trail.SetNewPos({1, 2, 3});
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(trail.points[i] == (Vec3f{1, 2, 3})) << i;
    trail.SetNewPos({5, 2, 3});
    EXPECT_EQ(5.0f, trail.points[0].x);
    EXPECT_EQ(1.0f, trail.points[1].x) << "halfway between the old points";
    trail.SetNewPos({5, 2, 3});
    EXPECT_EQ(3.0f, trail.points[1].x) << "halfway to the old head";
    // Growth 3 -> 5 puts the new points at the head.
    trail.SetNumPoints(5);
    EXPECT_TRUE(trail.points[3] == trail.points[0]);
    EXPECT_TRUE(trail.points[4] == trail.points[0]);
    trail.SetNewPos({9, 2, 3});
    // Tail width 0; points past the tail lie on the far side.
    EXPECT_TRUE(trail.strip.positions[8] == trail.strip.positions[9]);
    EXPECT_EQ(trail.points[0].x + 0.2f, trail.strip.positions[0].x);
    EXPECT_EQ(trail.points[0].x - 0.2f, trail.strip.positions[1].x);
    EXPECT_LT(trail.strip.positions[10].x, trail.points[5].x);
    EXPECT_TRUE(trail.strip.referencePoint == trail.points[2]);
    // Counts are kept within 0 to 8; one point has width 0 and moves only the head.
    trail.SetNumPoints(20);
    EXPECT_EQ(8, trail.GetNumPoints());
    trail.SetNumPoints(-3);
    EXPECT_EQ(0, trail.GetNumPoints());
    trail.SetNewPos({7, 7, 7});
    trail.SetNumPoints(1);
    trail.SetNewPos({4, 4, 4});
    EXPECT_TRUE(trail.points[0] == (Vec3f{4, 4, 4}));
    EXPECT_TRUE(trail.strip.positions[0] == trail.strip.positions[1]);
    for (const Vec3f& v : trail.strip.positions) EXPECT_TRUE(Finite(v));
    // Colour: the register takes bytes 3, 0, 1, 2 and bit 29; vertices bytes 2, 1, 0.
    trail.SetColour(Vorn::UnpackColour(0x40112233u));
    EXPECT_EQ(0x40332211u | 1u << 29, trail.strip.materialColour);
    EXPECT_EQ(0x11, trail.strip.colours[15][0]);
    EXPECT_EQ(0x33, trail.strip.colours[15][2]);
    EXPECT_EQ(0x40112233u, Vorn::PackColour(trail.GetColour()));
    trail.Enable(false);
    EXPECT_FALSE(trail.strip.visible);
}

TEST(Cloth, PinsWindAndGuards) {
    Vorn::ZUVClothPlatSpec cloth;
    cloth.Update(); // nothing before Initialize
    EXPECT_EQ(0, cloth.GetNumPointsInWidth());
    testing::internal::CaptureStderr();
    cloth.Initialize({0, 0, 0}, 1, 5, 10.0f);
    cloth.Initialize({0, 0, 0}, 4, 17, 10.0f);
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("refused"));
    EXPECT_EQ(0, cloth.GetNumPointsInWidth());

    // Two wide, both base points pinned each frame, no wind: it hangs still
    // from them and stays finite (both pinned neighbours have weight 0).
    cloth.Initialize({0, 100, 0}, 2, 4, 10.0f);
    cloth.SetWindVelocity({0, 0, 0});
    for (int f = 0; f < 60; ++f) {
        cloth.SetLeftBasePoint({0, 100, 0});
        cloth.SetRightBasePoint({10, 100, 0});
        EXPECT_EQ(2, cloth.GetNumPoints());
        cloth.Update();
        EXPECT_EQ(0, cloth.GetNumPoints());
    }
    EXPECT_TRUE(cloth.grid[0][0].position == (Vec3f{0, 100, 0}));
    EXPECT_TRUE(cloth.grid[1][0].position == (Vec3f{10, 100, 0}));
    for (int c = 0; c < 2; ++c)
        for (int r = 0; r < 4; ++r) {
            EXPECT_TRUE(Finite(cloth.grid[c][r].position)) << c << "," << r;
            EXPECT_EQ(0.0f, cloth.grid[c][r].position.z) << "gravity only";
        }
    // Pins outside the grid and past four are ignored.
    cloth.SetPoint(2, 0, {0, 0, 0});
    for (int i = 0; i < 6; ++i) cloth.SetPoint(0, 1, {0, 0, static_cast<float>(i)});
    EXPECT_EQ(4, cloth.GetNumPoints());
    int column = -1, row = -1;
    Vec3f p;
    EXPECT_TRUE(cloth.GetPoint(3, column, row, p));
    EXPECT_EQ(3.0f, p.z);
    EXPECT_FALSE(cloth.GetPoint(4, column, row, p));
    // Strips: 2h vertices, u and v in 16-bit fixed point, normals as bytes × −127.
    cloth.Update();
    EXPECT_EQ(8, cloth.strips.stripLength);
    EXPECT_EQ(4095u << 16 | 4095u, cloth.strips.uvs[0][7]);
    EXPECT_EQ(0u, cloth.strips.uvs[0][0]);
    EXPECT_TRUE(cloth.strips.positions[0][7] == cloth.grid[1][3].position);
    const Vec3f n = cloth.grid[1][3].normal;
    EXPECT_EQ(static_cast<int>(n.z * -127.0f), cloth.strips.normals[0][7][2]);
    cloth.SetColour(Vorn::UnpackColour(0x40112233u));
    EXPECT_EQ(0x40332211u | 1u << 31, cloth.strips.materialColour);
    cloth.SetShader("flag", 2);
    EXPECT_EQ("flag", cloth.strips.texture);
    cloth.SetShader(nullptr, 2);
    EXPECT_EQ("", cloth.strips.texture);
}

// Glass: one entry per source, drawn in the order added, every Lock unlocked.
struct Source : Vorn::IGlass::ISource {
    Source(std::vector<std::string>* log, std::string name, int count) : log(log), name(std::move(name)) {
        tris.resize(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) tris[static_cast<std::size_t>(i)] = {{{{1, 2, 3}, {0, 0}}, {{4, 5, 6}, {1, 0}}, {{7, 8, 9}, {0, 1}}}, 0.25f};
    }
    void Lock(const Vorn::IGlass::Tri*& t, int& n) override {
        log->push_back("lock " + name);
        t = tris.data();
        n = static_cast<int>(tris.size());
    }
    void Unlock() override { log->push_back("unlock " + name); }
    std::vector<std::string>* log;
    std::string name;
    std::vector<Vorn::IGlass::Tri> tris;
};

TEST_F(Effects, GlassDrawsSourcesInTheOrderAdded) {
    std::vector<std::string> log;
    // Added last-made first, so the order added differs from the sources' address order.
    std::vector<std::unique_ptr<Source>> sources;
    for (int i = 0; i < 3; ++i) sources.push_back(std::make_unique<Source>(&log, std::to_string(i), 0));
    auto pane = Make("x.glass_pane");
    Vorn::IGlass* glass = pane->GetGlassInterface();
    for (int i = 2; i >= 0; --i) glass->AddSource(sources[static_cast<std::size_t>(i)].get(), "s.shader");
    glass->AddSource(sources[0].get(), "other.shader"); // already there: one entry
    Source unknown(&log, "u", 1);
    glass->RemoveSource(&unknown);
    glass->Update();
    EXPECT_EQ((std::vector<std::string>{"lock 2", "unlock 2", "lock 1", "unlock 1", "lock 0", "unlock 0"}), log);
    EXPECT_EQ(3u, static_cast<Vorn::Glass*>(glass)->renderers.size());
    // The shader name is the glass's own copy.
    std::string shader = "temporary.shader";
    Source late(&log, "late", 0);
    glass->AddSource(&late, shader.c_str());
    shader.assign(40, 'x');
    EXPECT_EQ("temporary.shader", static_cast<Vorn::Glass*>(glass)->renderers[&late].renderer->shader);
    glass->RemoveSource(&late);
    EXPECT_EQ(3u, static_cast<Vorn::Glass*>(glass)->renderers.size());
}

// ---- a scene of all three against a literal run of their steps -------------------

struct LiteralRope {
    std::vector<Vec3f> p, q;
    std::vector<float> w;
    float s;
    LiteralRope(Vec3f start, float seg, int n) : s(seg) {
        for (int i = 0; i < n; ++i) {
            p.push_back({start.x, start.y - seg * static_cast<float>(i), start.z});
            w.push_back(i == 0 ? 0.1f : 1.0f);
        }
        q = p;
    }
    void Step() {
        for (std::size_t i = 0; i < p.size(); ++i) {
            const Vec3f v = p[i] - q[i];
            q[i] = p[i];
            p[i] = p[i] + v * 0.995f;
            p[i].y -= 0.01f;
        }
        for (int pass = 0; pass < 8; ++pass)
            for (std::size_t i = 0; i + 1 < p.size(); ++i) {
                const Vec3f d = p[i + 1] - p[i];
                const float L = d.Magnitude();
                const float k = (L - s) / (L * (w[i] + w[i + 1]));
                p[i] = p[i] + d * (k * w[i]);
                p[i + 1] = p[i + 1] - d * (k * w[i + 1]);
            }
    }
};

TEST_F(Effects, SceneRunsAsTheLiteralStepsFor300Frames) {
    RsrcManager::ResourceHandle link("link.mdl", nullptr);
    Vorn::ZUVRope rope;
    rope.Initialize(link, {0, 500, 0}, 10.0f, 20);
    LiteralRope ropeRef({0, 500, 0}, 10.0f, 20);

    Vorn::ZUVClothPlatSpec cloth;
    const int W = 10, H = 8;
    const float S = 12.0f;
    const Vec3f origin{100, 300, 0}, wind{0.02f, 0.0f, 0.05f};
    cloth.Initialize(origin, W, H, S);
    cloth.SetWindVelocity(wind);
    struct Pt {
        Vec3f p, q, n;
        float w;
    };
    std::vector<std::vector<Pt>> g(W, std::vector<Pt>(H));
    for (int c = 0; c < W; ++c)
        for (int r = 0; r < H; ++r) {
            const Vec3f p = origin + Vec3f{static_cast<float>(c) * S, -static_cast<float>(r) * S, 0};
            g[c][r] = {p, p, {0, 0, 1}, 1.0f};
        }

    Vorn::ZUVStratTrailPlatSpec trail;
    trail.SetNumPoints(8);
    trail.SetInitialPos({0, 0, 0});
    Vec3f trailRef[8] = {};

    for (int frame = 0; frame < 300; ++frame) {
        const float t = static_cast<float>(frame) * 0.05f;
        // Rope: the start swings and is held there.
        const Vec3f hold{20.0f * std::sin(t), 500, 0};
        rope.SetStart(hold);
        ropeRef.p[0] = hold;
        rope.Update();
        ropeRef.Step();
        // Cloth: both base points pinned where they started.
        const Vec3f left = origin, right = origin + Vec3f{static_cast<float>(W - 1) * S, 0, 0};
        cloth.SetLeftBasePoint(left);
        cloth.SetRightBasePoint(right);
        cloth.Update();
        for (auto& col : g)
            for (Pt& pt : col) {
                const Vec3f v = pt.p - pt.q;
                const float along = wind.x * pt.n.x + wind.y * pt.n.y + wind.z * pt.n.z;
                const Vec3f a = pt.n * along + Vec3f{0, -1.0f / 180.0f, 0};
                pt.q = pt.p;
                pt.p = pt.p + v * 0.995f + a * pt.w;
            }
        g[0][0].w = g[W - 1][0].w = 0.0f;
        for (int pass = 0; pass < 4; ++pass) {
            g[0][0].p = g[0][0].q = left;
            g[W - 1][0].p = g[W - 1][0].q = right;
            auto line = [&](Pt& a, Pt& b) {
                const Vec3f d = b.p - a.p;
                const float L = d.Magnitude();
                const float k = (L - S) / (L * (a.w + b.w));
                a.p = a.p + d * (k * a.w);
                b.p = b.p - d * (k * b.w);
            };
            for (int r = 0; r + 1 < H; ++r)
                for (int c = 0; c + 1 < W; ++c) {
                    line(g[c][r], g[c + 1][r]);
                    line(g[c + 1][r], g[c + 1][r + 1]);
                    line(g[c + 1][r + 1], g[c][r + 1]);
                    line(g[c][r + 1], g[c][r]);
                }
        }
        g[0][0].w = g[W - 1][0].w = 1.0f;
        for (int c = 0; c < W; ++c)
            for (int r = 0; r < H; ++r) {
                const Vec3f across = c == 0 ? g[1][r].p - g[0][r].p : (c < W - 1 ? g[c + 1][r].p : g[c][r].p) - g[c - 1][r].p;
                const Vec3f down = r == 0 ? g[c][1].p - g[c][0].p : (r < H - 1 ? g[c][r + 1].p : g[c][r].p) - g[c][r - 1].p;
                g[c][r].n = MathLib::Normalised(MathLib::Cross(down, across));
            }
        // Trail: behind a point moving on a circle.
        const Vec3f head{100.0f * std::cos(t), 50, 100.0f * std::sin(t)};
        trail.SetNewPos(head);
        for (int i = 7; i >= 1; --i) trailRef[i] = (trailRef[i] + trailRef[i - 1]) * 0.5f;
        trailRef[0] = head;

        for (int i = 0; i < 20; ++i)
            ASSERT_TRUE(rope.points[i].position == ropeRef.p[i]) << "rope point " << i << ", frame " << frame;
        for (int c = 0; c < W; ++c)
            for (int r = 0; r < H; ++r)
                ASSERT_TRUE(cloth.grid[c][r].position == g[c][r].p) << "cloth " << c << "," << r << ", frame " << frame;
        for (int i = 0; i < 8; ++i) ASSERT_TRUE(trail.points[i] == trailRef[i]) << "trail " << i << ", frame " << frame;
    }
    // The rope hangs below its start; the cloth hangs from its base points.
    EXPECT_LT(rope.GetEndY(), 500.0f - 100.0f);
    EXPECT_TRUE(cloth.grid[0][0].position == origin);
    EXPECT_LT(cloth.grid[W / 2][H - 1].position.y, origin.y);
    EXPECT_GT(cloth.grid[W / 2][H - 1].position.z, 0.0f) << "the wind pushes it along +z";
}

} // namespace

// A new start of the back end frees the old world root with its children.
// The strips of an effect still alive, and the bridge's objects of a model
// instance still alive, are their makers' to free: the start unlinks them
// and each is freed once, by its maker, afterwards.
TEST(EffectStrips, ANewStartLeavesLiveObjectsToTheirMakers) {
    Vorn::QIBStartBackEnd(Vorn::PlatformInitBlock(), true);
    auto strips = std::make_unique<Vorn::ZUVStripObject>();
    ASSERT_TRUE(strips->Create(2, 8, false));
    baseobj* bridge = Vorn::QIBCreateBaseObj(nullptr);
    ASSERT_EQ(GameData->mRootNode, strips->Object()->mParent);
    ASSERT_EQ(GameData->mRootNode, bridge->mParent);
    Vorn::QIBStartBackEnd(Vorn::PlatformInitBlock(), true);
    EXPECT_EQ(nullptr, strips->Object()->mParent) << "unlinked, not freed";
    EXPECT_EQ(nullptr, bridge->mParent);
    EXPECT_EQ(nullptr, GameData->mRootNode->mFirstChild);
    strips.reset();
    Vorn::QIBDestroyBaseObj(bridge);
    // A strip object made after the start is linked under the new root.
    Vorn::ZUVStripObject again;
    ASSERT_TRUE(again.Create(1, 3, true));
    EXPECT_EQ(GameData->mRootNode, again.Object()->mParent);
}
