// World input: one input client per player reads the "World Input" controls
// and publishes them to the world every input update as an Input record.
#pragma once

#include "core/InSys.h"
#include "core/InSysConfig.h"

class World;
namespace Vorn {
class IInputManager;
}

// One button of a player's input record.
struct ButtonState {
    unsigned char flags = 0;     // bit 0 down, bit 1 went down at this update
    unsigned char prevFlags = 0; // the flags kept for the next update
    float value = 0.0f;
    float prevValue = 0.0f; // the value at the previous update
    void SetPrevValue(float v) { prevValue = v; }
};

// What the world keeps of one player's controls.
struct Input {
    enum { NUM_AXES = 4, NUM_BUTTONS = 16 };
    // Buttons in order (client controls 4 to 19).
    enum Button {
        BTN_A,
        BTN_B,
        BTN_X,
        BTN_Y,
        BTN_WHITE,
        BTN_BLACK,
        BTN_LEFT_TRIGGER,
        BTN_RIGHT_TRIGGER,
        BTN_LEFT_STICK,
        BTN_RIGHT_STICK,
        BTN_BACK,
        BTN_START,
        BTN_PAD_UP,
        BTN_PAD_DOWN,
        BTN_PAD_LEFT,
        BTN_PAD_RIGHT
    };
    float axes[NUM_AXES] = {0.0f, 0.0f, 0.0f, 0.0f}; // left X, left Y, right X, right Y
    ButtonState buttons[NUM_BUTTONS];
};

enum { WORLDINPUT_NUM_CONTROLS = 20, WORLDINPUT_MAX_PLAYERS = 8 };

extern const InSys::Control worldinput_controls[WORLDINPUT_NUM_CONTROLS];
extern const InSys::SimpleControlSet worldinput_control_set;
extern const InSys::ControlSet* const worldinput_control_map_input_sets[1];
extern const InSys::ControlMap::Element worldinput_control_map_elements[WORLDINPUT_NUM_CONTROLS];
extern const InSys::ControlMap worldinput_control_map;

class WorldInput : public InSys::Client {
public:
    WorldInput(InSys::Manager* manager, World* world, int player);
    // Publishes the player's record to the world; leaves attached vibration
    // sources alone (their owner detaches them).
    void Update() override;
    const Input& GetInput() const { return input_; }

private:
    World* world_;
    int player_;
    Input input_;
};

// Registers the world's control map under the any-player key and gives the
// world one WorldInput client per player (the world keeps them).
void InitWorldInput(World* world, Vorn::IInputManager* manager);
