// Players, the named groups every voice belongs to (volume, pitch, fade,
// pause, music maps and the beat callback), and parameter controls, the
// short ramps of one sound-bank parameter on one voice.
#pragma once

#include <cstdint>

#include "audio/Common/SndLink.h"
#include "audio/Common/SndPool.h"
#include "audio/Common/SndSequencer.h"
#include "audio/KAV.h"

namespace KAV {

// Named ahead without their headers, which is enough because this header only stores and passes
// pointers to them.
class CSndVoice;
class CSndTrack;

// A reference-counted player in pooled storage. A new one holds a single reference, is not paused,
// has its volume, pitch and fade fields at zero and has neither music map.
class CSndPlayer : public ISndPlayer {
public:
    using BeatCallback = void (*)(CSndTrack* track, int beat, int bar);

    CSndPlayer();
    ~CSndPlayer() override;
    // Get returns null when no block can be allocated. Because this operator is noexcept, the new
    // expression then yields null and skips the constructor, so code that creates a player has to
    // test the pointer.
    static void* operator new(std::size_t) noexcept { return _pool.Get(); }
    static void operator delete(void* p) { _pool.Release(p); }
    static CSndPool<CSndPlayer> _pool;

    bool Initialise(const _INTERFACE_DESC* desc);
    void* GetInterface(const IInterface& id, void* desc = nullptr) override;
    const char* GetName() const override { return m_name; }
    void SetAttribute(eAttributes attribute, float value) override;
    float GetAttribute(eAttributes attribute) const override;
    void SetParameterControl(const _PARAMETER_CONTROL_DESC*) override {}
    void StopAllSounds() override;
    void Pause(bool pause) override;
    void* CreateInterface(const IInterface& id, void* desc) override;

    unsigned AddRef() { return ++m_refs; }
    unsigned Release();
    CTempoMap* GetTempoMap();
    CSignatureMap* GetSignatureMap();
    void RemoveMusicMaps();
    void SetBeatCallback(BeatCallback callback, CSndTrack* track, unsigned flags);
    bool IsTransitionable(CSndVoice* voice) const;
    void Tick(int delta);
    bool Paused() const { return m_paused; }

    std::int64_t m_time = 0;
    char* m_name = nullptr;
    std::uint32_t m_nameCapacity = 0;
    _OWNED_LINK<CSndPlayer> m_link;
    // Starts at one, the creator's reference. AddRef returns the count after adding, so the first
    // call on a new player gives 2.
    unsigned m_refs = 1;
    bool m_paused = false;
    std::int16_t m_volume = 0;
    std::int16_t m_volume2 = 0;
    std::int16_t m_pitch = 0;
    std::int16_t m_fadeLevel = 0;
    std::int16_t m_fadeRate = 0;
    CTempoMap* m_tempoMap = nullptr;
    CSignatureMap* m_signatureMap = nullptr;
    std::uint32_t m_beatMode = 0;
    std::int32_t m_meteredTime = 0;
    std::int32_t m_bar = 0;
    std::int32_t m_beat = 0;
    float m_tempo = 120.0f; // read by nothing
    std::uint32_t m_changeMask = 0;
    BeatCallback m_callback = nullptr;
    CSndTrack* m_callbackTrack = nullptr;
};

// Ties one parameter id to one voice for the length of a ramp. The voice is held as a plain
// pointer with no reference taken here, so the control must not use it after the voice is gone.
class CSndParameterControl {
public:
    CSndParameterControl(std::uint16_t id, CSndVoice* voice) : m_voice(voice), m_id(id) { m_link.Init(this); }
    // The control unlinks itself, so code that deletes one needs no separate removal from its
    // list.
    ~CSndParameterControl() { RemoveEntryList(&m_link.entry); }
    static void* operator new(std::size_t) noexcept { return _pool.Get(); }
    static void operator delete(void* p) { _pool.Release(p); }
    static CSndPool<CSndParameterControl> _pool;

    void SetEntry(const _PARAMETER_ENTRY* entry, const char* name);
    void Update();
    bool Apply();
    // start + counter x step, within 0..1.
    float Value() const;

    _OWNED_LINK<CSndParameterControl> m_link;
    std::uint32_t m_counter = 0;
    std::uint16_t m_value = 0;
    std::uint16_t m_steps = 0;
    float m_step = 0.0f;
    float m_start = 0.0f;
    const char* m_name = nullptr;
    CSndVoice* m_voice = nullptr;
    std::uint16_t m_id = 0;
};

} // namespace KAV
