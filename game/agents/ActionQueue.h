// The agent's action queue: one record per thing the agent does, in
// processing order, with the action types, their states and the contract
// every processor keeps (1: process again at once, 0: wait for next frame).
#pragma once

#include "Components/MathLib/MathLib"

enum AgentActionType : int {
    PLAYANIM = 0,
    IDLE = 1,
    MASKON = 2,
    MASKOFF = 3,
    MOVE = 4,
    FALLIN = 5,
    OPERATE = 6,
    DOOR = 7,
    DOORWAIT = 8,
    RESTRAIN = 9,
    AIMFIRE = 10,
    SHOOTTARGET = 11,
    PRIMARYWEAPON = 12,
    SECONDARYWEAPON = 13,
    TERTIARYWEAPON = 14,
    STEALTHFIRE = 15,
    DYNAMICFIRE = 16,
    SHOOT = 17,
    SHOOTCOVER = 18,
    LIGHTSTICK = 19,
    GRENADECOWER = 20,
    DEATH = 21,
    kAgentActionTypes = 22,
};

enum ActionEventState : int {
    ACTION_STATE_START = 0,
    ACTION_STATE_RESUME = 1,
    ACTION_STATE_PROCESS = 2,
    ACTION_STATE_REMOVE = 3,
    ACTION_STATE_INTERRUPT = 4,
};

// One queued action. Integer values packed into vector components (codes,
// ids, flags) are written as floats and read back with AgentVecInt.
struct ActionEvent {
    int type = 0;
    int parameter = -1;
    MathLib::Vec3f v1{0.0f, 0.0f, 0.0f};
    MathLib::Vec3f v2{0.0f, 0.0f, 0.0f};
    MathLib::Vec3f v3{0.0f, 0.0f, 0.0f};
    int state = ACTION_STATE_START;
    ActionEvent* parent = nullptr;
    int interruptible = 0;
    int pendingInterrupt = 0;
    ActionEvent* awaited = nullptr;
    int step = 0;
    int childPending = 0;
};

// The name of an action type ("PLAYANIM" ... "DEATH"), null outside 0-21.
const char* AgentActionTypeName(int type);

// A float read as an id, state or code: -1 when it is not finite or lies
// outside the int range.
int AgentVecInt(float v);
