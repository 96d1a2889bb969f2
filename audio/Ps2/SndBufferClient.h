// A module voice or stream voice: collects its settings and sends the
// changes once a frame as one voice-update record of the driver's batch.
#pragma once

#include "audio/Common/SndPool.h"
#include "audio/KAV.h"
#include "audio/Ps2/SndBufferPS2.h"

namespace KAV {

class CSndBufferClient : public CSndBuffer {
public:
    // The voice-update record (32 bytes on the wire).
    struct Record {
        std::uint32_t voiceId = 0;
        std::uint16_t change = 0;
        std::uint16_t mode = 0;
        std::uint16_t pitch = 0;
        std::uint16_t left = 0;
        std::uint16_t right = 0;
        std::uint16_t reverb = 0;
        std::uint32_t address = 0;
        std::uint32_t length = 0;
        std::uint32_t handle = 0;
    };
    enum : std::uint16_t {
        CHANGE_VOLUME = 0x1,
        CHANGE_PITCH = 0x2,
        CHANGE_DATA = 0x8,
        CHANGE_PLAY = 0x10,
        CHANGE_STOP = 0x20,
        CHANGE_PAUSE = 0x40,
        CHANGE_REVERB = 0x80,
    };
    enum : std::uint16_t { MODE_STEREO = 0x1, MODE_STREAM = 0x2, MODE_LOOP = 0x4, MODE_DRY = 0x10 };
    static constexpr int kUnset = 1; // the volume that stands for "not set"

    CSndBufferClient(CSndDriver* driver, std::uint32_t voiceId);
    static void* operator new(std::size_t) noexcept { return _pool.Get(); }
    static void operator delete(void* p) { _pool.Release(p); }
    static CSndPool<CSndBufferClient, CSndBuffer> _pool;

    unsigned Release() override;
    int Initialise(void* desc, ISndProcessor* signal) override;
    void Tick(int elapsed) override;
    void Play(unsigned flags) override;
    void Stop(unsigned flags) override;
    void Pause(unsigned flags) override;
    void GetStatus(unsigned* status) override;
    void SetFormat(const WAVEFORMATEX* format) override;
    void SetPitch(int pitch) override;
    void SetVolume(int millibels) override;
    void SetMixbins(const _DSMIXBINS* mixbins) override;
    void SetReverbLevel(int millibels) override;
    void SetBufferData(void* address, unsigned length) override;
    void SetPlayRegion(unsigned offset, unsigned length) override;
    void SetDataFile(ISndFile* file) override;
    void SetOutputBuffer(ISndBuffer* mixer) override;
    const char* GetClassName() const override { return "CSndBufferClient"; }

    // The record as the module reads it: 32 little-endian bytes.
    void Encode(std::uint8_t out[32]) const;

    Record m_record;
    int m_volume = kUnset;
    int m_pitch = 0;
    std::uint32_t m_frame = 0;
    int m_mix[2] = {0, 0};
};

} // namespace KAV
