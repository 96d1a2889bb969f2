// The frightened and the entrenched: Panic runs away in a rough line and
// cowers at a wall, Cower crouches for good, PanicToPlayer runs to the
// nearest player and cowers there; CombatPoint takes a point covering a
// player, walks to it, faces the target and plays timed action sequences
// there chosen by dice.
#include <cmath>

#include "collision/RayCast.h"
#include "core/DbgPrint.h"
#include "game/ai/AIController.h"
#include "game/ai/AIMath.h"
#include "game/ai/AINPC.h"
#include "game/ai/AITrace.h"
#include "game/ai/CombatPointManager.h"
#include "world/World.h"
#include "world/WorldMapInfoNode.h"

namespace {

constexpr int kNPCSingleShot = 48; // the NPC's gun fires single shots

MathLib::Vec3f PositionOf(const Entity* e) {
    return e->matrix.row[3].Xyz();
}

// Height is ignored, so the ranges tested with this are ground distances: (0, 0, 0) and (300, 900,
// 400) are 500 apart.
float FlatDistance(const MathLib::Vec3f& a, const MathLib::Vec3f& b) {
    const float dx = a.x - b.x, dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

// Without a world the result is simply lo, so callers need no check of their own.
float Rand(float lo, float hi) {
    return theWorld ? theWorld->WORLDRandRange(lo, hi) : lo;
}

// The callers count on hi being left out: RandInt(0, 2) is used as a coin toss giving 0 or 1.
int RandInt(int lo, int hi) {
    return theWorld ? theWorld->WORLDRandRangeInt(lo, hi) : lo;
}

float Radians(float degrees) {
    return degrees * (MathLib::gPI / 180.0f);
}

} // namespace

// Runs no step of its own; it stacks two animations above its instruction. The second has a repeat
// count of -1 and so does not end by itself, which keeps the NPC down.
int Brain::Cower(BrainInstruction*) {
    BrainInstruction* own = currentInstruction;
    // Pushed in reverse: start cowering once, then cower for ever.
    PushPlayAnim(28, -1);
    PushPlayAnim(26, 1);
    AITrace("%d: cowers", hostId);
    return own ? own->status : BIS_RUNNING;
}

// The instruction's pathStatus is 1 until a first direction is chosen and 2 from then on. Each
// later update looks for a wall, perhaps changes the heading, and lets GoToVisiblePoint do the
// walking. An instruction without route fields, or a missing host, falls back to Stand.
int Brain::Panic(BrainInstruction*) {
    auto* r = dynamic_cast<BrainInstructionRoute*>(currentInstruction);
    if (!r || !GetHost()) return Stand(currentInstruction);
    const MathLib::Vec3f pos = PositionOf(host);
    // 1. The first direction: the facing turned by up to 30 degrees.
    if (r->pathStatus == 1) {
        r->timer.StartTimer();
        const MathLib::Vec3f dir = FlattenAndNormalise(RotateIn2D(myForward, Radians(Rand(-30.0f, 30.0f))));
        // The destination fixes the rough line of the whole run and is not moved by the later
        // turns, which replace only the waypoint. From (100, 0, 100) with direction (0, 0, 1) it
        // becomes (100, 0, 2100), and the waypoint the same point raised by 50.
        r->destination = pos + dir * 2000.0f;
        r->waypoint = r->destination;
        r->waypoint.y += 50.0f;
        r->pathStatus = 2;
        r->SetFlag(22);
        AITrace("%d: panics toward (%.0f, %.0f)", hostId, r->destination.x, r->destination.z);
    }
    // 2. A wall ahead within 280: cower instead.
    MathLib::Vec3f eye = pos;
    eye.y += 40.0f;
    const unsigned short own = OwnCollisionId();
    // Two rays start 25 units to either side of the centre, so an edge that would catch only one
    // side of the body is noticed too. They follow the present facing, not the line to the
    // waypoint.
    for (float side : {25.0f, -25.0f}) {
        const MathLib::Vec3f from = eye + mySide * side;
        if (RayCast(from, from + myForward * 280.0f, 9, own, 0x210100, nullptr)) {
            auto* cower = new BrainInstruction(BIK_COWER);
            cower->status = BIS_NEW;
            cower->flags = 0;
            AITrace("%d: panic meets a wall", hostId);
            // The Cower goes on top of this Panic, which stays in the stack; returning at once
            // keeps the NPC from also taking a running step in this update.
            PushBrainInstruction(cower);
            return r->pathStatus;
        }
    }
    // 3. A new heading toward the destination's side now and then.
    if (r->timer.TimerExpired()) {
        r->timer.StartTimer();
        const MathLib::Vec3f toDest = FlattenAndNormalise(r->destination - pos);
        // The sign of the dot product tells on which side the destination lies, and the random
        // turn of up to 30 degrees is taken from that half only. The path therefore wavers but
        // keeps being drawn back to the first line. A destination dead ahead (0) counts as the
        // positive side.
        const float angle = DotProduct(toDest, mySide) >= 0.0f ? Rand(0.0f, 30.0f) : Rand(-30.0f, 0.0f);
        const MathLib::Vec3f dir = FlattenAndNormalise(RotateIn2D(myForward, Radians(angle)));
        r->waypoint = pos + dir * 2000.0f;
        r->waypoint.y += 50.0f;
        AITrace("%d: panic turns %.0f degrees", hostId, angle);
    }
    // 4. Run.
    r->legStatus = 2;
    // legStatus is set to 2 before every call, so whatever the last walking step left there does
    // not carry over, and the walk's own result is ignored.
    GoToVisiblePoint(r);
    return r->pathStatus;
}

// kindStatus 1 means a player must still be chosen, 2 that the run is on. The method returns 2
// while searching or running, and 1 once the cowering animations have been pushed.
int Brain::PanicToPlayer(BrainInstruction*) {
    auto* r = dynamic_cast<BrainInstructionRoute*>(currentInstruction);
    if (!r || !GetHost()) return Stand(currentInstruction);
    // 1-2. Choose the player to run to.
    if (r->entityId == -1) r->kindStatus = 1;
    bool done = false;
    if (r->kindStatus == 1) {
        r->entityId = GetClosestTarget(nullptr);
        if (r->entityId == -1) return 2; // no one in reach: try again
        if (Entity* p = EntityFromWorld(r->entityId)) {
            // This is where the player stood when chosen; it is not refreshed here while the run
            // lasts. The nearness test below uses the player's current position instead.
            r->destination = PositionOf(p);
            r->destination.y += 10.0f;
            r->kindStatus = 2;
            r->movementMode = 4;
            AITrace("%d: runs to player %d", hostId, r->entityId);
        } else {
            // The chosen id has no entity behind it: skip the run and cower on the spot.
            r->entityId = -1;
            done = true;
        }
    }
    // 3. Run until near.
    if (!done && r->entityId != -1) {
        Entity* p = EntityFromWorld(r->entityId);
        // A player who has left the world ends the run just as coming within 300 units does, and
        // so does GoToPoint reporting 3.
        if (!p || FlatDistance(PositionOf(p), PositionOf(host)) < 300.0f)
            done = true;
        else if (GoToPoint(r) == 3)
            done = true;
    }
    if (!done) return 2;
    // 4. Start cowering, cower twice, stop cowering.
    PushPlayAnim(27, 1);
    PushPlayAnim(28, 2);
    PushPlayAnim(26, 1);
    // Back to choosing, so that if this instruction runs again after the animations it picks a
    // player afresh instead of resuming the old run.
    r->kindStatus = 1;
    AITrace("%d: cowers by the player", hostId);
    return 1;
}

// Each update passes through a chain of conditions (target, alert, point, distance, position,
// facing, stance), and the first one not met gets its own action and ends the update. Only when
// all hold does CombatPointArrivedAtPoint run. Flag 1 makes the NPC fire from where it is when no
// point will do; without it the NPC seeks the target.
int Brain::CombatPoint(BrainInstruction* i) {
    auto* cp = dynamic_cast<BrainInstructionCombatPoint*>(i ? i : currentInstruction);
    if (!cp || !GetHost()) return Stand(i);
    ENTITYVEXAAINPC* npc = host;
    // 1-2.
    UpdateTargetInfo();
    Entity* target = EntityFromWorld(mainTargetId);
    if (!target) return 2;
    cp->SetFlag(3);
    if (!IsAlerted()) {
        Idle(cp);
        return 2;
    }
    const MathLib::Vec3f pos = PositionOf(npc);
    CombatPointManager* points = TheAIController ? TheAIController->GetCombatPointManager() : nullptr;
    // 3. Choose the point again when the timer runs out.
    if (cp->repickTimer.TimerExpired()) {
        // The claim on the old point is given up before the search; whichever point is chosen is
        // claimed below. The paths that return early hold no point, so no claim is left behind.
        if (cp->combatPoint) cp->combatPoint->owner = -1;
        cp->combatPoint = points ? points->GetClosestValidCombatPoint(hostId, pos) : nullptr;
        cp->repickTimer.SetDuration(1.0f, 3.0f);
        // The timer restarts even when the search found nothing, so the next search waits 1 to 3
        // seconds; until then the check for a missing node handles the updates.
        cp->repickTimer.StartTimer();
        if (cp->combatPoint) {
            cp->ClearFlag(2);
        } else if (!cp->HasFlag(1)) {
            SeekTarget(cp);
            return 2;
        } else {
            // Flag 2 marks a point that only the second search, GetClosestCombatPoint, provided.
            // On reaching such a point the NPC just fires and does not go on to the sequences.
            cp->SetFlag(2);
            cp->combatPoint = points ? points->GetClosestCombatPoint(hostId, pos) : nullptr;
            if (!cp->combatPoint) {
                PushFire(1.75f);
                return 2;
            }
        }
        cp->combatPoint->owner = hostId;
    }
    // 4. No point.
    WorldMapInfoNode* node = cp->combatPoint ? cp->combatPoint->Node() : nullptr;
    if (!node) {
        if (cp->HasFlag(1))
            PushFire(1.75f);
        else
            SeekTarget(cp);
        return 2;
    }
    // 5. Too far from it.
    const float dist = FlatDistance(pos, node->position);
    // With a point 700 units away, an NPC with flag 1 stays and fires, while one without it still
    // walks there.
    if (cp->HasFlag(1)) {
        if (dist > 500.0f) {
            DbgPrint("BRAIN: CombatPoint(): Warning! Combat point defend has no nearby combat points.\n");
            PushFire(1.75f);
            return 2;
        }
    } else if (dist > 1000.0f) {
        SeekTarget(cp);
        return 2;
    }
    // 6-7. Getting there, facing the target, standing up.
    if (cp->step == 0 && cp->arrived && dist > 150.0f) cp->arrived = 0;
    // Arriving takes 50 units, but losing the arrival takes more than 150, so a sidestep of 100
    // does not send the NPC back. The loss is also held off until step is 0, which lets a running
    // sequence finish.
    if (!cp->arrived) {
        cp->ClearFlag(26);
        if (dist > 50.0f) {
            cp->destination = node->position;
            cp->destination.y += 10.0f;
            cp->movementMode = 4;
            GoToPoint(cp);
            return 2;
        }
        cp->SetFlag(26);
        Idle(cp);
        if (cp->HasFlag(2)) {
            PushFire(1.75f);
            return 2;
        }
        // A cosine of 0.95 is about 18 degrees: further off than that, the NPC turns first, with
        // the waypoint borrowed as the point to turn to.
        if (DotProduct(myForward, FlattenAndNormalise(PositionOf(target) - pos)) < 0.95f) {
            cp->waypoint = PositionOf(target);
            TurnToPoint(cp);
            return 2;
        }
        // arrived stays 0 here, so the crouch flag is tested again on a later update and the
        // sequences start only once it is clear.
        if (node->nodeKind == 4 && npc->flags.IsFlagSet(NPCF_CROUCHING)) {
            PushPlayAnim(96, 1);
            return 2;
        }
        cp->arrived = 1;
        AITrace("%d: at combat point %d", hostId, cp->combatPoint->nodeIndex);
    }
    // 8.
    CombatPointArrivedAtPoint(cp, node);
    return 2;
}

// Works over several calls: with step 0 it chooses a sequence and sets step to 1, and each later
// call pushes one pair. The choosing call itself pushes nothing from the sequence, and entry 0 of
// a sequence is not played.
int Brain::CombatPointArrivedAtPoint(BrainInstructionCombatPoint* cp, WorldMapInfoNode* node) {
    if (!cp || !node || !GetHost()) return 1;
    ENTITYVEXAAINPC* npc = host;
    // 1. The next pair of the sequence.
    if (cp->step != 0) {
        if (cp->sequence < 0 || cp->sequence >= kNumCombatPointSequences || cp->step >= kMaxCombatPointSteps) {
            cp->step = 0;
            return 1;
        }
        const CombatPointStep& pair = gCombatPointSequences[cp->sequence][cp->step];
        AITrace("%d: sequence %d step %d: %d %d", hostId, cp->sequence, cp->step, pair.code, pair.argument);
        switch (pair.code) {
        case 1:
            PushFire(npc->flags.IsFlagSet(kNPCSingleShot) ? Rand(1.7f, 2.3f) : Rand(1.2f, 1.7f),
                     BrainInstruction::GetFlagBit(16));
            break;
        case 2:
            PushGoToEntityInstruction(pair.argument == 90 ? 6 : 5, 1.5f);
            break;
        case 3:
            PushPlayAnim(pair.argument, 1);
            break;
        default:
            break;
        }
        // If the closing 4 is at index 3, the pairs at 1 and 2 are played; step then reaches 3,
        // drops to 0, and the next call chooses anew.
        ++cp->step;
        // The list ends at its closing 4, or at its end without one.
        if (cp->step >= kMaxCombatPointSteps || gCombatPointSequences[cp->sequence][cp->step].code == 4) cp->step = 0;
        return 1;
    }
    const MathLib::Vec3f pos = PositionOf(npc);
    const unsigned int room = cp->combatPoint ? cp->combatPoint->flags : 0;
    const int group = npc->npcGroup;
    int chosen = -1;
    switch (node->nodeKind) {
    case 5: { // lean point
        MathLib::Vec3f eye = pos;
        eye.y += 160.0f;
        // A side counts only if the point's flags allow leaning there and the target can be shot
        // from 200 units out on that side, at a height of 160.
        bool a = (room & CPF_LEAN_A) && CanShootTargetFromPoint(mainTargetId, eye + mySide * 200.0f);
        const bool b = (room & CPF_LEAN_B) && CanShootTargetFromPoint(mainTargetId, eye - mySide * 200.0f);
        if (a && b && RandInt(0, 2) == 1) a = false; // 0 or 1, equal chance
        if (a) {
            // 10 is the plain choice, and the die can only replace it with something the point has
            // room for: a roll of 18 without CPF_ROLL_PLUS leaves 10.
            chosen = 10;
            const int r = NPCGroupDie(gCombatPointLeanLeftDice, group).Roll();
            if (r == 14 || r == 16)
                chosen = r;
            else if (r == 18 && (room & CPF_ROLL_PLUS))
                chosen = 18;
        } else if (b) {
            chosen = 11;
            const int r = NPCGroupDie(gCombatPointLeanRightDice, group).Roll();
            if (r == 15 || r == 17)
                chosen = r;
            else if (r == 19 && (room & CPF_ROLL_MINUS))
                chosen = 19;
        } else {
            // With neither side open, chosen stays -1 and step 0, so both sides are tested again
            // on the next call.
            PushFire(1.75f, BrainInstruction::GetFlagBit(16) | BrainInstruction::GetFlagBit(10));
            CheckForReload();
        }
        break;
    }
    case 4: { // duck point
        MathLib::Vec3f from = pos;
        from.y += 150.0f;
        if (!CanShootTargetFromPoint(mainTargetId, from)) {
            PushFire(1.0f, BrainInstruction::GetFlagBit(16));
            break;
        }
        chosen = 0;
        // Rolls 6 and 7 are further ways to get 4 and 5. Any roll whose room flag is missing falls
        // back to sequence 0: a 7 gives 5 with CPF_STEP_MINUS and 0 without it.
        const int r = NPCGroupDie(gCombatPointDuckDice, group).Roll();
        if (r == 2 && (room & CPF_STEP_PLUS))
            chosen = 2;
        else if (r == 3 && (room & CPF_STEP_MINUS))
            chosen = 3;
        else if ((r == 4 || r == 6) && (room & CPF_STEP_PLUS))
            chosen = 4;
        else if ((r == 5 || r == 7) && (room & CPF_STEP_MINUS))
            chosen = 5;
        else if (r == 8 && (room & CPF_ROLL_PLUS))
            chosen = 8;
        else if (r == 9 && (room & CPF_ROLL_MINUS))
            chosen = 9;
        break;
    }
    case 6:
    case 7: {
        MathLib::Vec3f from = pos;
        from.y += 60.0f;
        if (!CanShootTargetFromPoint(mainTargetId, from)) {
            PushFire(1.0f, BrainInstruction::GetFlagBit(16));
            break;
        }
        const bool crouching = npc->flags.IsFlagSet(NPCF_CROUCHING);
        int rule = group;
        // Groups 1 and 3 toss between rules 0 and 2 at each choice; other groups use their own
        // number, and anything but 0 acts like 2. A standing NPC of group 3 that draws 1 gets rule
        // 2 and so sequence 22.
        if (group == 1 || group == 3) rule = RandInt(0, 2) == 1 ? 2 : 0; // 0 or 1, equal chance
        if (rule == 0)
            chosen = crouching ? 21 : 20;
        else
            chosen = crouching ? 20 : 22;
        break;
    }
    default:
        break;
    }
    if (chosen >= 0 && chosen < kNumCombatPointSequences) {
        cp->sequence = chosen;
        cp->step = 1;
        AITrace("%d: combat point sequence %d", hostId, chosen);
    }
    return 1;
}
