// Sanitizer hints of the memory pools. Without the address sanitizer these
// do nothing.
//
// Marks memory that a pool holds free as unusable, so a use after free inside
// a pool is reported like one in the C heap.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#endif

inline void PoisonRegion([[maybe_unused]] const void* p, [[maybe_unused]] std::size_t size) {
#if defined(__SANITIZE_ADDRESS__)
    ASAN_POISON_MEMORY_REGION(p, size);
#endif
}

inline void UnpoisonRegion([[maybe_unused]] const void* p, [[maybe_unused]] std::size_t size) {
#if defined(__SANITIZE_ADDRESS__)
    ASAN_UNPOISON_MEMORY_REGION(p, size);
#endif
}

// Memory that lives for the rest of the run by design, even when the only
// pointers to it sit in memory released at exit: not reported as a leak.
inline void KeepForTheRun([[maybe_unused]] const void* p) {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_ignore_object(p);
#endif
}
