// The enemy's shooting: the burst cycle paced by its kind's tuning, the
// spray that walks a burst across its target, where each shot goes and
// whether it may hit, and the overlay fire played while moving or leaning.
// Shots are MSG_TRIGGER messages to the enemy's own gun entity.
#include <cmath>

#include "GameEntities/HEADERS/Gun.h"
#include "game/ai/AIController.h"
#include "game/ai/AIMath.h"
#include "game/ai/EnemyNPC.h"
#include "game/player/Player.h"
#include "world/World.h"

namespace {

// A negative id or a missing world gives null, so callers can pass an unset target or gun id and
// need only test the result.
Entity* WorldEntity(int id) {
    return id >= 0 && theWorld ? theWorld->GetEntityFromWorld(id) : nullptr;
}

// The horizontal perpendicular (-v.z, 0, v.x) at unit length; for a
// vertical v (no ground part) the given fallback axis.
MathLib::Vec3f GroundPerpendicular(const MathLib::Vec3f& v, const MathLib::Vec3f& fallback) {
    // For v = (3, 5, 4) this flattens (-4, 0, 3) to (-0.8, 0, 0.6); the height of v plays no part.
    const MathLib::Vec3f p = FlattenAndNormalise({-v.z, 0.0f, v.x});
    if (p.x == 0.0f && p.z == 0.0f) return fallback;
    return p;
}

} // namespace

// ---- burst cycle ----

void ENTITYVEXAEnemyNPC::UpdateGun() {
    // Outside a burst a shot still marked as due is dropped, so it cannot go off after the cycle
    // has moved on to a pause or a restart.
    if (gunState != 3) flags.ClearFlag(NPCF_SHOT_DUE);
    const int row = NPCKindRow(npcKind);
    // An enemy that may not fire has its cycle put back to the start, unless death fire is
    // running. Death fire skips the cycle and marks a shot each time the bullet timer runs out, at
    // the kind's shortest pause, until its own timer ends.
    if (IsOutOfAction() || !flags.IsFlagSet(NPCF_WANTS_TO_FIRE)) {
        if (!flags.IsFlagSet(NPCF_DEATH_FIRE)) {
            overlayFireState = 0;
            gunState = 0;
        } else if (deathFireTimer.TimerExpired()) {
            flags.ClearFlag(NPCF_DEATH_FIRE);
        } else if (bulletTimer.TimerExpired()) {
            flags.SetFlag(NPCF_SHOT_DUE);
            bulletTimer.SetDuration(gPauseBetweenBulletsLowerLimit[row]);
            bulletTimer.StartTimer();
        }
        return;
    }
    bool shotDue = false;
    // One state is handled per call: start the delay, wait for it, draw a burst, fire it, pause.
    // After the pause the cycle goes back to 2, not 0, so the opening delay is served only after a
    // reset.
    switch (gunState) {
    case 0:
        gunStartTimer.StartTimer();
        gunState = 1;
        break;
    case 1:
        if (gunStartTimer.TimerExpired()) gunState = 2;
        break;
    case 2: {
        bulletsFiredInBurst = 0;
        // Equal limits (kinds that never shoot, or an enemy whose kind was
        // never set) would divide by zero in the draw: the lower limit is
        // taken. A burst is at least one shot long.
        const int lo = gBulletsInPatternLowerLimit[row], hi = gBulletsInPatternUpperLimit[row];
        burstLength = hi > lo ? RandInt(lo, hi) : lo;
        if (burstLength < 1) burstLength = 1;
        gunState = 3;
        // Has to follow the draw, as the check reads burstLength.
        CheckForGunSpray();
        break;
    }
    case 3:
        if (bulletsFiredInBurst > burstLength) {
            gunState = 4;
            burstPauseTimer.SetDuration(gPauseBetweenPatternsLowerLimit[row], gPauseBetweenPatternsUpperLimit[row] + 0.05f);
            burstPauseTimer.StartTimer();
        } else if (bulletTimer.TimerExpired()) {
            bulletTimer.SetDuration(gPauseBetweenBulletsLowerLimit[row], gPauseBetweenBulletsUpperLimit[row] + 0.05f);
            bulletTimer.StartTimer();
            shotDue = true;
        }
        break;
    case 4:
        if (burstPauseTimer.TimerExpired()) {
            overlayFireState = 0;
            gunState = 2;
        }
        break;
    default:
        break;
    }
    if (!shotDue) return;
    // With overlay fire the shot is handed to OverlayFire through overlayFireState; otherwise it
    // waits as NPCF_SHOT_DUE. The burst count rises only in FireBullet, so a dropped shot does not
    // use up the burst.
    if (flags.IsFlagSet(NPCF_ANIM_OVERLAY_FIRE)) {
        // A shot due outside an overlay position (running, say) is dropped.
        if (IsBodyInOverlayFirePosition()) overlayFireState = 1;
    } else {
        flags.SetFlag(NPCF_SHOT_DUE);
        flags.SetFlag(NPCF_ANIM_HELD);
    }
}

void ENTITYVEXAEnemyNPC::CheckForGunSpray() {
    flags.ClearFlag(NPCF_SPRAY);
    if (flags.IsFlagSet(NPCF_SINGLE_SHOT)) return;
    // A burst needs two shots or more to have a hit index to draw.
    if (burstLength < 2) return;
    Entity* target = WorldEntity(currentTarget);
    if (!target) return;
    const float d = (target->matrix.row[3].Xyz() - matrix.row[3].Xyz()).Magnitude();
    bool spray = false;
    if (d > 2000.0f)
        spray = true;
    else if (d > 1000.0f)
        spray = RandInt(0, 2) == 1;
    if (spray) flags.SetFlag(NPCF_SPRAY);
}

// ---- spray pattern ----

bool ENTITYVEXAEnemyNPC::SprayTarget(MathLib::Vec3f& out) const {
    Entity* target = WorldEntity(currentTarget);
    if (!target) return false;
    out = target->matrix.row[3].Xyz() + MathLib::Vec3f{0, 150.0f, 0};
    return true;
}

// Picks the bullet that will reach the target and a start point to one side of it and above or
// below. With d = 1000, burstLength 4 and hit index 2 the scale is 0.5, so the start lies 100 to
// 125 units sideways and 50 to about 71 in height.
void ENTITYVEXAEnemyNPC::GunSpraySetup() {
    MathLib::Vec3f t;
    if (!SprayTarget(t)) {
        sprayStartPoint = matrix.row[3].Xyz();
        sprayHitIndex = 0;
        return;
    }
    sprayHitIndex = burstLength >= 2 ? RandInt(1, burstLength) : 0;
    Entity* target = WorldEntity(currentTarget);
    const float d = (target->matrix.row[3].Xyz() - matrix.row[3].Xyz()).Magnitude();
    const float scale = burstLength > 0 ? static_cast<float>(sprayHitIndex) / static_cast<float>(burstLength) : 0.0f;
    float a = Rand(0.2f * d, 0.25f * d) * scale;
    float b = Rand(0.1f * d, d / 7.0f) * scale;
    if (RandInt(0, 2) == 1) a = -a;
    if (RandInt(0, 2) == 1) b = -b;
    const MathLib::Vec3f f = matrix.row[2].Xyz();
    const MathLib::Vec3f s = GroundPerpendicular(f, {1.0f, 0.0f, 0.0f});
    sprayStartPoint = t - s * a;
    sprayStartPoint.y -= b;
}

// Bullet n goes to the start plus n steps. With a start 100 units to the side and hit index 2,
// bullets 0, 1 and 2 are 100, 50 and 0 units off, and bullet 3 is 50 off on the other side. The
// target is read afresh each time, so the line follows it as it moves.
MathLib::Vec3f ENTITYVEXAEnemyNPC::GunSprayGetNextBullet() {
    if (bulletsFiredInBurst == 0 || sprayHitIndex == 0) GunSpraySetup();
    MathLib::Vec3f t;
    if (!SprayTarget(t)) return sprayStartPoint;
    if (sprayHitIndex == 0) return t;
    // A start on the aim point steps by zero: every bullet goes to the point.
    const MathLib::Vec3f step = (t - sprayStartPoint) * (1.0f / static_cast<float>(sprayHitIndex));
    return sprayStartPoint + step * static_cast<float>(bulletsFiredInBurst);
}

// ---- one shot ----

float ENTITYVEXAEnemyNPC::ToHitMultiplier(float l) {
    if (l < 500.0f) return 2.0f;
    // The test for 3000 must come before the one for 2000, which would otherwise catch the far
    // shots too. Distances from 500 to 2000 inclusive give 1.
    if (l > 3000.0f) return 0.5f;
    if (l > 2000.0f) return 0.7f;
    return 1.0f;
}

void ENTITYVEXAEnemyNPC::FireBullet() {
    // Cleared before any early return, so a shot that cannot be fired is still used up and not
    // tried again.
    flags.ClearFlag(NPCF_SHOT_DUE);
    if (theWorld) theWorld->WORLDRegisterWorldEvent(id, EVT_ENEMY_FIRE, matrix.row[3].Xyz(), id, nullptr);
    auto* gun = dynamic_cast<Gun*>(WorldEntity(gunId));
    if (!gun || gun->dropped) return;
    const MathLib::Vec3f muzzle = gun->Muzzle();
    const MathLib::Vec3f side = GroundPerpendicular(matrix.row[2].Xyz(), {1.0f, 0.0f, 0.0f});
    MathLib::Vec3f v{0, 0, 0};
    bool aimed = true; // false: straight to the gun, no roll and no miss
    bool miss = false;
    bool sprayMiss = false;
    if (flags.IsFlagSet(NPCF_FIRE_AT_POINT)) {
        v = animationTargetPoint - muzzle;
        aimed = false;
    } else if (flags.IsFlagSet(NPCF_FIRE_AT_POINT_SCATTERED)) {
        const MathLib::Vec3f straight = animationTargetPoint - muzzle;
        const MathLib::Vec3f p = GroundPerpendicular(straight, side);
        const float r1 = Rand(-70.0f, 70.0f), r2 = Rand(-70.0f, 70.0f);
        v = straight + p * r1 + MathLib::Vec3f{0, r2, 0};
        aimed = false;
    } else if (flags.IsFlagSet(NPCF_DEATH_FIRE)) {
        v = gun->matrix.row[2].Xyz();
        aimed = false;
    } else {
        Entity* target = WorldEntity(currentTarget);
        if (!target) return;
        const bool sprayed = flags.IsFlagSet(NPCF_AUTOMATIC) && flags.IsFlagSet(NPCF_SPRAY);
        if (sprayed) {
            // The position is fetched before the hit question because fetching it may draw a new
            // hit index. A spray bullet that may hit has v replaced below and still has to pass
            // the hit roll.
            v = GunSprayGetNextBullet() - muzzle;
            if (!GunSprayWillBulletHit()) miss = sprayMiss = true;
        }
        if (!sprayMiss) {
            MathLib::Vec3f a;
            bool player = false;
            for (ENTITYVEXAPlayer* p : ThePlayer) player = player || (p && p == target);
            if (target->flagsA & ENTITY_HUMANOID && !player) {
                static const char* const kBones[4] = {"Bip01 Head", "Bip01 Spine2", "Bip01 L Forearm",
                                                      "Bip01 R Forearm"};
                static const int kFlags[4] = {NPCF_AIM_HEAD, NPCF_AIM_SPINE, NPCF_AIM_LEFT_FOREARM,
                                              NPCF_AIM_RIGHT_FOREARM};
                a = target->matrix.row[3].Xyz() + MathLib::Vec3f{0, 140.0f, 0};
                for (int i = 0; i < 4; ++i) {
                    if (!flags.IsFlagSet(kFlags[i])) continue;
                    MathLib::Vec3f local;
                    // The first aim flag set decides. If the bone is not found, the point 140
                    // above the target's origin stays in use.
                    if (target->GetBoneWorldPos(kBones[i], local)) a = target->matrix.TransformPoint(local);
                    break;
                }
            } else if (player) {
                a = static_cast<ENTITYVEXAPlayer*>(target)->GetHeadPos() - MathLib::Vec3f{0, 65.0f, 0};
                if (flags.IsFlagSet(NPCF_AIM_HEAD))
                    a.y += 20.0f;
                else if (flags.IsFlagSet(NPCF_AIM_SPINE))
                    a.y -= 20.0f;
                else if (flags.IsFlagSet(NPCF_AIM_LEFT_FOREARM))
                    a = a + side * 20.0f;
                else if (flags.IsFlagSet(NPCF_AIM_RIGHT_FOREARM))
                    a = a - side * 20.0f;
            } else {
                return;
            }
            v = a - muzzle;
            const float m = ToHitMultiplier(v.Magnitude());
            // A table value of 40 with a bonus of 10 gives 100 at 400 units, 50 at 1000 and 35 at
            // 2500; the shot misses when the random number is higher.
            const float chance = (gToHitPercentage[NPCKindRow(npcKind)] + dangerToHitBonus) * m;
            if (chance < Rand(0.0f, 100.0f)) miss = true;
        }
        // The no-hit period starts at the first shot that gets here.
        if (noHitTimer.start == -10000.0f) noHitTimer.StartTimer();
        if (!noHitTimer.TimerExpired()) miss = true;
    }
    // A shot straight at its point (muzzle on it) goes along the gun.
    if (!(v.Magnitude() > 0.0f)) v = gun->matrix.row[2].Xyz();
    // v is as long as the distance to the target, so the offsets are world units at the target: 35
    // to 45 sideways for a plain miss, at most 5 in a spray, whose path is already off the target.
    if (aimed && miss) {
        const MathLib::Vec3f p = GroundPerpendicular(v, side);
        float s, u;
        if (flags.IsFlagSet(NPCF_SPRAY)) {
            s = Rand(-5.0f, 5.0f);
            u = Rand(-5.0f, 5.0f);
        } else {
            const float r = Rand(0.0f, 10.0f);
            s = RandInt(0, 2) == 1 ? -35.0f - r : 35.0f + r;
            u = Rand(-35.0f, 35.0f);
        }
        v = v + p * s + MathLib::Vec3f{0, u, 0};
    }
    if (theWorld) theWorld->WORLDSendMessage(id, MSG_TRIGGER, gunId, v, 0, nullptr);
    ++bulletsFiredFromClip;
    ++bulletsFiredInBurst;
}

// ---- overlay fire ----

bool ENTITYVEXAEnemyNPC::IsBodyInOverlayFirePosition() const {
    // These are places in the action maps: 87 walk, 89 back walk, 90 and 91 sidesteps, 94 crouch
    // idle, 105 and 108 leans, 110 aim. The run, 88, is left out although its aware rows carry an
    // overlay list.
    switch (animation) {
    case 87:
    case 89:
    case 90:
    case 91:
    case 94:
    case 105:
    case 108:
    case 110:
        return true;
    default:
        return false;
    }
}

// State 1, set by UpdateGun, fires and starts the overlay clip; state 2 waits for the clip to end
// and returns to 0. The bullet leaves on the clip's first update, not at its end.
int ENTITYVEXAEnemyNPC::OverlayFire() {
    if (overlayFireState == 1) {
        FireBullet();
        overlayFireState = 2;
        SetSecondaryAction(flags.IsFlagSet(NPCF_SINGLE_SHOT) ? 0 : 1, 0);
    } else if (overlayFireState == 2) {
        if (SecondaryActionComplete(0)) {
            StopSecondaryAction(0);
            overlayFireState = 0;
        }
    }
    return 1;
}

void ENTITYVEXAEnemyNPC::StopOverlayFire() {
    StopSecondaryAction(0);
    if (IsBodyInOverlayFirePosition()) ResetGun();
}
