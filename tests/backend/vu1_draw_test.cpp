// The VU1 drawing programs: packets unpacked by VIF1, run by the program set
// and handed to the GS on path 1; the upload of programs by the microcode
// manager; a small scene drawn through DMA, VIF1, the programs and the GS.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "backend/DmaStream.h"
#include "backend/VUCodeMgr.h"
#include "backend/camera.h"
#include "backend/display.h"
#include "backend/dmaport.h"
#include "backend/gsregs.h"
#include "backend/vu/stddraw.h"
#include "backend/vu1setup.h"
#include "platform/ee/libdma.h"
#include "platform/host/Png.h"
#include "platform/hw/Gif.h"
#include "platform/hw/Gs.h"
#include "platform/hw/Vif.h"
#include "platform/hw/Vu.h"

namespace hw = platform::hw;
using MathLib::Matrix;
using MathLib::Vec4f;

namespace {

std::uint32_t Bits(float f) {
    std::uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

struct Vtx {
    float x, y, z;
    std::int16_t s, t;
    std::uint8_t r, g, b, a;
};

// VIF code words of the calling convention.
struct Packet {
    std::vector<std::uint32_t> w;
    void Code(std::uint32_t c) { w.push_back(c); }
    void Matrix4(std::uint32_t unpack, const Matrix& m) {
        Code(0x01000404u);
        Code(unpack);
        for (int r = 0; r < 4; ++r)
            for (float f : {m.row[r].x, m.row[r].y, m.row[r].z, m.row[r].w}) w.push_back(Bits(f));
    }
    void View(const Matrix& m) { Matrix4(0x6C0403FBu, m); }
    void Object(const Matrix& m, std::uint32_t entry) {
        Matrix4(0x6C048004u, m);
        Code(0x15000000u | entry); // MSCALF
    }
    void Colours(const std::uint8_t c0[4], const std::uint8_t c1[4]) {
        Code(0x6E024000u);
        std::uint32_t a, b;
        std::memcpy(&a, c0, 4);
        std::memcpy(&b, c1, 4);
        w.push_back(a);
        w.push_back(b);
    }
    // The lit programs' batch: the colour bytes hold a signed normal.
    void Batch(const std::vector<Vtx>& v, unsigned prim, std::uint32_t alpha, bool signedNormals) {
        Batch(v, prim, alpha);
        if (!signedNormals) return;
        // Turn the last V4-8 unpack (before MSCNT) into its signed form.
        const std::size_t unpack = w.size() - 2 - v.size();
        w[unpack] &= ~0x4000u;
    }
    void Batch(const std::vector<Vtx>& v, unsigned prim, std::uint32_t alpha) {
        const std::uint32_t n = std::uint32_t(v.size());
        const std::uint64_t tag = n | (1ull << 15) | (1ull << 46) | (std::uint64_t(prim) << 47) | (3ull << 60);
        Code(0x01000404u);
        Code(0x6C018000u);
        w.push_back(std::uint32_t(tag));
        w.push_back(std::uint32_t(tag >> 32));
        w.push_back(0x412u); // ST, RGBAQ, XYZF2
        w.push_back(alpha);
        Code(0x01000103u);
        Code(0x68008001u | (n << 16)); // V3-32
        for (const Vtx& x : v)
            for (float f : {x.x, x.y, x.z}) w.push_back(Bits(f));
        Code(0x69008002u | (n << 16)); // V3-16 signed
        std::vector<std::uint16_t> h;
        for (std::uint32_t i = 0; i < n; ++i) {
            h.push_back(std::uint16_t(v[i].s));
            h.push_back(std::uint16_t(v[i].t));
            h.push_back(i % 3 == 2 ? 0 : 0x8000);
        }
        if (h.size() % 2) h.push_back(0);
        for (std::size_t i = 0; i < h.size(); i += 2) w.push_back(std::uint32_t(h[i]) | (std::uint32_t(h[i + 1]) << 16));
        Code(0x6E00C003u | (n << 16)); // V4-8 unsigned
        for (const Vtx& x : v) w.push_back(std::uint32_t(x.r) | x.g << 8 | x.b << 16 | std::uint32_t(x.a) << 24);
        Code(0x17000000u); // MSCNT
    }
};

// Binds the program set on VU1 (the drawing block's MPG chunks and set-up
// codes through VIF1) and captures path 1; restores everything after.
struct Vu1Fixture : ::testing::Test {
    void SetUp() override {
        hw::vif::Reset(1);
        hw::vu::Reset(1);
        hw::gif::Reset();
        const Vu1SetupBlock& b = Vu1Setup();
        ASSERT_TRUE(hw::vif::Feed(1, reinterpret_cast<const std::uint32_t*>(b.data), std::size_t(b.qwords) * 4));
        ASSERT_EQ(kStddrawSignature, hw::vu::Bound(1));
        saved = hw::gif::SetCapture(1, [this](const std::uint8_t* q, bool) {
            std::uint32_t x[4];
            std::memcpy(x, q, 16);
            out.insert(out.end(), x, x + 4);
        });
    }
    void TearDown() override {
        hw::gif::SetCapture(1, saved);
        hw::vif::Reset(1);
        hw::vu::Reset(1);
        hw::gif::Reset();
        hw::gs::Reset();
    }
    void Send(const Packet& p) { ASSERT_TRUE(hw::vif::Feed(1, p.w.data(), p.w.size())); }
    hw::gif::Capture saved;
    std::vector<std::uint32_t> out;
};

// What Draw_Float writes for one vertex, from the formulas of the program:
// (x, y, z, 1) x M, Q = 1 / w; XYZF2 in 12.4 with the ADC bit; STQ =
// S / 4096 x Q; RGB x colour / 255 truncated; alpha from the tag.
void Expected(const Matrix& m, const Vtx& v, bool adc, const std::uint8_t c0[4], std::uint32_t alpha,
              std::uint32_t o[12]) {
    float h[4];
    for (int c = 0; c < 4; ++c) {
        const float* r0 = &m.row[0].x;
        const float* r1 = &m.row[1].x;
        const float* r2 = &m.row[2].x;
        const float* r3 = &m.row[3].x;
        h[c] = v.x * r0[c] + v.y * r1[c] + v.z * r2[c] + r3[c];
    }
    const float q = 1.0f / h[3];
    o[0] = Bits(float(v.s) / 4096.0f * q);
    o[1] = Bits(float(v.t) / 4096.0f * q);
    o[2] = Bits(q);
    o[3] = 0;
    const std::uint8_t rgb[3] = {v.r, v.g, v.b};
    for (int c = 0; c < 3; ++c) o[4 + c] = std::uint32_t(rgb[c]) * c0[c] / 255u;
    o[7] = alpha;
    for (int c = 0; c < 3; ++c) o[8 + c] = std::uint32_t(std::int32_t(h[c] * q * 16.0f));
    o[11] = adc ? 0x8000u : 0u;
}

// The default camera's world-to-screen matrix (eye at the origin, +z ahead).
Matrix DefaultView() {
    Display.Init(true, true, false, 16384);
    TCamera c;
    c.Setup();
    c.Update();
    return c.mWorldToScreen;
}

const std::uint8_t kC0[4] = {200, 128, 255, 128};
const std::uint8_t kC1[4] = {0, 0, 0, 0};

void CheckBatch(const std::vector<std::uint32_t>& out, std::size_t at, const Matrix& m, const std::vector<Vtx>& v,
                unsigned prim, std::uint32_t alpha) {
    ASSERT_GE(out.size(), at + 4 + 12 * v.size());
    const std::uint64_t tagLo = out[at] | (std::uint64_t(out[at + 1]) << 32);
    EXPECT_EQ(v.size(), tagLo & 0x7FFF);
    EXPECT_EQ(prim, (tagLo >> 47) & 0x7FF);
    EXPECT_EQ(alpha, out[at + 3]);
    for (std::size_t i = 0; i < v.size(); ++i) {
        std::uint32_t e[12];
        Expected(m, v[i], i % 3 != 2, kC0, alpha, e);
        for (int k = 0; k < 12; ++k) ASSERT_EQ(e[k], out[at + 4 + 12 * i + k]) << "vertex " << i << " word " << k;
    }
}

} // namespace

TEST_F(Vu1Fixture, DrawFloatWordForWordAndMatrixReuse) {
    const Matrix view = DefaultView();
    Matrix obj = Matrix::_identity;
    obj.row[3] = Vec4f{5.0f, -3.0f, 40.0f, 1.0f};
    const Matrix combined = obj * view;
    const std::vector<Vtx> tri = {{0, 0, 100, 0, 0, 255, 255, 255, 0},
                                  {30.5f, 10, 120, 4095, 0, 100, 50, 25, 0},
                                  {-20, 25.25f, 90, 2048, 4095, 1, 2, 3, 0}};
    Packet p;
    p.View(view);
    p.Object(obj, 8);
    p.Colours(kC0, kC1);
    p.Batch(tri, 0x13, 0x40);
    Send(p);
    CheckBatch(out, 0, combined, tri, 0x13, 0x40);
    // A second batch: MSCNT alone runs Draw_Float again with the same matrix.
    out.clear();
    const std::vector<Vtx> tri2 = {{1, 2, 200, 100, 200, 9, 8, 7, 0},
                                   {3, 4, 210, 300, 400, 255, 0, 255, 0},
                                   {5, 6, 220, 500, 600, 60, 70, 80, 0}};
    Packet q;
    q.Batch(tri2, 0x13, 0x7F);
    Send(q);
    CheckBatch(out, 0, combined, tri2, 0x13, 0x7F);
}

TEST_F(Vu1Fixture, SeventyTwoVertexBatchAgainstScalarReference) {
    const Matrix view = DefaultView();
    std::vector<Vtx> v;
    for (int i = 0; i < 72; ++i)
        v.push_back({float(i % 9) * 7.5f - 30.0f, float(i / 9) * 5.25f - 20.0f, 150.0f + float(i) * 3.0f,
                     std::int16_t(i * 113), std::int16_t(4095 - i * 50), std::uint8_t(i * 3), std::uint8_t(255 - i),
                     std::uint8_t(i * 7), 0});
    Packet p;
    p.View(view);
    p.Object(Matrix::_identity, 16);
    p.Colours(kC0, kC1);
    p.Batch(v, 0x13, 0x3F);
    Send(p);
    CheckBatch(out, 0, view, v, 0x13, 0x3F);
}

TEST_F(Vu1Fixture, OversizedBatchAndEntriesWithoutProgram) {
    const Matrix view = DefaultView();
    std::vector<Vtx> v(78, Vtx{0, 0, 100, 0, 0, 1, 1, 1, 0});
    Packet p;
    p.View(view);
    p.Object(Matrix::_identity, 8);
    p.Colours(kC0, kC1);
    p.Batch(v, 0x13, 0);
    Send(p);
    EXPECT_TRUE(out.empty()); // does not fit: nothing sent
    Packet q;
    q.Code(0x15000000u | 24); // a lit program not built here
    q.Code(0x15000000u | 4);  // a stop entry
    Send(q);
    EXPECT_TRUE(out.empty());
}

TEST_F(Vu1Fixture, ClippedBatchFlagsAndCutsTriangles) {
    const Matrix view = DefaultView();
    // Triangle 0 inside; triangle 1 with a vertex behind the near limit;
    // triangle 2 with a vertex past the guard band's right side.
    const std::vector<Vtx> v = {{-10, -10, 100, 0, 0, 255, 255, 255, 0},  {10, -10, 100, 0, 0, 255, 255, 255, 0},
                                {0, 10, 100, 0, 0, 255, 255, 255, 0},     {-10, 0, 50, 0, 0, 255, 255, 255, 0},
                                {10, 0, 50, 0, 0, 255, 255, 255, 0},      {0, 0, -20, 0, 0, 255, 255, 255, 0},
                                {0, -10, 100, 0, 0, 255, 255, 255, 0},    {2000, 0, 100, 0, 0, 255, 255, 255, 0},
                                {0, 10, 100, 0, 0, 255, 255, 255, 0}};
    Packet p;
    p.View(view);
    p.Object(Matrix::_identity, 10);
    p.Colours(kC0, kC1);
    p.Batch(v, 0x3, 0x80);
    Send(p);
    EXPECT_EQ(2u, stddraw::LastClipStats().flagged);
    EXPECT_EQ(2u, stddraw::LastClipStats().pieces);
    ASSERT_GE(out.size(), 4u + 12 * 9);
    EXPECT_EQ(0u, out[4 + 12 * 2 + 11]);       // inside: the closing vertex draws
    EXPECT_EQ(0x8000u, out[4 + 12 * 5 + 11]);  // skipped by the GS
    EXPECT_EQ(0x8000u, out[4 + 12 * 8 + 11]);
    // The pieces follow as fans whose vertices lie inside the guard band.
    std::size_t at = 4 + 12 * 9;
    for (int piece = 0; piece < 2; ++piece) {
        ASSERT_LT(at, out.size());
        const std::uint64_t lo = out[at] | (std::uint64_t(out[at + 1]) << 32);
        const std::uint32_t n = lo & 0x7FFF;
        EXPECT_EQ(5u, (lo >> 47) & 7);
        ASSERT_GE(n, 3u);
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::int32_t x = std::int32_t(out[at + 4 + 12 * i + 8]);
            EXPECT_GE(x, (2048 - 1920) * 16 - 1);
            EXPECT_LE(x, (2048 + 1920) * 16 + 1);
        }
        at += 4 + 12 * n;
    }
}

TEST(VUCodeMgrUpload, RegistrationAndUploadThroughDma) {
    hw::vif::Reset(0);
    VUCodeMgr m(0);
    // A block in bus memory: an MPG of one pair at address 0 carrying the
    // drawing set's signature, then padding.
    auto* block = static_cast<unsigned int*>(dmaport::AllocBus(32));
    std::memset(block, 0, 32);
    block[1] = 0x4A010000u;
    std::memcpy(block + 2, &kStddrawSignature, 8);
    Vu1Setup(); // the set is registered with the stand-in
    for (int i = 0; i < VUCodeMgr::kSlots; ++i) EXPECT_EQ(i, m.AssignIdForMicroCode(block, block + 8));
    EXPECT_EQ(-1, m.AssignIdForMicroCode(block, block + 8));
    EXPECT_EQ(VUCodeMgr::kSlots, m.Count());
    m.SetMicroCode(5);
    EXPECT_EQ(1, m.Uploads());
    EXPECT_EQ(kStddrawSignature, hw::vu::Bound(0)); // bound by the block's signature
    m.SetMicroCode(5); // the current id: nothing sent
    m.SetMicroCode(-1);
    m.SetMicroCode(40);
    EXPECT_EQ(1, m.Uploads());
    EXPECT_EQ(5, m.Current());
    // A manager with fewer programs ignores ids past them.
    VUCodeMgr few(0);
    few.AssignIdForMicroCode(block, block + 8);
    few.SetMicroCode(3);
    EXPECT_EQ(-1, few.Current());
    EXPECT_EQ(0, few.Uploads());
    hw::vu::Reset(0);
    hw::vif::Reset(0);
    dmaport::FreeBus(block);
}

// ---- the test scene -------------------------------------------------------------

namespace {

constexpr std::uint32_t kTexBlock = 8000;
constexpr std::uint32_t kBackground = 0x00402010; // A B G R

void SceneEnvironment() {
    namespace g = gs;
    hw::gs::Reset();
    hw::gs::WriteReg(g::FRAME_1, g::Frame(0, 10, g::PSMCT32));
    hw::gs::WriteReg(g::ZBUF_1, g::Zbuf(140, g::PSMZ16S & 0xF, 1));
    hw::gs::WriteReg(g::TEST_1, g::Test(0, 0, 0, 0, 1, g::kZAlways));
    hw::gs::WriteReg(g::XYOFFSET_1, g::XyOffset((2048 - 320) * 16, (2048 - 112) * 16));
    hw::gs::WriteReg(g::SCISSOR_1, g::Scissor(0, 639, 0, 223));
    hw::gs::WriteReg(g::TEX0_1, g::Tex0(kTexBlock, 1, g::PSMCT32, 3, 3, 1, g::MODULATE));
    hw::gs::WriteReg(g::TEX1_1, 0);
    hw::gs::WriteReg(g::CLAMP_1, 0);
    for (int y = 0; y < 224; ++y)
        for (int x = 0; x < 640; ++x) hw::gs::WritePixel(g::PSMCT32, 0, 10, x, y, kBackground);
    // 8 x 8 checker: white and dark grey squares of 4 texels.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            hw::gs::WritePixel(g::PSMCT32, kTexBlock, 1, x, y, ((x / 4 + y / 4) & 1) ? 0x80404040u : 0x80FFFFFFu);
}

std::uint32_t Pixel(int x, int y) { return hw::gs::ReadPixel(gs::PSMCT32, 0, 10, x, y) & 0xFFFFFF; }

void SavePng(const std::string& name) {
    std::vector<std::uint8_t> rgba(640 * 224 * 4);
    for (int y = 0; y < 224; ++y)
        for (int x = 0; x < 640; ++x) {
            const std::uint32_t p = Pixel(x, y);
            std::uint8_t* o = &rgba[(y * 640 + x) * 4];
            o[0] = p & 0xFF;
            o[1] = (p >> 8) & 0xFF;
            o[2] = (p >> 16) & 0xFF;
            o[3] = 255;
        }
    std::string dir = BRONDELS_TEST_TMP;
    std::string mk = "mkdir -p " + dir;
    ASSERT_EQ(0, std::system(mk.c_str()));
    EXPECT_TRUE(platform::WritePng(dir + "/" + name, rgba.data(), 640, 224));
}

} // namespace

TEST_F(Vu1Fixture, SceneThroughDmaVif1AndTheGs) {
    const Matrix view = DefaultView();
    SceneEnvironment();
    // A 2 x 2 quad mesh at depth 300, 120 units across, textured (one
    // texture repeat per cell), colour (128, 64, 255) times the first colour.
    std::vector<Vtx> mesh;
    auto corner = [](int i, int j) {
        return Vtx{-60.0f + 60.0f * i, -60.0f + 60.0f * j, 300.0f, std::int16_t(i * 4095), std::int16_t(j * 4095),
                   128, 64, 255, 0};
    };
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
            for (Vtx v : {corner(i, j), corner(i + 1, j), corner(i, j + 1)}) mesh.push_back(v);
            for (Vtx v : {corner(i + 1, j), corner(i + 1, j + 1), corner(i, j + 1)}) mesh.push_back(v);
        }
    // A green triangle crossing the near limit on the left of the picture.
    const std::vector<Vtx> nearTri = {{-150, -30, 200, 0, 0, 0, 255, 0, 0},
                                      {-100, 30, 200, 0, 0, 0, 255, 0, 0},
                                      {-60, 0, -50, 0, 0, 0, 255, 0, 0}};
    const std::uint8_t white[4] = {255, 255, 255, 128};
    Packet p;
    p.View(view);
    p.Object(Matrix::_identity, 8);
    p.Colours(white, kC1);
    p.Batch(mesh, gs::kTriangle | gs::kTME, 0x80);
    p.Object(Matrix::_identity, 18);
    p.Batch(nearTri, gs::kTriangle, 0x80);
    // Through DMA channel 1 as one CNT packet (tag transfer on), then END.
    std::vector<std::uint32_t> words = p.w;
    while (words.size() % 4) words.push_back(0);
    const std::size_t qwc = words.size() / 4;
    auto* chain = static_cast<std::uint8_t*>(dmaport::AllocBus((qwc + 2) * 16));
    std::memset(chain, 0, (qwc + 2) * 16);
    const std::uint64_t cnt = dma::Tag(std::uint32_t(qwc), dma::kTagCnt);
    std::memcpy(chain, &cnt, 8);
    std::memcpy(chain + 16, words.data(), qwc * 16);
    const std::uint64_t end = dma::Tag(0, dma::kTagEnd);
    std::memcpy(chain + 16 + qwc * 16, &end, 8);
    sceDmaChan* ch = sceDmaGetChan(1);
    ch->chcr.TTE = 1;
    sceDmaSend(ch, chain);
    sceDmaSync(ch, 0, 0);
    dmaport::FreeBus(chain);
    SavePng("vu1_scene.png");

    // Inside the quad near its centre: a white and a grey texel times the
    // vertex colour (the GS modulates by colour / 128).
    auto mod = [](std::uint32_t t, std::uint32_t c) { return std::min<std::uint32_t>(255, (t * c) >> 7); };
    auto want = [&](std::uint32_t t) { return mod(t, 128) | mod(t, 64) << 8 | mod(t, 255) << 16; };
    EXPECT_EQ(want(0xFF), Pixel(339, 141)); // world (15, -45): texel (2, 2), white
    EXPECT_EQ(want(0x40), Pixel(378, 141)); // world (45, -45): texel (6, 2), grey
    // Outside the quad (about +-77 columns and +-38 lines around the centre).
    for (auto [x, y] : {std::pair{320 + 120, 112}, {320, 112 + 60}, {600, 10}, {600, 200}})
        EXPECT_EQ(kBackground & 0xFFFFFF, Pixel(x, y)) << x << "," << y;
    // The near-clipped triangle: from its visible edge (about x 29-126) to
    // the left border, between its two cut edges; nothing above or below
    // them and nothing on the right side (no wrapped stripes).
    EXPECT_EQ(0x00FF00u, Pixel(2, 110));
    EXPECT_EQ(0x00FF00u, Pixel(20, 110));
    EXPECT_EQ(kBackground & 0xFFFFFF, Pixel(2, 30));
    EXPECT_EQ(kBackground & 0xFFFFFF, Pixel(2, 200));
    for (int x = 420; x < 640; x += 20)
        for (int y = 0; y < 224; y += 16) ASSERT_EQ(kBackground & 0xFFFFFF, Pixel(x, y)) << x << "," << y;
}

TEST_F(Vu1Fixture, ClipperPiecesCoverExactlyTheVisiblePart) {
    const Matrix view = DefaultView();
    SceneEnvironment();
    // One vertex far past the guard band's right side (screen x about 15800):
    // the GS skips the triangle and the clipper sends what lies inside.
    const std::vector<Vtx> tri = {{-40, -20, 100, 0, 0, 255, 0, 0, 0},
                                  {-40, 20, 100, 0, 0, 255, 0, 0, 0},
                                  {4000, 0, 100, 0, 0, 255, 0, 0, 0}};
    const std::uint8_t white[4] = {255, 255, 255, 128};
    Packet p;
    p.View(view);
    p.Object(Matrix::_identity, 10);
    p.Colours(white, kC1);
    p.Batch(tri, gs::kTriangle, 0x80);
    Send(p);
    EXPECT_EQ(1u, stddraw::LastClipStats().flagged);
    ASSERT_EQ(1u, stddraw::LastClipStats().pieces);
    // The picture against the triangle itself (all at one depth, so its
    // screen image is the projected triangle): pixels clearly inside are
    // drawn, pixels clearly outside keep the background.
    float sx[3], sy[3];
    for (int i = 0; i < 3; ++i) {
        const Vec4f h = view.TransformPoint(Vec4f{tri[i].x, tri[i].y, tri[i].z, 1.0f});
        sx[i] = h.x / h.w - (2048.0f - 320.0f);
        sy[i] = h.y / h.w - (2048.0f - 112.0f);
    }
    auto edge = [&](int a, int b, float x, float y) {
        const float ex = sx[b] - sx[a], ey = sy[b] - sy[a];
        return ((x - sx[a]) * ey - (y - sy[a]) * ex) / std::sqrt(ex * ex + ey * ey);
    };
    int inside = 0, outside = 0;
    for (int y = 0; y < 224; y += 3)
        for (int x = 0; x < 640; x += 3) {
            const float d0 = edge(0, 1, float(x), float(y)), d1 = edge(1, 2, float(x), float(y)),
                        d2 = edge(2, 0, float(x), float(y));
            const bool in = (d0 > 1.5f && d1 > 1.5f && d2 > 1.5f) || (d0 < -1.5f && d1 < -1.5f && d2 < -1.5f);
            const bool out = std::min({d0, d1, d2}) < -1.5f && std::max({d0, d1, d2}) > 1.5f;
            if (in) {
                ++inside;
                ASSERT_EQ(0x0000FFu, Pixel(x, y)) << x << "," << y;
            } else if (out) {
                ++outside;
                ASSERT_EQ(kBackground & 0xFFFFFF, Pixel(x, y)) << x << "," << y;
            }
        }
    EXPECT_GT(inside, 500);
    EXPECT_GT(outside, 500);
}

TEST_F(Vu1Fixture, LightingPassesIntoTheLightBuffer) {
    const Matrix view = DefaultView();
    const std::vector<Vtx> tri = {{0, 0, 100, 0, 0, 255, 128, 0, 0},
                                  {10, 0, 100, 4095, 0, 64, 64, 64, 0},
                                  {0, 10, 100, 0, 4095, 0, 0, 255, 0}};
    // The geometry pass leaves the map's identity object matrix in the unit;
    // entry 50 keeps it, its colour word arrives after the start.
    Packet p;
    p.View(view);
    p.Object(Matrix::_identity, 16);
    p.Code(0x15000000u | 50);
    p.Code(0x6E014000u);
    p.w.push_back(0x00204080u); // R 0x80, G 0x40, B 0x20
    p.Batch(tri, 0x13, 0x40);
    Send(p);
    ASSERT_GE(out.size(), 4u + 12u * 3u);
    const std::uint64_t tagLo = out[0] | (std::uint64_t(out[1]) << 32);
    // Untextured, alpha-blended, context 2; full alpha for the add.
    EXPECT_EQ((0x13u & ~0x10u) | 0x40u | 0x200u, (tagLo >> 47) & 0x7FF);
    struct Expect {
        std::uint32_t r, g, b;
    } want[3] = {{255 * 128 / 255, 128 * 64 / 255, 0}, {64 * 128 / 255, 64 * 64 / 255, 64 * 32 / 255},
                 {0, 0, 255 * 32 / 255}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(want[i].r, out[4 + 12 * std::size_t(i) + 4]) << i;
        EXPECT_EQ(want[i].g, out[4 + 12 * std::size_t(i) + 5]) << i;
        EXPECT_EQ(want[i].b, out[4 + 12 * std::size_t(i) + 6]) << i;
        EXPECT_EQ(0x80u, out[4 + 12 * std::size_t(i) + 7]) << i;
    }

    // The omni light at (0, 0, 100), range 20: full at the first vertex,
    // half at the second (10 away), the same at the third.
    out.clear();
    Packet q;
    q.Code(0x15000000u | 54);
    q.Code(0x6E014000u);
    q.w.push_back(0x00C8C8C8u);
    q.Code(0x6C010001u);
    for (float f : {0.0f, 0.0f, 100.0f, 1.0f / 20.0f}) q.w.push_back(Bits(f));
    q.Batch(tri, 0x13, 0x40);
    Send(q);
    ASSERT_GE(out.size(), 4u + 12u * 3u);
    const std::uint32_t expect[3] = {200, 100, 100};
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(expect[i], out[4 + 12 * std::size_t(i) + 4 + std::size_t(c)]) << i;
}

// Draw_Float_LIT: the matrix entry turns the light directions into object
// space; each vertex's colour comes from its normal, the three lights, the
// ambient row and the two colours.
TEST_F(Vu1Fixture, DrawFloatLitFromRecordedPacket) {
    const Matrix view = DefaultView();
    // The object turned a quarter about y: object +x is world -z.
    Matrix obj = Matrix::_identity;
    obj.row[0] = Vec4f{0, 0, -1, 0};
    obj.row[2] = Vec4f{1, 0, 0, 0};
    obj.row[3] = Vec4f{0, 0, 150, 1};
    // World directions to the lights as columns: -z, +y, +x.
    Matrix dirs = Matrix::_zero;
    const float d[3][3] = {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}};
    for (int l = 0; l < 3; ++l) {
        (&dirs.row[0].x)[l] = d[l][0];
        (&dirs.row[1].x)[l] = d[l][1];
        (&dirs.row[2].x)[l] = d[l][2];
    }
    dirs.row[3] = Vec4f{0, 0, 0, 1};
    Matrix colours = Matrix::_zero;
    colours.row[0] = Vec4f{1.0f, 0.5f, 0.0f, 1};
    colours.row[1] = Vec4f{0.0f, 1.0f, 0.0f, 1};
    colours.row[2] = Vec4f{0.0f, 0.0f, 2.0f, 1};
    colours.row[3] = Vec4f{0.25f, 0.25f, 0.25f, 1};
    const std::uint8_t c0[4] = {128, 255, 200, 0x60};
    const std::uint8_t c1[4] = {10, 0, 5, 0};
    // Normals in the colour bytes: object +x (lit by light 0), object +y
    // (light 1), a mix, and one facing away from everything.
    const std::vector<Vtx> tri = {{0, 0, 0, 0, 0, 127, 0, 0, 0},
                                  {10, 0, 0, 4095, 0, 0, 127, 0, 0},
                                  {0, 10, 0, 0, 4095, 64, 64, std::uint8_t(-64), 0}};
    Packet p;
    p.View(view);
    p.Code(0x01000404u);
    p.Code(0x6C048004u);
    for (int r = 0; r < 4; ++r)
        for (float f : {obj.row[r].x, obj.row[r].y, obj.row[r].z, obj.row[r].w}) p.w.push_back(Bits(f));
    p.Code(0);
    p.Code(0);
    p.Code(0x01000404u);
    p.Code(0x6C088008u);
    for (const Matrix* m : {&dirs, &colours})
        for (int r = 0; r < 4; ++r)
            for (float f : {m->row[r].x, m->row[r].y, m->row[r].z, m->row[r].w}) p.w.push_back(Bits(f));
    p.Code(0x15000000u | 24);
    p.Colours(c0, c1);
    p.Batch(tri, 0x13, 0x40, true);
    Send(p);

    const Matrix combined = obj * view;
    ASSERT_GE(out.size(), 4 + 12 * tri.size());
    for (std::size_t i = 0; i < tri.size(); ++i) {
        const std::int32_t n[3] = {std::int8_t(tri[i].r), std::int8_t(tri[i].g), std::int8_t(tri[i].b)};
        float I[3];
        for (int l = 0; l < 3; ++l) {
            // Object-space direction: object rotation x world direction.
            float od[3];
            for (int r = 0; r < 3; ++r)
                od[r] = (&obj.row[r].x)[0] * d[l][0] + (&obj.row[r].x)[1] * d[l][1] + (&obj.row[r].x)[2] * d[l][2];
            const float v = float(n[0]) * od[0] + float(n[1]) * od[1] + float(n[2]) * od[2];
            I[l] = v > 0 ? v : 0;
        }
        std::uint32_t e[12];
        Expected(combined, tri[i], i % 3 != 2, c0, 0, e);
        for (int c = 0; c < 3; ++c) {
            const float sum = I[0] * (&colours.row[0].x)[c] + I[1] * (&colours.row[1].x)[c] +
                              I[2] * (&colours.row[2].x)[c] + 127.0f * (&colours.row[3].x)[c];
            const float v = std::min(255.0f, sum * float(c0[c]) / 256.0f + float(c1[c]));
            e[4 + c] = std::uint32_t(std::int32_t(v));
        }
        e[7] = c0[3];
        for (int k = 0; k < 12; ++k) ASSERT_EQ(e[k], out[4 + 12 * i + k]) << "vertex " << i << " word " << k;
    }
    // The first vertex faces light 0 straight on: red 127 x 1 + 127 x 0.25
    // = 158.75 x 128 / 256 + 10 = 89.
    EXPECT_EQ(89u, out[4 + 4]);
}
