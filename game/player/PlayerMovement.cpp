// The player's movement: the sticks shaped by the layout, the look curve,
// the springs and the sensitivities; walking and the developer fly mode; the
// zoom field of view; the eye height and head lean; and the walk, run and
// idle animations.
#include <cmath>

#include "FrontEnd/GameInfo.h"
#include "FrontEnd/SaveData.h"
#include "GameEntities/HEADERS/HKSL9SDCamera.h"
#include "Components/MathLib/MathLib"
#include "Components/MathLib/RandKnuth.h"
#include "game/ai/AINPC.h"
#include "game/player/Player.h"
#include "game/player/PlayerTrace.h"
#include "world/World.h"
#include "world/WorldEntities.h"

namespace {

constexpr float kMovementDegToRad = 0.017453292f;

// The look-stick response curve: (sin(|v| x 60 + 300 degrees) + 1)^2, read
// from the sine table, with the sign of v; 0 below 0.018.
float MovementLookCurve(float v) {
    const float a = (std::fabs(v) * 60.0f + 300.0f) * kMovementDegToRad;
    const int index = static_cast<int>(a * 8192.0f / (2.0f * 3.1415927f)) & 0x1fff;
    const float s = MathLib::Sine_Table[index] + 1.0f;
    const float curved = s * s;
    if (curved < 0.018f) return 0.0f;
    return v > 0.0f ? curved : -curved;
}

// Null without game information or for a player number outside the table, and the table entry
// itself may be null. The callers then fall back to defaults: sticks not swapped, look not
// inverted, sensitivity 5, target aid 2.
const Save_Data* MovementProfile(int player) {
    if (!pGameInfo || player < 0 || player >= GameInfo::kPlayers) return nullptr;
    return pGameInfo->ActiveProfile[player];
}

float MovementSensitivity(const Save_Data* profile, int offset) {
    if (!profile) return 5.0f;
    const float v = SaveBytes::F32(profile->Bytes(), offset);
    // Outside 0-10 or not a number: the neutral 5.
    return std::isfinite(v) && v >= 0.0f && v <= 10.0f ? v : 5.0f;
}

// The target aid helps only on an NPC that is a target (type 1) and whose
// body state is none of 4, 5, 7, 8, 10 and 12.
bool MovementTargetAidApplies(int targetType, int targetId) {
    if (targetType != 1 || !theWorld) return false;
    // The cast gives null both for a missing entity and for one of another class, so either one
    // simply gets no aid.
    const auto* npc = dynamic_cast<const ENTITYVEXAAINPC*>(theWorld->GetEntityFromWorld(targetId));
    if (!npc) return false;
    switch (npc->bodyState) {
    case 4:
    case 5:
    case 7:
    case 8:
    case 10:
    case 12:
        return false;
    default:
        return true;
    }
}

using PlayerTransition = ENTITYanimatedsentient::animactiontransitionmap;
// In these lists the first number of a row matches a row of VEXAPlayerAnimMap, and a row starting
// with -1 closes the list. The walking, running and walk-back lists each name idle and the other
// two movement actions but not their own.
constexpr PlayerTransition kPlayerReloadFireTransitions[] = {{0, 1, 0}, {12, 1, 0}, {-1, 0, 0}};
constexpr PlayerTransition kPlayerWalkingTransitions[] = {{0, 3, 0}, {4, 3, 0}, {3, 3, 0}, {-1, 0, 0}};
constexpr PlayerTransition kPlayerRunningTransitions[] = {{0, 3, 0}, {4, 3, 0}, {2, 3, 0}, {-1, 0, 0}};
constexpr PlayerTransition kPlayerWalkBackTransitions[] = {{0, 3, 0}, {2, 3, 0}, {3, 3, 0}, {-1, 0, 0}};
constexpr PlayerTransition kPlayerFistTransitions[] = {{0, 2, 0}, {2, 2, 0}, {3, 2, 0}, {4, 2, 0}, {-1, 0, 0}};

} // namespace

// The first-person arms' main actions.
const ENTITYanimatedsentient::animactionmap VEXAPlayerAnimMap[13] = {
    {"IDLE", nullptr, -1, "MainPlayerIdle", nullptr},
    {"RELOAD", kPlayerReloadFireTransitions, 0, "MainPlayerReload", nullptr},
    {"WALKING", kPlayerWalkingTransitions, -1, "MainPlayerWalk", nullptr},
    {"RUNNING", kPlayerRunningTransitions, -1, "MainPlayerWalk", nullptr},
    {"WALKBACK", kPlayerWalkBackTransitions, -1, "MainPlayerWalk", nullptr},
    {"FISTCLENCH", kPlayerFistTransitions, 0, "MainPlayerIdle2", nullptr},
    {"PlayerLowerWeapon", nullptr, 0, "MainPlayerLowerWeapon", nullptr},
    {"PlayerRaiseWeapon", nullptr, 0, "MainPlayerRaiseWeapon", nullptr},
    {"PlayerFirePrepareWeapon", nullptr, 0, "MainPlayerFirePrepareWeapon", nullptr},
    {"PlayerArmThrow", nullptr, 0, "MainPlayerArmThrow", nullptr},
    {"PlayerArmRetract", nullptr, 0, "MainPlayerArmRetract", nullptr},
    {"PlayerMeleeAttack", nullptr, 0, "MainPlayerMelee", nullptr},
    {"PlayerFire", kPlayerReloadFireTransitions, 0, "MainPlayerFire", nullptr},
};

// Action numbers are row positions in VEXAPlayerAnimMap: 0 idle, 2 walk, 3 run, 4 walk back, 5
// fist clench. Reordering the table means changing the numbers used below and in the transition
// lists as well.
void ENTITYVEXAPlayer::InitialiseAnimationMaps() {
    InitialiseActionMap(VEXAPlayerAnimMap, 0);
}

// A granted movement animation request, traced by its action's name.
bool ENTITYVEXAPlayer::MovementActionChange(int action) {
    if (!MainActionChange(action, 0, ACTION_NORMAL)) return false;
    // Only a change of action is traced, so an action granted again and again writes one line.
    if (action != controlsTrace.moveAction) {
        controlsTrace.moveAction = action;
        PlayerTrace("%d move \"%s\"", id, VEXAPlayerAnimMap[action].actionName);
    }
    return true;
}

bool ENTITYVEXAPlayer::ProfileSwapSticks() const {
    const Save_Data* p = MovementProfile(PlayerNumber);
    return p && p->U8(SaveOffset::MovementStick) != 0;
}

bool ENTITYVEXAPlayer::ProfileInvertLook() const {
    const Save_Data* p = MovementProfile(PlayerNumber);
    return p && p->U8(SaveOffset::LookVertical) != 0;
}

float ENTITYVEXAPlayer::ProfilePitchSensitivity() const {
    return MovementSensitivity(MovementProfile(PlayerNumber), SaveOffset::LookSpeedVertical);
}

float ENTITYVEXAPlayer::ProfileYawSensitivity() const {
    return MovementSensitivity(MovementProfile(PlayerNumber), SaveOffset::LookSpeedHorizontal);
}

int ENTITYVEXAPlayer::ProfileTargetAid() const {
    const Save_Data* p = MovementProfile(PlayerNumber);
    return p ? p->U8(SaveOffset::ControllerOption52) : 2;
}

void ENTITYVEXAPlayer::GetCurrentForwardAndLateral(int, float* forward, float* lateral) {
    const bool swap = ProfileSwapSticks();
    // Movement reads the opposite pair of controls for the look, so both places must test the swap
    // the same way or one stick would do both jobs.
    float f = ControlRead(swap ? 3 : 1, CONTROLMODE_ANALOG);
    float l = ControlRead(swap ? 2 : 0, CONTROLMODE_ANALOG);
    if (theWorld) theWorld->WORLDRescaleAxes(l, f);
    if (forward) *forward = std::fmax(-1.0f, std::fmin(1.0f, f));
    if (lateral) *lateral = std::fmax(-1.0f, std::fmin(1.0f, l));
}

void ENTITYVEXAPlayer::Movement() {
    // With none of the three view bits set, nothing here advances: springs, zoom and animation
    // timers keep their values for the next active frame.
    if ((ViewFlags & 0x7) == 0) return;
    const float dt = WorldFrameStep();
    const bool swap = ProfileSwapSticks();
    // 1. Look.
    float yaw = ControlRead(swap ? 0 : 2, CONTROLMODE_ANALOG);
    float pitch = ControlRead(swap ? 1 : 3, CONTROLMODE_ANALOG);
    if (theWorld) theWorld->WORLDRescaleAxes(yaw, pitch);
    if (!ProfileInvertLook()) pitch = -pitch;
    yaw = std::fmax(-1.0f, std::fmin(1.0f, yaw));
    pitch = std::fmax(-1.0f, std::fmin(1.0f, pitch));
    // 2.
    if (DampenLookStick) {
        pitch = MovementLookCurve(pitch);
        yaw = MovementLookCurve(yaw);
    }
    // 3. Movement sticks and the lock after leaving zoom.
    float fwd = 0.0f, lat = 0.0f;
    GetCurrentForwardAndLateral(PlayerNumber, &fwd, &lat);
    // The lock holds while the stick stays at or beyond the stored level, and zeroing the spring
    // keeps old sideways motion from leaking out. With a level of 0.6, a stick held at 0.7 gives
    // no sidestep; easing it to 0.5 clears the lock, and that same frame already moves.
    if (ZoomExitLateralLevel > 0.0f) {
        if (std::fabs(lat) >= ZoomExitLateralLevel) {
            lat = 0.0f;
            LateralSpring.SetCurrent(0.0f);
        } else {
            ZoomExitLateralLevel = 0.0f;
        }
    }
    // 4. Springs.
    fwd = ForwardSpring.Update(fwd);
    // The zoom spring is fed the forward value already smoothed above, so the zoom lags the stick
    // more than walking does.
    const float z = ZoomSpring.Update(fwd);
    lat = LateralSpring.Update(lat);
    float fa = 0.0f, la = 0.0f;
    const bool zoomView = (ViewFlags & 0x6) != 0;
    bool zoomRuns = false;
    float zoomMin = 0.0f, zoomMax = 0.0f;
    bool continuous = false;
    if (zoomView) {
        int upgrade = Inventory.GetActiveWeapon().GetCurrentUpgrade(PlayerWeapon::UPGRADE_ZOOM);
        if (ControlState == 9) upgrade = 3;
        // Any other upgrade level leaves zoomRuns false: the player still walks in the zoom view
        // and the field of view is not driven from here.
        switch (upgrade) {
        case 1:
            zoomMin = 35.0f, zoomMax = 53.0f, zoomRuns = true;
            break;
        case 2:
            zoomMin = 20.0f, zoomMax = 53.0f, zoomRuns = true;
            break;
        case 3:
            zoomMin = 5.0f, zoomMax = 53.0f, zoomRuns = true, continuous = true;
            break;
        default:
            break;
        }
    }
    if (DebugFly) {
        // 5. Fly mode.
        fa = 1000.0f * fwd;
        la = 800.0f * lat;
        if (!zoomView) {
            // Crouching turns the forward stick into vertical flight along the world's Y axis.
            if (IsCrouching()) {
                AbsAccelerateY(fa);
            } else {
                RelAccelerateZ(fa);
            }
            RelAccelerateX(la);
        }
    } else {
        // 6. Walking.
        fa = fwd * ForwardSpeed * 100.0f * MovementScale;
        la = lat * LateralSpeed * 100.0f * MovementScale;
        // A diagonal push counts as no more than one full stick for the accuracy loss, and
        // crouching halves it.
        float m = std::fmin(1.0f, std::fabs(fwd) + std::fabs(lat));
        if (IsCrouching()) {
            fa *= 0.5f;
            la *= 0.5f;
            m *= 0.5f;
        }
        if (!zoomRuns) {
            const float t = TranqSpring.GetCurrent();
            if (t != 0.0f) {
                // A spring value of 1 halves the speed and 0.5 leaves three quarters. The lowered
                // fa also reaches the animation choice.
                fa *= 1.0f - 0.5f * t;
                la *= 1.0f - 0.5f * t;
            }
            RelAccelerateZ(fa);
            RelAccelerateX(la);
            Inventory.GetActiveWeapon().LoseAccuracyFromMovement(m);
        }
    }
    // 7. Zoom.
    if (!DebugFly && zoomRuns) {
        // The halfway field is 44 for level 1, 36.5 for level 2 and 29 for level 3. The view
        // closes to it at 50 a second, so 53 to 44 takes 0.18 seconds, and the step becomes 1 on
        // the following frame. Only level 3 then lets the forward stick move the field between 5
        // and 53.
        const float mid = zoomMax - (zoomMax - zoomMin) * 0.5f;
        if (CameraZoomStep < 1) {
            if (CameraFOV > mid) {
                CameraFOV = std::fmax(mid, CameraFOV - 50.0f * dt);
            } else {
                CameraZoomStep = 1;
            }
        }
        if (continuous && CameraZoomStep >= 1) {
            CameraFOV -= ZoomSpeed * z * dt;
            CameraFOV = std::fmax(zoomMin, std::fmin(zoomMax, CameraFOV));
        }
        if (WorldEntities* w = EntityWorld(); w && ZoomCameraID != -1)
            w->WORLDSendMessage(id, HKSL9SDCamera::MSG_CAMERA_FOV, ZoomCameraID,
                                MathLib::Vec3f{CameraFOV, 0.0f, 0.0f}, CameraID, nullptr);
        // The zoomed lateral curve cuts below 0.018 like the look curve.
        lat = MovementLookCurve(lat);
    }
    // 8. Target aid on an NPC target under the view centre.
    float c = 0.0f;
    if (!(ViewFlags & 0x2)) {
        const int aid = ProfileTargetAid();
        if ((aid == 1 || aid == 2) && MovementTargetAidApplies(GetTargetType(), GetTargetID())) {
            if (aid == 2) {
                yaw *= TargetAidLook;
                pitch *= TargetAidLook;
            }
            // The angle the sidestep spans at the target's distance, negated: la 100 at distance
            // 100 gives -45 degrees, times TargetAidStrafe. It is added to the yaw after step 9,
            // so neither the sensitivity nor the zoom scales it.
            const float d = GetTargetDistance();
            if ((ViewFlags & 0x1) && la != 0.0f && d > 0.0f)
                c = -std::atan2(la, d) * (1.0f / kMovementDegToRad) * TargetAidStrafe;
        }
    }
    // 9. Look springs and sensitivities.
    pitch = PitchSpring.Update(pitch);
    yaw = YawSpring.Update(yaw);
    // A sensitivity of 5 leaves the base speed as it is; 10 adds 100 and 0 takes 100 away.
    yaw *= YawSpeed + (ProfileYawSensitivity() - 5.0f) * 20.0f;
    pitch *= PitchSpeed + (ProfilePitchSensitivity() - 5.0f) * 20.0f;
    if (zoomView) {
        // Turning slows in proportion to the field of view, so at half the default field the same
        // stick turns at half the rate.
        yaw *= CameraFOV / DefaultPlayerCamFOV;
        pitch *= CameraFOV / DefaultPlayerCamFOV;
    }
    // 10. (No turn asked: the physics rotation is left as it is.)
    if (yaw + c != 0.0f) Yaw(yaw + c);
    // The view's pitch is the body pose's (its step 10 turns the view by
    // the pitch rate: a stick pushed up looks up unless the look is
    // inverted).
    // 11. Eye height.
    CrouchSpring.Update(IsCrouching() ? 100.0f : 170.0f);
    // 12.
    SetBodyPositions(fwd, lat, pitch, yaw + c);
    // 13. Head lean.
    HeadLeanSpring.Update(zoomView ? LateralSpring.GetTarget() : 0.0f);
    // The lean follows the lateral spring's target rather than its smoothed value, which would be
    // smoothed twice. Outside the zoom view the target is 0 and the head eases back upright.
    DoHead(HeadLeanSpring.GetCurrent());
    // 14.
    DoMovementAnimations(fa);
}

// Picks an action from the forward acceleration, but only in control state 0, out of zoom and more
// than 0.25 seconds after the last granted walk or run. Otherwise it just advances the timers. A
// granted walk back does not restart that wait.
void ENTITYVEXAPlayer::DoMovementAnimations(float fa) {
    const float dt = WorldFrameStep();
    if (ControlState == 0 && !IsZooming() && MoveAnimTimer > 0.25f) {
        if (fa < 0.0f) {
            if (MovementActionChange(4)) IdleTimer = 0.0f;
        } else if (fa <= 50.0f) {
            IdleTimer += dt;
        } else {
            IdleTimer = 0.0f;
            bool granted = false;
            if (fa > 220.0f) {
                RunTimer += dt;
                // Until the run-up passes half a second no action is requested, so the arms keep
                // the one they have.
                if (RunTimer > 0.5f) granted = MovementActionChange(3);
            } else {
                // Slowing to a walk shrinks the run-up instead of clearing it: 0.5 becomes 0.15,
                // then 0.045 on the next pass through here.
                RunTimer *= 0.3f;
                granted = MovementActionChange(2);
            }
            if (granted) IdleTimer = MoveAnimTimer = 0.0f;
        }
        return;
    }
    if (ControlState == 0) {
        IdleTimer += dt;
    } else {
        IdleTimer = 0.0f;
    }
    MoveAnimTimer += dt;
}

void ENTITYVEXAPlayer::DoIdleAnimations() {
    if (ViewFlags & 0x1) {
        // An unfinished action is left to play out, since the requests below are forced and would
        // cut it off.
        if (!ControlsActionComplete()) return;
        // The draw is made only once the idle time allows the clench and
        // the arms can play it (it leaves the shared random numbers alone
        // otherwise).
        if (IdleTimer > 8.5f && HasAnimation(5) && MathLib::gRandKnuth.Rand().x * 3.0f > 2.4f) {
            MainActionChange(5, 0, ACTION_FORCED);
            // Starting again from 1 rather than 0 allows the next clench after another 7.5 seconds
            // of idling. When the draw fails the timer stays, so a new draw follows each finished
            // idle.
            IdleTimer = 1.0f;
        } else {
            MainActionChange(0, 0, ACTION_FORCED);
        }
    } else if (ViewFlags & 0x6) {
        if (ControlsActionComplete()) MainActionChange(0, 0, ACTION_FORCED);
    }
}
