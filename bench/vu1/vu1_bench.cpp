// The VU1 drawing programs beside Mesa's llvmpipe (OSMesa, single-threaded):
// 200 meshes of 24 textured triangles each, sent from a DMA chain through
// VIF1, Draw_Float (or, for half of the meshes, Draw_Float_Clipped with the
// clipper) and the GS, against the same triangles drawn by Mesa with the
// same world-to-screen matrix, texture and GEQUAL depth test. Reports
// triangles per second on both sides, the pixels each wrote (equal within
// 0.2%) and ours / Mesa in time (below 1: ours is faster).
#include <GL/gl.h>
#include <GL/osmesa.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "backend/DmaStream.h"
#include "backend/camera.h"
#include "backend/display.h"
#include "backend/dmaport.h"
#include "backend/gsregs.h"
#include "backend/vu1setup.h"
#include "bench/MesaPeer.h"
#include "platform/ee/libdma.h"
#include "platform/hw/Gif.h"
#include "platform/hw/Gs.h"
#include "platform/hw/Vif.h"
#include "platform/hw/Vu.h"

namespace hw = platform::hw;
using MathLib::Matrix;
using MathLib::Vec4f;

namespace {

constexpr int kW = 640, kH = 224;
constexpr int kMeshes = 200, kTrisPerMesh = 24;
constexpr std::uint32_t kTexBlock = 8000;
constexpr int kTexSize = 64;
// Both sides draw on this thread (llvmpipe with LP_NUM_THREADS unset, our GS
// on one drawing thread): their processor time is compared.
using Clock = benchpeer::ThreadClock;

struct Vtx {
    float x, y, z;
    float s, t;
    std::uint8_t rgb[3];
};

std::uint32_t Bits(float f) {
    std::uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

// 200 meshes in front of the default camera; with `clipped`, every second
// mesh reaches behind the near limit and past the guard band.
std::vector<Vtx> MakeMeshes(bool clipped, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> cx(-250.0f, 250.0f), cy(-80.0f, 80.0f), cz(300.0f, 900.0f);
    std::uniform_real_distribution<float> off(-40.0f, 40.0f), uv(0.0f, 1.0f);
    std::uniform_int_distribution<int> col(64, 255);
    std::vector<Vtx> v;
    for (int m = 0; m < kMeshes; ++m) {
        const float x = cx(rng), y = cy(rng), z = cz(rng);
        const bool cut = clipped && (m & 1);
        for (int t = 0; t < kTrisPerMesh; ++t)
            for (int k = 0; k < 3; ++k) {
                Vtx p{x + off(rng), y + off(rng), z + off(rng), uv(rng), uv(rng),
                      {std::uint8_t(col(rng)), std::uint8_t(col(rng)), std::uint8_t(col(rng))}};
                if (cut && k == 2) {
                    if (t & 1) p.z = -50.0f; // behind the eye
                    else p.x = x + 5000.0f;  // past the guard band
                }
                v.push_back(p);
            }
    }
    return v;
}

// The push buffer's packets for all meshes: view matrix, then per mesh the
// object matrix with MSCALF, colours and one 72-vertex batch with MSCNT.
std::vector<std::uint32_t> OurPackets(const std::vector<Vtx>& v, const Matrix& view, bool clipped) {
    std::vector<std::uint32_t> w;
    auto matrix = [&](std::uint32_t unpack, const Matrix& m) {
        w.push_back(0x01000404u);
        w.push_back(unpack);
        for (int r = 0; r < 4; ++r)
            for (float f : {m.row[r].x, m.row[r].y, m.row[r].z, m.row[r].w}) w.push_back(Bits(f));
    };
    matrix(0x6C0403FBu, view);
    const std::uint32_t n = 3 * kTrisPerMesh;
    const std::uint32_t prim = gs::kTriangle | gs::kTME;
    const std::uint64_t tag = n | (1ull << 15) | (1ull << 46) | (std::uint64_t(prim) << 47) | (3ull << 60);
    for (int m = 0; m < kMeshes; ++m) {
        const bool cut = clipped && (m & 1);
        matrix(0x6C048004u, Matrix::_identity);
        w.push_back(0x15000000u | (cut ? 10u : 8u));
        w.push_back(0x6E024000u);
        w.push_back(0x80FFFFFFu);
        w.push_back(0);
        w.push_back(0x01000404u);
        w.push_back(0x6C018000u);
        w.push_back(std::uint32_t(tag));
        w.push_back(std::uint32_t(tag >> 32));
        w.push_back(0x412u);
        w.push_back(0x80u);
        w.push_back(0x01000103u);
        w.push_back(0x68008001u | (n << 16));
        for (std::uint32_t i = 0; i < n; ++i) {
            const Vtx& p = v[std::size_t(m) * n + i];
            w.push_back(Bits(p.x));
            w.push_back(Bits(p.y));
            w.push_back(Bits(p.z));
        }
        w.push_back(0x69008002u | (n << 16));
        std::vector<std::uint16_t> h;
        for (std::uint32_t i = 0; i < n; ++i) {
            const Vtx& p = v[std::size_t(m) * n + i];
            h.push_back(std::uint16_t(std::int16_t(p.s * 4095.99f)));
            h.push_back(std::uint16_t(std::int16_t(p.t * 4095.99f)));
            h.push_back(i % 3 == 2 ? 0 : 0x8000);
        }
        for (std::size_t i = 0; i < h.size(); i += 2) w.push_back(std::uint32_t(h[i]) | std::uint32_t(h[i + 1]) << 16);
        w.push_back(0x6E00C003u | (n << 16));
        for (std::uint32_t i = 0; i < n; ++i) {
            const Vtx& p = v[std::size_t(m) * n + i];
            w.push_back(std::uint32_t(p.rgb[0]) | p.rgb[1] << 8 | p.rgb[2] << 16 | 0x80u << 24);
        }
        w.push_back(0x17000000u);
    }
    while (w.size() % 4) w.push_back(0);
    return w;
}

// The words as a DMA chain in bus memory: CNT packets of at most 65535
// quadwords, then END.
std::uint8_t* Chain(const std::vector<std::uint32_t>& w) {
    const std::size_t qwc = w.size() / 4;
    const std::size_t packets = (qwc + 0xFFFE) / 0xFFFF;
    auto* c = static_cast<std::uint8_t*>(dmaport::AllocBus((qwc + packets + 1) * 16));
    std::uint8_t* p = c;
    for (std::size_t done = 0; done < qwc;) {
        const std::size_t n = std::min<std::size_t>(0xFFFF, qwc - done);
        std::memset(p, 0, 16);
        const std::uint64_t tag = dma::Tag(std::uint32_t(n), dma::kTagCnt);
        std::memcpy(p, &tag, 8);
        std::memcpy(p + 16, w.data() + done * 4, n * 16);
        p += 16 + n * 16;
        done += n;
    }
    std::memset(p, 0, 16);
    const std::uint64_t end = dma::Tag(0, dma::kTagEnd);
    std::memcpy(p, &end, 8);
    return c;
}

std::vector<std::uint32_t> Texture() {
    std::vector<std::uint32_t> t(kTexSize * kTexSize);
    for (int y = 0; y < kTexSize; ++y)
        for (int x = 0; x < kTexSize; ++x)
            t[std::size_t(y) * kTexSize + x] = ((x / 8 + y / 8) & 1) ? 0xFF404040u : 0xFFFFFFFFu;
    return t;
}

void OurEnvironment(const std::vector<std::uint32_t>& tex) {
    hw::gs::WriteReg(gs::FRAME_1, gs::Frame(0, 10, gs::PSMCT32));
    hw::gs::WriteReg(gs::ZBUF_1, gs::Zbuf(140, gs::PSMZ16S & 0xF, 0));
    hw::gs::WriteReg(gs::TEST_1, gs::Test(0, 0, 0, 0, 1, gs::kZGequal));
    hw::gs::WriteReg(gs::XYOFFSET_1, gs::XyOffset((2048 - 320) * 16, (2048 - 112) * 16));
    hw::gs::WriteReg(gs::SCISSOR_1, gs::Scissor(0, kW - 1, 0, kH - 1));
    hw::gs::WriteReg(gs::TEX0_1, gs::Tex0(kTexBlock, 1, gs::PSMCT32, 6, 6, 1, gs::MODULATE));
    hw::gs::WriteReg(gs::TEX1_1, 0);
    hw::gs::WriteReg(gs::CLAMP_1, 0);
    for (int y = 0; y < kTexSize; ++y)
        for (int x = 0; x < kTexSize; ++x)
            hw::gs::WritePixel(gs::PSMCT32, kTexBlock, 1, x, y, tex[std::size_t(y) * kTexSize + x]);
}

void ClearOurDepth() {
    // Depth 0 everywhere (GEQUAL then passes every first write).
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) hw::gs::WritePixel(gs::PSMZ16S, 140 * 32, 10, x, y, 0);
}

using Mesa = benchpeer::TexturedContext;

Mesa& GetMesa() {
    static Mesa m(kW, kH);
    return m;
}

// The same matrix for Mesa: the world-to-screen matrix, then GS screen space
// to clip space (x and y around 2048 by the half sizes, depth 0-65535 to
// -1..1), loaded column-major (a row-vector matrix read as its transpose).
void MesaState(Mesa& m, const Matrix& view, const std::vector<std::uint32_t>& tex) {
    const Matrix ndc(Vec4f{1.0f / 320.0f, 0.0f, 0.0f, 0.0f}, Vec4f{0.0f, -1.0f / 112.0f, 0.0f, 0.0f},
                     Vec4f{0.0f, 0.0f, 2.0f / 65535.0f, 0.0f}, Vec4f{-6.4f, 2048.0f / 112.0f, -1.0f, 1.0f});
    const Matrix all = view * ndc;
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(&all.row[0].x);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_GEQUAL);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, m.tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kTexSize, kTexSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, tex.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glShadeModel(GL_SMOOTH);
}

void MesaDraw(const std::vector<Vtx>& v) {
    glBegin(GL_TRIANGLES);
    for (const Vtx& p : v) {
        glColor4ub(p.rgb[0], p.rgb[1], p.rgb[2], 255);
        glTexCoord2f(p.s, p.t);
        glVertex3f(p.x, p.y, p.z);
    }
    glEnd();
}

void Run(benchmark::State& state, bool clipped) {
    Mesa& m = GetMesa();
    if (!m.ctx) {
        state.SkipWithError("no OSMesa context");
        return;
    }
    Display.Init(true, true, false, 16384);
    hw::gs::SetThreads(1); // the drawing on this thread, as Mesa's
    TCamera cam;
    cam.Setup();
    cam.Update();
    const Matrix view = cam.mWorldToScreen;
    const std::vector<Vtx> verts = MakeMeshes(clipped, 4242);
    const std::vector<std::uint32_t> tex = Texture();
    std::uint8_t* chain = Chain(OurPackets(verts, view, clipped));
    // The drawing block binds the program set on VU1.
    hw::vif::Reset(1);
    const Vu1SetupBlock& block = Vu1Setup();
    hw::vif::Feed(1, reinterpret_cast<const std::uint32_t*>(block.data), std::size_t(block.qwords) * 4);
    OurEnvironment(tex);
    MesaState(m, view, tex);
    sceDmaChan* ch = sceDmaGetChan(1);
    double oursNs = 0, mesaNs = 0;
    std::uint64_t oursPx = 0;
    GLuint mesaPx = 0;
    for (auto _ : state) {
        ClearOurDepth();
        hw::gs::ResetPixelsWritten();
        auto t0 = Clock::now();
        ch->chcr.TTE = 1;
        sceDmaSend(ch, chain);
        sceDmaSync(ch, 0, 0);
        auto t1 = Clock::now();
        glClearDepth(0.0);
        glClear(GL_DEPTH_BUFFER_BIT);
        glFinish();
        auto t2 = Clock::now();
        m.samples.Begin();
        MesaDraw(verts);
        m.samples.End();
        glFinish();
        auto t3 = Clock::now();
        oursNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        mesaNs += std::chrono::duration<double, std::nano>(t3 - t2).count();
        oursPx = hw::gs::PixelsWritten();
        m.samples.Result(mesaPx);
    }
    dmaport::FreeBus(chain);
    const double n = static_cast<double>(state.iterations());
    const double tris = double(kMeshes) * kTrisPerMesh;
    state.counters["ours_tri_s"] = tris * n / (oursNs / 1e9);
    state.counters["mesa_tri_s"] = tris * n / (mesaNs / 1e9);
    state.counters["ours_px"] = static_cast<double>(oursPx);
    state.counters["mesa_px"] = static_cast<double>(mesaPx);
    state.counters["ratio"] = oursNs / mesaNs;
    if (std::fabs(double(oursPx) - double(mesaPx)) > 0.002 * double(mesaPx))
        state.SkipWithError("the two sides wrote pixel counts more than 0.2% apart");
}

void BM_DrawFloat(benchmark::State& s) { Run(s, false); }
void BM_DrawFloatHalfClipped(benchmark::State& s) { Run(s, true); }

BENCHMARK(BM_DrawFloat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawFloatHalfClipped)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
