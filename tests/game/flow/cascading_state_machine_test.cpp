// The cascading state machine: states asked in the order they were added,
// the first claiming control running the frame with its own time in state,
// and no current state when none claims it.
#include <gtest/gtest.h>

#include <vector>

#include "game/flow/CascadingStateMachine.h"

namespace {

// Claims control while its switch is on; records the contexts it was given.
class ScriptedCascadingState : public ICascadingState {
public:
    ScriptedCascadingState(bool* on, std::vector<float>* times, int* deleted) : on(on), times(times), deleted(deleted) {}
    ~ScriptedCascadingState() override { ++*deleted; }
    int Run(const IState::Context& c) override {
        times->push_back(c.timeInState);
        lastUser = c.user;
        return *on ? 1 : 0;
    }
    bool* on;
    std::vector<float>* times;
    int* deleted;
    void* lastUser = nullptr;
};

TEST(CascadingStateMachine, FirstClaimingStateRunsWithItsOwnTimeInState) {
    bool firstOn = false, secondOn = true;
    std::vector<float> firstTimes, secondTimes;
    int deleted = 0;
    auto* first = new ScriptedCascadingState(&firstOn, &firstTimes, &deleted);
    auto* second = new ScriptedCascadingState(&secondOn, &secondTimes, &deleted);
    ICascadingStateMachineBuilder::Add(first);
    ICascadingStateMachineBuilder::Add(second);
    CascadingStateMachine* m = ICascadingStateMachineBuilder::Build();
    EXPECT_EQ(ICascadingStateMachineBuilder::GetNumPending(), 0); // the list is emptied
    EXPECT_EQ(m->GetNumStates(), 2);
    int user = 5;
    // The second claims; its time grows 0, 0.5, 1.0 before each frame.
    for (int i = 0; i < 3; ++i) m->Run(0.5f, &user);
    EXPECT_EQ(m->GetCurrentState(), second);
    EXPECT_EQ(secondTimes, (std::vector<float>{0.0f, 0.5f, 1.0f}));
    EXPECT_EQ(second->lastUser, &user);
    // The first claims: the second is not asked, the first starts from 0.
    firstOn = true;
    m->Run(0.5f, &user);
    m->Run(0.5f, &user);
    EXPECT_EQ(m->GetCurrentState(), first);
    EXPECT_EQ(firstTimes, (std::vector<float>{0.0f, 0.0f, 0.0f, 0.0f, 0.5f}));
    EXPECT_EQ(secondTimes.size(), 3u);
    // None claims: no current state; the next claim starts from 0 again.
    firstOn = secondOn = false;
    m->Run(0.5f, &user);
    EXPECT_EQ(m->GetCurrentState(), nullptr);
    secondOn = true;
    m->Run(0.5f, &user);
    EXPECT_EQ(secondTimes.back(), 0.0f);
    delete m;
    EXPECT_EQ(deleted, 2); // the machine owns its states
}

TEST(CascadingStateMachine, AnEmptyMachineHasNoState) {
    CascadingStateMachine* m = ICascadingStateMachineBuilder::Build();
    m->Run(0.1f, nullptr);
    EXPECT_EQ(m->GetCurrentState(), nullptr);
    delete m;
}

} // namespace
