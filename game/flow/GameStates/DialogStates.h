// The yes/no confirmation dialog and the multiplayer waiting states.
//
// The confirmation contract: to ask, a state fills the confirmation
// machine's record (slot 5: player index, player id, question text id) and
// sets that machine to "yesNoDialog"; while waiting it keeps running and
// drawing its own page and reads the machine's current state name each
// frame; "YNDYes" or "YNDNo" is the answer, after which the asker sets the
// machine back to "YNDInactive". A choice made in frame N is the machine's
// state at the end of frame N + 1 and is seen by an asking flow state in
// frame N + 2. The dialog never changes the asking machine and never
// clears the pause flag.
#pragma once

#include "game/flow/GameStates/GameMenuRenderer.h"
#include "game/flow/State.h"

class State_YesNoDialog : public IState {
public:
    static const std::uint32_t NoYes[2]; // "no", "yes"
    void Enter() override;
    const char* Run(const Context& context) override;
    void Render(const Context& context) override;

    int cursor = 0; // 0 "no", 1 "yes"
    GMScreen screen;
    const char* pending = nullptr;
};

class State_YesNoDialog_Yes : public IState {
public:
    const char* Run(const Context&) override { return nullptr; }
};
class State_YesNoDialog_No : public IState {
public:
    const char* Run(const Context&) override { return nullptr; }
};
class State_YesNoDialog_Inactive : public IState {
public:
    const char* Run(const Context&) override { return nullptr; }
};

// The flow waits while every present player chooses equipment, then
// releases them to "normalPlay" and restarts the level with the choice.
class MPState_EquipmentWait : public IState {
public:
    void Enter() override;
    const char* Run(const Context& context) override;
    void Render(const Context& context) override;

    int started = 0;
    GMOptionsScreen screen; // the veil and the title bar only
    const char* pending = nullptr;
};

// A player done choosing waits here until the flow releases it.
class MPPState_PleaseWait : public IState {
public:
    const char* Run(const Context& context) override;
    void Render(const Context& context) override;
    // Whether the text shows: always while the world runs; over a paused
    // world only while the flow is in its equipment choice (a pause menu
    // open over the wait hides it).
    static bool TextShown(const GameStateData& data);
};

// An empty per-player state while the match screens show.
class MPPState_Blank : public IState {
public:
    const char* Run(const Context&) override { return nullptr; }
};
