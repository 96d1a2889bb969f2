// Tracks and event items: a control's timelines of events (content
// scheduling, loops, markers, beats, restarts and parameter mixing), the
// direct play of a plain wave or stream, run-time events, the emitter and
// the host clock.
#include "audio/Common/SndTrack.h"

#include <cstring>
#include <string>

#include "audio/Common/SndEmitter.h"
#include "audio/Common/SndEngine.h"
#include "audio/Common/SndPlayer.h"
#include "audio/Common/SndResourceCtrl.h"
#include "audio/Common/SndVoice.h"

namespace KAV {

// Turns a track's stored records into timed event items and acts on the markers and beats that
// come back while it plays. Scheduling walks the records from the loop position, feeds tempo and
// signature records to the player's maps and queues the rest as items that hold their own copy. A
// loop end only sets a restart flag; Tick later acts on it by activating the voice again. A global
// track also owns the beat callback and the variation mask that the voice's other tracks copy. The
// emitter, the parameter mix and the host clock are separate state of each track.
constinit CSndPool<CSndTrack> CSndTrack::_pool(PoolGrow::CSndTrack, "CSndTrack");
constinit CSndPool<CSndEventItem> CSndEventItem::_pool(PoolGrow::CSndEventItem, "CSndEventItem");

namespace {

// Tracks and event items read nothing from their forms: the form is walked
// with no handlers, which skips it.
int SkipTrackForm(ISndFile* file, _RIFFHEADER& header) {
    if (!file) return 0;
    Riff::Context* outer = Riff::Context::Current();
    // A context already open on this same file is reused; otherwise a temporary one is nested
    // inside the outer one. The parser's block closes before that context is deleted, so the
    // parser does not outlive it.
    Riff::Context* own = outer && outer->file == file ? nullptr : new Riff::Context(file, outer);
    {
        Riff::Parser parser;
        parser.Parse(file, header);
    }
    delete own;
    return 1;
}

} // namespace

CSndEventItem::~CSndEventItem() {
    // A nonzero position means the queue still points to this item, so it has to be taken out
    // before the memory goes.
    if (m_position)
        if (CSndEngine* engine = Engine()) engine->Queue()->Remove(this);
    RemoveEntryList(&m_link.entry);
}

// The result leaves as void*, so each case first converts to the type its id stands for. A caller
// has to cast back to exactly that type, since base classes may lie at different addresses.
void* CSndEventItem::GetInterface(const IInterface& id, void*) {
    switch (id.value) {
    case IID_ISndResource.value: return static_cast<ISndResource*>(this);
    case IID_ISndPrivateEventItem.value: return this;
    case IID_ISndPrivateResource.value: return static_cast<CSndResource*>(this);
    case IID_ISndPrivateTrack.value: return m_track;
    default: return nullptr;
    }
}

int CSndEventItem::Load(ISndFile* file, _RIFFHEADER& header) { return SkipTrackForm(file, header); }

CSndTrack::~CSndTrack() {
    FreeResources();
    // Items no longer queued but still listed go too.
    while (!IsListEmpty(&m_items)) {
        CSndEventItem* item = OwnerOf<CSndEventItem>(m_items.Flink);
        RemoveEntryList(&item->m_link.entry);
        // Linking the item to itself lets its destructor unlink it again later without touching
        // this track's list head.
        InitializeListHead(&item->m_link.entry);
        item->m_track = nullptr;
    }
    RemoveEntryList(&m_link.entry);
}

// Emitter and voice are answered from the track's current pointers and may be null. The queue's
// AdjustEventTimes goes this way from an item to its voice and on to the player.
void* CSndTrack::GetInterface(const IInterface& id, void*) {
    switch (id.value) {
    case IID_ISndResource.value: return static_cast<ISndResource*>(this);
    case IID_ISndPrivateTrack.value: return this;
    case IID_ISndPrivateResource.value: return static_cast<CSndResource*>(this);
    case IID_ISndEmitter.value: return m_emitter ? static_cast<ISndEmitter*>(m_emitter) : nullptr;
    case IID_ISndVoice.value: return m_voice ? static_cast<ISndVoice*>(m_voice) : nullptr;
    default: return nullptr;
    }
}

int CSndTrack::Load(ISndFile* file, _RIFFHEADER& header) { return SkipTrackForm(file, header); }

int CSndTrack::Initialise(CSndVoice* voice, CSndCtrlParam* table, const _SOUNDBANK_TRACK_ENTRY* entry) {
    m_voice = voice;
    m_table = table;
    m_hasEntry = entry != nullptr;
    // The entry is copied, so the caller's need not outlive this call. Without one the track has
    // m_hasEntry false, and scheduling only records the base time.
    m_entry = entry ? *entry : _SOUNDBANK_TRACK_ENTRY();
    if (entry && (entry->flags & 1)) {
        m_state |= STATE_GLOBAL;
        if (entry->variationMask) m_variationMask = SelectVariationMask(entry->variationMask);
    }
    return 1;
}

// Picks one random bit out of the unbroken run of set bits that begins at bit 0. Mask 0111 gives
// 1, 2 or 4; mask 1011 gives 1 or 2, as bit 3 lies beyond the gap. If bit 0 is clear the mask
// comes back unchanged.
std::uint32_t CSndTrack::SelectVariationMask(std::uint32_t mask) {
    unsigned run = 0;
    while (run < 32 && ((mask >> run) & 1u)) ++run;
    if (run == 0) return mask;
    return 1u << (static_cast<unsigned>(Util::rand()) % run);
}

// Searches from the loop position, not from the first record. On a global track the first record
// read matches whatever its type. When the result is false, out may still hold the last record
// looked at.
bool CSndTrack::FindTrackEventByType(unsigned low, unsigned high, TRACK_EVENT& out) const {
    if (!m_hasEntry || !m_table) return false;
    std::uint32_t at = std::uint32_t(m_entry.firstEvent) + m_loopOffset;
    for (unsigned index = m_loopIndex; index < m_entry.eventCount; ++index) {
        if (!m_table->GetTrackEvent(at, out)) return false;
        if ((m_state & STATE_GLOBAL) || (out.type() >= low && out.type() <= high)) return true;
        // A record takes 12 bytes plus its extra data, so the next one can be reached only by
        // reading this one.
        at += 12u + out.extra();
    }
    return false;
}

int CSndTrack::ScheduleContentEvents(std::int64_t now, std::uint32_t& window) {
    // 1.
    m_baseTime = now;
    if (!m_hasEntry || !m_table) return 1;
    // 2.
    m_nextIndex = m_loopIndex;
    m_nextOffset = m_loopOffset;
    // 3.
    CSndPlayer* player = nullptr;
    if (m_state & STATE_GLOBAL) {
        player = m_voice ? m_voice->Player() : nullptr;
        if (!player) return 1;
        // The maps are emptied first because the tempo and signature records met below fill them
        // again on each scheduling.
        player->RemoveMusicMaps();
        player->SetBeatCallback(&CSndTrack::BeatCallback, this, 24);
    } else {
        // The other tracks share the global track's choice, so variations picked by mask agree
        // across the voice.
        if (CSndTrack* global = m_voice ? m_voice->GetGlobalTrack() : nullptr) m_variationMask = global->m_variationMask;
        m_state &= static_cast<std::uint16_t>(~STATE_STARTED);
    }
    CSndEngine* engine = Engine();
    // 4. Records past the end of the list are not scheduled.
    while (m_nextIndex < m_entry.eventCount) {
        // The index is 8 bits and the offset 16: a longer track is scheduled
        // up to there (counting on would wrap round and never end).
        if (m_nextIndex == 0xFF) {
            SndTrace("track of %u events: scheduled up to its 255th", m_entry.eventCount);
            break;
        }
        const std::uint32_t at = std::uint32_t(m_entry.firstEvent) + m_nextOffset;
        TRACK_EVENT record;
        if (!m_table->GetTrackEvent(at, record)) break;
        // The first record at or past the window ends the walk, so records have to be stored in
        // time order.
        if (!(record.time() < window)) break;
        if (std::uint32_t(m_nextOffset) + 12u + record.extra() > 0xFFFFu) {
            SndTrace("track events past 64 KB not scheduled");
            break;
        }
        bool queue = true;
        switch (record.type()) {
        case 10:
            // Value 1 marks the loop start by saving this record's own index and offset, so a
            // repeat begins with the marker itself.
            if (record.U32(16) == 1) {
                m_loopIndex = m_nextIndex;
                m_loopOffset = m_nextOffset;
            } else if (record.U32(16) == 2 && m_loopCount != 1) {
                // While a repeat is still due, the window shrinks to the loop end, and records at
                // that time or later are left out. The end marker itself is still queued, because
                // its own test has already passed. The window is a reference, so the caller sees
                // the shorter value too.
                window = record.time();
            }
            break;
        case 11:
            queue = false;
            if (player) {
                float bpm = 0.0f;
                // The tempo is stored as the bits of a float; memcpy reinterprets them without
                // breaking the aliasing rules.
                const std::uint32_t bits = record.U32(16);
                std::memcpy(&bpm, &bits, 4);
                player->GetTempoMap()->AddTempoEntry(bpm, static_cast<std::int32_t>(record.data()), 0);
            }
            break;
        case 12: {
            queue = false;
            const unsigned beats = record.bytes[16], unit = record.bytes[17];
            // A beat unit of 0 is invalid: the entry is ignored.
            if (player && unit != 0) {
                // A quarter note has 768 ticks and a whole note 3072. For 6/8 a beat is 3072 / 8 =
                // 384 ticks and a bar 6 * 384 = 2304.
                const std::int32_t tick = static_cast<std::int32_t>(3072u / unit);
                player->GetSignatureMap()->AddSignatureEntry(static_cast<std::int32_t>(record.data()), tick,
                                                             tick * static_cast<std::int32_t>(beats));
            } else if (unit == 0) {
                SndTrace("time signature with beat unit 0 ignored");
            }
            break;
        }
        case 2: m_loopCount = record.arg(); break;
        default: break;
        }
        m_nextIndex = static_cast<std::uint8_t>(m_nextIndex + 1);
        m_nextOffset = static_cast<std::uint16_t>(m_nextOffset + 12u + record.extra());
        if (!queue || !engine) continue;
        auto* item = new CSndEventItem(this, nullptr);
        if (!item) {
            SndTrace("event not queued: no pool object");
            continue;
        }
        // The record is copied out of the form field by field, bounded by
        // the list; the item points to its copy.
        item->m_copy = record;
        item->m_event = &item->m_copy;
        // The index, already advanced, is added to keep stored order: two records at time 0 with a
        // base of 1000 fall due at 1001 and 1002. With equal times the queue would pop the later
        // push first.
        item->m_time = m_baseTime + static_cast<std::uint32_t>(m_nextIndex + record.time());
        InsertTailList(&m_items, &item->m_link.entry);
        if (!engine->Enqueue(item)) item->Release();
        // The dispatch may have ended the voice's content (a stop): the
        // track goes on scheduling as written.
    }
    return 1;
}

ISndResource* CSndTrack::GetPlayResource(const TRACK_EVENT* event) {
    // Cleared first, so that after a failed choice no earlier resource is left behind.
    m_playResource = nullptr;
    if (!event) return nullptr;
    // A track without a table plays the voice's own resource, and m_playResource stays null.
    if (!m_table) return m_voice ? static_cast<ISndResource*>(m_voice->GetInterface(IID_ISndResource)) : nullptr;
    unsigned index = event->data() & 0xFFFFu;
    // With this flag the data field is the number of a variation table, not of a resource. The row
    // comes by value, by the global track's mask or at random; a row of -1 ends in a null result.
    if (event->flags() & 0x0004) {
        const unsigned table = event->data();
        int row = -1;
        if (event->flags() & 0x0010) {
            row = m_table->SelectVariation(table, CSndCtrlParam::eSelectByValue);
        } else if (event->flags() & 0x0020) {
            CSndTrack* global = m_voice ? m_voice->GetGlobalTrack() : nullptr;
            row = global ? m_table->SelectVariationFromMask(table, global->m_variationMask) : -1;
        } else {
            row = m_table->SelectVariation(table, CSndCtrlParam::eSelectRandom);
        }
        _VARIATION_ROW chosen;
        if (row < 0 || !m_table->GetVariationRow(table, static_cast<unsigned>(row), chosen)) return nullptr;
        index = chosen.index & 0xFFFFu;
    }
    ISndResource* resource = m_table->GetDependancy(index);
    if (!resource) return nullptr;
    m_playResource = resource;
    // A wave without sample data of its own, or a stream without a file,
    // takes the table's data bank of its kind.
    const KAV::IInterface& id = resource->GetResourceID();
    if (id == IID_ISndPrivateWave) {
        auto* wave = static_cast<ISndWave*>(resource->GetInterface(IID_ISndPrivateWave));
        if (wave && !wave->GetDataStart() && !resource->GetInterface(IID_ISndPrivateDataBank))
            if (ISndDataBank* bank = m_table->DataBank(0)) resource->RegisterDataBank(bank);
    } else if (id == IID_ISndPrivateWaveStream) {
        // A bank that is already registered is kept; the table's bank only fills a gap.
        if (!resource->GetInterface(IID_ISndFile) && !resource->GetInterface(IID_ISndPrivateDataBank))
            if (ISndDataBank* bank = m_table->DataBank(1)) resource->RegisterDataBank(bank);
    }
    return resource;
}

void CSndTrack::BeatCallback(CSndTrack* track, int beat, int bar) {
    if (track) track->HandleBeatEvent(beat, bar);
}

void CSndTrack::HandleBeatEvent(int beat, int) {
    if (!m_voice || m_voice->GetState() != ISndVoice::STATE_TRANSITION) return;
    const unsigned target = m_voice->m_transition;
    // Bit 0x0008 accepts any beat, while 0x0010 waits for beat 0, the start of a bar.
    if ((target & 0x0008) || ((target & 0x0010) && beat == 0)) {
        CSndPlayer* player = m_voice->Player();
        CSndEngine* engine = Engine();
        SndTrace("music %s handed over at %s at %lld ms (bar %d, beat %d)", m_voice->GetFriendlyName(),
                 (target & 0x0008) ? "a beat" : "a bar", static_cast<long long>(engine ? engine->GetSystemTime() : 0),
                 player ? player->m_bar : 0, beat);
        // Dropping the restart flag as well keeps Tick from starting the loop again after the
        // handover.
        m_state &= static_cast<std::uint16_t>(~(STATE_RESTART | STATE_PLAYING));
        m_voice->StopTracks(2);
    }
}

void CSndTrack::HandleMarkerEvent(CSndEventItem* item, std::int64_t value) {
    if (!item || !item->m_event) return;
    bool seen = false;
    // 1. A voice awaiting a transition: a marker counts as seen.
    if (m_table && m_voice && m_voice->GetState() == ISndVoice::STATE_TRANSITION) {
        seen = true;
        _SOUNDBANK_CONTROL_ENTRY control;
        if (m_voice->GetControlID() >= 0 &&
            m_table->GetControl(static_cast<unsigned>(m_voice->GetControlID()), control) && (control.flags & 0x0020)) {
            CSndPlayer* player = m_voice->Player();
            CSndEngine* engine = Engine();
            SndTrace("music %s handed over at a marker at %lld ms (bar %d, beat %d)", m_voice->GetFriendlyName(),
                     static_cast<long long>(engine ? engine->GetSystemTime() : 0), player ? player->m_bar : 0,
                     player ? player->m_beat : 0);
            m_state &= static_cast<std::uint16_t>(~(STATE_RESTART | STATE_PLAYING));
            m_voice->StopTracks(2);
        }
    }
    // 2.
    switch (item->m_event->U32(16)) {
    case 1:
        if (CSndPlayer* player = m_voice ? m_voice->Player() : nullptr) player->m_time = value;
        break;
    case 2:
        // During a transition the loop end finishes the track instead of repeating it.
        if (seen) {
            m_state &= static_cast<std::uint16_t>(~STATE_PLAYING);
        } else if (m_loopCount != 1) {
            m_state |= STATE_RESTART;
            // A count of 3 gives three passes: the first end leaves 2, the second leaves 1, and
            // the third finds 1 and does not restart. A count of 0 is never lowered and repeats
            // for ever.
            if (m_loopCount >= 2) --m_loopCount;
        }
        break;
    case 3: m_state &= static_cast<std::uint16_t>(~STATE_PLAYING); break;
    default: break;
    }
}

void CSndTrack::ScheduleRuntimeEvents(std::int64_t time, TRACK_EVENT* event) {
    CSndEngine* engine = Engine();
    if (!event || !engine) return;
    // The flag is set in the caller's record, before the copy is made. The time is taken as
    // absolute, without the track's base time or an index added.
    event->SetFlags(static_cast<std::uint16_t>(event->flags() | 0x0001));
    auto* item = new CSndEventItem(this, nullptr);
    if (!item) {
        SndTrace("event not queued: no pool object");
        return;
    }
    item->m_copy = *event;
    item->m_event = &item->m_copy;
    item->m_time = time;
    InsertTailList(&m_items, &item->m_link.entry);
    if (!engine->Enqueue(item)) item->Release();
}

CSndEmitter* CSndTrack::CreateEmitter(std::uint16_t priority, std::uint32_t flags) {
    if (m_emitter) {
        // The old emitter is handed over to its own release and forgotten, so from here on the
        // track controls only the new one.
        m_emitter->AutoRelease(20);
        m_emitter = nullptr;
    }
    CSndEngine* engine = Engine();
    if (!engine) return nullptr;
    ISndEmitter::_INTERFACE_DESC desc;
    desc.flags = flags;
    desc.buffer = 1;
    desc.priority = priority;
    m_emitter = static_cast<CSndEmitter*>(static_cast<ISndEmitter*>(engine->CreateInterface(IID_ISndEmitter, &desc)));
    return m_emitter;
}

void CSndTrack::Pause(bool pause) {
    CSndEngine* engine = Engine();
    const std::int64_t now = engine ? engine->GetSystemTime() : 0;
    if (pause) {
        m_state |= STATE_PAUSED;
        if (m_clockRunning) ClockPlays(now, 1.0f);
    } else {
        m_state &= ~STATE_PAUSED;
        // Moving the reference time to now keeps the paused span out of the elapsed time.
        m_clockLast = now;
    }
    if ((m_state & STATE_PLAYING) && m_emitter) {
        if (pause)
            m_emitter->PauseBuffer();
        else
            m_emitter->ResumeBuffer();
    }
}

void CSndTrack::Stop(unsigned flags) {
    m_clockRunning = false;
    if (m_emitter) m_emitter->StopBuffer(flags);
}

void CSndTrack::Tick(int) {
    // A paused track keeps its restart flag, so the repeat is put off until it is resumed, not
    // lost.
    if (!(m_state & (STATE_GLOBAL | STATE_STARTED)) || (m_state & STATE_PAUSED) || !(m_state & STATE_RESTART)) return;
    m_state &= static_cast<std::uint16_t>(~STATE_RESTART);
    // A fresh mask is drawn for each pass, so a repeat can choose other variations.
    if (m_hasEntry && m_entry.variationMask) m_variationMask = SelectVariationMask(m_entry.variationMask);
    if (!m_voice) return;
    CSndEngine* engine = Engine();
    SndTrace("music %s restarts its loop at %lld ms (%s)", m_voice->GetFriendlyName(),
             static_cast<long long>(engine ? engine->GetSystemTime() : 0),
             m_loopCount == 0 ? "for ever" : (std::to_string(m_loopCount) + " left").c_str());
    m_voice->EnableAutoRelease();
    m_voice->Activate(0);
}

void CSndTrack::FreeResources() {
    if (CSndEngine* engine = Engine()) engine->FreeEventsAtOrAfter(this, 0);
    // The player was given this track's address as the callback argument, so it has to be cleared
    // before the track goes.
    if ((m_state & STATE_GLOBAL) && m_voice)
        if (CSndPlayer* player = m_voice->Player()) player->SetBeatCallback(nullptr, this, 0);
    if (m_emitter) {
        CSndEmitter* e = m_emitter;
        // The pointer is cleared before the release, so a second call, such as the one from the
        // destructor, finds nothing to release.
        m_emitter = nullptr;
        e->Release();
    }
    m_clockRunning = false;
}

void CSndTrack::MixParameterControls(short value, eParamType type) {
    // 32767 means that nothing has been mixed since the last commit, so it cannot serve as a
    // value. Volumes add up: -600 and -300 give -900.
    if (type == PARAM_VOLUME) {
        m_volumeMix = m_volumeMix == 32767 ? value : static_cast<std::int16_t>(m_volumeMix + value);
    } else if (type == PARAM_PITCH) {
        // Each new pitch is averaged with the result so far, so order matters: 100, 200 and 300
        // give 150 and then 225, not 200.
        m_pitchMix = m_pitchMix == 32767 ? value
                                         : static_cast<std::int16_t>(static_cast<std::int16_t>(value + m_pitchMix) / 2);
    }
}

// Each offset is stored before the voice is told, and its mix is then reset for the next round. A
// parameter nobody mixed keeps its last offset, and without a voice the mix stays pending.
void CSndTrack::CommitParameterControls() {
    if (!m_voice) return;
    if (m_volumeMix != 32767) {
        m_volumeOffset = m_volumeMix;
        m_voice->UpdateTrackVolume(this);
        m_volumeMix = 32767;
    }
    if (m_pitchMix != 32767) {
        m_pitchOffset = m_pitchMix;
        m_voice->UpdateTrackPitch(this);
        m_pitchMix = 32767;
    }
}

void CSndTrack::StartClock(std::int64_t now) {
    // A sound with no length that does not loop gets no clock, nor does one whose emitter is
    // already playing.
    if (m_clockLength <= 0.0 && !m_clockLooped) return;
    if (m_emitter && m_emitter->IsPlaying()) return;
    m_clockRunning = true;
    m_clockElapsed = 0.0;
    m_clockLast = now;
}

bool CSndTrack::ClockPlays(std::int64_t now, float rate) {
    if (!m_clockRunning) return false;
    // The rate applies only to the span since the previous call: 250 ms at rate 2 add 500. Regular
    // calls are therefore needed for a changing rate to be followed closely.
    if (!(m_state & STATE_PAUSED)) m_clockElapsed += static_cast<double>(now - m_clockLast) * rate;
    m_clockLast = now;
    // A looped clock never runs out by itself; Stop or FreeResources ends it.
    if (m_clockLooped) return true;
    if (m_clockElapsed >= m_clockLength) {
        m_clockRunning = false;
        return false;
    }
    return true;
}

} // namespace KAV
