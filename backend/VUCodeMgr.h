// Microcode manager of a vector unit: program blocks registered once under
// an id, and the one currently resident in the unit's micro memory.
#pragma once

class VUCodeMgr {
public:
    static constexpr int kSlots = 40;

    // unit: 0 for VU0 (DMA channel 0), 1 for VU1 (DMA channel 1).
    explicit VUCodeMgr(int unit = 0) : unit(unit) {}

    // Registers a DMA-ready program block (start and end); its id (0, 1, ...)
    // or -1 when all slots are taken.
    int AssignIdForMicroCode(unsigned int* start, unsigned int* end);
    // Makes a valid id's program resident, sending it only when it is not
    // already the current one.
    void SetMicroCode(int id);

    int Unit() const { return unit; }
    int Capacity() const { return kSlots; }
    int Current() const { return current; }
    int Count() const { return count; }
    // Program blocks sent to the unit so far.
    int Uploads() const { return uploads; }
    unsigned int* Start(int id) const { return id >= 0 && id < count ? slots[id].start : nullptr; }

private:
    struct Slot {
        unsigned int* start;
        unsigned int* end;
    };
    int unit;
    Slot slots[kSlots] = {};
    int count = 0;
    int current = -1;
    int uploads = 0;
};

// The managers of vector units 0 and 1, made by the back end at start-up
// (InitCoProcessors).
extern VUCodeMgr* gVU0CodeMgr;
extern VUCodeMgr* gVU1CodeMgr;
