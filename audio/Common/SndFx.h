// Effect settings of a bank: reverb presets, effects and effects images.
#pragma once

#include "audio/Common/SndResourceInternal.h"

namespace KAV {

// A reverb preset in two forms: a parameter block left in bank memory and known by address, and a
// small console record decoded into the object by Load. Either chunk may be absent.
class CSndReverbParam : public CSndResourceImpl<ISndReverbParam> {
public:
    // The parameter block ("XSSR"): not read here beyond its address.
    struct _SNDREVERBPARAM;
    CSndReverbParam() : CSndResourceImpl<ISndReverbParam>(IID_ISndPrivateReverb) {}
    void* GetInterface(const IInterface& id, void* desc = nullptr) override;
    int Load(ISndFile* file, _RIFFHEADER& header) override;
    // Skips the first 56 bytes of the block. A missing block must stay 0, because 0 + 56 would
    // pass for an address.
    std::uint32_t GetData() const override { return m_param ? m_param + 56 : 0; }
    // Points into this object, so it is valid only as long as the preset lives.
    const _SNDREVERBINFO* GetInfo() const override { return m_hasInfo ? &m_infoRecord : nullptr; }
    std::uint32_t ParamSize() const { return m_paramSize; }

    // Being noexcept, a null from the pool makes the new expression yield null without running the
    // constructor.
    static void* operator new(std::size_t) noexcept { return _pool.Get(); }
    static void operator delete(void* p) { _pool.Release(p); }
    static CSndPool<CSndReverbParam, CSndResource> _pool;

private:
    std::uint32_t m_param = 0; // address of the "XSSR" data
    std::uint32_t m_paramSize = 0;
    std::uint32_t m_info = 0; // address of the "PS2R" data
    std::uint32_t m_infoSize = 0;
    _SNDREVERBINFO m_infoRecord;
    // Tells a missing "PS2R" chunk from one whose values are all 0.
    bool m_hasInfo = false;
};

// One effect: its name, its index and the places of three data blocks, which are neither copied
// nor interpreted here.
class CSndFx : public CSndResourceImpl<ISndFx> {
public:
    CSndFx() : CSndResourceImpl<ISndFx>(IID_ISndPrivateFx) {}
    void* GetInterface(const IInterface& id, void* desc = nullptr) override;
    int Load(ISndFile* file, _RIFFHEADER& header) override;
    unsigned int GetIndex() const override { return m_index; }
    // The three data blocks: {size, address}.
    std::uint32_t BlockSize(int i) const { return i >= 0 && i < 3 ? m_blocks[i].size : 0; }
    // An index outside 0 to 2 gives 0, the same answer as for a block the bank did not have.
    std::uint32_t BlockData(int i) const { return i >= 0 && i < 3 ? m_blocks[i].data : 0; }

    static void* operator new(std::size_t) noexcept { return _pool.Get(); }
    static void operator delete(void* p) { _pool.Release(p); }
    static CSndPool<CSndFx, CSndResource> _pool;

private:
    struct Block {
        std::uint32_t size = 0;
        std::uint32_t data = 0;
    };
    std::uint32_t m_index = 0;
    // In order: "DSPi", "DSPO" and "DSPP".
    Block m_blocks[3];
};

// An effects image: addresses of its data and table in bank memory, plus a list of effects that it
// links but does not own.
class CSndFxImage : public CSndResourceImpl<ISndFxImage> {
public:
    CSndFxImage() : CSndResourceImpl<ISndFxImage>(IID_ISndPrivateFxImage) { InitializeListHead(&m_effects); }
    ~CSndFxImage() override;
    void* GetInterface(const IInterface& id, void* desc = nullptr) override;
    int Load(ISndFile* file, _RIFFHEADER& header) override;
    int Enumerate(const IInterface& id, unsigned int* cursor, ISndResource** out) override;
    void AddDependancy(ISndResource* resource) override;
    std::uint32_t GetImageTable() const override { return m_table; }
    std::uint32_t GetImageData() const override { return m_data; }
    unsigned int GetImageSize() const override { return m_size; }

    static void* operator new(std::size_t) noexcept { return _pool.Get(); }
    static void operator delete(void* p) { _pool.Release(p); }
    static CSndPool<CSndFxImage, CSndResource> _pool;

private:
    // Runs through each effect's m_dependLink, in the order the effects were added.
    _LIST_ENTRY m_effects;
    std::uint32_t m_data = 0;
    std::uint32_t m_size = 0;
    // Address of the "fmt " data; its size is not kept.
    std::uint32_t m_table = 0;
};

} // namespace KAV
