// The input library core and its configuration: device lists, clients,
// priorities, vibration blending, map lookup, generated maps and the mapper.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/InSys.h"
#include "core/InSysConfig.h"

namespace {

using namespace InSys;

// A device set with one of each control type.
const Control kDevControls[] = {
    {"axis", 3, -1.0f, 1.0f},  // 0 analog axis
    {"daxis", 2, -1.0f, 1.0f}, // 1 digital axis
    {"abtn", 1, 0.0f, 1.0f},   // 2 analog button
    {"dbtn", 0, 0.0f, 1.0f},   // 3 digital button
    {"axis2", 3, -1.0f, 1.0f}, // 4 analog axis
};
const SimpleControlSet kDevSet("Test device", kDevControls, 5);

class FakeActuator : public SimpleActuator {
public:
    FakeActuator() : SimpleActuator(0, 256, 1.0f, 1.0f) {}
    void Set(float level) override { last = level; }
    float last = -1.0f;
};

class FakeDevice : public Device {
public:
    FakeDevice(unsigned port, unsigned index, int actuators = 0, const ControlSet* set = &kDevSet)
        : Device("fake", port, index, set) {
        for (int i = 0; i < actuators; ++i) motors.push_back(std::make_unique<FakeActuator>());
    }
    int Update() override {
        UpdateControlFlags();
        return 0;
    }
    void SetControlCalibration(unsigned, const PhysicalCalibration*) override {}
    void GetControlCalibration(unsigned, PhysicalCalibration*) const override {}
    float GetUncalibratedControlValue(unsigned c) const override { return GetControlValue(c); }
    int GetNumActuators() const override { return static_cast<int>(motors.size()); }
    Actuator* GetActuator(int i) const override { return motors[static_cast<std::size_t>(i)].get(); }
    void Set(unsigned c, float v) { Values()[c] = v; }
    std::vector<std::unique_ptr<FakeActuator>> motors;
};

class FakeDeviceManager : public DeviceManager {
public:
    int CreateDeviceList() override { return 1; }
    int UpdateDeviceList() override {
        int c = changed;
        changed = 0;
        return c;
    }
    unsigned GetNumPorts() const override { return 8; }
    int changed = 0;
};

struct Rig {
    FakeDeviceManager devices;
    SimpleControlMapGenerator generator;
    SimpleConfigManager config{&generator};
    SimpleControlMapper mapper;
    Manager manager{&devices, &config, &mapper};
    Rig() { EXPECT_TRUE(manager.Open()); }
    ~Rig() { devices.Close(); }
    FakeDevice* Plug(unsigned port, int actuators = 0) {
        auto* d = new FakeDevice(port, port, actuators);
        devices.AddDevice(d);
        devices.changed = 1;
        return d;
    }
    void Unplug(FakeDevice* d) {
        devices.RemoveDevice(d);
        delete d;
        devices.changed = 1;
    }
};

// Client controls fed by the map below, one per mapper feature.
const Control kClientControls[] = {
    {"stick", 3, -1.0f, 1.0f},   // 0 analog axis from an analog axis: dead zone 0.4
    {"neg half", 0, 0.0f, 1.0f}, // 1 digital button from an axis, negated half
    {"pos half", 0, 0.0f, 1.0f}, // 2 digital button from the same axis, positive half
    {"quant", 0, 0.0f, 1.0f},    // 3 digital button from an analog button: quantised
    {"sum", 2, -1.0f, 1.0f},     // 4 digital axis from two axes: an add-chain
    {"scaled", 1, 10.0f, 20.0f}, // 5 analog button rescaled to 10..20
    {"direct", 0, 0.0f, 1.0f},   // 6 digital button from a digital button: doubled, no clamp
};
const SimpleControlSet kClientSet("Test client", kClientControls, 7);
const ControlSet* const kDevSets[] = {&kDevSet};
const ControlMap::Element kElements[] = {
    {0, 0, 0, 0}, {1, 0, 1, MAP_MODE_NEGATE}, {2, 0, 1, 0}, {3, 0, 2, 0}, {4, 0, 4, 0}, {4, 0, 0, 0}, {5, 0, 2, 0},
    {6, 0, 3, 0},
};
const ControlMap kMap = {&kClientSet, kDevSets, 1, kElements, 8};

TEST(InputMapper, ElementTable) {
    Rig rig;
    rig.config.AddMap(&kMap, MAPKEY_ANY_PLAYER);
    FakeDevice* dev = rig.Plug(0);
    Client client(&rig.manager, &kClientSet, 1, 0, 0.0f, false);
    struct Step {
        float axis, daxis, abtn, dbtn, axis2;
        float stick, neg, pos, quant, sum, scaled, direct;
        unsigned char negFlags, posFlags;
    };
    // Element 0 reads the analog axis first; the chain onto "sum" reads it
    // too, which the same client may. The chain sums, clamps, then quantises.
    const Step steps[] = {
        {0.7f, -1.0f, 0.04f, 0.0f, 0.0f, 0.5f, 1.0f, 0.0f, 0.0f, 1.0f, 10.4f, 0.0f, 3, 0},
        {-0.3f, -1.0f, 0.3f, 1.0f, 0.35f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 13.0f, 2.0f, 1, 0},
        {1.0f, 1.0f, 0.0f, 0.0f, 0.9f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 10.0f, 0.0f, 4, 3},
        {-1.0f, 0.0f, 0.0f, 0.0f, -0.5f, -1.0f, 0.0f, 0.0f, 0.0f, -1.0f, 10.0f, 0.0f, 0, 4},
    };
    for (const Step& s : steps) {
        dev->Set(0, s.axis);
        dev->Set(1, s.daxis);
        dev->Set(2, s.abtn);
        dev->Set(3, s.dbtn);
        dev->Set(4, s.axis2);
        rig.manager.Update();
        EXPECT_FLOAT_EQ(s.stick, client.GetControlValue(0));
        EXPECT_FLOAT_EQ(s.neg, client.GetControlValue(1));
        EXPECT_FLOAT_EQ(s.pos, client.GetControlValue(2));
        EXPECT_FLOAT_EQ(s.quant, client.GetControlValue(3));
        EXPECT_FLOAT_EQ(s.sum, client.GetControlValue(4));
        EXPECT_NEAR(s.scaled, client.GetControlValue(5), 1e-5f);
        EXPECT_FLOAT_EQ(s.direct, client.GetControlValue(6));
        EXPECT_EQ(s.negFlags, static_cast<unsigned char>(client.GetControlFlags(1)));
        EXPECT_EQ(s.posFlags, static_cast<unsigned char>(client.GetControlFlags(2)));
    }
    // The chain's first element only sums; its last finishes the value.
    const auto& els = rig.mapper.GetElements();
    ASSERT_EQ(8u, els.size());
    EXPECT_EQ(0u, els[4].flags & 0x3D0u);
    EXPECT_NE(0u, els[5].flags & SimpleControlMapper::EL_ADD);
    EXPECT_NE(0u, els[5].flags & SimpleControlMapper::EL_CLAMP);
}

TEST(InputMapper, DeviceControlFeedsOnlyTheFirstClient) {
    Rig rig;
    rig.config.AddMap(&kMap, MAPKEY_ANY_PLAYER);
    FakeDevice* dev = rig.Plug(0);
    Client late(&rig.manager, &kClientSet, 1, 5, 0.0f, false);
    Client early(&rig.manager, &kClientSet, 1, 1, 0.0f, false);
    dev->Set(0, 1.0f);
    rig.manager.Update();
    EXPECT_FLOAT_EQ(1.0f, early.GetControlValue(0));
    EXPECT_FLOAT_EQ(0.0f, late.GetControlValue(0));
    // Suspending the first hands the controls to the other at the next update.
    early.Suspend();
    rig.manager.Update();
    EXPECT_FLOAT_EQ(1.0f, late.GetControlValue(0));
}

TEST(InputMapper, AClientGoneLeavesNoElementBehind) {
    // The mapper writes through pointers into its clients' values: a client
    // removed, or a new manager taking the mapper over, must leave none.
    Rig rig;
    rig.config.AddMap(&kMap, MAPKEY_ANY_PLAYER);
    rig.Plug(0);
    auto* gone = new Client(&rig.manager, &kClientSet, 1, 0, 0.0f, false);
    Client kept(&rig.manager, &kClientSet, 1, 5, 0.0f, false);
    rig.manager.Update();
    const float* goneValues = gone->GetControlValueAddress(0);
    const float* keptValues = kept.GetControlValueAddress(0);
    auto writesTo = [&](const float* values) {
        for (const auto& el : rig.mapper.GetElements())
            if (el.destination >= values && el.destination < values + 7) return true;
        return false;
    };
    ASSERT_TRUE(writesTo(goneValues));
    delete gone;
    EXPECT_FALSE(writesTo(goneValues));
    EXPECT_TRUE(writesTo(keptValues)); // the controls pass to the other client

    Manager next(&rig.devices, &rig.config, &rig.mapper);
    EXPECT_TRUE(rig.mapper.GetElements().empty());
}

TEST(InputManager, ClientsInPriorityOrder) {
    Rig rig;
    Client b(&rig.manager, &kClientSet, 1, 10, 0.0f, false);
    Client a(&rig.manager, &kClientSet, 1, 0, 0.0f, false);
    Client c(&rig.manager, &kClientSet, 1, 0, 0.0f, false);
    std::vector<const Client*> order(rig.manager.GetClients().begin(), rig.manager.GetClients().end());
    EXPECT_EQ((std::vector<const Client*>{&a, &c, &b}), order);
}

class Shaker : public ActuatorController {
public:
    explicit Shaker(float a, bool stay = true, bool heap = false) : amount(a), stay_(stay), heap_(heap) {}
    bool Update() override { return stay_; }
    bool IsHeapAllocated() const override { return heap_; }
    float GetAmount(const Device*, int actuator) const override { return actuator == 0 ? amount : 0.0f; }
    float amount;

private:
    bool stay_, heap_;
};

TEST(InputManager, ActuatorBlending) {
    Rig rig;
    rig.config.AddMap(&kMap, MAPKEY_ANY_PLAYER);
    FakeDevice* dev = rig.Plug(0, 2);
    // No responsible client: every actuator set to 0.
    rig.manager.Update();
    EXPECT_EQ(0.0f, dev->motors[0]->last);
    EXPECT_EQ(0.0f, dev->motors[1]->last);

    Client low(&rig.manager, &kClientSet, 1, 0, 1.0f, false);
    Client high(&rig.manager, &kClientSet, 1, 1, 3.0f, false);
    Shaker one(1.0f), zero(0.0f);
    low.AddActuatorController(&one);
    high.AddActuatorController(&zero);
    rig.manager.Update();
    EXPECT_FLOAT_EQ(0.25f, dev->motors[0]->last);
    EXPECT_FLOAT_EQ(0.0f, dev->motors[1]->last);

    // A terminal node among the sorted candidates cuts off the later ones.
    Client terminal(&rig.manager, &kClientSet, 1, 2, 0.5f, true);
    Shaker half(0.5f);
    terminal.AddActuatorController(&half);
    rig.manager.Update();
    EXPECT_FLOAT_EQ(0.5f, dev->motors[0]->last);

    // Removing a controller that is not attached does nothing.
    Shaker stranger(1.0f, true, true);
    low.RemoveActuatorController(&stranger);
    low.RemoveActuatorController(&one);
    high.RemoveActuatorController(&zero);
    terminal.RemoveActuatorController(&half);
}

TEST(InputManager, BaseClientPrunesFinishedControllers) {
    // A finished controller is taken off its client (deleted when it lives on
    // the heap); only those still running drive the motors afterwards.
    static int deleted = 0;
    struct Counted : Shaker {
        using Shaker::Shaker;
        ~Counted() override { ++deleted; }
    };
    deleted = 0;
    Rig rig;
    rig.config.AddMap(&kMap, MAPKEY_ANY_PLAYER);
    FakeDevice* dev = rig.Plug(0, 2);
    Client client(&rig.manager, &kClientSet, 1, 0, 1.0f, false);
    client.AddActuatorController(new Counted(0.5f, false, true));
    Counted finishedOnStack(0.25f, false, false);
    client.AddActuatorController(&finishedOnStack);
    Counted kept(0.125f);
    client.AddActuatorController(&kept);
    rig.manager.Update(); // the two finished ones are pruned at the end of this update
    EXPECT_EQ(1, deleted);
    rig.manager.Update();
    EXPECT_FLOAT_EQ(0.125f, dev->motors[0]->last);
    EXPECT_EQ(1, deleted);
    // Removing the pruned stack controller again does nothing; the kept one goes.
    client.RemoveActuatorController(&finishedOnStack);
    client.RemoveActuatorController(&kept);
    rig.manager.Update();
    EXPECT_FLOAT_EQ(0.0f, dev->motors[0]->last);
    EXPECT_EQ(1, deleted);
}

const Control kTwoButtons[] = {{"b0", 0, 0.0f, 1.0f}, {"b1", 0, 0.0f, 1.0f}};
const SimpleControlSet kTwoButtonSet("Two buttons", kTwoButtons, 2);
const ControlMap::Element kOtherElements[] = {{0, 0, 3, 0}};
const ControlMap kOtherMap = {&kTwoButtonSet, kDevSets, 1, kOtherElements, 1};
const ControlMap kPlayerMap = {&kTwoButtonSet, kDevSets, 1, kOtherElements, 1};

TEST(InputConfig, LookupByKey) {
    Rig rig;
    // Purpose 3 and no device on port 2: every map is skipped, no generator
    // device either, so no map.
    rig.config.AddMap(&kOtherMap, MAPKEY_ANY_PLAYER);
    Client three(&rig.manager, &kTwoButtonSet, 3, 0, 0.0f, false);
    EXPECT_EQ(nullptr, three.GetControlMap());

    // The same map twice under one key is kept once; under two keys twice.
    EXPECT_TRUE(rig.config.AddMap(&kOtherMap, MAPKEY_ANY_PLAYER));
    rig.config.AddMap(&kOtherMap, MAPKEY_ANY);
    rig.config.RemoveMap(&kOtherMap, MAPKEY_ANY_PLAYER);
    rig.config.RemoveMap(&kOtherMap, MAPKEY_ANY_PLAYER); // already gone: nothing
    rig.Plug(0);
    Client one(&rig.manager, &kTwoButtonSet, 1, 0, 0.0f, false);
    EXPECT_EQ(&kOtherMap, one.GetControlMap()); // found under key 0 only now

    // A player's own key comes before 9 and 0.
    rig.config.AddMap(&kPlayerMap, 1);
    rig.manager.Update();
    EXPECT_EQ(&kPlayerMap, one.GetControlMap());
    EXPECT_EQ(rig.devices.GetPortDevice(0), one.GetDevice(0));
    EXPECT_EQ(&default_digital_button_calibration, one.GetCalibration(0));
    EXPECT_EQ(nullptr, one.GetCalibration(2));
}

TEST(InputConfig, GeneratedMapIsRegisteredUnderKeyZero) {
    Rig rig;
    rig.Plug(0);
    Client first(&rig.manager, &kTwoButtonSet, 1, 0, 0.0f, false);
    const ControlMap* generated = first.GetControlMap();
    ASSERT_NE(nullptr, generated);
    // Two digital buttons take the digital and the analog button pools' entries.
    ASSERT_EQ(2, generated->elementCount);
    EXPECT_EQ(3, generated->elements[0].deviceControl);
    EXPECT_EQ(2, generated->elements[1].deviceControl);
    Client second(&rig.manager, &kTwoButtonSet, 1, 0, 0.0f, false);
    EXPECT_EQ(generated, second.GetControlMap());
}

TEST(InputConfig, GeneratorSharesAnAxisBetweenTwoButtons) {
    const Control axisOnly[] = {{"x", 3, -1.0f, 1.0f}};
    const SimpleControlSet axisSet("Axis only", axisOnly, 1);
    SimpleControlMapGenerator generator;
    ControlMap* map = generator.GenerateMap(&axisSet, &kTwoButtonSet);
    ASSERT_EQ(2, map->elementCount);
    EXPECT_EQ((ControlMap::Element{0, 0, 0, MAP_MODE_NEGATE}.mode), map->elements[0].mode);
    EXPECT_EQ(0, map->elements[1].mode);
    EXPECT_EQ(0, map->elements[1].deviceControl);
    // A client axis from a button pool takes two entries, the first negated.
    const Control buttons[] = {{"a", 0, 0.0f, 1.0f}, {"b", 0, 0.0f, 1.0f}};
    const SimpleControlSet buttonSet("Buttons", buttons, 2);
    const Control axisClient[] = {{"x", 2, -1.0f, 1.0f}};
    const SimpleControlSet axisClientSet("Axis client", axisClient, 1);
    ControlMap* axisMap = generator.GenerateMap(&buttonSet, &axisClientSet);
    ASSERT_EQ(2, axisMap->elementCount);
    EXPECT_EQ(MAP_MODE_NEGATE, axisMap->elements[0].mode);
    EXPECT_EQ(1, axisMap->elements[1].deviceControl);
    FreeGeneratedMap(map);
    FreeGeneratedMap(axisMap);
}

TEST(InputConfig, ClientWithoutMapDropsItsDevices) {
    Rig rig;
    rig.config.AddMap(&kMap, MAPKEY_ANY_PLAYER);
    FakeDevice* pad = rig.Plug(0, 1);
    Client player(&rig.manager, &kClientSet, 1, 0, 1.0f, false);
    ASSERT_EQ(pad, player.GetDevice(0));
    rig.Unplug(pad);
    rig.manager.Update();
    EXPECT_EQ(nullptr, player.GetControlMap());
    EXPECT_EQ(nullptr, player.GetDevice(0));
    // A new pad on another port is not this client's, whatever its address.
    FakeDevice* other = rig.Plug(1, 1);
    rig.manager.Update();
    EXPECT_FALSE(player.IsResponsibleForDevice(other));
}

TEST(InputDevices, ListsByPortAndControlSet) {
    FakeDeviceManager dm;
    auto* a = new FakeDevice(2, 0);
    auto* b = new FakeDevice(0, 1);
    auto* c = new FakeDevice(2, 2);
    dm.AddDevice(a);
    dm.AddDevice(b);
    dm.AddDevice(c);
    EXPECT_EQ(b, dm.GetDevice(0));
    EXPECT_EQ(a, dm.GetDevice(1));
    EXPECT_EQ(c, dm.GetDevice(2)); // same port: after the earlier one
    EXPECT_EQ(nullptr, dm.GetDevice(3));
    EXPECT_EQ(c, dm.GetPortDevice(2));
    dm.RemoveDevice(b);
    delete b;
    EXPECT_EQ(3u, dm.GetNumControlSetDevices(&kDevSet));
    EXPECT_EQ(nullptr, dm.GetControlSetDevice(&kDevSet, 1));
    EXPECT_EQ(nullptr, dm.GetControlSetDevice(&kTwoButtonSet, 0));
    auto* again = new FakeDevice(0, 1);
    dm.AddDevice(again);
    EXPECT_EQ(again, dm.GetControlSetDevice(&kDevSet, 1));
    EXPECT_EQ(3u, dm.GetNumControlSetDevices(&kDevSet));
    dm.Close();
    EXPECT_EQ(0u, dm.GetNumDevices());
}

TEST(InputDevices, PressFlagsFromValues) {
    FakeDevice d(0, 0);
    const float values[] = {1.0f, 1.0f, 0.5f, 0.0f, 0.51f};
    const unsigned char flags[] = {3, 1, 4, 0, 3};
    for (int i = 0; i < 5; ++i) {
        d.Set(2, values[i]);
        d.UpdateControlFlags();
        EXPECT_EQ(flags[i], d.GetControlFlags(2)) << "step " << i;
    }
}

} // namespace
