// Entities loading the level package's skinned models by the names the game
// uses: an NPC kind's body gets the bones and skeleton its AI asks for, a
// gun its muzzle bone.
#include <gtest/gtest.h>

#include <memory>

#include "Components/EntityLibs/AnimatedSentient.h"
#include "Components/EntityLibs/ModelInstance.h"
#include "GameEntities/HEADERS/Gun.h"
#include "Vorn/Renderable.h"
#include "game/ai/NPC_Brondel1.h"
#include "game/ai/NPC_Medic.h"
#include "tests/Vorn/PackageModels.h"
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
