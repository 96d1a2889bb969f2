// Sound buffers: the library's handles on what makes sound. CSndBuffer is
// the common base of the module voices (CSndBufferClient) and the mixer
// groups (CSndBufferMixin).
#pragma once

#include <cstdint>

#include "Components/MathLib/vector.h"
#include "audio/Common/SndCommon.h"
#include "audio/KAV.h"

namespace KAV {

// Declares the calls a sound buffer answers to and a base class that stubs nearly all of them, so
// a concrete buffer overrides just what it supports. The base also holds the state a driver works
// with: a reference count starting at one, status and flag words, and one list link. The driver
// threads buffers onto its free and active lists through that link, and BufferOf turns a link met
// on a walk back into its buffer. With a single link a buffer can sit on one list at a time, so it
// has to be unlinked before it is inserted elsewhere.
class CSndDriver;

// A wave's format, as the RIFF "fmt " chunk holds it.
struct WAVEFORMATEX {
    std::uint16_t wFormatTag = 1;
    std::uint16_t nChannels = 1;
    std::uint32_t nSamplesPerSec = 0;
    std::uint32_t nAvgBytesPerSec = 0;
    std::uint16_t nBlockAlign = 0;
    std::uint16_t wBitsPerSample = 16;
};

// Mix levels: a count and pairs of {mix bin, volume in millibels}.
struct _DSMIXBINSVOLUMEPAIR {
    std::uint32_t dwMixBin;
    std::int32_t lVolume;
};
struct _DSMIXBINS {
    std::uint32_t dwMixBinCount;
    // Points at dwMixBinCount pairs that the struct does not own; they have to stay valid for as
    // long as it is read.
    const _DSMIXBINSVOLUMEPAIR* lpMixBinVolumePairs;
};

// A control table's 3D row as buffers read it.
struct _SOUNDBANK_SOUND_3D_PARAMETERS {
    std::uint32_t mode3D = 0;
    float minDistance = 0.0f;
    float maxDistance = 0.0f;
};

class ISndProcessor {
public:
    // The hooks have empty bodies, so a class can inherit from this without implementing them;
    // GetSignal then reports null.
    virtual ~ISndProcessor() {}
    virtual void SetSignal(void*) {}
    virtual void* GetSignal() { return nullptr; }
    virtual void Process() {}
};

class ISndBuffer {
public:
    // The creation descriptor: only the flags are read.
    struct _INTERFACE_DESC {
        std::uint32_t flags = 0;
    };
    enum : std::uint32_t {
        // Single bits, so a descriptor can combine them: a looping stream is 0x1 | 0x8 = 0x9.
        FLAG_LOOP = 0x1,
        FLAG_VOICE = 0x2,
        FLAG_3D = 0x4,
        FLAG_STREAM = 0x8,
        FLAG_MIXER = 0x10,
        FLAG_REVERB = 0x100,
    };
    // These combine too, so test them with a mask: 0x300 is playing and looping at once, and
    // comparing it with 0x100 would miss it.
    enum : std::uint32_t { STATUS_PLAYING = 0x100, STATUS_LOOPING = 0x200, STATUS_STOPPING = 0x1000, STATUS_PAUSED = 0x8000 };
    virtual void* GetInterface(const IInterface& id, void* desc = nullptr) = 0;
    virtual unsigned AddRef() = 0;
    virtual unsigned Release() = 0;
    virtual void SetAssociatedData(void* data) = 0;
    virtual int Initialise(void* desc, ISndProcessor* signal) = 0;
    virtual void Tick(int elapsed) = 0;
    virtual void Play(unsigned flags) = 0;
    virtual void Stop(unsigned flags) = 0;
    virtual void SetFormat(const WAVEFORMATEX* format) = 0;
    virtual void SetOutputBuffer(ISndBuffer* mixer) = 0;
    virtual void SetHeadroom(unsigned headroom) = 0;
    virtual void SetBufferData(void* address, unsigned length) = 0;
    virtual void SetDataFile(ISndFile* file) = 0;
    virtual void SetCurrentPosition(unsigned position) = 0;
    virtual void SetVolume(int millibels) = 0;
    virtual void SetPitch(int pitch) = 0;
    virtual void SetFilter(const void* filter) = 0;
    virtual void SetRange(const MathLib::Vec2f& range) = 0;
    virtual void SetHeadMode(int mode) = 0;
    virtual void SetPosition(const MathLib::Vec3f& position) = 0;
    virtual void SetVelocity(const MathLib::Vec3f& velocity) = 0;
    virtual void SetPlayRegion(unsigned offset, unsigned length) = 0;
    virtual void SetLoopRegion(unsigned offset, unsigned length) = 0;
    virtual void SetMixbins(const _DSMIXBINS* mixbins) = 0;
    virtual void Pause(unsigned flags) = 0;
    virtual void GetStatus(unsigned* status) = 0;
    virtual void Set3DParameters(const _SOUNDBANK_SOUND_3D_PARAMETERS* params) = 0;
    virtual unsigned GetFlags() = 0;
    virtual void SetFlags(unsigned flags) = 0;
    virtual void SetReverbLevel(int millibels) = 0;
    virtual bool IsActive() = 0;
    virtual bool IsStream() = 0;

protected:
    // Protected and non-virtual, so code that holds an ISndBuffer pointer cannot delete it and
    // gives up its reference through Release.
    ~ISndBuffer() = default;
};

class CSndBuffer;
// A buffer's list link with its owner, so a list walk finds the buffer.
struct BufferLink {
    // Has to stay the first member: BufferOf casts the entry's address straight to a BufferLink,
    // which works only at offset zero.
    _LIST_ENTRY entry;
    CSndBuffer* owner;
};

class CSndBuffer : public ISndBuffer, public ISndProcessor {
public:
    explicit CSndBuffer(CSndDriver* driver) : m_driver(driver) {
        // An entry linked to itself can be unlinked harmlessly, which the destructor needs for a
        // buffer that was never put on a list.
        InitializeListHead(&m_link.entry);
        m_link.owner = this;
    }
    ~CSndBuffer() override { RemoveEntryList(&m_link.entry); }

    void* GetInterface(const IInterface&, void*) override { return nullptr; }
    // Returns the new count. Construction already counts as one reference, so the first call gives
    // 2.
    unsigned AddRef() override { return static_cast<unsigned>(++m_refs); }
    // Left pure: the base counts references up but does not decide what happens when one is
    // dropped.
    unsigned Release() override = 0;
    void SetAssociatedData(void*) override {}
    int Initialise(void*, ISndProcessor*) override { return 0; }
    void Tick(int) override {}
    void Play(unsigned) override {}
    void Stop(unsigned) override {}
    void SetFormat(const WAVEFORMATEX*) override {}
    void SetOutputBuffer(ISndBuffer*) override {}
    void SetHeadroom(unsigned) override {}
    void SetBufferData(void*, unsigned) override {}
    void SetDataFile(ISndFile*) override {}
    void SetCurrentPosition(unsigned) override {}
    void SetVolume(int) override {}
    void SetPitch(int) override {}
    void SetFilter(const void*) override {}
    void SetRange(const MathLib::Vec2f&) override {}
    void SetHeadMode(int) override {}
    void SetPosition(const MathLib::Vec3f&) override {}
    void SetVelocity(const MathLib::Vec3f&) override {}
    void SetPlayRegion(unsigned, unsigned) override {}
    void SetLoopRegion(unsigned, unsigned) override {}
    void SetMixbins(const _DSMIXBINS*) override {}
    void Pause(unsigned) override {}
    // Leaves the caller's value unwritten, so set it beforehand if the class behind the pointer
    // may not override this.
    void GetStatus(unsigned*) override {}
    void Set3DParameters(const _SOUNDBANK_SOUND_3D_PARAMETERS*) override {}
    unsigned GetFlags() override { return m_flags; }
    void SetFlags(unsigned) override {}
    void SetReverbLevel(int) override {}
    // Tests the playing bit alone: a status of 0x8100, playing and paused, still counts as active.
    bool IsActive() override { return (m_status & STATUS_PLAYING) != 0; }
    bool IsStream() override { return (m_flags & FLAG_STREAM) != 0; }
    virtual const char* GetClassName() const = 0;

    BufferLink m_link;
    int m_refs = 1;
    CSndDriver* m_driver;
    std::uint32_t m_status = 0;
    std::uint32_t m_flags = 0;
};

// The buffer owning a list link.
inline CSndBuffer* BufferOf(_LIST_ENTRY* link) { return reinterpret_cast<BufferLink*>(link)->owner; }

} // namespace KAV
