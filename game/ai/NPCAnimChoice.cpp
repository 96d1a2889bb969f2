// The NPC's animation: the choices that depend on how it was hit, the hit
// side, the point a falling body turns to, the common action rows, and the
// per-frame step that plays the chosen row.
#include <cmath>

#include "collision/RayCast.h"
#include "game/ai/AIMath.h"
#include "game/ai/AINPC.h"
#include "game/ai/AITrace.h"
#include "game/ai/EnemyNPC.h"
#include "game/ai/NPCAnimation.h"
#include "world/World.h"

namespace {

int RandInt(int lo, int hi) {
    return theWorld ? theWorld->WORLDRandRangeInt(lo, hi) : lo;
}

} // namespace

// The direction is the way the shot travels, so one along the facing is a hit in the back. Facing
// +z, a shot moving +z gives a = 1 and the back; one moving +x gives b = -1 and the left side. A
// tie goes to the sides. With force set only front or back can result. Flags are added here and
// none is cleared.
void ENTITYVEXAAINPC::SetInjuryQuadrantForBody(const MathLib::Vec3f& direction, int force) {
    const MathLib::Vec3f f = FlattenAndNormalise(matrix.row[2].Xyz());
    const MathLib::Vec3f s = FlattenAndNormalise({-f.z, 0.0f, f.x});
    // A hit with no ground direction gives n = 0 and so the right side,
    // never NaN.
    const MathLib::Vec3f n = FlattenAndNormalise(direction);
    const float a = DotProduct(n, f);
    const float b = DotProduct(n, s);
    // With no ground direction both products are 0; force then gives the back, since 0 >= 0 holds.
    if (std::fabs(b) < std::fabs(a) || force != 0)
        flags.SetFlag(a >= 0.0f ? NPCF_HIT_BACK : NPCF_HIT_FRONT);
    else
        flags.SetFlag(b < 0.0f ? NPCF_HIT_LEFT : NPCF_HIT_RIGHT);
}

namespace {

// The row of the last quadrant flag set, tested front, back, left, right.
int ByQuadrant(const FlagAgent& flags, int front, int back, int left, int right, int none) {
    int row = none;
    if (flags.IsFlagSet(NPCF_HIT_FRONT)) row = front;
    if (flags.IsFlagSet(NPCF_HIT_BACK)) row = back;
    if (flags.IsFlagSet(NPCF_HIT_LEFT)) row = left;
    if (flags.IsFlagSet(NPCF_HIT_RIGHT)) row = right;
    return row;
}

} // namespace

// Restraint and blast are tested before the pose, and the pose before the weapon, so a lying body
// hit by a shotgun gets 34 or 29 and not a standing fall. Choosing a row can also set quadrant
// flags, so this is not a plain query.
int ENTITYVEXAAINPC::GetDeathAnim() {
    if (flags.IsFlagSet(NPCF_RESTRAINED)) {
        if (flags.IsFlagSet(NPCF_LIES_FRONT)) return 35;
        if (flags.IsFlagSet(NPCF_LIES_BACK)) return 30;
        return 72;
    }
    if (flags.IsFlagSet(NPCF_KILLED_BY_BLAST)) {
        SetInjuryQuadrantForBody(hitDirection, 0);
        return ByQuadrant(flags, 65, 66, 67, 68, 65);
    }
    if (flags.IsFlagSet(NPCF_CROUCHING)) return RandInt(0, 2) == 0 ? 48 : 47;
    if (flags.IsFlagSet(NPCF_LIES_FRONT)) return 34;
    if (flags.IsFlagSet(NPCF_LIES_BACK)) return 29;
    if (flags.IsFlagSet(NPCF_HIT_SNIPER)) {
        SetInjuryQuadrantForBody(hitDirection, 0);
        return ByQuadrant(flags, 61, 62, 63, 64, 61);
    }
    if (flags.IsFlagSet(NPCF_HIT_SHOTGUN)) {
        // The shotgun rows have no side falls, so force turns a side hit into front or back. Back
        // gives 59; front draws among 57, 58 and 60.
        SetInjuryQuadrantForBody(hitDirection, 1);
        if (flags.IsFlagSet(NPCF_HIT_BACK)) return 59;
        const int r = RandInt(0, 3);
        return r == 0 ? 57 : (r == 1 ? 58 : 60);
    }
    SetInjuryQuadrantForBody(hitDirection, 0);
    return ByQuadrant(flags, 49, 50, 52, 51, 49);
}

// Only a front hit falls to 39; back and side hits share 40. Tranquilliser, beanbag and butt
// strike are tested first, so they take 41 even from a crouch, or 72 when restrained.
int ENTITYVEXAAINPC::GetDropToWoundedAnim() {
    SetInjuryQuadrantForBody(hitDirection, 0);
    if (flags.IsFlagSet(NPCF_HIT_TRANQUILLISER) || flags.IsFlagSet(NPCF_HIT_BEANBAG) ||
        flags.IsFlagSet(NPCF_HIT_BUTT_STRIKE))
        return flags.IsFlagSet(NPCF_RESTRAINED) ? 72 : 41;
    if (flags.IsFlagSet(NPCF_CROUCHING)) return 42;
    return flags.IsFlagSet(NPCF_HIT_FRONT) ? 39 : 40;
}

// Alternates between the two idle rows of the side the body lies on, 31 with 32 and 36 with 37. On
// entry from another row the lying flag decides.
int ENTITYVEXAAINPC::GetWoundedAnim() {
    switch (animation) {
    case 31:
        return 32;
    case 32:
        return 31;
    case 36:
        return 37;
    case 37:
        return 36;
    default:
        break;
    }
    if (flags.IsFlagSet(NPCF_LIES_FRONT)) return 36;
    if (flags.IsFlagSet(NPCF_LIES_BACK)) return 31;
    // No side is recorded yet, so fallsOnBack picks one and the flag keeps it. GetDeathAnim and
    // GetWoundedAndRestrainedAnim then choose rows for that same side.
    if (fallsOnBack) {
        flags.SetFlag(NPCF_LIES_BACK);
        return 31;
    }
    flags.SetFlag(NPCF_LIES_FRONT);
    return 37;
}

int ENTITYVEXAAINPC::GetWoundedAndRestrainedAnim() {
    if (flags.IsFlagSet(NPCF_LIES_FRONT)) {
        flags.SetFlag(NPCF_LIES_FRONT);
        return 43;
    }
    flags.SetFlag(NPCF_LIES_BACK);
    return 44;
}

// Steps through 69, 70, 71 and round to 69, so successive calls do not repeat a clip; from another
// row the first one is drawn at random.
int ENTITYVEXAAINPC::GetSnapDeathAnim() {
    switch (animation) {
    case 69:
        return 70;
    case 70:
        return 71;
    case 71:
        return 69;
    default:
        return 69 + RandInt(0, 3);
    }
}

int ENTITYVEXAAINPC::GetFlashBangAnim() {
    // Rows 76 to 78 are the three flash bomb clips, so the draw must leave out its upper bound: a
    // 3 would give 79, the gun draw.
    return 76 + RandInt(0, 3);
}

int ENTITYVEXAAINPC::GetCSGasAnim() {
    return 73 + RandInt(0, 3);
}

// Covers the falls GetDeathAnim gives a standing body for ordinary and shotgun hits, with row 58
// left out; blast and sniper rows do not count.
bool ENTITYVEXAAINPC::IsSnapDeathAnim(int row) {
    switch (row) {
    case 49:
    case 50:
    case 51:
    case 52:
    case 57:
    case 59:
    case 60:
        return true;
    default:
        return false;
    }
}

// Gives the point a falling body has to face so that the clip's direction matches the shot's. h is
// the way the shot travels: the front rows face against it, the back rows along it, and 67 and 68
// across it. out is written only when the result is true; rows not listed give false.
bool ENTITYVEXAAINPC::SetDeathAnimRotation(int row, MathLib::Vec3f& out) {
    const MathLib::Vec3f h = hitDirection;
    // A hit with no ground direction (or not a number) gives no point.
    if (!std::isfinite(h.x) || !std::isfinite(h.y) || !std::isfinite(h.z)) return false;
    if (h.x == 0.0f && h.z == 0.0f) return false;
    const MathLib::Vec3f p = matrix.row[3].Xyz();
    // h turned a quarter turn on the ground. For a shot moving +z, q points to -x, so row 67 turns
    // the body to face -x, and the shot then reaches its left side just as
    // SetInjuryQuadrantForBody measures it.
    const MathLib::Vec3f q{-h.z, 0.0f, h.x};
    switch (row) {
    case 47:
    case 57:
    case 58:
    case 65:
        out = p - h * 1000.0f;
        return true;
    case 59:
    case 66:
        out = p + h * 1000.0f;
        return true;
    case 67:
        out = p + q * 1000.0f;
        return true;
    case 68:
        out = p - q * 1000.0f;
        return true;
    default:
        return false;
    }
}

// ---- the common action rows ----

namespace {

using AS = ENTITYanimatedsentient;

// The twitch a wounded body shows on top of its lying pose.
const AS::animsecondarymap kDeadBackTwitchOverlay[] = {{0, "NPCA_DeadBackTwitch_SHA", 0, 0.1f, 0.1f},
                                                       {-1, nullptr, 0, 0.0f, 0.0f}};
const AS::animsecondarymap kDeadFrontTwitchOverlay[] = {{0, "NPCA_DeadFrontTwitch_SHA", 0, 0.1f, 0.1f},
                                                        {-1, nullptr, 0, 0.0f, 0.0f}};
// The restrained poses, rows 43 and 44, have overlays of their own. Each list ends in a row with
// -1 and no name, which must stay last.
const AS::animsecondarymap kDeadBackRestrainTwitchOverlay[] = {{0, "NPCA_DeadBackRestrainTwitch_SHA", 0, 0.1f, 0.1f},
                                                               {-1, nullptr, 0, 0.0f, 0.0f}};
const AS::animsecondarymap kDeadFrontRestrainTwitchOverlay[] = {
    {0, "NPCA_DeadFrontRestrainTwitch_SHA", 0, 0.1f, 0.1f}, {-1, nullptr, 0, 0.0f, 0.0f}};

} // namespace

// A row's place in this table is the number the code uses, so inserting or moving a row breaks the
// choices above: 49 is the front death GetDeathAnim returns, and 76 to 78 are what
// GetFlashBangAnim draws. The last row is 84. The enemy's idle is 85, and its own maps must keep
// matching actions at 0 to 84, since the same choices return these numbers for it too.
const ENTITYanimatedsentient::animactionmap NPCCommonActions[kNumNPCCommonActions] = {
    {"NPCSU_UnarmedIdle1", nullptr, 0, "NPCA_StreetGIdle1_SHU", nullptr},
    {"NPCSU_UnarmedIdle2", nullptr, 0, "NPCA_StreetGIdle2_SHU", nullptr},
    {"NPCSU_Idle_CleanBoot", nullptr, 0, "NPC_Idle_CleanBoot", nullptr},
    {"NPCSU_Idle_WipeNose", nullptr, 0, "NPC_Idle_WipeNose", nullptr},
    {"NPCSU_Idle_NodsToMusic", nullptr, 0, "NPC_Idle_NodsToMusic", nullptr},
    {"NPCSU_Idle_CasualPointing", nullptr, 0, "NPC_Idle_CasualPointing", nullptr},
    {"NPCSU_Idle_Shiver", nullptr, 0, "NPC_Idle_Shiver", nullptr},
    {"NPCSU_Idle_ScratchButt", nullptr, 0, "NPC_Idle_ScratchButt", nullptr},
    {"NPCSU_Idle_Smoking1", nullptr, 0, "NPC_Idle_Smoking1", nullptr},
    {"NPCSU_Idle_Smoking2", nullptr, 0, "NPC_Idle_Smoking2", nullptr},
    {"NPCSU_Idle_FlickSmoke", nullptr, 0, "NPC_Idle_FlickFag", nullptr},
    {"NPCSU_Idle_Talk1", nullptr, 0, "NPC_Idle_Talk1", nullptr},
    {"NPCSU_Idle_Talk2", nullptr, 0, "NPC_Idle_Talk2", nullptr},
    {"NPCSU_Idle_Talk3", nullptr, 0, "NPC_Idle_Talk3", nullptr},
    {"NPCSU_Idle_CasualWave", nullptr, 0, "NPC_Idle_CasualWave", nullptr},
    {"NPCSU_Idle_YawnStretch", nullptr, 0, "NPC_Idle_YawnStretch", nullptr},
    {"NPCSU_UnarmedWalk", nullptr, -1, "NPCA_StreetGWalk_SHU", nullptr},
    {"NPCSU_InjuredWalk", nullptr, -1, "NPCA_StreetGInjuredWalk_SHU", nullptr},
    {"NPCSU_UnarmedRun", nullptr, -1, "NPCA_StreetGRun_SHU", nullptr},
    {"NPCSU_PanicRun1", nullptr, -1, "NPCUA_PanicRun1", nullptr},
    {"NPCSU_PanicRun2", nullptr, -1, "NPCUA_PanicRun2", nullptr},
    {"NPCSU_ConsoleWatch1", nullptr, 0, "NPCUA_ConsoleWatch1", nullptr},
    {"NPCSU_ConsoleWatch2", nullptr, 0, "NPCUA_ConsoleWatch2", nullptr},
    {"NPCSU_Beg1", nullptr, 0, "NPCUA_Beg1", nullptr},
    {"NPCSU_ComplyBeg1", nullptr, 0, "NPCUA_ComplyBeg1", nullptr},
    {"NPCSU_ComplyBeg2", nullptr, 0, "NPCUA_ComplyBeg2", nullptr},
    {"NPCSU_StartCower", nullptr, 0, "NPCUA_StartCower", nullptr},
    {"NPCSU_EndCower", nullptr, 0, "NPCUA_EndCower", nullptr},
    {"NPCSU_Cower", nullptr, 0, "NPCUA_Cower", nullptr},
    {"NPCSU_WoundedBackDie", nullptr, 0, "NPCUA_WoundedBackDie", nullptr},
    {"NPCSU_WoundedBackRestrainDie", nullptr, 0, "NPCA_WoundedBackRestrainDie_SHA", nullptr},
    {"NPCUA_WoundedBackIdle1", nullptr, 0, "NPCUA_WoundedBackIdle1", kDeadBackTwitchOverlay},
    {"NPCUA_WoundedBackIdle2", nullptr, 0, "NPCUA_WoundedBackIdle2", kDeadBackTwitchOverlay},
    {"NPCUA_WoundedBackTalk", nullptr, 0, "NPCUA_WoundedBackRecog1", nullptr},
    {"NPCUA_WoundedFrontDie", nullptr, 0, "NPCUA_WoundedFrontDie", nullptr},
    {"NPCSU_WoundedFrontRestrainDie", nullptr, 0, "NPCA_WoundedFrontRestrainDie_SHA", nullptr},
    {"NPCUA_WoundedFrontIdle1", nullptr, 0, "NPCUA_WoundedFrontIdle1", kDeadFrontTwitchOverlay},
    {"NPCUA_WoundedFrontIdle2", nullptr, 0, "NPCUA_WoundedFrontIdle2", kDeadFrontTwitchOverlay},
    {"NPCUA_WoundedFrontTalk", nullptr, 0, "NPCUA_WoundedFrontRecog1", nullptr},
    {"NPCUA_DropToWoundedFront", nullptr, 0, "NPCUA_DropToWoundedFront", nullptr},
    {"NPCUA_DropToWoundedBack", nullptr, 0, "NPCUA_DropToWoundedBack", nullptr},
    {"NPCUA_SH_Tranquilizer", nullptr, 0, "NPC_SH_Tranquilizer", nullptr},
    {"NPCUA_CrouchToWounded", nullptr, 0, "NPCUA_CrouchToWounded", nullptr},
    {"NPCUA_WoundedRestrainedFront", nullptr, 0, "NPCUA_WoundedRestrainedFront", kDeadFrontRestrainTwitchOverlay},
    {"NPCUA_WoundedRestrainedBack", nullptr, 0, "NPCUA_WoundedRestrainedBack", kDeadBackRestrainTwitchOverlay},
    {"NPCUA_WoundedToRestrainedFront", nullptr, 0, "NPCUA_WoundedToRestrainedFront", nullptr},
    {"NPCUA_WoundedToRestrainedBack", nullptr, 0, "NPCUA_WoundedToRestrainedBack", nullptr},
    {"NPCSA_StreetGCrouchDeath", nullptr, 0, "NPCA_StreetGCrouchDeath_SHA", nullptr},
    {"NPCSA_StreetGCrouchDeath2", nullptr, 0, "NPCA_StreetGCrouchDeath2_SHA", nullptr},
    {"NPCSA_StreetGDeathFront", nullptr, 0, "NPCA_StreetGDeathFront_SHA", nullptr},
    {"NPCSA_StreetGDeathBack", nullptr, 0, "NPCA_StreetGDeathBack_SHA", nullptr},
    {"NPCSA_StreetGDeathLeft", nullptr, 0, "NPCA_StreetGDeathLeft_SHA", nullptr},
    {"NPCSA_StreetGDeathRight", nullptr, 0, "NPCA_StreetGDeathRight_SHA", nullptr},
    {"NPCSA_DeadDeadFrontTwitch", nullptr, 0, "NPCA_DeadFrontTwitch_SHA", nullptr},
    {"NPCSA_DeadDeadBackTwitch", nullptr, 0, "NPCA_DeadBackTwitch_SHA", nullptr},
    {"NPCSA_DeadDeadFrontRestrainTwitch", nullptr, 0, "NPCA_DeadFrontRestrainTwitch_SHA", nullptr},
    {"NPCSA_DeaDeadBackRestrainTwitch", nullptr, 0, "NPCA_DeadBackRestrainTwitch_SHA", nullptr},
    {"NPCSA_StreetGShotGunDeathFront1", nullptr, 0, "NPCA_StreetGShotGunDeathFront1_SHA", nullptr},
    {"NPCSA_StreetGShotGunDeathFront2", nullptr, 0, "NPCA_StreetGShotGunDeathFront2_SHA", nullptr},
    {"NPCSA_StreetGShotGunDeathBack", nullptr, 0, "NPCA_StreetGShotGunDeathBack_SHA", nullptr},
    {"NPCSA_StreetGShotGunDeathSpin", nullptr, 0, "NPCA_StreetGShotGunDeathSpin_SHA", nullptr},
    {"NPCSA_StreetGSniperDeathFront", nullptr, 0, "NPCA_StreetGSniperDeathFront_SHA", nullptr},
    {"NPCSA_StreetGSniperDeathBack", nullptr, 0, "NPCA_StreetGSniperDeathBack_SHA", nullptr},
    {"NPCSA_StreetGSniperDeathLeft", nullptr, 0, "NPCA_StreetGSniperDeathLeft_SHA", nullptr},
    {"NPCSA_StreetGSniperDeathRight", nullptr, 0, "NPCA_StreetGSniperDeathRight_SHA", nullptr},
    {"NPCSA_StreetGFragBombDeathFront", nullptr, 0, "NPCA_StreetGFragBombDeathFront_SHA", nullptr},
    {"NPCSA_StreetGFragBombDeathBack", nullptr, 0, "NPCA_StreetGFragBombDeathBack_SHA", nullptr},
    {"NPCSA_StreetGFragBombDeathLeft", nullptr, 0, "NPCA_StreetGFragBombDeathLeft_SHA", nullptr},
    {"NPCSA_StreetGFragBombDeathRight", nullptr, 0, "NPCA_StreetGFragBombDeathRight_SHA", nullptr},
    {"NPCSA_StreetGSnapDie1", nullptr, 0, "NPCA_StreetGSnapDie1_SHA", nullptr},
    {"NPCSA_StreetGSnapDie2", nullptr, 0, "NPCA_StreetGSnapDie2_SHA", nullptr},
    {"NPCSA_StreetGSnapDie3", nullptr, 0, "NPCA_StreetGSnapDie3_SHA", nullptr},
    {"NPCSA_RestrainedDie", nullptr, 0, "NPCA_RestrainDie_SHA", nullptr},
    {"NPCSA_StreetGCSGas1", nullptr, 0, "NPCA_StreetGCSGas1_SHA", nullptr},
    {"NPCSA_StreetGCSGas2", nullptr, 0, "NPCA_StreetGCSGas2_SHA", nullptr},
    {"NPCSA_StreetGCSGas3", nullptr, 0, "NPCA_StreetGCSGas3_SHA", nullptr},
    {"NPCSA_StreetGFlashBomb1", nullptr, 0, "NPCA_StreetGFlashBomb1_SHA", nullptr},
    {"NPCSA_StreetGFlashBomb2", nullptr, 0, "NPCA_StreetGFlashBomb2_SHA", nullptr},
    {"NPCSA_StreetGFlashBomb3", nullptr, 0, "NPCA_StreetGFlashBomb3_SHA", nullptr},
    {"NPCSA_StreetGDrawGun", nullptr, 0, "NPCA_StreetGDrawGun_SHA", nullptr},
    {"NPCSA_StreetGGrenadeThrowHigh", nullptr, 0, "NPCA_StreetGGrenadeThrowHigh_DHA", nullptr},
    {"NPCSA_StreetGGrenadeThrowLow", nullptr, 0, "NPCA_StreetGGrenadeThrowLow_DHA", nullptr},
    {"NPCSA_StreetGWoundedGrenadeDraw", nullptr, 0, "NPCA_WoundedGrenadeDraw_SHA", nullptr},
    {"NPCSA_StreetGWoundedGrenadePinPull", nullptr, 0, "NPCA_WoundedGrenadePinPull_SHA", nullptr},
    {"NPCSA_StreetGOnRadio", nullptr, 0, "NPCA_StreetGOnRadio_SHU", nullptr},
};

void ENTITYVEXAAnimPlayer::InitialiseEntityMembers() {
    ENTITYhumanoid::InitialiseEntityMembers();
    InitialiseAnimationMaps();
}

// ---- playing ----

namespace {

const char* const kBloodTrail[4] = {
    "FX\\Blood-Splats\\Blood_Splatter_wall-01.shader", "FX\\Blood-Splats\\Blood_Splatter_wall-02.shader",
    "FX\\Blood-Splats\\Blood_Splatter_wall-03.shader", "FX\\Blood-Splats\\Blood_Splatter_wall-04.shader"};

} // namespace

// The action name of a row of slot 0's map ("?" when it has none).
static const char* ActionName(ENTITYanimatedsentient* e, int row) {
    // Slot, row and name can each be missing, and the trace prints the result with %s, which must
    // not get a null.
    ENTITYanimatedsentient::RegisteredAnimation* s = e->GetAnimationRegisterEntry(0);
    const ENTITYanimatedsentient::animactionmap* r = s ? s->Row(row) : nullptr;
    return r && r->actionName ? r->actionName : "?";
}

// Runs the row as a small state machine in animationStatus: 0 is nothing to play, 1 a row to
// start, 2 playing and 3 finished. A row started in this call goes straight on into the playing
// part, since the second test is a separate if. The result is 1 in every case and tells nothing
// about progress.
int ENTITYVEXAAINPC::NPCPlayAnim() {
    if (animationStatus == 0) return 1;
    ENTITYVEXAEnemyNPC* const enemy = AsEnemy();
    if (flags.IsFlagSet(NPCF_ANIM_POINT_DRIFTS)) {
        // As the game moves it: the drift itself is added, not scaled by dt.
        const float dt = TimeSinceLastUpdate();
        // Starting from no drift, velocity 10 and dt 0.1 give a drift of 1, 2, 3 on successive
        // steps, and the point has moved 1, 3 and 6 in all.
        animationPointDrift = animationPointDrift + animationPointVelocity * dt;
        animationTargetPoint = animationTargetPoint + animationPointDrift;
    }
    if (IsBloodOn() && injuredWalk && bloodTrailTimer.TimerExpired() && theWorld) {
        bloodTrailTimer.SetDuration(0.1f, 0.5f);
        bloodTrailTimer.StartTimer();
        MathLib::Vec3f at = matrix.row[3].Xyz();
        at.x += theWorld->WORLDRandRange(-20.0f, 20.0f);
        at.z += theWorld->WORLDRandRange(-20.0f, 20.0f);
        // Draws of 3 and above all give the last decal, which keeps the index inside the four
        // entries and gives that one more draws than the others.
        const int r = theWorld->WORLDRandRangeInt(0, 5);
        theWorld->AddDecal(kBloodTrail[r < 3 ? r : 3], at, MathLib::Vec3f{0, 1, 0}, MathLib::Vec2f{20, 20}, 256);
    }
    if (animationStatus == 1) {
        flagsA &= ~static_cast<unsigned int>(ENTITY_INVISIBLE);
        // A refused change leaves the status at 1, so the same row is tried again on the next
        // step.
        if (MainActionChange(animation, 0, ACTION_FORCED)) {
            animationStatus = 2;
            AITrace("%d: anim %d %s", id, animation, ActionName(this, animation));
        }
        if (flags.IsFlagSet(NPCF_ANIM_ROOT_MOTION)) UpdateAnimFlag(0x404, 0);
        // Starting a throw row starts the release timer; the grenade leaves when it expires in the
        // playing part below, by default one second into the clip.
        if (enemy && flags.IsFlagSet(NPCF_GRENADE_PENDING) && (animation == 80 || animation == 81))
            enemy->grenadeReleaseTimer.StartTimer();
    }
    if (animationStatus == 2) {
        if (flags.IsFlagSet(NPCF_ANIM_ROOT_MOTION)) UpdateAnimFlag(0x404, 0);
        if (flags.IsFlagSet(NPCF_ANIM_FACE_POINT)) PHYSICSTowardPoint2D(animationTargetPoint, 100.0f, 1);
        if (enemy && flags.IsFlagSet(NPCF_GRENADE_PENDING) && (animation == 80 || animation == 81) &&
            enemy->grenadeReleaseTimer.TimerExpired()) {
            // Cleared before the throw so that one pending grenade is thrown once, though the row
            // plays on.
            flags.ClearFlag(NPCF_GRENADE_PENDING);
            enemy->ThrowGrenade();
        }
        if (flags.IsFlagSet(NPCF_ANIM_TURN)) {
            // The first matching turn flag wins. A target turn looks the target up by id on each
            // step, and when it is gone the body does not turn at all: there is no fallback to the
            // stored point.
            if (flags.IsFlagSet(NPCF_ANIM_TURN_TO_TARGET)) {
                Entity* target = enemy && enemy->currentTarget != -1 && theWorld
                                     ? theWorld->GetEntityFromWorld(enemy->currentTarget)
                                     : nullptr;
                if (target) PHYSICSTowardPoint2D(target->matrix.row[3].Xyz() + MathLib::Vec3f{0, 130.0f, 0}, 16.0f, 1);
            } else if (flags.IsFlagSet(NPCF_ANIM_TURN_AT_SPEED)) {
                PHYSICSTowardPoint2D(animationTargetPoint, animationTurnSpeed, 1);
            } else if (flags.IsFlagSet(NPCF_ANIM_TURN_SLOW)) {
                PHYSICSTowardPoint2D(animationTargetPoint, 8.0f, 1);
            } else {
                PHYSICSTowardPoint2D(animationTargetPoint, 32.0f, 1);
            }
        }
        // For an enemy each playing step either fires or stops, so dropping the overlay flag ends
        // the fire on the next such step.
        if (enemy) {
            if (flags.IsFlagSet(NPCF_ANIM_OVERLAY_FIRE))
                enemy->OverlayFire();
            else
                enemy->StopOverlayFire();
        }
        // Completion is settled in order: loop, restart, hold, then finish. Restart goes back to 1
        // and so forces the action again on the next step. Hold stays at 2, so turning and overlay
        // fire go on while the pose is kept, and NPCF_ANIM_HELD is the sign that the clip has
        // ended.
        if (MainActionComplete(0)) {
            if (flags.IsFlagSet(NPCF_ANIM_LOOP)) {
                animationStatus = 2;
            } else if (flags.IsFlagSet(NPCF_ANIM_RESTART)) {
                animationStatus = 1;
            } else if (flags.IsFlagSet(NPCF_ANIM_HOLD)) {
                flags.SetFlag(NPCF_ANIM_HELD);
            } else {
                animationStatus = 3;
                AITrace("%d: anim %d %s finished", id, animation, ActionName(this, animation));
            }
        }
    }
    lastUpdateTime = BrainTimer::Now();
    return 1;
}

// Turns the movement code into the flags NPCPlayAnim reads. Flags are only added, so those of the
// previous movement have to be cleared before the call. Codes 1, 2 and 11 set neither loop,
// restart nor hold, so their row plays once and ends in status 3. No turn speed flag is chosen
// here, so turning uses 32 unless one is set elsewhere.
void ENTITYVEXAAINPC::SetAnimFlags() {
    switch (currentMovement) {
    case 1:
    case 2:
    case 11:
        flags.SetFlag(NPCF_ANIM_ROOT_MOTION);
        break;
    case 3:
    case 5:
    case 6:
    case 7:
        flags.SetFlag(NPCF_ANIM_ROOT_MOTION);
        flags.SetFlag(NPCF_ANIM_TURN);
        flags.SetFlag(NPCF_ANIM_LOOP);
        if (IsEnemy()) flags.SetFlag(NPCF_ANIM_OVERLAY_FIRE);
        break;
    case 4:
        flags.SetFlag(NPCF_ANIM_ROOT_MOTION);
        flags.SetFlag(NPCF_ANIM_TURN);
        flags.SetFlag(NPCF_ANIM_LOOP);
        break;
    case 8:
        flags.SetFlag(NPCF_ANIM_TURN);
        flags.SetFlag(NPCF_ANIM_RESTART);
        break;
    case 9:
        flags.SetFlag(NPCF_ANIM_TURN);
        flags.SetFlag(NPCF_ANIM_HOLD);
        // Set without asking IsEnemy; NPCPlayAnim ignores it when AsEnemy gives no enemy.
        flags.SetFlag(NPCF_ANIM_OVERLAY_FIRE);
        break;
    case 12:
        flags.SetFlag(NPCF_ANIM_TURN);
        flags.SetFlag(NPCF_ANIM_LOOP);
        break;
    default:
        break;
    }
}

// A result of 0 means the twitch is still playing, so call again. Once it has ended, the flag is
// cleared, the overlay is stopped and the result is 1.
int ENTITYVEXAAINPC::OverlayDeathTwitch() {
    if (!SecondaryActionComplete(0)) return 0;
    flags.ClearFlag(NPCF_DEATH_TWITCH);
    StopSecondaryAction(0);
    return 1;
}
