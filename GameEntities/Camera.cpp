// The camera entity: its factory, its placement from spawn and map data,
// and its per-frame modes (starting, free, following, waiting for its map
// member).
#include "GameEntities/HEADERS/Camera.h"

#include <cmath>

#include "Components/EntityLibs/SpawnData.h"
#include "game/player/PlayerTrace.h"
#include "world/PersistData.h"
#include "world/World.h"
#include "world/WorldEntities.h"

constinit EntityFactoryOf<Camera> CameraFactoryBase{"Camera", "WorldCamera", static_cast<int>(0xa0d3328c), 1};

namespace {

// Yaw and Pitch are kept in degrees and converted where a matrix is built.
constexpr float kCameraDegToRad = 0.017453292f;

MathLib::Vec3f CameraPointIn(const MathLib::Matrix& m, const MathLib::Vec3f& p) {
    return m.TransformPoint(p);
}

// A world or variable that is not there reads as 0, which the view switches in UpdatePosition take
// as off.
int CameraIntVariable(const char* name) {
    World::Variable* v = theWorld ? theWorld->GetVariable(name) : nullptr;
    return v ? v->GetValueInt() : 0;
}

} // namespace

Camera::Camera() {
    SetToEntity(0);
}

// Leaves the two groups that Run joins in mode 0, and frees the member array that FromMap
// allocated with new[].
Camera::~Camera() {
    if (WorldEntities* w = EntityWorld()) {
        w->WORLDRemoveFromWorldGroup(id, "CAMERA");
        w->WORLDRemoveFromWorldGroup(id, "SHAKEABLE_CAMERA");
    }
    delete[] MemberIDs;
}

void Camera::FromSpawn(int parentId, SpawnData* block) {
    WorldCamera::FromSpawn(parentId, block);
    if (block && block->HasData()) {
        FovBlend = block->ReadSpawnBlockFLOAT();
        FollowOffset = block->ReadSpawnBlockVECTOR();
        FollowSmoothing = block->ReadSpawnBlockFLOAT();
        LookOffset = block->ReadSpawnBlockVECTOR();
        LookSmoothing = block->ReadSpawnBlockFLOAT();
    }
    // The translation is cleared first so that the old position does not enter the result: the
    // offset is turned by the matrix's axes and becomes the new position.
    matrix.row[3] = MathLib::Vec4f{0, 0, 0, 1};
    const MathLib::Vec3f at = CameraPointIn(matrix, FollowOffset);
    matrix.row[3] = MathLib::Vec4f{at.x, at.y, at.z, 1.0f};
    // Following and looking both start with the parent. A parent id of -1 therefore leads Run to
    // the free mode.
    FollowEntityID = LookEntityID = parentId;
    TargetFov = fieldOfView;
    UpdateFOV();
}

void Camera::FromMap(PersistData* record, int mapIndex) {
    WorldCamera::FromMap(record, mapIndex);
    // The camera model's value and field of view lead the instance data.
    if (record && record->InstanceDataCursor() == 0 && record->instanceDataLength >= 8) {
        int value = 0;
        float fov = 0.0f;
        record->ReadIntData(&value);
        record->ReadFloatData(&fov);
    }
    CameraParameterBlock block;
    std::vector<int> members;
    if (ReadCameraMapBlocks(record, block, members)) {
        FovBlend = block.FovBlend;
        FollowOffset = block.FollowOffset;
        FollowSmoothing = block.FollowSmoothing;
        LookOffset = block.LookOffset;
        LookSmoothing = block.LookSmoothing;
        MemberCount = static_cast<int>(members.size());
        if (MemberCount != 0) {
            MemberIDs = new int[members.size()];
            for (size_t i = 0; i < members.size(); ++i) MemberIDs[i] = members[i];
            // Mode 3 waits for the first listed member to appear. Without members the camera keeps
            // its mode.
            Mode = 3;
        }
    }
    TargetFov = fieldOfView;
    UpdateFOV();
}

void Camera::InitialiseEntityMembers() {
    WorldCamera::InitialiseEntityMembers();
}

void Camera::Despatch(int state, bool isTrigger) {
    // There are just the script handlers here, for states -3 to -1. The camera's own behaviour is
    // chosen by Mode in Run, not by a state number.
    static int (Camera::*const kStates[])() = {&Camera::FlagScriptScheduleManager, &Camera::RunScript,
                                               &Camera::FlagScriptExecutionManager};
    DespatchStates(this, state, isTrigger, kStates, -3);
}

void Camera::TraceMode(int was) {
    if (Mode != was) PlayerTrace("camera %d mode %d -> %d", id, was, Mode);
}

// Mode 0 starts up, 1 flies freely, 2 follows and 3 waits for a map member. Mode 2 has no case
// here because UpdatePosition does its work.
void Camera::Run() {
    WorldCamera::Run();
    WorldEntities* w = EntityWorld();
    const int was = Mode;
    switch (Mode) {
    case 0:
        if (w) {
            w->WORLDAddToWorldGroup(id, "CAMERA");
            w->WORLDAddToWorldGroup(id, "SHAKEABLE_CAMERA");
        }
        // Either id is enough for mode 2. The dependency is registered for both, and with neither
        // the camera turns to free flight and takes the focus itself.
        if (FollowEntityID != -1) {
            if (w) w->WORLDMakeDependency(id, FollowEntityID);
            Mode = 2;
        }
        if (LookEntityID != -1) {
            if (w) w->WORLDMakeDependency(id, LookEntityID);
            Mode = 2;
        }
        if (FollowEntityID == -1 && LookEntityID == -1) {
            Mode = 1;
            MakeCameraFocus(-1);
        }
        break;
    case 3: {
        // -1 means not there yet, so the wait goes on; -2 means deleted, which ends it.
        const int found = w && MemberIDs ? w->WORLDFindInstantiatedMember(MemberIDs[0]) : -1;
        if (found == -2) {
            // The member was deleted: nothing will come to look at.
            PlayerTrace("camera %d: its map member is gone; removed", id);
            Mode = 0;
            RemoveMeFromWorld(true);
            // Returns at once, since the camera has just been removed and nothing more should be
            // done with it.
            return;
        }
        if (found == -1) break;
        LookEntityID = found;
        // Going back to mode 0 lets the next run join the groups and register the dependency on
        // the entity just found.
        Mode = 0;
        MakeCameraFocus(-1);
        break;
    }
    case 1:
        RunFree();
        break;
    default:
        break;
    }
    TraceMode(was);
}

void Camera::RunFree() {
    WorldEntities* w = EntityWorld();
    // Takes at most one message per run. One that is not an attach is used up, and the flight goes
    // on.
    if (GetNextMessage()) {
        int code = 0;
        ReadMessageOP(code);
        if (code == MSG_CAMERA_ATTACH) {
            // The values must be read in the order they were sent, id first and then offset.
            ReadMessageID(FollowEntityID);
            ReadMessageVector(FollowOffset);
            if (Entity* e = EntityFromWorld(FollowEntityID)) {
                const MathLib::Vec3f at = CameraPointIn(e->matrix, FollowOffset);
                // Jumps straight to the offset point; smoothing starts with the later updates in
                // mode 2.
                matrix.row[3] = MathLib::Vec4f{at.x, at.y, at.z, 1.0f};
            }
            if (w) w->WORLDMakeDependency(id, FollowEntityID);
            Mode = 2;
            LookEntityID = FollowEntityID;
            return;
        }
    }
    const float dt = WorldFrameStep();
    auto control = [](int c) { return theWorld ? theWorld->WORLDControlRead(0, c, CONTROLMODE_ANALOG) : 0.0f; };
    // The rate is 90 degrees a second for a control value of 1, so a step of 0.02 seconds turns
    // 1.8 degrees.
    Yaw -= control(2) * dt * 90.0f;
    Pitch -= control(3) * dt * 90.0f;
    // Saved before the matrix is overwritten. The pitch matrix has no translation and the yaw
    // matrix carries this position, so the camera turns on the spot.
    const MathLib::Vec4f at = matrix.row[3];
    const MathLib::Vec4f origin{0.0f, 0.0f, 0.0f, 1.0f};
    matrix = MathLib::Matrix(Pitch * kCameraDegToRad, 0.0f, 0.0f, origin) *
             MathLib::Matrix(0.0f, Yaw * kCameraDegToRad, 0.0f, at);
    SetPhysicRot(matrix);
    RelAccelerateZ(control(1) * 400.0f);
    RelAccelerateX(control(0) * 400.0f);
    PhysicsPreMove();
    PhysicsMove();
}

// Handles at most one message of each kind per update, in a fixed order: if a focus is both made
// and deleted in one update, the deletion comes last and wins. Values are read right after the
// message is found, as they belong to it. An attach sets the look target here, whereas in RunFree
// it sets the followed entity.
void Camera::ReadFollowMessages() {
    WorldEntities* w = EntityWorld();
    int who = 0;
    MathLib::Vec3f v{0.0f, 0.0f, 0.0f};
    if (LookForMessage(MSG_CAMERA_ATTACH)) {
        ReadMessageID(LookEntityID);
        ReadMessageVector(LookOffset);
        if (w) w->WORLDMakeDependency(id, LookEntityID);
    }
    if (LookForMessage(MSG_CAMERA_LOOK_FOLLOW)) {
        ReadMessageID(FollowEntityID);
        ReadMessageVector(LookOffset);
    }
    if (LookForMessage(MAKE_CAMERA_FOCUS)) {
        ReadMessageID(who);
        MakeCameraFocus(who);
    }
    if (LookForMessage(DELETE_CAMERA_FOCUS)) DeleteCameraFocus();
    if (LookForMessage(MSG_CAMERA_FOLLOW)) {
        ReadMessageID(FollowEntityID);
        if (w) w->WORLDMakeDependency(id, FollowEntityID);
    }
    if (LookForMessage(MSG_CAMERA_FOLLOW_BONE)) {
        ReadMessageID(FollowBone);
        // Nothing in the camera's update clears this flag, so a bone once chosen stays in use.
        FollowBoneSet = true;
    }
    if (LookForMessage(MSG_CAMERA_LOOK_BONE)) {
        ReadMessageID(LookBone);
        LookBoneSet = true;
    }
    (void)v;
}

void Camera::UpdatePosition() {
    if (Mode != 2) return;
    ReadFollowMessages();
    UpdateFOV();
    WorldEntities* w = EntityWorld();
    Entity* followed = FollowEntityID != -1 ? EntityFromWorld(FollowEntityID) : nullptr;
    MathLib::Vec3f position = matrix.row[3].Xyz();
    MathLib::Vec3f target = position;
    bool haveTarget = false;
    bool removed = false;
    MathLib::Vec3f look = LookPoint;
    MathLib::Matrix bone;
    // The look bone is sought on the followed entity. If it is not found, look keeps LookPoint.
    // The position is copied out because the follow bone reuses the same matrix.
    if (LookBoneSet && w && followed && w->WORLDEntityLinkedToBoneTransform(id, FollowEntityID, LookBone, bone))
        look = bone.row[3].Xyz();
    if (FollowBoneSet) {
        // Just the loss of a followed parent removes the camera. If another followed entity goes,
        // the camera stays where it is.
        removed = FollowEntityID == parentId && Entity::IsDependeeRemoved(FollowEntityID);
        if (!removed && w && followed && w->WORLDEntityLinkedToBoneTransform(id, FollowEntityID, FollowBone, bone)) {
            target = bone.row[3].Xyz();
            haveTarget = true;
            if (!LookBoneSet) look = CameraPointIn(bone, LookOffset);
            const MathLib::Vec3f base = followed->matrix.row[3].Xyz();
            // The three special views are tried in this order and the first switched on wins. This
            // one leaves the position to the smoothing below, while the other two place the camera
            // at once.
            if (CameraIntVariable("SideOn") != 0) {
                target = CameraPointIn(followed->matrix, MathLib::Vec3f{0.0f, 200.0f, -400.0f});
                LookAt(base);
            } else if (CameraIntVariable("TopDown") != 0) {
                int h = CameraIntVariable("TopDownHeight");
                if (h == 0) h = 1000;
                target = base + MathLib::Vec3f{0.0f, static_cast<float>(h), -100.0f};
                // The position is set before LookAt so that the aim is taken from there. The
                // smoothing below then finds no distance left to cover.
                matrix.row[3] = MathLib::Vec4f{target.x, target.y, target.z, 1.0f};
                LookAt(base);
            } else if (CameraIntVariable("Isometric") != 0) {
                const int h = CameraIntVariable("IsometricHeight");
                const float f = static_cast<float>(h);
                // A height of 500 gives an offset of (500, 670, 500), and an unset one gives 1000
                // along each axis.
                target = h == 0 ? base + MathLib::Vec3f{1000.0f, 1000.0f, 1000.0f}
                                : base + MathLib::Vec3f{f, f + 170.0f, f};
                matrix.row[3] = MathLib::Vec4f{target.x, target.y, target.z, 1.0f};
                LookAt(base + MathLib::Vec3f{0.0f, 170.0f, 0.0f});
            } else {
                LookAt(look);
            }
        }
    } else if (LookEntityID == -1) {
        // With nothing to look at, aims 30 units ahead of the followed entity. No target is set,
        // so the position stays.
        if (followed) LookAt(followed->matrix.row[3].Xyz() + followed->matrix.row[2].Xyz() * 30.0f);
    } else {
        removed = FollowEntityID != -1 && FollowEntityID == parentId && Entity::IsDependeeRemoved(FollowEntityID);
        Entity* looked = EntityFromWorld(LookEntityID);
        if (!removed) {
            if (followed) {
                target = CameraPointIn(followed->matrix, FollowOffset);
                haveTarget = true;
                // Takes on the followed entity's orientation first. If there is an entity to look
                // at, LookAt then turns the camera towards it; if not, this orientation remains.
                for (int r = 0; r < 3; ++r) matrix.row[r] = followed->matrix.row[r];
            } else if (FollowEntityID == -1) {
                // With no entity to follow, the target is the present position, so the camera
                // stands still and just turns.
                target = position;
                haveTarget = true;
            }
            // A looked-at entity that is gone: the look step is skipped.
            if (looked) LookAt(CameraPointIn(looked->matrix, LookOffset));
        }
    }
    if (removed) {
        PlayerTrace("camera %d: the entity it follows is gone; removed", id);
        RemoveMeFromWorld(true);
        return;
    }
    // Without a target the position stays.
    if (!haveTarget) return;
    // Read again because the top-down and isometric views may have moved the camera since the
    // start.
    position = matrix.row[3].Xyz();
    // Covers a fixed share of the remaining distance per update, whatever the frame time. At 0.1,
    // a gap of 100 shrinks to 90 and then 81; 1 arrives at once and 0 stays put.
    const MathLib::Vec3f now = position + (target - position) * FollowSmoothing;
    matrix.row[3] = MathLib::Vec4f{now.x, now.y, now.z, 1.0f};
}
