// Pooled strings: every distinct text is stored once, zero-padded to a
// multiple of 4 bytes, in a block of a 256 KB string pool, under a header
// found through an 11-bit hash. MStr handles point at the shared text and link
// themselves into the header's list of users. Texts are never freed.
#pragma once

#include <cstdint>

#include "core/IAllocator.h"
#include "core/SmallAlloc.h"

namespace MString {

class MStr;

class MStrHddr {
public:
    struct MemPool;
    struct Block;

    struct GlobalData {
        constexpr GlobalData() = default;
        GlobalData(TavrenMemMgt::AlignedMemAllocator* pages, TavrenMemMgt::PageSmallAlloc* records);
        ~GlobalData();
        GlobalData(const GlobalData&) = delete;
        GlobalData& operator=(const GlobalData&) = delete;
        // What the constructor does: no pools, a zeroed table of 2,048
        // buckets, and the two allocators. The start-up builds the program's
        // instance with it in its fixed order.
        void Build(TavrenMemMgt::AlignedMemAllocator* pages, TavrenMemMgt::PageSmallAlloc* records);

        std::uint32_t zero = 0;
        MemPool* pools = nullptr;
        MStrHddr** table = nullptr;
        TavrenMemMgt::AlignedMemAllocator* pages = nullptr;
        TavrenMemMgt::PageSmallAlloc* records = nullptr;
    };
    static GlobalData gMStrdata;

    static constexpr unsigned int kBuckets = 2048;
    static constexpr unsigned int kPoolBytes = 0x40000;

    struct MemPool {
        MemPool(); // takes its area and makes one free block over it
        char* start;
        char* end;
        Block* first;
        Block* freeHead;
        MemPool* previous;
        MemPool* next;
        Block* SplitBlock(Block* block, char* at);
    };

    struct Block {
        MemPool* pool;
        char* start;
        char* end;
        unsigned int size;
        Block* previous; // address order
        Block* next;
        Block* previousFree;
        Block* nextFree;
        MStrHddr* owner; // null while free
    };

    static std::uint32_t ComputeHash(char const* s, unsigned int length);
    static MStrHddr* FindHeadder(unsigned short length, unsigned short paddedLength, unsigned short hash,
                                 char const* s);
    static MStrHddr* GetMStrHddr(unsigned int length, char const* s);
    static Block* AllocBlock(char const* s, unsigned int length, unsigned int paddedLength, MStrHddr* owner);

    const char* Text() const;

    MStr* users;
    MStrHddr* previous;
    MStrHddr* next;
    Block* block;
    char* alternative; // when there is no block, the text lies 16 bytes after it
    std::uint16_t hash;
    std::uint16_t paddedLength;
};

// A handle on an interned text; empty (null text, null header) for "" and null.
class MStr {
public:
    MStr() = default;
    explicit MStr(char const* s);
    MStr(MStr const& other);
    MStr& operator=(MStr const& other);
    ~MStr();

    const char* c_str() const { return text; }
    MStrHddr* GetHeader() const { return header; }
    MStr* GetNextUser() const { return next; }

private:
    void Join(MStrHddr* target);
    void Leave();

    const char* text = nullptr;
    MStr* previous = nullptr;
    MStr* next = nullptr;
    MStrHddr* header = nullptr;
    friend class MStrHddr;
};

} // namespace MString
