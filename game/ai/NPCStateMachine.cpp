// The NPC's body state machine: what its body can do (stand and act, flinch,
// drop wounded, die, be blinded or gassed, give in, be handcuffed, be cleared
// away), the animation each state shows, what the brain and the game are
// told, and the floor decals a body leaves (blood pool, chalk outline).
#include <algorithm>
#include <cmath>

#include "Components/EntityLibs/BoneModifiers.h"
#include "GameEntities/HEADERS/RectanglePolygon.h"
#include "collision/Collision.h"
#include "collision/RayCast.h"
#include "core/DbgPrint.h"
#include "game/ai/AIController.h"
#include "game/ai/AIMath.h"
#include "game/ai/AINPC.h"
#include "game/ai/AITrace.h"
#include "game/ai/EnemyNPC.h"
#include "GameEntities/HEADERS/Gun.h"
#include "game/player/Player.h"
#include "game/ai/NPCSoundManager.h"
#include "game/flow/Game.h"
#include "world/World.h"

namespace {

constexpr unsigned short kDecalGroup = 9;
constexpr unsigned int kDecalRayFlags = 0x200100;

int RandInt(int lo, int hi) {
    return theWorld ? theWorld->WORLDRandRangeInt(lo, hi) : lo;
}

Entity* WorldEntity(int id) {
    // Ids below zero stand for no entity, so ids that were not yet filled in can be passed here
    // without a check.
    return id >= 0 && theWorld ? theWorld->GetEntityFromWorld(id) : nullptr;
}

// Marks the enemy's gun as dropped (when it still exists): it fires no more.
void DropGun(ENTITYVEXAEnemyNPC* enemy) {
    if (!enemy) return;
    // The cast also covers an id that names an entity of another kind, which is then left alone.
    if (auto* gun = dynamic_cast<Gun*>(WorldEntity(enemy->gunId))) gun->dropped = 1;
}

// How a player stands to the NPC: a, the ground direction from the
// player's head to the NPC; b, the player's head direction on the ground;
// d, the ground distance.
struct PlayerView {
    MathLib::Vec3f a, b;
    float d;
};
// The dot product of a and b tells where the player looks: 1 is straight at the NPC, 0 is sideways
// and -1 is away. Height is dropped from both, so standing on stairs does not change the answer.
PlayerView ViewOf(ENTITYVEXAPlayer* p, const MathLib::Vec3f& npc) {
    const MathLib::Vec3f head = p->GetHeadPos();
    const MathLib::Vec3f toNpc{npc.x - head.x, 0.0f, npc.z - head.z};
    return {FlattenAndNormalise(toNpc), FlattenAndNormalise(p->GetHeadDirection()), toNpc.Magnitude()};
}

// Lays a decal entity flat on the floor patch found: its up axis the
// surface normal, its forward the body's ground facing, at the hit point.
void PlaceOnPatch(Entity* decal, const MathLib::Matrix& body, const Collision::MRayObjRec* hit) {
    MathLib::Vec3f up = Normalised(hit->contact.normal);
    // A normal without a usable length would spoil the whole matrix, so the decal then lies level.
    if (!std::isfinite(up.x) || !std::isfinite(up.y) || !std::isfinite(up.z)) up = {0, 1, 0};
    MathLib::Vec3f forward = FlattenAndNormalise(body.row[2].Xyz());
    // A body axis that points straight up or down has no ground direction left, so a fixed one is
    // used.
    if (forward.x == 0.0f && forward.z == 0.0f) forward = {0, 0, 1};
    const MathLib::Vec3f right = Normalised(Cross(up, forward));
    // Forward is worked out again from right and up, which tilts it into the slope and keeps the
    // three axes at right angles. On level ground with forward (0, 0, 1), right becomes (1, 0, 0)
    // and forward stays the same.
    forward = Cross(right, up);
    decal->matrix.row[0] = MathLib::Vec4f{right.x, right.y, right.z, 0.0f};
    decal->matrix.row[1] = MathLib::Vec4f{up.x, up.y, up.z, 0.0f};
    decal->matrix.row[2] = MathLib::Vec4f{forward.x, forward.y, forward.z, 0.0f};
    decal->matrix.row[3] = MathLib::Vec4f{hit->contact.point.x, hit->contact.point.y, hit->contact.point.z, 1.0f};
}

const char* const kWoundedPools[4] = {
    "fx\\Blood-Splats\\Blood_Wounded_01.shader", "fx\\Blood-Splats\\Blood_Wounded_02.shader",
    "fx\\Blood-Splats\\Blood_Wounded_03.shader", "fx\\Blood-Splats\\Blood_Wounded_04.shader"};
const char* const kChalkMarks[4] = {"fx\\Chalk-marks\\Chalk-mark01.shader", "fx\\Chalk-marks\\Chalk-mark02.shader",
                                    "fx\\Chalk-marks\\Chalk-mark03.shader", "fx\\Chalk-marks\\Chalk-mark04.shader"};

} // namespace

// Finds a flat patch of level geometry large enough for a decal and returns the hit at its centre,
// or null. The size is measured from the centre, so 50 by 50 needs a patch of 100 by 100. The
// record comes from the caller's ray, so use it before casting with that ray again.
Collision::MRayObjRec* RayCastWithCorners(MathLib::Matrix& m, MathLib::Vec2f const& size, unsigned short group,
                                          unsigned short ignoreId, unsigned int flags, Collision::MRayObject* ray) {
    const MathLib::Vec3f origin = m.row[3].Xyz();
    const MathLib::Vec3f up = Normalised(m.row[1].Xyz());
    Collision::MRayObjRec* centre =
        RayCast(origin + MathLib::Vec3f{0, 2.0f, 0}, origin - MathLib::Vec3f{0, 2.0f, 0}, group, ignoreId, flags, ray);
    if (!centre) return nullptr;
    // The normal is copied and the object looked at now, because the corner casts below reuse the
    // ray that holds this record.
    const MathLib::Vec3f normal = centre->contact.normal;
    const bool levelGeometry = !centre->object || centre->object->userKind != 1;
    // The tilt between the up axis and the normal; the sine is clamped so
    // that rounding never gives NaN (which would pass any slope).
    float c = Cross(up, Normalised(normal)).Magnitude();
    if (!std::isfinite(c)) return nullptr;
    c = std::clamp(c, -1.0f, 1.0f);
    // The length of the cross product is the sine of the tilt. The limit of 0.01 radians is about
    // 0.6 degrees, so a sine of 0.02 already rejects the patch.
    if (std::fabs(std::asin(c)) > 0.01f) return nullptr;
    const float w = size.x, d = size.y;
    const MathLib::Vec3f corners[4] = {{-w, 0, d}, {-w, 0, -d}, {w, 0, -d}, {w, 0, d}};
    for (const MathLib::Vec3f& local : corners) {
        // The corners turn with the matrix, and their rays run along the centre's normal, 2 units
        // to either side. A ledge or hole under one corner therefore rejects the whole patch.
        const MathLib::Vec3f at = m.TransformPoint(local);
        if (!RayCast(at + normal * 2.0f, at - normal * 2.0f, group, ignoreId, flags, ray)) return nullptr;
    }
    if (!levelGeometry) return nullptr;
    // The corner rays reused the ray: the centre is cast again for its record.
    return RayCast(origin + MathLib::Vec3f{0, 2.0f, 0}, origin - MathLib::Vec3f{0, 2.0f, 0}, group, ignoreId, flags,
                   ray);
}

// Reports the change to the game, then stores the state and raises NPCF_STATE_CHANGED. The new
// state's entry work is not done here but when its handler next runs. Asking for the current state
// again also repeats its entry work, and of several calls in one step the last one decides.
void ENTITYVEXAAINPC::ChangeBodyState(int state) {
    if (Game* game = Game::Instance()) {
        if (hostEnemy) {
            const int from = bodyState;
            // An NPC that has surrendered, is restrained or lies wounded is already out of the
            // fight, so killing it does not adjust the countdown.
            const bool outOfHand = from == 4 || from == 5 || from == 7 || from == 8 || from == 10 || from == 11;
            // The second case covers a body that goes from dropping straight to dead without
            // passing through dying. The usual way, 12 to 1 to 0, is counted at the step to 1 and
            // not again at 0.
            if ((state == 1 && !outOfHand) || (state == 0 && from == 12))
                game->NotifyGameEvent(GE_ADJUST_COUNTDOWN, &TAB_KILLED_ENEMY);
            if (IsGangLeader()) {
                // The game takes the entity id as the event's value word.
                int leader = id;
                // The two reported flags let each leader event go out once. If the arrest was
                // reported before the death, the game hears of an arrested leader killed instead
                // of a leader killed.
                if (state == 0 && !flags.IsFlagSet(NPCF_LEADER_DOWN_REPORTED)) {
                    flags.SetFlag(NPCF_LEADER_DOWN_REPORTED);
                    game->NotifyGameEvent(flags.IsFlagSet(NPCF_LEADER_TAKEN_REPORTED)
                                              ? GE_ARRESTED_GANG_LEADER_KILLED
                                              : GE_GANG_LEADER_KILLED,
                                          &leader);
                }
                if (!flags.IsFlagSet(NPCF_LEADER_TAKEN_REPORTED) && (state == 7 || state == 11)) {
                    flags.SetFlag(NPCF_LEADER_TAKEN_REPORTED);
                    game->NotifyGameEvent(GE_GANG_LEADER_ARRESTED, &leader);
                }
            }
        }
        // This stands outside the enemy branch because restraining a friendly NPC adjusts the
        // countdown too, by an amount of its own.
        if (state == 8)
            game->NotifyGameEvent(GE_ADJUST_COUNTDOWN,
                                  IsEnemy() ? &TAB_RESTRAINED_ENEMY : &TAB_RESTRAINED_FRIENDLY);
    }
    // A friendly NPC never flinches: it drops wounded.
    if (IsFriendly() && state == 13) state = 12;
    if (state != bodyState) AITrace("%d: body %d -> %d", id, bodyState, state);
    bodyState = state;
    flags.SetFlag(NPCF_STATE_CHANGED);
}

// Returns 0 on the first step in a state and 1 after that, and the 0 has side effects: it uses up
// the change flag, clears the animation flags and sets the status to 1 for a new animation. The
// caller's entry block is then expected to choose the row.
int ENTITYVEXAAINPC::IsNPCStateInitialized() {
    if (!flags.IsFlagSet(NPCF_STATE_CHANGED)) return 1;
    flags.ClearFlag(NPCF_STATE_CHANGED);
    flags.ClearFlags(gAnimFlagsMask);
    flags.SetFlag(NPCF_ANIM_ROOT_MOTION);
    animationStatus = 1;
    return 0;
}

namespace {

// The body's helpers: requests to the brain, the sound queue, statistics
// and the morgue, each skipped when its receiver is missing.
struct Body {
    ENTITYVEXAAINPC* npc;

    void Message(int kind) const {
        if (!npc->brain) return;
        auto* m = new BrainMessage;
        m->kind = kind;
        npc->brain->DeliverMessage(m);
    }
    void Sound(int type) const {
        if (TheAIController && TheAIController->GetNPCSoundManager())
            TheAIController->GetNPCSoundManager()->RequestSound(type, npc->id);
    }
    // Callers pass 1 for restrained, 2 for wounded and 3 for dying or dead. Only the restrained
    // states also record who did it.
    void Stat(int state, bool withRestrainer = false) const {
        if (_NPCStat* s = npc->MyStat()) {
            s->state = state;
            if (withRestrainer) {
                s->restrainer = npc->restrainer;
                s->restrainedBy = npc->restrainSender;
            }
        }
    }
    void AddBody() const {
        if (TheAIController && TheAIController->GetMorgue()) TheAIController->GetMorgue()->AddBody(npc->id);
    }
    void LeaveRestrainGroup() const {
        if (WorldEntities* w = EntityWorld()) w->WORLDRemoveFromWorldGroup(npc->id, "RESTRAIN");
    }
    // Clears the anim flags and requests the row afresh.
    void Replay(int row) const {
        npc->flags.ClearFlags(gAnimFlagsMask);
        npc->flags.SetFlag(NPCF_ANIM_ROOT_MOTION);
        npc->animationStatus = 1;
        npc->animation = row;
    }
    bool Hit() const { return npc->flags.IsFlagSet(NPCF_HIT_THIS_FRAME); }
    bool Finished() const { return npc->animationStatus == 3; }
    bool SoftHit() const {
        return npc->flags.IsFlagSet(NPCF_HIT_TRANQUILLISER) || npc->flags.IsFlagSet(NPCF_HIT_BEANBAG);
    }
    // A hit from a standing state: dead, dropping or flinching by health.
    void HitWhileStanding() const {
        const float health = npc->MyHealth();
        // Health 0 dies, 200 drops wounded and 201 flinches. For a friendly NPC, ChangeBodyState
        // turns the flinch into a drop.
        npc->ChangeBodyState(health <= 0.0f ? 1 : (health < 201.0f ? 12 : 13));
    }
};

} // namespace

// Runs one step of the body: fall check, hits, the handler of the current state, then the active
// logic of state 15, and last the gun, the animation and the clearing of the event flags. Handlers
// return early when the NPC has left the world, so the tail does not run on a removed body. The
// result is 0 only when there is no AI controller.
int ENTITYVEXAAINPC::NPCStateMachine() {
    if (!TheAIController) return 0;
    if (aiRemoved) return 1;
    const Body body{this};

    // Fall check. The first step only seeds the last position; a step with
    // no time since the last update cannot give a speed.
    const MathLib::Vec3f position = matrix.row[3].Xyz();
    const float dt = TimeSinceLastUpdate();
    if (fallSeeded && dt > 0.0f) {
        // Height lost gives a positive speed, so climbing does not count. Losing 30 units in a
        // thirtieth of a second is 900 and counts as a fast fall.
        const float speed = (lastPosition.y - position.y) / dt;
        if (speed > 800.0f) {
            // Kept as the game counts it: never reset, so 21 fast falls in
            // a life kill.
            if (++plummetCount >= 21) {
                DbgPrint("PURGATORY AWAITS (NPC plummeting)\n");
                // States 0 and 1 are already dead or dying and must not start dying again.
                if (bodyState >= 2) ChangeBodyState(1);
            }
        }
    }
    fallSeeded = true;
    lastPosition = position;

    SetMyAnimationMap();
    // Hits are collected before the handlers run, so a hit flag raised here is answered in this
    // same step.
    CheckForHits();
    ENTITYVEXAEnemyNPC* const enemy = AsEnemy();
    if (enemy) enemy->UpdateIntimidationValue();

    // State 15 is handled after the switch, on a fresh look at bodyState. A handler that changes
    // to 15 therefore runs the active logic in this step, while a change to another state waits
    // for the next one.
    if (bodyState != 15) {
        if (enemy && IsOutOfAction()) enemy->UntargetMe();
        switch (bodyState) {
        case 13: // shot
            if (!IsNPCStateInitialized()) {
                animation = GetShotAnim();
                body.Sound(0);
            }
            if (body.Hit()) body.HitWhileStanding();
            if (flags.IsFlagSet(NPCF_COMPLY)) ChangeBodyState(5);
            // This test comes last and so decides the state. The active logic below still sees the
            // hit and comply flags of this step and can send the NPC on from 15.
            if (body.Finished()) ChangeBodyState(15);
            break;

        case 12: // dropping wounded
            if (!IsNPCStateInitialized()) {
                animation = GetDropToWoundedAnim();
                // A falling NPC gives up its combat point at once, as it can no longer use it.
                if (TheAIController->GetCombatPointManager())
                    TheAIController->GetCombatPointManager()->ReleaseCombatPoint(id);
                if (npcKind != 1) {
                    TurnOffMyCollisionWithEntities();
                    body.Sound(0);
                }
                body.Message(5);
                fallTimer.StartTimer();
            }
            // Tranquilliser and beanbag hits do not kill a falling NPC. For other hits the time
            // since the fall began chooses between the dying state and going straight to dead.
            if (body.Hit() && !body.SoftHit()) {
                if (fallTimer.TimerExpired(0.1f, 0.2f)) {
                    // The dying state tests this same timer for its jolts. Moving the start far
                    // back keeps the time of this fall from being taken for one of them.
                    fallTimer.start = -10000.0f;
                    ChangeBodyState(1);
                } else if (fallTimer.TimerExpired(0.2f, 100.0f)) {
                    ChangeBodyState(0);
                }
            }
            if (body.Finished()) {
                // These three rows end on the back and the others on the front. The side matters
                // later: a restrained NPC with either flag goes to state 11 instead of 7, and a
                // wounded enemy needs to lie on its back for the grenade.
                if (animation == 39 || animation == 41 || animation == 42)
                    flags.SetFlag(NPCF_LIES_BACK);
                else
                    flags.SetFlag(NPCF_LIES_FRONT);
                // Death is tested first, then an earlier restraint, so an NPC that was already
                // handcuffed does not become restrainable a second time.
                if (MyHealth() <= 0.0f)
                    ChangeBodyState(0);
                else if (flags.IsFlagSet(NPCF_RESTRAINED))
                    ChangeBodyState(11);
                else
                    ChangeBodyState(10);
            }
            break;

        case 10: // wounded
            if (!IsNPCStateInitialized()) {
                animation = GetWoundedAnim();
                MakeMeRestrainable();
                body.Stat(2);
                TurnOffMyCollisionWithEntities();
                if (enemy) {
                    enemy->woundedAttackTimer.StartTimer();
                    // The gun is marked as dropped here, but an enemy that gets up again in
                    // WoundedAttackCheck draws one anew.
                    DropGun(enemy);
                    body.AddBody();
                }
                moanTimer.SetDuration(1.0f, 5.0f);
                moanTimer.StartTimer();
            }
            WoundedMoanOrSnore();
            // The restraint order goes first and skips the rest of the handler, so a hit in the
            // same step does not turn it into a death.
            if (flags.IsFlagSet(NPCF_RESTRAIN_ORDER)) {
                ChangeBodyState(8);
                break;
            }
            // The body is not removed from here. State 0 takes over and clears it away once its
            // lie-still time has run out.
            if (flags.IsFlagSet(NPCF_MORGUE_REMOVE)) ChangeBodyState(0);
            if (body.Hit()) {
                // A soft hit makes the lying body twitch and costs no life; another hit kills it.
                // State 11 follows the same rule.
                if (body.SoftHit()) {
                    SetSecondaryAction(0, 0);
                    flags.SetFlag(NPCF_DEATH_TWITCH);
                } else {
                    ChangeBodyState(1);
                }
            }
            if (flags.IsFlagSet(NPCF_DEATH_TWITCH)) OverlayDeathTwitch();
            if (enemy) WoundedAttackCheck(enemy);
            // The row is chosen again at the end of each run, so the pose can change while the NPC
            // stays in this state.
            if (body.Finished()) body.Replay(GetWoundedAnim());
            break;

        case 11: // wounded and restrained
            if (!IsNPCStateInitialized()) {
                animation = GetWoundedAndRestrainedAnim();
                flags.SetFlag(NPCF_RESTRAINED);
                body.Stat(1, true);
                body.AddBody();
            }
            if (body.Hit()) {
                if (body.SoftHit()) {
                    SetSecondaryAction(0, 0);
                    flags.SetFlag(NPCF_DEATH_TWITCH);
                } else {
                    ChangeBodyState(1);
                }
            }
            if (flags.IsFlagSet(NPCF_DEATH_TWITCH)) OverlayDeathTwitch();
            WoundedMoanOrSnore();
            RemovalCheck(true);
            // RemovalCheck may have taken the NPC out of the world, in which case nothing more may
            // be done with it in this step.
            if (aiRemoved) return 1;
            if (flags.IsFlagSet(NPCF_MORGUE_REMOVE)) {
                RemoveMeFromWorld(true);
                return 1;
            }
            if (body.Finished()) body.Replay(GetWoundedAndRestrainedAnim());
            break;

        case 9: // wounded grenade
            if (!IsNPCStateInitialized()) animation = 82;
            if (body.Hit()) {
                // A hit replaces the throw with row 29, after which the NPC goes back to state 10.
                // If row 82 had not finished by then, no grenade is released.
                animationStatus = 1;
                animation = 29;
            }
            if (body.Finished()) {
                if (animation == 82) {
                    if (enemy) {
                        enemy->grenadeFuse = 3.0f;
                        // With no velocity the grenade is let go rather than thrown, and its fuse
                        // is set to 3 seconds.
                        enemy->grenadeVelocity = {0, 0, 0};
                        enemy->LobGrenade();
                    }
                    animationStatus = 1;
                    animation = 83;
                } else if (animation == 29) {
                    ChangeBodyState(10);
                }
            }
            break;

        case 2:  // flashed
        case 14: // gassed
            if (!IsNPCStateInitialized()) animation = bodyState == 2 ? GetFlashBangAnim() : GetCSGasAnim();
            // There is no separate case for zero health: such an NPC drops too, and the end of
            // state 12 sends it on to dead.
            if (body.Hit()) ChangeBodyState(MyHealth() < 201.0f ? 12 : 13);
            if (flags.IsFlagSet(NPCF_COMPLY)) ChangeBodyState(5);
            // A civilian can be restrained while blinded or gassed. An enemy has to comply first.
            if (hostCivilian && flags.IsFlagSet(NPCF_RESTRAIN_ORDER)) ChangeBodyState(8);
            if (body.Finished()) ChangeBodyState(15);
            break;

        case 8: // being restrained
            if (!IsNPCStateInitialized()) {
                animation = GetDropToRestrainedAnim();
                DropGun(enemy);
                body.Message(6);
                TurnOffMyCollisionWithEntities();
                body.LeaveRestrainGroup();
                if (gHandcuffed) Sound_Play(gHandcuffed, nullptr);
            }
            if (body.Finished())
                ChangeBodyState(flags.IsFlagSet(NPCF_LIES_FRONT) || flags.IsFlagSet(NPCF_LIES_BACK) ? 11 : 7);
            break;

        case 7: // restrained
            if (!IsNPCStateInitialized()) {
                body.LeaveRestrainGroup();
                animation = GetRestrainedAnim();
                body.Stat(1, true);
                removalTimer.StartTimer();
                flags.SetFlag(NPCF_RESTRAINED);
                body.AddBody();
            }
            RemovalCheck(false);
            if (aiRemoved) return 1;
            // The morgue's request is met at once, without the wait and the camera test of
            // RemovalCheck.
            if (flags.IsFlagSet(NPCF_MORGUE_REMOVE)) {
                RemoveMeFromWorld(true);
                return 1;
            }
            if (body.Finished()) body.Replay(GetRestrainedAnim());
            break;

        case 5: // surrendering
            // The flag is tested directly instead of through IsNPCStateInitialized, which would
            // reset the animation. The old one has to keep running until the surrender delay is
            // over.
            if (flags.IsFlagSet(NPCF_STATE_CHANGED)) {
                flags.ClearFlag(NPCF_STATE_CHANGED);
                if (IsEnemy()) aware = 2;
                surrenderDelayTimer.StartTimer();
                flags.ClearFlag(NPCF_SURRENDER_ENTERED);
            }
            if (!flags.IsFlagSet(NPCF_SURRENDER_ENTERED)) {
                if (surrenderDelayTimer.TimerExpired()) {
                    flags.SetFlag(NPCF_SURRENDER_ENTERED);
                    body.Replay(GetDropToCompliantAnim());
                }
            } else if (body.Finished()) {
                ChangeBodyState(4);
            }
            break;

        case 4: // compliant
            if (!IsNPCStateInitialized()) {
                MakeMeRestrainable();
                animation = GetCompliantAnim();
                body.Message(18);
                flags.SetFlag(NPCF_COMPLIANT_ENTERED);
                if (enemy) {
                    // How long an enemy stays compliant depends on its kind, and the time runs
                    // from this entry.
                    enemy->complyTimer.SetDuration(gComplyTime[NPCKindRow(npcKind)]);
                    enemy->complyTimer.StartTimer();
                    DropGun(enemy);
                }
            }
            if (flags.IsFlagSet(NPCF_RESTRAIN_ORDER)) {
                ChangeBodyState(8);
                break;
            }
            // A gang leader is left out of both the time limit and the draw check, so neither of
            // them ends its surrender.
            if (enemy && !enemy->IsGangLeader()) {
                // A repeated order starts the time again, which also puts off CompliantDrawCheck,
                // as that reads the same timer.
                if (flags.IsFlagSet(NPCF_COMPLY)) enemy->complyTimer.StartTimer();
                if (enemy->complyTimer.TimerExpired()) ChangeBodyState(6);
                CompliantDrawCheck(enemy);
            }
            if (body.Finished()) body.Replay(GetCompliantAnim());
            break;

        case 6: // uncomplying
            if (!IsNPCStateInitialized()) {
                if (enemy) enemy->complyEndTimer.StartTimer();
                animation = GetCompliantAnim();
                // Flag 87 marks that the return animation has been requested. It is cleared on
                // entry so that the block below runs once per visit to this state.
                flags.ClearFlag(87);
            }
            // Until the enemy acts on it, a new order brings it back to compliant.
            if (flags.IsFlagSet(NPCF_COMPLY)) ChangeBodyState(4);
            if (enemy && enemy->complyEndTimer.TimerExpired() && !flags.IsFlagSet(87)) {
                body.Replay(GetReturnToNonCompliantAnim());
                flags.SetFlag(87);
                // From here on the enemy is fighting again and can no longer be picked for
                // restraining.
                body.LeaveRestrainGroup();
                if (!silent) body.Sound(3);
                enemy->weaponType = 30;
                enemy->DrawGun();
                if (NearestPlayerBehind()) body.Message(20);
            }
            if (body.Finished()) {
                ChangeBodyState(15);
                // This is the counterpart of UntargetMe, which ran at the top of the step while
                // the enemy was out of action.
                if (enemy) enemy->TargetMe();
            }
            break;

        case 1: // dying
            if (!IsNPCStateInitialized()) {
                animation = GetDeathAnim();
                TurnOffMyCollisionWithEntities();
                // The jolt test below uses this timer, so it is started only for the deaths that
                // can be jolted.
                if (IsSnapDeathAnim(animation)) fallTimer.StartTimer();
                MathLib::Vec3f point{0, 0, 0};
                if (SetDeathAnimRotation(animation, point)) {
                    // When the chosen death needs a direction, the point is stored together with
                    // the flag that makes the animation use it.
                    flags.SetFlag(NPCF_ANIM_FACE_POINT);
                    animationTargetPoint = point;
                }
                body.LeaveRestrainGroup();
                body.Message(4);
                body.Stat(3);
                // An enemy with an automatic weapon sometimes keeps firing as it dies, for 1 to
                // 1.5 seconds. Without a world the draw gives 0, so this does not happen.
                if (enemy && flags.IsFlagSet(NPCF_AUTOMATIC) && RandInt(0, 4) == 3) {
                    flags.SetFlag(NPCF_DEATH_FIRE);
                    enemy->deathFireTimer.SetDuration(1.0f, 1.5f);
                    enemy->deathFireTimer.StartTimer();
                }
                body.Sound(2);
            }
            if (enemy && flags.IsFlagSet(NPCF_DEATH_FIRE) && flags.IsFlagSet(NPCF_SHOT_DUE)) enemy->FireBullet();
            // Further hits can restart the death animation four times at most. The limit makes
            // sure that continued fire cannot keep the NPC from reaching the dead state.
            if (body.Hit() && fallTimer.TimerExpired(0.1f, 0.2f) && deathJoltCount < 4) {
                ++deathJoltCount;
                body.Replay(GetSnapDeathAnim());
                fallTimer.StartTimer();
            } else if (body.Finished()) {
                ChangeBodyState(0);
            }
            break;

        case 0: // dead
            // The flag is tested directly because the corpse keeps its last pose.
            // IsNPCStateInitialized would ask for a new animation, and the tail of the step plays
            // none for state 0.
            if (flags.IsFlagSet(NPCF_STATE_CHANGED)) {
                flags.ClearFlag(NPCF_STATE_CHANGED);
                lieStillTimer.StartTimer();
                // The message and the statistic are sent here as well as in state 1, since a body
                // can come from state 10 or 12 without passing through dying.
                body.Message(4);
                body.Stat(3);
                body.AddBody();
            }
            DeadBloodPool();
            if (body.Hit() && boneModifier) boneModifier->StartDeathTwitch();
            if (flags.IsFlagSet(NPCF_DEATH_TWITCH)) OverlayDeathTwitch();
            if (lieStillTimer.TimerExpired()) {
                // Restarting the timer gives a body that is still in view another full period
                // before the next look. A morgue request skips the camera test but still waits for
                // this timer.
                lieStillTimer.StartTimer();
                if (IsOffCamera() || flags.IsFlagSet(NPCF_MORGUE_REMOVE)) {
                    ClearAwayBody();
                    return 1;
                }
            }
            break;

        default: // 3 and unknown states have no behaviour of their own
            break;
        }
    }

    if (bodyState == 15) {
        // Active logic: a row that changes the state stops the step before
        // the tail, so the body event flags reach the new state's handler.
        if (flags.IsFlagSet(NPCF_HIT_THIS_FRAME)) {
            body.HitWhileStanding();
            return 1;
        }
        if (flags.IsFlagSet(NPCF_FLASHED)) {
            ChangeBodyState(2);
            return 1;
        }
        if (flags.IsFlagSet(NPCF_GASSED)) {
            ChangeBodyState(14);
            return 1;
        }
        if (flags.IsFlagSet(NPCF_COMPLY)) {
            ChangeBodyState(5);
            return 1;
        }
        if (IsFriendly() && flags.IsFlagSet(NPCF_RESTRAIN_ORDER)) {
            ChangeBodyState(8);
            return 1;
        }
        // This world flag overrides what the brain asked for and holds the NPC in its idle
        // movement.
        if (theWorld && (theWorld->flags & 0x200u)) requestedMovement = 2;
        // A new animation is chosen only when something changed; otherwise the running one goes
        // on. Movement 11 also compares the row, because one scripted animation can follow another
        // without a change of movement.
        if (flags.IsFlagSet(NPCF_STATE_CHANGED) || flags.IsFlagSet(NPCF_ANIM_HELD) ||
            currentMovement != requestedMovement || (currentMovement == 11 && animation != scriptedAnimation)) {
            flags.ClearFlag(NPCF_STATE_CHANGED);
            flags.ClearFlag(NPCF_ANIM_HELD);
            currentMovement = requestedMovement;
            // Movement 1 keeps the animation that is running and has only its flags set again
            // below.
            if (currentMovement != 1) {
                animationStatus = 1;
                switch (currentMovement) {
                case 2: animation = GetIdleAnim(); break;
                case 3: animation = GetWalkAnim(); break;
                case 4: animation = GetRunAnim(); break;
                case 5: animation = GetSidestepRightAnim(); break;
                case 6: animation = GetSidestepLeftAnim(); break;
                case 7: animation = GetBackWalkAnim(); break;
                case 8: animation = GetAimAnim(); break;
                case 9: animation = GetFireAnim(); break;
                case 10: animation = GetReloadAnim(); break;
                case 11: animation = scriptedAnimation; break;
                case 12:
                    if (IsEnemy()) {
                        // A turn leaves certain rows in place: 87 and 88 for an enemy while flag
                        // 86 is clear, and 16, 18, 19 and 20 for other NPCs.
                        if (!((animation == 87 || animation == 88) && !flags.IsFlagSet(86))) animation = GetTurnAnim();
                    } else if (!(animation == 16 || animation == 18 || animation == 19 || animation == 20)) {
                        animation = GetTurnAnim();
                    }
                    break;
                // An unknown movement takes back the request made above and leaves the row as it
                // was.
                default: animationStatus = 0; break;
                }
            }
            flags.ClearFlags(gAnimFlagsMask);
            SetAnimFlags();
        }
        if (flags.IsFlagSet(NPCF_ANIM_FLAGS_DIRTY)) {
            SetAnimFlags();
            flags.ClearFlag(NPCF_ANIM_FLAGS_DIRTY);
        }
        // The brain can add animation flags 33 to 44 where the mask allows them. It cannot clear
        // one that SetAnimFlags has set.
        if (brain)
            for (int f = 33; f <= 44; ++f)
                if (gAnimFlagsMask.IsFlagSet(f) && brain->IsFlagSet(f)) flags.SetFlag(f);
    }

    if (aiRemoved) return 1;
    if (enemy) enemy->UpdateGun();
    if (bodyState != 0) NPCPlayAnim();
    // Event flags last for one step. The returns in the active logic skip this line on purpose, so
    // a hit that caused a change of state is still there for the new handler.
    flags.ClearFlags(gBodyEventFlagsMask);
    return 1;
}

// Gives a wounded enemy a chance to fight on. It gets up when a distant player looks away, or goes
// for a grenade when a near player looks at it. The flag tested here blocks both, not only the
// grenade.
void ENTITYVEXAAINPC::WoundedAttackCheck(ENTITYVEXAEnemyNPC* enemy) {
    if (!enemy->woundedAttackTimer.TimerExpired() || enemy->passiveWhenWounded ||
        flags.IsFlagSet(NPCF_NO_WOUNDED_GRENADE))
        return;
    // The timer restarts before the roll, so a failed roll also costs the full 5 seconds.
    enemy->woundedAttackTimer.SetDuration(5.0f);
    enemy->woundedAttackTimer.StartTimer();
    // Without a world the roll is 100, which fails against a chance of up to 100.
    const float roll = theWorld ? theWorld->WORLDRandRange(0.0f, 100.0f) : 100.0f;
    if (!(roll < gChanceWoundedToAttack[NPCKindRow(npcKind)])) return;
    const float cos40 = std::cos(0.6981318f), cos15 = std::cos(0.2617994f);
    for (ENTITYVEXAPlayer* p : ThePlayer) {
        if (!p) continue;
        const PlayerView v = ViewOf(p, matrix.row[3].Xyz());
        const float ab = DotProduct(v.a, v.b);
        // The player must look more than 40 degrees past the enemy from over 1000 units away. At
        // 1200 units and 60 degrees the dot product is 0.5, below 0.77, so the enemy gets up.
        if (ab < cos40 && v.d > 1000.0f) {
            // This undoes what falling and lying wounded had set. If a lying flag stayed, a later
            // restraint would lead to the lying state 11.
            TurnOnMyCollisionWithEntities();
            injuredWalk = 1;
            enemy->DrawGun();
            flags.ClearFlag(NPCF_LIES_FRONT);
            flags.ClearFlag(NPCF_LIES_BACK);
            ChangeBodyState(15);
            if (WorldEntities* w = EntityWorld()) w->WORLDRemoveFromWorldGroup(id, "RESTRAIN");
            const Body body{this};
            body.Message(21);
            AITrace("%d: wounded enemy gets up", id);
            return;
        }
        // Here the player must look within 15 degrees of the enemy from under 1000 units. At 600
        // units and 5 degrees the dot product is about 0.996, above 0.966, so an enemy on its back
        // goes to state 9.
        if (ab > cos15 && v.d < 1000.0f && flags.IsFlagSet(NPCF_LIES_BACK)) {
            ChangeBodyState(9);
            return;
        }
    }
}

void ENTITYVEXAAINPC::CompliantDrawCheck(ENTITYVEXAEnemyNPC* enemy) {
    // The enemy stays harmless for the first 4 seconds after surrendering or after the last
    // repeated order.
    if (!(enemy->complyTimer.GetTimeElapsed() > 4.0f)) return;
    const float cos20 = std::cos(0.3490659f);
    const MathLib::Vec3f f = FlattenAndNormalise(matrix.row[2].Xyz());
    for (ENTITYVEXAPlayer* p : ThePlayer) {
        if (!p || !enemy->drawCheckTimer.TimerExpired()) continue;
        enemy->drawCheckTimer.StartTimer();
        const float r = theWorld ? theWorld->WORLDRandRange(0.0f, 100.0f) : 100.0f;
        const PlayerView v = ViewOf(p, matrix.row[3].Xyz());
        // The player must look at the enemy within 20 degrees from under 400 units, and the enemy
        // must face the player. Since a points from player to enemy, facing each other gives -1,
        // and -0.8 allows about 37 degrees.
        if (DotProduct(v.a, v.b) > cos20 && DotProduct(v.a, f) < -0.8f && v.d < 400.0f &&
            r < static_cast<float>(gChanceDrawWeaponWhenBeingRestrained[NPCKindRow(npcKind)])) {
            ChangeBodyState(6);
            return;
        }
    }
}

bool ENTITYVEXAAINPC::NearestPlayerBehind() const {
    ENTITYVEXAPlayer* nearest = nullptr;
    float best = 3.4e38f;
    const MathLib::Vec3f at = matrix.row[3].Xyz();
    for (ENTITYVEXAPlayer* p : ThePlayer) {
        if (!p) continue;
        const float d = (p->matrix.row[3].Xyz() - at).Magnitude();
        // The first player found is taken whatever the distance, so best is compared only with a
        // real value.
        if (!nearest || d < best) {
            nearest = p;
            best = d;
        }
    }
    if (!nearest) return false;
    const MathLib::Vec3f f = FlattenAndNormalise(matrix.row[2].Xyz());
    // The nearest player is chosen by full distance, but behind is judged on the ground alone. A
    // player exactly to the side gives 0 and does not count.
    return DotProduct(f, FlattenAndNormalise(nearest->matrix.row[3].Xyz() - at)) < 0.0f;
}

void ENTITYVEXAAINPC::RemovalCheck(bool woundedPool) {
    if (!removalTimer.TimerExpired()) return;
    // A body in view starts the wait again, so the camera is checked once per period and not on
    // each step.
    if (!IsOffCamera()) {
        removalTimer.StartTimer();
        return;
    }
    if (woundedPool && IsBloodOn()) {
        BloodPool();
        if (Entity* pool = WorldEntity(bloodPoolEntity)) {
            const int r = RandInt(0, 5);
            // Draws of 3 and more share the last picture, which makes it more likely than the
            // others.
            pool->ENTITYLoadModel(kWoundedPools[r < 3 ? r : 3], nullptr);
            pool->matrix.row[3].y += 2.0f;
            AITrace("%d: blood pool %d", id, bloodPoolEntity);
        }
    }
    RemoveMeFromWorld(true);
}

// Works in two stages over many steps. While there is no pool it waits for the body to finish its
// action and creates one; once the pool exists, each call sets its size from the lie-still time.
void ENTITYVEXAAINPC::DeadBloodPool() {
    Entity* pool = WorldEntity(bloodPoolEntity);
    if (!pool) {
        if (!MainActionComplete(0) || !IsBloodOn()) return;
        BloodPool();
        pool = WorldEntity(bloodPoolEntity);
        if (!pool) return;
        // The spine's place on the body (the body's own place when the
        // model has no such bone).
        MathLib::Matrix spine = MathLib::Matrix::_identity;
        MathLib::Vec3f offset{0, 0, 0};
        if (Entity::GetBoneWorldTransform("Bip01 Spine2", spine)) offset = spine.row[3].Xyz();
        MathLib::Matrix at = matrix;
        // The bone's place is used as an offset from the body, so the pool is looked for under the
        // chest and not at the entity's origin.
        at.row[3] = MathLib::Vec4f{matrix.row[3].x + offset.x, matrix.row[3].y + offset.y, matrix.row[3].z + offset.z,
                                   1.0f};
        // The id is passed so that the rays skip the body itself. With collision off, 0xffff is
        // passed in its place.
        const unsigned short self = (flagsA & ENTITY_COLLISION_ON) && (flagsA & ENTITY_COLLISIONABLE)
                                        ? static_cast<ENTITYcollisionable*>(this)->collisionId
                                        : 0xffff;
        // If there is no flat patch, the entity stays without a model. It still exists, so the
        // search is not repeated on later steps.
        if (Collision::MRayObjRec* hit =
                RayCastWithCorners(at, MathLib::Vec2f{50.0f, 50.0f}, kDecalGroup, self, kDecalRayFlags, ray)) {
            pool->ENTITYLoadModel("fx\\Blood-Splats\\Blood_expand.shader", nullptr);
            PlaceOnPatch(pool, matrix, hit);
            pool->scale = {50.0f, 50.0f, 50.0f};
            AITrace("%d: blood pool %d", id, bloodPoolEntity);
        }
        return;
    }
    // The pool grows from 25 to about 75 over the lie-still time.
    if (pool->scale.x * 0.02f < 1.48f) {
        const float duration = lieStillTimer.duration;
        const float t = std::min(lieStillTimer.GetTimeElapsed(), duration);
        const float s = duration > 0.0f ? (MathLib::TableSin(1.57f * t / duration) + 0.5f) * 50.0f : 75.0f;
        pool->scale = {s, s, s};
    }
}

void ENTITYVEXAAINPC::ClearAwayBody() {
    // An outline that already exists is kept, so a second call does not draw another.
    if (!WorldEntity(chalkOutlineEntity)) {
        ChalkOutline();
        if (Entity* outline = WorldEntity(chalkOutlineEntity)) {
            const unsigned short self = (flagsA & ENTITY_COLLISION_ON) && (flagsA & ENTITY_COLLISIONABLE)
                                            ? static_cast<ENTITYcollisionable*>(this)->collisionId
                                            : 0xffff;
            // The patch must hold the whole outline, 160 by 280 units, as the size is measured
            // from the centre.
            if (Collision::MRayObjRec* hit = RayCastWithCorners(matrix, MathLib::Vec2f{80.0f, 140.0f}, kDecalGroup,
                                                                self, kDecalRayFlags, ray)) {
                const int r = RandInt(0, 5);
                const int mark = r < 3 ? r : 3;
                outline->ENTITYLoadModel(kChalkMarks[mark], nullptr);
                outline->scale = {mark == 3 ? 110.0f : 80.0f, 1.0f, 140.0f};
                PlaceOnPatch(outline, matrix, hit);
                AITrace("%d: chalk outline %d", id, chalkOutlineEntity);
            }
        }
    }
    AITrace("%d: body cleared away", id);
    // The body goes whether or not an outline could be placed. It goes last because the outline is
    // placed from the body's matrix.
    RemoveMeFromWorld(true);
}
