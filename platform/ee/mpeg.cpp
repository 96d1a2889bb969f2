// Stand-in for the MPEG library (libmpeg) and the image processing unit.
#include "platform/ee/mpeg.h"

#include "platform/ee/pss.h"
#include "platform/ee/pssdemux.h"
#include "platform/hw/Dmac.h"
#include "platform/hw/timer.h"

#include <emmintrin.h>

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
    AVPacket* pkt = nullptr;
    AVFrame* frame = nullptr;
    std::deque<std::pair<std::vector<std::uint8_t>, long long>> packets; // parsed, not yet sent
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
    d.pkt = av_packet_alloc();
    d.frame = av_frame_alloc();
}

void CloseCodec(sceMpegDecoder& d) {
    if (d.parser) av_parser_close(d.parser);
    avcodec_free_context(&d.ctx);
    av_packet_free(&d.pkt);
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
void QueuePacket(sceMpegDecoder& d, const std::uint8_t* data, int size) {
    long long p = d.parser->pts == AV_NOPTS_VALUE ? -1 : d.parser->pts;
    std::vector<std::uint8_t> bytes(data, data + size);
    bytes.resize(bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0); // the decoder reads ahead too
    d.packets.emplace_back(std::move(bytes), p);
}

// Sends the first queued picture; false on a decoding failure. A decoder
// that wants its output taken first keeps the picture queued.
bool SendQueued(sceMpegDecoder& d) {
    auto& [bytes, pts] = d.packets.front();
    d.pkt->data = bytes.data();
    d.pkt->size = static_cast<int>(bytes.size() - AV_INPUT_BUFFER_PADDING_SIZE);
    d.pkt->pts = pts < 0 ? AV_NOPTS_VALUE : pts;
    int r = avcodec_send_packet(d.ctx, d.pkt);
    if (r == AVERROR(EAGAIN)) return true;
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
        if (outSize > 0) QueuePacket(d, out, outSize);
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
    if (outSize > 0) QueuePacket(d, out, outSize);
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

// Eight pixels' colour channel: (a * ca + b * cb + 128) >> 8 for the pairs
// (a, b) in lo/hi halves, saturated to 16 bits.
inline __m128i Channel(__m128i ab_lo, __m128i ab_hi, __m128i coef, __m128i c_lo, __m128i c_hi, __m128i coefC) {
    const __m128i round = _mm_set1_epi32(128);
    __m128i lo = _mm_add_epi32(_mm_madd_epi16(ab_lo, coef), round);
    __m128i hi = _mm_add_epi32(_mm_madd_epi16(ab_hi, coef), round);
    lo = _mm_add_epi32(lo, _mm_madd_epi16(c_lo, coefC));
    hi = _mm_add_epi32(hi, _mm_madd_epi16(c_hi, coefC));
    return _mm_packs_epi32(_mm_srai_epi32(lo, 8), _mm_srai_epi32(hi, 8));
}

// Sixteen pixels of one row: the same arithmetic as Yuv601ToRgba.
inline void ConvertRow16(const std::uint8_t* yl, const std::uint8_t* ul, const std::uint8_t* vl, std::uint8_t* o) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i c16 = _mm_set1_epi16(16), c128 = _mm_set1_epi16(128);
    const __m128i coefR = _mm_set_epi16(409, 298, 409, 298, 409, 298, 409, 298);   // (y, v)
    const __m128i coefG = _mm_set_epi16(-100, 298, -100, 298, -100, 298, -100, 298); // (y, u)
    const __m128i coefGv = _mm_set_epi16(0, -208, 0, -208, 0, -208, 0, -208);    // (v, 0)
    const __m128i coefB = _mm_set_epi16(516, 298, 516, 298, 516, 298, 516, 298);  // (y, u)
    const __m128i none = zero;
    __m128i y8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(yl));
    __m128i u8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(ul));
    __m128i v8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(vl));
    __m128i u = _mm_sub_epi16(_mm_unpacklo_epi8(u8, zero), c128);
    __m128i v = _mm_sub_epi16(_mm_unpacklo_epi8(v8, zero), c128);
    __m128i out8[3][2];
    for (int half = 0; half < 2; ++half) {
        __m128i y = _mm_sub_epi16(half ? _mm_unpackhi_epi8(y8, zero) : _mm_unpacklo_epi8(y8, zero), c16);
        __m128i uu = half ? _mm_unpackhi_epi16(u, u) : _mm_unpacklo_epi16(u, u);
        __m128i vv = half ? _mm_unpackhi_epi16(v, v) : _mm_unpacklo_epi16(v, v);
        __m128i yv_lo = _mm_unpacklo_epi16(y, vv), yv_hi = _mm_unpackhi_epi16(y, vv);
        __m128i yu_lo = _mm_unpacklo_epi16(y, uu), yu_hi = _mm_unpackhi_epi16(y, uu);
        __m128i v0_lo = _mm_unpacklo_epi16(vv, zero), v0_hi = _mm_unpackhi_epi16(vv, zero);
        out8[0][half] = Channel(yv_lo, yv_hi, coefR, zero, zero, none);
        out8[1][half] = Channel(yu_lo, yu_hi, coefG, v0_lo, v0_hi, coefGv);
        out8[2][half] = Channel(yu_lo, yu_hi, coefB, zero, zero, none);
    }
    __m128i r = _mm_packus_epi16(out8[0][0], out8[0][1]);
    __m128i g = _mm_packus_epi16(out8[1][0], out8[1][1]);
    __m128i b = _mm_packus_epi16(out8[2][0], out8[2][1]);
    __m128i a = _mm_set1_epi8(static_cast<char>(0x80));
    __m128i rg_lo = _mm_unpacklo_epi8(r, g), rg_hi = _mm_unpackhi_epi8(r, g);
    __m128i ba_lo = _mm_unpacklo_epi8(b, a), ba_hi = _mm_unpackhi_epi8(b, a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi16(rg_lo, ba_lo));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16), _mm_unpackhi_epi16(rg_lo, ba_lo));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 32), _mm_unpacklo_epi16(rg_hi, ba_hi));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 48), _mm_unpackhi_epi16(rg_hi, ba_hi));
}

} // namespace

void ConvertToMacroblocks(const std::uint8_t* y, int yStride, const std::uint8_t* u, int uStride,
                          const std::uint8_t* v, int vStride, int width, int height, std::uint8_t* out) {
    int cols = (width + 15) / 16, rows = (height + 15) / 16;
    for (int c = 0; c < cols; ++c) {
        for (int r = 0; r < rows; ++r) {
            std::uint8_t* mb = out + (std::size_t(c) * rows + r) * 1024;
            for (int j = 0; j < 16; ++j) {
                int py = r * 16 + j;
                ConvertRow16(y + std::size_t(py) * yStride + c * 16, u + std::size_t(py / 2) * uStride + c * 8,
                             v + std::size_t(py / 2) * vStride + c * 8, mb + j * 64);
            }
        }
    }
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
