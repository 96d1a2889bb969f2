// The keyboard and mouse as the first pad: the mapping file ("input.cfg" in
// the user's configuration folder, or BRONDELS_INPUT) and what a set of held
// keys and the mouse's motion make of a pad.
//
// File format: one control a line, '#' starts a comment.
//   BUTTON KEY...                    keys pressing a pad button (the pad script's names)
//   lstick|rstick x|y KEY-NEG KEY-POS  a stick axis: the first key pushes left or up
//   mouse lstick|rstick|none PIXELS  the stick the mouse turns, and the motion in
//                                    one frame that deflects it fully
// Keys are SDL's key names with '_' for a space (Left_Shift), case ignored;
// the mouse's buttons are Mouse_Left, Mouse_Middle, Mouse_Right, Mouse_X1,
// Mouse_X2. Escape is kept for freeing the mouse.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/host/PadScript.h"

namespace platform::input {

// A key is an SDL scancode (where the key sits, whatever the layout), a
// mouse button kMouseBase + its SDL number.
constexpr int kMouseBase = 1000;

struct KeyMap {
    std::map<int, std::uint16_t> buttons;  // key -> the pad buttons (report bits) it presses
    std::map<int, std::vector<int>> sticks; // key -> stick pushes: axis * 2 + 1 positive, + 0 negative
    int mouseStick = 1;                     // 0 left, 1 right, -1 none
    double mousePixels = 20;                // motion in a frame for full deflection
};

// The defaults, as written to a missing file.
const std::string& DefaultMapText();
// A key's number from its name, -1 when unknown.
int KeyFromName(const std::string& name);
std::string KeyName(int key);
// Parses a mapping. A bad line is skipped and named in messages ("line N:
// ..."), as is a key that presses two controls (both are kept). Words from
// the file are quoted cut to 40 printable characters (QuotedValue); after
// kMaxMapMessages messages the rest are counted in one last line.
constexpr int kMaxMapMessages = 20;
std::string QuotedValue(const std::string& value);
KeyMap ParseMap(const std::string& text, std::string& messages);
// The mapping in the file: written with the defaults first when the file is
// missing (said once on standard error); an unreadable file gives the
// defaults. Messages go to standard error prefixed by the file name.
KeyMap LoadMap(const std::string& path);

// Mouse look: the deflection (-1 to 1) after a frame whose motion was
// `motion` pixels: motion over `pixels` while the mouse moves, halving each
// frame towards rest once it stops.
double MouseDeflection(double previous, double motion, double pixels);
// A deflection -1..1 as a stick byte (0 left/up, 128 centre, 255 right/down).
std::uint8_t DeflectionByte(double d);

// The pad made by the held keys and the mouse's deflection (x, y).
pads::LivePad KeyboardPad(const KeyMap& map, const std::set<int>& down, const std::array<double, 2>& mouse);

} // namespace platform::input
