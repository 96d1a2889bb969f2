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
    // The single-player flow.
    static IState* Create_State_NormalPlay();
    static IState* Create_State_Pause();
    static IState* Create_State_MissionCompleted();
    static IState* Create_State_MissionFailed();
    static IState* Create_State_TeamMemberDied();
    static IState* Create_State_Objectives();
    static IState* Create_State_Continue();
    static IState* Create_State_EquipmentSelect();
    static IState* Create_State_Debug();
    static IState* Create_State_DoRestart();
    static IState* Create_State_DoRestartLevel();
    static IState* Create_State_DoQuit();
    static IState* Create_State_Options();
    static IState* Create_State_ControllerOptions();
    static IState* Create_State_AudioVideoOptions();
    // The match flow of the competitive modes.
    static IState* Create_DMState_NormalPlay();
    static IState* Create_DMState_Pause();
    static IState* Create_DMState_Winner();
    static IState* Create_DMState_Results();
    static IState* Create_DMState_SessionScores();
    static IState* Create_DMState_Continue();
    // A competitive player's own states, and the score overlay's.
    static IState* Create_DMPState_NormalPlay();
    static IState* Create_DMPState_Scores();
    static IState* Create_DMPState_EquipmentSelect();
    static IState* Create_DMPState_WaitRespawn();
    static IState* Create_ScoresState_DeathMatch();
    static IState* Create_ScoresState_Blank();
    // The co-op campaign's menus and a co-op player's own states.
    static IState* Create_COState_Continue();
    static IState* Create_COState_Pause();
    static IState* Create_COPState_NormalPlay();
    static IState* Create_COPState_EquipmentSelect();
};

class IStateMachine;
// The confirmation machine: "yesNoDialog", "YNDYes", "YNDNo", "YNDInactive"
// (initial).
IStateMachine* GetConfirmStateMachine();
// The single-player game's flow machine (initial "normalPlay").
IStateMachine* GetSinglePlayerStateMachine();
// The competitive modes' flow machine (initial "normalPlay"; no
// "objectives"), one player's machine (initial "normalPlay") and the score
// overlay's (initial "scores").
IStateMachine* GetDeathMatchStateMachine();
IStateMachine* GetDeathMatchPlayerStateMachine();
IStateMachine* GetScoresStateMachine();
// The co-op game's flow machine: the single-player names and classes but
// its own "continue" and "pause" and the multiplayer equipment wait
// (initial "normalPlay"); and one co-op player's machine: "normalPlay"
// (initial), "equipmentSelect", "pleaseWait".
IStateMachine* GetCoopStateMachine();
IStateMachine* GetCooperativePlayerStateMachine();

// The please-wait text of the per-player wait.
constexpr unsigned int PleaseWaitText = 0xafa17b87u;
