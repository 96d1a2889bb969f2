// Particle renderers over the engine's primitive renderers (pulled by hand
// here, without drawing): defaults and state batching of the point sprites,
// the texture lookup's temporary renderer, the billboard's frame rules and
// the stretchy quads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "Vorn/PrimitiveRenderer.h"
#include "Vorn/Transform.h"
#include "Vorn/VornInternal.h"
#include "effects/Attributes.h"
#include "effects/ParticleRenderers.h"
#include "tests/Vorn/TestEngines.h"
#include "tests/effects/EffectsTestKit.h"

namespace {

using fxkit::ExpectNear;
using MathLib::Matrix;
using MathLib::Vec3f;
using MathLib::Vec4f;

// An engine that makes real primitive renderers (counting them) and has a
// transform manager for the camera.
struct ParticleEngine : testengine::BareEngine {
    struct Sprites : Vorn::PointSpriteRenderer {
        Sprites(int n, int* alive) : Vorn::PointSpriteRenderer(n, 0), alive(alive) { ++*alive; }
        ~Sprites() override { --*alive; }
        int* alive;
    };
    struct Quads : Vorn::QuadListRenderer {
        Quads(int n, int* alive) : Vorn::QuadListRenderer(n, 0), alive(alive) { ++*alive; }
        ~Quads() override { --*alive; }
        int* alive;
    };
    Vorn::IPrimitiveRenderer* GetPointSpriteRenderer(int n, int) override {
        ++made;
        return new Sprites(n, &alive);
    }
    Vorn::IPrimitiveRenderer* GetQuadListRenderer(int n, int) override {
        ++made;
        return new Quads(n, &alive);
    }
    Vorn::ITransformManager* GetTransformManager() override { return &transforms; }
    Vorn::TransformManager transforms;
    int made = 0, alive = 0;
};

// Puts the engine behind Vorn::theVornEngine for the test.
struct Renderers : ::testing::Test {
    void SetUp() override {
        saved = Vorn::theVornEngine;
        Vorn::theVornEngine = &engine;
    }
    void TearDown() override {
        Vorn::theVornEngine = saved;
        EXPECT_EQ(0, engine.alive);
    }
    ParticleEngine engine;
    Vorn::IVorn* saved = nullptr;
};

// An attribute whose texture (13) or size (12) differs per particle: the
// value is id / `per` (texture) or 2 + id (size).
struct PerParticle : Effects::AttributeBase {
    explicit PerParticle(int per) : per(per) {}
    const Effects::ChannelListDefinition* GetOutputChannels() override { return &list; }
    void OutputChannel(int channel, int index, void* out) override {
        if (channel == Effects::TEXTURE) {
            const int t = index / per;
            std::memcpy(out, &t, 4);
        }
        if (channel == Effects::SIZE) {
            const float s = 2.0f + float(index);
            std::memcpy(out, &s, 4);
        }
    }
    static constexpr Effects::ChannelDefinition channels[2] = {{Effects::TEXTURE, Effects::CHANNEL_TEXTURE},
                                                               {Effects::SIZE, Effects::CHANNEL_FLOAT}};
    Effects::ChannelListDefinition list{channels, 2};
    int per;
};

// A system of `count` particles, all started from one record, drawn by
// `renderer`.
struct Particles {
    Particles(Effects::ParticleRendererBase* renderer, std::initializer_list<Effects::IParticleAttribute*> attributes,
              int count, Vec3f p = {0, 0, 0}, Vec3f v = {0, 0, 0})
        : system(&Effects::default_allocator_object), renderer(renderer) {
        const float r[6] = {p.x, p.y, p.z, v.x, v.y, v.z};
        std::memcpy(record, r, sizeof r);
        auto* e = new fxkit::ScriptEmitter;
        e->record = record;
        e->births.assign(std::size_t(count), 0.0f);
        system.SetEmitter(e);
        system.SetRenderer(renderer);
        for (auto* a : attributes) system.AddAttribute(a);
        system.SetMaximumParticles(16);
        ok = system.Initialise() && system.Start(0.0f) && (system.Update(0.0f), true);
    }
    Effects::ParticleSystem system;
    Effects::ParticleRendererBase* renderer;
    float record[6];
    bool ok = false;
};

TEST_F(Renderers, PointSpritesTakeDefaultsAndBatchAtStateChanges) {
    auto* renderer = new Effects::VornPointSpriteParticleRenderer;
    Particles p(renderer, {new Effects::ProjectileAttribute(Vec3f{0, 0, 0})}, 3, {1, 2, 3});
    ASSERT_TRUE(p.ok);
    auto* sprites = static_cast<Vorn::PointSpriteRenderer*>(renderer->primitiveRenderer);
    sprites->texture = 9;
    sprites->blending = 9;
    ASSERT_TRUE(renderer->BeginGeometry(sprites, nullptr));
    EXPECT_EQ(-1, sprites->texture); // the primitive renderer's defaults
    EXPECT_EQ(0, sprites->blending);
    EXPECT_EQ(0, renderer->GetGeometry(0, 0));
    EXPECT_EQ(3, renderer->GetGeometry(10, 0));
    EXPECT_TRUE(renderer->IsGeometryFinished());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ((Vec4f{1, 2, 3, 1.0f}), sprites->positions[i]) << i; // default size 1
    }
    renderer->EndGeometry();

    // A texture per particle: a batch per change; one for all: set once.
    auto* split = new Effects::VornPointSpriteParticleRenderer;
    Particles q(split, {new Effects::ProjectileAttribute(Vec3f{0, 0, 0}), new PerParticle(2),
                        new Effects::ConstantBlendAttribute(Vorn::BLENDING_ADDITIVE)},
                5);
    ASSERT_TRUE(q.ok);
    auto* s = static_cast<Vorn::PointSpriteRenderer*>(split->primitiveRenderer);
    ASSERT_TRUE(split->BeginGeometry(s, nullptr));
    EXPECT_EQ(Vorn::BLENDING_ADDITIVE, s->blending);
    std::vector<std::pair<int, int>> batches; // {texture, count}
    while (!split->IsGeometryFinished()) {
        const int n = split->GetGeometry(16, 0);
        batches.push_back({s->texture, n});
    }
    EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 2}, {1, 2}, {2, 1}}), batches);
    // Per-particle sizes reach the size stream.
    EXPECT_EQ(6.0f, s->positions[0].w); // the last batch's first sprite: particle 4
}

// The lookup before Start takes a primitive renderer for the call alone.
TEST_F(Renderers, FindTextureUsesATemporaryRenderer) {
    Effects::VornPointSpriteParticleRenderer sprites;
    testing::internal::CaptureStdout();
    EXPECT_EQ(-1, sprites.FindTexture(nullptr));
    const Vorn::PrimitiveTextureSet none = sprites.FindTextures("x");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(0, none.count);
    EXPECT_EQ(2, engine.made);
    EXPECT_EQ(0, engine.alive);
    EXPECT_EQ(nullptr, sprites.primitiveRenderer);
    // Without an engine there is nothing to ask.
    Vorn::theVornEngine = nullptr;
    EXPECT_EQ(-1, sprites.FindTexture("x"));
    Vorn::theVornEngine = &engine;
    // Initialise once; Start needs it; Stop gives the renderer back.
    EXPECT_FALSE(sprites.Start());
    EXPECT_TRUE(sprites.Initialise());
    EXPECT_FALSE(sprites.Initialise());
}

// The quad's four corners as written (vertex k's position).
std::vector<Vec3f> Corners(Vorn::QuadListRenderer* quads, int quad) {
    std::vector<Vec3f> out;
    for (int k = 0; k < 4; ++k) {
        Vec3f p;
        std::memcpy(&p, quads->vertices + (std::size_t(quad) * 4 + std::size_t(k)) * 24, 12);
        out.push_back(p);
    }
    return out;
}

TEST_F(Renderers, BillboardFrames) {
    // The camera turned: its X along world z, Z along world -x.
    engine.transforms.SetCameraMatrix(Matrix{Vec4f{0, 0, 1, 0}, Vec4f{0, 1, 0, 0}, Vec4f{-1, 0, 0, 0}, Vec4f{5, 5, 5, 1}});
    {
        // The camera-facing preset without a size attribute: side 1, in the
        // camera's plane (Y along its X).
        auto* r = Effects::VornBillboardParticleRenderer::MakeCameraFacing();
        Particles p(r, {new Effects::ProjectileAttribute(Vec3f{0, 0, 0}), new Effects::ConstantTextureAttribute(3)}, 1,
                    {10, 0, 0});
        ASSERT_TRUE(p.ok);
        auto* quads = static_cast<Vorn::QuadListRenderer*>(r->primitiveRenderer);
        ASSERT_TRUE(r->BeginGeometry(quads, nullptr));
        EXPECT_EQ(3, quads->texture);
        ASSERT_EQ(1, r->GetGeometry(4, 0));
        const std::vector<Vec3f> c = Corners(quads, 0);
        // Corner 0 (-0.5, 0.5): -0.5 of X (= -camera Y) and 0.5 of Y (= camera X).
        ExpectNear(Vec3f{10, 0.5f, 0.5f}, c[0]);
        ExpectNear(Vec3f{10, 0.5f, -0.5f}, c[1]);
        ExpectNear(Vec3f{10, -0.5f, -0.5f}, c[2]);
        ExpectNear(Vec3f{10, -0.5f, 0.5f}, c[3]);
        float uv[2];
        std::memcpy(uv, quads->vertices + 2 * 24 + 16, 8);
        EXPECT_EQ(1.0f, uv[0]);
        EXPECT_EQ(1.0f, uv[1]);
    }
    {
        // X with -X: the same axis twice.
        auto* r = new Effects::VornBillboardParticleRenderer(Effects::VornBillboardParticleRenderer::POSITIVE_X_AXIS,
                                                             Effects::VornBillboardParticleRenderer::NEGATIVE_X_AXIS, -1,
                                                             -1, Vec3f{1, 0, 0}, Vec3f{0, 1, 0});
        Particles p(r, {new Effects::ProjectileAttribute(Vec3f{0, 0, 0})}, 1);
        ASSERT_TRUE(p.ok);
        EXPECT_FALSE(r->BeginGeometry(r->primitiveRenderer, nullptr));
    }
    {
        // The fixed axis along each particle's movement, per particle; a
        // per-particle size.
        auto* r = new Effects::VornBillboardParticleRenderer(Effects::VornBillboardParticleRenderer::POSITIVE_Y_AXIS,
                                                             Effects::VornBillboardParticleRenderer::POSITIVE_Z_AXIS,
                                                             Effects::MOVEMENT, Effects::CAMERA_Z, Vec3f{0, 0, 0},
                                                             Vec3f{0, 0, 0});
        auto* fluid = new Effects::ProjectileAttribute(Vec3f{0, 0, 0});
        Particles p(r, {fluid, new PerParticle(1)}, 2, {0, 0, 0}, {0, 3, 0});
        ASSERT_TRUE(p.ok);
        *fluid->Velocity(1) = Vec3f{0, 0, 4}; // the second one moves along z
        auto* quads = static_cast<Vorn::QuadListRenderer*>(r->primitiveRenderer);
        ASSERT_TRUE(r->BeginGeometry(quads, nullptr));
        EXPECT_EQ(1, r->GetGeometry(4, 0)); // the texture changes: a batch each
        EXPECT_EQ(1, r->GetGeometry(4, 0));
        // Particle 1 (size 3): corners 0 and 1 differ along its Y, the velocity.
        const std::vector<Vec3f> c = Corners(quads, 0);
        ExpectNear(Vec3f{0, 0, 3}, c[0] - c[1]);
        // No attribute gives FIXED_AXIS: the draw is refused.
        r->fixedChannel = Effects::FIXED_AXIS;
        EXPECT_FALSE(r->BeginGeometry(quads, nullptr));
    }
}

TEST_F(Renderers, StretchyQuads) {
    engine.transforms.SetCameraMatrix(Matrix::_identity); // looking along +z
    {
        // Moving up at 30 a second: 1 long along y, size 2 wide along x.
        auto* r = new EffectsUtil::StretchyParticleRenderer;
        Particles p(r, {new Effects::ProjectileAttribute(Vec3f{0, 0, 0}), new Effects::ConstantSizeAttribute(2)}, 2,
                    {0, 0, 50}, {0, 30, 0});
        ASSERT_TRUE(p.ok);
        auto* projectile = static_cast<Effects::ProjectileAttribute*>(p.system.attributes[0]);
        *projectile->Velocity(1) = Vec3f{0, 0, 0}; // the second is at rest
        auto* quads = static_cast<Vorn::QuadListRenderer*>(r->primitiveRenderer);
        ASSERT_TRUE(r->BeginGeometry(quads, nullptr));
        ASSERT_EQ(2, r->GetGeometry(4, 0));
        const std::vector<Vec3f> c = Corners(quads, 0);
        ExpectNear(Vec3f{0, 1, 0}, c[0] - c[1]); // along the movement: |v| / 30
        ExpectNear(Vec3f{2, 0, 0}, c[3] - c[0]); // across it: the size
        for (const Vec3f& corner : Corners(quads, 1)) {
            EXPECT_TRUE(std::isfinite(corner.x) && std::isfinite(corner.y) && std::isfinite(corner.z));
            ExpectNear(Vec3f{0, 0, 50}, corner); // a zero-length quad
        }
    }
    {
        // No movement channel (constant colour only, no motion): nothing.
        auto* r = new EffectsUtil::StretchyParticleRenderer;
        Particles p(r, {new Effects::ConstantColourAttribute(0x80FFFFFF)}, 1);
        ASSERT_TRUE(p.ok);
        ASSERT_TRUE(r->BeginGeometry(r->primitiveRenderer, nullptr));
        EXPECT_EQ(0, r->GetGeometry(4, 0));
    }
}

// The lighting channels reach the quad renderer's lighting states.
TEST_F(Renderers, LightingReachesTheQuadStates) {
    auto* r = Effects::VornBillboardParticleRenderer::MakeCameraFacing();
    Particles p(r, {new Effects::ProjectileAttribute(Vec3f{0, 0, 0}),
                    new Effects::LightingAttribute(1, Vec3f{7, 8, 9}, 40.0f)},
                1);
    ASSERT_TRUE(p.ok);
    auto* quads = static_cast<Vorn::QuadListRenderer*>(r->primitiveRenderer);
    ASSERT_TRUE(r->BeginGeometry(quads, nullptr));
    EXPECT_EQ(1, quads->lightingMode);
    EXPECT_EQ((Vec3f{7, 8, 9}), quads->lightingPosition);
    EXPECT_EQ(40.0f, quads->lightingRadius);
    // Stopping the system gives the primitive renderer back.
    p.system.Stop();
    EXPECT_EQ(nullptr, r->primitiveRenderer);
    EXPECT_TRUE(r->streams.empty());
}

} // namespace
