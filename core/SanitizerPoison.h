// Marks memory that a pool holds free as unusable in sanitizer builds, so a
// use after free inside a pool is reported like one in the C heap. Without
// the address sanitizer these do nothing.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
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
