// Tracks and event items in their least form: the direct play of a plain
// wave or stream, run-time events, the emitter and the host clock.
#include "audio/Common/SndTrack.h"

#include "audio/Common/SndEmitter.h"
#include "audio/Common/SndEngine.h"
#include "audio/Common/SndVoice.h"

namespace KAV {

constinit CSndPool<CSndTrack> CSndTrack::_pool(PoolGrow::CSndTrack, "CSndTrack");
constinit CSndPool<CSndEventItem> CSndEventItem::_pool(PoolGrow::CSndEventItem, "CSndEventItem");

void* CSndEventItem::GetInterface(const IInterface& id) {
    if (id == IID_ISndPrivateEventItem) return this;
    if (id == IID_ISndPrivateTrack) return m_track;
    return nullptr;
}

unsigned CSndEventItem::Release() {
    if (m_refs == 0) return 0;
    if (--m_refs == 0) {
        if (m_position) {
            if (CSndEngine* engine = Engine()) engine->Queue()->Remove(this);
        }
        delete this;
        return 0;
    }
    return m_refs;
}

CSndTrack::~CSndTrack() {
    FreeResources();
    // Items no longer queued but still listed go too.
    while (!IsListEmpty(&m_items)) {
        CSndEventItem* item = OwnerOf<CSndEventItem>(m_items.Flink);
        RemoveEntryList(&item->m_link.entry);
        item->m_track = nullptr;
    }
    RemoveEntryList(&m_link.entry);
}

unsigned CSndTrack::Release() {
    if (m_refs == 0) return 0;
    if (--m_refs == 0) {
        delete this;
        return 0;
    }
    return m_refs;
}

void* CSndTrack::GetInterface(const IInterface& id) {
    switch (id.value) {
    case IID_ISndPrivateTrack.value: return this;
    case IID_ISndEmitter.value: return m_emitter ? static_cast<ISndEmitter*>(m_emitter) : nullptr;
    case IID_ISndVoice.value: return m_voice ? static_cast<ISndVoice*>(m_voice) : nullptr;
    default: return nullptr;
    }
}

int CSndTrack::Initialise(CSndVoice* voice, ISndCtrlParam* table, const void* entry) {
    m_voice = voice;
    m_table = table;
    m_entry = entry;
    return 1;
}

int CSndTrack::ScheduleContentEvents(std::int64_t now, std::uint32_t&) {
    m_baseTime = now;
    // Tracks with entries come from control tables, whose content the music
    // tracks schedule; a plain track stops here.
    return 1;
}

void CSndTrack::ScheduleRuntimeEvents(std::int64_t time, TRACK_EVENT* event) {
    CSndEngine* engine = Engine();
    if (!event || !engine) return;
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
    // Restarts belong to music tracks, which the least track does not have.
}

void CSndTrack::FreeResources() {
    if (CSndEngine* engine = Engine()) engine->FreeEventsAtOrAfter(this, 0);
    if (m_emitter) {
        CSndEmitter* e = m_emitter;
        m_emitter = nullptr;
        e->Release();
    }
    m_clockRunning = false;
}

void CSndTrack::MixParameterControls(short value, eParamType type) {
    if (type == PARAM_VOLUME) {
        m_volumeMix = m_volumeMix == 32767 ? value : static_cast<std::int16_t>(m_volumeMix + value);
    } else if (type == PARAM_PITCH) {
        m_pitchMix = m_pitchMix == 32767 ? value
                                         : static_cast<std::int16_t>(static_cast<std::int16_t>(value + m_pitchMix) / 2);
    }
}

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
    if (m_clockLength <= 0.0 && !m_clockLooped) return;
    if (m_emitter && m_emitter->IsPlaying()) return;
    m_clockRunning = true;
    m_clockElapsed = 0.0;
    m_clockLast = now;
}

bool CSndTrack::ClockPlays(std::int64_t now, float rate) {
    if (!m_clockRunning) return false;
    if (!(m_state & STATE_PAUSED)) m_clockElapsed += static_cast<double>(now - m_clockLast) * rate;
    m_clockLast = now;
    if (m_clockLooped) return true;
    if (m_clockElapsed >= m_clockLength) {
        m_clockRunning = false;
        return false;
    }
    return true;
}

} // namespace KAV
