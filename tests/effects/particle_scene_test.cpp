// Three particle systems built in code and drawn through the engine's
// primitive renderers, the back end and the GS: a smoke column of point
// sprites, a spark fountain of camera-facing quads bouncing on the floor,
// and a spray of stretched quads. Two seconds of sixtieths, then one frame
// probed where each effect is and where none can be.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "Vorn/PS2/QIBFrame.h"
#include "Vorn/PS2/QIBPackages.h"
#include "Vorn/Transform.h"
#include "Vorn/VornInternal.h"
#include "backend/gamedata.h"
#include "core/IOPModules.h"
#include "effects/Attributes.h"
#include "effects/EffectsUtil.h"
#include "effects/Emitters.h"
#include "effects/ParticleRenderers.h"
#include "platform/ee/sif.h"
#include "platform/host/Frame.h"
#include "platform/hw/Gs.h"
#include "tests/Vorn/SceneProbe.h"
#include "tests/core/disc_fixture.h"
#include "tests/effects/EffectsTestKit.h"
#include "tools/lib/ParticleTextures.h"

namespace {

using MathLib::Matrix;
using MathLib::Vec3f;
using MathLib::Vec4f;

constexpr float kDt = 1.0f / 60.0f;

class ParticleScene : public ::testing::Test {
protected:
    void SetUp() override {
        savedVorn = Vorn::theVornEngine;
        Vorn::InitialiseVorn(Vorn::VornInitBlock());
        const std::string host = testdisc::Scratch("particle_scene");
        tools::WriteFileBytes(host + "/Brondels/ps2/particles.qib", tools::WriteParticlePackage());
        tools::WriteFileBytes(host + "/usr/local/sce/iop/modules/CDARB.IRX", tools::BytesOf("m"));
        platform::SifResetIop();
        testdisc::UseHost(host);
        ASSERT_GE(LoadModule("CDARB.IRX"), 0);
        testing::internal::CaptureStdout();
        Vorn::QIBStartBackEnd(Vorn::PlatformInitBlock(), true);
        loaded = Vorn::QIBLoadQIBWad("particles.qib", 0xF00);
        if (loaded) layer = GameData->mLastLoadLayer;
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(loaded);
    }
    void TearDown() override {
        systems.clear();
        testing::internal::CaptureStdout();
        if (loaded) Vorn::QIBUnloadQIBWad(static_cast<unsigned>(layer));
        while (!Vorn::IsQIBStreamManagerIdle()) platform::WaitPoint();
        testing::internal::GetCapturedStdout();
        Vorn::FinaliseVorn();
        Vorn::theVornEngine = savedVorn;
    }

    // One frame seen from `camera` (camera to world), over the clear colour.
    void Frame(const Matrix& camera) {
        if (Vorn::ITransformManager* t = Vorn::theVornEngine->GetTransformManager()) t->SetCameraMatrix(camera);
        Vorn::QIBBegin(1.0f, kDt);
        Vorn::QIBSetBackground(0);
        Vorn::VornProjectionData pd;
        Vorn::QIBRender(&camera, nullptr, &pd, true, 1 | 2 | 4 | 8, 1.0f);
        Vorn::QIBEnd();
        GameData->mRenderer->DrawReset();
    }
    std::uint32_t PixelAt(Vec3f p) const { return sceneprobe::PixelAt(*GameData->mRenderer, *GameData->mCamera, p); }

    Effects::ParticleSystem* Add(Effects::IParticleEmitter* emitter, Effects::IParticleRenderer* renderer,
                                 std::initializer_list<Effects::IParticleAttribute*> attributes) {
        auto* s = new Effects::ParticleSystem(&Effects::default_allocator_object);
        systems.emplace_back(s);
        s->SetEmitter(emitter);
        s->SetRenderer(renderer);
        for (auto* a : attributes) s->AddAttribute(a);
        return s;
    }

    fxkit::SeededRandom seeded;
    testdisc::KeepFileMode keep;
    Vorn::IVorn* savedVorn = nullptr;
    bool loaded = false;
    int layer = 0;
    std::vector<std::unique_ptr<Effects::ParticleSystem>> systems;
};

int R(std::uint32_t p) {
    return int(p & 0xFF);
}
int G(std::uint32_t p) {
    return int(p >> 8 & 0xFF);
}
int B(std::uint32_t p) {
    return int(p >> 16 & 0xFF);
}

TEST_F(ParticleScene, SmokeSparksAndSprayShowWhereTheyAre) {
    // Smoke: a column rising from (-250, 0, 0), grey, fading out over 2 s.
    auto* sprites = new Effects::VornPointSpriteParticleRenderer;
    const int soft = sprites->FindTexture(tools::kSoftParticleTexture.c_str());
    ASSERT_NE(-1, soft);
    Effects::ParticleSystem* smoke =
        Add(new Effects::AxialPointEmitter(Vec3f{-250, 0, 0}, Vec3f{0, 1, 0}, 30, 0, 40, 60, 0.15f, 0), sprites,
            {new Effects::FluidMotionAttribute(Vec3f{0, -100, 0}, 0.5f, 0.5f),
             new Effects::FadingAlphaColourAttribute(0x808080, 0x80, 2.0f), new Effects::ConstantSizeAttribute(40),
             new Effects::ConstantTextureAttribute(soft), new Effects::ConstantBlendAttribute(Vorn::BLENDING_ALPHA)});

    // Sparks: a fountain at the origin bouncing on the floor, orange fading.
    auto* billboard = Effects::VornBillboardParticleRenderer::MakeCameraFacing();
    const int quadSoft = billboard->FindTexture(tools::kSoftParticleTexture.c_str());
    ASSERT_NE(-1, quadSoft);
    Effects::ParticleSystem* sparks =
        Add(new Effects::RadialPointEmitter(Vec3f{0, 20, 0}, Vec3f{0, 1, 0}, 120, 0, 60, 120, 0.6f, 0), billboard,
            {new Effects::ProjectileAttribute(Vec3f{0, -300, 0}),
             new Effects::PlaneCollisionAttribute(MathLib::Plane{0, 1, 0, 0}, true, 0.5f),
             new Effects::FadingColourAttribute(0xFF8000, 1.5f), new Effects::ConstantSizeAttribute(8),
             new Effects::ConstantTextureAttribute(quadSoft),
             new Effects::ConstantBlendAttribute(Vorn::BLENDING_ADDITIVE)});

    // Spray: thrown up from (250, 0, 0), stretched along its movement.
    auto* stretchy = new EffectsUtil::StretchyParticleRenderer;
    Effects::ParticleSystem* spray =
        Add(new Effects::AxialPointEmitter(Vec3f{250, 0, 0}, Vec3f{0, 1, 0}, 60, 0, 300, 300, 0.3f, 0), stretchy,
            {new Effects::ProjectileAttribute(Vec3f{0, -150, 0}), EffectsUtil::CreateConstantLifetimeAttribute(1.0f),
             new Effects::ConstantColourAttribute(0x80C0E0F0), new Effects::ConstantSizeAttribute(3),
             new Effects::ConstantTextureAttribute(quadSoft)});

    for (Effects::ParticleSystem* s : {smoke, sparks, spray}) {
        ASSERT_TRUE(s->Initialise());
        ASSERT_TRUE(s->Start(0.0f));
    }
    for (int frame = 1; frame <= 120; ++frame)
        for (Effects::ParticleSystem* s : {smoke, sparks, spray}) s->Update(float(frame) * kDt);
    EXPECT_GT(smoke->GetParticleCount(), 40);
    EXPECT_GT(sparks->GetParticleCount(), 100);
    EXPECT_GT(spray->GetParticleCount(), 40);

    const Matrix camera{Vec4f{1, 0, 0, 0}, Vec4f{0, 1, 0, 0}, Vec4f{0, 0, 1, 0}, Vec4f{0, 150, -600, 1}};
    Frame(camera);
    sceneprobe::WritePicture("particle_scene.png");
    // Without a map the frame clears to the background colour: black.
    const std::uint32_t clear = 0;
    EXPECT_EQ(clear, PixelAt({-450, -200, 0}));

    // The smoke: grey in its column, nothing beside it.
    int grey = 0;
    for (float y = 40; y <= 200; y += 20) {
        const std::uint32_t p = PixelAt({-250, y, 0});
        grey += p != clear && std::abs(R(p) - G(p)) <= 4 && std::abs(G(p) - B(p)) <= 4 && R(p) > 8;
    }
    EXPECT_GE(grey, 5);
    for (float y = 40; y <= 200; y += 40) EXPECT_EQ(clear, PixelAt({-400, y, 0})) << y;

    // The sparks: orange above the floor near the fountain, nothing below
    // the floor line (a spark's half size under it at most). They spread
    // 180 at most towards the camera; the floor's nearest line is there.
    int orange = 0, below = 0;
    for (float x = -150; x <= 150; x += 3)
        for (float y = 2; y <= 120; y += 3) {
            const std::uint32_t p = PixelAt({x, y, 0});
            orange += R(p) > 40 && R(p) > G(p) && G(p) >= B(p);
        }
    for (float x = -200; x <= 200; x += 2)
        for (float y = -60; y <= -8; y += 2) below += PixelAt({x, y, -200}) != clear;
    EXPECT_GE(orange, 20);
    EXPECT_EQ(0, below);

    // The spray: its quads longer along the movement than across it.
    auto* quads = static_cast<Vorn::QuadListRenderer*>(stretchy->primitiveRenderer);
    ASSERT_NE(nullptr, quads);
    ASSERT_GT(quads->drawn, 0);
    int longer = 0;
    for (int q = 0; q < quads->drawn; ++q) {
        Vec3f c[4];
        for (int k = 0; k < 4; ++k) std::memcpy(&c[k], quads->vertices + (std::size_t(q) * 4 + std::size_t(k)) * 24, 12);
        longer += (c[0] - c[1]).Magnitude() > (c[3] - c[0]).Magnitude();
    }
    EXPECT_EQ(quads->drawn, longer);
    int spray_pixels = 0;
    for (float y = 20; y <= 250; y += 10) spray_pixels += PixelAt({250, y, 0}) != clear;
    EXPECT_GT(spray_pixels, 0);
}

} // namespace
