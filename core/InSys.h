// The input library: devices, clients that read them by control index, the
// manager that runs the per-frame update and blends vibration requests.
#pragma once

#include <list>
#include <memory>
#include <vector>

#include "Vorn/InputManager.h"

namespace InSys {

class Manager;
class Client;
class ConfigManager;
class ControlMapper;
class Actuator;

// Control type bits.
enum : int {
    CONTROL_ANALOG = 1,     // a continuous value
    CONTROL_AXIS = 2,       // a signed range
    CONTROL_MULTISOURCE = 8 // client controls: several sources set the press flags
};

// Press flag bits, the same on devices and clients.
enum : unsigned char { FLAG_DOWN = 1, FLAG_WENT_DOWN = 2, FLAG_WENT_UP = 4 };

struct Control {
    const char* name;
    int type;
    float minimum;
    float maximum;
};

// A named set of controls. Sets are static objects compared by address.
class ControlSet {
public:
    const char* name;
    constexpr explicit ControlSet(const char* setName) : name(setName) {}
    virtual unsigned GetNumControls() const = 0;
    virtual Control GetControl(unsigned index) const = 0;

protected:
    ~ControlSet() = default;
};

class SimpleControlSet : public ControlSet {
public:
    constexpr SimpleControlSet(const char* setName, const Control* controls, unsigned count)
        : ControlSet(setName), controls_(controls), count_(count) {}
    unsigned GetNumControls() const override { return count_; }
    Control GetControl(unsigned index) const override { return controls_[index]; }

private:
    const Control* controls_;
    unsigned count_;
};

struct LogicalCalibration {
    float deadZone;
    float fullScale;
};

struct PhysicalCalibration {
    float minimum;
    float centre;
    float maximum;
};

extern const LogicalCalibration default_analogue_axis_calibration;
extern const LogicalCalibration default_analogue_button_calibration;
extern const LogicalCalibration default_digital_axis_calibration;
extern const LogicalCalibration default_digital_button_calibration;

// The default calibration of a client control of the given type (0 to 3).
const LogicalCalibration* DefaultCalibration(int type);

class Actuator {
public:
    virtual ~Actuator() = default;
    virtual int GetFlags() const = 0;
    virtual int GetResolution() const = 0;
    virtual float GetRelativeStrength() const = 0;
    virtual float GetRelativeSpeed() const = 0;
    virtual void Set(float level) = 0;
};

class SimpleActuator : public Actuator {
public:
    SimpleActuator(int flags, int resolution, float relativeStrength, float relativeSpeed);
    ~SimpleActuator() override;
    int GetFlags() const override;
    int GetResolution() const override;
    float GetRelativeStrength() const override;
    float GetRelativeSpeed() const override;

private:
    struct Imp;
    Imp* imp_;
};

// One connected device; the back end writes its values.
class Device {
public:
    Device(const char* name, unsigned port, unsigned index, const ControlSet* set);
    virtual ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // Non-zero when the clients need to be reconfigured.
    virtual int Update() = 0;
    virtual void SetControlCalibration(unsigned control, const PhysicalCalibration* calibration) = 0;
    virtual void GetControlCalibration(unsigned control, PhysicalCalibration* calibration) const = 0;
    virtual float GetUncalibratedControlValue(unsigned control) const = 0;
    virtual int GetNumActuators() const = 0;
    virtual Actuator* GetActuator(int index) const = 0;

    const char* GetName() const { return name_; }
    unsigned GetPort() const { return port_; }
    unsigned GetIndex() const { return index_; }
    const ControlSet* GetControlSet() const { return set_; }
    Control GetControl(unsigned control) const { return set_->GetControl(control); }
    float GetControlValue(unsigned control) const { return values_[control]; }
    const float* GetControlValueAddress(unsigned control) const { return &values_[control]; }
    unsigned char GetControlFlags(unsigned control) const { return flags_[control]; }
    // Press flags from the values: down above 0.5.
    void UpdateControlFlags();
    // Sets actuator i to amounts[i] for every actuator.
    void SetActuators(const float* amounts);

protected:
    float* Values() { return values_.get(); }

private:
    const char* name_;
    unsigned port_;
    unsigned index_;
    const ControlSet* set_;
    std::unique_ptr<float[]> values_;
    std::unique_ptr<unsigned char[]> flags_;
};

// The list of connected devices, filled by a platform back end.
class DeviceManager {
public:
    DeviceManager();
    virtual ~DeviceManager();
    DeviceManager(const DeviceManager&) = delete;
    DeviceManager& operator=(const DeviceManager&) = delete;

    virtual int CreateDeviceList() = 0;
    virtual int UpdateDeviceList() = 0;
    virtual void DestroyDeviceList();
    virtual int BeginUpdate();
    virtual int EndUpdate();
    virtual bool RequiresUpdate();
    virtual unsigned GetNumPorts() const = 0;
    virtual unsigned GetNumMultitaps() const;

    bool Open() { return CreateDeviceList() != 0; }
    void Close() { DestroyDeviceList(); }
    int Update();

    void AddDevice(Device* device);
    void RemoveDevice(Device* device);

    unsigned GetNumDevices() const;
    Device* GetDevice(unsigned index) const;
    Device* GetPortDevice(unsigned port) const;
    unsigned GetNumControlSetDevices(const ControlSet* set) const;
    Device* GetControlSetDevice(const ControlSet* set, unsigned index) const;

private:
    struct Imp;
    std::unique_ptr<Imp> imp_;
};

// A vibration source a game component attaches to a client.
class ActuatorController {
public:
    virtual ~ActuatorController() = default;
    virtual void Initialise(Client* client);
    // False to be detached.
    virtual bool Update() = 0;
    // True when the client deletes the controller as it detaches it.
    virtual bool IsHeapAllocated() const = 0;
    virtual float GetAmount(const Device* device, int actuator) const = 0;
};

struct ControlMap;

// One consumer of input.
class Client {
public:
    Client(Manager* manager, const ControlSet* set, int purpose, int priority, float actuatorPriority,
           bool terminalActuatorNode);
    virtual ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    virtual void Update();

    int GetPurpose() const { return purpose_; }
    int GetPriority() const { return priority_; }
    const ControlSet* GetControlSet() const { return set_; }
    const ControlMap* GetControlMap() const { return map_; }
    void SetControlMap(const ControlMap* map) { map_ = map; }
    float GetActuatorPriority() const { return actuatorPriority_; }
    bool IsTerminalActuatorNode() const { return terminal_; }
    bool IsSuspended() const { return suspended_; }

    void SetDevice(unsigned slot, const Device* device);
    const Device* GetDevice(unsigned slot) const;
    // Empties every device slot.
    void ClearDevices() { devices_.clear(); }
    void SetCalibration(unsigned control, const LogicalCalibration* calibration);
    const LogicalCalibration* GetCalibration(unsigned control) const;

    Control GetControl(unsigned control) const { return set_->GetControl(control); }
    float GetControlValue(unsigned control) const { return values_[control]; }
    signed char GetControlFlags(unsigned control) const { return static_cast<signed char>(flags_[control]); }
    float* GetControlValueAddress(unsigned control) { return &values_[control]; }
    unsigned char* GetControlFlagsAddress(unsigned control) { return &flags_[control]; }
    bool IsControlDown(unsigned control) const { return (flags_[control] & FLAG_DOWN) != 0; }
    bool WasControlPressed(unsigned control) const { return (flags_[control] & FLAG_WENT_DOWN) != 0; }
    bool WasControlReleased(unsigned control) const { return (flags_[control] & FLAG_WENT_UP) != 0; }

    void AddActuatorController(ActuatorController* controller);
    void RemoveActuatorController(ActuatorController* controller);
    bool IsResponsibleForDevice(const Device* device) const;
    void ConfigureDeviceActuators(const Device* device, float* amounts, float weight) const;

    void Suspend();
    void Resume();

private:
    Manager* manager_;
    int purpose_;
    int priority_;
    const ControlSet* set_;
    const ControlMap* map_ = nullptr;
    std::vector<const Device*> devices_;
    std::vector<const LogicalCalibration*> calibrations_;
    std::vector<ActuatorController*> controllers_;
    bool suspended_ = false;
    std::unique_ptr<float[]> values_;
    std::unique_ptr<unsigned char[]> flags_;
    float actuatorPriority_;
    bool terminal_;
};

// The program's one input manager; the renderer hands it out as its input
// manager (Vorn::IInputManager), and its users call it directly.
class Manager : public Vorn::IInputManager {
public:
    Manager(DeviceManager* devices, ConfigManager* config, ControlMapper* mapper);

    bool Open();
    void Update();
    ConfigManager* GetConfigManager() const { return config_; }
    unsigned GetNumMultitaps() const;
    Device* GetPortDevice(unsigned port) const;

    void RegisterClient(Client* client);
    void UnregisterClient(Client* client);
    bool ClientChanged(Client* client);
    void ConfigureClients();
    void UpdateMapping();

    static bool CompareClientPriorities(const Client* a, const Client* b);

    bool IsOpen() const { return open_; }
    // The clients in list order (priority order).
    const std::list<Client*>& GetClients() const { return clients_; }

private:
    void BlendActuators();

    bool open_ = false;
    DeviceManager* devices_;
    ConfigManager* config_;
    ControlMapper* mapper_;
    std::list<Client*> clients_;
    bool clientsChanged_ = false;
    std::vector<float> scratch_;
};

} // namespace InSys
