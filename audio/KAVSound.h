// The audio library's two-ended sound-memory manager, used by the package
// loader for sound blocks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "audio/KAV.h"

namespace KAV {

// Sound memory, handed out from two ends in 64-byte steps: direction 1 from
// the low end, 0 from the high end. The low end never starts at 0, so a
// recorded state is never all zero.
class ISndMemory {
public:
    struct CState {
        std::uint32_t mLow = 0;
        std::uint32_t mHigh = 0;
    };
    static ISndMemory* GetManager();
    // kind 1: sound memory. Returns the address, 0 when it does not fit.
    std::uint32_t MemAlloc(std::uint32_t size, int kind);
    int GetDirection() const { return mDirection; }
    void SetDirection(int direction) { mDirection = direction; }
    CState GetState() const { return {mLow, mHigh}; }
    // Ends 0 (high), 1 (low), 2 (both).
    void RestoreState(const CState& state);
    void Reset();

    static constexpr std::uint32_t kFirst = 0x5000; // above the sound processor's reserved areas
    static constexpr std::uint32_t kSize = 2u << 20;

private:
    std::uint32_t mLow = kFirst;
    std::uint32_t mHigh = kSize;
    int mDirection = 1;
};

} // namespace KAV
