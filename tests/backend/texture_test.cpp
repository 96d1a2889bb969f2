// Texture creation, the video-memory caches, select packets and uploads.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/common/CaptureOutput.h"
#include "backend/display.h"
#include "backend/gamedata.h"
#include "backend/gsregs.h"
#include "backend/memorymanager.h"
#include "backend/qibformat.h"
#include "backend/qibobjects.h"
#include "backend/renderer.h"
#include "backend/texture.h"
#include "platform/host/Png.h"
#include "platform/hw/Bus.h"
#include "platform/hw/Gs.h"
#include "tests/backend/packet_words.h"
#include "tools/lib/QibWriter.h"
#include "tools/lib/DemoLevels.h"
#include "tools/lib/Materials.h"
#include "tools/lib/QibWriterDemo.h"
#include "tests/common/DemoDisc.h"

using tools::Bytes;

namespace {

using testpacket::Q64;
// Copies through memcpy because packet bytes carry no alignment promise for a 32-bit load. The
// value comes out in host byte order, so the packet checks below rely on a little-endian host.
std::uint32_t W32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// A renderer, the game data with an arena, and a loaded package layer.
class TextureTest : public ::testing::Test {
protected:
    // The GS model is reset before the renderer is built on it. GameData is a global pointer, so
    // the old value is kept and the fixture's own block, holding this renderer and arena, stands
    // in for it until TearDown.
    void SetUp() override {
        platform::hw::gs::Reset();
        Display.Init(true, true, false, 16384);
        renderer = std::make_unique<TRenderer>(32768, 16384, 4, 65536);
        renderer->Init(false);
        saved = GameData;
        g.mRenderer = renderer.get();
        g.mArena = &arena;
        GameData = &g;
    }
    // Layers are released while the renderer is still alive, since QibReleaseLayer takes it. The
    // heap pointer is tested first because a layer whose load failed may have none. GameData goes
    // back last, after the release calls have run with the fixture's block in place.
    void TearDown() override {
        for (auto& l : layers) {
            if (l.mHeap) l.mHeap->Destroy();
            QibReleaseLayer(l.mLayer, renderer.get());
        }
        GameData = saved;
    }
    // The layer joins the vector before loading, so TearDown visits it even when the load fails.
    // The returned reference points into that vector: a second call may reallocate it and leave an
    // earlier reference dangling, so finish with one package before loading the next. Loader
    // output is captured and shown only if the load fails, and the failure does not stop the test.
    QibLayerRecords& LoadPackage(const Bytes& file, int layer) {
        layers.emplace_back();
        layers.back().mLayer = layer;
        testout::Begin();
        bool ok = QibLoadPackage("test.qib", file.data(), file.size(), arena, layers.back());
        std::string out = testout::End();
        EXPECT_TRUE(ok) << out;
        return layers.back();
    }
    // Goes from a name to a catalog address and from there to the object. Tests also use a null
    // result to show that a package lacks a name.
    TTextureBase* Named(const QibLayerRecords& l, const char* name) {
        return TextureAt(QibFindInCatalogs(l.mTextures, name));
    }
    // Sends everything queued and waits for it.
    void Flush() {
        // Selecting a texture only queues packets. Tests that read video memory with ReadPixel
        // must call this first, or the upload may not have happened yet.
        renderer->mStream.Kick();
        renderer->mStream.BlockUntilIdle();
    }

    // Declared first so that it is destroyed last, after the layer records and the renderer that
    // were set up with it.
    CMemoryManager arena{4 << 20};
    gamedata g;
    gamedata* saved = nullptr;
    std::unique_ptr<TRenderer> renderer;
    std::vector<QibLayerRecords> layers;
};

// Stands in for the reader that supplies image bytes. The constant fill makes the first data byte
// after a GIF tag easy to recognise.
void Fill5A(void* d, unsigned int n) { std::memset(d, 0x5A, n); }

} // namespace

TEST_F(TextureTest, LoadTextureFootprintsPacketsAndLimits) {
    struct Case { unsigned format, w, h, blocks; };
    // The counts are the highest block reached, not area divided by block size. A 32 x 64 PSMCT32
    // image covers 4 x 8 = 32 blocks, but it fills the left half of two 64 x 32 pages: 32 blocks
    // for the whole first page plus 16 in the second gives 48. Likewise 64 x 16 in format 20
    // touches blocks 0 and 2, hence 3. Format 48 loads but counts no blocks.
    const Case cases[] = {{0, 8, 8, 1}, {0, 64, 32, 32}, {19, 256, 256, 256}, {0, 32, 64, 48}, {20, 64, 16, 3},
                          {2, 64, 64, 32}, {48, 64, 64, 0}};
    for (const Case& c : cases) {
        // Counting trailing zeros gives the base-two logarithm only for a non-zero power of two,
        // which every side in the table is: 256 gives 8.
        TBitmapHeader h{c.format, c.w, c.h, static_cast<std::uint16_t>(__builtin_ctz(c.w)),
                        static_cast<std::uint16_t>(__builtin_ctz(c.h))};
        std::unique_ptr<TTexture> t(LoadTexture(&h, nullptr, &Fill5A));
        ASSERT_NE(nullptr, t) << c.format << " " << c.w << "x" << c.h;
        EXPECT_EQ(c.blocks, t->VramBlocks()) << c.format << " " << c.w << "x" << c.h;
        // The record address must lead back to the same object, because other records refer to
        // textures by that address.
        EXPECT_EQ(&*t, TextureAt(t->RecordAddress()));
    }
    // 512 x 256 PSMCT32: two GIF tags, NLOOP 32767 and 1.
    TBitmapHeader big{0, 512, 256, 9, 8};
    std::unique_ptr<TTexture> t(LoadTexture(&big, nullptr, &Fill5A));
    ASSERT_NE(nullptr, t);
    // 512 x 256 x 4 bytes is 524288, or 32768 quadwords of texels. That is one more than the
    // 15-bit NLOOP field can hold, so the image is split. The 3 extra quadwords are the one that
    // ends in the DIRECT code and the two GIF tags.
    EXPECT_EQ(32768u + 3, t->ImagePacketQwords());
    const std::uint8_t* p = platform::hw::BusPointer(t->ImagePacket(), 16u * t->ImagePacketQwords());
    // The DIRECT count leaves out the quadword that holds the code itself: 32771 - 1 = 32770.
    EXPECT_EQ(0x50000000u + 32770, W32(p + 12));
    EXPECT_EQ(32767u, Q64(p + 16) & 0x7FFF);
    // EOP is already set on the first tag, and the format field below must be 2, IMAGE mode.
    EXPECT_EQ(1u, (Q64(p + 16) >> 15) & 1);
    EXPECT_EQ(2u, (Q64(p + 16) >> 58) & 3);
    // The second tag follows the DIRECT quadword, the first tag and 32767 quadwords of texels: 32
    // + 32767 x 16, where the product is 0x7FFF0.
    EXPECT_EQ(1u, Q64(p + 32 + 0x7FFF0) & 0x7FFF);
    EXPECT_EQ(0x5Au, p[32 + 0x7FFF0 + 16]);
    EXPECT_EQ(0x60u, t->Tex1());
    EXPECT_EQ(gs::Tex0(0, 8, 0, 9, 8, 1, 0), t->Tex0());
    EXPECT_EQ(gs::TrxReg(512, 256), t->TrxReg());
    // Outside the limits: null and a message.
    const TBitmapHeader refused[] = {{0, 1024, 1024, 10, 10}, {0, 512, 512, 9, 9}, {7, 8, 8, 3, 3},
                                     {0, 12, 8, 3, 3}, {0, 8, 8, 4, 3}};
    testout::Begin();
    for (TBitmapHeader h : refused) EXPECT_EQ(nullptr, LoadTexture(&h, nullptr, &Fill5A));
    // The search covers the output of all five calls together, so it shows that a message
    // appeared, not that each refusal wrote one.
    EXPECT_NE(std::string::npos, testout::End().find("LoadTexture"));
}

// Follows the white texture from its pointer table entry through its image packet to the pixel
// that lands in video memory.
TEST_F(TextureTest, WhiteTextureAndItsTableEntry) {
    CreateWhiteTexture();
    ASSERT_NE(nullptr, gWhiteTexture);
    EXPECT_EQ(gWhiteTexture->RecordAddress(), gPointerTable[6].mAddress);
    EXPECT_EQ(gWhiteTexture, TextureAt(gPointerTable[6].mAddress));
    unsigned w, h;
    gWhiteTexture->GetWidthHeight(&w, &h);
    EXPECT_EQ(8u, w);
    EXPECT_EQ(8u, h);
    // 48 bytes cover the DIRECT quadword, one GIF tag and the first four texels, so the first
    // texel is at offset 32.
    const std::uint8_t* p = platform::hw::BusPointer(gWhiteTexture->ImagePacket(), 48);
    EXPECT_EQ(0x80FFFFFFu, W32(p + 32));
    gWhiteTexture->Select(renderer.get());
    Flush();
    // Read after the select, because that is when the texture is given its place. Pixel (7, 7) is
    // the far corner of the 8 x 8 image, so the whole upload must have arrived.
    unsigned base = gWhiteTexture->VramStart();
    EXPECT_EQ(0x80FFFFFFu, platform::hw::gs::ReadPixel(0, base, 1, 7, 7));
    // The texture and its table entry are globals that outlive the fixture. Both are cleared so
    // that a later test in the same process does not find a pointer to a deleted object.
    delete gWhiteTexture;
    gWhiteTexture = nullptr;
    gPointerTable[6].mAddress = 0;
}

TEST_F(TextureTest, PlacementAlignmentWrapAndEviction) {
    TTextureManager& cache = renderer->mTextureManager;
    cache.SetStartAndEnd(1000, 1200);
    // Placement looks at format and block count, so these textures need no header or image. They
    // must not be selected, as there is nothing to upload.
    auto make = [](unsigned format, unsigned blocks) {
        auto t = std::make_unique<TTexture>();
        t->SetPixelFormat(static_cast<std::uint16_t>(format));
        t->SetVramBlocks(static_cast<std::uint16_t>(blocks));
        return t;
    };
    auto a = make(0, 40), b = make(0, 30), c = make(19, 50), d = make(19, 80);
    ASSERT_TRUE(a->Place(cache, 40, true));
    EXPECT_EQ(1000, a->VramStart()); // first after the head: no alignment
    ASSERT_TRUE(b->Place(cache, 30, true));
    EXPECT_EQ(1040, b->VramStart()); // same format: right after
    ASSERT_TRUE(c->Place(cache, 50, true));
    // b ends at 1070, and a page is 32 blocks, so the next page starts at 34 x 32 = 1088. c then
    // covers 1088 to 1138.
    EXPECT_EQ(1088, c->VramStart()); // other format: next page
    // 80 blocks do not fit before 1200: wrap to 1000, evicting a and b only.
    ASSERT_TRUE(d->Place(cache, 80, true));
    // Following c directly, d would end at 1138 + 80 = 1218, past the limit of 1200. From 1000 it
    // ends at 1080, which overlaps a and b but stops short of c at 1088.
    EXPECT_EQ(1000, d->VramStart());
    EXPECT_FALSE(a->Resident());
    EXPECT_FALSE(b->Resident());
    EXPECT_TRUE(c->Resident());
    // Larger than the area: never placed, reported once.
    auto huge = make(0, 300);
    testout::Begin();
    EXPECT_FALSE(huge->Place(cache, 300, true));
    EXPECT_FALSE(huge->Place(cache, 300, true));
    std::string out = testout::End();
    // The first and last match being at the same position means the message was not written a
    // second time.
    EXPECT_EQ(out.find("does not fit"), out.rfind("does not fit"));
    EXPECT_TRUE(c->Resident());
    // A forced reservation starts on a page even after an entry of its format.
    TTextureReservation scratch;
    scratch.SetPixelFormat(19);
    scratch.mVramBlocks = 20;
    // Without the forced page start, the shared format 19 would put the reservation at 1080.
    // Rounded up it covers 1088 to 1108, which runs into c.
    EXPECT_EQ(1088u, scratch.Reserve(renderer.get(), true)); // d ends at 1080
    EXPECT_EQ(&scratch, cache.mCurrent);
    EXPECT_FALSE(c->Resident()); // overrun by the reservation
    // Clearing the current entry shows that reserving again makes the reservation current once
    // more, and that one still in place keeps its address instead of moving on.
    cache.mCurrent = nullptr;
    EXPECT_EQ(1088u, scratch.Reserve(renderer.get(), true));
    EXPECT_EQ(&scratch, cache.mCurrent);
    // Removing the cursor entry hands the cursor to the entry before it.
    scratch.Remove(renderer.get());
    EXPECT_EQ(d.get(), cache.mCursor);
    EXPECT_EQ(nullptr, cache.mCurrent);
    // After the reset the two sentinels are linked straight to each other. The list must hold no
    // entry here, because the textures are locals that are destroyed before the renderer.
    cache.DynamicReset();
    EXPECT_FALSE(c->Resident());
    EXPECT_FALSE(d->Resident());
    EXPECT_EQ(&cache.mHeadSentinel, cache.mCursor);
    EXPECT_EQ(&cache.mTailSentinel, cache.mHeadSentinel.mVramNext);
}

TEST_F(TextureTest, MipLevelBases) {
    tools::QibWriter w;
    // Three levels whose sizes are then set to 64, 16 and 4 blocks.
    w.AddTexture("m", tools::QibPattern(0, 128, 32, 3), 3);
    Bytes file = w.Finish();
    QibLayerRecords& l = LoadPackage(file, 1);
    auto* t = static_cast<TTextureMipMapped*>(Named(l, "m"));
    ASSERT_NE(nullptr, t);
    // The level table has 24 bytes a level, 72 for three, with the block count as a 16-bit value
    // at offset 22 of each entry. The counts are patched there to give easily traced bases.
    std::uint8_t* levels = platform::hw::BusPointer(t->Levels(), 72);
    const std::uint16_t sizes[3] = {64, 16, 4};
    for (int i = 0; i < 3; ++i) std::memcpy(levels + 24 * i + 22, &sizes[i], 2);
    // The total must agree with the patched levels, 64 + 16 + 4 = 84, since the whole chain is
    // placed as one range.
    t->SetU16(58, 84);
    std::uint64_t m2 = t->MipTbp2();
    renderer->mTextureManager.SetStartAndEnd(1000, 16384);
    t->Select(renderer.get());
    EXPECT_EQ(1000u, t->Tex0() & 0x3FFF);
    // Each level starts where the one before it ends: 1000 + 64 = 1064, then 1064 + 16 = 1080.
    // MIPTBP1 holds the level 1 base in its low 14 bits and the level 2 base from bit 20.
    EXPECT_EQ(1064u, t->MipTbp1() & 0x3FFF);
    EXPECT_EQ(1080u, (t->MipTbp1() >> 20) & 0x3FFF);
    // MIPTBP2 describes levels 4 to 6, so a three-level texture must leave it alone.
    EXPECT_EQ(m2, t->MipTbp2());
    // The level's upload must go where the sampler will look for it, so the destination field in
    // its transfer register has to match the level 1 base in MIPTBP1.
    EXPECT_EQ(1064u, (Q64(levels + 24) >> 32) & 0x3FFF);
}

TEST_F(TextureTest, SelectPacketsAreExact) {
    tools::QibWriter w;
    w.AddTexture("p", tools::QibPattern(19, 32, 32, 5, 0));
    QibLayerRecords& l = LoadPackage(w.Finish(), 1);
    auto* t = static_cast<TTexture*>(Named(l, "p"));
    ASSERT_NE(nullptr, t);
    TPalette* pal = PaletteAt(t->PaletteAddress());
    ASSERT_NE(nullptr, pal);
    DmaStream& s = renderer->mStream;
    const std::uint8_t* at = s.Cursor();
    t->Select(renderer.get());
    // 20 quadwords: 6 for the texture's transfer setup, 1 REF, 6 and 1 again for the palette, and
    // 6 for the registers. The offsets below follow from this: REF at 96, palette at 112, its REF
    // at 208, registers at 224.
    ASSERT_EQ(16u * 20, std::size_t(s.Cursor() - at));
    // Textures and palettes have separate caches. Each is still empty here, so the first entry
    // starts where the head sentinel ends.
    unsigned tb = renderer->mTextureManager.mHeadSentinel.VramEnd(), pb = renderer->mPaletteManager.mHeadSentinel.VramEnd();
    EXPECT_EQ(tb, t->VramStart());
    EXPECT_EQ(pb, pal->VramStart());
    // Texture upload: CNT QWC 5, FLUSHA, DIRECT 5, A+D NLOOP 4.
    EXPECT_EQ(dma::Tag(5, 1), Q64(at));
    EXPECT_EQ(dma::kVifFlushA, W32(at + 8));
    EXPECT_EQ(dma::kVifDirect + 5, W32(at + 12));
    EXPECT_EQ(4u, Q64(at + 16) & 0x7FFF);
    EXPECT_EQ(t->BitBltBuf(), Q64(at + 32));
    EXPECT_EQ(tb, (Q64(at + 32) >> 32) & 0x3FFF);
    EXPECT_EQ(gs::BITBLTBUF, Q64(at + 40));
    EXPECT_EQ(0u, Q64(at + 48));
    EXPECT_EQ(gs::TRXPOS, Q64(at + 56));
    EXPECT_EQ(gs::TrxReg(32, 32), Q64(at + 64));
    EXPECT_EQ(gs::TRXDIR, Q64(at + 88));
    // REF to the image packet, both VIF codes NOP.
    EXPECT_EQ(dma::Tag(t->ImagePacketQwords(), 3, t->ImagePacket()), Q64(at + 96));
    EXPECT_EQ(0u, Q64(at + 104));
    // Palette upload in a CNT packet opened with NOP.
    EXPECT_EQ(dma::Tag(5, 1), Q64(at + 112));
    // Only the first packet of a select waits with FLUSHA; the packets after it open with NOP.
    EXPECT_EQ(dma::kVifNop, W32(at + 120));
    EXPECT_EQ(dma::kVifDirect + 5, W32(at + 124));
    EXPECT_EQ(pb, (Q64(at + 144) >> 32) & 0x3FFF);
    EXPECT_EQ(dma::Tag(pal->ImagePacketQwords(), 3, pal->ImagePacket()), Q64(at + 208));
    // Registers: TEXFLUSH, TEX1, TEX0 (PSMT8, CBP of the palette), TEX2.
    const std::uint8_t* r = at + 224;
    EXPECT_EQ(dma::Tag(5, 1), Q64(r));
    EXPECT_EQ(dma::kVifNop, W32(r + 8));
    EXPECT_EQ(dma::kVifDirect + 5, W32(r + 12));
    EXPECT_EQ(gs::TEXFLUSH, Q64(r + 40));
    EXPECT_EQ(0x60u, Q64(r + 48));
    std::uint64_t tex0 = Q64(r + 64);
    EXPECT_EQ(tb, tex0 & 0x3FFF);
    EXPECT_EQ(0x13u, (tex0 >> 20) & 0x3F);
    EXPECT_EQ(pb, (tex0 >> 37) & 0x3FFF);
    EXPECT_EQ(1u, tex0 >> 61);
    EXPECT_EQ(gs::TEX0_1, Q64(r + 72));
    // TEX2 repeats TEX0 with the top byte replaced. 0x20 there is bit 61 of the register, so the
    // palette load control is 1 and the palette offset is 0.
    EXPECT_EQ((tex0 & 0x00FFFFFFFFFFFFFFull) | (std::uint64_t(0x20) << 56), Q64(r + 80));
    EXPECT_EQ(t, renderer->mTextureManager.mCurrent);
    // Again: only FLUSHA.
    at = s.Cursor();
    // The texture is already current, so neither uploads nor registers are sent. The single
    // quadword has a count of 0 and carries just the wait.
    t->Select(renderer.get());
    ASSERT_EQ(16u, std::size_t(s.Cursor() - at));
    EXPECT_EQ(dma::Tag(0, 1), Q64(at));
    EXPECT_EQ(dma::kVifFlushA, W32(at + 8));
    EXPECT_EQ(dma::kVifNop, W32(at + 12));
    // The palette evicted: the next select re-uploads only the palette.
    pal->Remove(renderer.get());
    t->Remove(renderer.get());
    EXPECT_EQ(nullptr, renderer->mTextureManager.mCurrent);
    // Removing t clears the current entry, so the short path above is not taken. Setting the
    // resident bit by hand then makes the select treat the texels as still in place, leaving only
    // the palette to upload.
    t->SetState(t->State() | TPhysicalTexture::kResident);
    at = s.Cursor();
    t->Select(renderer.get());
    // 13 quadwords: 6 for the palette's transfer setup, 1 REF and 6 for the registers. With no
    // texture upload ahead of it, the palette packet is now the first and carries the FLUSHA.
    EXPECT_EQ(16u * 13, std::size_t(s.Cursor() - at));
    EXPECT_EQ(dma::kVifFlushA, W32(at + 8));
    EXPECT_EQ(pb, (Q64(at + 32) >> 32) & 0x3FFF);
    // The empty texture: FLUSHA, NOP, current unchanged.
    at = s.Cursor();
    gTextureNone.Select(renderer.get());
    EXPECT_EQ(16u, std::size_t(s.Cursor() - at));
    EXPECT_EQ(t, renderer->mTextureManager.mCurrent);
    Flush();
}

TEST_F(TextureTest, UploadedTexelsMatchEveryFormatAndLevel) {
    QibLayerRecords& l = LoadPackage(tools::WriteGeoPackage(4), 1);
    struct Case { const char* name; tools::QibImage image; unsigned levels; };
    // The level's floor, wall and sky textures, and a material written with
    // its mip levels.
    const Case cases[] = {{"ground", tools::MaterialImage(tools::Material::Concrete), 1},
                          {"panel", tools::MaterialImage(tools::Material::PaintedMetal), 1},
                          {"sky", tools::SkyImage(), tools::kSkyMips}};
    for (const Case& c : cases) {
        TTextureBase* t = Named(l, c.name);
        ASSERT_NE(nullptr, t) << c.name;
        // All three are selected before anything is read back, so they must fit in video memory
        // together. If one evicted another, the comparison below would read the wrong texels.
        t->Select(renderer.get());
    }
    Flush();
    for (const Case& c : cases) {
        auto* p = static_cast<TPhysicalTexture*>(Named(l, c.name));
        tools::QibImage img = c.image;
        unsigned base = p->VramStart();
        for (unsigned k = 0; k < c.levels; ++k) {
            // Buffer width counts units of 64 pixels and must be at least 1, so small mip levels
            // of 32 or 16 pixels still use 1. Texels take 4 bytes in format 0, 2 in format 2 and 1
            // otherwise.
            unsigned bw = img.width / 64 ? img.width / 64 : 1, bpp = c.image.format == 0 ? 4 : c.image.format == 2 ? 2 : 1;
            // Steps of 3 and 5 share no factor with the power-of-two block sizes, so the samples
            // fall at changing positions within the blocks.
            for (unsigned y = 0; y < img.height; y += 3)
                for (unsigned x = 0; x < img.width; x += 5) {
                    std::uint32_t want = 0;
                    std::memcpy(&want, &img.texels[(std::size_t(y) * img.width + x) * bpp], bpp);
                    ASSERT_EQ(want, platform::hw::gs::ReadPixel(int(c.image.format), base, bw, int(x), int(y)))
                        << c.name << " level " << k << " at " << x << "," << y;
                }
            // Levels lie back to back, so the base moves on by this level's footprint before the
            // expected image is halved for the next one.
            base += tools::QibFootprint(c.image.format, img.width, img.height);
            img = tools::QibHalve(img);
        }
    }
    // The palette (CT16, CSM1 order) holds the material's colours.
    auto* panel = static_cast<TTexture*>(Named(l, "panel"));
    TPalette* pal = PaletteAt(panel->PaletteAddress());
    ASSERT_NE(nullptr, pal);
    // CSM1 order swaps entries 8 to 15 with 16 to 23, so entry 9 is stored at position 17. In rows
    // of 16 that is x = 1, y = 1.
    std::uint32_t entry9 = platform::hw::gs::ReadPixel(2, pal->VramStart(), 1, 1, 1); // entry 9 sits at 17
    std::uint32_t c9 = tools::MaterialImage(tools::Material::PaintedMetal).palette[9];
    // Each 8-bit channel keeps its top five bits, so 0x80 becomes 16, and they are packed with red
    // lowest. Bit 15 is the alpha bit, expected to be set.
    EXPECT_EQ(((c9 & 0xFF) >> 3) | (((c9 >> 8) & 0xFF) >> 3) << 5 | (((c9 >> 16) & 0xFF) >> 3) << 10 | 0x8000u, entry9);
}

// Every material, added to one package as a level adds them, loads at its
// format, size and mip levels, once however often it is asked for; a room
// level's package holds the materials its rooms name.
TEST_F(TextureTest, MaterialsLoadAtTheirFormatsSizesAndLevels) {
    tools::QibWriter w;
    tools::MaterialTextures textures(w);
    for (int i = 1; i <= tools::kMaterialCount; ++i) ASSERT_NE(~0u, textures.Get(tools::Material(i)));
    // Asking twice must return the same index, otherwise a package would carry one copy of a
    // material for each use.
    EXPECT_EQ(textures.Get(tools::Material::Brick), textures.Get(tools::Material::Brick));
    QibLayerRecords& l = LoadPackage(w.Finish(), 1);
    for (int i = 1; i <= tools::kMaterialCount; ++i) {
        const tools::Material m = tools::Material(i);
        SCOPED_TRACE(tools::MaterialName(m));
        const tools::MaterialFormat f = tools::MaterialFormatOf(m);
        TTextureBase* t = Named(l, tools::MaterialTextureName(m).c_str());
        ASSERT_NE(nullptr, t);
        // TEX0: the pixel format and the sides' powers of two.
        std::uint64_t tex0 = 0;
        if (f.mips > 1) {
            // The mip count decides the class of the loaded object, so the dynamic cast is itself
            // a check. In the other branch, a palette must be present exactly when the format is
            // 19.
            auto* mip = dynamic_cast<TTextureMipMapped*>(t);
            ASSERT_NE(nullptr, mip);
            EXPECT_EQ(f.mips, mip->LevelCount());
            tex0 = mip->Tex0();
        } else {
            auto* one = dynamic_cast<TTexture*>(t);
            ASSERT_NE(nullptr, one);
            EXPECT_EQ(f.format == 19, one->PaletteAddress() != 0);
            tex0 = one->Tex0();
        }
        EXPECT_EQ(f.format, (tex0 >> 20) & 0x3F);
        // TEX0 stores sides as logarithms: a field of 6 means 1 << 6 = 64 texels.
        EXPECT_EQ(f.width, 1u << ((tex0 >> 26) & 0xF));
        EXPECT_EQ(f.height, 1u << ((tex0 >> 30) & 0xF));
    }
    // This load may move the first layer's record, so l must not be used from here on.
    QibLayerRecords& level = LoadPackage(tools::WriteRoomLevelPackage(tools::DemoLevel301Rooms(), 21), 2);
    for (tools::Material m : {tools::Material::Brick, tools::Material::FloorTiles, tools::Material::Carpet,
                              tools::Material::WoodPanels})
        EXPECT_NE(nullptr, Named(level, tools::MaterialTextureName(m).c_str())) << tools::MaterialName(m);
    // The vault's painted metal and concrete are the level's "panel" and
    // "ground", not added again.
    EXPECT_EQ(nullptr, Named(level, tools::MaterialTextureName(tools::Material::PaintedMetal).c_str()));
    EXPECT_EQ(nullptr, Named(level, tools::MaterialTextureName(tools::Material::Concrete).c_str()));
}

TEST_F(TextureTest, CyclingThroughASmallAreaReuploadsEvicted) {
    tools::QibWriter w;
    for (int i = 0; i < 40; ++i) w.AddTexture("t" + std::to_string(i), tools::QibPattern(0, 32, 32, unsigned(i)));
    QibLayerRecords& l = LoadPackage(w.Finish(), 1);
    unsigned start = renderer->mTextureManager.mHeadSentinel.VramEnd();
    // A 32 x 32 PSMCT32 texture takes 16 blocks, so an area of 160 holds ten. With forty used in
    // turn, each is evicted long before its second select.
    renderer->mTextureManager.SetStartAndEnd(static_cast<unsigned short>(start), static_cast<unsigned short>(start + 160));
    std::vector<TTexture*> t;
    for (int i = 0; i < 40; ++i) t.push_back(static_cast<TTexture*>(Named(l, ("t" + std::to_string(i)).c_str())));
    DmaStream& s = renderer->mStream;
    int uploads = 0;
    for (int round = 0; round < 2; ++round)
        for (TTexture* x : t) {
            const std::uint8_t* at = s.Cursor();
            x->Select(renderer.get());
            // An upload adds a transfer setup and a REF to the register packet, so more than five
            // quadwords marks a select that had to upload.
            if (s.Cursor() - at > 16 * 5) ++uploads;
            Flush();
        }
    // 16 blocks each, 10 fit: every select uploads.
    EXPECT_EQ(80, uploads);
    // The second round ends with textures 30 to 39, and those ten fill the area exactly.
    for (int i = 0; i < 30; ++i) EXPECT_FALSE(t[std::size_t(i)]->Resident());
    for (int i = 30; i < 40; ++i) EXPECT_TRUE(t[std::size_t(i)]->Resident());
    // The last one's texels are in place.
    tools::QibImage last = tools::QibPattern(0, 32, 32, 39);
    std::uint32_t want;
    std::memcpy(&want, &last.texels[(5 * 32 + 7) * 4], 4);
    EXPECT_EQ(want, platform::hw::gs::ReadPixel(0, t[39]->VramStart(), 1, 7, 5));
}

TEST_F(TextureTest, DemoGeometryPackageDrawnAsSprites) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    tools::Bytes file;
    ASSERT_TRUE(tools::ReadFileBytes(testdisc::DemoHostDir() + "/Brondels/ps2/1-01.geo.qib", file));
    QibLayerRecords& l = LoadPackage(file, 0);
    DmaStream& s = renderer->mStream;
    // A plain 640 x 448 target on page 0, no depth test, no blending.
    s.OpenGsPacket(7);
    s.AD(gs::FRAME_1, gs::Frame(0, 10, gs::PSMCT32));
    // The target is 10 pages wide and 448 / 32 = 14 high, 140 in all, so the depth base is the
    // first page after it.
    s.AD(gs::ZBUF_1, gs::Zbuf(140, 0, 1));
    s.AD(gs::TEST_1, gs::Test(0, 0, 0, 0, 1, gs::kZAlways));
    s.AD(gs::SCISSOR_1, gs::Scissor(0, 639, 0, 447));
    s.AD(gs::XYOFFSET_1, gs::XyOffset(0, 0));
    s.AD(gs::TEXA, gs::Texa(0x80, 0, 0x80));
    s.AD(gs::PRIM, 0);
    s.ClosePacket();
    struct Sprite { const char* name; int x, y; unsigned w, h; };
    const Sprite sprites[] = {{"ground", 16, 16, 64, 64}, {"panel", 100, 16, 32, 32}, {"sky", 160, 16, 64, 32}};
    for (const Sprite& sp : sprites) {
        TTextureBase* t = Named(l, sp.name);
        ASSERT_NE(nullptr, t) << sp.name;
        t->Select(renderer.get());
        s.OpenGsPacket(6);
        // Must come after the select, which writes TEX1 itself and would otherwise replace this
        // value.
        s.AD(gs::TEX1_1, 0); // nearest: one texel a pixel
        s.AD(gs::PRIM, gs::kSprite | gs::kTME | gs::kFST);
        s.AD(gs::RGBAQ, gs::Rgbaq(0x80, 0x80, 0x80, 0x80, 1.0f));
        s.AD(gs::UV, gs::Uv(0, 0));
        s.AD(gs::XYZ2, gs::Xyz(sp.x, sp.y));
        s.AD(gs::UV, gs::Uv(float(sp.w), float(sp.h)));
        s.ClosePacket();
        // A sprite is drawn when its second corner's XYZ2 arrives. That write has a packet of its
        // own, and the corner's UV has already been sent as the last of the six writes above.
        s.OpenGsPacket(1);
        s.AD(gs::XYZ2, gs::Xyz(sp.x + int(sp.w), sp.y + int(sp.h)));
        s.ClosePacket();
        // The select after an A+D prim write leaves the texture current.
        EXPECT_EQ(t, renderer->mTextureManager.mCurrent);
    }
    Flush();
    std::vector<std::uint8_t> rgba(640 * 448 * 4);
    for (int y = 0; y < 448; ++y)
        for (int x = 0; x < 640; ++x) {
            std::uint32_t v = platform::hw::gs::ReadPixel(0, 0, 10, x, y);
            std::memcpy(&rgba[(std::size_t(y) * 640 + x) * 4], &v, 4);
            // Alpha is forced to opaque so the picture shows the colours whatever alpha was drawn.
            rgba[(std::size_t(y) * 640 + x) * 4 + 3] = 255;
        }
    std::filesystem::create_directories(BRONDELS_TEST_TMP);
    EXPECT_TRUE(platform::WritePng(std::string(BRONDELS_TEST_TMP) + "/qib_scene.png", rgba.data(), 640, 448));
    // CT32 texels land unchanged (modulated by 0x80).
    tools::QibImage ground = tools::MaterialImage(tools::Material::Concrete);
    for (int k = 0; k < 5; ++k) {
        // The five samples run from (7, 3) to (51, 55), inside the 64 x 64 image. Adding 16 to
        // both gives the place on screen.
        int u = 7 + k * 11, v = 3 + k * 13;
        std::uint32_t want;
        std::memcpy(&want, &ground.texels[(std::size_t(v) * 64 + u) * 4], 4);
        EXPECT_EQ(want & 0xFFFFFF, platform::hw::gs::ReadPixel(0, 0, 10, 16 + u, 16 + v) & 0xFFFFFF) << u << "," << v;
    }
    // T8 texels through the CT16 palette: 5-bit channels shifted up.
    tools::QibImage panel = tools::MaterialImage(tools::Material::PaintedMetal);
    std::uint32_t c = panel.palette[panel.texels[5 * 32 + 9]];
    std::uint32_t got = platform::hw::gs::ReadPixel(0, 0, 10, 100 + 9, 16 + 5);
    // The palette keeps five bits a channel, so the low three bits are masked off on both sides
    // before comparing.
    EXPECT_EQ((c & 0xF8) | (c & 0xF800) | (c & 0xF80000), got & 0xF8F8F8);
}

TEST_F(TextureTest, EntriesLargerThanTheirAreaSelectAsNone) {
    tools::QibWriter w;
    w.AddTexture("big", tools::QibPattern(0, 64, 64, 1));
    w.AddTexture("pal", tools::QibPattern(19, 32, 32, 2));
    QibLayerRecords& l = LoadPackage(w.Finish(), 1);
    auto* big = static_cast<TTexture*>(Named(l, "big"));
    auto* pal = static_cast<TTexture*>(Named(l, "pal"));
    TTextureManager& cache = renderer->mTextureManager;
    unsigned start = cache.mHeadSentinel.VramEnd();
    // The area is 32 blocks, while a 64 x 64 PSMCT32 image needs two pages, or 64. The paletted
    // texture would fit here, so its select has to fail because of the palette alone.
    cache.SetStartAndEnd(static_cast<unsigned short>(start), static_cast<unsigned short>(start + 32));
    // A palette claiming more than the palette area.
    PaletteAt(pal->PaletteAddress())->SetVramBlocks(961);
    DmaStream& s = renderer->mStream;
    testout::Begin();
    for (TTexture* t : {big, pal, big}) {
        // For big, the current entry is cleared so that the select cannot stop early at an already
        // current texture. For pal it is set to another texture, which shows that a failed select
        // clears it instead of leaving the old one in use.
        cache.mCurrent = t == big ? nullptr : big;
        const std::uint8_t* at = s.Cursor();
        t->Select(renderer.get());
        ASSERT_EQ(16u, std::size_t(s.Cursor() - at));
        EXPECT_EQ(dma::Tag(0, 1), Q64(at));
        EXPECT_EQ(dma::kVifFlushA, W32(at + 8));
        EXPECT_EQ(dma::kVifNop, W32(at + 12));
        EXPECT_EQ(nullptr, cache.mCurrent);
        EXPECT_FALSE(t->Resident());
    }
    std::string out = testout::End();
    // big is selected twice, yet its message must not appear twice.
    EXPECT_EQ(out.find("64 blocks does not fit"), out.rfind("64 blocks does not fit"));
    EXPECT_NE(std::string::npos, out.find("palette of 961 blocks"));
}
