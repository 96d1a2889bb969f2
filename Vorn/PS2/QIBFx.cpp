#include "Vorn/PS2/QIBFx.h"

#include <cstdint>

#include "backend/gamedata.h"
#include "backend/postfx.h"
#include "backend/renderer.h"

namespace Vorn {

void QIBFxSetMotionBlur(QIBFxQuarterBits quarters, float amount) {
    const auto blend = static_cast<std::uint8_t>(static_cast<char>(static_cast<int>((1.0f - amount * 0.8f) * 128.0f)));
    for (int q = 0; q < 4; ++q)
        if (quarters & (1u << q)) gFullScreenFx.blur[q] = blend;
}

void QIBFxSetTint(QIBFxQuarterBits quarters, char r, char g, char b) {
    for (int q = 0; q < 4; ++q)
        if (quarters & (1u << q)) {
            gFullScreenFx.quarter[q].tint[0] = static_cast<std::uint8_t>(r + 15);
            gFullScreenFx.quarter[q].tint[1] = static_cast<std::uint8_t>(g + 15);
            gFullScreenFx.quarter[q].tint[2] = static_cast<std::uint8_t>(b + 15);
        }
}

void QIBFxSetWhiteAdd(QIBFxQuarterBits quarters, char w) {
    for (int q = 0; q < 4; ++q)
        if (quarters & (1u << q)) gFullScreenFx.quarter[q].tint[3] = static_cast<std::uint8_t>(w + 15);
}

// The fade's colour goes with the full-screen module's quarter records,
// which come with that module.
void QIBFxSetFade(QIBFxQuarterBits, char, char, char, char) {}

void QIBSetDecolouriseAmount(float amount) {
    if (GameData && GameData->mRenderer && GameData->mRenderer->mHaze)
        GameData->mRenderer->mHaze->mDecolouriseAmount = amount;
}

} // namespace Vorn
