// Texture selection and the video-memory texture and palette caches.
#include "backend/texture.h"

#include <cstdio>
#include <new>

#include "backend/display.h"
#include "backend/gamedata.h"
#include "backend/memorymanager.h"
#include "backend/qibobjects.h"
#include "backend/renderer.h"
#include "platform/hw/Bus.h"
#include "platform/host/Console.h"
#include "platform/host/GameWarnings.h"

// Brings textures and palettes into video memory when they are selected and writes the GS register
// packets that make them current. A select passes through OpenSelect, then Place, which finds a
// range in the cache list, then UploadRegisters and RefAndReopen, which send the image, and ends
// with one packet of texture registers. These steps share one open DMA packet: each helper expects
// it open with its second VIF code still to be set. Textures and palettes use separate caches,
// each an address-ordered list between two sentinels with a cursor at the latest placement.
// LoadTexture builds textures at run time, while TBufferAsTexture points the GS at existing
// buffers and bypasses the texture cache.
TTextureNone gTextureNone;
TTexture* gWhiteTexture = nullptr;

namespace {

// Large enough for a texture record, whose last field is the 16-bit block count at offset 62;
// palette and sentinel records use less of it.
constexpr unsigned kRecordBytes = 64;

// Worst case of one select: upload, REF, palette upload and REF, registers.
constexpr std::size_t kSelectBytes = 16 * 24;

// The second VIF code of the open packet's tag.
void SetSecondVif(DmaStream& s, std::uint32_t code) { std::memcpy(s.CurrentTag() + 12, &code, 4); }

// Needs an open packet and closes it. The DIRECT count of 5 is one GIF tag plus the four A+D
// quadwords, so adding a register means raising both this count and NLOOP. TRXDIR comes last
// because writing it starts the transfer with the other three values.
void UploadRegisters(DmaStream& s, const TRenderer* r, std::uint64_t bitBltBuf, std::uint64_t trxReg) {
    SetSecondVif(s, dma::kVifDirect + 5);
    GifTag128 t = WithNloop(r->mAPlusDTag, 4);
    s.PutQuad(t.lo, t.hi);
    s.AD(gs::BITBLTBUF, bitBltBuf);
    s.AD(gs::TRXPOS, 0);
    s.AD(gs::TRXREG, trxReg);
    s.AD(gs::TRXDIR, 0);
    s.ClosePacket();
}

// A REF packet sending an image packet in place, then a new CNT packet whose
// first VIF code is NOP.
void RefAndReopen(DmaStream& s, std::uint32_t packet, std::uint16_t qwords) {
    // The image is not copied into the stream: the tag holds its bus address and quadword count,
    // so the image packet must stay in place and unchanged until DMA has read it.
    s.OpenPacket();
    std::uint64_t tag = dma::Tag(qwords, dma::kTagRef, packet);
    std::memcpy(s.CurrentTag(), &tag, 8);
    s.CheckKickInternal();
    s.OpenPacket();
    // The next step patches the second NOP with its own DIRECT code; if nothing follows, the
    // packet is harmless to close as it stands.
    s.SetTagVif(dma::kVifNop, dma::kVifNop);
}

// Replaces the 14-bit destination block in bits 32 to 45 and keeps buffer widths, formats and the
// source half.
std::uint64_t WithDbp(std::uint64_t bitBltBuf, unsigned block) {
    return (bitBltBuf & ~(std::uint64_t(0x3FFF) << 32)) | (std::uint64_t(block & 0x3FFF) << 32);
}

// The select of an entry that can never fit its cache: an empty texture.
void NonePacket(DmaStream& s, TRenderer* r) {
    s.SetTagVif(dma::kVifFlushA, dma::kVifNop);
    s.ClosePacket();
    // With no current texture, the next select of a cached texture runs in full instead of taking
    // the short path in OpenSelect.
    r->mTextureManager.mCurrent = nullptr;
}

} // namespace

// ---------------------------------------------------------------------------

void TTextureNone::Select(TRenderer* renderer) {
    // mCurrent is left alone: no texture register is written here, so the texture selected before
    // is still the one the GS holds.
    DmaStream& s = renderer->mStream;
    if (!s.Reserve(16)) return;
    s.OpenPacket();
    s.SetTagVif(dma::kVifFlushA, dma::kVifNop);
    s.ClosePacket();
}

// Built on first use and kept. If the allocation fails, record stays 0 and the next call tries
// again.
std::uint32_t TextureNoneRecord() {
    static std::uint32_t record = 0;
    if (!record) {
        void* p = platform::hw::BusAlloc(16);
        if (!p) return 0;
        std::memset(p, 0, 16);
        std::uint32_t handle = QibRegisterObject(&gTextureNone, QibFamily::Texture, 0, nullptr);
        std::memcpy(p, &handle, 4);
        record = platform::hw::BusAddress(p);
    }
    return record;
}

// ---------------------------------------------------------------------------

TPhysicalTexture::TPhysicalTexture() {
    void* p = platform::hw::BusAlloc(kRecordBytes);
    if (p) {
        mRecord = static_cast<std::uint8_t*>(p);
        // The heap fallback leaves mRecordAddress at 0, which is how the destructor tells delete[]
        // from BusFree.
        mRecordAddress = platform::hw::BusAddress(p);
    } else {
        mRecord = new std::uint8_t[kRecordBytes];
    }
    std::memset(mRecord, 0, kRecordBytes);
    mOwnsRecord = true;
    // A value unlike the formats LoadTexture accepts, so an entry that keeps it, such as a
    // reservation, counts as a format change beside a texture and gets page alignment in Place.
    SetPixelFormat(0xFFFF);
}

TPhysicalTexture::TPhysicalTexture(std::uint32_t record) {
    // 20 bytes span the common header, up to and including VramEnd at offset 18. mOwnsRecord stays
    // false, so the destructor neither frees the record nor unregisters its handle.
    mRecord = platform::hw::BusPointer(record, 20);
    mRecordAddress = record;
}

TPhysicalTexture::~TPhysicalTexture() {
    // Must come before the record is released, because Evict writes the state byte in it. It also
    // keeps neighbours from pointing at a dead object.
    if (mVramPrev || mVramNext) Evict();
    if (!mOwnsRecord) return;
    if (U32(0)) QibUnregisterObject(U32(0));
    if (mRecordAddress) platform::hw::BusFree(mRecord);
    else delete[] mRecord;
}

void TPhysicalTexture::Evict() {
    // Only the resident bit is cleared; kFlipped survives. The cache's cursor and current texture
    // are not touched here, so callers such as Place, Remove and DynamicReset set them.
    SetState(static_cast<std::uint8_t>(State() & ~kResident));
    if (mVramPrev) mVramPrev->mVramNext = mVramNext;
    if (mVramNext) mVramNext->mVramPrev = mVramPrev;
    mVramPrev = mVramNext = nullptr;
}

bool TPhysicalTexture::Place(TTextureManager& cache, unsigned blocks, int align) {
    // The sentinels carry the cache bounds: the area runs from the head's end to the tail's start.
    unsigned areaStart = cache.mHeadSentinel.VramEnd(), areaEnd = cache.mTailSentinel.VramStart();
    unsigned area = areaEnd > areaStart ? areaEnd - areaStart : 0;
    if (blocks > area) {
        if (!mTooLargeReported)
            platform::ConsoleError("Texture cache: an entry of %u blocks does not fit an area of %u blocks\n", blocks, area);
        mTooLargeReported = true;
        return false;
    }
    // Placement works like a ring: each entry goes after the latest one, wraps at the end of the
    // area and overwrites what lies ahead. Example: with the cursor ending at block 8200 and a
    // different format, a 64-block entry rounds up to the 32-block page at 8224 and takes 8224 to
    // 8288.
    TPhysicalTexture* cursor = cache.mCursor;
    unsigned start = cursor->VramEnd();
    // The first entry after the head (a reset or a wrap) starts unaligned.
    if (align == kAlways ||
        (align == kWhenFormatsDiffer && cursor != &cache.mHeadSentinel && PixelFormat() != cursor->PixelFormat()))
        start = (start + 31) & ~31u;
    // The first test guards the unsigned subtraction, since rounding can pass the end: with
    // areaEnd 100 and a cursor ending at 98, start becomes 128 and 100 - 128 would wrap to a huge
    // value.
    if (start > areaEnd || areaEnd - start < blocks) {
        // The wrap is certain to fit, because blocks was checked against the whole area above.
        start = areaStart;
        cursor = &cache.mHeadSentinel;
    }
    TPhysicalTexture* next = cursor->mVramNext;
    mVramPrev = cursor;
    mVramNext = next;
    cursor->mVramNext = this;
    if (next) next->mVramPrev = this;
    // Neither cast loses bits: start + blocks is at most areaEnd, which came from a 16-bit field.
    SetVramStart(static_cast<std::uint16_t>(start));
    SetVramEnd(static_cast<std::uint16_t>(start + blocks));
    // The list is in address order, so overlapped entries directly follow this one. Each one that
    // starts below end is evicted, even if only partly covered; one starting exactly at end stays.
    unsigned end = start + blocks;
    while (mVramNext && mVramNext != &cache.mTailSentinel && mVramNext->VramStart() < end) mVramNext->Evict();
    // Also replaces a cursor that the loop above may have evicted after a wrap.
    cache.mCursor = this;
    SetState(static_cast<std::uint8_t>(State() | kResident));
    return true;
}

void TPhysicalTexture::Remove(TRenderer* renderer) {
    // Saved first because Evict clears the links. Moving the cursor back to the predecessor lets
    // the next placement reuse the freed range.
    TPhysicalTexture* prev = mVramPrev;
    if (Resident()) Evict();
    TTextureManager& cache = renderer->mTextureManager;
    if (cache.mCursor == this) cache.mCursor = prev ? prev : &cache.mHeadSentinel;
    // Otherwise a later select of this object would take the short path and skip the upload.
    if (cache.mCurrent == this) cache.mCurrent = nullptr;
}

void TPalette::Remove(TRenderer* renderer) {
    // Same repair as for textures, in the palette cache. SelectPalette records no current entry,
    // so the cursor is all that needs moving.
    TPhysicalTexture* prev = mVramPrev;
    if (Resident()) Evict();
    TTextureManager& cache = renderer->mPaletteManager;
    if (cache.mCursor == this) cache.mCursor = prev ? prev : &cache.mHeadSentinel;
}

// ---------------------------------------------------------------------------

TTextureManager::TTextureManager() {
    // Both bounds are still 0 from the cleared records, so until SetStartAndEnd is called the area
    // is empty and Place refuses entries of one block or more.
    mHeadSentinel.mVramNext = &mTailSentinel;
    mTailSentinel.mVramPrev = &mHeadSentinel;
    mCursor = &mHeadSentinel;
}

// Sets the bounds and restarts placement at the front. Entries already in the list are not
// evicted; DynamicReset does that.
void TTextureManager::SetStartAndEnd(unsigned short start, unsigned short end) {
    mHeadSentinel.SetVramEnd(start);
    mTailSentinel.SetVramStart(end);
    mCurrent = nullptr;
    mCursor = &mHeadSentinel;
}

// Each Evict unlinks the first entry, so the head's next link advances until it reaches the tail.
// The evicted objects live on and upload again when next selected.
void TTextureManager::DynamicReset() {
    while (mHeadSentinel.mVramNext && mHeadSentinel.mVramNext != &mTailSentinel) mHeadSentinel.mVramNext->Evict();
    mCurrent = nullptr;
    mCursor = &mHeadSentinel;
}

// ---------------------------------------------------------------------------

bool TPalette::SelectPalette(TRenderer* renderer) {
    // The caller must have a packet open. A resident palette leaves it untouched, and an upload
    // closes it and opens another, so on a true return a packet is open with its second VIF code
    // free.
    if (Resident()) return true;
    if (!Place(renderer->mPaletteManager, VramBlocks(), kNever)) return false;
    unsigned start = VramStart();
    // The palette's block goes into bits 5 to 18 of this word, which Tex0WithPalette uses as the
    // upper half of TEX0. Block 0x100 is stored as 0x2000.
    SetClut((Clut() & ~(0x3FFFu << 5)) | ((start & 0x3FFFu) << 5));
    SetBitBltBuf(WithDbp(BitBltBuf(), start));
    DmaStream& s = renderer->mStream;
    UploadRegisters(s, renderer, BitBltBuf(), TrxReg());
    RefAndReopen(s, ImagePacket(), ImagePacketQwords());
    return true;
}

namespace {

// Whether a palette can never be placed (then the texture draws as none).
bool PaletteTooLarge(TPalette* p, TRenderer* r) {
    // No palette and a resident palette both pass. The size test mirrors the one in Place, so a
    // palette that passes here will be placed.
    if (!p || p->Resident()) return false;
    unsigned a = r->mPaletteManager.mHeadSentinel.VramEnd(), b = r->mPaletteManager.mTailSentinel.VramStart();
    return p->VramBlocks() > (b > a ? b - a : 0);
}

std::uint64_t Tex0WithPalette(std::uint64_t tex0, TPalette* p) {
    std::uint32_t hi = static_cast<std::uint32_t>(tex0 >> 32);
    // The low five bits belong to the texture: the top of its height, TCC and TFX. Everything
    // above comes from the palette, whose own low five bits must be 0 because the two are ORed.
    hi = (hi & 0x1F) | p->Clut();
    return (tex0 & 0xFFFFFFFFull) | (std::uint64_t(hi) << 32);
}

std::uint64_t SentTex0(std::uint64_t tex0, bool palette) {
    // TEX0 is sent with PSMT8 in bits 20 to 25 whatever the indexed format; the TEX2 write that
    // follows puts the real format back. A format 20 texture is thus sent as 19 and then set to
    // 20.
    return palette ? ((tex0 & ~(std::uint64_t(0x3F) << 20)) | (std::uint64_t(gs::PSMT8) << 20)) : tex0;
}

std::uint64_t Tex2(std::uint64_t tex0, std::uint8_t clutLoad) {
    // Bits 56 to 63, CSA and CLD, come from the record's CLUT load byte, so this write decides
    // whether the GS reloads its CLUT.
    return (tex0 & 0x00FFFFFFFFFFFFFFull) | (std::uint64_t(clutLoad) << 56);
}

} // namespace

bool TPhysicalTexture::OpenSelect(TRenderer* renderer, unsigned bytes, std::uint32_t paletteAddress,
                                  TPalette*& palette) {
    DmaStream& s = renderer->mStream;
    palette = nullptr;
    // Reserves for the whole select at once, so the later steps do not check for space again.
    if (!s.Reserve(bytes)) return false;
    s.OpenPacket();
    // The palette is not looked at on this path. That works because mode 6 of TBufferAsTexture,
    // which can displace palettes, clears mCurrent, and a full select of another texture replaces
    // it.
    if (renderer->mTextureManager.mCurrent == this) {
        s.SetTagVif(dma::kVifFlushA, dma::kVifNop);
        s.ClosePacket();
        return false;
    }
    palette = paletteAddress ? PaletteAt(paletteAddress) : nullptr;
    // Tested before the texture is placed, so a select that cannot finish neither evicts entries
    // nor starts an upload.
    if (PaletteTooLarge(palette, renderer)) {
        if (!mTooLargeReported)
            platform::ConsoleError("Texture cache: a palette of %u blocks does not fit its area\n", palette->VramBlocks());
        mTooLargeReported = true;
        NonePacket(s, renderer);
        return false;
    }
    s.SetTagVif(dma::kVifFlushA, dma::kVifNop);
    return true;
}

void TTexture::Select(TRenderer* renderer) {
    DmaStream& s = renderer->mStream;
    TTextureManager& cache = renderer->mTextureManager;
    TPalette* palette = nullptr;
    // Counting tags and data, the longest path takes 1 quadword for the opening, 7 for the image,
    // 7 for the palette and 5 for the registers: 20 of the 24 reserved.
    if (!OpenSelect(renderer, kSelectBytes, PaletteAddress(), palette)) return;
    if (!Resident()) {
        if (!Place(cache, VramBlocks(), kWhenFormatsDiffer)) {
            NonePacket(s, renderer);
            return;
        }
        unsigned start = VramStart();
        // The record remembers the placement: the block goes into TEX0 bits 0 to 13, so later
        // selects while resident need no upload.
        SetTex0((Tex0() & ~std::uint64_t(0x3FFF)) | (start & 0x3FFF));
        SetBitBltBuf(WithDbp(BitBltBuf(), start));
        UploadRegisters(s, renderer, BitBltBuf(), TrxReg());
        RefAndReopen(s, ImagePacket(), ImagePacketQwords());
    }
    if (palette) {
        // The result can be ignored, since OpenSelect has already turned away a palette that does
        // not fit. TEX0 is rebuilt on each full select because the palette may have moved since
        // the last one.
        palette->SelectPalette(renderer);
        SetTex0(Tex0WithPalette(Tex0(), palette));
    }
    SetSecondVif(s, dma::kVifDirect + 5);
    GifTag128 t = WithNloop(renderer->mAPlusDTag, 4);
    s.PutQuad(t.lo, t.hi);
    // TEXFLUSH comes first so that the GS does not draw from texels buffered before the upload.
    s.AD(gs::TEXFLUSH, 0);
    s.AD(gs::TEX1_1, Tex1());
    s.AD(gs::TEX0_1, SentTex0(Tex0(), palette != nullptr));
    s.AD(gs::TEX2_1, Tex2(Tex0(), ClutLoad()));
    s.ClosePacket();
    // Set last, so the failure paths above do not mark the texture as current.
    cache.mCurrent = this;
}

void TTexture::GetWidthHeightRaw(unsigned int& width, unsigned int& height) {
    // TEX0 holds the sizes as powers of two: a width field of 8 means 256 texels.
    width = 1u << ((Tex0() >> 26) & 0xF);
    height = 1u << ((Tex0() >> 30) & 0xF);
}

void TTexture::GetWidthHeight(unsigned int* width, unsigned int* height) {
    unsigned w, h;
    GetWidthHeightRaw(w, h);
    // A flipped texture is stored with its sides exchanged: 256 x 128 in TEX0 is reported as 128 x
    // 256.
    if (Flipped()) {
        *width = h;
        *height = w;
    } else {
        *width = w;
        *height = h;
    }
}

void TTextureMipMapped::Select(TRenderer* renderer) {
    DmaStream& s = renderer->mStream;
    TTextureManager& cache = renderer->mTextureManager;
    unsigned count = LevelCount();
    TPalette* palette = nullptr;
    // Six more quadwords a level suffice: seven levels take 15 + 7 * 7 = 64 by the same count,
    // within 24 + 42 = 66.
    if (!OpenSelect(renderer, kSelectBytes + 16 * 6 * (count > 7 ? 7 : count), PaletteAddress(), palette)) return;
    if (!Resident()) {
        if (!Place(cache, VramBlocks(), kWhenFormatsDiffer)) {
            NonePacket(s, renderer);
            return;
        }
        unsigned start = VramStart();
        // Levels are laid end to end inside the range Place reserved, so the record's VramBlocks
        // must cover their sum. With start 4096 and levels of 256 and 64 blocks, levels 1 and 2
        // begin at 4352 and 4416.
        unsigned block = start;
        std::uint32_t levels = Levels();
        std::uint8_t* rec = platform::hw::BusPointer(levels, std::size_t(24) * (count ? count : 1));
        // Without a readable level table, neither the uploads nor the MIPTBP update run.
        if (!rec) count = 0;
        std::uint64_t tbp[7] = {};
        for (unsigned i = 0; i < count && i < 7; ++i) {
            std::uint8_t* l = rec + 24 * i;
            // A level is 24 bytes: BITBLTBUF at 0, TRXREG at 8, packet address at 16, packet
            // quadwords at 20 and blocks at 22.
            std::uint64_t bbb, trx;
            std::uint32_t packet;
            std::uint16_t qwords, blocks;
            std::memcpy(&bbb, l, 8);
            std::memcpy(&trx, l + 8, 8);
            std::memcpy(&packet, l + 16, 4);
            std::memcpy(&qwords, l + 20, 2);
            std::memcpy(&blocks, l + 22, 2);
            bbb = WithDbp(bbb, block);
            std::memcpy(l, &bbb, 8);
            tbp[i] = block;
            UploadRegisters(s, renderer, bbb, trx);
            RefAndReopen(s, packet, qwords);
            block += blocks;
        }
        SetTex0((Tex0() & ~std::uint64_t(0x3FFF)) | (start & 0x3FFF));
        // Level 0 is addressed by TEX0, and the two MIPTBP registers have room for six more, hence
        // 2 to 7.
        if (count >= 2 && count <= 7) {
            std::uint64_t m1 = MipTbp1(), m2 = MipTbp2();
            const unsigned shifts[3] = {0, 20, 40};
            for (unsigned k = 1; k < count; ++k) {
                // Levels 1 to 3 go to MIPTBP1 and 4 to 6 to MIPTBP2, at bits 0, 20 and 40. Level 5
                // gives (5 - 1) % 3 = 1, so bit 20 of the second. The buffer widths between the
                // pointers are kept.
                std::uint64_t& m = k <= 3 ? m1 : m2;
                unsigned sh = shifts[(k - 1) % 3];
                m = (m & ~(std::uint64_t(0x3FFF) << sh)) | ((tbp[k] & 0x3FFF) << sh);
            }
            SetMipTbp1(m1);
            SetMipTbp2(m2);
        }
    }
    if (palette) {
        palette->SelectPalette(renderer);
        SetTex0(Tex0WithPalette(Tex0(), palette));
    }
    std::uint64_t tex1 = Tex1();
    // K is a signed 12-bit field, so it is sign-extended before scaling and masked afterwards. At
    // zoom 2, 0xFF0 reads as -16, becomes -32 and is written as 0xFE0. The record keeps the
    // unscaled value, so zoom does not accumulate.
    int k = static_cast<int>((tex1 >> 32) & 0xFFF);
    if (k & 0x800) k -= 0x1000;
    int scaled = static_cast<int>(float(k) * renderer->mView.mZoom) & 0xFFF;
    tex1 = (tex1 & ~(std::uint64_t(0xFFF) << 32)) | (std::uint64_t(scaled) << 32);
    // One GIF tag plus six registers.
    SetSecondVif(s, dma::kVifDirect + 7);
    GifTag128 t = WithNloop(renderer->mAPlusDTag, 6);
    s.PutQuad(t.lo, t.hi);
    s.AD(gs::TEXFLUSH, 0);
    s.AD(gs::TEX1_1, tex1);
    s.AD(gs::TEX0_1, SentTex0(Tex0(), palette != nullptr));
    s.AD(gs::TEX2_1, Tex2(Tex0(), ClutLoad()));
    s.AD(gs::MIPTBP1_1, MipTbp1());
    s.AD(gs::MIPTBP2_1, MipTbp2());
    s.ClosePacket();
    cache.mCurrent = this;
}

unsigned int TTextureReservation::Reserve(TRenderer* renderer, bool forcePageAlign) {
    TTextureManager& cache = renderer->mTextureManager;
    // An entry still resident keeps its range and ignores forcePageAlign. If it cannot be placed,
    // the previous mReservedStart is returned, which is 0 at first.
    if (!Resident() && Place(cache, mVramBlocks, forcePageAlign ? kAlways : kWhenFormatsDiffer))
        mReservedStart = VramStart();
    // Takes the place of the current texture, so that one is selected in full next time.
    cache.mCurrent = this;
    return mReservedStart;
}

// ---------------------------------------------------------------------------
// Texture creation.

namespace {

// Block numbers within a page, indexed by block row and then column; TextureFootprint uses them to
// find the highest block an image touches.
const std::uint8_t kBlocks8x4[4][8] = {{0, 1, 4, 5, 16, 17, 20, 21},
                                       {2, 3, 6, 7, 18, 19, 22, 23},
                                       {8, 9, 12, 13, 24, 25, 28, 29},
                                       {10, 11, 14, 15, 26, 27, 30, 31}};
const std::uint8_t kBlocks4x8[8][4] = {{0, 2, 8, 10},   {1, 3, 9, 11},   {4, 6, 12, 14},  {5, 7, 13, 15},
                                       {16, 18, 24, 26}, {17, 19, 25, 27}, {20, 22, 28, 30}, {21, 23, 29, 31}};

} // namespace

// Pages before the last count as 32 blocks each, and the last counts up to its highest used block.
// A 96 x 32 image of format 0 spans 2 pages; the last uses 32 x 32 texels, whose highest block is
// 15, giving 32 + 15 + 1 = 48.
unsigned TextureFootprint(unsigned format, unsigned w, unsigned h) {
    unsigned pw, ph, bw, bh;
    bool wide; // 8 x 4 blocks to a page
    switch (format) {
    case 0: pw = 64; ph = 32; bw = 8; bh = 8; wide = true; break;
    case 2: pw = 64; ph = 64; bw = 16; bh = 8; wide = false; break;
    case 19: pw = 128; ph = 64; bw = 16; bh = 16; wide = true; break;
    case 20: pw = 128; ph = 128; bw = 32; bh = 16; wide = false; break;
    default: return 0;
    }
    if (w == 0 || h == 0) return 0;
    unsigned pages = ((w + pw - 1) / pw) * ((h + ph - 1) / ph);
    // A remainder of 0 means the last page is filled, not empty.
    unsigned rw = w % pw ? w % pw : pw, rh = h % ph ? h % ph : ph;
    unsigned highest = 0;
    for (unsigned by = 0; by * bh < rh; ++by)
        for (unsigned bx = 0; bx * bw < rw; ++bx) {
            unsigned b = wide ? kBlocks8x4[by][bx] : kBlocks4x8[by][bx];
            if (b > highest) highest = b;
        }
    return 32 * (pages - 1) + highest + 1;
}

TTexture* LoadTexture(TBitmapHeader* h, TPalette* palette, void (*fill)(void*, unsigned int)) {
    if (!h) return nullptr;
    unsigned bits;
    switch (h->format) {
    case 0: case 48: bits = 32; break;
    case 2: case 58: bits = 16; break;
    case 19: bits = 8; break;
    case 20: bits = 4; break;
    default:
        platform::ConsoleError("LoadTexture: format %u is not understood\n", h->format);
        return nullptr;
    }
    unsigned w = h->width, hh = h->height;
    // TEX0 stores sizes as exponents, so both sides must be powers of two and agree with the
    // header's logarithms.
    bool pow2 = w && hh && (w & (w - 1)) == 0 && (hh & (hh - 1)) == 0 && w <= 1024 && hh <= 1024 &&
                (1u << h->widthLog2) == w && (1u << h->heightLog2) == hh;
    std::uint64_t bytes = std::uint64_t(w) * hh * bits / 8;
    // GIF image data is counted in quadwords, so a 4 x 4 image at 4 bits, 8 bytes, is refused. The
    // upper limit is two tags of 32767 quadwords each.
    if (!pow2 || bytes % 16 != 0 || bytes > 1048544) {
        platform::ConsoleError("LoadTexture: a %u x %u image of format %u is outside the limits\n", w, hh, h->format);
        return nullptr;
    }
    std::uint32_t q = static_cast<std::uint32_t>(bytes / 16);
    // 1024 x 512 at 8 bits is 524288 bytes: the first tag takes 524272 and the second the last 16.
    bool two = bytes > 0x7FFF0;
    std::uint32_t first = two ? 0x7FFF0 : static_cast<std::uint32_t>(bytes);
    // n counts image quadwords and GIF tags. The quadword in front that holds the VIF code is
    // added as n + 1.
    std::uint32_t n = q + (two ? 2 : 1);
    if (n + 1 > 0xFFFF) {
        // The packet's length must fit the record's 16-bit count and a REF tag.
        platform::ConsoleError("LoadTexture: a %u x %u image of format %u is outside the limits\n", w, hh, h->format);
        return nullptr;
    }
    CMemoryManager* arena = GameData ? GameData->mArena : nullptr;
    if (!arena) {
        platform::ConsoleError("LoadTexture: no package arena\n");
        return nullptr;
    }
    // Every refusal comes before this allocation, so a null return leaves nothing to release.
    auto* t = new TTexture;
    t->SetState(0);
    t->SetClutLoad(0);
    t->SetPixelFormat(static_cast<std::uint16_t>(h->format));
    t->SetPaletteAddress(palette ? palette->RecordAddress() : 0);
    // Buffer width is in units of 64 texels with a minimum of 1: 32 texels give 1 and 256 give 4.
    unsigned bw = w / 64 ? w / 64 : 1;
    t->SetTex1(0x60);
    // The block pointers here and in BITBLTBUF stay 0 until Select places the texture.
    t->SetTex0(gs::Tex0(0, bw, h->format, h->widthLog2, h->heightLog2, 1, gs::MODULATE));
    t->SetBitBltBuf((std::uint64_t(bw & 0x3F) << 16) | (std::uint64_t(h->format & 0x3F) << 24) |
                    (std::uint64_t(bw & 0x3F) << 48) | (std::uint64_t(h->format & 0x3F) << 56));
    t->SetTrxReg(gs::TrxReg(w, hh));
    // The packet belongs to the arena; the texture's destructor releases only the record and the
    // handle.
    auto* packet = static_cast<std::uint8_t*>(
        arena->Allocate((n + 1) * 16, CMemoryManager::eBoth));
    std::memset(packet, 0, 32);
    // DIRECT sits in the last word of the first quadword, right before the n quadwords it covers.
    std::uint32_t direct = dma::kVifDirect + n;
    std::memcpy(packet + 12, &direct, 4);
    auto imageTag = [](std::uint8_t* at, std::uint32_t nloop) {
        // NLOOP is in the low 15 bits, bit 15 is EOP, and the value 2 at bit 58 selects IMAGE
        // mode.
        std::uint64_t lo = (nloop & 0x7FFF) | (std::uint64_t(1) << 15) | (std::uint64_t(2) << 58), hi = 0;
        std::memcpy(at, &lo, 8);
        std::memcpy(at + 8, &hi, 8);
    };
    imageTag(packet + 16, first / 16);
    fill(packet + 32, first);
    if (two) {
        std::uint8_t* second = packet + 32 + first;
        std::uint32_t rest = static_cast<std::uint32_t>(bytes) - first;
        imageTag(second, rest / 16);
        // fill gets no offset, so a callback that writes varying pixels must itself remember where
        // the first call stopped.
        fill(second + 16, rest);
    }
    t->SetImagePacket(platform::hw::BusAddress(packet));
    t->SetImagePacketQwords(static_cast<std::uint16_t>(n + 1));
    t->SetVramBlocks(static_cast<std::uint16_t>(TextureFootprint(h->format, w, hh)));
    std::uint32_t handle = QibRegisterObject(t, QibFamily::Texture, 0, nullptr);
    // Offset 0 is where the destructor looks for the handle to unregister.
    t->SetU32(0, handle);
    return t;
}

void LoadWhitePixels(void* destination, unsigned int bytes) {
    auto* d = static_cast<std::uint8_t*>(destination);
    const std::uint32_t white = 0x80FFFFFFu;
    // Writes whole 32-bit pixels, so a remainder below four bytes is left untouched. Having no
    // state, it suits an image split over two calls.
    for (unsigned i = 0; i < bytes / 4; ++i) std::memcpy(d + 4 * i, &white, 4);
}

// ---- buffers as textures -------------------------------------------------------

std::uint64_t TBufferAsTexture::Tex0For(const TRenderer* r) const {
    std::uint64_t frame = 0, zbuf = 0;
    // Without a draw environment the frame base is taken as 0.
    if (r->mDrawEnv) std::memcpy(&frame, &r->mDrawEnv->frame1, 8);
    std::memcpy(&zbuf, &r->mDBuff.draw0.zbuf1, 8);
    // FRAME and ZBUF give their base in pages, while TEX0 wants blocks, hence the factor 32 below:
    // page 70 is block 2240.
    const unsigned f = unsigned(frame & 0x1FF), z = unsigned(zbuf & 0x1FF);
    switch (mMode) {
    case 0: return gs::Tex0(f * 32, 10, gs::PSMCT32, 10, 8, 0, gs::MODULATE);
    case 1: return gs::Tex0(z * 32, 5, gs::PSMCT32, 9, 7, 0, gs::MODULATE);
    case 2: return gs::Tex0(unsigned(mBase), 5, gs::PSMCT32, 9, 7, 0, gs::MODULATE);
    case 3: return gs::Tex0(z * 32, 10, unsigned(Display.mZFormat), 10, 8, 1, gs::MODULATE);
    case 4:
        return gs::Tex0(unsigned(mBase), 10, unsigned(mPixelFormat), 10, 8, mPixelFormat == int(gs::PSMZ16S) ? 1 : 0,
                        gs::MODULATE);
    case 5: return gs::Tex0(z * 32, 10, gs::PSMZ16, 10, 9, 1, gs::DECAL);
    case 6: return gs::Tex0(f * 32, 10, 0x1B, 10, 8, 1, gs::MODULATE);
    default: return 0;
    }
}

void TBufferAsTexture::Select(TRenderer* r) {
    DmaStream& s = r->mStream;
    std::uint64_t tex0 = Tex0For(r);
    std::uint64_t tex1 = (mMode == 5 || mMode == 6) ? 0 : 0x60;
    if (mMode == 6) {
        bool placed = false;
        if (mPalette) {
            // SelectPalette needs an open packet, so one is made for it: at most 8 quadwords with
            // the upload.
            if (!s.Reserve(16 * 10)) return;
            s.OpenPacket();
            s.SetTagVif(dma::kVifNop, dma::kVifNop);
            placed = mPalette->SelectPalette(r);
            // Whichever packet is open now carries no data, so it is closed with a NOP; the
            // registers get their own packet below.
            SetSecondVif(s, dma::kVifNop);
            s.ClosePacket();
        }
        if (placed) {
            // Keeps the frame's block from the first value and adds the block where the palette
            // now lies.
            tex0 = gs::Tex0(unsigned(tex0 & 0x3FFF), 10, 0x1B, 10, 8, 1, gs::MODULATE, mPalette->VramStart(), 0, 0,
                            0, 1);
        } else {
            // Without a palette in video memory the alpha bytes index
            // nothing: draw as an unknown mode does.
            static bool reported = false;
            if (!reported) {
                reported = true;
                platform::ReportToUser(platform::LineKind::Warning,
                                       "buffer texture: palette mode without a palette in video memory; TEX0 0\n");
            }
            tex0 = 0;
            tex1 = 0x60;
        }
    }
    // Four quadwords: the DMA tag, the GIF tag and two registers.
    if (!s.Reserve(16 * 4)) return;
    s.OpenGsPacket(2, r->mAPlusDTag);
    s.AD(gs::TEX0_1, tex0);
    s.AD(gs::TEX1_1, tex1);
    s.ClosePacket();
    // The cache's current texture no longer is what TEX0_1 holds.
    r->mTextureManager.mCurrent = nullptr;
}
