// The Mode30 frame start (the full-screen post-effect packet: per quarter a
// tinted copy of the picture and its overlay, then the light-buffer refill)
// beside Mesa's llvmpipe drawing the same sprites: per quarter a textured,
// blended 320 x 224 quad and a blended solid quad, then four opaque quads.
// Reports pixels written on both sides and the speed ratio ours / Mesa.
// Beside it, the same frame start through our fast and plain paths.
#include <GL/gl.h>
#include <GL/osmesa.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "backend/postfx.h"
#include "bench/MesaPeer.h"
#include "platform/ee/libgraph.h"
#include "platform/hw/Gs.h"

namespace {

constexpr int kW = 640, kH = 448;
using Clock = std::chrono::steady_clock;

void MesaQuad(float x0, float y0, float x1, float y1, bool textured) {
    if (textured) glTexCoord2f(x0 / kW, y0 / kH);
    glVertex2f(x0, y0);
    if (textured) glTexCoord2f(x1 / kW, y0 / kH);
    glVertex2f(x1, y0);
    if (textured) glTexCoord2f(x1 / kW, y1 / kH);
    glVertex2f(x1, y1);
    if (textured) glTexCoord2f(x0 / kW, y1 / kH);
    glVertex2f(x0, y1);
}

// Argument: our drawing threads (Mesa's are LP_NUM_THREADS, one a process).
void BM_Mode30FrameStart(benchmark::State& state) {
    platform::hw::gs::SetThreads(static_cast<int>(state.range(0)));
    // Our own context; the one current before is made current again after.
    OSMesaContext previous = OSMesaGetCurrentContext();
    GLint pw = 0, ph = 0, pformat = 0;
    void* pbuffer = nullptr;
    if (previous) OSMesaGetColorBuffer(previous, &pw, &ph, &pformat, &pbuffer);
    std::vector<std::uint8_t> buf;
    OSMesaContext ctx = benchpeer::MakePixelContext(buf, kW, kH, 0);
    if (!ctx) {
        state.SkipWithError("no OSMesa context");
        return;
    }
    benchpeer::SamplesQuery samples;
    samples.Create();
    // The same picture on both sides: a seeded pattern.
    std::vector<std::uint32_t> picture(std::size_t(kW) * kH);
    std::uint32_t seed = 12345;
    for (std::uint32_t& p : picture) {
        seed = seed * 1664525u + 1013904223u;
        p = (seed >> 8) | 0xFF000000u;
    }
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    std::vector<std::uint32_t> pot(1024 * 512, 0);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) pot[std::size_t(y) * 1024 + x] = picture[std::size_t(y) * kW + x];
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1024, 512, 0, GL_RGBA, GL_UNSIGNED_BYTE, pot.data());
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glScalef(640.0f / 1024.0f, 448.0f / 512.0f, 1.0f);
    glMatrixMode(GL_MODELVIEW);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_DITHER);

    sceGsLoadImage li;
    sceGsSetDefLoadImage(&li, 0, 10, SCE_GS_PSMCT32, 0, 0, kW, kH);
    sceGsExecLoadImage(&li, picture.data());
    sceGsSyncPath(0, 0);
    postfx::ResetForTest();

    double oursNs = 0, mesaNs = 0;
    std::uint64_t oursPx = 0;
    GLuint mesaPx = 0;
    const float qx[4] = {0, 320, 0, 320}, qy[4] = {0, 0, 224, 224};
    for (auto _ : state) {
        platform::hw::gs::ResetPixelsWritten();
        auto t0 = Clock::now();
        DoStencilBlend(0, true, 0x404040);
        sceGsSyncPath(0, 0);
        platform::hw::gs::Finish();
        auto t1 = Clock::now();
        samples.Begin();
        glEnable(GL_BLEND);
        glBlendColor(0, 0, 0, 1.0f);
        for (int r = 0; r < 4; ++r) {
            glEnable(GL_TEXTURE_2D);
            glBlendFunc(GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA);
            glColor4ub(0x8F, 0x8F, 0x8F, 0xFF);
            glBegin(GL_QUADS);
            MesaQuad(qx[r], qy[r], qx[r] + 320, qy[r] + 224, true);
            glEnd();
            glDisable(GL_TEXTURE_2D);
            glBlendFunc(GL_ZERO, GL_ONE); // overlay factor 0
            glColor4ub(0x80, 0x80, 0x80, 0);
            glBegin(GL_QUADS);
            MesaQuad(qx[r], qy[r], qx[r] + 320, qy[r] + 224, false);
            glEnd();
        }
        glDisable(GL_BLEND);
        glColor4ub(0x40, 0x40, 0x40, 0);
        glBegin(GL_QUADS);
        for (int r = 0; r < 4; ++r) MesaQuad(qx[r], qy[r], qx[r] + 320, qy[r] + 224, false);
        glEnd();
        samples.End();
        glFinish();
        auto t2 = Clock::now();
        oursNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        mesaNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
        oursPx = platform::hw::gs::PixelsWritten();
        samples.Result(mesaPx);
    }
    state.counters["ours_px"] = static_cast<double>(oursPx);
    state.counters["mesa_px"] = static_cast<double>(mesaPx);
    state.counters["ratio"] = oursNs / mesaNs;
    const char* lp = std::getenv("LP_NUM_THREADS");
    state.counters["mesa_threads"] = lp ? std::atof(lp) : 0;
    platform::hw::gs::SetThreads(1);
    OSMesaDestroyContext(ctx);
    if (previous && pbuffer) OSMesaMakeCurrent(previous, pbuffer, GL_UNSIGNED_BYTE, pw, ph);
}

// The same frame start through the GS stand-in's fast paths and through its
// plain per-pixel path (the rasteriser as first written, kept as the
// reference), from the same video memory: reports whether both leave the
// same bytes (same_vram 1) and the time ratio fast / plain.
void BM_Mode30FrameStartFastVsPlain(benchmark::State& state) {
    namespace gs = platform::hw::gs;
    std::vector<std::uint32_t> picture(std::size_t(kW) * kH);
    std::uint32_t seed = 12345;
    for (std::uint32_t& p : picture) {
        seed = seed * 1664525u + 1013904223u;
        p = (seed >> 8) | 0xFF000000u;
    }
    sceGsLoadImage li;
    sceGsSetDefLoadImage(&li, 0, 10, SCE_GS_PSMCT32, 0, 0, kW, kH);
    sceGsExecLoadImage(&li, picture.data());
    sceGsSyncPath(0, 0);
    postfx::ResetForTest();
    const std::vector<std::uint8_t> start(gs::Vram(), gs::Vram() + gs::kVramBytes);
    std::vector<std::uint8_t> after[2];
    double ns[2] = {0, 0};
    for (auto _ : state) {
        for (int pass = 0; pass < 2; ++pass) {
            std::memcpy(gs::Vram(), start.data(), gs::kVramBytes);
            gs::UsePlainPaths(pass == 1);
            auto t0 = Clock::now();
            DoStencilBlend(0, true, 0x404040);
            sceGsSyncPath(0, 0);
            auto t1 = Clock::now();
            ns[pass] += std::chrono::duration<double, std::nano>(t1 - t0).count();
            after[pass].assign(gs::Vram(), gs::Vram() + gs::kVramBytes);
        }
    }
    gs::UsePlainPaths(false);
    state.counters["same_vram"] = after[0] == after[1] ? 1 : 0;
    state.counters["fast_ms"] = ns[0] / 1e6 / double(state.iterations());
    state.counters["plain_ms"] = ns[1] / 1e6 / double(state.iterations());
    state.counters["fast_over_plain"] = ns[0] / ns[1];
}

} // namespace

BENCHMARK(BM_Mode30FrameStart)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Mode30FrameStartFastVsPlain)->Unit(benchmark::kMillisecond);
