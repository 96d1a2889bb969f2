// The host's own devices as the console's pads, when no pad script is given:
// SDL2 game controllers (the first four on controller port 0's multitap
// slots 0-3, a virtual multitap connected there once a second controller is
// present; a fifth on port 1 straight; the sixth and later ignored), and the
// keyboard and mouse merged into the first pad while a window is open.
// With neither, one idle pad sits in port 0. The pad library's poll (one per
// vertical blank) reads them; the game's motor levels drive the controllers'
// rumble.
#pragma once

#include <cstdint>

#include "platform/host/InputConfig.h"

namespace platform::controllers {

constexpr int kMaxControllers = 5;

// A stick axis (-32768..32767) as the pad's byte (0 left/up, 128 centre,
// 255 right/down); within the dead zone (percent of full travel) 128.
std::uint8_t StickByte(int value, int deadZonePercent);
// A trigger (0..32767) as a pressure byte, 0 within the dead zone.
std::uint8_t TriggerByte(int value, int deadZonePercent);

// The devices drive the pads from now on (called when the pad stand-in
// starts without a script). Starts SDL's controller support once.
void Start();
// The devices stop driving the pads: controllers closed after their rumble
// is stopped, keyboard state cleared, SDL's controller support shut (tests).
void Stop();
// Test programs keep real controllers out (false) unless a test attaches
// SDL's virtual ones; programs use them (true, the default).
void UseDevices(bool on);
// Drains SDL's events: closing the window ends the program with exit code 0;
// keys, mouse buttons, mouse motion and window focus are taken in. Run by
// every poll and by the window at each blank.
void PumpEvents();
// Tests: the keyboard mapping in use from now on (loaded from
// BRONDELS_INPUT on the first poll with a window otherwise).
void SetKeyMap(const input::KeyMap& map);
// Whether mouse look is on (the window has focus and Escape did not free
// the mouse).
bool MouseLookOn();
// The pad port code a controller (SDL joystick instance id) drives, -1 none.
int PortCodeOf(int instanceId);

} // namespace platform::controllers
