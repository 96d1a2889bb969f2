// The GS stand-in's band workers: whatever reads video memory after queued
// primitives sees everything they draw, and any thread count leaves the same
// bytes as the calling thread alone.
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include "platform/ee/libgraph.h"
#include "platform/hw/Display.h"
#include "platform/hw/GsRecord.h"
#include "tests/platform/gfx_fixture.h"

using namespace gfxtest;

namespace {

// Every primitive goes through the queue, however small: the scenes here
// are 128 x 128.
class GsBands : public Gfx {
protected:
    void SetUp() override {
        Gfx::SetUp();
        hw::gs::SetBandShareMinimum(0);
    }
    void TearDown() override {
        hw::gs::SetGsClock(nullptr);
        hw::gs::SetBandShareMinimum(-1);
        hw::gs::SetThreads(1);
        Gfx::TearDown();
    }
};

// A 128 x 128 CT32 frame at page `fbp` with no depth work, the scissor over it.
void Target(int fbp) {
    Ad({{0x4C, Frame(fbp, 2, 0, 0)},
        {0x4E, Zbuf(100, 0, 1)},
        {0x18, Xyoffset(0, 0)},
        {0x40, Scissor(0, 127, 0, 127)},
        {0x47, TestReg(0, 0, 0, 0, 1, 1)},
        {0x1A, 1},
        {0x46, 1}});
}

// Sixteen stripes eight rows tall, each its own colour: one in every band
// of eight threads, queued one after another.
void Stripes(int fbp) {
    Target(fbp);
    for (int k = 0; k < 16; ++k) Sprite(0, k * 8, 128, k * 8 + 8, 16 * k, 255 - 16 * k, 7 * k, 0x80);
}

// A 1:1 textured sprite over the 128 x 128 target from texture page `tbp`
// (128 wide), rows turned upside down so each band samples another band's rows.
void FlippedCopy(int tbp, int dx = 0, int dy = 0) {
    Ad({{0x06, Tex0(tbp * 32, 2, 0, 7, 7, 1, 1)}, {0x14, Tex1(0, 0, 0, 0, 0, 0, 0)}, {0x08, Clamp(1, 1, 0, 0, 0, 0)},
        {0x00, Prim(6, 0, 1, 0, 0, 1, 0)}, {0x03, Uv(8, 128 * 16)}, {0x05, Xyz(dx * 16, dy * 16, 0)},
        {0x03, Uv(128 * 16 + 8, 0)}, {0x05, Xyz((dx + 128) * 16, (dy + 128) * 16, 0)}});
}

// Scenes whose later steps read memory earlier queued primitives draw:
// each leaves the same bytes on 1, 2, 3, 4 and 8 threads, with every primitive
// queued and with the small ones (the stripes, the palette's rows: under
// 4,096 pixels) drawn on the calling thread between queued 128 x 128 ones.
TEST_F(GsBands, ReadsAfterQueuedDrawsSeeThemOnEveryThreadCount) {
    struct Scene {
        const char* name;
        void (*draw)();
    } const scenes[] = {
        {"texture from a frame drawn by earlier primitives", [] {
             Stripes(0);
             Target(8);
             FlippedCopy(0);
         }},
        {"texture from the frame being drawn (feedback)", [] {
             Stripes(0);
             FlippedCopy(0, 0, 4);
         }},
        {"pixels past the buffer's width reaching the next page row", [] {
             Ad({{0x4C, Frame(0, 1, 0, 0)}, {0x4E, Zbuf(100, 0, 1)}, {0x18, Xyoffset(0, 0)},
                 {0x40, Scissor(0, 200, 0, 127)}, {0x47, TestReg(0, 0, 0, 0, 1, 1)}, {0x1A, 1}});
             for (int k = 0; k < 16; ++k) Sprite(k * 3, k * 8, 200 - k * 5, k * 8 + 12, 16 * k, 50, 255 - 9 * k, 0x80);
         }},
        {"a frame drawn over memory earlier primitives used as depth", [] {
             Target(0);
             Ad({{0x4E, Zbuf(8, 0, 0)}, {0x47, TestReg(0, 0, 0, 0, 1, 2)}});
             for (int k = 0; k < 12; ++k)
                 Sprite(k * 4, k * 10, 128 - k * 3, k * 10 + 14, 20 * k, 80, 40, 0x80, 6, std::uint32_t(k * 1000 + 5));
             Ad({{0x4C, Frame(8, 2, 0, 0)}, {0x4E, Zbuf(100, 0, 1)}, {0x47, TestReg(0, 0, 0, 0, 1, 1)}});
             Sprite(0, 0, 128, 64, 1, 2, 3, 0x80);
             Sprite(30, 50, 100, 128, 4, 5, 6, 0x80);
         }},
        {"textured Gouraud triangles testing and writing a 16-bit depth buffer", [] {
             // Each band reads and writes only its own rows' depths, though
             // the next two bytes of a depth may be another band's.
             Stripes(40);
             Target(0);
             Ad({{0x4E, Zbuf(8, 2, 0)}, {0x47, TestReg(0, 0, 0, 0, 1, 2)}, {0x42, Alpha(0, 1, 0, 1, 0)},
                 {0x06, Tex0(40 * 32, 2, 0, 7, 7, 1, 0)}, {0x14, Tex1(0, 0, 0, 0, 0, 0, 0)},
                 {0x08, Clamp(1, 1, 0, 0, 0, 0)}});
             for (int k = 0; k < 4; ++k) {
                 const std::uint32_t z = std::uint32_t(1000 * (k + 1));
                 Ad({{0x00, Prim(4, 1, 1, 0, 1, 0, 0)},
                     {0x02, St(0.0f, 0.0f)}, {0x01, Rgbaq(200, 40 * k, 90, 0x60)}, {0x05, Xyz(0, k * 16, z)},
                     {0x02, St(1.0f, 0.2f)}, {0x01, Rgbaq(30, 220, 40 * k, 0x60)}, {0x05, Xyz(128 * 16, 0, z + 500)},
                     {0x02, St(0.3f, 1.0f)}, {0x01, Rgbaq(90, 10, 250, 0x60)}, {0x05, Xyz(16 * k * 4, 128 * 16, z)},
                     {0x05, Xyz(128 * 16, 128 * 16, z + 900)}});
             }
         }},
        {"a palette loaded from a frame drawn by earlier primitives", [] {
             // Palette entries are pixels of a 16 x 16 CT32 buffer at page 40.
             Ad({{0x4C, Frame(40, 1, 0, 0)}, {0x18, Xyoffset(0, 0)}, {0x40, Scissor(0, 63, 0, 63)},
                 {0x4E, Zbuf(100, 0, 1)}, {0x47, TestReg(0, 0, 0, 0, 1, 1)}, {0x1A, 1}});
             for (int y = 0; y < 16; ++y) Sprite(0, y, 16, y + 1, 15 * y, 255 - 15 * y, 100, 0x80);
             // An 8-bit texture of rising indices at page 48, drawn through the palette.
             for (int y = 0; y < 16; ++y)
                 for (int x = 0; x < 16; ++x) hw::gs::WritePixel(19, 48 * 32, 2, x, y, std::uint32_t(y * 16 + x));
             Target(8);
             Ad({{0x06, Tex0(48 * 32, 2, 19, 4, 4, 1, 1, 40 * 32, 0, 0, 0, 1)}, {0x14, Tex1(0, 0, 0, 0, 0, 0, 0)},
                 {0x08, Clamp(0, 0, 0, 0, 0, 0)}, {0x00, Prim(6, 0, 1, 0, 0, 1, 0)}, {0x03, Uv(0, 0)},
                 {0x05, Xyz(0, 0, 0)}, {0x03, Uv(16 * 16, 16 * 16)}, {0x05, Xyz(128 * 16, 128 * 16, 0)}});
         }},
        {"the top half copied below it in the same buffer, then each half sampled past its edge", [] {
             Stripes(0);
             Ad({{0x06, Tex0(0, 2, 0, 7, 7, 1, 1)}, {0x14, Tex1(0, 0, 1, 1, 0, 0, 0)}, {0x08, Clamp(1, 1, 0, 0, 0, 0)},
                 {0x00, Prim(6, 0, 1, 0, 0, 1, 0)}, {0x03, Uv(0, 0)}, {0x05, Xyz(0, 64 * 16, 0)},
                 {0x03, Uv(128 * 16, 64 * 16)}, {0x05, Xyz(128 * 16, 128 * 16, 0)}});
             // Repeating past the texture's edge: the whole texture may be read.
             Ad({{0x08, Clamp(0, 0, 0, 0, 0, 0)}, {0x00, Prim(6, 0, 1, 0, 0, 1, 0)}, {0x03, Uv(-300, 40 * 16)},
                 {0x05, Xyz(0, 0, 0)}, {0x03, Uv(100 * 16, 300 * 16)}, {0x05, Xyz(64 * 16, 60 * 16, 0)}});
             Sprite(100, 0, 128, 128, 1, 2, 3, 0x80);
             Ad({{0x00, Prim(3, 0, 1, 0, 0, 1, 0)}, {0x03, Uv(0, 100 * 16)}, {0x05, Xyz(0, 0, 0)},
                 {0x03, Uv(120 * 16, 127 * 16)}, {0x05, Xyz(128 * 16, 20 * 16, 0)}, {0x03, Uv(5 * 16, 90 * 16)},
                 {0x05, Xyz(20 * 16, 60 * 16, 0)}});
         }},
        {"image data written over a texture queued primitives sample", [] {
             Stripes(0);
             Target(8);
             FlippedCopy(0);
             std::vector<std::uint32_t> img(128 * 64, 0x11223344u);
             sceGsLoadImage li;
             sceGsSetDefLoadImage(&li, 0, 2, 0, 0, 32, 128, 64);
             sceGsExecLoadImage(&li, img.data());
             Target(16);
             FlippedCopy(0);
         }},
        {"more textures sampled than the queue tracks at once, then the frame copied out", [] {
             // Seventy-one 16 x 16 textures of their own colours, a page
             // each from page 64 on. The first blended over the frame's
             // lower rows again and again, then seventy small squares into
             // another buffer, each sampling a texture of its own (the
             // queue's list of sampled memory outgrows what it keeps, and is
             // pruned while the lower rows are still being drawn), then those
             // lower rows copied out into rows that hold little else, and
             // the copy drawn back over the top.
             for (int k = 0; k < 71; ++k)
                 for (int y = 0; y < 16; ++y)
                     for (int x = 0; x < 16; ++x)
                         hw::gs::WritePixel(0, std::uint32_t(64 + k) * 32, 1, x, y,
                                            std::uint32_t(x * 16 + y) * 2654435761u ^ std::uint32_t(k) * 40503u);
             Target(0);
             Ad({{0x42, Alpha(0, 1, 2, 1, 0x50)}, {0x14, Tex1(0, 0, 0, 0, 0, 0, 0)}, {0x08, Clamp(0, 0, 0, 0, 0, 0)}});
             const auto square = [](int k, int x0, int y0, int x1, int y1) {
                 Ad({{0x06, Tex0((64 + k) * 32, 1, 0, 4, 4, 1, 0)}, {0x00, Prim(6, 0, 1, 0, 1, 1, 0)},
                     {0x01, Rgbaq(0x80, 0x80, 0x80, 0x80)}, {0x03, Uv(0, 0)}, {0x05, Xyz(x0 * 16, y0 * 16, 0)},
                     {0x03, Uv(16 * 16, 16 * 16)}, {0x05, Xyz(x1 * 16, y1 * 16, 0)}});
             };
             for (int k = 0; k < 150; ++k) square(0, k % 7, 40 + k % 4, 128, 128);
             Ad({{0x4C, Frame(300, 2, 0, 0)}});
             for (int k = 1; k <= 70; ++k) square(k, (k * 8) % 112, 0, (k * 8) % 112 + 16, 16);
             Ad({{0x4C, Frame(140, 2, 0, 0)}, {0x06, Tex0(0, 2, 0, 7, 7, 1, 1)}, {0x00, Prim(6, 0, 1, 0, 0, 1, 0)},
                 {0x03, Uv(0, 60 * 16)}, {0x05, Xyz(0, 0, 0)}, {0x03, Uv(128 * 16, 124 * 16)},
                 {0x05, Xyz(128 * 16, 64 * 16, 0)}});
             Ad({{0x4C, Frame(0, 2, 0, 0)}, {0x06, Tex0(140 * 32, 2, 0, 7, 6, 1, 1)}, {0x00, Prim(6, 0, 1, 0, 0, 1, 0)},
                 {0x03, Uv(0, 0)}, {0x05, Xyz(0, 0, 0)}, {0x03, Uv(128 * 16, 64 * 16)}, {0x05, Xyz(128 * 16, 40 * 16, 0)}});
         }},
        {"frames drawn top half first, a 16-bit buffer over the same memory between them", [] {
             // The first stretch of items reaches only the top rows; later
             // ones are cut over the rows the stretches before them reached.
             for (int frame = 0; frame < 3; ++frame) {
                 Target(0);
                 for (int k = 0; k < 4; ++k) Sprite(k * 8, k * 3, 128 - k * 8, 64 - k * 5, 40 * k, 200, 9 * frame, 0x80);
                 for (int k = 0; k < 4; ++k) Sprite(k * 5, 60 + k * 4, 120 - k * 6, 128, 200, 40 * k, 9 * frame, 0x80);
                 Ad({{0x4C, Frame(0, 2, 2, 0)}});
                 Sprite(frame * 10, 0, 100, 40 + frame * 20, 31 * frame, 90, 10, 0x80);
             }
         }},
    };
    for (const long long shareMin : {0, 4096}) {
        hw::gs::SetBandShareMinimum(shareMin);
        for (const Scene& scene : scenes) {
            std::vector<std::uint8_t> serial;
            for (const bool gsThread : {false, true})
                for (int threads : {1, 2, 3, 4, 8}) {
                    hw::gs::SetGsThread(gsThread);
                    ResetAll();
                    hw::gs::SetThreads(threads);
                    scene.draw();
                    const std::uint8_t* vram = hw::gs::Vram();
                    if (threads == 1 && !gsThread) serial.assign(vram, vram + hw::gs::kVramBytes);
                    else
                        EXPECT_TRUE(std::equal(serial.begin(), serial.end(), vram))
                            << scene.name << ", " << threads << " threads, queued from " << shareMin << " pixels"
                            << (gsThread ? ", the GS thread" : "");
                }
            hw::gs::SetGsThread(false);
            hw::gs::SetThreads(1);
        }
    }
}

// A queued sprite is set up once for all its bands, when it is queued:
// sprites of the same size and path one after another, each in a state of
// its own (dither matrix, texel offset, colour, blend, frame mask), must
// each draw by their own set-up. Every band count leaves the plain path's
// bytes.
TEST_F(GsBands, QueuedSpritesOfOneShapeKeepTheirOwnSetUp) {
    const u64 dimxA = 0x7362514037261504ull, dimxB = 0x0516273041526374ull;
    const auto scene = [&] {
        hw::gs::ResetPixelsWritten();
        Stripes(0);
        // A 128 x 128 16-bit frame at page 8: the copies below go block by
        // block (a 32-bit texture moved by whole blocks, or none).
        Ad({{0x4C, Frame(8, 2, 2, 0)}, {0x45, 1}, {0x44, dimxA}});
        const auto copy = [](int du, int dv, u64 dimx, std::uint32_t mask) {
            Ad({{0x44, dimx}, {0x4C, Frame(8, 2, 2, mask)}, {0x06, Tex0(0, 2, 0, 7, 7, 1, 1)},
                {0x14, Tex1(0, 0, 0, 0, 0, 0, 0)}, {0x08, Clamp(1, 1, 0, 0, 0, 0)}, {0x00, Prim(6, 0, 1, 0, 0, 1, 0)},
                {0x03, Uv(du * 16, dv * 16)}, {0x05, Xyz(0, 0, 0)}, {0x03, Uv((du + 128) * 16, (dv + 128) * 16)},
                {0x05, Xyz(128 * 16, 128 * 16, 0)}});
        };
        copy(0, 0, dimxA, 0);
        copy(16, 8, dimxB, 0);
        copy(0, 0, dimxB, 0x00F800F8u);
        // The old colour dithered (the blend gives it back), then blended
        // with a flat colour, over the same rows.
        Ad({{0x42, Alpha(1, 2, 2, 2, 0x80)}, {0x44, dimxA}, {0x4C, Frame(8, 2, 2, 0)}});
        Sprite(0, 0, 128, 128, 0, 0, 0, 0x80, Prim(6, 0, 0, 0, 1, 0, 0));
        Ad({{0x44, dimxB}});
        Sprite(0, 0, 128, 128, 0, 0, 0, 0x80, Prim(6, 0, 0, 0, 1, 0, 0));
        Ad({{0x42, Alpha(0, 1, 2, 1, 0x40)}});
        Sprite(8, 4, 120, 124, 200, 30, 90, 0x80, Prim(6, 0, 0, 0, 1, 0, 0));
        Sprite(8, 4, 120, 124, 10, 230, 40, 0x80, Prim(6, 0, 0, 0, 1, 0, 0));
    };
    ExpectPassesMatchFirst(ThreadPasses(), "sprites of one shape in their own states", scene);
}

// Per frame: video memory's hash and the pixels of each path.
struct FrameSeen {
    std::uint64_t hash, plain, span, block;
    bool operator==(const FrameSeen&) const = default;
};

FrameSeen SeeFrame() {
    const std::uint64_t hash = hw::gs::VramHash();
    const hw::gs::FrameStats st = hw::gs::TakeFrameStats();
    return {hash, st.plainPixels, st.spanPixels, st.blockPixels};
}

// Draws `frames` frames on each thread count (each frame ends at a read of
// video memory, as a frame's end waits for the queue) and expects every
// frame's bytes and path counts of the calling thread alone.
template <class Frame>
void ExpectFramesOnEveryThreadCount(const char* what, int frames, Frame frame) {
    std::vector<FrameSeen> serial;
    for (const bool gsThread : {false, true})
        for (int threads : {1, 2, 3, 4, 8}) {
            hw::gs::SetGsThread(gsThread);
            ResetAll();
            hw::gs::SetThreads(threads);
            hw::gs::TakeFrameStats();
            std::vector<FrameSeen> seen;
            for (int f = 0; f < frames; ++f) {
                frame(f);
                seen.push_back(SeeFrame());
            }
            hw::gs::UsePlainPaths(false);
            hw::gs::LimitVectorBytes(32);
            if (threads == 1 && !gsThread) {
                serial = seen;
                continue;
            }
            for (int f = 0; f < frames; ++f)
                EXPECT_TRUE(seen[std::size_t(f)] == serial[std::size_t(f)])
                    << what << ", frame " << f << ", " << threads << " threads" << (gsThread ? ", the GS thread" : "");
        }
    hw::gs::SetGsThread(false);
    hw::gs::SetThreads(1);
}

// A sprite queued again in a later frame in the same state, at the same
// vertices, keeps its set-up; a change to either, or to the paths in use,
// must not. Frames of the same full-window sprites (a block copy through the
// texture function, a dithered blend over it), each changing one thing from
// the first, then the first again.
TEST_F(GsBands, KeptSpriteSetUpsFollowEveryChange) {
    constexpr u64 dimxA = 0x7362514037261504ull, dimxB = 0x0516273041526374ull;
    struct Change {
        const char* name;
        int tbp = 0;
        u64 dimx = dimxA;
        std::uint32_t mask = 0;
        int red = 0x80;
        bool plain = false;
        int vectorBytes = 32;
    };
    const Change changes[] = {
        {"the first"},
        {"the same again"},
        {"another vertex colour", 0, dimxA, 0, 0x40},
        {"another dither matrix", 0, dimxB},
        {"another texture base", 16},
        {"another frame mask", 0, dimxA, 0x00F800F8u},
        {"16-byte vectors", 0, dimxA, 0, 0x80, false, 16},
        {"plain paths", 0, dimxA, 0, 0x80, true},
        {"the first again"},
    };
    ExpectFramesOnEveryThreadCount("kept sprites", int(std::size(changes)), [&](int f) {
        const Change& c = changes[f];
        hw::gs::UsePlainPaths(c.plain);
        hw::gs::LimitVectorBytes(c.vectorBytes);
        if (f == 0) {
            Stripes(0);
            Ad({{0x4C, Frame(16, 2, 0, 0)}});
            for (int k = 0; k < 8; ++k) Sprite(0, k * 16, 128, k * 16 + 16, 30 * k, 90, 255 - 30 * k, 0x80);
        }
        Ad({{0x4C, Frame(8, 2, 2, c.mask)}, {0x45, 1}, {0x44, c.dimx}, {0x06, Tex0(c.tbp * 32, 2, 0, 7, 7, 1, 0)},
            {0x14, Tex1(0, 0, 0, 0, 0, 0, 0)}, {0x08, Clamp(1, 1, 0, 0, 0, 0)}, {0x00, Prim(6, 0, 1, 0, 0, 1, 0)},
            {0x01, Rgbaq(c.red, 0x80, 0x60, 0x80)}, {0x03, Uv(0, 0)}, {0x05, Xyz(0, 0, 0)},
            {0x03, Uv(128 * 16, 128 * 16)}, {0x05, Xyz(128 * 16, 128 * 16, 0)}});
        Ad({{0x42, Alpha(0, 1, 2, 1, 0x40)}});
        Sprite(0, 0, 128, 128, c.red, 30, 90, 0x80, Prim(6, 0, 0, 0, 1, 0, 0));
    });
}

// More sprites than are kept between two waits for the queue: the ones past
// them keep their set-up in their own items, and the next frame, in another
// order and other colours, sets up kept ones again.
TEST_F(GsBands, MoreQueuedSpritesThanKeptOnes) {
    ExpectFramesOnEveryThreadCount("many sprites", 3, [](int f) {
        Target(0);
        Ad({{0x42, Alpha(0, 1, 2, 1, 0x40)}});
        for (int i = 0; i < 48; ++i) {
            const int k = f == 1 ? 47 - i : i;
            Sprite(k % 7, k % 5, 128 - k % 3, 128 - k % 11, (k * 37 + f * 50) & 255, (k * 11) & 255, 255 - k, 0x80,
                   Prim(6, 0, 0, 0, 1, 0, 0));
        }
    });
}

// The copy sees every stripe: pixel (x, y) of the copy is the stripe colour
// of texel row 128 - y (127 at the top), whichever band drew that row.
TEST_F(GsBands, ACopyOfAQueuedFrameSeesEveryBand) {
    hw::gs::SetThreads(8);
    Stripes(0);
    Target(8);
    FlippedCopy(0);
    for (int y : {0, 7, 8, 63, 64, 120, 127}) {
        const int k = std::min(15, (128 - y) / 8);
        const std::uint32_t want = std::uint32_t(16 * k) | std::uint32_t(255 - 16 * k) << 8 | std::uint32_t(7 * k) << 16 | 0x80u << 24;
        for (int x : {0, 77, 127}) EXPECT_EQ(Px(x, y, 0, 8, 2), want) << x << "," << y;
    }
}

// The display read-out and a local-to-host transfer right after a queued
// frame show all of it.
TEST_F(GsBands, DisplayReadOutAndImageReadBackSeeTheWholeQueuedFrame) {
    sceGsResetGraph(0, 1, 2, 1);
    sceGsDBuff db;
    sceGsSetDefDBuff(&db, SCE_GS_PSMCT32, 640, 224, SCE_GS_ZGEQUAL, SCE_GS_PSMZ16S, 1);
    sceGsSwapDBuff(&db, 1);
    const int shown = static_cast<int>(hw::gs::Priv().dispfb2 & 0x1FF);
    std::vector<std::uint8_t> pictures[2];
    std::vector<std::uint32_t> images[2];
    auto frame = [&](int threads) {
        // Black on the calling thread, then stripes on `threads`.
        hw::gs::SetThreads(1);
        Ad({{0x4C, Frame(shown, 10, 0, 0)}, {0x4E, Zbuf(200, 0, 1)}, {0x18, Xyoffset(0, 0)},
            {0x40, Scissor(0, 639, 0, 223)}, {0x47, TestReg(0, 0, 0, 0, 1, 1)}, {0x1A, 1}});
        Sprite(0, 0, 640, 224, 0, 0, 0, 0);
        hw::gs::SetThreads(threads);
        for (int k = 0; k < 28; ++k) Sprite(k * 7, k * 8, 640 - k * 5, k * 8 + 8, 9 * k, 255 - 9 * k, 60, 0x80);
    };
    for (int pass = 0; pass < 2; ++pass) {
        frame(pass == 0 ? 1 : 8);
        pictures[pass] = hw::display::ReadOut();
        frame(pass == 0 ? 1 : 8);
        images[pass].resize(640 * 224);
        sceGsStoreImage si;
        sceGsSetDefStoreImage(&si, short(shown * 32), 10, 0, 0, 0, 640, 224);
        sceGsExecStoreImage(&si, images[pass].data());
    }
    EXPECT_TRUE(pictures[0] == pictures[1]);
    EXPECT_TRUE(images[0] == images[1]);
    // The last stripe (rows 216-223: the last band's).
    EXPECT_EQ(images[1][std::size_t(223) * 640 + 320] & 0xFFFFFF, 27u * 9 | (255u - 27 * 9) << 8 | 60u << 16);
}

// The pixel count and the per-frame statistics include queued primitives.
TEST_F(GsBands, CountsIncludeQueuedPrimitives) {
    hw::gs::SetThreads(3);
    // The count first: the statistics take their pixels from the count
    // since they were last taken, which an earlier test's pixels would
    // otherwise shift.
    hw::gs::ResetPixelsWritten();
    hw::gs::TakeFrameStats();
    Stripes(0);
    EXPECT_EQ(hw::gs::PixelsWritten(), 128u * 128u);
    const hw::gs::FrameStats f = hw::gs::TakeFrameStats();
    EXPECT_EQ(f.prims[6], 16u);
    EXPECT_EQ(f.plainPixels + f.spanPixels + f.blockPixels, 128u * 128u);
    EXPECT_EQ(hw::gs::Threads(), 3);
}

// A 16-bit pass over a 128-wide buffer whose rows end where its first page
// row ends (row 63) or one row into the next, then a 32-bit buffer starting
// at that next page row: the latter waits for the queue only when the pass
// really draws into its memory, and leaves one thread's bytes either way.
TEST_F(GsBands, APrimitiveWaitsForTheQueueOnlyWhenItMeetsRowsDrawn) {
    struct Case {
        int rowsEnd; // the pass's rows 0 to rowsEnd - 1
        std::uint64_t waits;
    } const cases[] = {{64, 0}, {65, 1}};
    for (const Case& c : cases) {
        std::vector<std::uint8_t> serial;
        for (int threads : {1, 2, 8}) {
            ResetAll();
            hw::gs::SetThreads(threads);
            hw::gs::TakeFrameStats();
            Target(0);
            Ad({{0x4C, Frame(0, 2, 2, 0)}});
            Sprite(0, 0, 128, c.rowsEnd, 200, 40, 9, 0x80);
            Sprite(8, 3, 120, c.rowsEnd, 20, 140, 90, 0x80);
            Ad({{0x4C, Frame(2, 2, 0, 0)}});
            Sprite(0, 0, 128, 128, 1, 2, 3, 0x80);
            const hw::gs::FrameStats f = hw::gs::TakeFrameStats();
            const std::uint8_t* vram = hw::gs::Vram();
            if (threads == 1) {
                serial.assign(vram, vram + hw::gs::kVramBytes);
                EXPECT_EQ(f.queueWaits, 0u) << "nothing is queued on one thread";
            } else {
                EXPECT_EQ(f.queueWaits, c.waits) << "rows 0-" << c.rowsEnd - 1 << ", " << threads << " threads";
                EXPECT_TRUE(std::equal(serial.begin(), serial.end(), vram))
                    << "rows 0-" << c.rowsEnd - 1 << ", " << threads << " threads";
            }
        }
    }
}

// Small primitives go into runs, each run drawn whole by one band worker
// in queue order: whatever comes between two primitives of a run (a state
// change, an upload over the texture it samples, a CLUT loaded again or
// drawn over, a copy, a primitive split into bands over the same pages)
// must leave the calling thread's bytes, on every thread count and on the
// plain path.
class GsRuns : public Gfx {
protected:
    void TearDown() override {
        hw::gs::SetGsThread(false);
        hw::gs::SetBandShareMinimum(-1);
        hw::gs::SetThreads(1);
        Gfx::TearDown();
    }
};

TEST_F(GsRuns, SmallPrimitivesKeepTheirOrderAcrossWhatComesBetween) {
    // A 128 x 64 CT32 frame at page 0 (pages 0-3), a 64 x 64 CT32 texture at
    // page 40, an 8-bit one at page 48 through the CLUT at page 44.
    static const auto target = [] {
        Ad({{0x4C, Frame(0, 2, 0, 0)}, {0x4E, Zbuf(100, 0, 1)}, {0x18, Xyoffset(0, 0)},
            {0x40, Scissor(0, 127, 0, 63)}, {0x47, TestReg(0, 0, 0, 0, 1, 1)}, {0x1A, 1}, {0x46, 1}});
    };
    static const auto upload = [](int page, int w, int h, std::uint32_t seed) {
        std::vector<std::uint32_t> img(std::size_t(w) * std::size_t(h));
        for (std::size_t i = 0; i < img.size(); ++i) img[i] = std::uint32_t(i) * 2654435761u ^ seed;
        sceGsLoadImage li;
        sceGsSetDefLoadImage(&li, short(page * 32), short(w / 64), 0, 0, 0, short(w), short(h));
        sceGsExecLoadImage(&li, img.data());
    };
    // Textured 8 x 2 sprites over the frame's rows y0-y1, one a step of 8
    // columns, sampling texels offset by (du, dv).
    static const auto copies = [](int y0, int y1, int du, int dv) {
        for (int y = y0; y < y1; y += 2)
            for (int x = 0; x < 128; x += 8)
                Ad({{0x03, Uv((x + du) * 16, (y + dv) * 16)}, {0x05, Xyz(x * 16, y * 16, 0)},
                    {0x03, Uv((x + du + 8) * 16, (y + dv + 2) * 16)}, {0x05, Xyz((x + 8) * 16, (y + 2) * 16, 0)}});
    };
    static const auto texture = [](int page, int psm, int cld) {
        Ad({{0x06, Tex0(page * 32, 1, psm, 6, 6, 1, 1, 44 * 32, 0, 0, 0, cld)}, {0x14, Tex1(0, 0, 0, 0, 0, 0, 0)},
            {0x08, Clamp(0, 0, 0, 0, 0, 0)}, {0x00, Prim(6, 0, 1, 0, 0, 1, 0)}});
    };
    struct Scene {
        const char* name;
        void (*draw)();
    };
    static const auto overlapping = [] {
        // Blended sprites over one another, the blend and the frame mask
        // changing every few sprites, and small triangles among them.
        for (int i = 0; i < 120; ++i) {
            if (i % 9 == 0)
                Ad({{0x42, Alpha(i % 2, 1, 2, 1, 0x30 + i)}, {0x4C, Frame(0, 2, 0, i % 4 == 0 ? 0x00FF00FFu : 0)}});
            const int x = (i * 37) % 112, y = (i * 23) % 56;
            Sprite(x, y, x + 8 + i % 9, y + 2 + i % 7, (i * 40) & 255, (i * 11) & 255, 255 - i, 0x80,
                   Prim(6, 0, 0, 0, 1, 0, 0));
            if (i % 5 == 0)
                Ad({{0x00, Prim(3, 1, 0, 0, 1, 0, 0)}, {0x01, Rgbaq(200, i, 30, 0x40)}, {0x05, Xyz(x * 16, y * 16, 0)},
                    {0x01, Rgbaq(i, 90, 200, 0x80)}, {0x05, Xyz((x + 14) * 16, (y + 3) * 16, 0)},
                    {0x01, Rgbaq(20, 20, i, 0x20)}, {0x05, Xyz((x + 5) * 16, (y + 9) * 16, 0)}});
        }
    };
    const Scene scenes[] = {
        {"a state change between overlapping sprites", [] { overlapping(); }},
        {"a texture upload in the middle of a run", [] {
             overlapping();
             upload(40, 64, 64, 1);
             texture(40, 0, 0);
             copies(0, 32, 0, 0);
             // The same state: the run would go on but for the upload.
             upload(40, 64, 64, 7);
             copies(32, 64, 3, 5);
         }},
        {"the frame sampled by later sprites of a run, and a copy between runs", [] {
             overlapping();
             // The frame's top half sampled into its bottom half (texels an
             // earlier run, or this one, drew).
             Ad({{0x06, Tex0(0, 2, 0, 7, 6, 1, 1)}, {0x14, Tex1(0, 0, 0, 0, 0, 0, 0)}, {0x08, Clamp(0, 0, 0, 0, 0, 0)},
                 {0x00, Prim(6, 0, 1, 0, 0, 1, 0)}});
             copies(32, 64, 1, -31);
             // A local-to-local copy of the frame's first page to page 40,
             // then sprites sampling the copy.
             Ad({{0x50, Bitbltbuf(0, 2, 0, 40 * 32, 1, 0)}, {0x51, Trxpos(0, 0, 0, 0)}, {0x52, Trxreg(64, 32)},
                 {0x53, 2}});
             texture(40, 0, 0);
             copies(0, 32, 2, 0);
         }},
        {"a CLUT loaded again before every page, then drawn over by a run", [] {
             // The CLUT: 16 x 16 CT32 at page 44 drawn by small sprites.
             Ad({{0x4C, Frame(44, 1, 0, 0)}, {0x18, Xyoffset(0, 0)}, {0x40, Scissor(0, 63, 0, 63)},
                 {0x4E, Zbuf(100, 0, 1)}, {0x47, TestReg(0, 0, 0, 0, 1, 1)}, {0x1A, 1}});
             for (int y = 0; y < 16; ++y) Sprite(0, y, 16, y + 1, 15 * y, 255 - 15 * y, 100, 0x80);
             for (int y = 0; y < 64; ++y)
                 for (int x = 0; x < 64; ++x)
                     hw::gs::WritePixel(19, 48 * 32, 1, x, y, std::uint32_t((x * 7 + y * 3) & 255));
             target();
             // Every page of the frame through the same CLUT, loaded again
             // each time; 8-bit texels through the eight-pixel steps, up to a
             // page's last block.
             for (int k = 0; k < 4; ++k) {
                 Ad({{0x4C, Frame(k, 1, 0, 0)}, {0x40, Scissor(0, 63, 0, 31)}});
                 texture(48, 19, 1);
                 copies(0, 32, k * 3, k);
             }
             // The CLUT's memory drawn by a run, loaded again, drawn through.
             Ad({{0x4C, Frame(44, 1, 0, 0)}, {0x40, Scissor(0, 63, 0, 63)}});
             for (int y = 0; y < 16; y += 2) Sprite(0, y, 16, y + 2, 9 * y, 40, 255 - 9 * y, 0x80);
             Ad({{0x4C, Frame(0, 2, 0, 0)}, {0x40, Scissor(0, 127, 0, 63)}});
             texture(48, 19, 1);
             copies(16, 48, 1, 2);
         }},
        {"another CLUT before every few sprites, more of them than the queue keeps copies of", [] {
             // Forty 16 x 16 CT32 CLUTs from page 50 on, four blocks apart,
             // each its own colours, and an 8-bit texture at page 48.
             for (int k = 0; k < 40; ++k)
                 for (int y = 0; y < 16; ++y)
                     for (int x = 0; x < 16; ++x)
                         hw::gs::WritePixel(0, 50 * 32 + 4 * k, 1, x, y,
                                            std::uint32_t((x * 16 + y) * 2654435761u ^ std::uint32_t(k) * 40503u) |
                                                0x80000000u);
             for (int y = 0; y < 64; ++y)
                 for (int x = 0; x < 64; ++x)
                     hw::gs::WritePixel(19, 48 * 32, 1, x, y, std::uint32_t((x * 5 + y * 11) & 255));
             target();
             // Blended over one another, so every sprite's CLUT shows: rows
             // drawn again through later CLUTs, and a split primitive among
             // the runs.
             for (int k = 0; k < 40; ++k) {
                 Ad({{0x06, Tex0(48 * 32, 1, 19, 6, 6, 1, 1, 50 * 32 + 4 * k, 0, 0, 0, 1)},
                     {0x14, Tex1(0, 0, 0, 0, 0, 0, 0)}, {0x08, Clamp(0, 0, 0, 0, 0, 0)},
                     {0x00, Prim(6, 0, 1, 0, 1, 1, 0)}});
                 copies((k * 6) % 60, (k * 6) % 60 + 4, k, 2 * k);
                 if (k % 13 == 12)
                     Ad({{0x03, Uv(0, 0)}, {0x05, Xyz(0, 0, 0)}, {0x03, Uv(64 * 16, 32 * 16)},
                         {0x05, Xyz(128 * 16, 64 * 16, 0)}});
             }
         }},
        {"a primitive split into bands between runs over the same pages", [] {
             hw::gs::SetBandShareMinimum(2048);
             overlapping();
             Sprite(0, 0, 128, 64, 10, 200, 10, 0x80, Prim(6, 0, 0, 0, 1, 0, 0));
             overlapping();
             upload(40, 64, 64, 3);
             texture(40, 0, 0);
             Ad({{0x03, Uv(0, 0)}, {0x05, Xyz(0, 0, 0)}, {0x03, Uv(64 * 16, 64 * 16)}, {0x05, Xyz(64 * 16, 64 * 16, 0)}});
             copies(0, 64, 0, 1);
             hw::gs::SetBandShareMinimum(-1);
         }},
    };
    for (const Scene& scene : scenes)
        ExpectPassesMatchFirst(ThreadPasses(), scene.name, [&] {
            hw::gs::ResetPixelsWritten();
            target();
            Ad({{0x42, Alpha(0, 1, 2, 1, 0x40)}});
            scene.draw();
            hw::gs::Finish();
        });
}

// Page passes of small indexed sprites (the colour blend's packets: the same
// REGLIST of corners for every page, FRAME's and TEX0's bases moving) are
// queued whole, each into its page's run, and drawn by the band workers from
// their kept sprites; a large sprite then samples the pages they converted.
// Every frame leaves the calling thread's bytes on every thread count.
TEST_F(GsRuns, SpritePassesQueuedWholeKeepTheCallingThreadsBytes) {
    const Packet list = BtoAPacket(); // 96 sprites over one 64 x 32 page
    const auto frame = [&](int f) {
        if (f == 0) {
            std::mt19937 fill(11);
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 256; ++x) hw::gs::WritePixel(0, 0, 4, x, y, std::uint32_t(fill()));
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 128; ++x) hw::gs::WritePixel(0, 2048, 2, x, y, std::uint32_t(fill()));
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x) hw::gs::WritePixel(0, 3000, 1, x, y, std::uint32_t(fill()));
        }
        Ad({{0x4E, Zbuf(100, 0, 1)}, {0x18, Xyoffset(0, 1024 * 16)}, {0x40, Scissor(0, 63, 0, 31)},
            {0x47, TestReg(0, 0, 0, 0, 1, 1)}, {0x42, Alpha(0, 1, 0, 1, 0)}, {0x14, Tex1(0, 0, 0, 0, 0, 0, 0)},
            {0x08, Clamp(0, 0, 0, 0, 0, 0)}, {0x1A, 1}, {0x46, 1}, {0x00, Prim(6, 0, 1, 0, f % 2, 1, 0)},
            {0x01, Rgbaq(0x80, 0x60 + 16 * f, 0x40, 0x80)}});
        // Eight pages of a 256 x 64 frame (pages 0-7), each from its own
        // page of an 8-bit view of another buffer.
        for (int page = 0; page < 8; ++page) {
            Ad({{0x4C, Frame(page % 4 + 4 * (page / 4), 4, 0, f == 1 ? 0xFF00FFFFu : 0u)},
                {0x06, Tex0(2048 + 32 * page, 2, 19, 10, 10, 1, 0, 3000, 0, 0, 0, 1)}});
            Send(list);
        }
        // Half the converted frame copied below it by a large sprite.
        Ad({{0x4C, Frame(16, 4, 0, 0)}, {0x18, Xyoffset(0, 0)}, {0x40, Scissor(0, 255, 0, 63)},
            {0x06, Tex0(0, 4, 0, 8, 6, 1, 1)}, {0x00, Prim(6, 0, 1, 0, 0, 1, 0)}, {0x03, Uv(8, 8)},
            {0x05, Xyz(0, 0, 0)}, {0x03, Uv(128 * 16 + 8, 64 * 16 + 8)}, {0x05, Xyz(128 * 16, 64 * 16, 0)}});
    };
    ExpectFramesOnEveryThreadCount("sprite passes", 3, frame);
    // The passes went whole into the runs.
    ResetAll();
    hw::gs::SetThreads(4);
    hw::gs::TakeFrameStats();
    frame(0);
    const hw::gs::FrameStats stats = hw::gs::TakeFrameStats();
    EXPECT_EQ(stats.passSprites, 8u * 95u); // all but each list's last
    EXPECT_EQ(stats.prims[6], 8u * 96u + 1u);
}

// A picture left queued (the two tests below): a sprite split into bands,
// then eight small ones in the run still being filled; WholePicture: whether
// video memory holds all of it.
void QueueForkAndExitPicture() {
    Target(0);
    Sprite(0, 0, 128, 128, 1, 2, 3, 0x80);
    for (int k = 0; k < 8; ++k) Sprite(k * 8, 64, k * 8 + 8, 72, 10 + k, 20, 30, 0x80);
}
bool WholePicture() {
    bool whole = (Px(100, 100, 0, 0, 2) & 0xFFFFFFu) == 0x030201u;
    for (int k = 0; k < 8; ++k)
        whole = whole && (Px(k * 8 + 4, 68, 0, 0, 2) & 0xFFFFFFu) == (30u << 16 | 20u << 8 | std::uint32_t(10 + k));
    return whole;
}

// A fork (a death test, a program started from this one) while primitives
// are queued, one split into bands and a run still being filled, with the
// GS thread or without: the child, where only the forking thread goes on,
// sees every one of them drawn.
TEST_F(GsRuns, AForkedChildSeesEveryQueuedPrimitive) {
    for (const bool gsThread : {false, true}) {
        ResetAll();
        hw::gs::SetThreads(4);
        hw::gs::SetGsThread(gsThread);
        QueueForkAndExitPicture();
        const pid_t child = fork();
        if (child == 0) std::_Exit(WholePicture() ? 0 : 1);
        ASSERT_GT(child, 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "the child missed queued pixels " << (gsThread ? "with" : "without") << " the GS thread";
        EXPECT_TRUE(WholePicture());
        hw::gs::SetGsThread(false);
    }
}

// Video memory as one thread leaves the picture above, and where video
// memory lies: read at exit without waiting for anything.
std::vector<std::uint8_t> gWantAtExit;
const std::uint8_t* gVramAtExit = nullptr;

// An exit while primitives are queued (the frame limit's, a closed window's)
// ends the GS thread and the band workers before anything they read is
// destroyed, and they draw what was queued first: a handler registered
// before they started (so run after their stop) finds the whole picture.
TEST_F(GsRuns, AnExitDrawsEveryQueuedPrimitiveFirst) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const bool gsThread : {false, true}) {
        EXPECT_EXIT(
            {
                QueueForkAndExitPicture();
                gVramAtExit = hw::gs::Vram();
                gWantAtExit.assign(gVramAtExit, gVramAtExit + hw::gs::kVramBytes);
                ResetAll();
                std::atexit([] {
                    const bool same = std::equal(gWantAtExit.begin(), gWantAtExit.end(), gVramAtExit);
                    std::_Exit(same ? 0 : 3);
                });
                hw::gs::SetThreads(4);
                hw::gs::SetGsThread(gsThread);
                QueueForkAndExitPicture();
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), "")
            << (gsThread ? "with" : "without") << " the GS thread";
    }
}

// The frames' clock for the test below: moved on by the test alone.
std::int64_t gFrameClockNs = 0;
std::int64_t FrameClock() { return gFrameClockNs; }

// With the count left to the GS (SetThreads(0)), trials alternate one thread
// and more, and the count whose frames end sooner is kept: here, by the
// GS's test clock, every frame takes 10 ms and those on one of the counts
// 40 ms more (the game's own work waiting for processors the workers took,
// say). Every frame, whichever count draws it, leaves the bytes one thread
// leaves.
TEST_F(GsBands, TheCountLeftToTheGsKeepsTheOneWhoseFramesEndSooner) {
    constexpr int kFrames = 48;
    std::vector<std::vector<std::uint8_t>> serial;
    hw::gs::SetThreads(1);
    for (int f = 0; f < kFrames; ++f) {
        ResetAll();
        Stripes(0);
        Target(8);
        FlippedCopy(0, f % 5, f % 3);
        const std::uint8_t* vram = hw::gs::Vram();
        serial.emplace_back(vram, vram + hw::gs::kVramBytes);
    }
    hw::gs::SetGsClock(FrameClock);
    for (const bool slowOnMany : {true, false}) {
        hw::gs::SetThreads(0);
        hw::gs::TakeFrameStats();
        std::vector<int> counts;
        for (int f = 0; f < kFrames; ++f) {
            gFrameClockNs += 10000000;
            if ((hw::gs::Threads() > 1) == slowOnMany) gFrameClockNs += 40000000;
            ResetAll();
            Stripes(0);
            Target(8);
            FlippedCopy(0, f % 5, f % 3);
            hw::gs::EndOfFrame();
            counts.push_back(hw::gs::TakeFrameStats().threads);
            const std::uint8_t* vram = hw::gs::Vram();
            EXPECT_TRUE(std::equal(serial[std::size_t(f)].begin(), serial[std::size_t(f)].end(), vram))
                << "frame " << f << " on " << counts.back() << " threads";
        }
        // The first trial from frame 1: more threads, then one, four frames
        // each.
        EXPECT_EQ(counts[0], 1);
        EXPECT_GT(counts[1], 1);
        EXPECT_GT(counts[4], 1);
        EXPECT_EQ(counts[5], 1);
        // Then the faster count is held.
        for (int f = 20; f < kFrames; ++f)
            EXPECT_EQ(counts[std::size_t(f)] > 1, slowOnMany ? false : true) << "frame " << f;
    }
    hw::gs::SetGsClock(nullptr);
}

// Workers that run out of primitives sleep: with nothing queued the process
// spends next to no processor time, whatever the thread count.
TEST_F(GsBands, IdleWorkersSleep) {
    using namespace std::chrono_literals;
    auto cpuMs = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    };
    hw::gs::SetThreads(8);
    Stripes(0);
    hw::gs::Finish();
    std::this_thread::sleep_for(20ms); // past the workers' spin
    const double before = cpuMs();
    std::this_thread::sleep_for(100ms);
    EXPECT_LT(cpuMs() - before, 10.0) << "ms of processor time over 100 ms with nothing queued";
}

} // namespace
