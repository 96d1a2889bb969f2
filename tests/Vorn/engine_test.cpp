// The engine object, its transforms and viewports, the dependency manager,
// the world manager's debug drawing and the bridge's small pieces.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Vorn/PS2/QIBDebugDraw.h"
#include "Vorn/PS2/QIBFrame.h"
#include "Vorn/PS2/QIBLines.h"
#include "Vorn/PS2/QIBPackages.h"
#include "Vorn/Transform.h"
#include "Vorn/Vorn.h"
#include "Vorn/GammaManager.h"
#include "Vorn/InstanceFactory.h"
#include "Vorn/HostRender.h"
#include "Vorn/VornInternal.h"
#include "Vorn/WorldManager.h"
#include "backend/display.h"
#include "core/InSys.h"
#include "backend/gamedata.h"
#include "backend/postfx.h"
#include "platform/host/Console.h"
#include "platform/host/Settings.h"

namespace {

using MathLib::Matrix;
using MathLib::Vec3f;
using MathLib::Vec4f;

// Stops at the first differing row and uses the row's own equality with no tolerance added, so the
// matrices compared here are built from values such as 0, 1, 2 and 5.
bool Same(const Matrix& a, const Matrix& b) {
    for (int i = 0; i < 4; ++i)
        if (!(a.row[i] == b.row[i])) return false;
    return true;
}

// A camera with a viewport, a scene request and a background.
class Camera : public Vorn::ICamera {
public:
    // The viewport is borrowed: the camera does not delete it, so it must outlive every Render
    // with this camera.
    Camera(int request, Vorn::Viewport* viewport) : request(request), viewport(viewport) {}
    Vorn::Colour GetBackgroundColour() override { return background; }
    int GetSceneRequest() override { return request; }
    Vorn::IViewport* GetViewport() override { return viewport; }
    // The three matrix getters answer references to the public fields, so a test can write a row
    // straight into the field and the next Render reads it.
    const Matrix& GetCameraMatrix() override { return camera; }
    const Matrix& GetViewMatrix() override { return view; }
    const Matrix& GetPerspectiveMatrix() override { return perspective; }
    const Vorn::VornProjectionData& GetProjectionData() override { return projection; }
    int request;
    Vorn::Viewport* viewport;
    Vorn::Colour background{0.0f, 0.0f, 0.0f, 1.0f};
    Matrix camera = Matrix::_identity, view = Matrix::_identity, perspective = Matrix::_identity;
    Vorn::VornProjectionData projection;
};

// The bridge globals a frame changes, put back after each test.
struct FrameGlobals : ::testing::Test {
    // These initialisers run when the fixture is constructed, before the test body, and gtest
    // builds a new fixture for each test, so the values saved are those from just before that
    // test.
    fullscreen_fx fx = gFullScreenFx;
    float w = Vorn::width, h = Vorn::height;
    void TearDown() override {
        gFullScreenFx = fx;
        Vorn::width = w;
        Vorn::height = h;
    }
};

// The console's lines while it lives, optionally with the render trace on.
struct ConsoleCapture {
    // The old trace is copied in the initialiser list, before the body can replace it. With
    // renderTrace false the setting is left as found, so the "quiet" expectations rely on no
    // render trace being on already.
    explicit ConsoleCapture(bool renderTrace) : savedTrace(platform::GetSettings().trace) {
        if (renderTrace) platform::GetSettings().trace = {"render"};
        // The hook holds a pointer to this object, which therefore has to stay where it was built
        // until the destructor takes the hook away.
        platform::SetConsoleHook([this](int, const std::string& t) { text += t; });
    }
    ~ConsoleCapture() {
        // The hook is cleared, not put back to an earlier one, so only one capture can be alive at
        // a time: the end of an inner one would also silence the outer.
        platform::SetConsoleHook(nullptr);
        platform::GetSettings().trace = savedTrace;
    }
    std::vector<std::string> savedTrace;
    std::string text;
};

// ---- engine object -------------------------------------------------------------------

TEST(EngineObject, ColoursPassFlagsQuartersAndNames) {
    // The word is alpha, red, green, blue from the top byte down. 1.5 is clamped to FF, -0.2 to
    // 00, and 0.5 x 255 = 127.5 is cut to 7F.
    EXPECT_EQ(0xFFFF007Fu, Vorn::ColourWord(Vorn::Colour(1.5f, -0.2f, 0.5f, 1.0f)));
    // A colour made from three components gets full alpha.
    EXPECT_EQ(0xFF000000u, Vorn::ColourWord(Vorn::Colour(Vec3f{0.0f, 0.0f, 0.0f})));
    // Bits 0x10, 0x20, 0x40 and the sign bit of the request map to flags 1, 2, 4 and 8. So 0x70
    // gives 1 + 2 + 4 = 7, and -1, with every bit set, gives 15.
    const struct {
        int request;
        unsigned flags;
    } passes[] = {{-1, 15}, {0x10, 1}, {0x20, 2}, {0x40, 4}, {int(0x80000000u), 8}, {0x70, 7}, {0, 0}};
    for (const auto& c : passes) EXPECT_EQ(c.flags, Vorn::VornInternal::PassFlags(c.request)) << c.request;
    // The quarter bits are 1 top left, 2 top right, 4 bottom left and 8 bottom right. The left
    // half of the 640 x 480 screen therefore covers 1 | 4 and the top half 1 | 2.
    const struct {
        float top, left, bottom, right;
        unsigned quarters;
    } views[] = {{240, 320, 480, 640, 8},  {0, 0, 480, 320, 1 | 4}, {0, 0, 480, 640, 15},
                 {0, 0, 240, 640, 1 | 2}, {0, 320, 480, 640, 2 | 8}};
    for (const auto& v : views) {
        Vorn::Viewport port(nullptr, v.top, v.left, v.bottom, v.right, 4.0f / 3.0f);
        EXPECT_EQ(v.quarters, Vorn::VornInternal::QuartersOf(port)) << v.top << " " << v.left;
    }
    Vorn::VornInternal engine;
    EXPECT_STREQ("", engine.GetTitleName());
    // A null title is accepted and reads back as the empty string, so callers can use the name
    // without testing for null.
    engine.SetTitleName(nullptr);
    EXPECT_STREQ("", engine.GetTitleName());
    EXPECT_EQ(nullptr, engine.GetWorldManager()); // no managers before start-up
    // The engine object itself serves as this manager, so the answer is its own address and not
    // something to delete.
    EXPECT_EQ(&engine, static_cast<Vorn::IVorn&>(engine).GetQuarterScreenFxManager());
}

// A camera that keeps the base scene request asks for everything.
TEST(EngineObject, TheBaseCameraRequestsEveryPass) {
    struct Plain : Vorn::ICamera {
        Vorn::Colour GetBackgroundColour() override { return Vorn::Colour(); }
        Vorn::IViewport* GetViewport() override { return nullptr; }
        const Matrix& GetCameraMatrix() override { return Matrix::_identity; }
        const Matrix& GetViewMatrix() override { return Matrix::_identity; }
        const Matrix& GetPerspectiveMatrix() override { return Matrix::_identity; }
        const Vorn::VornProjectionData& GetProjectionData() override { return data; }
        Vorn::VornProjectionData data;
    } plain;
    EXPECT_EQ(-1, plain.GetSceneRequest());
    EXPECT_EQ(15u, Vorn::VornInternal::PassFlags(plain.GetSceneRequest()));
}

// The switch happens only when the 32-bit depth buffer is asked for, field mode is off and flag 4
// is set. It then turns field mode on and clears flag 4: 0x17 becomes 0x13. The other cases each
// break one of the three conditions and must leave both arguments as they were.
TEST(EngineObject, DepthBuffer32NeedsFieldRendering) {
    const struct {
        unsigned char z32, field;
        unsigned flags;
        bool switched;
    } cases[] = {{1, 0, 0x17, true}, {1, 0, 0x13, false}, {1, 1, 0x17, false}, {0, 0, 0x17, false}};
    for (const auto& c : cases) {
        Vorn::PlatformInitBlock p;
        p.zBuffer32 = c.z32;
        p.fieldMode = c.field;
        unsigned flags = c.flags;
        // gtest allows one stdout capture at a time, so each round has to fetch its output before
        // the next begins.
        testing::internal::CaptureStdout();
        EXPECT_EQ(c.switched, Vorn::SettleDepthBuffer(p, flags));
        const std::string out = testing::internal::GetCapturedStdout();
        // The warning must be the very start of the output. When nothing is printed, find answers
        // npos, which is not 0 and so matches a case that does not switch.
        EXPECT_EQ(c.switched, out.find("WARNING - Accumulation buffer and 32Bit Z Buffer") == 0) << out;
        EXPECT_EQ(c.switched ? 1 : c.field, p.fieldMode);
        EXPECT_EQ(c.switched ? (c.flags & ~4u) : c.flags, flags);
    }
}

TEST(EngineObject, StartUpResetAndFinaliseReportInOrder) {
    std::string text;
    {
        ConsoleCapture console(true);
        Vorn::InitialiseVorn(Vorn::VornInitBlock());
        Vorn::FinaliseVorn();
        // The text is copied out because the capture dies at the closing brace, which also puts
        // the trace setting back before the quiet capture below is made.
        text = console.text;
    }
    const char* order[] = {"Vorn begins initialisation", "Resource pool emptied", "QIB reset", "PEM reset",
                           "GammaManager reset", "Triangle renderer reset", "Light manager reset",
                           "Vorn completes initialisation", "Vorn begins finalisation",
                           "Vorn completes finalisation"};
    std::size_t at = 0;
    for (const char* line : order) {
        // Each search starts where the previous line was found, so the messages must come in this
        // order, though others may stand between them.
        const std::size_t found = text.find(std::string("VornStatus:") + line + "\n", at);
        // This has to be an ASSERT: going on would use npos as the start of the next search.
        ASSERT_NE(std::string::npos, found) << line << " in\n" << text;
        at = found;
    }
    EXPECT_EQ(nullptr, Vorn::theVornInternal.GetWorldManager());
    // Without the render trace only the finalisation is reported.
    ConsoleCapture quiet(false);
    Vorn::InitialiseVorn(Vorn::VornInitBlock());
    Vorn::FinaliseVorn();
    EXPECT_EQ(std::string::npos, quiet.text.find("VornStatus:Vorn begins initialisation"));
    EXPECT_EQ(std::string::npos, quiet.text.find("VornStatus:QIB reset"));
    EXPECT_NE(std::string::npos,
              quiet.text.find("VornStatus:Vorn begins finalisation\nVornStatus:Vorn completes finalisation\n"));
}

// Material numbers stand for shaders of the resource pool: a reset empties
// the pool, so the numbers are forgotten with it (they answered freed
// shaders before).
TEST(EngineObject, ResetForgetsTheTriangleMaterials) {
    Vorn::InitialiseVorn(Vorn::VornInitBlock());
    Vorn::ITriangleRenderer* triangles = Vorn::theVornInternal.GetTriangleRenderer();
    ASSERT_NE(nullptr, triangles);
    RsrcManager::ResourcePool* pool = RsrcManager::ResourceMgr::GetSingleton()->GetDefaultResourcePool();
    std::string key;
    // The pool is keyed by the normalised name, so the shader has to be stored under that key for
    // the handle made from the plain name to find it.
    ASSERT_TRUE(RsrcManager::ResourcePool::NormaliseName("flat.shader", key));
    auto* shader = new Vorn::ShaderResource("flat.shader", "");
    pool->resources[key] = shader;
    const int number = triangles->FindMaterial(RsrcManager::ResourceHandle("flat.shader", pool));
    ASSERT_GE(number, 0);
    EXPECT_EQ(shader, triangles->GetMaterial(number));
    // The reset may free the shader, so from here on the shader pointer must not be followed; only
    // the number is asked about again.
    Vorn::theVornInternal.Reset();
    EXPECT_EQ(nullptr, triangles->GetMaterial(number));
    if (pool->resources.count(key)) { // not emptied: ours to free
        delete pool->resources[key];
        pool->resources.erase(key);
    }
    Vorn::FinaliseVorn();
}

using EngineFrame = FrameGlobals;

TEST_F(EngineFrame, RenderSetsTransformsViewportAndMotionBlur) {
    Vorn::VornInternal engine;
    Vorn::PlatformInitBlock field;
    field.fieldMode = 1;
    engine.Initialise(Vorn::VornInitBlock(), field);
    engine.GetPostEffectManager()->SetMotionBlurAmount(0.5f);
    Vorn::Viewport left(nullptr, 0, 0, 480, 320, 4.0f / 3.0f);
    Camera all(-1, &left);
    // The camera gets z 3 and the view z 5, so the checks below can tell which matrix ended up
    // where.
    all.camera.row[3] = Vec4f{1, 2, 3, 1};
    all.view.row[3] = Vec4f{0, 0, 5, 1};
    // A marker of 128 in all quarters shows afterwards which ones the render wrote.
    std::memset(gFullScreenFx.blur, 0x80, sizeof gFullScreenFx.blur);
    engine.Begin(0.0f);
    engine.Render(&all);
    // Only the vertical coordinates are halved in field rendering.
    EXPECT_EQ(320.0f, Vorn::width);
    // The height is kept negative, and 480 is halved to 240 by field mode.
    EXPECT_EQ(-240.0f, Vorn::height);
    // Quarters 1 and 4 blur by (1 - 0.5 x 0.8) x 128.
    EXPECT_EQ(76, gFullScreenFx.blur[0]);
    EXPECT_EQ(0x80, gFullScreenFx.blur[1]);
    // The left half has quarter bits 1 and 4, which are entries 0 and 2 of the array. The result
    // 76.8 is cut to 76, and the right-hand entries keep the marker.
    EXPECT_EQ(76, gFullScreenFx.blur[2]);
    EXPECT_EQ(0x80, gFullScreenFx.blur[3]);
    Vorn::ITransformManager* t = engine.GetTransformManager();
    EXPECT_EQ(3.0f, t->GetCameraMatrix().row[3].z);
    // World and projection are both the identity here, so the total is the view matrix alone.
    EXPECT_EQ(5.0f, t->GetTotalMatrix().row[3].z);
    EXPECT_TRUE(Same(t->GetWorldMatrix(), Matrix::_identity));
    // The gamma table is rebuilt by the next view or frame end after a change.
    auto* gamma = static_cast<Vorn::GammaManagerPlatform*>(engine.GetGammaManager());
    EXPECT_FALSE(gamma->IsOutOfDate()); // applied once at start-up
    // The setter only marks the table as out of date; the Render that follows rebuilds it.
    gamma->SetNegative(1.0f);
    engine.Render(&all);
    EXPECT_FALSE(gamma->IsOutOfDate());
    EXPECT_EQ(0xFFu, gamma->Table()[0] & 0xFFu); // inverted: entry 0 white
    gamma->SetNegative(0.0f);
    // No view is rendered after this change, so the rebuild seen below can only come from the end
    // of the frame.
    engine.End();
    EXPECT_FALSE(gamma->IsOutOfDate());
    EXPECT_EQ(0u, gamma->Table()[0] & 0xFFu);
    engine.Begin(0.0f);
    // A menu camera (0x10) leaves the motion blur alone.
    engine.GetPostEffectManager()->SetMotionBlurAmount(1.0f);
    Camera menu(0x10, &left);
    engine.Render(&menu);
    // An amount of 1 would have given (1 - 0.8) x 128, cut to 25, so a value still at 76 shows
    // that this camera wrote nothing.
    EXPECT_EQ(76, gFullScreenFx.blur[0]);
    // The input manager, triangle renderer, scene properties, instance
    // manager and persistent pool outlive a finalise (the program's engine
    // keeps them for the next start-up); this engine is the test's own, so
    // the test frees them.
    Vorn::InstanceManager* instances = engine.GetInstanceManager();
    auto* input = static_cast<InSys::Manager*>(engine.GetInputManager());
    auto* triangles = static_cast<Vorn::TriangleRenderer*>(engine.GetTriangleRenderer());
    auto* scene = static_cast<Vorn::SceneProperties*>(engine.GetSceneProperties());
    engine.End();
    engine.Finalise();
    delete input;
    delete triangles;
    delete scene;
    delete instances;
    delete engine.GetPersistantResourcePool();
}

TEST(EngineObject, PerspectiveToTheBackEndsDrawingSpace) {
    // This test has no fixture to put the globals back, so it saves them by hand.
    const float w = Vorn::width, h = Vorn::height;
    // The edges go in as top, bottom, left, right, unlike the Viewport constructor's top, left,
    // bottom, right.
    Vorn::QIBSetViewport(0.0f, 480.0f, 0.0f, 640.0f);
    EXPECT_EQ(640.0f, Vorn::width);
    EXPECT_EQ(-480.0f, Vorn::height);
    Matrix m = Matrix::_identity;
    m.row[0].x = 2.0f;
    m.row[1].y = 3.0f;
    m.row[2] = Vec4f{0.5f, 0.25f, 0.5f, 1.0f};
    m.row[3] = Vec4f{7.0f, 8.0f, 2.0f, 0.0f};
    TransformPerspectiveMatrix(m);
    // x is scaled by half the width: 2 x 320 = 640. y is scaled by half the negative height: 3 x
    // -240 = -720.
    EXPECT_EQ(640.0f, m.row[0].x);
    EXPECT_EQ(-720.0f, m.row[1].y);
    // Row 2 is scaled the same way and then moved by 2048: 0.5 x 320 + 2048 = 2208 and 0.25 x -240
    // + 2048 = 1988.
    EXPECT_EQ(2208.0f, m.row[2].x);
    EXPECT_EQ(1988.0f, m.row[2].y);
    EXPECT_EQ(32767.5f, m.row[2].z);
    // Depth runs backwards: 2 x -65535 = -131070, and the 32767.5 above fits 65535 - 0.5 x 65535.
    EXPECT_EQ(-131070.0f, m.row[3].z);
    EXPECT_EQ(1.0f, m.row[2].w); // the rest unchanged
    EXPECT_EQ(7.0f, m.row[3].x);
    EXPECT_EQ(0.0f, m.row[0].y);
    // A failed EXPECT does not leave the test, so these lines are reached even then.
    Vorn::width = w;
    Vorn::height = h;
}

// ---- transforms, viewports, bounds -----------------------------------------------------

TEST(Transforms, TotalIsWorldViewProjectionComputedOnDemand) {
    Vorn::TransformManager t;
    // Every matrix starts as the identity: a total before any set is too.
    EXPECT_TRUE(Same(t.GetTotalMatrix(), Matrix::_identity));
    // The first total was answered without a product, so the counter starts from 0 for the checks
    // below.
    EXPECT_EQ(0u, t.Multiplies());
    Matrix world = Matrix::_identity, view = Matrix::_identity, proj = Matrix::_identity;
    world.row[3] = Vec4f{1, 0, 0, 1};
    view.row[0] = Vec4f{0, 1, 0, 0}; // x becomes y
    proj.row[1].y = 2.0f;
    t.SetWorldMatrix(world);
    t.SetViewMatrix(view);
    t.SetProjectionMatrix(proj);
    const Matrix total = t.GetTotalMatrix();
    EXPECT_TRUE(Same(total, world * view * proj));
    // This also fixes the order of the product: with the projection applied before the view, y
    // would be doubled while still 0 and the result would be 1.
    EXPECT_EQ(2.0f, total.row[3].y); // the world's x moved to y, then doubled
    t.GetTotalMatrix();
    EXPECT_EQ(1u, t.Multiplies()); // two gets, one product
    // Setting any of the matrices, even this one, marks the total as stale, so the next get
    // multiplies again and reaches the same result.
    t.SetCameraMatrix(world); // takes no part, but forces the update
    EXPECT_TRUE(Same(t.GetTotalMatrix(), total));
    EXPECT_EQ(2u, t.Multiplies());
}

TEST(Viewports, SubViewportsAndRatios) {
    Vorn::Viewport screen(nullptr, 0, 0, 480, 640, 4.0f / 3.0f);
    EXPECT_FLOAT_EQ(4.0f / 3.0f, screen.GetPhysicalAspectRatio());
    // Sub-viewports are centred in the parent. Fractions of 0.8 leave a tenth on each side: 48 of
    // 480 and 64 of 640. A ratio of 16/9 keeps the width and takes 640 x 9/16 = 360 lines, so it
    // starts at (480 - 360) / 2 = 60; a ratio of 1 keeps the height and starts at (640 - 480) / 2
    // = 80. The form with four values takes the edges as given.
    const struct {
        // The caller owns a created sub-viewport, which keeps a pointer to its parent; screen is
        // declared first and so outlives them all.
        std::unique_ptr<Vorn::IViewport> v;
        float top, left, bottom, right, ratio;
    } cases[] = {
        {std::unique_ptr<Vorn::IViewport>(screen.CreateSubViewport(0.8f, 0.8f)), 48, 64, 432, 576, 4.0f / 3.0f},
        {std::unique_ptr<Vorn::IViewport>(screen.CreateSubViewport(16.0f / 9.0f)), 60, 0, 420, 640, 16.0f / 9.0f},
        {std::unique_ptr<Vorn::IViewport>(screen.CreateSubViewport(1.0f)), 0, 80, 480, 560, 1.0f},
        {std::unique_ptr<Vorn::IViewport>(screen.CreateSubViewport(0.0f, 0.0f, 240.0f, 640.0f)), 0, 0, 240, 640,
         8.0f / 3.0f},
        // Fractions and ratios that are not finite and positive: a copy.
        {std::unique_ptr<Vorn::IViewport>(screen.CreateSubViewport(std::nanf(""), 0.5f)), 0, 0, 480, 640, 4.0f / 3.0f},
        {std::unique_ptr<Vorn::IViewport>(screen.CreateSubViewport(0.5f, -1.0f)), 0, 0, 480, 640, 4.0f / 3.0f},
        {std::unique_ptr<Vorn::IViewport>(screen.CreateSubViewport(std::numeric_limits<float>::infinity())), 0, 0,
         480, 640, 4.0f / 3.0f},
        {std::unique_ptr<Vorn::IViewport>(screen.CreateSubViewport(0.0f)), 0, 0, 480, 640, 4.0f / 3.0f},
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(c.top, c.v->GetTop());
        EXPECT_FLOAT_EQ(c.left, c.v->GetLeft());
        EXPECT_FLOAT_EQ(c.bottom, c.v->GetBottom());
        EXPECT_FLOAT_EQ(c.right, c.v->GetRight());
        EXPECT_FLOAT_EQ(c.ratio, c.v->GetPhysicalAspectRatio());
        // The copies made for unusable arguments are children of the screen as well, not siblings
        // of it.
        EXPECT_EQ(&screen, c.v->GetParent());
    }
    // Moving the edges keeps the unit's shape: the ratio follows width / height.
    std::unique_ptr<Vorn::IViewport> half(screen.CreateSubViewport(0.0f, 0.0f, 240.0f, 640.0f));
    half->SetRight(320.0f);
    EXPECT_FLOAT_EQ(4.0f / 3.0f, half->GetPhysicalAspectRatio());
    // No width or no height: ratio 0, and sub-viewports of it divide by nothing.
    half->SetBottom(0.0f);
    EXPECT_EQ(0.0f, half->GetPhysicalAspectRatio());
    // The ratio passed in does not survive a height of 0.
    Vorn::Viewport flat(nullptr, 0, 0, 0, 640, 4.0f / 3.0f);
    EXPECT_EQ(0.0f, flat.GetPhysicalAspectRatio());
    std::unique_ptr<Vorn::IViewport> fromFlat(flat.CreateSubViewport(2.0f));
    EXPECT_FALSE(std::isnan(fromFlat->GetTop()));
    EXPECT_FALSE(std::isnan(fromFlat->GetLeft()));
}

TEST(Bounds, TransformedBoxEnclosesTheTurnedBox) {
    const MathLib::BBox3 box(Vec3f{-1, -1, -1}, Vec3f{1, 1, 1});
    const float c = std::cos(0.785398163f), s = std::sin(0.785398163f);
    Matrix turn = Matrix::_identity;
    turn.row[0] = Vec4f{c, 0, -s, 0};
    turn.row[2] = Vec4f{s, 0, c, 0};
    turn.row[3] = Vec4f{10, 0, 0, 1};
    // The box is turned 45 degrees about y and moved by 10 in x. Extents are half sizes: along x
    // and z each becomes cos 45 + sin 45 = 1.41421, while y stays 1. The result lies along the
    // axes again, so it is larger than the turned box.
    const MathLib::BBox3 r = Vorn::RendSupt::TransformBounds(box, turn);
    EXPECT_NEAR(1.41421f, r.extents.x, 1e-5f);
    EXPECT_NEAR(1.0f, r.extents.y, 1e-6f);
    EXPECT_NEAR(1.41421f, r.extents.z, 1e-5f);
    EXPECT_NEAR(10.0f, r.centre.x, 1e-6f);
    EXPECT_NEAR(10.0f - 1.41421f, r.min.x, 1e-5f);
    EXPECT_NEAR(1.41421f, r.max.z, 1e-5f);
}

// ---- dependencies and status messages -------------------------------------------------

struct Handler : Vorn::IDependencyHandler {
    Handler(std::vector<std::string>* log, std::string name, bool takes) : log(log), name(std::move(name)), takes(takes) {}
    bool HandleDependency(const char*, const char*, int) override {
        // The name is logged before answering, so the log shows each handler that was asked,
        // including those that refuse.
        log->push_back(name);
        return takes;
    }
    std::vector<std::string>* log;
    std::string name;
    bool takes;
};

TEST(Dependencies, AskedInTheOrderAddedUntilOneTakes) {
    std::vector<std::string> log;
    // An array fixes the addresses: "high" lies after "low" in memory, so an order by address
    // would differ from the order of adding.
    Handler pair[2] = {{&log, "low", true}, {&log, "high", false}};
    Vorn::DependencyManager m;
    EXPECT_FALSE(m.HandleDependency("x.snd", ".snd", 4)); // none
    // Added higher address first: asked first, whatever the addresses.
    m.AddDependencyHandler(&pair[1]);
    m.AddDependencyHandler(&pair[0]);
    m.AddDependencyHandler(&pair[1]);
    EXPECT_TRUE(m.HandleDependency("x.snd", ".snd", 4));
    EXPECT_EQ((std::vector<std::string>{"high", "low"}), log);
    // The first taker stops the search.
    log.clear();
    m.RemoveDependencyHandler(&pair[1]);
    // Removing and adding again moves "high" behind "low", which takes the request, so "high" is
    // no longer asked.
    m.AddDependencyHandler(&pair[1]);
    EXPECT_TRUE(m.HandleDependency("x.snd", ".snd", 4));
    EXPECT_EQ((std::vector<std::string>{"low"}), log);
    // Added twice, removed once: gone. Removing a stranger changes nothing.
    Handler stranger(&log, "stranger", true);
    m.RemoveDependencyHandler(&pair[0]);
    m.RemoveDependencyHandler(&stranger);
    log.clear();
    EXPECT_FALSE(m.HandleDependency("x.snd", ".snd", 4));
    // One entry shows that the repeated add at the start left no second copy behind; a copy would
    // have logged "high" twice here.
    EXPECT_EQ((std::vector<std::string>{"high"}), log);
    m.ClearDependencyHandlers();
    log.clear();
    EXPECT_FALSE(m.HandleDependency("x.snd", ".snd", 4));
    EXPECT_TRUE(log.empty());
    Vorn::ProfileHandle scope("pvs", false, true); // measures nothing
}

TEST(Dependencies, StatusMessageIsOneLine) {
    // The trace is not switched on, yet the message is expected: sending one directly does not
    // depend on it.
    ConsoleCapture console(false);
    Vorn::SendStatusMessage("Light manager reset");
    EXPECT_EQ("VornStatus:Light manager reset\n", console.text);
}

// ---- world manager and debug drawing -------------------------------------------------

// A small line renderer in place of the display's for one test.
struct Lines : ::testing::Test {
    DbgLineRender* saved = nullptr;
    // The capacity is in bytes: 16 lines of 64 bytes, each line being two points of position, w
    // and four colour values as floats.
    DbgLineRender lines{64 * 16};
    void SetUp() override {
        saved = Display.mLineRender;
        Display.mLineRender = &lines;
    }
    // The display must stop pointing at this renderer before the fixture, which holds it, is
    // destroyed.
    void TearDown() override { Display.mLineRender = saved; }
    std::vector<float> Line(int i) const {
        std::vector<float> f(16);
        std::memcpy(f.data(), &lines.mLines[i], 64);
        return f;
    }
};

TEST_F(Lines, BoxesAreTwelveEdgesAndAFullRendererDropsLines) {
    Vorn::WorldManager world;
    EXPECT_TRUE(world.IsWorldRenderingEnabled());
    world.EnableWorldRendering(false);
    EXPECT_FALSE(world.IsWorldRenderingEnabled());
    const MathLib::BBox3 unit(Vec3f{0, 0, 0}, Vec3f{1, 1, 1});
    world.DebugDrawBounds(unit, Matrix::_identity, Vorn::Colour(1.0f, 0.5f, 0.0f, 1.0f));
    ASSERT_EQ(12, lines.Count());
    // Edges of a box carry w 0, unlike those of DebugLine below. The colour is scaled by 255 and
    // cut, so 0.5 gives 127.
    EXPECT_EQ((std::vector<float>{0, 0, 0, 0, 255, 127, 0, 255, 1, 0, 0, 0, 255, 127, 0, 255}), Line(0));
    // Edges in their order, as corner pairs: bit 0 x, bit 1 y, bit 2 z.
    const int edges[12][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7},
                              {7, 6}, {6, 4}, {0, 4}, {1, 5}, {3, 7}, {2, 6}};
    for (int e = 0; e < 12; ++e) {
        const std::vector<float> l = Line(e);
        const Vec3f a = Vorn::GetBoundCorner(edges[e][0], unit), b = Vorn::GetBoundCorner(edges[e][1], unit);
        EXPECT_EQ((std::vector<float>{a.x, a.y, a.z, b.x, b.y, b.z}),
                  (std::vector<float>{l[0], l[1], l[2], l[8], l[9], l[10]}))
            << e;
    }
    // A line: points with w 1, colour x 255.
    world.DebugLine(Vec3f{1, 2, 3}, Vec3f{4, 5, 6}, Vorn::Colour(0.0f, 1.0f, 0.0f, 1.0f));
    ASSERT_EQ(13, lines.Count());
    EXPECT_EQ((std::vector<float>{1, 2, 3, 1, 0, 255, 0, 255, 4, 5, 6, 1, 0, 255, 0, 255}), Line(12));
    // Full: nothing more is added.
    for (int i = 0; i < 5; ++i) world.DebugLine(Vec3f{}, Vec3f{}, Vorn::Colour());
    EXPECT_EQ(16, lines.Count());
    // A copy of the last line, to show that later calls neither overwrite it nor wrap round.
    const std::vector<float> last = Line(15);
    world.DebugLine(Vec3f{9, 9, 9}, Vec3f{9, 9, 9}, Vorn::Colour());
    world.DebugDrawBounds(unit, Matrix::_identity, Vorn::Colour());
    EXPECT_EQ(16, lines.Count());
    EXPECT_EQ(last, Line(15));
}

TEST(WorldManager, TextIsQueuedInFieldLinesRedGreenBlueAlpha) {
    Vorn::WorldManager world;
    // Ending a frame takes away whatever earlier tests queued, so the count of 2 below holds.
    Vorn::QIBEnd(); // an empty queue
    world.DebugText("Hello", 100.0f, 200.0f, Vorn::Colour(1.0f, 0.0f, 0.2f, 0.5f));
    world.DebugText("Second", 10.0f, 11.0f, Vorn::Colour());
    ASSERT_EQ(2u, Vorn::QIBQueuedDebugTexts().size());
    // This reference points into the queue and is used only before the next QIBEnd empties it.
    const Vorn::DebugTextEntry& e = Vorn::QIBQueuedDebugTexts()[0];
    EXPECT_EQ("Hello", e.text);
    EXPECT_EQ(100, e.x);
    // The y position is halved into field lines: 200 becomes 100, and the 11 of the second text is
    // cut to 5. x stays as given.
    EXPECT_EQ(100, e.y);
    EXPECT_EQ(1.2f, e.scale);
    EXPECT_EQ((std::vector<int>{255, 0, 51, 127}), (std::vector<int>(e.c, e.c + 4)));
    EXPECT_EQ(5, Vorn::QIBQueuedDebugTexts()[1].y);
    Vorn::QIBEnd();
    EXPECT_TRUE(Vorn::QIBQueuedDebugTexts().empty());
    // The end of the frame moves the queue into the last frame's list, where the texts stay until
    // the following end.
    ASSERT_EQ(2u, Vorn::QIBLastDebugTexts().size());
    EXPECT_EQ("Second", Vorn::QIBLastDebugTexts()[1].text);
    Vorn::QIBEnd();
    EXPECT_TRUE(Vorn::QIBLastDebugTexts().empty()); // gone the next frame
}

// ---- bridge pieces --------------------------------------------------------------------

struct Member : Vorn::IQIBRenderable {
    Member(std::vector<int>* log, int id) : log(log), id(id) {}
    // One number holds both facts: 304 is member 3 rendered with flags 4.
    void Render(unsigned int flags) override { log->push_back(id * 100 + int(flags)); }
    std::vector<int>* log;
    int id;
};

TEST(RenderableSets, KeepTheOrderOfAddingWithoutDuplicates) {
    std::vector<int> log;
    Member m[3] = {{&log, 1}, {&log, 2}, {&log, 3}};
    Vorn::RenderableSet set;
    set.Add(&m[2]);
    set.Add(&m[0]);
    // Adding a member again leaves it in its first place, and the null below is ignored, so the
    // render order is 3, 1, 2.
    set.Add(&m[2]);
    set.Add(&m[1]);
    set.Add(nullptr);
    set.Render(4);
    EXPECT_EQ((std::vector<int>{304, 104, 204}), log);
    set.Remove(&m[0]);
    // A second removal finds nothing and leaves the rest in order.
    set.Remove(&m[0]);
    log.clear();
    set.Render(1);
    EXPECT_EQ((std::vector<int>{301, 201}), log);
    EXPECT_EQ(&Vorn::gPostWorldRenderableSet, Vorn::QIBGetPostWorldRenderableSet());
    EXPECT_EQ(&Vorn::gPreWorldRenderableSet, Vorn::QIBGetPreWorldRenderableSet());
}

// The game data of one test in place of the running one.
struct OwnGameData : ::testing::Test {
    gamedata* saved = GameData;
    gamedata data;
    void SetUp() override { GameData = &data; }
    // The global must leave the local data before the fixture and its member are destroyed.
    void TearDown() override { GameData = saved; }
};

using PortalInfo = OwnGameData;

TEST_F(PortalInfo, ANegativeCountOrNoArrayMeansNoSwitches) {
    bool open[3] = {true, false, true};
    // The flags are stored as the caller's own pointer, not copied, so the array has to live as
    // long as the game data uses it. A count of 0 or less, or a null array, stores 0 and null
    // together, so the two fields always agree.
    const struct {
        int count;
        bool* flags;
        int storedCount;
        bool* storedFlags;
    } cases[] = {{3, open, 3, open}, {-2, open, 0, nullptr}, {2, nullptr, 0, nullptr}, {0, open, 0, nullptr}};
    for (const auto& c : cases) {
        Vorn::QIBSetPortalInfo(c.count, c.flags);
        EXPECT_EQ(c.storedCount, GameData->mPortalCount) << c.count;
        EXPECT_EQ(c.storedFlags, GameData->mPortalFlags) << c.count;
    }
}

TEST_F(PortalInfo, AmbientOfTheFirstLoadedMap) {
    EXPECT_EQ(nullptr, Vorn::QIBGetAmbientColour()); // no map loaded
    Vorn::QIBResetMap();
    // After a map reset the last light colour, entry 255, is full white.
    EXPECT_TRUE(Vorn::qibLightColours[255] == (Vec4f{1, 1, 1, 1}));
}

} // namespace
