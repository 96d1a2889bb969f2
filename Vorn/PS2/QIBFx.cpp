/*
 * Setters for full-screen effects kept per quarter of the picture. Blur, tint, white and fade
 * changes each copy one byte from all four quarter records, pass the copies with the quarter mask
 * to SetQuarterValue, and write all four back to gFullScreenFx. Nothing is drawn here, and the
 * decolourise amount goes to the renderer's haze object instead.
 */
#include "Vorn/PS2/QIBFx.h"

#include <cstdint>

#include "Vorn/PS2/QIBFrame.h"
#include "Vorn/PS2/QIBHaze.h"
#include "backend/gamedata.h"
#include "backend/postfx.h"
#include "backend/renderer.h"

namespace Vorn {

namespace {

// One byte of every quarter's record, through SetQuarterValue.
template <typename Get>
void SetQuarterByte(QIBFxQuarterBits quarters, char value, Get byteOf) {
    char q[4];
    for (int i = 0; i < 4; ++i) q[i] = char(byteOf(i));
    SetQuarterValue(quarters, value, q[0], q[1], q[2], q[3]);
    for (int i = 0; i < 4; ++i) byteOf(i) = std::uint8_t(q[i]);
}

// Byte k (0 red, 1 green, 2 blue, 3 alpha) of a quarter's fade colour: the
// colour word's bytes from the lowest up.
struct FadeByte {
    int quarter, k;
    operator std::uint8_t() const { return std::uint8_t(gFullScreenFx.quarter[quarter].solid >> (8 * k)); }
    FadeByte& operator=(std::uint8_t v) {
        std::uint32_t& w = gFullScreenFx.quarter[quarter].solid;
        // Clears the channel's eight bits before setting them: with k = 1 and v = 0x20, 0xAABBCCDD
        // becomes 0xAABB20DD.
        w = (w & ~(0xFFu << (8 * k))) | std::uint32_t(v) << (8 * k);
        return *this;
    }
};

void SetFadeByte(QIBFxQuarterBits quarters, char value, int k) {
    char q[4];
    for (int i = 0; i < 4; ++i) q[i] = char(std::uint8_t(FadeByte{i, k}));
    SetQuarterValue(quarters, value, q[0], q[1], q[2], q[3]);
    for (int i = 0; i < 4; ++i) {
        FadeByte b{i, k};
        b = std::uint8_t(q[i]);
    }
}

} // namespace

void QIBFxSetMotionBlur(QIBFxQuarterBits quarters, float amount) {
    // More blur gives a smaller blend byte: amount 0 gives 128 (0x80 once stored unsigned), amount
    // 1 gives 25.
    const char blend = static_cast<char>(QIBClampedInt((1.0f - amount * 0.8f) * 128.0f));
    SetQuarterByte(quarters, blend, [](int q) -> std::uint8_t& { return gFullScreenFx.blur[q]; });
}

void QIBFxSetTint(QIBFxQuarterBits quarters, char r, char g, char b) {
    const char rgb[3] = {r, g, b};
    for (int k = 0; k < 3; ++k)
        SetQuarterByte(quarters, char(rgb[k] + 15),
                       [k](int q) -> std::uint8_t& { return gFullScreenFx.quarter[q].tint[k]; });
}

// Shares the tint record: white is its fourth byte, so QIBFxSetTint leaves it alone.
void QIBFxSetWhiteAdd(QIBFxQuarterBits quarters, char w) {
    SetQuarterByte(quarters, char(w + 15), [](int q) -> std::uint8_t& { return gFullScreenFx.quarter[q].tint[3]; });
}

void QIBFxSetFade(QIBFxQuarterBits quarters, char r, char g, char b, char a) {
    const char rgba[4] = {r, g, b, a};
    // Each channel is stored 15 higher, so an argument of 0 becomes 0x0F.
    for (int k = 0; k < 4; ++k) SetFadeByte(quarters, char(rgba[k] + 15), k);
}

// Without a renderer and its haze object the amount is dropped, not kept for later.
void QIBSetDecolouriseAmount(float amount) {
    if (GameData && GameData->mRenderer && GameData->mRenderer->mHaze)
        GameData->mRenderer->mHaze->mDecolouriseAmount = amount;
}

} // namespace Vorn
