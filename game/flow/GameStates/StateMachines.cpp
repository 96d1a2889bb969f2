/*
 * Defines the makers of the single-player states and assembles the flow, confirmation, score and
 * per-player machines. Each getter keeps a constant table pairing a state name with a maker and
 * passes it to one shared routine, which makes the states, registers them and starts the machine
 * in the state the getter names. The tables hold no running state, so every call to a getter
 * yields a new machine with its own state objects. Which screens a mode has, and which class
 * stands behind a shared name, is decided by its table alone.
 */
#include "game/flow/GameStates/DialogStates.h"
#include "game/flow/GameStates/SinglePlayerStates.h"
#include "game/flow/GameStates/StateCreator.h"

// Each maker returns a newly allocated state, so two machines built from the same maker do not
// share pending names, cursors or timers.
IState* IStateCreator::Create_State_NormalPlay() { return new State_NormalPlay; }
IState* IStateCreator::Create_State_Pause() { return new State_Pause(6); }
IState* IStateCreator::Create_State_MissionCompleted() { return new State_MissionCompleted; }
IState* IStateCreator::Create_State_MissionFailed() { return new State_MissionFailed; }
IState* IStateCreator::Create_State_TeamMemberDied() { return new State_TeamMemberDied; }
IState* IStateCreator::Create_State_Objectives() { return new State_Objectives; }
IState* IStateCreator::Create_State_Continue() { return new State_Continue; }
IState* IStateCreator::Create_State_EquipmentSelect() { return new State_EquipmentSelect; }
IState* IStateCreator::Create_State_Debug() { return new State_Debug; }
IState* IStateCreator::Create_State_DoRestart() { return new State_DoRestart; }
IState* IStateCreator::Create_State_DoRestartLevel() { return new State_DoRestartLevel; }
IState* IStateCreator::Create_State_DoQuit() { return new State_DoQuit; }
IState* IStateCreator::Create_State_Options() { return new State_Options; }
IState* IStateCreator::Create_State_ControllerOptions() { return new State_ControllerOptions; }
IState* IStateCreator::Create_State_AudioVideoOptions() { return new State_AudioVideoOptions; }

namespace {

// The name is an index into gs_apszStateStrings, not a string. The maker is stored as a function
// pointer, so filling the table creates nothing.
struct Row {
    int name;
    IState* (*make)();
};

// Turns a table into a machine. The initial state is an index into the same string table, and each
// caller here passes one that is also among its rows.
IStateMachine* BuildMachine(const Row* rows, int count, int initial) {
    IStateMachineBuilder* builder = IStateMachineBuilder::Create();
    // The maker runs here, once per row and per build. The registered name is the pointer from the
    // shared string table, the same text that other code passes to SetState.
    for (int i = 0; i < count; ++i) builder->Add(NamedState{gs_apszStateStrings[rows[i].name], rows[i].make()});
    IStateMachine* machine = builder->Build(gs_apszStateStrings[initial]);
    // The builder belongs to this function and must live until Build has returned; only the
    // machine goes to the caller.
    delete builder;
    return machine;
}

} // namespace

IStateMachine* GetSinglePlayerStateMachine() {
    static const Row rows[] = {
        {SS_MISSION_FAILED, IStateCreator::Create_State_MissionFailed},
        {SS_MISSION_COMPLETE, IStateCreator::Create_State_MissionCompleted},
        {SS_NORMAL_PLAY, IStateCreator::Create_State_NormalPlay},
        {SS_OBJECTIVES, IStateCreator::Create_State_Objectives},
        {SS_TEAM_MEMBER_DIED, IStateCreator::Create_State_TeamMemberDied},
        {SS_CONTINUE, IStateCreator::Create_State_Continue},
        {SS_PAUSE, IStateCreator::Create_State_Pause},
        {SS_DEBUG, IStateCreator::Create_State_Debug},
        {SS_EQUIPMENT_SELECT, IStateCreator::Create_State_EquipmentSelect},
        {SS_DO_RESTART, IStateCreator::Create_State_DoRestart},
        {SS_DO_RESTART_LEVEL, IStateCreator::Create_State_DoRestartLevel},
        {SS_DO_QUIT, IStateCreator::Create_State_DoQuit},
        {SS_OPTIONS, IStateCreator::Create_State_Options},
        {SS_CONTROLLER_OPTIONS, IStateCreator::Create_State_ControllerOptions},
        {SS_AUDIO_VIDEO_OPTIONS, IStateCreator::Create_State_AudioVideoOptions},
    };
    // The row count comes from the array's size, so a row can be added or removed without changing
    // a number.
    return BuildMachine(rows, static_cast<int>(sizeof rows / sizeof rows[0]), SS_NORMAL_PLAY);
}

// Starts in the inactive state, so no question is up until something switches the machine to the
// dialog.
IStateMachine* GetConfirmStateMachine() {
    static const Row rows[] = {
        {SS_YES_NO_DIALOG, IStateCreator::Create_State_YesNoDialog},
        {SS_YND_YES, IStateCreator::Create_State_YesNoDialog_Yes},
        {SS_YND_NO, IStateCreator::Create_State_YesNoDialog_No},
        {SS_YND_INACTIVE, IStateCreator::Create_State_YesNoDialog_Inactive},
    };
    return BuildMachine(rows, static_cast<int>(sizeof rows / sizeof rows[0]), SS_YND_INACTIVE);
}

IStateMachine* GetDeathMatchStateMachine() {
    // Normal play, pause, continue and the equipment wait have their own classes here under the
    // single-player names. Results, session scores and winner are added, and there is no
    // objectives row, so a switch to that name has no state behind it.
    static const Row rows[] = {
        {SS_MISSION_FAILED, IStateCreator::Create_State_MissionFailed},
        {SS_MISSION_COMPLETE, IStateCreator::Create_State_MissionCompleted},
        {SS_NORMAL_PLAY, IStateCreator::Create_DMState_NormalPlay},
        {SS_TEAM_MEMBER_DIED, IStateCreator::Create_State_TeamMemberDied},
        {SS_CONTINUE, IStateCreator::Create_DMState_Continue},
        {SS_PAUSE, IStateCreator::Create_DMState_Pause},
        {SS_DEBUG, IStateCreator::Create_State_Debug},
        {SS_EQUIPMENT_SELECT, IStateCreator::Create_MPState_EquipmentWait},
        {SS_DO_RESTART, IStateCreator::Create_State_DoRestart},
        {SS_DO_RESTART_LEVEL, IStateCreator::Create_State_DoRestartLevel},
        {SS_DO_QUIT, IStateCreator::Create_State_DoQuit},
        {SS_OPTIONS, IStateCreator::Create_State_Options},
        {SS_CONTROLLER_OPTIONS, IStateCreator::Create_State_ControllerOptions},
        {SS_AUDIO_VIDEO_OPTIONS, IStateCreator::Create_State_AudioVideoOptions},
        {SS_RESULTS, IStateCreator::Create_DMState_Results},
        {SS_SESSION_SCORES, IStateCreator::Create_DMState_SessionScores},
        {SS_WINNER, IStateCreator::Create_DMState_Winner},
    };
    return BuildMachine(rows, static_cast<int>(sizeof rows / sizeof rows[0]), SS_NORMAL_PLAY);
}

// DeathMatchGame calls this once for each of its four players, which gives every player separate
// states. The name SS_EQUIPMENT_SELECT means the player's own choice here, but the shared wait in
// the flow machine.
IStateMachine* GetDeathMatchPlayerStateMachine() {
    static const Row rows[] = {
        {SS_NORMAL_PLAY, IStateCreator::Create_DMPState_NormalPlay},
        {SS_SCORES, IStateCreator::Create_DMPState_Scores},
        {SS_EQUIPMENT_SELECT, IStateCreator::Create_DMPState_EquipmentSelect},
        {SS_PLEASE_WAIT, IStateCreator::Create_MPPState_PleaseWait},
        {SS_WAIT_RESPAWN, IStateCreator::Create_DMPState_WaitRespawn},
        {SS_BLANK, IStateCreator::Create_MPPState_Blank},
    };
    return BuildMachine(rows, static_cast<int>(sizeof rows / sizeof rows[0]), SS_NORMAL_PLAY);
}

IStateMachine* GetScoresStateMachine() {
    static const Row rows[] = {
        {SS_SCORES, IStateCreator::Create_ScoresState_DeathMatch},
        {SS_BLANK, IStateCreator::Create_ScoresState_Blank},
    };
    return BuildMachine(rows, static_cast<int>(sizeof rows / sizeof rows[0]), SS_SCORES);
}

// Differs from the single-player table in three rows: continue, pause and equipment select. A
// change to a class used by the other twelve affects both modes.
IStateMachine* GetCoopStateMachine() {
    static const Row rows[] = {
        {SS_MISSION_FAILED, IStateCreator::Create_State_MissionFailed},
        {SS_MISSION_COMPLETE, IStateCreator::Create_State_MissionCompleted},
        {SS_NORMAL_PLAY, IStateCreator::Create_State_NormalPlay},
        {SS_OBJECTIVES, IStateCreator::Create_State_Objectives},
        {SS_TEAM_MEMBER_DIED, IStateCreator::Create_State_TeamMemberDied},
        {SS_CONTINUE, IStateCreator::Create_COState_Continue},
        {SS_PAUSE, IStateCreator::Create_COState_Pause},
        {SS_DEBUG, IStateCreator::Create_State_Debug},
        {SS_EQUIPMENT_SELECT, IStateCreator::Create_MPState_EquipmentWait},
        {SS_DO_RESTART, IStateCreator::Create_State_DoRestart},
        {SS_DO_RESTART_LEVEL, IStateCreator::Create_State_DoRestartLevel},
        {SS_DO_QUIT, IStateCreator::Create_State_DoQuit},
        {SS_OPTIONS, IStateCreator::Create_State_Options},
        {SS_CONTROLLER_OPTIONS, IStateCreator::Create_State_ControllerOptions},
        {SS_AUDIO_VIDEO_OPTIONS, IStateCreator::Create_State_AudioVideoOptions},
    };
    return BuildMachine(rows, static_cast<int>(sizeof rows / sizeof rows[0]), SS_NORMAL_PLAY);
}

// Has only three states. Respawn wait, scores and blank belong to the competitive player machine
// and cannot be entered by name here.
IStateMachine* GetCooperativePlayerStateMachine() {
    static const Row rows[] = {
        {SS_NORMAL_PLAY, IStateCreator::Create_COPState_NormalPlay},
        {SS_EQUIPMENT_SELECT, IStateCreator::Create_COPState_EquipmentSelect},
        {SS_PLEASE_WAIT, IStateCreator::Create_MPPState_PleaseWait},
    };
    return BuildMachine(rows, static_cast<int>(sizeof rows / sizeof rows[0]), SS_NORMAL_PLAY);
}
