// The state framework's context record and its cascading variant: a list of
// states asked in order each frame, the first that claims control running
// the frame. The named-state machine that drives the game flow shares the
// context record (IState::Context) and is built on it later.
#pragma once

#include <vector>

// A state of a named-state machine; its context record is what every state
// call of either machine receives.
class IState {
public:
    struct Context {
        float frameTime = 0.0f;   // this frame's step, seconds
        float timeInState = 0.0f; // how long the state has been current before this frame
        void* user = nullptr;     // the machine's user pointer
    };
    virtual ~IState() {}
    virtual void Enter() {}
    // Null: stay; otherwise the name of the next state.
    virtual const char* Run(const Context& context) = 0;
    virtual void Render(const Context&) {}
    virtual void Exit() {}
};

class ICascadingState {
public:
    virtual ~ICascadingState() {}
    // Non-zero when the state takes control this frame.
    virtual int Run(const IState::Context& context) = 0;
};

class ICascadingStateMachine {
public:
    virtual ~ICascadingStateMachine() {}
    virtual void Run(float dt, void* user) = 0;
};

class CascadingStateMachine : public ICascadingStateMachine {
public:
    explicit CascadingStateMachine(std::vector<ICascadingState*> states) : states(std::move(states)) {}
    // Deletes every state of the list.
    ~CascadingStateMachine() override;
    CascadingStateMachine(const CascadingStateMachine&) = delete;
    CascadingStateMachine& operator=(const CascadingStateMachine&) = delete;
    // Asks the states in order; the first that answers non-zero becomes
    // current, its time in state growing by the step (a state that was not
    // current starts from 0). None answering leaves no current state.
    void Run(float dt, void* user) override;

    ICascadingState* GetCurrentState() const { return current; }
    float GetTimeInState() const { return timeInState; }
    int GetNumStates() const { return static_cast<int>(states.size()); }

private:
    std::vector<ICascadingState*> states;
    ICascadingState* current = nullptr;
    float timeInState = 0.0f;
};

// Collects states in one process-wide list; Build hands them to a new
// machine and empties the list.
class ICascadingStateMachineBuilder {
public:
    static void Add(ICascadingState* state);
    static CascadingStateMachine* Build();
    // States added and not built yet (tests).
    static int GetNumPending();
};
