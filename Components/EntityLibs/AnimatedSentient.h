// The animated sentient: the base of every entity that plays skeletal
// animation under game logic. Animation slots driven by action maps (actions,
// their animations and loop counts, transitions between actions, overlays),
// the per-frame state machine that starts, cross-fades or defers controllers
// and reports completed actions, root motion from the model's movement bone,
// an aim modifier over named bones, and animated moves and script handlers.
#pragma once

#include <cstddef>
#include <vector>

#include "Components/EntityLibs/Sentient.h"

namespace ZULD {
class AnimationController;
class BlendManagedAnimationController;
class SimpleAnimationController;
class CycleAnimationController;
} // namespace ZULD
class TargetModifier;

// Anim flag word bits of a slot.
enum : int {
    ANIMFLAG_SETTLED = 0x1,           // the main action's animation is the one playing
    ANIMFLAG_SECONDARY = 0x2,         // an overlay action is requested
    ANIMFLAG_ROOT_MOTION = 0x4,       // apply root motion in the next Run (cleared there)
    ANIMFLAG_COMPLETE = 0x10,         // the main action has completed (latched)
    ANIMFLAG_COUNTED = 0x20,          // the main action plays a counted number of loops
    ANIMFLAG_CHANGED = 0x40,          // the main action changed since the last update
    ANIMFLAG_TRANSITION = 0x100,      // a transition is in progress
    ANIMFLAG_STARTED = 0x200,         // the main action's controller has been started
    ANIMFLAG_ROOT_TURN = 0x400,       // root motion also turns the entity (once)
    ANIMFLAG_HELD = 0x800,            // the main controller is held on its last frame
    ANIMFLAG_RESTART = 0x1000,        // restart the held action
    ANIMFLAG_MOVEMENT_DUMMY = 0x8000, // the model has a "MovementDummy" bone
};

// The global rate of a cross-fade's cycle position, per second.
extern float TestModifier;

class ENTITYanimatedsentient : public ENTITYsentient {
public:
    enum ANIMPROCESSINGFLAG { ANIM_CHANGE_PENDING = 0, ANIM_TRANSITION_RUNNING = 1, ANIM_SETTLED = 2 };
    enum ACTION_CHANGE_STATE { ACTION_NORMAL = 0, ACTION_FORCED = 1 };
    // Transition types.
    enum { TRANSITION_END = 0, TRANSITION_AT_ONCE = 1, TRANSITION_RUN_OUT = 2, TRANSITION_CROSS_FADE = 3 };

    // One transition entry; a list ends with an entry of type 0.
    struct animactiontransitionmap {
        int target;
        int type;
        int value;
    };
    // One overlay row; a list ends with id -1.
    struct animsecondarymap {
        int id;
        const char* animationName;
        int loopCount;
        float blendInSpeed;
        float blendOutSpeed;
    };
    // One row of an action map.
    struct animactionmap {
        const char* actionName;
        const animactiontransitionmap* transitions;
        int loopCount; // -1 endless; n >= 0 plays n + 1 times and holds the last frame
        const char* animationName;
        const animsecondarymap* secondaryActions;
    };

    class RegisteredAnimation : public EntityPoolAllocated {
    public:
        explicit RegisteredAnimation(int slotId) : id(slotId) {}

        float GetBlendTime() const { return blendTime; }
        void SetBlendTime(float t) { blendTime = t; }
        ANIMPROCESSINGFLAG GetAnimState() const { return animState; }
        void SetAnimState(ANIMPROCESSINGFLAG s) { animState = s; }
        int GetAnimFlag() const { return animFlag; }
        void SetAnimFlag(int f) { animFlag = f; }
        int GetIterationCount() const { return iterationCount; }
        void SetIterationCount(int n) { iterationCount = n; }
        int GetMainAction() const { return mainAction; }
        void SetMainAction(int a) { mainAction = a; }
        int GetSecondaryAction() const { return secondaryAction; }
        void SetSecondaryAction(int a) { secondaryAction = a; }
        int GetOldMainAction() const { return oldMainAction; }
        void SetOldMainAction(int a) { oldMainAction = a; }
        const animactionmap* GetAnimationActionMap() const { return actionMap; }
        int GetActionMapRows() const { return actionMapRows; }
        void SetAnimationActionMap(const animactionmap* map, int rows) {
            actionMap = map;
            actionMapRows = map ? rows : 0;
        }
        void RegisterModel(ModelInstance* m) { model = m; }
        void RegisterMainAction(ZULD::SimpleAnimationController* c) { mainController = c; }
        void RegisterSecondaryAction(ZULD::SimpleAnimationController* c) { secondaryController = c; }
        void RegisterCycleAction(ZULD::CycleAnimationController* c) { cycleController = c; }
        // The row of an action, or null for -1 and for indices outside the map.
        const animactionmap* Row(int action) const {
            return actionMap && action >= 0 && action < actionMapRows ? &actionMap[action] : nullptr;
        }
        // The main controller, or else the cycle controller.
        ZULD::BlendManagedAnimationController* PlayingController() const;

        int id;
        float blendTime = 0.0f;
        ANIMPROCESSINGFLAG animState = ANIM_SETTLED;
        int animFlag = 0;
        int iterationCount = 0;
        int mainAction = -1;
        int secondaryAction = -1;
        int oldMainAction = -1;
        ModelInstance* model = nullptr;
        ZULD::SimpleAnimationController* mainController = nullptr;
        ZULD::SimpleAnimationController* secondaryController = nullptr;
        ZULD::CycleAnimationController* cycleController = nullptr;
        const animactionmap* actionMap = nullptr;
        int actionMapRows = 0;
    };

    ENTITYanimatedsentient();
    ~ENTITYanimatedsentient() override;

    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void InitialiseEntityMembers() override;
    void RemoveMeFromWorld(bool fromOwnThread) override;
    bool ENTITYLoadModel(const char* modelName, const char* instanceName) override;
    void DeleteModelModifiers() override;
    void Run() override;
    bool MakeMove(MathLib::Vec3f goal, float range, float speed, float turnRate, int options, int mode) override;
    bool ScriptMoveToMethod(int flags, bool start, const MathLib::Vec3f& goal) override;
    bool ScriptRouteToMethod(int flags, bool start, const MathLib::Vec3f& goal) override;
    bool ScriptPlayAnimationMethod(int action, int loops, bool start) override;
    void TriggerChecks(Trigger* t) override;

    // Appended virtuals, in their fixed order.
    virtual void InitialiseAnimationMaps() {}
    virtual void SetTargetModifier(int count, const char** boneNames, float* weights);
    virtual void EnableTargetModifier(bool on);
    virtual void SetTargetModifierDirection(MathLib::Vec3f& direction);
    virtual void SetTargetModifierKeepUpSpeed(float speed);
    virtual void SetTargetModifierBlendSpeed(float speed);

    // Slot register and flags.
    void RegisterAnimation(ModelInstance* m);
    RegisteredAnimation* GetAnimationRegisterEntry(int id) const;
    void CleanAnimationRegister();
    int NumRegisteredAnimations() const { return static_cast<int>(animationRegister.size()); }
    void SetAnimFlag(int flags, int slot);
    int UpdateAnimFlag(int bits, int slot);
    int ClearAnimFlag(int bits, int slot);
    int MyAnimFlag(int slot) const;
    void SetAnimLoopAmount(int loops, int slot);
    // Installs an action map of `rows` rows; actions are checked against it.
    void InitialiseActionMap(const animactionmap* map, int rows, int slot);
    template <std::size_t N> void InitialiseActionMap(const animactionmap (&map)[N], int slot) {
        InitialiseActionMap(map, static_cast<int>(N), slot);
    }
    const animactionmap* GetActionMap(int slot) const;
    bool HasAnimation(int row) const;

    // Actions.
    bool MainActionChange(int action, int slot, ACTION_CHANGE_STATE state);
    bool MainActionComplete(int slot);
    void SetSecondaryAction(int action, int slot);
    void StopSecondaryAction(int slot);
    bool SecondaryActionComplete(int slot) const;
    void AnimReset();

    // The steps of the update, each on a slot.
    void InitialiseAnimation(const animactionmap& row, int slot);
    bool InitialiseSecondaryAnimation(int action, int slot);
    void InitialiseCycleAnim(const char* fromAnim, const char* toAnim, int slot);
    static bool FindAnimationActionTransition(int target, const animactionmap& row, animactiontransitionmap& out);
    void UpdateAnimation(float timeScale, int slot);
    void AnimMove(float timeScale, int slot);
    bool AnimTriggerTypeTriggered(int type, int slot) const;

    const animactiontransitionmap& CurrentTransition() const { return currentTransition; }
    TargetModifier* GetTargetModifier() const { return targetModifier; }

private:
    bool ModelHasMovementDummy() const;
    // Every call of a scripted move: done once the move has completed.
    bool ScriptedMoveStep(int flags, const MathLib::Vec3f& goal);

    std::vector<RegisteredAnimation*> animationRegister;
    int registerCount = 0;
    animactiontransitionmap currentTransition{-1, TRANSITION_END, 0};
    TargetModifier* targetModifier = nullptr;
};
