// World input: the "World Input" controls, their map from the DualShock set,
// and the per-player clients that publish Input records to the world.
#include "core/Input.h"

#include "core/Ps2Input.h"
#include "world/World.h"

using Ps2Input::dualshock_controlset;

// Type 3 is an analogue axis, 1 an analogue button and 0 a digital button. The order is fixed: the
// map below refers to controls by index, and WorldInput::Update expects the axes first and the
// buttons from index 4.
const InSys::Control worldinput_controls[WORLDINPUT_NUM_CONTROLS] = {
    {"ctrl_left_xaxis", 3, -1.0f, 1.0f},   {"ctrl_left_yaxis", 3, -1.0f, 1.0f},
    {"ctrl_right_xaxis", 3, -1.0f, 1.0f},  {"ctrl_right_yaxis", 3, -1.0f, 1.0f},
    {"ctrl_btn_a", 1, 0.0f, 1.0f},         {"ctrl_btn_b", 1, 0.0f, 1.0f},
    {"ctrl_btn_x", 1, 0.0f, 1.0f},         {"ctrl_btn_y", 1, 0.0f, 1.0f},
    {"ctrl_btn_white", 1, 0.0f, 1.0f},     {"ctrl_btn_black", 1, 0.0f, 1.0f},
    {"ctrl_btn_lefttrig", 1, 0.0f, 1.0f},  {"ctrl_btn_righttrig", 1, 0.0f, 1.0f},
    {"ctrl_btn_leftstick", 0, 0.0f, 1.0f}, {"ctrl_btn_rightstick", 0, 0.0f, 1.0f},
    {"ctrl_btn_back", 0, 0.0f, 1.0f},      {"ctrl_btn_start", 0, 0.0f, 1.0f},
    {"ctrl_pad_up", 0, 0.0f, 1.0f},        {"ctrl_pad_down", 0, 0.0f, 1.0f},
    {"ctrl_pad_left", 0, 0.0f, 1.0f},      {"ctrl_pad_right", 0, 0.0f, 1.0f},
};
// constinit makes the compiler refuse anything but constant initialisation, so the set is ready
// before any dynamic initialiser runs.
constinit const InSys::SimpleControlSet worldinput_control_set("World Input", worldinput_controls,
                                                               WORLDINPUT_NUM_CONTROLS);
constinit const InSys::ControlSet* const worldinput_control_map_input_sets[1] = {&dualshock_controlset};
// Fields are client control, device slot, device control and mode. The four pad buttons share two
// device controls, with one of each pair negated to read the opposite direction.
const InSys::ControlMap::Element worldinput_control_map_elements[WORLDINPUT_NUM_CONTROLS] = {
    {0, 0, Ps2Input::DS_LEFT_X, 0},
    {1, 0, Ps2Input::DS_LEFT_Y, 0},
    {2, 0, Ps2Input::DS_RIGHT_X, 0},
    {3, 0, Ps2Input::DS_RIGHT_Y, 0},
    {4, 0, Ps2Input::DS_CROSS, 0},
    {5, 0, Ps2Input::DS_CIRCLE, 0},
    {6, 0, Ps2Input::DS_SQUARE, 0},
    {7, 0, Ps2Input::DS_TRIANGLE, 0},
    {8, 0, Ps2Input::DS_L2, 0},
    {9, 0, Ps2Input::DS_R2, 0},
    {10, 0, Ps2Input::DS_L1, 0},
    {11, 0, Ps2Input::DS_R1, 0},
    {12, 0, Ps2Input::DS_L3, 0},
    {13, 0, Ps2Input::DS_R3, 0},
    {14, 0, Ps2Input::DS_SELECT, 0},
    {15, 0, Ps2Input::DS_START, 0},
    {16, 0, Ps2Input::DS_PAD_Y, 0},
    {17, 0, Ps2Input::DS_PAD_Y, InSys::MAP_MODE_NEGATE},
    {18, 0, Ps2Input::DS_PAD_X, InSys::MAP_MODE_NEGATE},
    {19, 0, Ps2Input::DS_PAD_X, 0},
};
constinit const InSys::ControlMap worldinput_control_map = {&worldinput_control_set, worldinput_control_map_input_sets,
                                                            1, worldinput_control_map_elements,
                                                            WORLDINPUT_NUM_CONTROLS};

// The purpose is player + 1, which ties player 0 to purpose 1 and so to port 0.
WorldInput::WorldInput(InSys::Manager* manager, World* world, int player)
    : InSys::Client(manager, &worldinput_control_set, player + 1, 0, 1.0f, false), world_(world), player_(player) {}

// Publishes what the mapper last wrote into this client, so the mapper has to run first for the
// record to be current.
void WorldInput::Update() {
    for (unsigned a = 0; a < Input::NUM_AXES; ++a) input_.axes[a] = GetControlValue(a);
    for (unsigned k = 0; k < Input::NUM_BUTTONS; ++k) {
        ButtonState& b = input_.buttons[k];
        // Bits 1 and 2 are both set while the button is held; the last loop takes bit 2 away again
        // after the first update.
        if (IsControlDown(4 + k))
            b.flags |= 3;
        else
            b.flags &= static_cast<unsigned char>(~3u);
    }
    for (unsigned k = 0; k < Input::NUM_BUTTONS; ++k) {
        ButtonState& b = input_.buttons[k];
        // The old value has to be saved before the next line overwrites it.
        b.SetPrevValue(b.value);
        b.value = GetControlValue(4 + k);
    }
    // A button held for two updates and then let go has flags 3, 1, 0: on the second update
    // prevFlags already has bit 1, so bit 2 is dropped.
    for (ButtonState& b : input_.buttons) {
        // "went down" only at the update the button went down
        if (b.prevFlags & 1) b.flags &= static_cast<unsigned char>(~2u);
        b.prevFlags = b.flags;
    }
    world_->SetInput(player_, input_);
}

// The cast is unchecked, so handle must really be an InSys::Manager.
void InitWorldInput(World* world, Vorn::IInputManager* handle) {
    auto* manager = static_cast<InSys::Manager*>(handle);
    // One registration under the any-player key serves purposes 1 to 8. The map is static, so the
    // stored pointer stays valid.
    manager->GetConfigManager()->AddMap(&worldinput_control_map, InSys::MAPKEY_ANY_PLAYER);
    for (int i = 0; i < WORLDINPUT_MAX_PLAYERS; ++i) world->SetInputClient(i, new WorldInput(manager, world, i));
}
