// Voices: one playing instance of a sound, its tracks, its state machine,
// and the volume and pitch it gives each track's buffer.
#pragma once

#include <cstdint>

#include "audio/Common/SndLink.h"
#include "audio/Common/SndPool.h"
#include "audio/Common/SndResourceCtrl.h"
#include "audio/Common/SndTrack.h"
#include "audio/KAV.h"

namespace KAV {

class CSndEmitter;
class CSndPlayer;
class CSndParameterControl;

class CSndVoice : public ISndVoice {
public:
    enum : std::uint32_t {
        FLAG_AUTORELEASE = 0x1,
        FLAG_IMMEDIATE = 0x2,
        FLAG_PREPARED = 0x4,
        FLAG_LOOPING = 0x20,
        FLAG_CROSSFADE = 0x1000,
        FLAG_FADE_IN = 0x2000,
        FLAG_FADE_OUT = 0x4000,
        FLAG_DEFERRED = 0x8000,
    };

    CSndVoice();
    ~CSndVoice() override;
    static void* operator new(std::size_t) noexcept { return _pool.Get(); }
    static void operator delete(void* p) { _pool.Release(p); }
    static CSndPool<CSndVoice> _pool;
    static const char* GetClassName() { return "CSndVoice"; }

    void* GetInterface(const IInterface& id, void* desc = nullptr) override;
    unsigned AddRef() override { return ++m_refs; }
    unsigned Release() override;
    int GetState() const override { return m_state; }
    unsigned GetFlags() const override { return m_flags; }
    int GetControlID() const override { return m_control; }
    const char* GetFriendlyName() override;
    void SetParameterControl(const _PARAMETER_CONTROL_DESC* desc) override;
    int Enumerate(const IInterface& id, unsigned* cookie, void** out) override;
    int Set(int command, const void* value) override;
    int Get(int command, void* value) override;

    int ProcessStateTransition(int to, int* previous);
    int Initialise(ISndResource* resource, int control, CSndEmitter* emitter, CSndPlayer* player);
    int Play(unsigned flags);
    int Activate(unsigned flags);
    void Prepare();
    static void CreateDirectPlayEvent(TRACK_EVENT* event);
    int ScheduleContentEvents(std::uint32_t lookAhead);
    int Stop(unsigned flags);
    int StopTracks(unsigned flags);
    int Pause(bool pause);
    void StartCrossfade(unsigned direction);
    void StartMusicTransition(unsigned target);
    void SetParameterControl(CSndParameterControl* control);
    // Maps the control's value through a curve of `count` points (x 0..65535,
    // y signed) into the track at trackIndex; a curve with no points does
    // nothing.
    void ApplyParameterControl(CSndParameterControl* control, unsigned trackIndex, int type,
                               const std::uint16_t* xs, const std::int16_t* ys, unsigned count);
    void CommitParameterControl();
    CSndTrack* GetGlobalTrack();
    void EnableAutoRelease();
    void UpdateTrackFilter(CSndTrack*, bool) {}
    void Tick(int elapsed);
    int PreProcessTrackPlayEvent(CSndTrack* track, const TRACK_EVENT* event);
    void UpdateTrackVolume(CSndTrack* track);
    void UpdateTrackPitch(CSndTrack* track);
    void UpdateVolume();
    void UpdatePitch();
    static short CalculatePitch(std::uint32_t rate);
    // The final volume and pitch a track gets (tests, the clock).
    int TrackVolume(CSndTrack* track);
    int TrackPitch(CSndTrack* track);
    CSndPlayer* Player() const { return m_player; }
    CSndEmitter* Emitter() const { return m_emitter; }
    int Id() const { return m_id; }
    // The control table a control's voice plays from (null for a plain
    // sound), its sound row, and the layer of that row (0xFFFF: none).
    CSndCtrlParam* Table() const { return m_table; }
    const _SOUNDBANK_SOUND_ENTRY& Sound() const { return m_sound; }
    std::uint16_t Layer() const { return m_hasSound ? m_sound.layer : 0xFFFF; }

    _OWNED_LINK<CSndVoice> m_queueLink;
    _OWNED_LINK<CSndVoice> m_link; // the pool's while free; the engine's running list while alive
    _OWNED_LINK<CSndVoice> m_controlLink;
    _LIST_ENTRY m_tracks;
    unsigned m_refs = 1;
    ISndResource* m_resource = nullptr;
    CSndEmitter* m_emitter = nullptr;
    CSndPlayer* m_player = nullptr;
    CSndCtrlParam* m_table = nullptr;
    _SOUNDBANK_SOUND_ENTRY m_sound; // read field by field from the table
    bool m_hasSound = false;
    int m_control = -1;
    std::int16_t m_volumeOffset = 0;
    std::int16_t m_pitchOffset = 0;
    std::int16_t m_crossfadeVolume = 0;
    // The running crossfade's number: each StartCrossfade takes the next and
    // its steps carry it, so the steps of a fade that was replaced end.
    // Every track carries a chain of steps, each stepping the one crossfade
    // volume above.
    std::uint32_t m_crossfadeSerial = 0;
    std::uint16_t m_transition = 0;
    std::uint32_t m_flags = 0;
    int m_state = STATE_NONE;
    int m_pausedFrom = STATE_NONE; // the state a pause interrupted

    // The sound log's count of this voice, and whether it was stopped.
    int m_id = 0;
    bool m_stopped = false;
    bool m_logged = false;
};

} // namespace KAV
