// Input configuration: which device and which control map each client gets,
// generated maps, and the per-frame copy of device values into clients.
#include "core/InSysConfig.h"

#include <algorithm>
#include <array>

namespace InSys {

// ---- the configuration manager --------------------------------------------------

SimpleConfigManager::SimpleConfigManager(ControlMapGenerator* generator) : ConfigManager(generator) {}

// The qualified call names the function that runs, because a virtual call from a destructor never
// reaches a derived class.
SimpleConfigManager::~SimpleConfigManager() {
    SimpleConfigManager::Close();
}

void SimpleConfigManager::Close() {
    for (ControlMap* map : generated_) FreeGeneratedMap(map);
    generated_.clear();
}

// The list is chosen by the key together with the map's own client set, so map must not be null. A
// map already listed under that key keeps its old place and does not become the most recent, but
// the change is still flagged. The pointer is stored, not the map, so the map must stay alive
// while it is registered.
bool SimpleConfigManager::AddMap(const ControlMap* map, int key) {
    auto& list = maps_[MapKey{key, map->clientSet}];
    if (std::find(list.begin(), list.end(), map) == list.end()) list.push_back(map);
    mapsChanged_ = true;
    return true;
}

// Works only with the key the map was added under, and matches by address. An unknown map or key
// does nothing and raises no change. Clients already configured with the map keep pointing at it
// until they are configured again.
void SimpleConfigManager::RemoveMap(const ControlMap* map, int key) {
    auto it = maps_.find(MapKey{key, map->clientSet});
    if (it == maps_.end()) return;
    auto at = std::find(it->second.begin(), it->second.end(), map);
    if (at == it->second.end()) return;
    it->second.erase(at);
    mapsChanged_ = true;
}

// The argument is not used. Maps are held by pointer, so an edit made in place is already visible
// here and only the change flag has to be raised.
bool SimpleConfigManager::UpdateMap(const ControlMap*) {
    mapsChanged_ = true;
    return true;
}

// Reading the flag also clears it, so a batch of map changes is reported once, and a caller that
// drops the result loses the report.
bool SimpleConfigManager::Update() {
    bool changed = mapsChanged_;
    mapsChanged_ = false;
    return changed;
}

// Tries the registered maps from the most specific key to the least, then falls back on a
// generated one. Purpose 3 looks under 3, 9 and 0; purpose 10 under 10 and 0; purpose 0 under 0
// alone.
bool SimpleConfigManager::ConfigureClient(Client* client) {
    const int purpose = client->GetPurpose();
    const ControlSet* set = client->GetControlSet();
    std::vector<int> keys{purpose};
    if (purpose >= 1 && purpose <= 8) keys.push_back(MAPKEY_ANY_PLAYER);
    if (purpose != MAPKEY_ANY) keys.push_back(MAPKEY_ANY);
    for (int key : keys) {
        auto it = maps_.find(MapKey{key, set});
        if (it == maps_.end()) continue;
        // The most recently registered map is tried first.
        for (auto map = it->second.rbegin(); map != it->second.rend(); ++map)
            if (ConfigureWithMap(client, purpose, *map)) return true;
    }
    // No registered map could be filled, so take the first device this purpose may have, whatever
    // its control set.
    const Device* device = AllocateDevice(purpose, nullptr, 0);
    // Having no device counts as success: the client ends up with no map and no devices. A device
    // with no generator to map it is the failure case.
    if (!device) return ConfigureClient(client, purpose, nullptr, nullptr, 0);
    if (!generator_) return false;
    ControlMap* map = generator_->GenerateMap(device->GetControlSet(), set);
    generated_.push_back(map);
    // Registered under the key for any purpose, so that later calls with the same client set can
    // find this map instead of generating another. It also raises the change flag, so the next
    // Update returns true.
    AddMap(map, MAPKEY_ANY);
    return ConfigureClient(client, purpose, map, &device, 1);
}

// Finds a device for every slot before touching the client, so a map that cannot be filled leaves
// the client as it was and the next map can be tried.
bool SimpleConfigManager::ConfigureWithMap(Client* client, int purpose, const ControlMap* map) {
    std::vector<const Device*> devices(static_cast<std::size_t>(std::max(map->deviceSetCount, 0)));
    for (std::size_t i = 0; i < devices.size(); ++i) {
        unsigned n = 0;
        // n counts the earlier slots with the same set, so that repeated sets ask for different
        // devices: slots {A, B, A} ask for number 0 of A, 0 of B and 1 of A.
        for (std::size_t j = 0; j < i; ++j) n += map->deviceSets[j] == map->deviceSets[i] ? 1u : 0u;
        devices[i] = AllocateDevice(purpose, map->deviceSets[i], n);
        if (!devices[i]) return false;
    }
    return ConfigureClient(client, purpose, map, devices.data(), static_cast<unsigned>(devices.size()));
}

bool SimpleConfigManager::ConfigureClient(Client* client, int, const ControlMap* map, const Device* const* devices,
                                          unsigned count) {
    // A client left without a map lets go of its devices: a pointer kept to a
    // device that has gone could otherwise match a new device built at the
    // same address, and the client would answer for that device's motors.
    if (!map) client->ClearDevices();
    for (unsigned i = 0; i < count; ++i) client->SetDevice(i, devices[i]);
    // The client keeps the bare pointer, so the map has to outlive its use there.
    client->SetControlMap(map);
    const ControlSet* set = client->GetControlSet();
    // Every control goes back to the default for its type, so a calibration set by hand has to be
    // set again after this.
    for (unsigned i = 0, n = set->GetNumControls(); i < n; ++i)
        client->SetCalibration(i, DefaultCalibration(set->GetControl(i).type));
    return true;
}

// A lookup that reserves nothing: two clients can be given the same device, and the mapper then
// settles which of them reads a control. A null set accepts a device of any set.
const Device* SimpleConfigManager::AllocateDevice(int purpose, const ControlSet* set, unsigned n) const {
    if (!deviceManager_) return nullptr;
    const DeviceManager& dm = *deviceManager_;
    // Purposes 1 to 8 are tied to one port, purpose 3 to port 2, and have one device at most. A
    // map that names the same set twice therefore never fits them.
    if (purpose >= 1 && purpose <= 8) {
        if (n != 0) return nullptr;
        unsigned port = static_cast<unsigned>(purpose - 1);
        if (port > dm.GetNumPorts()) return nullptr;
        const Device* device = dm.GetPortDevice(port);
        if (!device || (set && device->GetControlSet() != set)) return nullptr;
        return device;
    }
    unsigned count = set ? dm.GetNumControlSetDevices(set) : dm.GetNumDevices();
    auto nth = [&](unsigned i) -> const Device* { return set ? dm.GetControlSetDevice(set, i) : dm.GetDevice(i); };
    // Purpose 10 counts back from the last device and refuses port 0. With three devices, n = 0
    // takes index 2 and n = 1 takes index 1. The test on n keeps the unsigned subtraction from
    // wrapping.
    if (purpose == 10) {
        if (n >= count) return nullptr;
        const Device* device = nth(count - 1 - n);
        return (device && device->GetPort() != 0) ? device : nullptr;
    }
    // Other purposes, 0 among them, take device n whatever its port.
    return nth(n);
}

// ---- the map generator --------------------------------------------------------------

namespace {

// A device control the generator can still hand out. halfUsed is set once the negative side of an
// axis has gone to a button and the positive side is still free.
struct ControlEntry {
    int deviceControl;
    int halfUsed;
};

} // namespace

// Pools the device controls by the low two type bits, then lets the client controls choose in
// index order, so earlier ones get the better matches. A client control that finds nothing
// suitable gets no element.
ControlMap* SimpleControlMapGenerator::GenerateMap(const ControlSet* deviceSet, const ControlSet* clientSet) {
    std::array<std::vector<ControlEntry>, 4> pools;
    for (unsigned i = 0, n = deviceSet->GetNumControls(); i < n; ++i)
        pools[static_cast<std::size_t>(deviceSet->GetControl(i).type & 3)].push_back({static_cast<int>(i), 0});
    // Row is the client type, entries are the pools in order of preference: the same type, then
    // the same shape with the other resolution, then the other shape. An analogue button (1) tries
    // 1, 0, 3, 2.
    static constexpr int kOrder[4][4] = {{0, 1, 2, 3}, {1, 0, 3, 2}, {2, 3, 0, 1}, {3, 2, 1, 0}};
    std::vector<ControlMap::Element> elements;
    for (unsigned c = 0, n = clientSet->GetNumControls(); c < n; ++c) {
        const int type = clientSet->GetControl(c).type & 3;
        const bool clientAxis = (type & CONTROL_AXIS) != 0;
        const int cc = static_cast<int>(c);
        for (int k : kOrder[type]) {
            auto& pool = pools[static_cast<std::size_t>(k)];
            if (k < 2) { // a button pool
                // An axis can be built from two buttons of one pool. The first is negated, so
                // pressing it gives -1, the second gives +1, and both together sum to 0 in the
                // mapper.
                if (clientAxis) {
                    if (pool.size() < 2) continue;
                    elements.push_back({cc, 0, pool[0].deviceControl, MAP_MODE_NEGATE});
                    elements.push_back({cc, 0, pool[1].deviceControl, 0});
                    pool.erase(pool.begin(), pool.begin() + 2);
                    break;
                }
                if (pool.empty()) continue;
                elements.push_back({cc, 0, pool[0].deviceControl, 0});
                pool.erase(pool.begin());
                break;
            }
            if (clientAxis) { // an axis pool
                // An axis that has given one side to a button is passed over, since a whole one is
                // needed here.
                auto free = std::find_if(pool.begin(), pool.end(), [](const ControlEntry& e) { return !e.halfUsed; });
                if (free == pool.end()) continue;
                elements.push_back({cc, 0, free->deviceControl, 0});
                pool.erase(free);
                break;
            }
            if (pool.empty()) continue;
            // A button takes one side of an axis: the negated element answers to the negative
            // side, and the next button to reach this pool gets the positive side and uses the
            // axis up. The half-used entry stays at the front until then.
            if (!pool[0].halfUsed) {
                elements.push_back({cc, 0, pool[0].deviceControl, MAP_MODE_NEGATE});
                pool[0].halfUsed = 1;
            } else {
                elements.push_back({cc, 0, pool[0].deviceControl, 0});
                pool.erase(pool.begin());
            }
            break;
        }
    }
    auto* map = new ControlMap{};
    map->clientSet = clientSet;
    // Allocated as an array even for one set, to match the delete[] in FreeGeneratedMap.
    map->deviceSets = new const ControlSet* [1] { deviceSet };
    map->deviceSetCount = 1;
    auto* copy = new ControlMap::Element[elements.size()];
    std::copy(elements.begin(), elements.end(), copy);
    map->elements = copy;
    map->elementCount = static_cast<int>(elements.size());
    return map;
}

// Only for maps whose arrays came from new[], never for static maps, and map must not be null.
void FreeGeneratedMap(ControlMap* map) {
    delete[] map->deviceSets;
    delete[] map->elements;
    delete map;
}

// ---- the control mapper ----------------------------------------------------------------

void SimpleControlMapper::AddClient(Client* client) {
    // A client without a map adds no elements, so the mapper leaves its values alone.
    const ControlMap* map = client->GetControlMap();
    if (!map) return;
    std::vector<Element> batch;
    for (int i = 0; i < map->elementCount; ++i) {
        const ControlMap::Element& e = map->elements[i];
        const Device* device = client->GetDevice(static_cast<unsigned>(e.deviceSlot));
        if (!device) continue;
        const unsigned cc = static_cast<unsigned>(e.clientControl);
        const unsigned dc = static_cast<unsigned>(e.deviceControl);
        Element el{};
        el.source = device->GetControlValueAddress(dc);
        el.destination = client->GetControlValueAddress(cc);
        // A device control feeds only the first client whose map reads it.
        if (std::any_of(elements_.begin(), elements_.end(),
                        [&](const Element& other) { return other.source == el.source; }))
            continue;
        // A disabled element has no flags, so Update skips it, but it still claims its source and
        // keeps later clients from reading that control.
        if (e.mode & MAP_MODE_DISABLED) {
            batch.push_back(el);
            continue;
        }
        const Control C = client->GetControl(cc);
        const Control D = device->GetControl(dc);
        const LogicalCalibration* L = client->GetCalibration(cc);
        const bool clientAxis = (C.type & CONTROL_AXIS) != 0;
        // A button fed by an axis is clamped at 0, which cuts off the wrong side. For an axis the
        // signed bit does not clamp by itself; it picks the lower bound and the two-sided press
        // test.
        if (!clientAxis)
            el.flags = EL_ACTIVE | EL_PRESS_FLAGS | ((D.type & CONTROL_AXIS) ? EL_CLAMP : 0u);
        else
            // Axes report presses too, judged on how far the value is from
            // the centre: without them a stick flicked across and let go
            // would never be seen as released (the front end's cheat is
            // entered with the right stick).
            el.flags = EL_ACTIVE | EL_CLAMP_SIGNED | EL_PRESS_FLAGS;
        if (e.mode & MAP_MODE_NEGATE) el.flags |= EL_NEGATE;
        if (C.type & CONTROL_MULTISOURCE) el.flags |= EL_MERGE_FLAGS;
        el.destinationFlags = client->GetControlFlagsAddress(cc);
        // Deflection past the dead zone is stretched to reach 1 at full scale. With dead zone 0.2
        // and full scale 0.7 the factor is 2, so 0.45 becomes 0.5. The identity calibration, 0 and
        // 1, skips the step.
        if (L && !(L->deadZone == 0.0f && L->fullScale == 1.0f)) {
            el.flags |= EL_DEADZONE;
            el.deadZoneScale = 1.0f / (L->fullScale - L->deadZone);
            el.deadZone = L->deadZone;
        }
        const float standardMin = clientAxis ? -1.0f : 0.0f;
        // Values are worked out in the standard range and moved to the control's own range last.
        // An axis from -2 to 6 gets scale 4 and offset 2, so -1 gives -2 and 1 gives 6.
        if (C.maximum != 1.0f || C.minimum != standardMin) {
            el.flags |= EL_RESCALE;
            if (clientAxis) {
                el.scale = (C.maximum - C.minimum) / 2.0f;
                el.offset = C.minimum + (C.maximum - C.minimum) / 2.0f;
            } else {
                el.scale = C.maximum - C.minimum;
                el.offset = C.minimum;
            }
        }
        // A digital client control fed by an analogue one snaps to whole steps.
        if (!(C.type & CONTROL_ANALOG) && (D.type & CONTROL_ANALOG)) el.flags |= EL_QUANTISE;
        // Several elements onto one client control form a chain: the earlier
        // ones sum raw values, the last one finishes the value.
        for (auto prev = batch.rbegin(); prev != batch.rend(); ++prev) {
            if (!(prev->flags & EL_ACTIVE) || prev->destination != el.destination) continue;
            el.flags |= EL_ADD | EL_CLAMP | (prev->flags & EL_QUANTISE);
            // Takes clamp, quantise, rescale, press flags and flag merging off the earlier
            // element. Negation, dead zone and add stay, so a chain of three or more still sums
            // correctly.
            prev->flags &= ~0x3D0u;
            break;
        }
        batch.push_back(el);
    }
    // Appended only now, so the claim test above sees other clients' elements but not this batch.
    // That lets one client read a source twice, as two buttons sharing an axis do.
    elements_.insert(elements_.end(), batch.begin(), batch.end());
}

// Runs the elements in stored order, which chains depend on: the earlier element must have written
// its part before the later one adds to it.
void SimpleControlMapper::Update() {
    for (const Element& el : elements_) {
        const unsigned f = el.flags;
        if (!(f & EL_ACTIVE)) continue;
        float v = *el.source;
        if (f & EL_NEGATE) v = -v;
        if (f & EL_DEADZONE) {
            if (v > el.deadZone || v < -el.deadZone)
                v = (v > 0.0f ? v - el.deadZone : v + el.deadZone) * el.deadZoneScale;
            else
                v = 0.0f;
        }
        // The destination holds what the earlier element of the chain wrote in this same pass, not
        // last frame's result.
        if (f & EL_ADD) v += *el.destination;
        if (f & EL_CLAMP) {
            v = std::min(v, 1.0f);
            v = std::max(v, (f & EL_CLAMP_SIGNED) ? -1.0f : 0.0f);
        }
        // The steps are at 0.1 either side of zero: 0.3 becomes 1, 0.05 becomes 0 and -0.3 becomes
        // -1.
        if (f & EL_QUANTISE) v = v >= 0.1f ? 1.0f : (v > -0.1f ? 0.0f : -1.0f);
        if (f & EL_PRESS_FLAGS) {
            const unsigned char old = *el.destinationFlags;
            // Axes (the signed lower bound) are down either side of the centre.
            const bool down = (f & EL_CLAMP_SIGNED) ? (v > 0.1f || v < -0.1f) : v > 0.1f;
            unsigned char now;
            // The old down bit is the only memory of the last pass, so a change shows as went-down
            // or went-up for one pass. With merging, the old transition bits are kept: 3 followed
            // by a release gives 2 | 4 = 6.
            if (down != ((old & FLAG_DOWN) != 0))
                now = down ? (FLAG_DOWN | FLAG_WENT_DOWN) : FLAG_WENT_UP;
            else
                now = down ? FLAG_DOWN : 0;
            *el.destinationFlags = (f & EL_MERGE_FLAGS) ? static_cast<unsigned char>((old & ~FLAG_DOWN) | now) : now;
        }
        // Done after the press test, whose 0.1 threshold holds for the standard range only.
        if (f & EL_RESCALE) v = v * el.scale + el.offset;
        *el.destination = v;
    }
}

} // namespace InSys
