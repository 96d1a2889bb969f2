// A 300-frame 640 x 448 movie read, demultiplexed, decoded, converted and
// uploaded to the GS through the video manager, side by side with libavcodec
// used directly in this process: its parser and MPEG-2 decoder (one thread)
// over the same elementary stream, each picture converted by sws_scale to
// RGBA as ours converts to RGBA macroblocks. Codec contexts, parsers and the
// scaler are set up outside the timed part on both sides. Before timing,
// every picture of both sides is compared: the same count, and colours
// within the two conversions' rounding ("max_channel_diff").
// Both sides run five rounds, alternated (the peer's run, then ours), and
// every figure is the median of its rounds.
// Counters: frames per second overall and by stage, the peer's, and the
// time ratios ours / peer: "decode_convert_ratio" (the same work on both
// sides), "chain_ratio" (our decode + convert + upload over the peer's
// decode + convert; the aim is at most 1.5) and "ratio" (the whole player,
// file reading and demultiplexing included). Times are this process's
// processor times: every thread of it, so the GS drawing threads' work
// would count too; this benchmark leaves the GS at one drawing thread (the
// game starts one per processor), so every draw runs on this thread. The upload stage is timed on the player's screen (set up by a
// few updates of the player first) with its strip draws; beside it, the
// same transfers without the draws ("transfer_*") and memcpy of the
// picture's bytes ("memcpy_*"), with the draws' sprites and pixels a
// picture.
#include <benchmark/benchmark.h>


#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "movieplayer/PS2VideoManager.h"
#include "platform/ee/cd.h"
#include "platform/ee/libgraph.h"
#include "platform/ee/mpeg.h"
#include "platform/host/Clock.h"
#include "platform/host/Settings.h"
#include "platform/hw/Bus.h"
#include "platform/hw/Gs.h"
#include "platform/iop/Modules.h"
#include "tools/mkmovie/MovieEncoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
#include <libavutil/frame.h>
}

namespace {

constexpr int kFrames = 300;

struct Fixture {
    std::string disc, file;
    tools::Bytes pss, es;
};

const Fixture& Movie() {
    static Fixture f;
    if (!f.pss.empty()) return f;
    tools::MovieDesc desc;
    desc.frames = kFrames;
    tools::EncodedMovie m;
    tools::EncodeMovie(desc, m);
    f.pss = tools::WritePss(m.pss);
    f.es = m.elementary;
    f.disc = std::filesystem::temp_directory_path().string() + "/brondels_bench_movie";
    std::filesystem::create_directories(f.disc);
    f.file = f.disc + "/BENCH.PSS";
    tools::WriteFileBytes(f.file, f.pss);
    setenv("BRONDELS_DISC", f.disc.c_str(), 1);
    platform::ReloadSettings();
    platform::CdRefreshMap();
    platform::SetManualClock(true);
    sceGsResetGraph(0, 1, 2, 1);
    platform::iop::StartSdrDrv();
    return f;
}

// Processor time of this process (one thread), so that other load on the
// machine does not count.
double CpuNow() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// The peer: libavcodec's parser and decoder over the elementary stream, one
// thread, and sws_scale converting each picture to RGBA.
class PeerDecoder {
public:
    PeerDecoder() {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG2VIDEO);
        ctx_ = avcodec_alloc_context3(codec);
        ctx_->thread_count = 1;
        avcodec_open2(ctx_, codec, nullptr);
        parser_ = av_parser_init(AV_CODEC_ID_MPEG2VIDEO);
        packet_ = av_packet_alloc();
        frame_ = av_frame_alloc();
        sws_ = sws_getContext(640, 448, AV_PIX_FMT_YUV420P, 640, 448, AV_PIX_FMT_RGBA, SWS_POINT, nullptr, nullptr, nullptr);
        rgba_.resize(640 * 448 * 4);
    }
    ~PeerDecoder() {
        sws_freeContext(sws_);
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        av_parser_close(parser_);
        avcodec_free_context(&ctx_);
    }
    PeerDecoder(const PeerDecoder&) = delete;
    PeerDecoder& operator=(const PeerDecoder&) = delete;

    // Decodes and converts the whole stream; each RGBA picture goes to
    // `keep` when given. The count of pictures.
    int Run(const tools::Bytes& es, std::vector<std::vector<std::uint8_t>>* keep) {
        int pictures = 0;
        const std::uint8_t* at = es.data();
        std::size_t left = es.size();
        while (left > 0) {
            std::uint8_t* out = nullptr;
            int outSize = 0;
            const int used = av_parser_parse2(parser_, ctx_, &out, &outSize, at, static_cast<int>(std::min<std::size_t>(left, 4096)),
                                              AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
            if (used < 0) break;
            at += used;
            left -= static_cast<std::size_t>(used);
            if (outSize > 0) pictures += Send(out, outSize, keep);
        }
        // The parser's last picture, then the decoder's delayed ones.
        std::uint8_t* out = nullptr;
        int outSize = 0;
        av_parser_parse2(parser_, ctx_, &out, &outSize, nullptr, 0, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        if (outSize > 0) pictures += Send(out, outSize, keep);
        pictures += Send(nullptr, 0, keep);
        avcodec_flush_buffers(ctx_);
        return pictures;
    }

private:
    int Send(std::uint8_t* data, int size, std::vector<std::vector<std::uint8_t>>* keep) {
        packet_->data = data;
        packet_->size = size;
        int got = 0;
        if (avcodec_send_packet(ctx_, data ? packet_ : nullptr) < 0 && data) return 0;
        while (avcodec_receive_frame(ctx_, frame_) == 0) {
            std::uint8_t* dst[4] = {rgba_.data(), nullptr, nullptr, nullptr};
            int dstStride[4] = {640 * 4, 0, 0, 0};
            sws_scale(sws_, frame_->data, frame_->linesize, 0, frame_->height, dst, dstStride);
            if (keep) keep->push_back(rgba_);
            av_frame_unref(frame_);
            ++got;
        }
        return got;
    }

    AVCodecContext* ctx_ = nullptr;
    AVCodecParserContext* parser_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    SwsContext* sws_ = nullptr;
    std::vector<std::uint8_t> rgba_;
};

// The peer's decode + convert time of the whole stream (set-up outside it).
double PeerSeconds() {
    PeerDecoder peer;
    double t0 = CpuNow();
    peer.Run(Movie().es, nullptr);
    return CpuNow() - t0;
}

// Rounds of both sides, alternated, so that a burst of load on the machine
// lands on one round and not on one side: each figure is its side's median.
constexpr int kRounds = 5;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Feeds the elementary stream to the IPU stand-in in 4 KB pieces of whole
// quadwords; the stream's last bytes go in a zero-padded quadword.
struct Feed {
    const tools::Bytes* es;
    std::size_t at = 0;
};

int Nodata(sceMpeg*, sceMpegCbData*, void* data) {
    auto* f = static_cast<Feed*>(data);
    const std::size_t left = f->es->size() - f->at;
    std::size_t n = std::min<std::size_t>(4096, left) / 16 * 16;
    if (n) {
        platform::IpuDmaSend(f->es->data() + f->at, static_cast<unsigned>(n / 16));
    } else if (left) {
        alignas(16) std::uint8_t tail[16] = {};
        std::memcpy(tail, f->es->data() + f->at, left);
        platform::IpuDmaSend(tail, 1);
        n = left;
    }
    f->at += n;
    return 1;
}

// Both sides' pictures, compared once: the largest difference of a colour
// channel over all pictures, or -1 when the counts differ.
int CompareOnce() {
    static int diff = -2;
    if (diff != -2) return diff;
    const Fixture& f = Movie();
    std::vector<std::vector<std::uint8_t>> theirs;
    PeerDecoder peer;
    peer.Run(f.es, &theirs);

    sceMpegInit();
    sceMpeg mp{};
    sceMpegCreate(&mp, nullptr, 0);
    Feed feed{&f.es};
    sceMpegAddCallback(&mp, sceMpegCbNodata, &Nodata, &feed);
    auto* picture = static_cast<std::uint8_t*>(platform::hw::BusAlloc(40 * 28 * 1024, 64));
    std::size_t n = 0;
    diff = 0;
    while (sceMpegGetPicture(&mp, reinterpret_cast<sceIpuRGB32*>(picture), 40 * 28) > 0) {
        if (n >= theirs.size()) {
            diff = -1;
            break;
        }
        // Ours is in macroblocks, column by column, 16 x 16 RGBA each.
        const std::vector<std::uint8_t>& t = theirs[n++];
        for (int c = 0; c < 40; ++c)
            for (int r = 0; r < 28; ++r)
                for (int j = 0; j < 16; ++j)
                    for (int i = 0; i < 16; ++i)
                        for (int k = 0; k < 3; ++k) {
                            const int a = picture[(std::size_t(c) * 28 + r) * 1024 + j * 64 + i * 4 + k];
                            const int b = t[(std::size_t(r * 16 + j) * 640 + c * 16 + i) * 4 + k];
                            diff = std::max(diff, std::abs(a - b));
                        }
    }
    if (n != theirs.size()) diff = -1;
    sceMpegDelete(&mp);
    platform::hw::BusFree(picture);
    return diff;
}

struct Engine : JEX::JEXToEngineCallback {
    bool ended = false;
    void ErrorCallback(int) override {}
    void PlayCallback(int) override {}
    void StopCallback(int) override {}
    void EndCallback(int) override { ended = true; }
    void PauseCallback(int) override {}
    void ResumeCallback(int) override {}
    const char* GetNextFrameSubtitleCallback(int, int) override { return nullptr; }
    void GetCharacterParameter(char, float&, float&, float&, float&, int&, int&, int&, int&, float&, float&) override {}
};

// Plays the movie through the video manager (file, demultiplexer, decoder,
// conversion, GS upload) for at most `updates` updates; the processor time
// of the updates and their count.
double PlayMovie(int updates, int* done) {
    JEX::VideoManagerFactory::DestroyVideoManager();
    auto* engine = new Engine; // the manager owns it
    JEX::IVideoManager* m = JEX::VideoManagerFactory::GetVideoManagerInterface();
    m->InitialiseManager(JEX::JEX_VIDEOMODE_480, engine, nullptr, nullptr);
    m->SetTVType(JEX::JEX_TVTYPE_1);
    int h = m->OpenVideo("bench", JEX::JEX_VIDEOTYPE_1, JEX::JEX_PLAYBACK_SHOW);
    m->PlayVideo(h);
    double t0 = CpuNow();
    int n = 0;
    while (!engine->ended && n < updates) {
        m->VideoManagerUpdate();
        ++n;
    }
    const double s = CpuNow() - t0;
    m->CloseVideo(h);
    JEX::VideoManagerFactory::DestroyVideoManager();
    *done = n;
    return s;
}

// The whole player: file, demultiplexer, decoder, conversion, GS upload.
void BM_MoviePlayer(benchmark::State& state) {
    Movie();
    CompareOnce();
    std::vector<double> oursRounds, peerRounds;
    int pictures = 0;
    for (auto _ : state)
        for (int r = 0; r < kRounds; ++r) {
            oursRounds.push_back(PlayMovie(2 * kFrames, &pictures));
            peerRounds.push_back(PeerSeconds());
        }
    const int diff = CompareOnce();
    if (diff < 0) state.SkipWithError("the two sides decoded different numbers of pictures");
    const double ours = Median(oursRounds), peer = Median(peerRounds);
    state.counters["updates"] = pictures;
    state.counters["ours_fps"] = kFrames / ours;
    state.counters["peer_fps"] = kFrames / peer;
    state.counters["ratio"] = ours / peer;
    state.counters["max_channel_diff"] = diff;
}
BENCHMARK(BM_MoviePlayer)->Iterations(1)->Unit(benchmark::kMillisecond);

// The stages apart: demultiplexing the file, decoding with conversion,
// conversion alone, and the GS upload of converted pictures.
int TakeVideo(sceMpeg*, sceMpegCbDataStr* cb, void* data) {
    auto* es = static_cast<tools::Bytes*>(data);
    es->insert(es->end(), cb->data, cb->data + cb->len);
    return 1;
}

void BM_MovieStages(benchmark::State& state) {
    const Fixture& f = Movie();
    CompareOnce();
    double demux = 0, decode = 0, convert = 0, upload = 0, transfer = 0, copy = 0, sprites = 0, drawnPixels = 0;
    std::vector<double> demuxR, decodeR, convertR, uploadR, transferR, copyR, peerR;
    for (auto _ : state)
        for (int round = 0; round < kRounds; ++round) {
            peerR.push_back(PeerSeconds());
            sceMpegInit();
            sceMpeg mp{};
            sceMpegCreate(&mp, nullptr, 0);
            tools::Bytes es;
            sceMpegAddStrCallback(&mp, sceMpegStrM2V, 0, &TakeVideo, &es);
            double t0 = CpuNow();
            for (std::size_t at = 0; at < f.pss.size();) {
                int n = sceMpegDemuxPss(&mp, f.pss.data() + at, static_cast<int>(std::min<std::size_t>(16384, f.pss.size() - at)));
                if (n <= 0) break;
                at += static_cast<std::size_t>(n);
            }
            demux = CpuNow() - t0;
            sceMpegDelete(&mp);

            sceMpegCreate(&mp, nullptr, 0);
            Feed feed{&es};
            sceMpegAddCallback(&mp, sceMpegCbNodata, &Nodata, &feed);
            auto* picture = static_cast<std::uint8_t*>(platform::hw::BusAlloc(30 * 45 * 1024, 64));
            t0 = CpuNow();
            int got = 0;
            while (sceMpegGetPicture(&mp, reinterpret_cast<sceIpuRGB32*>(picture), 30 * 45) > 0) ++got;
            decode = CpuNow() - t0;
            sceMpegDelete(&mp);

            std::vector<std::uint8_t> y(640 * 448, 100), u(320 * 224, 90), v(320 * 224, 160);
            t0 = CpuNow();
            for (int i = 0; i < kFrames; ++i) platform::ConvertToMacroblocks(y.data(), 640, u.data(), 320, v.data(), 320, 640, 448, picture);
            convert = CpuNow() - t0;

            // The player's screen (frame buffers, scissor, offsets) as a few
            // updates leave it, so that the strips are drawn where they are in
            // play, whichever benchmark ran before.
            int updates = 0;
            PlayMovie(3, &updates);

            int size = JEX::loadImagePacketSize(640, 448);
            auto* packet = static_cast<JEX::QW*>(platform::hw::BusAlloc(static_cast<std::size_t>(size), 64));
            JEX::setLoadImageTags2(packet, picture, 80, 32, 640, 448, 480, 640, 1.0f, 1.0f);
            platform::hw::gs::TakeFrameStats();
            t0 = CpuNow();
            for (int i = 0; i < kFrames; ++i) {
                JEX::loadImage(packet);
                sceGsSyncPath(0, 0);
            }
            upload = CpuNow() - t0;
            const platform::hw::gs::FrameStats drawn = platform::hw::gs::TakeFrameStats();
            sprites = double(drawn.prims[6]) / kFrames;
            drawnPixels = double(drawn.plainPixels + drawn.spanPixels + drawn.blockPixels) / kFrames;
            platform::hw::BusFree(packet);

            // The same 1,120 macroblock transfers without the strip draws (the
            // tile upload's packet at the picture's stride, into the frame
            // buffer's 768-pixel-wide area), and memcpy of the picture's bytes
            // into a plain buffer: what the image data alone costs at the least.
            packet = static_cast<JEX::QW*>(platform::hw::BusAlloc(static_cast<std::size_t>(size), 64));
            JEX::setLoadImageTagsYX(packet, picture, 1024, 0, 0, 640, 448);
            t0 = CpuNow();
            for (int i = 0; i < kFrames; ++i) {
                JEX::loadImage(packet);
                sceGsSyncPath(0, 0);
            }
            transfer = CpuNow() - t0;
            platform::hw::BusFree(packet);
            std::vector<std::uint8_t> vram(std::size_t(2) * 640 * 448 * 4, 1);
            t0 = CpuNow();
            for (int i = 0; i < kFrames; ++i) {
                std::memcpy(vram.data() + std::size_t(i & 1) * 640 * 448 * 4, picture, 640 * 448 * 4);
                benchmark::ClobberMemory();
            }
            copy = CpuNow() - t0;
            platform::hw::BusFree(picture);
            demuxR.push_back(demux);
            decodeR.push_back(decode);
            convertR.push_back(convert);
            uploadR.push_back(upload);
            transferR.push_back(transfer);
            copyR.push_back(copy);
        }
    demux = Median(demuxR);
    decode = Median(decodeR);
    convert = Median(convertR);
    upload = Median(uploadR);
    transfer = Median(transferR);
    copy = Median(copyR);
    state.counters["demux_fps"] = kFrames / demux;
    state.counters["decode_convert_fps"] = kFrames / decode;
    state.counters["convert_fps"] = kFrames / convert;
    state.counters["upload_fps"] = kFrames / upload;
    state.counters["transfer_fps"] = kFrames / transfer;
    state.counters["memcpy_fps"] = kFrames / copy;
    state.counters["sprites_per_picture"] = sprites;
    state.counters["pixels_drawn_per_picture"] = drawnPixels;
    const int diff = CompareOnce();
    if (diff < 0) state.SkipWithError("the two sides decoded different numbers of pictures");
    const double peer = Median(peerR);
    state.counters["peer_fps"] = kFrames / peer;
    state.counters["decode_convert_ratio"] = decode / peer;
    state.counters["chain_ratio"] = (decode + upload) / peer;
    state.counters["upload_ratio"] = upload / peer;
    state.counters["transfer_ratio"] = transfer / peer;
    state.counters["memcpy_ratio"] = copy / peer;
    state.counters["max_channel_diff"] = diff;
}
BENCHMARK(BM_MovieStages)->Iterations(1)->Unit(benchmark::kMillisecond);

// The conversion alone, path by path (0 plain, 1 AVX2, 2 AVX-512): a
// 640 x 448 picture of pseudo-random luma and chroma to RGBA macroblocks,
// beside sws_scale converting the same planes to RGBA (SWS_POINT, as the
// peer decoder uses it). Both sides run kRounds rounds of kFrames
// conversions, alternated; each figure is its side's median. Before timing,
// our picture is checked against Yuv601ToRgba pixel for pixel (else an
// error) and compared with sws_scale's ("max_channel_diff", the two
// roundings).
void BM_Convert(benchmark::State& state) {
    const auto path = static_cast<platform::ConvertPath>(state.range(0));
    if (!platform::ConvertPathRuns(path)) {
        state.SkipWithError("the processor does not run this path");
        return;
    }
    constexpr int w = 640, h = 448, cols = w / 16, rows = h / 16;
    std::vector<std::uint8_t> y(w * h), u(w * h / 4), v(w * h / 4);
    std::uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<std::uint8_t>(seed >> 24);
    };
    for (auto& b : y) b = next();
    for (std::size_t i = 0; i < u.size(); ++i) u[i] = next(), v[i] = next();
    auto* ours = static_cast<std::uint8_t*>(platform::hw::BusAlloc(std::size_t(w) * h * 4, 64));
    std::vector<std::uint8_t> theirs(std::size_t(w) * h * 4);
    SwsContext* sws =
        sws_getContext(w, h, AV_PIX_FMT_YUV420P, w, h, AV_PIX_FMT_RGBA, SWS_POINT, nullptr, nullptr, nullptr);
    const std::uint8_t* const planes[3] = {y.data(), u.data(), v.data()};
    const int strides[3] = {w, w / 2, w / 2};
    std::uint8_t* const dst[4] = {theirs.data(), nullptr, nullptr, nullptr};
    const int dstStride[4] = {w * 4, 0, 0, 0};
    const auto peerOnce = [&] { sws_scale(sws, planes, strides, 0, h, dst, dstStride); };
    const auto oursOnce = [&] {
        platform::ConvertToMacroblocksWith(path, y.data(), w, u.data(), w / 2, v.data(), w / 2, w, h, ours);
    };
    peerOnce();
    oursOnce();
    int diff = 0;
    bool exact = true;
    for (int c = 0; c < cols; ++c)
        for (int r = 0; r < rows; ++r)
            for (int j = 0; j < 16; ++j)
                for (int i = 0; i < 16; ++i) {
                    const int px = c * 16 + i, py = r * 16 + j;
                    const std::size_t ci = std::size_t(py / 2) * (w / 2) + px / 2;
                    const std::uint8_t* a = ours + (std::size_t(c) * rows + r) * 1024 + j * 64 + i * 4;
                    std::uint32_t got;
                    std::memcpy(&got, a, 4);
                    exact = exact && got == platform::Yuv601ToRgba(y[std::size_t(py) * w + px], u[ci], v[ci]);
                    for (int k = 0; k < 3; ++k)
                        diff = std::max(diff, std::abs(a[k] - theirs[(std::size_t(py) * w + px) * 4 + k]));
                }
    std::vector<double> oursR, peerR;
    for (auto _ : state)
        for (int round = 0; round < kRounds && exact; ++round) {
            double t0 = CpuNow();
            for (int i = 0; i < kFrames; ++i) peerOnce();
            peerR.push_back(CpuNow() - t0);
            t0 = CpuNow();
            for (int i = 0; i < kFrames; ++i) oursOnce();
            oursR.push_back(CpuNow() - t0);
        }
    sws_freeContext(sws);
    platform::hw::BusFree(ours);
    if (!exact) {
        state.SkipWithError("the path's picture differs from Yuv601ToRgba");
        return;
    }
    const double o = Median(oursR), p = Median(peerR);
    state.counters["ours_fps"] = kFrames / o;
    state.counters["peer_fps"] = kFrames / p;
    state.counters["ratio"] = o / p;
    state.counters["max_channel_diff"] = diff;
}
BENCHMARK(BM_Convert)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
