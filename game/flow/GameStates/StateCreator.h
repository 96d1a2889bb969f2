// The makers of the game's states, one per state class; the game's mode
// constructors register them under their names in their machines.
#pragma once

class IState;

struct IStateCreator {
    // The confirmation machine: the question and its answers.
    static IState* Create_State_YesNoDialog();
    static IState* Create_State_YesNoDialog_Yes();
    static IState* Create_State_YesNoDialog_No();
    static IState* Create_State_YesNoDialog_Inactive();
    // The multiplayer equipment choice and the per-player waits.
    static IState* Create_MPState_EquipmentWait();
    static IState* Create_MPPState_PleaseWait();
    static IState* Create_MPPState_Blank();
};

// The confirmation machine: "YNDInactive" (initial), "yesNoDialog",
// "YNDYes", "YNDNo".
class IStateMachine;
IStateMachine* GetConfirmStateMachine();

// The please-wait text of the per-player wait.
constexpr unsigned int PleaseWaitText = 0xafa17b87u;
