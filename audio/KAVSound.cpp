// Sound-memory manager.
#include "audio/KAVSound.h"

namespace KAV {

ISndMemory* ISndMemory::GetManager() {
    static ISndMemory manager;
    return &manager;
}

std::uint32_t ISndMemory::MemAlloc(std::uint32_t size, int kind) {
    if (kind != 1 || size == 0) return 0;
    // Rounding in 64 bits keeps a size near 4 GiB from wrapping to 0; 100 bytes become 128.
    std::uint64_t rounded = (std::uint64_t(size) + 63) & ~std::uint64_t(63);
    if (rounded > mHigh - mLow) return 0;
    if (mDirection == 0) {
        mHigh -= static_cast<std::uint32_t>(rounded);
        return mHigh;
    }
    std::uint32_t a = mLow;
    mLow += static_cast<std::uint32_t>(rounded);
    return a;
}

// Gives back what was taken since the state was recorded, at the ends the current direction
// selects. A default CState fails the range check and changes nothing.
void ISndMemory::RestoreState(const CState& state) {
    if (state.mLow < kFirst || state.mHigh > kSize || state.mLow > state.mHigh) return;
    if (mDirection == 1 || mDirection == 2) mLow = state.mLow;
    if (mDirection == 0 || mDirection == 2) mHigh = state.mHigh;
}

void ISndMemory::Reset() {
    mLow = kFirst;
    mHigh = kSize;
    mDirection = 1;
}

} // namespace KAV
