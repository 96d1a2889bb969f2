// Sample-data resources: waves (held in memory, their chunks referenced in
// place), wave streams (played from a file) and data banks (a block of
// sample data that waves and streams can be tied to).
#pragma once

#include "audio/Common/SndResourceInternal.h"

namespace KAV {

class CSndWave : public CSndResourceImpl<ISndWave> {
public:
    CSndWave() : CSndResourceImpl<ISndWave>(IID_ISndPrivateWave) {}
    ~CSndWave() override;
    void* GetInterface(const IInterface& id, void* desc = nullptr) override;
    int Load(ISndFile* file, _RIFFHEADER& header) override;
    int RegisterDataBank(ISndDataBank* bank) override;
    void SetDataStart(std::uint32_t start) override { m_dataStart = start; }
    void SetDataLength(unsigned int length) override { m_dataLength = length; }
    std::uint32_t GetDataStart() const override { return m_dataStart; }
    unsigned int GetDataLength() const override { return m_dataLength; }
    unsigned int GetPlayStart() const override { return m_play.start; }
    unsigned int GetPlayLength() const override { return m_play.length ? m_play.length : m_dataLength; }
    unsigned int GetLoopStart(unsigned int loop) const override;
    unsigned int GetLoopLength(unsigned int loop) const override;
    const tWAVEFORMATEX* GetWaveFormat() const override { return m_format ? &m_formatRecord : nullptr; }
    void GetAssociatedData(std::uint32_t* data, unsigned int* size) override {
        if (data) *data = m_associated;
        if (size) *size = m_associatedSize;
    }
    // The flags word and the marker chunk, where they lie (nothing reads them).
    std::uint32_t FlagsAddress() const { return m_flagsWord; }
    std::uint32_t MarkersAddress() const { return m_markers; }

    static void* operator new(std::size_t) noexcept { return _pool.Get(); }
    static void operator delete(void* p) { _pool.Release(p); }
    static CSndPool<CSndWave, CSndResource> _pool;

private:
    bool Parse(ISndFile* file, _RIFFHEADER* header);
    void ReadReferences();

    std::uint32_t m_format = 0;    // address of the "fmt " record
    std::uint32_t m_formatSize = 0;
    std::uint32_t m_dataStart = 0;
    std::uint32_t m_dataLength = 0;
    Riff::_MARKER m_play; // start and length (0: the whole data)
    std::uint32_t m_sampler = 0;    // address of the "wsmp" chunk
    std::uint32_t m_samplerSize = 0;
    std::uint32_t m_flagsWord = 0;
    std::uint32_t m_markers = 0;
    ISndDataBank* m_bank = nullptr;
    std::uint32_t m_associated = 0;
    std::uint32_t m_associatedSize = 0;
    // Read from the referenced bytes once the form is parsed.
    tWAVEFORMATEX m_formatRecord;
    std::uint32_t m_loopCount = 0; // loops the sampler's chunk really holds
};

class CSndWaveStream : public CSndResourceImpl<ISndWaveStream> {
public:
    CSndWaveStream() : CSndResourceImpl<ISndWaveStream>(IID_ISndPrivateWaveStream) {}
    ~CSndWaveStream() override;
    void* GetInterface(const IInterface& id, void* desc = nullptr) override;
    int Load(ISndFile* file, _RIFFHEADER& header) override;
    int RegisterDataBank(ISndDataBank* bank) override;
    void SetPlayStart(unsigned int start) override { m_play.start = start; }
    unsigned int GetDataStart() const override { return m_dataStart; }
    unsigned int GetDataLength() const override { return m_dataLength; }
    unsigned int GetPlayStart() const override { return m_play.start; }
    unsigned int GetPlayLength() const override { return m_play.length ? m_play.length : m_dataLength; }
    unsigned int GetLoopStart(unsigned int) const override { return m_loop.start; }
    unsigned int GetLoopLength(unsigned int) const override { return m_loop.length; }
    const _ADPCMWAVEFORMAT_TAG* GetWaveFormat() const override { return &m_format; }
    void GetAssociatedData(std::uint32_t* data, unsigned int* size) override {
        if (data) *data = m_associated;
        if (size) *size = m_associatedSize;
    }
    // A "wsmp" chunk under 256 bytes: its first loop, when it has one.
    void SetLoopData(ISndFile* file, unsigned int size);
    std::uint32_t Flags() const { return m_flagsWord; }

    static void* operator new(std::size_t) noexcept { return _pool.Get(); }
    static void operator delete(void* p) { _pool.Release(p); }
    static CSndPool<CSndWaveStream, CSndResource> _pool;

private:
    struct Loop {
        std::uint32_t size = 0, type = 0, start = 0, length = 0;
    };
    _ADPCMWAVEFORMAT_TAG m_format;
    std::uint32_t m_dataStart = 0;
    std::uint32_t m_dataLength = 0;
    Riff::_MARKER m_play; // "data" and "strm" both set it: the later wins
    Loop m_loop;
    std::uint32_t m_flagsWord = 0;
    ISndDataBank* m_bank = nullptr;
    std::uint32_t m_associated = 0;
    std::uint32_t m_associatedSize = 0;
};

class CSndDataBank : public CSndResourceImpl<ISndDataBank> {
public:
    CSndDataBank() : CSndResourceImpl<ISndDataBank>(IID_ISndPrivateDataBank) { InitializeListHead(&m_users); }
    void* GetInterface(const IInterface& id, void* desc = nullptr) override;
    int Load(ISndFile*, _RIFFHEADER&) override { return 1; }
    int SetDescriptor(_OBJECTDESC* desc) override;
    unsigned int GetType() const override { return m_type; }
    std::uint32_t GetDataStart() const override;
    unsigned int GetDataLength() const override;

    static void* operator new(std::size_t) noexcept { return _pool.Get(); }
    static void operator delete(void* p) { _pool.Release(p); }
    static CSndPool<CSndDataBank, CSndResource> _pool;

    // Kept for the bank's users; nothing here reads them.
    _LIST_ENTRY m_users;
    std::uint32_t m_zero = 0;

private:
    std::uint32_t m_type = 0;
};

} // namespace KAV
