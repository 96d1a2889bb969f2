// The input library core: devices, the device list, clients, actuators and
// the input manager's per-frame update.
#include "core/InSys.h"

#include <algorithm>
#include <map>

#include "core/InSysConfig.h"

namespace InSys {

// Carries input from devices to clients and actuator amounts back the other way, once per
// Manager::Update. That call refreshes the configuration and the devices, runs the mapper, updates
// the clients and ends by blending their controllers into one set of amounts per device. Clients
// register with the manager on construction and leave on destruction, so the manager has to
// outlive them. A changed client raises clientsChanged_, which makes the next update rebuild the
// mapping; a change in devices or configuration also has the clients configured again.
const LogicalCalibration default_analogue_axis_calibration = {0.4f, 1.0f};
const LogicalCalibration default_analogue_button_calibration = {0.0f, 1.0f};
const LogicalCalibration default_digital_axis_calibration = {0.0f, 1.0f};
const LogicalCalibration default_digital_button_calibration = {0.0f, 0.5f};

// Switches on the two bits as a number: 1 is analogue, 2 is axis, 3 is both, and 0 falls to the
// digital button. Other bits of type are masked off.
const LogicalCalibration* DefaultCalibration(int type) {
    switch (type & (CONTROL_ANALOG | CONTROL_AXIS)) {
    case 3:
        return &default_analogue_axis_calibration;
    case 1:
        return &default_analogue_button_calibration;
    case 2:
        return &default_digital_axis_calibration;
    default:
        return &default_digital_button_calibration;
    }
}

// ---- actuators --------------------------------------------------------------

struct SimpleActuator::Imp {
    int flags;
    int resolution;
    float strength;
    float speed;
};

SimpleActuator::SimpleActuator(int flags, int resolution, float relativeStrength, float relativeSpeed)
    : imp_(new Imp{flags, resolution, relativeStrength, relativeSpeed}) {}
SimpleActuator::~SimpleActuator() {
    delete imp_;
}
int SimpleActuator::GetFlags() const {
    return imp_->flags;
}
int SimpleActuator::GetResolution() const {
    return imp_->resolution;
}
float SimpleActuator::GetRelativeStrength() const {
    return imp_->strength;
}
float SimpleActuator::GetRelativeSpeed() const {
    return imp_->speed;
}

void ActuatorController::Initialise(Client*) {}

// ---- devices ------------------------------------------------------------------

Device::Device(const char* name, unsigned port, unsigned index, const ControlSet* set)
    : name_(name), port_(port), index_(index), set_(set), values_(new float[set->GetNumControls()]()),
      flags_(new unsigned char[set->GetNumControls()]()) {}

Device::~Device() = default;

// Compares each value with the state kept from the last call, so a went-down or went-up flag lasts
// for one call. The test is strict: 0.5 counts as up. Values of 0.2, 0.7, 0.7 and 0.1 in turn give
// no flag, down with went-down, down alone, then went-up.
void Device::UpdateControlFlags() {
    for (unsigned i = 0, n = set_->GetNumControls(); i < n; ++i) {
        bool down = values_[i] > 0.5f;
        bool was = (flags_[i] & FLAG_DOWN) != 0;
        if (down != was)
            flags_[i] = down ? (FLAG_DOWN | FLAG_WENT_DOWN) : FLAG_WENT_UP;
        else
            flags_[i] = down ? FLAG_DOWN : 0;
    }
}

void Device::SetActuators(const float* amounts) {
    for (int i = 0, n = GetNumActuators(); i < n; ++i) GetActuator(i)->Set(amounts[i]);
}

// ---- the device list ------------------------------------------------------------

struct DeviceManager::Imp {
    std::vector<Device*> devices; // ascending port
    std::map<unsigned, Device*> byPort;
    std::map<const ControlSet*, std::vector<Device*>> bySet;
};

DeviceManager::DeviceManager() : imp_(new Imp) {}
DeviceManager::~DeviceManager() = default;

void DeviceManager::DestroyDeviceList() {
    while (!imp_->devices.empty()) {
        Device* d = imp_->devices.front();
        RemoveDevice(d);
        delete d;
    }
}

int DeviceManager::BeginUpdate() {
    return 0;
}
int DeviceManager::EndUpdate() {
    return 0;
}
bool DeviceManager::RequiresUpdate() {
    return true;
}
unsigned DeviceManager::GetNumMultitaps() const {
    return 0;
}

int DeviceManager::Update() {
    if (!RequiresUpdate()) return 0;
    bool changed = UpdateDeviceList() > 0;
    // Joining with |= does not short-circuit, so the remaining steps and devices still run after
    // one has reported a change. Only results above 0 count as a change.
    changed |= BeginUpdate() > 0;
    for (std::size_t i = 0; i < imp_->devices.size(); ++i) changed |= imp_->devices[i]->Update() > 0;
    changed |= EndUpdate() > 0;
    return changed ? 1 : 0;
}

void DeviceManager::AddDevice(Device* device) {
    auto& list = imp_->devices;
    // upper_bound puts a device behind those with the same port, and byPort then names the newest
    // of them.
    auto at = std::upper_bound(list.begin(), list.end(), device->GetPort(),
                               [](unsigned port, const Device* d) { return port < d->GetPort(); });
    list.insert(at, device);
    imp_->byPort[device->GetPort()] = device;
    auto& slots = imp_->bySet[device->GetControlSet()];
    // An index of 2 in an empty set makes three slots, with 0 and 1 null until their devices
    // arrive.
    if (slots.size() < device->GetIndex() + 1u) slots.resize(device->GetIndex() + 1u, nullptr);
    slots[device->GetIndex()] = device;
}

void DeviceManager::RemoveDevice(Device* device) {
    auto& list = imp_->devices;
    list.erase(std::remove(list.begin(), list.end(), device), list.end());
    imp_->byPort.erase(device->GetPort());
    auto set = imp_->bySet.find(device->GetControlSet());
    // The slot is emptied, not erased, so the other devices of the set keep their indices.
    // GetNumControlSetDevices goes on counting it, and GetControlSetDevice can return null for an
    // index below that count.
    if (set != imp_->bySet.end() && device->GetIndex() < set->second.size()) set->second[device->GetIndex()] = nullptr;
}

unsigned DeviceManager::GetNumDevices() const {
    return static_cast<unsigned>(imp_->devices.size());
}

Device* DeviceManager::GetDevice(unsigned index) const {
    return index < imp_->devices.size() ? imp_->devices[index] : nullptr;
}

Device* DeviceManager::GetPortDevice(unsigned port) const {
    auto it = imp_->byPort.find(port);
    return it == imp_->byPort.end() ? nullptr : it->second;
}

unsigned DeviceManager::GetNumControlSetDevices(const ControlSet* set) const {
    auto it = imp_->bySet.find(set);
    return it == imp_->bySet.end() ? 0 : static_cast<unsigned>(it->second.size());
}

Device* DeviceManager::GetControlSetDevice(const ControlSet* set, unsigned index) const {
    auto it = imp_->bySet.find(set);
    if (it == imp_->bySet.end() || index >= it->second.size()) return nullptr;
    return it->second[index];
}

// ---- clients ----------------------------------------------------------------------

Client::Client(Manager* manager, const ControlSet* set, int purpose, int priority, float actuatorPriority,
               bool terminalActuatorNode)
    : manager_(manager), purpose_(purpose), priority_(priority), set_(set), values_(new float[set->GetNumControls()]()),
      flags_(new unsigned char[set->GetNumControls()]()), actuatorPriority_(actuatorPriority),
      terminal_(terminalActuatorNode) {
    // Registering waits until the members are set, since the manager reads the priority to place
    // the client and hands the client to the configuration.
    manager_->RegisterClient(this);
}

Client::~Client() {
    // Runs before the members are destroyed, so the mapping lets go of values_ while the array
    // still exists.
    manager_->UnregisterClient(this);
}

void Client::Update() {
    // Finished controllers are collected first, because removing one inside the loop would change
    // the vector being walked.
    std::vector<ActuatorController*> done;
    for (ActuatorController* c : controllers_)
        if (!c->Update()) done.push_back(c);
    for (ActuatorController* c : done) RemoveActuatorController(c);
}

void Client::SetDevice(unsigned slot, const Device* device) {
    if (devices_.size() <= slot) devices_.resize(slot + 1u, nullptr);
    devices_[slot] = device;
}

const Device* Client::GetDevice(unsigned slot) const {
    return slot < devices_.size() ? devices_[slot] : nullptr;
}

void Client::SetCalibration(unsigned control, const LogicalCalibration* calibration) {
    if (calibrations_.size() <= control) calibrations_.resize(control + 1u, nullptr);
    calibrations_[control] = calibration;
}

const LogicalCalibration* Client::GetCalibration(unsigned control) const {
    return control < calibrations_.size() ? calibrations_[control] : nullptr;
}

void Client::AddActuatorController(ActuatorController* controller) {
    controllers_.push_back(controller);
    controller->Initialise(this);
}

void Client::RemoveActuatorController(ActuatorController* controller) {
    auto end = std::remove(controllers_.begin(), controllers_.end(), controller);
    // A controller that is not attached here is left alone. An attached one is deleted if it
    // reports being heap allocated, so the caller's pointer may be dead after this call.
    if (end == controllers_.end()) return;
    controllers_.erase(end, controllers_.end());
    if (controller->IsHeapAllocated()) delete controller;
}

bool Client::IsResponsibleForDevice(const Device* device) const {
    return std::find(devices_.begin(), devices_.end(), device) != devices_.end();
}

// Adds to amounts without clearing them, so several clients can share one array; BlendActuators
// zeroes it first. The sum has no limit: controllers giving 0.5 and 0.75 at a weight of 0.5 add
// 0.625.
void Client::ConfigureDeviceActuators(const Device* device, float* amounts, float weight) const {
    for (int i = 0, n = device->GetNumActuators(); i < n; ++i) {
        float sum = 0.0f;
        for (const ActuatorController* c : controllers_) sum += c->GetAmount(device, i);
        amounts[i] += sum * weight;
    }
}

// Takes effect at the next remap, where UpdateMapping leaves the client out. The manager still
// calls its Update, and BlendActuators does not test for suspension.
void Client::Suspend() {
    if (suspended_) return;
    suspended_ = true;
    manager_->ClientChanged(this);
}

void Client::Resume() {
    if (!suspended_) return;
    suspended_ = false;
    manager_->ClientChanged(this);
}

// ---- the manager -------------------------------------------------------------------

Manager::Manager(DeviceManager* devices, ConfigManager* config, ControlMapper* mapper)
    : devices_(devices), config_(config), mapper_(mapper) {
    if (config_) config_->SetDeviceManager(devices_);
    // A mapper handed on from an earlier manager may still point into that
    // manager's clients: this one maps its own clients from nothing.
    if (mapper_) mapper_->Clear();
}

// Opens devices, configuration and mapper in that order; when a later one fails, those already
// open are closed in reverse, so a failed call leaves open_ false and can be repeated.
bool Manager::Open() {
    if (open_) return true;
    if (!devices_ || !config_ || !mapper_) return false;
    if (!devices_->Open()) return false;
    if (config_->Open()) {
        if (mapper_->Open()) {
            open_ = true;
            return true;
        }
        config_->Close();
    }
    devices_->Close();
    return false;
}

void Manager::Update() {
    if (!open_) return;
    bool remap = clientsChanged_;
    // Cleared before the work starts, so a change raised during this update survives to the next
    // one.
    clientsChanged_ = false;
    bool changed = config_->Update();
    changed |= devices_->Update() != 0;
    if (changed) {
        ConfigureClients();
        remap = true;
    }
    if (remap) UpdateMapping();
    // Runs after the devices so that it works from this frame's values, and before the clients so
    // that they see the result.
    mapper_->Update();
    // A client may unregister itself in its update: step past it first.
    for (auto it = clients_.begin(); it != clients_.end();) (*it++)->Update();
    BlendActuators();
}

void Manager::BlendActuators() {
    std::vector<Client*> candidates;
    for (unsigned d = 0, n = devices_->GetNumDevices(); d < n; ++d) {
        Device* device = devices_->GetDevice(d);
        int actuators = device->GetNumActuators();
        if (actuators <= 0) continue;
        candidates.clear();
        for (Client* c : clients_)
            if (c->GetActuatorPriority() > 0.0f && c->IsResponsibleForDevice(device)) candidates.push_back(c);
        // Ascending order lets a terminal client cut off those sorted after it. With priorities 1,
        // 2 (terminal) and 5, the last is dropped and the others weigh 1/3 and 2/3.
        std::stable_sort(candidates.begin(), candidates.end(), [](const Client* a, const Client* b) {
            return a->GetActuatorPriority() < b->GetActuatorPriority();
        });
        auto terminal = std::find_if(candidates.begin(), candidates.end(),
                                     [](const Client* c) { return c->IsTerminalActuatorNode(); });
        if (terminal != candidates.end()) candidates.erase(terminal + 1, candidates.end());
        float total = 0.0f;
        for (const Client* c : candidates) total += c->GetActuatorPriority();
        float scale = total > 0.0f ? 1.0f / total : 0.0f;
        scratch_.assign(static_cast<std::size_t>(actuators), 0.0f);
        for (const Client* c : candidates)
            c->ConfigureDeviceActuators(device, scratch_.data(), c->GetActuatorPriority() * scale);
        // Sent even without candidates, and then all zero, so a device whose last client has gone
        // does not keep its old amounts.
        device->SetActuators(scratch_.data());
    }
}

unsigned Manager::GetNumMultitaps() const {
    return devices_ ? devices_->GetNumMultitaps() : 0;
}

Device* Manager::GetPortDevice(unsigned port) const {
    return devices_ ? devices_->GetPortDevice(port) : nullptr;
}

void Manager::RegisterClient(Client* client) {
    if (config_) config_->ConfigureClient(client);
    // Goes before the first client with a higher priority number, so the list stays ascending and
    // equals keep their order of registration: a 2 added to 1, 2, 2, 5 lands before the 5.
    auto at = std::find_if(clients_.begin(), clients_.end(),
                           [client](const Client* c) { return CompareClientPriorities(client, c); });
    clients_.insert(at, client);
    clientsChanged_ = true;
}

void Manager::UnregisterClient(Client* client) {
    clients_.remove(client);
    clientsChanged_ = true;
    // The client's values are about to be freed: the mapping must not write
    // to them, even if no update comes before the next mapper run.
    if (open_) UpdateMapping();
}

bool Manager::ClientChanged(Client*) {
    clientsChanged_ = true;
    return true;
}

void Manager::ConfigureClients() {
    for (Client* c : clients_) config_->ConfigureClient(c);
}

// Callers make sure the manager is open, as mapper_ may be null otherwise. The mapper gets the
// clients in list order, lowest priority number first.
void Manager::UpdateMapping() {
    mapper_->Clear();
    for (Client* c : clients_)
        if (!c->IsSuspended()) mapper_->AddClient(c);
}

bool Manager::CompareClientPriorities(const Client* a, const Client* b) {
    return a->GetPriority() < b->GetPriority();
}

} // namespace InSys
