// The player camera's look-at matrix: rows right, up, forward and the eye,
// with the world's y axis up; a view straight up or down (or none) keeps the
// orientation it had.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "GameEntities/HEADERS/Camera.h"

namespace {

// The tolerance is absolute. At coordinates in the hundreds neighbouring floats lie further apart
// than 1e-5, so the eye row has to match exactly there, while the unit axes get some rounding
// room.
void ExpectRow(const MathLib::Vec4f& r, float x, float y, float z, float w) {
    EXPECT_NEAR(x, r.x, 1e-5f);
    EXPECT_NEAR(y, r.y, 1e-5f);
    EXPECT_NEAR(z, r.z, 1e-5f);
    EXPECT_NEAR(w, r.w, 1e-5f);
}

TEST(CameraLookAt, RowsAreRightUpForwardAndEye) {
    const MathLib::Matrix m = CameraLookAt({200, 165, 500}, {10200, 165, 500}, MathLib::Matrix::_identity);
    // Looking along +x: right is -z (the player's own axes when it faces +x).
    ExpectRow(m.row[0], 0, 0, -1, 0);
    ExpectRow(m.row[1], 0, 1, 0, 0);
    ExpectRow(m.row[2], 1, 0, 0, 0);
    ExpectRow(m.row[3], 200, 165, 500, 1);

    // Looking down at 45 degrees along +z: the up row leans back.
    const MathLib::Matrix d = CameraLookAt({0, 100, 0}, {0, 0, 100}, MathLib::Matrix::_identity);
    // The view direction (0, -100, 100) normalises to (0, -h, h) with h about 0.7071. The up row
    // is perpendicular to it, (0, h, h), and right stays level.
    const float h = std::sqrt(0.5f);
    ExpectRow(d.row[0], 1, 0, 0, 0);
    ExpectRow(d.row[1], 0, h, h, 0);
    ExpectRow(d.row[2], 0, -h, h, 0);
}

TEST(CameraLookAt, DegenerateViewsKeepTheOrientation) {
    MathLib::Matrix before = MathLib::Matrix::_identity;
    // The orientation handed in faces +x, so it differs from the identity. Falling back to the
    // identity instead of keeping this one would fail on rows 0 and 2.
    before.row[0] = MathLib::Vec4f{0, 0, -1, 0};
    before.row[2] = MathLib::Vec4f{1, 0, 0, 0};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The targets are straight above the eye, straight below it, at the eye itself, and not a
    // number. A NaN that reached the matrix would fail too, since EXPECT_NEAR never holds for NaN.
    const struct {
        MathLib::Vec3f target;
    } cases[] = {{{5, 1000, 5}}, {{5, -1000, 5}}, {{5, 5, 5}}, {{nan, 0, 0}}};
    for (const auto& c : cases) {
        const MathLib::Matrix m = CameraLookAt({5, 5, 5}, c.target, before);
        ExpectRow(m.row[0], 0, 0, -1, 0);
        ExpectRow(m.row[2], 1, 0, 0, 0);
        // The eye is still taken from the first argument; only the axes come from the earlier
        // matrix.
        ExpectRow(m.row[3], 5, 5, 5, 1);
    }
}

} // namespace

// ---- the camera entities in a world ----

#include "GameEntities/HEADERS/HKSL9SDCamera.h"
#include "Components/EntityLibs/SpawnData.h"
#include "tests/GameEntities/MissionScene.h"

namespace {

// A followed body whose bone 0 is its own matrix.
class CameraTarget : public missiontest::Keeper {
public:
    // Any bone but 0 is refused and leaves the output untouched. Overriding this overload hides
    // the others of the same name, which the using line below brings back.
    bool GetBoneWorldTransform(int bone, MathLib::Matrix& out) override {
        if (bone != 0) return false;
        out = matrix;
        return true;
    }
    using Entity::GetBoneWorldTransform;
};

EntityFactoryOf<CameraTarget> cameraTargets{"TestCameraTarget", "ENTITYsentient", 0, 0};

// Builds a camera's map record: two leading words, the block's byte length, the block, the list's
// byte length, then the member ids. The count inside the block is passed apart from the ids so
// that the two can disagree.
tools::Bytes CameraRecordData(int blockBytes, std::vector<int> members, int count) {
    tools::Bytes b;
    tools::AppendWord(b, 0);         // camera value
    tools::AppendFloat(b, 53.0f);    // field of view
    tools::Bytes block;
    tools::AppendFloat(block, 1.0f); // FovBlend
    for (float f : {0.0f, 0.0f, 0.0f}) tools::AppendFloat(block, f);
    tools::AppendFloat(block, 1.0f);
    for (float f : {0.0f, 100.0f, 0.0f}) tools::AppendFloat(block, f);
    tools::AppendFloat(block, 0.2f);
    tools::AppendWord(block, static_cast<std::uint32_t>(count));
    // The ten words written above make 40 bytes. Asking for 39 cuts off the last byte of the
    // count, and a larger size would pad with zeros.
    block.resize(static_cast<size_t>(blockBytes));
    tools::AppendWord(b, static_cast<std::uint32_t>(block.size()));
    b.insert(b.end(), block.begin(), block.end());
    // The list's length is in bytes, so two ids are written as 8.
    tools::AppendWord(b, static_cast<std::uint32_t>(4 * members.size()));
    for (int m : members) tools::AppendWord(b, static_cast<std::uint32_t>(m));
    return b;
}

class CameraScene : public missiontest::MissionScene {
protected:
    std::vector<EntityFactory*> Factories() override {
        return {&CameraFactoryBase, &HKSL9SDCameraFactoryBase, &cameraTargets};
    }
    // A camera spawned after `parent` with the player kinds' block and the
    // given smoothing.
    Camera* SpawnCamera(Entity* parent, float follow, float look, MathLib::Vec3f followOffset = {0, 170, 0}) {
        SpawnData spawn;
        spawn.type = SPAWN_PARENT_MATRIX;
        EXPECT_TRUE(spawn.MakeSpawnData(56));
        // The setters take no offset, so their order is the layout: from FovBlend on, it matches
        // the block in CameraRecordData.
        spawn.SetSpawnBlockINT(0);
        spawn.SetSpawnBlockFLOAT(53.0f);
        spawn.SetSpawnBlockFLOAT(1.0f);
        spawn.SetSpawnBlockVECTOR(followOffset);
        spawn.SetSpawnBlockFLOAT(follow);
        spawn.SetSpawnBlockVECTOR({0, 0, 10000});
        spawn.SetSpawnBlockFLOAT(look);
        spawn.SetSpawnBlockINT(-1);
        const int made = world->WORLDSpawnEntityAfterParent(CameraFactoryBase.GetEntityID(), parent->id, &spawn);
        // The cast gives null when the spawned entity is not a Camera, which is why callers assert
        // the result before using it.
        return dynamic_cast<Camera*>(world->GetEntityFromWorld(made));
    }
    CameraTarget* NewTarget(MathLib::Vec3f at) {
        auto* t = new CameraTarget;
        world->AddEntityToWorld(t, 0);
        t->matrix.row[3] = MathLib::Vec4f{at.x, at.y, at.z, 1.0f};
        return t;
    }
};

TEST(CameraMapBlock, ShortNegativeAndShortListBlocks) {
    struct Case {
        int bytes, count;
        std::vector<int> ids;
        bool taken;
        std::vector<int> members;
    } cases[] = {
        {40, 2, {7, 8}, true, {7, 8}}, {40, 3, {7}, true, {7}}, {40, -4, {7}, true, {}}, {39, 1, {7}, false, {}}};
    for (const Case& c : cases) {
        tools::Bytes data = CameraRecordData(c.bytes, c.ids, c.count);
        PersistData record;
        // The reader starts at the block's length word, past the 8 bytes of camera value and field
        // of view. The record only points into data, which must therefore outlive the read.
        record.instanceData = data.data() + 8;
        record.instanceDataLength = static_cast<int>(data.size()) - 8;
        CameraParameterBlock block;
        // The stale 99 shows that the list is replaced even when the count is negative or the
        // block is refused.
        std::vector<int> members{99};
        EXPECT_EQ(c.taken, ReadCameraMapBlocks(&record, block, members));
        EXPECT_EQ(c.members, members);
        EXPECT_FLOAT_EQ(c.taken ? 0.2f : 1.0f, block.LookSmoothing);
        EXPECT_FLOAT_EQ(c.taken ? 100.0f : 0.0f, block.LookOffset.y);
    }
}

TEST_F(CameraScene, SmoothingFactorsHalveOrFreezeTheDistance) {
    for (float factor : {1.0f, 0.5f, 0.0f}) {
        SCOPED_TRACE(factor);
        CameraTarget* t = NewTarget({0, 0, 0});
        Camera* c = SpawnCamera(t, factor, 1.0f);
        ASSERT_NE(nullptr, c);
        // One frame runs before the start is noted, so the distance measured below comes only from
        // moving the target. With factor 0.5 the camera covers 50 of the 100 units, with 0 none.
        Frames(1);
        EXPECT_EQ(2, c->Mode);
        const MathLib::Vec3f start = c->matrix.row[3].Xyz();
        t->matrix.row[3].x += 100.0f;
        Frames(1);
        EXPECT_NEAR(start.x + 100.0f * factor, c->matrix.row[3].x, 1e-3f);
        // The view never rolls: the right axis stays level.
        EXPECT_NEAR(0.0f, c->matrix.row[0].y, 1e-5f);
        Entity::RemoveEntityFromWorld(c->id);
        Entity::RemoveEntityFromWorld(t->id);
        Frames(1);
    }
}

TEST_F(CameraScene, TopDownAndIsometricUnsetHeights) {
    CameraTarget* t = NewTarget({200, 0, 300});
    Camera* c = SpawnCamera(t, 1.0f, 1.0f);
    ASSERT_NE(nullptr, c);
    world->WORLDSendMessage(t->id, Camera::MSG_CAMERA_FOLLOW, c->id, {0, 0, 0}, t->id, nullptr);
    // Bone 0 is the only one CameraTarget answers for.
    world->WORLDSendMessage(t->id, Camera::MSG_CAMERA_FOLLOW_BONE, c->id, {0, 0, 0}, 0, nullptr);
    world->GetVariable("TopDown")->SetValue(1);
    Frames(2);
    // The camera hangs 1000 above the target and 100 back along z, so the view is not quite
    // vertical: (0, -1000, 100) normalised has y of about -0.995.
    missiontest::ExpectVec({200, 1000, 200}, c->matrix.row[3].Xyz());
    EXPECT_LT(c->matrix.row[2].y, -0.99f); // looking down at the entity
    world->GetVariable("TopDown")->SetValue(0);
    world->GetVariable("Isometric")->SetValue(1);
    Frames(1);
    missiontest::ExpectVec({1200, 1000, 1300}, c->matrix.row[3].Xyz());
    // The eye sits 1000 off the target on each axis but aims 170 above it: 170 - 1000 gives the
    // -830.
    const MathLib::Vec3f want = Normalised(MathLib::Vec3f{-1000, -830, -1000});
    EXPECT_NEAR(want.x, c->matrix.row[2].x, 1e-4f);
    EXPECT_NEAR(want.y, c->matrix.row[2].y, 1e-4f);
    // The field of view returns at FovBlend a frame.
    c->FovBlend = 0.5f;
    c->fieldOfView = 33.0f;
    // Called directly, so exactly one step is taken: half of the 20 between 33 and the spawned 53
    // gives 43.
    c->UpdateFOV();
    EXPECT_FLOAT_EQ(43.0f, c->fieldOfView);
}

TEST_F(CameraScene, MapCameraWaitsForItsMember) {
    const int target = Add("TestCameraTarget", "target", {}, {500, 0, 700});
    const int camera = Add("Camera", "camera", CameraRecordData(40, {target}, 1), {0, 300, 0});
    LoadMap();
    // The camera is made before the member its list names, so it starts out in the waiting mode.
    auto* c = Make<Camera>(camera);
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(3, c->Mode);
    Frames(3);
    EXPECT_EQ(3, c->Mode); // waits, doing nothing
    Make<CameraTarget>(target);
    Frames(3);
    EXPECT_EQ(2, c->Mode);
    // It looks from its corner at the member's (0, 100, 0), smoothed by 0.2.
    missiontest::ExpectVec({0, 300, 0}, c->matrix.row[3].Xyz());
    // From (0, 300, 0) the member lies towards +x and +z. Only the signs are checked, as the
    // smoothed view may still be turning.
    EXPECT_GT(c->matrix.row[2].x, 0.0f);
    EXPECT_GT(c->matrix.row[2].z, 0.0f);
}

TEST_F(CameraScene, ZoomCameraTakesTheFocusTheLastFovAndGoes) {
    CameraTarget* t = NewTarget({0, 0, 0});
    Camera* own = SpawnCamera(t, 1.0f, 1.0f);
    ASSERT_NE(nullptr, own);
    SpawnData spawn;
    spawn.type = SPAWN_PARENT_MATRIX;
    // Room for one int and one float, four bytes each.
    ASSERT_TRUE(spawn.MakeSpawnData(8));
    spawn.SetSpawnBlockINT(1);
    spawn.SetSpawnBlockFLOAT(53.0f);
    const int id = world->WORLDSpawnEntityAfterParent(HKSL9SDCameraFactoryBase.GetEntityID(), t->id, &spawn);
    auto* zoom = dynamic_cast<HKSL9SDCamera*>(world->GetEntityFromWorld(id));
    ASSERT_NE(nullptr, zoom);
    Frames(2);
    EXPECT_FALSE(zoom->Active); // no focus without the message
    world->WORLDSendMessage(t->id, HKSL9SDCamera::MAKE_CAMERA_FOCUS, id, {0, 0, 0}, own->id, nullptr);
    // The angle travels in the vector's x. Both messages are sent before the next frame, and the
    // later one, 29, must hold.
    world->WORLDSendMessage(t->id, HKSL9SDCamera::MSG_CAMERA_FOV, id, {40, 0, 0}, own->id, nullptr);
    world->WORLDSendMessage(t->id, HKSL9SDCamera::MSG_CAMERA_FOV, id, {29, 0, 0}, own->id, nullptr);
    Frames(1);
    EXPECT_TRUE(zoom->Active);
    EXPECT_FLOAT_EQ(29.0f, zoom->fieldOfView);
    missiontest::ExpectVec(own->matrix.row[3].Xyz(), zoom->matrix.row[3].Xyz());
    world->WORLDSendMessage(t->id, HKSL9SDCamera::DELETE_CAMERA_FOCUS, id, {0, 0, 0}, 0, nullptr);
    Frames(2);
    // The lookup goes by id because the zoom pointer must not be used once the camera is gone.
    EXPECT_EQ(nullptr, world->GetEntityFromWorld(id));
}

} // namespace
