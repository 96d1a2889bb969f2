// The agent's three weapon slots and the held apparatus (its gun or an
// equipment item), and the mechanics of one shot: the muzzle, the aim
// point, the delay between shots, the spread, the friendly check and the
// message that makes the held gun fire. Also the processors of SHOOT and of
// the slot and rules-of-engagement actions.
#include <cmath>

#include "game/agents/AgentTrace.h"
#include "game/agents/BrondelAgent.h"
#include "game/agents/TargetController.h"
#include "world/World.h"

using MathLib::Vec3f;

namespace {
// EvaluateShootVariables sends this request to the held gun and reads the muzzle point from the
// reply in the same call.
constexpr int kWeaponMsgGunPointRequest = 0x1900400;
constexpr int kWeaponMsgGunPointReply = 0x1910400;
constexpr int kWeaponMsgTrigger = 0x160004;
// The gun rows when no world holds them.
constexpr float kWeaponDefaultTuning[4][6] = {{100.0f, 2.0f, 5000.0f, 3.0f, 4.0f, 1.0f},
                                              {100.0f, 2.0f, 5000.0f, 3.0f, 0.5f, 2.0f},
                                              {100.0f, 0.8f, 3000.0f, 4.0f, 1.0f, 2.0f},
                                              {100.0f, 0.2f, 3000.0f, 1.0f, 2.5f, 1.0f}};
} // namespace

// ---------------------------------------------------------------- apparatus

void BrondelAgent::InitApparatus() {
    apparatusID = -1;
    apparatusType = -1;
    apparatusSubtype = -1;
}

void BrondelAgent::SyncApparatus(int type, int subtype) {
    // Type 0 is the gun, and its subtype comes from the active slot whatever the caller passed.
    // Callers can therefore pass -1, as the weapon actions do.
    if (type == 0) subtype = GetActiveWeaponType();
    // Holding the right thing already means no rebuild. The sniper has type 32 in all three slots
    // and keeps its gun on a slot change, while the tech going from 33 to 21 gets a new one. An id
    // of -1 forces another attempt.
    if (type == apparatusType && subtype == apparatusSubtype && apparatusID != -1) return;
    // Deleting sets type and subtype to -1, so the new values must be written after it, and before
    // MakeApparatus.
    DeleteApparatus();
    apparatusType = type;
    apparatusSubtype = subtype;
    MakeApparatus();
    AgentTrace("%d holds %s %d", id, type == 0 ? "gun" : "equipment", subtype);
}

void BrondelAgent::DeleteApparatus() {
    // Takes the entity out of the world before its id is forgotten; after that nothing here could
    // reach it.
    if (apparatusID != -1) Entity::RemoveEntityFromWorld(apparatusID);
    apparatusID = -1;
    apparatusType = -1;
    apparatusSubtype = -1;
}

// ---------------------------------------------------------------- weapons

void BrondelAgent::InitWeapon() {
    weaponSlotActive = -1;
    weaponTypes[0] = weaponTypes[1] = weaponTypes[2] = -1;
    weaponShotsLeft = 6;
    weaponSlotSave = 0;
    weaponSlotSaved = 0;
}

void BrondelAgent::LoadWeapon() {
    // An agent of any other index keeps the -1 types from InitWeapon and so has no gun row.
    if (agentIndex == AGENT_SNIPER) {
        weaponTypes[0] = weaponTypes[1] = weaponTypes[2] = 32;
    } else if (agentIndex == AGENT_TECH) {
        weaponTypes[0] = 33;
        weaponTypes[1] = weaponTypes[2] = 21;
    }
}

void BrondelAgent::SetWeaponSlotActive(int slot) {
    // While the slot is being saved, a change is only noted. It takes effect when
    // SetWeaponSlotSave ends the saving.
    if (weaponSlotSave == 1) {
        weaponSlotSaved = slot;
        return;
    }
    SetWeaponSlotActiveForce(slot);
}

void BrondelAgent::SetWeaponSlotActiveForce(int slot) {
    // The slot is stored first because the mode message is built from it. Every pass, even to the
    // same slot, sets the shots back to 6.
    weaponSlotActive = slot;
    MessageWeaponMode();
    weaponShotsLeft = 6;
}

void BrondelAgent::SetWeaponSlotSave(int v) {
    // A repeated 1 must not get through, or it would overwrite a slot noted in the meantime.
    if (v == weaponSlotSave) return;
    weaponSlotSave = v;
    // Saving begins with the current slot as the one to restore. On leaving, weaponSlotSave
    // already holds the new value, so the call below goes through: with slot 0 active, a request
    // for 2 during saving leaves 0 in use and 2 is set at the end.
    if (v == 1)
        weaponSlotSaved = weaponSlotActive;
    else
        SetWeaponSlotActive(weaponSlotSaved);
}

void BrondelAgent::MessageWeaponMode() {
    // Only a held gun and slots 0 to 2 have a mode to send; otherwise nothing goes out.
    if (apparatusType != 0 || apparatusID == -1 || weaponSlotActive < 0 || weaponSlotActive > 2) return;
    // The mode messages lie 0x10000 apart, so slot 2 sends MSG_WEAPON_MODE_0 + 0x20000.
    if (WorldEntities* w = EntityWorld())
        w->WORLDSendMessageImmediate(id, MSG_WEAPON_MODE_0 + 0x10000 * weaponSlotActive, apparatusID, MyPos(), -1,
                                     nullptr);
}

int BrondelAgent::GetActiveWeaponGunRow() const {
    // Only type 32 splits by slot: slot 0 uses row 0, slots 1 and 2 share row 1. Types 21 and 33
    // have one row each, and -1 means no row.
    switch (GetActiveWeaponType()) {
    case 32:
        if (weaponSlotActive == 0) return 0;
        return weaponSlotActive == 1 || weaponSlotActive == 2 ? 1 : -1;
    case 21:
        return 2;
    case 33:
        return 3;
    default:
        return -1;
    }
}

float BrondelAgent::GetActiveWeaponTuning(int column) const {
    const int row = GetActiveWeaponGunRow();
    // A weapon without a row, or a column outside 0 to 5, reads as zero, so callers must cope with
    // zero tuning values.
    if (row < 0 || column < 0 || column > 5) return 0.0f;
    return theWorld ? theWorld->agentWeaponTuning[row][column] : kWeaponDefaultTuning[row][column];
}

float BrondelAgent::GetActiveWeaponFireDelay(int target) const {
    // Columns 0 and 1 are the near distance and its delay, columns 2 and 3 the far distance and
    // its delay.
    const float dn = GetActiveWeaponTuning(0), tn = GetActiveWeaponTuning(1);
    const float df = GetActiveWeaponTuning(2), tf = GetActiveWeaponTuning(3);
    // Without a target there is no distance to measure, so the delay is the mean of both: 2 and 3
    // give 2.5.
    if (target == -1) return (tn + tf) * 0.5f;
    const float d = (GetEntityPos(target) - MyPos()).Magnitude();
    if (d < dn) return tn;
    // A far distance not beyond the near one (other types' zero rows, edited
    // rows) has no ramp: the far time from the near distance on.
    if (!(df > dn)) return tf;
    if (d > df) return tf;
    // Straight line between the two points. With the default row 0, a target at 2550 gives 2 +
    // 2450 * 1 / 4900 = 2.5.
    return tn + (d - dn) * (tf - tn) / (df - dn);
}

// ---------------------------------------------------------------- shooting

void BrondelAgent::ResetShoot() {
    // Clears the target, the shot time, the points and both angles together, so no later shot
    // starts from leftovers.
    shootID = -1;
    shootTime = 0.0f;
    shootEntityPos = shootAimPos = shootGunPoint = Vec3f{0, 0, 0};
    shootHorzAngle = shootVertAngle = 0.0f;
}

void BrondelAgent::UpdateShootTime() {
    // Time since the last shot: ShootAction sets it to zero on firing, and ResetShoot does so too.
    shootTime += WorldFrameStep();
}

float BrondelAgent::GetShootAccuracy() const {
    const float t = targetTimer, T = GetActiveWeaponAccuracyTime();
    // Accuracy grows evenly with the time on the target: 1 out of a full time of 4 gives 0.25.
    // These two tests also keep a full time of zero from being divided by, since any positive time
    // then counts as 1.
    if (t <= 0.0f) return 0.0f;
    if (t >= T) return 1.0f;
    return t / T;
}

void BrondelAgent::SetShootVertAngle(float a) {
    // A dead band around the upward limit of 10 used by GetShootIdleAnim keeps the pose from
    // flickering. From 9, a new angle of 10.5 is refused and 11 is taken; from 12, 9.5 is refused
    // and 9 is taken.
    const float v = shootVertAngle;
    bool take;
    if (v < 9.2f)
        take = !(a > 9.2f && a <= 10.8f);
    else if (v > 10.8f)
        take = !(a >= 9.2f && a < 10.8f);
    else
        take = !(a >= -10.8f && a < -9.2f);
    if (take) shootVertAngle = a;
}

Vec3f BrondelAgent::GetBoneWorldPoint(int entity, const char* bone) {
    Entity* e = EntityFromWorld(entity);
    // There is a point to return in each case: the agent's own position for a missing entity, the
    // entity's origin for a missing bone.
    if (!e) return MyPos();
    Vec3f local{0, 0, 0};
    if (!e->GetBoneWorldPos(bone, local)) return e->matrix.row[3].Xyz();
    // The bone's answer is treated as local to the entity, so it still has to go through the
    // entity's matrix.
    return e->matrix.TransformPoint(local);
}

void BrondelAgent::EvaluateShootVariables() {
    // The point stays at the origin when no gun is held or no reply comes. Callers that need a
    // real muzzle must check the apparatus first, as ShootAction does.
    Vec3f gun{0, 0, 0};
    WorldEntities* w = EntityWorld();
    if (apparatusType == 0 && apparatusID != -1 && w) {
        w->WORLDSendMessageImmediate(id, kWeaponMsgGunPointRequest, apparatusID, MyPos(), id, nullptr);
        while (LookForMessage(kWeaponMsgGunPointReply)) ReadMessageVector(gun);
    }
    shootGunPoint = gun;
    if (!IsEntityValid(shootID)) {
        // 1000 ahead along the gun dummy; without one, along the facing.
        MathLib::Matrix bone;
        if (GetBoneWorldTransform("GunDummy", bone)) {
            shootAimPos = matrix.TransformPoint(bone.TransformPoint(Vec3f{0, 0, 1000}));
        } else {
            shootAimPos = MyPos() + MathLib::Normalised(matrix.row[2].Xyz()) * 1000.0f;
        }
        shootHorzAngle = 0.0f;
        // With no target the pose is asked to go level, though SetShootVertAngle may still refuse
        // an angle.
        SetShootVertAngle(0.0f);
        return;
    }
    shootEntityPos = GetEntityPos(shootID);
    // Aims at the spine bone rather than the entity's origin, while the horizontal angle is taken
    // from the origin.
    shootAimPos = GetBoneWorldPoint(shootID, "Bip01 Spine2");
    shootHorzAngle = GetHorzAngle(shootEntityPos);
    // At 300 or less from the muzzle a small difference in height already makes a steep angle, so
    // the level pose is asked for instead.
    if ((shootAimPos - shootGunPoint).Magnitude() > 300.0f)
        SetShootVertAngle(GetVertAngle(shootGunPoint, shootAimPos));
    else
        SetShootVertAngle(0.0f);
}

Vec3f BrondelAgent::MakeShootRandomDirection(Vec3f dir, float angle, float accuracy) {
    // The spread shrinks as accuracy rises: 2.5 degrees at accuracy 0.6 leaves 1 degree either way
    // on each axis, and accuracy 1 leaves none.
    const float s = angle * (1.0f - accuracy);
    float r[3] = {0, 0, 0};
    for (float& v : r) v = theWorld ? theWorld->WORLDRandRange(-s, s) : 0.0f;
    // The factor turns degrees into radians. The fourth component of 0 below makes it a pure
    // direction, so only the rotation acts and the length is kept.
    const MathLib::Matrix m(r[0] * 0.0174533f, r[1] * 0.0174533f, r[2] * 0.0174533f, MathLib::Vec4f{0, 0, 0, 1});
    return m.TransformDirection(MathLib::Vec4f{dir.x, dir.y, dir.z, 0.0f}).Xyz();
}

void BrondelAgent::ShootAction() {
    // An equipment item or empty hands fire nothing; the shot count and the shot time are left
    // alone too.
    if (apparatusType != 0 || apparatusID == -1) return;
    EvaluateShootVariables();
    // The full vector from muzzle to aim point, not a unit direction, and it goes to the gun in
    // that form.
    Vec3f dir = shootAimPos - shootGunPoint;
    ActionEvent* shoot = nullptr;
    for (ActionEvent* e : actionQueue)
        if (ActionQueueIsActiveEvent(e) && e->type == SHOOT) {
            shoot = e;
            break;
        }
    // A shot whose parent is AIMFIRE goes exactly along the line. Any other shot, including one
    // without an active SHOOT event, is scattered.
    const bool aimed = shoot && shoot->parent && shoot->parent->type == AIMFIRE;
    float spread = 0.0f;
    if (!aimed) {
        // This value serves only the trace. It repeats the sum inside MakeShootRandomDirection, so
        // the two must be changed together.
        spread = (GetActiveWeaponFireAngle() + 0.5f) * (1.0f - GetShootAccuracy());
        dir = MakeShootRandomDirection(dir, GetActiveWeaponFireAngle() + 0.5f, GetShootAccuracy());
    }
    if (WorldEntities* w = EntityWorld()) w->WORLDSendMessageImmediate(id, kWeaponMsgTrigger, apparatusID, dir, 0, nullptr);
    DecrementWeaponShotsLeft();
    shootTime = 0.0f;
    AgentTrace("%d shoots at %d (spread %.2f, %d left)", id, shootID, static_cast<double>(spread), weaponShotsLeft);
}

int BrondelAgent::GetShootFriendlyInfo(Vec3f from, Vec3f to, float& angle, float& distance) {
    // Both outputs are zeroed first, so they are defined on every early return. A result of -1
    // covers a failed request as well as a clear line.
    angle = distance = 0.0f;
    WorldEntities* w = EntityWorld();
    if (!w || targetControllerID == -1) return -1;
    packet* supplement = nullptr;
    // Two vectors of three values each make the 6.
    if (!OpenMessageData(&supplement, 6)) return -1;
    AddMessagePacketBlockVECTOR(from);
    AddMessagePacketBlockVECTOR(to);
    w->WORLDSendMessageImmediate(id, MSG_FRIENDLY_IN_LINE_REQUEST, targetControllerID, MyPos(), id, supplement);
    CloseMessageData(supplement);
    if (!LookForMessage(MSG_FRIENDLY_IN_LINE_REPLY)) return -1;
    int friendly = -1;
    Vec3f v{0, 0, 0};
    // The id is read before the vector. The vector packs two numbers: the angle in x and the
    // distance in y.
    ReadMessageID(friendly);
    ReadMessageVector(v);
    angle = v.x;
    distance = v.y;
    return friendly;
}

int BrondelAgent::ShootFriendlyStatusFor(int agent, int friendly, float angle, float distance) {
    // With no friendly in line the status is 1, the lowest. It rises to 3 as the friendly gets
    // nearer the line of fire.
    if (friendly == -1) return 1;
    if (agent == AGENT_TECH) {
        // For the tech, either closeness is enough: distance 400 at 30 degrees gives 3. At 600, 15
        // degrees gives 2 and 25 degrees gives 1.
        if (distance < 500.0f || angle < 10.0f) return 3;
        if (angle < 20.0f) return 2;
        return 1;
    }
    if (agent == AGENT_SNIPER) {
        // The sniper's limits are much narrower and take no account of distance: 3 degrees gives 2
        // at any range.
        if (angle < 1.5f) return 3;
        if (angle < 5.0f) return 2;
        return 1;
    }
    return 1;
}

int BrondelAgent::GetShootFriendlyStatus() {
    float angle = 0.0f, distance = 0.0f;
    // Uses the muzzle and aim point left by the last EvaluateShootVariables, which must have run
    // for the present target.
    const int friendly = GetShootFriendlyInfo(shootGunPoint, shootAimPos, angle, distance);
    const int status = ShootFriendlyStatusFor(agentIndex, friendly, angle, distance);
    // The caller may ask again and again, so a line is printed only when the friendly or the
    // status has changed.
    if (friendly != -1 && (friendly != tracedFriendly || status != tracedFriendlyStatus))
        AgentTrace("%d: friendly %d in line (%.1f deg, %.0f): status %d", id, friendly, static_cast<double>(angle),
                   static_cast<double>(distance), status);
    // Stored even when it is -1, so the same friendly stepping back into line is traced again.
    tracedFriendly = friendly;
    tracedFriendlyStatus = status;
    return status;
}

int BrondelAgent::GetShootIdleAnim() const {
    const float v = shootVertAngle;
    // Beyond 10 degrees down or up the low or high pose is used. Exactly 10 still counts as level.
    if (crouching) return v < -10.0f ? BAMA_CROUCHAIMLOWIDLE : v > 10.0f ? BAMA_CROUCHAIMHIGHIDLE : BAMA_CROUCHAIMIDLE;
    return v < -10.0f ? BAMA_AIMLOWIDLE : v > 10.0f ? BAMA_AIMHIGHIDLE : BAMA_AIMIDLE;
}

int BrondelAgent::GetShootAnim() {
    if (weaponSlotActive == 0) return GetActiveWeaponType() == 33 ? 2 : 1;
    // More than a query: for slots 1 and 2 it calls SetSecondaryAction itself and returns -1,
    // meaning no secondary animation to set.
    if (weaponSlotActive == 1 || weaponSlotActive == 2) SetSecondaryAction(0, 0);
    return -1;
}

ActionEvent* BrondelAgent::QueueShootAction(ActionEvent* parent) {
    // The target is fixed in the event here, so shootID must be set before queueing.
    return ActionQueueAdd(SHOOT, shootID, Vec3f{0, 0, 0}, parent);
}

int BrondelAgent::ProcessShootAction() {
    ActionEvent* e = GetActionEvent();
    e->interruptible = 0;
    // Removal and interruption leave the pending mark as they found it; the other states start
    // with no child to wait for.
    if (e->state != ACTION_STATE_REMOVE && e->state != ACTION_STATE_INTERRUPT) e->childPending = 0;
    switch (e->state) {
    case ACTION_STATE_START:
        e->state = ACTION_STATE_PROCESS;
        e->step = 0;
        return 1;
    case ACTION_STATE_RESUME:
        e->state = ACTION_STATE_PROCESS;
        return 1;
    case ACTION_STATE_PROCESS:
        switch (e->step) {
        case 0:
            // The target is read from the event in both steps, because shootID is shared by the
            // whole agent and may have been changed since.
            shootID = e->parameter;
            EvaluateShootVariables();
            // Step 0 settles the main animation on the aiming idle that fits the angle and clears
            // the secondary one, ready for the shot to be laid over it.
            SetAnimPlayState(ANIMPLAY_LOOP);
            SetAnimPlayMain(GetShootIdleAnim());
            SetAnimPlaySecondary(-1);
            SetAnimPlayTimer(0.0f);
            e->step = 1;
            return 0;
        case 1: {
            shootID = e->parameter;
            EvaluateShootVariables();
            const int anim = GetShootAnim();
            // The shot waits until the secondary channel is finished or empty, so it does not
            // replace one still playing. GetShootAnim has run by then, with its side effect for
            // slots 1 and 2.
            if (SecondaryActionComplete(0) || GetAnimPlaySecondary() == -1) {
                SetAnimPlaySecondary(anim);
                e->step = 2;
            }
            return 0;
        }
        case 2:
            // The event stays until the secondary action is complete, and only then goes.
            if (SecondaryActionComplete(0)) ActionQueueRemove(e);
            return 0;
        default:
            return 0;
        }
    case ACTION_STATE_REMOVE:
        if (!e->parent) ActionQueueCascadeRemove(e, 0);
        // The order matters: the angle is worked out while the target is still set, the idle pose
        // is chosen from it, and ResetShoot wipes both last.
        EvaluateShootVariables();
        SetAnimPlayState(ANIMPLAY_LOOP);
        SetAnimPlayMain(GetShootIdleAnim());
        SetAnimPlaySecondary(-1);
        SetAnimPlayTimer(0.0f);
        ResetShoot();
        e->step = 0;
        return 1;
    case ACTION_STATE_INTERRUPT:
        if (!e->parent) ActionQueueCascadeRemove(e, 0);
        // RESUME does not touch the step, so zeroing it here makes an interrupted shot begin again
        // with the idle pose.
        e->step = 0;
        e->state = ACTION_STATE_RESUME;
        return 1;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------- slot and mode actions

ActionEvent* BrondelAgent::QueuePrimaryWeaponAction(ActionEvent* parent) {
    // Asking for the slot already in use queues nothing, so callers must expect a null event.
    if (weaponSlotActive == 0) return nullptr;
    return ActionQueueAdd(PRIMARYWEAPON, -1, Vec3f{0, 0, 0}, parent);
}
ActionEvent* BrondelAgent::QueueSecondaryWeaponAction(ActionEvent* parent) {
    if (weaponSlotActive == 1) return nullptr;
    return ActionQueueAdd(SECONDARYWEAPON, -1, Vec3f{0, 0, 0}, parent);
}
ActionEvent* BrondelAgent::QueueStealthFireAction(ActionEvent* parent) {
    // AGENT_FLAG_AD set stands for the dynamic rules, clear for the stealth ones. Each request is
    // dropped with null when its rules are already in force.
    if (!HasFlags(AGENT_FLAG_AD)) return nullptr;
    return ActionQueueAdd(STEALTHFIRE, -1, Vec3f{0, 0, 0}, parent);
}
ActionEvent* BrondelAgent::QueueDynamicFireAction(ActionEvent* parent) {
    if (HasFlags(AGENT_FLAG_AD)) return nullptr;
    return ActionQueueAdd(DYNAMICFIRE, -1, Vec3f{0, 0, 0}, parent);
}

int BrondelAgent::ProcessWeaponModeAction() {
    ActionEvent* e = GetActionEvent();
    // Five action types share this processor. Each does its whole work in one PROCESS pass and
    // removes itself, with no animation to wait for.
    switch (e->state) {
    case ACTION_STATE_START:
    case ACTION_STATE_RESUME:
        e->interruptible = 0;
        RemoveCompetingRoots(e, 1u << e->type);
        // A resumed action keeps its step; INTERRUPT has already put that to 0.
        if (e->state == ACTION_STATE_START) e->step = 0;
        e->state = ACTION_STATE_PROCESS;
        e->childPending = 0;
        return 1;
    case ACTION_STATE_PROCESS:
        if (e->step != 0) return 0;
        switch (e->type) {
        case PRIMARYWEAPON:
        case SECONDARYWEAPON:
        case TERTIARYWEAPON:
            // Relies on the three weapon types following one another in the enum: PRIMARYWEAPON
            // gives slot 0, SECONDARYWEAPON 1 and TERTIARYWEAPON 2.
            SetWeaponSlotActive(e->type - PRIMARYWEAPON);
            // Comes after the slot change, because it takes the gun type from the active slot. It
            // also swaps an equipment item back for the gun.
            SyncApparatus(0, -1);
            AgentTrace("%d weapon slot %d", id, weaponSlotActive);
            break;
        case STEALTHFIRE:
            ClearFlags(AGENT_FLAG_AD);
            // The flag must change first, since MessageGameTarget reads it to decide whether the
            // target is passed on or withdrawn.
            MessageGameTarget();
            AgentTrace("%d stealth rules", id);
            break;
        // DYNAMICFIRE ends up here, as would any further type given to this processor.
        default:
            UpdateFlags(AGENT_FLAG_AD);
            MessageGameTarget();
            AgentTrace("%d dynamic rules", id);
            break;
        }
        ActionQueueRemove(e);
        return 1;
    case ACTION_STATE_REMOVE:
        if (!e->parent) ActionQueueCascadeRemove(e, 0);
        e->step = 0;
        return 1;
    case ACTION_STATE_INTERRUPT:
        if (!e->parent) ActionQueueCascadeRemove(e, 0);
        // Starting over is harmless to the result, as the one step sets the slot or flag to a
        // fixed value.
        e->step = 0;
        e->state = ACTION_STATE_RESUME;
        return 1;
    default:
        return 0;
    }
}
