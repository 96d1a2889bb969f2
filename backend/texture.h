// Textures and the video-memory texture caches.
#pragma once

#include <cstdint>

class TRenderer;

class TTextureBase {
public:
    virtual ~TTextureBase() = default;
    virtual void Select(TRenderer* renderer) = 0;
    virtual void GetWidthHeight(unsigned int* width, unsigned int* height) = 0;
    virtual void GetWidthHeightRaw(unsigned int& width, unsigned int& height) = 0;
    virtual bool Flipped() = 0;
};

// The three GS register records that texture records carry.
struct TTextureEnvironmentPacked {
    std::uint64_t mTex1;
    std::uint64_t mTex0;
};
struct TTextureLoadImagePacked {
    std::uint64_t mBitBltBuf;
    std::uint64_t mTrxReg;
};

class TPhysicalTexture : public TTextureBase {
public:
    enum : std::uint8_t { kResident = 1, kFlipped = 2 };
    TPhysicalTexture() = default;
    bool Flipped() override { return (mState & kFlipped) != 0; }

    TPhysicalTexture* mVramNext = nullptr;
    TPhysicalTexture* mVramPrev = nullptr;
    std::uint8_t mState = 0;
    std::uint8_t mClutLoad = 0;
    std::uint16_t mPixelFormat = 0xFFFF;
    std::uint16_t mVramStart = 0;
    std::uint16_t mVramEnd = 0;
};

class TTexture : public TPhysicalTexture {
public:
    // Makes the texture the GS's current one. Textures here are resident
    // (their image is in video memory already); the cache's placement and
    // uploads come with package loading.
    void Select(TRenderer* renderer) override;
    void GetWidthHeight(unsigned int* width, unsigned int* height) override;
    void GetWidthHeightRaw(unsigned int& width, unsigned int& height) override;

    void* mPalette = nullptr;
    TTextureEnvironmentPacked mEnvironment{};
    TTextureLoadImagePacked mLoadImage{};
    const void* mImagePacket = nullptr;
    std::uint16_t mImagePacketQwords = 0;
    std::uint16_t mVramBlocks = 0;
};

// The sentinels of a cache list.
class TTextureDummy : public TPhysicalTexture {
public:
    void Select(TRenderer*) override {}
    void GetWidthHeight(unsigned int*, unsigned int*) override {}
    void GetWidthHeightRaw(unsigned int&, unsigned int&) override {}
};

class TTextureManager {
public:
    TTextureManager();
    TTextureManager(const TTextureManager&) = delete;
    TTextureManager& operator=(const TTextureManager&) = delete;
    void SetStartAndEnd(unsigned short start, unsigned short end);

    TTextureDummy mHeadSentinel;
    TTextureDummy mTailSentinel;
    TPhysicalTexture* mCursor = nullptr;
    TTextureBase* mCurrent = nullptr;
};

// The frame or Z buffer seen as a texture (mode 0 or 1).
class TBufferAsTexture : public TTextureBase {
public:
    explicit TBufferAsTexture(int mode) : mMode(mode) {}
    void Select(TRenderer*) override {}
    void GetWidthHeight(unsigned int* width, unsigned int* height) override {
        *width = 640;
        *height = 224;
    }
    void GetWidthHeightRaw(unsigned int& width, unsigned int& height) override {
        width = 640;
        height = 224;
    }
    bool Flipped() override { return false; }
    int mMode;
};
