// The pad and multitap back end: controller ports, pads and their start-up,
// report decoding, motors, and the vertical-blank gate.
#include "core/Ps2Input.h"

#include <atomic>
#include <cstddef>
#include <new>

#include "platform/ee/intc.h"
#include "platform/ee/kernel.h"
#include "platform/ee/mtap.h"
#include "platform/ee/pad.h"

namespace Ps2Input {

// Links the pad and multitap library to the input system's devices. Ps2DeviceManager opens the
// ports and keeps a Ps2Pad for each port with a ready controller. A pad's Update first steps
// through mode, motor and pressure set-up, then decodes reports into control values. Motor levels
// go the other way: actuators write level bytes, and Update sends them when they change. The
// vertical-blank handler raises a flag per manager, which RequiresUpdate reports and EndUpdate
// clears.
const InSys::Control dualshock_controls[DS_NUM_CONTROLS] = {
    {"Left X Axis", 3, -1.0f, 1.0f},    {"Left Y Axis", 3, -1.0f, 1.0f},    {"Right X Axis", 3, -1.0f, 1.0f},
    {"Right Y Axis", 3, -1.0f, 1.0f},   {"Pad X Axis", 2, -1.0f, 1.0f},     {"Pad Y Axis", 2, -1.0f, 1.0f},
    {"Square Button", 1, 0.0f, 1.0f},   {"Triangle Button", 1, 0.0f, 1.0f}, {"Circle Button", 1, 0.0f, 1.0f},
    {"Cross Button", 1, 0.0f, 1.0f},    {"Left 1 Trigger", 1, 0.0f, 1.0f},  {"Left 2 Trigger", 1, 0.0f, 1.0f},
    {"Left 3 Trigger", 1, 0.0f, 1.0f},  {"Right 1 Trigger", 1, 0.0f, 1.0f}, {"Right 2 Trigger", 1, 0.0f, 1.0f},
    {"Right 3 Trigger", 1, 0.0f, 1.0f}, {"Right Trigger", 1, 0.0f, 1.0f},   {"Select Button", 0, 0.0f, 1.0f},
    {"Start Button", 0, 0.0f, 1.0f},
};
// constinit has the set ready before run-time static initialisers, whatever their order.
constinit const InSys::SimpleControlSet dualshock_controlset("DualShock", dualshock_controls, DS_NUM_CONTROLS);

// The "vertical blank seen" flag of every live device manager: each
// manager adds its own at construction and removes only its own, so
// destroying one manager never stops another's pads from updating.
constexpr int kMaxDeviceManagers = 8;
// A null entry is a free slot. The flags are volatile because the interrupt handler writes them
// behind the main program's back.
volatile bool* vblank_pointers[kMaxDeviceManagers] = {};
int live_device_managers = 0;

// Raises the flags of all hooked managers, not just one. With several managers the handler is
// registered several times, which is harmless because setting a flag twice changes nothing.
int VBlankInterrupt(int) {
    for (volatile bool* flag : vblank_pointers)
        if (flag) *flag = true;
    // Keeps the flag writes ahead of the handler's exit.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    ExitHandler();
    return 0;
}

// The centre is 128, which leaves 128 steps below and 127 above, hence the two divisors: 0 gives
// -1, 128 gives 0 and 255 gives 1.
float DigitalToAnalogAxes(unsigned char value) {
    int x = static_cast<int>(value) - 128;
    return x >= 0 ? static_cast<float>(x) / 127.0f : static_cast<float>(x) / 128.0f;
}

float DigitalToAnalogButton(unsigned char value) {
    return static_cast<float>(value) / 255.0f;
}

namespace {
// Button bits of the report's word, a set bit meaning pressed.
enum : unsigned {
    // Bits 0 to 7 come from report byte 2 and bits 8 to 15 from byte 3, after DecodePadReport has
    // inverted them.
    B_SELECT = 1u << 0,
    B_L3 = 1u << 1,
    B_R3 = 1u << 2,
    B_START = 1u << 3,
    B_UP = 1u << 4,
    B_RIGHT = 1u << 5,
    B_DOWN = 1u << 6,
    B_LEFT = 1u << 7,
    B_L2 = 1u << 8,
    B_R2 = 1u << 9,
    B_L1 = 1u << 10,
    B_R1 = 1u << 11,
    B_TRIANGLE = 1u << 12,
    B_CIRCLE = 1u << 13,
    B_CROSS = 1u << 14,
    B_SQUARE = 1u << 15,
};
} // namespace

// Fills v from a raw report. A non-zero first byte marks a report without usable data: the result
// is false and v keeps its previous values.
bool DecodePadReport(const unsigned char* r, bool pressureModeOn, float* v) {
    if (r[0] != 0) return false;
    // The high half of byte 1 is the type, the low half the data length in pairs of bytes: 0x79 is
    // type 7 with 18 bytes, 0x73 type 7 with 6.
    const int type = r[1] >> 4;
    const int length = (r[1] & 15) * 2;
    const bool analog = type == 7;
    // The pressure bytes run up to r[19], which a report holds only with 18 data bytes after the
    // two header bytes. Shorter ones fall back to the button bits.
    const bool pressure = analog && length == 18 && pressureModeOn;
    // The report clears a bit for a pressed button, so the word is inverted: bytes 0xEF and 0xFF
    // form 0xFFEF, which becomes 0x0010, B_UP alone. The mask drops the high bits that the
    // inversion sets.
    const unsigned b = ~(static_cast<unsigned>(r[2]) | static_cast<unsigned>(r[3]) << 8) & 0xFFFFu;
    auto on = [b](unsigned bit) { return (b & bit) ? 1.0f : 0.0f; };
    if (analog) {
        v[DS_LEFT_X] = DigitalToAnalogAxes(r[6]);
        // Negated so that up is positive, as it is for DS_PAD_Y: a raw 0 gives 1.
        v[DS_LEFT_Y] = -DigitalToAnalogAxes(r[7]);
        v[DS_RIGHT_X] = DigitalToAnalogAxes(r[4]);
        v[DS_RIGHT_Y] = -DigitalToAnalogAxes(r[5]);
    } else {
        v[DS_LEFT_X] = v[DS_LEFT_Y] = v[DS_RIGHT_X] = v[DS_RIGHT_Y] = 0.0f;
    }
    v[DS_START] = on(B_START);
    v[DS_SELECT] = on(B_SELECT);
    v[DS_L3] = on(B_L3);
    v[DS_R3] = on(B_R3);
    if (pressure) {
        v[DS_SQUARE] = DigitalToAnalogButton(r[15]);
        v[DS_TRIANGLE] = DigitalToAnalogButton(r[12]);
        v[DS_CIRCLE] = DigitalToAnalogButton(r[13]);
        v[DS_CROSS] = DigitalToAnalogButton(r[14]);
        v[DS_L1] = DigitalToAnalogButton(r[16]);
        v[DS_L2] = DigitalToAnalogButton(r[18]);
        v[DS_R1] = DigitalToAnalogButton(r[17]);
        v[DS_R2] = DigitalToAnalogButton(r[19]);
        // Opposite directions subtract: up at 255 and down at 51 give 0.8.
        v[DS_PAD_Y] = DigitalToAnalogButton(r[10]) - DigitalToAnalogButton(r[11]);
        v[DS_PAD_X] = DigitalToAnalogButton(r[8]) - DigitalToAnalogButton(r[9]);
    } else {
        v[DS_SQUARE] = on(B_SQUARE);
        v[DS_TRIANGLE] = on(B_TRIANGLE);
        v[DS_CIRCLE] = on(B_CIRCLE);
        v[DS_CROSS] = on(B_CROSS);
        v[DS_L1] = on(B_L1);
        v[DS_L2] = on(B_L2);
        v[DS_R1] = on(B_R1);
        v[DS_R2] = on(B_R2);
        // Without pressure, up wins over down when both are held, and right wins over left below.
        v[DS_PAD_Y] = (b & B_UP) ? 1.0f : ((b & B_DOWN) ? -1.0f : 0.0f);
        v[DS_PAD_X] = (b & B_RIGHT) ? 1.0f : ((b & B_LEFT) ? -1.0f : 0.0f);
    }
    return true;
}

// ---- motors -------------------------------------------------------------------

Ps2Actuator::Ps2Actuator(int flags, int resolution, float relativeStrength, float relativeSpeed, unsigned char* level)
    : InSys::SimpleActuator(flags, resolution, relativeStrength, relativeSpeed), level_(level) {}

// Only stores the level byte; the pad's Update sends it. With resolution 256 a level of 0.5 stores
// 128; with resolution 2 it stores 1, and anything lower stores 0.
void Ps2Actuator::Set(float level) {
    const int resolution = GetResolution();
    const float scaled = level * static_cast<float>(resolution);
    // Bounded in float first: a level far out of range (or not a number)
    // never reaches the integer conversion.
    int n = 0;
    // Full level would scale to 256, one more than a byte holds, so it becomes 255. Negative
    // levels and NaN fail both tests and leave 0.
    if (scaled >= static_cast<float>(resolution))
        n = resolution - 1;
    else if (scaled > 0.0f)
        n = static_cast<int>(scaled);
    *level_ = static_cast<unsigned char>(n);
}

// ---- pads -----------------------------------------------------------------------

Ps2Pad::Ps2Pad(unsigned logicalPort, unsigned index, int port, int slot, bool lockAnalogMode)
    : InSys::Device("PlayStation 2 Dual Shock", logicalPort, index, &dualshock_controlset), port_(port), slot_(slot),
      lockAnalogMode_(lockAnalogMode) {}

// The pad owns its actuators, and they point into its level bytes, so they must not be used after
// it is gone.
Ps2Pad::~Ps2Pad() {
    for (int i = 0; i < actuatorCount_; ++i) delete actuators_[i];
    delete[] actuators_;
}

// Settings are ignored: GetControlCalibration reports fixed ranges, and the uncalibrated value
// equals the normal one.
void Ps2Pad::SetControlCalibration(unsigned, const InSys::PhysicalCalibration*) {}

void Ps2Pad::GetControlCalibration(unsigned control, InSys::PhysicalCalibration* calibration) const {
    if (GetControl(control).type & InSys::CONTROL_AXIS)
        *calibration = {-1.0f, 0.0f, 1.0f};
    else
        *calibration = {0.0f, 0.5f, 1.0f};
}

float Ps2Pad::GetUncalibratedControlValue(unsigned control) const {
    return GetControlValue(control);
}

// Gives null for an index out of range, which includes every index until SetupActuators has found
// motors.
InSys::Actuator* Ps2Pad::GetActuator(int index) const {
    return (index >= 0 && index < actuatorCount_) ? actuators_[index] : nullptr;
}

// Returns 0 when the pad was read or is still being set up, and 1 when no report could be used;
// the control values then stay as they were.
int Ps2Pad::Update() {
    const int s = scePadGetState(port_, slot_);
    if (s != platform::pad::kStateFindController && s != platform::pad::kStateStable) return 1;
    // A set-up step takes the whole update, so no report is read until the state machine rests in
    // state 4.
    if (RunStateMachine()) return 0;
    unsigned char report[32] = {};
    if (scePadRead(port_, slot_, report) == 0) return 1;
    if (!DecodePadReport(report, pressureMode_, Values())) return 1;
    UpdateControlFlags();
    // Motors are reached only after a report has decoded, so levels set earlier wait in levels_
    // until then. One call sends all the bytes, and only when at least one differs from what was
    // last sent.
    if (actuatorCount_ > 0) {
        bool differs = false;
        for (int i = 0; i < actuatorCount_; ++i) differs |= levels_[i] != levelsSent_[i];
        if (differs) {
            scePadSetActDirect(port_, slot_, levels_);
            for (int i = 0; i < actuatorCount_; ++i) levelsSent_[i] = levels_[i];
        }
    }
    return 0;
}

// Does one set-up step per call and returns true while set-up goes on. A pad with analog mode,
// pressure and motors that align at once passes 0, 1, 2, 3 and 4 in four updates and is first read
// in the fifth.
bool Ps2Pad::RunStateMachine() {
    switch (state_) {
    case 0: {
        // Index -1 asks for the number of modes; zero or an error code skips the loop and leads to
        // state 4.
        const int n = scePadInfoMode(port_, slot_, platform::pad::kInfoModeTable, -1);
        int analog = -1;
        for (int i = 0; i < n; ++i) {
            const int id = scePadInfoMode(port_, slot_, platform::pad::kInfoModeTable, i);
            if (id == 0) break;
            if (id == platform::pad::kModeIdAnalog) analog = i;
        }
        if (analog >= 0) {
            // The library takes the mode's position in the table, not its id.
            scePadSetMainMode(port_, slot_, analog, lockAnalogMode_ ? platform::pad::kModeLock : 0);
            state_ = 1;
        } else {
            // Without an analog mode, motors and pressure are skipped altogether.
            state_ = 4;
        }
        return true;
    }
    case 1:
        // A refused alignment leaves the state at 1, so the next update tries again.
        if (SetupActuators()) state_ = 2;
        return true;
    case 2:
        if (scePadInfoPressMode(port_, slot_) == 1) {
            scePadEnterPressMode(port_, slot_);
            state_ = 3;
        } else {
            state_ = 4;
        }
        return true;
    case 3:
        // Only permits pressure decoding; DecodePadReport still checks the length of each report.
        pressureMode_ = true;
        state_ = 4;
        return true;
    case 4:
        return false;
    default:
        state_ = 4;
        return true;
    }
}

bool Ps2Pad::SetupActuators() {
    // A retry after a refused alignment finds the actuators already made and repeats only the
    // alignment.
    if (actuatorCount_ == 0) {
        int count = scePadInfoAct(port_, slot_, -1, -1);
        if (count <= 0) {
            actuatorCount_ = 0;
            // No motors counts as success, or the state machine would stay in state 1.
            return true;
        }
        // Each motor is driven through one of the six level bytes: a
        // controller that reports more motors gets the first six.
        if (count > kMaxActuators) count = kMaxActuators;
        actuators_ = new InSys::Actuator*[static_cast<std::size_t>(count)];
        for (int i = 0; i < count; ++i) {
            const int sub = scePadInfoAct(port_, slot_, i, platform::pad::kInfoActSubFunction);
            const int size = scePadInfoAct(port_, slot_, i, platform::pad::kInfoActDataSize);
            const int flags = i == 0 ? 4 : (i == 1 ? 2 : 0);
            const bool large = sub == 2;
            // A motor with data size 0 gets resolution 2, so Set can only switch it off or on.
            actuators_[i] =
                new Ps2Actuator(flags, size != 0 ? 256 : 2, large ? 1.0f : 0.2f, large ? 0.5f : 1.0f, &levels_[i]);
        }
        actuatorCount_ = count;
    }
    unsigned char align[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // Level byte i drives motor i, and 0xFF marks unused bytes: two motors give 0, 1 and four
    // times 0xFF.
    for (int i = 0; i < actuatorCount_; ++i) align[i] = static_cast<unsigned char>(i);
    return scePadSetActAlign(port_, slot_, align) == 1;
}

// ---- the device manager --------------------------------------------------------------

namespace {

struct PortRecord {
    unsigned char buffer[256]; // the pad library's transfer buffer: first, for its alignment
    int port;
    int slot;
    Ps2Pad* pad;
};
// A multiple of 64, so once the first record is aligned to 64 bytes, the buffers of the rest are
// too.
constexpr std::size_t kRecordStride = 320;
constexpr std::size_t kStorageBytes = 2879;
static_assert(sizeof(PortRecord) <= kRecordStride);
// Worst case: 63 bytes skipped for alignment, seven strides of 320, then the eighth record itself.
static_assert(63 + 7 * kRecordStride + sizeof(PortRecord) <= kStorageBytes);

} // namespace

struct Ps2DeviceManager::Imp {
    int portCount = 2;
    // These point into storage, which owns the memory; the records need no destructor.
    PortRecord* records[8] = {};
    std::unique_ptr<unsigned char[]> storage{new unsigned char[kStorageBytes]};
    bool useMultitaps = false;
    int multitapCount = 0;
    bool lockAnalogMode = false;
    int handlerId = 0;
    // Starts true so that the first update need not wait for a vertical blank.
    volatile bool vblankSeen = true;
    bool hooked = false; // the vertical blank sets vblankSeen
};

Ps2DeviceManager::Ps2DeviceManager(bool useMultitaps, bool lockAnalogMode) : imp_(new Imp) {
    Imp& m = *imp_;
    m.useMultitaps = useMultitaps;
    m.lockAnalogMode = lockAnalogMode;
    scePadInit(0);
    if (useMultitaps) {
        m.portCount = 8;
        sceMtapInit();
        sceMtapPortOpen(0);
        sceMtapPortOpen(1);
        m.multitapCount = 0;
    }
    const auto base = reinterpret_cast<std::uintptr_t>(m.storage.get());
    // Moves up to the next 64-byte boundary: an address 16 past one skips 48 bytes. The outer mask
    // turns 64 into 0 when the address is already aligned.
    unsigned char* first = m.storage.get() + ((64 - (base & 63)) & 63);
    for (int i = 0; i < m.portCount; ++i) {
        auto* rec = new (first + kRecordStride * static_cast<std::size_t>(i)) PortRecord{};
        // With multitaps, four slots share a port: record 5 is port 1, slot 1. Without them,
        // record 1 is port 1, slot 0.
        rec->port = useMultitaps ? i / 4 : i;
        rec->slot = useMultitaps ? i % 4 : 0;
        rec->pad = nullptr;
        m.records[i] = rec;
    }
    for (int i = 0; i < m.portCount; ++i) scePadPortOpen(m.records[i]->port, m.records[i]->slot, m.records[i]->buffer);
    m.vblankSeen = true;
    for (volatile bool*& flag : vblank_pointers) {
        if (flag) continue;
        flag = &m.vblankSeen;
        m.hooked = true;
        break;
    }
    // Without a free hook the manager still works: it then updates every
    // time it is asked (its flag stays set).
    if (!m.hooked) scePrintf("Ps2DeviceManager: more than %d managers: this one updates every frame\n", kMaxDeviceManagers);
    ++live_device_managers;
    m.handlerId = AddIntcHandler(platform::intc::kCauseVBlankEnd, &VBlankInterrupt, 0);
    EnableIntc(platform::intc::kCauseVBlankEnd);
}

Ps2DeviceManager::~Ps2DeviceManager() {
    Imp& m = *imp_;
    // The pads go with their manager (the base leaves devices to the back end).
    DestroyDeviceList();
    RemoveIntcHandler(platform::intc::kCauseVBlankEnd, m.handlerId);
    // Handlers registered by other managers may still run and walk this table, so the entry must
    // be cleared before imp_ frees the flag.
    for (volatile bool*& flag : vblank_pointers)
        if (flag == &m.vblankSeen) flag = nullptr;
    // The ports and the pad library are shared by every manager: the last
    // one to go closes them.
    if (--live_device_managers > 0) return;
    for (int i = 0; i < m.portCount; ++i) scePadPortClose(m.records[i]->port, m.records[i]->slot);
    // A count other than 2 means this manager opened the multitap ports.
    if (m.portCount != 2) {
        sceMtapPortClose(0);
        sceMtapPortClose(1);
    }
    scePadEnd();
}

int Ps2DeviceManager::CreateDeviceList() {
    UpdateDeviceList();
    return 1;
}

// Matches pads to what is plugged in and returns 1 when one was added or removed.
int Ps2DeviceManager::UpdateDeviceList() {
    Imp& m = *imp_;
    int changed = 0;
    for (int i = 0; i < m.portCount; ++i) {
        PortRecord& rec = *m.records[i];
        scePadGetSlotMax(rec.port);
        const int s = scePadGetState(rec.port, rec.slot);
        // These states are transitional: an existing pad is kept and no new one is made until the
        // port settles.
        if (s == platform::pad::kStateFindPad || s == platform::pad::kStateExecuting) continue;
        if (s == platform::pad::kStateFindController || s == platform::pad::kStateStable) {
            if (!rec.pad) {
                const auto logical = static_cast<unsigned>(i);
                // The record index serves as the logical port, so port 1, slot 2 on a multitap
                // becomes 6.
                rec.pad = new Ps2Pad(logical, logical, rec.port, rec.slot, m.lockAnalogMode);
                AddDevice(rec.pad);
                changed = 1;
            }
        } else if (rec.pad) {
            // Taken off the device list before deletion, so the list is not left with a dangling
            // pointer. A controller that returns gets a new Ps2Pad.
            RemoveDevice(rec.pad);
            delete rec.pad;
            rec.pad = nullptr;
            changed = 1;
        }
    }
    if (m.useMultitaps) m.multitapCount = (sceMtapGetConnection(0) != 0) + (sceMtapGetConnection(1) != 0);
    return changed;
}

// Closes the gate until the next vertical blank. An unhooked manager keeps its flag, since no
// interrupt would raise it again.
int Ps2DeviceManager::EndUpdate() {
    if (imp_->hooked) imp_->vblankSeen = false;
    return 0;
}

bool Ps2DeviceManager::RequiresUpdate() {
    return imp_->vblankSeen;
}
// Counts the ports opened, 2 or 8, whether or not a controller is present.
unsigned Ps2DeviceManager::GetNumPorts() const {
    return static_cast<unsigned>(imp_->portCount);
}
// As of the last UpdateDeviceList; stays 0 when multitaps are not in use.
unsigned Ps2DeviceManager::GetNumMultitaps() const {
    return static_cast<unsigned>(imp_->multitapCount);
}

} // namespace Ps2Input
