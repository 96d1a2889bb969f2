/*
 * Runs the game's flow as named states: each step runs the current state, and a name it returns
 * picks the next one. A builder gathers the states and hands them to a new machine, which enters
 * the initial one. Later transitions, whether returned or forced, share one path that exits the
 * old state, looks up the new name and enters what it finds. An unknown name therefore leaves the
 * machine idle, not in its old state.
 */
#include "game/flow/State.h"

#include <cstring>

#include "core/DbgPrint.h"
#include "game/flow/FlowTrace.h"

// The order must match StateStringIndex, since code picks names by index: entry 17, "YNDYes", is
// SS_YND_YES.
const char* const gs_apszStateStrings[26] = {
    "missionFailed",   "missionComplete",   "normalPlay",        "objectives", "teamMemberDied",
    "continue",        "pause",             "debug",             "equipmentSelect", "yesNoDialog",
    "doRestart",       "doRestartLevel",    "doQuit",            "options",    "controllerOptions",
    "audioVideoOptions", "pleaseWait",      "YNDYes",            "YNDNo",      "YNDInactive",
    "scores",          "waitRespawn",       "blank",             "results",    "sessionScores",
    "winner",
};

StateMachine::StateMachine(std::vector<NamedState> list) : states(std::move(list)) {}

StateMachine::~StateMachine() {
    for (NamedState& s : states) delete s.state;
}

// Compares text, not pointers. With duplicate names the first entry wins and the later one cannot
// be reached.
NamedState StateMachine::Lookup(const char* name) const {
    if (name)
        for (const NamedState& s : states)
            if (s.name && std::strcmp(s.name, name) == 0) return s;
    DbgPrint("ERROR: StateMachine::GetState: Unknown state.\n");
    FlowTrace("ERROR: StateMachine::GetState: Unknown state. (slot %d asked for \"%s\")", traceSlot,
              name ? name : "(null)");
    return NamedState{};
}

void StateMachine::Start(const char* name) {
    timeInState = 0.0f;
    current = Lookup(name);
    if (current.state) current.state->Enter();
}

void StateMachine::ChangeTo(const char* name, bool forced) {
    // Both are saved for the trace before the reset and the lookup overwrite them.
    const float spent = timeInState;
    const char* from = current.name;
    timeInState = 0.0f;
    if (current.state) current.state->Exit();
    current = Lookup(name);
    if (traceSlot >= 0 && current.state)
        FlowTrace("slot %d: %s%s -> %s after %.2f s", traceSlot, forced ? "set " : "", from ? from : "(none)",
                  current.name, spent);
    if (current.state) current.state->Enter();
}

void StateMachine::Run(float dt, void* user) {
    // Without a state (after an unknown name) nothing runs until SetState.
    if (!current.state) return;
    IState::Context context;
    context.frameTime = dt;
    context.timeInState = timeInState;
    context.user = user;
    const char* next = current.state->Run(context);
    // Added before the transition, so the traced time includes this frame: a state that leaves on
    // its first 0.02 s step is traced with 0.02 s.
    timeInState += dt;
    if (!next) return;
    ChangeTo(next, false);
}

void StateMachine::Render(float dt, void* user) {
    if (!current.state) return;
    IState::Context context;
    context.frameTime = dt;
    context.timeInState = timeInState;
    context.user = user;
    current.state->Render(context);
}

void StateMachine::SetState(const char* name) {
    ChangeTo(name, true);
}

IStateMachineBuilder* IStateMachineBuilder::Create() {
    return new StateMachineBuilder;
}

IStateMachine* StateMachineBuilder::Build(const char* initial) {
    auto* machine = new StateMachine(states);
    // The machine now deletes these states; keeping them here would give a second Build the same
    // pointers and delete them twice.
    states.clear();
    machine->Start(initial);
    return machine;
}
