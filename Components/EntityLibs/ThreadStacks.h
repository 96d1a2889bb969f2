// Stacks of the behaviour threads: 256 KB each, reserved and committed by
// the kernel as they are touched, with a guard page below; an overflow into
// the guard page stops the program with a message. Stacks are pooled: a
// deleted thread's stack serves the next thread that starts.
#pragma once

#include <cstddef>

namespace ThreadStacks {
constexpr std::size_t kStackBytes = 256 * 1024;
// The lowest usable byte of a stack; null (with a message) when the host
// refuses the mapping.
void* Take();
void Give(void* stack);
inline void* Top(void* stack) {
    return static_cast<char*>(stack) + kStackBytes;
}
// Stacks made so far, and stacks waiting in the pool.
int Made();
int Pooled();
} // namespace ThreadStacks
