// Textures and the video-memory texture caches. Texture and palette records
// lie in bus memory at their package layout and are read and written through
// accessors at their byte offsets; the C++ object beside a record carries
// the cache links.
#pragma once

#include <cstdint>
#include <cstring>

class TRenderer;
class TTextureManager;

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
struct TGSTex0Clut {
    std::uint32_t mWord;
};

template <class T> void ZeroMemory(T& record) { std::memset(&record, 0, sizeof record); }

// The empty texture: selecting it only flushes.
class TTextureNone : public TTextureBase {
public:
    ~TTextureNone() override = default;
    void Select(TRenderer* renderer) override;
    void GetWidthHeight(unsigned int* width, unsigned int* height) override { *width = *height = 0; }
    void GetWidthHeightRaw(unsigned int& width, unsigned int& height) override { width = height = 0; }
    bool Flipped() override { return false; }
};
extern TTextureNone gTextureNone;
// Bus address of gTextureNone's 16-byte record (its handle at offset 0):
// what relocation kind 3 writes into a slot.
std::uint32_t TextureNoneRecord();

class TPalette;

// Anything that occupies video memory. The record starts with the class
// word (the object's handle), the two link words, state, CLUT load byte,
// pixel format and the range.
class TPhysicalTexture : public TTextureBase {
public:
    enum : std::uint8_t { kResident = 1, kFlipped = 2 };
    // A record of its own in bus memory (run-time textures, sentinels).
    TPhysicalTexture();
    // Over a package record at a bus address.
    explicit TPhysicalTexture(std::uint32_t record);
    ~TPhysicalTexture() override;
    TPhysicalTexture(const TPhysicalTexture&) = delete;
    TPhysicalTexture& operator=(const TPhysicalTexture&) = delete;

    bool Flipped() override { return (State() & kFlipped) != 0; }
    virtual void Remove(TRenderer* renderer);

    // Record access at byte offsets.
    std::uint8_t* Record() const { return mRecord; }
    std::uint32_t RecordAddress() const { return mRecordAddress; }
    std::uint8_t U8(unsigned off) const { return mRecord[off]; }
    std::uint16_t U16(unsigned off) const { std::uint16_t v; std::memcpy(&v, mRecord + off, 2); return v; }
    std::uint32_t U32(unsigned off) const { std::uint32_t v; std::memcpy(&v, mRecord + off, 4); return v; }
    std::uint64_t U64(unsigned off) const { std::uint64_t v; std::memcpy(&v, mRecord + off, 8); return v; }
    void SetU8(unsigned off, std::uint8_t v) { mRecord[off] = v; }
    void SetU16(unsigned off, std::uint16_t v) { std::memcpy(mRecord + off, &v, 2); }
    void SetU32(unsigned off, std::uint32_t v) { std::memcpy(mRecord + off, &v, 4); }
    void SetU64(unsigned off, std::uint64_t v) { std::memcpy(mRecord + off, &v, 8); }

    std::uint8_t State() const { return U8(12); }
    void SetState(std::uint8_t v) { SetU8(12, v); }
    std::uint8_t ClutLoad() const { return U8(13); }
    void SetClutLoad(std::uint8_t v) { SetU8(13, v); }
    std::uint16_t PixelFormat() const { return U16(14); }
    void SetPixelFormat(std::uint16_t v) { SetU16(14, v); }
    std::uint16_t VramStart() const { return U16(16); }
    void SetVramStart(std::uint16_t v) { SetU16(16, v); }
    std::uint16_t VramEnd() const { return U16(18); }
    void SetVramEnd(std::uint16_t v) { SetU16(18, v); }
    bool Resident() const { return (State() & kResident) != 0; }

    // Cache links (beside the record).
    TPhysicalTexture* mVramNext = nullptr;
    TPhysicalTexture* mVramPrev = nullptr;

    // Places the entry in a cache (size in blocks; align: kNever,
    // kWhenFormatsDiffer, kAlways); returns false, with a message once, when
    // it can never fit.
    enum { kNever = 0, kWhenFormatsDiffer = 1, kAlways = 2 };
    bool Place(TTextureManager& cache, unsigned blocks, int align);
    // Clears residency and unlinks.
    void Evict();

protected:
    // The common opening of a texture's select, for a packet of the given
    // size: ends it at once when the texture is already current and sends
    // the empty texture when its palette can never fit. False when the
    // select is complete (or the packet could not be reserved); otherwise
    // the packet is open after its flush and palette is the texture's
    // palette (null without one).
    bool OpenSelect(TRenderer* renderer, unsigned bytes, std::uint32_t paletteAddress, TPalette*& palette);

    std::uint8_t* mRecord = nullptr;
    std::uint32_t mRecordAddress = 0;
    bool mOwnsRecord = false;
    bool mTooLargeReported = false;
};

class TPalette;

// A single-level texture (record of 64 bytes).
class TTexture : public TPhysicalTexture {
public:
    TTexture() = default;
    explicit TTexture(std::uint32_t record) : TPhysicalTexture(record) {}
    void Select(TRenderer* renderer) override;
    void GetWidthHeight(unsigned int* width, unsigned int* height) override;
    void GetWidthHeightRaw(unsigned int& width, unsigned int& height) override;

    std::uint32_t PaletteAddress() const { return U32(20); }
    void SetPaletteAddress(std::uint32_t a) { SetU32(20, a); }
    std::uint64_t Tex1() const { return U64(24); }
    void SetTex1(std::uint64_t v) { SetU64(24, v); }
    std::uint64_t Tex0() const { return U64(32); }
    void SetTex0(std::uint64_t v) { SetU64(32, v); }
    std::uint64_t BitBltBuf() const { return U64(40); }
    void SetBitBltBuf(std::uint64_t v) { SetU64(40, v); }
    std::uint64_t TrxReg() const { return U64(48); }
    void SetTrxReg(std::uint64_t v) { SetU64(48, v); }
    std::uint32_t ImagePacket() const { return U32(56); }
    void SetImagePacket(std::uint32_t a) { SetU32(56, a); }
    std::uint16_t ImagePacketQwords() const { return U16(60); }
    void SetImagePacketQwords(std::uint16_t v) { SetU16(60, v); }
    std::uint16_t VramBlocks() const { return U16(62); }
    void SetVramBlocks(std::uint16_t v) { SetU16(62, v); }
};

// A CLUT (record of 48 bytes); selected through its textures.
class TPalette : public TPhysicalTexture {
public:
    TPalette() = default;
    explicit TPalette(std::uint32_t record) : TPhysicalTexture(record) {}
    void Select(TRenderer*) override {}
    void GetWidthHeight(unsigned int*, unsigned int*) override {}
    void GetWidthHeightRaw(unsigned int&, unsigned int&) override {}
    void Remove(TRenderer* renderer) override;
    // Uploads into the palette cache when not resident; returns false when
    // the palette can never fit its cache.
    bool SelectPalette(TRenderer* renderer);

    std::uint32_t Clut() const { return U32(20); }
    void SetClut(std::uint32_t v) { SetU32(20, v); }
    std::uint64_t BitBltBuf() const { return U64(24); }
    void SetBitBltBuf(std::uint64_t v) { SetU64(24, v); }
    std::uint64_t TrxReg() const { return U64(32); }
    void SetTrxReg(std::uint64_t v) { SetU64(32, v); }
    std::uint32_t ImagePacket() const { return U32(40); }
    void SetImagePacket(std::uint32_t a) { SetU32(40, a); }
    std::uint16_t ImagePacketQwords() const { return U16(44); }
    void SetImagePacketQwords(std::uint16_t v) { SetU16(44, v); }
    std::uint16_t VramBlocks() const { return U16(46); }
    void SetVramBlocks(std::uint16_t v) { SetU16(46, v); }
};

// A texture with up to 7 levels (record of 64 bytes plus 24-byte levels).
class TTextureMipMapped : public TPhysicalTexture {
public:
    TTextureMipMapped() = default;
    explicit TTextureMipMapped(std::uint32_t record) : TPhysicalTexture(record) {}
    void Select(TRenderer* renderer) override;
    void GetWidthHeight(unsigned int*, unsigned int*) override {}
    void GetWidthHeightRaw(unsigned int&, unsigned int&) override {}

    std::uint32_t PaletteAddress() const { return U32(20); }
    std::uint64_t Tex1() const { return U64(24); }
    std::uint64_t Tex0() const { return U64(32); }
    void SetTex0(std::uint64_t v) { SetU64(32, v); }
    std::uint64_t MipTbp1() const { return U64(40); }
    void SetMipTbp1(std::uint64_t v) { SetU64(40, v); }
    std::uint64_t MipTbp2() const { return U64(48); }
    void SetMipTbp2(std::uint64_t v) { SetU64(48, v); }
    std::uint16_t LevelCount() const { return U16(56); }
    std::uint16_t VramBlocks() const { return U16(58); }
    std::uint32_t Levels() const { return U32(60); }
};

// A scratch range of video memory for the full-screen passes.
class TTextureReservation : public TPhysicalTexture {
public:
    void Select(TRenderer*) override {}
    void GetWidthHeight(unsigned int*, unsigned int*) override {}
    void GetWidthHeightRaw(unsigned int&, unsigned int&) override {}
    unsigned int Reserve(TRenderer* renderer, bool forcePageAlign);

    std::uint32_t mVramBlocks = 0;
    std::uint32_t mReservedStart = 0;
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
    // Entries still in the list leave it (they outlive the cache).
    ~TTextureManager() { DynamicReset(); }
    TTextureManager(const TTextureManager&) = delete;
    TTextureManager& operator=(const TTextureManager&) = delete;
    void SetStartAndEnd(unsigned short start, unsigned short end);
    void DynamicReset();

    TTextureDummy mHeadSentinel;
    TTextureDummy mTailSentinel;
    TPhysicalTexture* mCursor = nullptr;
    TTextureBase* mCurrent = nullptr;
};

// Part of the frame or depth buffer seen as a texture, by mode: 0 the frame
// buffer (bilinear), 1 the depth buffer's area as 32-bit colour, 2 a
// 512 x 128 buffer at mBase, 3 the depth buffer in its Z format, 4 a buffer
// at mBase in mPixelFormat, 5 the depth buffer as PSMZ16 (decal, nearest),
// 6 the frame buffer's alpha bytes as indices into mPalette.
class TBufferAsTexture : public TTextureBase {
public:
    explicit TBufferAsTexture(int mode, int base = 0, int pixelFormat = 0, TPalette* palette = nullptr)
        : mMode(mode), mBase(base), mPixelFormat(pixelFormat), mPalette(palette) {}
    void Select(TRenderer* renderer) override;
    void GetWidthHeight(unsigned int* width, unsigned int* height) override {
        *width = 1024;
        *height = 256;
    }
    void GetWidthHeightRaw(unsigned int& width, unsigned int& height) override {
        width = 1024;
        height = 256;
    }
    bool Flipped() override { return false; }
    // The TEX0 value of a mode (without the palette of mode 6).
    std::uint64_t Tex0For(const TRenderer* renderer) const;
    int mMode;
    int mBase;
    int mPixelFormat;
    TPalette* mPalette;
};

// Texture creation (run-time textures).
struct TBitmapHeader {
    std::uint32_t format;
    std::uint32_t width;
    std::uint32_t height;
    std::uint16_t widthLog2;
    std::uint16_t heightLog2;
};

// Builds a non-resident texture and its image packet in the package arena.
// Outside its limits (format, sizes, image above two GIF tags): null and a
// message.
TTexture* LoadTexture(TBitmapHeader* header, TPalette* palette, void (*fill)(void*, unsigned int));
void LoadWhitePixels(void* destination, unsigned int bytes);
void CreateWhiteTexture();
extern TTexture* gWhiteTexture;

// The video-memory footprint in blocks of a w x h image of a format (0 for
// formats without one).
unsigned TextureFootprint(unsigned format, unsigned width, unsigned height);
