// Sanitizer hints of the memory pools. Without the address sanitizer these
// do nothing.
//
// Marks memory that a pool holds free as unusable, so a use after free inside
// a pool is reported like one in the C heap.
#pragma once

#include <cstddef>

// BRONDELS_ASAN: built with the address sanitizer (g++ says so with
// __SANITIZE_ADDRESS__, clang through __has_feature).
#if defined(__SANITIZE_ADDRESS__)
#define BRONDELS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRONDELS_ASAN 1
#endif
#endif
#ifndef BRONDELS_ASAN
#define BRONDELS_ASAN 0
#endif

#if BRONDELS_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#endif

inline void PoisonRegion([[maybe_unused]] const void* p, [[maybe_unused]] std::size_t size) {
#if BRONDELS_ASAN
    ASAN_POISON_MEMORY_REGION(p, size);
#endif
}

inline void UnpoisonRegion([[maybe_unused]] const void* p, [[maybe_unused]] std::size_t size) {
#if BRONDELS_ASAN
    ASAN_UNPOISON_MEMORY_REGION(p, size);
#endif
}

// Memory that lives for the rest of the run by design, even when the only
// pointers to it sit in memory released at exit: not reported as a leak.
inline void KeepForTheRun([[maybe_unused]] const void* p) {
#if BRONDELS_ASAN
    __lsan_ignore_object(p);
#endif
}
