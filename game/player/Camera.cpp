/*
 * Places a player's view camera at the followed entity's head and turns it along the head's
 * direction. FollowPlayer sets the mode, tracks once and claims the camera focus; the Start state
 * then passes on to Follow, which tracks again each time it wakes. With nobody to follow, Start
 * keeps the camera free. When the followed player can't be resolved, the camera gives up its focus
 * and asks to be removed.
 */
#include "game/player/Camera.h"

#include <cmath>

#include "game/player/Player.h"
#include "world/WorldEntities.h"

constinit EntityFactoryOf<Camera> CameraFactoryBase{"Camera", "WorldCamera", static_cast<int>(0xa0d3328c), 1};

// The side vector is as long as the view times the sine of its angle to the vertical, so the 1e-6
// test is relative to distance. A view straight up or down has no side vector to normalise and
// keeps the fallback's rows; the position row is set either way.
MathLib::Matrix CameraLookAt(const MathLib::Vec3f& eye, const MathLib::Vec3f& target,
                             const MathLib::Matrix& fallback) {
    MathLib::Matrix m = fallback;
    const MathLib::Vec3f view = target - eye;
    const MathLib::Vec3f up{0.0f, 1.0f, 0.0f};
    const MathLib::Vec3f side = Cross(up, view);
    if (std::isfinite(side.Magnitude()) && side.Magnitude() > 1e-6f * view.Magnitude()) {
        const MathLib::Vec3f forward = Normalised(view);
        const MathLib::Vec3f right = Normalised(side);
        const MathLib::Vec3f realUp = Cross(forward, right);
        m.row[0] = MathLib::Vec4f{right.x, right.y, right.z, 0.0f};
        m.row[1] = MathLib::Vec4f{realUp.x, realUp.y, realUp.z, 0.0f};
        m.row[2] = MathLib::Vec4f{forward.x, forward.y, forward.z, 0.0f};
    }
    m.row[3] = MathLib::Vec4f{eye.x, eye.y, eye.z, 1.0f};
    return m;
}

void Camera::InitialiseEntityMembers() {
    WorldCamera::InitialiseEntityMembers();
    TargetFov = fieldOfView;
}

void Camera::FollowPlayer(int id) {
    FollowEntityID = id;
    LookEntityID = id;
    // Set before the Start state runs, this makes Start hand over to Follow instead of going free.
    Mode = 2;
    TrackFollowed();
    MakeCameraFocus(id);
}

bool Camera::TrackFollowed() {
    WorldEntities* w = EntityWorld();
    Entity* e = (w && FollowEntityID != -1) ? w->GetEntityFromWorld(FollowEntityID) : nullptr;
    auto* player = dynamic_cast<ENTITYVEXAPlayer*>(e);
    if (!player) return false;
    const MathLib::Vec3f head = player->GetHeadPos();
    LookPoint = head + player->GetHeadDirection() * kLookDistance;
    matrix = CameraLookAt(head, LookPoint, matrix);
    return true;
}

int Camera::Start() {
    // The returned 1 is the index of Follow in the kStates table of Despatch.
    if (Mode == 2) return 1;
    // Nothing to follow: a free camera, the render camera of the first view.
    Mode = 1;
    MakeCameraFocus(-1);
    for (;;) {
        const int forced = SleepInState();
        if (forced >= 0) return forced;
    }
}

int Camera::Follow() {
    for (;;) {
        // The followed entity has gone: the camera leaves the view and
        // asks to leave the world.
        if (Mode == 2 && !TrackFollowed()) {
            // Leaving mode 2 keeps this clean-up from running again if the state wakes before the
            // removal takes effect.
            Mode = 0;
            FollowEntityID = -1;
            DeleteCameraFocus();
            Entity::RemoveEntityFromWorld(id);
        }
        const int forced = SleepInState();
        if (forced >= 0) return forced;
    }
}

void Camera::Despatch(int state, bool isTrigger) {
    static int (Camera::*const kStates[])() = {&Camera::Start, &Camera::Follow};
    DespatchStates(this, state, isTrigger, kStates);
}
