// Writer of ".qib" packages: the codec's encoder, texture, palette and
// mip-map records with their image packets, catalogs, the special entries,
// and hooks that damage a package for tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/lib/DemoBuilder.h"
#include "tools/lib/MapLightWriter.h"

namespace tools {

// Bytes of a map record (the loader refuses a map whose record does not fit
// the data block); its portal count and flag address are at 264 and 260.
constexpr std::size_t kMapRecordBytes = 268;

// Encodes bytes with the package codec (literal runs, byte runs, back
// references of 2-2049 bytes, 2-17 long).
Bytes QibEncode(const std::uint8_t* data, std::size_t size);
inline Bytes QibEncode(const Bytes& b) { return QibEncode(b.data(), b.size()); }

// An image to store: texels as the GS transfers them, rows from the top.
struct QibImage {
    unsigned format = 0;      // 0 PSMCT32 (RGBA bytes), 2 PSMCT16 (16-bit), 19 PSMT8, 20 PSMT4 (refused with a palette)
    unsigned width = 0, height = 0;
    Bytes texels;
    // Palette (T8 only): 256 entries, RGBA; stored CT32 or CT16.
    std::vector<std::uint32_t> palette;
    unsigned paletteFormat = 0; // 0 CT32, 2 CT16
};

// The texels of mip level k (box filter of level k - 1); for T8 the
// top-left index of each 2 x 2.
QibImage QibHalve(const QibImage& image);

class QibWriter {
public:
    // Data block building: offsets from the block's start.
    std::uint32_t Alloc(std::size_t bytes, std::size_t align = 16);
    void Put8(std::uint32_t off, std::uint8_t v) { data_[off] = v; }
    void Put16(std::uint32_t off, std::uint16_t v);
    void Put32(std::uint32_t off, std::uint32_t v);
    void Put64(std::uint32_t off, std::uint64_t v);
    std::uint32_t AddBytes(const Bytes& bytes, std::size_t align = 16);
    std::uint32_t AddString(const std::string& s);
    // A pointer field: the slot gets target and a plain relocation entry.
    void Pointer(std::uint32_t slot, std::uint32_t target);
    // A class binding (kind 0-8) of the record at off.
    void Bind(unsigned kind, std::uint32_t off);
    // Any special word with its operand (kept in the order given).
    void Special(std::uint32_t word, std::uint32_t operand);
    // A raw relocation word at the end of the table (damage tests).
    void RawRelocation(std::uint32_t word) { raw_.push_back(word); }

    // An image transfer packet (VIF DIRECT quadword, IMAGE GIF tags).
    std::uint32_t AddImagePacket(const Bytes& texels, std::uint16_t* qwords);
    // A palette record for image's palette.
    std::uint32_t AddPalette(const QibImage& image);
    // A texture (mips = 1) or mip-mapped texture (2-7 levels) record; named
    // in the "textures" catalog. Returns the record offset, or a message
    // and ~0u when the image cannot be stored.
    std::uint32_t AddTexture(const std::string& name, const QibImage& image, unsigned mips = 1,
                             bool flipped = false);
    // An opaque model record in the "models" catalog.
    std::uint32_t AddModel(const std::string& name, const Bytes& record);
    // A real model record in the "models" catalog: the record, its mesh
    // records (immediate, deferred, shadow lists), the packets of meshes
    // deformed per instance (bone -1) inside the instance copy when
    // perInstance, then the materials and the shared packets.
    struct MeshContent {
        std::uint32_t colour = 0x80808080u;
        std::uint32_t materialFlags = 0;
        std::int16_t entry = 16;
        std::int16_t bone = -1;
        float lod = 3.40282347e38f;
        Bytes packet; // empty: no packet
        std::uint32_t texture = ~0u;  // record offset of the material's texture; ~0u: none
        std::int32_t blend = 0;       // material blend mode (deferred meshes)
        std::uint32_t lightIndex = 0; // light-colour index of a light-map mesh (entry 50)
        std::int32_t depthBias = 0;
    };
    struct ModelContent {
        float sphere[4] = {0, 0, 0, 1};
        float box[12] = {};
        std::vector<MeshContent> immediate, deferred, shadow;
        bool perInstance = false;
        std::int32_t matrixCount = 0;
    };
    std::uint32_t AddModelRecord(const std::string& name, const ModelContent& content);
    // Names a model record built by other writers in the "models" catalog.
    void NameModel(const std::string& name, std::uint32_t record) { models_.push_back({name, record}); }
    // The static map: a map record whose regions (four planes each, the
    // models placed in them and the regions seen from them) follow it.
    // Positions are world units (stored in 1/256); visible lists name
    // regions by index. Returns the map record's offset.
    struct MapPlaced {
        float x = 0, y = 0, z = 0; // the centre of the model's bounding sphere
        std::int16_t portal = -1;
        std::uint32_t model = 0; // record offset (AddModelRecord)
    };
    struct MapRegion {
        float planes[4][4] = {};
        std::vector<MapPlaced> placed;
        std::vector<int> visible;
    };
    struct MapContent {
        bool useRegions = true;
        float ambient[4] = {0.5f, 0.5f, 0.5f, 1.0f};
        std::vector<MapRegion> regions;
    };
    std::uint32_t AddMapRegions(const MapContent& map);
    // The light tables of a map record added before (its offset): the
    // directional, point and spot records and the light tree, after the
    // data so far, with the record's count and pointer fields filled.
    // Returns the tables' offset.
    std::uint32_t AddMapLights(std::uint32_t map, const std::vector<MapLightRecord>& lights);
    // A texture animation (its instance record, relocation kind 7, over a
    // frame list) and a composition (kind 8) of layers, named in the
    // "textures" catalog. Frames and layer textures are record offsets.
    std::uint32_t AddTextureAnimation(const std::string& name, const std::vector<std::uint32_t>& frames);
    struct CompositionLayer {
        std::uint32_t texture = 0;
        float scrollU = 0, scrollV = 0, spin = 0;
        std::uint32_t colour = 0x80808080u; // R, G, B, A bytes from the lowest
        std::int32_t blend = 2;
    };
    std::uint32_t AddComposition(const std::string& name, std::uint32_t width, std::uint32_t height,
                                 const std::vector<CompositionLayer>& layers);
    // A multi-model record (count, pointer to model pointers) in "multimodels".
    std::uint32_t AddMultiModel(const std::string& name, const std::vector<std::uint32_t>& models);
    // A sound from a WAV file: its form (its chunks but the samples, and a
    // "strm" chunk {offset, bytes} in place of "data") in the data block as
    // a 0x80000113 entry named in the "sounds" catalog; its samples go to the
    // sound block, or with stream to the streamed area (form type "WAVS").
    // A reverb form ("XSSR") goes in whole. A control table ("AMPC") or a
    // bank container ("agcl") keeps its chunks, and each wave it embeds
    // (also inside a container's tables) has its samples moved to the sound
    // block the same way. Returns the form's offset, or ~0u with the reason
    // in error.
    std::uint32_t AddSound(const std::string& name, const Bytes& wav, bool stream = false);
    // Package object (0x80000103), map (0x8000010C), background (0x8000010D),
    // heap record (0x8000010E, and the header's heap size).
    void SetPackageObject(std::uint32_t off) { Special(0x80000103u, off); }
    // The map record is zero-padded to a whole record (kMapRecordBytes).
    std::uint32_t AddMap(const Bytes& record);
    void SetBackground(std::uint32_t off) { Special(0x8000010Du, off); }
    std::uint32_t AddHeap(std::uint32_t size);

    // The file. Catalogs go after every other entry.
    Bytes Finish();
    // The unpacked data block and relocation table of the last Finish.
    const Bytes& Data() const { return data_; }
    const Bytes& Relocations() const { return relocBytes_; }

    // Damage hooks: run on the unpacked block and table before encoding, and
    // on the whole file after.
    std::function<void(Bytes& data, Bytes& relocations)> corruptStreams;
    std::function<void(Bytes& file)> corruptFile;
    std::uint32_t version = 100;
    // The sound block (read into sound memory) and the streamed area after
    // it, each on a sector of its own after the packed streams.
    Bytes soundBlock;
    Bytes streamedArea;
    std::string error; // why the last Add failed

private:
    Bytes data_;
    std::vector<std::uint32_t> plain_;
    std::vector<std::uint32_t> specials_; // pairs
    std::vector<std::uint32_t> raw_;
    Bytes relocBytes_;
    std::uint32_t heapSize_ = 0;
    struct Entry { std::string name; std::uint32_t object; };
    std::vector<Entry> textures_, models_, multimodels_, sounds_;
    std::uint32_t Catalog(const char* name, const std::vector<Entry>& entries);
    // The form a sound is stored as in the package (see AddSound).
    bool PackageForm(const std::uint8_t* wav, std::size_t size, bool stream, Bytes& form);
};

// A 16-bit PCM WAV file of the samples (interleaved channels).
Bytes WavPcm16(const std::vector<std::int16_t>& samples, unsigned rate, unsigned channels);

// The video-memory footprint in blocks (LoadTexture's rule).
unsigned QibFootprint(unsigned format, unsigned width, unsigned height);

// What a package holds, field by field (qibtool dump); false when the
// loader would refuse it, with the reason in why.
bool QibDump(const Bytes& file, std::string& out, std::string& why);

// The package file as the game reads it without the entry `name` (qibtool
// without): every catalog entry of that name leaves its catalog (the later
// entries move up one), and a sound's form is no longer registered (its
// 0x80000113 entry goes); the record's bytes stay where they were in the
// data block, the sound block and the streamed area. False with the reason
// in why when the streams do not decode or no catalog names the entry.
bool QibWithoutEntry(const Bytes& file, const std::string& name, Bytes& out, std::string& why);

} // namespace tools
