// The renderer's services used by the world managers: the post effects and
// their pass, the blur clamp, immediate triangle lists and the glass
// renderable.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Vorn/Glass.h"
#include "Vorn/HostRender.h"
#include "Vorn/PS2/QIBTriangles.h"
#include "Vorn/VornInternal.h"
#include "Vorn/PostEffects.h"
#include "Vorn/Transform.h"
#include "Vorn/Vorn.h"
#include "core/MainLoop.h"
#include "core/ResourceManager.h"
#include "tests/Vorn/TestEngines.h"

namespace {

// An effect that logs what the manager calls on it.
struct LoggedEffect : Vorn::IPostEffect {
    // The log is borrowed, and several effects push into the same vector, so its entries show the
    // order of calls across all of them.
    LoggedEffect(std::vector<std::string>* log, std::string name) : log(log), name(std::move(name)) {}
    void Initialise(Vorn::IDevice*) override { log->push_back("init " + name); }
    void Finalise() override { log->push_back("fini " + name); }
    void Apply(Vorn::IViewport* v) override { log->push_back("apply " + name + (v ? "" : " null")); }
    std::vector<std::string>* log;
    std::string name;
};

TEST(PostEffects, HigherPriorityFirstAndEqualOnesInOrderOfAdding) {
    std::vector<std::string> log;
    LoggedEffect one(&log, "1"), five(&log, "5"), fiveAgain(&log, "5b"), never(&log, "x");
    Vorn::Viewport view(nullptr, 0, 0, 480, 640, 4.0f / 3.0f);
    {
        // The inner scope ends the manager's life before the last check, while the log and the
        // effects, declared outside it, still exist.
        Vorn::PostEffectManager m;
        // The lowest priority goes in first, so the order of adding (1, 5, 5b) differs from the
        // expected order of applying (5, 5b, 1).
        m.AddPostEffect(&one, 1.0f);
        m.AddPostEffect(&five, 5.0f);
        m.AddPostEffect(&fiveAgain, 5.0f);
        EXPECT_EQ((std::vector<std::string>{"init 1", "init 5", "init 5b"}), log);
        log.clear();
        m.Render(&view);
        EXPECT_EQ((std::vector<std::string>{"apply 5", "apply 5b", "apply 1"}), log);
        // Removing one that was never added calls nothing.
        log.clear();
        EXPECT_FALSE(m.RemovePostEffect(&never));
        EXPECT_TRUE(m.RemovePostEffect(&five));
        // A second removal finds nothing and finalises nothing, so the log below holds a single
        // "fini 5".
        EXPECT_FALSE(m.RemovePostEffect(&five));
        m.Render(&view);
        EXPECT_EQ((std::vector<std::string>{"fini 5", "apply 5b", "apply 1"}), log);
        // Reset forgets the rest without finalising them.
        log.clear();
        m.Reset();
        m.Render(&view);
        EXPECT_TRUE(log.empty());
        // The manager takes effects again after a reset. This one is still registered when the
        // scope ends, which gives the destructor something it could finalise.
        m.AddPostEffect(&one, 0.0f);
        log.clear();
    }
    EXPECT_TRUE(log.empty()); // nor does the destructor
}

TEST(PostEffects, PassRunsOnlyWithAViewportAndTheEffectFlag) {
    std::vector<std::string> log;
    LoggedEffect e(&log, "e");
    Vorn::PostEffectManager m;
    m.AddPostEffect(&e, 0.0f);
    log.clear();
    Vorn::PostEffectManagerRenderable pass(&m);
    // 0xF includes the flag 4, so only the absent viewport can hold the pass back here.
    pass.Render(0xF); // no view rendered yet: no viewport
    EXPECT_TRUE(log.empty());
    Vorn::Viewport view(nullptr, 0, 0, 480, 640, 4.0f / 3.0f);
    pass.viewport = &view;
    // 0xB is 8 + 2 + 1, and the viewport is now set, so the missing 4 alone stops the pass.
    pass.Render(0xB); // flags without 4
    EXPECT_TRUE(log.empty());
    pass.Render(4);
    EXPECT_EQ((std::vector<std::string>{"apply e"}), log);
}

TEST(PostEffects, MotionBlurAmountIsClamped) {
    Vorn::PostEffectManager m;
    EXPECT_EQ(0.0f, m.GetMotionBlurAmount());
    // The first pair names its type because the bare braces after it take theirs from it. NaN
    // compares false with every bound, so it is a case of its own and must come out as 0.
    for (auto [in, out] : {std::pair{-0.5f, 0.0f}, {0.3f, 0.3f}, {1.5f, 1.0f}, {std::nanf(""), 0.0f}}) {
        m.SetMotionBlurAmount(in);
        EXPECT_EQ(out, m.GetMotionBlurAmount()) << in;
    }
}

struct Source : Vorn::IGlass::ISource {
    Source(std::vector<std::string>* log, std::string name, int n) : log(log), name(std::move(name)), n(n) {
        // Both triangles are alike, but their corners all differ in position and in u, v, so a
        // mixed-up corner would show.
        for (auto& t : tris) t = {{{{1, 2, 3}, {0, 0}}, {{4, 5, 6}, {1, 0}}, {{7, 8, 9}, {0, 1}}}, 0.25f};
    }
    // The caller gets a pointer into this object, not a copy, and n must not exceed the two
    // triangles held.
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

// An engine whose triangle renderer is the engine's own; the bridge's pool
// it replaces is handed back when it goes.
struct TriangleEngine : testengine::BareEngine {
    ~TriangleEngine() override { Vorn::QIBTriRendSetInfo(saved); }
    Vorn::ITriangleRenderer* GetTriangleRenderer() override { return &frame; }
    // This must stay declared before frame: members are initialised in order of declaration, so
    // the old pool is noted before the new renderer is built.
    Vorn::QIBTriInfo* saved = Vorn::QIBTriRendGetInfo();
    Vorn::TriangleRenderer frame{8};
};

TEST(GlassRenderable, SourcesLockInOrderAndDrawAsTriangleLists) {
    RsrcManager::ResourcePool* pool = RsrcManager::ResourceMgr::GetSingleton()->GetDefaultResourcePool();
    std::string key;
    // The resource is filed under the normalised name, and the same key takes it out again at the
    // end.
    ASSERT_TRUE(RsrcManager::ResourcePool::NormaliseName("glass.shader", key));
    pool->resources[key] = new Vorn::ShaderResource("glass.shader", "");
    TriangleEngine engine;
    Vorn::IVorn* saved = theVorn;
    theVorn = &engine;

    // An unknown shader gives -1, and GetMaterial turns -1 into null.
    EXPECT_EQ(-1, engine.frame.FindMaterial(RsrcManager::ResourceHandle("missing.shader", pool)));
    EXPECT_EQ(nullptr, engine.frame.GetMaterial(-1));
    std::vector<std::string> log;
    Source a(&log, "a", 2), empty(&log, "b", 0), c(&log, "c", 1);
    Vorn::Glass glass;
    glass.AddSource(&a, "glass.shader");
    glass.AddSource(&empty, "glass.shader");
    glass.AddSource(&c, "missing.shader");
    glass.Update();
    // Each source is unlocked before the next is locked, and the empty one and the one without a
    // shader are locked too.
    EXPECT_EQ((std::vector<std::string>{"lock a", "unlock a", "lock b", "unlock b", "lock c", "unlock c"}), log);
    // Source a's two triangles, nothing for the empty source or the missing shader.
    const Vorn::QIBTriInfo& pool2 = engine.frame.info;
    // This has to be an ASSERT, since the lines below index triangles[1].
    ASSERT_EQ(2, pool2.worldCount);
    EXPECT_EQ(0, pool2.screenCount);
    const Vorn::IMaterial* material = engine.frame.GetMaterial(static_cast<int>(pool2.triangles[1].material));
    ASSERT_NE(nullptr, material);
    EXPECT_STREQ("glass.shader", material->GetName());
    // The second corner of the second triangle: position 4, 5, 6 with u = 1, as Source filled it.
    const Vorn::TriangleVertex& v = pool2.triangles[1].v[1];
    EXPECT_TRUE(v.position == (MathLib::Vec3f{4, 5, 6}));
    EXPECT_EQ(1.0f, v.u);
    EXPECT_EQ(63, v.colour.Alpha()); // 0.25 x 255 truncated
    glass.RemoveSource(&a);
    log.clear();
    glass.Update();
    // Sources b and c remain, with one lock and one unlock each.
    EXPECT_EQ(4u, log.size());

    // The engine is a local, so the global must stop pointing at it before the test returns.
    theVorn = saved;
    // The map holds a bare pointer, so erasing the entry would not free the resource.
    delete pool->resources[key];
    pool->resources.erase(key);
}

} // namespace
