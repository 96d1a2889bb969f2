// Pooled strings.
#include "core/MString.h"

#include <cstring>

#include "core/HandleHeap.h"
#include "core/SanitizerPoison.h"

namespace MString {

// Shared state of the whole pool: the hash table of headers, the list of memory pools and the two
// allocators. Until Build has made a table, GetMStrHddr returns null and an MStr made from text
// joins no header.
MStrHddr::GlobalData MStrHddr::gMStrdata;

namespace {
// The padded length is kept in 16 bits.
constexpr unsigned int kLongestText = 0xFFFBu;

MStrHddr::GlobalData& Data() {
    return MStrHddr::gMStrdata;
}
} // namespace

MStrHddr::GlobalData::GlobalData(TavrenMemMgt::AlignedMemAllocator* pageSource,
                                 TavrenMemMgt::PageSmallAlloc* recordAllocator) {
    Build(pageSource, recordAllocator);
}

MStrHddr::GlobalData::~GlobalData() {
    delete[] table;
}

// Starts with an empty table and no pools. Headers from an earlier table are no longer found by
// lookups, so the same text would then get a second header.
void MStrHddr::GlobalData::Build(TavrenMemMgt::AlignedMemAllocator* pageSource,
                                 TavrenMemMgt::PageSmallAlloc* recordAllocator) {
    zero = 0;
    pools = nullptr;
    delete[] table;
    // The trailing parentheses zero the buckets; chain walks rely on null to stop.
    table = new MStrHddr*[kBuckets]();
    pages = pageSource;
    records = recordAllocator;
}

// Either allocation may fail. Both failures leave first null, which is the one thing AllocBlock
// checks.
MStrHddr::MemPool::MemPool()
    : start(nullptr), end(nullptr), first(nullptr), freeHead(nullptr), previous(nullptr), next(nullptr) {
    start = static_cast<char*>(Data().pages ? Data().pages->Alloc(kPoolBytes, 4096) : nullptr);
    if (!start) return;
    // Texts are never freed; the pool records that point at the area lie in
    // the page pool, which is released at exit.
    KeepForTheRun(start);
    end = start + kPoolBytes;
    first = TavrenMemMgt::NewSmallObject<Block>(Data().records);
    if (!first) return;
    *first = Block{this, start, end, kPoolBytes, nullptr, nullptr, nullptr, nullptr, nullptr};
    freeHead = first;
}

// Cuts a free block at an address inside it: the block keeps the low part and the new upper part
// joins the free list. The record is allocated before anything changes, so a null return leaves
// the block whole.
MStrHddr::Block* MStrHddr::MemPool::SplitBlock(Block* block, char* at) {
    Block* upper = TavrenMemMgt::NewSmallObject<Block>(Data().records);
    if (!upper) return nullptr;
    *upper = Block{this,    at,      block->end, static_cast<unsigned int>(block->end - at), block, block->next,
                   nullptr, nullptr, nullptr};
    if (block->next) block->next->previous = upper;
    block->next = upper;
    TavrenMemMgt::FreeListPush(freeHead, upper);
    block->end = at;
    block->size = static_cast<unsigned int>(at - block->start);
    return upper;
}

// Returns a bucket number from 0 to 2047, seeded with the length. For "A", h starts at 1, t is 31,
// and 31 ^ 65 gives 94.
std::uint32_t MStrHddr::ComputeHash(char const* s, unsigned int length) {
    if (!s) return 0;
    std::uint32_t h = length & 0x7FF;
    for (unsigned int i = 0; i < length; ++i) {
        std::uint32_t c = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(s[i])));
        std::uint32_t t = 31u * h;
        h = (t >> 6) ^ (t & 0x7FF) ^ c;
    }
    // Folds the high bits into the low 11. Bytes from 0x80 up are sign-extended and set those high
    // bits.
    for (std::uint32_t x = h >> 11; x != 0; x >>= 11) h ^= x;
    return h & 0x7FF;
}

const char* MStrHddr::Text() const {
    if (block) return block->start;
    return alternative ? alternative + 16 : nullptr;
}

MStrHddr* MStrHddr::FindHeadder(unsigned short length, unsigned short paddedLength, unsigned short hash,
                                char const* s) {
    if (!Data().table) return nullptr;
    for (MStrHddr* h = Data().table[hash & (kBuckets - 1)]; h; h = h->next) {
        const char* text = h->Text();
        // Equal padded lengths still cover up to four text lengths, so the zero check is needed:
        // "ab" must not match a stored "abc", as both pad to 4.
        if (h->paddedLength == paddedLength && text && std::memcmp(text, s, length) == 0 && text[length] == '\0')
            return h;
    }
    return nullptr;
}

MStrHddr* MStrHddr::GetMStrHddr(unsigned int length, char const* s) {
    if (!s || length == 0 || length > kLongestText || !Data().table) return nullptr;
    auto hash = static_cast<unsigned short>(ComputeHash(s, length));
    // Room for the final zero, rounded up to a multiple of 4: length 3 gives 4, length 4 gives 8.
    // The longest accepted text gives 0xFFFC, which still fits 16 bits.
    auto padded = static_cast<unsigned short>((length + 1 + 3) & ~3u);
    if (MStrHddr* found = FindHeadder(static_cast<unsigned short>(length), padded, hash, s)) return found;

    MStrHddr* header = TavrenMemMgt::NewSmallObject<MStrHddr>(Data().records);
    if (!header) return nullptr;
    header->block = AllocBlock(s, length, padded, header);
    if (!header->block) {
        TavrenMemMgt::DeleteSmallObject(Data().records, header);
        return nullptr;
    }
    header->paddedLength = padded;
    header->hash = hash;
    MStrHddr*& bucket = Data().table[hash];
    header->next = bucket;
    if (bucket) bucket->previous = header;
    bucket = header;
    return header;
}

// Takes an exact fit if a pool has one, else that pool's largest free block, and stops at the
// first pool with a candidate. A new pool is made only when none fits.
MStrHddr::Block* MStrHddr::AllocBlock(char const* s, unsigned int length, unsigned int paddedLength, MStrHddr* owner) {
    if (paddedLength > kPoolBytes) return nullptr;
    Block* chosen = nullptr;
    for (MemPool* pool = Data().pools; pool && !chosen; pool = pool->next) {
        for (Block* b = pool->freeHead; b; b = b->nextFree) {
            if (b->size == paddedLength) {
                chosen = b;
                break;
            }
            if (b->size > paddedLength && (!chosen || b->size > chosen->size)) chosen = b;
        }
    }
    if (!chosen) {
        MemPool* pool = TavrenMemMgt::NewSmallObject<MemPool>(Data().records);
        if (!pool) return nullptr;
        if (!pool->first) {
            if (pool->start) Data().pages->Free(pool->start);
            TavrenMemMgt::DeleteSmallObject(Data().records, pool);
            return nullptr;
        }
        pool->next = Data().pools;
        if (pool->next) pool->next->previous = pool;
        Data().pools = pool;
        chosen = pool->first;
    }
    // The text takes one end of the block. With 64 bytes free and 8 needed, the cut is at 8 for
    // the low end or at 56 for the high end. Both parts are on the free list here, so the unlink
    // below works for either.
    if (chosen->size > paddedLength) {
        bool low = TavrenMemMgt::PlaceAtLowEnd(chosen, [](const Block* b) { return b->owner != nullptr; });
        Block* upper =
            chosen->pool->SplitBlock(chosen, low ? chosen->start + paddedLength : chosen->end - paddedLength);
        if (!upper) return nullptr;
        if (!low) chosen = upper;
    }
    TavrenMemMgt::FreeListUnlink(chosen->pool->freeHead, chosen);
    chosen->owner = owner;
    if (s) std::memcpy(chosen->start, s, length);
    std::memset(chosen->start + length, 0, chosen->size - length);
    return chosen;
}

MStr::MStr(char const* s) {
    MStrHddr* found = MStrHddr::GetMStrHddr(s ? static_cast<unsigned int>(std::strlen(s)) : 0, s);
    if (found) Join(found);
}

MStr::MStr(MStr const& other) {
    if (other.header) Join(other.header);
}

MStr& MStr::operator=(MStr const& other) {
    // Also covers self-assignment, where Leave would clear the header before it could be joined
    // again.
    if (header == other.header) return *this;
    Leave();
    if (other.header) Join(other.header);
    return *this;
}

MStr::~MStr() {
    Leave();
}

// Puts this object at the head of the header's user list. It must not be in a list already, and
// since neighbours point to its address, it cannot be moved by a raw memory copy.
void MStr::Join(MStrHddr* target) {
    header = target;
    text = target->Text();
    previous = nullptr;
    next = target->users;
    if (next) next->previous = this;
    target->users = this;
}

// Unlinks in constant time. The header stays in the table even when its last user leaves, so the
// same text finds it again later.
void MStr::Leave() {
    if (!header) return;
    if (previous)
        previous->next = next;
    else
        header->users = next;
    if (next) next->previous = previous;
    previous = next = nullptr;
    header = nullptr;
    text = nullptr;
}

} // namespace MString
