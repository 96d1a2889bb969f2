// Front-end input: sixteen front-end controls mapped from the DualShock, one
// input client per controller number, and the player-slot-to-pad map in the
// game-info store.
#pragma once

#include "core/InSys.h"
#include "core/InSysConfig.h"

namespace Vorn {
class IInputManager;
}

// The front-end controls.
enum FrontEndControl : unsigned {
    FE_START = 0,
    FE_CHOOSE = 1,
    FE_CANCEL = 2,
    FE_BACK = 3,
    FE_ACTION1 = 4, // square
    FE_ACTION2 = 5, // circle
    FE_LEFT = 6,
    FE_RIGHT = 7,
    FE_UP = 8,
    FE_DOWN = 9,
    FE_LEFT_X = 10,
    FE_LEFT_Y = 11,
    FE_RIGHT_X = 12,
    FE_RIGHT_Y = 13,
    FE_L1 = 14,
    FE_R1 = 15,
    FE_NUM_CONTROLS = 16
};

extern const InSys::Control frontend_controls[FE_NUM_CONTROLS];
extern const InSys::SimpleControlSet frontend_control_set;
extern const InSys::ControlMap::Element frontend_control_map_elements[FE_NUM_CONTROLS];
extern const InSys::ControlMap frontend_control_map;

void InitialiseFrontEndControls(Vorn::IInputManager* manager);
void RemoveFrontEndControls(Vorn::IInputManager* manager);
// A new client for controller number n (0-7), owned by the caller.
InSys::Client* CreateFrontEndClient(Vorn::IInputManager* manager, int n);

// Fills the game-info store's player-to-controller table from the input
// manager's ports; the slot map is kept while PlayerSlotsLocked is set.
void ScanJoypads(Vorn::IInputManager* manager);
// Closes gaps in the player slots 0..HighestPlayerIndex.
void SqueezePads();
// The pad port's label ("2C", "1 ") in the text manager's fill-in 0.
void SetTruePortNumber(unsigned char port);
// Prints a player window's pad warning; true when the window has no usable pad.
bool PadInWrongPort(unsigned char window, float x, float y);
// Calls of ScanJoypads still to skip (1 at start-up: the first scan reads nothing).
extern unsigned char DontreadPadsfirsttime;
