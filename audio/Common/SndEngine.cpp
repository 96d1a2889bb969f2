// The engine: start-up, the interface model, the per-frame tick, event
// dispatch, the voice lists, layering, stream-buffer stealing and the
// release of emitters that were still sounding.
#include "audio/Common/SndEngine.h"

#include "audio/Common/SndResourceCtrl.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "audio/Common/SndEmitter.h"
#include "audio/Common/SndPlayer.h"
#include "audio/Common/SndResourceCtrl.h"
#include "audio/Common/SndResourceInternal.h"
#include "audio/Common/SndTrack.h"
#include "audio/Common/SndVoice.h"
#include "audio/Ps2/SndBufferPS2.h"
#include "audio/Ps2/SndDriverPS2.h"
#include "platform/host/Console.h"
#include "platform/host/Frame.h"
#include "platform/host/GameWarnings.h"
#include "platform/host/Settings.h"
#include "platform/host/SoundLog.h"

namespace KAV {

// GetInstance sets this before Initialise runs, and the engine's destructor clears it last, so
// Engine() answers through nearly the whole life of the engine, start-up and teardown included.
ISndSystem* ISndSystem::_instance = nullptr;

// Null while there is no engine, so callers must test it, as SndLog does. The downcast holds
// because GetInstance stores nothing but a CSndEngine there.
CSndEngine* Engine() { return static_cast<CSndEngine*>(ISndSystem::_instance); }

namespace {

// Cuts text that is too long and still ends it with a zero. The caller keeps the va_list and must
// call va_end itself.
void VFormat(char* out, std::size_t size, const char* format, va_list args) { std::vsnprintf(out, size, format, args); }

bool SameNameNoCase(const char* a, const char* b) { return Util::mstricmp(a, b) == 0; }

} // namespace

// Works with or without an engine: the time is 0 when there is none. The message is cut at 511
// characters. The prefix takes at most 52 (two numbers of up to 20 characters and 12 fixed ones),
// so 563 characters and the terminator fit in the 600 of line.
void SndLog(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    VFormat(text, sizeof text, format, args);
    va_end(args);
    char line[600];
    const CSndEngine* e = Engine();
    // The frame is the sitting's (carried across a hand-off between the two
    // programs), as the sound output and the snapshots count it, so a line
    // finds its place in the sound output written beside it.
    std::snprintf(line, sizeof line, "%lld ms frame %llu: %s", static_cast<long long>(e ? e->GetSystemTime() : 0),
                  static_cast<unsigned long long>(platform::FrameCount()), text);
    platform::SoundLogWrite(line);
}

void SndTrace(const char* format, ...) {
    // Tested before any formatting, so a trace call costs next to nothing while audio tracing is
    // off.
    if (!platform::TraceOn("audio")) return;
    char text[512];
    va_list args;
    va_start(args, format);
    VFormat(text, sizeof text, format, args);
    va_end(args);
    platform::ConsolePrintf(0, "audio: %s\n", text);
}

// With a null desc this only looks up the instance and may return null. With a desc it creates the
// engine on the first call; later calls return the existing engine and ignore the desc they bring.
ISndSystem* ISndSystem::GetInstance(_INTERFACE_DESC* desc) {
    if (_instance || !desc) return _instance;
    auto* engine = new CSndEngine;
    // Published before Initialise because start-up already logs, and SndLog reads the engine's
    // clock through Engine().
    _instance = engine;
    if (!engine->Initialise(desc)) {
        delete engine; // the destructor clears the instance
        return nullptr;
    }
    return engine;
}

// Only makes empty lists, the event queue and the resource manager. The driver comes in
// Initialise, so m_driver has to be tested by whatever may run before or without it.
CSndEngine::CSndEngine() {
    InitializeListHead(&m_players);
    InitializeListHead(&m_voiceQueue);
    InitializeListHead(&m_active);
    InitializeListHead(&m_pending);
    InitializeListHead(&m_autoRelease);
    InitializeListHead(&m_controls);
    m_queue = new CPriorityQueue;
    m_resources = new CSndRsrcManager;
}

bool CSndEngine::Initialise(const _INTERFACE_DESC* desc) {
    // The descriptor is copied because its buffer counts become live counters: CreateInterface
    // takes from them and ReleaseInterface gives back, without touching the caller's structure.
    m_desc = *desc;
    m_queue->Initialise(kQueueSize);
    CSndRsrcManager::_instance = m_resources;
    CSndRsrcManager::_fileManager = m_desc.fileManager;
    gResourceReport.line = [](const char* line) {
        SndLog("%s", line);
        SndTrace("%s", line);
    };
    gResourceReport.refused = [](const char* name, const char* reason) {
        SndLog("refused %s: %s", name, reason);
        SndTrace("sound '%s' refused: %s", name, reason);
        // Once per name on standard error.
        static std::vector<std::string>* told = new std::vector<std::string>;
        // The list is never freed and belongs to the process, not to the engine, so a name already
        // told stays quiet even after the engine is made anew. The log and trace lines above are
        // still written for each refusal.
        for (const std::string& n : *told)
            if (n == name) return;
        told->push_back(name);
        platform::ConsoleError("audio: sound '%s' refused: %s\n", name, reason);
    };
    // A control table read in part plays what it kept: refused data all
    // the same, said beside the sound log's line.
    gResourceReport.cut = [](const char* name, const char* what) {
        platform::ReportToUser(platform::LineKind::RefusedData, "audio: control table %s: cut %s\n", name, what);
    };
    // The driver is handed the addresses of the counters in m_desc, not their values, so m_desc
    // must stay in place for as long as the driver lives.
    CSndDriver::Budgets budgets;
    budgets.buffers2 = &m_desc.buffers2;
    budgets.buffers4 = &m_desc.buffers4;
    budgets.streams = &m_desc.streams;
    m_driver = new CSndDriver(budgets, m_desc.timer);
    // Set before the driver's Initialise so that what the driver reports while starting reaches
    // the sound log.
    gDriverLog = [](const char* line) { SndLog("%s", line); };
    const bool ok = m_driver->Initialise(&m_desc.guid) > 0;
    // Logs the caller's figures, since the counters in m_desc are live from here on.
    SndLog("engine start %u %u %u %u", desc->buffers2, desc->buffers4, desc->streams, desc->spare);
    return ok;
}

// The order matters. Voices go first because they hold emitters and players, then emitters because
// they hold buffers, then the driver that made the buffers, and last the resources and the queue.
// _instance is cleared at the very end so that logging and calls through Engine() still work
// during the steps before.
CSndEngine::~CSndEngine() {
    // 1: every active voice paused and stopped.
    StopActiveVoices();
    // 2: drained.
    Reset(true);
    // Emitters the game still holds give back their buffers while the
    // driver lives, and their players' references.
    ForEachLinked<CSndEmitter>(CSndEmitter::Live(), [](CSndEmitter* e) { e->Detach(); });
    // 3: the players.
    while (!IsListEmpty(&m_players)) {
        CSndPlayer* p = OwnerOf<CSndPlayer>(m_players.Flink);
        RemoveEntryList(&p->m_link.entry);
        // The game cannot release a player: its reference goes with the
        // engine's (no emitter or voice holds one by now).
        while (p->Release() > 0) {
        }
    }
    // Emitters still parked lose their buffers before the driver goes.
    FlushCachedAllocations();
    // FlushCachedAllocations leaves an emitter here while its buffer still reports a status other
    // than 0. There is no later tick to wait for, so the buffer is taken away whatever its status.
    while (!IsListEmpty(&m_pending)) {
        CSndEmitter* e = OwnerOf<CSndEmitter>(m_pending.Flink);
        RemoveEntryList(&e->m_link.entry);
        e->ReleaseBuffer();
        e->Release();
    }
    while (!IsListEmpty(&m_controls)) delete OwnerOf<CSndParameterControl>(m_controls.Flink);
    // 4: the driver.
    SndLog("engine released");
    delete m_driver;
    // From here GetSystemTime answers 0 if the game gave no timer, and CreateInterface makes no
    // more buffers.
    m_driver = nullptr;
    // Cleared after the driver is deleted, so lines written by its destructor are still logged.
    gDriverLog = nullptr;
    // 5: the resources, the queue, the resource manager.
    m_resources->ReleaseAll(true);
    // Items still queued belong to tracks that are gone with their voices.
    while (CSndEventItem* item = m_queue->Pop()) item->Release();
    delete m_queue;
    m_queue = nullptr;
    delete m_resources;
    m_resources = nullptr;
    CSndRsrcManager::_instance = nullptr;
    CSndRsrcManager::_fileManager = nullptr;
    gResourceReport = SndResourceReport();
    // 6: the pools' free blocks go back.
    ISndPoolManager::GetManager()->CollectGarbage();
    // 7.
    if (_instance == this) _instance = nullptr;
}

// Returns the references left. At 0 the engine has deleted itself, and the caller must not touch
// it again.
unsigned CSndEngine::Release() {
    if (--m_refs == 0) {
        delete this;
        return 0;
    }
    return m_refs;
}

// Hands out what already exists and creates nothing; no reference is added here, so the caller has
// none to give back. An unknown id gives null.
void* CSndEngine::GetInterface(const IInterface& id, void* arg) {
    switch (id.value) {
    case IID_ISndDriver.value: return static_cast<ISndDriver*>(m_driver);
    case IID_ISndDriver3D.value: return m_driver ? m_driver->GetInterface(id, arg) : nullptr;
    case IID_ISndFileManager.value: return m_desc.fileManager;
    case IID_ISndResource.value: return static_cast<ISndRsrcManager*>(m_resources);
    case IID_ISndPlayer.value: {
        // arg is the address of the name pointer; null is a caller error
        // answered with null.
        const char* name = arg ? *static_cast<const char* const*>(arg) : nullptr;
        if (!name) return nullptr;
        for (_LIST_ENTRY* e = m_players.Flink; e != &m_players; e = e->Flink) {
            CSndPlayer* p = OwnerOf<CSndPlayer>(e);
            // Players are matched by name without regard to case, and the first in creation order
            // wins. A player with no name can never be found this way.
            if (p->GetName() && SameNameNoCase(p->GetName(), name)) return static_cast<ISndPlayer*>(p);
        }
        return nullptr;
    }
    default: return nullptr;
    }
}

// Makes a new object for the id and returns null when there is none to give. Buffers are also
// limited by the budgets in m_desc. What is made here should go back through ReleaseInterface,
// which undoes the list and budget bookkeeping as well as the reference.
void* CSndEngine::CreateInterface(const IInterface& id, void* arg) {
    switch (id.value) {
    case IID_ISndPlayer.value: {
        auto* p = new CSndPlayer;
        if (!p) {
            SndTrace("player not made: no pool object");
            return nullptr;
        }
        p->AddRef();
        // The list is how GetInterface, Enumerate, Tick and the destructor reach the player.
        InsertTailList(&m_players, &p->m_link.entry);
        p->Initialise(static_cast<const ISndPlayer::_INTERFACE_DESC*>(arg));
        SndLog("player %s created", p->GetName() ? p->GetName() : "");
        SndTrace("player %s made", p->GetName() ? p->GetName() : "");
        // The cast to the interface comes before the conversion to void*, since the two pointers
        // may differ. ReleaseInterface goes back the same way, from void* to the interface and
        // only then to the class.
        return static_cast<ISndPlayer*>(p);
    }
    case IID_ISndEmitter.value: {
        // The class's operator new is noexcept and takes a block from a pool. When it returns null
        // the constructor is not run and the expression itself is null, so the test below is
        // needed.
        auto* e = new CSndEmitter;
        if (!e) {
            SndTrace("emitter not made: no pool object");
            return nullptr;
        }
        const auto* d = static_cast<const ISndEmitter::_INTERFACE_DESC*>(arg);
        e->SetFlags(d ? d->flags : 0);
        e->m_priority = d ? d->priority : 0;
        // Without a descriptor the emitter has flags 0, priority 0 and buffer argument 1. If no
        // buffer can be made the emitter is still returned, just not initialised, so a non-null
        // result does not promise a buffer.
        if (e->CreateBuffer(d ? d->buffer : 1)) e->Initialise();
        return static_cast<ISndEmitter*>(e);
    }
    case IID_ISndVoice.value: {
        auto* v = new CSndVoice;
        if (!v) SndTrace("voice not made: no pool object");
        return v ? static_cast<ISndVoice*>(v) : nullptr;
    }
    case IID_ISndBuffer.value: {
        if (!arg || !m_driver) return nullptr;
        const std::uint32_t flags = static_cast<const ISndBuffer::_INTERFACE_DESC*>(arg)->flags;
        // A buffer is charged to one budget only, the first match in the order stream, 3D, voice.
        // One flagged both stream and 3D costs a stream. ReleaseInterface tests in the same order;
        // if the two differed, one counter would drift up and the other down.
        std::uint32_t* budget = (flags & ISndBuffer::FLAG_STREAM)   ? &m_desc.streams
                                : (flags & ISndBuffer::FLAG_3D)     ? &m_desc.buffers4
                                : (flags & ISndBuffer::FLAG_VOICE)  ? &m_desc.buffers2
                                                                    : nullptr;
        if (!budget) return nullptr;
        const char* kind = budget == &m_desc.streams ? "streams" : budget == &m_desc.buffers4 ? "buffers4" : "buffers2";
        if (*budget == 0) {
            SndTrace("buffer not made: the %s budget is spent", kind);
            return nullptr;
        }
        // The budget is charged only after the driver has delivered, so a failed attempt costs
        // nothing.
        ISndBuffer* b = m_driver->CreateInterface(IID_ISndBuffer, arg);
        if (b)
            --*budget;
        else
            SndTrace("buffer not made: the driver has no free %s", kind);
        return b;
    }
    default: return nullptr;
    }
}

// The counterpart of CreateInterface. A null object is ignored. The caller's reference is used up
// in each case, though a playing emitter gives it up later.
void CSndEngine::ReleaseInterface(const IInterface& id, void* object) {
    if (!object) return;
    switch (id.value) {
    case IID_ISndPlayer.value: {
        auto* p = static_cast<CSndPlayer*>(static_cast<ISndPlayer*>(object));
        RemoveEntryList(&p->m_link.entry);
        p->Release();
        break;
    }
    case IID_ISndEmitter.value: {
        auto* e = static_cast<CSndEmitter*>(static_cast<ISndEmitter*>(object));
        if (e->IsPlaying()) {
            // A playing emitter is parked together with the caller's reference, and
            // FlushCachedAllocations releases it once its buffer is idle. An emitter has a single
            // m_link, so it must leave the list it is in before it joins m_pending.
            RemoveEntryList(&e->m_link.entry);
            InsertTailList(&m_pending, &e->m_link.entry);
        } else {
            e->Release();
        }
        break;
    }
    case IID_ISndVoice.value: static_cast<CSndVoice*>(static_cast<ISndVoice*>(object))->Release(); break;
    case IID_ISndBuffer.value: {
        auto* b = static_cast<ISndBuffer*>(object);
        // Read before the Release below, which may destroy the buffer.
        const unsigned flags = b->GetFlags();
        if (flags & ISndBuffer::FLAG_STREAM)
            ++m_desc.streams;
        else if (flags & ISndBuffer::FLAG_3D)
            ++m_desc.buffers4;
        else if (flags & ISndBuffer::FLAG_VOICE)
            ++m_desc.buffers2;
        b->Release();
        break;
    }
    default: break;
    }
}

// Walks the players or the active voices by index. With two players, cookies 0 and 1 give one each
// and return 1; cookie 2 gives null, returns 0 and resets the cookie to 0, ready for a new walk. A
// null cookie gives the first entry. As the cookie is a position, removing an entry between calls
// shifts those after it.
int CSndEngine::Enumerate(const IInterface& id, unsigned* cookie, ISndInterface** out) {
    if (!out) return 0;
    const unsigned position = cookie ? *cookie : 0;
    _LIST_ENTRY* head = id == IID_ISndPlayer ? &m_players : id == IID_ISndVoice ? &m_active : nullptr;
    if (head) {
        unsigned n = 0;
        for (_LIST_ENTRY* e = head->Flink; e != head; e = e->Flink, ++n) {
            if (n != position) continue;
            if (head == &m_players)
                *out = static_cast<ISndPlayer*>(OwnerOf<CSndPlayer>(e));
            else
                *out = static_cast<ISndVoice*>(OwnerOf<CSndVoice>(e));
            if (cookie) *cookie = position + 1;
            return 1;
        }
    }
    *out = nullptr;
    if (cookie) *cookie = 0;
    return 0;
}

// Time and the tick.

std::int64_t CSndEngine::GetSystemTime() const {
    // The game's timer comes first, then the driver's clock, then 0. Event times, the tick's delta
    // and the log all use this one clock.
    if (m_desc.timer) return m_desc.timer->GetTime();
    return m_driver ? m_driver->GetTime(0) : 0;
}

// True starts the next delta from now. False stores 0, which Tick takes as having no earlier tick,
// so the next one runs with a delta of 0.
void CSndEngine::SetTimeOffset(bool now) { m_lastTick = now ? GetSystemTime() : 0; }

// The listener is moved before the tick so that this tick works with the current camera. Without a
// camera the listener stays where it was and the tick still runs.
void CSndEngine::Render(ISndCamera* camera) {
    if (camera && m_driver) {
        if (CSndDriver3D* listener = m_driver->Listener()) {
            // The address of x stands for the whole vector, which relies on x, y and z lying next
            // to each other. The orientation takes the up vector first, then forwards.
            listener->SetPosition(&camera->GetPosition().x);
            listener->SetVelocity(&camera->GetVelocity().x);
            listener->SetOrientation(&camera->GetUpVector().x, &camera->GetForwards().x);
        }
    }
    Tick();
}

// One step of the engine. Due events are dispatched first, so that tracks started or stopped by
// them are already in their new state when parameter controls, players, voices and the driver are
// updated in turn. All of them share the one time read at the top.
void CSndEngine::Tick() {
    const std::int64_t now = GetSystemTime();
    if (m_lastTick == 0) m_lastTick = now;
    const auto delta = static_cast<std::int32_t>(now - m_lastTick);
    for (_LIST_ENTRY* e = m_players.Flink; e != &m_players; e = e->Flink) {
        CSndPlayer* p = OwnerOf<CSndPlayer>(e);
        // A paused player's events are pushed back by the time that passed, so they stay as far
        // away as they were. With 16 ms since the last tick, an event due at 1010 moves to 1026.
        // This has to come before the dispatch, or the events would fall due during the pause.
        if (p->Paused()) m_queue->AdjustEventTimes(now - m_lastTick, p);
    }
    DispatchEventsUntil(0, now);
    FlushCachedAllocations();
    ApplyParameterControls();
    for (_LIST_ENTRY* e = m_players.Flink; e != &m_players; e = e->Flink) OwnerOf<CSndPlayer>(e)->Tick(delta);
    ForEachLinked<CSndVoice>(&m_active, [&](CSndVoice* v) { v->Tick(delta); });
    if (m_driver) m_driver->Tick(delta);
    // Stores the time read at the top, not a new reading, so the time spent in the tick itself
    // counts towards the next delta.
    m_lastTick = now;
}

// Events.

int CSndEngine::Enqueue(CSndEventItem* item) {
    if (!item) return 0;
    const std::int64_t now = GetSystemTime();
    // A later item waits in the queue. One that is due is dispatched at once, but only after the
    // queued items that are also due: with the clock at 1000, a queued item for 990 goes before a
    // new one for 1000.
    if (now < item->m_time) return m_queue->Push(item);
    DispatchEventsUntil(0, now);
    return DispatchEvent(item) ? 1 : 0;
}

int CSndEngine::DispatchEventsUntil(std::int64_t, std::int64_t until) {
    // Each popped item is handed to DispatchEvent, which must release it or queue it again. An
    // item queued again for a time not after until is picked up by this same loop.
    while (CSndEventItem* item = m_queue->PopIfLessThanOrEqual(until))
        if (!DispatchEvent(item)) break;
    return 1;
}

int CSndEngine::ScheduleNextRecurringEvent(CSndEventItem* item, std::int32_t interval) {
    // Counts from the present clock, not from the time the item was due, so a late dispatch delays
    // the rest of the chain instead of being caught up by a burst.
    item->m_time = GetSystemTime() + interval;
    return Enqueue(item);
}

bool CSndEngine::ProcessComplexEvent(CSndEventItem* item) {
    // Only a volume refresh recurs.
    if (item->m_event && item->m_event->type() == 5)
        return ScheduleNextRecurringEvent(item, static_cast<std::int32_t>(item->m_event->U32(20))) != 0;
    return true;
}

// One step of a fade. The event holds the interval, the step as a signed fraction of 32768 and the
// serial of its fade. The step is added in linear volume and turned back to decibels: a step of
// -8192 is -0.25, so full volume goes 1.0, 0.75, 0.5, 0.25 and then ends. While the volume lies
// strictly between the two limits the item is queued again; otherwise it is released.
bool CSndEngine::ProcessCrossfadeEvent(CSndEventItem* item) {
    CSndTrack* track = item->m_track;
    CSndVoice* voice = track ? track->m_voice : nullptr;
    // A chain of a fade that has ended, or that a newer fade replaced, ends.
    if (!voice || !(voice->m_flags & CSndVoice::FLAG_CROSSFADE) || item->m_event->U32(20) != voice->m_crossfadeSerial) {
        item->Release();
        return true;
    }
    // Every track's chain steps the voice's one crossfade volume: a voice of
    // several tracks fades that many times as fast as its row's time.
    const std::int32_t interval = static_cast<std::int32_t>(item->m_event->data());
    const float linear = Math::Decibels2Linear(voice->m_crossfadeVolume) + item->m_event->I16(16) / 32768.0f;
    voice->m_crossfadeVolume = Math::Linear2Decibels(linear);
    if (voice->m_crossfadeVolume > Platform::MINIMUM_ATTENUATION &&
        voice->m_crossfadeVolume < Platform::MAXIMUM_ATTENUATION) {
        const bool ok = ScheduleNextRecurringEvent(item, interval) != 0;
        voice->UpdateVolume();
        return ok;
    }
    voice->m_flags &= ~CSndVoice::FLAG_CROSSFADE;
    SndTrace("crossfade %s of %s ended", (voice->m_flags & CSndVoice::FLAG_FADE_OUT) ? "out" : "in",
             voice->GetFriendlyName());
    item->Release();
    return true;
}

// Takes over the item, which is released here or, for types 0 and 5, may go back to the queue.
// False means that it could not be queued again, and it makes DispatchEventsUntil stop. An item
// whose track or event is gone is dropped as handled.
bool CSndEngine::DispatchEvent(CSndEventItem* item) {
    CSndTrack* track = item->m_track;
    const TRACK_EVENT* event = item->m_event;
    CSndVoice* voice = track ? track->m_voice : nullptr;
    CSndEmitter* emitter = track ? track->m_emitter : nullptr;
    if (!track || !event) {
        item->Release();
        return true;
    }
    switch (event->type()) {
    case 0: return ProcessCrossfadeEvent(item);
    case 1:
        // Draws a fresh pitch and volume offset within the event's two ranges at each play, then
        // falls through to the plain play below. The offsets are in place before the buffer
        // starts, so the sound does not begin with the old ones.
        track->m_pitchOffset = static_cast<std::int16_t>(SelectParameterVariation(event->I16(16), event->I16(18)));
        if (voice) voice->UpdateTrackPitch(track);
        track->m_volumeOffset = static_cast<std::int16_t>(SelectParameterVariation(event->I16(20), event->I16(22)));
        if (voice) voice->UpdateTrackVolume(track);
        [[fallthrough]];
    case 2:
        // A play due after its voice was stopped starts nothing: it would
        // sound (a loop: for ever) after the stop.
        if (voice && (voice->GetState() == ISndVoice::STATE_STOPPING || voice->GetState() == ISndVoice::STATE_DONE)) {
            item->Release();
            return true;
        }
        // A track with STATE_GLOBAL only changes its state bits; no buffer or clock is started for
        // it.
        if (!(track->m_state & CSndTrack::STATE_GLOBAL)) {
            if (!emitter && voice) {
                // A track may have no emitter until it first plays. This call is expected to give
                // it one, so the local copy is read again after it.
                voice->PreProcessTrackPlayEvent(track, event);
                emitter = track->m_emitter;
            }
            if (emitter) emitter->StartBuffer();
            track->StartClock(GetSystemTime());
        }
        track->m_state = static_cast<std::uint16_t>((track->m_state & ~CSndTrack::STATE_PREPARED) |
                                                    CSndTrack::STATE_STARTED | CSndTrack::STATE_PLAYING);
        item->Release();
        return true;
    case 3:
        track->m_state &= static_cast<std::uint16_t>(~CSndTrack::STATE_PLAYING);
        if (emitter) emitter->StopBuffer(0);
        // The clock stops with the buffer; the next play event starts it again through StartClock.
        track->m_clockRunning = false;
        item->Release();
        return true;
    case 4:
        ProcessComplexEvent(item);
        if (voice) voice->UpdateTrackPitch(track);
        // Released after the update: kept with its time unchanged it would be
        // dispatched again at once without end.
        item->Release();
        return true;
    case 5: {
        const bool ok = ProcessComplexEvent(item);
        if (voice) voice->UpdateTrackVolume(track);
        return ok;
    }
    case 6:
        ProcessComplexEvent(item);
        if (voice) voice->UpdateTrackFilter(track, false);
        item->Release();
        return true;
    case 10:
    case 13:
        // During a tick m_lastTick still holds the time of the tick before, so the value passed is
        // minus the time since then: -16 for a last tick at 1000 and a clock at 1016.
        track->HandleMarkerEvent(item, m_lastTick - GetSystemTime());
        item->Release();
        return true;
    default: item->Release(); return true;
    }
}

// Takes every queued item of the track, whatever its time. Release follows only when the queue
// really held the item, since the reference given up is the queue's. The next link is read first
// because the release may destroy the item and its link.
void CSndEngine::FreeEventsAtOrAfter(CSndTrack* track, std::int64_t) {
    if (!track) return;
    for (_LIST_ENTRY* e = track->m_items.Flink; e != &track->m_items;) {
        _LIST_ENTRY* next = e->Flink;
        CSndEventItem* item = OwnerOf<CSndEventItem>(e);
        if (m_queue->Remove(item)) item->Release();
        e = next;
    }
}

// Voice lists.

void CSndEngine::EnqueueVoice(CSndVoice* voice) {
    // The queue holds a reference of its own, given back by RemoveVoiceFromQueueList or
    // DequeueVoice.
    voice->AddRef();
    RemoveEntryList(&voice->m_queueLink.entry);
    InsertTailList(&m_voiceQueue, &voice->m_queueLink.entry);
}

void CSndEngine::RemoveVoiceFromQueueList(CSndVoice* voice) {
    // Makes a second call harmless: without it the queue's reference would be released twice.
    if (!voice->m_queueLink.Linked()) return;
    RemoveEntryList(&voice->m_queueLink.entry);
    voice->Release();
}

void CSndEngine::AddVoiceToSequencerList(CSndVoice* voice) {
    // A voice is in the active list once and is referenced once for it, however often this is
    // called.
    if (voice->m_link.Linked()) return;
    voice->AddRef();
    InsertTailList(&m_active, &voice->m_link.entry);
}

void CSndEngine::RemoveVoiceFromSequencerList(CSndVoice* voice) {
    if (!voice->m_link.Linked()) return;
    RemoveEntryList(&voice->m_link.entry);
    // May be the last reference, so a caller that still needs the voice must hold one of its own,
    // as Reset does.
    voice->Release();
}

void CSndEngine::AddToAutoReleaseList(CSndEmitter* emitter) {
    // The list's reference keeps the emitter alive after others let go, until
    // FlushCachedAllocations sees its countdown finished or Reset empties the list.
    emitter->AddRef();
    RemoveEntryList(&emitter->m_link.entry);
    InsertTailList(&m_autoRelease, &emitter->m_link.entry);
}

CSndVoice* CSndEngine::DequeueVoice(std::uint16_t layer) {
    for (_LIST_ENTRY* e = m_voiceQueue.Flink; e != &m_voiceQueue;) {
        _LIST_ENTRY* next = e->Flink;
        CSndVoice* v = OwnerOf<CSndVoice>(e);
        if (v->Layer() == layer) {
            RemoveEntryList(&v->m_queueLink.entry);
            // The queue's reference is dropped here. If it was the last one the voice is gone and
            // the search goes on; otherwise someone else still holds the voice, and the caller
            // gets the pointer without a reference.
            if (v->Release() > 0) return v;
        }
        e = next;
    }
    return nullptr;
}

// Deferred voices do not count because they are themselves waiting for the layer, and done ones no
// longer sound. Voices without a table have no part in layering.
bool CSndEngine::LayerBusy(std::uint16_t layer, CSndVoice* except) const {
    for (_LIST_ENTRY* e = m_active.Flink; e != &m_active; e = e->Flink) {
        CSndVoice* v = OwnerOf<CSndVoice>(e);
        if (v != except && v->Table() && v->Layer() == layer && v->GetState() != ISndVoice::STATE_DEFERRED &&
            v->GetState() != ISndVoice::STATE_DONE)
            return true;
    }
    return false;
}

// Decides whether a new sound may enter its layer and what becomes of the voice already there.
// False refuses it, with the reason in why if that is not null. True lets it in, perhaps with the
// crossfade or deferred flag added to flags. Only voices from a control table count, never the new
// voice itself.
bool CSndEngine::EnforceSoundLayering(const _SOUNDBANK_CONTROL_ENTRY& control, const _SOUNDBANK_SOUND_ENTRY& sound,
                                      ISndEmitter*, unsigned& flags, CSndVoice* voice, CSndCtrlParam* table,
                                      int id, const char** why) {
    auto fromTable = [&](CSndVoice* v) {
        return v != voice && v->Table() && v->m_resource && v->m_resource->GetResourceID() == IID_ISndPrivateControl;
    };
    // 1. One per layer.
    if (control.flags & 0x80) {
        // Refuses only a repeat of the same control of the same table in this layer. Another
        // control goes on to the priority test below.
        for (_LIST_ENTRY* e = m_active.Flink; e != &m_active; e = e->Flink) {
            CSndVoice* v = OwnerOf<CSndVoice>(e);
            if (fromTable(v) && v->Layer() == sound.layer && v->Table() == table && v->GetControlID() == id) {
                if (why) *why = "one per layer";
                return false;
            }
        }
    }
    // 2.
    CSndVoice* existing = nullptr;
    // Only the first matching voice in the active list is dealt with. Equal priority lets the new
    // sound in: against an existing 5, a new 5 replaces it and a new 4 is refused.
    for (_LIST_ENTRY* e = m_active.Flink; e != &m_active && !existing; e = e->Flink) {
        CSndVoice* v = OwnerOf<CSndVoice>(e);
        if (fromTable(v) && v->Layer() == sound.layer) existing = v;
    }
    if (!existing) return true;
    // 3.
    if (sound.priority < existing->Sound().priority) {
        if (why) *why = "lower priority";
        return false;
    }
    // 4.
    if (control.flags & 0x2) flags |= CSndVoice::FLAG_CROSSFADE;
    if (control.flags & 0x1) flags |= CSndVoice::FLAG_DEFERRED;
    // 5.
    _SOUNDBANK_CONTROL_ENTRY old;
    const bool hasOld = existing->GetControlID() >= 0 &&
                        existing->Table()->GetControl(static_cast<unsigned>(existing->GetControlID()), old);
    // Here it is the old sound's own control that asks for a fade out. A voice already fading is
    // not started again, and step 7 leaves it alone too, so its fade can run to the end.
    if (hasOld && (old.flags & 0x4) && !(existing->GetFlags() & CSndVoice::FLAG_FADE_OUT)) {
        SndTrace("crossfade out of %s begun", existing->GetFriendlyName());
        existing->StartCrossfade(CSndVoice::FLAG_FADE_OUT);
    }
    // 6.
    if (control.flags & 0x78) {
        // The old voice plays on until the beat, bar or marker, so this branch returns before the
        // stop in step 7 and the new voice waits as deferred. A transition already under way is
        // kept and not begun anew.
        if (existing->GetState() != ISndVoice::STATE_TRANSITION) {
            CSndPlayer* p = existing->Player();
            SndTrace("music transition of %s started: hands over at %s (bar %d, beat %d)", existing->GetFriendlyName(),
                     (control.flags & 0x8) ? "the next beat" : (control.flags & 0x10) ? "the next bar" : "a marker",
                     p ? p->m_bar : 0, p ? p->m_beat : 0);
            existing->StartMusicTransition(control.flags);
        }
        flags |= CSndVoice::FLAG_DEFERRED;
        return true;
    }
    // 7.
    if (!(existing->GetFlags() & CSndVoice::FLAG_FADE_OUT)) existing->Stop(2);
    return true;
}

namespace {
bool Persistent(ISndResource* r) {
    // A voice without a resource counts as not persistent, which is why Reset stops it as well.
    if (!r) return false;
    _OBJECTDESC desc;
    // The flags name the field wanted and are read back after the call as the answer.
    desc.flags = OBJDESC_PERSISTENT;
    r->GetDescriptor(&desc);
    return (desc.flags & OBJDESC_PERSISTENT) != 0;
}
std::uint32_t GroupOf(ISndResource* r, bool* has) {
    _OBJECTDESC desc;
    desc.flags = OBJDESC_GROUP;
    *has = false;
    if (!r) return 0;
    r->GetDescriptor(&desc);
    *has = (desc.flags & OBJDESC_GROUP) != 0;
    // Means something only when has was set to true; 0 may be a real group.
    return desc.group;
}
} // namespace

// With bit 0 set only persistent voices are counted. Reset compares both counts: a higher plain
// count means that something it must stop is still active.
unsigned CSndEngine::GetActiveVoiceCount(unsigned flags) const {
    unsigned n = 0;
    for (_LIST_ENTRY* e = m_active.Flink; e != &m_active; e = e->Flink)
        if (!(flags & 1) || Persistent(OwnerOf<CSndVoice>(e)->m_resource)) ++n;
    return n;
}

void CSndEngine::StopActiveVoices() {
    ForEachLinked<CSndVoice>(&m_active, [](CSndVoice* v) {
        v->Pause(true);
        v->Stop(2);
    });
}

void CSndEngine::StopActiveVoices(CSndEmitter* emitter, ISndResource* resource) {
    ForEachLinked<CSndVoice>(&m_active, [&](CSndVoice* v) {
        // A null resource matches all voices of the emitter.
        if (v->m_emitter != emitter || (resource && v->m_resource != resource)) return;
        v->Pause(true);
        v->Stop(2);
    });
}

void CSndEngine::StopActiveVoices(CSndPlayer* player) {
    ForEachLinked<CSndVoice>(&m_active, [&](CSndVoice* v) {
        if (v->m_player != player) return;
        v->Pause(true);
        v->Stop(2);
    });
}

void CSndEngine::PauseVoices(CSndPlayer* player, bool pause) {
    ForEachLinked<CSndVoice>(&m_active, [&](CSndVoice* v) {
        if (v->m_player == player) v->Pause(pause);
    });
}

// Frees a stream buffer for a more important sound. Only child emitters of active voices are
// looked at, and the one with the lowest priority loses its buffer; on a tie, the first found. It
// must be strictly lower than the request: 4 yields to 5, but 5 does not. Returns null if none
// qualifies or the driver makes no buffer.
ISndBuffer* CSndEngine::StealBuffer(std::uint32_t priority) {
    CSndEmitter* weakest = nullptr;
    for (_LIST_ENTRY* e = m_active.Flink; e != &m_active; e = e->Flink) {
        CSndEmitter* emitter = OwnerOf<CSndVoice>(e)->m_emitter;
        if (!emitter) continue;
        for (_LIST_ENTRY* c = emitter->m_children.Flink; c != &emitter->m_children; c = c->Flink) {
            CSndEmitter* child = OwnerOf<CSndEmitter>(c);
            if (!(child->m_flags & CSndEmitter::FLAG_STREAM) || !child->m_buffer) continue;
            if (!weakest || static_cast<std::uint32_t>(child->m_priority) < static_cast<std::uint32_t>(weakest->m_priority))
                weakest = child;
        }
    }
    if (!weakest || !(static_cast<std::uint32_t>(weakest->m_priority) < priority)) return nullptr;
    SndTrace("stream buffer stolen from %s (priority %u) for priority %u",
             weakest->m_voice ? weakest->m_voice->GetFriendlyName() : "?", weakest->m_priority, priority);
    weakest->ReleaseBuffer();
    ISndBuffer::_INTERFACE_DESC desc;
    desc.flags = ISndBuffer::FLAG_STREAM;
    ISndBuffer* b = m_driver ? m_driver->CreateInterface(IID_ISndBuffer, &desc) : nullptr;
    // The driver is asked directly here, not through CreateInterface, so the stream budget has to
    // be charged by hand. The test keeps the unsigned counter from wrapping below 0.
    if (b && m_desc.streams) --m_desc.streams;
    return b;
}

// Gives low plus a random offset. For -100 and 100 the span is 200: a random 250 leaves 50 and
// gives -50. A negative remainder is moved up by the span, so -30 becomes 170 and gives 70. With
// low below high, high itself is never returned. Equal bounds return early, which also avoids a
// division by zero.
int CSndEngine::SelectParameterVariation(int low, int high) {
    if (low == high) return low;
    const int span = high - low;
    int r = Util::rand() % span;
    if (r < 0) r += span < 0 ? -span : span;
    return low + r;
}

// Runs in every tick and returns true only when no emitter is left waiting in either list. The
// callbacks unlink and release the entry they are given, so ForEachLinked has to allow for that.
bool CSndEngine::FlushCachedAllocations() {
    bool done = true;
    ForEachLinked<CSndEmitter>(&m_pending, [&](CSndEmitter* e) {
        e->SetOutputBuffer(nullptr, false);
        if (ISndBuffer* b = e->Buffer()) {
            b->SetBufferData(nullptr, 0);
            unsigned status = 0;
            b->GetStatus(&status);
            // A status other than 0 means that the buffer is still in use, so the emitter stays
            // parked and is tried again next tick.
            if (status != 0) {
                done = false;
                return;
            }
        }
        RemoveEntryList(&e->m_link.entry);
        e->Release();
    });
    ForEachLinked<CSndEmitter>(&m_autoRelease, [&](CSndEmitter* e) {
        // A nonzero answer means that the countdown is still running.
        if (e->DoAutoRelease()) {
            done = false;
            return;
        }
        RemoveEntryList(&e->m_link.entry);
        e->Release();
    });
    return done;
}

unsigned CSndEngine::PendingEmitterCount() const {
    unsigned n = 0;
    for (_LIST_ENTRY* e = m_pending.Flink; e != &m_pending; e = e->Flink) ++n;
    return n;
}

// Brings the engine back to a quiet state, leaving persistent voices playing. Each round asks the
// others to stop and then ticks, since a stop takes effect only over later ticks. With release
// set, the resource manager is told to let go of its resources too.
void CSndEngine::Reset(bool release) {
    SndLog("reset%s", release ? " (forced)" : "");
    // 1: stop what is not persistent (voices without a resource too) until
    // only persistent voices run; a voice that will not end is destroyed
    // after ten rounds.
    int rounds = 0;
    unsigned stopped = 0;
    while (GetActiveVoiceCount(0) > GetActiveVoiceCount(1)) {
        if (rounds == 10) {
            ForEachLinked<CSndVoice>(&m_active, [&](CSndVoice* v) {
                if (Persistent(v->m_resource)) return;
                SndTrace("reset: voice %s never ended; destroyed", v->GetFriendlyName());
                SndLog("voice end %d player %s sound %s", v->m_id,
                       v->m_player && v->m_player->GetName() ? v->m_player->GetName() : "", v->GetFriendlyName());
                // This reference keeps the voice alive while the two lists drop theirs. The loop
                // below then gives up all that remain, so any pointer to the voice kept elsewhere
                // is dead after it.
                v->AddRef();
                RemoveVoiceFromSequencerList(v);
                RemoveVoiceFromQueueList(v);
                v->m_state = ISndVoice::STATE_DONE;
                while (v->Release() > 0) {
                }
            });
            break;
        }
        ForEachLinked<CSndVoice>(&m_active, [&](CSndVoice* v) {
            if (!Persistent(v->m_resource) && v->GetState() != ISndVoice::STATE_STOPPING) {
                v->Stop(2);
                ++stopped;
            }
        });
        // Up to 10,000 ticks, ended as soon as the voices have gone.
        for (int i = 0; i < 10000 && GetActiveVoiceCount(0) > GetActiveVoiceCount(1); ++i) Tick();
        ++rounds;
    }
    if (stopped) SndTrace("reset stopped %u voice%s", stopped, stopped == 1 ? "" : "s");
    // 2.
    for (int i = 0; i < 100; ++i) Tick();
    // 3.
    while (!IsListEmpty(&m_autoRelease)) {
        // Released without waiting for the countdown, unlike in FlushCachedAllocations.
        CSndEmitter* e = OwnerOf<CSndEmitter>(m_autoRelease.Flink);
        RemoveEntryList(&e->m_link.entry);
        e->Release();
    }
    // 4-6.
    FlushCachedAllocations();
    if (release) m_resources->ReleaseAll(false);
    // The time until the next tick is not counted, so a long load after a reset does not arrive as
    // one huge delta.
    SetTimeOffset(false);
}

// Stops the voices of one group, or of all with kFlushAll, persistent ones included. Returns 1
// only if nothing was waiting and nothing had to be stopped. After 0 the caller can call again, as
// the voices stopped here may need more ticks to end.
int CSndEngine::FlushPendingAllocations(int group) {
    bool done = FlushCachedAllocations();
    unsigned stopped = 0;
    ForEachLinked<CSndVoice>(&m_active, [&](CSndVoice* v) {
        bool has = false;
        const std::uint32_t g = GroupOf(v->m_resource, &has);
        if (group == kFlushAll || (has && g == static_cast<std::uint32_t>(group))) {
            v->Stop(2);
            done = false;
            ++stopped;
        }
    });
    if (stopped) SndTrace("flush of group %d stopped %u voice%s", group, stopped, stopped == 1 ? "" : "s");
    Tick();
    if (!done) {
        // The module's time to act on the stops.
        volatile int pass = 0;
        // The volatile variable keeps this otherwise empty loop from being optimised away.
        for (int i = 0; i < 10000; ++i) pass = i;
        (void)pass;
        Tick();
    }
    return done ? 1 : 0;
}

// Parameter controls.

void CSndEngine::ScheduleParameterControls(CSndParameterControl* control) {
    // A control already in the list is moved to the end, not entered twice.
    RemoveEntryList(&control->m_link.entry);
    InsertTailList(&m_controls, &control->m_link.entry);
}

CSndParameterControl* CSndEngine::FindParameterContext(std::uint16_t id, CSndVoice* voice) {
    for (_LIST_ENTRY* e = m_controls.Flink; e != &m_controls; e = e->Flink) {
        CSndParameterControl* c = OwnerOf<CSndParameterControl>(e);
        // Both must match, so the same id can be controlled on several voices at once.
        if (c->m_id == id && c->m_voice == voice) return c;
    }
    return nullptr;
}

// Two passes, so every control is updated before the first one is applied. Apply returns true when
// a control has finished, and it is then deleted, which also takes it off the list.
void CSndEngine::ApplyParameterControls() {
    ForEachLinked<CSndParameterControl>(&m_controls, [](CSndParameterControl* c) { c->Update(); });
    ForEachLinked<CSndParameterControl>(&m_controls, [](CSndParameterControl* c) {
        if (c->Apply()) delete c;
    });
}

// Deletes the controls that point at this voice, so that ApplyParameterControls does not reach a
// voice that is gone.
void CSndEngine::FlushPendingParameterControls(CSndVoice* voice) {
    ForEachLinked<CSndParameterControl>(&m_controls, [&](CSndParameterControl* c) {
        if (c->m_voice == voice) delete c;
    });
}

} // namespace KAV
