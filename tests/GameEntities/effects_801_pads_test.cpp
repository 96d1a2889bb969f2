// Level 8-01 booted for development with the effects pad script
// (effects_801.pads), on the hand-driven clock (1/60 s a frame): the
// player's rounds into the metal and concrete panels build their bursts,
// the music manager's script plays "calm", the player walks into the office
// and out again, so its region source is entered and left and its reverb
// source works out its set. The "props" lines and level flags (each after
// its frame) and the sound log's music lines (the controls played and the
// "Music" player's voices, without time, frame and volume) must equal the
// committed goldens.
//
// The first run's picture at 150 shows the guard's rounds striking the
// player from the left (the office doorway): the hit's red along the view's
// left edge, the rest of the view its own colours.
//
// A second, shorter run (effects_801_view.pads) takes the pictures: the
// player fires one round into the concrete panel and later turns to the
// range's back wall. Its snapshots:
// - 100, before the round strikes: the panel left of the crosshair bare;
// - 108, 111, 112: the round's hole there (the view still settles after
//   the turn, so the hole is left of the crosshair); its burst's sparks,
//   a unit across and thrown in random directions (into the panel too),
//   are a pixel at most, and none shows in this run;
// - 228: two seconds on, no bright dot in the same box;
// - 400: the steam plume lighter than the wall beside it, and the placed
//   test effect switched off (4 s to 8 s): no dots where it throws them;
// - 580: the test effect on again, its dots on the floor below it.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "tests/GameEntities/Props801Boot.h"
#include "tests/common/DemoDisc.h"
#include "tests/common/SceneRun.h"

namespace effects801 {

constexpr long long kEffectsFrames = kProps801Short ? 203 : 903;

TEST(Effects801PadsChild, Boot) {
    RunProps801Child();
}

// The sound log's music lines: "control ... played|stopped" and the voices
// of the "Music" player, each without its time, frame and volume.
std::string MusicLines(const std::string& log) {
    std::stringstream in(log), kept;
    std::string line;
    while (std::getline(in, line)) {
        const size_t colon = line.find(": ");
        if (colon == std::string::npos) continue;
        std::string text = line.substr(colon + 2);
        const bool control = text.rfind("control ", 0) == 0 && text.find(" played:") == std::string::npos;
        const bool voice = text.rfind("voice ", 0) == 0 && text.find(" player Music ") != std::string::npos;
        if (!control && !voice) continue;
        const size_t volume = text.find(" volume ");
        if (volume != std::string::npos) text.erase(volume);
        kept << text << '\n';
    }
    return kept.str();
}

// The first run's snapshot: the guard's rounds strike the player at 109,
// 124 and 138.
constexpr long long kHitShot = 150;

// Mean of red minus green over a block: how red it is.
double Redness(const BootPicture& p, int x0, int y0, int x1, int y1) {
    long long sum = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) sum += int(p.At(x, y)[0]) - int(p.At(x, y)[1]);
    return double(sum) / ((x1 - x0) * (y1 - y0));
}

TEST(Effects801Pads, PanelBurstsMusicAndTheOfficeRegion) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    Props801Run run;
    run.pads = "effects_801.pads";
    run.frames = kEffectsFrames;
    run.channels = {"props", "world", "audio", "effects"};
    run.soundLog = true;
    if (!kProps801Short) {
        run.shotsDir = std::string(BRONDELS_TEST_TMP_ROOT) + "/effects_801";
        run.shots = {kHitShot};
    }
    const SceneRunCheck command(!kProps801Short); // the README's command (tests/e2e/scene_runs.txt)
    const std::string all = Props801Lines("Effects801PadsChild.Boot", run);
    ASSERT_FALSE(all.empty());
    // Both panels answered with their bursts, and the music started.
    for (const char* what : {"hits surface 2 at (446, 169, 2): level, decal Fx\\bullet-holes\\metal_1.shader",
                             "hits surface 1 at (175, 168, 2): level, decal Fx\\bullet-holes\\concrete_1.shader",
                             "props: music: calm: control 0 played"})
        EXPECT_NE(std::string::npos, all.find(what)) << what;
    if (kProps801Short) return;
    const std::string props = KeepProps801Lines(all, {"props: ", "world: level flag"});
    ExpectProps801Golden(props, "effects_801_props.txt");
    ExpectProps801Golden(MusicLines(ReadProps801File(Props801SoundLog(run.pads))), "effects_801_music.txt");
    // The office region entered, then left, with the reverb source's set.
    const size_t entered = props.find("region 56: entered"), left = props.find("region 56: left");
    EXPECT_NE(std::string::npos, entered);
    EXPECT_NE(std::string::npos, left);
    EXPECT_LT(entered, left);
    EXPECT_NE(std::string::npos, props.find("reverb set computed"));
    // Inside, the ambient manager chose the office's room preset for the
    // listener: the world's sounds are heard with its reverb.
    EXPECT_NE(std::string::npos, all.find("audio: reverb sfx\\ambience\\office.xbr mode 3 depth 8210 8210"));
    // The region's scripts: its enter event set flag 50 and its leave event
    // cleared it; the repeatable flag event (on flag 30) was armed once the
    // player was inside and set flag 52; the once-only one (on flag 31) fell
    // due outside, was used up there and never set flag 51.
    const size_t set50 = props.find("world: level flag 50 set"), set52 = props.find("world: level flag 52 set"),
                 cleared50 = props.find("world: level flag 50 cleared");
    ASSERT_NE(std::string::npos, set50);
    ASSERT_NE(std::string::npos, set52);
    ASSERT_NE(std::string::npos, cleared50);
    EXPECT_LT(entered, set50);
    EXPECT_LT(set50, set52);
    EXPECT_LT(set52, left);
    EXPECT_LT(left, cleared50);
    EXPECT_LT(props.find("region 56: flag event 0 taken outside, not run"), entered);
    EXPECT_EQ(std::string::npos, props.find("world: level flag 51 set"));
    // The placed test effect: started with the level, suspended by the
    // script at 4 s and continued at 8 s.
    const size_t started = all.find("placed_test.particlesystem: started"),
                 suspended = all.find("placed_test.particlesystem: suspended"),
                 continued = all.find("placed_test.particlesystem: continued");
    ASSERT_NE(std::string::npos, started);
    ASSERT_NE(std::string::npos, suspended);
    ASSERT_NE(std::string::npos, continued);
    EXPECT_LT(started, suspended);
    EXPECT_LT(suspended, continued);
    // The hit's overlay: red along the left edge, fading out before the
    // view's middle, which keeps the range's grey walls and blue panel.
    const BootPicture hit = ReadBootPicture(BootSnapshotPath(run.shotsDir, kHitShot));
    ASSERT_EQ(640, hit.width);
    EXPECT_GT(Redness(hit, 0, 60, 40, 400), 60.0);
    EXPECT_LT(Redness(hit, 200, 120, 440, 330), 10.0);
    EXPECT_LT(Redness(hit, 600, 60, 640, 300), 10.0);
}

// The view run's snapshots (see the header).
constexpr long long kBareShot = 100;
constexpr long long kHoleShots[] = {108, 111, 112};
constexpr long long kLaterShot = 228, kSuspendedShot = 400, kOnShot = 580;

// Pixels of a block brighter (r + g + b) than the block's median by more
// than `margin`: small bright dots on a plainer ground, whatever tint the
// whole picture has (the guard's rounds flash the screen red).
int BrightDots(const BootPicture& p, int x0, int y0, int x1, int y1, int margin) {
    std::vector<int> v;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) v.push_back(int(p.At(x, y)[0]) + int(p.At(x, y)[1]) + int(p.At(x, y)[2]));
    std::vector<int> sorted = v;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2), sorted.end());
    const int median = sorted[sorted.size() / 2];
    return static_cast<int>(std::count_if(v.begin(), v.end(), [&](int b) { return b > median + margin; }));
}

// Pixels of a block darker (brightest channel) than each of the four
// pixels 5 away by more than 20: a small dark mark on a plainer ground.
int DarkDots(const BootPicture& p, int x0, int y0, int x1, int y1) {
    const auto value = [&](int x, int y) { return int(std::max({p.At(x, y)[0], p.At(x, y)[1], p.At(x, y)[2]})); };
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const int ring =
                std::min({value(x - 5, y), value(x + 5, y), value(x, y - 5), value(x, y + 5)});
            n += value(x, y) < ring - 20;
        }
    return n;
}

// Mean brightness (r + g + b) / 3 of a block.
double MeanBrightness(const BootPicture& p, int x0, int y0, int x1, int y1) {
    return double(Props801Brightness(p, x0, y0, x1, y1)) / (3.0 * (x1 - x0) * (y1 - y0));
}

TEST(Effects801Pads, BurstPlumeAndTestEffectAreDrawn) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    if (kProps801Short) GTEST_SKIP() << "every frame drawn: the unsanitized build takes the pictures";
    Props801Run run;
    run.pads = "effects_801_view.pads";
    run.frames = kOnShot + 3;
    run.channels = {"props", "effects"};
    run.shotsDir = std::string(BRONDELS_TEST_TMP_ROOT) + "/effects_801_view";
    run.shots = {kBareShot, kHoleShots[0], kHoleShots[1], kHoleShots[2], kLaterShot, kSuspendedShot, kOnShot};
    const SceneRunCheck command; // the README's command (tests/e2e/scene_runs.txt)
    const std::string all = Props801Lines("Effects801PadsChild.Boot", run);
    ASSERT_FALSE(all.empty());
    // The round's concrete burst: sparks (one, additive), dust and chips.
    for (const char* what :
         {"hits surface 1 at (247, 170, 2): level, decal Fx\\bullet-holes\\concrete_1.shader",
          "particles 131: built: 1 particles, texture Particles\\particle_1.tga, blend alpha additive",
          "placed_test.particlesystem: suspended", "placed_test.particlesystem: continued"})
        EXPECT_NE(std::string::npos, all.find(what)) << what;
    auto shot = [&](long long frame) {
        BootPicture p = ReadBootPicture(BootSnapshotPath(run.shotsDir, frame));
        EXPECT_EQ(640, p.width) << "frame " << frame;
        return p;
    };
    // The hole: the 32-pixel box round it (290, 233), clear of the
    // crosshair, holds its dark mark in each picture after the round and
    // none before; two seconds on the box holds no bright dot.
    constexpr int kX0 = 268, kY0 = 218, kX1 = 300, kY1 = 250;
    const BootPicture bare = shot(kBareShot);
    if (bare.width != 640) return;
    EXPECT_EQ(0, DarkDots(bare, kX0, kY0, kX1, kY1));
    for (long long f : kHoleShots) {
        const BootPicture p = shot(f);
        if (p.width != 640) return;
        EXPECT_GE(DarkDots(p, kX0, kY0, kX1, kY1), 4) << "frame " << f;
    }
    const BootPicture later = shot(kLaterShot), off = shot(kSuspendedShot), on = shot(kOnShot);
    if (later.width != 640 || off.width != 640 || on.width != 640) return;
    EXPECT_EQ(0, BrightDots(later, kX0, kY0, kX1, kY1, 60));
    // The steam plume rises under the crosshair: its column, below the
    // crosshair, is lighter than the bare wall to its left.
    EXPECT_GT(MeanBrightness(off, 300, 250, 340, 320), MeanBrightness(off, 230, 250, 270, 320) + 6.0);
    EXPECT_GT(MeanBrightness(on, 300, 250, 340, 320), MeanBrightness(on, 230, 250, 270, 320) + 6.0);
    // The placed test effect: its dots and their glow on the floor left of
    // the plume while it is on; switched off, its last dots have died out.
    EXPECT_GE(BrightDots(on, 200, 300, 300, 380, 50), 200);
    EXPECT_EQ(0, BrightDots(off, 200, 300, 300, 380, 50));
}

} // namespace effects801
