// The camera through which a player's view is rendered (least form): it
// follows an entity's head, looking 10000 units ahead along the head's
// view, and is the render camera of that entity's scene view.
#pragma once

#include "Components/EntityLibs/EntityFactory.h"
#include "Components/MathLib/MathLib"
#include "world/SceneView.h"

class Camera : public WorldCamera {
public:
    // How far ahead of the head the look point lies.
    static constexpr float kLookDistance = 10000.0f;

    Camera() = default;
    void InitialiseEntityMembers() override;
    void Despatch(int state, bool isTrigger) override;

    // Follows entity `id` (a player: its head position and view) and makes
    // this camera the render camera of that entity's scene view.
    void FollowPlayer(int id);
    // Moves the camera to the followed entity's head, looking along its
    // view. False (camera left as it is) when there is no such entity.
    bool TrackFollowed();

    int Mode = 0;            // 0 starting, 1 free, 2 following
    int FollowEntityID = -1; // entity followed, -1 none
    int LookEntityID = 0;
    MathLib::Vec3f LookPoint{0.0f, 0.0f, 0.0f};
    float TargetFov = kDefaultFieldOfView;

private:
    int Start();
    int Follow();
};

// The camera matrix at `eye` looking at `target` with the world's y axis up
// (rows: right, up, forward, position). A target straight above or below
// the eye, or on it, keeps `fallback`'s orientation.
MathLib::Matrix CameraLookAt(const MathLib::Vec3f& eye, const MathLib::Vec3f& target,
                             const MathLib::Matrix& fallback);

// The "Camera" factory.
extern EntityFactoryOf<Camera> CameraFactoryBase;
