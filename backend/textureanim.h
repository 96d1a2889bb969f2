// Animated and composed textures from packages, over their records in
// package memory (16 and 28 bytes): a flip-book of frame textures shown at
// 12 frames a second of game time, and a picture painted from scrolling,
// spinning layers into the renderer's 128 x 128 off-screen buffer.
#pragma once

#include <cstdint>

#include "backend/texture.h"

class TTextureAnimationInstance : public TTextureBase {
public:
    explicit TTextureAnimationInstance(std::uint32_t record) : mRecord(record) {}
    // Advances the time once per frame and selects the current frame.
    void Select(TRenderer* renderer) override;
    void GetWidthHeight(unsigned int* width, unsigned int* height) override;
    void GetWidthHeightRaw(unsigned int& width, unsigned int& height) override;
    bool Flipped() override;
    // Animations inside animations are followed this deep at most.
    static constexpr int kMaxNesting = 4;
    std::uint32_t Record() const { return mRecord; }

private:
    // The first frame's texture, or null.
    TTextureBase* FirstFrame() const;
    std::uint32_t mRecord;
};

class TTextureComposition : public TTextureBase {
public:
    explicit TTextureComposition(std::uint32_t record) : mRecord(record) {}
    // Paints the layers into the off-screen buffer unless it already holds
    // this composition's picture of this frame, then selects that buffer.
    void Select(TRenderer* renderer) override;
    void GetWidthHeight(unsigned int* width, unsigned int* height) override;
    void GetWidthHeightRaw(unsigned int& width, unsigned int& height) override;
    bool Flipped() override { return false; }
    std::uint32_t Record() const { return mRecord; }

private:
    std::uint32_t mRecord;
};
