/*
 * Checks where a spawned child ends up for different placement types, and whether one entity can
 * see another. The fixture turns the parent a quarter about Y, and Spawn fills the static spawn
 * block in the order in which FromSpawn reads it. The tests then compare the child's matrix rows:
 * axes in rows 0 to 2, position in row 3. Vectors multiply from the left, so a child's own
 * rotation applies before the parent's matrix. The sight test replaces RayCast with a wall and
 * records the rays.
 */
#include <cmath>

#include "EntitySandbox.h"

namespace {

using MathLib::Vec3f;

// A parent whose bone 3 sits at its own matrix; other bones are unknown.
struct BonyParent : Entity {
    bool GetBoneWorldTransform(int bone, MathLib::Matrix& out) override {
        if (bone != 3) return false;
        out = matrix;
        return true;
    }
};

struct Child : Entity {
    int extra = 0;
    void FromSpawn(int parent, SpawnData* block) override {
        // The base call comes first: it takes the placement off the block and leaves the read
        // position at the child's own value. The other way round, extra would get the first word
        // of the position.
        Entity::FromSpawn(parent, block);
        if (block && block->HasData()) extra = block->ReadSpawnBlockINT();
    }
};

struct Placement : SandboxWorld {
    int childClass = RegisterTestClass<Child>("SandboxChild");
    BonyParent* parent = Add(new BonyParent);
    void SetUp() override {
        // Parent: turned a quarter about Y (axes X' = +Z, Y' = +Y, Z' = -X), at (10, 0, 0).
        parent->matrix.row[0] = MathLib::Vec4f{0, 0, 1, 0};
        parent->matrix.row[1] = MathLib::Vec4f{0, 1, 0, 0};
        parent->matrix.row[2] = MathLib::Vec4f{-1, 0, 0, 0};
        parent->matrix.row[3] = MathLib::Vec4f{10, 0, 0, 1};
    }
    Child* Spawn(SpawnFlagTypes type, Vec3f pos, Vec3f rot, int bone = 3, bool extra = true) {
        EXPECT_TRUE(Entity::SetUpSpawnBlock(0, type, extra ? 4 : 0));
        // Types 2 to 4 carry a position and a rotation, and 4 a bone number as well. For the
        // others nothing reads a placement, so writing one would shift the value meant for extra.
        if (type >= 2 && type <= 4) {
            Entity::EntitySpawnBlock->SetSpawnBlockVECTOR(pos);
            Entity::EntitySpawnBlock->SetSpawnBlockVECTOR(rot);
            if (type == 4) Entity::EntitySpawnBlock->SetSpawnBlockINT(bone);
        }
        if (extra) Entity::EntitySpawnBlock->SetSpawnBlockINT(4321);
        int id = parent->SpawnEntity(childClass, type);
        Entity::DeleteSpawnBlock();
        return static_cast<Child*>(world->GetEntityFromWorld(id));
    }
    static void ExpectRows(const MathLib::Matrix& m, std::vector<std::vector<float>> rows) {
        for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
            MathLib::Vec4f r = m.row[i];
            EXPECT_NEAR(r.x, rows[i][0], 2e-3) << "row " << i;
            EXPECT_NEAR(r.y, rows[i][1], 2e-3) << "row " << i;
            EXPECT_NEAR(r.z, rows[i][2], 2e-3) << "row " << i;
            // A row given with three numbers leaves w unchecked; a fourth is compared exactly.
            if (rows[i].size() > 3) {
                EXPECT_EQ(r.w, rows[i][3]) << "row " << i;
            }
        }
    }
};

TEST_F(Placement, ParentMatrixAndRelativePlacement) {
    Child* c = Spawn(SPAWN_PARENT_MATRIX, {}, {});
    ASSERT_NE(c, nullptr);
    ExpectRows(c->matrix, {{0, 0, 1, 0}, {0, 1, 0, 0}, {-1, 0, 0, 0}, {10, 0, 0, 1}});
    EXPECT_EQ(c->extra, 4321);            // the child's own value follows the placement
    EXPECT_EQ(c->flagsA, ENTITY_SPAWNED); // exactly: the in-world bit set when added is dropped too
    EXPECT_EQ(c->parentId, parent->id);
    EXPECT_EQ(c->mapIndex, -1);
    EXPECT_EQ(c->classId, childClass);

    c = Spawn(SPAWN_RELATIVE, {1, 2, 3}, {0, 0, 0});
    // The offset runs along the parent's axes: 1 * (0, 0, 1) + 2 * (0, 1, 0) + 3 * (-1, 0, 0) =
    // (-3, 2, 1), and the parent's (10, 0, 0) makes it (7, 2, 1).
    ExpectRows(c->matrix, {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}, {7, 2, 1, 1}});
    EXPECT_EQ(c->extra, 4321);
}

TEST_F(Placement, WorldPlacementComposesZThenXThenY) {
    Child* c = Spawn(SPAWN_WORLD, {5, 6, 7}, {90, 90, 0});
    // Rx(90) · Ry(90): not Ry(90) · Rx(90), whose first axis is (0, 1, 0).
    ExpectRows(c->matrix, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {5, 6, 7, 1}});
    // A turn about Z alone settles the sign: at +90 the first axis points along -Y.
    c = Spawn(SPAWN_WORLD, {}, {0, 0, 90});
    ExpectRows(c->matrix, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}});
}

TEST_F(Placement, BonePlacementTurnsTheOffsetFirst) {
    Child* bone = Spawn(SPAWN_RELATIVE_TO_BONE, {1, 0, 0}, {0, 0, 90});
    Child* rel = Spawn(SPAWN_RELATIVE, {1, 0, 0}, {0, 0, 90});
    // Axes of both: Rz(90) · parent = rows (0,-1,0)·M, (1,0,0)·M, (0,0,1)·M.
    ExpectRows(bone->matrix, {{0, -1, 0}, {0, 0, 1}, {-1, 0, 0}, {10, -1, 0, 1}});
    // Here the offset (1, 0, 0) goes straight through the parent's axes to (0, 0, 1) and lands at
    // (10, 0, 1). On the bone, Rz(90) first turns it to (0, -1, 0), which the parent's axes leave
    // as it is, so it lands at (10, -1, 0).
    ExpectRows(rel->matrix, {{0, -1, 0}, {0, 0, 1}, {-1, 0, 0}, {10, 0, 1, 1}});
    EXPECT_EQ(bone->extra, 4321);
}

TEST_F(Placement, RefusedPlacementsAndOtherTypes) {
    PrintCapture capture;
    Child* c = Spawn(SPAWN_RELATIVE_TO_BONE, {1, 2, 3}, {0, 0, 0}, 8); // unknown bone
    ExpectRows(c->matrix, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0, 1}});
    EXPECT_EQ(capture.Count("bone 8 of parent"), 1);
    for (int type : {0, 5}) {
        c = Spawn(static_cast<SpawnFlagTypes>(type), {}, {}, 3, false);
        ExpectRows(c->matrix, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0, 1}});
    }
    // Without a spawn block, or for an unknown class, nothing is spawned.
    int before = world->GetNumEntitiesInWorld();
    EXPECT_EQ(parent->SpawnEntity(childClass, SPAWN_PARENT_MATRIX), -1);
    EXPECT_EQ(capture.Count("without a spawn block refused"), 1);
    ASSERT_TRUE(Entity::SetUpSpawnBlock(0, SPAWN_PARENT_MATRIX, 0));
    EXPECT_EQ(parent->SpawnEntity(0x7777, SPAWN_PARENT_MATRIX), -1);
    EXPECT_EQ(world->GetNumEntitiesInWorld(), before);

    // A missing parent for a placement that needs one.
    Child orphan;
    // The block set up for the unknown class is still there. It has no own bytes, so Child reads
    // no extra value from it.
    Entity::EntitySpawnBlock->type = SPAWN_PARENT_MATRIX;
    orphan.FromSpawn(98765, Entity::EntitySpawnBlock);
    EXPECT_EQ(capture.Count("without its parent 98765"), 1);
    ExpectRows(orphan.matrix, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
}

TEST_F(Placement, ChildrenInheritTheCutsceneBit) {
    parent->flagsB = ENTITYB_CUTSCENE_OVERLAY;
    Child* c = Spawn(SPAWN_PARENT_MATRIX, {}, {});
    EXPECT_TRUE(c->flagsB & ENTITYB_RUNS_IN_CUTSCENES);
    parent->flagsB = 0;
    // Clears whatever bits a constructor could have set, so the cutscene bit could come only from
    // the parent, whose flags are 0 by now.
    struct Plain : Child {
        Plain() { flagsB = 0; }
    };
    int plainClass = RegisterTestClass<Plain>("SandboxPlain");
    ASSERT_TRUE(Entity::SetUpSpawnBlock(0, SPAWN_PARENT_MATRIX, 0));
    int id = parent->SpawnEntityAfterMe(plainClass, SPAWN_PARENT_MATRIX);
    EXPECT_FALSE(world->GetEntityFromWorld(id)->flagsB & ENTITYB_RUNS_IN_CUTSCENES);
}

TEST_F(Placement, RenderMatrixScalesTheAxes) {
    // Each axis row is multiplied by its own factor, the third, (-1, 0, 0), by 4; the position row
    // keeps its values.
    parent->scale = {2, 3, 4};
    ExpectRows(parent->GetRenderMatrix(), {{0, 0, 2}, {0, 3, 0}, {-4, 0, 0}, {10, 0, 0, 1}});
}

} // namespace

namespace {

// Rays hit a wall at x = 5 unless they end short of it.
struct WalledWorld : WorldEntities {
    Entity* wallEntity = nullptr;
    std::vector<std::pair<MathLib::Vec3f, MathLib::Vec3f>> rays;
    bool RayCast(const MathLib::Vec3f& from, const MathLib::Vec3f& to, unsigned short, unsigned short, unsigned int,
                 Entity** hit) override {
        rays.push_back({from, to});
        *hit = wallEntity;
        // A hit means that the ends lie on different sides of x = 5: 0 to 8 is blocked, 0 to 3 and
        // 6 to 8 are not. The hit entity is filled in either way.
        return (from.x < 5) != (to.x < 5);
    }
};

TEST(LineOfSight, OneRayFromEyeToCentre) {
    WalledWorld world;
    auto* a = new Entity;
    auto* b = new Entity;
    auto* c = new Entity;
    world.AddEntityToWorld(a, 0);
    world.AddEntityToWorld(b, 0);
    world.AddEntityToWorld(c, 0);
    b->matrix.row[3] = MathLib::Vec4f{3, 0, 0, 1};
    c->matrix.row[3] = MathLib::Vec4f{8, 0, 0, 1};
    EXPECT_TRUE(Entity::EntityToEntityVisibility(a->id, b->id, nullptr));
    EXPECT_FALSE(Entity::EntityToEntityVisibility(a->id, c->id, nullptr)); // the wall; no model: no side rays
    world.wallEntity = c;                                                  // the hit is the target itself
    EXPECT_TRUE(Entity::EntityToEntityVisibility(a->id, c->id, nullptr));
    LOSInfo eyeOver{0xff, {6, 1, 0}, 1};
    // With the target no longer reported as the hit, only the eye moved to (6, 1, 0) can make it
    // visible.
    world.wallEntity = nullptr;
    EXPECT_TRUE(Entity::EntityToEntityVisibility(a->id, c->id, &eyeOver)); // eye past the wall
    EXPECT_EQ(world.rays.back().first.y, 1.0f);
    // Four queries, four rays: the blocked one was not tried again from another point.
    EXPECT_EQ(world.rays.size(), 4u);
    EXPECT_FALSE(Entity::EntityToEntityVisibility(a->id, 999, nullptr));
}

} // namespace
