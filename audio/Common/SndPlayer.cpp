// Players and parameter controls.
#include "audio/Common/SndPlayer.h"

#include <cstring>

#include "audio/Common/SndEmitter.h"
#include "audio/Common/SndEngine.h"
#include "audio/Common/SndVoice.h"

namespace KAV {

constinit CSndPool<CSndPlayer> CSndPlayer::_pool(PoolGrow::CSndPlayer, "CSndPlayer");
constinit CSndPool<CSndParameterControl> CSndParameterControl::_pool(PoolGrow::CSndParameterControl,
                                                                     "CSndParameterControl");

// Links the entry to itself, so the destructor's unlink works even if the player never joined a
// list.
CSndPlayer::CSndPlayer() { m_link.Init(this); }

CSndPlayer::~CSndPlayer() {
    RemoveEntryList(&m_link.entry);
    delete m_tempoMap;
    delete m_signatureMap;
    delete[] m_name;
}

// A missing descriptor or name is no failure; the player stays unnamed and the logs print an empty
// string.
bool CSndPlayer::Initialise(const _INTERFACE_DESC* desc) {
    if (!desc || !desc->name) return true;
    const std::size_t n = std::strlen(desc->name) + 1;
    m_name = new char[n];
    std::memcpy(m_name, desc->name, n);
    m_nameCapacity = static_cast<std::uint32_t>(n);
    return true;
}

void* CSndPlayer::GetInterface(const IInterface& id, void*) {
    return id == IID_ISndPlayer ? static_cast<ISndPlayer*>(this) : nullptr;
}

unsigned CSndPlayer::Release() {
    if (m_refs == 0) return 0;
    if (--m_refs == 0) {
        delete this;
        return 0;
    }
    return m_refs;
}

// Makes emitters only. The engine creates the emitter, and the player then ties it to itself.
void* CSndPlayer::CreateInterface(const IInterface& id, void* desc) {
    CSndEngine* engine = Engine();
    if (id != IID_ISndEmitter || !engine) return nullptr;
    auto* emitter = static_cast<ISndEmitter*>(engine->CreateInterface(IID_ISndEmitter, desc));
    if (emitter) static_cast<CSndEmitter*>(emitter)->AssociatePlayer(this);
    return emitter;
}

void CSndPlayer::SetAttribute(eAttributes attribute, float value) {
    const char* what = nullptr;
    switch (attribute) {
    case ATTR_VOLUME:
        // Levels are stored in decibel units and clamped first, so 1.5 is kept as full volume.
        m_volume = Math::Linear2Decibels(RANGE(0.0f, value, 1.0f));
        what = "volume";
        break;
    case ATTR_PITCH:
        // Ratios at or below 0 have no pitch: the lower bound is 0.001.
        m_pitch = Math::RatioToPitch(RANGE(0.001f, value, 2.0f));
        what = "pitch";
        break;
    case ATTR_VOLUME2:
        m_volume2 = Math::Linear2Decibels(RANGE(0.0f, value, 1.0f));
        what = "second volume";
        break;
    case ATTR_FADE:
        // The sign of the value picks the direction: -0.5 gives the decibels of 0.5, a negative
        // rate that fades out, and 0.5 gives the same amount positive, which fades in. The result
        // is the step Tick adds to the level each time.
        m_fadeRate = value < 0.0f ? Math::Linear2Decibels(RANGE(0.0f, value + 1.0f, 1.0f))
                                  : static_cast<std::int16_t>(-Math::Linear2Decibels(RANGE(0.0f, 1.0f - value, 1.0f)));
        // Tick leaves the level alone at rate 0, so a value of 0 sets the level here at once.
        if (m_fadeRate == 0) m_fadeLevel = Platform::MAXIMUM_ATTENUATION;
        what = "fade";
        break;
    case ATTR_LEVEL:
        m_fadeLevel = Math::Linear2Decibels(RANGE(0.0f, value, 1.0f));
        what = "level";
        break;
    }
    // Tick shifts this mask right once per call, so the mark goes 4, 2, 1 and is gone after three
    // ticks.
    m_changeMask |= 0x4;
    // Logs the value read back after clamping. A fade has no read-back, so its raw argument is
    // shown.
    if (what)
        SndLog("player %s %s %.2f", m_name ? m_name : "", what,
               static_cast<double>(attribute == ATTR_FADE ? value : GetAttribute(attribute)));
}

float CSndPlayer::GetAttribute(eAttributes attribute) const {
    switch (attribute) {
    case ATTR_VOLUME: return Math::Decibels2Linear(m_volume);
    case ATTR_VOLUME2: return Math::Decibels2Linear(m_volume2);
    case ATTR_LEVEL: return Math::Decibels2Linear(m_fadeLevel);
    case ATTR_PITCH: return Math::PitchToRatio(m_pitch);
    default: return 0.0f;
    }
}

void CSndPlayer::StopAllSounds() {
    CSndEngine* engine = Engine();
    if (!engine) return;
    engine->StopActiveVoices(this);
    engine->Tick();
}

// Pauses do not nest: two calls with true are undone by one with false.
void CSndPlayer::Pause(bool pause) {
    if (pause == m_paused) return;
    m_paused = pause;
    if (CSndEngine* engine = Engine()) engine->PauseVoices(this, pause);
    SndLog("pause %s %s", m_name ? m_name : "", pause ? "on" : "off");
}

// Created on first use and owned by the player. RemoveMusicMaps empties the map without deleting
// it, so the pointer stays good until the player is destroyed.
CTempoMap* CSndPlayer::GetTempoMap() {
    if (!m_tempoMap) m_tempoMap = new CTempoMap;
    return m_tempoMap;
}

CSignatureMap* CSndPlayer::GetSignatureMap() {
    if (!m_signatureMap) m_signatureMap = new CSignatureMap;
    return m_signatureMap;
}

void CSndPlayer::RemoveMusicMaps() {
    if (m_tempoMap) m_tempoMap->RemoveAll();
    if (m_signatureMap) m_signatureMap->RemoveAll();
}

void CSndPlayer::SetBeatCallback(BeatCallback callback, CSndTrack* track, unsigned flags) {
    // A track may clear only its own callback; a null callback from another track is ignored.
    if (!callback && track != m_callbackTrack) return;
    // Without bit 0x08 or 0x10 the callback is removed, even if one was passed.
    m_beatMode = flags & 0x18;
    if (m_beatMode) {
        m_callback = callback;
        m_callbackTrack = track;
    } else {
        m_callback = nullptr;
        m_callbackTrack = nullptr;
    }
}

// Asks for what Tick needs to run its beat clock, plus a callback to report to.
bool CSndPlayer::IsTransitionable(CSndVoice*) const {
    return m_tempoMap && m_tempoMap->Count() > 0 && m_signatureMap && m_callback;
}

void CSndPlayer::Tick(int delta) {
    // A pause freezes the fade, the music time and the ageing of the change mask together.
    if (m_paused) return;
    if (m_fadeRate != 0) {
        m_fadeLevel = static_cast<std::int16_t>(RANGE(-10000, m_fadeLevel + m_fadeRate, 0));
        // Ends the fade at its limit: level -9900 with rate -300 is clamped to -10000 and the rate
        // becomes 0.
        if ((m_fadeRate > 0 && m_fadeLevel == 0) || (m_fadeRate < 0 && m_fadeLevel == -10000)) m_fadeRate = 0;
        m_changeMask |= 0x4;
    }
    if (m_tempoMap && m_tempoMap->Count() > 0 && m_signatureMap) {
        m_time += delta;
        // Converts the whole elapsed time, not the delta, so rounding does not build up over
        // ticks.
        m_meteredTime = m_tempoMap->ConvertRealToMetered(m_time);
        std::int32_t bar = 0, beat = 0, tick = 0;
        m_signatureMap->DecomposeTime(m_meteredTime, &bar, &beat, &tick);
        if (beat != m_beat) {
            m_beat = beat;
            if (bar != m_bar) m_bar = bar;
            // Runs at most once per Tick, with the beat and bar just reached.
            if (m_callback) m_callback(m_callbackTrack, beat, bar);
        }
    }
    m_changeMask >>= 1;
}

// Parameter controls.

void CSndParameterControl::SetEntry(const _PARAMETER_ENTRY* entry, const char* name) {
    // Restarts the ramp. Without an entry the earlier start, step and count are used again.
    m_counter = 0;
    if (entry) {
        m_step = RANGE(-1.0f, entry->step, 1.0f);
        m_start = RANGE(0.0f, entry->start, 1.0f);
        m_value = entry->value;
        m_steps = entry->steps;
    }
    m_name = name;
    Update();
}

float CSndParameterControl::Value() const {
    // Clamped, so start 0.5 and step 0.4 give 0.5, 0.9, then 1.0 instead of 1.3.
    return RANGE(0.0f, m_start + static_cast<float>(m_counter) * m_step, 1.0f);
}

void CSndParameterControl::Update() {
    if (m_counter >= m_steps) return;
    // The voice is called before the counter moves, so the first step sees the plain start value.
    // With start 0.2, step 0.1 and 3 steps, Value() is 0.2, 0.3 and 0.4 during the calls.
    if (m_voice) m_voice->SetParameterControl(this);
    // Counts without a voice too, so the control still comes to its end.
    ++m_counter;
}

// True once all steps are used, which for a one-step control is right after SetEntry.
bool CSndParameterControl::Apply() {
    if (m_voice) m_voice->CommitParameterControl();
    return m_counter >= m_steps;
}

} // namespace KAV
