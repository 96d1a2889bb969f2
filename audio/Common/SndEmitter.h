// Emitters, the places sounds play from, and the 3D context of an emitter
// or a 3D mixer group: where the sound is, how it is heard, and the
// attenuation, left/right levels and Doppler shift it gives against the
// listener.
#pragma once

#include "Components/MathLib/vector.h"
#include "audio/Common/SndLink.h"
#include "audio/Common/SndPool.h"
#include "audio/KAV.h"

namespace KAV {

class ISndBuffer;
class CSndPlayer;
class CSndVoice;

class CSndCustom3DContext {
public:
    // The Doppler shift's time base: velocities are world units a second and
    // world units are centimetres, so dividing by it gives metres a
    // millisecond, the unit of the speed of sound in the shift's formula.
    static constexpr std::int64_t kDopplerTime = 100000;

    CSndCustom3DContext() { InitializeListHead(&m_link); }
    ~CSndCustom3DContext() { RemoveEntryList(&m_link); }
    static void* operator new(std::size_t) noexcept { return _pool.Get(); }
    static void operator delete(void* p) { _pool.Release(p); }
    static CSndPool<CSndCustom3DContext> _pool;

    // Millibels of distance attenuation (0: none).
    int GetAttentuation() const;
    // The left and right levels in millibels.
    void GetPan2D(int* left, int* right) const;
    // The pitch shift in 1/4096 octave.
    short GetDoppler() const;

    std::int64_t m_time = kDopplerTime;
    _LIST_ENTRY m_link;
    std::int32_t m_mode = 0; // 0 world, 1 listener-relative, 2 no 3D
    float m_minDistance = 1.0f;
    float m_maxDistance = 100.0f;
    MathLib::Vec3f m_position{0.0f, 0.0f, 0.0f};
    MathLib::Vec3f m_velocity{0.0f, 0.0f, 0.0f};
};

class CSndEmitter : public ISndEmitter {
public:
    enum : std::uint32_t {
        FLAG_PLAIN = 0x1,
        FLAG_3D = 0x2,
        FLAG_REVERB = 0x4,
        FLAG_SOFTWARE3D = 0x10000000,
        FLAG_DIRECT = 0x20000000,
        FLAG_STREAM = 0x40000000,
    };

    CSndEmitter();
    ~CSndEmitter() override;
    static void* operator new(std::size_t) noexcept { return _pool.Get(); }
    static void operator delete(void* p) { _pool.Release(p); }
    static CSndPool<CSndEmitter> _pool;
    static const char* GetClassName() { return "CSndEmitter"; }

    void* GetInterface(const IInterface& id, void* desc = nullptr) override;
    unsigned AddRef() override { return ++m_refs; }
    unsigned Release() override;
    ISndVoice* Play(ISndResource* sound) override;
    int Stop(ISndResource* sound, int flags) override;
    int Stop(ISndVoice* voice, int flags) override;
    ISndVoice* GetStatus(ISndResource* sound) override;
    int GetStatus(ISndVoice* voice) override;
    int Enumerate(const IInterface& id, unsigned* cookie, void** out) override;
    int Set(int command, const void* value) override;
    int Get(int command, void* value) override;

    void SetFlags(std::uint32_t flags);
    std::uint32_t GetFlags() const { return m_flags; }
    bool CreateBuffer(std::uint16_t argument);
    int Initialise();
    bool IsPlaying();
    void SetOutputBuffer(CSndEmitter* into, bool unused);
    void AttachSoundEmitter(CSndEmitter* child);
    void AssociatePlayer(CSndPlayer* player);
    void SetLoopCount(unsigned count);
    void PauseBuffer();
    void ResumeBuffer();
    void StartBuffer();
    void StopBuffer(unsigned flags);
    void ReleaseBuffer();
    void AutoRelease(int countdown);
    int DoAutoRelease();
    void StopAllVoices(ISndResource* sound);
    ISndBuffer* Buffer() const { return m_buffer; }
    CSndCustom3DContext* Context() const { return m_context; }
    CSndPlayer* Player() const { return m_player; }

    // Every live emitter, so the engine can take back the buffers and
    // players of those the game still holds when it goes.
    static _LIST_ENTRY* Live();
    void Detach();

    _OWNED_LINK<CSndEmitter> m_link;
    _OWNED_LINK<CSndEmitter> m_liveLink;
    _LIST_ENTRY m_children;
    unsigned m_refs = 1;
    CSndPlayer* m_player = nullptr;
    ISndBuffer* m_buffer = nullptr;
    CSndVoice* m_voice = nullptr;
    CSndCustom3DContext* m_context = nullptr;
    std::uint32_t m_flags = 0;
    std::uint32_t m_playFlags = 0;
    std::uint16_t m_bufferArg = 0;
    std::uint16_t m_priority = 0xFFFF;
    int m_countdown = 0;
};

} // namespace KAV
