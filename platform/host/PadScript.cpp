// The host pad device: controllers and multitaps driven by a pad script.
#include "platform/host/PadScript.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "platform/host/Controllers.h"
#include "platform/host/Frame.h"
#include "platform/host/InputConfig.h"
#include "platform/host/Settings.h"
#include "platform/iop/mcserv.h"

namespace platform::pads {
namespace {

// Turns script text into a list of steps and plays them against a model of two ports with four pad
// slots each, which the device functions at the end query and command. Loading parses the text,
// resets the pads and applies step 0; after that each Poll counts down the current step and
// applies the next one when the count runs out. Everything lives in the one DeviceState returned
// by S(), shared by the script, the live driver and the device calls. Poll also ends the short
// "finding" and "busy" phases, so a plugged pad or a mode command settles only when polling goes
// on. A pad in slot 0 answers once its port is open; slots 1 to 3 also need the multitap present
// and opened.
constexpr int kPorts = 2;
constexpr int kSlots = 4;
// Size of both the actuator alignment and the actuator data block; device callers must pass at
// least this many bytes.
constexpr int kLevelBytes = 6;

enum class PadKind { Digital, DualShock, DualShock2 };

// Button bits of the controller's report word (a set bit is a held button).
struct ButtonName {
    const char* name;
    int bit;
    // Directly indexes the report buffer filled by Read, so 0 can mean "none": byte 0 of that
    // report carries no pressure.
    int pressureByte; // report byte of its pressure, 0 when it has none
};
// The bit numbers also index Pad::pressures, so they must stay within 0 to 15.
constexpr ButtonName kButtons[] = {
    {"select", 0, 0},     {"l3", 1, 0},       {"r3", 2, 0},      {"start", 3, 0},    {"up", 4, 10},  {"right", 5, 8},
    {"down", 6, 11},      {"left", 7, 9},     {"l2", 8, 18},     {"r2", 9, 19},      {"l1", 10, 16}, {"r1", 11, 17},
    {"triangle", 12, 12}, {"circle", 13, 13}, {"cross", 14, 14}, {"square", 15, 15},
};

void Restart();

// The match is exact and case-sensitive, so "Cross" is not found; callers turn the null result
// into a script error.
const ButtonName* FindButton(const std::string& name) {
    for (const ButtonName& b : kButtons)
        if (name == b.name) return &b;
    return nullptr;
}

// Pressure is set only while analog is set: each place that turns analog off clears pressure too,
// and Read relies on that when it picks the report length.
struct Pad {
    bool present = false;
    PadKind kind = PadKind::DualShock2;
    int motors = 2;
    // Alignment commands still to be turned down; SetActAlign counts it down by one per refusal.
    int refuseAlign = 0;
    bool finding = false; // plugged since the last poll
    int busy = 0;         // polls left of a mode command in progress
    bool analog = false;
    // Set by SetMainMode with lock 3; while it is set the script's modeswitch has no effect.
    bool locked = false;
    bool pressure = false;
    std::uint16_t held = 0;
    std::array<std::uint8_t, 4> sticks{128, 128, 128, 128}; // lx ly rx ry
    std::array<std::uint8_t, 16> pressures{};               // by button bit
    // Entry j names the motor that data byte j drives; a value of 6 or more leaves that byte
    // unassigned.
    std::array<std::uint8_t, kLevelBytes> align{};
    // The last direct actuator bytes in the order they were sent, not by motor; MotorLevels
    // reorders them through align.
    std::array<std::uint8_t, kLevelBytes> levels{};
};

enum class Op { Plug, Unplug, Tap, Press, Release, Stick, Pressure, ModeSwitch, Card };

// One flat record for all verbs; which fields count depends on op, and the defaults describe a
// DualShock2 with two motors, which SetLivePad uses as they are.
struct Statement {
    Op op;
    // A port code is port * 4 + slot, so 5 is port 1, slot 1. For Card it is the card's code
    // instead.
    int target = 0; // port code, or controller port for Tap
    PadKind kind = PadKind::DualShock2;
    int motors = 2;
    int refuseAlign = 0;
    bool on = false;
    std::uint16_t mask = 0;
    // Stick holds lx ly rx ry; Pressure holds the button bit and then the byte; Card holds the
    // forced state in the first entry.
    std::array<int, 4> values{};
};

// The statements are applied together when the step begins, and the step then lasts for the given
// number of polls.
struct Step {
    std::vector<Statement> statements;
    long long polls = std::numeric_limits<long long>::max(); // the last step lasts for ever
};

// The open flags record what the device's caller has opened, so Restart leaves them alone while it
// resets the pads and taps.
struct DeviceState {
    bool loaded = false;
    std::vector<Step> script;
    std::size_t step = 0;
    long long pollsLeft = 0;
    Pad pads[kPorts][kSlots];
    bool tap[kPorts] = {};
    bool tapOpen[kPorts] = {};
    bool portOpen[kPorts][kSlots] = {};
    std::vector<ActuatorCommand> log;
    LiveDriver live = nullptr;
};

DeviceState& S() {
    static DeviceState s;
    return s;
}

// Accepts a whole decimal word within lo to hi and leaves *out untouched on failure, so defaults
// survive. Text that overflows is clamped by strtol to the limits of long, which lie outside the
// ranges used here, so the range check rejects it too.
bool ParseInt(const std::string& text, int lo, int hi, int* out) {
    if (text.empty()) return false;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || v < lo || v > hi) return false;
    *out = static_cast<int>(v);
    return true;
}

// Parses one statement's words into the script; returns an error text or "".
std::string ParseStatement(const std::vector<std::string>& w, std::vector<Step>& script) {
    // Parse passes at least one word, so w[0] exists. A statement is pushed only after all its
    // words have been checked, so one bad word drops the whole statement and leaves the script as
    // it was.
    const std::string& verb = w[0];
    Statement st{};
    if (verb == "next") {
        int n = 1;
        if (w.size() > 2 || (w.size() == 2 && !ParseInt(w[1], 1, 1000000000, &n)))
            return "'next' takes one count of polls (1 or more)";
        // The count belongs to the step being closed, not to the one being opened: in "press 0
        // cross; next 3; release 0 cross" the press step lasts three polls and the release opens
        // the next step.
        script.back().polls = n;
        script.emplace_back();
        return "";
    }
    if (verb == "card") {
        // card LABEL in|out|unformatted|full|wrongtype: the memory card in
        // slot LABEL ("1A" ... "2D") from this step on.
        static const char* const kStates[] = {"in", "out", "unformatted", "full", "wrongtype"};
        st.op = Op::Card;
        // A wrong word count gives -1 as well, so the check below covers both mistakes and w[2] is
        // known to exist after it.
        st.target = w.size() == 3 ? iop::mc::CardCode(w[1]) : -1;
        if (st.target < 0) return "'card' takes a card 1A to 2D and in, out, unformatted, full or wrongtype";
        const auto state = std::find_if(std::begin(kStates), std::end(kStates), [&](const char* k) { return w[2] == k; });
        if (state == std::end(kStates)) return "unknown card state '" + w[2] + "'";
        // Apply casts this number to CardForce, so the order of kStates must match that enum: "in"
        // becomes 1 and "full" becomes 4.
        st.values[0] = static_cast<int>(state - std::begin(kStates)) + 1;
        script.back().statements.push_back(st);
        return "";
    }
    if (verb == "key") {
        // key KEY...: pad 0 holds the buttons these keys press in the
        // keyboard's default mapping, as a keyboard player's pad 0 does
        // (released with "release 0 ..."). The default mapping, not the
        // user's file, so a script means the same on every machine.
        static const input::KeyMap keyboard = [] {
            // Messages from parsing the built-in mapping are collected only because ParseMap wants
            // a place for them; they are dropped.
            std::string messages;
            return input::ParseMap(input::DefaultMapText(), messages);
        }();
        st.op = Op::Press;
        st.target = 0;
        if (w.size() < 2) return "'key' needs keys";
        for (std::size_t i = 1; i < w.size(); ++i) {
            const int code = input::KeyFromName(w[i]);
            const auto bound = code < 0 ? keyboard.buttons.end() : keyboard.buttons.find(code);
            if (bound == keyboard.buttons.end() || bound->second == 0)
                return "key '" + w[i] + "' presses no pad button in the keyboard's default mapping";
            // Several keys add up to one mask, so "key" with two keys presses both buttons in the
            // same step.
            st.mask = static_cast<std::uint16_t>(st.mask | bound->second);
        }
        script.back().statements.push_back(st);
        return "";
    }
    // Checking the verb before the port makes a misspelt verb report itself rather than a missing
    // port. The last branch below takes whatever is left as "pressure", so a verb added here needs
    // its own branch too.
    static const char* const kVerbs[] = {"tap",   "plug",    "unplug", "modeswitch",
                                         "press", "release", "stick",  "pressure"};
    if (std::find(std::begin(kVerbs), std::end(kVerbs), verb) == std::end(kVerbs))
        return "unknown statement '" + verb + "'";
    if (w.size() < 2) return "'" + verb + "' needs a port";
    if (verb == "tap") {
        st.op = Op::Tap;
        if (!ParseInt(w[1], 0, kPorts - 1, &st.target)) return "multitap port must be 0 or 1";
        if (w.size() != 3 || (w[2] != "on" && w[2] != "off")) return "'tap' takes 'on' or 'off'";
        st.on = w[2] == "on";
        script.back().statements.push_back(st);
        return "";
    }
    // From here on the verbs share one form, with a pad port code as the second word.
    if (!ParseInt(w[1], 0, kPorts * kSlots - 1, &st.target)) return "pad port code must be 0 to 7";
    if (verb == "plug") {
        st.op = Op::Plug;
        if (w.size() < 3) return "'plug' needs a pad kind";
        if (w[2] == "digital")
            st.kind = PadKind::Digital;
        else if (w[2] == "dualshock")
            st.kind = PadKind::DualShock;
        else if (w[2] == "dualshock2")
            st.kind = PadKind::DualShock2;
        else
            return "unknown pad kind '" + w[2] + "'";
        for (std::size_t i = 3; i < w.size(); ++i) {
            if (w[i].rfind("motors=", 0) == 0) {
                if (!ParseInt(w[i].substr(7), 0, 255, &st.motors)) return "motors= takes 0 to 255";
            } else if (w[i].rfind("refusealign=", 0) == 0) {
                if (!ParseInt(w[i].substr(12), 0, 1000000, &st.refuseAlign)) return "refusealign= takes a count";
            } else {
                return "unknown plug option '" + w[i] + "'";
            }
        }
    } else if (verb == "unplug" || verb == "modeswitch") {
        st.op = verb == "unplug" ? Op::Unplug : Op::ModeSwitch;
        if (w.size() != 2) return "'" + verb + "' takes only a port";
    } else if (verb == "press" || verb == "release") {
        st.op = verb == "press" ? Op::Press : Op::Release;
        if (w.size() < 3) return "'" + verb + "' needs buttons";
        for (std::size_t i = 2; i < w.size(); ++i) {
            // Only release knows "all"; "press 0 all" ends as an unknown button.
            if (verb == "release" && w[i] == "all") {
                st.mask = 0xFFFF;
                continue;
            }
            const ButtonName* b = FindButton(w[i]);
            if (!b) return "unknown button '" + w[i] + "'";
            // Names accumulate: "press 0 cross r1" sets bits 14 and 11, giving 0x4800.
            st.mask = static_cast<std::uint16_t>(st.mask | (1u << b->bit));
        }
    } else if (verb == "stick") {
        st.op = Op::Stick;
        if (w.size() != 6) return "'stick' takes four bytes: lx ly rx ry";
        for (int i = 0; i < 4; ++i)
            if (!ParseInt(w[static_cast<std::size_t>(i) + 2], 0, 255, &st.values[static_cast<std::size_t>(i)]))
                return "stick values are bytes 0 to 255";
    } else { // pressure
        st.op = Op::Pressure;
        if (w.size() != 4) return "'pressure' takes a button and a byte";
        const ButtonName* b = FindButton(w[2]);
        // Select, start, l3 and r3 have a zero pressure byte and are turned down together with
        // unknown names.
        if (!b || b->pressureByte == 0) return "'" + w[2] + "' has no pressure";
        st.values[0] = b->bit;
        if (!ParseInt(w[3], 0, 255, &st.values[1])) return "pressure is a byte 0 to 255";
    }
    script.back().statements.push_back(st);
    return "";
}

// Splits the text into lines, cuts each at '#', then splits at ';' and hands over the words of
// each piece. A bad statement is reported and skipped while the rest still counts, so the returned
// script is usable even when *ok is false. A skipped "next" opens no step, so what follows it
// joins the current one.
std::vector<Step> Parse(const std::string& text, std::string* errors, bool* ok) {
    // Starting with one empty step gives statements before the first "next" a place to go and
    // makes script.back() valid even for empty text.
    std::vector<Step> script(1);
    *ok = true;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        line = line.substr(0, line.find('#'));
        std::istringstream parts(line);
        std::string part;
        while (std::getline(parts, part, ';')) {
            std::istringstream words(part);
            std::vector<std::string> w;
            for (std::string word; words >> word;) w.push_back(word);
            if (w.empty()) continue;
            std::string error = ParseStatement(w, script);
            if (error.empty()) continue;
            *ok = false;
            std::string message = "BRONDELS_PADS: line " + std::to_string(number) + ": " + error + " (skipped)\n";
            std::fputs(message.c_str(), stderr);
            if (errors) *errors += message;
        }
    }
    // A closing "next" leaves an empty step behind, which is removed. The step before it then
    // becomes the last and loses its count: "press 0 cross; next 5" holds cross for ever.
    if (script.size() > 1 && script.back().statements.empty()) script.pop_back();
    script.back().polls = std::numeric_limits<long long>::max();
    return script;
}

// Does no range check; the callers make sure that the code is 0 to 7.
Pad& PadAt(int code) {
    return S().pads[code / kSlots][code % kSlots];
}

void Apply(const Statement& st) {
    DeviceState& s = S();
    // Tap and Card targets are not pad port codes, so both are handled before PadAt is called with
    // the target.
    if (st.op == Op::Tap) {
        s.tap[st.target] = st.on;
        return;
    }
    if (st.op == Op::Card) {
        iop::mc::ForceCard(st.target, static_cast<iop::mc::CardForce>(st.values[0]));
        return;
    }
    Pad& pad = PadAt(st.target);
    switch (st.op) {
    case Op::Plug:
        // Plugging starts from a fresh pad, so buttons pressed earlier, the mode and the lock are
        // lost; in a script, "press" must come after "plug" to have an effect.
        pad = Pad{};
        pad.present = true;
        pad.finding = true;
        pad.kind = st.kind;
        // A digital pad gets no motors even when the script gave motors=.
        pad.motors = st.kind == PadKind::Digital ? 0 : st.motors;
        pad.refuseAlign = st.refuseAlign;
        // Without a "pressure" statement a held button therefore reads as pressed fully.
        pad.pressures.fill(255);
        // 0xFF is outside the six motor numbers, so no data byte drives a motor until SetActAlign
        // has been accepted.
        pad.align.fill(0xFF);
        break;
    case Op::Unplug:
        pad.present = false;
        break;
    case Op::Press:
        pad.held = static_cast<std::uint16_t>(pad.held | st.mask);
        break;
    case Op::Release:
        pad.held = static_cast<std::uint16_t>(pad.held & ~st.mask);
        break;
    case Op::Stick:
        for (std::size_t i = 0; i < 4; ++i) pad.sticks[i] = static_cast<std::uint8_t>(st.values[i]);
        break;
    case Op::Pressure:
        pad.pressures[static_cast<std::size_t>(st.values[0])] = static_cast<std::uint8_t>(st.values[1]);
        break;
    case Op::ModeSwitch:
        // The switch does nothing on a digital pad or after the program locked the mode. When it
        // works, pressure mode ends in either direction and has to be entered again.
        if (pad.kind != PadKind::Digital && !pad.locked) {
            pad.analog = !pad.analog;
            pad.pressure = false;
        }
        break;
    case Op::Tap:
    case Op::Card:
        break;
    }
}

// The index must lie within the script. Statements run in script order, so a later one overrides
// an earlier one for the same pad.
void ApplyStep(std::size_t index) {
    DeviceState& s = S();
    s.step = index;
    s.pollsLeft = s.script[index].polls;
    for (const Statement& st : s.script[index].statements) Apply(st);
}

// Loads on first use. The device calls that go through Reachable need no such check, since only
// PortOpen marks a port open and it loads first.
void EnsureLoaded() {
    if (!S().loaded) LoadFromSettings();
}

// The pad that answers at (port, slot), or null when none can be reached.
Pad* Reachable(int port, int slot) {
    DeviceState& s = S();
    if (port < 0 || port >= kPorts || slot < 0 || slot >= kSlots || !s.portOpen[port][slot]) return nullptr;
    if (slot > 0 && !(s.tap[port] && s.tapOpen[port])) return nullptr;
    Pad& pad = s.pads[port][slot];
    return pad.present ? &pad : nullptr;
}

// A pad ready for commands: reachable, found, not busy.
Pad* Ready(int port, int slot) {
    Pad* pad = Reachable(port, slot);
    return (pad && !pad->finding && pad->busy == 0) ? pad : nullptr;
}

int ModeCount(const Pad& pad) {
    return pad.kind == PadKind::Digital ? 1 : 2;
}
// Index 0 is the digital mode 4 and index 1 the analog mode 7; the result 0 means that the pad has
// no such mode, as for index 1 on a digital pad.
int ModeId(const Pad& pad, int index) {
    if (index < 0 || index >= ModeCount(pad)) return 0;
    return index == 0 ? 4 : 7;
}

// Puts the device back to the state of step 0 of the loaded script.
void Restart() {
    DeviceState& s = S();
    for (auto& port : s.pads)
        for (Pad& pad : port) pad = Pad{};
    for (bool& t : s.tap) t = false;
    // Forced card states are lifted before step 0 is applied, so that step's own "card" statements
    // stay in force.
    for (int code = 0; code < kPorts * kSlots; ++code) iop::mc::ForceCard(code, iop::mc::CardForce::None);
    s.log.clear();
    // ApplyStep(0) reads script[0], so there has to be at least one step.
    if (s.script.empty()) s.script.emplace_back();
    ApplyStep(0);
}

} // namespace

// Replaces the running script at once. The live driver is removed, so a loaded script is not
// overwritten by live input, and loaded is set so that a later first use does not load the
// settings over it.
bool LoadScriptText(const std::string& text, std::string* errors) {
    bool ok = false;
    S().live = nullptr;
    S().script = Parse(text, errors, &ok);
    S().loaded = true;
    Restart();
    return ok;
}

// Uses the script file from the settings, or one DualShock2 in port 0 when there is none. An
// unreadable file gives the same idle pad but does not start the controllers, since a path was
// given.
void LoadFromSettings() {
    const std::string& path = GetSettings().padScript;
    std::string text = "plug 0 dualshock2\n";
    if (!path.empty()) {
        std::error_code ec;
        std::ifstream in(path);
        // A folder opens as a stream but reads nothing: the same message.
        if (in && !std::filesystem::is_directory(path, ec)) {
            std::ostringstream all;
            all << in.rdbuf();
            text = all.str();
        } else {
            std::fprintf(stderr, "BRONDELS_PADS: cannot read '%s'; one idle pad in port 0 instead\n", path.c_str());
        }
    }
    // This clears the live driver, so controllers::Start has to come after it for a driver
    // registered there to last.
    LoadScriptText(text, nullptr);
    // Without a script the controllers, keyboard and mouse drive the pads.
    if (path.empty())
        controllers::Start();
    else if (GetSettings().sessionFrames > 0)
        SkipPolls(GetSettings().sessionFrames);
}

// Moves the script on as if that many polls had passed, applying each step on the way so that held
// buttons and plugged pads add up. With steps of 10 and 5 polls before a last one, skipping 12
// uses up the first and leaves 3 in the second. It does not end finding or busy; that takes a real
// Poll.
void SkipPolls(long long polls) {
    DeviceState& s = S();
    while (polls > 0 && s.step + 1 < s.script.size() && polls >= s.pollsLeft) {
        polls -= s.pollsLeft;
        ApplyStep(s.step + 1);
    }
    if (polls <= 0) return;
    if (s.step + 1 < s.script.size())
        s.pollsLeft -= polls;
    else
        s.pollsLeft = std::numeric_limits<long long>::max();
}

void Poll() {
    EnsureLoaded();
    DeviceState& s = S();
    // These phases end before the live driver and the next step run, so a pad plugged during this
    // poll still reports "finding" until the next one.
    for (auto& port : s.pads) {
        for (Pad& pad : port) {
            pad.finding = false;
            if (pad.busy > 0) --pad.busy;
        }
    }
    if (s.live) s.live();
    // A step of 3 polls counts 3, 2, 1, 0, so the third poll after it began applies the next step.
    if (--s.pollsLeft > 0) return;
    if (s.step + 1 < s.script.size())
        ApplyStep(s.step + 1);
    else
        s.pollsLeft = std::numeric_limits<long long>::max();
}

// The reference is to the live log: SetActDirect appends to it and Restart empties it, so a caller
// that needs a lasting record has to copy it.
const std::vector<ActuatorCommand>& ActuatorLog() {
    return S().log;
}

// Gives the levels by motor number. With alignment 0, 1, FF, FF, FF, FF and data 1, 200, 0, 0, 0,
// 0, motor 0 gets 1 and motor 1 gets 200. A port code out of range gives zeros.
std::array<std::uint8_t, 6> MotorLevels(int portCode) {
    std::array<std::uint8_t, 6> out{};
    if (portCode < 0 || portCode >= kPorts * kSlots) return out;
    const Pad& pad = PadAt(portCode);
    for (std::size_t j = 0; j < kLevelBytes; ++j)
        if (pad.align[j] < kLevelBytes) out[pad.align[j]] = pad.levels[j];
    return out;
}

void SetLiveDriver(LiveDriver driver) {
    S().live = driver;
}

void SetLivePad(int portCode, const LivePad& live) {
    if (portCode < 0 || portCode >= kPorts * kSlots) return;
    Pad& pad = PadAt(portCode);
    // Only the change from absent to present plugs the pad; plugging on each call would reset the
    // mode, lock and alignment that the program has set.
    if (live.present && !pad.present) {
        Statement plug{};
        plug.op = Op::Plug;
        plug.target = portCode;
        Apply(plug);
    } else if (!live.present) {
        pad.present = false;
    }
    // Written after the plug, which resets these fields.
    pad.held = live.held;
    pad.sticks = live.sticks;
    pad.pressures = live.pressures;
}

void SetLiveTap(int port, bool on) {
    if (port >= 0 && port < kPorts) S().tap[port] = on;
}

namespace device {

void PortOpen(int port, int slot, bool open) {
    EnsureLoaded();
    if (port >= 0 && port < kPorts && slot >= 0 && slot < kSlots) S().portOpen[port][slot] = open;
}

void TapPortOpen(int port, bool open) {
    if (port >= 0 && port < kPorts) S().tapOpen[port] = open;
}

bool TapPresent(int port) {
    EnsureLoaded();
    return port >= 0 && port < kPorts && S().tap[port];
}

bool TapConnected(int port) {
    return port >= 0 && port < kPorts && S().tap[port] && S().tapOpen[port];
}

// Returns 0 for no reachable pad, 1 while it is being found, 5 while a command is in progress and
// 6 when it is ready. Ready accepts a pad in exactly the last case.
int State(int port, int slot) {
    const Pad* pad = Reachable(port, slot);
    if (!pad) return 0;
    if (pad->finding) return 1;
    return pad->busy > 0 ? 5 : 6;
}

// Fills a 32-byte report, which out must have room for. When the pad is not ready it returns false
// and leaves out untouched.
bool Read(int port, int slot, std::uint8_t* out) {
    const Pad* pad = Ready(port, slot);
    if (!pad) return false;
    for (int i = 0; i < 32; ++i) out[i] = 0;
    int words = 1;
    int type = 4;
    if (pad->analog) {
        type = 7;
        words = pad->pressure ? 9 : 3;
    }
    // The high half is the mode and the low half the number of 16-bit data words after the first
    // two bytes: 0x41 for digital, 0x73 with sticks, 0x79 with pressures, which ends at byte 19.
    out[1] = static_cast<std::uint8_t>((type << 4) | words);
    // In the report a clear bit means held, the reverse of pad->held: with only cross held
    // (0x4000) the bytes are FF and BF.
    std::uint16_t released = static_cast<std::uint16_t>(~pad->held);
    out[2] = static_cast<std::uint8_t>(released & 0xFF);
    out[3] = static_cast<std::uint8_t>(released >> 8);
    if (pad->analog) {
        // The report puts the right stick first, while sticks stores the left one first.
        out[4] = pad->sticks[2];
        out[5] = pad->sticks[3];
        out[6] = pad->sticks[0];
        out[7] = pad->sticks[1];
    }
    if (pad->pressure) {
        // Buttons that are not held keep pressure 0, whatever value the script set for them.
        for (const ButtonName& b : kButtons)
            if (b.pressureByte && (pad->held & (1u << b.bit)))
                out[b.pressureByte] = pad->pressures[static_cast<std::size_t>(b.bit)];
    }
    return true;
}

// Answers only term 4; offs -1 asks for the number of modes, another offs for the mode at that
// index.
int InfoMode(int port, int slot, int term, int offs) {
    const Pad* pad = Ready(port, slot);
    if (!pad || term != 4) return 0;
    return offs == -1 ? ModeCount(*pad) : ModeId(*pad, offs);
}

// offs is a mode index, not a mode number. Only lock 3 locks the mode; another value unlocks it.
int SetMainMode(int port, int slot, int offs, int lock) {
    Pad* pad = Ready(port, slot);
    if (!pad || ModeId(*pad, offs) == 0) return 0;
    pad->analog = ModeId(*pad, offs) == 7;
    pad->locked = lock == 3;
    if (!pad->analog) pad->pressure = false;
    // Until the next Poll the pad reports state 5, and Read and further mode commands fail.
    pad->busy = 1;
    return 1;
}

int InfoAct(int port, int slot, int actno, int term) {
    const Pad* pad = Ready(port, slot);
    if (!pad) return 0;
    // Must come before the range check, which would turn down -1.
    if (actno == -1) return pad->motors;
    if (actno < 0 || actno >= pad->motors) return 0;
    // Motor 1 is the large one with 256 levels, the others small on/off motors.
    if (term == 2) return actno == 1 ? 2 : 1;
    if (term == 3) return actno == 1 ? 1 : 0;
    return 0;
}

int SetActAlign(int port, int slot, const std::uint8_t* data) {
    Pad* pad = Ready(port, slot);
    if (!pad || pad->motors == 0) return 0;
    // With refusealign=2 the first two calls fail and the third is accepted. Calls on a pad that
    // is not ready or has no motors do not use up the count.
    if (pad->refuseAlign > 0) {
        --pad->refuseAlign;
        return 0;
    }
    for (std::size_t j = 0; j < kLevelBytes; ++j) pad->align[j] = data[j];
    pad->busy = 1;
    return 1;
}

int InfoPressMode(int port, int slot) {
    const Pad* pad = Ready(port, slot);
    return (pad && pad->kind == PadKind::DualShock2 && pad->analog) ? 1 : 0;
}

// Needs a DualShock2 already in analog mode, so SetMainMode has to come first and a Poll must pass
// to end its busy phase.
int EnterPressMode(int port, int slot) {
    Pad* pad = Ready(port, slot);
    if (!pad || pad->kind != PadKind::DualShock2 || !pad->analog) return 0;
    pad->pressure = true;
    pad->busy = 1;
    return 1;
}

int SetActDirect(int port, int slot, const std::uint8_t* data) {
    // Asks only for a reachable pad, so motor data is taken even while the pad is being found or
    // busy, and it does not make the pad busy.
    Pad* pad = Reachable(port, slot);
    if (!pad) return 0;
    ActuatorCommand c;
    c.port = port;
    c.slot = slot;
    c.vblank = VBlankCount();
    // The same bytes go to the log entry and to the pad, where MotorLevels reads them through the
    // alignment in force at that time.
    for (std::size_t j = 0; j < kLevelBytes; ++j) c.data[j] = pad->levels[j] = data[j];
    S().log.push_back(c);
    return 1;
}

} // namespace device
} // namespace platform::pads
