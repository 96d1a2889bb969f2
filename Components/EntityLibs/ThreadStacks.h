// Stacks of the behaviour threads: 256 KB each, reserved and committed by
// the kernel as they are touched, with a guard page below; an overflow into
// the guard page stops the program with a message. Stacks are pooled: a
// deleted thread's stack serves the next thread that starts.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ThreadStacks {
constexpr std::size_t kStackBytes = 256 * 1024;
// At most this many stacks exist.
constexpr int kMaxStacks = 4096;
// The lowest usable byte of a stack; null when all kMaxStacks are in use or
// the host refuses the mapping (the caller reports it).
void* Take();
void Give(void* stack);
// Stacks lie a fixed distance apart, so their tops, where a sleeping
// thread's few hot frames live, would all fall in the same cache sets. Each
// top is moved down by its own number of cache lines (up to 64 KB) so that
// the hot frames of many stacks spread over the cache.
constexpr std::size_t kStackSpacing = 320 * 1024; // the stack and its guard
inline void* Top(void* stack) {
    const std::uintptr_t index = reinterpret_cast<std::uintptr_t>(stack) / kStackSpacing;
    return static_cast<char*>(stack) + kStackBytes - (index % 1024) * 64;
}
// Stacks made so far, and stacks waiting in the pool.
int Made();
int Pooled();
} // namespace ThreadStacks
