// The first-person pose: the head look (view pitch, breathing, flinch), the
// weapon sway (kick, knock, the scope wander with its tiredness and
// heartbeat), the weapon offset (hold position, lag behind movement and
// turning, recoil, retraction when something is close), the bones other
// code finds the head, the weapon's dummies and the grenade hand by, and
// the grenade and spent-shell launch velocities taken from those bones.
#include <algorithm>
#include <cmath>

#include "Components/EntityLibs/ModelInstance.h"
#include "FrontEnd/GameInfo.h"
#include "game/player/Player.h"
#include "world/MotionBlur.h"
#include "world/Shake.h"
#include "world/World.h"

// The bone the arm target modifier turns.

namespace {

constexpr float kBodyDegToRad = 0.01745329f;
constexpr float kBodyTwoPi = 6.2831853f;

// The three-angle rotation of the pose, angles in degrees.
MathLib::Matrix BodyRot(float x, float y, float z) {
    return MathLib::Matrix(x * kBodyDegToRad, y * kBodyDegToRad, z * kBodyDegToRad,
                           MathLib::Vec4f{0.0f, 0.0f, 0.0f, 1.0f});
}

MathLib::Matrix BodyTranslation(float x, float y, float z) {
    MathLib::Matrix m = MathLib::Matrix::_identity;
    m.row[3] = MathLib::Vec4f{x, y, z, 1.0f};
    return m;
}

void AddToTranslation(MathLib::Matrix& m, float x, float y, float z) {
    m.row[3].x += x;
    m.row[3].y += y;
    m.row[3].z += z;
}

// A pad pulse of the heartbeat.
void HeartbeatPulse(int pad) {
    IShakeManager* shakes = theWorld ? theWorld->GetShakeManager() : nullptr;
    if (shakes) shakes->StartControllerShake(pad, 0.1f, 0.1f, IShakeManager::SHAKE_FLAG_CONTROLLER);
}

float BodyRandRange(float lo, float hi) {
    return theWorld ? theWorld->WORLDRandRange(lo, hi) : lo;
}

} // namespace

void ENTITYVEXAPlayer::SetBodyPositions(float forward, float lateral, float pitchRate, float yawRate) {
    const float dt = WorldFrameStep();
    const PlayerWeapon& weapon = Inventory.GetActiveWeapon();
    // 1.
    WeaponSwayMatrix = MathLib::Matrix::_identity;
    // 2. Sustained fire and the kick's scale.
    const float recoil = weapon.GetCurrentRecoil(), maxRecoil = weapon.GetMaxRecoil();
    const float r = recoil != 0.0f && maxRecoil != 0.0f ? recoil / maxRecoil : 0.0f;
    if (r > 0.5f)
        SustainedFireTimer = std::min(SustainedFireTimer + dt, 2.0f);
    else
        SustainedFireTimer = std::max(SustainedFireTimer - dt, 0.0f);
    RecoilRumbleAmount = std::min(0.5f * SustainedFireTimer, 0.5f);
    float k = 1.0f;
    if (r > 0.5f)
        k = 1.0f + 4.0f * (r - 0.5f);
    else if (SustainedFireTimer == 0.0f && r < 0.2f)
        k = 1.0f + 2.0f * (0.3f - r);
    // 3. The rumble and the blur only while the trigger holds in the firing state.
    if (!((Inventory.GetTrigger().GetFlags() & PlayerTrigger::PRESSED) && ControlState == 1)) RecoilRumbleAmount = 0.0f;
    GetMotionBlur();
    if (RecoilBlur) RecoilBlur->value = 1.4f * RecoilRumbleAmount;
    if (RecoilRumble) RecoilRumble->SetAmplitude(0.2f * RecoilRumbleAmount);
    // 4. Kick.
    const float* kick = weapon.GetCurrentKick();
    if (kick[0] * kick[0] + kick[1] * kick[1] > 0.0f)
        WeaponSwayMatrix = WeaponSwayMatrix * BodyRot(kick[0] * k, kick[1] * k, 0.0f);
    // 5. Knock, decaying; a step that overshoots clears it.
    if (WeaponKnock[0] != 0.0f || WeaponKnock[1] != 0.0f) {
        WeaponSwayMatrix = WeaponSwayMatrix * BodyRot(WeaponKnock[0], WeaponKnock[1], 0.0f);
        const float dx = WeaponKnock[0] * dt * 10.0f, dy = WeaponKnock[1] * dt * 10.0f;
        const float ax = WeaponKnock[0] - dx, ay = WeaponKnock[1] - dy;
        if (ax * ax + ay * ay > WeaponKnock[0] * WeaponKnock[0] + WeaponKnock[1] * WeaponKnock[1]) {
            WeaponKnock[0] = WeaponKnock[1] = 0.0f;
        } else {
            WeaponKnock[0] = ax;
            WeaponKnock[1] = ay;
        }
    }
    // 6. What drives the wander.
    const bool scope = (ViewFlags & 0x2) != 0 && ControlState != 9;
    float intensity = 0.0f, speedFactor = 1.0f;
    bool active = false;
    if (GasLevel != 0.0f) {
        speedFactor = 0.5f;
        active = true;
        intensity = std::max(intensity, 1.5f * GasLevel);
    }
    if (const float t = TranqSpring.GetCurrent(); t != 0.0f) {
        speedFactor = 1.0f;
        active = true;
        intensity = std::max(intensity, 2.0f * t);
    }
    if (scope) {
        active = true;
        intensity = std::max(intensity, ZoomTiredness);
    }
    if (active) {
        Wander1.Phase -= intensity * dt * WanderSpeedSpring1.Update(Wander1.Speed * speedFactor);
        Wander2.Phase -= intensity * dt * WanderSpeedSpring2.Update(Wander2.Speed * speedFactor);
    }
    // 7. Tiredness and the heartbeat.
    if (scope) {
        ZoomTiredness = std::max(ZoomTiredness - dt / ZoomRecoveryTime, 0.03f);
        HeartbeatTimer -= dt;
        if (HeartbeatTimer < 0.0f) {
            Sound_PlayWithVolume(HeartbeatSound, 0.5f + 0.5f * ZoomTiredness, nullptr, 0);
            HeartbeatTimer = 1.5f - 1.25f * ZoomTiredness;
            HeartbeatShakeTimer = 0.2f;
            HeartbeatPulse(PlayerNumber);
            HeartbeatShake = 1.0f;
        }
        HeartbeatShakeTimer -= dt;
        if (HeartbeatShakeTimer < 0.0f) {
            HeartbeatShakeTimer = HeartbeatTimer + 0.2f;
            HeartbeatPulse(PlayerNumber);
        }
        HeartbeatShake = std::max(HeartbeatShake - 1.5f * dt, 0.0f);
    } else {
        HeartbeatShake = 0.0f;
        const float s = std::fabs(forward) + std::fabs(lateral);
        if (s > 0.3f)
            ZoomTiredness = std::min(ZoomTiredness + s * dt / ZoomTiringTime, 1.0f);
        else
            ZoomTiredness = std::max(ZoomTiredness - dt / ZoomRecoveryTime, 0.0f);
        HeartbeatTimer = 0.0f;
        HeartbeatShakeTimer = 0.2f;
    }
    // 8. New wander cycles; only the yaw axis grows with a strong effect.
    for (Wander* w : {&Wander1, &Wander2}) {
        if (!(w->Phase < 0.0f)) continue;
        w->Scale = BodyRandRange(ZoomWanderScaleMin, ZoomWanderScaleMax);
        w->Speed = BodyRandRange(ZoomWanderSpeedMin, ZoomWanderSpeedMax);
        if (w == &Wander1 && intensity > 1.0f) w->Scale *= 2.0f * intensity;
        w->Phase += 1.0f;
    }
    // 9. The wander angles.
    if (active) {
        const float c = IsCrouching() ? ZoomWanderCrouchModifier : 1.0f;
        Wander1.Value = MathLib::TableSin(kBodyTwoPi * Wander1.Phase) * WanderScaleSpring1.Update(Wander1.Scale * c);
        Wander2.Value = MathLib::TableSin(kBodyTwoPi * Wander2.Phase) * WanderScaleSpring2.Update(Wander2.Scale * c);
    } else {
        Wander1.Value *= 0.5f;
        Wander2.Value *= 0.5f;
        Wander1.Phase = Wander2.Phase = 0.0f;
    }
    WeaponSwayMatrix = WeaponSwayMatrix * BodyRot(Wander2.Value, Wander1.Value, 0.0f);
    // 10. The view pitch.
    ViewPitch = std::clamp(ViewPitch - pitchRate * dt, -75.0f, 75.0f);
    // 11. Levelling while walking straight on, when the profile asks for it.
    const Save_Data* profile =
        pGameInfo && PlayerNumber >= 0 && PlayerNumber < 4 ? pGameInfo->ActiveProfile[PlayerNumber] : nullptr;
    if (profile && profile->U8(SaveOffset::ControllerOption49) != 0) {
        if (std::fabs(forward) < 0.7f) PitchLevelTimer = 0.0f;
        if (std::fabs(PitchSpring.GetCurrent()) > 0.2f) PitchLevelTimer = 0.0f;
        PitchLevelTimer += dt;
        if (PitchLevelTimer > 0.5f) ViewPitch -= ViewPitch * dt * 2.5f * std::fabs(forward);
    }
    // 12. Breathing, which a moving stick stops.
    if (!(ViewFlags & 0x2)) {
        const float m = std::max(std::fabs(forward), std::fabs(lateral));
        BreathPhase += dt * 0.5f * (1.0f - std::min(5.0f * m, 1.0f));
        if (BreathPhase > 1.0f) BreathPhase -= 1.0f;
    }
    // 13. The head look; its translation row stays.
    const float b = 0.15f * MathLib::TableSin(kBodyTwoPi * BreathPhase) * (1.0f + ZoomTiredness);
    const float f = FlinchSpring.GetCurrent();
    const MathLib::Matrix look = BodyRot(ViewPitch + b + f * FlinchPitch, f * FlinchYaw, 0.0f);
    for (int i = 0; i < 3; ++i) HeadLookMatrix.row[i] = look.row[i];
    // 14. The weapon lags behind the sticks.
    float F = WeaponForwardSpring.Update(forward), L = WeaponLateralSpring.Update(lateral);
    float P = WeaponPitchSpring.Update(pitchRate), Y = WeaponYawSpring.Update(yawRate);
    F *= F < 0.0f ? WeaponSlideForward : WeaponSlideBackward;
    L *= L < 0.0f ? WeaponSlideRight : WeaponSlideLeft;
    P *= P < 0.0f ? WeaponTurnUp : WeaponTurnDown;
    Y *= Y < 0.0f ? WeaponTurnLeft : WeaponTurnRight;
    WeaponOffsetMatrix = BodyTranslation(-100.0f * L, 0.0f, -100.0f * F) * BodyRot(-P, -Y, 0.0f);
    // 15. Recoil pushes it back along the aim.
    const float aimLength = AimDirection.Magnitude();
    if (aimLength > 0.0f) {
        const float push = -100.0f * recoil / aimLength;
        AddToTranslation(WeaponOffsetMatrix, AimDirection.x * push, AimDirection.y * push, AimDirection.z * push);
    }
    // 16. The weapon's hold position.
    if (InYourFace) {
        const MathLib::Vec3f hold = GetWeaponPosition();
        AddToTranslation(WeaponOffsetMatrix, hold.x, hold.y, hold.z);
    }
    // 17.
    DoWeaponRetraction();
}

void ENTITYVEXAPlayer::DoWeaponRetraction() {
    const float m = std::max({std::fabs(YawSpring.GetCurrent()), std::fabs(ForwardSpring.GetCurrent()),
                              std::fabs(LateralSpring.GetCurrent())});
    float tension = 1.0f + 4.0f * m;
    float target = 0.0f;
    if (IsCrouching()) {
        target = std::max(target, 15.0f);
        tension = std::max(tension, 10.0f);
    }
    if (TargetDistance < 150.0f) target = std::max(target, 150.0f - TargetDistance);
    if (target < RetractionSpring.GetCurrent()) tension = 3.0f;
    if (ControlState == 2) {
        if (MeleeHit < 1.0f) {
            tension = 5.0f;
            target = std::min(target, 15.0f);
        } else {
            tension = 10.0f;
        }
    }
    RetractionSpring.SetTension(tension);
    const float r = RetractionSpring.Update(target);
    AddToTranslation(WeaponOffsetMatrix, 0.15f * r, -0.3f * r, -r);
}

bool ENTITYVEXAPlayer::BoneSetTranslationModifier(int, const MathLib::Vec3f& v) {
    WeaponSwayMatrix.row[3] = MathLib::Vec4f{v.x, v.y, v.z, 1.0f};
    HeadLookMatrix.row[3] = MathLib::Vec4f{0.0f, 0.0f, 0.0f, 1.0f};
    FindAimPoint();
    HeadRoll = std::clamp(HeadRoll, -10.0f, 30.0f);
    return true;
}

bool ENTITYVEXAPlayer::GetBoneWorldTransform(int bone, MathLib::Matrix& out) {
    if (bone == 0) {
        out = HeadMatrix;
    } else if (bone >= 2 && bone <= 7) {
        const char* const names[6] = {"DummyFlare", "DummyShellEject", "GrenadeDummy",
                                      TargetModifierBoneName, "DummyScope", "DummyMagazine"};
        // A missing model or bone starts from the identity.
        MathLib::Matrix m = MathLib::Matrix::_identity;
        Entity::GetBoneWorldTransform(names[bone - 2], m);
        out = m * GetRenderMatrix();
    } else {
        out = GetRenderMatrix();
    }
    return true;
}

MathLib::Matrix ENTITYVEXAPlayer::GetRenderMatrix() const {
    MathLib::Matrix s = MathLib::Matrix::_identity;
    s.row[0].x = scale.x;
    s.row[1].y = scale.y;
    s.row[2].z = scale.z;
    return s * RenderMatrix;
}

void ENTITYVEXAPlayer::GetArmSpeed() {
    // 1. The grenade hand; without one the throw starts at the head.
    MathLib::Matrix head;
    GetBoneWorldTransform(0, head);
    MathLib::Vec3f g = head.row[3].Xyz();
    const bool hasHand = model && model->FindNamedBoneMatrix("GrenadeDummy") >= 0;
    if (hasHand) {
        MathLib::Matrix hand;
        GetBoneWorldTransform(4, hand);
        g = hand.row[3].Xyz();
    }
    // 2. Far along the view.
    const MathLib::Vec3f q = head.row[3].Xyz() + head.row[2].Xyz() * 10000.0f;
    // 3. Looking well down drops the grenade at a speed of its own.
    if (ViewPitch < -GrenadeDropAngle) GrenadeThrowSpeed = std::fabs(ViewPitch) * 6.6666667f;
    // 4.
    MathLib::Vec3f d = q - g;
    const float length = d.Magnitude();
    d = length > 0.0f ? d * (1.0f / length) : MathLib::Vec3f{0.0f, 0.0f, 0.0f};
    d.y += 0.18f;
    // 5. Plus the player's own motion in the last frame.
    ThrowVelocity = d * GrenadeThrowSpeed + (Position() - previousPosition);
}

MathLib::Vec3f ENTITYVEXAPlayer::GetShellEjectVelocity() {
    MathLib::Vec3f v{0.0f, 2000.0f, 0.0f};
    v.x += BodyRandRange(-500.0f, 500.0f);
    v.y += BodyRandRange(-500.0f, 500.0f);
    v.z += BodyRandRange(-500.0f, 500.0f);
    MathLib::Matrix eject;
    GetBoneWorldTransform(3, eject);
    return eject.row[0].Xyz() * v.x + eject.row[1].Xyz() * v.y + eject.row[2].Xyz() * v.z;
}
