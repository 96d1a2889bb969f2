// Package decoding and texture selects beside their peers.
//
// Codec: a 16 MB corpus (package data blocks, texels, PCM sound, float
// vertex data), each codec packing it with its own encoder; decode MB/s of
// ours whole and in 32 KB slices, LZ4_decompress_safe (HC encoder at its
// default and highest levels) and zlib's uncompress. Selects: 200 cycling
// 64 x 64 CT32 textures (every select uploads), each drawn as a 4-pixel
// sprite through DMA and the GS, beside Mesa's llvmpipe (OSMesa, one thread)
// binding the same textures (and uploading them with glTexSubImage2D where we
// upload) for the same quad.
#include <GL/osmesa.h>
#include <benchmark/benchmark.h>
#include <lz4.h>
#include <lz4hc.h>
#include <zlib.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "backend/display.h"
#include "backend/gamedata.h"
#include "backend/gsregs.h"
#include "backend/memorymanager.h"
#include "backend/qibformat.h"
#include "backend/qibobjects.h"
#include "backend/renderer.h"
#include "backend/texture.h"
#include "bench/MesaPeer.h"
#include "platform/hw/Gs.h"
#include "tools/lib/QibWriter.h"
#include "tools/lib/QibWriterDemo.h"

namespace {

using Clock = std::chrono::steady_clock;
using tools::Bytes;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Processor time of this thread, for the codec races: both sides run on this
// thread alone, and on a shared machine the wall clock also counts other
// programs' turns.
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// ---------------------------------------------------------------------------
// Corpus

struct Corpus {
    Bytes raw;
    Bytes ours, lz4, lz4max; // LZ4 HC at its default and its highest level
    std::vector<unsigned char> zlib;
    Corpus() {
        const std::size_t kQuarter = 4u << 20;
        // Package data blocks.
        for (unsigned seed = 1; raw.size() < kQuarter; ++seed) {
            tools::QibWriter w;
            w.AddTexture("a", tools::QibPattern(0, 64, 64, seed));
            w.AddTexture("b", tools::QibPattern(19, 64, 64, seed + 1, 2));
            w.AddModel("m", Bytes(256, std::uint8_t(seed)));
            w.AddMap(Bytes(64, 0));
            w.Finish();
            raw.insert(raw.end(), w.Data().begin(), w.Data().end());
        }
        raw.resize(kQuarter);
        // Texels.
        for (unsigned seed = 100; raw.size() < 2 * kQuarter; ++seed) {
            tools::QibImage img = tools::QibPattern(seed % 2 ? 0 : 2, 128, 128, seed);
            raw.insert(raw.end(), img.texels.begin(), img.texels.end());
        }
        raw.resize(2 * kQuarter);
        // 16-bit PCM: two tones and a little noise.
        std::mt19937 rng(5);
        for (std::size_t i = 0; raw.size() < 3 * kQuarter; ++i) {
            double t = double(i) / 22050.0;
            int v = int(8000 * std::sin(t * 440 * 6.2831853) + 3000 * std::sin(t * 660 * 6.2831853)) +
                    int(rng() % 64) - 32;
            raw.push_back(std::uint8_t(v));
            raw.push_back(std::uint8_t(v >> 8));
        }
        raw.resize(3 * kQuarter);
        // Float vertex data: positions on a grid with normals and UVs.
        for (std::size_t i = 0; raw.size() < 4 * kQuarter; ++i) {
            float f[8] = {float(i % 64) * 0.5f, float(i / 64 % 64) * 0.25f, 1.0f, 0.0f, 0.0f, 1.0f,
                          float(i % 64) / 64.0f, float(i / 64 % 64) / 64.0f};
            const auto* b = reinterpret_cast<const std::uint8_t*>(f);
            raw.insert(raw.end(), b, b + sizeof f);
        }
        raw.resize(4 * kQuarter);
        ours = tools::QibEncode(raw);
        lz4 = Lz4Hc(LZ4HC_CLEVEL_DEFAULT);
        lz4max = Lz4Hc(LZ4HC_CLEVEL_MAX);
        uLongf zn = compressBound(uLong(raw.size()));
        zlib.resize(zn);
        compress2(zlib.data(), &zn, raw.data(), uLong(raw.size()), Z_DEFAULT_COMPRESSION);
        zlib.resize(zn);
    }
    Bytes Lz4Hc(int level) const;
};

Bytes Corpus::Lz4Hc(int level) const {
    Bytes packed(std::size_t(LZ4_compressBound(int(raw.size()))));
    int n = LZ4_compress_HC(reinterpret_cast<const char*>(raw.data()), reinterpret_cast<char*>(packed.data()),
                            int(raw.size()), int(packed.size()), level);
    packed.resize(std::size_t(n > 0 ? n : 0));
    return packed;
}

Corpus& GetCorpus() {
    static Corpus c;
    return c;
}

double DecodeOurs(const Corpus& c, Bytes& out) {
    const double a = ThreadSeconds();
    if (!QibDecode(c.ours.data(), c.ours.size(), out.data(), out.size())) std::abort();
    return ThreadSeconds() - a;
}

void Sizes(benchmark::State& state, const Corpus& c) {
    state.counters["raw_bytes"] = double(c.raw.size());
    state.counters["ours_bytes"] = double(c.ours.size());
    state.counters["lz4hc_bytes"] = double(c.lz4.size());
    state.counters["lz4hc_max_bytes"] = double(c.lz4max.size());
    state.counters["zlib_bytes"] = double(c.zlib.size());
}

// Seconds summed over the passes for our whole decode and for the other
// side, and the megabytes each side decoded.
struct Race {
    double ours = 0, other = 0, mb = 0;
};

// Each pass decodes the corpus whole with ours, then runs `other`.
template <class Other>
Race RaceWhole(benchmark::State& state, const Corpus& c, Bytes& out, Other other) {
    Race r;
    // Both sides must give back the corpus, checked once before timing.
    DecodeOurs(c, out);
    if (out != c.raw) state.SkipWithError("our decode differs from the corpus");
    std::fill(out.begin(), out.end(), 0);
    other();
    if (out != c.raw) state.SkipWithError("the peer's decode differs from the corpus");
    for (auto _ : state) {
        r.ours += DecodeOurs(c, out);
        const double a = ThreadSeconds();
        other();
        r.other += ThreadSeconds() - a;
    }
    r.mb = double(c.raw.size()) * double(state.iterations()) / 1e6;
    return r;
}

void BM_DecodeVsZlib(benchmark::State& state) {
    Corpus& c = GetCorpus();
    Bytes out(c.raw.size());
    Race r = RaceWhole(state, c, out, [&] {
        uLongf n = uLongf(out.size());
        if (uncompress(out.data(), &n, c.zlib.data(), uLong(c.zlib.size())) != Z_OK) std::abort();
    });
    state.counters["ours_MBps"] = r.mb / r.ours;
    state.counters["zlib_MBps"] = r.mb / r.other;
    state.counters["ratio"] = r.ours / r.other; // ours / zlib time
    Sizes(state, c);
}

// Tokens in our packed stream, split by kind, and the output bytes each
// kind writes.
struct OurTokens {
    double literal = 0, run = 0, match = 0, literalBytes = 0, runBytes = 0, matchBytes = 0;
    double Total() const { return literal + run + match; }
};

OurTokens CountOurTokens(const Bytes& packed) {
    OurTokens t;
    for (std::size_t i = 0; i < packed.size();) {
        unsigned c = packed[i];
        if (c < 0x40) {
            t.literal += 1;
            t.literalBytes += c + 1;
            i += c + 2;
        } else if (c < 0x80) {
            t.run += 1;
            t.runBytes += c - 62;
            i += 2;
        } else {
            t.match += 1;
            t.matchBytes += (packed[i + 1] & 15) + 2;
            i += 2;
        }
    }
    return t;
}

// Sequences (literals then a match) in an LZ4 block.
double CountLz4Sequences(const Bytes& block) {
    double n = 0;
    std::size_t i = 0;
    while (i < block.size()) {
        unsigned token = block[i++];
        std::size_t lit = token >> 4;
        if (lit == 15)
            for (unsigned b = 255; b == 255 && i < block.size();) lit += (b = block[i++]);
        i += lit;
        n += 1;
        if (i >= block.size()) break; // the last sequence holds literals only
        i += 2;
        if ((token & 15) == 15)
            for (unsigned b = 255; b == 255 && i < block.size();) b = block[i++];
    }
    return n;
}

// Against LZ4 decoding the corpus as LZ4 HC packed it at `level`.
void DecodeVsLz4(benchmark::State& state, const Bytes& lz4) {
    Corpus& c = GetCorpus();
    Bytes out(c.raw.size());
    Race r = RaceWhole(state, c, out, [&] {
        int n = LZ4_decompress_safe(reinterpret_cast<const char*>(lz4.data()), reinterpret_cast<char*>(out.data()),
                                    int(lz4.size()), int(out.size()));
        if (n != int(out.size())) std::abort();
    });
    state.counters["ours_MBps"] = r.mb / r.ours;
    state.counters["lz4_MBps"] = r.mb / r.other;
    state.counters["ratio"] = r.ours / r.other; // ours / LZ4 time
    // Where the time goes: our format spends a token on every 17 bytes of a
    // match at most, LZ4 one sequence on a literal run and a match of any
    // length.
    const OurTokens t = CountOurTokens(c.ours);
    const double sequences = CountLz4Sequences(lz4);
    const double passes = double(state.iterations());
    state.counters["ours_tokens"] = t.Total();
    state.counters["ours_match_share"] = t.match / t.Total();
    state.counters["ours_bytes_per_match"] = t.matchBytes / t.match;
    state.counters["lz4_sequences"] = sequences;
    state.counters["ours_ns_per_token"] = r.ours * 1e9 / (t.Total() * passes);
    state.counters["lz4_ns_per_sequence"] = r.other * 1e9 / (sequences * passes);
    Sizes(state, c);
}

// LZ4 HC's default level (a greedy-lazy parse) and its highest (an optimal
// parse, fewer and longer sequences).
void BM_DecodeVsLz4(benchmark::State& state) { DecodeVsLz4(state, GetCorpus().lz4); }
void BM_DecodeVsLz4HcMax(benchmark::State& state) { DecodeVsLz4(state, GetCorpus().lz4max); }

// The stream manager decodes as its 32 KB reads arrive.
void BM_DecodeSlicedVsWhole(benchmark::State& state) {
    Corpus& c = GetCorpus();
    Bytes out(c.raw.size());
    Race r = RaceWhole(state, c, out, [&] {
        QibDecoder d;
        d.Begin(out.data(), out.size());
        for (std::size_t i = 0; i < c.ours.size(); i += 32768)
            d.Feed(c.ours.data() + i, std::min<std::size_t>(32768, c.ours.size() - i));
        if (!d.End()) std::abort();
    });
    state.counters["whole_MBps"] = r.mb / r.ours;
    state.counters["sliced_MBps"] = r.mb / r.other;
    state.counters["ratio"] = r.ours / r.other; // whole / sliced time
}

// ---------------------------------------------------------------------------
// Selects

constexpr int kW = 640, kH = 448;

struct Mesa {
    OSMesaContext ctx = nullptr;
    std::vector<std::uint8_t> buf;
    std::vector<GLuint> tex;
    Mesa() {
        ctx = benchpeer::MakePixelContext(buf, kW, kH, 16);
        if (!ctx) return;
        glEnable(GL_TEXTURE_2D);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    }
    ~Mesa() {
        if (ctx) OSMesaDestroyContext(ctx);
    }
};

Mesa& GetMesa() {
    static Mesa m;
    return m;
}

struct Ours {
    CMemoryManager arena{16u << 20};
    gamedata g;
    std::unique_ptr<TRenderer> renderer;
    QibLayerRecords layer;
    std::vector<TTexture*> textures;
    std::vector<tools::QibImage> images;
    Ours() {
        platform::hw::gs::Reset();
        Display.Init(true, true, false, 16384);
        renderer = std::make_unique<TRenderer>(32768, 16384, 4, 65536);
        renderer->Init(false);
        g.mRenderer = renderer.get();
        g.mArena = &arena;
        GameData = &g;
        tools::QibWriter w;
        for (int i = 0; i < 200; ++i) {
            images.push_back(tools::QibPattern(0, 64, 64, unsigned(i)));
            w.AddTexture("t" + std::to_string(i), images.back());
        }
        Bytes file = w.Finish();
        layer.mLayer = 1;
        if (!QibLoadPackage("bench", file.data(), file.size(), arena, layer)) std::abort();
        for (int i = 0; i < 200; ++i)
            textures.push_back(static_cast<TTexture*>(
                TextureAt(QibFindInCatalogs(layer.mTextures, ("t" + std::to_string(i)).c_str()))));
        DmaStream& s = renderer->mStream;
        s.OpenGsPacket(6);
        s.AD(gs::FRAME_1, gs::Frame(0, 10, gs::PSMCT32));
        s.AD(gs::ZBUF_1, gs::Zbuf(140, 0, 1));
        s.AD(gs::TEST_1, gs::Test(0, 0, 0, 0, 1, gs::kZAlways));
        s.AD(gs::SCISSOR_1, gs::Scissor(0, 639, 0, 447));
        s.AD(gs::XYOFFSET_1, gs::XyOffset(0, 0));
        s.AD(gs::PRIM, 0);
        s.ClosePacket();
        Flush();
    }
    void Flush() {
        renderer->mStream.Kick();
        renderer->mStream.BlockUntilIdle();
    }
    // Select, then a 2 x 2 sprite.
    void Draw(int i) {
        textures[std::size_t(i)]->Select(renderer.get());
        DmaStream& s = renderer->mStream;
        s.Reserve(16 * 8);
        s.OpenGsPacket(5);
        s.AD(gs::PRIM, gs::kSprite | gs::kTME | gs::kFST);
        s.AD(gs::UV, gs::Uv(0, 0));
        s.AD(gs::XYZ2, gs::Xyz(i % 300, i / 300 * 4));
        s.AD(gs::UV, gs::Uv(2, 2));
        s.AD(gs::XYZ2, gs::Xyz(i % 300 + 2, i / 300 * 4 + 2));
        s.ClosePacket();
    }
};

Ours& GetOurs() {
    static Ours o;
    return o;
}

void MesaQuad(int i) {
    float x = float(i % 300), y = float(i / 300 * 4);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(x, y);
    glTexCoord2f(2.0f / 64, 0);
    glVertex2f(x + 2, y);
    glTexCoord2f(2.0f / 64, 2.0f / 64);
    glVertex2f(x + 2, y + 2);
    glTexCoord2f(0, 2.0f / 64);
    glVertex2f(x, y + 2);
    glEnd();
}

void RunSelects(benchmark::State& state, int count) {
    Mesa& m = GetMesa();
    if (!m.ctx) {
        state.SkipWithError("no OSMesa context");
        return;
    }
    Ours& o = GetOurs();
    if (m.tex.empty()) {
        m.tex.resize(200);
        glGenTextures(200, m.tex.data());
        for (int i = 0; i < 200; ++i) {
            glBindTexture(GL_TEXTURE_2D, m.tex[std::size_t(i)]);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         o.images[std::size_t(i)].texels.data());
        }
    }
    // Warm: the resident set is in video memory before timing.
    for (int i = 0; i < count; ++i) o.Draw(i);
    o.Flush();
    double ours = 0, peer = 0;
    long selects = 0, uploads = 0;
    for (auto _ : state) {
        auto a = Clock::now();
        for (int i = 0; i < count; ++i) {
            bool resident = o.textures[std::size_t(i)]->Resident();
            o.Draw(i);
            uploads += resident ? 0 : 1;
        }
        o.Flush();
        auto b = Clock::now();
        for (int i = 0; i < count; ++i) {
            glBindTexture(GL_TEXTURE_2D, m.tex[std::size_t(i)]);
            // Every bind uploads, as every select of ours does.
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE,
                                o.images[std::size_t(i)].texels.data());
            MesaQuad(i);
        }
        glFinish();
        auto c = Clock::now();
        ours += Seconds(a, b);
        peer += Seconds(b, c);
        selects += count;
    }
    state.counters["ours_selects_per_s"] = double(selects) / ours;
    state.counters["mesa_selects_per_s"] = double(selects) / peer;
    state.counters["ratio"] = ours / peer; // ours / Mesa time
    state.counters["our_uploads_per_select"] = double(uploads) / double(selects ? selects : 1);
}

// 200 textures through a video memory that holds fewer: every select
// uploads. (Selects of resident textures are left out: Mesa's side of them
// is a bind and one glFinish, which measures no comparable work.)
void BM_SelectsCycling(benchmark::State& state) { RunSelects(state, 200); }

} // namespace

BENCHMARK(BM_DecodeVsZlib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeVsLz4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeVsLz4HcMax)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeSlicedVsWhole)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectsCycling)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
