// The named-state machines that drive the game's flow. A machine holds an
// ordered list of states, each registered under one of the shared names of
// gs_apszStateStrings; the current state's Run returns null to stay or the
// name of the next state. Machines are assembled by a builder and owned by
// the Game, which runs and renders them each frame with its GameStateData
// as the user pointer.
//
// Time rules: a state's Context carries the time it has been current, not
// counting the present frame. Run adds the frame time after the state's
// Run, whatever it returned; a transition (by a returned name, or SetState)
// resets it to 0, so the new state's first Run sees 0. Render never changes
// the state or the time.
//
// A name no state of the machine carries (at Build, after Run, in SetState)
// prints "ERROR: StateMachine::GetState: Unknown state." on the debug print
// and the flow trace, and leaves the machine with no state: Run and Render
// do nothing until SetState names a known state.
#pragma once

#include <vector>

#include "game/flow/CascadingStateMachine.h"

// The 26 state names shared by every machine. States return these very
// pointers; lookup compares the text.
extern const char* const gs_apszStateStrings[26];

// Indexes into gs_apszStateStrings.
enum StateStringIndex : int {
    SS_MISSION_FAILED = 0,
    SS_MISSION_COMPLETE,
    SS_NORMAL_PLAY,
    SS_OBJECTIVES,
    SS_TEAM_MEMBER_DIED,
    SS_CONTINUE,
    SS_PAUSE,
    SS_DEBUG,
    SS_EQUIPMENT_SELECT,
    SS_YES_NO_DIALOG,
    SS_DO_RESTART,
    SS_DO_RESTART_LEVEL,
    SS_DO_QUIT,
    SS_OPTIONS,
    SS_CONTROLLER_OPTIONS,
    SS_AUDIO_VIDEO_OPTIONS,
    SS_PLEASE_WAIT,
    SS_YND_YES,
    SS_YND_NO,
    SS_YND_INACTIVE,
    SS_SCORES,
    SS_WAIT_RESPAWN,
    SS_BLANK,
    SS_RESULTS,
    SS_SESSION_SCORES,
    SS_WINNER,
};

// A state under its name. The name is not copied.
struct NamedState {
    const char* name = nullptr;
    IState* state = nullptr;
};

class IStateMachine {
public:
    virtual ~IStateMachine() {}
    // One step of the current state (dt in seconds, the game's state block).
    virtual void Run(float dt, void* user) = 0;
    // Draws the current state; time does not advance.
    virtual void Render(float dt, void* user) = 0;
    // The current pair; {null, null} while the machine has no state.
    virtual NamedState GetCurrentState() = 0;
    // Forced transition from outside: the current state is exited and the
    // named one entered (the same name exits and enters it again).
    virtual void SetState(const char* name) = 0;
};

class StateMachine : public IStateMachine {
public:
    // Takes the states of the list (it deletes them).
    explicit StateMachine(std::vector<NamedState> states);
    ~StateMachine() override;
    StateMachine(const StateMachine&) = delete;
    StateMachine& operator=(const StateMachine&) = delete;

    void Run(float dt, void* user) override;
    void Render(float dt, void* user) override;
    NamedState GetCurrentState() override { return current; }
    void SetState(const char* name) override;

    // Enters the initial state (the builder calls it once).
    void Start(const char* name);
    float GetTimeInState() const { return timeInState; }
    int GetNumStates() const { return static_cast<int>(states.size()); }
    // The flow trace names this machine by its game slot (-1: not a game's).
    int traceSlot = -1;

private:
    // The first entry of that name; {null, null} and the error when none.
    NamedState Lookup(const char* name) const;
    // Leaves the current state for the named one.
    void ChangeTo(const char* name, bool forced);

    std::vector<NamedState> states;
    NamedState current;
    float timeInState = 0.0f;
};

class IStateMachineBuilder {
public:
    virtual ~IStateMachineBuilder() {}
    // Appends a copy of the pair; the state passes to the machine Build makes.
    virtual void Add(const NamedState& state) = 0;
    // A new machine holding the added states, its initial state entered;
    // the builder's list is emptied (it may be filled and built again).
    virtual IStateMachine* Build(const char* initial) = 0;
    // A new, empty StateMachineBuilder; the caller deletes it.
    static IStateMachineBuilder* Create();
};

class StateMachineBuilder : public IStateMachineBuilder {
public:
    // Deletes no state: after Build they belong to the machine.
    ~StateMachineBuilder() override {}
    void Add(const NamedState& state) override { states.push_back(state); }
    IStateMachine* Build(const char* initial) override;
    int GetNumStates() const { return static_cast<int>(states.size()); }

private:
    std::vector<NamedState> states;
};
