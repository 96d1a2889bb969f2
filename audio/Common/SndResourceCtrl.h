// Sound-bank control tables ("AMPC"): the named controls of a bank, the
// sounds they play, their variations, tracks and events, 3D rows, parameter
// curves and crossfade rows; and bank containers ("agcl"), which load a
// bank's waves, streams and tables together and wire data banks to them.
//
// The rows are read in place from the loaded form, field by field. Every
// count and index is checked against the form itself: a row count larger
// than its chunk holds is cut to what fits, and an index past its table
// finds nothing (a form from the disc is not trusted to be whole).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "audio/Common/SndResourceInternal.h"
#include "audio/Common/SndTrack.h" // the event record
#include "audio/KAV.h"
#include "audio/Ps2/SndBufferPS2.h" // the 3D row a voice hands its buffer

namespace KAV {

class CSndVoice;

// A control entry ("ampv", 16 bytes).
struct _SOUNDBANK_CONTROL_ENTRY {
    std::uint16_t flags = 0;
    std::uint16_t soundIndex = 0xFFFF;
    std::uint32_t name = 0;
    std::uint32_t variationTable = 0xFFFFFFFFu;
    std::uint16_t crossfade = 0;
    std::uint16_t hashBucket = 0;
};

// A sound entry ("amps", 28 bytes).
struct _SOUNDBANK_SOUND_ENTRY {
    std::uint32_t trackOffset = 0;
    std::uint16_t volume = 0; // bits 0-8: attenuation in steps of 16 mB
    std::uint8_t trackCount = 0;
    std::uint8_t priority = 0;
    std::int16_t pitch = 0;
    std::uint16_t layer = 0xFFFF;
    std::uint16_t player = 0xFFFF;
    std::uint16_t group = 0xFFFF;
    std::uint16_t flags = 0;
    std::uint16_t params3D = 0xFFFF;
    std::uint32_t filter = 0;
};

// A parameter row ("ampp", 12 bytes), a mapping row ("ampm", 12 bytes) and a
// curve point ("ampq", 4 bytes).
struct _SOUNDBANK_PARAMETER_ENTRY {
    std::uint16_t soundIndex = 0;
    std::uint8_t mappingCount = 0;
    std::uint32_t firstMapping = 0;
    std::uint16_t name = 0xFFFF;
};
struct _SOUNDBANK_RPC_MAPPING_ENTRY {
    std::uint16_t trackIndex = 0;
    std::uint16_t paramType = 0; // 0 volume, 1 pitch
    std::uint16_t pointCount = 0;
    std::uint32_t firstPoint = 0;
};
struct _RPC_CURVE_COORDINATES {
    std::uint16_t x = 0;
    std::int16_t y = 0;
};

// A crossfade row ("xfde", 12 bytes): fade-in and fade-out times.
struct _SOUNDBANK_CROSSFADE {
    std::uint16_t fadeIn = 0;
    std::uint16_t fadeOut = 0;
};

// A variation row (12 bytes after a table's header word).
struct _VARIATION_ROW {
    std::uint32_t index = 0;
    std::uint32_t mask = 0;
    std::uint16_t rangeLow = 0;
    std::uint16_t rangeHigh = 0;
};

// What GetProperties fills.
struct _VOICE_PROPERTIES {
    int pitch = 0;
    int volume = 0;
    std::uint32_t flags = 0; // bit 0: sound flag 0x20; bit 1: a 3D sound
    float minDistance = 1.0f;
    float maxDistance = 1000000.0f;
};

class CSndCtrlParam : public CSndResourceImpl<ISndResource>, public ISndCtrlParam {
public:
    enum eSelect : int { eSelectRandom = 0, eSelectByGroup = 1, eSelectByValue = 2 };

    CSndCtrlParam();
    ~CSndCtrlParam() override;

    // ISndResource
    void* GetInterface(const IInterface& id, void* desc = nullptr) override;
    int Load(ISndFile* file, _RIFFHEADER& header) override;
    int RegisterDataBank(ISndDataBank* bank) override;
    // ISndCtrlParam
    ISndGroupSelector* InstallGroupSelector(ISndGroupSelector* selector) override;
    int GetIDFromControlName(const char* name) override;
    int EnumerateControls(unsigned int* cursor, const char** name) override;
    using CSndResourceImpl<ISndResource>::Enumerate; // the resources' (the default)
    int Enumerate(const IInterface& id, unsigned int* cursor, ISndInterface** out) override;
    int GetProperties(int id, _VOICE_PROPERTIES* properties) override;
    int Play(int id, ISndEmitter* emitter, unsigned flags, ISndVoice** voice) override;
    int Stop(int id, unsigned flags, ISndVoice* voice) override;
    // The resource base
    void AddDependancy(ISndResource* resource) override;

    // The bucket of a name (`bucketCount` buckets; 0 without a header).
    unsigned int ComputeHash(const char* name) const;
    static std::uint32_t HashValue(const char* name);

    // The rows, decoded. False when the index lies outside its table.
    unsigned int ControlCount() const { return m_controls.rows; }
    unsigned int SoundCount() const { return m_sounds.rows; }
    bool GetControl(unsigned int id, _SOUNDBANK_CONTROL_ENTRY& out) const;
    bool GetSound(unsigned int index, _SOUNDBANK_SOUND_ENTRY& out) const;
    bool Get3D(unsigned int row, _SOUNDBANK_SOUND_3D_PARAMETERS& out) const;
    bool GetCrossfade(unsigned int row, _SOUNDBANK_CROSSFADE& out) const;
    bool GetMapping(unsigned int row, _SOUNDBANK_RPC_MAPPING_ENTRY& out) const;
    bool GetCurvePoint(unsigned int row, _RPC_CURVE_COORDINATES& out) const;
    // A name of the string pool; null for 0xFFFF, an offset outside the
    // pool or a name without its NUL.
    const char* GetName(std::uint32_t offset) const;

    // The resource a track's play event names: the n-th embedded form, or
    // the n-th reference row's resource.
    ISndResource* GetDependancy(unsigned int index) const;
    // The n-th track sub-chunk counted from the one at `offset` in "trkl",
    // as the offset of its data from the first sub-chunk; false when it lies
    // outside the list.
    bool GetTrackEvents(unsigned int offset, unsigned int n, _SOUNDBANK_TRACK_ENTRY& out,
                        std::uint32_t* dataOffset = nullptr) const;
    // The event record at a "trkl" offset: its head and payload (up to 44
    // bytes in all, the rest zero); false when the record does not lie
    // whole inside the list.
    bool GetTrackEvent(std::uint32_t offset, TRACK_EVENT& out) const;
    // Variation table n: its row count (0: no table, or no rows).
    unsigned int GetVariationTable(unsigned int n) const;
    bool GetVariationRow(unsigned int table, unsigned int row, _VARIATION_ROW& out) const;
    // The first parameter row of the sound with that name (case folded).
    bool GetParameterEntry(unsigned short soundIndex, const char* name, _SOUNDBANK_PARAMETER_ENTRY& out) const;
    // The parameter's id for the engine's parameter contexts: its name
    // offset; -1 when the bank has no such parameter.
    int GetParameterId(unsigned short soundIndex, const char* name) const;

    // A row of the table, or -1 (no row).
    int SelectVariation(unsigned int table, eSelect mode);
    int SelectVariationFromMask(unsigned int table, unsigned int mask);
    // Gives the control its variation; false when the entry is outside.
    bool SelectControlVariation(unsigned int flags, unsigned int id);

    // The voices this table started, linked through their control link;
    // each holds one reference for the list. A voice leaves when it ends.
    _LIST_ENTRY m_voiceList;
    void RemoveVoiceFromList(CSndVoice* voice);
    // The data bank of a kind (0 waves, 1 streams), found by name on first
    // use; null when there is none.
    ISndDataBank* DataBank(int kind) { return kind == 0 || kind == 1 ? FindBank(kind) : nullptr; }
    ISndGroupSelector* Selector() const { return m_selector; }
    ISndDataBank* Bank(int kind) const { return kind == 0 ? m_waveBank : kind == 1 ? m_streamBank : nullptr; }
    // What the loader cut from the form (empty when it was whole).
    const std::string& Cuts() const { return m_cuts; }

    static void* operator new(std::size_t) noexcept { return _pool.Get(); }
    static void operator delete(void* p) { _pool.Release(p); }
    static CSndPool<CSndCtrlParam, CSndResource> _pool;

private:
    struct Table {
        std::uint32_t at = 0;   // address of the chunk's data
        std::uint32_t size = 0; // bytes of data
        unsigned int rows = 0;  // rows that lie inside the chunk
    };
    struct List {
        std::uint32_t at = 0; // address of the first sub-chunk
        std::uint32_t size = 0;
        bool present = false;
    };
    struct HASH_ENTRY {
        HASH_ENTRY* next = nullptr;
        std::uint32_t id = 0xFFFFFFFFu;
    };

    const std::uint8_t* Row(const Table& t, unsigned int row, unsigned int rowBytes) const;
    void Finish(const char* kind, Table& t, unsigned int rowBytes);
    bool SubChunk(const List& list, std::uint32_t offset, unsigned int n, std::uint32_t& dataOffset,
                  std::uint32_t& dataSize) const;
    void BuildHash();
    void LoadReferences();
    ISndResource* LoadReference(unsigned int row) const;
    void SayMissingReference(unsigned int row) const;
    void Cut(const char* what);
    std::uint32_t VariationHeader(unsigned int table, std::uint32_t* address) const;
    const char* SoundGroup(unsigned int soundIndex) const;
    ISndDataBank* FindBank(int kind);

    _LIST_ENTRY m_dependencies;
    std::uint32_t m_header = 0, m_headerSize = 0;
    std::uint32_t m_bucketCount = 0;
    std::uint16_t m_waveBankName = 0xFFFF, m_streamBankName = 0xFFFF;
    Table m_controls, m_sounds, m_3d, m_params, m_mappings, m_points, m_refs, m_crossfades;
    Table m_strings; // rows unused: size is the pool's length
    HASH_ENTRY* m_buckets = nullptr;
    List m_tracks, m_variations;
    mutable std::vector<ISndResource*> m_refSlots;
    mutable std::vector<bool> m_refMissingSaid; // the rows said to find nothing
    ISndGroupSelector* m_selector = nullptr;
    ISndDataBank* m_waveBank = nullptr;
    ISndDataBank* m_streamBank = nullptr;
    std::string m_cuts;
    int m_lastVariationRow = -1; // the row the last control variation took
};

class CSndBankContainer : public CSndResourceImpl<ISndResource> {
public:
    static constexpr unsigned kHeaderBytes = 24;
    CSndBankContainer();
    ~CSndBankContainer() override;
    void* GetInterface(const IInterface& id, void* desc = nullptr) override;
    int Load(ISndFile* file, _RIFFHEADER& header) override;
    int RegisterDataBank(ISndDataBank* bank) override;
    void AddDependancy(ISndResource* resource) override;
    // The resources it loaded, in form order (host: the package wrapper
    // takes them back with the layer).
    std::vector<ISndResource*> Contents() const;
    const std::uint8_t* Header() const { return m_header; }

    static void* operator new(std::size_t) noexcept { return _pool.Get(); }
    static void operator delete(void* p) { _pool.Release(p); }
    static CSndPool<CSndBankContainer, CSndResource> _pool;

private:
    void ReadHeader(ISndFile* file, unsigned int size);
    std::uint8_t m_header[kHeaderBytes] = {};
    _LIST_ENTRY m_dependencies;
};

} // namespace KAV
