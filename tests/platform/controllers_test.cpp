// The host's devices as the console's pads: SDL's virtual game controllers
// stand for real ones, SDL_PushEvent for the keyboard and mouse (dummy video
// driver), and the pad library is read as the game reads it.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/ee/mtap.h"
#include "platform/ee/pad.h"
#include "platform/host/Console.h"
#include "platform/host/Controllers.h"
#include "tests/common/VirtualController.h"
#include "platform/host/InputConfig.h"
#include "platform/host/PadScript.h"
#include "platform/host/Settings.h"
#include "platform/host/Window.h"

namespace {

namespace ctl = platform::controllers;
namespace in = platform::input;

alignas(64) unsigned char g_controllerPadBuffers[8][256];

using Virtual = testpads::VirtualController;

// The pad stand-in started as the game starts it, with no script: the
// devices drive the pads.
class Devices : public ::testing::Test {
protected:
    void SetUp() override {
        platform::GetSettings().padScript.clear();
        ctl::UseDevices(true);
        scePadInit(0);
        sceMtapPortOpen(0);
        sceMtapPortOpen(1);
        for (int i = 0; i < 8; ++i) scePadPortOpen(i / 4, i % 4, g_controllerPadBuffers[i]);
    }
    void TearDown() override {
        for (Virtual& v : pads) v.Detach();
        ctl::Stop();
        ctl::UseDevices(false);
        scePadEnd();
        platform::pads::LoadScriptText("plug 0 dualshock2\n");
    }
    // The game's start-up of a pad: analog mode, locked, then the pressure
    // buttons.
    void Analog(int port, int slot) {
        Poll(2);
        ASSERT_EQ(platform::pad::kStateStable, scePadGetState(port, slot));
        ASSERT_EQ(1, scePadSetMainMode(port, slot, 1, 3));
        Poll(1);
        ASSERT_EQ(1, scePadEnterPressMode(port, slot));
        Poll(1);
    }
    static void Poll(int n) {
        for (int i = 0; i < n; ++i) platform::pads::Poll();
    }
    Virtual pads[6];
};

struct Report {
    bool ok = false;
    unsigned char bytes[32] = {};
    unsigned Buttons() const { return ~(bytes[2] | bytes[3] << 8) & 0xFFFFu; }
};
Report Read(int port, int slot) {
    Report r;
    r.ok = scePadRead(port, slot, r.bytes) == 32;
    return r;
}

TEST(ControllerSticks, AxisToByteAndDeadZone) {
    struct {
        int value, deadZone, byte;
    } cases[] = {
        {-32768, 8, 0},   {-1, 8, 128},    {0, 8, 128},      {32767, 8, 255},   {2621, 8, 128}, // the dead zone's edge
        {2622, 8, 138},   {-2622, 8, 117}, {-1, 0, 127},     {16384, 50, 128},  {16385, 50, 192},
    };
    for (const auto& c : cases) EXPECT_EQ(c.byte, ctl::StickByte(c.value, c.deadZone)) << c.value << " dz " << c.deadZone;
    EXPECT_EQ(0, ctl::TriggerByte(0, 8));
    EXPECT_EQ(0, ctl::TriggerByte(2621, 8));
    EXPECT_EQ(128, ctl::TriggerByte(16448, 8));
    EXPECT_EQ(255, ctl::TriggerByte(32767, 8));
}

TEST_F(Devices, ControllerReadsAsADualShock2) {
    pads[0].Attach();
    Analog(0, 0);
    pads[0].Button(SDL_CONTROLLER_BUTTON_A, true);
    pads[0].Button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    pads[0].Button(SDL_CONTROLLER_BUTTON_BACK, true);
    pads[0].Axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
    pads[0].Axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);
    pads[0].Axis(SDL_CONTROLLER_AXIS_RIGHTX, 1000); // within the dead zone
    pads[0].Axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    Poll(1);
    Report r = Read(0, 0);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(0x79, r.bytes[1]); // analog mode with the pressure bytes
    EXPECT_EQ((1u << 14) | (1u << 7) | (1u << 0) | (1u << 8), r.Buttons());
    EXPECT_EQ(128, r.bytes[4]); // right stick x in the dead zone
    EXPECT_EQ(128, r.bytes[5]);
    EXPECT_EQ(255, r.bytes[6]); // left stick right and up
    EXPECT_EQ(0, r.bytes[7]);
    EXPECT_EQ(255, r.bytes[14]); // cross, digital: full pressure
    EXPECT_EQ(255, r.bytes[9]);  // left
    EXPECT_GT(r.bytes[18], 250); // L2 pulled all the way
    EXPECT_EQ(0, r.bytes[19]);   // R2 at rest: not held
    // Released: the report follows at the next poll.
    pads[0].Button(SDL_CONTROLLER_BUTTON_A, false);
    pads[0].Axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
    Poll(1);
    EXPECT_EQ((1u << 7) | (1u << 0), Read(0, 0).Buttons());
}

TEST_F(Devices, HotPlugTakesTheMultitapSlotsThenPortOne) {
    std::string errors;
    platform::SetConsoleHook([&](int, const std::string& text) { errors += text; });
    Poll(2);
    EXPECT_EQ(platform::pad::kStateStable, scePadGetState(0, 0)); // the idle pad
    EXPECT_EQ(0, sceMtapGetConnection(0));
    pads[0].Attach();
    Poll(1);
    EXPECT_EQ(0, sceMtapGetConnection(0)); // one controller: no multitap
    EXPECT_EQ(platform::pad::kStateStable, scePadGetState(0, 0)); // it is pad 0 at once
    pads[1].Attach();
    Poll(1);
    EXPECT_EQ(1, sceMtapGetConnection(0));
    EXPECT_EQ(platform::pad::kStateFindPad, scePadGetState(0, 1));
    Poll(1);
    EXPECT_EQ(platform::pad::kStateStable, scePadGetState(0, 1));
    for (int i = 2; i < 6; ++i) pads[i].Attach();
    Poll(2);
    EXPECT_EQ(platform::pad::kStateStable, scePadGetState(0, 3));
    EXPECT_EQ(platform::pad::kStateStable, scePadGetState(1, 0)); // the fifth, straight into port 1
    EXPECT_EQ(0, sceMtapGetConnection(1));
    EXPECT_EQ(-1, ctl::PortCodeOf(pads[5].id)); // the sixth is ignored
    EXPECT_NE(std::string::npos, errors.find("the sixth and later are ignored")) << errors;
    pads[5].Detach();
    pads[5].Attach();
    Poll(1);
    EXPECT_EQ(1u, std::count(errors.begin(), errors.end(), '\n')) << errors; // said once
    // Pulled: gone at the next poll; a new controller takes the free slot.
    pads[2].Button(SDL_CONTROLLER_BUTTON_Y, true);
    Poll(1);
    EXPECT_EQ(1u << 12, Read(0, 2).Buttons());
    pads[2].Detach();
    Poll(1);
    EXPECT_EQ(platform::pad::kStateDisconnected, scePadGetState(0, 2));
    pads[2].Attach();
    Poll(1);
    EXPECT_EQ(2, ctl::PortCodeOf(pads[2].id));
    EXPECT_EQ(platform::pad::kStateFindPad, scePadGetState(0, 2));
    platform::SetConsoleHook(nullptr);
}

TEST_F(Devices, MotorsDriveTheRumbleAndStopWhenPulled) {
    pads[0].Attach();
    Analog(0, 0);
    const unsigned char align[6] = {0, 1, 0xFF, 0xFF, 0xFF, 0xFF};
    ASSERT_EQ(1, scePadSetActAlign(0, 0, align));
    Poll(1);
    const unsigned char on[6] = {1, 200, 0, 0, 0, 0};
    ASSERT_EQ(1, scePadSetActDirect(0, 0, on));
    Poll(1);
    EXPECT_EQ(1, pads[0].rumbles.calls);
    EXPECT_EQ(0xFFFF, pads[0].rumbles.high); // the small motor on
    EXPECT_EQ(200 * 257, pads[0].rumbles.low);
    Poll(2); // refreshed while on (SDL only renews the same levels' time)
    EXPECT_EQ(1, pads[0].rumbles.calls);
    const unsigned char off[6] = {};
    scePadSetActDirect(0, 0, off);
    Poll(2);
    EXPECT_EQ(2, pads[0].rumbles.calls); // stopped once
    EXPECT_EQ(0, pads[0].rumbles.low + pads[0].rumbles.high);
    // Pulled while running: no call reaches the closed device.
    scePadSetActDirect(0, 0, on);
    Poll(1);
    const int calls = pads[0].rumbles.calls;
    SDL_JoystickClose(pads[0].joy);
    pads[0].joy = nullptr;
    for (int d = 0; d < SDL_NumJoysticks(); ++d)
        if (SDL_JoystickGetDeviceInstanceID(d) == pads[0].id) SDL_JoystickDetachVirtual(d);
    Poll(3);
    EXPECT_EQ(calls, pads[0].rumbles.calls);
}

TEST_F(Devices, APadScriptDrivesThePadsAlone) {
    pads[0].Attach();
    pads[1].Attach();
    ASSERT_TRUE(platform::pads::LoadScriptText("plug 0 digital; next\npress 0 square\n"));
    pads[0].Button(SDL_CONTROLLER_BUTTON_A, true);
    Poll(3);
    EXPECT_EQ(1u << 15, Read(0, 0).Buttons());
    EXPECT_EQ(0, sceMtapGetConnection(0));
    EXPECT_EQ(-1, ctl::PortCodeOf(pads[0].id));
}

// A joystick SDL knows no layout for is named and left out, unless the user's
// gamecontrollerdb.txt maps it.
TEST(ControllerMappings, TheUsersMappingFileMapsAnUnknownJoystick) {
    const std::string dir = std::string(BRONDELS_TEST_TMP) + "/controller_db";
    std::filesystem::create_directories(dir);
    ASSERT_EQ(0, SDL_InitSubSystem(SDL_INIT_JOYSTICK)) << SDL_GetError();
    SDL_Joystick* joys[2] = {};
    SDL_JoystickID ids[2] = {};
    for (int i = 0; i < 2; ++i) {
        SDL_VirtualJoystickDesc d{};
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = SDL_JOYSTICK_TYPE_UNKNOWN;
        d.naxes = 2;
        d.nbuttons = 4;
        d.vendor_id = 0x1234;
        d.product_id = static_cast<Uint16>(i + 1);
        d.name = i == 0 ? "mapped stick" : "unmapped stick";
        const int index = SDL_JoystickAttachVirtualEx(&d);
        ASSERT_GE(index, 0) << SDL_GetError();
        joys[i] = SDL_JoystickOpen(index);
        ids[i] = SDL_JoystickInstanceID(joys[i]);
    }
    char guid[64];
    SDL_JoystickGetGUIDString(SDL_JoystickGetGUID(joys[0]), guid, sizeof guid);
    std::ofstream(dir + "/gamecontrollerdb.txt")
        << "# one line per controller\n"
        << guid << ",mapped stick,a:b0,b:b1,x:b2,y:b3,leftx:a0,lefty:a1,platform:Linux,\n";
    std::string errors;
    platform::SetConsoleHook([&](int, const std::string& text) { errors += text; });
    platform::GetSettings().configDir = dir;
    platform::GetSettings().padScript.clear();
    ctl::UseDevices(true);
    scePadInit(0);
    scePadPortOpen(0, 0, g_controllerPadBuffers[0]);
    SDL_JoystickSetVirtualButton(joys[0], 0, 1);
    for (int i = 0; i < 3; ++i) platform::pads::Poll();
    EXPECT_EQ(0, ctl::PortCodeOf(ids[0]));
    EXPECT_EQ(-1, ctl::PortCodeOf(ids[1]));
    EXPECT_EQ(1u << 14, Read(0, 0).Buttons()); // its button 0 is cross
    EXPECT_NE(std::string::npos, errors.find("'unmapped stick' has no game-controller mapping")) << errors;
    platform::SetConsoleHook(nullptr);
    for (int i = 0; i < 2; ++i) {
        SDL_JoystickClose(joys[i]);
        for (int d = 0; d < SDL_NumJoysticks(); ++d)
            if (SDL_JoystickGetDeviceInstanceID(d) == ids[i]) SDL_JoystickDetachVirtual(d);
    }
    ctl::Stop();
    ctl::UseDevices(false);
    scePadEnd();
    platform::pads::LoadScriptText("plug 0 dualshock2\n");
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

// ---- keyboard and mouse ----------------------------------------------------

class KeyboardMouse : public Devices {
protected:
    void SetUp() override {
        const char* was = std::getenv("SDL_VIDEODRIVER");
        savedDriver_ = was ? was : "";
        hadDriver_ = was != nullptr;
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        // The dummy window never has SDL's own focus: controllers count as
        // in the foreground all the same.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        platform::GetSettings().window = 1;
        platform::PresentWindow();
        ASSERT_TRUE(platform::WindowOpen());
        Devices::SetUp();
        std::string messages;
        ctl::SetKeyMap(in::ParseMap(in::DefaultMapText(), messages));
        EXPECT_EQ("", messages);
    }
    void TearDown() override {
        Devices::TearDown();
        platform::CloseWindow();
        SDL_ResetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS);
        if (hadDriver_)
            setenv("SDL_VIDEODRIVER", savedDriver_.c_str(), 1);
        else
            unsetenv("SDL_VIDEODRIVER");
    }
    static void Key(SDL_Scancode code, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = code;
        SDL_PushEvent(&e);
    }
    static void Mouse(int button, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = static_cast<Uint8>(button);
        SDL_PushEvent(&e);
    }
    static void Motion(int dx, int dy) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.xrel = dx;
        e.motion.yrel = dy;
        SDL_PushEvent(&e);
    }
    static void Focus(bool gained) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
        SDL_PushEvent(&e);
    }

private:
    std::string savedDriver_;
    bool hadDriver_ = false;
};

TEST_F(KeyboardMouse, MappedKeysPressTheMappedButtons) {
    Analog(0, 0);
    Key(SDL_SCANCODE_E, true);      // cross
    Key(SDL_SCANCODE_W, true);      // left stick up
    Key(SDL_SCANCODE_D, true);      // left stick right
    Key(SDL_SCANCODE_2, true);      // down on the direction pad
    Mouse(SDL_BUTTON_RIGHT, true);  // R3
    Key(SDL_SCANCODE_K, true);      // bound to nothing
    Poll(1);
    Report r = Read(0, 0);
    EXPECT_EQ((1u << 14) | (1u << 6) | (1u << 2), r.Buttons());
    EXPECT_EQ(255, r.bytes[6]);
    EXPECT_EQ(0, r.bytes[7]);
    Key(SDL_SCANCODE_S, true); // both directions: rest
    Key(SDL_SCANCODE_E, false);
    Poll(1);
    r = Read(0, 0);
    EXPECT_EQ(128, r.bytes[7]);
    EXPECT_EQ((1u << 6) | (1u << 2), r.Buttons());
    // Focus lost: every key lets go.
    Focus(false);
    Poll(1);
    EXPECT_EQ(0u, Read(0, 0).Buttons());
}

// A key or button pressed and released between two polls is seen pressed by
// the next poll alone; a held key stays pressed until its release is polled.
TEST_F(KeyboardMouse, ATapBetweenTwoPollsIsSeenByOnePoll) {
    Analog(0, 0);
    const unsigned kL3Bit = 1u << 1, kR1Bit = 1u << 11;
    std::vector<unsigned> seen;
    for (int tap = 0; tap < 3; ++tap) {
        Key(SDL_SCANCODE_C, true); // crouch, down and up within one frame
        Key(SDL_SCANCODE_C, false);
        Poll(1);
        seen.push_back(Read(0, 0).Buttons());
        Poll(1);
        seen.push_back(Read(0, 0).Buttons());
    }
    EXPECT_EQ((std::vector<unsigned>{kL3Bit, 0, kL3Bit, 0, kL3Bit, 0}), seen);
    Mouse(SDL_BUTTON_LEFT, true); // fire, clicked between two polls
    Mouse(SDL_BUTTON_LEFT, false);
    Poll(1);
    EXPECT_EQ(kR1Bit, Read(0, 0).Buttons());
    Poll(1);
    EXPECT_EQ(0u, Read(0, 0).Buttons());
    // Held over several polls: pressed until the release is polled.
    Key(SDL_SCANCODE_C, true);
    Poll(1);
    Poll(1);
    EXPECT_EQ(kL3Bit, Read(0, 0).Buttons());
    Key(SDL_SCANCODE_C, false);
    Poll(1);
    EXPECT_EQ(0u, Read(0, 0).Buttons());
}

TEST_F(KeyboardMouse, ControllerAndKeyboardBothPressPadZero) {
    pads[0].Attach();
    Analog(0, 0);
    pads[0].Button(SDL_CONTROLLER_BUTTON_Y, true);
    pads[0].Axis(SDL_CONTROLLER_AXIS_LEFTX, -32768);
    Key(SDL_SCANCODE_Q, true); // triangle as well
    Key(SDL_SCANCODE_F, true); // square
    Key(SDL_SCANCODE_D, true); // right, but the stick pushes further left
    Poll(1);
    Report r = Read(0, 0);
    EXPECT_EQ((1u << 12) | (1u << 15), r.Buttons());
    EXPECT_EQ(0, r.bytes[6]);
}

TEST_F(KeyboardMouse, MouseMotionDeflectsTheRightStickAndDecays) {
    Analog(0, 0);
    Focus(true); // taking the mouse drops motion queued before it
    Poll(1);
    Motion(10, -40); // half right, full up (20 pixels a frame is full)
    Poll(1);
    Report r = Read(0, 0);
    EXPECT_EQ(192, r.bytes[4]);
    EXPECT_EQ(0, r.bytes[5]);
    std::vector<int> xs;
    for (int i = 0; i < 8; ++i) {
        Poll(1);
        xs.push_back(Read(0, 0).bytes[4]);
    }
    EXPECT_EQ((std::vector<int>{160, 144, 136, 132, 130, 129, 128, 128}), xs);
    // Escape frees the mouse: motion moves nothing; a click takes it back
    // without pressing.
    Key(SDL_SCANCODE_ESCAPE, true);
    Poll(1);
    Motion(20, 0);
    Poll(1);
    EXPECT_EQ(128, Read(0, 0).bytes[4]);
    EXPECT_FALSE(ctl::MouseLookOn());
    Mouse(SDL_BUTTON_LEFT, true);
    Poll(1);
    EXPECT_TRUE(ctl::MouseLookOn());
    EXPECT_EQ(0u, Read(0, 0).Buttons());
    Motion(-20, 0);
    Poll(1);
    EXPECT_EQ(0, Read(0, 0).bytes[4]);
}

TEST(InputMap, BadLinesAreNamedAndSkipped) {
    std::string messages;
    in::KeyMap map = in::ParseMap("cross Space\n"
                                  "jump Space\n"           // 2: no such control
                                  "circle NoSuchKey\n"     // 3
                                  "lstick z A D\n"         // 4
                                  "mouse rstick 0\n"       // 5
                                  "square\n"               // 6
                                  "triangle Space   # also cross\n"
                                  "rstick x J L\n"
                                  "mouse lstick 40\n",
                                  messages);
    for (const char* line : {"line 2: unknown control 'jump'", "line 3: unknown key 'NoSuchKey'", "line 4:", "line 5:", "line 6:"})
        EXPECT_NE(std::string::npos, messages.find(line)) << line << "\n" << messages;
    EXPECT_EQ(std::string::npos, messages.find("line 7"));
    // A key bound twice presses both, said once.
    EXPECT_EQ((1u << 14) | (1u << 12), map.buttons[SDL_SCANCODE_SPACE]);
    const std::string twice = "key Space presses triangle and cross (both kept)";
    EXPECT_EQ(messages.find(twice), messages.rfind(twice));
    EXPECT_NE(std::string::npos, messages.find(twice)) << messages;
    EXPECT_EQ(0, map.mouseStick);
    EXPECT_EQ(40, map.mousePixels);
    auto pad = in::KeyboardPad(map, {SDL_SCANCODE_L, SDL_SCANCODE_SPACE}, {0.0, 0.0});
    EXPECT_EQ(255, pad.sticks[2]);
    EXPECT_EQ((1u << 14) | (1u << 12), pad.held);
}

// The README's lines for a keyboard-only player, added to the defaults: keys
// look and fire, the mouse still does, and nothing is said about them.
TEST(InputMap, KeyboardLinesAddLookAndFireKeysBesideTheMouse) {
    std::string messages;
    const in::KeyMap map = in::ParseMap(in::DefaultMapText() +
                                            "rstick x J L          # look left, right\n"
                                            "rstick y I K          # look up, down\n"
                                            "r1 Mouse_Left U       # fire\n"
                                            "r3 Mouse_Right O      # zoom\n",
                                        messages);
    EXPECT_EQ("", messages);
    struct Press {
        const char* keys;
        std::vector<int> down;
        std::array<double, 2> mouse;
        std::uint16_t held;
        std::array<int, 2> right; // the right stick's x and y bytes
    };
    const int left = in::KeyFromName("Mouse_Left"), right = in::KeyFromName("Mouse_Right");
    const std::vector<Press> presses = {
        {"J", {SDL_SCANCODE_J}, {0.0, 0.0}, 0, {0, 128}},
        {"L", {SDL_SCANCODE_L}, {0.0, 0.0}, 0, {255, 128}},
        {"I", {SDL_SCANCODE_I}, {0.0, 0.0}, 0, {128, 0}},
        {"K", {SDL_SCANCODE_K}, {0.0, 0.0}, 0, {128, 255}},
        {"U", {SDL_SCANCODE_U}, {0.0, 0.0}, 1u << 11, {128, 128}},
        {"O", {SDL_SCANCODE_O}, {0.0, 0.0}, 1u << 2, {128, 128}},
        {"left button", {left}, {0.0, 0.0}, 1u << 11, {128, 128}},
        {"right button", {right}, {0.0, 0.0}, 1u << 2, {128, 128}},
        {"mouse right", {}, {1.0, 0.0}, 0, {255, 128}},
        {"J, the mouse half left and down", {SDL_SCANCODE_J}, {-0.5, 1.0}, 0, {0, 255}},
    };
    for (const Press& p : presses) {
        SCOPED_TRACE(p.keys);
        const auto pad = in::KeyboardPad(map, std::set<int>(p.down.begin(), p.down.end()), p.mouse);
        EXPECT_EQ(p.held, pad.held);
        EXPECT_EQ(p.right[0], pad.sticks[2]);
        EXPECT_EQ(p.right[1], pad.sticks[3]);
    }
}

// Escape is named as the key that frees the mouse; words from the file are
// quoted cut to 40 printable characters, and a file that is no mapping (a
// 5 MB key name, binary bytes) gives twenty messages and a count.
TEST(InputMap, MessagesNameEscapeAndStayShort) {
    std::string messages;
    in::ParseMap("cross Escape\nlstick x A Escape\n", messages);
    EXPECT_NE(std::string::npos, messages.find("line 1: key 'Escape' is reserved: Escape frees the mouse")) << messages;
    EXPECT_NE(std::string::npos, messages.find("line 2: key 'Escape' is reserved")) << messages;
    EXPECT_EQ(std::string::npos, messages.find("unknown key")) << messages;

    messages.clear();
    in::ParseMap("cross " + std::string(5 << 20, 'K') + "\n", messages);
    EXPECT_EQ("line 1: unknown key '" + std::string(40, 'K') + "...' (skipped)\n", messages);

    std::string binary;
    for (int i = 0; i < 100000; ++i) binary += static_cast<char>((i * 37) & 0xFF);
    messages.clear();
    in::ParseMap(binary, messages);
    int lines = 0;
    for (char c : messages) {
        lines += c == '\n';
        EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7f)) << static_cast<int>(static_cast<unsigned char>(c));
    }
    EXPECT_EQ(in::kMaxMapMessages + 1, lines) << messages;
    EXPECT_NE(std::string::npos, messages.find(" more messages not shown\n")) << messages;
}

TEST(InputMap, AMissingFileIsWrittenWithTheDefaultsAndAFolderGivesThem) {
    const std::string dir = std::string(BRONDELS_TEST_TMP) + "/input_cfg";
    std::filesystem::remove_all(dir);
    const std::string path = dir + "/brondels/input.cfg";
    ::testing::internal::CaptureStderr();
    in::KeyMap map = in::LoadMap(path);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, err.find("written with the default")) << err;
    std::ifstream f(path);
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(in::DefaultMapText(), text);
    EXPECT_EQ(1u << 11, map.buttons[in::kMouseBase + SDL_BUTTON_LEFT]); // fire
    ::testing::internal::CaptureStderr();
    in::LoadMap(path); // read back quietly
    EXPECT_EQ("", ::testing::internal::GetCapturedStderr());
    std::filesystem::create_directories(dir + "/folder.cfg");
    ::testing::internal::CaptureStderr();
    map = in::LoadMap(dir + "/folder.cfg");
    err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, err.find("cannot read")) << err;
    EXPECT_EQ(1u << 14, map.buttons[SDL_SCANCODE_E]);
}

} // namespace
