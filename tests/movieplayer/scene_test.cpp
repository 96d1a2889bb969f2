// A 3-second 640 x 448 movie played through the video manager: the picture
// on screen at frame 45 and the sound of the whole run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>

#include "platform/ee/libgraph.h"
#include "platform/host/Png.h"
#include "platform/host/SoundOut.h"
#include "platform/hw/Display.h"
#include "tests/movieplayer/MovieFixture.h"

namespace {

using movietest::Engine;

struct SceneRun {
    std::vector<std::uint8_t> frame45;  // read-out of the screen
    std::vector<std::int16_t> sound;    // the whole run's output
    std::vector<std::uint8_t> png, wav; // files written
    Engine events;
};

std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), {});
}

#ifdef BRONDELS_SANITIZE
constexpr int kSceneFrames = 12; // the sanitizers' build plays a shorter scene
constexpr int kPauseAt = 5;
constexpr int kRerunFrames = 6;
#else
constexpr int kSceneFrames = 90;
constexpr int kPauseAt = 30;
constexpr int kRerunFrames = 12;
#endif
constexpr int kShown = kSceneFrames > 45 ? 45 : kSceneFrames - 1; // the frame read out

SceneRun PlayScene(const std::string& name, int width, int height, int frames, int pauseAt, int pauseUpdates) {
    SceneRun run;
    const auto& movie = movietest::Movie(width, height, frames);
    std::string disc = movietest::MakeDisc(name, {{"ATTRACT.PSS", tools::WritePss(movie.pss)}});
    std::string wav = disc + "/../" + name + ".wav";
    platform::SoundOutCapture(&run.sound);
    platform::SoundOutOpenWav(wav);
    Engine* engine = nullptr;
    JEX::IVideoManager* m = movietest::FreshManager(engine);
    m->SetTVType(JEX::JEX_TVTYPE_1);
    int h = m->OpenVideo("attract", JEX::JEX_VIDEOTYPE_1, JEX::JEX_PLAYBACK_SHOW);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(m->PlayVideo(h), JEX::JEX_NO_ERROR);
    int updates = 0, paused = 0;
    while (!engine->Saw("end 0") && updates < 400) {
        EXPECT_EQ(m->VideoManagerUpdate(), JEX::JEX_NO_ERROR);
        ++updates;
        if (m->GetVideoCurrentFrame(h) == std::min(kShown, frames - 1) && run.frame45.empty())
            run.frame45 = platform::hw::display::ReadOut();
        if (m->GetVideoCurrentFrame(h) == pauseAt && paused == 0) {
            m->PauseVideo(h);
            for (paused = 0; paused < pauseUpdates; ++paused) {
                m->VideoManagerUpdate(); // the program's frame: two blanks
                sceGsSyncV(0);
                sceGsSyncV(0);
            }
            m->ResumeVideo(h);
        }
    }
    // A few frames of silence after the end.
    for (int i = 0; i < 4; ++i) m->VideoManagerUpdate();
    platform::SoundOutCloseWav();
    platform::SoundOutCapture(nullptr);
    EXPECT_EQ(m->CloseVideo(h), JEX::JEX_NO_ERROR);
    run.events = *engine;
    std::string png = disc + "/../" + name + ".png";
    if (!run.frame45.empty()) platform::WritePng(png, run.frame45.data(), 640, 448);
    run.png = ReadFile(png);
    run.wav = ReadFile(wav);
    JEX::VideoManagerFactory::DestroyVideoManager();
    return run;
}

// Distance of an RGB colour from the expected one.
int Diff(const std::uint8_t* p, std::uint32_t c) {
    return std::max({std::abs(p[0] - int(c & 0xFF)), std::abs(p[1] - int((c >> 8) & 0xFF)),
                     std::abs(p[2] - int((c >> 16) & 0xFF))});
}

// The phase-continuous tone: index of the best match of samples against the
// tone generator's samples from a given start.
double ToneError(const std::vector<std::int16_t>& s, std::size_t from, std::size_t count, std::size_t toneIndex,
                 int channel) {
    double err = 0;
    for (std::size_t i = 0; i < count; ++i)
        err = std::max(err, std::fabs(double(s[(from + i) * 2 + channel]) - tools::ToneSample(0, channel, toneIndex + i)));
    return err;
}

TEST(MovieScene, Frame45ShowsBarsAndCounterAndTheSoundRunsWithoutGapOrRepeat) {
    SceneRun run = PlayScene("scene", 640, 448, kSceneFrames, kPauseAt, 10);
    ASSERT_TRUE(run.events.Saw("play 0"));
    ASSERT_TRUE(run.events.Saw("pause 0"));
    ASSERT_TRUE(run.events.Saw("resume 0"));
    ASSERT_TRUE(run.events.Saw("end 0"));
    ASSERT_EQ(run.frame45.size(), 640u * 448u * 4u);
    tools::MovieLayout layout(640, 448);
    // The counter: the frame number in binary, block by block.
    for (int i = 0; i < 16; ++i) {
        int x = layout.blockX0 + i * layout.block + layout.block / 2;
        int y = layout.blockY + layout.block / 2;
        const std::uint8_t* p = &run.frame45[(std::size_t(y) * 640 + x) * 4];
        EXPECT_LE(Diff(p, (kShown >> i) & 1 ? 0xFFFFFF : 0x000000), 24) << "block " << i;
    }
    // The bars, at their centres.
    int y = (layout.barsY + 448) / 2;
    for (int b = 0; b < 8; ++b) {
        int x = layout.BarCentre(b, kShown);
        const std::uint8_t* p = &run.frame45[(std::size_t(y) * 640 + x) * 4];
        EXPECT_LE(Diff(p, tools::MovieLayout::BarColour(b)), 8) << "bar " << b;
    }
    // The sound: both tones, continuous apart from silence while paused.
    std::vector<std::int16_t>& s = run.sound;
    std::size_t frames = s.size() / 2, first = 0;
    while (first < frames && s[first * 2] == 0 && s[first * 2 + 1] == 0) ++first;
    ASSERT_LT(first, frames);
    // Both tones start at a zero sample: the first sound is the second sample.
    std::size_t toneIndex = 1, silent = 0, i = first;
    const std::size_t total = kSceneFrames * 1600;
    while (i < frames && toneIndex < total) {
        if (s[i * 2] == 0 && s[i * 2 + 1] == 0 && tools::ToneSample(0, 0, toneIndex) != 0) {
            ++silent, ++i;
            continue;
        }
        ASSERT_LE(ToneError(s, i, 1, toneIndex, 0), 2.0) << "left at output " << i << " tone " << toneIndex;
        ASSERT_LE(ToneError(s, i, 1, toneIndex, 1), 2.0) << "right at output " << i << " tone " << toneIndex;
        ++toneIndex, ++i;
    }
    EXPECT_EQ(toneIndex, total) << "the tones end early";
    EXPECT_GE(silent, 10u * 800u) << "the pause is silent";
    // The WAV file: 48 kHz 16-bit stereo, its sizes written when it closed.
    ASSERT_GT(run.wav.size(), 44u + total * 4);
    auto le32 = [&](std::size_t at) {
        return std::uint32_t(run.wav[at] | run.wav[at + 1] << 8 | run.wav[at + 2] << 16 | std::uint32_t(run.wav[at + 3]) << 24);
    };
    EXPECT_EQ(std::string(run.wav.begin(), run.wav.begin() + 4), "RIFF");
    EXPECT_EQ(le32(24), 48000u);
    EXPECT_EQ(le32(40), run.wav.size() - 44);
    EXPECT_EQ((run.wav.size() - 44) % (800 * 4), 0u); // whole blanks
}

TEST(MovieScene, RerunsGiveTheSamePictureAndSoundBytes) {
    SceneRun a = PlayScene("rerun", 320, 224, kRerunFrames, kRerunFrames / 2, 3);
    SceneRun b = PlayScene("rerun", 320, 224, kRerunFrames, kRerunFrames / 2, 3);
    ASSERT_FALSE(a.png.empty());
    EXPECT_EQ(a.png, b.png);
    EXPECT_GT(a.wav.size(), 44u);
    EXPECT_EQ(a.wav, b.wav);
}

} // namespace
