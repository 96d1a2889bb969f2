// The console back end of the audio library: the binding to the sound
// module, the per-frame command batch, the status block, the 48 module
// voices as sound buffers, the listener, and downloads into sound memory.
#pragma once

#include <cstdint>

#include "audio/Common/SndCommon.h"
#include "audio/KAV.h"
#include "audio/Ps2/SndBufferPS2.h"
#include "platform/ee/sif.h"
#include "platform/ee/sifdma.h"

namespace KAV {

// Where the driver's events go in the engine's sound log (null: nowhere).
extern void (*gDriverLog)(const char* line);

// The listener.
class CSndDriver3D : public ISndDriver3D {
public:
    enum : std::uint32_t { CHANGE_POSITION = 0x1, CHANGE_VELOCITY = 0x2, CHANGE_ORIENTATION = 0x4, CHANGE_REVERB = 0x8 };
    void* GetInterface(const IInterface&, void*) override { return nullptr; }
    void SetPosition(const float* position) override;
    void SetVelocity(const float* velocity) override;
    void SetOrientation(const float* up, const float* forwards) override;
    void SetDistanceFactor(float) override {}
    int SetReverb(_I3DL2PROPERTIES*) override { return 0; }
    int SetReverb(ISndReverbParam* reverb) override;
    static std::uint32_t ReverbDepth(int millibels);
    const float* GetPosition() override { return m_position; }
    const float* GetVelocity() override { return m_velocity; }
    const float* GetForwards() override { return m_forwards; }
    const float* GetUpwards() override { return m_up; }
    void Tick(int elapsed);

    std::uint32_t m_change = 0;
    float m_position[3] = {0, 0, 0};
    float m_velocity[3] = {0, 0, 0};
    float m_forwards[3] = {0, 0, 0};
    float m_up[3] = {0, 0, 0};
    // {1, mode word, left depth, right depth, 0, 0}: 20 bytes on the wire.
    std::uint8_t m_reverb[20] = {};
    const ISndReverbParam* m_lastReverb = nullptr; // the preset last told on the trace
};

class CSndDriver : public ISndDriver {
public:
    enum eMode { MODE_WAIT = 0, MODE_NOWAIT = 1 };
    enum e_KAVCommandMessage {
        KAVCMD_INIT = 0,
        KAVCMD_SHUTDOWN = 1,
        KAVCMD_ALLOC = 2,
        KAVCMD_GETSTATE = 3,
        KAVCMD_DIRECTION = 4,
        KAVCMD_RESTORE = 6,
        KAVCMD_VOICE = 7,
        KAVCMD_STREAMVOICE = 9,
        KAVCMD_UPDATE = 11,
        KAVCMD_REVERB = 12,
        KAVCMD_MOVE = 13,
        KAVCMD_MASTER = 14,
        KAVCMD_BATCHEND = 15,
    };
    static constexpr unsigned kServer = 0x01212121;
    static constexpr int kHalf = 8192;
    static constexpr int kStatusBytes = 832;
    static constexpr unsigned kVersion = 811;
    static constexpr int kVoices = 48;
    static constexpr int kPiece = 32768;

    // The engine's live budgets the driver clamps and reports.
    struct Budgets {
        unsigned* buffers2 = nullptr;
        unsigned* buffers4 = nullptr;
        unsigned* streams = nullptr;
    };
    CSndDriver(const Budgets& budgets, ISndTimer* timer);
    ~CSndDriver() override;

    void* GetInterface(const IInterface& id, void* desc = nullptr) override;
    void EnableHeadphones(bool) override {}
    bool DownloadImage(ISndResource* image) override;
    int DownloadData(void* destination, void* source, int size) override;
    void* GetEffectsImageDescriptor() override { return nullptr; }
    int Set(unsigned code, const void* value) override;
    int Get(unsigned code, void* value) override;

    int Initialise(const void* guid);
    void Tick(int elapsed);
    ISndBuffer* CreateInterface(const IInterface& id, void* desc);
    void AddToFreeList(_LIST_ENTRY* link, bool stream);
    int GetVoiceStatus(unsigned id, unsigned* status);
    std::int64_t GetTime(int) const;
    CSndDriver3D* Listener() { return m_listener; }
    int SpeakerMode() const { return m_speakerMode; }
    // Hands the stored speaker mode to the host's sound output.
    void FollowSpeakerMode() const;

    // The call functions: nothing happens and 0 is returned while unbound.
    static int RpcCopy(const void* data, int size);
    static int RpcAddBatch(int command, const void* data, int size);
    static int RpcSend(int command, int mode);
    static int RpcFlushBatch(int mode);
    static int RpcWait();
    static std::uint32_t RpcResult(int index);
    static std::uint32_t RpcGetBatchFrame();
    static bool Bound() { return _clientData.serve != nullptr; }
    // Forgets the binding and every buffer (a new program run; tests).
    static void ResetStatics();

    static sceSifClientData _clientData;
    alignas(64) static std::uint8_t _sendbuff[2 * kHalf];
    static std::uint32_t _sendDB;
    static std::uint32_t _sendData[2]; // records, bytes used
    alignas(64) static std::uint8_t _recvbuff[kStatusBytes];
    static sceSifDmaData _dmaData;
    static std::uint32_t _currentFrame;
    // Records dropped because a half was full since the last report.
    static std::uint32_t _dropped;

    _LIST_ENTRY m_active;
    _LIST_ENTRY m_freeVoices;
    _LIST_ENTRY m_freeStreams;
    CSndDriver3D* m_listener = nullptr;
    ISndTimer* m_timer = nullptr;
    int m_speakerMode = 1;
    Budgets m_budgets;
};

} // namespace KAV
