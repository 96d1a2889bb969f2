// The event queue and the music maps.
#include "audio/Common/SndSequencer.h"

#include <cmath>
#include <cstring>

#include "audio/Common/SndTrack.h"
#include "audio/KAV.h"

namespace KAV {

// Orders pending events by due time and keeps the two maps that relate real time, ticks and bars.
// The queue is an array heap that borrows its items: it writes each item's position back into the
// item, so that Remove finds it without a search, and it never deletes one. The maps own their
// entries, which come from these pools and unlink themselves when deleted. Both maps append in
// call order and build on what was added before, so entries have to be added in rising time.
constinit CSndPool<CTempoMapEntry> CTempoMapEntry::_pool(PoolGrow::CTempoMapEntry, "CTempoMapEntry");
constinit CSndPool<CSignatureMap::SigChange> CSignatureMap::SigChange::_pool(PoolGrow::SigChange, "SigChange");

namespace {
// The 32-bit signed difference the push and the final exchange compare by.
bool NotLaterThan32(const CSndQueueEntry* a, const CSndQueueEntry* b) {
    // Subtracting first and taking the sign afterwards keeps the order across a wrap of the low 32
    // bits: 0xFFFFFFFE against 1 gives -3, so the first counts as earlier. This holds while the
    // two times lie less than 2^31 apart.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a->m_time) - static_cast<std::uint32_t>(b->m_time)) <= 0;
}
bool EarlierThan32(const CSndQueueEntry* a, const CSndQueueEntry* b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a->m_time) - static_cast<std::uint32_t>(b->m_time)) < 0;
}
} // namespace

void CPriorityQueue::Initialise(unsigned capacity) {
    // A capacity of 0 leaves an existing array and its contents as they are.
    if (capacity == 0) return;
    delete[] m_slots;
    m_slots = new CSndEventItem*[capacity + 1];
    std::memset(m_slots, 0, sizeof(CSndEventItem*) * (capacity + 1));
    m_capacity = capacity;
    m_count = 0;
}

// Writes the slot and the item's own position together, the pairing that Remove checks. An item
// displaced from the slot keeps its old position, so the caller has to place it elsewhere or clear
// it. The position is held in 16 bits and is exact only up to 65535.
void CPriorityQueue::AtPut(unsigned position, CSndEventItem* item) {
    m_slots[position - 1] = item;
    if (item) item->m_position = static_cast<std::uint16_t>(position);
}

void CPriorityQueue::Swap(unsigned a, unsigned b) {
    CSndEventItem* x = At(a);
    CSndEventItem* y = At(b);
    AtPut(a, y);
    AtPut(b, x);
}

void CPriorityQueue::SiftUp(unsigned p) {
    // Equal times move up too: of two items due together the later push
    // pops first.
    while (p > 1 && NotLaterThan32(At(p), At(p / 2))) {
        Swap(p, p / 2);
        p /= 2;
    }
}

void CPriorityQueue::SiftDown(unsigned p) {
    for (;;) {
        unsigned child = p * 2;
        if (child > m_count) return;
        // With an even count the last parent has no right child, hence the bound test. On a tie
        // the left child is taken.
        if (child + 1 <= m_count && At(child + 1)->m_time < At(child)->m_time) ++child;
        // Only a strictly earlier item stays put; one that ties with its child sinks below it.
        if (At(p)->m_time < At(child)->m_time) return;
        Swap(p, child);
        p = child;
    }
}

int CPriorityQueue::Push(CSndEventItem* item) {
    if (!item || !m_slots || m_count >= m_capacity) return 0;
    ++m_count;
    AtPut(m_count, item);
    SiftUp(m_count);
    return 1;
}

CSndEventItem* CPriorityQueue::Pop() {
    if (m_count == 0) return nullptr;
    CSndEventItem* first = At(1);
    if (m_count > 1) {
        // The last item fills the root, and its old slot is cleared and the count lowered before
        // the sift, so that SiftDown cannot meet the same item twice.
        AtPut(1, At(m_count));
        m_slots[m_count - 1] = nullptr;
        --m_count;
        SiftDown(1);
    } else {
        m_slots[0] = nullptr;
        m_count = 0;
    }
    // Position 0 marks the item as not queued; Remove and the item's destructor both test for it.
    first->m_position = 0;
    if (m_count >= 2 && EarlierThan32(At(2), At(1))) Swap(1, 2);
    return first;
}

CSndEventItem* CPriorityQueue::PopIfLessThanOrEqual(std::int64_t time) {
    // The limit is inclusive: an item due exactly at the given time is popped.
    if (m_count == 0 || At(1)->m_time > time) return nullptr;
    return Pop();
}

int CPriorityQueue::Remove(CSndEventItem* item) {
    // The last test compares the slot with the item itself, so a position that no longer belongs
    // to this item is refused instead of taking out another one.
    if (!item || item->m_position == 0 || item->m_position > m_count || At(item->m_position) != item) return 0;
    const unsigned p = item->m_position;
    if (p == m_count) {
        m_slots[p - 1] = nullptr;
        --m_count;
    } else {
        // The last item takes the hole and moves to wherever its time puts
        // it, so the heap order holds for every position.
        AtPut(p, At(m_count));
        m_slots[m_count - 1] = nullptr;
        --m_count;
        // The moved item may come from another branch and be earlier than its new parent, so both
        // directions are needed. With times 1, 10, 2, 11, 12, 3, 4, removing position 4 puts the 4
        // under the 10; it cannot sink, and SiftUp lifts it to position 2.
        SiftDown(p);
        SiftUp(p);
    }
    item->m_position = 0;
    return 1;
}

void CPriorityQueue::AdjustEventTimes(std::int64_t delta, ISndPlayer* player) {
    if (!player) return;
    for (unsigned p = 1; p <= m_count; ++p) {
        CSndEventItem* item = At(p);
        CSndTrack* track = item->m_track;
        auto* voice = track ? static_cast<ISndVoice*>(track->GetInterface(IID_ISndVoice)) : nullptr;
        if (voice && voice->GetInterface(IID_ISndPlayer) == player) item->m_time += delta;
    }
    if (CSndEventItem* first = Pop()) Push(first);
}

// Tempo map.

void CTempoMapEntry::SetInitialTempo(double tempo) {
    m_realStart = m_realLength = m_realEnd = 0;
    m_meteredStart = m_meteredLength = m_meteredEnd = 0;
    // The period is real time per tick. At 120 bpm AddTempoEntry passes 500000, which gives about
    // 0.651 ms a tick and 500 ms for 768 ticks.
    m_startPeriod = m_endPeriod = tempo / 768000.0;
    m_ratio = 1.0;
    m_log = 0.0;
}

double CTempoMapEntry::InterpolatePeriod(std::int64_t time, eClockTypes type) const {
    const std::int64_t start = type == CLOCK_REAL ? m_realStart : m_meteredStart;
    const std::int64_t end = type == CLOCK_REAL ? m_realEnd : m_meteredEnd;
    const std::int64_t length = type == CLOCK_REAL ? m_realLength : m_meteredLength;
    // An entry of length 0 is a step: at its own start time the old period still applies, and the
    // new one only after it.
    if (length == 0) return time > start ? m_endPeriod : m_startPeriod;
    if (time <= start) return m_startPeriod;
    if (time >= end) return m_endPeriod;
    // Inside a ramp the period moves exponentially from start to end.
    const double f = static_cast<double>(time - start) / static_cast<double>(length);
    return m_startPeriod * std::exp(m_log * f);
}

// Joins this entry to the previous one: it starts at the period the previous entry has at that
// time and ends at the new tempo's. The length is given in the clock named by type, and the length
// in the other clock is derived from it.
void CTempoMapEntry::SetTempo(const CTempoMapEntry* previous, double tempo, std::int64_t time, std::int64_t length,
                              eClockTypes type) {
    m_startPeriod = previous ? previous->InterpolatePeriod(time, type) : tempo / 768000.0;
    m_endPeriod = tempo / 768000.0;
    m_ratio = m_startPeriod != 0.0 ? m_endPeriod / m_startPeriod : 1.0;
    m_log = m_ratio > 0.0 ? std::log(m_ratio) : 0.0;
    std::int64_t meteredLength = 0, realLength = 0;
    if (type == CLOCK_METERED) {
        m_meteredStart = static_cast<std::int32_t>(time);
        m_realStart = previous ? previous->ConvertMeteredToReal(static_cast<std::int32_t>(time)) : 0;
        if (m_log != 0.0) {
            meteredLength = length;
            // The integral of the exponential period over the ramp. Going from 120 to 60 bpm over
            // 768 ticks, the ratio is 2 and the result is 500 * 1 / 0.693, or 721 ms.
            realLength = static_cast<std::int64_t>(static_cast<double>(length) * m_startPeriod * (m_ratio - 1.0) / m_log);
        }
    } else {
        m_realStart = time;
        m_meteredStart = previous ? previous->ConvertRealToMetered(time) : 0;
        if (m_log != 0.0 && m_startPeriod != 0.0) {
            realLength = length;
            meteredLength =
                static_cast<std::int64_t>(static_cast<double>(length) * m_log / (m_startPeriod * (m_ratio - 1.0)));
        }
    }
    // If either length is missing or truncates to 0, both are dropped and the entry becomes a
    // step. The conversions rely on this: a stored length implies a nonzero m_log, by which they
    // divide.
    if (meteredLength <= 0 || realLength <= 0) meteredLength = realLength = 0;
    m_meteredLength = static_cast<std::int32_t>(meteredLength);
    m_realLength = realLength;
    m_meteredEnd = m_meteredStart + m_meteredLength;
    m_realEnd = m_realStart + m_realLength;
}

std::int64_t CTempoMapEntry::ConvertMeteredToReal(std::int32_t metered) const {
    // Outside the ramp time runs on in a straight line, after the end at the end period and before
    // the start at the start period.
    if (m_meteredLength == 0 || metered >= m_meteredEnd)
        return m_realEnd + static_cast<std::int64_t>(static_cast<double>(metered - m_meteredEnd) * m_endPeriod);
    if (metered <= m_meteredStart)
        return m_realStart + static_cast<std::int64_t>(static_cast<double>(metered - m_meteredStart) * m_startPeriod);
    // Inside a ramp: the integral of the exponential period.
    const double f = static_cast<double>(metered - m_meteredStart) / m_meteredLength;
    // In the ramp from 120 to 60 bpm over 768 ticks, tick 384 gives 500 * (1.414 - 1) / 0.693, or
    // 298 ms after the start.
    return m_realStart + static_cast<std::int64_t>(m_meteredLength * m_startPeriod * (std::exp(m_log * f) - 1.0) / m_log);
}

std::int32_t CTempoMapEntry::ConvertRealToMetered(std::int64_t real) const {
    if (m_endPeriod == 0.0) return m_meteredEnd;
    if (m_realLength == 0 || real >= m_realEnd)
        return m_meteredEnd + static_cast<std::int32_t>(static_cast<double>(real - m_realEnd) / m_endPeriod);
    if (real <= m_realStart)
        return m_meteredStart + static_cast<std::int32_t>(static_cast<double>(real - m_realStart) / m_startPeriod);
    // The inverse of the ramp formula: x runs from 1 at the start to m_ratio at the end, so log(x)
    // / m_log is the fraction of ticks passed.
    const double x = static_cast<double>(real - m_realStart) * m_log / (m_meteredLength * m_startPeriod) + 1.0;
    return m_meteredStart + static_cast<std::int32_t>(m_meteredLength * std::log(x) / m_log);
}

CTempoMapEntry* CTempoMap::Last() const {
    return IsListEmpty(&m_entries) ? nullptr : KAV_CONTAINING_RECORD(m_entries.Blink, CTempoMapEntry, m_link);
}

void CTempoMap::AddTempoEntry(float bpm, std::int32_t time, std::int32_t length) {
    const double tempo = 60000.0 / (static_cast<double>(bpm) * 0.001);
    if (EntryExists(tempo, time, length)) return;
    if (IsListEmpty(&m_entries)) {
        auto* initial = new CTempoMapEntry;
        // The class's operator new is noexcept, so an empty pool yields null here without running
        // the constructor.
        if (!initial) return;
        initial->SetInitialTempo(tempo);
        InsertTailList(&m_entries, &initial->m_link);
        ++m_count;
    }
    auto* entry = new CTempoMapEntry;
    if (!entry) return;
    // On an empty map the entry just added is the previous one and has the same tempo, so the
    // first tempo given also covers the time before its own start.
    entry->SetTempo(Last(), tempo, time, length, CLOCK_METERED);
    InsertTailList(&m_entries, &entry->m_link);
    ++m_count;
}

CTempoMapEntry* CTempoMap::Find(std::int64_t clock, int type) {
    if (IsListEmpty(&m_entries) || (type != CLOCK_REAL && type != CLOCK_METERED)) return nullptr;
    for (_LIST_ENTRY* e = m_entries.Flink; e != &m_entries; e = e->Flink) {
        auto* entry = KAV_CONTAINING_RECORD(e, CTempoMapEntry, m_link);
        const std::int64_t start = type == CLOCK_REAL ? entry->m_realStart : entry->m_meteredStart;
        if (start >= clock) return entry;
    }
    return KAV_CONTAINING_RECORD(m_entries.Flink, CTempoMapEntry, m_link);
}

std::int32_t CTempoMap::ConvertRealToMetered(std::int64_t real) {
    CTempoMapEntry* entry = Find(real, CLOCK_REAL);
    return entry ? entry->ConvertRealToMetered(real) : 0;
}

// The tempo is left out of the comparison: an entry with the same start and length blocks a new
// one even if its tempo differs.
bool CTempoMap::EntryExists(double, std::int32_t start, std::int32_t length) const {
    for (_LIST_ENTRY* e = m_entries.Flink; e != &m_entries; e = e->Flink) {
        auto* entry = KAV_CONTAINING_RECORD(e, CTempoMapEntry, m_link);
        if (entry->m_meteredStart == start && entry->m_meteredLength == length) return true;
    }
    return false;
}

// The entry's destructor unlinks it, which is what moves the list head on and ends the loop.
void CTempoMap::RemoveAll() {
    while (!IsListEmpty(&m_entries)) delete KAV_CONTAINING_RECORD(m_entries.Flink, CTempoMapEntry, m_link);
    m_count = 0;
}

// Signature map.

void CSignatureMap::AddSignatureEntry(std::int32_t time, std::int32_t beatLength, std::int32_t barLength) {
    if (beatLength <= 0 || barLength <= 0 || EntryExists(time, beatLength, barLength)) return;
    auto* change = new SigChange;
    if (!change) return;
    change->time = time;
    change->beatLength = beatLength;
    change->barLength = barLength;
    InsertTailList(&m_changes, &change->m_link);
    ++m_count;
}

// Counts whole bars from tick 0 up to the given time, one signature at a time, and returns the
// signature in force. With bars of 3072 ticks and a change to 2304 at 6144, time 9000 gives 2 + 1
// = 3 bars and a bar start of 8448. The walk stops at the first later change, so it needs the list
// in time order.
CSignatureMap::SigChange* CSignatureMap::PreviousMajorUnit(std::int32_t time, std::int32_t* bars, std::int32_t* barStart) {
    std::int32_t count = 0, start = 0;
    if (bars) *bars = 0;
    if (barStart) *barStart = 0;
    if (IsListEmpty(&m_changes)) return nullptr;
    SigChange* current = KAV_CONTAINING_RECORD(m_changes.Flink, SigChange, m_link);
    for (_LIST_ENTRY* e = current->m_link.Flink; e != &m_changes; e = e->Flink) {
        SigChange* next = KAV_CONTAINING_RECORD(e, SigChange, m_link);
        if (next->time > time) break;
        // The division drops a partial bar: a change at 7000 after bars of 3072 takes effect from
        // the bar start at 6144.
        const std::int32_t n = (next->time - start) / current->barLength;
        count += n;
        start += n * current->barLength;
        current = next;
    }
    const std::int32_t d = time - start;
    std::int32_t n = d / current->barLength;
    // Time -1 with bars of 3072 becomes bar -1 starting at -3072, which keeps the offset into the
    // bar from going negative.
    if (d % current->barLength != 0 && d < 0) --n; // floor for negative values
    count += n;
    start += n * current->barLength;
    if (bars) *bars = count;
    if (barStart) *barStart = start;
    return current;
}

// Bar, beat and tick all count from 0, and any output pointer may be null. An empty map leaves all
// three at 0.
void CSignatureMap::DecomposeTime(std::int32_t time, std::int32_t* bar, std::int32_t* beat, std::int32_t* tick) {
    if (bar) *bar = 0;
    if (beat) *beat = 0;
    if (tick) *tick = 0;
    std::int32_t bars = 0, start = 0;
    SigChange* current = PreviousMajorUnit(time, &bars, &start);
    if (!current) return;
    const std::int32_t d = time - start;
    if (bar) *bar = bars;
    if (beat) *beat = d / current->beatLength;
    if (tick) *tick = d % current->beatLength;
}

bool CSignatureMap::EntryExists(std::int32_t time, std::int32_t beatLength, std::int32_t barLength) const {
    for (_LIST_ENTRY* e = m_changes.Flink; e != &m_changes; e = e->Flink) {
        const SigChange* c = KAV_CONTAINING_RECORD(e, SigChange, m_link);
        if (c->time == time && c->beatLength == beatLength && c->barLength == barLength) return true;
    }
    return false;
}

void CSignatureMap::RemoveAll() {
    while (!IsListEmpty(&m_changes)) delete KAV_CONTAINING_RECORD(m_changes.Flink, SigChange, m_link);
    m_count = 0;
}

} // namespace KAV
