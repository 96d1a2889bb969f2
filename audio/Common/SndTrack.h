// Tracks and event items: a voice's timelines of events. A voice playing a
// plain wave or stream has one track without an entry, whose one event is a
// direct play.
#pragma once

#include <cstdint>
#include <cstring>

#include "audio/Common/SndLink.h"
#include "audio/Common/SndPool.h"
#include "audio/Common/SndResourceInternal.h"
#include "audio/Common/SndSequencer.h"
#include "audio/KAV.h"

namespace KAV {

class CSndVoice;
class CSndEmitter;
class CSndTrack;
class CSndCtrlParam;
class CSndPlayer;

// A track entry (one sub-chunk of a control table's "trkl" list).
struct _SOUNDBANK_TRACK_ENTRY {
    std::uint16_t eventCount = 0;
    std::uint16_t firstEvent = 0;
    std::uint16_t flags = 0; // bit 0: global track
    std::uint32_t variationMask = 0;
};

// An event record: a 12-byte head and its payload; a run-time copy is 44
// bytes. Payload fields are read at their offsets from the record's start.
struct TRACK_EVENT {
    static constexpr int kSize = 44;
    std::uint8_t bytes[kSize] = {};

    std::uint32_t time() const { return U32(0); }
    std::uint8_t type() const { return bytes[4]; }
    std::uint8_t extra() const { return bytes[5]; }
    std::uint16_t flags() const { return U16(6); }
    std::uint16_t arg() const { return U16(8); }
    std::uint32_t data() const { return U32(12); }
    std::int16_t I16(int offset) const { return static_cast<std::int16_t>(U16(offset)); }
    std::uint16_t U16(int offset) const {
        return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
    }
    std::uint32_t U32(int offset) const {
        return static_cast<std::uint32_t>(bytes[offset]) | (static_cast<std::uint32_t>(bytes[offset + 1]) << 8) |
               (static_cast<std::uint32_t>(bytes[offset + 2]) << 16) |
               (static_cast<std::uint32_t>(bytes[offset + 3]) << 24);
    }
    void SetType(std::uint8_t t) { bytes[4] = t; }
    void SetExtra(std::uint8_t e) { bytes[5] = e; }
    void SetFlags(std::uint16_t f) { Put16(6, f); }
    void SetArg(std::uint16_t a) { Put16(8, a); }
    void SetData(std::uint32_t d) { Put32(12, d); }
    void Put16(int offset, std::uint16_t v) {
        bytes[offset] = static_cast<std::uint8_t>(v);
        bytes[offset + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    void Put32(int offset, std::uint32_t v) {
        Put16(offset, static_cast<std::uint16_t>(v));
        Put16(offset + 2, static_cast<std::uint16_t>(v >> 16));
    }
};

// A queued event: a resource of its own ("wave" and "lseg" forms make one,
// reading nothing), the record it stands for and its track.
class CSndEventItem : public CSndQueueEntry, public CSndResourceImpl<ISndResource> {
public:
    CSndEventItem() : CSndEventItem(nullptr, nullptr) {}
    CSndEventItem(CSndTrack* track, const TRACK_EVENT* event)
        : CSndResourceImpl<ISndResource>(IID_ISndPrivateEventItem), m_track(track), m_event(event) {
        m_link.Init(this);
    }
    ~CSndEventItem() override;
    static void* operator new(std::size_t) noexcept { return _pool.Get(); }
    static void operator delete(void* p) { _pool.Release(p); }
    static CSndPool<CSndEventItem> _pool;
    static const char* GetClassName() { return "CSndEventItem"; }

    void* GetInterface(const IInterface& id, void* desc = nullptr) override;
    int Load(ISndFile* file, _RIFFHEADER& header) override;

    TRACK_EVENT m_copy;
    CSndTrack* m_track = nullptr;
    const TRACK_EVENT* m_event = nullptr;
    _OWNED_LINK<CSndEventItem> m_link; // the track's item list
};

// A timeline of a voice: a resource of its own ("DMTK" forms make one,
// reading nothing).
class CSndTrack : public CSndResourceImpl<ISndResource> {
public:
    enum : std::uint16_t {
        STATE_PAUSED = 0x0001,
        STATE_STARTED = 0x0004,
        STATE_PLAYING = 0x0020,
        STATE_GLOBAL = 0x0200,
        STATE_RESTART = 0x0400,
        STATE_AUTORELEASE = 0x0800,
        STATE_PREPARED = 0x1000,
    };
    enum eParamType : int { PARAM_VOLUME = 0, PARAM_PITCH = 1 };
    // How far ahead a voice schedules its tracks' content.
    static constexpr std::uint32_t _schedulerLookAhead = 170000;

    CSndTrack() : CSndResourceImpl<ISndResource>(IID_ISndPrivateTrack) {
        m_link.Init(this);
        InitializeListHead(&m_items);
    }
    ~CSndTrack() override;
    static void* operator new(std::size_t) noexcept { return _pool.Get(); }
    static void operator delete(void* p) { _pool.Release(p); }
    static CSndPool<CSndTrack> _pool;
    static const char* GetClassName() { return "CSndTrack"; }

    void* GetInterface(const IInterface& id, void* desc = nullptr) override;
    int Load(ISndFile* file, _RIFFHEADER& header) override;
    // A track of a control-table voice gets its table and a copy of its
    // entry; a plain wave's track gets neither.
    int Initialise(CSndVoice* voice, CSndCtrlParam* table, const _SOUNDBANK_TRACK_ENTRY* entry);
    int ScheduleContentEvents(std::int64_t now, std::uint32_t& window);
    void ScheduleRuntimeEvents(std::int64_t time, TRACK_EVENT* event);
    ISndResource* GetPlayResource(const TRACK_EVENT* event);
    // The first record from the loop start whose type lies in [low, high]
    // (a global track: the record at its loop start); false when none.
    bool FindTrackEventByType(unsigned low, unsigned high, TRACK_EVENT& out) const;
    static std::uint32_t SelectVariationMask(std::uint32_t mask);
    static void BeatCallback(CSndTrack* track, int beat, int bar);
    void HandleBeatEvent(int beat, int);
    void HandleMarkerEvent(CSndEventItem* item, std::int64_t value);
    bool HasEntry() const { return m_hasEntry; }
    CSndEmitter* CreateEmitter(std::uint16_t priority, std::uint32_t flags);
    void Pause(bool pause);
    void Stop(unsigned flags);
    void Tick(int);
    void FreeResources();
    void MixParameterControls(short value, eParamType type);
    void CommitParameterControls();

    // The host's stand-in for a module voice: a wave or stream that got no
    // buffer (no sound memory data, no module, no budget) still lasts as
    // long as its sound, counted on the engine's clock.
    void StartClock(std::int64_t now);
    bool ClockPlays(std::int64_t now, float rate);

    _OWNED_LINK<CSndTrack> m_link; // the voice's track list
    std::int64_t m_baseTime = 0;
    _LIST_ENTRY m_items;
    CSndVoice* m_voice = nullptr;
    CSndEmitter* m_emitter = nullptr;
    CSndCtrlParam* m_table = nullptr;
    _SOUNDBANK_TRACK_ENTRY m_entry;
    bool m_hasEntry = false;
    ISndResource* m_playResource = nullptr;
    std::uint32_t m_variationMask = 0xFFFFFFFF;
    std::uint16_t m_state = 0;
    std::uint16_t m_nextOffset = 0;
    std::uint16_t m_loopOffset = 0;
    std::uint8_t m_nextIndex = 0;
    std::uint8_t m_loopIndex = 0;
    std::uint16_t m_loopCount = 0;
    std::int16_t m_samplePitch = 0;
    std::int16_t m_pitchOffset = 0;
    std::int16_t m_volumeOffset = 0;
    std::int16_t m_pitchMix = 32767;
    std::int16_t m_volumeMix = 32767;

    double m_clockLength = 0.0; // ms; 0: no clock
    double m_clockElapsed = 0.0;
    std::int64_t m_clockLast = 0;
    bool m_clockLooped = false;
    bool m_clockRunning = false;
};

} // namespace KAV
