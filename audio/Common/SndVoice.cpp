// Voices.
#include "audio/Common/SndVoice.h"

#include "audio/Common/SndEmitter.h"
#include "audio/Common/SndEngine.h"
#include "audio/Common/SndPlayer.h"
#include "audio/Common/SndResourceInternal.h"
#include "audio/Common/SndWave.h"
#include "audio/Ps2/SndBufferPS2.h"

namespace KAV {

// Runs a sound from start to end as a set of tracks, each playing one wave or stream through its
// own emitter or timed by a clock. Initialise builds the tracks and makes the voice ready; Play
// then either activates it or leaves it deferred until another voice of the layer ends. Activation
// prepares buffers, then schedules events, and Tick polls the tracks until all are finished, when
// it detaches the voice from the engine and drops its references. Nearly every step goes through
// ProcessStateTransition, whose refusal makes the caller give up. Volume and pitch are sums of
// sound, voice, player and track offsets, worked out afresh at each update.
constinit CSndPool<CSndVoice> CSndVoice::_pool(PoolGrow::CSndVoice, "CSndVoice");

namespace {

// Allowed transitions: bit s of kAllowedFrom[to] is set when state s may
// change to `to`.
constexpr unsigned kAllowedFrom[9] = {
    0x003, // 0: from 0, 1
    0x1FF, // 1: any
    0x07B, // 2: 0, 1, 3, 4, 5, 6
    0x07E, // 3: 1..6
    0x1FF, // 4: any
    0x03F, // 5: 0..5
    0x05F, // 6: 0..4, 6
    0x0FF, // 7: 0..7
    0x1FF, // 8: any
};

// Turns a missing player or a missing name into an empty string, because the result is passed
// straight to %s in the logs.
const char* PlayerName(CSndPlayer* p) { return p && p->GetName() ? p->GetName() : ""; }

} // namespace

// Each link stores its owner, which is how OwnerOf gets from a list entry back to the object. The
// track list starts as an empty ring, so the loops over it end at once before Initialise has run.
CSndVoice::CSndVoice() {
    m_queueLink.Init(this);
    m_link.Init(this);
    m_controlLink.Init(this);
    InitializeListHead(&m_tracks);
}

// Unlinks the voice from the lists it sits in before giving up what it holds, so that nothing
// walking those lists meets a half-destroyed voice.
CSndVoice::~CSndVoice() {
    CSndEngine* engine = Engine();
    RemoveEntryList(&m_queueLink.entry);
    RemoveEntryList(&m_link.entry);
    RemoveEntryList(&m_controlLink.entry);
    // Pointing at itself, the entry reads as unlinked, and removing it again would change no other
    // list.
    InitializeListHead(&m_controlLink.entry);
    if (engine) engine->FlushPendingParameterControls(this);
    // Drains from the head, so no next pointer is kept across a Release that may free the track.
    while (!IsListEmpty(&m_tracks)) {
        CSndTrack* t = OwnerOf<CSndTrack>(m_tracks.Flink);
        RemoveEntryList(&t->m_link.entry);
        t->Release();
    }
    if (m_player) m_player->Release();
    m_player = nullptr;
    if (m_emitter) {
        // The member is cleared before the release, so code reached from it finds no emitter here.
        // The back pointer is reset only while it still names this voice: Initialise on another
        // voice overwrites it, and that newer link must stay.
        CSndEmitter* e = m_emitter;
        m_emitter = nullptr;
        if (e->m_voice == this) e->m_voice = nullptr;
        e->Release();
    }
    if (m_resource) m_resource->Release();
    m_resource = nullptr;
}

unsigned CSndVoice::Release() {
    // The count is already 0 while the destructor runs, so a nested Release ends here instead of
    // deleting the voice twice.
    if (m_refs == 0) return 0;
    --m_refs;
    // With FLAG_AUTORELEASE the last remaining reference counts as given up: going from 2 to 1
    // drops on to 0 and deletes the voice. Without the flag it would stay alive at 1.
    if (m_refs == 1 && (m_flags & FLAG_AUTORELEASE)) --m_refs;
    if (m_refs == 0) {
        delete this;
        return 0;
    }
    return m_refs;
}

// The returned pointers carry no added reference of their own. The casts matter because void*
// loses the type: the caller must get the address of the very interface it asked for.
void* CSndVoice::GetInterface(const IInterface& id, void*) {
    switch (id.value) {
    case IID_ISndResource.value: return m_resource;
    case IID_ISndEmitter.value: return m_emitter ? static_cast<ISndEmitter*>(m_emitter) : nullptr;
    case IID_ISndPlayer.value: return m_player ? static_cast<ISndPlayer*>(m_player) : nullptr;
    case IID_ISndVoice.value: return static_cast<ISndVoice*>(this);
    default: return nullptr;
    }
}

const char* CSndVoice::GetFriendlyName() {
    if (m_table) {
        _SOUNDBANK_CONTROL_ENTRY control;
        // A negative control index is rejected before the cast, which would turn it into a huge
        // unsigned one. A control without a readable row or name yields an empty string, not the
        // resource's name.
        if (m_control >= 0 && m_table->GetControl(static_cast<unsigned>(m_control), control))
            if (const char* name = m_table->GetName(control.name)) return name;
        return "";
    }
    if (!m_resource) return "";
    if (auto* r = static_cast<CSndResource*>(m_resource->GetInterface(IID_ISndPrivateResource))) return r->Name();
    return "";
}

// The cookie is the position of the next track, and each call walks the list from its head to
// reach it. With two tracks, calls starting at cookie 0 leave it at 1, then 2; the third returns
// 0, clears the output and resets the cookie for a new round. Removing a track between calls
// shifts the positions.
int CSndVoice::Enumerate(const IInterface& id, unsigned* cookie, void** out) {
    if (!cookie || !out || id != IID_ISndPrivateTrack) return 0;
    unsigned n = 0;
    for (_LIST_ENTRY* e = m_tracks.Flink; e != &m_tracks; e = e->Flink, ++n) {
        if (n != *cookie) continue;
        *out = OwnerOf<CSndTrack>(e);
        ++*cookie;
        return 1;
    }
    *out = nullptr;
    *cookie = 0;
    return 0;
}

// The range check comes first because `to` indexes the table. For example, kAllowedFrom[2] is
// 0x07B, whose bit 2 is clear, so state 2 cannot be entered again from itself, while state 3 (bit
// 3 set) may change to it. On refusal neither the state nor `previous` is touched.
int CSndVoice::ProcessStateTransition(int to, int* previous) {
    if (to < 0 || to > 8 || !(kAllowedFrom[to] & (1u << m_state))) return 0;
    if (previous) *previous = m_state;
    m_state = to;
    return 1;
}

int CSndVoice::Initialise(ISndResource* resource, int control, CSndEmitter* emitter, CSndPlayer* player) {
    // The new resource is referenced before the old one is released, so passing the one already
    // held does not free it in between.
    if (resource) resource->AddRef();
    if (m_resource) m_resource->Release();
    m_resource = resource;
    m_control = control;
    if (player) {
        if (m_player) m_player->Release();
        m_player = player;
        player->AddRef();
    }
    if (emitter) {
        m_emitter = emitter;
        emitter->m_voice = this;
        emitter->AddRef();
        emitter->SetOutputBuffer(nullptr, false);
    }
    // The resource ID stands in for a type check: only a control table may be cast to
    // CSndCtrlParam. For anything else table stays null and the plain path below is taken.
    CSndCtrlParam* table = resource && resource->GetResourceID() == IID_ISndPrivateControl
                               ? static_cast<CSndCtrlParam*>(static_cast<CSndResourceImpl<ISndResource>*>(resource))
                               : nullptr;
    _SOUNDBANK_CONTROL_ENTRY controlRow;
    // Both the control row and its sound row must be readable. m_table is set only after that, so
    // code that tests m_table can count on m_sound being filled in.
    if (table && control >= 0 && table->GetControl(static_cast<unsigned>(control), controlRow) &&
        table->GetSound(controlRow.soundIndex, m_sound)) {
        // A control: one track per track of its sound, each with its entry.
        m_table = table;
        m_hasSound = true;
        for (unsigned n = 0; n < m_sound.trackCount; ++n) {
            _SOUNDBANK_TRACK_ENTRY entry;
            // The first unreadable entry ends the list; the tracks made so far are kept.
            if (!table->GetTrackEvents(m_sound.trackOffset, n, entry)) break;
            auto* track = new CSndTrack;
            // CSndTrack's operator new is noexcept and takes from a pool, so an exhausted pool
            // gives null here rather than an exception.
            if (!track) {
                SndTrace("voice of %s has no track %u: no pool object", GetFriendlyName(), n);
                continue;
            }
            track->Initialise(this, table, &entry);
            InsertTailList(&m_tracks, &track->m_link.entry);
        }
        // 0xFFFF as params3D means the sound has no 3D row. The row is applied only if the voice's
        // own emitter is 3D and has a buffer.
        _SOUNDBANK_SOUND_3D_PARAMETERS row;
        if (m_emitter && (m_emitter->GetFlags() & CSndEmitter::FLAG_3D) && m_emitter->Buffer() &&
            m_sound.params3D != 0xFFFF && table->Get3D(m_sound.params3D, row))
            m_emitter->Buffer()->Set3DParameters(&row);
        return ProcessStateTransition(STATE_READY, nullptr);
    }
    // A plain wave or stream: one track without table or events.
    auto* track = new CSndTrack;
    if (track) {
        track->Initialise(this, nullptr, nullptr);
        InsertTailList(&m_tracks, &track->m_link.entry);
    } else {
        // The voice still becomes ready without a track. Once played, its next Tick counts 0
        // finished of 0 tracks, which are equal, and ends it.
        SndTrace("voice of %s has no track: no pool object", GetFriendlyName());
    }
    if (m_emitter && (m_emitter->GetFlags() & CSndEmitter::FLAG_3D) && m_emitter->Buffer())
        m_emitter->Buffer()->Set3DParameters(nullptr);
    return ProcessStateTransition(STATE_READY, nullptr);
}

// A refused transition leaves flags, ID and engine lists as they were. A deferred voice is only
// put on the sequencer list here; its buffers and events wait for Activate.
int CSndVoice::Play(unsigned flags) {
    if (!ProcessStateTransition((flags & FLAG_DEFERRED) ? STATE_DEFERRED : STATE_PLAYING, nullptr)) return 0;
    // Replaces the flags instead of adding to them, so a FLAG_PREPARED left by an earlier Prepare
    // is lost unless the caller passes it. Prepare then runs again, and tracks that are already
    // prepared are skipped through their own STATE_PREPARED.
    m_flags = flags;
    CSndEngine* engine = Engine();
    if (engine) engine->AddVoiceToSequencerList(this);
    // The ID is drawn once, so playing the voice again keeps it and its log lines can be matched.
    if (engine && !m_id) m_id = engine->NextVoiceId();
    int result = 1;
    if (!(flags & FLAG_DEFERRED)) result = Activate(flags);
    if (!m_logged) {
        m_logged = true;
        SndLog("voice start %d player %s sound %s volume %.2f", m_id, PlayerName(m_player), GetFriendlyName(),
               static_cast<double>(m_player ? m_player->GetAttribute(ISndPlayer::ATTR_VOLUME) : 1.0f));
    }
    return result;
}

// Starts a voice directly from Play, or later from the Tick of a voice that ended, for one that
// was deferred. A stopping or finished voice is not revived.
int CSndVoice::Activate(unsigned flags) {
    if (m_state == STATE_STOPPING || m_state == STATE_DONE) return 0;
    m_flags |= flags;
    Prepare();
    // Prepare has marked every track paused; the marks are lifted together only after all buffers
    // are set up, so no track is let go while another is still being prepared.
    ForEachLinked<CSndTrack>(&m_tracks, [](CSndTrack* t) { t->m_state &= ~CSndTrack::STATE_PAUSED; });
    if ((m_flags & FLAG_CROSSFADE) && m_state != STATE_CROSSFADE)
        StartCrossfade(FLAG_FADE_IN);
    else if (m_flags & FLAG_DEFERRED)
        ProcessStateTransition(STATE_PLAYING, nullptr);
    // Cleared so that a later activation goes through Prepare again.
    m_flags &= ~FLAG_PREPARED;
    ScheduleContentEvents(CSndTrack::_schedulerLookAhead);
    return 1;
}

// Sets up what would sound first, before anything is scheduled. A track without an entry gets a
// made-up direct play; one with an entry is prepared only if its first event of type 1 or 2 lies
// at time 0. Later plays are left alone here.
void CSndVoice::Prepare() {
    if (m_flags & FLAG_PREPARED) return;
    ForEachLinked<CSndTrack>(&m_tracks, [&](CSndTrack* t) {
        t->m_state |= CSndTrack::STATE_PAUSED;
        TRACK_EVENT event;
        if (!t->HasEntry()) {
            CreateDirectPlayEvent(&event);
            PreProcessTrackPlayEvent(t, &event);
        } else if (t->FindTrackEventByType(1, 2, event) && event.time() == 0) {
            PreProcessTrackPlayEvent(t, &event);
        }
    });
    m_flags |= FLAG_PREPARED;
}

// The reset leaves time and all other fields at 0. The loop count in the argument can stay 0
// because PreProcessTrackPlayEvent derives it from the wave for tracks without an entry.
void CSndVoice::CreateDirectPlayEvent(TRACK_EVENT* event) {
    *event = TRACK_EVENT();
    event->SetType(2);
    event->SetExtra(4);
}

int CSndVoice::ScheduleContentEvents(std::uint32_t lookAhead) {
    CSndEngine* engine = Engine();
    // The clock is read once for all tracks, so they share one start time and cannot drift apart
    // by the time the loop takes.
    const std::int64_t now = engine ? engine->GetSystemTime() : 0;
    // One window is handed by reference to each track with an entry, so a change made for one
    // track carries over to the next.
    std::uint32_t window = lookAhead;
    ForEachLinked<CSndTrack>(&m_tracks, [&](CSndTrack* t) {
        if (!t->HasEntry()) {
            TRACK_EVENT event;
            CreateDirectPlayEvent(&event);
            t->ScheduleRuntimeEvents(now, &event);
        } else {
            t->ScheduleContentEvents(now, window);
        }
    });
    return 1;
}

// For an immediate stop the Tick runs here, so tracks that have gone silent are finished within
// this call. That may delete the voice, so a caller without its own reference must not use it
// afterwards.
int CSndVoice::Stop(unsigned flags) {
    if (!StopTracks(flags)) return 0;
    if (m_flags & FLAG_IMMEDIATE) Tick(-1);
    return 1;
}

int CSndVoice::StopTracks(unsigned flags) {
    const unsigned old = m_flags;
    if (!ProcessStateTransition(STATE_STOPPING, nullptr)) return 0;
    m_flags |= flags;
    if (!m_stopped) {
        // Also tells Tick to leave out its "voice end" line: a voice logs either a stop or an end.
        m_stopped = true;
        SndLog("voice stop %d player %s sound %s", m_id, PlayerName(m_player), GetFriendlyName());
    }
    // FLAG_IMMEDIATE counts whether it came with this call or was already set on the voice. In
    // both cases the tracks get 0x40 alone, in place of the caller's flags.
    const unsigned stopFlags = ((old | flags) & FLAG_IMMEDIATE) ? 0x40 : flags;
    ForEachLinked<CSndTrack>(&m_tracks, [&](CSndTrack* t) { t->Stop(stopFlags); });
    return 1;
}

int CSndVoice::Pause(bool pause) {
    int previous = m_state;
    if (!ProcessStateTransition(pause ? STATE_PAUSED : STATE_PLAYING, &previous)) return 0;
    if (pause) {
        // Pausing a paused voice must not overwrite the remembered state, or an interrupted fade
        // would be forgotten.
        if (previous != STATE_PAUSED) m_pausedFrom = previous;
    } else if (m_pausedFrom == STATE_CROSSFADE || m_pausedFrom == STATE_TRANSITION) {
        // A fade or a handover that was under way goes on: resumed as
        // playing, a fading-out voice would never stop and a handover never
        // come.
        ProcessStateTransition(m_pausedFrom, nullptr);
    }
    // Cleared on resume, so the state of this pause is not restored by a later one.
    if (!pause) m_pausedFrom = STATE_NONE;
    ForEachLinked<CSndTrack>(&m_tracks, [&](CSndTrack* t) { t->Pause(pause); });
    return 1;
}

void CSndVoice::StartCrossfade(unsigned direction) {
    m_flags |= FLAG_CROSSFADE | direction;
    if (!ProcessStateTransition(STATE_CROSSFADE, nullptr)) return;
    // Fade times come from the control's crossfade row; a plain sound has
    // none, nor has a row past the table: its fade ends at once.
    unsigned fadeIn = 0, fadeOut = 0;
    _SOUNDBANK_CONTROL_ENTRY control;
    _SOUNDBANK_CROSSFADE row;
    if (m_table && m_control >= 0 && m_table->GetControl(static_cast<unsigned>(m_control), control) &&
        m_table->GetCrossfade(control.crossfade, row)) {
        fadeIn = row.fadeIn;
        fadeOut = row.fadeOut;
    }
    // A row of 2000 gives 20 steps; one below 100 gives 0.
    const unsigned steps = (direction & FLAG_FADE_OUT) ? fadeOut / 100 : fadeIn / 100;
    if (steps == 0) {
        // The state stays STATE_CROSSFADE with the flag cleared, which is how Tick recognises a
        // finished fade: it moves a fade-in on to playing and stops a fade-out.
        m_flags &= ~FLAG_CROSSFADE;
        return;
    }
    SndTrace("crossfade %s of %s: %u steps of 100", (direction & FLAG_FADE_OUT) ? "out" : "in", GetFriendlyName(),
             steps);
    TRACK_EVENT event;
    event.SetType(0);
    event.SetExtra(12);
    event.SetData(100);
    if (direction & FLAG_FADE_OUT) {
        // With 20 steps each one is -32768 / 20 = -1638. A single step is -32768, the lowest value
        // 16 bits hold; the fade-in below divides 32767 for the same reason.
        event.Put16(16, static_cast<std::uint16_t>(static_cast<std::int16_t>(-32768 / static_cast<int>(steps))));
    } else {
        // Lowered only now that there are steps to raise it again. Done before the check for 0
        // steps, it would leave a voice without fade time at this level.
        m_crossfadeVolume = Platform::MINIMUM_ATTENUATION;
        event.Put16(16, static_cast<std::uint16_t>(static_cast<std::int16_t>(32767 / static_cast<int>(steps))));
    }
    // The fade's number rides in the step's otherwise unused word at 20.
    event.Put32(20, ++m_crossfadeSerial);
    CSndEngine* engine = Engine();
    const std::int64_t now = engine ? engine->GetSystemTime() : 0;
    // A chain of steps on every track, from now, each stepping the voice's
    // one crossfade volume (see CSndEngine::ProcessCrossfadeEvent): the row's
    // time is the fade's length for a voice of one track.
    ForEachLinked<CSndTrack>(&m_tracks, [&](CSndTrack* t) { t->ScheduleRuntimeEvents(now, &event); });
}

void CSndVoice::StartMusicTransition(unsigned target) {
    // The order matters: ProcessStateTransition changes the state, so it may run only after the
    // player has agreed. If either refuses, the voice is stopped instead.
    if (m_player && m_player->IsTransitionable(this) && ProcessStateTransition(STATE_TRANSITION, nullptr)) {
        m_transition = static_cast<std::uint16_t>(target);
        return;
    }
    Stop(2);
}

// Takes a list of named values. Each name is looked up for the sound of this control and given one
// context per name and voice, which is reused when the same parameter is set again. Names not in
// the bank are traced and skipped, without affecting the rest.
void CSndVoice::SetParameterControl(const _PARAMETER_CONTROL_DESC* desc) {
    // Only control-table voices have parameters.
    CSndEngine* engine = Engine();
    _SOUNDBANK_CONTROL_ENTRY control;
    if (!desc || !desc->entries || !m_table || !engine || m_control < 0 ||
        !m_table->GetControl(static_cast<unsigned>(m_control), control))
        return;
    for (std::uint32_t i = 0; i < desc->count; ++i) {
        const _PARAMETER_ENTRY& entry = desc->entries[i];
        _SOUNDBANK_PARAMETER_ENTRY row;
        if (!m_table->GetParameterEntry(control.soundIndex, entry.name, row)) {
            SndTrace("parameter %s not in the bank of %s", entry.name ? entry.name : "(null)", GetFriendlyName());
            continue;
        }
        // Searched by the row's name, not the caller's string, since that is the key the contexts
        // are created with.
        CSndParameterControl* context = engine->FindParameterContext(row.name, this);
        if (!context) {
            context = new CSndParameterControl(row.name, this);
            if (!context) {
                SndTrace("parameter %s not set: no pool object", entry.name);
                continue;
            }
            engine->ScheduleParameterControls(context);
        }
        context->SetEntry(&entry, m_table->GetName(row.name));
    }
    CommitParameterControl();
}

// Carries one parameter to the tracks: each mapping of its row names a track, a kind (volume or
// pitch) and a curve. The results are only mixed in; CommitParameterControl has to follow
// separately.
void CSndVoice::SetParameterControl(CSndParameterControl* context) {
    _SOUNDBANK_CONTROL_ENTRY control;
    _SOUNDBANK_PARAMETER_ENTRY row;
    if (!context || !m_table || m_control < 0 || !m_table->GetControl(static_cast<unsigned>(m_control), control) ||
        !m_table->GetParameterEntry(control.soundIndex, context->m_name, row))
        return;
    for (unsigned m = 0; m < row.mappingCount; ++m) {
        _SOUNDBANK_RPC_MAPPING_ENTRY mapping;
        if (!m_table->GetMapping(row.firstMapping + m, mapping)) break;
        // The curve, read point by point (at most what "ampq" holds).
        std::uint16_t xs[64];
        std::int16_t ys[64];
        unsigned count = 0;
        // Points beyond the 64th are ignored, which keeps the reads inside the arrays. If the
        // first point is unreadable the count stays 0 and ApplyParameterControl does nothing.
        for (unsigned p = 0; p < mapping.pointCount && count < 64; ++p) {
            _RPC_CURVE_COORDINATES point;
            if (!m_table->GetCurvePoint(mapping.firstPoint + p, point)) break;
            xs[count] = point.x;
            ys[count] = point.y;
            ++count;
        }
        ApplyParameterControl(context, mapping.trackIndex, mapping.paramType, xs, ys, count);
    }
}

// Finds the first point beyond the value and draws a line from the point before it. With points
// (0, -1000) and (65535, 0) and a value of 0.25, hi is 1, lo is 0, f is 1 - 0.75 / 1 = 0.25 and
// the result is -1000 + 250 = -750.
void CSndVoice::ApplyParameterControl(CSndParameterControl* control, unsigned trackIndex, int type,
                                      const std::uint16_t* xs, const std::int16_t* ys, unsigned count) {
    if (!control || !xs || !ys || count == 0) return;
    const float value = control->Value();
    CSndTrack* track = nullptr;
    unsigned n = 0;
    // The mapping addresses a track by its position in the list; a position past the end leaves
    // track null and the mapping is dropped.
    for (_LIST_ENTRY* e = m_tracks.Flink; e != &m_tracks; e = e->Flink, ++n)
        if (n == trackIndex) track = OwnerOf<CSndTrack>(e);
    if (!track) return;
    auto X = [&](unsigned i) { return static_cast<float>(xs[i]) / 65535.0f; };
    unsigned hi = count - 1;
    for (unsigned i = 0; i < count; ++i)
        if (X(i) > value) {
            hi = i;
            break;
        }
    // Beyond the last point the line through the last two continues.
    const unsigned lo = hi > 0 ? hi - 1 : 0;
    short result = ys[hi];
    // Equal positions would divide by zero. This happens with a single point or a value before the
    // first one, where hi and lo are both 0, and the point's own level is used.
    if (X(hi) != X(lo)) {
        const float f = 1.0f - (X(hi) - value) / (X(hi) - X(lo));
        result = static_cast<short>(ys[lo] + static_cast<int>((ys[hi] - ys[lo]) * f));
    }
    if (type == CSndTrack::PARAM_VOLUME || type == CSndTrack::PARAM_PITCH)
        track->MixParameterControls(result, static_cast<CSndTrack::eParamType>(type));
}

void CSndVoice::CommitParameterControl() {
    ForEachLinked<CSndTrack>(&m_tracks, [](CSndTrack* t) { t->CommitParameterControls(); });
}

// Each value is clamped, stored as an offset and pushed to the buffers at once. Tick would not do
// it: it refreshes volume only when the player has changed, and pitch not at all.
int CSndVoice::Set(int command, const void* value) {
    if (!value) return 0;
    if (command == VOICECMD_VOLUME) {
        m_volumeOffset = Math::Linear2Decibels(RANGE(0.0f, *static_cast<const float*>(value), 1.0f));
        UpdateVolume();
    } else if (command == VOICECMD_PITCH) {
        // The lower bound keeps zero and negative ratios away from the conversion.
        m_pitchOffset = Math::RatioToPitch(RANGE(0.001f, *static_cast<const float*>(value), 4.0f));
        UpdatePitch();
    }
    return 0;
}

// Gives back the voice's own setting only, without the sound's, player's, track's or crossfade's
// share of what is heard.
int CSndVoice::Get(int command, void* value) {
    if (command != VOICECMD_VOLUME || !value) return 0;
    *static_cast<float*>(value) = Math::Decibels2Linear(m_volumeOffset);
    return 1;
}

CSndTrack* CSndVoice::GetGlobalTrack() {
    for (_LIST_ENTRY* e = m_tracks.Flink; e != &m_tracks; e = e->Flink)
        if (OwnerOf<CSndTrack>(e)->m_state & CSndTrack::STATE_GLOBAL) return OwnerOf<CSndTrack>(e);
    return nullptr;
}

void CSndVoice::EnableAutoRelease() {
    ForEachLinked<CSndTrack>(&m_tracks, [](CSndTrack* t) { t->m_state |= CSndTrack::STATE_AUTORELEASE; });
}

// Counts the tracks and those that have finished; the voice ends when the two are equal. A track
// that returns early without being counted as finished, because it has not started or the voice is
// paused, therefore keeps the whole voice alive.
void CSndVoice::Tick(int elapsed) {
    if (m_state == STATE_DONE || m_state == STATE_READY) return;
    CSndEngine* engine = Engine();
    const std::int64_t now = engine ? engine->GetSystemTime() : 0;
    const float rate = Math::PitchToRatio(static_cast<short>(
        RANGE(-32767, m_pitchOffset + (m_player ? m_player->m_pitch : 0), 8191)));
    unsigned count = 0, finished = 0;
    ForEachLinked<CSndTrack>(&m_tracks, [&](CSndTrack* t) {
        ++count;
        // A global track is judged by STATE_PLAYING alone. When the voice is stopping, that bit is
        // cleared here, so it cannot hold up the end.
        if (t->m_state & CSndTrack::STATE_GLOBAL) {
            t->Tick(elapsed);
            if (m_state == STATE_STOPPING) t->m_state &= ~CSndTrack::STATE_PLAYING;
            if (!(t->m_state & CSndTrack::STATE_PLAYING)) ++finished;
            return;
        }
        CSndEmitter* emitter = t->m_emitter;
        // These early returns are skipped while stopping, so a track that never started is checked
        // below, too, and counts as finished once nothing plays.
        if (m_state != STATE_STOPPING) {
            if (!(t->m_state & CSndTrack::STATE_STARTED)) return;
            if (m_state == STATE_PAUSED || m_state == STATE_DEFERRED) return;
            if (m_state == STATE_CROSSFADE || m_state == STATE_TRANSITION) {
                // FLAG_CROSSFADE is gone when the fade has run its course. The direction flag then
                // decides what follows, and both are cleared so that the next track does not act
                // on them again.
                if (!(m_flags & FLAG_CROSSFADE)) {
                    if (m_flags & FLAG_FADE_IN) ProcessStateTransition(STATE_PLAYING, nullptr);
                    if (m_flags & FLAG_FADE_OUT) Stop(0);
                    m_flags &= ~(FLAG_FADE_IN | FLAG_FADE_OUT);
                }
            }
        }
        if (emitter && (emitter->GetFlags() & CSndEmitter::FLAG_STREAM) && emitter->Buffer())
            emitter->Buffer()->Tick(elapsed);
        // The clock is asked only when the emitter is not playing, so it decides for tracks that
        // have no module voice.
        const bool plays = (emitter && emitter->IsPlaying()) || t->ClockPlays(now, rate);
        if (!plays) {
            t->FreeResources();
            ++finished;
        }
    });
    if (finished == count) {
        // Keeps the voice alive while lists and members below let go of it. The Release at the end
        // undoes this: an auto-release voice at 1 goes to 2 here, back to 1 there, and on to 0,
        // which deletes it.
        AddRef();
        ForEachLinked<CSndTrack>(&m_tracks, [](CSndTrack* t) { t->FreeResources(); });
        if (engine) {
            engine->FlushPendingParameterControls(this);
            // The voice leaves the engine's lists before a successor is fetched from the queue
            // below.
            engine->RemoveVoiceFromSequencerList(this);
            engine->RemoveVoiceFromQueueList(this);
        }
        if (m_table) m_table->RemoveVoiceFromList(this);
        if (engine)
            if (CSndVoice* next = engine->DequeueVoice(Layer())) {
                SndTrace("deferred %s starts in layer %u", next->GetFriendlyName(), Layer());
                next->Activate(0);
            }
        ProcessStateTransition(STATE_DONE, nullptr);
        // Logged before the player is released, because the line still needs the player's name.
        if (!m_stopped) SndLog("voice end %d player %s sound %s", m_id, PlayerName(m_player), GetFriendlyName());
        if (m_player) {
            m_player->Release();
            m_player = nullptr;
        }
        if (m_emitter) {
            CSndEmitter* e = m_emitter;
            m_emitter = nullptr;
            if (e->m_voice == this) e->m_voice = nullptr;
            e->Release();
        }
        // May delete this voice, so no member may be touched after it.
        Release();
        return;
    }
    if (m_player && m_player->m_changeMask) UpdateVolume();
}

namespace {
// A common form for waves and streams, so that the preparation below has one path for both. The
// pointers are borrowed from the resource, which must outlive their use.
struct PlayInfo {
    bool stream = false;
    const tWAVEFORMATEX* format = nullptr;
    std::uint32_t dataStart = 0, dataLength = 0, playStart = 0, playLength = 0, loopStart = 0, loopLength = 0;
    void* associated = nullptr;
    ISndFile* file = nullptr;
};
// Fails for a null resource, a kind that is neither wave nor stream, or a missing format, so on
// success format can be used unchecked. A stream's file may still be null; the caller tests that.
bool ReadPlay(ISndResource* r, PlayInfo& out) {
    if (!r) return false;
    const KAV::IInterface& kind = r->GetResourceID();
    if (kind == IID_ISndPrivateWave) {
        auto* w = static_cast<ISndWave*>(r->GetInterface(IID_ISndPrivateWave));
        if (!w) return false;
        out.format = w->GetWaveFormat();
        out.dataStart = w->GetDataStart();
        out.dataLength = w->GetDataLength();
        out.playStart = w->GetPlayStart();
        out.playLength = w->GetPlayLength();
        out.loopStart = w->GetLoopStart(0);
        out.loopLength = w->GetLoopLength(0);
        return out.format != nullptr;
    }
    if (kind == IID_ISndPrivateWaveStream) {
        auto* w = static_cast<ISndWaveStream*>(r->GetInterface(IID_ISndPrivateWaveStream));
        if (!w || !w->GetWaveFormat()) return false;
        out.stream = true;
        out.format = &w->GetWaveFormat()->wfx;
        out.dataStart = w->GetDataStart();
        out.dataLength = w->GetDataLength();
        out.playStart = w->GetPlayStart();
        out.playLength = w->GetPlayLength();
        out.loopStart = w->GetLoopStart(0);
        out.loopLength = w->GetLoopLength(0);
        out.file = static_cast<ISndFile*>(r->GetInterface(IID_ISndFile));
        return true;
    }
    return false;
}
} // namespace

// Gives a track its emitter and buffer and fills in format, regions, loop, pitch and volume,
// without starting it. Tracks that are already prepared, and global ones, count as done.
int CSndVoice::PreProcessTrackPlayEvent(CSndTrack* track, const TRACK_EVENT* event) {
    if (!track || !event || (track->m_state & (CSndTrack::STATE_PREPARED | CSndTrack::STATE_GLOBAL))) return 1;
    ISndResource* resource = m_resource;
    std::uint16_t priority = 0;
    std::uint16_t row3D = 0;
    if (m_table) {
        resource = track->GetPlayResource(event);
        priority = m_sound.priority;
        row3D = m_sound.params3D;
    } else {
        if (m_emitter) m_emitter->Get(AUDIOCMD_PRIORITY, &priority);
        track->m_playResource = resource;
    }
    PlayInfo info;
    // Returns before STATE_PREPARED is set, so a later call for this track tries again.
    if (!ReadPlay(resource, info)) return 0;
    const bool voice3D = m_emitter && (m_emitter->GetFlags() & CSndEmitter::FLAG_3D);
    unsigned loops = event->arg();
    // A direct play has no loop count of its own: a wave without a loop region plays once (1), and
    // one with a region gets 0. Below, anything but 1 means looping.
    if (!track->HasEntry()) loops = info.loopLength == 0 ? 1 : 0;
    // The host clock's length of the sound, for a track that gets no
    // module voice.
    const double bytesPerSecond =
        static_cast<double>(info.format->nSamplesPerSec) * static_cast<double>(info.format->nBlockAlign);
    // At 48000 samples per second and 2 bytes per block, 192000 bytes last 192000 * 1000 / 96000 =
    // 2000 ms. It is set before the buffer is tried, since a track that gets none is timed by it.
    track->m_clockLength = bytesPerSecond > 0.0 ? info.playLength * 1000.0 / bytesPerSecond : 0.0;
    track->m_clockLooped = loops != 1;
    CSndEmitter* te = track->CreateEmitter(priority, info.stream ? 0x60000001u
                                                                 : (voice3D ? 0x20000005u : 0x20000001u));
    if (te && m_emitter) m_emitter->AttachSoundEmitter(te);
    ISndBuffer* b = te ? te->Buffer() : nullptr;
    track->m_samplePitch = CalculatePitch(info.format->nSamplesPerSec);
    // Format tag 1 is plain PCM; only its 16-bit form is given to a buffer.
    const bool playable = info.format->wFormatTag == 1 && info.format->wBitsPerSample == 16;
    if (!b || !playable || (info.stream ? !info.file : info.dataStart == 0)) {
        // Nothing for a module voice to play: the buffer goes back and the
        // track keeps its time on the clock.
        if (te) te->ReleaseBuffer();
        // Marked prepared even though there is no buffer, so the setup is not repeated and the
        // length computed above stays in force.
        track->m_state |= CSndTrack::STATE_PREPARED;
        return 0;
    }
    WAVEFORMATEX format;
    format.wFormatTag = info.format->wFormatTag;
    format.nChannels = info.format->nChannels;
    format.nSamplesPerSec = info.format->nSamplesPerSec;
    format.nAvgBytesPerSec = info.format->nAvgBytesPerSec;
    format.nBlockAlign = info.format->nBlockAlign;
    format.wBitsPerSample = info.format->wBitsPerSample;
    if (info.stream) b->SetDataFile(info.file);
    b->SetFormat(&format);
    if (!info.stream) b->SetBufferData(reinterpret_cast<void*>(static_cast<std::uintptr_t>(info.dataStart)), info.dataLength);
    b->SetPlayRegion(info.playStart, info.playLength);
    if (loops != 1) {
        // Looping without a region of its own repeats the whole play length.
        if (info.loopLength == 0)
            b->SetLoopRegion(0, info.playLength);
        else
            b->SetLoopRegion(info.loopStart, info.loopLength);
    }
    // For a stream the data comes after the file, format and regions, and the Tick follows only
    // when all of them are in place. A wave gets its data before the regions.
    if (info.stream) b->SetBufferData(reinterpret_cast<void*>(static_cast<std::uintptr_t>(info.dataStart)), info.dataLength);
    b->SetAssociatedData(nullptr);
    if (info.stream) b->Tick(0);
    // row3D starts at 0, not 0xFFFF, so plain waves without a table come through here as well. One
    // channel is routed to the voice's own emitter when that has a buffer.
    if (row3D != 0xFFFF) {
        if (info.format->nChannels == 1) {
            te->SetOutputBuffer(m_emitter && m_emitter->Buffer() ? m_emitter : nullptr, false);
        } else if (voice3D) {
            // Both emitters need the flag: TrackVolume and TrackPitch add the context's
            // attenuation and doppler only when the track's and the voice's are both set.
            m_emitter->m_flags |= CSndEmitter::FLAG_SOFTWARE3D;
            te->m_flags |= CSndEmitter::FLAG_SOFTWARE3D;
            b->SetFlags(b->GetFlags() | 0x80);
            b->SetReverbLevel(Platform::MAXIMUM_ATTENUATION);
            TRACK_EVENT refresh;
            refresh.SetType(5);
            refresh.SetExtra(12);
            refresh.Put32(20, 100);
            CSndEngine* engine = Engine();
            track->ScheduleRuntimeEvents(engine ? engine->GetSystemTime() : 0, &refresh);
        }
    }
    // Done after the 3D flags are set, so the first pitch and volume already include what those
    // flags add.
    UpdateTrackPitch(track);
    UpdateTrackVolume(track);
    te->SetLoopCount(loops);
    if (loops != 1) m_flags |= FLAG_LOOPING;
    track->m_state |= CSndTrack::STATE_PREPARED;
    return 1;
}

// Adds up attenuations and limits the sum to -10000 to 0, so no combination amplifies. A sound
// volume of 20 counts as -16 * 20 = -320; with a voice offset of -600 and the rest at 0 the result
// is -920.
int CSndVoice::TrackVolume(CSndTrack* track) {
    int sum = 0;
    if (m_hasSound) sum -= 16 * (m_sound.volume & 0x1FF);
    sum += m_volumeOffset + m_crossfadeVolume;
    if (m_player) sum += static_cast<std::int16_t>(m_player->m_volume + m_player->m_fadeLevel);
    if (track) sum += track->m_volumeOffset;
    if (track && track->m_emitter && m_emitter && (track->m_emitter->GetFlags() & CSndEmitter::FLAG_SOFTWARE3D) &&
        (m_emitter->GetFlags() & CSndEmitter::FLAG_SOFTWARE3D) && m_emitter->Context())
        sum += m_emitter->Context()->GetAttentuation();
    return RANGE(-10000, sum, 0);
}

// The same scheme for pitch, including the track's m_samplePitch, which makes up for the wave's
// own rate. The limits match those Tick uses for the clock's rate.
int CSndVoice::TrackPitch(CSndTrack* track) {
    int sum = (m_hasSound ? m_sound.pitch : 0) + m_pitchOffset;
    if (m_player) sum += m_player->m_pitch;
    if (track) sum += static_cast<std::int16_t>(track->m_samplePitch + track->m_pitchOffset);
    if (track && track->m_emitter && m_emitter && (track->m_emitter->GetFlags() & CSndEmitter::FLAG_SOFTWARE3D) &&
        (m_emitter->GetFlags() & CSndEmitter::FLAG_SOFTWARE3D) && m_emitter->Context())
        sum += m_emitter->Context()->GetDoppler();
    return RANGE(-32767, sum, 8191);
}

void CSndVoice::UpdateTrackVolume(CSndTrack* track) {
    // A track without a buffer has nothing to set; its offsets are kept and count as soon as a
    // buffer is prepared.
    if (!track || !track->m_emitter || !track->m_emitter->Buffer()) return;
    track->m_emitter->Buffer()->SetVolume(TrackVolume(track));
}

void CSndVoice::UpdateTrackPitch(CSndTrack* track) {
    if (!track || !track->m_emitter || !track->m_emitter->Buffer()) return;
    track->m_emitter->Buffer()->SetPitch(TrackPitch(track));
}

void CSndVoice::UpdateVolume() {
    ForEachLinked<CSndTrack>(&m_tracks, [&](CSndTrack* t) { UpdateTrackVolume(t); });
}

void CSndVoice::UpdatePitch() {
    ForEachLinked<CSndTrack>(&m_tracks, [&](CSndTrack* t) { UpdateTrackPitch(t); });
}

// The offset that makes a wave sound at its own rate: 24000 gives a ratio of 0.5. Waves at the
// hardware rate need none, and rates above the maximum are also given 0.
short CSndVoice::CalculatePitch(std::uint32_t rate) {
    if (rate > static_cast<std::uint32_t>(Platform::MAXIMUM_RATE) ||
        rate == static_cast<std::uint32_t>(Platform::HARDWARE_RATE))
        return 0;
    return Math::RatioToPitch(static_cast<float>(rate) / 48000.0f);
}

} // namespace KAV
