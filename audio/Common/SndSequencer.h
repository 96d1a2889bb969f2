// The sequencer's building blocks: the engine's time-ordered event queue and
// a player's tempo and signature maps, which turn real time into metered
// time (768 ticks a quarter note) and metered time into bars and beats.
#pragma once

#include <cstdint>

#include "audio/Common/SndCommon.h"
#include "audio/Common/SndPool.h"

namespace KAV {

class ISndPlayer;
class CSndEventItem;

enum eClockTypes : int { CLOCK_REAL = 0, CLOCK_METERED = 1 };

union uSequencerClock {
    std::int64_t real;
    std::int32_t metered;
};

// What the queue keeps of an item: its due time and its heap position (0
// while not queued).
struct CSndQueueEntry {
    std::int64_t m_time = 0;
    std::uint16_t m_position = 0;
};

// A binary heap of event items by due time, positions 1..count, with a
// fixed capacity allocated once.
class CPriorityQueue {
public:
    CPriorityQueue() = default;
    CPriorityQueue(const CPriorityQueue&) = delete;
    CPriorityQueue& operator=(const CPriorityQueue&) = delete;
    ~CPriorityQueue() { delete[] m_slots; }

    void Initialise(unsigned capacity);
    // 0 when full.
    int Push(CSndEventItem* item);
    CSndEventItem* Pop();
    CSndEventItem* PopIfLessThanOrEqual(std::int64_t time);
    // 0 for an item that is not queued.
    int Remove(CSndEventItem* item);
    // Moves the due time of every event of the player's voices by delta.
    void AdjustEventTimes(std::int64_t delta, ISndPlayer* player);
    CSndEventItem* At(unsigned position) const { return m_slots[position - 1]; }
    void AtPut(unsigned position, CSndEventItem* item);
    void Swap(unsigned a, unsigned b);
    unsigned Count() const { return m_count; }
    unsigned Capacity() const { return m_capacity; }

private:
    void SiftUp(unsigned position);
    void SiftDown(unsigned position);

    CSndEventItem** m_slots = nullptr;
    unsigned m_capacity = 0;
    unsigned m_count = 0;
};

class CTempoMapEntry {
public:
    static void* operator new(std::size_t) noexcept { return _pool.Get(); }
    static void operator delete(void* p) { _pool.Release(p); }
    static CSndPool<CTempoMapEntry> _pool;

    CTempoMapEntry() { InitializeListHead(&m_link); }
    ~CTempoMapEntry() { RemoveEntryList(&m_link); }

    void SetInitialTempo(double tempo);
    void SetTempo(const CTempoMapEntry* previous, double tempo, std::int64_t time, std::int64_t length, eClockTypes type);
    double InterpolatePeriod(std::int64_t time, eClockTypes type) const;
    std::int64_t ConvertMeteredToReal(std::int32_t metered) const;
    std::int32_t ConvertRealToMetered(std::int64_t real) const;

    _LIST_ENTRY m_link;
    std::int64_t m_realStart = 0;
    std::int64_t m_realLength = 0;
    std::int64_t m_realEnd = 0;
    double m_startPeriod = 0.0;
    double m_endPeriod = 0.0;
    double m_ratio = 1.0;
    double m_log = 0.0;
    std::int32_t m_meteredStart = 0;
    std::int32_t m_meteredLength = 0;
    std::int32_t m_meteredEnd = 0;
};

class CTempoMap {
public:
    CTempoMap() { InitializeListHead(&m_entries); }
    ~CTempoMap() { RemoveAll(); }
    CTempoMap(const CTempoMap&) = delete;
    CTempoMap& operator=(const CTempoMap&) = delete;

    void AddTempoEntry(float bpm, std::int32_t time, std::int32_t length);
    CTempoMapEntry* Find(std::int64_t clock, int type);
    std::int32_t ConvertRealToMetered(std::int64_t real);
    bool EntryExists(double tempo, std::int32_t start, std::int32_t length) const;
    void RemoveAll();
    unsigned Count() const { return m_count; }

private:
    CTempoMapEntry* Last() const;
    _LIST_ENTRY m_entries;
    unsigned m_count = 0;
};

class CSignatureMap {
public:
    struct SigChange {
        static void* operator new(std::size_t) noexcept { return _pool.Get(); }
        static void operator delete(void* p) { _pool.Release(p); }
        static CSndPool<SigChange> _pool;
        SigChange() { InitializeListHead(&m_link); }
        ~SigChange() { RemoveEntryList(&m_link); }
        _LIST_ENTRY m_link;
        std::int32_t time = 0;
        std::int32_t beatLength = 0;
        std::int32_t barLength = 0;
    };

    CSignatureMap() { InitializeListHead(&m_changes); }
    ~CSignatureMap() { RemoveAll(); }
    CSignatureMap(const CSignatureMap&) = delete;
    CSignatureMap& operator=(const CSignatureMap&) = delete;

    // A change with a beat or bar length of 0 (or below) is not entered: the
    // decomposition divides by both.
    void AddSignatureEntry(std::int32_t time, std::int32_t beatLength, std::int32_t barLength);
    SigChange* PreviousMajorUnit(std::int32_t time, std::int32_t* bars, std::int32_t* barStart);
    void DecomposeTime(std::int32_t time, std::int32_t* bar, std::int32_t* beat, std::int32_t* tick);
    bool EntryExists(std::int32_t time, std::int32_t beatLength, std::int32_t barLength) const;
    void RemoveAll();
    unsigned Count() const { return m_count; }

private:
    _LIST_ENTRY m_changes;
    unsigned m_count = 0;
};

} // namespace KAV
