// The combat handlers: aiming, bursts of fire, the seek-target decision,
// a hidden target, closing in to punch, running from a grenade and falling
// back to a combat point, with the shared reload and side-step steps.
#include <cfloat>
#include <cmath>

#include "core/DbgPrint.h"
#include "game/ai/AIController.h"
#include "game/ai/AIMath.h"
#include "game/ai/AINPC.h"
#include "game/ai/AITrace.h"
#include "game/ai/Brain.h"
#include "game/ai/CombatPointManager.h"
#include "game/ai/Path.h"
#include "game/player/Player.h"
#include "world/World.h"

namespace {

// Advances an NPC's combat instructions one step per call. Each handler takes an instruction, or
// currentInstruction when given null, and falls back to Stand if the type is wrong or there is no
// host. Progress is kept in the instruction's status, flags and timer, while activity,
// bodyLookPoint and mainTargetId are shared brain state that one handler leaves for the next.
// Longer moves are pushed as new instructions rather than waited for. GetHost has to succeed
// before host is read.
MathLib::Vec3f PositionOf(const Entity* e) {
    return e->matrix.row[3].Xyz();
}

float FlatDistance(const MathLib::Vec3f& a, const MathLib::Vec3f& b) {
    const float dx = a.x - b.x, dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

// Rounding can leave the dot product of two unit vectors just past 1, where acos gives NaN, so it
// is clamped first: 1.0001 gives 0 degrees, and 0 gives 90.
float AngleDegrees(float dot) {
    dot = std::fmax(-1.0f, std::fmin(1.0f, dot));
    return std::acos(dot) * (180.0f / MathLib::gPI);
}

ENTITYVEXAPlayer* PlayerOf(const Entity* e) {
    if (!e) return nullptr;
    for (ENTITYVEXAPlayer* p : ThePlayer)
        if (p && static_cast<const Entity*>(p) == e) return p;
    return nullptr;
}

// Without a world the answer is -1, which the handlers also use for no target.
int MapEntityId(int mapIndex) {
    return theWorld ? theWorld->GetWorldMap().VerifyEntityInstantiated(mapIndex) : -1;
}

float Rand(float lo, float hi) {
    return theWorld ? theWorld->WORLDRandRange(lo, hi) : lo;
}

} // namespace

// The start time of -10000 is a filler: Fire starts the timer itself when it finds kindStatus 1.
void Brain::PushFire(float duration, unsigned int flags) {
    auto* f = new BrainInstructionWalk(BIK_FIRE);
    f->flags = flags;
    f->timer = BrainTimer{-10000.0f, duration};
    PushBrainInstruction(f);
}

bool Brain::CheckForReload() {
    if (!GetHost() || !GetHostEnemy() || !host->IsClipEmpty()) return false;
    PushPlayAnim(109);
    return true;
}

// Does more than test: on true the side-step is already pushed. Flag 88 wins if both flags are
// set, and both are cleared, so each finding gives one side-step.
bool Brain::CanSidestepToUncoverTarget() {
    if (!IsFlagSet(88) && !IsFlagSet(89)) return false;
    PushGoToEntityInstruction(IsFlagSet(88) ? 6 : 5, 1.75f);
    ClearFlag(88);
    ClearFlag(89);
    AITrace("%d: side-step to uncover the target", hostId);
    return true;
}

// Target and turn rate are fixed once, while the status is BIS_NEW. After that only the timer ends
// the instruction, whether or not the turn was completed.
int Brain::Aim(BrainInstruction* i) {
    auto* w = dynamic_cast<BrainInstructionWalk*>(i ? i : currentInstruction);
    if (!w || !GetHost()) return Stand(i);
    const MathLib::Vec3f pos = PositionOf(host);
    if (w->status == BIS_NEW) {
        w->timer.StartTimer();
        w->SetFlag(6);
        MathLib::Vec3f towards = w->aimPoint;
        bool haveDirection = true;
        if (w->HasFlag(7)) {
            bodyLookPoint = w->aimPoint;
            // A point equal to the NPC's own position gives no direction to turn in, so one just
            // ahead is used.
            if (w->aimPoint == pos) w->aimPoint = pos + myForward;
            towards = w->aimPoint;
        } else {
            if (w->targetMapIndex != -1) {
                const int id = MapEntityId(w->targetMapIndex);
                if (id != hostId) {
                    mainTargetId = id;
                    w->SetFlag(20);
                }
            }
            Entity* target = EntityFromWorld(mainTargetId);
            if (target)
                towards = PositionOf(target);
            else
                haveDirection = false;
        }
        if (w->timer.duration <= 0.0f || !haveDirection) {
            // No target to turn to: the default rate.
            if (w->timer.duration <= 0.0f) w->timer.duration = 1.0f;
            turnRate = 32.0f;
        } else {
            // Spreads the flat angle over 30 steps per unit of duration: 90 degrees with a
            // duration of 1.0 gives 90 / 30 = 3 per step, and 0.5 gives 6.
            turnRate = AngleDegrees(DotProduct(myForward, FlattenAndNormalise(towards - pos))) /
                       (w->timer.duration * 30.0f);
        }
        w->status = BIS_RUNNING;
    }
    activity = 8;
    if (!w->HasFlag(7)) {
        if (EntityFromWorld(mainTargetId))
            w->SetFlag(3);
        else
            Idle(w);
    }
    if (w->timer.TimerExpired()) w->status = BIS_DONE;
    return w->status;
}

// kindStatus goes from 1 (new) to 2 (running) to 3 (finished). Flag 8 means shots are wanted in
// this step. Without a fixed aim point it is cleared and has to be earned again on each call.
int Brain::Fire(BrainInstruction* i) {
    auto* w = dynamic_cast<BrainInstructionWalk*>(i ? i : currentInstruction);
    if (!w || !GetHost()) return Stand(i);
    ENTITYVEXAAINPC* npc = host;
    const bool wasFiring = w->HasFlag(8);
    if (w->kindStatus == 1) {
        w->timer.StartTimer();
        w->kindStatus = 2;
    }
    // Unlike Aim, this resolves the map index on every call, so a target that appears late is
    // picked up. Until then the NPC idles and only the timer can finish the burst.
    if (w->targetMapIndex != -1) {
        const int id = MapEntityId(w->targetMapIndex);
        mainTargetId = id;
        if (id == -1 || !EntityFromWorld(id)) {
            Idle(w);
            if (w->timer.TimerExpired()) w->kindStatus = 3;
            return w->kindStatus;
        }
        w->SetFlag(20);
    }
    activity = 9;
    w->ClearFlag(5);
    // Flag 4 asks for fire at a stored point, with no test of target state or facing.
    if (w->HasFlag(4)) {
        bodyLookPoint = w->aimPoint;
        w->SetFlag(8);
    } else {
        w->SetFlag(3);
        w->ClearFlag(8);
        activity = 8;
        Entity* target = EntityFromWorld(mainTargetId);
        if (!target) {
            Idle(w);
        } else {
            UpdateTargetInfo();
            const MathLib::Vec3f tp = PositionOf(target);
            // While a player is in state 2 or 3 the shot-at record is renewed, which gives the
            // suppressive branch below a recent place to shoot at once the state changes.
            if (targetState == 2 || targetState == 3) {
                if (ENTITYVEXAPlayer* p = PlayerOf(target)) {
                    npc->shotAtTime = BrainTimer::Now();
                    npc->shotFromPosition = p->GetHeadPos() - MathLib::Vec3f{0, 65.0f, 0};
                }
                // The NPC has to face within about 18 degrees of the target (cosine 0.95),
                // measured flat, before it shoots.
                if (DotProduct(myForward, FlattenAndNormalise(tp - PositionOf(npc))) > 0.95f) {
                    w->SetFlag(8);
                    activity = 9;
                }
            } else if (BrainTimer::Now() - npc->shotAtTime < Rand(10.0f, 20.0f) ||
                       FlatDistance(tp, npc->shotFromPosition) < 50.0f) {
                // Suppressive fire at the last known place.
                bodyLookPoint = npc->shotFromPosition;
                // The age limit is drawn anew on each step between 10 and 20. A record aged 9
                // qualifies, one aged 15 passes on some steps only, and one aged 25 needs the
                // target within 50 of the remembered point.
                w->SetFlag(8);
                w->SetFlag(5);
                activity = 9;
            }
        }
    }
    if (w->HasFlag(8) && !wasFiring) AITrace("%d: shoots at %d", hostId, mainTargetId);
    // Ending.
    if (w->HasFlag(0) && IsFlagSet(100)) return w->kindStatus = 3;
    // Flag 10 means shoot until the clip is empty, whatever the timer says. If the NPC is not
    // shooting when time is up, the flag is dropped and the timer branch decides from the next
    // call; otherwise it could wait without end for a clip that is not being used.
    if (w->HasFlag(10)) {
        if (w->HasFlag(8)) {
            if (npc->IsClipEmpty()) w->kindStatus = 3;
        } else if (w->timer.TimerExpired()) {
            w->ClearFlag(10);
        }
    } else if (w->timer.TimerExpired()) {
        w->ClearFlag(8);
        if (npc->IsEnemy() && npc->OverlayFireState() == 0) w->kindStatus = 3;
    }
    return w->kindStatus;
}

// Returns 2 on every path once it has a host and a route instruction. It never finishes by itself,
// but pushes short moves, bursts or animations and chooses afresh each time it runs.
int Brain::SeekTarget(BrainInstruction* i) {
    auto* r = dynamic_cast<BrainInstructionRoute*>(i ? i : currentInstruction);
    if (!r || !GetHost()) return Stand(i);
    ENTITYVEXAAINPC* npc = host;
    r->SetFlag(12);
    Entity* target = EntityFromWorld(mainTargetId);
    if (!target) return 2;
    if (!IsAlerted()) {
        Idle(r);
        return 2;
    }
    const MathLib::Vec3f pos = PositionOf(npc);
    const MathLib::Vec3f tp = PositionOf(target);
    switch (targetState) {
    case 1:
    case 2:
        if (targetState == 2) npc->shotAtTime = BrainTimer::Now();
        r->movementMode = 4;
        r->destination = tp + MathLib::Vec3f{0, 40.0f, 0};
        GoToPoint(r);
        if (targetState == 1) CanSidestepToUncoverTarget();
        break;
    case 3: {
        npc->shotAtTime = BrainTimer::Now();
        activity = 8;
        const int kind = NPCKindRow(npc->npcKind);
        const double d = (tp - pos).Magnitude();
        MathLib::Vec3f eye = pos;
        eye.y += 40.0f;
        // The roll stands only if no rule below replaces it. With close = 1000, a distance of 1300
        // gives choice 1, 1000 gives 0, and 850 keeps the roll unless gTooCloseRange is above 850.
        // An empty clip goes before all of these.
        int choice = gSeekTargetDice[kind].Roll();
        const double close = gCloseToRange[kind];
        if (npc->IsClipEmpty())
            choice = 8;
        else if (d > 1.2 * close)
            choice = 1;
        else if (d < 1.2 * close && d > 0.9 * close)
            choice = 0;
        else if (d < gTooCloseRange[kind])
            choice = 2;
        if (npc->injuredWalk != 0 && choice != 8) choice = 7;
        bool pushed = false, blocked = false;
        switch (choice) {
        case 0:
        case 1:
            // Within 300 neither pushed nor blocked is set, so the NPC comes no closer and fires
            // the plain burst below. Farther out, the way is tested 170 ahead.
            if (d > 300.0) {
                if (CanWalkToPoint(eye + myForward * 170.0f)) {
                    PushGoToEntityInstruction(3, 1.75f);
                    pushed = true;
                } else {
                    blocked = true;
                }
            }
            break;
        case 2:
            if (d < close && CanWalkToPoint(eye - myForward * 170.0f)) {
                PushGoToEntityInstruction(7, 1.75f);
                pushed = true;
            }
            break;
        case 3:
            if (CanWalkToPoint(eye - mySide * 170.0f)) {
                PushGoToEntityInstruction(5, 1.75f);
                pushed = true;
            }
            break;
        case 4:
            if (CanWalkToPoint(eye + mySide * 170.0f)) {
                PushGoToEntityInstruction(6, 1.75f);
                pushed = true;
            }
            break;
        case 7:
            // Bit 10 lets Fire go on past 1.75 until the clip is empty.
            PushFire(1.75f, BrainInstruction::GetFlagBit(10));
            pushed = true;
            break;
        case 8:
            PushPlayAnim(109);
            pushed = true;
            break;
        case 9:
            // Pushed in reverse order: 97 ends up above the burst and 96 below it.
            PushPlayAnim(96);
            PushFire(1.75f, BrainInstruction::GetFlagBit(10));
            PushPlayAnim(97);
            pushed = true;
            break;
        default:
            break;
        }
        AITrace("%d: seek choice %d", hostId, choice);
        // A choice that pushed nothing ends in a plain burst, so state 3 does not leave the NPC
        // without an action. After a blocked advance the burst lies above the three animations.
        if (!pushed) {
            if (blocked) {
                PushPlayAnim(96);
                PushPlayAnim(98);
                PushPlayAnim(97);
            }
            PushFire(1.75f);
        }
        break;
    }
    default:
        Idle(r);
        break;
    }
    return 2;
}

// Finishes as soon as targetState is no longer 1. While it is 1, kindStatus is left alone, so the
// check is made again after the side-step or search pushed here.
int Brain::TargetHidden(BrainInstruction* i) {
    auto* r = dynamic_cast<BrainInstructionRoute*>(i ? i : currentInstruction);
    if (!r || !GetHost()) return Stand(i);
    UpdateTargetInfo();
    if (targetState != 1) {
        r->kindStatus = 3;
        if (Entity* target = EntityFromWorld(mainTargetId)) {
            r->destination = PositionOf(target) + MathLib::Vec3f{0, 50.0f, 0};
            GoToPoint(r);
        }
    } else if (!CanSidestepToUncoverTarget()) {
        PushBrainInstruction(new BrainInstructionSearch(BIK_GO_TO_LAST_KNOWN_POS));
    }
    return r->kindStatus;
}

// Works in two phases that do not overlap: flag 25 marks a timed spell of aiming and shooting,
// flag 24 a punch. Distance picks one while the status is BIS_NEW. A missing target returns 3 at
// once.
int Brain::CloseToTarget(BrainInstruction* i) {
    auto* w = dynamic_cast<BrainInstructionWalk*>(i ? i : currentInstruction);
    if (!w || !GetHost()) return Stand(i);
    ENTITYVEXAAINPC* npc = host;
    Entity* target = mainTargetId == -1 ? nullptr : EntityFromWorld(mainTargetId);
    if (!target) return 3;
    w->ClearFlag(8);
    const MathLib::Vec3f pos = PositionOf(npc);
    const MathLib::Vec3f tp = PositionOf(target);
    const float distance = (tp - pos).Magnitude();
    const MathLib::Vec3f dir = FlattenAndNormalise(tp - pos);
    const bool punchPlaying = npc->currentMovement == 11 && npc->animation == 126;
    if (w->status == BIS_NEW) {
        npc->stareTimer.duration = 1.0f;
        npc->stareTimer.StartTimer();
        if (!w->HasFlag(24)) {
            if (distance >= 150.0f) {
                w->status = BIS_RUNNING;
                w->timer.duration = 1.0f;
                w->timer.StartTimer();
                w->SetFlag(25);
                w->SetFlag(3);
            } else {
                activity = 11;
                npc->scriptedAnimation = 126;
                npc->flags.SetFlag(NPCF_ANIM_HELD);
                w->SetFlag(24);
                w->SetFlag(3);
            }
        } else if (punchPlaying) {
            // The status stays BIS_NEW until the requested punch is seen playing. The 0.3 before
            // the blow counts from there, so an animation that starts late does not make the blow
            // land early.
            w->status = BIS_RUNNING;
            w->timer.duration = 0.3f;
            w->timer.StartTimer();
            npc->PlayPunchSwoosh();
        }
    } else if (w->status == BIS_RUNNING && !w->HasFlag(24)) {
        w->ClearFlag(8);
        activity = 8;
        UpdateTargetInfo();
        if (targetState == 3 && DotProduct(myForward, dir) > 0.95f) {
            w->SetFlag(8);
            activity = 9;
        }
    } else if (w->status == BIS_RUNNING) {
        if (w->timer.TimerExpired()) {
            // The blow lands once: the timer is pushed far away.
            w->timer.duration = 1000.0f;
            // The reach of 170 is longer than the 150 that starts a punch: a target that moves
            // from 149 to 164 is still hit. One more than about 26 degrees off the forward
            // direction is missed.
            if (distance < 170.0f && DotProduct(myForward, dir) > 0.9f) {
                if (ENTITYVEXAPlayer* p = PlayerOf(target)) {
                    DamageInfo record;
                    record.Source = 0;
                    record.Kind = 15;
                    record.Team = 6;
                    record.Direction = dir;
                    p->DecrementHealth(100.0f, &record);
                    AITrace("%d: punch lands on %d", hostId, target->id);
                }
                npc->PlayPunchHit();
            }
        }
        if (punchPlaying && npc->animationStatus == 3) w->status = BIS_DONE;
    }
    npc->stareTimer.StartTimer();
    if (w->HasFlag(25) && w->timer.TimerExpired()) w->status = BIS_DONE;
    // With the target within 420 a finished phase starts over: at 300 it is another timed spell,
    // at 140 a punch. At 420 or more BIS_DONE is returned.
    if (w->status == BIS_DONE && distance < 420.0f) {
        w->status = BIS_NEW;
        w->ClearFlag(24);
        w->ClearFlag(25);
    }
    return w->status;
}

// The grenade's id comes in entityId, set by CheckEvents. kindStatus 1 asks for a path, 2 waits
// for it and then runs, and 3 is the end.
int Brain::EvadeGrenade(BrainInstruction* i) {
    auto* r = dynamic_cast<BrainInstructionRoute*>(i ? i : currentInstruction);
    if (!r || !GetHost()) return Stand(i);
    ENTITYVEXAAINPC* npc = host;
    if (r->kindStatus == 1) {
        // A blast noted earlier would end this run at once, so the flag is cleared first.
        npc->flags.ClearFlag(NPCF_HEARD_BLAST);
        // The brain holds one path at a time and deletes the old one here. The pointer is cleared
        // because the return below would otherwise leave it dangling.
        delete path;
        path = nullptr;
        Entity* grenade = EntityFromWorld(r->entityId);
        if (!grenade) {
            // A grenade already gone: the same as running out of time.
            PushDropToAIInstruction(-1);
            PushPlayAnim(27);
            PushPlayAnim(26);
            return r->kindStatus = 3;
        }
        path = new Retreat(hostId, PositionOf(grenade), 800.0f);
        r->kindStatus = 2;
        r->timer = BrainTimer{-10000.0f, 1.0f};
        r->timer.StartTimer();
    }
    if (r->kindStatus != 2) return r->kindStatus;
    if (!path || path->GetStatus() != PATH_COMPLETE) {
        // The path search gets 1.0 to complete; after that the NPC gives up the run.
        if (r->timer.TimerExpired()) {
            PushDropToAIInstruction(-1);
            PushPlayAnim(27);
            PushPlayAnim(26);
            r->kindStatus = 3;
        }
        return r->kindStatus;
    }
    // Flag 23 makes sure the route is taken once. If TakeRoute fails, the end point itself becomes
    // the waypoint.
    if (!r->HasFlag(23)) {
        r->SetFlag(23);
        r->destination = path->endPoint;
        if (TakeRoute(r, path))
            r->SetFlag(22);
        else
            r->waypoint = r->destination;
    }
    if ((PositionOf(npc) - r->destination).Magnitude() > 100.0f && !npc->flags.IsFlagSet(NPCF_HEARD_BLAST)) {
        // The flag is read again after the move, so a blast noted during it ends the run in this
        // call. A result of 3 ends it too, even more than 100 from the end point.
        if (GoToVisiblePoint(r) != 3 && !npc->flags.IsFlagSet(NPCF_HEARD_BLAST)) return 2;
    }
    if (!npc->flags.IsFlagSet(NPCF_HEARD_BLAST)) {
        PushPlayAnim(27);
        PushPlayAnim(26);
    }
    npc->flags.ClearFlag(NPCF_HEARD_BLAST);
    PushDropToAIInstruction(-1);
    return r->kindStatus = 3;
}

// Runs from the nearest player and then pushes a combat point instruction. A kindStatus of 3 set
// further down reaches that push in the same call, while the early returns with 3 skip it.
int Brain::RetreatToCombatPoint(BrainInstruction* i) {
    auto* r = dynamic_cast<BrainInstructionRoute*>(i ? i : currentInstruction);
    if (!r || !GetHost()) return Stand(i);
    ENTITYVEXAAINPC* npc = host;
    const MathLib::Vec3f pos = PositionOf(npc);
    CombatPointContainer* chosen = nullptr;
    // Hands the NPC back to its default behaviour; a retreat that pushes
    // is marked, so it never hands back in its turn.
    auto HandBack = [this]() {
        // The depth is compared because the call may add nothing; Top could then be this retreat,
        // which would mark itself.
        const int before = StackDepth();
        PushDropToAIInstruction(-1);
        if (StackDepth() > before && Top() && Top()->kind == BIK_RETREAT_TO_COMBAT_POINT)
            static_cast<BrainInstructionRoute*>(Top())->handedBack = true;
    };
    if (r->kindStatus == 1) {
        delete path;
        path = nullptr;
        ENTITYVEXAPlayer* nearest = nullptr;
        for (ENTITYVEXAPlayer* p : ThePlayer) {
            if (!p) continue;
            if (!nearest || (PositionOf(p) - pos).Magnitude() < (PositionOf(nearest) - pos).Magnitude()) nearest = p;
        }
        if (!nearest) {
            // No player known: nothing to retreat from.
            AITrace("%d: retreat with no player, handed back", hostId);
            if (!r->handedBack) HandBack();
            return r->kindStatus = 3;
        }
        r->threatPoint = PositionOf(nearest);
        path = new Retreat(hostId, r->threatPoint, 1200.0f);
        r->kindStatus = 2;
        r->timer = BrainTimer{-10000.0f, 1.0f};
        r->timer.StartTimer();
        r->retreatStart = pos;
    }
    if (r->kindStatus == 2) {
        if (!path || path->GetStatus() != PATH_COMPLETE) {
            if (r->timer.TimerExpired()) {
                // A retreat hands back once; one pushed by a hand-back ends.
                if (r->handedBack) return r->kindStatus = 3;
                r->handedBack = true;
                HandBack();
            }
            return r->kindStatus;
        }
        if (!r->HasFlag(23)) {
            r->SetFlag(23);
            const MathLib::Vec3f toEnd = FlattenAndNormalise(path->endPoint - pos);
            const MathLib::Vec3f toThreat = FlattenAndNormalise(r->threatPoint - pos);
            // The end point has to lie more than about 84 degrees off the direction to the player
            // (cosine below 0.1). A path that leads closer to the player is refused, and the
            // combat point step follows at once.
            if (DotProduct(toEnd, toThreat) < 0.1f) {
                r->destination = path->endPoint;
                if (TakeRoute(r, path))
                    r->SetFlag(22);
                else
                    r->waypoint = r->destination;
            } else {
                r->kindStatus = 3;
            }
        }
        // No combat point is looked for until 300 has been covered. It then has to be within 700,
        // measured flat, and no more than about 96 degrees off the forward direction, so the NPC
        // does not turn back for it.
        if ((pos - r->retreatStart).Magnitude() > 300.0f) {
            CombatPointManager* points = TheAIController ? TheAIController->GetCombatPointManager() : nullptr;
            CombatPointContainer* c = points ? points->GetClosestValidCombatPoint(hostId, pos) : nullptr;
            WorldMapInfoNode* node = c ? c->Node() : nullptr;
            if (node && FlatDistance(node->position, pos) < 700.0f &&
                DotProduct(FlattenAndNormalise(node->position - pos), myForward) > -0.1f) {
                chosen = c;
                r->kindStatus = 3;
            }
        }
        if (r->kindStatus == 2 && GoToVisiblePoint(r) == 3) r->kindStatus = 3;
    }
    if (r->kindStatus == 3) {
        auto* cp = new BrainInstructionCombatPoint;
        cp->movementMode = 0;
        // Without a chosen point the instruction keeps its default combatPoint, and the repick
        // timer is not started here.
        if (chosen) {
            cp->combatPoint = chosen;
            cp->repickTimer.duration = 5.0f;
            cp->repickTimer.StartTimer();
        }
        AITrace("%d: retreat hands over to combat point %d", hostId, chosen ? chosen->nodeIndex : -1);
        PushBrainInstruction(cp);
    }
    return r->kindStatus;
}
