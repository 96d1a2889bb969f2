// The audio engine: the one way into the library. It owns the event queue,
// the players, the voice lists, the emitters waiting to be freed, the
// parameter controls, the driver and the resource manager, and runs them
// once a frame from Render.
#pragma once

#include <cstdint>

#include "audio/Common/SndLink.h"
#include "audio/Common/SndSequencer.h"
#include "audio/KAV.h"

namespace KAV {

class CSndDriver;
class CSndRsrcManager;
class CSndPlayer;
class CSndVoice;
class CSndCtrlParam;
class CSndEmitter;
class CSndEventItem;
class CSndTrack;
class CSndParameterControl;
class ISndBuffer;
struct _SOUNDBANK_CONTROL_ENTRY;
struct _SOUNDBANK_SOUND_ENTRY;

class CSndEngine : public ISndSystem {
public:
    static constexpr std::uint32_t kQueueSize = 512;
    static constexpr int kFlushAll = static_cast<int>(0xDEADBEEF);

    CSndEngine();
    ~CSndEngine() override;
    CSndEngine(const CSndEngine&) = delete;
    CSndEngine& operator=(const CSndEngine&) = delete;

    bool Initialise(const _INTERFACE_DESC* desc);
    void* GetInterface(const IInterface& id, void* arg = nullptr) override;
    unsigned AddRef() override { return ++m_refs; }
    unsigned Release() override;
    void* CreateInterface(const IInterface& id, void* arg) override;
    void Reset(bool release) override;
    void Render(ISndCamera* camera) override;
    int FlushPendingAllocations(int group) override;
    int Enumerate(const IInterface& id, unsigned* cookie, ISndInterface** out) override;
    void ReleaseInterface(const IInterface& id, void* object);

    void Tick();
    std::int64_t GetSystemTime() const;
    void SetTimeOffset(bool now);
    int Enqueue(CSndEventItem* item);
    int DispatchEventsUntil(std::int64_t limit, std::int64_t until);
    bool DispatchEvent(CSndEventItem* item);
    void FreeEventsAtOrAfter(CSndTrack* track, std::int64_t time);
    void EnqueueVoice(CSndVoice* voice);
    void RemoveVoiceFromQueueList(CSndVoice* voice);
    void AddVoiceToSequencerList(CSndVoice* voice);
    void RemoveVoiceFromSequencerList(CSndVoice* voice);
    void AddToAutoReleaseList(CSndEmitter* emitter);
    CSndVoice* DequeueVoice(std::uint16_t layer);
    unsigned GetActiveVoiceCount(unsigned flags) const;
    void StopActiveVoices();
    void StopActiveVoices(CSndEmitter* emitter, ISndResource* resource);
    void StopActiveVoices(CSndPlayer* player);
    void PauseVoices(CSndPlayer* player, bool pause);
    ISndBuffer* StealBuffer(std::uint32_t priority);
    // Whether a control's voice other than `except` sounds in the layer
    // (voices waiting for it do not count).
    bool LayerBusy(std::uint16_t layer, CSndVoice* except) const;
    // The layer rule for a control about to play: true when it may play;
    // `flags` gains the crossfade and deferred-start bits; `why` names a
    // refusal.
    bool EnforceSoundLayering(const _SOUNDBANK_CONTROL_ENTRY& control, const _SOUNDBANK_SOUND_ENTRY& sound,
                              ISndEmitter* emitter, unsigned& flags, CSndVoice* voice, CSndCtrlParam* table = nullptr,
                              int id = -1, const char** why = nullptr);
    static int SelectParameterVariation(int low, int high);
    bool FlushCachedAllocations();
    int ScheduleNextRecurringEvent(CSndEventItem* item, std::int32_t interval);
    bool ProcessComplexEvent(CSndEventItem* item);
    bool ProcessCrossfadeEvent(CSndEventItem* item);
    void ScheduleParameterControls(CSndParameterControl* control);
    CSndParameterControl* FindParameterContext(std::uint16_t id, CSndVoice* voice);
    void ApplyParameterControls();
    void FlushPendingParameterControls(CSndVoice* voice);

    CSndDriver* Driver() const { return m_driver; }
    CPriorityQueue* Queue() const { return m_queue; }
    const _INTERFACE_DESC& Desc() const { return m_desc; }
    _LIST_ENTRY* ActiveVoices() { return &m_active; }
    int NextVoiceId() { return m_nextVoice++; }
    unsigned PendingEmitterCount() const;

    std::int64_t m_lastTick = 0;
    CPriorityQueue* m_queue = nullptr;
    _LIST_ENTRY m_players;
    _LIST_ENTRY m_voiceQueue;
    _LIST_ENTRY m_active;
    _LIST_ENTRY m_pending;
    _LIST_ENTRY m_autoRelease;
    _LIST_ENTRY m_controls;
    unsigned m_refs = 1;
    _INTERFACE_DESC m_desc;
    CSndDriver* m_driver = nullptr;
    CSndRsrcManager* m_resources = nullptr;
    int m_nextVoice = 1;
};

// The engine, or null.
CSndEngine* Engine();

// The host's sound log and the `audio` trace line of the engine's events.
void SndLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void SndTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace KAV
