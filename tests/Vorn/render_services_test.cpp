// The host renderer's services used by the world managers: the gamma ramp,
// the blur clamp, immediate triangle lists and the glass renderable.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Vorn/Glass.h"
#include "Vorn/HostRender.h"
#include "Vorn/SceneServices.h"
#include "Vorn/Vorn.h"
#include "core/MainLoop.h"
#include "core/ResourceManager.h"
#include "tests/Vorn/TestEngines.h"

namespace {

TEST(GammaRamp, InverseExposureAndLazyRecalculation) {
    Vorn::HostGammaManager g;
    // Reset values: y = x^(1/0.8); white at the top.
    EXPECT_FLOAT_EQ(1.0f, g.Lookup(255).x);
    EXPECT_TRUE(g.outOfDate == false);
    g.SetExposure(-1.0f);
    EXPECT_FALSE(g.outOfDate); // the same value: nothing to redo
    g.SetExposure(0.5f);
    EXPECT_TRUE(g.outOfDate);
    g.SetExposure(-1.0f);
    g.SetNegative(1.0f);
    EXPECT_FLOAT_EQ(1.0f, g.Lookup(0).x); // inverted
    EXPECT_FLOAT_EQ(0.0f, g.Lookup(255).x);
    g.SetNegative(0.0f);
    // The smallest grey level above the brightness decides: ln(1 - f) / (-i / 255).
    g.SetGamma(1.0f);
    const float e = g.InverseExposureFunction(0.5f, 0.65f);
    int i = 0;
    while (static_cast<float>(3 * static_cast<int>(g.Lookup(i).x * 255.0f)) / 765.0f <= 0.5f) ++i;
    EXPECT_FLOAT_EQ(static_cast<float>(std::log(1.0 - 0.65f) / (-i / 255.0)), e);
    EXPECT_GT(g.InverseExposureFunction(2.0f, 0.65f), 0.0f); // no level reaches it: i = 256
}

TEST(PostEffects, MotionBlurAmountIsClamped) {
    Vorn::HostPostEffectManager m;
    for (auto [in, out] : {std::pair{-0.5f, 0.0f}, {0.3f, 0.3f}, {1.5f, 1.0f}}) {
        m.SetMotionBlurAmount(in);
        EXPECT_EQ(out, m.GetMotionBlurAmount());
    }
}

struct Source : Vorn::IGlass::ISource {
    Source(std::vector<std::string>* log, std::string name, int n) : log(log), name(std::move(name)), n(n) {
        for (auto& t : tris) t = {{{{1, 2, 3}, {0, 0}}, {{4, 5, 6}, {1, 0}}, {{7, 8, 9}, {0, 1}}}, 0.25f};
    }
    void Lock(const Vorn::IGlass::Tri*& out, int& count) override {
        log->push_back("lock " + name);
        out = tris;
        count = n;
    }
    void Unlock() override { log->push_back("unlock " + name); }
    std::vector<std::string>* log;
    std::string name;
    int n;
    Vorn::IGlass::Tri tris[2];
};

struct TriangleEngine : testengine::BareEngine {
    Vorn::ITriangleRenderer* GetTriangleRenderer() override { return &frame; }
    Vorn::HostFrame frame;
};

TEST(GlassRenderable, SourcesLockInOrderAndDrawAsTriangleLists) {
    RsrcManager::ResourcePool* pool = RsrcManager::ResourceMgr::GetSingleton()->GetDefaultResourcePool();
    std::string key;
    ASSERT_TRUE(RsrcManager::ResourcePool::NormaliseName("glass.shader", key));
    pool->resources[key] = new Vorn::ShaderResource("glass.shader", "");
    TriangleEngine engine;
    Vorn::IVorn* saved = theVorn;
    theVorn = &engine;

    EXPECT_EQ(-1, engine.frame.FindMaterial(RsrcManager::ResourceHandle("missing.shader", pool)));
    EXPECT_EQ(nullptr, engine.frame.GetMaterial(-1));
    std::vector<std::string> log;
    Source a(&log, "a", 2), empty(&log, "b", 0), c(&log, "c", 1);
    Vorn::Glass glass;
    glass.AddSource(&a, "glass.shader");
    glass.AddSource(&empty, "glass.shader");
    glass.AddSource(&c, "missing.shader");
    glass.Update();
    EXPECT_EQ((std::vector<std::string>{"lock a", "unlock a", "lock b", "unlock b", "lock c", "unlock c"}), log);
    ASSERT_EQ(1u, engine.frame.current.triangles.size()); // nothing for the empty source or the missing shader
    const Vorn::TriangleListRecord& list = engine.frame.current.triangles[0];
    EXPECT_EQ("glass.shader", list.material);
    ASSERT_EQ(6u, list.vertices.size());
    EXPECT_TRUE(list.vertices[4] == (MathLib::Vec3f{4, 5, 6}));
    EXPECT_EQ(1.0f, list.uvs[4].x);
    EXPECT_EQ(63, list.colours[4].Alpha()); // 0.25 x 255 truncated
    glass.RemoveSource(&a);
    log.clear();
    glass.Update();
    EXPECT_EQ(4u, log.size());

    theVorn = saved;
    delete pool->resources[key];
    pool->resources.erase(key);
}

} // namespace
