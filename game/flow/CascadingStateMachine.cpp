#include "game/flow/CascadingStateMachine.h"

namespace {
// The builder's one process-wide list, empty at program start.
std::vector<ICascadingState*>& CascadingBuilderList() {
    static std::vector<ICascadingState*> list;
    return list;
}
} // namespace

CascadingStateMachine::~CascadingStateMachine() {
    for (ICascadingState* s : states) delete s;
}

void CascadingStateMachine::Run(float dt, void* user) {
    for (ICascadingState* s : states) {
        const float t = s == current ? timeInState : 0.0f;
        IState::Context context;
        context.frameTime = dt;
        context.timeInState = t;
        context.user = user;
        if (s->Run(context)) {
            current = s;
            timeInState = t + dt;
            return;
        }
    }
    // The time is left as it was; it is not read until a state is current.
    current = nullptr;
}

void ICascadingStateMachineBuilder::Add(ICascadingState* state) {
    CascadingBuilderList().push_back(state);
}

CascadingStateMachine* ICascadingStateMachineBuilder::Build() {
    std::vector<ICascadingState*>& list = CascadingBuilderList();
    auto* machine = new CascadingStateMachine(list);
    list.clear();
    return machine;
}

int ICascadingStateMachineBuilder::GetNumPending() {
    return static_cast<int>(CascadingBuilderList().size());
}
