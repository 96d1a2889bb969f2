// Input configuration: control maps, the configuration manager that allots
// devices and maps to clients, the map generator and the control mapper that
// copies device values into client values every frame.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "core/InSys.h"

namespace InSys {

// Ties client controls to device controls by index. The map does not free its arrays, because it
// may be static data as well as generated.
struct ControlMap {
    struct Element {
        int clientControl;
        // Index into deviceSets, and into the client's device slots, which are filled in the same
        // order.
        int deviceSlot;
        int deviceControl;
        int mode; // bit 0: disabled; bit 1: negate the device value
    };
    const ControlSet* clientSet;
    // One entry per device wanted; a set listed twice asks for two different devices.
    const ControlSet* const* deviceSets;
    int deviceSetCount;
    const Element* elements;
    int elementCount;
};

enum : int { MAP_MODE_DISABLED = 1, MAP_MODE_NEGATE = 2 };

// Map keys: a player purpose 1-8, 9 for any player, 0 for any purpose.
enum : int { MAPKEY_ANY = 0, MAPKEY_ANY_PLAYER = 9 };

// Maps are filed by key and client set together, so a lookup only finds maps made for the client's
// own controls.
struct MapKey {
    int key;
    const ControlSet* set;
    bool operator<(const MapKey& other) const {
        if (key != other.key) return key < other.key;
        // std::less gives a total order even for pointers to unrelated objects, which a plain <
        // does not promise.
        return std::less<const ControlSet*>()(set, other.set);
    }
};

class ControlMapGenerator {
public:
    virtual ~ControlMapGenerator() = default;
    // A new map owned by the caller.
    virtual ControlMap* GenerateMap(const ControlSet* deviceSet, const ControlSet* clientSet) = 0;
};

class SimpleControlMapGenerator : public ControlMapGenerator {
public:
    ControlMap* GenerateMap(const ControlSet* deviceSet, const ControlSet* clientSet) override;
};

// Frees a map built by a generator.
void FreeGeneratedMap(ControlMap* map);

class ConfigManager {
public:
    explicit ConfigManager(ControlMapGenerator* generator) : generator_(generator) {}
    virtual ~ConfigManager() = default;
    ConfigManager(const ConfigManager&) = delete;
    ConfigManager& operator=(const ConfigManager&) = delete;

    // Fails until SetDeviceManager has supplied a device manager.
    virtual bool Open() { return deviceManager_ != nullptr; }
    virtual void Close() {}
    virtual bool AddMap(const ControlMap* map, int key) = 0;
    virtual void RemoveMap(const ControlMap* map, int key) = 0;
    virtual bool UpdateMap(const ControlMap* map) = 0;
    virtual bool Update() = 0;
    virtual bool ConfigureClient(Client* client) = 0;

    void SetDeviceManager(DeviceManager* devices) { deviceManager_ = devices; }

protected:
    // Not owned. While it is null no device can be allotted.
    DeviceManager* deviceManager_ = nullptr;
    // Not owned. It may be null, and then a client that has a device but no fitting map fails to
    // configure.
    ControlMapGenerator* generator_;
};

class SimpleConfigManager : public ConfigManager {
public:
    explicit SimpleConfigManager(ControlMapGenerator* generator);
    ~SimpleConfigManager() override;

    void Close() override;
    bool AddMap(const ControlMap* map, int key) override;
    void RemoveMap(const ControlMap* map, int key) override;
    bool UpdateMap(const ControlMap* map) override;
    bool Update() override;
    bool ConfigureClient(Client* client) override;
    // Applies a choice already made: devices, map and default calibrations. A null map empties the
    // client's device slots.
    bool ConfigureClient(Client* client, int purpose, const ControlMap* map, const Device* const* devices,
                         unsigned count);
    const Device* AllocateDevice(int purpose, const ControlSet* set, unsigned n) const;

private:
    bool ConfigureWithMap(Client* client, int purpose, const ControlMap* map);

    // Each list is in order of registration and is searched from the back. The maps are not owned
    // through this table.
    std::map<MapKey, std::vector<const ControlMap*>> maps_;
    // The maps made by the generator, which this manager has to free.
    std::vector<ControlMap*> generated_;
    // Raised by adding, removing or updating a map; read and cleared by Update.
    bool mapsChanged_ = false;
};

class ControlMapper {
public:
    virtual ~ControlMapper() = default;
    virtual bool Open() { return true; }
    virtual void Close() {}
    virtual void Clear() = 0;
    virtual void AddClient(Client* client) = 0;
    virtual void Update() = 0;
};

// Turns each client's map into a flat list of copy steps, so the frame update needs no lookups.
// Clients added first win a contested device control, so the order of AddClient calls is the order
// of precedence.
class SimpleControlMapper : public ControlMapper {
public:
    // Operation bits of a mapping element.
    enum : unsigned {
        EL_ACTIVE = 0x001,
        EL_NEGATE = 0x002,
        EL_DEADZONE = 0x004,
        EL_ADD = 0x008,
        EL_CLAMP = 0x010,
        EL_CLAMP_SIGNED = 0x020,
        EL_QUANTISE = 0x040,
        EL_RESCALE = 0x080,
        EL_PRESS_FLAGS = 0x100,
        EL_MERGE_FLAGS = 0x200,
    };
    // One copy step. The pointers lead straight into the value arrays of a device and a client, so
    // the list must be cleared before either is destroyed.
    struct Element {
        unsigned flags;
        const float* source;
        float* destination;
        // Left null in a disabled element, which is never run.
        unsigned char* destinationFlags;
        float deadZoneScale;
        float deadZone;
        float scale;
        float offset;
    };

    // Must come before clients are added again, since their own old elements would still claim the
    // sources.
    void Clear() override { elements_.clear(); }
    void AddClient(Client* client) override;
    void Update() override;
    const std::vector<Element>& GetElements() const { return elements_; }

private:
    std::vector<Element> elements_;
};

} // namespace InSys
