// The pad and multitap back end of the input library: the console's
// controller ports (two, or eight through two multitaps), one device per
// connected controller, vibration motors, and the vertical-blank gate that
// limits polling to once per displayed field.
#pragma once

#include <memory>

#include "core/InSys.h"

namespace Ps2Input {

// The 19 controls of a DualShock controller.
enum : unsigned {
    DS_LEFT_X = 0,
    DS_LEFT_Y = 1,
    DS_RIGHT_X = 2,
    DS_RIGHT_Y = 3,
    DS_PAD_X = 4,
    DS_PAD_Y = 5,
    DS_SQUARE = 6,
    DS_TRIANGLE = 7,
    DS_CIRCLE = 8,
    DS_CROSS = 9,
    DS_L1 = 10,
    DS_L2 = 11,
    DS_L3 = 12,
    DS_R1 = 13,
    DS_R2 = 14,
    DS_R3 = 15,
    DS_SELECT = 16, // named "Right Trigger" in the table
    DS_START = 17,  // named "Select Button" in the table
    DS_UNUSED = 18, // "Start Button": never written
    DS_NUM_CONTROLS = 19
};

extern const InSys::Control dualshock_controls[DS_NUM_CONTROLS];
extern const InSys::SimpleControlSet dualshock_controlset;

// Points at the device manager's vertical-blank-seen flag while it exists.
extern volatile bool* vblank_pointer;
int VBlankInterrupt(int cause);

float DigitalToAnalogAxes(unsigned char value);
float DigitalToAnalogButton(unsigned char value);

// Decodes a controller's 32-byte report into the 19 DualShock values
// (entry 18 is left alone). Returns false, touching nothing, when byte 0
// says the report is not valid.
bool DecodePadReport(const unsigned char* report, bool pressureModeOn, float* values);

// Motors at most: the pad has six level bytes.
constexpr int kMaxActuators = 6;

class Ps2Actuator : public InSys::SimpleActuator {
public:
    Ps2Actuator(int flags, int resolution, float relativeStrength, float relativeSpeed, unsigned char* level);
    void Set(float level) override;

private:
    unsigned char* level_;
};

class Ps2Pad : public InSys::Device {
public:
    Ps2Pad(unsigned logicalPort, unsigned index, int port, int slot, bool lockAnalogMode);
    ~Ps2Pad() override;

    int Update() override;
    void SetControlCalibration(unsigned control, const InSys::PhysicalCalibration* calibration) override;
    void GetControlCalibration(unsigned control, InSys::PhysicalCalibration* calibration) const override;
    float GetUncalibratedControlValue(unsigned control) const override;
    int GetNumActuators() const override { return actuatorCount_; }
    InSys::Actuator* GetActuator(int index) const override;

    // Start-up step: returns true when it acted this update.
    bool RunStateMachine();
    bool SetupActuators();

    int GetState() const { return state_; }
    bool IsPressureModeOn() const { return pressureMode_; }

private:
    int port_;
    int slot_;
    bool lockAnalogMode_;
    int state_ = 0;
    bool pressureMode_ = false;
    int actuatorCount_ = 0;
    InSys::Actuator** actuators_ = nullptr;
    unsigned char levels_[6] = {0, 0, 0, 0, 0, 0};
    unsigned char levelsSent_[6] = {1, 1, 1, 1, 1, 1};
};

class Ps2DeviceManager : public InSys::DeviceManager {
public:
    Ps2DeviceManager(bool useMultitaps, bool lockAnalogMode);
    ~Ps2DeviceManager() override;

    int CreateDeviceList() override;
    int UpdateDeviceList() override;
    int EndUpdate() override;
    bool RequiresUpdate() override;
    unsigned GetNumPorts() const override;
    unsigned GetNumMultitaps() const override;

private:
    struct Imp;
    std::unique_ptr<Imp> imp_;
};

} // namespace Ps2Input
