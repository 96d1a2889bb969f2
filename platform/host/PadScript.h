// The host pad device behind the pad and multitap stand-ins: two controller
// ports, each with an optional multitap of four slots, and the controllers in
// them. What the controllers do comes from a pad script (BRONDELS_PADS); the
// script advances one step per vertical blank (the pad library's poll).
// Without a script one idle DualShock 2 sits in port 0.
//
// Script format (see the README): statements separated by new lines or ';',
// '#' starts a comment. Pads are named by their port code p = port * 4 +
// multitap slot (0-7).
//   plug p digital|dualshock|dualshock2 [motors=N] [refusealign=N]
//   unplug p
//   tap port on|off                 multitap on controller port 0 or 1
//   press p BUTTON...               buttons held from this step on
//   release p BUTTON...|all
//   key KEY...                      pad 0 presses what these keys press in the
//                                   keyboard's default mapping (Return, Space, ...)
//   stick p lx ly rx ry             raw bytes: 0 left/up, 128 centre, 255 right/down
//   pressure p BUTTON value         pressure byte of a held button (default 255)
//   modeswitch p                    the analog button: toggles digital/analog unless locked
//   card LABEL in|out|unformatted|full|wrongtype
//                                   the memory card in slot LABEL (1A ... 2D)
//   next [N]                        end of the step; it lasts N polls (default 1)
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::pads {

// One motor command the game sent (scePadSetActDirect).
struct ActuatorCommand {
    int port = 0;
    int slot = 0;
    std::uint64_t vblank = 0; // platform::VBlankCount() when sent
    std::array<std::uint8_t, 6> data{};
};

// Replaces the script with the given text (tests). Problems are reported on
// standard error and in *errors when given; a bad statement is skipped.
// Returns true when the whole text was understood.
bool LoadScriptText(const std::string& text, std::string* errors = nullptr);

// Loads the script named by BRONDELS_PADS, or the idle pad without one
// (also when the file cannot be read). Called by scePadInit. A program
// started by a hand-off (BRONDELS_SESSION_FRAMES) carries on from the step
// the sitting reached, one poll a frame, so one script drives both programs.
void LoadFromSettings();

// Moves the loaded script on by the given number of polls at once: the
// steps passed are applied in order and the step reached keeps what is
// left of its polls.
void SkipPolls(long long polls);

// One poll of the pad library: commands in progress complete, freshly
// plugged pads are found, the script moves on. Runs at every vertical blank.
void Poll();

// Every motor command sent since the script was loaded, oldest first.
const std::vector<ActuatorCommand>& ActuatorLog();

// The level each motor of the pad at port code p would run at now: motor m
// gets the byte that the pad's alignment table binds to it (0 when unbound).
std::array<std::uint8_t, 6> MotorLevels(int portCode);

// ---- live devices --------------------------------------------------------------
// Without a script the host's devices (Controllers.h) drive the pads: at each
// poll, once commands in progress have moved on, the driver says what each
// pad holds. Loading a script (LoadScriptText) removes the driver.
struct LivePad {
    bool present = false;
    std::uint16_t held = 0;                                 // button bits of the report word
    std::array<std::uint8_t, 4> sticks{128, 128, 128, 128}; // lx ly rx ry
    std::array<std::uint8_t, 16> pressures{};               // by button bit, for held buttons
};
using LiveDriver = void (*)();
void SetLiveDriver(LiveDriver driver);
// A pad that was absent is plugged as a new DualShock 2 (found at the next
// poll); one present and now absent is pulled.
void SetLivePad(int portCode, const LivePad& pad);
void SetLiveTap(int port, bool on);

// ---- the controller side, for the pad and multitap stand-ins ----------------
namespace device {
void PortOpen(int port, int slot, bool open);
void TapPortOpen(int port, bool open);
bool TapConnected(int port);
// A multitap is plugged into the controller port, opened or not.
bool TapPresent(int port);
int State(int port, int slot);
// Fills 32 bytes with the controller's report; false when none can be read.
bool Read(int port, int slot, std::uint8_t* out);
int InfoMode(int port, int slot, int term, int offs);
int SetMainMode(int port, int slot, int offs, int lock);
int InfoAct(int port, int slot, int actno, int term);
int SetActAlign(int port, int slot, const std::uint8_t* data);
int InfoPressMode(int port, int slot);
int EnterPressMode(int port, int slot);
int SetActDirect(int port, int slot, const std::uint8_t* data);
} // namespace device

} // namespace platform::pads
