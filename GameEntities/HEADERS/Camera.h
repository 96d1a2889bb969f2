// The camera through which a player's view is rendered, and the level's
// placed cameras. A player's camera follows the player's head bone and looks
// 10000 units ahead along it; a map camera waits for its first map member,
// then follows and looks at what it is told with smoothing, or flies freely
// from pad 0 when it has nothing to follow. World variables "SideOn",
// "TopDown" and "Isometric" give three alternative views of the followed
// entity.
#pragma once

#include <cstdint>
#include <vector>

#include "Components/EntityLibs/EntityFactory.h"
#include "Components/MathLib/MathLib"
#include "world/SceneView.h"

class PersistData;
class SpawnData;

// The camera's parameter block of a map record, 40 bytes little-endian.
struct CameraParameterBlock {
    static constexpr int kBytes = 40;
    float FovBlend = 1.0f;
    MathLib::Vec3f FollowOffset{0.0f, 0.0f, 0.0f};
    float FollowSmoothing = 1.0f;
    MathLib::Vec3f LookOffset{0.0f, 0.0f, 0.0f};
    float LookSmoothing = 1.0f;
    std::int32_t MemberCount = 0;
};

// Reads a map record's camera blocks: the parameter block (a block shorter
// than 40 bytes is not taken: the defaults stay, with a message) and the
// member ids that follow it (only the ids the block holds; a negative count
// reads none). False when the parameter block was not taken.
bool ReadCameraMapBlocks(PersistData* record, CameraParameterBlock& block, std::vector<int>& members);

class Camera : public WorldCamera {
public:
    // The camera's own messages (entity category 0x4).
    static constexpr int MSG_CAMERA_ATTACH = 0x40004;
    static constexpr int MSG_CAMERA_LOOK_FOLLOW = 0x100004;
    static constexpr int MSG_CAMERA_FOLLOW = 0x110004;
    static constexpr int MSG_CAMERA_FOLLOW_BONE = 0x120004;
    static constexpr int MAKE_CAMERA_FOCUS = 0x130004;
    static constexpr int DELETE_CAMERA_FOCUS = 0x140004;
    static constexpr int MSG_CAMERA_LOOK_BONE = 0x180004;

    Camera();
    ~Camera() override;
    void FromSpawn(int parentId, SpawnData* block) override;
    using WorldCamera::FromSpawn;
    void FromMap(PersistData* record, int mapIndex) override;
    void InitialiseEntityMembers() override;
    const MathLib::Matrix* GetMatrix() const override;
    void Run() override;
    void UpdatePosition() override;
    void PollWorldMessage() override {}
    void ProcessMyMessages() override {}
    void Despatch(int state, bool isTrigger) override;

    void UpdateFOV();
    void SetToEntity(int id) { LookEntityID = id; }
    void LookAt(MathLib::Vec3f const& p);

    // ---- members, in declaration order ----
    float FovBlend = 1.0f;
    MathLib::Vec3f FollowOffset{0.0f, 0.0f, 0.0f};
    float FollowSmoothing = 1.0f;
    MathLib::Vec3f LookOffset{0.0f, 0.0f, 0.0f};
    float LookSmoothing = 1.0f;
    int MemberCount = 0;
    int* MemberIDs = nullptr;
    bool FollowBoneSet = false;
    int FollowBone = -1;
    bool LookBoneSet = false;
    int LookBone = -1;
    int Mode = 0; // 0 starting, 1 free, 2 following, 3 waiting for its map member
    MathLib::Vec3f LookPoint{0.0f, 0.0f, 0.0f};
    float Pitch = 0.0f, Yaw = 0.0f;
    float TargetFov = kDefaultFieldOfView;
    int FollowEntityID = -1;
    int LookEntityID = -1;
    mutable MathLib::Matrix ShakenMatrix = MathLib::Matrix::_identity;

private:
    void ReadFollowMessages();
    void RunFree();
    void TraceMode(int was);
};

// The camera matrix at `eye` looking at `target` with the world's y axis up
// (rows: right, up, forward, position). A view within 0.01 radian of
// straight up or down, or none, keeps `fallback`'s orientation.
MathLib::Matrix CameraLookAt(const MathLib::Vec3f& eye, const MathLib::Vec3f& target,
                             const MathLib::Matrix& fallback);

// The "Camera" factory.
extern EntityFactoryOf<Camera> CameraFactoryBase;
