/*
 * Keeps the action requested of an animation slot apart from the one its controllers are playing,
 * and lets the per-frame update bring the two together. Game logic calls MainActionChange or
 * SetSecondaryAction to record a request; UpdateAnimation then starts or cross-fades controllers
 * on the slot's model and latches completion, which MainActionComplete reports back. Run fixes the
 * order: behaviour, slots, root motion, movement modifier, then physics. Slot 0 drives root
 * motion, triggers and scripts, while the transition record is one per entity and shared by all
 * slots.
 */
#include "Components/EntityLibs/AnimatedSentient.h"

#include "Components/EntityLibs/MovementModifier.h"
#include "Components/EntityLibs/BoneModifiers.h"
#include "Components/EntityLibs/ModelInstance.h"
#include "Components/Zuld/Zuld.h"
#include "core/DbgPrint.h"
#include "world/World.h"

using MathLib::Matrix;
using MathLib::Vec3f;
using MathLib::Vec4f;

float TestModifier = 10.0f;

namespace {
constexpr const char* kMovementDummy = "MovementDummy";

// A slot lets go of a controller it holds by clearing the flag that keeps
// the skeleton from retiring it.
void LetGo(ZULD::AnimationController* c, unsigned int flag) {
    if (c) c->flags &= ~flag;
}
} // namespace

// The main controller wins when both are set, so starting a cycle has to null mainController, or
// the cycle controller would not be the one returned here.
ZULD::BlendManagedAnimationController* ENTITYanimatedsentient::RegisteredAnimation::PlayingController() const {
    if (mainController) return mainController;
    return cycleController;
}

// ---- life ----

ENTITYanimatedsentient::ENTITYanimatedsentient() {
    // Slot 0 exists from construction, with no model until InitialiseEntityMembers or
    // ENTITYLoadModel binds one. CleanAnimationRegister removes it again, so lookups of slot 0
    // still need their null check.
    RegisterAnimation(nullptr);
}

ENTITYanimatedsentient::~ENTITYanimatedsentient() {
    // An entity deleted without its removal still owns its slots and its aim
    // modifier; the model is still there to take the modifier back.
    DeleteModelModifiers();
    for (RegisteredAnimation* r : animationRegister) delete r;
}

void ENTITYanimatedsentient::FromSpawn(int parentId, SpawnData* block) {
    ENTITYsentient::FromSpawn(parentId, block);
}

void ENTITYanimatedsentient::FromMap(PersistData* record, int mapIndex) {
    ENTITYsentient::FromMap(record, mapIndex);
}

bool ENTITYanimatedsentient::ModelHasMovementDummy() const {
    return model && model->FindNamedBoneMatrix(kMovementDummy) >= 0;
}

void ENTITYanimatedsentient::InitialiseEntityMembers() {
    ENTITYsentient::InitialiseEntityMembers();
    RegisteredAnimation* s = GetAnimationRegisterEntry(0);
    if (!model || !s) return;
    s->RegisterModel(model);
    s->animFlag = ModelHasMovementDummy() ? ANIMFLAG_MOVEMENT_DUMMY : 0;
}

void ENTITYanimatedsentient::RemoveMeFromWorld(bool fromOwnThread) {
    DeleteModelModifiers();
    CleanAnimationRegister();
    ENTITYsentient::RemoveMeFromWorld(fromOwnThread);
}

bool ENTITYanimatedsentient::ENTITYLoadModel(const char* modelName, const char* instanceName) {
    const bool loaded = Entity::ENTITYLoadModel(modelName, instanceName);
    RegisteredAnimation* s = GetAnimationRegisterEntry(0);
    if (!s) return false;
    if (model && ModelHasMovementDummy()) s->animFlag |= ANIMFLAG_MOVEMENT_DUMMY;
    // Rebound also when the load failed: the old model is deleted either way.
    s->RegisterModel(model);
    return loaded;
}

void ENTITYanimatedsentient::DeleteModelModifiers() {
    if (!targetModifier) return;
    // The model has to drop its pointer before the modifier is deleted, or it would be left
    // holding freed memory.
    if (model) model->RemoveModifier(targetModifier);
    delete targetModifier;
    targetModifier = nullptr;
}

// ---- register ----

void ENTITYanimatedsentient::RegisterAnimation(ModelInstance* m) {
    // A slot's id is the count at its creation, so the first three get 0, 1 and 2. Run relies on
    // ids without gaps when it passes a list index as a slot id.
    auto* r = new RegisteredAnimation(registerCount);
    if (!r) {
        DbgPrint("ERROR: no entity memory for an animation slot\n");
        return;
    }
    r->RegisterModel(m);
    animationRegister.push_back(r);
    ++registerCount;
}

ENTITYanimatedsentient::RegisteredAnimation* ENTITYanimatedsentient::GetAnimationRegisterEntry(int id) const {
    for (RegisteredAnimation* r : animationRegister)
        if (r->id == id) return r;
    return nullptr;
}

void ENTITYanimatedsentient::CleanAnimationRegister() {
    for (RegisteredAnimation* r : animationRegister) {
        LetGo(r->mainController, ZULD::CTRL_HELD);
        LetGo(r->cycleController, ZULD::CTRL_HELD);
        LetGo(r->secondaryController, ZULD::CTRL_NOT_POOLED);
        delete r;
        --registerCount;
    }
    animationRegister.clear();
}

void ENTITYanimatedsentient::SetAnimFlag(int flags, int slot) {
    if (RegisteredAnimation* s = GetAnimationRegisterEntry(slot)) s->animFlag = flags;
}

int ENTITYanimatedsentient::UpdateAnimFlag(int bits, int slot) {
    RegisteredAnimation* s = GetAnimationRegisterEntry(slot);
    if (!s) return 0;
    const int old = s->animFlag;
    s->animFlag |= bits;
    return old;
}

int ENTITYanimatedsentient::ClearAnimFlag(int bits, int slot) {
    RegisteredAnimation* s = GetAnimationRegisterEntry(slot);
    if (!s) return 0;
    const int old = s->animFlag;
    s->animFlag &= ~bits;
    return old;
}

int ENTITYanimatedsentient::MyAnimFlag(int slot) const {
    RegisteredAnimation* s = GetAnimationRegisterEntry(slot);
    return s ? s->animFlag : 0;
}

// Both places matter: the playing controller takes the new count at once, and iterationCount is
// what InitialiseAnimation and a restart read later. Call it after MainActionChange, which
// overwrites iterationCount with the row's own loop count.
void ENTITYanimatedsentient::SetAnimLoopAmount(int loops, int slot) {
    RegisteredAnimation* s = GetAnimationRegisterEntry(slot);
    if (!s) return;
    if (ZULD::BlendManagedAnimationController* c = s->PlayingController()) c->loopCount = loops;
    s->iterationCount = loops;
}

void ENTITYanimatedsentient::InitialiseActionMap(const animactionmap* map, int rows, int slot) {
    if (RegisteredAnimation* s = GetAnimationRegisterEntry(slot)) s->SetAnimationActionMap(map, rows < 0 ? 0 : rows);
}

const ENTITYanimatedsentient::animactionmap* ENTITYanimatedsentient::GetActionMap(int slot) const {
    RegisteredAnimation* s = GetAnimationRegisterEntry(slot);
    return s ? s->actionMap : nullptr;
}

bool ENTITYanimatedsentient::HasAnimation(int row) const {
    RegisteredAnimation* s = GetAnimationRegisterEntry(0);
    const animactionmap* r = s ? s->Row(row) : nullptr;
    return r && model && model->HasAnimation(r->animationName);
}

// ---- actions ----

bool ENTITYanimatedsentient::FindAnimationActionTransition(int target, const animactionmap& row,
                                                           animactiontransitionmap& out) {
    for (const animactiontransitionmap* t = row.transitions; t; ++t) {
        if (t->target == target) {
            out = *t;
            return true;
        }
        if (t->type == TRANSITION_END) break;
    }
    out.type = TRANSITION_AT_ONCE;
    return false;
}

// Records a new main action for UpdateAnimation to act on; no controller is touched here. -1 is a
// valid request meaning no action, whereas an index outside the map is refused. A false result
// means the slot's mainAction is unchanged.
bool ENTITYanimatedsentient::MainActionChange(int action, int slot, ACTION_CHANGE_STATE state) {
    RegisteredAnimation* s = GetAnimationRegisterEntry(slot);
    if (!s) return false;
    const animactionmap* newRow = s->Row(action);
    if (action != -1 && !newRow) {
        DbgPrint("ERROR: action %d is not in the action map\n", action);
        return false;
    }
    s->animFlag = (s->animFlag & ~ANIMFLAG_COMPLETE) | ANIMFLAG_CHANGED;
    const bool forced = state & ACTION_FORCED;
    if (!forced && action == s->mainAction) {
        // Asking again for the current action sets a restart, which UpdateAnimation honours only
        // once the controller is held at its end. A counted action requested every frame thus
        // plays to its last frame and then begins again, without being cut short.
        if (s->animFlag & ANIMFLAG_STARTED) s->animFlag |= ANIMFLAG_RESTART;
        return true;
    }
    // Forgetting the old action makes the next update treat a new action as a first start, which
    // skips the transition list and starts the animation in that same update.
    if (forced) {
        s->animState = ANIM_CHANGE_PENDING;
        s->oldMainAction = -1;
    } else {
        animactiontransitionmap t{-1, TRANSITION_AT_ONCE, 0};
        const animactionmap* from = s->mainAction != -1 ? s->Row(s->mainAction) : newRow;
        if (from) FindAnimationActionTransition(action, *from, t);
        // An at-once change may interrupt a transition that is still running. Other types are
        // refused while a run-out or cross-fade is in progress, and the caller has to ask again.
        if (t.type == TRANSITION_AT_ONCE) {
            s->animState = ANIM_CHANGE_PENDING;
        } else if (currentTransition.type == TRANSITION_RUN_OUT || currentTransition.type == TRANSITION_CROSS_FADE) {
            return false;
        }
    }
    // STARTED stays clear until InitialiseAnimation or InitialiseCycleAnim has a controller for
    // the new action, so repeating the request before then asks for no restart.
    s->animFlag &= ~(ANIMFLAG_HELD | ANIMFLAG_RESTART | ANIMFLAG_STARTED);
    s->animFlag |= ANIMFLAG_CHANGED;
    if (newRow) {
        if (newRow->loopCount >= 0)
            s->animFlag |= ANIMFLAG_COUNTED;
        else
            s->animFlag &= ~ANIMFLAG_COUNTED;
        s->iterationCount = newRow->loopCount;
    }
    s->mainAction = action;
    return true;
}

// Meant for polling, so a missing slot reports completion instead of leaving the caller waiting
// for ever. COMPLETE latches the answer, so it doesn't flip back when an endless animation wraps
// round to its start.
bool ENTITYanimatedsentient::MainActionComplete(int slot) {
    RegisteredAnimation* s = GetAnimationRegisterEntry(slot);
    if (!s) return true;
    if (s->animState != ANIM_SETTLED) return false;
    if (s->animFlag & ANIMFLAG_COMPLETE) return true;
    if (ZULD::BlendManagedAnimationController* c = s->PlayingController(); c && c->IsPlaying()) {
        // A counted action is complete only when its controller stops. An endless one (-1) counts
        // as complete when its time passes 0.85: at 0.80 the answer is false, at 0.90 true.
        if (c->loopCount != -1) return false;
        if (!(c->GetTime() > 0.85f)) return false;
    }
    s->animFlag |= ANIMFLAG_COMPLETE;
    return true;
}

void ENTITYanimatedsentient::SetSecondaryAction(int action, int slot) {
    RegisteredAnimation* s = GetAnimationRegisterEntry(slot);
    if (!s) return;
    s->secondaryAction = action;
    if (action != -1) {
        s->animFlag |= ANIMFLAG_SECONDARY;
        return;
    }
    if (ZULD::SimpleAnimationController* c = s->secondaryController) {
        c->Stop();
        LetGo(c, ZULD::CTRL_NOT_POOLED);
        s->secondaryController = nullptr;
    }
}

void ENTITYanimatedsentient::StopSecondaryAction(int slot) {
    RegisteredAnimation* s = GetAnimationRegisterEntry(slot);
    if (!s || !s->secondaryController) return;
    LetGo(s->secondaryController, ZULD::CTRL_NOT_POOLED);
    s->secondaryController->Stop();
    s->secondaryController = nullptr;
}

// A queued overlay isn't complete, nor is one whose main action is still changing. Unlike
// MainActionComplete, nothing is latched, so the answer for an endless overlay can turn false
// again after 0.85 has been passed.
bool ENTITYanimatedsentient::SecondaryActionComplete(int slot) const {
    RegisteredAnimation* s = GetAnimationRegisterEntry(slot);
    if (!s) return true;
    if (s->secondaryAction != -1 || s->animState != ANIM_SETTLED || (s->animFlag & ANIMFLAG_SECONDARY)) return false;
    const ZULD::SimpleAnimationController* c = s->secondaryController;
    if (!c || !c->IsPlaying()) return true;
    return c->loopCount == -1 && c->GetTime() > 0.85f;
}

void ENTITYanimatedsentient::AnimReset() {
    if (RegisteredAnimation* s = GetAnimationRegisterEntry(0)) {
        s->animState = ANIM_SETTLED;
        s->mainAction = s->secondaryAction = s->oldMainAction = -1;
        s->mainController = nullptr;
        s->secondaryController = nullptr;
        s->cycleController = nullptr;
        s->animFlag = ModelHasMovementDummy() ? ANIMFLAG_MOVEMENT_DUMMY : 0;
    }
    DeleteModelModifiers();
}

// ---- controllers ----

void ENTITYanimatedsentient::InitialiseAnimation(const animactionmap& row, int slot) {
    RegisteredAnimation* s = GetAnimationRegisterEntry(slot);
    if (!s || !s->model) return;
    LetGo(s->cycleController, ZULD::CTRL_HELD);
    s->cycleController = nullptr;
    LetGo(s->mainController, ZULD::CTRL_HELD);
    ZULD::SimpleAnimationController* c = s->model->GetSimpleController(row.animationName, 0);
    if (!c) {
        DbgPrint("FAILED TO FIND %s \n", row.animationName ? row.animationName : "");
        return;
    }
    c->flags |= ZULD::CTRL_HELD;
    // The slot's count is used, not row.loopCount, so a count set by SetAnimLoopAmount after the
    // change wins. A row with -1 and a script asking for 2 plays three times and then stays on its
    // last frame.
    c->loopCount = s->iterationCount;
    c->SetTime(0.0f);
    if (s->iterationCount >= 0) c->blendOutSpeed = -1.0f; // hold the last frame rather than fade out
    s->RegisterMainAction(c);
    s->model->AddAnimationController(c);
    s->animFlag |= ANIMFLAG_STARTED;
}

void ENTITYanimatedsentient::InitialiseCycleAnim(const char* fromAnim, const char* toAnim, int slot) {
    RegisteredAnimation* s = GetAnimationRegisterEntry(slot);
    if (!s || !s->model) return;
    // The cross-fade starts at the time the current animation has reached, so the new cycle
    // carries on from there. The same value seeds the blend: leaving an animation at 0.4 starts
    // the mix at parameter 0.4 rather than at 0.
    float blend = 0.0f;
    if (s->cycleController && s->cycleController->IsPlaying())
        blend = s->cycleController->GetTime();
    else if (s->mainController && s->mainController->IsPlaying())
        blend = s->mainController->GetTime();
    s->blendTime = blend;
    for (ZULD::BlendManagedAnimationController* c : {static_cast<ZULD::BlendManagedAnimationController*>(s->mainController),
                                         static_cast<ZULD::BlendManagedAnimationController*>(s->cycleController)}) {
        if (!c) continue;
        LetGo(c, ZULD::CTRL_HELD);
        c->speed = 1.0f;
    }
    s->mainController = nullptr;
    s->cycleController = nullptr;
    const ZULD::Animation* from = s->model->GetAnimation(fromAnim);
    const ZULD::Animation* to = s->model->GetAnimation(toAnim);
    // A model holding neither animation (one without a skeleton) would keep
    // the pooled controller for ever: no skeleton plays it or gives it back,
    // so every walk-state change would take another until the level ends.
    if (!from && !to) return;
    ZULD::CycleAnimationController* cc = ModelInstance::GetCycleController();
    if (!cc) return;
    cc->Initialise(from ? from->GetDefaultPriority() : 0);
    cc->SetTime(blend);
    cc->flags |= ZULD::CTRL_HELD;
    // The old animation sits at parameter 0 and the new one at 1, so raising cycleParameter moves
    // the mix from old to new.
    cc->SetAnimation(0, 0.0f, from);
    cc->SetAnimation(1, 1.0f, to);
    cc->cycleParameter = blend;
    s->model->AddAnimationController(cc);
    s->RegisterCycleAction(cc);
    s->animFlag |= ANIMFLAG_STARTED;
}

// Overlays are looked up in the list of the current main action, so the same id can name different
// animations under different actions. An id missing there stops the overlay now playing, and
// without a main action no overlay can start.
bool ENTITYanimatedsentient::InitialiseSecondaryAnimation(int action, int slot) {
    RegisteredAnimation* s = GetAnimationRegisterEntry(slot);
    if (!s) return false;
    const animsecondarymap* row = nullptr;
    if (const animactionmap* main = s->Row(s->mainAction))
        for (const animsecondarymap* p = main->secondaryActions; p && p->id != -1; ++p)
            if (p->id == action) {
                row = p;
                break;
            }
    if (!s->model) return false;
    ZULD::SimpleAnimationController* c = row ? s->model->GetSimpleController(row->animationName, 1) : nullptr;
    if (!c) {
        StopSecondaryAction(slot);
        return false;
    }
    LetGo(s->secondaryController, ZULD::CTRL_NOT_POOLED);
    c->loopCount = row->loopCount;
    c->flags |= ZULD::CTRL_NOT_POOLED;
    c->blendInSpeed = row->blendInSpeed;
    c->blend = 1.0f;
    c->blendOutSpeed = row->blendOutSpeed;
    s->RegisterSecondaryAction(c);
    s->model->AddAnimationController(c);
    return true;
}

// ---- the frame ----

void ENTITYanimatedsentient::UpdateAnimation(float timeScale, int slot) {
    RegisteredAnimation* s = GetAnimationRegisterEntry(slot);
    if (!s) return;

    // 1. A held controller restarts or is let go.
    if (s->animFlag & ANIMFLAG_HELD) {
        if (ZULD::BlendManagedAnimationController* c = s->PlayingController()) {
            if (s->animFlag & ANIMFLAG_RESTART) {
                c->loopCount = s->iterationCount;
                c->flags |= ZULD::CTRL_UPDATING;
                c->SetTime(0.0f);
                c->blend = 0.0f;
                s->animFlag &= ~ANIMFLAG_RESTART;
            } else {
                LetGo(c, ZULD::CTRL_HELD);
            }
        }
        s->animFlag &= ~ANIMFLAG_HELD;
    }

    // 2. and 3. Change detection and the slot state.
    if (s->oldMainAction != s->mainAction && s->animState != ANIM_TRANSITION_RUNNING)
        s->animState = ANIM_CHANGE_PENDING;
    if (s->animState == ANIM_CHANGE_PENDING) {
        if (s->mainAction == -1) {
            s->animFlag &= ~ANIMFLAG_SETTLED;
            s->animState = ANIM_SETTLED;
        } else if (s->oldMainAction == -1) {
            // First start or forced change: there is no animation to leave, so the new one starts
            // in this same update. Recording the action as old keeps the test above from seeing a
            // change again next frame.
            s->oldMainAction = s->mainAction;
            s->animFlag = ANIMFLAG_SETTLED;
            if (const animactionmap* row = s->Row(s->mainAction)) InitialiseAnimation(*row, slot);
            s->animState = ANIM_SETTLED;
        } else {
            s->animFlag &= ~ANIMFLAG_SETTLED;
            // A change between two actions is spread over at least two updates. This one picks the
            // transition and clears SETTLED; step 7 sets SETTLED when the old animation may go,
            // and the update after that starts the new one. An at-once change therefore passes
            // step 7 in this frame and starts its animation in the next.
            s->animState = ANIM_TRANSITION_RUNNING;
            const animactionmap* from = s->Row(s->oldMainAction);
            const animactionmap* to = s->Row(s->mainAction);
            currentTransition = {-1, TRANSITION_AT_ONCE, 0};
            if (from) FindAnimationActionTransition(s->mainAction, *from, currentTransition);
            if (currentTransition.type == TRANSITION_CROSS_FADE && from && to)
                InitialiseCycleAnim(from->animationName, to->animationName, slot);
            s->animFlag |= ANIMFLAG_TRANSITION;
            s->oldMainAction = s->mainAction;
        }
    } else if (s->animState == ANIM_TRANSITION_RUNNING && (s->animFlag & ANIMFLAG_SETTLED)) {
        // A cross-fade is left out because its cycle controller already plays the new animation
        // and carries on as the action's controller.
        if (currentTransition.type != TRANSITION_CROSS_FADE)
            if (const animactionmap* row = s->Row(s->mainAction)) InitialiseAnimation(*row, slot);
        currentTransition.type = TRANSITION_END;
        s->animState = ANIM_SETTLED;
    }

    // 4. An overlay request.
    if (s->secondaryAction != -1) {
        // The request is cleared whether or not an overlay was found, so an unknown id is tried
        // once and not again every frame.
        InitialiseSecondaryAnimation(s->secondaryAction, slot);
        s->secondaryAction = -1;
        s->animFlag &= ~ANIMFLAG_SECONDARY;
    }

    // 5. Was the action changed after it had completed?
    const bool changedAfterComplete =
        (s->animFlag & (ANIMFLAG_CHANGED | ANIMFLAG_COMPLETE)) == (ANIMFLAG_CHANGED | ANIMFLAG_COMPLETE);
    if (s->animFlag & ANIMFLAG_CHANGED) s->animFlag &= ~(ANIMFLAG_CHANGED | ANIMFLAG_COMPLETE);

    // 6. The controller that plays.
    ZULD::BlendManagedAnimationController* c = s->PlayingController();
    if (!c) {
        s->animFlag |= ANIMFLAG_SETTLED;
        return;
    }

    // 7. The transition in progress.
    if (s->animFlag & ANIMFLAG_TRANSITION) {
        bool finished = false;
        switch (currentTransition.type) {
        case TRANSITION_AT_ONCE:
            finished = true;
            break;
        case TRANSITION_RUN_OUT:
            finished = !c->IsPlaying() || c->GetTime() > 0.9f || changedAfterComplete;
            break;
        case TRANSITION_CROSS_FADE: {
            c->speed = 1.0f;
            // blendTime grows by TestModifier times the frame step. With a step of 1/60 from 0.5,
            // the parameter runs 0.5, 0.667, 0.833 and then stays at 0.98, where the fade waits
            // for the controller's time to pass 0.95 before it finishes.
            float b = s->blendTime;
            if (b > 0.98f) {
                b = 0.98f;
                finished = c->GetTime() > 0.95f;
            }
            if (s->cycleController) s->cycleController->cycleParameter = b;
            s->blendTime = b + TestModifier * WorldFrameStep();
            break;
        }
        default:
            break;
        }
        if (finished) s->animFlag = (s->animFlag & ~ANIMFLAG_TRANSITION) | ANIMFLAG_SETTLED;
    }

    // 8. to 10. Advance, hold a finished counted action, apply.
    if (!s->model) return;
    s->model->UpdateAnimations(timeScale * WorldFrameStep());
    // The SETTLED test leaves out a controller that stops during a transition: it belongs to the
    // old action, and its end mustn't complete the new one. The held flag keeps the last pose
    // until step 1 of the next update restarts the controller or lets it go.
    if (!c->IsUpdating() && (s->animFlag & ANIMFLAG_SETTLED)) {
        c->flags |= ZULD::CTRL_HELD;
        s->animFlag |= ANIMFLAG_HELD | ANIMFLAG_COMPLETE;
    }
    s->model->ApplyAnimations();
}

void ENTITYanimatedsentient::AnimMove(float timeScale, int slot) {
    RegisteredAnimation* s = GetAnimationRegisterEntry(slot);
    if (!s || !s->model) return;
    // The motion covers the same scaled time that UpdateAnimation passes to the model, so pose and
    // movement stay in step as long as both get the same timeScale.
    Matrix m = s->model->GetMovementMatrix(timeScale * WorldFrameStep());
    const Vec3f t = m.row[3].Xyz();
    if (s->animFlag & (ANIMFLAG_ROOT_TURN | ANIMFLAG_MOVEMENT_DUMMY)) {
        // Both translations are removed so that the product holds rotation only. With translation
        // in row 3, m * r applies the animation's turn first and the entity's orientation after
        // it.
        m.row[3] = Vec4f{0, 0, 0, 1};
        Matrix r = matrix;
        r.row[3] = Vec4f{0, 0, 0, 1};
        const Matrix turned = m * r;
        ApplyNoFRIAbsAccelerate(turned.TransformDirection(Vec4f{t.x, t.y, t.z, 0}).Xyz());
        SetPhysicRot(turned);
        for (int i = 0; i < 3; ++i) matrix.row[i] = turned.row[i];
        s->animFlag &= ~ANIMFLAG_ROOT_TURN;
    } else {
        ApplyNoFRIRelAccelerate(t);
    }
}

bool ENTITYanimatedsentient::AnimTriggerTypeTriggered(int type, int slot) const {
    RegisteredAnimation* s = GetAnimationRegisterEntry(slot);
    ZULD::Skeleton* sk = s && s->model ? s->model->GetSkeleton() : nullptr;
    if (!sk) return false;
    const int n =
        sk->numPendingTriggers < ZULD::Skeleton::kMaxTriggers ? sk->numPendingTriggers : ZULD::Skeleton::kMaxTriggers;
    for (int i = 0; i < n; ++i)
        if (sk->pendingTriggers[i] && sk->pendingTriggers[i]->type == type) return true;
    return false;
}

void ENTITYanimatedsentient::TriggerChecks(Trigger* t) {
    ENTITYsentient::TriggerChecks(t);
    // threshold doubles as the animation trigger type here, truncated to int, and only slot 0 is
    // asked. fired is set but not cleared, so a result from the base class checks survives.
    if (t->condition == TRIGGER_ANIMATION && AnimTriggerTypeTriggered(static_cast<int>(t->threshold), 0))
        t->fired = true;
}

void ENTITYanimatedsentient::Run() {
    RunBehaviour();
    for (size_t i = 0; i < animationRegister.size(); ++i) UpdateAnimation(1.0f, static_cast<int>(i));
    RegisteredAnimation* s = GetAnimationRegisterEntry(0);
    if (s && (s->mainAction != -1 || s->secondaryController) &&
        (s->animFlag & (ANIMFLAG_ROOT_MOTION | ANIMFLAG_MOVEMENT_DUMMY))) {
        AnimMove(1.0f, 0);
        // Root motion is a request for one frame. The modifier below runs after this clear, so the
        // request it raises is used by AnimMove in the next frame.
        s->animFlag &= ~ANIMFLAG_ROOT_MOTION;
    }
    // A move made through the plain sentient's MakeMove keeps its own step.
    if (auto* animated = dynamic_cast<AnimatedMovementModifier*>(movementModifier))
        animated->Run();
    else if (movementModifier)
        movementModifier->Run();
    PhysicsPreMove();
    ENTITYcollisionable::Run();
}

// ---- aim modifier ----

void ENTITYanimatedsentient::SetTargetModifier(int count, const char** boneNames, float* weights) {
    if (!model) return;
    DeleteModelModifiers();
    if (count < 0) count = 0;
    std::vector<int> indices(static_cast<size_t>(count), -1);
    for (int i = 0; i < count; ++i)
        indices[static_cast<size_t>(i)] = boneNames ? model->FindNamedBoneMatrix(boneNames[i]) : -1;
    targetModifier = new TargetModifier(count, indices.data(), weights);
    targetModifier->enabled = true;
    targetModifier->keepUpSpeed = 0.9f;
    targetModifier->blendSpeed = 0.0f;
    model->AddModifier(targetModifier);
}

void ENTITYanimatedsentient::EnableTargetModifier(bool on) {
    if (targetModifier) targetModifier->enabled = on;
}
void ENTITYanimatedsentient::SetTargetModifierDirection(Vec3f& direction) {
    if (targetModifier) targetModifier->targetDirection = direction;
}
void ENTITYanimatedsentient::SetTargetModifierKeepUpSpeed(float speed) {
    if (targetModifier) targetModifier->keepUpSpeed = speed;
}
void ENTITYanimatedsentient::SetTargetModifierBlendSpeed(float speed) {
    if (targetModifier) targetModifier->blendSpeed = speed;
}

// ---- moves and script handlers ----

bool ENTITYanimatedsentient::MakeMove(Vec3f goal, float range, float speed, float turnRate, int options, int mode) {
    delete movementModifier;
    auto* m = new AnimatedMovementModifier(goal, range, speed, turnRate, options, mode, this);
    m->animatedOwner = this;
    m->rootMotion = [](ENTITYanimatedsentient* e) { e->UpdateAnimFlag(ANIMFLAG_ROOT_MOTION, 0); };
    movementModifier = m;
    return true;
}

bool ENTITYanimatedsentient::ScriptPlayAnimationMethod(int action, int loops, bool start) {
    if (start) {
        if (!MainActionChange(action, 0, ACTION_NORMAL)) return false;
        SetAnimLoopAmount(loops, 0);
        return true;
    }
    if (MainActionComplete(0)) return true;
    // Run and AnimMove clear these bits once used, so each poll raises them again for as long as
    // the animation plays.
    UpdateAnimFlag(ANIMFLAG_ROOT_MOTION | ANIMFLAG_ROOT_TURN, 0);
    return false;
}

namespace {
constexpr int kMoveFlags = 37;       // root motion, keep vertical, arrive within range
constexpr int kRoutedMoveFlags = 45; // the same, following the route on curves
} // namespace

bool ENTITYanimatedsentient::ScriptedMoveStep(int flags, const Vec3f& goal) {
    if (MoveCompleted()) {
        KillMove();
        return true;
    }
    ScriptedMovementHandler(flags, goal);
    return false;
}

bool ENTITYanimatedsentient::ScriptMoveToMethod(int flags, bool start, const Vec3f& goal) {
    // The start call sets up the move and goes straight on to the first step. Bit 0x4 of flags
    // only selects curve following; no route is built here, so that mode works on whatever route
    // the entity already has.
    if (start) {
        MakeMove(goal, 40.0f, 0.0f, 10.0f, (flags & 0x4) ? kRoutedMoveFlags : kMoveFlags, 1);
        StartMove();
    }
    return ScriptedMoveStep(flags, goal);
}

bool ENTITYanimatedsentient::ScriptRouteToMethod(int flags, bool start, const Vec3f& goal) {
    if (start) {
        int scratch = -1;
        // The route has to be built and its first command fetched before MakeMove, since
        // routeFlags, read in that call, decides whether the move follows curves.
        BuildRouteToGoal(2, scratch, goal, false);
        FetchNextRouteCommand();
        MakeMove(goal, 40.0f, 0.0f, 10.0f, (routeFlags & ROUTE_FLAG_NAV_ROUTE) ? kRoutedMoveFlags : kMoveFlags, 1);
        StartMove();
    }
    return ScriptedMoveStep(flags, goal);
}
