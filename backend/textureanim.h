// Animated and composed textures from packages. Their records are kept
// (16 and 28 bytes); until their drawing is built they select as the empty
// texture.
#pragma once

#include <cstdint>

#include "backend/texture.h"

class TTextureAnimationInstance : public TTextureBase {
public:
    explicit TTextureAnimationInstance(std::uint32_t record) : mRecord(record) {}
    void Select(TRenderer* renderer) override { gTextureNone.Select(renderer); }
    void GetWidthHeight(unsigned int* width, unsigned int* height) override;
    void GetWidthHeightRaw(unsigned int& width, unsigned int& height) override;
    bool Flipped() override;
    std::uint32_t Record() const { return mRecord; }

private:
    // The first frame's texture, or null.
    TTextureBase* FirstFrame() const;
    std::uint32_t mRecord;
};

class TTextureComposition : public TTextureBase {
public:
    explicit TTextureComposition(std::uint32_t record) : mRecord(record) {}
    void Select(TRenderer* renderer) override { gTextureNone.Select(renderer); }
    void GetWidthHeight(unsigned int* width, unsigned int* height) override;
    void GetWidthHeightRaw(unsigned int& width, unsigned int& height) override;
    bool Flipped() override { return false; }
    std::uint32_t Record() const { return mRecord; }

private:
    std::uint32_t mRecord;
};
