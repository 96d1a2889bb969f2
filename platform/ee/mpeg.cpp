// Stand-in for the MPEG library (libmpeg) and the image processing unit.
#include "platform/ee/mpeg.h"

#include "platform/ee/pss.h"
#include "platform/ee/pssdemux.h"
#include "platform/hw/Dmac.h"
#include "platform/hw/timer.h"

#include <immintrin.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

struct sceMpegDecoder {
    // Callbacks.
    struct Str {
        sceMpegStrCallback cb = nullptr;
        void* data = nullptr;
    };
    Str video[16];
    Str pcm[32];
    sceMpegCallback error = nullptr, nodata = nullptr, background = nullptr;
    void *errorData = nullptr, *nodataData = nullptr, *backgroundData = nullptr;

    platform::PssDemuxer demux;
    std::uint64_t videoAccepted = 0;                          // video bytes accepted so far
    std::deque<std::pair<std::uint64_t, long long>> ptsMarks; // (offset, time stamp)

    // Decoder input (channel 4) and state.
    std::vector<std::uint8_t> input;
    std::vector<std::uint8_t> scratch; // parser input with its padding
    std::size_t inputRead = 0;
    std::uint64_t inputBase = 0; // stream offset of input[0]
    std::uint64_t received = 0;
    AVCodecContext* ctx = nullptr;
    AVCodecParserContext* parser = nullptr;
    AVFrame* frame = nullptr;
    std::deque<AVPacket*> packets; // parsed, not yet sent (own their data: the decoder takes a reference)
    bool draining = false;
    bool ended = false;
    int pictures = 0;
    std::string message;
};

namespace {

sceMpegDecoder* gIpu = nullptr; // the decoder channel 4 feeds

void OpenCodec(sceMpegDecoder& d) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG2VIDEO);
    d.ctx = avcodec_alloc_context3(codec);
    d.ctx->thread_count = 1;
    avcodec_open2(d.ctx, codec, nullptr);
    d.parser = av_parser_init(AV_CODEC_ID_MPEG2VIDEO);
    d.frame = av_frame_alloc();
}

void CloseCodec(sceMpegDecoder& d) {
    for (AVPacket* p : d.packets) av_packet_free(&p);
    d.packets.clear();
    if (d.parser) av_parser_close(d.parser);
    avcodec_free_context(&d.ctx);
    av_frame_free(&d.frame);
    d.parser = nullptr;
}

int ReportError(sceMpeg* mp, sceMpegDecoder& d, const char* msg) {
    d.message = msg;
    if (d.error) {
        sceMpegCbData cb{sceMpegCbError, d.message.c_str()};
        d.error(mp, &cb, d.errorData);
    }
    return -1;
}

// ---- stream callbacks --------------------------------------------------------

bool Deliver(sceMpeg* mp, sceMpegDecoder& d, const platform::PssPacket& pk) {
    sceMpegCbDataStr cb{};
    cb.header = pk.header;
    cb.data = pk.data;
    cb.len = pk.len;
    cb.pts = pk.pts;
    cb.dts = -1;
    if (pk.video >= 0) {
        const auto& s = d.video[pk.video];
        if (!s.cb) return true;
        cb.type = sceMpegCbType(0);
        if (!s.cb(mp, &cb, s.data)) return false;
        if (pk.pts >= 0) d.ptsMarks.emplace_back(d.videoAccepted, pk.pts);
        d.videoAccepted += cb.len;
        return true;
    }
    if (pk.track >= 32 || !d.pcm[pk.track].cb) return true;
    return d.pcm[pk.track].cb(mp, &cb, d.pcm[pk.track].data) != 0;
}

// ---- decoder ----------------------------------------------------------------

// Queues a picture the parser completed for the decoder.
bool QueuePacket(sceMpegDecoder& d, const std::uint8_t* data, int size) {
    // A packet with its own zero-padded buffer (the decoder reads ahead), so
    // that the decoder keeps a reference instead of copying it again.
    AVPacket* p = av_packet_alloc();
    if (!p || av_new_packet(p, size) < 0) {
        av_packet_free(&p);
        return false;
    }
    std::memcpy(p->data, data, static_cast<std::size_t>(size));
    p->pts = d.parser->pts < 0 ? AV_NOPTS_VALUE : d.parser->pts;
    d.packets.push_back(p);
    return true;
}

// Sends the first queued picture; false on a decoding failure. A decoder
// that wants its output taken first keeps the picture queued.
bool SendQueued(sceMpegDecoder& d) {
    int r = avcodec_send_packet(d.ctx, d.packets.front());
    if (r == AVERROR(EAGAIN)) return true;
    av_packet_free(&d.packets.front());
    d.packets.pop_front();
    return r >= 0 || r == AVERROR_INVALIDDATA;
}

bool FeedInput(sceMpegDecoder& d) {
    std::uint64_t off = d.inputBase + d.inputRead;
    std::size_t end = d.input.size();
    long long pts = -1;
    while (!d.ptsMarks.empty() && d.ptsMarks.front().first < off) d.ptsMarks.pop_front();
    if (!d.ptsMarks.empty() && d.ptsMarks.front().first == off) {
        pts = d.ptsMarks.front().second;
        d.ptsMarks.pop_front();
    }
    if (!d.ptsMarks.empty() && d.ptsMarks.front().first < d.inputBase + end)
        end = static_cast<std::size_t>(d.ptsMarks.front().first - d.inputBase);
    // The parser reads ahead of its input: it gets a copy with zero padding.
    d.scratch.assign(d.input.begin() + static_cast<long>(d.inputRead), d.input.begin() + static_cast<long>(end));
    d.scratch.resize(d.scratch.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    std::size_t at = 0, n = end - d.inputRead;
    bool first = true;
    while (at < n) {
        std::uint8_t* out = nullptr;
        int outSize = 0;
        int used = av_parser_parse2(d.parser, d.ctx, &out, &outSize, d.scratch.data() + at, static_cast<int>(n - at),
                                    first && pts >= 0 ? pts : AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        first = false;
        if (used < 0) return false;
        at += static_cast<std::size_t>(used);
        d.inputRead += static_cast<std::size_t>(used);
        if (outSize > 0 && !QueuePacket(d, out, outSize)) return false;
        if (used == 0 && outSize == 0) break;
    }
    if (d.inputRead == d.input.size()) {
        d.inputBase += d.input.size();
        d.input.clear();
        d.inputRead = 0;
    }
    return true;
}

// The input has ended: the parser's last picture is queued, then the
// decoder is told to give out what it holds.
void StartDrain(sceMpegDecoder& d) {
    std::uint8_t* out = nullptr;
    int outSize = 0;
    av_parser_parse2(d.parser, d.ctx, &out, &outSize, nullptr, 0, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    if (outSize > 0) (void)QueuePacket(d, out, outSize);
    d.draining = true;
}

inline std::uint8_t Clamp(int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

} // namespace

namespace platform {

std::uint32_t Yuv601ToRgba(int y, int u, int v) {
    int c = (y - 16) * 298 + 128;
    int d = u - 128, e = v - 128;
    std::uint32_t r = Clamp((c + 409 * e) >> 8);
    std::uint32_t g = Clamp((c - 100 * d - 208 * e) >> 8);
    std::uint32_t b = Clamp((c + 516 * d) >> 8);
    return r | g << 8 | b << 16 | 0x80u << 24;
}

namespace {

// The conversion in 16-bit lanes. With y' = y - 16, d = u - 128, e = v - 128,
// each channel of Yuv601ToRgba is (256 k + m) >> 8 = k + (m >> 8): the
// multiples of 256 come out of the shift exactly, and what is left stays
// within 16 bits (298 = 256 + 42, 409 = 256 + 153, -208 = -256 + 48,
// 516 = 512 + 4):
//   R = y' + e  + ((42 y' + 153 e + 128) >> 8)
//   G = y' - e  + ((42 y' - 100 d + 48 e + 128) >> 8)
//   B = y' + 2d + ((42 y' + 4 d + 128) >> 8)
// The offsets of y', d and e, the luma part's -16 * 42 and the rounding are
// folded into the chroma terms, so that a pixel costs one multiply by 42
// (t = 42 y) and, per channel, an add, a shift and two adds:
// (t + c) >> 8 + (y + l). The sums in the shift lie in [-20128, 29597]
// (products that wrap on the way come right again, the lanes adding modulo
// 2^16); packus saturates the channels to 0-255.
constexpr short kLumaScale = 42;
constexpr short kRv = 153, kRBias = -153 * 128 - 16 * 42 + 128;                      // c = 153 v + bias
constexpr short kGu = -100, kGv = 48, kGBias = 100 * 128 - 48 * 128 - 16 * 42 + 128; // c = -100 u + 48 v + bias
constexpr short kBBias = -4 * 128 - 16 * 42 + 128;                                   // c = 4 u + bias
constexpr short kRLinear = -16 - 128, kGLinear = -16 + 128, kBLinear = -16 - 256;    // l = v + R's, G's - v, 2 u + B's

// The kernels at one vector width W (128, 256, 512 bits): V the vector type,
// P the intrinsics' prefix, SI the whole-register suffix, REG the asm
// register class, TARGET the functions' target attribute.
//
// TermsW: the chroma terms of one vector of chroma samples (16-bit lanes,
// 0-255), the part inside the shift (c*) and the part added after it (l*).
// FactorW: a multiplier vector the compiler cannot see into (g++ otherwise
// turns a multiply by a constant into shifts and adds, several operations
// for one).
// Unit: a vector's lanes of 128 bits each hold one unit: sixteen luma bytes,
// four runs of four pixels, and in 16-bit lanes the chroma of its even
// pixels (the odd ones share it). A unit gives four vectors of RGBA, the
// k-th holding the k-th run of four pixels of every unit.
#define BRONDELS_YCC_KERNELS(W, V, P, SI, REG, TARGET)                                                                 \
    struct Terms##W {                                                                                                  \
        V cR, lR, cG, lG, cB, lB;                                                                                      \
    };                                                                                                                 \
    TARGET inline V Factor##W(short k) {                                                                               \
        V f = P##_set1_epi16(k);                                                                                       \
        asm("" : "+" REG(f));                                                                                          \
        return f;                                                                                                      \
    }                                                                                                                  \
    TARGET inline Terms##W Chroma(V u, V v) {                                                                          \
        return {P##_add_epi16(P##_mullo_epi16(v, Factor##W(kRv)), P##_set1_epi16(kRBias)),                             \
                P##_add_epi16(v, P##_set1_epi16(kRLinear)),                                                            \
                P##_add_epi16(P##_add_epi16(P##_mullo_epi16(u, Factor##W(kGu)), P##_mullo_epi16(v, Factor##W(kGv))),   \
                              P##_set1_epi16(kGBias)),                                                                 \
                P##_sub_epi16(P##_set1_epi16(kGLinear), v),                                                            \
                P##_add_epi16(P##_slli_epi16(u, 2), P##_set1_epi16(kBBias)),                                           \
                P##_add_epi16(P##_add_epi16(u, u), P##_set1_epi16(kBLinear))};                                         \
    }                                                                                                                  \
    TARGET inline V Channel(V t, V y, V c, V l) {                                                                      \
        return P##_add_epi16(P##_srai_epi16(P##_add_epi16(t, c), 8), P##_add_epi16(y, l));                             \
    }                                                                                                                  \
    TARGET inline void Unit(V y8, const Terms##W& c, V out[4]) {                                                       \
        const V ye = P##_and_##SI(y8, P##_set1_epi16(0xFF)), yo = P##_srli_epi16(y8, 8);                               \
        const V te = P##_mullo_epi16(ye, Factor##W(kLumaScale));                                                       \
        const V to = P##_mullo_epi16(yo, Factor##W(kLumaScale));                                                       \
        /* Bytes: a channel of the even pixels, then of the odd ones. */                                               \
        const V r = P##_packus_epi16(Channel(te, ye, c.cR, c.lR), Channel(to, yo, c.cR, c.lR));                        \
        const V g = P##_packus_epi16(Channel(te, ye, c.cG, c.lG), Channel(to, yo, c.cG, c.lG));                        \
        const V b = P##_packus_epi16(Channel(te, ye, c.cB, c.lB), Channel(to, yo, c.cB, c.lB));                        \
        const V a = P##_set1_epi8(static_cast<char>(0x80));                                                            \
        const V rgE = P##_unpacklo_epi8(r, g), rgO = P##_unpackhi_epi8(r, g);                                          \
        const V baE = P##_unpacklo_epi8(b, a), baO = P##_unpackhi_epi8(b, a);                                          \
        const V e0 = P##_unpacklo_epi16(rgE, baE), e1 = P##_unpackhi_epi16(rgE, baE);                                  \
        const V o0 = P##_unpacklo_epi16(rgO, baO), o1 = P##_unpackhi_epi16(rgO, baO);                                  \
        out[0] = P##_unpacklo_epi32(e0, o0);                                                                           \
        out[1] = P##_unpackhi_epi32(e0, o0);                                                                           \
        out[2] = P##_unpacklo_epi32(e1, o1);                                                                           \
        out[3] = P##_unpackhi_epi32(e1, o1);                                                                           \
    }

BRONDELS_YCC_KERNELS(128, __m128i, _mm, si128, "x", )
BRONDELS_YCC_KERNELS(256, __m256i, _mm256, si256, "x", [[gnu::target("avx2")]])

// Plain path: a unit is one row of a macroblock, the chroma row's eight
// samples lining up with its even pixels; the two rows of a pair share the
// chroma terms.
void ConvertPlain(const std::uint8_t* y, int yStride, const std::uint8_t* u, int uStride, const std::uint8_t* v,
                  int vStride, int cols, int rows, std::uint8_t* out) {
    const __m128i zero = _mm_setzero_si128();
    for (int c = 0; c < cols; ++c)
        for (int r = 0; r < rows; ++r) {
            std::uint8_t* mb = out + (std::size_t(c) * rows + r) * 1024;
            for (int j = 0; j < 16; j += 2) {
                const std::size_t cy = std::size_t(r * 8 + j / 2);
                const Terms128 ct =
                    Chroma(_mm_unpacklo_epi8(
                               _mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + cy * uStride + c * 8)), zero),
                           _mm_unpacklo_epi8(
                               _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + cy * vStride + c * 8)), zero));
                for (int k = 0; k < 2; ++k) {
                    __m128i px[4];
                    Unit(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y + (cy * 2 + k) * yStride + c * 16)), ct,
                         px);
                    for (int q = 0; q < 4; ++q)
                        _mm_storeu_si128(reinterpret_cast<__m128i*>(mb + (j + k) * 64 + q * 16), px[q]);
                }
            }
        }
}

// A row's chroma for one macroblock (8 samples; for two, 16 in the AVX-512
// form below) in every lane, each lane's samples picked by `spread`: those of
// its even pixels, zero-extended to 16 bits.
[[gnu::target("avx2")]] inline __m256i Spread(const std::uint8_t* p, __m256i spread) {
    std::int64_t s;
    std::memcpy(&s, p, 8);
    return _mm256_shuffle_epi8(_mm256_set1_epi64x(s), spread);
}

// AVX2: a row pair of a macroblock in one vector, its luma dwords (runs of
// four pixels) rearranged so that the lower lane holds runs 0 and 2 of both
// rows and the upper runs 1 and 3: the four outputs are then the rows'
// halves in order.
[[gnu::target("avx2")]] void ConvertAvx2(const std::uint8_t* y, int yStride, const std::uint8_t* u, int uStride,
                                         const std::uint8_t* v, int vStride, int cols, int rows, std::uint8_t* out) {
    const __m256i runs = _mm256_setr_epi32(0, 4, 2, 6, 1, 5, 3, 7);
    const __m256i spread = _mm256_setr_epi8(0, -1, 1, -1, 0, -1, 1, -1, 4, -1, 5, -1, 4, -1, 5, -1, //
                                            2, -1, 3, -1, 2, -1, 3, -1, 6, -1, 7, -1, 6, -1, 7, -1);
    for (int c = 0; c < cols; ++c)
        for (int r = 0; r < rows; ++r) {
            std::uint8_t* mb = out + (std::size_t(c) * rows + r) * 1024;
            for (int j = 0; j < 16; j += 2) {
                const std::size_t cy = std::size_t(r * 8 + j / 2);
                const std::uint8_t* y0 = y + cy * 2 * yStride + c * 16;
                const __m256i rows2 = _mm256_inserti128_si256(
                    _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y0))),
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(y0 + yStride)), 1);
                __m256i px[4];
                Unit(_mm256_permutevar8x32_epi32(rows2, runs),
                     Chroma(Spread(u + cy * uStride + c * 8, spread), Spread(v + cy * vStride + c * 8, spread)), px);
                std::uint8_t* o = mb + j * 64;
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), px[0]);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 64), px[1]);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 32), px[2]);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 96), px[3]);
            }
        }
}

// g++ 12's AVX-512 headers give their unmasked forms an undefined pass-through
// value (`__Y = __Y`), which -Wmaybe-uninitialized reports once inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
BRONDELS_YCC_KERNELS(512, __m512i, _mm512, si512, "v", [[gnu::target("avx512bw")]])
#undef BRONDELS_YCC_KERNELS

[[gnu::target("avx512bw")]] inline __m512i Spread(const std::uint8_t* p, __m512i spread) {
    return _mm512_shuffle_epi8(_mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))), spread);
}

// AVX-512: a row pair of two macroblocks side by side in one vector, lane k
// holding run k and run k + 4 of both rows: the four outputs are the rows of
// the left macroblock, then of the right one. An odd last column goes
// through the AVX2 path.
[[gnu::target("avx512bw")]] void ConvertAvx512(const std::uint8_t* y, int yStride, const std::uint8_t* u, int uStride,
                                               const std::uint8_t* v, int vStride, int cols, int rows,
                                               std::uint8_t* out) {
    const __m512i runs = _mm512_setr_epi32(0, 8, 4, 12, 1, 9, 5, 13, 2, 10, 6, 14, 3, 11, 7, 15);
    const __m512i spread = _mm512_set_epi64(0xFF0FFF0EFF0FFF0Eull, 0xFF07FF06FF07FF06ull, //
                                            0xFF0DFF0CFF0DFF0Cull, 0xFF05FF04FF05FF04ull, //
                                            0xFF0BFF0AFF0BFF0Aull, 0xFF03FF02FF03FF02ull, //
                                            0xFF09FF08FF09FF08ull, 0xFF01FF00FF01FF00ull);
    const std::size_t colStride = std::size_t(rows) * 1024;
    int c = 0;
    for (; c + 2 <= cols; c += 2)
        for (int r = 0; r < rows; ++r) {
            std::uint8_t* mb = out + (std::size_t(c) * rows + r) * 1024;
            for (int j = 0; j < 16; j += 2) {
                const std::size_t cy = std::size_t(r * 8 + j / 2);
                const std::uint8_t* y0 = y + cy * 2 * yStride + c * 16;
                const __m512i rows2 =
                    _mm512_inserti64x4(_mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(y0))),
                                       _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y0 + yStride)), 1);
                __m512i px[4];
                Unit(_mm512_permutexvar_epi32(runs, rows2),
                     Chroma(Spread(u + cy * uStride + c * 8, spread), Spread(v + cy * vStride + c * 8, spread)), px);
                std::uint8_t* o = mb + j * 64;
                _mm512_storeu_si512(o, px[0]);
                _mm512_storeu_si512(o + 64, px[1]);
                _mm512_storeu_si512(o + colStride, px[2]);
                _mm512_storeu_si512(o + colStride + 64, px[3]);
            }
        }
    if (c < cols)
        ConvertAvx2(y + c * 16, yStride, u + c * 8, uStride, v + c * 8, vStride, 1, rows,
                    out + std::size_t(c) * rows * 1024);
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// The processor's features, read once.
const bool kAvx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
const bool kAvx512 = kAvx2 && __builtin_cpu_supports("avx512bw");

} // namespace

bool ConvertPathRuns(ConvertPath path) {
    switch (path) {
    case ConvertPath::Plain:
        return true;
    case ConvertPath::Avx2:
        return kAvx2;
    case ConvertPath::Avx512:
        return kAvx512;
    }
    return false;
}

ConvertPath BestConvertPath() {
    return kAvx512 ? ConvertPath::Avx512 : kAvx2 ? ConvertPath::Avx2 : ConvertPath::Plain;
}

void ConvertToMacroblocksWith(ConvertPath path, const std::uint8_t* y, int yStride, const std::uint8_t* u, int uStride,
                              const std::uint8_t* v, int vStride, int width, int height, std::uint8_t* out) {
    const int cols = (width + 15) / 16, rows = (height + 15) / 16;
    if (path == ConvertPath::Avx512 && kAvx512)
        return ConvertAvx512(y, yStride, u, uStride, v, vStride, cols, rows, out);
    if (path != ConvertPath::Plain && kAvx2) return ConvertAvx2(y, yStride, u, uStride, v, vStride, cols, rows, out);
    ConvertPlain(y, yStride, u, uStride, v, vStride, cols, rows, out);
}

void ConvertToMacroblocks(const std::uint8_t* y, int yStride, const std::uint8_t* u, int uStride, const std::uint8_t* v,
                          int vStride, int width, int height, std::uint8_t* out) {
    ConvertToMacroblocksWith(BestConvertPath(), y, yStride, u, uStride, v, vStride, width, height, out);
}

void IpuDmaSend(const void* src, unsigned qwc) {
    if (!gIpu) return;
    const auto* p = static_cast<const std::uint8_t*>(src);
    gIpu->input.insert(gIpu->input.end(), p, p + std::size_t(qwc) * 16);
    gIpu->received += std::size_t(qwc) * 16;
}

std::uint64_t IpuBytesReceived() { return gIpu ? gIpu->received : 0; }

} // namespace platform

extern "C" {

int sceMpegInit(void) {
    // Channel 4 feeds the decoder; the player paces itself on timer 0.
    platform::hw::dmac::SetSink(4, [](const std::uint8_t* data, std::size_t qwc) {
        platform::IpuDmaSend(data, static_cast<unsigned>(qwc));
        return true;
    });
    platform::hw::Timer0Attach();
    return 0;
}

sceMpeg* sceMpegCreate(sceMpeg* mp, unsigned char*, int) {
    if (!mp) return nullptr;
    mp->sys = new sceMpegDecoder;
    mp->width = mp->height = mp->frameCount = 0;
    mp->pts = mp->dts = -1;
    OpenCodec(*mp->sys);
    gIpu = mp->sys;
    return mp;
}

int sceMpegDelete(sceMpeg* mp) {
    if (!mp || !mp->sys) return 0;
    CloseCodec(*mp->sys);
    if (gIpu == mp->sys) gIpu = nullptr;
    delete mp->sys;
    mp->sys = nullptr;
    return 0;
}

int sceMpegReset(sceMpeg* mp) {
    if (!mp || !mp->sys) return 0;
    sceMpegDecoder& d = *mp->sys;
    CloseCodec(d);
    OpenCodec(d);
    d.demux.Reset();
    d.videoAccepted = 0;
    d.ptsMarks.clear();
    d.input.clear();
    d.inputRead = 0;
    d.inputBase = 0;
    d.received = 0;
    d.packets.clear();
    d.draining = d.ended = false;
    d.pictures = 0;
    mp->frameCount = 0;
    return 0;
}

sceMpegCallback sceMpegAddCallback(sceMpeg* mp, sceMpegCbType type, sceMpegCallback cb, void* anyData) {
    if (!mp || !mp->sys) return nullptr;
    sceMpegDecoder& d = *mp->sys;
    switch (type) {
    case sceMpegCbError: d.error = cb, d.errorData = anyData; break;
    case sceMpegCbNodata: d.nodata = cb, d.nodataData = anyData; break;
    case sceMpegCbBackground: d.background = cb, d.backgroundData = anyData; break;
    default: return nullptr;
    }
    return cb;
}

sceMpegStrCallback sceMpegAddStrCallback(sceMpeg* mp, sceMpegStrType type, int ch, sceMpegStrCallback cb,
                                         void* anyData) {
    if (!mp || !mp->sys || ch < 0) return nullptr;
    sceMpegDecoder& d = *mp->sys;
    if (type == sceMpegStrM2V && ch < 16) {
        d.video[ch] = {cb, anyData};
    } else if (type == sceMpegStrPCM && ch < 32) {
        d.pcm[ch] = {cb, anyData};
    } else {
        return nullptr;
    }
    return cb;
}

int sceMpegDemuxPss(sceMpeg* mp, const unsigned char* pss, int size) {
    if (!mp || !mp->sys || !pss || size <= 0) return 0;
    sceMpegDecoder& d = *mp->sys;
    return d.demux.Demux(pss, static_cast<std::size_t>(size),
                         [mp, &d](const platform::PssPacket& pk) { return Deliver(mp, d, pk); });
}

int sceMpegGetPicture(sceMpeg* mp, sceIpuRGB32* rgb32, int mbcount) {
    if (!mp || !mp->sys) return -1;
    sceMpegDecoder& d = *mp->sys;
    if (d.ended) return 0;
    if (d.background) {
        sceMpegCbData cb{sceMpegCbBackground, nullptr};
        d.background(mp, &cb, d.backgroundData);
    }
    for (;;) {
        int r = avcodec_receive_frame(d.ctx, d.frame);
        if (r == 0) break;
        if (r == AVERROR_EOF) {
            d.ended = true;
            return 0;
        }
        if (r != AVERROR(EAGAIN)) return ReportError(mp, d, "picture decoding failed");
        if (!d.packets.empty()) {
            if (!SendQueued(d)) return ReportError(mp, d, "picture decoding failed");
            if (d.draining && d.packets.empty()) avcodec_send_packet(d.ctx, nullptr);
            continue;
        }
        if (d.draining) {
            d.ended = true;
            return 0;
        }
        if (d.inputRead < d.input.size()) {
            if (!FeedInput(d)) return ReportError(mp, d, "bad video stream");
            continue;
        }
        std::size_t before = d.input.size();
        if (d.nodata) {
            sceMpegCbData cb{sceMpegCbNodata, nullptr};
            d.nodata(mp, &cb, d.nodataData);
        }
        if (d.input.size() > before) continue;
        StartDrain(d);
        if (d.packets.empty()) avcodec_send_packet(d.ctx, nullptr);
    }
    const AVFrame* f = d.frame;
    int cols = (f->width + 15) / 16, rows = (f->height + 15) / 16;
    if (f->format != AV_PIX_FMT_YUV420P) {
        av_frame_unref(d.frame);
        return ReportError(mp, d, "unsupported picture format");
    }
    if (cols * rows > mbcount || !rgb32) {
        av_frame_unref(d.frame);
        return ReportError(mp, d, "picture has too many macroblocks");
    }
    platform::ConvertToMacroblocks(f->data[0], f->linesize[0], f->data[1], f->linesize[1], f->data[2],
                                   f->linesize[2], f->width, f->height, rgb32->c);
    mp->width = f->width;
    mp->height = f->height;
    mp->frameCount = d.pictures++;
    mp->pts = f->pts == AV_NOPTS_VALUE ? -1 : f->pts;
    av_frame_unref(d.frame);
    return cols * rows;
}

int sceMpegIsEnd(sceMpeg* mp) { return mp && mp->sys && mp->sys->ended ? 1 : 0; }

} // extern "C"
