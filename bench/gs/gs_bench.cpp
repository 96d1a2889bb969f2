// The GS stand-in's rasteriser and uploads beside Mesa's llvmpipe (OSMesa,
// single-threaded: LP_NUM_THREADS=0) on the same seeded vertices at
// 640 x 448 with a 16-bit depth buffer. Each benchmark times both sides and
// reports pixels written on each (equal within 1%) and `ratio`, ours / Mesa
// in time (below 1: ours is faster).
#include <GL/gl.h>
#include <GL/osmesa.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "bench/MesaPeer.h"
#include "platform/ee/libgraph.h"
#include "platform/hw/Gif.h"
#include "platform/hw/Gs.h"
#include "tools/lib/GsWriter.h"

using namespace tools::gs;
namespace hw = platform::hw;

namespace {

// Run draws one seeded set of shapes twice: OurPacket encodes it as GS register writes fed to the
// GIF, and MesaDraw issues it in immediate mode under the state MesaState sets. The two
// descriptions of depth test, blending, texture and pixel position must change together, or the
// pixel counts drift apart. Each iteration resets the depth buffer on both sides outside the timed
// spans. BM_Upload512x256 times texture uploads alone. It shares the Mesa context and its texture
// object with Run, so both specify the texture image anew before using it.
constexpr int kW = 640, kH = 448;
using Clock = std::chrono::steady_clock;

// A right triangle with one depth for all three corners. In sprite runs only the first corner, the
// first colour and the depth are used.
struct Tri {
    float x[3], y[3];
    std::uint16_t z;
    std::uint8_t c[3][4];
};

using Mesa = benchpeer::TexturedContext;

// The texture's first block: past the frame (blocks 0-4479) and the depth
// buffer (4480-6719), so our side samples the image uploaded, as Mesa does
// from its own texture (inside the frame, the triangles drawn over it
// changed the texels from one iteration to the next).
constexpr int kTexBlock = 7168;

// Built on the first call and shared by every benchmark here, so GL state carries over from one to
// the next. Callers check ctx before drawing.
Mesa& GetMesa() {
    static Mesa m(kW, kH);
    return m;
}

enum Mode { kFlat, kGouraud, kTextured };

// Subtracting leg from the range keeps shapes inside the frame: with leg 8, x starts below 632 and
// the far corner stays below 640.
std::vector<Tri> MakeTris(int count, float leg, std::uint32_t seed) {
    // Position, depth and colours come from one generator, so reordering the draws below changes
    // the whole scene.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> px(0, kW - leg), py(0, kH - leg);
    std::uniform_int_distribution<int> col(0, 255), zd(0, 65535);
    std::vector<Tri> t(static_cast<std::size_t>(count));
    for (Tri& tr : t) {
        // A sixteenth off the grid: no pixel centre lies on an edge, so both
        // sides' edge rules cover the same pixels.
        float x = std::floor(px(rng)) + 0.0625f, y = std::floor(py(rng)) + 0.0625f;
        tr.x[0] = x; tr.y[0] = y;
        tr.x[1] = x + leg; tr.y[1] = y;
        tr.x[2] = x; tr.y[2] = y + leg;
        tr.z = static_cast<std::uint16_t>(zd(rng));
        for (auto& c : tr.c) {
            c[0] = static_cast<std::uint8_t>(col(rng));
            c[1] = static_cast<std::uint8_t>(col(rng));
            c[2] = static_cast<std::uint8_t>(col(rng));
            // Alpha runs from 0x40 (draw 0) to 0xBF (draw 255: 127 + 64), so no triangle is fully
            // transparent.
            c[3] = static_cast<std::uint8_t>(col(rng) / 2 + 0x40);
        }
    }
    return t;
}

// Red is x, green y and blue x ^ y, so no two texels are equal: texel (3, 5) is 0xFF060503.
std::vector<std::uint32_t> Texture256() {
    std::vector<std::uint32_t> t(256 * 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) t[std::size_t(y) * 256 + x] = 0xFF000000u | std::uint32_t(x) | std::uint32_t(y) << 8 | std::uint32_t(x ^ y) << 16;
    return t;
}

// Our side: one GIF packet for the whole set.
Packet OurPacket(const std::vector<Tri>& tris, Mode mode, bool sprites) {
    Packet p;
    bool tex = mode == kTextured;
    // These ten writes plus their GIF tag make the 11 quadwords Run feeds on their own to restore
    // the environment. Adding or removing a register here means changing that 11.
    p.ADBlock({{0x4C, Frame(0, 10, 0, 0)},
               {0x4E, Zbuf(140, 0xA, 0)},
               {0x18, Xyoffset(0, 0)},
               {0x40, Scissor(0, kW - 1, 0, kH - 1)},
               {0x47, TestReg(0, 0, 0, 0, 1, tex ? 2 : 1)},
               {0x42, Alpha(0, 1, 0, 1, 0)},
               {0x06, Tex0(kTexBlock, 4, 0, 8, 8, 1, 0)},
               {0x14, Tex1(0, 0, 1, 1, 0, 0, 0)},
               {0x08, 0},
               {0x00, sprites ? Prim(6, 0, 0, 0, 0, 0, 0) : Prim(3, mode != kFlat, tex, 0, tex, 1, 0)}});
    for (const Tri& t : tris) {
        if (sprites) {
            // The two XYZ writes are opposite corners, in sixteenths of a pixel: x 10.0625 becomes
            // 161. The 64 is fixed, so sprite runs must pass leg 64 to stay in the frame.
            p.ADBlock({{0x01, Rgbaq(t.c[0][0], t.c[0][1], t.c[0][2], 0x80)},
                       {0x05, Xyz(int(t.x[0] * 16), int(t.y[0] * 16), t.z)},
                       {0x05, Xyz(int((t.x[0] + 64) * 16), int((t.y[0] + 64) * 16), t.z)}});
            continue;
        }
        // XYZ goes last for each vertex because writing it submits the vertex with the colour and
        // UV set by then.
        std::vector<std::pair<std::uint32_t, u64>> w;
        for (int v = 0; v < 3; ++v) {
            w.push_back({0x01, Rgbaq(t.c[v][0], t.c[v][1], t.c[v][2], t.c[v][3])});
            // Stretches the texture over the whole frame: x 320 gives 0.5 * 256 * 16 = 2048, which
            // is texel 128.
            if (tex) w.push_back({0x03, Uv(int(t.x[v] / kW * 256 * 16), int(t.y[v] / kH * 256 * 16))});
            w.push_back({0x05, Xyz(int(t.x[v] * 16), int(t.y[v] * 16), t.z)});
        }
        p.ADBlock(w);
    }
    return p;
}

// Starts by undoing what a textured run leaves enabled in the shared context.
void MesaState(Mesa& m, Mode mode) {
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    // The test stays enabled with GL_ALWAYS because disabling it would also stop GL's depth
    // writes, which our side does make.
    glDepthFunc(GL_ALWAYS);
    glShadeModel(mode == kFlat ? GL_FLAT : GL_SMOOTH);
    if (mode == kTextured) {
        glDepthFunc(GL_GEQUAL);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, m.tex);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    }
}

void MesaDraw(const std::vector<Tri>& tris, Mode mode, bool sprites) {
    glBegin(sprites ? GL_QUADS : GL_TRIANGLES);
    for (const Tri& t : tris) {
        // Maps depth 0 to -1 and 65535 to 1.
        float z = t.z / 65535.0f * 2 - 1;
        if (sprites) {
            glColor4ub(t.c[0][0], t.c[0][1], t.c[0][2], 255);
            // GL samples at pixel centres, the GS at whole coordinates, hence the half pixel. From
            // x 10.0625 the GS starts at pixel 11; GL gets 10.5625, and the first centre past it
            // is 11.5, also pixel 11.
            float x0 = t.x[0] + 0.5f, y0 = t.y[0] + 0.5f;
            glVertex3f(x0, y0, -z);
            glVertex3f(x0 + 64, y0, -z);
            glVertex3f(x0 + 64, y0 + 64, -z);
            glVertex3f(x0, y0 + 64, -z);
            continue;
        }
        for (int v = 0; v < 3; ++v) {
            glColor4ub(t.c[v][0], t.c[v][1], t.c[v][2], mode == kTextured ? t.c[v][3] * 2 - 1 : 255);
            if (mode == kTextured) glTexCoord2f(t.x[v] / kW, t.y[v] / kH);
            glVertex3f(t.x[v] + 0.5f, t.y[v] + 0.5f, -z);
        }
    }
    glEnd();
}

void Run(benchmark::State& state, int count, float leg, Mode mode, bool sprites) {
    Mesa& m = GetMesa();
    if (!m.ctx) {
        state.SkipWithError("no OSMesa context");
        return;
    }
    std::vector<Tri> tris = MakeTris(count, leg, 12345);
    Packet ours = OurPacket(tris, mode, sprites);
    std::vector<std::uint32_t> tex = Texture256();
    if (mode == kTextured) {
        sceGsLoadImage li;
        sceGsSetDefLoadImage(&li, kTexBlock, 4, 0, 0, 0, 256, 256);
        sceGsExecLoadImage(&li, tex.data());
        glBindTexture(GL_TEXTURE_2D, m.tex);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 256, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, tex.data());
    }
    MesaState(m, mode);
    double oursNs = 0, mesaNs = 0;
    std::uint64_t oursPx = 0;
    GLuint mesaPx = 0;
    // Clears our depth with a full-frame sprite at z 0. The frame mask of all ones keeps the
    // colours untouched.
    Packet clearZ;
    clearZ.ADBlock({{0x47, TestReg(0, 0, 0, 0, 1, 1)}, {0x4C, Frame(0, 10, 0, 0xFFFFFFFF)}, {0x00, 6},
                    {0x05, Xyz(0, 0, 0)}, {0x05, Xyz(kW * 16, kH * 16, 0)}});
    for (auto _ : state) {
        hw::gif::Feed(3, clearZ.Bytes(), clearZ.Qwords());
        // The clear left colour writes masked and its own test and primitive set, so the packet's
        // tag and ten registers go in again.
        hw::gif::Feed(3, ours.Bytes(), 11); // the environment again
        // Comes after the clear so that its pixels are not counted.
        hw::gs::ResetPixelsWritten();
        auto t0 = Clock::now();
        hw::gif::Feed(3, ours.Bytes(), ours.Qwords());
        auto t1 = Clock::now();
        glClearDepth(0.0);
        glClear(GL_DEPTH_BUFFER_BIT);
        // Completes the clear before t2, keeping it out of Mesa's time.
        glFinish();
        auto t2 = Clock::now();
        m.samples.Begin();
        MesaDraw(tris, mode, sprites);
        m.samples.End();
        // Mesa may defer drawing, so the clock is read only once it has finished.
        glFinish();
        auto t3 = Clock::now();
        oursNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        mesaNs += std::chrono::duration<double, std::nano>(t3 - t2).count();
        oursPx = hw::gs::PixelsWritten();
        m.samples.Result(mesaPx);
    }
    double n = static_cast<double>(state.iterations());
    // Each iteration draws the same pixels, so the last count times n is the total. Pixels per
    // microsecond equal Mpix/s: 1,000,000 pixels in 2,000,000 ns is 500.
    state.counters["ours_Mpix_s"] = oursPx * n / (oursNs / 1e3);
    state.counters["mesa_Mpix_s"] = mesaPx * n / (mesaNs / 1e3);
    state.counters["ours_px"] = static_cast<double>(oursPx);
    state.counters["mesa_px"] = static_cast<double>(mesaPx);
    state.counters["ratio"] = oursNs / mesaNs; // ours / Mesa in time: below 1 ours is faster
    if (std::fabs(double(oursPx) - double(mesaPx)) > 0.01 * double(mesaPx))
        state.SkipWithError("the two sides wrote pixel counts more than 1% apart");
}

// Small sets cover about 4000 * 32 = 128,000 pixels and weigh per-triangle cost; large ones cover
// about 200 * 3960 = 792,000 and weigh filling.
void BM_FlatSmall(benchmark::State& s) { Run(s, 4000, 8, kFlat, false); }
void BM_FlatLarge(benchmark::State& s) { Run(s, 200, 89, kFlat, false); }
void BM_GouraudSmall(benchmark::State& s) { Run(s, 4000, 8, kGouraud, false); }
void BM_GouraudLarge(benchmark::State& s) { Run(s, 200, 89, kGouraud, false); }
void BM_TexturedSmall(benchmark::State& s) { Run(s, 4000, 8, kTextured, false); }
void BM_TexturedLarge(benchmark::State& s) { Run(s, 200, 89, kTextured, false); }
void BM_Sprites64(benchmark::State& s) { Run(s, 200, 64, kFlat, true); }

// A 512 x 256 CT32 image uploaded: ours (sceGsExecLoadImage into the page
// arrangement), Mesa's glTexSubImage2D, and a plain memcpy of the same bytes
// (the memory-bandwidth limit). `ratio` is ours / Mesa in time, `vs_memcpy`
// ours / memcpy; both uploads are read back and compared with the image.
void BM_Upload512x256(benchmark::State& state) {
    Mesa& m = GetMesa();
    if (!m.ctx) {
        state.SkipWithError("no OSMesa context");
        return;
    }
    std::vector<std::uint32_t> img(512 * 256), copy(img.size());
    // The multiplier is odd, so the low 32 bits differ for every i and a misplaced pixel shows in
    // the comparison.
    for (std::size_t i = 0; i < img.size(); ++i) img[i] = static_cast<std::uint32_t>(i * 2654435761u);
    glBindTexture(GL_TEXTURE_2D, m.tex);
    // Null data only allocates the storage, which keeps allocation out of the timed
    // glTexSubImage2D.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 512, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    sceGsLoadImage li;
    // Buffer width 8 counts units of 64 pixels, 512 in all. The ReadPixel check below must use the
    // same base and width.
    sceGsSetDefLoadImage(&li, 0, 8, 0, 0, 0, 512, 256);
    double oursNs = 0, mesaNs = 0, memcpyNs = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        sceGsExecLoadImage(&li, img.data());
        auto t1 = Clock::now();
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 512, 256, GL_RGBA, GL_UNSIGNED_BYTE, img.data());
        glFinish();
        auto t2 = Clock::now();
        std::memcpy(copy.data(), img.data(), img.size() * 4);
        // Keeps the compiler from dropping a copy whose result is not read inside the loop.
        benchmark::ClobberMemory();
        auto t3 = Clock::now();
        oursNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        mesaNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
        memcpyNs += std::chrono::duration<double, std::nano>(t3 - t2).count();
    }
    // Checked after the loop, so the comparison sees the last upload and costs no measured time.
    bool same = copy == img;
    for (int y = 0; y < 256 && same; ++y)
        for (int x = 0; x < 512 && same; ++x) same = hw::gs::ReadPixel(0, 0, 8, x, y) == img[std::size_t(y) * 512 + x];
    std::vector<std::uint32_t> back(img.size());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
    same = same && back == img;
    if (!same) state.SkipWithError("an upload differs from the image");
    // Bytes per nanosecond equal GB/s: one image is 524,288 bytes, so 100,000 ns would give about
    // 5.24.
    double bytes = 512.0 * 256 * 4 * double(state.iterations());
    state.counters["ours_GB_s"] = bytes / oursNs;
    state.counters["mesa_GB_s"] = bytes / mesaNs;
    state.counters["memcpy_GB_s"] = bytes / memcpyNs;
    state.counters["ratio"] = oursNs / mesaNs;
    state.counters["vs_memcpy"] = oursNs / memcpyNs;
}

// The library's own time covers the whole iteration, clears and both sides included; compare the
// sides by the counters.
BENCHMARK(BM_FlatSmall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlatLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GouraudSmall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GouraudLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TexturedSmall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TexturedLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sprites64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Upload512x256)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
