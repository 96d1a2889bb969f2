// The game world's control tables: logical controls mapped to the pad's
// physical controls per player configuration, and the read modes.
#include <cmath>

#include "FrontEnd/GameInfo.h"
#include "core/DbgPrint.h"
#include "world/World.h"

namespace {

// Turns a player's logical control into a reading from that player's pad. ControlInit must run
// first, as it fills the tables and the per-player configurations. WORLDControlRead then goes from
// player to port to input, has GetRemappedControl list the physical ids behind the control, and
// combines their states as the mode asks. Ids 0 to 19 are logical and 20 to 39 physical, so both
// kinds can be passed as one number.
constexpr int kFirstPhysical = 20;
constexpr int kLastPhysical = 39;
// Rows 2 and 3 repeat rows 0 and 1 except at physical 36, which moves from logical 13 to 18.
// Within each pair the rows differ only in swapping logical 0 and 2 on physical 20 and 22.
constexpr int kNumConfigurations = 4;

// Logical control of each physical control 20 to 39, per configuration.
constexpr int kLogical[kNumConfigurations][20] = {
    {2, 1, 0, 3, 8, 11, 19, 9, 13, 10, 14, 15, 7, 6, 4, 5, 13, 12, 16, 17},
    {0, 1, 2, 3, 8, 11, 19, 9, 13, 10, 14, 15, 7, 6, 4, 5, 13, 12, 16, 17},
    {2, 1, 0, 3, 8, 11, 19, 9, 13, 10, 14, 15, 7, 6, 4, 5, 18, 12, 16, 17},
    {0, 1, 2, 3, 8, 11, 19, 9, 13, 10, 14, 15, 7, 6, 4, 5, 18, 12, 16, 17},
};

// Button-state index of physical ids 24 to 39.
constexpr int kButtonIndex[16] = {0, 1, 2, 3, 4, 5, 10, 11, 12, 13, 14, 15, 6, 7, 8, 9};

bool IsAxis(int id) {
    return id >= 20 && id <= 23;
}

// 0: face buttons and triggers, 1: the pad, -1: no group.
int GroupOf(int id) {
    // Ids 30, 31, 38 and 39 and the axes fall in no group, so nothing can spoil their "alone"
    // reading.
    if ((id >= 24 && id <= 29) || id == 36 || id == 37) return 0;
    if (id >= 32 && id <= 35) return 1;
    return -1;
}

bool ValidPlayer(int player) {
    return player >= 0 && player < 4;
}

} // namespace

// Gives -1 without game info, for a player out of range or for a port number beyond the inputs;
// callers must test for it before using the port.
int PlayerToPort(int player) {
    if (!pGameInfo || player < 0 || player >= GameInfo::kMaxPlayers) return -1;
    const int port = pGameInfo->PlayerPort[player];
    // 255: no pad.
    if (port >= WORLDINPUT_MAX_PLAYERS) return -1;
    return port;
}

// Stretches the stick's round range to a square while keeping its direction: the larger axis
// becomes the vector's length. For (0.6, 0.8), m is 0.8 and l is 1, giving (0.75, 1). At rest m is
// set to 1 to avoid dividing by zero, and the result stays 0.
void World::WORLDRescaleAxes(float& x, float& y) const {
    float ax = std::fabs(x), ay = std::fabs(y);
    float m = ay > ax ? ay : ax;
    if (m == 0.0f) m = 1.0f;
    float l = std::sqrt(x * x + y * y);
    x = x / m * l;
    y = y / m * l;
}

void BrondelsWorld::ControlInit() {
    for (int c = 0; c < kNumConfigurations; ++c) {
        // Slots past the twentieth keep logical -1, which no look-up matches because
        // GetRemappedControl refuses negative controls.
        for (int i = 0; i < kControlTableSize; ++i) controlTables[c][i] = {-1, -1};
        for (int i = 0; i < 20; ++i) controlTables[c][i] = {kFirstPhysical + i, kLogical[c][i]};
    }
    for (auto& configuration : controlConfiguration) configuration = CONTROL_CONFIG_STANDARD;
}

CONTROL_CONFIGURATIONS BrondelsWorld::GetControlConfiguration(int player) const {
    return ValidPlayer(player) ? controlConfiguration[player] : CONTROL_CONFIG_STANDARD;
}

void BrondelsWorld::SetControlConfiguration(int player, CONTROL_CONFIGURATIONS configuration) {
    if (!ValidPlayer(player) || configuration < 0 || configuration >= kNumConfigurations) return;
    controlConfiguration[player] = configuration;
}

// Replaces whatever configuration the player had. Voice counts only when both the profile's option
// and the player's enabled mark are set.
void BrondelsWorld::SetBeginnerControlMode(int player, bool beginner) {
    if (!ValidPlayer(player)) return;
    const bool voice = pGameInfo && pGameInfo->ActiveProfile[player]->U8(SaveOffset::VoiceOption) != 0 &&
                       pGameInfo->VoiceControlEnabled[player] != 0;
    int configuration = beginner ? CONTROL_CONFIG_BEGINNER : CONTROL_CONFIG_STANDARD;
    // Adding 2 selects the same stick layout in the second pair of rows, where physical 36 has its
    // other meaning.
    if (voice) configuration += 2;
    controlConfiguration[player] = static_cast<CONTROL_CONFIGURATIONS>(configuration);
}

void BrondelsWorld::UpdateControllerButtonMappingFromGameInfo(int player) {
    // Without game info the comparison is never reached and the player gets the standard controls.
    if (!ValidPlayer(player)) return;
    // Profile byte 50: non-zero, the standard controls.
    SetBeginnerControlMode(player, pGameInfo && pGameInfo->ActiveProfile[player]->U8(SaveOffset::ControlMode) == 0);
}

// Writes the physical ids to out and returns their number; out needs room for kControlTableSize
// entries. A physical id passes through unchanged, whoever the player is. In row 0, logical 13
// gives 28 and 36; in row 2 it gives only 28.
int BrondelsWorld::GetRemappedControl(int player, int control, int* out) const {
    if (control < 0 || control >= 40 || !out) return 0;
    if (control >= kFirstPhysical) {
        out[0] = control;
        return 1;
    }
    if (!ValidPlayer(player)) return 0;
    int configuration = controlConfiguration[player];
    if (configuration < 0 || configuration >= kNumConfigurations) return 0;
    int count = 0;
    for (const ControlEntry& entry : controlTables[configuration])
        if (entry.logical == control && count < kControlTableSize) out[count++] = entry.physical;
    return count;
}

// Axis ids give null, so the held and pressed modes treat an axis as not pressed. The table
// reorders the rest: id 30 reads button 10 and id 36 reads button 6.
ButtonState* BrondelsWorld::GetInputButton(Input* input, int id) {
    if (!input || id < 24 || id > kLastPhysical) return nullptr;
    return &input->buttons[kButtonIndex[id - 24]];
}

float BrondelsWorld::WORLDControlRead(int player, int control, int mode) {
    if (player < 0 || player >= GetNumPlayers() || !ValidPlayer(player)) return 0.0f;
    int port = PlayerToPort(player);
    if (port < 0) return 0.0f;
    Input* input = const_cast<Input*>(GetInput(port));
    if (!input) return 0.0f;
    int list[kControlTableSize];
    int n = GetRemappedControl(player, control, list);
    // Bit 2 of the flags marks a press, bit 1 a button being held.
    auto pressed = [input](int id) {
        ButtonState* b = GetInputButton(input, id);
        return b && (b->flags & 2);
    };
    switch (mode) {
    case CONTROLMODE_HELD:
        for (int i = 0; i < n; ++i)
            if (ButtonState* b = GetInputButton(input, list[i]); b && (b->flags & 1)) return 1.0f;
        return 0.0f;
    case CONTROLMODE_PRESSED:
        for (int i = 0; i < n; ++i)
            if (pressed(list[i])) return 1.0f;
        return 0.0f;
    // In row 0, logical 8 is id 24; if id 25 is pressed as well, it is in the same group but not
    // listed, so the result is 0. Logical 13 lists both 28 and 36, so pressing the two together
    // still gives 1.
    case CONTROLMODE_PRESSED_ALONE: {
        // Any other member of a listed button's group pressed: not alone.
        for (int i = 0; i < n; ++i) {
            int group = GroupOf(list[i]);
            if (group < 0) continue;
            for (int id = 24; id <= kLastPhysical; ++id) {
                if (GroupOf(id) != group) continue;
                bool listed = false;
                for (int k = 0; k < n; ++k) listed = listed || list[k] == id;
                if (!listed && pressed(id)) return 0.0f;
            }
        }
        for (int i = 0; i < n; ++i)
            if (pressed(list[i])) return 1.0f;
        return 0.0f;
    }
    case CONTROLMODE_ANALOG:
    case CONTROLMODE_PREV_ANALOG: {
        float result = 0.0f;
        for (int i = 0; i < n; ++i) {
            int id = list[i];
            if (IsAxis(id)) {
                float v = input->axes[id - 20];
                // Axes compete by size but keep their sign: -0.8 wins over 0.5 and is returned as
                // -0.8.
                if (std::fabs(v) > std::fabs(result)) result = v;
            } else if (ButtonState* b = GetInputButton(input, id)) {
                float v = mode == CONTROLMODE_ANALOG ? b->value : b->prevValue;
                if (v > result) result = v;
            }
        }
        return result;
    }
    default:
        return 0.0f;
    }
}
