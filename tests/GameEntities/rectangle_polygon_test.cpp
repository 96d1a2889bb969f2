// The floor rectangle of chalk outlines and blood pools: two world triangles
// a frame through the renderer's triangle pool, textured with the package
// texture its shader names.
#include <gtest/gtest.h>

#include <memory>

#include "GameEntities/HEADERS/RectanglePolygon.h"
#include "Vorn/PS2/QIBPackages.h"
#include "Vorn/PS2/QIBTriangles.h"
#include "Vorn/VornInternal.h"
#include "backend/qibobjects.h"
#include "tests/Vorn/PackageModels.h"
#include "tests/Vorn/TestEngines.h"

namespace {

using MathLib::Vec3f;
using MathLib::Vec4f;

// An engine whose only service is a triangle renderer.
struct TriangleEngine : testengine::BareEngine {
    Vorn::ITriangleRenderer* GetTriangleRenderer() override { return &triangles; }
    Vorn::TriangleRenderer triangles{16};
};

class RectanglePolygonDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        BRONDELS_SKIP_WITHOUT_DEMO_DISC();
        ASSERT_TRUE(packagetest::StartDemoBackEnd());
        started = true;
        saved = theVorn;
        theVorn = &engine;
    }
    void TearDown() override {
        if (!started) return; // skipped before the set-up
        theVorn = saved;
        Vorn::QIBTriRendSetInfo(savedPool);
        testing::internal::CaptureStdout();
        packagetest::UnloadDemoPackage();
        testing::internal::GetCapturedStdout();
    }
    bool started = false;
    Vorn::IVorn* saved = nullptr;
    Vorn::QIBTriInfo* savedPool = Vorn::QIBTriRendGetInfo();
    TriangleEngine engine;
};

void ExpectNear(Vec3f want, Vec3f got, const char* what) {
    EXPECT_NEAR(want.x, got.x, 1e-4f) << what;
    EXPECT_NEAR(want.y, got.y, 1e-4f) << what;
    EXPECT_NEAR(want.z, got.z, 1e-4f) << what;
}

TEST_F(RectanglePolygonDrawing, TwoTrianglesOverTheShadersPackageTexture) {
    const Vorn::QIBTriInfo& pool = engine.triangles.info;
    std::unique_ptr<RectanglePolygon> polygon(new RectanglePolygon);
    polygon->matrix = MathLib::Matrix::_identity;
    polygon->matrix.row[3] = Vec4f{10, 2, 20, 1};
    polygon->scale = {1, 1, 1};

    // Before a shader is given nothing is drawn.
    polygon->Render();
    EXPECT_EQ(0, pool.worldCount);

    struct Case {
        const char* what;
        const char* shader;
        Vec3f scale;
        Vec3f a, b, c, d; // the corners P + X + Z, P - X + Z, P + X - Z, P - X - Z
    } cases[] = {
        {"unit square", "fx\\Blood-Splats\\Blood_expand.shader", {1, 1, 1},
         {11, 2, 21}, {9, 2, 21}, {11, 2, 19}, {9, 2, 19}},
        {"chalk outline 80 x 140", "fx\\Chalk-marks\\Chalk-mark03.shader", {80, 1, 140},
         {90, 2, 160}, {-70, 2, 160}, {90, 2, -120}, {-70, 2, -120}},
        // A scale of 0 draws a degenerate rectangle; the calls are still made.
        {"flat in x", "FX/blood-splats/BLOOD_EXPAND.SHADER", {0, 1, 5},
         {10, 2, 25}, {10, 2, 25}, {10, 2, 15}, {10, 2, 15}},
    };
    for (const Case& c : cases) {
        engine.triangles.Reset();
        ASSERT_TRUE(polygon->ENTITYLoadModel(c.shader, nullptr));
        polygon->scale = c.scale;
        polygon->Render();
        ASSERT_EQ(2, pool.worldCount) << c.what;
        const unsigned texture = Vorn::QIBFindTextureHandle(c.shader, 0xF00);
        EXPECT_GE(texture, kQibFirstHandle) << c.what;
        EXPECT_EQ(texture, pool.triangles[0].material) << c.what;
        EXPECT_EQ(pool.triangles[0].material, pool.triangles[1].material) << c.what;
        // A-B-D and A-D-C, with u and v across the rectangle.
        const Vorn::Triangle& t0 = pool.triangles[0];
        const Vorn::Triangle& t1 = pool.triangles[1];
        ExpectNear(c.a, t0.v[0].position, c.what);
        ExpectNear(c.b, t0.v[1].position, c.what);
        ExpectNear(c.d, t0.v[2].position, c.what);
        ExpectNear(c.a, t1.v[0].position, c.what);
        ExpectNear(c.d, t1.v[1].position, c.what);
        ExpectNear(c.c, t1.v[2].position, c.what);
        EXPECT_EQ(1.0f, t0.v[1].u);
        EXPECT_EQ(0.0f, t0.v[1].v);
        EXPECT_EQ(1.0f, t0.v[2].u);
        EXPECT_EQ(1.0f, t0.v[2].v);
        EXPECT_EQ(0.0f, t1.v[2].u);
        EXPECT_EQ(1.0f, t1.v[2].v);
        EXPECT_EQ(255, t0.v[0].colour.Alpha());
        EXPECT_EQ(255, t0.v[0].colour.Red());
    }
    // A name no package holds gives the renderer's no-material value, which
    // it draws nothing with.
    engine.triangles.Reset();
    ASSERT_TRUE(polygon->ENTITYLoadModel("fx\\nosuch.shader", nullptr));
    polygon->Render();
    EXPECT_EQ(0, pool.worldCount);
}

} // namespace
