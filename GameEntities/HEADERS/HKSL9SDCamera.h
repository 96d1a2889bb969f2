// The zoom camera: the view of a player looking through a scope, a zoom or
// binoculars. Once given the focus it copies the player's own camera every
// frame and takes its field of view from the player's messages; told to
// drop the focus it removes itself.
#pragma once

#include "Components/EntityLibs/EntityFactory.h"
#include "world/SceneView.h"

class HKSL9SDCamera : public WorldCamera {
public:
    static constexpr int MAKE_CAMERA_FOCUS = 0x130004;
    static constexpr int DELETE_CAMERA_FOCUS = 0x140004;
    static constexpr int MSG_CAMERA_FOV = 0x1d0004;

    HKSL9SDCamera() = default;
    ~HKSL9SDCamera() override;
    void FromSpawn(int parentId, SpawnData* block) override;
    using WorldCamera::FromSpawn;
    void FromMap(PersistData* record, int mapIndex) override;
    void RemoveMeFromWorld(bool fromOwnThread) override;
    void PollWorldMessage() override {}
    void ProcessMyMessages() override {}
    void Despatch(int state, bool isTrigger) override;

    bool Active = false; // the camera has the focus
    int FollowID = -1;   // the camera whose matrix and field of view it copies

protected:
    int Init();
    int Tracking();

private:
    // Copies the followed camera; false when it is gone.
    bool CopyFollowed(bool withFov);
};

extern EntityFactoryOf<HKSL9SDCamera> HKSL9SDCameraFactoryBase;
