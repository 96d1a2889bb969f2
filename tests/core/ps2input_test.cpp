// The pad back end: report decoding, a pad's start-up, motors, the
// vertical-blank gate, pads coming and going, and eight pads on two multitaps.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "core/InSysConfig.h"
#include "core/Ps2Input.h"
#include "platform/ee/pad.h"
#include "platform/host/Frame.h"
#include "platform/host/PadScript.h"

namespace {

using namespace Ps2Input;

// A hand-made report: buttons given as pressed bits, the rest as bytes.
std::array<unsigned char, 32> Report(unsigned char id, unsigned pressed,
                                     std::array<unsigned char, 4> sticks = {128, 128, 128, 128},
                                     std::array<unsigned char, 12> pressures = {}) {
    std::array<unsigned char, 32> r{};
    r[1] = id;
    const unsigned released = ~pressed & 0xFFFFu;
    r[2] = static_cast<unsigned char>(released & 0xFF);
    r[3] = static_cast<unsigned char>(released >> 8);
    for (int i = 0; i < 4; ++i) r[4 + i] = sticks[static_cast<std::size_t>(i)];
    for (int i = 0; i < 12; ++i) r[8 + i] = pressures[static_cast<std::size_t>(i)];
    return r;
}

constexpr unsigned kSelect = 1u << 0, kStart = 1u << 3, kUp = 1u << 4, kRight = 1u << 5, kDown = 1u << 6,
                   kLeft = 1u << 7, kL2 = 1u << 8, kCross = 1u << 14, kSquare = 1u << 15, kR3 = 1u << 2;

TEST(PadReport, DigitalAnalogAndPressureReports) {
    struct Case {
        const char* what;
        std::array<unsigned char, 32> report;
        bool pressureMode;
        std::array<float, 19> expect;
    };
    // Sticks: right X 255, right Y 0 (up), left X 0, left Y 128.
    const std::array<unsigned char, 4> sticks = {255, 0, 0, 128};
    std::array<unsigned char, 12> press{};
    press[6] = 128; // cross half pressed
    press[2] = 200; // up
    press[3] = 50;  // down
    press[0] = 255; // right
    const float half = 128.0f / 255.0f;
    const Case cases[] = {
        {"digital: sticks 0, up wins over down, right over left",
         Report(0x41, kUp | kDown | kRight | kLeft | kCross | kStart | kR3, sticks),
         false,
         {0, 0, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 1, 0}},
        {"analog in digital data (mode switch pressed): sticks 0",
         Report(0x41, kSquare, sticks),
         false,
         {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"analog",
         Report(0x73, kDown | kL2 | kSelect, sticks),
         false,
         {-1, -0.0f, 1, 1, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0}},
        {"analog report with pressure mode off reads buttons",
         Report(0x79, kCross, sticks, press),
         false,
         {-1, -0.0f, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"pressure",
         Report(0x79, kCross | kUp | kDown | kRight, sticks, press),
         true,
         {-1, -0.0f, 1, 1, 1, 150.0f / 255.0f, 0, 0, 0, half, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        float v[19];
        for (float& x : v) x = 0.0f;
        ASSERT_TRUE(DecodePadReport(c.report.data(), c.pressureMode, v)) << c.what;
        for (int i = 0; i < 19; ++i)
            EXPECT_NEAR(c.expect[static_cast<std::size_t>(i)], v[i], 1e-6f) << c.what << " entry " << i;
    }
    // Not valid: nothing is touched.
    auto bad = Report(0x41, kCross);
    bad[0] = 0xFF;
    float v[19] = {};
    v[9] = 7.0f;
    EXPECT_FALSE(DecodePadReport(bad.data(), false, v));
    EXPECT_EQ(7.0f, v[9]);
    EXPECT_FLOAT_EQ(-1.0f, DigitalToAnalogAxes(0));
    EXPECT_FLOAT_EQ(0.0f, DigitalToAnalogAxes(128));
    EXPECT_FLOAT_EQ(1.0f, DigitalToAnalogAxes(255));
}

TEST(PadMotors, LevelsAreTruncatedAndBounded) {
    unsigned char onOff = 9, full = 9;
    Ps2Actuator small(4, 2, 0.2f, 1.0f, &onOff);
    Ps2Actuator large(2, 256, 1.0f, 0.5f, &full);
    const struct {
        float level;
        unsigned char small, large;
    } cases[] = {{0.999f, 1, 255}, {1.0f, 1, 255}, {-0.2f, 0, 0}, {0.49f, 0, 125}, {0.5f, 1, 128}, {1e30f, 1, 255}};
    for (const auto& c : cases) {
        small.Set(c.level);
        large.Set(c.level);
        EXPECT_EQ(c.small, onOff) << c.level;
        EXPECT_EQ(c.large, full) << c.level;
    }
}

// A manager over the pad back end with the host pad device.
struct PadRig {
    Ps2DeviceManager devices;
    InSys::SimpleControlMapGenerator generator;
    InSys::SimpleConfigManager config{&generator};
    InSys::SimpleControlMapper mapper;
    InSys::Manager manager{&devices, &config, &mapper};
    PadRig(bool multitaps, bool lock, const char* script) : devices(multitaps, lock) {
        std::string errors;
        EXPECT_TRUE(platform::pads::LoadScriptText(script, &errors)) << errors;
        EXPECT_TRUE(manager.Open());
    }
    ~PadRig() { devices.Close(); }
    void Frame() {
        platform::VBlank();
        manager.Update();
    }
    Ps2Pad* Pad(unsigned port) { return static_cast<Ps2Pad*>(manager.GetPortDevice(port)); }
};

TEST(PadStartUp, AnalogMotorsThenPressureMode) {
    PadRig rig(true, true, "plug 0 dualshock2; press 0 cross; pressure 0 cross 128");
    EXPECT_EQ(nullptr, rig.Pad(0)); // still being found
    rig.Frame();
    Ps2Pad* pad = rig.Pad(0);
    ASSERT_NE(nullptr, pad);
    // Each step of the start-up waits for the controller to settle again.
    const int states[] = {1, 2, 3, 4};
    for (int expected : states) {
        EXPECT_EQ(expected, pad->GetState());
        EXPECT_EQ(0.0f, pad->GetControlValue(DS_CROSS)); // not read during start-up
        rig.Frame();
    }
    EXPECT_TRUE(pad->IsPressureModeOn());
    EXPECT_NEAR(128.0f / 255.0f, pad->GetControlValue(DS_CROSS), 1e-6f);
    EXPECT_EQ(3, pad->GetControlFlags(DS_CROSS)); // above 0.5
    ASSERT_EQ(2, pad->GetNumActuators());
    EXPECT_EQ(2, pad->GetActuator(0)->GetResolution());
    EXPECT_FLOAT_EQ(0.2f, pad->GetActuator(0)->GetRelativeStrength());
    EXPECT_FLOAT_EQ(1.0f, pad->GetActuator(0)->GetRelativeSpeed());
    EXPECT_EQ(4, pad->GetActuator(0)->GetFlags());
    EXPECT_EQ(256, pad->GetActuator(1)->GetResolution());
    EXPECT_FLOAT_EQ(1.0f, pad->GetActuator(1)->GetRelativeStrength());
    EXPECT_FLOAT_EQ(0.5f, pad->GetActuator(1)->GetRelativeSpeed());
    EXPECT_EQ(nullptr, pad->GetActuator(2));
    // The first read sends the motor levels once (all off); unchanged levels are not sent again.
    ASSERT_EQ(1u, platform::pads::ActuatorLog().size());
    rig.Frame();
    EXPECT_EQ(1u, platform::pads::ActuatorLog().size());
}

TEST(PadStartUp, DigitalControllerAndRefusedAlignment) {
    // Without multitaps the second controller port is pad 4 of the script, logical port 1.
    PadRig rig(false, false, "plug 0 digital; plug 4 dualshock refusealign=2; press 0 up down; press 4 cross");
    rig.Frame();
    Ps2Pad* digital = rig.Pad(0);
    Ps2Pad* refusing = rig.Pad(1);
    ASSERT_NE(nullptr, digital);
    ASSERT_NE(nullptr, refusing);
    EXPECT_EQ(4, digital->GetState()); // no analog mode: straight to the end
    rig.Frame();
    EXPECT_EQ(0, digital->GetNumActuators());
    EXPECT_FALSE(digital->IsPressureModeOn());
    EXPECT_EQ(1.0f, digital->GetControlValue(DS_PAD_Y));
    EXPECT_EQ(0.0f, digital->GetControlValue(DS_LEFT_X));
    // Two refusals keep the pad in state 1, unread.
    EXPECT_EQ(1, refusing->GetState());
    rig.Frame();
    EXPECT_EQ(1, refusing->GetState());
    EXPECT_EQ(2, refusing->GetNumActuators()); // made once, only the alignment repeats
    rig.Frame();
    EXPECT_EQ(2, refusing->GetState());
    rig.Frame();
    EXPECT_EQ(4, refusing->GetState()); // no pressure buttons on a first DualShock
    rig.Frame();
    EXPECT_EQ(1.0f, refusing->GetControlValue(DS_CROSS));
}

TEST(PadStartUp, MotorCountIsBoundedBySixLevelBytes) {
    PadRig rig(false, true, "plug 0 dualshock2 motors=9");
    for (int i = 0; i < 5; ++i) rig.Frame();
    ASSERT_NE(nullptr, rig.Pad(0));
    EXPECT_EQ(kMaxActuators, rig.Pad(0)->GetNumActuators());
}

TEST(PadStartUp, UnlockedModeSwitchGivesDigitalData) {
    PadRig rig(false, false, "plug 0 dualshock; stick 0 255 0 128 128; next 6; modeswitch 0");
    for (int i = 0; i < 5; ++i) rig.Frame(); // start-up done, read from the fourth frame on
    EXPECT_EQ(1.0f, rig.Pad(0)->GetControlValue(DS_LEFT_X));
    EXPECT_EQ(1.0f, rig.Pad(0)->GetControlValue(DS_LEFT_Y));
    rig.Frame();
    EXPECT_EQ(0.0f, rig.Pad(0)->GetControlValue(DS_LEFT_X));
}

TEST(PadPolling, OncePerVerticalBlank) {
    PadRig rig(false, true, "plug 0 digital; next 3; press 0 cross");
    rig.Frame();
    rig.Frame();
    rig.Frame();
    Ps2Pad* pad = rig.Pad(0);
    EXPECT_EQ(1.0f, pad->GetControlValue(DS_CROSS));
    // No vertical blank: the device list and the pads are not polled.
    platform::pads::Poll(); // the controller moves on, but nobody reads it
    EXPECT_EQ(0, rig.devices.Update());
    EXPECT_EQ(1.0f, pad->GetControlValue(DS_CROSS));
    EXPECT_EQ(3, pad->GetControlFlags(DS_CROSS));
}

TEST(PadPolling, DestroyingAnotherManagerKeepsThisOnesPadsUpdating) {
    PadRig rig(false, true, "plug 0 digital");
    rig.Frame();
    ASSERT_NE(nullptr, rig.Pad(0));
    {
        Ps2DeviceManager other(false, true);
        platform::VBlank();
        EXPECT_TRUE(other.RequiresUpdate());
    }
    // The vertical blank still reaches the rig's manager and the pad library
    // still polls the controllers.
    rig.devices.EndUpdate();
    platform::VBlank();
    EXPECT_TRUE(rig.devices.RequiresUpdate());
    std::string errors;
    ASSERT_TRUE(platform::pads::LoadScriptText("plug 0 digital; press 0 cross", &errors)) << errors;
    for (int i = 0; i < 3; ++i) rig.Frame();
    ASSERT_NE(nullptr, rig.Pad(0));
    EXPECT_EQ(1.0f, rig.Pad(0)->GetControlValue(DS_CROSS));
}

TEST(PadPolling, PadPulledAndPluggedBack) {
    PadRig rig(false, true, "plug 4 digital; press 4 cross; next 3; unplug 4; next; plug 4 digital");
    rig.Frame();
    InSys::Device* first = rig.Pad(1);
    ASSERT_NE(nullptr, first);
    rig.Frame();
    rig.Frame(); // unplugged here
    EXPECT_EQ(nullptr, rig.Pad(1));
    EXPECT_EQ(0u, rig.devices.GetNumDevices());
    rig.Frame(); // plugged back: being found
    rig.Frame();
    ASSERT_NE(nullptr, rig.Pad(1));
    // The same control-set entry is refilled, the list keeps its length.
    EXPECT_EQ(2u, rig.devices.GetNumControlSetDevices(&dualshock_controlset));
    EXPECT_EQ(rig.Pad(1), rig.devices.GetControlSetDevice(&dualshock_controlset, 1));
    EXPECT_EQ(0.0f, rig.Pad(1)->GetControlValue(DS_CROSS)); // a new pad, a new start
}

TEST(PadPolling, EightPadsThroughTwoMultitaps) {
    std::string script = "tap 0 on; tap 1 on\n";
    for (int p = 0; p < 8; ++p) script += "plug " + std::to_string(p) + " dualshock2\n";
    script += "press 5 start\n";
    PadRig rig(true, true, script.c_str());
    for (int i = 0; i < 6; ++i) rig.Frame();
    EXPECT_EQ(8u, rig.manager.GetNumMultitaps() + 6u);
    EXPECT_EQ(2u, rig.manager.GetNumMultitaps());
    for (unsigned p = 0; p < 8; ++p) {
        ASSERT_NE(nullptr, rig.Pad(p)) << p;
        EXPECT_EQ(p, rig.Pad(p)->GetPort());
        EXPECT_EQ(p, rig.Pad(p)->GetIndex());
        EXPECT_EQ(p == 5 ? 1.0f : 0.0f, rig.Pad(p)->GetControlValue(DS_START)) << p;
    }
    // Without the multitaps only slot 0 of each port answers.
    PadRig plain(false, true, script.c_str());
    plain.Frame();
    EXPECT_EQ(2u, plain.devices.GetNumDevices());
    EXPECT_EQ(0u, plain.manager.GetNumMultitaps());
}

TEST(PadPolling, ActuatorLevelsReachTheController) {
    struct Rumble : InSys::ActuatorController {
        bool Update() override { return true; }
        bool IsHeapAllocated() const override { return false; }
        float GetAmount(const InSys::Device*, int actuator) const override { return actuator == 0 ? 1.0f : 0.5f; }
    } rumble;
    PadRig rig(false, true, "plug 0 dualshock2");
    InSys::Client client(&rig.manager, &dualshock_controlset, 1, 0, 1.0f, false);
    client.AddActuatorController(&rumble);
    for (int i = 0; i < 7; ++i) rig.Frame();
    const auto levels = platform::pads::MotorLevels(0);
    EXPECT_EQ(1, levels[0]);
    EXPECT_EQ(128, levels[1]);
    client.RemoveActuatorController(&rumble);
}

} // namespace
