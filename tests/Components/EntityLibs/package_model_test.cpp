// Entities loading the level package's skinned models by the names the game
// uses: an NPC kind's body gets the bones and skeleton its AI asks for, a
// gun its muzzle bone, whose axes carry the muzzle flash along the barrel.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "Components/EntityLibs/AnimatedSentient.h"
#include "Components/EntityLibs/ModelInstance.h"
#include "GameEntities/HEADERS/Gun.h"
#include "GameEntities/HEADERS/GunFlare.h"
#include "Vorn/Renderable.h"
#include "game/ai/NPC_Brondel1.h"
#include "game/ai/NPC_Medic.h"
#include "tests/Vorn/PackageModels.h"
#include "tools/lib/HumanoidRig.h"
#include "world/World.h"

namespace {

class Body : public ENTITYanimatedsentient {
public:
    void InitialiseAnimationMaps() override {}
    void Despatch(int, bool) override {}
};

struct EntityPackageModels : packagetest::PackageModels {
    void SetUp() override {
        packagetest::PackageModels::SetUp();
        world = std::make_unique<BrondelsWorld>();
        world->WorldStart();
        theWorld = world.get();
    }
    void TearDown() override {
        world->WorldLevelQuit();
        theWorld = nullptr;
        world.reset();
        packagetest::PackageModels::TearDown();
    }
    std::unique_ptr<BrondelsWorld> world;
};

float Determinant(const MathLib::Matrix& m) {
    const auto& r = m.row;
    return r[0].x * (r[1].y * r[2].z - r[1].z * r[2].y) - r[0].y * (r[1].x * r[2].z - r[1].z * r[2].x) +
           r[0].z * (r[1].x * r[2].y - r[1].y * r[2].x);
}

void ExpectSameRow(const MathLib::Vec4f& want, const MathLib::Vec4f& got, float tolerance) {
    EXPECT_NEAR(want.x, got.x, tolerance);
    EXPECT_NEAR(want.y, got.y, tolerance);
    EXPECT_NEAR(want.z, got.z, tolerance);
}

} // namespace

TEST_F(EntityPackageModels, NPCKindBodiesAndGunsHaveTheBonesTheGameAsksFor) {
    for (const NPCKindInfo* kind : {&kNPC_Brondel1Info, &kNPC_MedicInfo}) {
        SCOPED_TRACE(kind->model);
        auto* body = new Body;
        world->AddEntityToWorld(body, 0);
        ASSERT_TRUE(body->ENTITYLoadModel(kind->model, nullptr));
        ASSERT_NE(nullptr, body->model);
        EXPECT_NE(nullptr, body->model->GetSkeleton());
        MathLib::Vec3f hand, spine;
        EXPECT_TRUE(body->GetBoneWorldPos("Bip01 R Hand", hand));
        EXPECT_TRUE(body->GetBoneWorldPos("Bip01 Spine", spine));
        EXPECT_NE(hand.z, spine.z); // different bones, different places
    }
    auto* gun = new Body;
    world->AddEntityToWorld(gun, 0);
    ASSERT_TRUE(gun->ENTITYLoadModel(Gun::ModelForWeapon(31), nullptr));
    MathLib::Vec3f muzzle;
    ASSERT_TRUE(gun->GetBoneWorldPos("FirePos", muzzle));
    EXPECT_FLOAT_EQ(40.0f, muzzle.z);
}

// Every gun's muzzle read by name has the gun's own axes (no mirror, the
// third along the barrel), so a held gun's flash is a proper turn of the
// gun's matrix: its third row the barrel, at the muzzle, and the flash's
// random roll keeps both.
TEST_F(EntityPackageModels, TheMuzzleFlashIsATurnOfTheGunPointingDownTheBarrel) {
    for (const std::string& name : tools::GunModelNames()) {
        SCOPED_TRACE(name);
        auto* gun = new Body;
        world->AddEntityToWorld(gun, 0);
        ASSERT_TRUE(gun->ENTITYLoadModel(name.c_str(), nullptr));
        MathLib::Matrix point;
        ASSERT_TRUE(gun->GetBoneWorldTransform("FirePos", point));
        for (int i = 0; i < 3; ++i) ExpectSameRow(MathLib::Matrix::_identity.row[i], point.row[i], 1e-5f);
    }
    // A held AK turned off every axis, and its flare placed by the gun.
    auto* gun = new Gun;
    world->AddEntityToWorld(gun, 0);
    ASSERT_TRUE(gun->ENTITYLoadModel(Gun::ModelForWeapon(31), nullptr));
    auto* flare = new GunFlare;
    world->AddEntityToWorld(flare, 0);
    flare->ChangeTo(31, true);
    ASSERT_NE(nullptr, flare->model);
    gun->flareId = flare->id;
    const MathLib::Vec4f origin{100, 50, -20, 1};
    gun->matrix = MathLib::Matrix(0.3f, -1.1f, 0.7f, origin);
    gun->UpdatePosition();
    EXPECT_NEAR(1.0f, Determinant(flare->matrix), 1e-4f);
    ExpectSameRow(gun->matrix.row[2], flare->matrix.row[2], 1e-5f);
    ExpectSameRow(gun->matrix.row[0], flare->matrix.row[0], 1e-5f);
    const MathLib::Vec3f muzzle = gun->Muzzle();
    ExpectSameRow(MathLib::Vec4f{muzzle.x, muzzle.y, muzzle.z, 1}, flare->matrix.row[3], 1e-3f);
    const MathLib::Vec3f barrel = gun->matrix.TransformPoint(MathLib::Vec3f{0, 0, 40});
    ExpectSameRow(MathLib::Vec4f{barrel.x, barrel.y, barrel.z, 1}, flare->matrix.row[3], 1e-3f);
    const MathLib::Matrix drawn = flare->GetRenderMatrix();
    EXPECT_NEAR(1.0f, Determinant(drawn), 1e-4f);
    ExpectSameRow(gun->matrix.row[2], drawn.row[2], 1e-4f);
}

// A spawned gun's model takes over, as it loads, the stencil shadow the gun
// took from its holder.
TEST_F(EntityPackageModels, ASpawnedGunsModelTakesItsShadowFlags) {
    for (bool casts : {false, true}) {
        SCOPED_TRACE(casts);
        auto* holder = new Body;
        world->AddEntityToWorld(holder, 0);
        if (casts) holder->flagsB |= ENTITYB_CASTS_SHADOW;
        // Spawned as the world spawns it: placed, read, set up.
        SpawnData block;
        ASSERT_TRUE(block.MakeSpawnData(8));
        block.type = SPAWN_PARENT_MATRIX;
        block.SetSpawnBlockINT(31);
        block.SetSpawnBlockINT(6);
        auto* gun = new Gun;
        world->AddEntityToWorld(gun, 0);
        gun->FromSpawn(holder->id, &block);
        gun->InitialiseEntityMembers();
        EXPECT_EQ(Gun::STATE_MAIN_LOOP, gun->Init());
        ASSERT_TRUE(gun->model && gun->model->renderable);
        const Vorn::IModelQueryable* q = gun->model->renderable->GetModelQueryableInterface();
        ASSERT_NE(nullptr, q);
        EXPECT_EQ(casts, q->IsStencilCastingShadow());
    }
}
