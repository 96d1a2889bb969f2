// The demo effects on a package of their textures: each reads, finds its
// texture, builds, starts and draws a few frames.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Vorn/PS2/QIBFrame.h"
#include "Vorn/PS2/QIBPackages.h"
#include "Vorn/Transform.h"
#include "Vorn/VornInternal.h"
#include "backend/gamedata.h"
#include "backend/renderer.h"
#include "core/IOPModules.h"
#include "effects/Attributes.h"
#include "effects/EffectsFxps.h"
#include "effects/EffectsUtil.h"
#include "platform/ee/sif.h"
#include "platform/host/Frame.h"
#include "tests/core/disc_fixture.h"
#include "tools/lib/DemoEffects.h"

namespace {

// Writes a package of the demo effects' textures to a scratch host, starts the Vorn engine and its
// QIB back end on it, and runs each demo effect against the loaded package. SetUp has to write the
// files before it points the host there and loads from it. The test then parses each effect's
// text, puts the tree in the dependency handler's cache and loads the system by name, drawing
// through Frame. TearDown undoes the setup in reverse, and gtest runs it even when an assertion in
// SetUp fails, so it relies on the loaded flag.
class DemoEffectScene : public ::testing::Test {
protected:
    void SetUp() override {
        savedVorn = Vorn::theVornEngine;
        Vorn::InitialiseVorn(Vorn::VornInitBlock());
        const std::string host = testdisc::Scratch("demo_effects");
        std::vector<std::string> files;
        // The names are gathered over all effects first, so one package serves every pass of the
        // test's loop.
        for (tools::DemoEffect const& e : tools::DemoEffects()) files.push_back(e.file);
        tools::QibWriter w;
        for (std::string const& t : tools::DemoEffectTextureNames(files)) w.AddTexture(t, tools::DemoEffectTexture(t));
        tools::WriteFileBytes(host + "/Brondels/ps2/effects.qib", w.Finish());
        tools::WriteFileBytes(host + "/usr/local/sce/iop/modules/CDARB.IRX", tools::BytesOf("m"));
        platform::SifResetIop();
        testdisc::UseHost(host);
        ASSERT_GE(LoadModule("CDARB.IRX"), 0);
        testing::internal::CaptureStdout();
        Vorn::QIBStartBackEnd(Vorn::PlatformInitBlock(), true);
        loaded = Vorn::QIBLoadQIBWad("effects.qib", 0xF00);
        // Taken straight after the load, because TearDown needs this number to unload the same
        // package.
        if (loaded) layer = GameData->mLastLoadLayer;
        // The capture ends before the assertion: a failed ASSERT returns at once, and gtest aborts
        // when TearDown starts a second capture over an open one.
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(loaded);
        EffectsUtil::OpenDependencyHandler();
    }
    void TearDown() override {
        EffectsUtil::CloseDependencyHandler();
        testing::internal::CaptureStdout();
        if (loaded) Vorn::QIBUnloadQIBWad(static_cast<unsigned>(layer));
        while (!Vorn::IsQIBStreamManagerIdle()) platform::WaitPoint();
        testing::internal::GetCapturedStdout();
        Vorn::FinaliseVorn();
        Vorn::theVornEngine = savedVorn;
    }
    void Frame() {
        MathLib::Matrix camera = MathLib::Matrix::_identity;
        // Row 3 is the translation: 50 up and 400 back along z from the origin, where the effects
        // are placed by their identity transform.
        camera.row[3] = {0.0f, 50.0f, -400.0f, 1.0f};
        if (Vorn::ITransformManager* t = Vorn::theVornEngine->GetTransformManager()) t->SetCameraMatrix(camera);
        Vorn::QIBBegin(1.0f, 1.0f / 60.0f);
        Vorn::QIBSetBackground(0);
        Vorn::VornProjectionData pd;
        Vorn::QIBRender(&camera, nullptr, &pd, true, 1 | 2 | 4 | 8, 1.0f);
        Vorn::QIBEnd();
        GameData->mRenderer->DrawReset();
    }
    Vorn::IVorn* savedVorn = nullptr;
    bool loaded = false;
    int layer = 0;
};

TEST_F(DemoEffectScene, EveryEffectFindsItsTextureStartsAndDraws) {
    for (tools::DemoEffect const& e : tools::DemoEffects()) {
        SCOPED_TRACE(e.file);
        std::string reason;
        EffectsUtil::IValue* tree = EffectsUtil::Parse(tools::WriteFxps(e.tree).c_str(), &reason);
        ASSERT_NE(tree, nullptr) << reason;
        // Indexing a new name yields null, which delete ignores; an older tree would be lost by
        // the assignment that follows.
        delete EffectsUtil::dependencyHandler.cache[e.file];
        EffectsUtil::dependencyHandler.cache[e.file] = tree;
        std::unique_ptr<Effects::IParticleSystem> s(EffectsUtil::Load(e.file.c_str(), MathLib::Matrix::_identity));
        ASSERT_NE(s, nullptr);
        auto* system = static_cast<Effects::ParticleSystem*>(s.get());
        ASSERT_GE(system->attributes.size(), 3u);
        // The texture is expected third, after the size check; another attribute type there gives
        // null and fails.
        auto* texture = dynamic_cast<Effects::ConstantTextureAttribute*>(system->attributes[2]);
        ASSERT_NE(texture, nullptr);
        EXPECT_GE(texture->texture, 0) << e.texture;
        ASSERT_TRUE(s->Initialise());
        ASSERT_TRUE(s->Start(0.0f));
        for (int f = 1; f <= 3; ++f) {
            // Times run 1/60, 2/60, 3/60, matching the step Frame passes to QIBBegin.
            s->Update(float(f) / 60.0f);
            Frame();
        }
    }
}

} // namespace
