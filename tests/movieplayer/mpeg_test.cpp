// The MPEG stand-in's pictures against libavcodec's own decode of the same
// stream, converted the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "platform/ee/mpeg.h"
#include "tests/movieplayer/MovieFixture.h"

namespace {

struct Feed {
    const tools::Bytes* es;
    std::size_t at = 0;
    int errors = 0;
};

int Nodata(sceMpeg*, sceMpegCbData*, void* data) {
    auto* f = static_cast<Feed*>(data);
    std::size_t n = std::min<std::size_t>(4096, f->es->size() - f->at) / 16 * 16;
    if (n == 0 && f->at < f->es->size()) { // the last bytes, padded to a quadword
        std::vector<std::uint8_t> last(16, 0);
        std::memcpy(last.data(), f->es->data() + f->at, f->es->size() - f->at);
        platform::IpuDmaSend(last.data(), 1);
        f->at = f->es->size();
        return 1;
    }
    if (n) platform::IpuDmaSend(f->es->data() + f->at, static_cast<unsigned>(n / 16));
    f->at += n;
    return 1;
}

int Error(sceMpeg*, sceMpegCbData*, void* data) {
    ++static_cast<Feed*>(data)->errors;
    return 1;
}

// Starts the library and a decoder that reads from `feed` and counts its
// errors there.
void OpenDecoder(sceMpeg& mp, Feed& feed) {
    sceMpegInit();
    sceMpegCreate(&mp, nullptr, 0);
    sceMpegAddCallback(&mp, sceMpegCbNodata, &Nodata, &feed);
    sceMpegAddCallback(&mp, sceMpegCbError, &Error, &feed);
}

// libavcodec's pictures of the stream, in display order, in macroblock layout.
std::vector<std::vector<std::uint8_t>> Reference(const tools::Bytes& es, int w, int h) {
    std::vector<std::vector<std::uint8_t>> out;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG2VIDEO);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    avcodec_open2(ctx, codec, nullptr);
    AVCodecParserContext* parser = av_parser_init(AV_CODEC_ID_MPEG2VIDEO);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto receive = [&]() {
        while (avcodec_receive_frame(ctx, frame) == 0) {
            std::vector<std::uint8_t> mb(std::size_t(w / 16) * (h / 16) * 1024);
            platform::ConvertToMacroblocks(frame->data[0], frame->linesize[0], frame->data[1], frame->linesize[1],
                                           frame->data[2], frame->linesize[2], w, h, mb.data());
            out.push_back(std::move(mb));
        }
    };
    const std::uint8_t* p = es.data();
    int left = static_cast<int>(es.size());
    for (;;) {
        std::uint8_t* o = nullptr;
        int os = 0;
        bool flush = left == 0;
        int used = av_parser_parse2(parser, ctx, &o, &os, flush ? nullptr : p, left, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        p += used, left -= used;
        if (os) {
            pkt->data = o, pkt->size = os;
            avcodec_send_packet(ctx, pkt);
            receive();
        }
        if (flush && os == 0) break;
    }
    avcodec_send_packet(ctx, nullptr);
    receive();
    av_frame_free(&frame);
    av_packet_free(&pkt);
    av_parser_close(parser);
    avcodec_free_context(&ctx);
    return out;
}

TEST(MpegStandIn, PicturesMatchLibavcodecAndShowTheBars) {
    const int w = 320, h = 224, frames = 20;
    const auto& movie = movietest::Movie(w, h, frames);
    auto ref = Reference(movie.elementary, w, h);
    ASSERT_EQ(ref.size(), std::size_t(frames));
    sceMpeg mp{};
    Feed feed{&movie.elementary};
    OpenDecoder(mp, feed);
    std::vector<std::uint8_t> picture(std::size_t(w / 16) * (h / 16) * 1024);
    tools::MovieLayout layout(w, h);
    int rows = h / 16;
    for (int f = 0; f < frames; ++f) {
        ASSERT_EQ(sceMpegGetPicture(&mp, reinterpret_cast<sceIpuRGB32*>(picture.data()), (w / 16) * rows), (w / 16) * rows);
        EXPECT_EQ(mp.frameCount, f);
        EXPECT_EQ(mp.width, w);
        EXPECT_EQ(mp.height, h);
        EXPECT_TRUE(picture == ref[static_cast<std::size_t>(f)]) << "frame " << f;
        int y = (layout.barsY + h) / 2;
        for (int b = 0; b < 8; ++b) {
            int x = layout.BarCentre(b, f);
            const std::uint8_t* p = &picture[(std::size_t(x / 16) * rows + y / 16) * 1024 + (y % 16) * 64 + (x % 16) * 4];
            std::uint32_t c = tools::MovieLayout::BarColour(b);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], int((c >> (8 * k)) & 0xFF), 8) << "frame " << f << " bar " << b;
            EXPECT_EQ(p[3], 0x80);
        }
    }
    EXPECT_FALSE(sceMpegIsEnd(&mp));
    EXPECT_EQ(sceMpegGetPicture(&mp, reinterpret_cast<sceIpuRGB32*>(picture.data()), (w / 16) * rows), 0);
    EXPECT_TRUE(sceMpegIsEnd(&mp));
    EXPECT_EQ(feed.errors, 0);
    sceMpegDelete(&mp);
}

TEST(MpegStandIn, TooManyMacroblocksIsAnError) {
    const auto& movie = movietest::Movie(320, 224, 2);
    sceMpeg mp{};
    Feed feed{&movie.elementary};
    OpenDecoder(mp, feed);
    std::vector<std::uint8_t> picture(280 * 1024);
    EXPECT_LT(sceMpegGetPicture(&mp, reinterpret_cast<sceIpuRGB32*>(picture.data()), 279), 0);
    EXPECT_EQ(feed.errors, 1);
    sceMpegDelete(&mp);
}

// Luma and chroma planes of a picture of whole macroblocks (the planes may be
// wider than `w`: strides and a width that is not a multiple of 16 leave
// bytes the macroblocks read).
struct Planes {
    int w, h, ys, cs;
    std::vector<std::uint8_t> y, u, v;
    Planes(int width, int height, int yStride, int cStride)
        : w(width), h(height), ys(yStride), cs(cStride), y(std::size_t(ys) * Rows() * 16),
          u(std::size_t(cs) * Rows() * 8), v(u.size()) {}
    int Cols() const { return (w + 15) / 16; }
    int Rows() const { return (h + 15) / 16; }
    // Pixel (px, py)'s conversion by Yuv601ToRgba.
    std::uint32_t Want(int px, int py) const {
        const std::size_t c = std::size_t(py / 2) * cs + px / 2;
        return platform::Yuv601ToRgba(y[std::size_t(py) * ys + px], u[c], v[c]);
    }
    std::vector<std::uint8_t> Convert(platform::ConvertPath path) const {
        std::vector<std::uint8_t> out(std::size_t(Cols()) * Rows() * 1024);
        platform::ConvertToMacroblocksWith(path, y.data(), ys, u.data(), cs, v.data(), cs, w, h, out.data());
        return out;
    }
    // Pixel (px, py) of a picture in macroblock layout.
    std::uint32_t At(const std::vector<std::uint8_t>& out, int px, int py) const {
        const std::uint8_t* p = &out[(std::size_t(px / 16) * Rows() + py / 16) * 1024 + (py % 16) * 64 + (px % 16) * 4];
        return std::uint32_t(p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24);
    }
};

const char* PathName(platform::ConvertPath path) {
    switch (path) {
    case platform::ConvertPath::Plain:
        return "Plain";
    case platform::ConvertPath::Avx2:
        return "Avx2";
    case platform::ConvertPath::Avx512:
        return "Avx512";
    }
    return "?";
}

// The conversion paths this processor runs.
std::vector<platform::ConvertPath> Paths() {
    std::vector<platform::ConvertPath> out;
    for (auto p : {platform::ConvertPath::Plain, platform::ConvertPath::Avx2, platform::ConvertPath::Avx512})
        if (platform::ConvertPathRuns(p)) out.push_back(p);
    return out;
}

// Every path converts every pixel of every macroblock as Yuv601ToRgba does.
void ExpectEveryPathExact(const Planes& pl) {
    for (platform::ConvertPath path : Paths()) {
        const std::vector<std::uint8_t> out = pl.Convert(path);
        for (int py = 0; py < pl.Rows() * 16; ++py)
            for (int px = 0; px < pl.Cols() * 16; ++px)
                ASSERT_EQ(pl.At(out, px, py), pl.Want(px, py)) << PathName(path) << " at " << px << "," << py;
    }
}

TEST(MpegStandIn, ConversionIsBt601LimitedRange) {
    EXPECT_EQ(platform::Yuv601ToRgba(16, 128, 128), 0x80000000u);
    EXPECT_EQ(platform::Yuv601ToRgba(235, 128, 128), 0x80FFFFFFu);
    std::uint32_t red = platform::Yuv601ToRgba(81, 90, 240);
    EXPECT_NEAR(int(red & 0xFF), 255, 2);
    EXPECT_NEAR(int((red >> 8) & 0xFF), 0, 2);
    EXPECT_NEAR(int((red >> 16) & 0xFF), 0, 2);
    // The macroblock conversion gives the same pixels, extremes included.
    Planes pl(32, 32, 32, 16);
    for (int i = 0; i < 32 * 32; ++i) pl.y[i] = static_cast<std::uint8_t>(i * 37 + (i >> 5));
    for (int i = 0; i < 16 * 16; ++i)
        pl.u[i] = static_cast<std::uint8_t>(i * 91), pl.v[i] = static_cast<std::uint8_t>(255 - i * 53);
    ExpectEveryPathExact(pl);
    // ConvertToMacroblocks takes the widest path.
    std::vector<std::uint8_t> out(4 * 1024);
    platform::ConvertToMacroblocks(pl.y.data(), 32, pl.u.data(), 16, pl.v.data(), 16, 32, 32, out.data());
    EXPECT_TRUE(out == pl.Convert(platform::BestConvertPath()));
}

TEST(MpegStandIn, ConversionKeepsExtremeSamples) {
    // Every triple of samples at and around the ranges' ends and middles, a
    // 2 x 2 block of one luma each: the sums at their widest (luma and a
    // chroma sample both at an end) must give the per-pixel results.
    constexpr std::uint8_t kSamples[] = {0, 1, 15, 16, 17, 127, 128, 129, 234, 235, 236, 254, 255};
    constexpr int n = sizeof kSamples, w = 64, cw = w / 2;
    const int blocks = n * n * n, h = ((blocks + cw - 1) / cw * 2 + 15) / 16 * 16;
    Planes pl(w, h, w, cw);
    std::fill(pl.y.begin(), pl.y.end(), 16);
    std::fill(pl.u.begin(), pl.u.end(), 128);
    std::fill(pl.v.begin(), pl.v.end(), 128);
    for (int i = 0; i < blocks; ++i) {
        const int cx = i % cw, cy = i / cw;
        for (int k = 0; k < 4; ++k) pl.y[std::size_t(cy * 2 + k / 2) * w + cx * 2 + k % 2] = kSamples[i / (n * n)];
        pl.u[std::size_t(cy) * cw + cx] = kSamples[i / n % n];
        pl.v[std::size_t(cy) * cw + cx] = kSamples[i % n];
    }
    ExpectEveryPathExact(pl);
}

TEST(MpegStandIn, ConversionCoversEveryChromaPair) {
    // Every (u, v) pair once, with luma running through all values, at an odd
    // stride: the vector paths must give exactly the per-pixel results.
    const int w = 512, h = 512;
    Planes pl(w, h, w + 48, w / 2 + 24);
    for (int py = 0; py < h; ++py)
        for (int px = 0; px < w; ++px) pl.y[std::size_t(py) * pl.ys + px] = static_cast<std::uint8_t>(px * 7 + py * 3);
    for (int i = 0; i < w / 2 * h / 2; ++i) {
        pl.u[std::size_t(i / (w / 2)) * pl.cs + i % (w / 2)] = static_cast<std::uint8_t>(i);
        pl.v[std::size_t(i / (w / 2)) * pl.cs + i % (w / 2)] = static_cast<std::uint8_t>(i >> 8);
    }
    ExpectEveryPathExact(pl);
}

TEST(MpegStandIn, ConversionOfOddSizesAndStrides) {
    // One and three macroblock columns (the AVX-512 path works in pairs),
    // one row, sizes that are not multiples of 16 (whole macroblocks are
    // converted, from the planes' bytes beyond the picture) and strides that
    // leave the rows unaligned; samples pseudo-random.
    struct Case {
        int w, h, ys, cs;
    };
    const Case cases[] = {{16, 16, 16, 8},  {48, 32, 53, 27}, {40, 24, 51, 29},
                          {80, 16, 81, 41}, {16, 64, 19, 9},  {112, 48, 113, 57}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << ", strides " << c.ys << " and " << c.cs);
        Planes pl(c.w, c.h, c.ys, c.cs);
        std::uint32_t seed = static_cast<std::uint32_t>(c.w * 131 + c.h);
        for (auto* plane : {&pl.y, &pl.u, &pl.v})
            for (auto& b : *plane) b = static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
        ExpectEveryPathExact(pl);
    }
}

// Every (y, u, v) triple once, as a 4,096 x 4,096 picture at odd strides:
// chroma sample (cx, cy) holds u = cx % 256, v = cy % 256, and its 2 x 2
// luma block, in tile (cx / 256, cy / 256) of 64, holds the four values
// 4 * tile + 0..3, scrambled per chroma pair (an exclusive or, so that each
// pair still meets every luma value) to vary from block to block.
class ConversionOfEveryTriple : public testing::TestWithParam<platform::ConvertPath> {
protected:
    struct Picture {
        Planes planes{4096, 4096, 4096 + 5, 2048 + 3};
        std::vector<std::uint8_t> want;
    };
    static const Picture& Every() {
        static const Picture pic = [] {
            Picture p;
            Planes& pl = p.planes;
            for (int cy = 0; cy < 2048; ++cy)
                for (int cx = 0; cx < 2048; ++cx) {
                    const int u = cx % 256, v = cy % 256, tile = cy / 256 * 8 + cx / 256;
                    const int scramble = (u * 37 + v * 101) & 255;
                    pl.u[std::size_t(cy) * pl.cs + cx] = static_cast<std::uint8_t>(u);
                    pl.v[std::size_t(cy) * pl.cs + cx] = static_cast<std::uint8_t>(v);
                    for (int k = 0; k < 4; ++k)
                        pl.y[std::size_t(cy * 2 + k / 2) * pl.ys + cx * 2 + k % 2] =
                            static_cast<std::uint8_t>((tile * 4 + k) ^ scramble);
                }
            p.want.resize(std::size_t(4096) * 4096 * 4);
            for (int py = 0; py < 4096; ++py)
                for (int px = 0; px < 4096; ++px) {
                    const std::uint32_t c = pl.Want(px, py);
                    std::memcpy(&p.want[(std::size_t(px / 16) * 256 + py / 16) * 1024 + (py % 16) * 64 + (px % 16) * 4],
                                &c, 4);
                }
            return p;
        }();
        return pic;
    }
};

TEST_P(ConversionOfEveryTriple, MatchesThePixelConversion) {
    if (!platform::ConvertPathRuns(GetParam())) GTEST_SKIP() << "the processor does not run this path";
    const Picture& pic = Every();
    const std::vector<std::uint8_t> out = pic.planes.Convert(GetParam());
    if (out == pic.want) return;
    std::size_t i = 0;
    while (out[i] == pic.want[i]) ++i;
    const std::size_t mb = i / 1024;
    FAIL() << "first difference at pixel " << (mb / 256) * 16 + i % 64 / 4 << "," << (mb % 256) * 16 + i % 1024 / 64;
}

INSTANTIATE_TEST_SUITE_P(MpegStandIn, ConversionOfEveryTriple,
                         testing::Values(platform::ConvertPath::Plain, platform::ConvertPath::Avx2,
                                         platform::ConvertPath::Avx512),
                         [](const testing::TestParamInfo<platform::ConvertPath>& info) {
                             return std::string(PathName(info.param));
                         });

} // namespace
