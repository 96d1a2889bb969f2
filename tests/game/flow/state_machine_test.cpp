// The named-state machines: entering at Build, the time in state, returned
// names and forced changes, unknown names, the builder's list and the
// shared name table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/DbgPrint.h"
#include "game/flow/State.h"

namespace {

// Logs its calls as "enter A", "run A 0.50", "render A 0.50", "exit A",
// "delete A"; Run returns the next scripted name (null when none is left).
class ScriptedState : public IState {
public:
    ScriptedState(const char* tag, std::vector<std::string>* log) : tag(tag), log(log) {}
    ~ScriptedState() override { log->push_back("delete " + tag); }
    void Enter() override { log->push_back("enter " + tag); }
    void Exit() override { log->push_back("exit " + tag); }
    const char* Run(const Context& c) override {
        log->push_back("run " + tag + " " + Time(c.timeInState));
        lastUser = c.user;
        if (script.empty()) return nullptr;
        const char* next = script.front();
        script.erase(script.begin());
        return next;
    }
    void Render(const Context& c) override { log->push_back("render " + tag + " " + Time(c.timeInState)); }
    static std::string Time(float t) {
        char text[16];
        std::snprintf(text, sizeof text, "%.2f", t);
        return text;
    }
    std::string tag;
    std::vector<std::string>* log;
    std::vector<const char*> script;
    void* lastUser = nullptr;
};

const char* kA = gs_apszStateStrings[SS_NORMAL_PLAY];
const char* kB = gs_apszStateStrings[SS_PAUSE];

struct Built {
    std::vector<std::string> log;
    ScriptedState* a = nullptr;
    ScriptedState* b = nullptr;
    IStateMachine* machine = nullptr;
    explicit Built(const char* initial) {
        IStateMachineBuilder* builder = IStateMachineBuilder::Create();
        a = new ScriptedState("A", &log);
        b = new ScriptedState("B", &log);
        builder->Add(NamedState{kA, a});
        builder->Add(NamedState{kB, b});
        machine = builder->Build(initial);
        delete builder;
    }
    ~Built() { delete machine; }
};

TEST(StateMachine, NamesAreTheSharedTable) {
    EXPECT_STREQ("missionFailed", gs_apszStateStrings[0]);
    EXPECT_STREQ("normalPlay", gs_apszStateStrings[SS_NORMAL_PLAY]);
    EXPECT_STREQ("yesNoDialog", gs_apszStateStrings[SS_YES_NO_DIALOG]);
    EXPECT_STREQ("YNDInactive", gs_apszStateStrings[SS_YND_INACTIVE]);
    EXPECT_STREQ("winner", gs_apszStateStrings[25]);
}

// Build enters once before any Run; a state that stays sees its time grow
// from 0 by each step; Render neither moves time nor state; a returned name
// exits, then enters, and the new state's first Run sees 0.
TEST(StateMachine, EnterRunTimesAndTransitions) {
    Built m(kA);
    EXPECT_EQ((std::vector<std::string>{"enter A"}), m.log);
    m.log.clear();
    int user = 7;
    m.machine->Run(0.5f, &user);
    m.machine->Run(0.25f, &user);
    m.machine->Render(0.25f, &user);
    m.a->script = {kB};
    m.machine->Run(0.25f, &user);
    m.machine->Run(0.1f, &user);
    EXPECT_EQ((std::vector<std::string>{"run A 0.00", "run A 0.50", "render A 0.75", "run A 0.75", "exit A", "enter B",
                                        "run B 0.00"}),
              m.log);
    EXPECT_EQ(&user, m.a->lastUser);
    EXPECT_EQ(kB, m.machine->GetCurrentState().name);
    EXPECT_FLOAT_EQ(0.1f, static_cast<StateMachine*>(m.machine)->GetTimeInState());
}

// Returning its own name, or SetState to the current name, exits and enters
// the same state with its time back at 0.
TEST(StateMachine, OwnNameAndSetStateReenter) {
    struct Case {
        bool bySetState;
    } cases[] = {{false}, {true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bySetState);
        Built m(kA);
        m.machine->Run(0.5f, nullptr);
        m.log.clear();
        if (c.bySetState) {
            m.machine->SetState(kA);
        } else {
            m.a->script = {gs_apszStateStrings[SS_NORMAL_PLAY]};
            m.machine->Run(0.5f, nullptr);
            m.log.erase(m.log.begin()); // the run itself
        }
        EXPECT_EQ((std::vector<std::string>{"exit A", "enter A"}), m.log);
        EXPECT_FLOAT_EQ(0.0f, static_cast<StateMachine*>(m.machine)->GetTimeInState());
    }
}

// A name no state carries: the error on the debug print, no state, Run and
// Render ignored until SetState names a known state. At Build, after a Run
// and in SetState.
TEST(StateMachine, UnknownNamesLeaveNoStateUntilSetState) {
    std::vector<std::string> prints;
    GamePrint::SetCaptureHook([&](const std::string& s) { prints.push_back(s); });
    enum When { kAtBuild, kAfterRun, kInSetState };
    for (When when : {kAtBuild, kAfterRun, kInSetState}) {
        SCOPED_TRACE(when);
        prints.clear();
        Built m(when == kAtBuild ? "noSuchState" : kA);
        if (when == kAfterRun) {
            m.a->script = {"noSuchState"};
            m.machine->Run(0.1f, nullptr);
        }
        if (when == kInSetState) m.machine->SetState("noSuchState");
        EXPECT_EQ((std::vector<std::string>{"ERROR: StateMachine::GetState: Unknown state.\n"}), prints);
        EXPECT_EQ(nullptr, m.machine->GetCurrentState().state);
        m.log.clear();
        m.machine->Run(0.1f, nullptr);
        m.machine->Render(0.1f, nullptr);
        EXPECT_TRUE(m.log.empty());
        m.machine->SetState(kB);
        m.machine->Run(0.1f, nullptr);
        EXPECT_EQ((std::vector<std::string>{"enter B", "run B 0.00"}), m.log);
    }
    GamePrint::SetCaptureHook(nullptr);
}

// The builder is empty after Build and may be filled again; deleting it
// frees no state (the machine does); a name added twice resolves to the
// first registration, compared by text.
TEST(StateMachine, BuilderListAndFirstRegistrationWins) {
    std::vector<std::string> log;
    StateMachineBuilder builder;
    auto* first = new ScriptedState("first", &log);
    auto* second = new ScriptedState("second", &log);
    builder.Add(NamedState{kA, first});
    builder.Add(NamedState{kA, second});
    std::string copy = kA; // the same text at another address
    IStateMachine* m = builder.Build(copy.c_str());
    EXPECT_EQ(0, builder.GetNumStates());
    EXPECT_EQ(first, m->GetCurrentState().state);
    EXPECT_EQ((std::vector<std::string>{"enter first"}), log);
    auto* again = new ScriptedState("again", &log);
    builder.Add(NamedState{kB, again});
    IStateMachine* other = builder.Build(kB);
    EXPECT_EQ(again, other->GetCurrentState().state);
    log.clear();
    delete m;
    delete other;
    EXPECT_EQ((std::vector<std::string>{"delete first", "delete second", "delete again"}), log);
}

} // namespace
