// The package stream manager: loads packages into numbered layers one step
// per frame (reads of 32 KB, decoding as they arrive, relocation paced over
// frames), removes layers in stack order and keeps each layer's catalogs.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "audio/Common/SndPool.h"
#include "audio/KAV.h"
#include "backend/memorymanager.h"
#include "backend/qibformat.h"
#include "core/CDArbiter.h"

class TMap;

// The catalog lists of one layer: models, multi-models, textures (bus
// addresses of catalog headers, in the order they were filed).
struct TWadCatalogRoot {
    std::vector<std::uint32_t> mModels;
    std::vector<std::uint32_t> mMultiModels;
    std::vector<std::uint32_t> mTextures;
};

// The package file kept open for streamed sounds. The library reads it
// through the CD arbiter by its handle, not through the stream operations.
class AsyncFileWrapper : public KAV::ISndFile {
public:
    explicit AsyncFileWrapper(std::int32_t handle) : mHandle(handle) {}
    ~AsyncFileWrapper() override;
    void* GetInterface(const KAV::IInterface&, void*) override { return nullptr; }
    unsigned int AddRef() override { return static_cast<unsigned>(++mRefCount); }
    unsigned int Release() override;
    // The other file operations are the interface's defaults.
    int GetMethod() const override { return 1; }
    unsigned int GetHandle() const override { return static_cast<unsigned int>(mHandle); }

    std::int32_t mHandle = -1;
    std::int32_t mRefCount = 1;
};

struct CStreamedSection {
    enum : std::uint32_t { SECTION_IN_USE = 1, SECTION_HAS_MEMORY = 4, SECTION_STARTED = 8 };
    char mName[64] = {};
    std::uint32_t mFlags = 0;
    std::uint32_t mMap = 0;        // bus address of the map record
    std::uint32_t mHeapRecord = 0; // bus address of the heap record
    CMemoryState mSavedState;
    TWadCatalogRoot* mCatalogs = nullptr;
    AsyncFileWrapper* mStreamFile = nullptr;
    // Host bookkeeping for a clean removal: the layer heap, the package
    // object's handle, and the data block's range.
    TDynamicMemoryManager* mHeap = nullptr;
    std::uint32_t mPackageObject = 0;
    std::uint32_t mDataStart = 0, mDataEnd = 0;

    void Stop();
    void Remove();
    void Finalise();
};

class CStreamManager {
public:
    enum { REQUEST_LOAD = 0, REQUEST_REMOVE = 1, REQUEST_START = 2 };
    enum {
        Idle = 0, RemoveWait1, RemoveWait2, RemoveFree, Open, Header, DataStream, RelocStream, SoundRead, Relocate,
        Complete
    };
    static constexpr int kLayers = 33;
    static constexpr int kRequests = 5;
    static constexpr std::uint32_t kBufferBytes = 32768;
    static constexpr std::uint32_t kHeadroom = 128;
    static constexpr std::uint32_t kRelocBytesPerUpdate = 40960;
    static constexpr int kReadTimeout = 600;

    struct Request {
        Request* mNext = nullptr;
        std::int32_t mKind = 0;
        std::int32_t mLayer = 0;
        char mName[64] = {};
    };

    CStreamManager();
    ~CStreamManager();
    CStreamManager(const CStreamManager&) = delete;
    CStreamManager& operator=(const CStreamManager&) = delete;

    // Queue operations; false (with a message) when refused.
    bool StreamWad(int layer, const char* name);
    bool LoadWad(int layer, const char* name);
    bool RemoveWad(int layer);
    bool StartWad(int layer);
    bool IsStreamManagerIdle() const { return mState == Idle && !mQueueHead; }
    void Update();
    bool Stream();
    void Decompress();
    void Finish();
    void DebugPrintLoadedLayers();
    static void FileCallback(unsigned int bytes, void* request);
    // Runs Update until idle, waiting a vertical blank after each step that
    // found a read in flight (the synchronous loads and resets).
    void RunUntilIdle();

    CStreamedSection& Section(int layer) { return mSections[layer + 16]; }
    int FreeRequestCount() const;

    std::int32_t mState = Idle;
    std::uint8_t* mBuffer = nullptr;
    bool mBusy = false;
    std::int32_t mHandle = -1;
    _OverlappedData mRead;
    std::uint32_t mStreamSector = 0;
    std::uint32_t mSoundBytes = 0;
    std::uint32_t mFileSector = 0;
    // The sector the package file starts at, the one its stream sectors
    // count from: its disc sector on a disc boot, 0 for a host file.
    std::uint32_t mFileStartSector = 0;
    // The package file's size in bytes as its load began (0: unknown).
    std::uint32_t mFileBytes = 0;
    std::int32_t mPackedLeft = 0;
    std::uint8_t* mOut = nullptr;
    std::uint8_t* mIn = nullptr;
    std::int32_t mRelocPackedSize = 0;
    std::uint8_t* mRelocCursor = nullptr;
    std::uint8_t* mRelocEnd = nullptr;
    std::uint8_t* mData = nullptr;
    std::uint32_t mSoundMemory = 0;
    Request* mQueueHead = nullptr;
    Request* mQueueTail = nullptr;
    Request* mFreeRequests = nullptr;
    Request* mCurrent = nullptr;
    CMemoryState mAfterData;
    CStreamedSection* mSection = nullptr;
    std::uint32_t mHeapSize = 0;
    CStreamedSection mSections[kLayers];
    alignas(64) std::uint8_t mBufferArea[kHeadroom + kBufferBytes];
    Request mRequests[kRequests];

    static std::int32_t mPendingReads;

private:
    bool Queue(int kind, int layer, const char* name);
    void StartLayer(int layer);
    void RemoveStep0();
    void RemoveStep3();
    void LoadOpen();
    void LoadHeader();
    void LoadData();
    void LoadReloc();
    void LoadSound();
    void LoadRelocate();
    void LoadComplete();
    bool IssueRead(std::uint32_t sectors, void* destination, std::uint32_t kind);
    // Undoes a load that failed, as a removal of its layer would.
    void Abandon(const char* why);
    // True once the stream being read has all arrived and decoded whole. A
    // failed read abandons the load with readFailed, a damaged end with damaged.
    bool StreamEnded(const char* readFailed, const char* damaged);
    void Done();
    int Layer() const { return static_cast<int>(mSection - mSections) - 16; }
    bool ReadInFlight() const { return mRead.pending != 0 || mPendingReads != 0; }

    // Host: the decoder of the current stream, the layer's records while it
    // is relocated, and how long the current read has been waited for.
    QibDecoder mDecoder;
    QibHeader mHeader;
    std::unique_ptr<QibLayerRecords> mRecords;
    std::unique_ptr<QibRelocation> mRelocation;
    std::uint8_t* mRelocBlock = nullptr;
    std::uint8_t* mOutBase = nullptr;
    std::uint32_t mReadSince = 0;
    bool mFailed = false;
    bool mClientReady = false;
};

// Line of the qib trace channel (BRONDELS_TRACE=qib), with the vertical blank.
void QibTrace(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
