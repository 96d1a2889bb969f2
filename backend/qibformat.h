// The ".qib" package format: header, packed-stream codec, relocation with
// the pointer table, catalogs and the heap record. The stream manager calls
// these pieces as its reads arrive; QibLoadPackage runs them on a whole file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

class CMemoryManager;
class TDynamicMemoryManager;

constexpr std::uint32_t kQibId = 0x42474942u; // "BIGB"
constexpr std::uint32_t kQibVersion = 100;
constexpr std::size_t kQibHeaderBytes = 400;

struct QibHeader {
    std::uint32_t mSoundBlockSize = 0;
    std::uint32_t mStreamedSound = 0;
    std::uint32_t mDataSize = 0;   // unpacked data block
    std::uint32_t mRelocSize = 0;  // unpacked relocation table
    std::int32_t mDataPacked = 0;
    std::int32_t mRelocPacked = 0;
    std::uint32_t mHeapSize = 0;   // word 12: the layer heap's size, 0 = 65,536
};

// Reads and checks the first 400 bytes: identifier, version, sizes (the
// unpacked sizes may be at most 32.5 times the packed ones). Prints the
// package error and returns false on a bad header.
bool QibReadHeader(const std::uint8_t* bytes, std::size_t size, QibHeader& header);
// The heap size a header asks for.
std::uint32_t QibHeapSize(const QibHeader& header);

// Decodes a packed stream; slices may split tokens anywhere.
class QibDecoder {
public:
    void Begin(std::uint8_t* out, std::size_t outSize);
    // False (and the decoder stays failed) on a damaged stream: output past
    // the unpacked size or a reference before the block.
    bool Feed(const std::uint8_t* in, std::size_t size);
    // True when every token was whole and the output is exactly full.
    bool End();
    std::size_t Written() const { return static_cast<std::size_t>(mOut - mBegin); }

private:
    std::uint8_t* mBegin = nullptr;
    std::uint8_t* mOut = nullptr;
    std::uint8_t* mEnd = nullptr;
    std::uint8_t mCarry[72];
    std::size_t mCarryLen = 0;
    bool mFailed = false;
    // Decodes whole tokens of [in, end); returns bytes consumed or -1.
    long Run(const std::uint8_t* in, const std::uint8_t* end);
};

// A whole stream in one call.
bool QibDecode(const std::uint8_t* in, std::size_t inSize, std::uint8_t* out, std::size_t outSize);

// What a package contributes to its layer.
struct QibLayerRecords {
    int mLayer = 0;
    std::vector<std::uint32_t> mModels;      // catalog header addresses
    std::vector<std::uint32_t> mTextures;
    std::vector<std::uint32_t> mMultiModels;
    std::vector<std::uint32_t> mSounds;      // "sounds" catalogs
    std::vector<std::uint32_t> mSoundResources;
    // Both of the above in table order (catalog: true), as a catalog names
    // only the sounds loaded before it.
    std::vector<std::pair<std::uint32_t, bool>> mSoundOrder;
    std::uint32_t mMap = 0;                  // TMap record
    std::uint32_t mHeapRecord = 0;
    TDynamicMemoryManager* mHeap = nullptr;
    std::uint32_t mPackageObject = 0;        // record of the last 0x80000103 (0: none)
    std::uint32_t mBackground = 0;           // last 0x8000010D (0: none)
    std::vector<std::uint32_t> mHandles;     // objects bound by this package
};

// A class entry of the pointer table binds a record: it makes the layer's
// object over it and returns its handle (0 when the record is refused).
using QibBinder = std::uint32_t (*)(std::uint32_t record, int layer);
struct QibPointerEntry {
    QibBinder mBinder = nullptr;   // class entries
    std::uint32_t mAddress = 0;    // entries 3 and 6: an address
};
extern QibPointerEntry gPointerTable[9];

// Applies a relocation table to the data block at bus address D (size
// bytes). On a bad table prints the error, deletes the objects it bound and
// returns false.
bool QibRelocate(std::uint32_t D, std::uint32_t size, const std::uint8_t* table, std::size_t tableBytes,
                 QibLayerRecords& layer);

// A relocation table applied a slice at a time (the stream manager paces
// it over frames).
class QibRelocation {
public:
    QibRelocation(std::uint32_t D, std::uint32_t size, QibLayerRecords& layer);
    ~QibRelocation();
    QibRelocation(const QibRelocation&) = delete;
    QibRelocation& operator=(const QibRelocation&) = delete;
    // Processes the table's words from cursor while it is below limit (word
    // indices); an entry whose operand lies past limit is still completed.
    // On a bad table prints the error, deletes every object this relocation
    // bound and returns false.
    bool Step(const std::uint8_t* table, std::size_t words, std::size_t& cursor, std::size_t limit);

private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
};

// Loads a whole package file into the arena (its default direction): on
// success the layer records are filled, the heap made, the game-data fields
// set. On a bad package prints the error and "Package %s not loaded\n",
// restores the arena and leaves nothing behind.
bool QibLoadPackage(const char* name, const std::uint8_t* file, std::size_t size, CMemoryManager& arena,
                    QibLayerRecords& layer);
// Finds a catalog entry by name among a layer's catalogs: the object's bus
// address, or 0.
std::uint32_t QibFindInCatalogs(const std::vector<std::uint32_t>& catalogs, const char* name,
                                int (*compare)(const char*, const char*) = std::strcmp);
