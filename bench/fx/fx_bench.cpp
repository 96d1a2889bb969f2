// The renderer's full-screen colour blend and its point sprites beside Mesa's
// llvmpipe (OSMesa, single-threaded) doing the same work:
// - the 640 x 448 per-channel palette remap through the VU1 program and the
//   GS, against a fragment shader making the same three palette look-ups;
//   the remapped pictures are compared pixel for pixel (same = 1);
// - 10,000 textured, blended point sprites through the particle program
//   and the GS, against GL point sprites with a per-vertex size; the pixels
//   each side writes are compared (same = 1).
// Each reports ratio = ours / Mesa in time.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/osmesa.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "backend/camera.h"
#include "backend/display.h"
#include "backend/gamedata.h"
#include "backend/gsregs.h"
#include "backend/renderer.h"
#include "backend/view.h"
#include "backend/vu1setup.h"
#include "bench/MesaPeer.h"
#include "platform/hw/Gif.h"
#include "platform/hw/Gs.h"
#include "platform/hw/Vif.h"
#include "platform/hw/Vu.h"
#include "tests/backend/fx_rig.h"

namespace {

namespace hw = platform::hw;
// Both sides draw on this thread (llvmpipe with LP_NUM_THREADS unset, our GS
// on one drawing thread): their processor time is compared.
using Clock = benchpeer::ThreadClock;
constexpr int kW = 640, kH = 448;
// Mesa's quad and the pixel comparison both stop at this row. A 32-bit GS page is 32 rows high, so
// 432 rows hold 13 whole page rows, and 13 * 32 = 416.
constexpr int kRows = 416; // whole page rows of h' = 432

// Our side: the back-end tests' renderer rig on the game data, the drawing
// programs bound.
using Ours = fxrig::FxRig;

// Builds a program in the current GL context. A null source is skipped, which leaves that stage to
// the fixed pipeline. Compile results are not read here: a shader that failed to compile makes the
// link fail, and the caller then gets 0 and must test for it.
GLuint Program(const char* vs, const char* fs) {
    GLuint p = glCreateProgram();
    for (auto [type, src] : {std::pair<GLenum, const char*>{GL_VERTEX_SHADER, vs}, {GL_FRAGMENT_SHADER, fs}}) {
        if (!src) continue;
        GLuint s = glCreateShader(type);
        glShaderSource(s, 1, &src, nullptr);
        glCompileShader(s);
        glAttachShader(p, s);
    }
    glLinkProgram(p);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    return ok ? p : 0;
}

// Swaps bits 3 and 4 of a palette index, the order in which the GS stores a 256-entry palette:
// entry 8 goes to slot 16, entry 16 to slot 8, and 0 to 7 stay where they are. The swap is its own
// inverse.
int ClutPos(int i) { return (i & 0xE7) | ((i & 8) << 1) | ((i & 16) >> 1); }
// Each palette repeats one value in all three colour bytes, so a look-up gives the same answer
// whichever channel is read from it. The product is at most 0xFFFFFF and never reaches the alpha
// byte. Red(10) holds 245 three times.
std::uint32_t Red(int i) { return std::uint32_t(255 - i) * 0x010101u | 0xFF000000u; }
// The multiple wraps at 256: entry 100 gives 300 & 255 = 44. As 3 is odd, no two entries share a
// value, so a wrong index always shows.
std::uint32_t Green(int i) { return std::uint32_t((i * 3) & 0xFF) * 0x010101u | 0xFF000000u; }
std::uint32_t Blue(int i) { return std::uint32_t(i ^ 0x5A) * 0x010101u | 0xFF000000u; }

void BM_FullScreenColourBlend(benchmark::State& state) {
    std::vector<std::uint32_t> picture(std::size_t(kW) * kH);
    std::uint32_t seed = 12345;
    for (std::uint32_t& p : picture) {
        seed = seed * 1664525u + 1013904223u;
        // The fixed seed gives the same picture on every run. The shift leaves 24 random bits for
        // the colour and zero in the alpha byte.
        p = (seed >> 8) & 0x7FFFFFFFu;
    }
    // Our side: the picture at page 0 and the three palettes.
    Ours ours;
    hw::gs::SetThreads(1); // the drawing on this thread, as Mesa's
    auto load = [&] {
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) hw::gs::WritePixel(gs::PSMCT32, 0, 10, x, y, picture[std::size_t(y) * kW + x]);
    };
    std::uint32_t (*pals[3])(int) = {Red, Green, Blue};
    // A palette of 256 four-byte entries fills 1024 bytes, four GS blocks of 256 bytes, hence the
    // step of 4: the palettes land at 0x3500, 0x3504 and 0x3508, the addresses the blend calls
    // below pass.
    for (int k = 0; k < 3; ++k) {
        std::vector<int> p(256);
        for (int i = 0; i < 256; ++i) p[std::size_t(ClutPos(i))] = int(pals[k](i));
        ours.r->UploadCLUT(ours.r->mStream, 0x3500 + 4 * k, p.data());
    }
    ours.Flush();
    // Mesa: the picture and the palettes as textures, and the shader.
    OSMesaContext previous = OSMesaGetCurrentContext();
    std::vector<std::uint8_t> buf;
    OSMesaContext ctx = benchpeer::MakePixelContext(buf, kW, kH, 0);
    if (!ctx) {
        state.SkipWithError("no OSMesa context");
        return;
    }
    // Puts row 0 at the start of the buffer, so that row y in buf is row y on the GS when the two
    // are compared.
    OSMesaPixelStore(OSMESA_Y_UP, 0);
    GLuint tex[4];
    glGenTextures(4, tex);
    // The picture sits in the top left corner of a power-of-two texture. The quad's coordinates
    // therefore end at 640 / 1024 = 0.625 and 416 / 512 = 0.8125, which maps one texel to each
    // pixel.
    std::vector<std::uint32_t> pot(1024 * 512, 0);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) pot[std::size_t(y) * 1024 + x] = picture[std::size_t(y) * kW + x];
    for (int k = 0; k < 4; ++k) {
        glActiveTexture(GL_TEXTURE0 + k);
        glBindTexture(GL_TEXTURE_2D, tex[k]);
        // Nearest filtering keeps palette entries from being mixed. It is also needed for the
        // textures to work at all, as GL's default minifying filter expects mipmaps and none are
        // loaded.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        if (k == 0) {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1024, 512, 0, GL_RGBA, GL_UNSIGNED_BYTE, pot.data());
        } else {
            std::uint32_t p[256];
            // Mesa's palettes stay in plain index order; only the GS copy goes through ClutPos.
            for (int i = 0; i < 256; ++i) p[i] = pals[k - 1](i);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 256, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, p);
        }
    }
    // The look-up aims at texel centres: a channel of 200 arrives as 200 / 255, is scaled back to
    // 200, and reads at 200.5 / 256. With no vertex shader, the fixed pipeline passes the texture
    // coordinates on.
    const GLuint prog = Program(nullptr,
                                "uniform sampler2D pic, pr, pg, pb;\n"
                                "vec4 at(sampler2D p, float c) { return texture2D(p, vec2((c * 255.0 + 0.5) / 256.0, 0.5)); }\n"
                                "void main() {\n"
                                "  vec4 c = texture2D(pic, gl_TexCoord[0].st);\n"
                                "  gl_FragColor = vec4(at(pr, c.r).r, at(pg, c.g).g, at(pb, c.b).b, c.a);\n"
                                "}\n");
    if (!prog) {
        state.SkipWithError("shader did not link");
        OSMesaDestroyContext(ctx);
        return;
    }
    glUseProgram(prog);
    const char* names[4] = {"pic", "pr", "pg", "pb"};
    // Sampler k reads texture unit k, the unit its texture was bound to above: the picture on 0,
    // the palettes on 1 to 3.
    for (int k = 0; k < 4; ++k) glUniform1i(glGetUniformLocation(prog, names[k]), k);
    // The glFinish belongs to the draw: without it the clock could stop, or buf be read, before
    // Mesa had written the pixels.
    auto mesaDraw = [] {
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0);
        glVertex2f(0, 0);
        glTexCoord2f(640.0f / 1024, 0);
        glVertex2f(640, 0);
        glTexCoord2f(640.0f / 1024, float(kRows) / 512);
        glVertex2f(640, kRows);
        glTexCoord2f(0, float(kRows) / 512);
        glVertex2f(0, kRows);
        glEnd();
        glFinish();
    };
    // One run each from the same picture: the results must agree.
    load();
    // The result is read back from where load put the picture, so the load has to come directly
    // before this run for both sides to start from the same pixels.
    ours.r->FullScreenColourBlend(ours.r->mStream, kW, kH, 0, 0, 0x3500, 0x3504, 0x3508, false, 0, 0, 0x230000);
    ours.Flush();
    mesaDraw();
    bool same = true;
    for (int y = 0; y < kRows && same; ++y)
        for (int x = 0; x < kW; ++x) {
            std::uint32_t m;
            std::memcpy(&m, &buf[(std::size_t(y) * kW + x) * 4], 4);
            // Only the 24 colour bits are compared; alpha is left out. The break leaves one row,
            // and the outer loop's test of same ends the rest.
            if ((hw::gs::ReadPixel(gs::PSMCT32, 0, 10, x, y) & 0xFFFFFF) != (m & 0xFFFFFF)) {
                same = false;
                break;
            }
        }
    double oursNs = 0, mesaNs = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        ours.r->FullScreenColourBlend(ours.r->mStream, kW, kH, 0, 0, 0x3500, 0x3504, 0x3508, false, 0, 0, 0x230000);
        ours.Flush();
        hw::gs::ReadPixel(gs::PSMCT32, 0, 10, 0, 0); // waits for the drawing
        auto t1 = Clock::now();
        mesaDraw();
        auto t2 = Clock::now();
        oursNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        mesaNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    state.counters["same"] = same ? 1 : 0;
    // Taken from the summed times of all iterations; above 1 means our side took longer.
    state.counters["ratio"] = oursNs / mesaNs;
    glUseProgram(0);
    OSMesaDestroyContext(ctx);
    (void)previous;
}
// The loop times both sides together, so the benchmark's own time column is their sum. The ratio
// counter is what separates them.
BENCHMARK(BM_FullScreenColourBlend)->Unit(benchmark::kMillisecond);

void BM_PointSprites(benchmark::State& state) {
    constexpr int kCount = 10000;
    // Sprites at whole pixels with even sizes: both sides cover the same
    // squares.
    std::vector<MathLib::Vec4f> pos;
    std::vector<int> col;
    std::uint32_t seed = 777;
    for (int i = 0; i < kCount; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // The ranges keep sprites whole: x runs from 8 to 627, y from 8 to 435, and sizes are the
        // even numbers 2 to 12. A centred sprite reaches at most 6 pixels out, so it stays within
        // 2 to 633 and 2 to 441 and the screen edge cuts none.
        const float x = float(8 + (seed >> 8) % 620), y = float(8 + (seed >> 20) % 428);
        const float size = float(2 * (1 + (seed >> 4) % 6));
        pos.push_back(MathLib::Vec4f{x, y, 0.5f, size});
        col.push_back(int(0x80000000u | (seed & 0xFFFFFF)));
    }
    Ours ours;
    hw::gs::SetThreads(1); // the drawing on this thread, as Mesa's
    // The view: screen = position + (1728, 1824), w = 1.
    {
        // The last row is the translation. A sprite at x = 100 goes to 1828, and the XYOFFSET
        // written below takes the 1728 off again, in sixteenths of a pixel, to land at 100.
        const float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1000, 0}, {1728, 1824, 0, 1}};
        std::vector<std::uint32_t> w = {0x01000404u, 0x6C0403FBu};
        for (const auto& row : m)
            for (float f : row) {
                std::uint32_t b;
                // Copies the float's bits unchanged into the word stream; a cast would convert the
                // value to an integer instead.
                std::memcpy(&b, &f, 4);
                w.push_back(b);
            }
        hw::vif::Feed(1, w.data(), w.size());
    }
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) hw::gs::WritePixel(gs::PSMCT32, 9000, 1, x, y, 0x80FFFFFFu);
    // The two 3s are the texture's size as powers of two, 8 x 8, matching Mesa's white texture.
    // Block 9000 lies past the 4480 blocks that 640 x 448 pixels of 32 bits take from block 0.
    for (auto [reg, value] : {std::pair<std::uint32_t, std::uint64_t>{gs::TEX0_1, gs::Tex0(9000, 1, gs::PSMCT32, 3, 3, 1, 0)},
                              {gs::TEX1_1, 0}, {gs::CLAMP_1, 0},
                              {gs::XYOFFSET_1, gs::XyOffset(1728 * 16, 1824 * 16)},
                              {gs::SCISSOR_1, gs::Scissor(0, 639, 0, 447)}})
        hw::gs::WriteReg(reg, value);

    OSMesaContext previous = OSMesaGetCurrentContext();
    std::vector<std::uint8_t> buf;
    OSMesaContext ctx = benchpeer::MakePixelContext(buf, kW, kH, 0);
    if (!ctx) {
        state.SkipWithError("no OSMesa context");
        return;
    }
    benchpeer::SamplesQuery samples;
    samples.Create();
    GLuint tex;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    std::vector<std::uint32_t> white(64, 0xFFFFFFFFu);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, white.data());
    const GLuint prog = Program(
        "#version 120\n"
        "attribute float size;\n"
        "void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; gl_PointSize = size;\n"
        "  gl_FrontColor = gl_Color; }\n",
        "#version 120\n"
        "uniform sampler2D t;\n"
        "void main() { gl_FragColor = gl_Color * texture2D(t, gl_PointCoord); }\n");
    if (!prog) {
        state.SkipWithError("shader did not link");
        OSMesaDestroyContext(ctx);
        return;
    }
    glUseProgram(prog);
    const GLint sizeAttr = glGetAttribLocation(prog, "size");
    // gl_PointCoord varies across a point only with point sprites enabled, and the shader's
    // gl_PointSize counts only with the next switch on.
    glEnable(GL_POINT_SPRITE);
    glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    std::vector<float> xy, sizes;
    std::vector<std::uint8_t> rgba;
    for (int i = 0; i < kCount; ++i) {
        xy.push_back(pos[std::size_t(i)].x);
        xy.push_back(pos[std::size_t(i)].y);
        sizes.push_back(pos[std::size_t(i)].w);
        const std::uint32_t c = std::uint32_t(col[std::size_t(i)]);
        // Mesa takes bytes in red, green, blue order, so the colour word is split from its high
        // end: 0x80123456 becomes 0x12, 0x34, 0x56, with alpha set to 255.
        rgba.push_back(std::uint8_t(c >> 16));
        rgba.push_back(std::uint8_t(c >> 8));
        rgba.push_back(std::uint8_t(c));
        rgba.push_back(255);
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    // GL keeps only pointers to these client arrays, so the vectors must not grow or go away
    // before the last draw.
    glVertexPointer(2, GL_FLOAT, 0, xy.data());
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, rgba.data());
    glEnableVertexAttribArray(GLuint(sizeAttr));
    glVertexAttribPointer(GLuint(sizeAttr), 1, GL_FLOAT, GL_FALSE, 0, sizes.data());

    // One untimed draw each first: Mesa compiles its shaders on the first
    // draw with them, and our side's first run fills its caches.
    ours.r->PointSpriteRenderer(kCount, pos.data(), col.data(), 2);
    ours.Flush();
    hw::gs::ReadPixel(gs::PSMCT32, 0, 10, 0, 0);
    glDrawArrays(GL_POINTS, 0, kCount);
    glFinish();
    double oursNs = 0, mesaNs = 0;
    std::uint64_t oursPx = 0;
    GLuint mesaPx = 0;
    for (auto _ : state) {
        // Cleared in each iteration so that the count covers one draw, as Mesa's query does. The
        // counters reported after the loop are those of the last iteration.
        hw::gs::ResetPixelsWritten();
        auto t0 = Clock::now();
        ours.r->PointSpriteRenderer(kCount, pos.data(), col.data(), 2);
        ours.Flush();
        // Waits for the GS to finish, so its drawing falls inside our time and the pixel count
        // read later is complete.
        hw::gs::ReadPixel(gs::PSMCT32, 0, 10, 0, 0);
        auto t1 = Clock::now();
        samples.Begin();
        glDrawArrays(GL_POINTS, 0, kCount);
        samples.End();
        glFinish();
        auto t2 = Clock::now();
        oursNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        mesaNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
        oursPx = hw::gs::PixelsWritten();
        samples.Result(mesaPx);
    }
    state.counters["ours_px"] = double(oursPx);
    state.counters["mesa_px"] = double(mesaPx);
    // Compares the number of pixels written, not their colours or places.
    state.counters["same"] = oursPx == mesaPx ? 1 : 0;
    state.counters["ratio"] = oursNs / mesaNs;
    glUseProgram(0);
    OSMesaDestroyContext(ctx);
    (void)previous;
}
BENCHMARK(BM_PointSprites)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
