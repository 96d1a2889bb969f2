// The program's one C-library random sequence: the additive feedback
// generator behind the C library's rand() and random() (31 words, taps 31
// and 3, seeded by the same minimal-standard recurrence and run 310 draws
// in), reproduced draw for draw without the library's lock. Every game
// draw that the C rand() used to make comes from here, so all of them
// share one sequence, started as if seeded with 1.
#pragma once

#include <cstdint>

namespace crand {

// The largest draw (RAND_MAX of the C library it reproduces).
constexpr int kMax = 0x7fffffff;

class Generator {
public:
    constexpr explicit Generator(std::uint32_t seed = 1) { Seed(seed); }

    constexpr void Seed(std::uint32_t seed) {
        if (seed == 0) seed = 1;
        std::int32_t word = static_cast<std::int32_t>(seed);
        state[0] = static_cast<std::uint32_t>(word);
        for (int i = 1; i < kDegree; ++i) {
            // 16807 * word mod (2^31 - 1) without overflow (Schrage).
            const long hi = word / 127773;
            const long lo = word % 127773;
            long next = 16807 * lo - 2836 * hi;
            if (next < 0) next += 2147483647;
            word = static_cast<std::int32_t>(next);
            state[i] = static_cast<std::uint32_t>(word);
        }
        front = kSeparation;
        rear = 0;
        for (int i = 0; i < 10 * kDegree; ++i) Next();
    }

    constexpr int Next() {
        const std::uint32_t v = state[front] + state[rear];
        state[front] = v;
        if (++front == kDegree) front = 0;
        if (++rear == kDegree) rear = 0;
        return static_cast<int>(v >> 1);
    }

private:
    static constexpr int kDegree = 31;
    static constexpr int kSeparation = 3;
    std::uint32_t state[kDegree] = {};
    int front = 0;
    int rear = 0;
};

// The shared sequence: Seed as srand, Rand as rand. Shared gives the
// generator itself (tests keep a copy to put it back).
void Seed(std::uint32_t seed);
int Rand();
Generator& Shared();

} // namespace crand
