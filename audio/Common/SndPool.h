// The audio library's object pools and its memory allocator. Pools hand out
// fixed-size slots of one class, growing by whole blocks from main memory;
// the allocator serves main memory and (through the sound module) sound
// memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "audio/Common/SndCommon.h"

namespace KAV {

// Objects per block of each pooled class.
namespace PoolGrow {
constexpr unsigned CSndVoice = 256, CSndEmitter = 256, CSndCustom3DContext = 256, CSndWave = 256;
constexpr unsigned CSndParameterControl = 128;
constexpr unsigned CSndWaveStream = 64, CSndTrack = 64, CSndCtrlParam = 64, CSndEventItem = 64,
                   CSndBankContainer = 64, CSndDataBank = 64, CSndBufferMixin = 64, CSndBufferClient = 64;
constexpr unsigned CSndReverbParam = 32, CSndFx = 32, CTempoMapEntry = 32, SigChange = 32;
constexpr unsigned CSndPlayer = 8, CSndFxImage = 8, CSndMemFile = 8;
} // namespace PoolGrow

class ISndPool {
public:
    struct _POOLSTATS {
        std::uint32_t totalBytes; // blocks x grow count x object size
        std::uint32_t growCount;
        std::uint32_t inUse;
        std::uint32_t free;
        std::uint32_t objectSize;
        std::uint32_t peak;
    };
    virtual ~ISndPool() {}
    // A free slot (its constructor not run), or null when no block could be
    // allocated.
    virtual void* Get() = 0;
    virtual void Release(void* object) = 0;
    virtual void ReleaseFreeBlocks() = 0;
    virtual const char* GetClassName() = 0;
    virtual void GetPoolStats(_POOLSTATS* out) = 0;

    // The pool manager's list link.
    struct Link {
        _LIST_ENTRY entry;
        ISndPool* pool;
    } m_managerLink{{nullptr, nullptr}, nullptr};
};

class ISndPoolManager {
public:
    static ISndPoolManager* GetManager();
    virtual ~ISndPoolManager() {}
    virtual void Add(ISndPool* pool) = 0;
    virtual void CollectGarbage() = 0;
    virtual std::uint32_t GetTotalMem() = 0;
    virtual ISndPool* GetPool(const char* className) = 0;
    virtual void Dump() = 0;
};

class CSndPoolManager : public ISndPoolManager {
public:
    CSndPoolManager() { InitializeListHead(&m_pools); }
    void Add(ISndPool* pool) override;
    void CollectGarbage() override;
    std::uint32_t GetTotalMem() override;
    ISndPool* GetPool(const char* className) override;
    void Dump() override {}
    static CSndPoolManager* _instance;
    static void SafeDeleteInstance();

private:
    _LIST_ENTRY m_pools;
};
void SafeDeletePoolManagerInstance();

class ISndMemory {
public:
    enum eDirection : std::uint32_t { DIRECTION_HIGH = 0, DIRECTION_LOW = 1, DIRECTION_BOTH = 2 };
    // Two words as the sound module reports them: the low end, the high end.
    struct CState {
        std::uint32_t mLow = 0;
        std::uint32_t mHigh = 0;
    };
    static ISndMemory* GetManager();
    virtual ~ISndMemory() {}
    // flags 0: main memory, 64-byte aligned; flags 1: sound memory, the
    // address as the pointer's value. Null for size 0, other flags, or no room.
    virtual void* MemAlloc(std::uint32_t size, int flags) = 0;
    virtual void MemFree(void* p, int flags) = 0;
    virtual void SetDirection(eDirection) {}
    virtual eDirection GetDirection() { return DIRECTION_LOW; }
    virtual CState GetState() { return {}; }
    virtual void RestoreState(const CState&) {}
    virtual void Dump() {}
};

class CSndMemAllocator : public ISndMemory {
public:
    void* MemAlloc(std::uint32_t size, int flags) override;
    void MemFree(void* p, int flags) override;
    void SetDirection(eDirection direction) override;
    eDirection GetDirection() override { return m_direction; }
    CState GetState() override;
    void RestoreState(const CState& state) override;
    void Dump() override {}
    std::uint32_t MainBytes() const { return m_mainBytes; }
    std::uint32_t SoundBytes() const { return m_soundBytes; }

    static CSndMemAllocator* _instance;
    static void SafeDeleteInstance();
    // Tests: main-memory requests fail while this many bytes or more would be
    // in use (0: no limit).
    static std::uint32_t _mainLimit;

private:
    eDirection m_direction = DIRECTION_LOW;
    std::uint32_t m_mainBytes = 0;
    std::uint32_t m_soundBytes = 0;
};
void SafeDeleteMemoryManagerInstance();

// A typed free-list pool. Base is the class whose list link (`m_link`)
// chains the free slots; T derives from it (or is it).
template <class T, class Base = T> class CSndPool : public ISndPool {
public:
    constexpr CSndPool(unsigned growCount, const char* className) : m_grow(growCount), m_name(className) {}
    // Registers the pool once (the program's start-up; a first Get does it
    // for code that runs earlier).
    void Construct() {
        if (m_constructed) return;
        m_constructed = true;
        InitializeListHead(&m_free);
        InitializeListHead(&m_blocks);
        m_managerLink.pool = this;
        ISndPoolManager::GetManager()->Add(this);
    }
    void* Get() override {
        Construct();
        if (IsListEmpty(&m_free)) {
            auto* block = static_cast<unsigned char*>(
                ISndMemory::GetManager()->MemAlloc(static_cast<std::uint32_t>(kSlot * (m_grow + 1)), 0));
            if (!block) return nullptr;
            InsertTailList(&m_blocks, reinterpret_cast<_LIST_ENTRY*>(block));
            for (unsigned i = 1; i <= m_grow; ++i) InsertTailList(&m_free, LinkOf(block + i * kSlot));
            ++m_blockCount;
        }
        _LIST_ENTRY* link = RemoveEntryList(m_free.Flink);
        ++m_inUse;
        if (m_inUse > m_peak) m_peak = m_inUse;
        return reinterpret_cast<unsigned char*>(link) - LinkOffset();
    }
    void Release(void* object) override {
        if (!object) return;
        _LIST_ENTRY* link = LinkOf(object);
        RemoveEntryList(link);
        InsertTailList(&m_free, link);
        if (m_inUse) --m_inUse;
    }
    void ReleaseFreeBlocks() override {
        if (!m_constructed || m_inUse) return;
        while (!IsListEmpty(&m_blocks)) {
            _LIST_ENTRY* b = RemoveEntryList(m_blocks.Flink);
            ISndMemory::GetManager()->MemFree(b, 0);
        }
        InitializeListHead(&m_free);
        m_blockCount = 0;
    }
    const char* GetClassName() override { return m_name; }
    void GetPoolStats(_POOLSTATS* out) override {
        if (!out) return;
        out->totalBytes = static_cast<std::uint32_t>(m_blockCount * m_grow * sizeof(T));
        out->growCount = m_grow;
        out->inUse = m_inUse;
        out->free = m_blockCount * m_grow - m_inUse;
        out->objectSize = static_cast<std::uint32_t>(sizeof(T));
        out->peak = m_peak;
    }

private:
    static constexpr std::size_t kAlign = alignof(T) > 16 ? alignof(T) : 16;
    static constexpr std::size_t kSlot = (sizeof(T) + kAlign - 1) / kAlign * kAlign;
    // Where Base's link lies in a T: an address computation on storage that
    // holds no T yet, so the sanitizer's dynamic-type check is left out here.
#if defined(__clang__)
    __attribute__((no_sanitize("vptr")))
#endif
    static std::size_t LinkOffset() {
        alignas(T) static unsigned char probe[sizeof(T)];
        T* t = reinterpret_cast<T*>(probe);
        return static_cast<std::size_t>(reinterpret_cast<unsigned char*>(&static_cast<Base*>(t)->m_link) - probe);
    }
    static _LIST_ENTRY* LinkOf(void* object) {
        return reinterpret_cast<_LIST_ENTRY*>(static_cast<unsigned char*>(object) + LinkOffset());
    }

    unsigned m_blockCount = 0;
    unsigned m_grow;
    unsigned m_inUse = 0;
    unsigned m_peak = 0;
    _LIST_ENTRY m_free{nullptr, nullptr};
    _LIST_ENTRY m_blocks{nullptr, nullptr};
    const char* m_name;
    bool m_constructed = false;
};

// Registers every pool of the library (the program's start-up).
void ConstructSndPools();

} // namespace KAV
