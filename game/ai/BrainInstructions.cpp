// The handlers of the simple instruction kinds: Idle, Alert, Die, the three
// script kinds and PlayAnim, and standing on a record.
#include "core/DbgPrint.h"
#include "game/ai/AINPC.h"
#include "game/ai/AITrace.h"
#include "game/ai/Brain.h"

// Runs the instructions that hold the NPC on the spot or finish within a step. Handlers that track
// progress go by the instruction's status: BIS_NEW does the set-up, BIS_RUNNING is polled on later
// steps, BIS_DONE ends it. Idle also lends its standing pose (activity 2 and flag 21) to Alert,
// ScriptEnd and Stand. GetHost() has to succeed before host is used; without a host a handler does
// less or ends.
int Brain::Idle(BrainInstruction* i) {
    activity = 2;
    BrainInstruction* own = i ? i : currentInstruction;
    if (!own) return BIS_RUNNING;
    own->SetFlag(21);
    // Other kinds only borrow the pose: their timer and status must stay untouched here.
    if (own->kind != BIK_IDLE) return BIS_RUNNING;
    // A duration of zero or less means no time limit, so this handler never ends such an idle.
    if (own->timer.duration <= 0.0f) return own->status = BIS_RUNNING;
    if (own->status == BIS_NEW) {
        own->timer.StartTimer();
        return own->status = BIS_RUNNING;
    }
    if (own->timer.TimerExpired()) own->status = BIS_DONE;
    return own->status;
}

int Brain::Alert(BrainInstruction*) {
    GoToAlert();
    Idle(currentInstruction);
    return BIS_DONE;
}

// Does not finish by itself: it returns BIS_RUNNING on each step and sets the health to -1 again
// each time.
int Brain::Die(BrainInstruction* i) {
    BrainInstruction* own = i ? i : currentInstruction;
    if (GetHost()) {
        host->requestedMovement = 0;
        host->SetHealth(-1.0f);
    }
    if (own) own->status = BIS_RUNNING;
    return BIS_RUNNING;
}

int Brain::ScriptStart(BrainInstruction*) {
    BrainInstruction* own = currentInstruction;
    auto* m = new BrainMessage;
    m->kind = 3;
    m->id = own ? own->operand : -1;
    m->extra = GetHost() ? host->scriptPriority : -1;
    DeliverMessage(m);
    if (own) own->status = BIS_DONE;
    return BIS_DONE;
}

// Starts the script on BIS_NEW, then polls ScriptComplete() until it returns -1. A script that
// can't be started ends the instruction at once.
int Brain::RunScript(BrainInstruction*) {
    BrainInstruction* own = currentInstruction;
    if (!own || !GetHost()) return BIS_DONE;
    if (own->status == BIS_NEW) {
        if (!host->StartMapScript(own->operand)) {
            DbgPrint("BRAIN: Couldn't start script\n");
            AITrace("%d: script %d not found", hostId, own->operand);
            return own->status = BIS_DONE;
        }
        host->scriptIndex = own->operand;
        own->status = BIS_RUNNING;
    }
    // While scripted speech is still playing, the script is not polled.
    if (host->flags.IsFlagSet(NPCF_SCRIPTED_SPEECH)) {
        if (!host->EmitterFinishedPlayingScriptedSound()) return own->status;
        host->flags.ClearFlag(NPCF_SCRIPTED_SPEECH);
    }
    ENTITYVEXAAINPC* self = host;
    const int r = self->ScriptComplete();
    // Flag 9, set by script command 20, asks for a restart. It is tested before r, so it wins even
    // when the script has just ended.
    if (own->HasFlag(9)) {
        own->ClearFlag(9);
        own->status = BIS_NEW;
    } else if (r == -1) {
        self->scriptPriority = -1;
        own->status = BIS_DONE;
    }
    return own->status;
}

int Brain::ScriptEnd(BrainInstruction*) {
    BrainInstruction* own = currentInstruction;
    if (GetHost()) host->scriptPriority = -1;
    if (own) {
        Idle(own);
        // Written after Idle, which may itself set the status of a BIK_IDLE instruction.
        own->status = BIS_DONE;
    }
    return BIS_DONE;
}

// Requests the animation on each BIS_NEW step until the body reports movement 11 with this code;
// only then does it run.
int Brain::PlayAnim(BrainInstruction* i) {
    auto* own = dynamic_cast<BrainInstructionPlayAnim*>(i ? i : currentInstruction);
    if (!own || !GetHost()) return BIS_DONE;
    ENTITYVEXAAINPC* npc = host;
    if (own->status == BIS_NEW) {
        activity = 11;
        npc->scriptedAnimation = own->animCode;
        npc->flags.SetFlag(NPCF_ANIM_HELD);
        if (npc->currentMovement == 11 && npc->animation == own->animCode) {
            own->status = BIS_RUNNING;
            own->timer.StartTimer();
        }
        return own->status;
    }
    // With flag 15 the scripted sound sets the length: the animation is requested again at each
    // end until the sound is over.
    if (own->HasFlag(15)) {
        if (npc->EmitterFinishedPlayingScriptedSound()) {
            own->status = BIS_DONE;
        } else if (npc->animation == own->animCode && npc->animationStatus == 3) {
            own->status = BIS_NEW;
        }
        return own->status;
    }
    if (npc->currentMovement == 11) {
        if (npc->animation != own->animCode) return own->status = BIS_DONE;
        if (npc->animationStatus == 3) {
            // Zero or less repeats without end. A count of 3 goes to 2, then 1, then BIS_DONE, so
            // three ends are used up.
            if (own->repeatCount <= 0) {
                own->status = BIS_NEW;
            } else if (own->repeatCount == 1) {
                own->status = BIS_DONE;
            } else {
                own->status = BIS_NEW;
                --own->repeatCount;
            }
        }
        return own->status;
    }
    if (npc->animation != own->animCode) own->status = BIS_DONE;
    return own->status;
}

// The NPC stands on the record: Idle's step, and the instruction runs on.
int Brain::Stand(BrainInstruction* i) {
    Idle(i ? i : currentInstruction);
    return BIS_RUNNING;
}
