// The window that keeps time (dummy video driver, SDL's read-back) and the
// live sound's feeder (a test sink pulling its queue frame by frame).
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host/Clock.h"
#include "platform/host/Controllers.h"
#include "platform/host/Frame.h"
#include "platform/host/Settings.h"
#include "platform/host/SoundOut.h"
#include "platform/host/Window.h"
#include "platform/hw/Display.h"
#include "platform/hw/Gs.h"

namespace {

// SDL's dummy video driver for one test.
class DummyVideo {
public:
    DummyVideo() {
        const char* was = std::getenv("SDL_VIDEODRIVER");
        had_ = was != nullptr;
        saved_ = was ? was : "";
        setenv("SDL_VIDEODRIVER", "dummy", 1);
    }
    ~DummyVideo() {
        platform::CloseWindow();
        if (had_)
            setenv("SDL_VIDEODRIVER", saved_.c_str(), 1);
        else
            unsetenv("SDL_VIDEODRIVER");
    }

private:
    bool had_ = false;
    std::string saved_;
};

TEST(Window, ShowsTheSnapshotPicture) {
    DummyVideo video;
    platform::hw::gs::Reset();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 640; ++x)
            platform::hw::gs::WritePixel(0, 0, 10, x, y, 0x80000000u | std::uint32_t(x & 0xFF) << 8 | std::uint32_t(y * 9));
    auto& p = platform::hw::gs::Priv();
    p.pmode = 0x66;
    p.smode2 = 3;
    p.dispfb2 = 10ull << 9;
    p.display2 = 636 | 50ull << 12 | 3ull << 23 | 2559ull << 32 | 447ull << 44;
    const int scale = platform::GetSettings().window;
    platform::GetSettings().window = 1;
    platform::PresentWindow();
    ASSERT_TRUE(platform::WindowOpen());
    std::vector<std::uint8_t> shown;
    int w = 0, h = 0;
    ASSERT_TRUE(platform::WindowReadBack(shown, w, h));
    EXPECT_EQ(640, w);
    EXPECT_EQ(448, h);
    EXPECT_TRUE(shown == platform::hw::display::ReadOut()); // the snapshot's picture, pixel for pixel
    platform::GetSettings().window = scale;
    platform::hw::gs::Reset();
}

// The host's real clock, driven by the test.
std::uint64_t gRealNs = 0;
std::uint64_t FakeRealClock() { return gRealNs; }

// The title's rate and time a frame come from the host's real clock: with
// pacing off the game clock steps a display frame at every blank, however
// long the host took to make it.
TEST(Window, TheTitleShowsTheHostsRealRateWhateverTheGameClock) {
    struct Case {
        std::uint64_t realNsPerFrame;
        const char* title;
    };
    const Case cases[] = {
        {50000000, "BRONDELS  20 fps  50.0 ms a frame"},   // slower than the display
        {16666667, "BRONDELS  60 fps  16.7 ms a frame"},   // the display's rate
        {8000000, "BRONDELS  125 fps  8.0 ms a frame"},    // faster, unpaced
    };
    const int scale = platform::GetSettings().window;
    const bool pace = platform::GetSettings().pace;
    platform::GetSettings().window = 1;
    platform::GetSettings().pace = false;
    platform::SetBlankClock(true);
    platform::SetRealClockSource(FakeRealClock);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        DummyVideo video;
        gRealNs = 5000000000ull;
        platform::PresentWindow();
        ASSERT_TRUE(platform::WindowOpen());
        // Frames until a second of real time has passed since the window opened.
        const std::uint64_t frames = (1000000000ull + c.realNsPerFrame - 1) / c.realNsPerFrame;
        for (std::uint64_t i = 0; i < frames; ++i) {
            gRealNs += c.realNsPerFrame;
            platform::VBlank();
            platform::PresentWindow();
        }
        EXPECT_EQ(c.title, platform::WindowTitle());
    }
    platform::SetRealClockSource(nullptr);
    platform::SetBlankClock(false);
    platform::SetManualClock(false);
    platform::GetSettings().pace = pace;
    platform::GetSettings().window = scale;
}

// Without a display (no DISPLAY, no WAYLAND_DISPLAY, no XDG_RUNTIME_DIR, no
// driver asked for), a window asked for is not opened on a driver that shows
// nothing: the program says no window could be opened, once, and that line
// is all of standard error (what SDL's back ends print on the way is kept
// off it), and runs on without one.
TEST(WindowDeathTest, WithoutADisplayNoWindowOpensAndTheRunGoesOn) {
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("XDG_RUNTIME_DIR");
            unsetenv("SDL_VIDEODRIVER");
            platform::GetSettings().window = 2;
            platform::PresentWindow();
            platform::PresentWindow(); // tried once: no second message
            std::exit(platform::WindowOpen() ? 3 : 0);
        },
        ::testing::ExitedWithCode(0), "^BRONDELS_WINDOW: no window could be opened \\(no display[^\n]*; running without one\n$");
}

// Live sound asked for with no card to play it (ALSA's device 9): one line
// says the run is silent, and it is all of standard error (ALSA's own
// account of the card it could not find is kept off it).
TEST(LiveSoundDeathTest, WithoutASoundDeviceOneLineSaysSo) {
    EXPECT_EXIT(
        {
            setenv("SDL_AUDIODRIVER", "alsa", 1);
            setenv("AUDIODEV", "hw:9", 1);
            platform::GetSettings().sound = 1;
            platform::SoundOutStart();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "^BRONDELS_SOUND: no sound device \\([^\n]*\\); running silent\n$");
}

TEST(WindowDeathTest, ClosingTheWindowEndsTheRunWithExitCodeZero) {
    EXPECT_EXIT(
        {
            SDL_InitSubSystem(SDL_INIT_EVENTS);
            SDL_Event e{};
            e.type = SDL_QUIT;
            SDL_PushEvent(&e);
            platform::controllers::PumpEvents();
            std::exit(3);
        },
        ::testing::ExitedWithCode(0), "");
}

// A sound card stand-in that plays one frame's samples at each blank.
class PullingSink : public platform::SoundSink {
public:
    void Queue(const std::uint8_t* bytes, std::uint32_t size) override { queue.insert(queue.end(), bytes, bytes + size); }
    std::uint32_t Queued() const override { return static_cast<std::uint32_t>(queue.size() - at); }
    void Pull(std::size_t bytes) {
        bytes = std::min(bytes, queue.size() - at);
        played.insert(played.end(), queue.begin() + static_cast<long>(at), queue.begin() + static_cast<long>(at + bytes));
        at += bytes;
    }
    std::vector<std::uint8_t> queue, played;
    std::size_t at = 0;
};

constexpr std::size_t kBlock = platform::kSoundOutSamplesPerBlank * 4;

TEST(LiveSound, TheCardPlaysWhatTheWavFileHolds) {
    const std::string wav = std::string(BRONDELS_TEST_TMP) + "/live_sound.wav";
    ASSERT_TRUE(platform::SoundOutOpenWav(wav));
    PullingSink sink;
    platform::SoundOutSetSink(&sink);
    long long t = 0;
    int source = platform::SoundOutAddSource([&](std::int32_t* mix, unsigned frames) {
        for (unsigned i = 0; i < frames; ++i, ++t) {
            mix[i * 2] += static_cast<std::int32_t>(12000 * std::sin(t * 0.05));
            mix[i * 2 + 1] += static_cast<std::int32_t>(t % 4000) - 2000;
        }
    });
    int pull = platform::AddVBlankHandler([&] { sink.Pull(kBlock); });
    for (int i = 0; i < 300; ++i) platform::VBlank();
    platform::RemoveVBlankHandler(pull);
    platform::SoundOutRemoveSource(source);
    platform::SoundOutCloseWav();
    platform::SoundOutSetSink(nullptr);
    std::ifstream f(wav, std::ios::binary);
    std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_EQ(44 + 300 * kBlock, file.size());
    // The card plays one frame of silence first (the queue's lead), then
    // the file's samples one frame behind.
    ASSERT_EQ(300 * kBlock, sink.played.size());
    EXPECT_EQ(std::vector<std::uint8_t>(kBlock, 0), std::vector<std::uint8_t>(sink.played.begin(), sink.played.begin() + kBlock));
    EXPECT_TRUE(std::equal(sink.played.begin() + kBlock, sink.played.end(), file.begin() + 44));
    EXPECT_EQ(0u, platform::SoundOutUnderruns());
}

TEST(LiveSound, UnderrunsPlaySilenceAndARunningAheadQueueSkips) {
    PullingSink sink;
    platform::SoundOutStart();
    platform::SoundOutSetSink(&sink);
    std::int32_t level = 1000;
    int source = platform::SoundOutAddSource([&](std::int32_t* mix, unsigned frames) {
        for (unsigned i = 0; i < frames * 2; ++i) mix[i] += level;
    });
    platform::VBlank(); // one frame of silence, then the block: two frames ahead
    EXPECT_EQ(2 * kBlock, sink.Queued());
    sink.Pull(4 * kBlock); // the card ran dry: a frame took too long
    platform::VBlank();
    EXPECT_EQ(1u, platform::SoundOutUnderruns());
    EXPECT_EQ(2 * kBlock, sink.Queued()); // silence again before the block, no repeat
    EXPECT_EQ(0, sink.queue[sink.at]);
    // Nothing pulled (frames faster than the card): at most four frames ahead.
    for (int i = 0; i < 5; ++i) platform::VBlank();
    EXPECT_EQ(4 * kBlock, sink.Queued());
    EXPECT_EQ(3u, platform::SoundOutSkipped());
    platform::SoundOutRemoveSource(source);
    platform::SoundOutSetSink(nullptr);
}

TEST(LiveSound, OnByDefaultOnlyWithAWindow) {
    platform::Settings s;
    EXPECT_FALSE(platform::LiveSoundWanted(s));
    s.window = 2;
    EXPECT_TRUE(platform::LiveSoundWanted(s));
    s.sound = 0;
    EXPECT_FALSE(platform::LiveSoundWanted(s));
    s.window = 0;
    s.sound = 1;
    EXPECT_TRUE(platform::LiveSoundWanted(s));
}

} // namespace
