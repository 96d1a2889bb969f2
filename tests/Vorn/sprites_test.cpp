// Screen sprites over the demo package's textures: creation, the corners in
// the GS's offset coordinates, the tint, the depth and the queries.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Vorn/InstanceFactory.h"
#include "Vorn/PS2/QIBFrame.h"
#include "Vorn/PS2/QIBPackages.h"
#include "Vorn/PS2/QIBSprites.h"
#include "Vorn/Sprite.h"
#include "Vorn/Vorn.h"
#include "backend/2dsprite.h"
#include "backend/gamedata.h"
#include "core/IOPModules.h"
#include "platform/ee/sif.h"
#include "tests/Vorn/PackageModels.h"
#include "tests/core/disc_fixture.h"
#include "tools/lib/QibWriterDemo.h"
#include "tests/common/DemoDisc.h"

namespace {

std::uint32_t Word(const std::uint8_t* p, unsigned off) {
    std::uint32_t v;
    std::memcpy(&v, p + off, 4);
    return v;
}

class Sprites : public ::testing::Test {
protected:
    void SetUp() override {
        BRONDELS_SKIP_WITHOUT_DEMO_DISC();
        ASSERT_TRUE(packagetest::StartDemoBackEnd());
        pool.packageFlags = 0xF00;
    }
    void TearDown() override {
        if (!IsSkipped()) packagetest::UnloadDemoPackage();
    }
    testdisc::KeepFileMode keep;
    RsrcManager::ResourcePool pool;
};

TEST_F(Sprites, MissingTextureMakesNoSprite) {
    EXPECT_EQ(nullptr, Vorn::Sprite::Create(RsrcManager::ResourceHandle("nosuch", &pool), false));
    EXPECT_EQ(nullptr, Vorn::QIBCreateSprite(nullptr, 0xF00, false));
}

// The engine's shader factory makes package sprites: a shader name finds the
// package texture of that name, without regard to case or the separators'
// direction; a name no package holds, or another layer's pool, makes nothing.
TEST_F(Sprites, ShaderFactoryMakesSpritesOverPackageTextures) {
    Vorn::InstanceManager manager;
    Vorn::AddEngineFactories(manager);
    struct Case {
        std::string name;
        bool made;
        int width;
    };
    std::vector<Case> cases = {
        {"FX/blood-splats/BLOOD_EXPAND.SHADER", true, 16},
        {tools::kBlobShadowTexture, true, 32},
        {"fx\\Chalk-marks\\Chalk-mark05.shader", false, 0},
        {"hud.shader", false, 0},
    };
    // Every mark the NPCs leave.
    for (const std::string& mark : tools::DemoMarkTextureNames()) cases.push_back({mark, true, 16});
    for (const Case& c : cases) {
        std::unique_ptr<Vorn::IRenderable> r(manager.CreateInstance(RsrcManager::ResourceHandle(c.name.c_str(), &pool)));
        EXPECT_EQ(c.made, r != nullptr) << c.name;
        if (!r) continue;
        auto* sprite = dynamic_cast<Vorn::Sprite*>(r.get());
        ASSERT_NE(nullptr, sprite) << c.name;
        EXPECT_EQ(sprite, r->GetSpritePlottableInterface()) << c.name;
        EXPECT_EQ(c.width, sprite->GetWidth()) << c.name;
        EXPECT_EQ(c.width, sprite->GetHeight()) << c.name;
    }
    RsrcManager::ResourcePool other;
    other.packageFlags = 3;
    std::unique_ptr<Vorn::IRenderable> none(
        manager.CreateInstance(RsrcManager::ResourceHandle("fx\\Blood-Splats\\Blood_Wounded_01.shader", &other)));
    EXPECT_EQ(nullptr, none);
}

TEST_F(Sprites, QueriesAndInterfaces) {
    std::unique_ptr<Vorn::Sprite> s(Vorn::Sprite::Create(RsrcManager::ResourceHandle("ground", &pool), false));
    ASSERT_NE(nullptr, s);
    Vorn::IRenderable* r = s.get();
    EXPECT_EQ(static_cast<Vorn::ISpritePlottable*>(s.get()), r->GetSpritePlottableInterface());
    EXPECT_EQ(nullptr, r->GetModelQueryableInterface());
    EXPECT_EQ(nullptr, r->GetAnimatableInterface());
    Vorn::IShader* shader = s->GetShader();
    EXPECT_TRUE(shader->IsAlphaBlended());
    EXPECT_EQ(1, shader->GetNumTextures());
    EXPECT_EQ(shader->GetDominantTexture(), shader->GetTexture(0));
    EXPECT_EQ(nullptr, shader->GetTexture(1));
    EXPECT_EQ(nullptr, shader->GetAuxiliaryTexture(Vorn::kAuxiliaryBump));
    EXPECT_GT(shader->GetTexture(0)->GetWidth(), 0);
    EXPECT_EQ(int(s->BackEnd()->getHeight()), shader->GetTexture(0)->GetHeight());
    r->Enable(false);
    EXPECT_FALSE(s->BackEnd()->mEnabled);
    EXPECT_FALSE(r->IsEnabled());
    r->SetInstanceName("ABCDEFGHIJKLMNOPQ");
    EXPECT_STREQ("ABCDEFGHIJKLMNOP", r->GetInstanceName());
}

// Corners go to the GS's offset coordinates (frame mode: +1728, +1808, in
// 12.4 fixed point); a vertex number outside 0-3 changes nothing; the tint
// is halved.
TEST_F(Sprites, CornersAndTint) {
    std::unique_ptr<Vorn::Sprite> s(Vorn::Sprite::Create(RsrcManager::ResourceHandle("ground", &pool), false));
    ASSERT_NE(nullptr, s);
    const std::uint8_t* p = s->BackEnd()->Packet();
    s->SetVertexPosition(3, 10.0f, 20.0f);
    EXPECT_EQ((1738u * 16) | ((1828u * 16) << 16), Word(p, 32 + 16 * 3));
    std::uint8_t before[128];
    std::memcpy(before, p, sizeof before);
    for (int bad : {-1, 4}) {
        s->SetVertexPosition(bad, 50.0f, 60.0f);
        s->SetVertexUV(bad, 0.5f, 0.5f);
    }
    EXPECT_EQ(0, std::memcmp(before, p, sizeof before));
    s->SetVertexColour(7, Vorn::Colour(255, 128, 64, 255));
    EXPECT_EQ(0x7F20407Fu, Word(p, 16)); // R 127, G 64, B 32, A 127 (R lowest)
}

// The depth lies in the nearest eighth of the 16-bit range; z outside 0-1
// is held to it (a negative z used to wrap through unsigned).
TEST_F(Sprites, PriorityOrderClampsDepth) {
    std::unique_ptr<Vorn::Sprite> s(Vorn::Sprite::Create(RsrcManager::ResourceHandle("ground", &pool), false));
    ASSERT_NE(nullptr, s);
    const std::uint8_t* p = s->BackEnd()->Packet();
    const struct {
        float z;
        std::uint32_t depth;
    } cases[] = {{0.0f, 57343u},  {1.0f, 65534u},  {0.5f, 61438u},
                 {-0.5f, 57343u}, {2.0f, 65534u}, {std::numeric_limits<float>::quiet_NaN(), 57343u}};
    for (const auto& c : cases) {
        s->SetPriorityOrder(c.z);
        for (int v = 0; v < 4; ++v) EXPECT_EQ(c.depth, Word(p, 32 + 16 * unsigned(v) + 4)) << c.z;
    }
    s->SetPriorityOrder(2.0f);
    EXPECT_EQ(2.0f, s->PriorityOrder()); // kept as given
}

} // namespace
