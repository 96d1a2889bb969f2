// The brain's senses and target: facing, sight, hearing, the choice of a
// target among the players and squad agents, line of fire and the body
// update that hands the current instruction's requests to the NPC.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Components/EntityLibs/Collisionable.h"
#include "collision/RayCast.h"
#include "game/ai/AIController.h"
#include "game/ai/AIMath.h"
#include "game/ai/AINPC.h"
#include "game/ai/AITrace.h"
#include "game/ai/EnemyNPC.h"
#include "game/ai/Brain.h"
#include "game/ai/Path.h"
#include "game/player/Player.h"
#include "world/World.h"

namespace {

// The last row of the matrix holds the translation. The entity must not be null.
MathLib::Vec3f PositionOf(const Entity* e) {
    return e->matrix.row[3].Xyz();
}

// The player entity of that entity, null when it is not one of the players.
ENTITYVEXAPlayer* AsPlayer(const Entity* e) {
    if (!e) return nullptr;
    for (ENTITYVEXAPlayer* p : ThePlayer)
        if (p && static_cast<const Entity*>(p) == e) return p;
    return nullptr;
}

// Folds a kind outside the tables onto row 0, so the per-kind arrays (weapon range, reaction time,
// hit bonuses) can be indexed without a further check: -1 and kNumNPCKinds both read entry 0.
int KindIndex(int kind) {
    return kind >= 0 && kind < kNumNPCKinds ? kind : 0;
}

} // namespace

// A brain with no host counts as out of action. GetHost runs first because the rest of the
// expression reads host directly.
bool Brain::HostOutOfAction() {
    return !GetHost() || BodyStateOutOfAction(host->bodyState);
}

// 0xffff means no id: there is no host, or its collision is switched off or absent. The ray and
// walk tests receive this id so that the NPC's own body can be ignored.
unsigned short Brain::OwnCollisionId() {
    if (!GetHost()) return 0xffff;
    if ((host->flagsA & ENTITY_COLLISION_ON) && (host->flagsA & ENTITY_COLLISIONABLE))
        return static_cast<ENTITYcollisionable*>(host)->collisionId;
    return 0xffff;
}

void Brain::UpdateMyInfo() {
    // The host is looked up by its id when the brain has not met it yet: a
    // brain asked for its facing before its first full update (its world's
    // controller has not reached it, or has no players yet) reads its NPC.
    if (!GetHost()) return;
    // An NPC whose facing has no ground part keeps its last forward.
    const MathLib::Vec3f f = FlattenAndNormalise(host->matrix.row[2].Xyz());
    if (f.x != 0.0f || f.z != 0.0f) myForward = f;
    // The forward vector turned a quarter on the ground: forward (0,0,1) gives side (-1,0,0). It
    // is recomputed from myForward, so it stays in step even when the old facing was kept.
    mySide = FlattenAndNormalise({-myForward.z, 0.0f, myForward.x});
}

// Rates a target for this NPC: 1 means no line of fire, 2 a clear line, 3 a clear line within the
// weapon range of the host's kind. The distance stays FLT_MAX for state 1, which is why
// GetClosestTarget can compare distances without looking at the state.
void Brain::GetTargetInfoForID(int id, int& state, float& distance) {
    state = 1;
    distance = FLT_MAX;
    Entity* target = EntityFromWorld(id);
    if (!target || !GetHost()) return;
    const MathLib::Vec3f me = PositionOf(host);
    const MathLib::Vec3f it = PositionOf(target);
    // The height test comes before the rays, so a target 3000 or more above or below costs no ray
    // cast.
    if (std::fabs(me.y - it.y) >= 3000.0f) return;
    if (!CanShootTarget(id)) return;
    state = 2;
    distance = (it - me).Magnitude();
    if (distance < gWeaponRange[KindIndex(host->npcKind)]) state = 3;
}

bool Brain::CanShootTarget(int id) {
    if (!GetHost()) return false;
    MathLib::Vec3f from = PositionOf(host);
    // The line of fire starts 60 above the host's position when it crouches and 160 otherwise, so
    // a low wall can block a crouching NPC that could shoot while standing.
    from.y += host->flags.IsFlagSet(NPCF_CROUCHING) ? 60.0f : 160.0f;
    return CanShootTargetFromPoint(id, from);
}

// Tests up to four points on the target with one ray each and returns true when at least one
// reaches it. The parts reached are also left in the host's flags 58 to 61, so each call replaces
// what the previous one recorded, whichever target that was about.
bool Brain::CanShootTargetFromPoint(int id, const MathLib::Vec3f& point) {
    Entity* target = EntityFromWorld(id);
    if (!target || !GetHost()) return false;
    // The result loop below only sets flags, so the gun target mask is cleared before the rays
    // run. An unknown target returns earlier and leaves the flags as they were.
    host->flags.ClearFlags(gGunTargetFlagsMask);
    static const char* const kBones[4] = {"Bip01 Head", "Bip01 Spine2", "Bip01 L Forearm", "Bip01 R Forearm"};
    MathLib::Vec3f aim[4];
    bool have[4] = {false, false, false, false};
    ENTITYVEXAPlayer* player = AsPlayer(target);
    if (target->flagsA & ENTITY_HUMANOID) {
        // Bone positions come in the target's model space: its matrix
        // places them in the world, where the rays run.
        for (int k = 0; k < 4; ++k) {
            MathLib::Vec3f local;
            have[k] = target->GetBoneWorldPos(kBones[k], local);
            if (have[k]) aim[k] = target->matrix.TransformPoint(local);
        }
    } else if (player) {
        MathLib::Vec3f head = player->GetHeadPos();
        // A player that is not humanoid is tested around a centre 65 below its head. With the head
        // at height 170 the centre is 105, and the points lie at 125, at 85 and 20 to either side.
        // The sideways spread uses this brain's mySide, so UpdateMyInfo should have run before.
        head.y -= 65.0f;
        aim[0] = head + MathLib::Vec3f{0, 20.0f, 0};
        aim[1] = head - MathLib::Vec3f{0, 20.0f, 0};
        aim[2] = head + mySide * 20.0f;
        aim[3] = head - mySide * 20.0f;
        for (bool& h : have) h = true;
    } else {
        return false;
    }
    const unsigned short ignore = OwnCollisionId();
    // Every ray is queued first, then BatchRayCast runs them together, and only then may the
    // results be read. Slot k uses rays[k + 1]; a missing bone or a null slot is skipped both here
    // and in the reading loop.
    for (int k = 0; k < 4; ++k)
        if (have[k] && rays[k + 1]) SubmitBatchRayCast(point, aim[k], 9, ignore, 0x204000, rays[k + 1]);
    BatchRayCast();
    bool any = false;
    for (int k = 0; k < 4; ++k) {
        if (!have[k] || !rays[k + 1]) continue;
        Collision::MRayObjRec* hit = GetRayCastResult(rays[k + 1]);
        // The ray counts only when the object it reports carries the target itself; a wall or
        // another entity in the way leaves that part unset.
        if (hit && hit->object && hit->object->userKind == 1 && hit->object->userData == target) {
            any = true;
            // Flag 58 stands for the head, 59 for the spine, 60 and 61 for the left and right
            // forearms. For the player case they stand for the upper, lower and two side points.
            host->flags.SetFlag(58 + k);
        }
    }
    return any;
}

// Only a player can count as crouching here. A humanoid target or a missing one gives false.
bool Brain::IsTargetCrouching() {
    Entity* target = EntityFromWorld(mainTargetId);
    if (!target || (target->flagsA & ENTITY_HUMANOID)) return false;
    ENTITYVEXAPlayer* player = AsPlayer(target);
    return player && player->IsCrouching();
}

bool Brain::CanWalkToPoint(const MathLib::Vec3f& point) {
    if (!GetHost()) return false;
    MathLib::Vec3f from = PositionOf(host);
    // The walk test starts 5 above the host's position.
    from.y += 5.0f;
    return CanWalkPointToPoint(from, point, OwnCollisionId());
}

// Picks a target id, or -1 when there is none. The state is written only when this call rates and
// chooses a target; keeping the present target or returning -1 leaves it alone, so the caller must
// preset it.
int Brain::GetClosestTarget(int* state) {
    BrainInstruction* current = currentInstruction;
    // Flag 92 or instruction flag 20 holds the present target for as long as it exists and lives.
    // Once it is gone flag 92 is dropped and a normal choice follows.
    if (IsFlagSet(92) || (current && current->HasFlag(20))) {
        if (EntityFromWorld(mainTargetId) && Entity::IsEntityAlive(mainTargetId)) return mainTargetId;
        ClearFlag(92);
    }
    if (gBrainPlayerCount < 1) return -1;
    // Only the players the table holds are walked (it has room for two).
    int known[2];
    int n = 0;
    for (int i = 0; i < 2 && i < gBrainPlayerCount; ++i)
        if (ThePlayer[i]) known[n++] = ThePlayer[i]->id;
    // While the instruction has flag 16 a clear line of fire is enough; otherwise a target must
    // also be within weapon range to be preferred.
    const bool firing = current && current->HasFlag(16);
    int preferred = -1, preferredState = 0;
    int closest = -1, closestState = 0;
    float best = FLT_MAX;
    if (n > 0) {
        // The walk starts at a random player, because the first one that qualifies ends it and a
        // fixed start would favour slot 0. The modulo wraps the index: with two players and start
        // 1 the order is slot 1, then slot 0.
        const int start = theWorld ? theWorld->WORLDRandRangeInt(0, n) : 0;
        for (int k = 0; k < n; ++k) {
            const int id = known[(start + k) % n];
            int s = 1;
            float d = FLT_MAX;
            GetTargetInfoForID(id, s, d);
            if (s == 3 || (s == 2 && firing)) {
                preferred = id;
                preferredState = s;
                break;
            }
            // The first player tried is taken even at FLT_MAX, so there is still a target to
            // return when none can be shot at.
            if (closest == -1 || d < best) {
                closest = id;
                closestState = s;
                best = d;
            }
        }
    }
    const int r = theWorld ? theWorld->WORLDRandRangeInt(0, 99) : 0;
    // A preferred player is final when the draw is 40 or more. On a lower draw, or with no
    // preferred player, the squad agents are tried as well and may replace the choice.
    if (!(preferred != -1 && r >= 40) && theWorld) {
        // There is no break on success: a tech agent that qualifies replaces a sniper agent that
        // did. An agent that does not qualify must be nearer than the best so far, which one
        // without a line of fire, at FLT_MAX, cannot be.
        for (const char* group : {"SNIPERAGENT", "TECHAGENT"}) {
            const int id = theWorld->WORLDFind(0, group);
            Entity* agent = EntityFromWorld(id);
            if (!agent || !(agent->flagsA & ENTITY_ACTIVATED)) continue;
            int s = 1;
            float d = FLT_MAX;
            GetTargetInfoForID(id, s, d);
            if (s == 3 || (s == 2 && firing)) {
                preferred = id;
                preferredState = s;
            } else if (d < best) {
                closest = id;
                closestState = s;
                best = d;
            }
        }
    }
    // A preferred target wins over a closer one that did not qualify.
    if (preferred != -1) {
        if (state) *state = preferredState;
        return preferred;
    }
    if (closest != -1) {
        if (state) *state = closestState;
        return closest;
    }
    return -1;
}

// Chooses or re-rates the target and updates the enemy's hit bonuses. Flag 101 is set at the end
// and turns further calls into no-ops until it is cleared, so the time-based bonuses grow once per
// update even though Look calls this too.
void Brain::UpdateTargetInfo() {
    if (IsFlagSet(101) || !GetHost()) return;
    if (theWorld && theWorld->IsDebugFlagSet(0x4)) {
        targetState = 1;
        return;
    }
    int chosenState = -1;
    // The present target is kept without a new choice only while the timer runs, the NPC is
    // alerted and the last rating had a line of fire. Losing sight therefore forces a new choice
    // at once.
    const bool keep = !targetChoiceTimer.TimerExpired() && IsAlerted() && mainTargetId != -1 &&
                      (targetState == 2 || targetState == 3);
    if (!keep) {
        int s = -1;
        const int id = GetClosestTarget(&s);
        // GetClosestTarget leaves s at -1 when it holds a locked target, so chosenState stays -1
        // and the target is rated further down instead.
        if (id != -1) chosenState = s;
        // A choice without a line of fire only fills an empty slot; it does not push out a target
        // the brain already has.
        if (mainTargetId == -1 || s == 2 || s == 3) {
            if (id != mainTargetId) AITrace("%d: target %d -> %d", hostId, mainTargetId, id);
            mainTargetId = id;
        }
        targetChoiceTimer.SetDuration(1.0f, 2.0f);
        targetChoiceTimer.StartTimer();
    }
    targetState = 1;
    Entity* target = nullptr;
    if (mainTargetId == -1) {
        targetState = 0;
    } else if (!(target = EntityFromWorld(mainTargetId))) {
        AITrace("%d: target %d -> -1", hostId, mainTargetId);
        mainTargetId = -1;
    } else {
        if (chosenState != -1) {
            targetState = chosenState;
        } else {
            float d = 0.0f;
            GetTargetInfoForID(mainTargetId, targetState, d);
        }
        ENTITYVEXAEnemyNPC* enemy = host->AsEnemy();
        if (targetState == 2 || targetState == 3) {
            const float since = BrainTimer::Now() - LastUpdateTime();
            if (enemy) {
                const MathLib::Vec3f toTarget = FlattenAndNormalise(PositionOf(target) - PositionOf(host));
                // A cosine above 0.8 means the target lies within about 37 degrees of the facing.
                if (DotProduct(toTarget, myForward) > 0.8f) enemy->TargetMe();
                // The bonus builds up while the target stays within 25 units of where it was at
                // the last sighting and drops to zero when it moves further. This must come before
                // targetLastSeen is overwritten, or the distance would be zero.
                if ((PositionOf(target) - targetLastSeen).Magnitude() > 25.0f)
                    enemy->playerMovingToHitBonus = 0.0f;
                else
                    enemy->playerMovingToHitBonus += gPlayerMovingToHitBonusIncPerSec * since;
                enemy->playerMovingToHitBonus = std::min(enemy->playerMovingToHitBonus, gPlayerMovingToHitBonusCap);
            }
            targetLastSeen = PositionOf(target);
            if (enemy) {
                const int kind = KindIndex(host->npcKind);
                enemy->dangerToHitBonus += gDangerRatingToHitBonusIncPerSec[kind] * since;
                // The halving happens on each update, after the increase, so against a crouching
                // player the bonus sinks towards one update's increase: from 0.4 with steps of 0.1
                // it goes to 0.25, then 0.175.
                if (IsTargetCrouching()) enemy->dangerToHitBonus *= 0.5f;
                enemy->dangerToHitBonus = std::min(enemy->dangerToHitBonus, gDangerRatingToHitBonusCap[kind]);
            }
        } else if (enemy) {
            // Without a line of fire both bonuses start again from zero.
            enemy->playerMovingToHitBonus = 0.0f;
            enemy->dangerToHitBonus = 0.0f;
        }
    }
    SetFlag(101);
}

// Turns a target in view into an alert, once: flag 98 blocks further sightings until it is
// cleared. The target and its state come from UpdateTargetInfo.
void Brain::Look() {
    if (IsFlagSet(98) || !GetHost()) return;
    UpdateTargetInfo();
    Entity* target = EntityFromWorld(mainTargetId);
    if (!target) return;
    // The eye sits 100 units behind the host, which widens the view close by: a target 30 units
    // straight to the side gives a cosine of 100 / 104.4, about 0.96, and counts as in front.
    const MathLib::Vec3f eye = PositionOf(host) - myForward * 100.0f;
    const MathLib::Vec3f dir = FlattenAndNormalise(PositionOf(target) - eye);
    const float d = DotProduct(dir, myForward);
    // The view reaches about 66 degrees to each side. From about 53 degrees outwards (cosine below
    // 0.6) flag 95 marks the edge of view.
    if (!(d > 0.4f)) return;
    if (d < 0.6f)
        SetFlag(95);
    else
        ClearFlag(95);
    if (targetState != 2 && targetState != 3) return;
    // UpdateMyBody holds back the NPC's flag 46 until this timer has expired, which gives the kind
    // its delay between seeing and acting.
    reactionTimer.SetDuration(gReactionTime[KindIndex(host->npcKind)]);
    reactionTimer.StartTimer();
    if (ENTITYVEXAEnemyNPC* enemy = host->AsEnemy())
        enemy->noHitTimer.SetDuration(gNoHitTimer[KindIndex(host->npcKind)] + (IsFlagSet(95) ? 1.0f : 0.0f));
    SetFlag(98);
    // Flag 97 is the latch of Listen, so a sighting also stops the NPC from reacting to sounds.
    SetFlag(97);
    GoToAlert();
    SetPointOfInterest(PositionOf(target));
    AITrace("%d: sees %d (state %d%s)", hostId, mainTargetId, targetState, IsFlagSet(95) ? ", edge of view" : "");
    DeliverMessage(new BrainMessage{1, -1, {0, 0, 0}, 0});
}

// Reacts to a sound only after a delay. The first call with an audio status starts the timer, and
// a later call that still finds one after it has expired raises the alert.
void Brain::Listen() {
    if (IsFlagSet(97) || !GetHost() || host->audioStatus == 0) return;
    // A start of -10000 marks a timer that was never started.
    if (hearingTimer.start == -10000.0f) {
        hearingTimer.StartTimer();
        return;
    }
    if (!hearingTimer.TimerExpired()) return;
    SetFlag(97);
    AITrace("%d: hears (audio %d)", hostId, host->audioStatus);
    DeliverMessage(new BrainMessage{2, -1, {0, 0, 0}, 0});
    GoToAlert();
    reactionTimer.StartTimer();
    // Only an enemy supplies a heard position; other NPCs go to alert with their point of interest
    // unchanged.
    if (ENTITYVEXAEnemyNPC* enemy = host->AsEnemy()) SetPointOfInterest(enemy->heardPosition);
}

void Brain::UpdateMyBody() {
    if (!host) return;
    host->requestedMovement = activity;
    host->animationTargetPoint = bodyLookPoint;
    BrainInstruction* current = currentInstruction;
    // Movement and look point are passed on before this test, so they reach the NPC even when it
    // is out of action or has no instruction.
    if (HostOutOfAction() || !current) {
        host->flags.ClearFlag(46);
        host->flags.ClearFlag(50);
        host->flags.ClearFlag(52);
        return;
    }
    // The bare calls change the brain's own flags, those through host->flags the NPC's. The steps
    // below only set brain flags, so the mask is cleared first to drop what the last instruction
    // asked for.
    ClearFlags(gAnimFlagsMask);
    if (current->HasFlag(19)) SetFlag(43);
    if (current->HasFlag(3)) {
        SetFlag(36);
        SetFlag(37);
        if (ENTITYVEXAEnemyNPC* enemy = host->AsEnemy()) enemy->currentTarget = mainTargetId;
    }
    if (current->HasFlag(6)) {
        SetFlag(38);
        host->animationTurnSpeed = turnRate;
    } else {
        host->animationTurnSpeed = 32.0f;
    }
    if (current->HasFlag(21)) SetFlag(44);
    if (current->HasFlag(26))
        host->flags.SetFlag(86);
    else
        host->flags.ClearFlag(86);
    if (host->IsEnemy()) {
        // Writes both ways, so a request that the current instruction no longer makes is switched
        // off. Flag 46 needs instruction flag 8 and also an expired reaction timer.
        auto set = [this](int flag, bool on) {
            if (on)
                host->flags.SetFlag(flag);
            else
                host->flags.ClearFlag(flag);
        };
        set(46, current->HasFlag(8) && reactionTimer.TimerExpired());
        set(50, current->HasFlag(4));
        set(51, current->HasFlag(5));
        set(52, current->HasFlag(17));
    }
}
