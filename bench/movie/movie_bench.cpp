// A 300-frame 640 x 448 movie read, demultiplexed, decoded, converted and
// uploaded to the GS through the video manager, side by side with Debian's
// ffmpeg decoding the same file to raw frames on one thread. Counters: our
// frames per second overall and by stage, ffmpeg's, and the time ratio
// (ours / ffmpeg; the aim is at most 1.2). Times are processor times: ours
// on this one thread, ffmpeg's as a child process (its start-up included).
#include <benchmark/benchmark.h>

#include <sys/resource.h>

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
#include "platform/iop/Modules.h"
#include "tools/mkmovie/MovieEncoder.h"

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

// Processor time of finished child processes.
double ChildCpu() {
    rusage ru{};
    getrusage(RUSAGE_CHILDREN, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
}

double FfmpegSeconds() {
    static double s = -1;
    if (s >= 0) return s;
    std::string cmd = "ffmpeg -v error -threads 1 -i '" + Movie().file + "' -threads 1 -an -f null - >/dev/null 2>&1";
    double t0 = ChildCpu();
    int rc = std::system(cmd.c_str());
    s = rc == 0 ? ChildCpu() - t0 : 0.0;
    return s;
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

// The whole player: file, demultiplexer, decoder, conversion, GS upload.
void BM_MoviePlayer(benchmark::State& state) {
    Movie();
    double ours = 0;
    int pictures = 0;
    for (auto _ : state) {
        JEX::VideoManagerFactory::DestroyVideoManager();
        auto* engine = new Engine;
        JEX::IVideoManager* m = JEX::VideoManagerFactory::GetVideoManagerInterface();
        m->InitialiseManager(JEX::JEX_VIDEOMODE_480, engine, nullptr, nullptr);
        m->SetTVType(JEX::JEX_TVTYPE_1);
        int h = m->OpenVideo("bench", JEX::JEX_VIDEOTYPE_1, JEX::JEX_PLAYBACK_SHOW);
        m->PlayVideo(h);
        double t0 = CpuNow();
        pictures = 0;
        while (!engine->ended && pictures < 2 * kFrames) {
            m->VideoManagerUpdate();
            ++pictures;
        }
        ours = CpuNow() - t0;
        m->CloseVideo(h);
        JEX::VideoManagerFactory::DestroyVideoManager();
    }
    double peer = FfmpegSeconds();
    state.counters["updates"] = pictures;
    state.counters["ours_fps"] = kFrames / ours;
    state.counters["ffmpeg_fps"] = peer > 0 ? kFrames / peer : 0;
    state.counters["ratio"] = peer > 0 ? ours / peer : 0;
}
BENCHMARK(BM_MoviePlayer)->Iterations(1)->Unit(benchmark::kMillisecond);

// The stages apart: demultiplexing the file, decoding with conversion,
// conversion alone, and the GS upload of converted pictures.
int TakeVideo(sceMpeg*, sceMpegCbDataStr* cb, void* data) {
    auto* es = static_cast<tools::Bytes*>(data);
    es->insert(es->end(), cb->data, cb->data + cb->len);
    return 1;
}

struct Feed {
    const tools::Bytes* es;
    std::size_t at = 0;
};

int Nodata(sceMpeg*, sceMpegCbData*, void* data) {
    auto* f = static_cast<Feed*>(data);
    std::size_t n = std::min<std::size_t>(4096, f->es->size() - f->at) / 16 * 16;
    if (n) platform::IpuDmaSend(f->es->data() + f->at, static_cast<unsigned>(n / 16));
    f->at += n;
    return 1;
}

void BM_MovieStages(benchmark::State& state) {
    const Fixture& f = Movie();
    double demux = 0, decode = 0, convert = 0, upload = 0;
    for (auto _ : state) {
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

        int size = JEX::loadImagePacketSize(640, 448);
        auto* packet = static_cast<JEX::QW*>(platform::hw::BusAlloc(static_cast<std::size_t>(size), 64));
        JEX::setLoadImageTags2(packet, picture, 80, 32, 640, 448, 480, 640, 1.0f, 1.0f);
        t0 = CpuNow();
        for (int i = 0; i < kFrames; ++i) {
            JEX::loadImage(packet);
            sceGsSyncPath(0, 0);
        }
        upload = CpuNow() - t0;
        platform::hw::BusFree(packet);
        platform::hw::BusFree(picture);
    }
    state.counters["demux_fps"] = kFrames / demux;
    state.counters["decode_convert_fps"] = kFrames / decode;
    state.counters["convert_fps"] = kFrames / convert;
    state.counters["upload_fps"] = kFrames / upload;
    double peer = FfmpegSeconds();
    state.counters["ffmpeg_fps"] = peer > 0 ? kFrames / peer : 0;
    state.counters["decode_ratio"] = peer > 0 ? decode / peer : 0;
}
BENCHMARK(BM_MovieStages)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
