// GS recordings: written while drawing, replayed to the same video memory
// through every path and thread count; damaged ones end with a message.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/hw/GsRecord.h"
#include "tests/platform/gfx_fixture.h"

using namespace gfxtest;

namespace {

namespace gs = hw::gs;

class GsReplay : public Gfx {
protected:
    void TearDown() override {
        gs::SetGsThread(false);
        gs::StopRecording();
        gs::UsePlainPaths(false);
        gs::SetThreads(1);
        Gfx::TearDown();
    }
};

std::vector<std::uint64_t> Hashes(const std::vector<std::uint8_t>& body, std::string& error, bool& ok,
                                  int passes = 1) {
    std::vector<std::uint64_t> out;
    ok = gs::Replay(body.data(), body.size(), [&](const gs::ReplayedFrame& f) { out.push_back(f.vramHash); }, error,
                    true, passes);
    return out;
}

std::string TempPath(const char* name) {
    return (std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(getpid()))).string();
}

// Frames drawn while recording: the replay's hash at each frame's end is the
// hash the drawing left, and a range records only its frames.
TEST_F(GsReplay, ARecordingReplaysToTheMemoryItsFramesLeft) {
    const std::string path = TempPath("gs-replay-test.gsrec");
    auto frames = [&](std::vector<std::uint64_t>& hashes) {
        ResetAll();
        DefaultTarget();
        for (int f = 0; f < 4; ++f) {
            Sprite(f, 2 * f, 40 + f, 50, 10 * f, 200, 30, 0x80);
            Ad({{0x00, Prim(3, 1, 0, 0, 0, 0, 0)}, {0x01, Rgbaq(255, 0, 0, 128)}, {0x05, Xyz(0, 0, 0)},
                {0x01, Rgbaq(0, 255, 0, 128)}, {0x05, Xyz(60 * 16, 5 * 16, 0)}, {0x01, Rgbaq(0, 0, 255, 128)},
                {0x05, Xyz(f * 16, 60 * 16, 0)}});
            gs::WritePixel(0, 0, 1, f, 63, 0x12345678u);
            gs::EndOfFrame();
            hashes.push_back(gs::VramHash());
        }
    };
    for (long long first : {1, 2}) {
        std::string error;
        ASSERT_TRUE(gs::StartRecording(path, first, first + 1, error)) << error;
        std::vector<std::uint64_t> drawn;
        frames(drawn);
        gs::StopRecording();
        std::vector<std::uint8_t> body;
        ASSERT_TRUE(gs::LoadRecording(path, body, error)) << error;
        bool ok = false;
        const std::vector<std::uint64_t> replayed = Hashes(body, error, ok);
        EXPECT_TRUE(ok) << error;
        EXPECT_EQ(replayed, std::vector<std::uint64_t>(drawn.begin() + first - 1, drawn.begin() + first + 1))
            << "from frame " << first;
    }
    std::filesystem::remove(path);
}

// The committed recordings (tools/gsreplay/record.sh) replay to the same
// video memory through the plain paths, the fast paths and 1, 2, 3, 4 and 8
// threads, and to the hash the plain path gave when they were made.
TEST_F(GsReplay, CommittedRecordingsMatchOnEveryPathAndThreadCount) {
    struct Recording {
        const char* file;
        std::uint64_t lastHash;
    };
    const std::vector<Recording> recordings = {
#include "tests/platform/data/gs_recordings.inc"
    };
    struct Pass {
        bool plain;
        int threads;
        bool gsThread = false;
    } constexpr kPasses[] = {{true, 1},        {false, 1},       {false, 2},       {false, 3},
                             {false, 4},       {false, 8},       {false, 1, true}, {false, 2, true},
                             {false, 3, true}, {false, 4, true}, {false, 8, true}};
    for (const Recording& r : recordings) {
        std::vector<std::uint8_t> body;
        std::string error;
        ASSERT_TRUE(gs::LoadRecording(std::string(BRONDELS_SOURCE_DIR) + "/tests/platform/data/" + r.file, body, error))
            << error;
        std::vector<std::uint64_t> plain;
        for (const Pass& pass : kPasses) {
            gs::UsePlainPaths(pass.plain);
            gs::SetThreads(pass.threads);
            gs::SetGsThread(pass.gsThread);
            bool ok = false;
            const std::vector<std::uint64_t> hashes = Hashes(body, error, ok);
            EXPECT_TRUE(ok) << r.file << ": " << error;
            ASSERT_FALSE(hashes.empty()) << r.file;
            if (pass.plain) {
                plain = hashes;
                EXPECT_EQ(hashes.back(), r.lastHash) << r.file << std::hex << " 0x" << hashes.back();
            } else {
                EXPECT_EQ(hashes, plain) << r.file << " threads " << pass.threads
                                         << (pass.gsThread ? ", the GS thread" : "");
            }
        }
    }
    gs::SetGsThread(false);
}

// Each frame replayed three times in a row over what the pass before left:
// the first pass of every frame leaves what the single replay leaves, the
// frames keep their numbers, and every pass leaves the same memory through
// the plain paths and on 1, 2, 4 and 8 threads.
TEST_F(GsReplay, FramesReplayedSeveralTimesOverTheirOwnOutput) {
    std::vector<std::uint8_t> body;
    std::string error;
    ASSERT_TRUE(gs::LoadRecording(std::string(BRONDELS_SOURCE_DIR) + "/tests/platform/data/map_1_01.gsrec", body, error))
        << error;
    bool ok = false;
    gs::UsePlainPaths(true);
    const std::vector<std::uint64_t> once = Hashes(body, error, ok);
    ASSERT_TRUE(ok) << error;
    std::vector<long long> numbers;
    std::vector<int> passes;
    std::vector<std::uint64_t> plain;
    ASSERT_TRUE(gs::Replay(body.data(), body.size(), [&](const gs::ReplayedFrame& f) {
        numbers.push_back(f.frame);
        passes.push_back(f.pass);
        plain.push_back(f.vramHash);
    }, error, true, 3)) << error;
    ASSERT_EQ(plain.size(), once.size() * 3);
    for (std::size_t i = 0; i < once.size(); ++i) {
        EXPECT_EQ(plain[i * 3], once[i]) << "frame " << i;
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(passes[i * 3 + std::size_t(k)], k);
            EXPECT_EQ(numbers[i * 3 + std::size_t(k)], numbers[0] + static_cast<long long>(i));
        }
    }
    // The passes draw over their own output: not all alike.
    EXPECT_NE(plain[1], plain[0]);
    gs::UsePlainPaths(false);
    for (const bool gsThread : {false, true})
        for (int threads : {1, 2, 4, 8}) {
            gs::SetThreads(threads);
            gs::SetGsThread(gsThread);
            EXPECT_EQ(Hashes(body, error, ok, 3), plain) << threads << " threads" << (gsThread ? ", the GS thread" : "");
        }
    gs::SetGsThread(false);
}

// Damaged recordings stop the replay with a message naming what is wrong.
// A replay draws with the registers it restores: a sprite kicked by vertex
// registers alone right after the recorded state is restored takes that
// state, not the one the process drew with last (a 16-bit masked frame and
// a blend here).
TEST_F(GsReplay, KicksAfterTheRestoredStateDrawWithIt) {
    const std::string path = TempPath("gs-replay-state.gsrec");
    auto frames = [&](std::vector<std::uint64_t>& hashes) {
        ResetAll();
        DefaultTarget();
        Ad({{0x00, Prim(6, 0, 0, 0, 0, 0, 0)}, {0x01, Rgbaq(200, 10, 10, 128)}, {0x05, Xyz(0, 0, 0)},
            {0x05, Xyz(20 * 16, 20 * 16, 0)}});
        gs::EndOfFrame();
        hashes.push_back(gs::VramHash());
        // Vertex registers only.
        Ad({{0x01, Rgbaq(10, 200, 10, 128)}, {0x05, Xyz(30 * 16, 30 * 16, 0)}, {0x05, Xyz(50 * 16, 50 * 16, 0)}});
        gs::EndOfFrame();
        hashes.push_back(gs::VramHash());
    };
    std::string error;
    ASSERT_TRUE(gs::StartRecording(path, 2, 2, error)) << error;
    std::vector<std::uint64_t> drawn;
    frames(drawn);
    gs::StopRecording();
    std::vector<std::uint8_t> body;
    ASSERT_TRUE(gs::LoadRecording(path, body, error)) << error;
    DefaultTarget(2);
    Ad({{0x4C, Frame(0, 1, 2, 0x00FF00FFu)}, {0x42, Alpha(0, 1, 2, 1, 0x40)}, {0x00, Prim(6, 0, 0, 0, 1, 0, 0)},
        {0x01, Rgbaq(1, 2, 3, 4)}, {0x05, Xyz(0, 0, 0)}, {0x05, Xyz(16 * 16, 16 * 16, 0)}});
    bool ok = false;
    EXPECT_EQ(Hashes(body, error, ok), std::vector<std::uint64_t>{drawn[1]});
    EXPECT_TRUE(ok) << error;
    std::filesystem::remove(path);
}

TEST_F(GsReplay, DamagedRecordingsEndWithAMessage) {
    const std::string path = TempPath("gs-damaged.gsrec");
    std::string error;
    ASSERT_TRUE(gs::StartRecording(path, 1, 1, error)) << error;
    DefaultTarget();
    Sprite(0, 0, 10, 10, 1, 2, 3, 4);
    gs::EndOfFrame();
    std::vector<std::uint8_t> good;
    ASSERT_TRUE(gs::LoadRecording(path, good, error)) << error;
    std::filesystem::remove(path);
    // The first record after the state: 8 + 4 header bytes, then STATE.
    const std::size_t afterHeader = 12;
    auto cut = [&](std::size_t n) { return std::vector<std::uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(n)); };
    auto with = [&](std::size_t at, std::uint8_t v) {
        std::vector<std::uint8_t> b = good;
        b[at] = v;
        return b;
    };
    // The state's queued-vertex count lies 4 MB + 19 * 8 + 256 * 8 + 26 * 8
    // + 4 + 12 + 8 + 1 + 16 + 1 + 3 * 37 bytes into the record.
    const std::size_t nverts = afterHeader + 1 + gs::kVramBytes + 19 * 8 + 256 * 8 + 26 * 8 + 4 + 12 + 8 + 1 + 16 + 1 + 3 * 37;
    const struct {
        const char* what;
        std::vector<std::uint8_t> body;
        const char* message;
    } cases[] = {
        {"empty", {}, "not a GS recording"},
        {"other bytes", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0}, "not a GS recording"},
        {"version 2", with(7, 2), "not a GS recording"},
        {"no records", cut(afterHeader), "ends without its end record"},
        {"state cut short", cut(afterHeader + 1000), "cut short"},
        {"unknown record", with(good.size() - 1, 0x77), "unknown record kind 119"},
        {"last record cut", cut(good.size() - 3), "cut short"},
        {"nine queued vertices", with(nverts, 9), "out of its range"},
    };
    for (const auto& c : cases) {
        std::string message;
        bool ok = true;
        Hashes(c.body, message, ok);
        EXPECT_FALSE(ok) << c.what;
        EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
    }
    // The untouched recording replays.
    bool ok = false;
    EXPECT_EQ(Hashes(good, error, ok).size(), 1u);
    EXPECT_TRUE(ok) << error;
    // A file that is not there.
    std::vector<std::uint8_t> body;
    EXPECT_FALSE(gs::LoadRecording(path + ".missing", body, error));
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
}

// ---- the GS on its own thread ------------------------------------------------------

class GsThread : public Gfx {
protected:
    void TearDown() override {
        gs::KeepFrameStats(false);
        gs::SetGsThreadStall(nullptr);
        gs::SetGsThreadTimeout(std::chrono::milliseconds(0));
        gs::SetGsClock(nullptr);
        gs::SetGsThread(false);
        gs::SetThreads(1);
        Gfx::TearDown();
    }
};

// A host-to-local transfer of a w x h CT32 image at block `bp`, `bw` wide,
// its bytes handed to the GS in one piece.
void Upload(std::uint32_t bp, std::uint32_t bw, int w, int h, const std::vector<std::uint32_t>& pixels) {
    gs::WriteReg(0x50, std::uint64_t(bp) << 32 | std::uint64_t(bw) << 48);
    gs::WriteReg(0x51, 0);
    gs::WriteReg(0x52, std::uint64_t(w) | std::uint64_t(h) << 32);
    gs::WriteReg(0x53, 0);
    gs::WriteImage(reinterpret_cast<const std::uint8_t*>(pixels.data()), pixels.size() * 4);
}

// Every read from outside sees what the commands before it did: registers,
// pixels, counts, the frame's statistics, a transfer back to the host and
// the messages printed, the same as on the calling thread alone.
TEST_F(GsThread, ReadsFromOutsideSeeEveryCommandBeforeThem) {
    struct Seen {
        std::uint64_t frame, pixels, prims, hash;
        std::uint32_t px;
        std::vector<std::uint32_t> back, later;
        int warnings;
        bool operator==(const Seen&) const = default;
    };
    const auto scene = [] {
        Seen s;
        gs::ResetPixelsWritten();
        gs::TakeFrameStats();
        DefaultTarget();
        Ad({{0x4C, Frame(0, 1, 0, 0)}});
        s.frame = gs::Reg(0x4C);
        for (int k = 0; k < 20; ++k) Sprite(k, k, 64 - k, 40 + k, 10 * k, 200 - 5 * k, 3 * k, 0x80);
        s.px = Px(30, 45);
        s.pixels = gs::PixelsWritten();
        s.prims = gs::TakeFrameStats().prims[6];
        // Back to the host: the transfer starts as a command, its pixels
        // are taken after it.
        gs::WriteReg(0x50, 0);
        gs::WriteReg(0x51, 0);
        gs::WriteReg(0x52, std::uint64_t(16) | std::uint64_t(8) << 32);
        gs::WriteReg(0x53, 1);
        s.back.resize(16 * 8);
        EXPECT_EQ(gs::ReadImage(reinterpret_cast<std::uint8_t*>(s.back.data()), s.back.size() * 4), 16u * 8 * 4);
        // The same rectangle read without waiting, then drawn over: the
        // bytes are what it held where the read stands among the commands.
        gs::WriteReg(0x53, 1);
        s.later.assign(16 * 8, 0xDEADBEEFu);
        gs::ReadImageLater(reinterpret_cast<std::uint8_t*>(s.later.data()), s.later.size() * 4);
        Sprite(0, 0, 16, 8, 1, 1, 1, 0x80);
        gs::WaitForImageReads();
        EXPECT_TRUE(s.later == s.back);
        // A field no caller uses, as a command: its message is counted once read.
        Ad({{0x47, TestReg(0, 0, 0, 0, 1, 1) | 1u << 14}});
        Sprite(0, 0, 4, 4, 1, 2, 3, 4);
        s.warnings = gs::WarningsPrinted();
        gs::EndOfFrame();
        s.hash = gs::VramHash();
        return s;
    };
    const Seen alone = scene();
    for (int threads : {1, 2, 4}) {
        gs::SetThreads(threads);
        gs::SetGsThread(true);
        ASSERT_TRUE(gs::GsThreadOn());
        ResetAll();
        EXPECT_TRUE(scene() == alone) << threads << " threads";
        gs::SetGsThread(false);
        EXPECT_FALSE(gs::GsThreadOn());
    }
    EXPECT_EQ(alone.frame, Frame(0, 1, 0, 0));
    EXPECT_EQ(alone.prims, 20u);
}

// Image data larger than the commands carry goes in directly after the GS
// thread's commands, and many commands wrap around the ring of commands:
// sprites sampling each upload leave the calling thread's bytes.
TEST_F(GsThread, LargeImagesAndMoreCommandsThanTheRingHolds) {
    std::vector<std::uint32_t> large(1024 * 768), small(256 * 256);
    const auto scene = [&] {
        for (int round = 0; round < 12; ++round) {
            // 3 MB over most of memory every fourth round, else 256 KB.
            std::vector<std::uint32_t>& img = round % 4 == 0 ? large : small;
            for (std::size_t i = 0; i < img.size(); ++i) img[i] = std::uint32_t(i * 2654435761u) ^ std::uint32_t(round);
            if (round % 4 == 0) Upload(0, 16, 1024, 768, img);
            else Upload(8192, 4, 256, 256, img);
            // A 64 x 64 frame at the top of memory, textured from the upload.
            Ad({{0x4C, Frame(480, 1, 0, 0)}, {0x4E, Zbuf(500, 0, 1)}, {0x18, Xyoffset(0, 0)},
                {0x40, Scissor(0, 63, 0, 63)}, {0x47, TestReg(0, 0, 0, 0, 1, 1)}, {0x1A, 1},
                {0x06, Tex0(round % 4 == 0 ? 0 : 8192, round % 4 == 0 ? 16 : 4, 0, 8, 8, 1, 1)},
                {0x14, Tex1(0, 0, 0, 0, 0, 0, 0)}, {0x08, Clamp(1, 1, 0, 0, 0, 0)}});
            for (int k = 0; k < 5000; ++k)
                Ad({{0x00, Prim(6, 0, 1, 0, 0, 1, 0)}, {0x03, Uv((k * 7 % 200) * 16, (k * 3 % 200) * 16)},
                    {0x05, Xyz((k % 60) * 16, (k % 57) * 16, 0)}, {0x03, Uv((k * 7 % 200 + 9) * 16, (k * 3 % 200 + 5) * 16)},
                    {0x05, Xyz((k % 60 + 4) * 16, (k % 57 + 7) * 16, 0)}});
            gs::EndOfFrame();
        }
        return gs::VramHash();
    };
    const std::uint64_t alone = scene();
    for (int threads : {1, 3}) {
        ResetAll();
        gs::SetThreads(threads);
        gs::SetGsThread(true);
        EXPECT_EQ(scene(), alone) << threads << " threads";
        gs::SetGsThread(false);
    }
}

// A recording made while the GS thread runs holds the same records as one
// made on the calling thread (the GS draws on the caller's thread while a
// recording is open), and the GS thread takes the commands again after it.
TEST_F(GsThread, RecordingsAreTheSameWithTheGsThread) {
    const std::string path = TempPath("gs-thread.gsrec");
    const auto record = [&] {
        std::string error;
        ResetAll();
        DefaultTarget();
        Sprite(1, 1, 30, 30, 9, 8, 7, 0x80);
        gs::EndOfFrame();
        EXPECT_TRUE(gs::StartRecording(path, 2, 3, error)) << error;
        for (int f = 0; f < 4; ++f) {
            Sprite(f, 2 * f, 40 + f, 50, 10 * f, 200, 30, 0x80);
            gs::EndOfFrame();
        }
        gs::StopRecording();
        Sprite(5, 5, 60, 60, 1, 2, 3, 0x40);
        gs::EndOfFrame();
        std::ifstream in(path, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return std::make_pair(bytes, gs::VramHash());
    };
    const auto alone = record();
    gs::SetThreads(2);
    gs::SetGsThread(true);
    const auto threaded = record();
    EXPECT_TRUE(threaded.first == alone.first);
    EXPECT_EQ(threaded.second, alone.second);
    std::filesystem::remove(path);
}

// Statistics kept at each frame's end are the frame's own, as TakeFrameStats
// gives them right after its end, whether the frames are taken one by one
// or after several have ended, with the GS thread or without.
TEST_F(GsThread, KeptFrameStatsAreEachFramesOwn) {
    struct Counts {
        std::uint64_t sprites, pixels;
        bool operator==(const Counts&) const = default;
    };
    const auto frame = [](int f) {
        DefaultTarget();
        for (int k = 0; k <= f; ++k) Sprite(k, k, 10 + 9 * f, 5 + 7 * k, 1, 2, 3, 0x80);
        gs::EndOfFrame();
    };
    const auto counts = [](const gs::FrameStats& st) {
        return Counts{st.prims[6], st.plainPixels + st.spanPixels + st.blockPixels};
    };
    std::vector<Counts> want;
    gs::TakeFrameStats();
    for (int f = 0; f < 6; ++f) {
        frame(f);
        want.push_back(counts(gs::TakeFrameStats()));
    }
    for (const bool gsThread : {false, true}) {
        ResetAll();
        gs::SetThreads(2);
        gs::SetGsThread(gsThread);
        gs::TakeFrameStats();
        gs::KeepFrameStats(true);
        std::vector<Counts> seen;
        for (int f = 0; f < 6; ++f) {
            frame(f);
            // Taken one frame late, then the rest at the end.
            if (f > 0 && f < 4) seen.push_back(counts(gs::TakeEndedFrame()));
        }
        while (seen.size() < want.size()) seen.push_back(counts(gs::TakeEndedFrame()));
        EXPECT_TRUE(seen == want) << (gsThread ? "the GS thread" : "the calling thread");
        gs::KeepFrameStats(false);
    }
}

// While pixels are skipped (a run whose picture nothing reads) the commands
// are carried out on the caller's thread, with the same counts; once pixels
// are drawn again they go to the GS thread.
std::atomic<int> gCommandsOnGsThread{0};
TEST_F(GsThread, SkippedPixelsAreNotHandedOver) {
    const auto frame = [] {
        DefaultTarget();
        for (int k = 0; k < 8; ++k) Sprite(k, k, 30 + k, 20 + k, 1, 2, 3, 0x80);
        gs::EndOfFrame();
        return gs::TakeFrameStats().prims[6];
    };
    gCommandsOnGsThread = 0;
    gs::SetGsThread(true);
    gs::SetGsThreadStall([] { gCommandsOnGsThread.fetch_add(1); });
    gs::SkipPixels(true);
    gs::TakeFrameStats();
    EXPECT_EQ(frame(), 8u);
    EXPECT_EQ(gCommandsOnGsThread.load(), 0);
    gs::SkipPixels(false);
    EXPECT_EQ(frame(), 8u);
    EXPECT_GT(gCommandsOnGsThread.load(), 0);
    EXPECT_EQ(Px(5, 5) & 0xFFFFFFu, 0x030201u);
    gs::SetGsThreadStall(nullptr);
}

// The wait limit's clock for the cases below: still but for what the GS
// thread's stall moves it by before a command (gStepNs, on the first command
// only or on each). The stall moves it once the waiting caller has read it
// (its wait has begun) and returns once the caller has read the moved
// clock, so every step falls inside a wait whatever the machine's load. A
// step below 0 stalls for good, the clock then moving 10 ms at every read.
std::atomic<std::int64_t> gFakeNs{0};
std::atomic<int> gClockReads{0};
std::atomic<bool> gStalledForGood{false}, gStepped{false};
std::int64_t gStepNs = 0;
bool gStepOnce = false;

std::int64_t FakeClock() {
    gClockReads.fetch_add(1);
    if (gStalledForGood.load()) return gFakeNs.fetch_add(10000000) + 10000000;
    return gFakeNs.load();
}

void StepStall() {
    if (gStepNs < 0) {
        gStalledForGood = true;
        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    }
    if (gStepOnce && gStepped.exchange(true)) return;
    const auto readAfter = [](int reads) {
        while (gClockReads.load() <= reads) std::this_thread::yield();
    };
    readAfter(gClockReads.load());
    gFakeNs.fetch_add(gStepNs);
    readAfter(gClockReads.load());
}

// The wait limit (200 ms here) counts only time in which the GS thread
// carries out no command while the process runs: a frame of many commands
// that together take longer goes on, and so does a process stopped (a
// debugger, Ctrl-Z) for longer; a command that never ends stops the program
// with a message naming the frame.
TEST_F(GsThread, TheWaitLimitCountsOnlyAStalledRunningGsThread) {
    struct Case {
        const char* what;
        std::int64_t stepNs;
        bool once;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {"a process stopped for 32 s, then continued", 32000000000, true, 0, "drawn"},
        {"commands 90 ms apart, longer than the limit together", 90000000, false, 0, "drawn"},
        {"a command that never ends", -1, false, 1,
         "GS: the drawing thread has not finished frame 2 after 0.2 s \\(a wait for its drawing\\); the program stops"},
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Case& c : cases) {
        gStepNs = c.stepNs;
        gStepOnce = c.once;
        EXPECT_EXIT(
            {
                gs::SetGsThread(true);
                gs::SetGsThreadTimeout(std::chrono::milliseconds(200));
                gs::SetGsClock(FakeClock);
                DefaultTarget();
                Sprite(0, 0, 10, 10, 1, 2, 3, 4);
                gs::EndOfFrame();
                Px(0, 0);
                gs::SetGsThreadStall(StepStall);
                Sprite(0, 0, 20, 20, 5, 6, 7, 8);
                if ((Px(15, 15) & 0xFFFFFFu) == 0x070605u) std::fprintf(stderr, "drawn\n");
                std::exit(0);
            },
            ::testing::ExitedWithCode(c.code), c.message)
            << c.what;
    }
    gStepNs = 0;
    gStepOnce = false;
}

} // namespace
