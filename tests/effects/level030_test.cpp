// The particle test level "0-30" booted for development: its effects are
// read from the map archive, its placed systems start, the range's flashes
// and spray are switched on by the level's timeline and the smoke off and on
// again; the pictures show the effects where they stand (the player stands
// still at its start, looking down the range through the doorway), and the
// level is heard: its places' sounds and its effects' sounds. The
// "effects" lines, each after its frame counted from the level's start,
// equal the golden.
#include <algorithm>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/audio/SoundProbe.h"
#include "tests/effects/Level030Boot.h"
#include "tests/common/DemoDisc.h"
#include "tests/common/SceneRun.h"

namespace {

const std::string kGolden030 = std::string(BRONDELS_SOURCE_DIR) + "/tests/effects/golden/";

std::string ReadText030(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Box030 {
    int x0, y0, x1, y1;
};

int Count030(const BootPicture& p, Box030 b, const std::function<bool(int, int, int)>& is) {
    int n = 0;
    for (int y = b.y0; y < b.y1 && y < p.height; ++y)
        for (int x = b.x0; x < b.x1 && x < p.width; ++x) {
            const std::uint8_t* c = p.At(x, y);
            if (is(c[0], c[1], c[2])) ++n;
        }
    return n;
}

bool YellowWhite030(int r, int g, int b) { return r >= 230 && g >= 220 && b >= 150; }
bool Orange030(int r, int g, int b) { return r >= 200 && g >= 90 && b <= 140 && r >= g + 30; }
bool Grey030(int r, int g, int b) { return r >= 190 && g >= 190 && b >= 190; }
bool Green030(int r, int g, int b) { return g >= r + 30 && g >= b + 30; }
bool Red030(int r, int g, int b) { return r >= g + 50 && r >= b + 50; }
bool Blue030(int r, int g, int b) { return b >= r + 100 && b >= g + 100; }

// The screen boxes seen from the player's start: the first flash (z = 400)
// just right of the crosshair, the sparks' fountain in the upper right, the
// smoke column at the left edge.
constexpr Box030 kFlash1Box{340, 200, 395, 245};
constexpr Box030 kSparksBox{480, 30, 640, 250};
constexpr Box030 kSmokeBox{0, 150, 70, 320};
// The gas cloud low in the middle of the yard; the yard's wall to its left.
constexpr Box030 kGasBox{230, 230, 350, 330};
constexpr Box030 kYardWallBox{70, 40, 230, 220};
// The blood spray at the range's far end, straight down the view: a spot at
// the crosshair's middle and its lower tip.
constexpr Box030 kSprayBox{305, 210, 335, 250};

// The boot the 0-30 tests run in a fresh copy of this program.
TEST(Level030Child, Boot) {
    RunLevel030Child();
}

TEST(Level030, EffectsRunAsTheTimelineSaysAndShowWhereTheyStand) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    const std::string dir = std::string(BRONDELS_TEST_TMP) + "/level030";
    // The level starts at frame 38; the first flash is switched on at 161
    // and off again at 170, the spray on at 359 and off at 371, the smoke
    // off at 545 and on again at 668.
    const SceneRunCheck command; // the README's command (tests/e2e/scene_runs.txt)
    const Level030Run run =
        BootLevel030(dir, 673, {154, 164, 194, 204, 354, 369, 534, 664}, {"effects"}, {}, {}, /*sound=*/true);
    ASSERT_TRUE(run.ok) << run.lines;
    const std::string lines = ChannelFromLevelStart(run.lines, "effects");
    for (const char* name : {"smoke_column", "sparks", "gas_cloud", "muzzle_flash", "blood_spray", "placed_test"})
        EXPECT_NE(lines.find(std::string("read particles\\") + name + ".particlesystem"), std::string::npos) << name;
    const long long flash = FrameOfLine(run.lines, "entity 11 particles\\muzzle_flash.particlesystem: continued");
    ASSERT_GT(flash, 154);
    ASSERT_LT(flash, 164);
    // Each flash and the spray, switched on and off again, runs out, finishes
    // and leaves the world.
    for (const char* entity : {"entity 11 particles\\muzzle_flash", "entity 12 particles\\muzzle_flash",
                               "entity 13 particles\\muzzle_flash", "entity 14 particles\\blood_spray"}) {
        const std::string e = std::string(entity) + ".particlesystem: ";
        const long long on = FrameOfLine(run.lines, e + "continued"), finished = FrameOfLine(run.lines, e + "finished");
        EXPECT_GT(on, 0) << entity;
        EXPECT_GT(finished, on) << entity;
    }
    const long long smokeOff = FrameOfLine(run.lines, "particles\\smoke_column.particlesystem: suspended");
    ASSERT_GT(smokeOff, 534);
    ASSERT_LT(smokeOff, 564);
    ASSERT_GT(FrameOfLine(run.lines, "particles\\smoke_column.particlesystem: continued"), 664);

    const BootPicture before = ReadBootPicture(BootSnapshotPath(dir, 154));
    const BootPicture lit = ReadBootPicture(BootSnapshotPath(dir, 164));
    const BootPicture gone = ReadBootPicture(BootSnapshotPath(dir, 194));
    const BootPicture settled = ReadBootPicture(BootSnapshotPath(dir, 204));
    const BootPicture unsprayed = ReadBootPicture(BootSnapshotPath(dir, 354));
    const BootPicture spraying = ReadBootPicture(BootSnapshotPath(dir, 369));
    const BootPicture smoking = ReadBootPicture(BootSnapshotPath(dir, 534));
    const BootPicture stopped = ReadBootPicture(BootSnapshotPath(dir, 664));
    for (const BootPicture* p : {&before, &lit, &gone, &settled, &unsprayed, &spraying, &smoking, &stopped})
        ASSERT_EQ(640, p->width);
    // The flash: yellow-white where it stands once switched on, not before,
    // and none there half a second after it was switched on.
    EXPECT_EQ(0, Count030(before, kFlash1Box, YellowWhite030));
    EXPECT_GE(Count030(lit, kFlash1Box, YellowWhite030), 20);
    EXPECT_EQ(0, Count030(gone, kFlash1Box, YellowWhite030));
    // The sparks: orange above their emitter, none on the floor below the
    // view's middle on that side.
    EXPECT_GE(Count030(settled, kSparksBox, Orange030), 10);
    EXPECT_EQ(0, Count030(settled, {480, 330, 640, 448}, Orange030));
    // The gas: green where it drifts, on grey walls that are not green.
    EXPECT_GE(Count030(settled, kGasBox, Green030), 500);
    EXPECT_EQ(0, Count030(settled, kYardWallBox, Green030));
    // The spray: red where it stands while it sprays (on at 359, off at 371),
    // none there before.
    EXPECT_EQ(0, Count030(unsprayed, kSprayBox, Red030));
    EXPECT_GE(Count030(spraying, kSprayBox, Red030), 6);
    // The smoke thins once switched off (2 s later, its 3 s particles mostly gone).
    EXPECT_LT(Count030(stopped, kSmokeBox, Grey030), Count030(smoking, kSmokeBox, Grey030));

    const std::string golden = ReadText030(kGolden030 + "level030_effects.txt");
    if (lines != golden) std::ofstream(dir + "/level030_effects.txt") << lines;
    EXPECT_EQ(golden, lines) << "the new lines are in " << dir << "/level030_effects.txt";

    // Heard: from the level's start the yard's wind and, from where they
    // stand, the sparks' crackle and the gas's hiss, each playing on; with
    // each flash switched on a rifle's report, with the spray a round
    // striking a body, each within a frame of its effect; every sound is on
    // the disc. In the sound output no frame is silent once the world's
    // sounds have faded in (half a second from the level's start), and each
    // report stands 6 dB or more above the yard's sound.
    const long long start = LevelStartFrame(run.lines);
    const std::vector<soundprobe::LogLine> log = soundprobe::ReadSoundLog(Level030SoundLog(dir));
    EXPECT_EQ(std::vector<std::string>{}, soundprobe::MissingSounds(Level030SoundLog(dir)));
    for (const char* loop : {"yard_wind_loop", "sparks_crackle_loop", "gas_hiss_loop"}) {
        SCOPED_TRACE(loop);
        const std::vector<soundprobe::Voice> v = soundprobe::Voices(log, loop);
        ASSERT_EQ(1u, v.size());
        EXPECT_LE(v[0].start, start + 2);
        EXPECT_EQ(-1, v[0].end) << "it plays on";
    }
    const std::vector<soundprobe::Voice> reports = soundprobe::Voices(log, "assault_rifle_fire"),
                                         hits = soundprobe::Voices(log, "flesh");
    ASSERT_EQ(3u, reports.size());
    ASSERT_EQ(1u, hits.size());
    const soundprobe::Voice heard[4] = {reports[0], reports[1], reports[2], hits[0]};
    const char* effects[4] = {"entity 11 particles\\muzzle_flash", "entity 12 particles\\muzzle_flash",
                              "entity 13 particles\\muzzle_flash", "entity 14 particles\\blood_spray"};
    const std::vector<soundprobe::Level> frames = soundprobe::FrameLevels(soundprobe::ReadWav(Level030Wav(dir)));
    ASSERT_GE(static_cast<long long>(frames.size()), 660);
    EXPECT_GT(soundprobe::QuietestFrame(frames, start + 30, static_cast<long long>(frames.size())), -60.0)
        << "a silent frame";
    const double yard = soundprobe::MedianLevel(frames, start + 30, start + 120, true);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(effects[i]);
        const long long on = FrameOfLine(run.lines, std::string(effects[i]) + ".particlesystem: continued");
        EXPECT_LE(std::llabs(heard[i].start - on), 1);
        if (i < 3) {
            EXPECT_GE(soundprobe::LoudestFrame(frames, heard[i].start, heard[i].start + 3), yard + 6.0);
        }
    }
}

} // namespace

namespace {

// The guard's chest seen from where the sparks scene stops to fire.
constexpr Box030 kGuardChestBox{320, 220, 420, 290};
// The rows of the unauthorised-force line in the pictures (the text's top
// at 270 of the 480-line layout is row 252 of the 448-line picture; its
// letters fill rows 256 to 266).
constexpr int kForceTextTop = 252, kForceTextBottom = 270;
// The compliance meter: its box, 114 wide, 57 high of the layout's lines,
// hangs from the crosshair (centre 320, top 240 of the layout: rows 224 to
// 277 of the picture); its ring's outline is white.
constexpr Box030 kMeterTopLeft{263, 222, 277, 231}, kMeterBottom{300, 272, 340, 280}, kBelowMeter{300, 281, 340, 296},
                 kMeterLeftArm{266, 226, 282, 242};
// The text's two ends, outside the meter's box, and its middle, which the
// ring crosses.
constexpr Box030 kTextLeft{200, kForceTextTop, 258, kForceTextBottom},
    kTextRight{382, kForceTextTop, 440, kForceTextBottom}, kTextMiddle{290, kForceTextTop, 350, kForceTextBottom};

// Orange pixels of the chest box outside the text's line: the red text
// under the player's additive muzzle flash turns orange there too.
int ChestSparks030(const BootPicture& p) {
    return Count030(p, Box030{kGuardChestBox.x0, kGuardChestBox.y0, kGuardChestBox.x1, kForceTextTop}, Orange030) +
           Count030(p, Box030{kGuardChestBox.x0, kForceTextBottom, kGuardChestBox.x1, kGuardChestBox.y1}, Orange030);
}

} // namespace

// The sparks scene (sparks_030.pads): the player walks into the range, turns
// to the armoured guard and fires a burst at his torso; each torso round
// spawns the armour sparks, which start and finish; two runs give equal
// lines and equal snapshots, and the snapshots after the hits show orange
// sparks by the guard's chest. The compliance meter, drawn while the player
// aims at a person, hangs from the crosshair over most of the chest, and
// the unauthorised-force line runs across it; the sparks show round them
// and falling below them, so four moments of the burst are looked at and
// counted together. The meter and the line stand where their screens put
// them: the meter's box from the crosshair down 57 lines, the line's top 30
// lines below the crosshair, the meter drawn after the world's view and so
// over the line's middle. The player stands behind the unaware guard, close
// enough to make him give up: the meter reads as complied, full, its fill
// pulsing at a full cycle per half second from blue through black to red
// and back (blue at 413 and 416, red at 430), not changing colour from one
// frame to the next.
TEST(Level030, ArmourSparksWhereTheGuardsTorsoIsShot) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    const std::string pads = kGolden030 + "sparks_030.pads";
    const std::string dir = std::string(BRONDELS_TEST_TMP) + "/sparks030";
    const Level030Run run = BootLevel030(dir, 703, {410, 413, 416, 419, 430}, {"effects"}, pads);
    ASSERT_TRUE(run.ok) << run.lines;
    const std::string lines = ChannelFromLevelStart(run.lines, "effects");
    const std::string spawn = "spawn enemy_armour_hit_sparks.particlesystem at";
    const long long first = FrameOfLine(run.lines, spawn);
    EXPECT_GT(first, 383);
    EXPECT_LT(first, 403);
    EXPECT_NE(std::string::npos, lines.find("read enemy_armour_hit_sparks.particlesystem"));
    size_t started = 0, finished = 0;
    std::stringstream in(lines);
    for (std::string line; std::getline(in, line);) {
        if (line.find(spawn) != std::string::npos && line.ends_with("): started")) ++started;
        if (line.find("fire-and-forget enemy_armour_hit_sparks.particlesystem finished") != std::string::npos) ++finished;
    }
    EXPECT_GE(started, 3u);
    EXPECT_EQ(started, finished);
    const std::string golden = ReadText030(kGolden030 + "sparks_030_effects.txt");
    if (lines != golden) std::ofstream(dir + "/sparks_030_effects.txt") << lines;
    EXPECT_EQ(golden, lines) << "the new lines are in " << dir << "/sparks_030_effects.txt";
    const BootPicture shot = ReadBootPicture(BootSnapshotPath(dir, 410));
    ASSERT_EQ(640, shot.width);
    int sparks = 0;
    for (long long frame : {410, 413, 416, 419}) {
        const BootPicture p = ReadBootPicture(BootSnapshotPath(dir, frame));
        ASSERT_EQ(640, p.width) << frame;
        sparks += ChestSparks030(p);
    }
    EXPECT_GE(sparks, 3);
    // The meter's outline at its box's top left corner and along its bottom,
    // nothing of it below the box.
    EXPECT_GE(Count030(shot, kMeterTopLeft, Grey030), 10);
    EXPECT_GE(Count030(shot, kMeterBottom, Grey030), 30);
    EXPECT_EQ(0, Count030(shot, kBelowMeter, Grey030));
    // The line's red letters either side of the meter, none where its ring
    // crosses the line's middle.
    EXPECT_GE(Count030(shot, kTextLeft, Red030), 100);
    EXPECT_GE(Count030(shot, kTextRight, Red030), 20);
    EXPECT_EQ(0, Count030(shot, kTextMiddle, Red030));
    // The fill in the ring's left arm (256 pixels), by the pulse's phase.
    auto fill = [&](long long frame, bool (*colour)(int, int, int)) {
        const BootPicture p = ReadBootPicture(BootSnapshotPath(dir, frame));
        return p.width == 640 ? Count030(p, kMeterLeftArm, colour) : -1;
    };
    for (long long frame : {413, 416}) {
        EXPECT_GE(fill(frame, Blue030), 150) << frame;
        EXPECT_EQ(0, fill(frame, Red030)) << frame;
    }
    EXPECT_GE(fill(430, Red030), 150);
    EXPECT_EQ(0, fill(430, Blue030));

    // The second run: the same lines and the same picture. (Not under the
    // sanitizers, where every frame draws the whole screen slowly: the plain
    // build checks that the run repeats.)
#ifndef BRONDELS_SANITIZE
    const std::string again = std::string(BRONDELS_TEST_TMP) + "/sparks030_again";
    const Level030Run second = BootLevel030(again, 703, {410}, {"effects"}, pads);
    ASSERT_TRUE(second.ok) << second.lines;
    EXPECT_EQ(lines, ChannelFromLevelStart(second.lines, "effects"));
    const BootPicture shot2 = ReadBootPicture(BootSnapshotPath(again, 410));
    ASSERT_EQ(shot.width, shot2.width);
    EXPECT_TRUE(shot.rgba == shot2.rgba);
#endif
}

// The guard's hand: a picture only, left to the plain build (under the
// sanitizers every frame draws the whole screen slowly).
#ifndef BRONDELS_SANITIZE

namespace {

// The guard's drawn skin (his right hand) and the held gun's dark grey, lit
// by the range's lamp; the range's wall and its shadows are lighter or tinted.
bool Skin030(const std::uint8_t* c) { return c[0] > 150 && c[1] > 110 && c[2] > 80 && c[0] > c[1] && c[1] > c[2]; }
bool GunGrey030(const std::uint8_t* c) {
    const int hi = std::max({c[0], c[1], c[2]}), lo = std::min({c[0], c[1], c[2]});
    return hi <= 45 && hi - lo <= 4;
}

} // namespace

// The guard's gun seen close from behind his right side (guard_030.pads,
// frame 320): his drawn right hand hangs right of his body, and the gun
// starts at it (its grip is in the hand) and points on from there; nothing
// of it stands out above the hand beside his hip, where it floated while the
// hand's bone was held above and outside the drawn hand.
TEST(Level030, TheGuardsGunIsInHisRightHand) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    const std::string dir = std::string(BRONDELS_TEST_TMP) + "/guard030";
    const Level030Run run = BootLevel030(dir, 330, {320}, {"world"}, kGolden030 + "guard_030.pads");
    ASSERT_TRUE(run.ok) << run.lines;
    const BootPicture shot = ReadBootPicture(BootSnapshotPath(dir, 320));
    ASSERT_EQ(640, shot.width);
    const PixelSpan hand = SpanOf(shot, 392, 280, 437, 330, Skin030);
    ASSERT_GE(hand.pixels, 40);
    // The gun right of the hand, short of the player's own weapon.
    const PixelSpan gun = SpanOf(shot, hand.x1 + 1, 280, 434, 330, GunGrey030);
    ASSERT_GE(gun.pixels, 8);
    EXPECT_LE(gun.x0, hand.x1 + 2) << "the gun starts " << gun.x0 - hand.x1 << " pixels right of the hand";
    EXPECT_GE(gun.y0, hand.y0 - 2) << "the gun rises " << hand.y0 - gun.y0 << " rows above the hand";
    // Its grip touches the hand's edge, within the hand's rows.
    EXPECT_GE(SpanOf(shot, hand.x1 + 1, hand.y0, hand.x1 + 3, hand.y1 + 1, GunGrey030).pixels, 2);
}

#endif // BRONDELS_SANITIZE
