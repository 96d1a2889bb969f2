// The small-object allocator: 4 KB pages from an aligned page source, each
// carved into equal slots of one size class (16 to 2032 bytes in steps of 16).
// A slot has no header of its own: its page is found by masking the address,
// and the page's 16-byte header says the class.
//
// Page header (32-bit fields): previous page, next page (both as page-index
// distances from the first page the allocator took, kNoPage meaning none),
// head of the free-slot chain (offset inside the page, 0 when full), slots in
// use (16 bits), size class (16 bits). A free slot's first word is the offset
// of the next free slot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "core/IAllocator.h"

namespace TavrenMemMgt {

class PageSmallAlloc {
public:
    static constexpr int kClasses = 127;
    static constexpr unsigned int kPageSize = 4096;
    static constexpr unsigned int kLargest = 16 * kClasses;

    // The count is not used (the program passes 4).
    constexpr PageSmallAlloc(AlignedMemAllocator* pageSource, unsigned int /*count*/) : source(pageSource) {}
    ~PageSmallAlloc();
    PageSmallAlloc(const PageSmallAlloc&) = delete;
    PageSmallAlloc& operator=(const PageSmallAlloc&) = delete;

    // size must be a multiple of 16 from 16 to 2032; any other size, or a page
    // source that has no page, gives null.
    void* Alloc(unsigned int size);
    // The size is not used; pointers below 4096 (null included) are ignored.
    void FreeAlloc(unsigned int size, void* p);

    int GetObjectCount() const { return objects; }
    int GetPageCount() const { return pages; }

    struct Page;

private:
    friend struct Page;
    Page* PageAt(std::uint32_t link) const;
    std::uint32_t LinkOf(const Page* page) const;
    void Push(Page** list, Page* page);
    void Remove(Page** list, Page* page);
#if defined(BRONDELS_SANITIZE)
    bool ReleaseLiveSlot(const Page* page, const void* p);
#endif

    Page* full[kClasses] = {};
    Page* open[kClasses] = {};
    Page* spare = nullptr;
    int objects = 0;
    int pages = 0;
    int spareCount = 0;
    int spareLimit = 0;
    AlignedMemAllocator* source;
    // Page links are distances from the first page taken.
    std::uintptr_t base = 0;
#if defined(BRONDELS_SANITIZE)
    // Sanitizer builds keep, outside the pages, which slots are live, so a
    // foreign or repeated free is reported instead of corrupting a page.
    struct LiveSlots* live = nullptr;
#endif
};

// The slot size that holds a record of the given size.
constexpr unsigned int SmallSlotSize(std::size_t bytes) {
    return static_cast<unsigned int>((bytes + 15) & ~std::size_t{15});
}

// Records kept in small-object slots: constructed value-initialised, null when
// the allocator has no room.
template <class T> T* NewSmallObject(PageSmallAlloc* allocator) {
    static_assert(sizeof(T) <= PageSmallAlloc::kLargest, "too large for a small-object slot");
    void* p = allocator ? allocator->Alloc(SmallSlotSize(sizeof(T))) : nullptr;
    return p ? new (p) T{} : nullptr;
}

template <class T> void DeleteSmallObject(PageSmallAlloc* allocator, T* object) {
    if (!object) return;
    object->~T();
    allocator->FreeAlloc(SmallSlotSize(sizeof(T)), object);
}

} // namespace TavrenMemMgt

// The program's small-object allocator over the page pool, built by the entry
// unit, and the pointer through which the engine reaches it.
extern TavrenMemMgt::PageSmallAlloc internalSmallObjAlloc;
extern TavrenMemMgt::PageSmallAlloc* smallObjAlloc;
