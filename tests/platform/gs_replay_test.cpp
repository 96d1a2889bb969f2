// GS recordings: written while drawing, replayed to the same video memory
// through every path and thread count; damaged ones end with a message.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/hw/GsRecord.h"
#include "tests/platform/gfx_fixture.h"

using namespace gfxtest;

namespace {

namespace gs = hw::gs;

class GsReplay : public Gfx {
protected:
    void TearDown() override {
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
    } constexpr kPasses[] = {{true, 1}, {false, 1}, {false, 2}, {false, 3}, {false, 4}, {false, 8}};
    for (const Recording& r : recordings) {
        std::vector<std::uint8_t> body;
        std::string error;
        ASSERT_TRUE(gs::LoadRecording(std::string(BRONDELS_SOURCE_DIR) + "/tests/platform/data/" + r.file, body, error))
            << error;
        std::vector<std::uint64_t> plain;
        for (const Pass& pass : kPasses) {
            gs::UsePlainPaths(pass.plain);
            gs::SetThreads(pass.threads);
            bool ok = false;
            const std::vector<std::uint64_t> hashes = Hashes(body, error, ok);
            EXPECT_TRUE(ok) << r.file << ": " << error;
            ASSERT_FALSE(hashes.empty()) << r.file;
            if (pass.plain) {
                plain = hashes;
                EXPECT_EQ(hashes.back(), r.lastHash) << r.file << std::hex << " 0x" << hashes.back();
            } else {
                EXPECT_EQ(hashes, plain) << r.file << " threads " << pass.threads;
            }
        }
    }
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
    for (int threads : {1, 2, 4, 8}) {
        gs::SetThreads(threads);
        EXPECT_EQ(Hashes(body, error, ok, 3), plain) << threads << " threads";
    }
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

} // namespace
