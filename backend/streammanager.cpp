// The package stream manager.
#include "backend/streammanager.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "backend/audiowrapper.h"
#include "backend/gamedata.h"
#include "backend/map.h"
#include "backend/qibobjects.h"
#include "backend/renderer.h"
#include "core/DebugOutput.h"
#include "core/FileSystem.h"
#include "platform/ee/fileio.h"
#include "platform/ee/kernel.h"
#include "platform/ee/sif.h"
#include "platform/host/Folders.h"
#include "platform/host/Frame.h"
#include "platform/host/Settings.h"
#include "platform/hw/Bus.h"
#include "platform/host/Console.h"

// Loads, starts and removes packages as a state machine that Update advances one step per call.
// Requests come from a small fixed pool and wait in a first-in, first-out queue; one at a time
// becomes mCurrent. A load runs Open, Header, DataStream, RelocStream, an optional SoundRead,
// Relocate and Complete. The reading states poll until FileCallback clears the read marks, then
// decode from mBuffer into arena memory. A step that fails goes through Abandon, which gives back
// what the load took and returns to Idle. A removal stops its layers first and frees them some
// Updates later.
std::int32_t CStreamManager::mPendingReads = 0;

// Does no formatting while the channel is off. The formatted text is cut at 511 characters to fit
// the buffer.
void QibTrace(const char* fmt, ...) {
    if (!platform::TraceOn("qib")) return;
    char line[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    platform::ConsolePrintf(0, "qib %llu: %s\n", static_cast<unsigned long long>(platform::VBlankCount()), line);
}

namespace {

// Created on first use, so constructing a stream manager doesn't need the arbiter to exist yet.
CFileCDA& Arbiter() {
    if (!CFileCDA::_instance) CFileCDA::_instance = new CFileCDA;
    return *CFileCDA::_instance;
}

// Tests the pointers itself, so it can be called before the game data or its arena exists.
void TraceArena(const char* what) {
    if (!platform::TraceOn("qib") || !GameData || !GameData->mArena) return;
    CMemoryManager& a = *GameData->mArena;
    QibTrace("%s: arena bottom %X top %X free %u", what, a.mBottom, a.mTop, a.FreeBytes());
}

const char* KindName(int kind) {
    return kind == CStreamManager::REQUEST_LOAD ? "load" : kind == CStreamManager::REQUEST_REMOVE ? "remove" : "start";
}

} // namespace

// ---------------------------------------------------------------------------
// Files and sections

AsyncFileWrapper::~AsyncFileWrapper() {
    // The wrapper owns the handle it was given: the file stays open until the last reference goes,
    // and -1 means there is nothing to close.
    if (mHandle != -1) Arbiter().CloseFile(CDArbiter::HandleOf(mHandle));
}

// Returns the references left. The count is copied to a local because the object is gone after the
// delete and mRefCount can't be read any more.
unsigned AsyncFileWrapper::Release() {
    if (mRefCount <= 0) return 0;
    int n = --mRefCount;
    if (n == 0) delete this;
    return static_cast<unsigned>(n);
}

// Undoes StartLayer: each map slot holding this section's map is emptied and the map is forgotten.
// The section's memory and SECTION_IN_USE stay as they are, so a removal can still find the layer
// later.
void CStreamedSection::Stop() {
    if (!(mFlags & SECTION_STARTED)) return;
    if (mMap && GameData)
        for (std::uint32_t& slot : GameData->mMaps)
            if (slot == mMap) {
                slot = 0;
                TMap::Forget(mMap);
            }
    mFlags &= ~std::uint32_t(SECTION_STARTED);
}

// Only announces the removal; the resources are released in RemoveStep3.
void CStreamedSection::Remove() { StreamPrint("Removing %s\n", mName); }

void CStreamedSection::Finalise() {
    // The assignment below overwrites every pointer in the section, so the catalogs must be
    // deleted before it. For the same reason callers destroy mHeap and release mStreamFile before
    // calling Finalise.
    delete mCatalogs;
    *this = CStreamedSection();
    // An empty section keeps a catalog root too, since LoadRelocate appends to mCatalogs without
    // testing it.
    mCatalogs = new TWadCatalogRoot;
}

// ---------------------------------------------------------------------------
// The manager

CStreamManager::CStreamManager() {
    // The headroom of 128 bytes is a multiple of the area's 64-byte alignment, so mBuffer is
    // 64-byte aligned as well.
    mBuffer = mBufferArea + kHeadroom;
    for (CStreamedSection& s : mSections) s.mCatalogs = new TWadCatalogRoot;
    // Pushing from the last request to the first leaves mRequests[0] at the head of the free list.
    for (int i = kRequests - 1; i >= 0; --i) {
        mRequests[i].mNext = mFreeRequests;
        mFreeRequests = &mRequests[i];
    }
    // The arbiter client is initialised at the first open: the back end may
    // start (tests) before the I/O processor's modules run.
    mHandle = -1;
}

CStreamManager::~CStreamManager() {
    for (CStreamedSection& s : mSections) {
        // Drops only the section's own reference; the file closes here if no other holder has one.
        if (s.mStreamFile) s.mStreamFile->Release();
        delete s.mCatalogs;
    }
    if (mHandle > 0) Arbiter().CloseFile(CDArbiter::HandleOf(mHandle));
}

// The request being carried out isn't counted: it is off the list until Done puts it back.
int CStreamManager::FreeRequestCount() const {
    int n = 0;
    for (Request* r = mFreeRequests; r; r = r->mNext) ++n;
    return n;
}

// Checks the arguments, takes a request from the pool and appends it to the queue. Nothing is
// changed when it refuses. Layers -16 to 16 map to the 33 entries of mSections, index 0 being
// layer -16.
bool CStreamManager::Queue(int kind, int layer, const char* name) {
    if (layer < -16 || layer > 16) {
        platform::ConsoleError("Stream request: layer %d is outside -16...16; refused\n", layer);
        return false;
    }
    // 63 characters and the terminator fill mName exactly, which is what lets the strcpy below go
    // without a length.
    if (name && std::strlen(name) > 63) {
        platform::ConsoleError("Stream request: name \"%s\" is longer than 63 characters; refused\n", name);
        return false;
    }
    // The pool of five includes the request in progress, so four more can wait behind a running
    // load.
    Request* r = mFreeRequests;
    if (!r) {
        platform::ConsoleError("Stream request pool empty\n");
        return false;
    }
    mFreeRequests = r->mNext;
    // The same link serves the free list and the queue. Left uncleared, it would join the queue's
    // tail to the free requests.
    r->mNext = nullptr;
    r->mKind = kind;
    r->mLayer = layer;
    // Removals and starts carry no name; without the clearing they would keep the one of the
    // request that used this entry before.
    std::memset(r->mName, 0, sizeof r->mName);
    if (name) std::strcpy(r->mName, name);
    if (mQueueTail) mQueueTail->mNext = r;
    else mQueueHead = r;
    mQueueTail = r;
    QibTrace("request %s layer %d%s%s", KindName(kind), layer, name ? " " : "", name ? name : "");
    return true;
}

// Queues a removal of the layer and then the load, so the layer is empty when the load begins. The
// removal also takes the layers stacked beyond it: streaming into layer 3 while 3, 4 and 5 are in
// use frees all three.
bool CStreamManager::StreamWad(int layer, const char* name) {
    if (!name) name = "";
    // Bad arguments go straight to Queue, which prints the reason and refuses, before a removal
    // has been queued.
    if (layer < -16 || layer > 16 || std::strlen(name) > 63) return Queue(REQUEST_LOAD, layer, name);
    // Both requests must fit. With a single free entry the removal would be accepted and the load
    // refused, leaving the layer emptied.
    if (FreeRequestCount() < 2) {
        platform::ConsoleError("Stream request pool empty\n");
        return false;
    }
    Queue(REQUEST_REMOVE, layer, nullptr);
    return Queue(REQUEST_LOAD, layer, name);
}

bool CStreamManager::LoadWad(int layer, const char* name) {
    // This runs the whole queue, so requests that were already waiting are finished as well.
    if (StreamWad(layer, name)) RunUntilIdle();
    return false;
}

bool CStreamManager::RemoveWad(int layer) { return Queue(REQUEST_REMOVE, layer, nullptr); }
bool CStreamManager::StartWad(int layer) { return Queue(REQUEST_START, layer, nullptr); }

void CStreamManager::RunUntilIdle() {
    int waited = 0;
    while (!IsStreamManagerIdle()) {
        Update();
        if (IsStreamManagerIdle()) break;
        // Steps that wait for no read follow each other at once, so the relocation that is spread
        // over frames in a streamed load takes no frames here.
        if (!ReadInFlight()) {
            waited = 0;
            continue;
        }
        if (++waited > kReadTimeout) {
            // The read never completed: forget it and give the load up.
            mRead.pending = 0;
            // ReadInFlight tests this count as well as the pending mark, and LoadOpen won't start
            // while it is above zero. Both have to be cleared before the next request can run.
            mPendingReads = 0;
            Abandon("read timed out");
            waited = 0;
            continue;
        }
        platform::WaitPoint();
    }
}

// Completes the read that IssueRead began. The position moves on by whole sectors, so 32768 bytes
// advance it by 16. A read that brought less than one sector leaves it unchanged, and the waiting
// state takes that as failure.
void CStreamManager::FileCallback(unsigned int bytes, void* request) {
    auto* r = static_cast<_OverlappedData*>(request);
    if (r) {
        r->pending = 0;
        r->position += bytes / 2048;
    }
    // The count may already be zero if RunUntilIdle gave up on this read, so it is kept from going
    // negative.
    if (mPendingReads > 0) --mPendingReads;
    QibTrace("read complete: %u bytes", bytes);
}

// Starts an asynchronous read at mRead.position. The callback advances that position, so
// consecutive reads follow each other without a seek. mReadSince keeps the starting sector for the
// later test of whether anything arrived.
bool CStreamManager::IssueRead(std::uint32_t sectors, void* destination, std::uint32_t kind) {
    mRead.count = sectors;
    mRead.buffer = destination;
    mRead.kind = kind;
    mReadSince = mRead.position;
    ++mPendingReads;
    // A refused read has both its marks taken back, or the states would wait for a callback that
    // isn't coming.
    if (!Arbiter().ReadFile(CDArbiter::HandleOf(mHandle), &mRead, &FileCallback)) {
        --mPendingReads;
        mRead.pending = 0;
        return false;
    }
    mRead.pending = 1;
    QibTrace("read %u sectors from %u (kind %u)", sectors, mRead.position, kind);
    return true;
}

// Feeds the decoder with what the buffer holds of the current stream. With 50000 packed bytes left
// and a full buffer, it takes 32768, leaves 17232 and rewinds mIn for the next read; the next call
// takes the 17232 and stops there.
void CStreamManager::Decompress() {
    std::int32_t avail = static_cast<std::int32_t>(mBuffer + kBufferBytes - mIn);
    std::int32_t n = mPackedLeft <= avail ? mPackedLeft : avail;
    // The decoder keeps a token split by the buffer's end and finishes it
    // with the next read's bytes, so every read is used whole.
    if (n > 0 && !mDecoder.Feed(mIn, static_cast<std::size_t>(n))) mFailed = true;
    mIn += n;
    mPackedLeft -= n;
    mOut = mOutBase + mDecoder.Written();
    // Rewound only if the stream goes on. When it has ended, mIn stays just past its last byte,
    // where the relocation stream begins, and LoadData decodes on from there.
    if (mPackedLeft > 0) mIn = mBuffer;
}

// Advances the stream by at most one read. It returns true only on a call that finds no read in
// flight and nothing left, so the call that decodes the last bytes still returns false. False can
// also mean failure, which callers tell apart by mFailed.
bool CStreamManager::Stream() {
    if (ReadInFlight()) return false;
    if (mPackedLeft == 0) return true;
    if (mRead.position == mReadSince) {
        mFailed = true; // the read moved nothing
        return false;
    }
    Decompress();
    // Sixteen sectors of 2048 bytes fill the 32768-byte buffer. Overwriting it is possible because
    // Decompress has just used up its contents.
    if (mPackedLeft > 0 && !mFailed && !IssueRead(16, mBuffer, 0)) mFailed = true;
    return false;
}

// Lets go of the package file after a load. If a wrapper was made for streamed sounds, it owns the
// handle, so only the load's reference is dropped and the handle isn't closed a second time here.
void CStreamManager::Finish() {
    if (mSection && mSection->mStreamFile) {
        mSection->mStreamFile->Release();
        mSection->mStreamFile = nullptr;
        mHandle = -1;
        return;
    }
    if (mHandle != -1) Arbiter().CloseFile(CDArbiter::HandleOf(mHandle));
    mHandle = -1;
}

void CStreamManager::DebugPrintLoadedLayers() {
    DebugStreamPrint("Loaded layers:\n");
    for (int i = 0; i < kLayers; ++i)
        if (mSections[i].mName[0]) DebugStreamPrint("layer %d = %s\n", i - 16, mSections[i].mName);
    DebugStreamPrint("\n");
}

// Returns the request to the pool and frees the machine for the next one. Clearing mSection also
// tells Abandon that no load is under way.
void CStreamManager::Done() {
    if (mCurrent) {
        mCurrent->mNext = mFreeRequests;
        mFreeRequests = mCurrent;
        mCurrent = nullptr;
    }
    mSection = nullptr;
    mState = Idle;
}

void CStreamManager::Update() {
    const std::int32_t before = mState;
    switch (mState) {
    case Idle: {
        // Start requests at the head of the queue are all carried out in this one call. One queued
        // behind a load isn't reached until that load has ended, so a load and its start can be
        // queued together.
        while (mQueueHead && mQueueHead->mKind == REQUEST_START) {
            Request* r = mQueueHead;
            mQueueHead = r->mNext;
            if (!mQueueHead) mQueueTail = nullptr;
            StartLayer(r->mLayer);
            r->mNext = mFreeRequests;
            mFreeRequests = r;
        }
        if (!mQueueHead) break;
        mCurrent = mQueueHead;
        mQueueHead = mCurrent->mNext;
        if (!mQueueHead) mQueueTail = nullptr;
        mCurrent->mNext = nullptr;
        // A removal spans four Updates: this one takes the layers' maps out of the slots, the next
        // two only count, and the fourth frees the memory. The data therefore stays intact for a
        // while after the maps are withdrawn.
        if (mCurrent->mKind == REQUEST_REMOVE) {
            QibTrace("remove layer %d: step 0", mCurrent->mLayer);
            RemoveStep0();
            mState = RemoveWait1;
        } else if (mCurrent->mKind == REQUEST_LOAD) {
            // Has to be set before the load states run, because Layer() works out the layer number
            // from this pointer.
            mSection = &Section(mCurrent->mLayer);
            QibTrace("load %s into layer %d", mCurrent->mName, mCurrent->mLayer);
            mState = Open;
        } else {
            Done();
        }
        break;
    }
    case RemoveWait1: mState = RemoveWait2; break;
    case RemoveWait2: mState = RemoveFree; break;
    case RemoveFree: RemoveStep3(); break;
    case Open: LoadOpen(); break;
    case Header: LoadHeader(); break;
    case DataStream: LoadData(); break;
    case RelocStream: LoadReloc(); break;
    case SoundRead: LoadSound(); break;
    case Relocate: LoadRelocate(); break;
    case Complete: LoadComplete(); break;
    default: mState = Idle; break;
    }
    if (mState != before) QibTrace("state %d -> %d", before, mState);
    // Layer heaps are updated in every state. LoadRelocate sets the record one Update before
    // LoadComplete makes the heap, so the record alone doesn't mean that a heap exists.
    for (CStreamedSection& s : mSections)
        if (s.mHeapRecord && s.mHeap) s.mHeap->Update();
}

// Puts a loaded layer's map in the first empty map slot. A layer that isn't in use is passed over,
// so a start queued after a failed load does nothing, and so is one already started, so its map
// can't take two slots.
void CStreamManager::StartLayer(int layer) {
    CStreamedSection& s = Section(layer);
    if (!(s.mFlags & CStreamedSection::SECTION_IN_USE) || (s.mFlags & CStreamedSection::SECTION_STARTED)) return;
    const char* why = nullptr;
    if (s.mMap && GameData && !TMap(s.mMap, s.mDataEnd > s.mMap ? std::min(s.mDataEnd - s.mMap, TMap::kRecordBytes) : 0)
                                   .Validate(s.mDataStart, s.mDataEnd, &why)) {
        // The map's arrays are drawn from every frame: one that reaches
        // past its block, or names regions or models that are not there,
        // leaves the slot empty.
        platform::ConsoleError("Map of layer %d refused: %s\n", layer, why);
    } else if (s.mMap && GameData) {
        for (std::uint32_t& slot : GameData->mMaps)
            if (!slot) {
                // The map takes the renderer's current portal settings (the
                // loader refused any map record that does not fit the data).
                slot = s.mMap;
                std::uint32_t bytes = s.mDataEnd > s.mMap ? s.mDataEnd - s.mMap : 0;
                TMap::Remember(s.mMap, bytes);
                TMap(s.mMap).SetPortalInfo(GameData->mPortalCount, GameData->mPortalFlags);
                break;
            }
    }
    // Set even for a layer without a map or with a refused one. Stop copes with that, as it clears
    // only slots that match mMap.
    s.mFlags |= CStreamedSection::SECTION_STARTED;
    QibTrace("start layer %d", layer);
}

// ---------------------------------------------------------------------------
// Removal

namespace {
// The run of layers a removal of L frees: L and those further from 0, while
// in use. Returns the layer past the end (the step's sign gives direction).
int RunEnd(CStreamManager& m, int L) {
    // Layer 0 and the positive layers run upward, the negative ones downward. With 3, 4 and 5 in
    // use, a removal of 3 gives 6; with -2 and -3 in use, a removal of -2 gives -4. If L itself
    // isn't in use the result is L and the callers' loops do nothing.
    int step = L >= 0 ? 1 : -1;
    int l = L;
    while (l >= -16 && l <= 16 && (m.Section(l).mFlags & CStreamedSection::SECTION_IN_USE)) l += step;
    return l;
}
} // namespace

// Withdraws the run of layers from use but frees none of their memory; RemoveStep3 does that
// later.
void CStreamManager::RemoveStep0() {
    int L = mCurrent->mLayer;
    if (GameData && GameData->mRenderer) {
        GameData->mRenderer->mTextureManager.DynamicReset();
        GameData->mRenderer->mPaletteManager.DynamicReset();
    }
    if (GameData && GameData->mBackgroundLayer == L) GameData->mBackgroundLayer = 0;
    int step = L >= 0 ? 1 : -1;
    // Stop and Remove leave SECTION_IN_USE set, so RunEnd gives the same end on each turn here and
    // again in RemoveStep3.
    for (int l = L; l != RunEnd(*this, L); l += step) {
        Section(l).Stop();
        Section(l).Remove();
    }
}

void CStreamManager::RemoveStep3() {
    int L = mCurrent->mLayer;
    int step = L >= 0 ? 1 : -1;
    // Worked out before the loop, since Finalise clears the in-use flags that RunEnd follows. The
    // saved state and the memory flag below are copied early for the same reason.
    int end = RunEnd(*this, L);
    CMemoryState saved = Section(L).mSavedState;
    bool hadMemory = (Section(L).mFlags & CStreamedSection::SECTION_HAS_MEMORY) != 0;
    TRenderer* renderer = GameData ? GameData->mRenderer : nullptr;
    for (int l = L; l != end; l += step) {
        CStreamedSection& s = Section(l);
        AudioWrapper::GetInstance().MemFree(l);
        if (GameData) {
            if (s.mPackageObject && GameData->mPackageObject == s.mPackageObject) GameData->mPackageObject = 0;
            // The range is half open. A section that never received data has both bounds 0, so no
            // background matches it.
            if (GameData->mBackground >= s.mDataStart && GameData->mBackground < s.mDataEnd) GameData->mBackground = 0;
        }
        // Textures leave both caches before their objects go.
        QibReleaseLayer(l, renderer);
        // The heap and the stream file go before Finalise, which would overwrite the only pointers
        // the section has to them.
        if (s.mHeap) s.mHeap->Destroy();
        if (s.mStreamFile) s.mStreamFile->Release();
        s.mStreamFile = nullptr;
        s.Finalise();
        QibTrace("removed layer %d", l);
    }
    // One restore covers the whole run: the state saved for L dates from before its own blocks, so
    // layers stacked on it later are given back with it. A layer that took no memory has no saved
    // state to restore.
    if (hadMemory && GameData && GameData->mArena)
        GameData->mArena->RestoreState(saved, L > 0 ? CMemoryManager::eBottomUp
                                              : L == 0 ? CMemoryManager::eBoth : CMemoryManager::eTopDown);
    TraceArena("removal done");
    Done();
}

// ---------------------------------------------------------------------------
// Loading

void CStreamManager::Abandon(const char* why) {
    if (!mSection) {
        // Nothing of ours was being loaded (a stale read count): forget it.
        mPendingReads = 0;
        return;
    }
    const char* name = mCurrent ? mCurrent->mName : "";
    // A package that is not on the disc is a normal miss (the game tries the
    // ".qib" before the ".wad"): only the console hears of it. Anything else
    // is an error the user sees.
    if (std::strcmp(why, "file not found") == 0 || std::strcmp(why, "file not opened") == 0)
        platform::ConsolePrintf(0, "Package %s: %s; not loaded\n", name, why);
    else platform::ConsoleError("Package %s: %s; not loaded\n", name, why);
    QibTrace("load %s abandoned: %s", name, why);
    int L = Layer();
    CStreamedSection& s = *mSection;
    // The relocation was built over *mRecords, so it is destroyed before the records.
    if (mRelocation) mRelocation.reset();
    mRecords.reset();
    AudioWrapper::GetInstance().MemFree(L);
    if (GameData) {
        if (s.mPackageObject && GameData->mPackageObject == s.mPackageObject) GameData->mPackageObject = 0;
        if (GameData->mBackground >= s.mDataStart && GameData->mBackground < s.mDataEnd) GameData->mBackground = 0;
    }
    QibReleaseLayer(L, GameData ? GameData->mRenderer : nullptr);
    if (s.mHeap) s.mHeap->Destroy();
    // Exactly one of these closes the load's hold on the file: the wrapper if LoadHeader made one,
    // otherwise the bare handle.
    if (s.mStreamFile) {
        s.mStreamFile->Release();
        s.mStreamFile = nullptr;
    } else if (mHandle > 0) {
        Arbiter().CloseFile(CDArbiter::HandleOf(mHandle));
    }
    mHandle = -1;
    // The flag is set when LoadHeader saves the arena state. A load that failed earlier has taken
    // nothing from the arena.
    if ((s.mFlags & CStreamedSection::SECTION_HAS_MEMORY) && GameData && GameData->mArena)
        GameData->mArena->RestoreState(s.mSavedState, L > 0 ? CMemoryManager::eBottomUp
                                                          : L == 0 ? CMemoryManager::eBoth
                                                                   : CMemoryManager::eTopDown);
    s.Finalise();
    mBusy = false;
    mFailed = false;
    mSoundMemory = 0;
    Done();
}

// The size of a package file on the development host (0 when it cannot be
// opened there).
static std::uint32_t HostFileBytes(const char* name) {
    // The arbiter's path: the file prefix's device, or the host folder.
    std::string path = std::string(gFilePrefix ? gFilePrefix : "") + name;
    // A path that names no device gets the host's: with no prefix, "a.qib" becomes "host0:a.qib".
    if (platform::DeviceOf(path) == platform::Device::None) path = "host0:" + path;
    int fd = sceOpen(path.c_str(), SCE_RDONLY);
    if (fd < 0) return 0;
    // Seeking to the end returns the offset there, which is the size. An error and an empty file
    // both give 0, and LoadHeader then skips its size checks.
    int size = sceLseek(fd, 0, SCE_SEEK_END);
    sceClose(fd);
    return size > 0 ? static_cast<std::uint32_t>(size) : 0;
}

// Waits until no read is outstanding, then finds the file and issues the first read, which brings
// the header and the start of the data stream together.
void CStreamManager::LoadOpen() {
    if (mPendingReads) return;
    const char* name = mCurrent->mName;
    // Set before the first step that can fail; Abandon clears it again through Finalise.
    mSection->mFlags |= CStreamedSection::SECTION_IN_USE;
    mFailed = false;
    if (!mClientReady) {
        if (!platform::IopModuleLoaded("CDARB.IRX")) return Abandon("the CD arbiter is not running");
        // The argument is 0 for host files, 1 for a CD and 2 for a DVD.
        Arbiter().Init(!use_cd ? 0 : use_dvd ? 2 : 1);
        mClientReady = true;
    }
    // From a disc the file is addressed by its absolute sector and the handle is just 0. From the
    // host the file is opened and its sectors count from 0. The remaining states work with either,
    // as they only add to mFileSector.
    if (use_cd) {
        mHandle = 0;
        mFileSector = FileGetLSN(name);
        if (!mFileSector) return Abandon("file not found");
    } else {
        char path[600];
        std::snprintf(path, sizeof path, "%s%s", gFilePrefix ? gFilePrefix : "", name);
        mHandle = CDArbiter::ValueOf(Arbiter().OpenFile(path));
        if (mHandle == -1) return Abandon("file not opened");
        mFileSector = 0;
    }
    // Kept apart because LoadHeader moves mFileSector on to the sound block.
    mFileStartSector = mFileSector;
    mRead.position = mFileSector;
    if (!IssueRead(16, mBuffer, 0)) return Abandon("read refused");
    DebugStreamPrint("Opening %s...\n", name);
    platform::ConsolePrintf(0, "Opening %s...\n", name);
    mBusy = true;
    mState = Header;
}

// Checks the header against the arena and the file, takes the two blocks, works out where the
// sounds lie and decodes the rest of the first read. The checks come before the allocations, so a
// refused header leaves the arena untouched.
void CStreamManager::LoadHeader() {
    if (ReadInFlight()) return;
    if (mRead.position == mReadSince) return Abandon("read failed");
    if (!QibReadHeader(mBuffer, kBufferBytes, mHeader)) return Abandon("bad package header");
    int L = Layer();
    CMemoryManager& arena = *GameData->mArena;
    // The header's sizes come from the file: the two blocks must fit the
    // arena before anything is taken from it (an exhausted arena halts).
    std::uint64_t need = ((std::uint64_t(mHeader.mDataSize) + 15) & ~15ull) +
                         ((std::uint64_t(mHeader.mRelocSize) + 15) & ~15ull);
    // Each size is rounded up to 16 bytes: 100 bytes of data and 20 of relocation need 112 + 32 =
    // 144. The sum is 64-bit, so large sizes can't wrap to a small one.
    if (need > arena.FreeBytes()) {
        char why[96];
        std::snprintf(why, sizeof why, "header asks for %llu bytes, the arena has %u free",
                      static_cast<unsigned long long>(need), arena.FreeBytes());
        return Abandon(why);
    }
    {
        // A disc file's size is its directory entry's; a host file is asked
        // for its own. The last sector of a read is padded with zeros, so a
        // cut file would otherwise load as an empty package in silence.
        std::uint32_t fileBytes = use_cd ? FileSystem::FileGetSize(mCurrent->mName) : HostFileBytes(mCurrent->mName);
        // Kept for LoadRelocate, which checks the streamed sounds against it.
        mFileBytes = fileBytes;
        if (fileBytes && fileBytes < kQibHeaderBytes) {
            char why[96];
            std::snprintf(why, sizeof why, "the file's %u bytes are shorter than a package header (%zu)", fileBytes,
                          kQibHeaderBytes);
            return Abandon(why);
        }
        // The packed sizes are signed fields. Read as unsigned, a negative one becomes more than
        // two billion and fails the comparison with a known file size.
        std::uint64_t packedEnd = kQibHeaderBytes + std::uint64_t(std::uint32_t(mHeader.mDataPacked)) +
                                  std::uint32_t(mHeader.mRelocPacked);
        if (fileBytes && packedEnd > fileBytes) {
            char why[96];
            std::snprintf(why, sizeof why, "packed streams end at %llu, past the file's %u bytes",
                          static_cast<unsigned long long>(packedEnd), fileBytes);
            return Abandon(why);
        }
        // The sound block follows the streams from the next sector: a file
        // cut inside it would leave part of the sound memory as it was.
        std::uint64_t soundEnd = (packedEnd + 2047) / 2048 * 2048 + mHeader.mSoundBlockSize;
        // With packed streams ending at 5000, the block starts at 6144, the next sector. A block
        // of 3000 bytes then ends at 9144, so a file of 9000 bytes is refused.
        if (fileBytes && mHeader.mSoundBlockSize && soundEnd > fileBytes) {
            char why[96];
            std::snprintf(why, sizeof why, "the sound block ends at %llu, past the file's %u bytes",
                          static_cast<unsigned long long>(soundEnd), fileBytes);
            return Abandon(why);
        }
    }
    CStreamedSection& s = *mSection;
    if (!(s.mFlags & CStreamedSection::SECTION_HAS_MEMORY)) {
        arena.mDirection = L >= 0 ? CMemoryManager::eBottomUp : CMemoryManager::eTopDown;
        // Taken before the first allocation, so restoring it gives back everything this layer
        // allocates from here on.
        s.mSavedState = arena.GetState();
        s.mFlags |= CStreamedSection::SECTION_HAS_MEMORY;
        std::snprintf(s.mName, sizeof s.mName, "%s", mCurrent->mName);
        AudioWrapper::GetInstance().SetMemoryLayer(L);
    }
    arena.Report("Allocating");
    mData = static_cast<std::uint8_t*>(arena.Allocate(mHeader.mDataSize, CMemoryManager::eBoth));
    arena.Report("Allocated");
    // Taken between the two allocations. Restoring it at the end of LoadRelocate gives back the
    // relocation block and keeps the data block below it in use, so the two must be allocated in
    // this order.
    mAfterData = arena.GetState();
    arena.Report("Allocating");
    mRelocBlock = static_cast<std::uint8_t*>(arena.Allocate(mHeader.mRelocSize, CMemoryManager::eBoth));
    arena.Report("Allocated");
    s.mDataStart = platform::hw::BusAddress(mData);
    s.mDataEnd = s.mDataStart + mHeader.mDataSize;
    mHeapSize = QibHeapSize(mHeader);
    // Rounded down to whole 32-bit words: 4099 bytes count as 4096.
    mRelocEnd = mRelocBlock + (mHeader.mRelocSize & ~3u);
    mRelocPackedSize = mHeader.mRelocPacked;
    mOut = mData;
    mPackedLeft = mHeader.mDataPacked;
    mIn = mBuffer + kQibHeaderBytes;
    // Reads go by sector, so the size is rounded up: a block of 3000 bytes is read as 4096, two
    // sectors.
    mSoundBytes = (mHeader.mSoundBlockSize + 2047u) & ~2047u;
    std::uint64_t packed = kQibHeaderBytes + std::uint64_t(std::uint32_t(mHeader.mDataPacked)) +
                           std::uint32_t(mHeader.mRelocPacked);
    // Moves to the sound block. If header and packed streams take 5000 bytes, it starts 3 sectors
    // into the file; with two sectors of sound, the streamed area below starts at sector 5. A
    // stream sector of 0 means the package has no streamed sounds.
    mFileSector += static_cast<std::uint32_t>((packed + 2047) / 2048);
    mStreamSector = mHeader.mStreamedSound ? mFileSector + mSoundBytes / 2048 : 0;
    QibTrace("header: data %u (%d packed) reloc %u (%d packed) sound %u stream sector %u", mHeader.mDataSize,
             mHeader.mDataPacked, mHeader.mRelocSize, mHeader.mRelocPacked, mSoundBytes, mStreamSector);
    TraceArena("blocks allocated");
    mOutBase = mData;
    mDecoder.Begin(mData, mHeader.mDataSize);
    Decompress();
    // Made before the failure tests, so from here on Abandon closes the file through the wrapper.
    if (mStreamSector) s.mStreamFile = new AsyncFileWrapper(mHandle);
    if (mFailed) return Abandon("damaged data stream");
    // A data stream that fitted in the first read needs no other; DataStream then finds it
    // complete on its first call.
    if (mPackedLeft > 0 && !IssueRead(16, mBuffer, 0)) return Abandon("read refused");
    mState = DataStream;
}

bool CStreamManager::StreamEnded(const char* readFailed, const char* damaged) {
    if (!Stream()) {
        if (mFailed) Abandon(readFailed);
        return false;
    }
    // All the bytes have been fed by now, so the decoder can be asked whether the stream really
    // came to its end.
    if (!mDecoder.End()) {
        Abandon(damaged);
        return false;
    }
    return true;
}

// Turns the decoder from the data stream to the relocation stream. mIn is left alone on purpose:
// the relocation stream follows directly, and its first bytes are often in the buffer already.
void CStreamManager::LoadData() {
    if (!StreamEnded("damaged data stream or failed read", "damaged data stream")) return;
    QibTrace("data stream done: %zu bytes", mDecoder.Written());
    mPackedLeft = mRelocPackedSize;
    mOut = mRelocBlock;
    mOutBase = mRelocBlock;
    mDecoder.Begin(mRelocBlock, mHeader.mRelocSize);
    Decompress();
    if (mFailed) return Abandon("damaged relocation stream");
    if (mPackedLeft > 0 && !IssueRead(16, mBuffer, 0)) return Abandon("read refused");
    mState = RelocStream;
}

void CStreamManager::LoadReloc() {
    if (!StreamEnded("damaged relocation stream or failed read", "damaged relocation stream")) return;
    QibTrace("relocation stream done: %u words", static_cast<unsigned>((mRelocEnd - mRelocBlock) / 4));
    // Both streams are in memory now. This sets up the relocation and, if the package has a sound
    // block, starts reading it.
    mRelocCursor = mRelocBlock;
    mRecords = std::make_unique<QibLayerRecords>();
    mRecords->mLayer = Layer();
    mRelocation = std::make_unique<QibRelocation>(platform::hw::BusAddress(mData), mHeader.mDataSize, *mRecords);
    mSoundMemory = 0;
    if (mSoundBytes) {
        std::uint32_t address = AudioWrapper::GetInstance().MemAlloc(2, mSoundBytes);
        // With no sound memory to be had, the read is skipped and the load continues with
        // mSoundMemory at 0.
        if (address) {
            mSoundMemory = address;
            // Stream reads are a fixed 16 sectors and may have run past the start of the sound
            // block, so the position is set explicitly.
            mRead.position = mFileSector;
            void* destination = reinterpret_cast<void*>(static_cast<std::uintptr_t>(address));
            if (!IssueRead(mSoundBytes / 2048, destination, 2)) return Abandon("sound read refused");
            mState = SoundRead;
            return;
        }
    }
    mState = Relocate;
}

// The whole block comes in a single read straight into sound memory, so there is nothing to decode
// and one check of the distance read is enough.
void CStreamManager::LoadSound() {
    if (ReadInFlight()) return;
    if (mRead.position == mReadSince) return Abandon("sound read failed");
    // A read that ends before the block does (the file is shorter than its
    // header says) fails the load rather than keep what sound memory held.
    const std::uint64_t got = std::uint64_t(mRead.position - mReadSince) * 2048;
    if (got < mSoundBytes) {
        char why[96];
        std::snprintf(why, sizeof why, "the sound block read %llu of its %u bytes: the file is cut short",
                      static_cast<unsigned long long>(got), mSoundBytes);
        return Abandon(why);
    }
    QibTrace("sound block read: %u bytes at %X", mSoundBytes, mSoundMemory);
    mState = Relocate;
}

// Works through the relocation table in slices of 40960 bytes, or 10240 words, and stays in this
// state until the cursor reaches the end. The registration below runs once, on the call that
// finishes the table.
void CStreamManager::LoadRelocate() {
    std::size_t words = static_cast<std::size_t>(mRelocEnd - mRelocBlock) / 4;
    std::size_t cursor = static_cast<std::size_t>(mRelocCursor - mRelocBlock) / 4;
    std::size_t limit = cursor + kRelocBytesPerUpdate / 4;
    std::size_t start = cursor;
    if (!mRelocation->Step(mRelocBlock, words, cursor, limit)) return Abandon("bad relocation table");
    mRelocCursor = mRelocBlock + cursor * 4;
    QibTrace("relocated %zu words (%zu of %zu)", cursor - start, cursor, words);
    if (cursor < words) return;

    // The table is done: the layer takes what the package contributed.
    CStreamedSection& s = *mSection;
    QibLayerRecords& r = *mRecords;
    int L = Layer();
    s.mCatalogs->mModels.insert(s.mCatalogs->mModels.end(), r.mModels.begin(), r.mModels.end());
    s.mCatalogs->mMultiModels.insert(s.mCatalogs->mMultiModels.end(), r.mMultiModels.begin(), r.mMultiModels.end());
    s.mCatalogs->mTextures.insert(s.mCatalogs->mTextures.end(), r.mTextures.begin(), r.mTextures.end());
    // The streamed area's extent is known only from its sounds: each one's
    // samples must lie within the file, or the voice would play zeros where
    // a cut file has none. Their play positions count from the stream
    // sector, which on a disc boot is a sector of the disc: the end is
    // measured from the file's own first sector.
    std::uint64_t streamEnd = 0;
    // Catalogs and single sounds are handled in the order they were filed. Only single sounds
    // report where their samples end, and the furthest end is kept.
    for (const auto& [address, catalog] : r.mSoundOrder) {
        if (catalog) {
            AudioWrapper::GetInstance().AddCatalogResources(address, L);
        } else {
            std::uint64_t end = 0;
            AudioWrapper::GetInstance().PatchResource(address, mSoundMemory, L, mStreamSector, s.mStreamFile, &end);
            streamEnd = std::max(streamEnd, end);
        }
    }
    AudioWrapper::GetInstance().AddPackageDataBank(s.mName, mSoundMemory, mHeader.mSoundBlockSize, L);
    // On a disc, a file starting at sector 1000 starts at byte 2048000, so a sound ending at
    // 2148000 ends 100000 bytes into the file. With no streamed sounds the end is 0, and the test
    // below keeps the subtraction from wrapping.
    const std::uint64_t fileStart = std::uint64_t(mFileStartSector) * 2048;
    const std::uint64_t streamEndInFile = streamEnd > fileStart ? streamEnd - fileStart : 0;
    if (mFileBytes && streamEndInFile > mFileBytes) {
        char why[96];
        std::snprintf(why, sizeof why, "the streamed sounds end at %llu, past the file's %u bytes",
                      static_cast<unsigned long long>(streamEndInFile), mFileBytes);
        return Abandon(why);
    }
    if (r.mMap) s.mMap = r.mMap;
    if (r.mHeapRecord) s.mHeapRecord = r.mHeapRecord;
    if (GameData) {
        if (r.mPackageObject) {
            std::uint32_t handle = 0;
            // The record holds the address of a word that contains the handle. If the address
            // can't be mapped the handle stays 0.
            if (const std::uint8_t* p = platform::hw::BusPointer(r.mPackageObject, 4)) std::memcpy(&handle, p, 4);
            bool live = false;
            for (QibFamily f : {QibFamily::Texture, QibFamily::Palette, QibFamily::Skydome, QibFamily::Animation})
                live = live || QibObject(handle, f) != nullptr;
            if (live) {
                GameData->mPackageObject = handle;
                // The section remembers the handle so that a removal clears the global one only
                // while it still refers to this layer's object.
                s.mPackageObject = handle;
            }
        }
        if (r.mBackground) {
            GameData->mBackground = r.mBackground;
            GameData->mBackgroundLayer = L;
        }
    }
    QibTrace("catalogs: %zu models, %zu multi-models, %zu textures, %zu sounds", r.mModels.size(),
             r.mMultiModels.size(), r.mTextures.size(), r.mSounds.size());
    // The relocation and its records are dropped before the arena takes back the block that holds
    // the table.
    mRelocation.reset();
    mRecords.reset();
    Finish();
    // Frees the relocation block and leaves the data block. The direction is still the one
    // LoadHeader chose for this layer.
    GameData->mArena->RestoreState(mAfterData, static_cast<CMemoryManager::eDirection>(GameData->mArena->mDirection));
    mBusy = false;
    mState = Complete;
}

// The layer heap is allocated here, once the relocation block has been given back, so it can use
// that space. The layer stays unstarted until a start request reaches it.
void CStreamManager::LoadComplete() {
    CStreamedSection& s = *mSection;
    if (s.mHeapRecord) {
        void* memory = GameData->mArena->Allocate(mHeapSize, CMemoryManager::eBoth);
        s.mHeap = TDynamicMemoryManager::Create(memory, mHeapSize);
        std::uint32_t address = s.mHeap ? s.mHeap->Address() : 0;
        // The first word of the heap record receives the heap's address, or 0 if none was created,
        // so the package's data can find it.
        if (std::uint8_t* p = platform::hw::BusPointer(s.mHeapRecord, 4)) std::memcpy(p, &address, 4);
    }
    QibTrace("load %s into layer %d complete", s.mName, Layer());
    TraceArena("load done");
    Done();
}
