// The host's controllers, keyboard and mouse as the console's pads (SDL2).
#include "platform/host/Controllers.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "platform/host/Console.h"
#include "platform/host/PadScript.h"
#include "platform/host/Settings.h"
#include "platform/host/Window.h"

namespace platform::controllers {
namespace {

// Button bits of the pad's report word.
enum : int {
    // The values are bit numbers, 0 for kSelect up to 15 for kSquare. The same number indexes a
    // button's entry in LivePad's pressures, so the order must not change.
    kSelect = 0, kL3, kR3, kStart, kUp, kRight, kDown, kLeft, kL2, kR2, kL1, kR1, kTriangle, kCircle, kCross, kSquare
};

// SDL's standard layout to the DualShock's buttons.
struct ButtonPair {
    SDL_GameControllerButton sdl;
    int bit;
};
// L2 and R2 are absent because SDL reports the triggers as axes; ControllerPad adds them.
constexpr ButtonPair kButtonPairs[] = {
    {SDL_CONTROLLER_BUTTON_A, kCross},          {SDL_CONTROLLER_BUTTON_B, kCircle},
    {SDL_CONTROLLER_BUTTON_X, kSquare},         {SDL_CONTROLLER_BUTTON_Y, kTriangle},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, kL1},  {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, kR1},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, kL3},     {SDL_CONTROLLER_BUTTON_RIGHTSTICK, kR3},
    {SDL_CONTROLLER_BUTTON_BACK, kSelect},      {SDL_CONTROLLER_BUTTON_START, kStart},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, kUp},       {SDL_CONTROLLER_BUTTON_DPAD_DOWN, kDown},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, kLeft},   {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, kRight},
};

// How long one rumble command runs: refreshed at every poll while the
// game's motors run, so the rumble stops soon after a command is lost.
constexpr Uint32 kRumbleMs = 250;

// A slot's index is its pad number. The slot owns the open controller and must close it before
// being reset; a null gc marks it free.
struct Slot {
    SDL_GameController* gc = nullptr;
    SDL_JoystickID id = -1;
    bool rumbling = false;
};

struct State {
    bool started = false;
    bool useDevices = true;
    bool sdlUp = false;       // SDL's controller support is initialised
    bool atExit = false;
    std::array<Slot, kMaxControllers> slots;
    bool tap = false;         // the virtual multitap on port 0
    // Instance ids that ScanControllers has given up on, so that each is reported and tried once
    // instead of at every poll. SDL gives a replugged device a new id, so it gets another chance.
    std::set<SDL_JoystickID> ignored;
    bool tooManySaid = false;
    // The keyboard and mouse.
    bool mapLoaded = false;
    input::KeyMap map;
    // Holds SDL scancodes and, offset by kMouseBase, mouse buttons in one set, so the key map can
    // treat both alike.
    std::set<int> down;
    // Keys and buttons pressed since the last poll: a tap that goes down and
    // up between two polls is still seen pressed by one poll.
    std::set<int> latched;
    double dx = 0, dy = 0;     // mouse motion since the last poll
    std::array<double, 2> mouse{};
    bool focus = false;
    bool released = false;     // Escape freed the mouse
};

State& S() {
    static State s;
    return s;
}

#define TRACE_INPUT(...)                                        \
    do {                                                        \
        if (TraceOn("input")) ConsolePrintf(0, __VA_ARGS__);    \
    } while (0)

// Takes the mouse only when the window is open, has focus and Escape has not freed it; otherwise
// it leaves the mouse mode as it is.
void Capture() {
    State& s = S();
    if (WindowOpen() && s.focus && !s.released) SDL_SetRelativeMouseMode(SDL_TRUE);
}

void StopRumble() {
    for (Slot& slot : S().slots)
        if (slot.gc && slot.rumbling) {
            SDL_GameControllerRumble(slot.gc, 0, 0, 0);
            slot.rumbling = false;
        }
}

// Rumble is stopped first, since a closed controller can no longer be told to stop.
void CloseAll() {
    StopRumble();
    for (Slot& slot : S().slots) {
        if (slot.gc) SDL_GameControllerClose(slot.gc);
        slot = Slot{};
    }
}

void StartSdl() {
    State& s = S();
    // Makes a repeated start harmless, and keeps SDL's controller support untouched when devices
    // are turned off.
    if (s.sdlUp || !s.useDevices) return;
    // Ctrl-C ends the program at once, as without devices.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        ConsoleError("controllers: SDL's controller support did not start (%s); no controllers\n", SDL_GetError());
        return;
    }
    s.sdlUp = true;
    // The community's mapping file lets unusual controllers be used without
    // rebuilding.
    const std::string db = GetSettings().configDir + "/gamecontrollerdb.txt";
    // The error-code form does not throw when the path cannot be examined; a missing file simply
    // leaves SDL's built-in mappings in use.
    std::error_code ec;
    if (std::filesystem::is_regular_file(db, ec)) {
        int added = SDL_GameControllerAddMappingsFromFile(db.c_str());
        if (added < 0)
            ConsoleError("%s: not read (%s)\n", db.c_str(), SDL_GetError());
        else
            TRACE_INPUT("input: %s: %d controller mappings\n", db.c_str(), added);
    }
    // Registered once per process, as the flag survives Stop. S() was first called before this
    // point, so its static state is destroyed only after the handler has run.
    if (!s.atExit) {
        s.atExit = true;
        std::atexit([] { StopRumble(); });
    }
}

// Controllers pulled since the last poll are closed (no call reaches a
// closed device, rumble included); new ones take the first free slot.
void ScanControllers() {
    State& s = S();
    if (!s.sdlUp) return;
    // Refreshes SDL's device state first, so that the attached checks and the device list below
    // are current.
    SDL_GameControllerUpdate();
    // Pulled controllers go before new ones are looked for, so a slot freed here can be filled in
    // the same scan. Resetting the slot also clears its rumbling flag.
    for (std::size_t i = 0; i < s.slots.size(); ++i) {
        Slot& slot = s.slots[i];
        if (!slot.gc || SDL_GameControllerGetAttached(slot.gc)) continue;
        SDL_GameControllerClose(slot.gc);
        slot = Slot{};
        TRACE_INPUT("input: the controller of pad %d pulled\n", static_cast<int>(i));
    }
    for (int d = 0; d < SDL_NumJoysticks(); ++d) {
        SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(d);
        // The device index d can shift as devices come and go, so identity rests on the instance
        // id. A device that already has a slot is recognised by PortCodeOf and skipped.
        if (id < 0 || s.ignored.count(id) || PortCodeOf(id) >= 0) continue;
        const char* name = SDL_JoystickNameForIndex(d);
        std::string label = name ? name : "?";
        if (!SDL_IsGameController(d)) {
            s.ignored.insert(id);
            ConsoleError("controllers: '%s' has no game-controller mapping; add one to %s/gamecontrollerdb.txt\n",
                         label.c_str(), GetSettings().configDir.c_str());
            continue;
        }
        auto free = std::find_if(s.slots.begin(), s.slots.end(), [](const Slot& x) { return x.gc == nullptr; });
        if (free == s.slots.end()) {
            s.ignored.insert(id);
            // The message appears once however many extra controllers arrive, while each one's id
            // still goes into the ignored set.
            if (!s.tooManySaid)
                ConsoleError("controllers: more than %d controllers: the sixth and later are ignored\n", kMaxControllers);
            s.tooManySaid = true;
            continue;
        }
        SDL_GameController* gc = SDL_GameControllerOpen(d);
        if (!gc) {
            s.ignored.insert(id);
            ConsoleError("controllers: '%s' cannot be opened (%s)\n", label.c_str(), SDL_GetError());
            continue;
        }
        free->gc = gc;
        free->id = id;
        TRACE_INPUT("input: controller '%s' is pad %d\n", label.c_str(), static_cast<int>(free - s.slots.begin()));
    }
}

pads::LivePad ControllerPad(SDL_GameController* gc) {
    const int dz = GetSettings().deadZone;
    pads::LivePad pad;
    pad.present = true;
    // Digital buttons have no pressure reading, so a held one counts as fully pressed; the
    // triggers overwrite their own entries below.
    pad.pressures.fill(255);
    for (const ButtonPair& b : kButtonPairs)
        if (SDL_GameControllerGetButton(gc, b.sdl)) pad.held = static_cast<std::uint16_t>(pad.held | (1u << b.bit));
    const SDL_GameControllerAxis sticks[4] = {SDL_CONTROLLER_AXIS_LEFTX, SDL_CONTROLLER_AXIS_LEFTY,
                                              SDL_CONTROLLER_AXIS_RIGHTX, SDL_CONTROLLER_AXIS_RIGHTY};
    for (std::size_t i = 0; i < 4; ++i) pad.sticks[i] = StickByte(SDL_GameControllerGetAxis(gc, sticks[i]), dz);
    // The analog triggers are L2 and R2 with their pressure.
    const std::pair<SDL_GameControllerAxis, int> triggers[2] = {{SDL_CONTROLLER_AXIS_TRIGGERLEFT, kL2},
                                                                {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, kR2}};
    for (const auto& [axis, bit] : triggers) {
        std::uint8_t p = TriggerByte(SDL_GameControllerGetAxis(gc, axis), dz);
        // Within the dead zone the trigger is not held at all, so a resting trigger with slight
        // drift presses nothing.
        if (p == 0) continue;
        pad.held = static_cast<std::uint16_t>(pad.held | (1u << bit));
        pad.pressures[static_cast<std::size_t>(bit)] = p;
    }
    return pad;
}

// Either device presses: buttons joined, each stick axis the larger push,
// each pressure the larger.
void Merge(pads::LivePad& into, const pads::LivePad& other) {
    into.present = true;
    into.held = static_cast<std::uint16_t>(into.held | other.held);
    // Push is the distance from the centre, 128. With 100 from one device (28 away) and 200 from
    // the other (72 away), 200 wins; on a tie the value already in place stays.
    for (std::size_t i = 0; i < 4; ++i)
        if (std::abs(other.sticks[i] - 128) > std::abs(into.sticks[i] - 128)) into.sticks[i] = other.sticks[i];
    for (std::size_t i = 0; i < 16; ++i) {
        const bool a = into.held & (1u << i), b = other.held & (1u << i);
        if (b && (!a || other.pressures[i] > into.pressures[i])) into.pressures[i] = other.pressures[i];
    }
}

pads::LivePad KeyboardMousePad() {
    State& s = S();
    // The mapping is read at the first poll with a window open, unless SetKeyMap has supplied one.
    // Focus is asked for directly here, without waiting for a focus event.
    if (!s.mapLoaded) {
        s.map = input::LoadMap(GetSettings().inputFile);
        s.mapLoaded = true;
        s.focus = SDL_GetKeyboardFocus() != nullptr;
        Capture();
        TRACE_INPUT("input: keyboard and mouse mapping from %s\n", GetSettings().inputFile.c_str());
    }
    for (std::size_t i = 0; i < 2; ++i) {
        // With mouse look off the deflection is still updated, but with zero motion, so motion
        // gathered earlier has no effect.
        const double motion = MouseLookOn() ? (i == 0 ? s.dx : s.dy) : 0.0;
        s.mouse[i] = input::MouseDeflection(s.mouse[i], motion, s.map.mousePixels);
    }
    // The motion is used up by this poll; without the reset it would be counted again at the next
    // one.
    s.dx = s.dy = 0;
    // A key pressed and released between polls is missing from down but present in latched. The
    // union reports it once, and clearing latched releases it at the next poll.
    std::set<int> pressed = s.down;
    pressed.insert(s.latched.begin(), s.latched.end());
    s.latched.clear();
    return input::KeyboardPad(s.map, pressed, s.mouse);
}

void UpdateRumble() {
    for (std::size_t i = 0; i < S().slots.size(); ++i) {
        Slot& slot = S().slots[i];
        if (!slot.gc) continue;
        // Motor 0 is the small on/off motor, motor 1 the large one (0-255).
        const std::array<std::uint8_t, 6> levels = pads::MotorLevels(static_cast<int>(i));
        const Uint16 high = levels[0] ? 0xFFFF : 0;
        // Multiplying by 257 stretches a byte over SDL's full 16-bit range: 0 stays 0, 128 becomes
        // 32896 and 255 becomes 65535.
        const Uint16 low = static_cast<Uint16>(levels[1] * 257);
        if (high || low) {
            SDL_GameControllerRumble(slot.gc, low, high, kRumbleMs);
            // Remembers that a stop is owed, so the branch below sends a single zero command when
            // the levels drop and then stays quiet.
            slot.rumbling = true;
        } else if (slot.rumbling) {
            SDL_GameControllerRumble(slot.gc, 0, 0, 0);
            slot.rumbling = false;
        }
    }
}

// One poll of the pad library: the devices say what each pad holds.
void Poll() {
    // Events come first so that keys and focus are current, then the scan, so that the count and
    // the pads below see only controllers still attached. Rumble goes last and so reaches the same
    // set.
    State& s = S();
    PumpEvents();
    ScanControllers();
    int count = 0;
    for (const Slot& slot : s.slots) count += slot.gc != nullptr;
    // A second controller brings the multitap; it stays connected.
    if (count >= 2 && !s.tap) {
        s.tap = true;
        TRACE_INPUT("input: multitap connected on port 0\n");
    }
    pads::SetLiveTap(0, s.tap);
    const bool keyboard = WindowOpen();
    for (std::size_t i = 0; i < s.slots.size(); ++i) {
        pads::LivePad pad;
        if (s.slots[i].gc) pad = ControllerPad(s.slots[i].gc);
        // Keyboard and mouse feed pad 0 only. They merge with a controller in slot 0, or stand in
        // for it when that slot is empty.
        if (i == 0) {
            if (keyboard) {
                pads::LivePad keys = KeyboardMousePad();
                if (pad.present)
                    Merge(pad, keys);
                else
                    pad = keys;
            }
            // With no device at all, the idle pad stays in port 0.
            if (count == 0) pad.present = true;
        }
        // Every slot is sent at each poll, the empty ones with a default pad, so a pulled
        // controller's last buttons do not linger.
        pads::SetLivePad(static_cast<int>(i), pad);
    }
    UpdateRumble();
}

} // namespace

// Maps an SDL axis to a byte: -32768 gives 0, the centre 128, 32767 gives 255. The range outside
// the dead zone is not rescaled: at 10 percent, 3276 still gives 128 while 3277 jumps to 140.
std::uint8_t StickByte(int value, int deadZonePercent) {
    value = std::clamp(value, -32768, 32767);
    if (std::abs(value) * 100 <= deadZonePercent * 32768) return 128;
    return static_cast<std::uint8_t>((value + 32768) >> 8);
}

// Scales 0 to 32767 onto 0 to 255; adding 16383, half the divisor, rounds to the nearest, so 16384
// gives 128. Negative input counts as 0. Even with no dead zone, values up to 64 round to 0, which
// ControllerPad takes as not pressed.
std::uint8_t TriggerByte(int value, int deadZonePercent) {
    value = std::clamp(value, 0, 32767);
    if (value * 100 <= deadZonePercent * 32768) return 0;
    return static_cast<std::uint8_t>((value * 255 + 16383) / 32767);
}

void Start() {
    State& s = S();
    StartSdl();
    s.started = true;
    // Poll is installed even if SDL's controller support did not start, since the keyboard and
    // mouse pad does not depend on it.
    pads::SetLiveDriver(&Poll);
}

void Stop() {
    State& s = S();
    // Controllers must be closed while SDL's controller support is still up.
    CloseAll();
    if (s.sdlUp) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    // These two outlive the reset: the device choice holds for the next Start, and atExit prevents
    // a second exit handler. The rest, including the key map and the ignored ids, starts afresh.
    const bool use = s.useDevices, atExit = s.atExit;
    s = State{};
    s.useDevices = use;
    s.atExit = atExit;
    pads::SetLiveDriver(nullptr);
}

// Takes effect when Start next runs; controllers already open stay open until Stop.
void UseDevices(bool on) {
    S().useDevices = on;
}

void PumpEvents() {
    // Without SDL's event support there is no queue to read, as in a run with neither window nor
    // devices.
    if (!SDL_WasInit(SDL_INIT_EVENTS)) return;
    State& s = S();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT:
            std::fflush(stdout);
            std::fflush(stderr);
            // A normal exit runs the registered exit handler, which stops any rumble.
            std::exit(0);
        case SDL_KEYDOWN:
            // Auto-repeat is dropped; otherwise a key held down would be latched again and appear
            // pressed for one more poll after its release.
            if (e.key.repeat) break;
            if (e.key.keysym.scancode == SDL_SCANCODE_ESCAPE) {
                // Escape frees the mouse and is not recorded as a key, so the key map does not see
                // it being pressed.
                s.released = true;
                SDL_SetRelativeMouseMode(SDL_FALSE);
                break;
            }
            s.down.insert(e.key.keysym.scancode);
            s.latched.insert(e.key.keysym.scancode);
            break;
        case SDL_KEYUP:
            // Only down is changed; the latched entry stays until a poll has seen the press.
            s.down.erase(e.key.keysym.scancode);
            break;
        case SDL_MOUSEBUTTONDOWN:
            // A click on the window takes the mouse back; it presses nothing.
            if (s.released) {
                s.released = false;
                Capture();
                break;
            }
            s.down.insert(input::kMouseBase + e.button.button);
            s.latched.insert(input::kMouseBase + e.button.button);
            break;
        case SDL_MOUSEBUTTONUP:
            s.down.erase(input::kMouseBase + e.button.button);
            break;
        case SDL_MOUSEMOTION:
            // Motion adds up over all events since the last poll, and is dropped while the mouse
            // is free or the window lacks focus.
            if (MouseLookOn()) {
                s.dx += e.motion.xrel;
                s.dy += e.motion.yrel;
            }
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
                s.focus = true;
                Capture();
            } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                s.focus = false;
                // Clears held keys so that none stays pressed while the window is in the
                // background. The released flag is kept: if Escape freed the mouse, regaining
                // focus does not capture it and a click is still needed.
                s.down.clear();
                s.latched.clear();
                SDL_SetRelativeMouseMode(SDL_FALSE);
            }
            break;
        default:
            break;
        }
    }
}

// Marks the map as loaded so that the next poll does not replace it with the one from the settings
// file.
void SetKeyMap(const input::KeyMap& map) {
    S().map = map;
    S().mapLoaded = true;
}

bool MouseLookOn() {
    return S().focus && !S().released;
}

// Returns the slot index of an open controller, or -1. The gc check keeps an empty slot, whose id
// is -1, from matching an instance id of -1.
int PortCodeOf(int instanceId) {
    const auto& slots = S().slots;
    for (std::size_t i = 0; i < slots.size(); ++i)
        if (slots[i].gc && slots[i].id == instanceId) return static_cast<int>(i);
    return -1;
}

} // namespace platform::controllers
