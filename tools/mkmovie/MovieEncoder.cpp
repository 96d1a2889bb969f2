// Movies: the description's pictures and sound, or the test pattern's bars,
// counter and tones; MPEG-2 pictures from libavcodec.
#include "tools/mkmovie/MovieEncoder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

namespace tools {
namespace {

// 5 x 7 digits, one row a byte, bit 4 the left column.
const std::uint8_t kDigits[10][7] = {
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},
};

// The low byte is red, as Fill unpacks it: 0x00FFFF is yellow, 0xFFFF00 cyan and 0x0000FF red.
const std::uint32_t kBars[8] = {0xFFFFFF, 0x00FFFF, 0xFFFF00, 0x00FF00, 0xFF00FF, 0x0000FF, 0xFF0000, 0x404040};

// The box is half-open, x1 and y1 excluded, and nothing is clipped, so it must lie inside the
// picture.
void Fill(std::vector<std::uint8_t>& rgb, int w, int x0, int y0, int x1, int y1, std::uint32_t c) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            std::uint8_t* p = &rgb[(std::size_t(y) * w + x) * 3];
            p[0] = c & 0xFF, p[1] = (c >> 8) & 0xFF, p[2] = (c >> 16) & 0xFF;
        }
}

} // namespace

MovieLayout::MovieLayout(int w, int h) : width(w), height(h) {
    // For a width of 640 this gives block 32, blockX0 64, digitsY 64, barsY 112 and barWidth 80.
    // At 64 wide the floor of 4 applies and the sixteen blocks fill the row exactly, with blockX0
    // 0.
    block = std::max(4, w / 20);
    blockX0 = (w - 16 * block) / 2;
    blockY = block / 2;
    digitsY = blockY + block + block / 2;
    barsY = digitsY + 8 * std::max(1, block / 8) + block / 2;
    barWidth = w / 8;
}

std::uint32_t MovieLayout::BarColour(int b) { return kBars[b & 7]; }

// Has to move in step with the bars in Draw. At 640 wide, bar 6 in frame 30 is at 520 + 120 = 640,
// which wraps to 0, so its halves lie at opposite edges.
int MovieLayout::BarCentre(int b, int frame) const {
    return ((b * barWidth + barWidth / 2) + frame * kBarStep) % (8 * barWidth);
}

std::vector<std::uint8_t> MovieLayout::Draw(int frame) const {
    std::vector<std::uint8_t> rgb(std::size_t(width) * height * 3, 0);
    Fill(rgb, width, 0, 0, width, barsY, 0x202020);
    // Bit 0 is the leftmost block: frame 5 lights blocks 0 and 2. The blocks repeat after 65536
    // frames, while the digits go on counting.
    for (int i = 0; i < 16; ++i)
        Fill(rgb, width, blockX0 + i * block, blockY, blockX0 + (i + 1) * block, blockY + block,
             (frame >> i) & 1 ? 0xFFFFFF : 0x000000);
    char text[16];
    std::snprintf(text, sizeof text, "%d", frame);
    // The constructor reserves 8 rows of this same scale for the 7-row digits, so both formulas
    // must change together. The frame must not be negative: a minus sign has no row in kDigits.
    int scale = std::max(1, block / 8);
    for (int k = 0; text[k]; ++k)
        for (int r = 0; r < 7; ++r)
            for (int c = 0; c < 5; ++c)
                if (kDigits[text[k] - '0'][r] & (0x10 >> c)) {
                    int x = blockX0 + k * 6 * scale + c * scale, y = digitsY + r * scale;
                    if (x + scale <= width && y + scale <= barsY) Fill(rgb, width, x, y, x + scale, y + scale, 0xFFFFFF);
                }
    int span = 8 * barWidth;
    for (int x = 0; x < width; ++x) {
        // % keeps the sign of a negative left side, hence the added span. At 640 wide, x 0 in
        // frame 30 gives -120, then 520, which is bar 6.
        int pos = ((x - frame * kBarStep) % span + span) % span;
        std::uint32_t c = x < span ? kBars[pos / barWidth] : 0;
        Fill(rgb, width, x, barsY, x + 1, height, c);
    }
    return rgb;
}

std::int16_t ToneSample(int track, int channel, std::size_t index) {
    double f = channel == 0 ? 440.0 : 880.0;
    // Each further track is quieter: 8000, 4000, 2666 and so on. The sample depends on its index
    // alone, so a caller can ask for samples in any order.
    double a = 8000.0 / (track + 1);
    return static_cast<std::int16_t>(std::lround(a * std::sin(2.0 * M_PI * f * double(index) / 48000.0)));
}

// Encodes all the pictures first, then makes the sound to the same length. After a failure
// partway, out may still hold the pictures finished so far.
bool EncodeMovie(const MovieDesc& desc, EncodedMovie& out) {
    out = EncodedMovie{};
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG2VIDEO);
    AVCodecContext* ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!ctx) {
        std::fprintf(stderr, "mkmovie: no MPEG-2 encoder\n");
        return false;
    }
    ctx->width = desc.width;
    ctx->height = desc.height;
    // One tick is one picture, so a frame's pts is simply its number.
    ctx->time_base = AVRational{1, 30};
    ctx->framerate = AVRational{30, 1};
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->gop_size = 15;
    ctx->max_b_frames = desc.bFrames;
    ctx->thread_count = 1;
    // With this flag the encoder holds the quantiser set by global_quality, here 3, and lets the
    // bit rate vary.
    ctx->flags |= AV_CODEC_FLAG_QSCALE;
    ctx->global_quality = FF_QP2LAMBDA * 3;
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        std::fprintf(stderr, "mkmovie: the encoder refuses %dx%d\n", desc.width, desc.height);
        avcodec_free_context(&ctx);
        return false;
    }
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = desc.width;
    frame->height = desc.height;
    // Format and size must be set before this call, which sizes the planes from them. Rows may be
    // padded, so the loops below step by linesize, not by width.
    av_frame_get_buffer(frame, 0);
    AVPacket* pkt = av_packet_alloc();
    MovieLayout layout(desc.width, desc.height);
    // Long work shows how far it is, on a terminal only.
    const bool progress = desc.frames >= 300 && isatty(STDERR_FILENO);
    bool ok = true;
    auto drain = [&]() {
        // Stops when the encoder wants more input or has been flushed. B-pictures make packets
        // arrive late and in coding order, so the stamps need not rise. They count 90 kHz ticks,
        // 3000 a picture: picture 0 gets 3000, picture 29 gets 90000.
        while (avcodec_receive_packet(ctx, pkt) == 0) {
            out.pss.pictures.push_back({Bytes(pkt->data, pkt->data + pkt->size), (pkt->pts + 1) * 3000});
            out.elementary.insert(out.elementary.end(), pkt->data, pkt->data + pkt->size);
            av_packet_unref(pkt);
        }
    };
    for (int f = 0; f < desc.frames; ++f) {
        // The encoder may still hold the previous picture's buffer; this gives the frame a buffer
        // of its own before it is overwritten.
        av_frame_make_writable(frame);
        std::vector<std::uint8_t> rgb = desc.picture ? desc.picture(f) : layout.Draw(f);
        // A description's own picture function can return any size, and the loops below index by
        // the described one.
        if (rgb.size() != std::size_t(desc.width) * std::size_t(desc.height) * 3) {
            std::fprintf(stderr, "\nmkmovie: picture %d is not %dx%d\n", f, desc.width, desc.height);
            ok = false;
            break;
        }
        for (int y = 0; y < desc.height; ++y)
            for (int x = 0; x < desc.width; ++x) {
                const std::uint8_t* p = &rgb[(std::size_t(y) * desc.width + x) * 3];
                // Limited-range luma: black gives 16, white 16 + 56228 / 256 = 235.
                frame->data[0][y * frame->linesize[0] + x] =
                    static_cast<std::uint8_t>(16 + (66 * p[0] + 129 * p[1] + 25 * p[2] + 128) / 256);
            }
        for (int y = 0; y < desc.height / 2; ++y)
            for (int x = 0; x < desc.width / 2; ++x) {
                int r = 0, g = 0, b = 0;
                // One chroma sample covers 2 x 2 pixels, k / 2 choosing the row and k % 2 the
                // column.
                for (int k = 0; k < 4; ++k) {
                    const std::uint8_t* p = &rgb[(std::size_t(2 * y + k / 2) * desc.width + 2 * x + k % 2) * 3];
                    r += p[0], g += p[1], b += p[2];
                }
                r /= 4, g /= 4, b /= 4;
                // The weights of each chroma formula sum to zero, so greys come out at 128.
                frame->data[1][y * frame->linesize[1] + x] =
                    static_cast<std::uint8_t>(128 + (-38 * r - 74 * g + 112 * b + 128) / 256);
                frame->data[2][y * frame->linesize[2] + x] =
                    static_cast<std::uint8_t>(128 + (112 * r - 94 * g - 18 * b + 128) / 256);
            }
        frame->pts = f;
        if (avcodec_send_frame(ctx, frame) < 0) {
            std::fprintf(stderr, "\nmkmovie: the encoder refused picture %d\n", f);
            ok = false;
            break;
        }
        drain();
        if (progress && (f + 1) % 30 == 0) std::fprintf(stderr, "\rmkmovie: %d of %d pictures", f + 1, desc.frames);
    }
    if (progress) std::fprintf(stderr, "\n");
    if (ok) {
        // A null frame ends the input and releases the pictures held back for reordering; without
        // it the movie would lose its last ones.
        avcodec_send_frame(ctx, nullptr);
        drain();
    }
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    if (!ok) return false;

    // 1600 samples a picture, so 90 pictures take 144000. Multiplying before dividing keeps this
    // exact.
    std::size_t samples = std::size_t(desc.frames) * 48000 / 30;
    for (int t = 0; t < desc.tracks; ++t) {
        std::vector<std::int16_t> l(samples), r(samples);
        for (std::size_t i = 0; i < samples; ++i) {
            l[i] = desc.sound ? desc.sound(t, 0, i) : ToneSample(t, 0, i);
            r[i] = desc.sound ? desc.sound(t, 1, i) : ToneSample(t, 1, i);
        }
        out.pss.tracks.push_back({t, PcmStream(l, r)});
    }
    return true;
}

} // namespace tools
