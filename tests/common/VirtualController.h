// One of SDL's virtual joysticks laid out as a game controller, standing for
// a real controller in the host-input tests: buttons and axes set by hand,
// and what its rumble callback received.
#pragma once

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

namespace testpads {

// What a virtual controller's rumble callback received.
struct Rumbles {
    int calls = 0;
    Uint16 low = 0, high = 0;
};

inline int SDLCALL OnRumble(void* user, Uint16 low, Uint16 high) {
    auto* r = static_cast<Rumbles*>(user);
    ++r->calls;
    r->low = low;
    r->high = high;
    return 0;
}

struct VirtualController {
    SDL_JoystickID id = -1;
    SDL_Joystick* joy = nullptr;
    Rumbles rumbles;

    void Attach() {
        SDL_VirtualJoystickDesc d{};
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        d.naxes = SDL_CONTROLLER_AXIS_MAX;
        d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        d.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
        d.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
        d.name = "virtual pad";
        d.userdata = &rumbles;
        d.Rumble = &OnRumble;
        int index = SDL_JoystickAttachVirtualEx(&d);
        ASSERT_GE(index, 0) << SDL_GetError();
        joy = SDL_JoystickOpen(index);
        ASSERT_NE(joy, nullptr);
        id = SDL_JoystickInstanceID(joy);
        Axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768); // triggers at rest
        Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
    }
    void Button(SDL_GameControllerButton b, bool down) { SDL_JoystickSetVirtualButton(joy, b, down ? 1 : 0); }
    void Axis(SDL_GameControllerAxis a, int v) { SDL_JoystickSetVirtualAxis(joy, a, static_cast<Sint16>(v)); }
    void Detach() {
        if (!joy) return;
        SDL_JoystickClose(joy);
        joy = nullptr;
        for (int d = 0; d < SDL_NumJoysticks(); ++d)
            if (SDL_JoystickGetDeviceInstanceID(d) == id) SDL_JoystickDetachVirtual(d);
    }
};

} // namespace testpads
