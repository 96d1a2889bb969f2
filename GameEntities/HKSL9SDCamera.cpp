/*
 * Runs a camera that shows its parent the view of another entity. Init joins the CAMERA world
 * group and leaves the camera inactive. Tracking waits for a focus message naming whom to follow,
 * then copies that entity's matrix every frame, and drops the focus and removes itself on request
 * or once the followed entity is gone.
 */
#include "GameEntities/HEADERS/HKSL9SDCamera.h"

#include "game/player/PlayerTrace.h"
#include "world/World.h"
#include "world/WorldEntities.h"

constinit EntityFactoryOf<HKSL9SDCamera> HKSL9SDCameraFactoryBase{"HKSL9SDCamera", "WorldCamera", 24600, 0};

HKSL9SDCamera::~HKSL9SDCamera() = default;

void HKSL9SDCamera::FromSpawn(int parentId, SpawnData* block) {
    WorldCamera::FromSpawn(parentId, block);
}

void HKSL9SDCamera::FromMap(PersistData* record, int mapIndex) {
    WorldCamera::FromMap(record, mapIndex);
}

void HKSL9SDCamera::RemoveMeFromWorld(bool fromOwnThread) {
    if (WorldEntities* w = EntityWorld()) w->WORLDRemoveFromWorldGroup(id, "CAMERA");
    WorldCamera::RemoveMeFromWorld(fromOwnThread);
}

int HKSL9SDCamera::Init() {
    if (WorldEntities* w = EntityWorld()) w->WORLDAddToWorldGroup(id, "CAMERA");
    SetGravity(false);
    Active = false;
    return 1;
}

// Returns false when FollowID no longer resolves, which Tracking takes as its signal to end. The
// field of view is taken only from a followed WorldCamera; for another kind of entity the old
// value stays.
bool HKSL9SDCamera::CopyFollowed(bool withFov) {
    Entity* e = EntityFromWorld(FollowID);
    if (!e) return false;
    matrix = *e->GetMatrix();
    if (withFov)
        if (auto* camera = dynamic_cast<WorldCamera*>(e)) fieldOfView = camera->fieldOfView;
    return true;
}

int HKSL9SDCamera::Tracking() {
    for (;;) {
        if (LookForMessage(MAKE_CAMERA_FOCUS)) {
            Active = true;
            MakeCameraFocus(parentId);
            ReadMessageID(FollowID);
            CopyFollowed(true);
            PlayerTrace("zoom camera %d: focus for %d, following %d", id, parentId, FollowID);
        }
        if (LookForMessage(DELETE_CAMERA_FOCUS)) {
            Active = false;
            DeleteCameraFocus();
            RemoveMeFromWorld(true);
            PlayerTrace("zoom camera %d: focus dropped; removed", id);
        }
        if (Active) {
            // Empties the queue, so of several messages in one frame the last one's x wins. The
            // per-frame copy below passes false and so leaves this value alone.
            while (LookForMessage(MSG_CAMERA_FOV)) {
                MathLib::Vec3f v{0.0f, 0.0f, 0.0f};
                ReadMessageVector(v);
                fieldOfView = v.x;
            }
            // The camera it copies is gone: the focus goes and so does this one.
            if (!CopyFollowed(false)) {
                Active = false;
                DeleteCameraFocus();
                RemoveMeFromWorld(true);
                PlayerTrace("zoom camera %d: the camera it follows is gone; removed", id);
            }
        }
        const int forced = SleepInState();
        if (forced >= 0) return forced;
    }
}

void HKSL9SDCamera::Despatch(int state, bool isTrigger) {
    static int (HKSL9SDCamera::*const kStates[])() = {
        &HKSL9SDCamera::FlagScriptScheduleManager, &HKSL9SDCamera::RunScript,
        &HKSL9SDCamera::FlagScriptExecutionManager, &HKSL9SDCamera::Init, &HKSL9SDCamera::Tracking};
    // Three script states lead the table, so the offset of -3 makes Init state 0 and Tracking
    // state 1, the value Init returns.
    DespatchStates(this, state, isTrigger, kStates, -3);
}
