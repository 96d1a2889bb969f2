// The small-object allocator.
#include "core/SmallAlloc.h"

#include <cstddef>
#include <new>

#include "core/DbgPrint.h"
#include "core/SanitizerPoison.h"

#if defined(BRONDELS_SANITIZE)
#include <bitset>
#include <unordered_map>
#endif

// Serves small slots from per-class lists of pages, one list for pages with free slots and one for
// full pages. Allocation takes the first open page, or sets one up from the spare list or the page
// source, and pops the head of its free chain. Freeing masks the address to find the page, pushes
// the slot back and retires the page when no slot is in use. The chains and list links live inside
// the pages themselves, so a stray write there can break later calls. Nothing here takes a lock,
// so callers sharing an allocator must take turns.
TavrenMemMgt::PageSmallAlloc* smallObjAlloc = nullptr;

namespace TavrenMemMgt {

namespace {
// Link 0 is a real link, the first page taken, so "none" needs another value. These bits are
// INT32_MIN as a signed distance, which Alloc refuses for real pages.
constexpr std::uint32_t kNoPage = 0x80000000u;
constexpr std::uint32_t kHeaderSize = 16;

// Pages apart, as integers: pages need not come from one object.
std::intptr_t PageDistance(std::uintptr_t base, const void* page) {
    return static_cast<std::intptr_t>(reinterpret_cast<std::uintptr_t>(page) - base) /
           std::intptr_t{PageSmallAlloc::kPageSize};
}
} // namespace

struct PageSmallAlloc::Page {
    std::uint32_t prev;
    std::uint32_t next;
    std::uint32_t freeHead;
    std::uint16_t used;
    std::uint16_t sizeClass;

    char* Bytes() { return reinterpret_cast<char*>(this); }
    std::uint32_t& LinkIn(std::uint32_t slot) { return *reinterpret_cast<std::uint32_t*>(Bytes() + slot); }
    std::uint32_t SizeOf() const { return 16u * (sizeClass + 1u); }
    // Sanitizer builds poison a free slot behind its link word's granule.
    void HideSlot(std::uint32_t slot) { PoisonRegion(Bytes() + slot + 8, SizeOf() - 8); }

    // The page must be on its class's open list, which guarantees a non-zero freeHead. Taking the
    // last slot moves the page to the full list, so open pages can serve a request without a
    // search.
    void* Alloc(PageSmallAlloc* owner) {
        std::uint32_t slot = freeHead;
        freeHead = LinkIn(slot);
        UnpoisonRegion(Bytes() + slot, SizeOf());
        ++used;
        ++owner->objects;
        if (freeHead == 0) {
            owner->Remove(&owner->open[sizeClass], this);
            owner->Push(&owner->full[sizeClass], this);
        }
        return Bytes() + slot;
    }

    void Free(PageSmallAlloc* owner, void* p) {
        --owner->objects;
        // A zero head means the page was full until now. It must change lists before the slot is
        // chained in, because afterwards the head no longer tells which list holds the page.
        if (freeHead == 0) {
            owner->Remove(&owner->full[sizeClass], this);
            owner->Push(&owner->open[sizeClass], this);
        }
        std::uint32_t slot = static_cast<std::uint32_t>(static_cast<char*>(p) - Bytes());
        LinkIn(slot) = freeHead;
        freeHead = slot;
        HideSlot(slot);
        if (--used != 0) return;
        owner->Remove(&owner->open[sizeClass], this);
        // The whole page is opened up again, since its next user may write anywhere in it,
        // including slots this class had hidden.
        UnpoisonRegion(Bytes(), kPageSize);
        if (owner->spareCount < owner->spareLimit) {
            owner->Push(&owner->spare, this);
            ++owner->spareCount;
            return;
        }
        --owner->pages;
        // The page holds this very header, so no member may be touched after this call.
        owner->source->Free(this);
    }
};
static_assert(sizeof(PageSmallAlloc::Page) == kHeaderSize, "the page header is 16 bytes");

#if defined(BRONDELS_SANITIZE)
struct LiveSlots {
    std::unordered_map<const void*, std::bitset<PageSmallAlloc::kPageSize / 16>> pages;
};

// Alloc sets one bit per live slot, at its starting offset divided by 16. An address inside a
// slot, a slot already freed or an unknown page therefore finds no set bit and gives false.
bool PageSmallAlloc::ReleaseLiveSlot(const Page* page, const void* p) {
    if (!live || reinterpret_cast<std::uintptr_t>(p) % 16 != 0) return false;
    auto found = live->pages.find(page);
    std::size_t granule = (static_cast<const char*>(p) - reinterpret_cast<const char*>(page)) / 16;
    if (found == live->pages.end() || !found->second.test(granule)) return false;
    found->second.reset(granule);
    if (found->second.none()) live->pages.erase(found);
    return true;
}
#endif

PageSmallAlloc::~PageSmallAlloc() {
#if defined(BRONDELS_SANITIZE)
    delete live;
#endif
}

PageSmallAlloc::Page* PageSmallAlloc::PageAt(std::uint32_t link) const {
    if (link == kNoPage) return nullptr;
    // The link is widened with its sign, as pages may lie below the first one: 0xFFFFFFFE is -2,
    // or 8192 bytes before base.
    return reinterpret_cast<Page*>(
        base + static_cast<std::uintptr_t>(std::intptr_t{static_cast<std::int32_t>(link)} * kPageSize));
}

std::uint32_t PageSmallAlloc::LinkOf(const Page* page) const {
    if (!page) return kNoPage;
    return static_cast<std::uint32_t>(PageDistance(base, page));
}

void PageSmallAlloc::Push(Page** list, Page* page) {
    page->prev = kNoPage;
    page->next = LinkOf(*list);
    if (*list) (*list)->prev = LinkOf(page);
    *list = page;
}

void PageSmallAlloc::Remove(Page** list, Page* page) {
    Page* prev = PageAt(page->prev);
    Page* next = PageAt(page->next);
    if (prev)
        prev->next = page->next;
    else
        *list = next;
    if (next) next->prev = page->prev;
}

void* PageSmallAlloc::Alloc(unsigned int size) {
    if (size < 16 || size > kLargest || size % 16 != 0) {
        DbgPrint("ERROR: PageSmallAlloc::Alloc: %u is not a small-object size.\n", size);
        return nullptr;
    }
    int sizeClass = static_cast<int>(size / 16 - 1);
    Page* page = open[sizeClass];
    if (!page) {
        if (spare) {
            page = spare;
            Remove(&spare, page);
            --spareCount;
        } else {
            char* memory = static_cast<char*>(source ? source->Alloc(kPageSize, kPageSize) : nullptr);
            if (!memory) return nullptr;
            // Set once and kept even if that page is later given back, because the links in all
            // other pages are measured from it.
            if (!base) base = reinterpret_cast<std::uintptr_t>(memory);
            // Page links are 32-bit page distances from the first page.
            std::intptr_t distance = PageDistance(base, memory);
            // FreeAlloc's masking needs page-aligned memory, and the distance must fit a signed
            // 32-bit link without matching kNoPage.
            if (reinterpret_cast<std::uintptr_t>(memory) % kPageSize != 0 || distance <= INT32_MIN ||
                distance > INT32_MAX) {
                DbgPrint("ERROR: PageSmallAlloc::Alloc: page %p cannot be linked.\n", static_cast<void*>(memory));
                source->Free(memory);
                return nullptr;
            }
            page = new (memory) Page{};
            ++pages;
        }
        page->sizeClass = static_cast<std::uint16_t>(sizeClass);
        page->used = 0;
        // Chain every slot in address order.
        std::uint32_t slots = (kPageSize - kHeaderSize) / size;
        page->freeHead = kHeaderSize;
        // For size 48 there are 4080 / 48 = 85 slots, at offsets 16, 64 and so on up to 4048. The
        // last link is 0, which ends the chain because offset 0 is the header.
        for (std::uint32_t i = 0; i < slots; ++i) {
            std::uint32_t slot = kHeaderSize + i * size;
            page->LinkIn(slot) = i + 1 < slots ? slot + size : 0;
            page->HideSlot(slot);
        }
        Push(&open[sizeClass], page);
    }
    void* p = page->Alloc(this);
#if defined(BRONDELS_SANITIZE)
    if (!live) live = new LiveSlots;
    live->pages[page].set((static_cast<char*>(p) - page->Bytes()) / 16);
#endif
    return p;
}

void PageSmallAlloc::FreeAlloc(unsigned int, void* p) {
    if (reinterpret_cast<std::uintptr_t>(p) < kPageSize) return;
    // Clearing the low 12 bits gives the page start: 0x20A30 lies in the page at 0x20000, at slot
    // offset 0xA30.
    Page* page = reinterpret_cast<Page*>(reinterpret_cast<std::uintptr_t>(p) & ~std::uintptr_t{kPageSize - 1});
#if defined(BRONDELS_SANITIZE)
    if (!ReleaseLiveSlot(page, p)) {
        DbgPrint("ERROR: PageSmallAlloc::FreeAlloc: %p is not a live small object, ignored.\n", p);
        return;
    }
#endif
    page->Free(this, p);
}

} // namespace TavrenMemMgt
