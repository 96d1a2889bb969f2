// Animated sentients through a door-like operatable: action maps with
// immediate, run-out and cross-fade transitions, counted actions, the
// operatable protocol; humanoid push-out and the projectile's collision id.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Components/EntityLibs/MovementModifier.h"
#include "Components/EntityLibs/BoneModifiers.h"
#include "Components/EntityLibs/Humanoid.h"
#include "Components/EntityLibs/ModelInstance.h"
#include "Components/EntityLibs/Operatable.h"
#include "Components/Zuld/Zuld.h"
#include "Vorn/ModelResource.h"
#include "tests/Components/Zuld/RigFiles.h"
#include "collision/Collision.h"
#include "core/DbgPrint.h"
#include "world/World.h"

using MathLib::Vec3f;
using AS = ENTITYanimatedsentient;

namespace {

// Thirty steps make one second, so a half-second animation lasts 15 frames and a one-second one
// lasts 30. The frame counts in the tests below rest on this step.
constexpr float kDt = 1.0f / 30.0f;

// The values are row numbers in kDoorMap, so both must keep the same order. With five rows, 0 to 4
// are valid actions.
enum { IDLE, OPEN, CLOSE, SWING, SHUT };
// Gives the transition type for a change from IDLE to each listed action; the -1 row ends the
// list. SHUT has no row here, so the tests reach it with a forced change.
const AS::animactiontransitionmap kIdleTransitions[] = {
    {OPEN, AS::TRANSITION_AT_ONCE, 0},
    {CLOSE, AS::TRANSITION_RUN_OUT, 0},
    {SWING, AS::TRANSITION_CROSS_FADE, 0},
    {-1, AS::TRANSITION_END, 0},
};
// CLOSE is a run-out here just as it is from IDLE. The cross-fade test relies on that when it asks
// for CLOSE halfway between the two actions.
const AS::animactiontransitionmap kSwingTransitions[] = {
    {CLOSE, AS::TRANSITION_RUN_OUT, 0},
    {-1, AS::TRANSITION_END, 0},
};
const AS::animactiontransitionmap kCloseTransitions[] = {
    {SWING, AS::TRANSITION_CROSS_FADE, 0},
    {-1, AS::TRANSITION_END, 0},
};
// The first field is the number SetSecondaryAction takes, so 7 picks the rattle. The list belongs
// to one action row and ends with -1.
const AS::animsecondarymap kIdleOverlays[] = {
    {7, "rattle", -1, 0.01f, 1.0f},
    {-1, nullptr, 0, 0.0f, 0.0f},
};
// The third column is the repeat count: -1 plays endlessly, 0 plays once and marks the action as
// counted, and 1 would play twice. DoorShut names an animation that DoorRig does not build, to
// exercise the failed lookup.
const AS::animactionmap kDoorMap[] = {
    {"DoorIdle", kIdleTransitions, -1, "idle", kIdleOverlays},
    {"DoorOpen", nullptr, 0, "open", nullptr},
    {"DoorClose", kCloseTransitions, 0, "close", nullptr},
    {"DoorSwing", kSwingTransitions, -1, "swing", nullptr},
    {"DoorShut", nullptr, 1, "missing", nullptr},
};

// A door: operates and enquires into counters, and idles in its strat.
class Door : public ENTITYOperatable {
public:
    std::vector<int> operatedBy, enquiredBy;
    // Records the sender of every call, so a test can check both who operated the door and how
    // many times.
    void OperateMethod(int sender) override { operatedBy.push_back(sender); }
    void EnquireMethod(int sender) override { enquiredBy.push_back(sender); }
    // MakeDoor calls this by hand after Place. Without the map every action number would lie
    // outside it.
    void InitialiseAnimationMaps() override { InitialiseActionMap(kDoorMap, 0); }
    // A state returns the number of the next state, so returning 0 keeps the door in this one.
    int Idle() { return 0; }
    void Despatch(int state, bool isTrigger) override {
        // The table is indexed by state number, so Idle has to stay at entry 0.
        static int (Door::*const kStates[])() = {&Door::Idle};
        DespatchStates(this, state, isTrigger, kStates);
    }
};

class Man : public ENTITYhumanoid {
public:
    // Counts the contacts that BasicCollision passes on, which shows whether a record was dropped
    // before it reached the handler.
    int handled = 0;
    void EntityCollisionHandler(ENTITYcollisionable*, COLLISION_REC&, bool) override { ++handled; }
    void Despatch(int, bool) override {}
};

class Dart : public ENTITYprojectile {
public:
    void Despatch(int, bool) override {}
};

// An entity that keeps its mail for the test to read.
class Listener : public Entity {};

// The door's rig: idle and swing 1 s, open and close 0.5 s, the rattle
// overlay 0.25 s at priority 1; with or without a movement bone.
tools::ZSkeleton DoorRig(bool movementBone) {
    tools::ZSkeleton s;
    s.boneNames = {"Root"};
    if (movementBone) s.boneNames.push_back("MovementDummy");
    const int n = static_cast<int>(s.boneNames.size());
    // The index follows from the push order above: Root is bone 0 and the movement bone is 1. A
    // rig without one says so with -1.
    s.movementBone = movementBone ? 1 : -1;
    const struct {
        const char* name;
        int priority;
        float seconds;
    } anims[] = {{"idle", 0, 1.0f}, {"open", 0, 0.5f}, {"close", 0, 0.5f}, {"swing", 0, 1.0f}, {"rattle", 1, 0.25f}};
    for (auto& a : anims) {
        tools::ZAnimation z = tools::ZAnimation::Rest(n, 2);
        z.defaultPriority = a.priority;
        // Animation time runs from 0 to 1 whatever the length, so the rate is the inverse of the
        // seconds. For "open" that is 1 / 0.5 = 2 per second, or 1/15 of the animation per frame.
        z.timeStep = 1.0f / a.seconds;
        s.animations.emplace_back(a.name, z);
    }
    return s;
}

// Builds the same bones in the same order as DoorRig for the same flag, so the model and its
// skeleton agree. A skeleton name passed in wins; otherwise the flag picks between the two rigs
// that SetUp puts in the archive.
Vorn::ModelDesc DoorModel(bool movementBone, const char* skeleton = nullptr) {
    Vorn::ModelDesc d;
    d.bones = {{"Root", -1, MathLib::Matrix::_identity}};
    if (movementBone) d.bones.push_back({"MovementDummy", 0, MathLib::Matrix::_identity});
    d.skeletonName = skeleton ? skeleton : movementBone ? "door.skt" : "hatch.skt";
    return d;
}

// Maps a null animation to an empty string, so a comparison fails as a normal test failure instead
// of crashing.
std::string NameOf(const ZULD::Animation* a) {
    return a ? a->name.GetText() : "";
}

struct AnimScene : ::testing::Test {
    std::unique_ptr<BrondelsWorld> world;
    std::vector<std::string> prints;
    std::unique_ptr<rigtest::MemoryArchive> files;

    // The skeleton files go into the archive before any model that names them is registered, and
    // theWorld is set before a test places its first entity. The print hook keeps a pointer to
    // this fixture, so TearDown has to remove it.
    void SetUp() override {
        files = std::make_unique<rigtest::MemoryArchive>();
        files->Add("door.skt", tools::WriteSkeleton(DoorRig(true)));
        files->Add("hatch.skt", tools::WriteSkeleton(DoorRig(false)));
        world = std::make_unique<BrondelsWorld>();
        world->WorldStart();
        theWorld = world.get();
        world->frameStep = kDt;
        Vorn::RegisterModel("door.amf", DoorModel(true));
        Vorn::RegisterModel("hatch.amf", DoorModel(false));
        GamePrint::SetCaptureHook([this](const std::string& s) { prints.push_back(s); });
    }
    // Undoes SetUp in a careful order. The hook goes first, so nothing printed during shutdown
    // reaches the fixture. The level quits while theWorld still points at it, and the models and
    // files outlive the world whose entities use them.
    void TearDown() override {
        GamePrint::SetCaptureHook(nullptr);
        world->WorldLevelQuit();
        theWorld = nullptr;
        world.reset();
        Vorn::ClearModels();
        files.reset();
    }
    // Adds the entity to the world first, then loads the model, then initialises the members, so
    // initialisation already sees the model. A null model name skips loading, which gives the
    // tests their door without a model. The tests never delete what they place here.
    template <class T> T* Place(T* e, const char* modelName = nullptr) {
        world->AddEntityToWorld(e, 0);
        if (modelName) e->ENTITYLoadModel(modelName, nullptr);
        e->InitialiseEntityMembers();
        return e;
    }
    Door* MakeDoor(const char* modelName = "door.amf") {
        Door* d = Place(new Door, modelName);
        d->InitialiseAnimationMaps();
        return d;
    }
    // Each pass is one whole world frame. Messages sent and actions requested between calls are
    // looked at when the next frame runs.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) world->Run(kDt);
    }
    // Returns the live entry of slot 0, not a copy, so a reading taken after Frames shows the new
    // state.
    static AS::RegisteredAnimation& Slot(Door* d) { return *d->GetAnimationRegisterEntry(0); }
};

// ---- actions and transitions ------------------------------------------------------------

TEST_F(AnimScene, FirstActionAfterConstructionOrResetStartsAtOnceWithOnlyTheSettledBits) {
    Door* d = MakeDoor();
    EXPECT_EQ(d->MyAnimFlag(0), ANIMFLAG_MOVEMENT_DUMMY);
    // No action is playing yet, so there is nothing to make a transition from, and a single frame
    // is enough to settle.
    ASSERT_TRUE(d->MainActionChange(IDLE, 0, AS::ACTION_NORMAL));
    Frames(1);
    EXPECT_EQ(d->MyAnimFlag(0), ANIMFLAG_SETTLED | ANIMFLAG_STARTED) << "0x8000 is dropped";
    EXPECT_EQ(Slot(d).GetAnimState(), AS::ANIM_SETTLED);
    ASSERT_NE(Slot(d).mainController, nullptr);
    EXPECT_EQ(NameOf(Slot(d).mainController->animation), "idle");

    // The reset puts the flag word back to its value after construction and forgets the idle. OPEN
    // then starts in one frame, whereas a change from a playing idle takes two.
    d->AnimReset();
    EXPECT_EQ(d->MyAnimFlag(0), ANIMFLAG_MOVEMENT_DUMMY);
    d->MainActionChange(OPEN, 0, AS::ACTION_NORMAL);
    Frames(1);
    EXPECT_EQ(d->MyAnimFlag(0), ANIMFLAG_SETTLED | ANIMFLAG_STARTED);
    EXPECT_EQ(NameOf(Slot(d).mainController->animation), "open");

    // Without a model no controller starts: the word is exactly 0x1.
    Door* bare = MakeDoor(nullptr);
    bare->MainActionChange(IDLE, 0, AS::ACTION_NORMAL);
    Frames(1);
    EXPECT_EQ(bare->MyAnimFlag(0), ANIMFLAG_SETTLED);
}

// A reload that fails leaves no model; slot 0 must not keep the one deleted.
TEST_F(AnimScene, FailedReloadUnbindsTheDeletedModel) {
    Door* d = MakeDoor();
    d->MainActionChange(IDLE, 0, AS::ACTION_NORMAL);
    Frames(1);
    EXPECT_FALSE(d->ENTITYLoadModel("no-such-model.amf", nullptr));
    EXPECT_EQ(d->model, nullptr);
    // The slot holds its own model pointer beside the door's, so a failed load has to clear both.
    EXPECT_EQ(Slot(d).model, nullptr);
    d->MainActionChange(OPEN, 0, AS::ACTION_NORMAL);
    Frames(2); // animates nothing rather than the deleted model
}

TEST_F(AnimScene, ImmediateTransitionSwitchesOnTheSecondUpdate) {
    Door* d = MakeDoor();
    d->MainActionChange(IDLE, 0, AS::ACTION_NORMAL);
    Frames(1);
    ASSERT_TRUE(d->MainActionChange(OPEN, 0, AS::ACTION_NORMAL));
    // An at-once change marks the slot as pending during the call itself. A run-out change leaves
    // the state alone until an update picks it up.
    EXPECT_EQ(Slot(d).GetAnimState(), AS::ANIM_CHANGE_PENDING);
    // The first update only begins the transition, so the old controller is still playing idle
    // here. The second update swaps the animation and settles.
    Frames(1);
    EXPECT_EQ(Slot(d).GetAnimState(), AS::ANIM_TRANSITION_RUNNING);
    EXPECT_EQ(NameOf(Slot(d).mainController->animation), "idle");
    Frames(1);
    EXPECT_EQ(Slot(d).GetAnimState(), AS::ANIM_SETTLED);
    EXPECT_EQ(NameOf(Slot(d).mainController->animation), "open");
}

TEST_F(AnimScene, RunOutTransitionWaitsForTheOldAnimationAndRefusesOtherDeferredChanges) {
    Door* d = MakeDoor();
    d->MainActionChange(IDLE, 0, AS::ACTION_NORMAL);
    Frames(1);
    // The request is accepted and CLOSE becomes the main action at once, although the idle goes on
    // playing until it has run out.
    ASSERT_TRUE(d->MainActionChange(CLOSE, 0, AS::ACTION_NORMAL));
    EXPECT_EQ(Slot(d).GetAnimState(), AS::ANIM_SETTLED) << "a deferred change leaves the state";
    Frames(1);
    EXPECT_EQ(d->CurrentTransition().type, AS::TRANSITION_RUN_OUT);
    EXPECT_FALSE(d->MainActionChange(SWING, 0, AS::ACTION_NORMAL)) << "refused while a run-out is in progress";
    EXPECT_EQ(Slot(d).GetMainAction(), CLOSE);
    int frames = 1;
    // The limit of 100 frames turns a transition that never ends into a failed check instead of a
    // hang.
    while (NameOf(Slot(d).mainController->animation) == "idle" && frames < 100) {
        Frames(1);
        ++frames;
    }
    // The idle (1 s) passes 0.9 of its time after 27 or 28 frames (a sum of
    // frame steps); the close starts on the update after.
    EXPECT_GE(frames, 28);
    EXPECT_LE(frames, 29);
    // Once CLOSE has started the current transition is back to the end marker, so no run-out is
    // left to refuse the next change.
    EXPECT_EQ(d->CurrentTransition().type, AS::TRANSITION_END);
}

TEST_F(AnimScene, CrossFadeRaisesTheCyclePositionAtItsRateUntilTheControllerPassesItsEnd) {
    Door* d = MakeDoor();
    d->MainActionChange(IDLE, 0, AS::ACTION_NORMAL);
    Frames(1);
    ASSERT_TRUE(d->MainActionChange(SWING, 0, AS::ACTION_NORMAL));
    Frames(1);
    // A cross-fade moves the slot from its main controller to a cycle controller holding both
    // animations. The pointer is kept so the end of the test can prove that the same controller is
    // still in use.
    ZULD::CycleAnimationController* cc = Slot(d).cycleController;
    ASSERT_NE(cc, nullptr);
    EXPECT_EQ(Slot(d).mainController, nullptr);
    EXPECT_EQ(NameOf(cc->animations[0]), "idle");
    EXPECT_EQ(NameOf(cc->animations[1]), "swing");
    // The new animation sits at position 1 of the cycle, so raising cycleParameter towards 1 moves
    // the pose from idle to swing.
    EXPECT_EQ(cc->values[1], 1.0f);
    EXPECT_FALSE(d->MainActionChange(CLOSE, 0, AS::ACTION_NORMAL)) << "a run-out refused during the cross-fade";

    std::vector<float> positions{cc->cycleParameter};
    int frames = 0;
    float timeAtEnd = 0.0f;
    while (Slot(d).GetAnimState() != AS::ANIM_SETTLED && frames < 100) {
        // The time is read before the frame runs, because the update that ends the transition
        // judges the time reached by the frame before. Reading it afterwards would give a value
        // one step too late.
        const float before = cc->GetTime();
        Frames(1);
        ++frames;
        positions.push_back(cc->cycleParameter);
        // Keeps the time for the first frame in which the transition bit is gone. The zero test
        // stops later frames from overwriting it while the slot is still settling.
        if (!(d->MyAnimFlag(0) & ANIMFLAG_TRANSITION) && timeAtEnd == 0.0f) timeAtEnd = before;
    }
    for (size_t i = 1; i < positions.size(); ++i) {
        // Each step is predicted from the measured position before it, so rounding errors do not
        // add up over the run. The position stops at 0.98 and never quite reaches the swing's own
        // place at 1.
        const float expected = std::min(positions[i - 1] + TestModifier * kDt, 0.98f);
        EXPECT_NEAR(positions[i], expected, 1e-5f) << "frame " << i;
    }
    EXPECT_FLOAT_EQ(positions.back(), 0.98f);
    EXPECT_GT(timeAtEnd, 0.95f) << "the cross-fade ends once its controller passes 0.95";
    // Both animations last one second, so a frame adds kDt to the time. The first value above 0.95
    // is therefore below about 0.983.
    EXPECT_LT(timeAtEnd, 0.95f + kDt);
    EXPECT_EQ(Slot(d).cycleController, cc) << "the cross-fade keeps playing as the action";
    EXPECT_TRUE(d->MyAnimFlag(0) & ANIMFLAG_SETTLED);
}

TEST_F(AnimScene, CrossFadeOnAModelWithoutAnimationsTakesNoController) {
    // A model without a skeleton (a first-person weapon drawn as one mesh)
    // holds no animation: no skeleton would play a cross-fade's controller
    // or give it back, so none is taken from the pool.
    Vorn::ModelDesc plain;
    plain.bones = {{"Root", -1, MathLib::Matrix::_identity}};
    Vorn::RegisterModel("plain.amf", plain);
    Door* d = MakeDoor("plain.amf");
    const int blocks = ZULD::gCACPool.NumBlocks();
    // Calls the cross-fade setup directly, past the action map. It is repeated many times so that
    // one controller lost per call would add up and show as growth of the pool.
    for (int i = 0; i < 200; ++i) d->InitialiseCycleAnim("idle", "swing", 0);
    EXPECT_EQ(Slot(d).cycleController, nullptr);
    EXPECT_EQ(ZULD::gCACPool.NumBlocks(), blocks);

    // The control case: the same call with the same names must give a controller when the model
    // has a skeleton, or the check above would prove nothing.
    Door* withRig = MakeDoor();
    withRig->InitialiseCycleAnim("idle", "swing", 0);
    ASSERT_NE(Slot(withRig).cycleController, nullptr) << "a model with the animations still cross-fades";
    EXPECT_EQ(NameOf(Slot(withRig).cycleController->animations[1]), "swing");
}

TEST_F(AnimScene, CountedActionCompletesAndHoldsItsLastFrame) {
    Door* d = MakeDoor();
    d->MainActionChange(OPEN, 0, AS::ACTION_NORMAL);
    // The flag is set by the request itself, before any frame has run, because the row's repeat
    // count is 0 and not -1.
    EXPECT_TRUE(d->MyAnimFlag(0) & ANIMFLAG_COUNTED);
    Frames(1);
    ZULD::SimpleAnimationController* c = Slot(d).mainController;
    EXPECT_FALSE(d->MainActionComplete(0));
    // With the frame above this makes 16 steps of 1/15, which is enough to carry the animation
    // past its end.
    Frames(15); // 0.5 s
    EXPECT_TRUE(d->MainActionComplete(0));
    EXPECT_TRUE(d->MyAnimFlag(0) & ANIMFLAG_HELD);
    Frames(10);
    EXPECT_TRUE(c->IsPlaying()) << "held, not retired";
    EXPECT_FALSE(c->IsUpdating());
    EXPECT_FLOAT_EQ(c->GetTime(), 0.9999f) << "a counted controller rests just before its end";
    EXPECT_TRUE(d->MainActionComplete(0));

    // A normal change to the held action replays it from the start.
    d->UpdateAnimFlag(ANIMFLAG_HELD, 0);
    // The replay is asked for with a restart flag and takes effect in the next update. It reuses
    // the controller, so c stays valid and its time starts again: one frame gives 1/15, or about
    // 0.067, which is below the 0.1 tested.
    ASSERT_TRUE(d->MainActionChange(OPEN, 0, AS::ACTION_NORMAL));
    EXPECT_TRUE(d->MyAnimFlag(0) & ANIMFLAG_RESTART);
    Frames(1);
    EXPECT_TRUE(c->IsUpdating());
    EXPECT_LT(c->GetTime(), 0.1f);
    EXPECT_FALSE(d->MainActionComplete(0));

    // An endless action completes once its time passes 0.85.
    d->MainActionChange(IDLE, 0, AS::ACTION_FORCED);
    Frames(1);
    EXPECT_FALSE(d->MainActionComplete(0));
    // The frame that starts an animation also advances it, so this makes 26 steps of 1/30. That is
    // about 0.867, just past the 0.85 at which an endless action counts as complete.
    Frames(25);
    EXPECT_TRUE(d->MainActionComplete(0));
}

TEST_F(AnimScene, ActionsAndOverlaysOutsideTheMapAreRefused) {
    Door* d = MakeDoor();
    // The map's last row is 4, so 5 is the first number past it. Forcing a change does not get
    // round the range check, as the next call shows with -2.
    EXPECT_FALSE(d->MainActionChange(5, 0, AS::ACTION_NORMAL));
    EXPECT_FALSE(d->MainActionChange(-2, 0, AS::ACTION_FORCED));
    EXPECT_FALSE(d->MainActionChange(IDLE, 3, AS::ACTION_NORMAL)) << "no slot 3";
    // None of the refused calls left a trace: -1 is still the value for no action.
    EXPECT_EQ(Slot(d).GetMainAction(), -1);

    d->MainActionChange(IDLE, 0, AS::ACTION_NORMAL);
    d->SetSecondaryAction(7, 0);
    // The overlay counts as running from the request on, although its controller is not started
    // until the next update.
    EXPECT_FALSE(d->SecondaryActionComplete(0));
    Frames(1);
    ZULD::SimpleAnimationController* overlay = Slot(d).secondaryController;
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(NameOf(overlay->animation), "rattle");
    EXPECT_TRUE(overlay->flags & ZULD::CTRL_NOT_POOLED);
    d->SetSecondaryAction(99, 0); // not in the idle's overlay list: stops the overlay
    Frames(1);
    EXPECT_EQ(Slot(d).secondaryController, nullptr);
    EXPECT_TRUE(d->SecondaryActionComplete(0));

    // A row whose animation the model lacks leaves the slot without a
    // controller; the update then sets 0x1.
    d->MainActionChange(SHUT, 0, AS::ACTION_FORCED);
    Frames(1);
    EXPECT_TRUE(d->MyAnimFlag(0) & ANIMFLAG_SETTLED);
    EXPECT_GE(std::count_if(prints.begin(), prints.end(),
                            [](const std::string& p) { return p.find("FAILED TO FIND missing") != std::string::npos; }),
              1);
}

TEST_F(AnimScene, AnimationTriggerFiresOnlyInTheFrameOfAPendingTrigger) {
    tools::ZSkeleton rig = DoorRig(false);
    // Index 1 is "open" by the order of the table in DoorRig, so reordering that table would put
    // these triggers on another animation.
    rig.animations[1].second.triggers = {{"t2", "test", 0.5f, 2, {}}, {"t3", "test", 0.75f, 3, {}}}; // "open": 0.5 s
    files->Add("trap.skt", tools::WriteSkeleton(rig));
    Vorn::RegisterModel("trap.amf", DoorModel(false, "trap.skt"));
    Door* d = MakeDoor("trap.amf");
    Trigger t(d, 0);
    t.condition = TRIGGER_ANIMATION;
    // The threshold names a trigger type and its fraction is dropped: 3.7 matches type 3. Rounding
    // would look for type 4 and never fire.
    t.threshold = 3.7f;
    d->MainActionChange(OPEN, 0, AS::ACTION_NORMAL);
    std::vector<int> firedAt;
    // Fifteen frames cover the half-second animation exactly once, so both of its triggers are
    // passed.
    for (int frame = 1; frame <= 15; ++frame) {
        Frames(1);
        // Cleared before each check so that every frame is judged by itself. The type-2 trigger at
        // 0.5 is passed earlier and must not fire this one.
        t.fired = false;
        d->TriggerChecks(&t);
        if (t.fired) firedAt.push_back(frame);
    }
    // Frame 12 takes the animation from 11/15 to 12/15 of its time: the type-3
    // trigger at 0.75.
    EXPECT_EQ(firedAt, std::vector<int>{12});
}

TEST_F(AnimScene, ScriptedAnimationWaitsWithRootMotionUntilTheActionCompletes) {
    Door* d = MakeDoor("hatch.amf");
    // Passing true starts the action with a repeat count of 1; passing false, as below, asks
    // whether it has finished. A script would call it again each frame until it returns true.
    ASSERT_TRUE(d->ScriptPlayAnimationMethod(OPEN, 1, true));
    EXPECT_EQ(Slot(d).GetIterationCount(), 1);
    Frames(1);
    EXPECT_FALSE(d->ScriptPlayAnimationMethod(OPEN, 1, false));
    EXPECT_EQ(d->MyAnimFlag(0) & (ANIMFLAG_ROOT_MOTION | ANIMFLAG_ROOT_TURN),
              ANIMFLAG_ROOT_MOTION | ANIMFLAG_ROOT_TURN);
    int frames = 1;
    // The first frame has already run, so the count starts at 1. A repeat count of 1 means two
    // plays of 15 frames, which gives the 30 expected below.
    while (!d->ScriptPlayAnimationMethod(OPEN, 1, false) && frames < 100) {
        Frames(1);
        ++frames;
    }
    EXPECT_EQ(frames, 30) << "two plays of half a second";
}

TEST_F(AnimScene, AimModifierIsBuiltOverNamedBonesAndGoesWithTheReset) {
    Door* d = MakeDoor();
    const char* bones[] = {"MovementDummy", "Nothing"};
    float weights[] = {0.5f, 1.0f};
    d->SetTargetModifier(2, bones, weights);
    TargetModifier* t = d->GetTargetModifier();
    ASSERT_NE(t, nullptr);
    // Bone names are turned into indices when the modifier is built. MovementDummy is bone 1 of
    // the rig, and an unknown name becomes -1 without spoiling the rest.
    EXPECT_EQ(t->bones[0], 1);
    EXPECT_EQ(t->bones[1], -1);
    EXPECT_TRUE(t->enabled);
    EXPECT_EQ(t->keepUpSpeed, 0.9f);
    EXPECT_EQ(t->blendSpeed, 0.0f);
    // Both setters act on the modifier already built, so t shows the changes without being fetched
    // again.
    d->EnableTargetModifier(false);
    d->SetTargetModifierBlendSpeed(0.25f);
    EXPECT_FALSE(t->enabled);
    EXPECT_EQ(t->blendSpeed, 0.25f);
    d->AnimReset();
    // The modifier is asked for afresh, because t must not be read once the reset has dropped it.
    EXPECT_EQ(d->GetTargetModifier(), nullptr);
    d->SetTargetModifier(1, bones, weights); // left for the destructor to free
}

TEST_F(AnimScene, AnimatedMoveAsksForRootMotionUntilItArrives) {
    Door* d = MakeDoor();
    ASSERT_TRUE(d->MakeMove(Vec3f{0, 0, 500}, 40.0f, 0.0f, 10.0f, MOVEOPT_ROOT_MOTION, 1));
    ASSERT_NE(d->movementModifier, nullptr);
    // The cast is unchecked. It holds because a door's root-motion move is driven by an
    // AnimatedMovementModifier, which also keeps the entity it asks for root motion.
    EXPECT_EQ(static_cast<AnimatedMovementModifier*>(d->movementModifier)->animatedOwner, d);
    d->StartMove();
    Frames(1);
    EXPECT_TRUE(d->MyAnimFlag(0) & ANIMFLAG_ROOT_MOTION);
    EXPECT_FALSE(d->MoveCompleted());
    // Puts the door 20 short of its goal by hand, which is near enough to count as arrived.
    d->matrix.row[3] = {0, 0, 480, 1};
    // The flag is cleared by hand so that the last check shows whether the next update asks for
    // root motion again. Left set, it could not tell an old request from a new one.
    d->ClearAnimFlag(ANIMFLAG_ROOT_MOTION, 0);
    Frames(1);
    EXPECT_TRUE(d->MoveCompleted());
    EXPECT_FALSE(d->MyAnimFlag(0) & ANIMFLAG_ROOT_MOTION) << "no root motion once arrived";
}

// ---- the operatable protocol --------------------------------------------------------------

struct OperatableScene : AnimScene {
    Door* door = nullptr;
    Listener* player = nullptr;
    void SetUp() override {
        // The base fixture comes first, since Place needs its world.
        AnimScene::SetUp();
        player = Place(new Listener);
        door = MakeDoor();
        door->matrix.row[3] = {10, 0, 20, 1};
        door->operableAtStart = 1;
        // MakeDoor has already initialised the door once, before operableAtStart was set. Running
        // the initialisation again makes it read the new value and join the groups.
        door->InitialiseEntityMembers();
    }
    // Sends n equal messages from the player to the door without running a frame, so they are all
    // waiting when the door next looks at its mail.
    void Send(int code, int n = 1) {
        for (int i = 0; i < n; ++i) world->WORLDSendMessage(player->id, code, door->id, {}, player->id, nullptr);
    }
};

TEST_F(OperatableScene, InitialisationJoinsTheGroupsAndSetsTheFlags) {
    EXPECT_TRUE(door->flagsA & ENTITY_OPERABLE);
    EXPECT_TRUE(door->flagsA & ENTITY_SELECTABLE_ITEM);
    EXPECT_EQ(world->WORLDFind(0, "OPITEMS"), door->id);
    EXPECT_EQ(world->WORLDFind(0, "SELECTABLEITEMS"), door->id);
    // Leaving the groups happens within the call: no frame runs before the search below comes back
    // with -1.
    door->RemoveMeFromWorld(false);
    EXPECT_EQ(world->WORLDFind(0, "OPITEMS"), -1);
}

TEST_F(OperatableScene, NonReusableDeviceOperatesOnce) {
    // Both messages wait in the same frame, so this checks that the first operation shuts out the
    // second at once and not merely from the next frame on.
    Send(MSG_ACTIVATE, 2);
    Frames(2);
    EXPECT_EQ(door->operatedBy, std::vector<int>{player->id});
    EXPECT_FALSE(door->IsOperable());
    EXPECT_EQ(door->operatedLatch, 1);
    Send(MSG_ACTIVATE);
    Frames(2);
    EXPECT_EQ(door->operatedBy.size(), 1u);
}

TEST_F(OperatableScene, ReusableOrKeptDevicesOperateEveryTime) {
    // Variant 0 is reusable with automatic removal on; variant 1 is not reusable but has removal
    // switched off. Either setting alone keeps the door operable.
    for (int variant = 0; variant < 2; ++variant) {
        door->operatedBy.clear();
        door->flagsA |= ENTITY_OPERABLE;
        door->reusable = variant == 0;
        door->SetAutoRemoveFromOpItemsAfterOperate(variant == 0);
        Send(MSG_ACTIVATE, 3);
        Frames(2);
        EXPECT_EQ(door->operatedBy.size(), 3u) << variant;
        EXPECT_TRUE(door->IsOperable()) << variant;
    }
}

TEST_F(OperatableScene, SelectionIsAnsweredOnlyWithThePendingBitAndEnquiriesAreDispatched) {
    Send(MSG_SELECT_REQUEST);
    Send(TARGETTHIS);
    Frames(2);
    // Two messages were sent but there is one enquiry, so the selection request does not reach
    // EnquireMethod.
    EXPECT_EQ(door->enquiredBy, std::vector<int>{player->id});
    EXPECT_FALSE(player->LookForMessage(MSG_SELECT_REPLY_OPERATABLE)) << "no reply without the pending bit";

    door->flagsA |= ENTITY_SELECTION_PENDING;
    Frames(2);
    EXPECT_FALSE(door->flagsA & ENTITY_SELECTION_PENDING);
    ASSERT_TRUE(player->LookForMessage(MSG_SELECT_REPLY_OPERATABLE)) << "the earlier request is answered now";
    // The results start with values that differ from the expected answers, so a read that stores
    // nothing fails the checks.
    int from = -1, a = 0, b = 0;
    Vec3f at{};
    player->ReadMessageID(from);
    player->ReadMessageVector(at);
    EXPECT_EQ(from, door->id);
    // The reply carries the door's position, taken from row 3 of its matrix as set in SetUp.
    EXPECT_EQ(at.x, 10.0f);
    EXPECT_EQ(at.z, 20.0f);
    ASSERT_TRUE(player->ReadMessageSupplement(nullptr));
    EXPECT_TRUE(player->ReadSupplementINT(a));
    EXPECT_TRUE(player->ReadSupplementINT(b));
    EXPECT_EQ(a, -1);
    EXPECT_EQ(b, -1);
}

// ---- humanoids -----------------------------------------------------------------------------

TEST_F(AnimScene, HumanoidContactsPushOnlyHorizontallyAndStaleContactsAreDropped) {
    Man* a = Place(new Man, "hatch.amf");
    Man* b = Place(new Man, "hatch.amf");
    EXPECT_TRUE(a->flagsA & ENTITY_HUMANOID);
    EXPECT_TRUE(a->MyCollStatus() & COLLSTAT_HUMANOID);
    auto contact = [](int other, int kind, Vec3f push) {
        COLLISION_REC r{};
        r.otherId = other;
        r.otherKind = kind;
        r.push = push;
        return r;
    };
    // The pushes are combined per axis by largest size, not added: 4, 7 and 0 give 7 in x, and 0,
    // 0 and -3 give -3 in z. The heights 9 and -5 are dropped, and so is the 50 from id 999, which
    // names no entity.
    a->collisionModel.records = {contact(b->id, 1, {4, 9, 0}), contact(b->id, 1, {7, 0, 0}),
                                 contact(b->id, 1, {0, -5, -3}), contact(999, 1, {50, 0, 0})};
    Vec3f push = a->BasicCollision();
    EXPECT_EQ(push.x, 7.0f);
    EXPECT_EQ(push.y, 0.0f);
    EXPECT_EQ(push.z, -3.0f);
    EXPECT_EQ(a->handled, 3) << "the contact with a missing entity is dropped";
    EXPECT_TRUE(a->collisionModel.records.empty());
    EXPECT_TRUE(a->flagsA & ENTITY_COLLIDED);

    // The two meet: each is pushed away from the other along the ground.
    b->flagsA &= ~ENTITY_COLLIDED;
    a->collisionModel.records = {contact(b->id, 1, {-2, 3, 0})};
    // The second record has no entity behind it, with id -1 and kind 0, yet it still pushes: b
    // gets 2 in x from a and 1 in z from this contact.
    b->collisionModel.records = {contact(a->id, 1, {2, 3, 0}), contact(-1, 0, {0, 4, 1})};
    Vec3f pa = a->BasicCollision(), pb = b->BasicCollision();
    EXPECT_EQ(pa.x, -2.0f);
    EXPECT_EQ(pb.x, 2.0f);
    EXPECT_EQ(pb.z, 1.0f);
    EXPECT_EQ(pa.y + pb.y, 0.0f);
    // The flag is on the entity that is touched, and it takes effect when the other humanoid sums
    // up its contacts.
    b->flagsA |= ENTITY_IGNORED_BY_HUMANOID;
    a->collisionModel.records = {contact(b->id, 1, {-2, 0, 0})};
    EXPECT_EQ(a->BasicCollision().x, 0.0f) << "an entity humanoids ignore pushes nobody";
}

// ---- projectiles ---------------------------------------------------------------------------

TEST_F(AnimScene, ProjectileTakesItsFirersCollisionId) {
    Door* firer = MakeDoor();
    // A number set by hand, so that a match on the dart can come from nowhere but the firer.
    firer->collisionId = 321;
    firer->flagsA |= ENTITY_COLLISIONABLE | ENTITY_PROJECTILE_INHERITED;
    SpawnData block;
    ASSERT_TRUE(block.MakeSpawnData(16));

    Dart* dart = Place(new Dart);
    dart->FromSpawn(firer->id, &block);
    EXPECT_EQ(dart->collisionId, 321);
    EXPECT_TRUE(dart->flagsA & ENTITY_PROJECTILE_INHERITED);

    // A collisionable firer without a model gives the next free id.
    Door* bare = MakeDoor(nullptr);
    bare->flagsA |= ENTITY_COLLISIONABLE;
    Dart* second = Place(new Dart);
    second->FromSpawn(bare->id, &block);
    // The counter holds the next free id, so one less is the id handed out last. The check after
    // it makes sure the dart did not simply copy the firer's.
    EXPECT_EQ(second->collisionId, Collision::WorldCollisionMgr().collisionIdCounter - 1);
    EXPECT_NE(second->collisionId, bare->collisionId);

    // A firer that is not collisionable leaves the spawned id.
    bare->flagsA &= ~ENTITY_COLLISIONABLE;
    Dart* third = Place(new Dart);
    third->FromSpawn(bare->id, &block);
    const unsigned short spawned = third->collisionId;
    EXPECT_EQ(spawned, Collision::WorldCollisionMgr().collisionIdCounter - 1);
}

} // namespace
