// Front-end input: the control set, its map from the DualShock, the clients,
// the pad scan and the pad warnings of the player windows.
#include "FrontEnd/FrontEndInput.h"

#include "FrontEnd/FrontEndDraw.h"
#include "FrontEnd/GameInfo.h"
#include "core/InSysConfig.h"
#include "core/Ps2Input.h"

using Ps2Input::dualshock_controlset;

// Turns DualShock input into menu controls and keeps track of which pad belongs to which player
// slot. The control table, the set built on it and the map from the pad's buttons are constant
// data, which the clients and the input manager's configuration refer to. The pad functions share
// the slot tables in pGameInfo: ScanJoypads fills them from the ports, SqueezePads moves usable
// pads down into slots without one, and PadInWrongPort reads them to decide whether a window needs
// a warning. What they report is therefore the state at the last scan.
const InSys::Control frontend_controls[FE_NUM_CONTROLS] = {
    {"Start button", 0, 0.0f, 1.0f},
    {"Choose option", InSys::CONTROL_ANALOG, 0.0f, 1.0f},
    {"Cancel option", InSys::CONTROL_ANALOG, 0.0f, 1.0f},
    {"Cancel and go back", InSys::CONTROL_ANALOG, 0.0f, 1.0f},
    {"Choose action1", InSys::CONTROL_ANALOG, 0.0f, 1.0f},
    {"Choose action2", InSys::CONTROL_ANALOG, 0.0f, 1.0f},
    {"Move left menu option", 0, 0.0f, 1.0f},
    {"Move right menu option", 0, 0.0f, 1.0f},
    {"Move up a menu option", 0, 0.0f, 1.0f},
    {"Move down a menu option", 0, 0.0f, 1.0f},
    {"ctrl_left_xaxis", InSys::CONTROL_ANALOG | InSys::CONTROL_AXIS, -1.0f, 1.0f},
    {"ctrl_left_yaxis", InSys::CONTROL_ANALOG | InSys::CONTROL_AXIS, -1.0f, 1.0f},
    {"ctrl_right_xaxis", InSys::CONTROL_ANALOG | InSys::CONTROL_AXIS, -1.0f, 1.0f},
    {"ctrl_right_yaxis", InSys::CONTROL_ANALOG | InSys::CONTROL_AXIS, -1.0f, 1.0f},
    {"Left Shoulder", 0, 0.0f, 1.0f},
    {"Right Shoulder", 0, 0.0f, 1.0f},
};
constinit const InSys::SimpleControlSet frontend_control_set("Frontend", frontend_controls, FE_NUM_CONTROLS);
namespace {
constinit const InSys::ControlSet* const frontend_control_map_input_sets[1] = {&dualshock_controlset};
}
// The FE_ values are row numbers in frontend_controls, so the enum and that table must keep the
// same order. Each direction pair shares one pad axis: pushing left makes DS_PAD_X negative, and
// the negated entry turns that into a positive FE_LEFT. Triangle feeds both FE_CANCEL and FE_BACK,
// so one press raises both.
const InSys::ControlMap::Element frontend_control_map_elements[FE_NUM_CONTROLS] = {
    {FE_START, 0, Ps2Input::DS_START, 0},
    {FE_CHOOSE, 0, Ps2Input::DS_CROSS, 0},
    {FE_CANCEL, 0, Ps2Input::DS_TRIANGLE, 0},
    {FE_BACK, 0, Ps2Input::DS_TRIANGLE, 0},
    {FE_ACTION1, 0, Ps2Input::DS_SQUARE, 0},
    {FE_ACTION2, 0, Ps2Input::DS_CIRCLE, 0},
    {FE_LEFT, 0, Ps2Input::DS_PAD_X, InSys::MAP_MODE_NEGATE},
    {FE_RIGHT, 0, Ps2Input::DS_PAD_X, 0},
    {FE_UP, 0, Ps2Input::DS_PAD_Y, 0},
    {FE_DOWN, 0, Ps2Input::DS_PAD_Y, InSys::MAP_MODE_NEGATE},
    {FE_LEFT_X, 0, Ps2Input::DS_LEFT_X, 0},
    {FE_LEFT_Y, 0, Ps2Input::DS_LEFT_Y, 0},
    {FE_RIGHT_X, 0, Ps2Input::DS_RIGHT_X, 0},
    {FE_RIGHT_Y, 0, Ps2Input::DS_RIGHT_Y, 0},
    {FE_L1, 0, Ps2Input::DS_L1, 0},
    {FE_R1, 0, Ps2Input::DS_R1, 0},
};
constinit const InSys::ControlMap frontend_control_map = {&frontend_control_set, frontend_control_map_input_sets, 1,
                                                          frontend_control_map_elements, FE_NUM_CONTROLS};

// One map under the any-player key serves the clients of all controller numbers. Without a config
// manager nothing is registered.
void InitialiseFrontEndControls(Vorn::IInputManager* handle) {
    auto* manager = static_cast<InSys::Manager*>(handle);
    if (manager && manager->GetConfigManager())
        manager->GetConfigManager()->AddMap(&frontend_control_map, InSys::MAPKEY_ANY_PLAYER);
}

// Must name the same map and key as InitialiseFrontEndControls, since the pair identifies the
// entry to take out.
void RemoveFrontEndControls(Vorn::IInputManager* handle) {
    auto* manager = static_cast<InSys::Manager*>(handle);
    if (manager && manager->GetConfigManager())
        manager->GetConfigManager()->RemoveMap(&frontend_control_map, InSys::MAPKEY_ANY_PLAYER);
}

// Client numbers start at 1: controller 0 gets 1 and controller 7 gets 8. Without a manager the
// result is null.
InSys::Client* CreateFrontEndClient(Vorn::IInputManager* handle, int n) {
    auto* manager = static_cast<InSys::Manager*>(handle);
    if (!manager) return nullptr;
    return new InSys::Client(manager, &frontend_control_set, n + 1, 10, 0.0f, false);
}

// Calls of ScanJoypads to skip at start-up.
unsigned char DontreadPadsfirsttime = 1;

void ScanJoypads(Vorn::IInputManager* handle) {
    auto* manager = static_cast<InSys::Manager*>(handle);
    GameInfo* info = pGameInfo;
    if (!info || !manager) return;
    // Cleared before the skip test, so a skipped scan leaves a count of 0 and PadInWrongPort then
    // returns true without printing.
    info->NumPadsConnected = 0;
    if (DontreadPadsfirsttime) {
        --DontreadPadsfirsttime;
        return;
    }
    info->NumMultitaps = manager->GetNumMultitaps();
    bool present[GameInfo::kMaxPlayers];
    for (int p = 0; p < GameInfo::kMaxPlayers; ++p) {
        present[p] = manager->GetPortDevice(static_cast<unsigned>(p)) != nullptr;
        if (present[p]) ++info->NumPadsConnected;
    }
    if (info->PlayerSlotsLocked) {
        // Keep the slots; refresh their connected flags and give new pads free slots.
        for (int s = 0; s < GameInfo::kMaxPlayers; ++s) {
            const int port = info->PlayerPort[s];
            // A slot whose pad was pulled out keeps its port and only loses its flag, so the same
            // player gets the pad back on replugging. The range test comes first because the port
            // indexes present.
            if (port != GameInfo::kNoPort) info->PlayerPadConnected[s] = port < GameInfo::kMaxPlayers && present[port];
        }
        // A pad whose port no slot holds takes the lowest free slot: with ports 0 and 1 in slots 0
        // and 1, a new pad on port 4 goes to slot 2. Its connected flag is set by the next scan.
        // If no slot is free, the pad stays unassigned.
        for (int p = 0; p < GameInfo::kMaxPlayers; ++p) {
            if (!present[p]) continue;
            bool owned = false;
            for (std::uint8_t port : info->PlayerPort) owned |= port == p;
            if (owned) continue;
            for (int s = 0; s < GameInfo::kMaxPlayers; ++s) {
                if (info->PlayerPort[s] != GameInfo::kNoPort) continue;
                info->PlayerController[s] = static_cast<std::uint8_t>(p);
                info->PlayerPort[s] = static_cast<std::uint8_t>(p);
                break;
            }
        }
        return;
    }
    // Rebuild the slots in port order.
    int n = 0;
    // Pads close up without gaps: with pads on ports 0 and 4 only, slot 0 gets port 0 and slot 1
    // gets port 4.
    for (int p = 0; p < GameInfo::kMaxPlayers; ++p) {
        if (!present[p]) continue;
        info->PlayerController[n] = static_cast<std::uint8_t>(p);
        info->PlayerPort[n] = static_cast<std::uint8_t>(p);
        info->PlayerPadConnected[n] = 1;
        ++n;
    }
    for (; n < GameInfo::kMaxPlayers; ++n) {
        info->PlayerPort[n] = GameInfo::kNoPort;
        info->PlayerPadConnected[n] = 0;
    }
}

// Works upwards, filling each slot that lacks a connected pad from the nearest later slot that has
// one, so the pads keep their order. With pads in slots 0, 2 and 3 and HighestPlayerIndex 2, slot
// 1 takes the pad of slot 2, then slot 2 takes that of slot 3.
void SqueezePads() {
    GameInfo* info = pGameInfo;
    if (!info) return;
    // Slot 7 is the last whatever HighestPlayerIndex says.
    const int last = info->HighestPlayerIndex < GameInfo::kMaxPlayers ? info->HighestPlayerIndex : GameInfo::kMaxPlayers - 1;
    for (int s = 0; s <= last; ++s) {
        if (info->PlayerPort[s] != GameInfo::kNoPort && info->PlayerPadConnected[s]) continue;
        // The search runs past HighestPlayerIndex to the final slot, so a pad outside the playing
        // range can fill a gap inside it.
        for (int t = s + 1; t < GameInfo::kMaxPlayers; ++t) {
            if (info->PlayerPort[t] == GameInfo::kNoPort || !info->PlayerPadConnected[t]) continue;
            info->PlayerController[s] = info->PlayerController[t];
            info->PlayerPort[s] = info->PlayerPort[t];
            info->PlayerPadConnected[s] = info->PlayerPadConnected[t];
            // Emptying the source keeps one pad from sitting in two slots, and lets a later pass
            // of the outer loop refill it.
            info->PlayerPort[t] = GameInfo::kNoPort;
            info->PlayerPadConnected[t] = 0;
            break;
        }
    }
}

// Ports count four to a console socket: port 6 gives digit 1 + 6 / 4 = 2 and letter A + 6 % 4 = C.
// The letter appears only when the memory card data shows more than one slot on that socket.
void SetTruePortNumber(unsigned char port) {
    const int console = (port / 4) & 1;
    const bool multitap = pGameInfo && pGameInfo->MemoryCard.slotCount[console] > 1;
    const char16_t label[3] = {static_cast<char16_t>(u'1' + port / 4),
                               static_cast<char16_t>(multitap ? u'A' + port % 4 : u' '), 0};
    fe::FillIn(0, label);
}

bool PadInWrongPort(unsigned char window, float x, float y) {
    GameInfo* info = pGameInfo;
    if (!info) return true;
    if (info->NumPadsConnected == 0) return true;
    if (window >= GameInfo::kMaxPlayers) return true;
    // Windows beyond the playing range stay silent in these two return states, but the result is
    // still true.
    const bool quiet = (info->ReturnState == 1 || info->ReturnState == 3) && window > info->HighestPlayerIndex;
    constexpr int kFlags = fe::kPrintCentre | fe::kPrintShadow | fe::kPrintUseMargins;
    if (info->PlayerPort[window] == GameInfo::kNoPort) {
        if (!quiet) fe::Print(0x4520A494u, x, y, kFlags, 0.0f);
        return true;
    }
    if (info->PlayerPadConnected[window]) return false;
    // The label must be in place before either warning below is printed.
    SetTruePortNumber(info->PlayerPort[window]);
    if (quiet) return true;
    // Fewer than two windows means GameType 0 or 1. In the other branch, the window < 4 test
    // guards the index into joined, so windows 4 and up get the second text.
    if (info->NumberOfFrontEndWindows() < 2)
        fe::Print(0x6C2EED6Bu, x, y, kFlags, 0.0f);
    else
        fe::Print(window < 4 && info->MemoryCard.joined[window] ? 0xBA543578u : 0xF3114BD2u, x, y, kFlags, 0.0f);
    return true;
}
