// Object pools, the pool manager and the audio memory allocator.
#include "audio/Common/SndPool.h"
#include "audio/KAV.h"

#include <cstring>

#include "audio/Ps2/SndDriverPS2.h"
#include "platform/hw/Bus.h"

namespace KAV {

CSndPoolManager* CSndPoolManager::_instance = nullptr;

// Made on first use, so a pool whose first Get runs before the program's start-up code still finds
// a manager to register with.
ISndPoolManager* ISndPoolManager::GetManager() {
    if (!CSndPoolManager::_instance) CSndPoolManager::_instance = new CSndPoolManager;
    return CSndPoolManager::_instance;
}

// The link lives inside the pool, so registering allocates nothing, but a pool can be in one
// manager's list at a time.
void CSndPoolManager::Add(ISndPool* pool) {
    if (!pool) return;
    pool->m_managerLink.pool = pool;
    InsertTailList(&m_pools, &pool->m_managerLink.entry);
}

namespace {
// The entry is the first member of Link, so both have the same address and the cast holds. Moving
// the entry within Link would break it.
ISndPool* PoolOf(_LIST_ENTRY* e) { return reinterpret_cast<ISndPool::Link*>(e)->pool; }
} // namespace

// A pool gives back its blocks only when none of its slots is in use; one live object keeps all
// the blocks of its pool.
void CSndPoolManager::CollectGarbage() {
    for (_LIST_ENTRY* e = m_pools.Flink; e != &m_pools; e = e->Flink) PoolOf(e)->ReleaseFreeBlocks();
}

std::uint32_t CSndPoolManager::GetTotalMem() {
    std::uint32_t total = 0;
    for (_LIST_ENTRY* e = m_pools.Flink; e != &m_pools; e = e->Flink) {
        ISndPool::_POOLSTATS s{};
        PoolOf(e)->GetPoolStats(&s);
        // Counts object bytes, not allocated bytes. With 8 objects of 100 bytes to a block this
        // adds 800, while the block takes nine 112-byte slots, 1008 bytes.
        total += s.totalBytes;
    }
    return total;
}

ISndPool* CSndPoolManager::GetPool(const char* className) {
    for (_LIST_ENTRY* e = m_pools.Flink; e != &m_pools; e = e->Flink)
        if (Util::mstricmp(PoolOf(e)->GetClassName(), className) == 0) return PoolOf(e);
    return nullptr;
}

// The pools stay registered with no manager: their links are cut so a new
// manager can take them again.
void CSndPoolManager::SafeDeleteInstance() {
    if (!_instance) return;
    while (!IsListEmpty(&_instance->m_pools)) RemoveEntryList(_instance->m_pools.Flink);
    delete _instance;
    _instance = nullptr;
}
void SafeDeletePoolManagerInstance() { CSndPoolManager::SafeDeleteInstance(); }

CSndMemAllocator* CSndMemAllocator::_instance = nullptr;
std::uint32_t CSndMemAllocator::_mainLimit = 0;

ISndMemory* ISndMemory::GetManager() {
    if (!CSndMemAllocator::_instance) CSndMemAllocator::_instance = new CSndMemAllocator;
    return CSndMemAllocator::_instance;
}

namespace {
// Main-memory blocks carry their size in a 64-byte header, so the block
// itself stays 64-byte aligned and its usable size is known when freed.
constexpr std::size_t kHeader = 64;

// Flushes the batched commands before sending this one, which keeps the order of the calls. The
// send waits too, as callers read RpcResult straight afterwards. The count is in words, hence the
// times 4.
void DirectCall(int command, const std::uint32_t* words, int count) {
    CSndDriver::RpcFlushBatch(CSndDriver::MODE_WAIT);
    if (count) CSndDriver::RpcCopy(words, count * 4);
    CSndDriver::RpcSend(command, CSndDriver::MODE_WAIT);
}
} // namespace

void* CSndMemAllocator::MemAlloc(std::uint32_t size, int flags) {
    if (size == 0) return nullptr;
    if (flags == 0) {
        // The sum is made in 64 bits so a huge size cannot wrap below the limit. With a limit of
        // 1000 and 900 in use, 99 bytes pass and 100 fail.
        if (_mainLimit && std::uint64_t(m_mainBytes) + size >= _mainLimit) return nullptr;
        auto* block = static_cast<unsigned char*>(platform::hw::BusAlloc(size + kHeader, 64));
        if (!block) return nullptr;
        std::memcpy(block, &size, sizeof size);
        m_mainBytes += size;
        return block + kHeader;
    }
    if (flags == 1) {
        std::uint32_t words[3] = {0, size, m_direction};
        DirectCall(2, words, 3);
        std::uint32_t address = CSndDriver::RpcResult(0);
        if (address) m_soundBytes += size;
        return reinterpret_cast<void*>(static_cast<std::uintptr_t>(address));
    }
    return nullptr;
}

void CSndMemAllocator::MemFree(void* p, int flags) {
    if (!p) return;
    if (flags == 0) {
        auto* block = static_cast<unsigned char*>(p) - kHeader;
        std::uint32_t size = 0;
        std::memcpy(&size, block, sizeof size);
        // Stops at zero instead of wrapping, for a block that was handed out before the current
        // allocator began counting.
        m_mainBytes -= size < m_mainBytes ? size : m_mainBytes;
        platform::hw::BusFree(block);
    } else if (flags == 1) {
        std::uint32_t words[4] = {0, 1, static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)), 0};
        DirectCall(6, words, 4);
    }
}

void CSndMemAllocator::SetDirection(eDirection direction) {
    // Kept here as well, so GetDirection answers without a call and later allocations can pass it
    // along.
    m_direction = direction;
    std::uint32_t words[2] = {0, direction};
    DirectCall(4, words, 2);
}

ISndMemory::CState CSndMemAllocator::GetState() {
    std::uint32_t pool = 0;
    DirectCall(3, &pool, 1);
    return {CSndDriver::RpcResult(0), CSndDriver::RpcResult(1)};
}

void CSndMemAllocator::RestoreState(const CState& state) {
    std::uint32_t words[4] = {0, m_direction, state.mLow, state.mHigh};
    DirectCall(6, words, 4);
}

// Blocks still handed out are not freed. The next GetManager call makes a new allocator whose
// counts start at zero.
void CSndMemAllocator::SafeDeleteInstance() {
    delete _instance;
    _instance = nullptr;
}
void SafeDeleteMemoryManagerInstance() { CSndMemAllocator::SafeDeleteInstance(); }

} // namespace KAV
