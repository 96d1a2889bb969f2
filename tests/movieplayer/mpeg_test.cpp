// The MPEG stand-in's pictures against libavcodec's own decode of the same
// stream, converted the same way.
#include <gtest/gtest.h>

#include <cstring>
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

TEST(MpegStandIn, ConversionIsBt601LimitedRange) {
    EXPECT_EQ(platform::Yuv601ToRgba(16, 128, 128), 0x80000000u);
    EXPECT_EQ(platform::Yuv601ToRgba(235, 128, 128), 0x80FFFFFFu);
    std::uint32_t red = platform::Yuv601ToRgba(81, 90, 240);
    EXPECT_NEAR(int(red & 0xFF), 255, 2);
    EXPECT_NEAR(int((red >> 8) & 0xFF), 0, 2);
    EXPECT_NEAR(int((red >> 16) & 0xFF), 0, 2);
    // The macroblock conversion gives the same pixels, extremes included.
    const int w = 32, h = 32;
    std::vector<std::uint8_t> y(w * h), u(w * h / 4), v(w * h / 4), out(4 * 1024);
    for (int i = 0; i < w * h; ++i) y[i] = static_cast<std::uint8_t>(i * 37 + (i >> 5));
    for (int i = 0; i < w * h / 4; ++i) u[i] = static_cast<std::uint8_t>(i * 91), v[i] = static_cast<std::uint8_t>(255 - i * 53);
    platform::ConvertToMacroblocks(y.data(), w, u.data(), w / 2, v.data(), w / 2, w, h, out.data());
    for (int py = 0; py < h; ++py)
        for (int px = 0; px < w; ++px) {
            std::uint32_t want = platform::Yuv601ToRgba(y[py * w + px], u[(py / 2) * (w / 2) + px / 2], v[(py / 2) * (w / 2) + px / 2]);
            const std::uint8_t* p = &out[((px / 16) * 2 + py / 16) * 1024 + (py % 16) * 64 + (px % 16) * 4];
            ASSERT_EQ(std::uint32_t(p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24), want) << px << "," << py;
        }
}

TEST(MpegStandIn, ConversionKeepsExtremeSamples) {
    // Every triple of samples at and around the ranges' ends and middles, a
    // 2 x 2 block of one luma each: the sums at their widest (luma and a
    // chroma sample both at an end) must give the per-pixel results.
    constexpr std::uint8_t kSamples[] = {0, 1, 15, 16, 17, 127, 128, 129, 234, 235, 236, 254, 255};
    constexpr int n = sizeof kSamples, w = 64, cw = w / 2;
    const int blocks = n * n * n, h = ((blocks + cw - 1) / cw * 2 + 15) / 16 * 16;
    std::vector<std::uint8_t> y(std::size_t(w) * h, 16), u(std::size_t(cw) * h / 2, 128), v(u.size(), 128);
    for (int i = 0; i < blocks; ++i) {
        const int cx = i % cw, cy = i / cw;
        for (int k = 0; k < 4; ++k) y[std::size_t(cy * 2 + k / 2) * w + cx * 2 + k % 2] = kSamples[i / (n * n)];
        u[std::size_t(cy) * cw + cx] = kSamples[i / n % n];
        v[std::size_t(cy) * cw + cx] = kSamples[i % n];
    }
    std::vector<std::uint8_t> out(std::size_t(w / 16) * (h / 16) * 1024);
    platform::ConvertToMacroblocks(y.data(), w, u.data(), cw, v.data(), cw, w, h, out.data());
    for (int py = 0; py < h; ++py)
        for (int px = 0; px < w; ++px) {
            const std::size_t c = std::size_t(py / 2) * cw + px / 2;
            const std::uint32_t want = platform::Yuv601ToRgba(y[std::size_t(py) * w + px], u[c], v[c]);
            const std::uint8_t* p = &out[(std::size_t(px / 16) * (h / 16) + py / 16) * 1024 + (py % 16) * 64 + (px % 16) * 4];
            ASSERT_EQ(std::uint32_t(p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24), want) << px << "," << py;
        }
}

TEST(MpegStandIn, ConversionCoversEveryChromaPair) {
    // Every (u, v) pair once, with luma running through all values, at an odd
    // stride: the vector paths must give exactly the per-pixel results.
    const int w = 512, h = 512, ys = w + 48, cs = w / 2 + 24;
    std::vector<std::uint8_t> y(std::size_t(ys) * h), u(std::size_t(cs) * h / 2), v(std::size_t(cs) * h / 2);
    std::vector<std::uint8_t> out(std::size_t(w / 16) * (h / 16) * 1024);
    for (int py = 0; py < h; ++py)
        for (int px = 0; px < w; ++px) y[std::size_t(py) * ys + px] = static_cast<std::uint8_t>(px * 7 + py * 3);
    for (int i = 0; i < w / 2 * h / 2; ++i) {
        u[std::size_t(i / (w / 2)) * cs + i % (w / 2)] = static_cast<std::uint8_t>(i);
        v[std::size_t(i / (w / 2)) * cs + i % (w / 2)] = static_cast<std::uint8_t>(i >> 8);
    }
    platform::ConvertToMacroblocks(y.data(), ys, u.data(), cs, v.data(), cs, w, h, out.data());
    const int rows = h / 16;
    for (int py = 0; py < h; ++py)
        for (int px = 0; px < w; ++px) {
            std::size_t c = std::size_t(py / 2) * cs + px / 2;
            std::uint32_t want = platform::Yuv601ToRgba(y[std::size_t(py) * ys + px], u[c], v[c]);
            const std::uint8_t* p = &out[(std::size_t(px / 16) * rows + py / 16) * 1024 + (py % 16) * 64 + (px % 16) * 4];
            ASSERT_EQ(std::uint32_t(p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24), want) << px << "," << py;
        }
}

} // namespace
