// Microcode manager of a vector unit: program blocks registered once under
// an id, and the one currently resident in the unit's micro memory.
#pragma once

class DmaStream;

// One registered program: its DMA block and the chain that uploads it (a REF
// of the block behind FLUSHE, then END).
class VUCode {
public:
    VUCode(unsigned int* start, unsigned int* end);
    ~VUCode();
    VUCode(const VUCode&) = delete;
    VUCode& operator=(const VUCode&) = delete;

    // The chain's first tag; null when the block cannot be sent (it does not
    // lie in bus memory, or its length is not whole quadwords).
    void* Chain() const { return mChainBuffer; }

    unsigned int* mStart;
    unsigned int* mEnd;
    DmaStream* mChain = nullptr;

private:
    void* mChainBuffer = nullptr;
};

class VUCodeMgr {
public:
    static constexpr int kSlots = 40;

    // unit: 0 for VU0 (DMA channel 0), 1 for VU1 (DMA channel 1).
    explicit VUCodeMgr(int unit = 0) : mUnit(unit) {}
    ~VUCodeMgr();
    VUCodeMgr(const VUCodeMgr&) = delete;
    VUCodeMgr& operator=(const VUCodeMgr&) = delete;

    // Registers a DMA-ready program block (start and end); its id (0, 1, ...)
    // or -1 when all slots are taken.
    int AssignIdForMicroCode(unsigned int* start, unsigned int* end);
    // Makes a registered id's program resident: when it is not the current
    // one, its chain goes through the unit's DMA channel (tag transfer on)
    // and the call waits for the end.
    void SetMicroCode(int id);

    int Unit() const { return mUnit; }
    int Capacity() const { return mCapacity; }
    int Current() const { return mCurrent; }
    int Count() const { return mCount; }
    // Program blocks sent to the unit so far.
    int Uploads() const { return mUploads; }
    unsigned int* Start(int id) const { return id >= 0 && id < mCount ? mTable[id]->mStart : nullptr; }
    // The manager's last word, kept 0.
    int Reserved() const { return mReserved; }

private:
    int mCapacity = kSlots;
    int mUnit;
    int mCurrent = -1;
    int mCount = 0;
    VUCode* mTable[kSlots] = {};
    int mReserved = 0;
    int mUploads = 0;
};

// The managers of vector units 0 and 1, made by the back end at start-up
// (InitCoProcessors).
extern VUCodeMgr* gVU0CodeMgr;
extern VUCodeMgr* gVU1CodeMgr;
