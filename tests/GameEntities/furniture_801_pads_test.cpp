// Level 8-01 booted for development (`-map 8-01 -worldvariable
// PlayerInvulnerable=1`) with the furniture pad scripts, on the hand-driven
// clock (1/60 s a frame).
// - The car park (furniture_801.pads): the player walks into the car park
//   while the office guard follows him firing; a stray round of the guard's
//   rocks the red saloon and starts its alarm, and the player's own burst
//   breaks a front headlight of the van, rocks it and starts its alarm; both
//   cars flash their headlights and come back to rest. He smashes the van's
//   windscreen, then fires a burst into the saloon's front: its snapshots
//   show it rocking, its headlights lit and unlit, and its windscreen
//   smashed.
// - The office (furniture_office_801.pads): the player drops the guard at
//   the doorway, walks into the office and shoots the glass table top, the
//   window, the extinguisher, the first console, the mug, the telephone,
//   the three plants, the crate five times (its stages set level flags
//   40-43), the picture twice and the alarm speaker while it sounds.
// The "props" lines (each after its frame) and the sound log's voices of
// the props' own sounds must equal the committed goldens.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

#include "tests/GameEntities/Props801Boot.h"
#include "tests/common/BootSnapshot.h"
#include "tests/common/DemoDisc.h"
#include "tests/common/SceneRun.h"

namespace furniture801 {

// The short run (sanitizers) checks the cars' parts only (no goldens).
constexpr long long kCarParkFrames = kProps801Short ? 203 : 1015;
// The car park run's snapshots, the saloon's front in view: before the
// player's burst, rocking, its headlights lit, unlit, and at rest.
constexpr long long kCarParkShots[] = {883, 942, 973, 993, 1003};
constexpr long long kOfficeFrames = 2620;
// The office run's snapshots: the glass table top whole as its round
// arrives, then its shards in flight; the window whole before its round,
// then broken; the picture whole before its rounds, then destroyed (the
// view rests on each between).
constexpr long long kOfficeShots[] = {679, 690, 826, 846, 2355, 2390};

TEST(Furniture801PadsChild, Boot) {
    RunProps801Child();
}

// A run on one of the furniture's pad scripts with its "props" lines and
// sound log; its lines.
std::string FurnitureBootLines(const char* pads, long long frames, const std::string& shotsDir,
                               std::vector<long long> shots, std::vector<std::string> channels = {"props"}) {
    Props801Run run;
    run.channels = std::move(channels);
    run.pads = pads;
    run.frames = frames;
    run.shotsDir = shotsDir;
    run.shots = std::move(shots);
    run.soundLog = true;
    return Props801Lines("Furniture801PadsChild.Boot", run);
}

// The sound log's voices of the furniture's own sounds (the "strat-specific"
// sounds of the cars, the speaker, the crate, the breakable props, the
// picture and the panes), without time, frame and volume: "voice start|end N player P sound
// S".
std::string FurnitureVoices(const std::string& log) {
    std::stringstream in(log), kept;
    std::string line;
    while (std::getline(in, line)) {
        const size_t voice = line.find(": voice ");
        if (voice == std::string::npos) continue;
        bool ours = false;
        for (const char* folder : {"cars\\", "alarmspeaker\\", "crate\\", "destructable", "genericdestructable\\",
                                   "glasspane\\"})
            ours = ours || line.find(std::string("strat-specific\\") + folder) != std::string::npos;
        if (!ours) continue;
        std::string text = line.substr(voice + 2);
        const size_t volume = text.find(" volume ");
        if (volume != std::string::npos) text.erase(volume);
        kept << text << '\n';
    }
    return kept.str();
}

// The run's "props" lines and voices (of the run on NAME.pads) against the
// goldens NAME_props.txt and NAME_sounds.txt; the props lines.
std::string CompareFurnitureGoldens(const std::string& all, const std::string& name) {
    const std::string props = KeepProps801Lines(all, {"props: "});
    ExpectProps801Golden(props, name + "_props.txt");
    ExpectProps801Golden(FurnitureVoices(ReadProps801File(Props801SoundLog(name + ".pads"))), name + "_sounds.txt");
    return props;
}

// The first row (from the top) of column x whose pixel is a strong red
// (the saloon's body), and the last; -1 when none.
std::pair<int, int> SaloonRows(const BootPicture& p, int x) {
    int first = -1, last = -1;
    for (int y = 100; y < p.height; ++y) {
        const auto* c = p.At(x, y);
        if (c[0] > 120 && c[1] < 60 && c[2] < 60) {
            if (first < 0) first = y;
            last = y;
        }
    }
    return {first, last};
}

// The first row below 60 of column x that is grey (the car park's tarmac
// under its brick far wall): the wall's foot, where the camera points, for
// the rows above.
int WallFootRow(const BootPicture& p, int x) {
    for (int y = 60; y < 300; ++y) {
        const auto* c = p.At(x, y);
        if (c[0] < 120 && std::abs(int(c[0]) - int(c[2])) < 20) return y;
    }
    return -1;
}

TEST(Furniture801Pads, RoundsRockThreeCarsSmashTheirWindowsAndFlashTheirLights) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    const std::string shots = std::string(BRONDELS_TEST_TMP_ROOT) + "/furniture_801";
    const SceneRunCheck command(!kProps801Short); // the README's command (tests/e2e/scene_runs.txt)
    const std::string all = FurnitureBootLines("furniture_801.pads", kCarParkFrames, shots,
                                               kProps801Short ? std::vector<long long>{} : std::vector<long long>(std::begin(kCarParkShots), std::end(kCarParkShots)));
    ASSERT_FALSE(all.empty());
    if (kProps801Short) {
        for (const char* line : {"props: car 35: 14 of 14 components spawned", "props: car 36: 11 of 11 components spawned",
                                 "props: car 37: 11 of 11 components spawned"})
            EXPECT_NE(std::string::npos, all.find(line)) << line;
        return;
    }
    const std::string props = CompareFurnitureGoldens(all, "furniture_801");
    // The three cars' alarms started (each picks one of the two alarm
    // sounds at random) and an alarm sound played; the van's and the
    // saloon's windscreens smashed.
    std::set<std::string> alarmed;
    for (size_t at = props.find(": alarm started"); at != std::string::npos; at = props.find(": alarm started", at + 1)) {
        const size_t car = props.rfind("props: car ", at);
        if (car != std::string::npos) alarmed.insert(props.substr(car, at - car));
    }
    EXPECT_EQ(alarmed.size(), 3u);
    EXPECT_NE(std::string::npos, props.find("rockable 35: kicked from rest"));
    int smashed = 0;
    for (size_t at = props.find(": window smashed"); at != std::string::npos; at = props.find(": window smashed", at + 1))
        ++smashed;
    EXPECT_EQ(2, smashed);
    const std::string voices = FurnitureVoices(ReadProps801File(Props801SoundLog("furniture_801.pads")));
    for (const char* sound : {"sound sfx\\strat-specific\\cars\\caralarm0", "sound sfx\\strat-specific\\cars\\windscreen-smash"})
        EXPECT_NE(std::string::npos, voices.find(sound)) << sound;

    // The saloon's front in view.
    BootPicture p[5];
    for (int i = 0; i < 5; ++i) {
        p[i] = ReadBootPicture(BootSnapshotPath(shots, kCarParkShots[i]));
        ASSERT_EQ(640, p[i].width) << kCarParkShots[i];
    }
    const BootPicture &before = p[0], &rocking = p[1], &lit = p[2], &unlit = p[3], &rest = p[4];
    // The crosshair shows in each (the fog's palette, rebuilt every frame
    // in the car park, never takes the place of the HUD's own in video
    // memory: the crosshair drawn through it was a flat grey square).
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(Props801CrosshairShows(p[i])) << kCarParkShots[i];
    // Rocking: the body's upper edge (at column 250; the player stands
    // close enough that its lower edge lies below the view) stands some 6
    // rows higher against the far wall's foot (at column 70, left of the
    // car; it follows the camera) while it rocks (942) than at rest; the
    // rest frame's edge is where it was before the burst. Both edges move
    // a row or more a frame as the camera turns, so a frame's gap can be
    // two rows off its neighbours'.
    const int x = 250, wall = 70;
    ASSERT_EQ(SaloonRows(rest, x).second, rest.height - 1) << "the lower edge is out of view";
    const int rockingGap = SaloonRows(rocking, x).first - WallFootRow(rocking, wall);
    const int restGap = SaloonRows(rest, x).first - WallFootRow(rest, wall);
    const int beforeGap = SaloonRows(before, x).first - WallFootRow(before, wall);
    ASSERT_GT(WallFootRow(rest, wall), 0);
    EXPECT_GT(restGap - rockingGap, 4);
    EXPECT_LE(std::abs(restGap - beforeGap), 2);
    // The left headlight, lit by the alarm, is much brighter than unlit.
    EXPECT_GT(Props801Brightness(lit, 100, 355, 150, 385), 2 * Props801Brightness(unlit, 100, 355, 150, 385));
    // The windscreen: whole (light blue) before the burst, smashed (dark)
    // after: most of its middle changed.
    EXPECT_GT(Props801Differing(before, rest, 230, 180, 330, 205), (330 - 230) * (205 - 180) * 3 / 4);
}

TEST(Furniture801Pads, PlayerShootsTheOfficeFurniture) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
#ifdef BRONDELS_SANITIZE
    GTEST_SKIP() << "the office run is long; the unsanitized build runs it";
#endif
    const std::string shots = std::string(BRONDELS_TEST_TMP_ROOT) + "/furniture_office_801";
    const SceneRunCheck command; // the README's command (tests/e2e/scene_runs.txt)
    const std::string all = FurnitureBootLines("furniture_office_801.pads", kOfficeFrames, shots,
                                               {std::begin(kOfficeShots), std::end(kOfficeShots)}, {"props", "world"});
    ASSERT_FALSE(all.empty());
    const std::string props = CompareFurnitureGoldens(all, "furniture_office_801");
    // The props answered the player's rounds: the table top's event, the
    // extinguisher, the mug, the telephone and plants, the crate's last
    // stage, the picture, the speaker.
    for (const char* what : {"glass broke posted", "extinguisher 47: sprays", "cup 46: smashed", "rockable 41: kicked",
                             "plant 38: shedding", "plant 39: shedding", "plant 40: shedding", "crate 42: stage 4",
                             "picture 50: damage look 1", "picture 50: destroyed", "speaker 43: destroyed"})
        EXPECT_NE(std::string::npos, props.find(what)) << what;
    // Each of the crate's stages 1-4 fired its link: its event's script set
    // the stage's level flag (40-43) right after the stage, in order; the
    // fifth strike set nothing more.
    size_t after = 0;
    for (int stage = 1; stage <= 4; ++stage) {
        const size_t at = all.find("props: crate 42: stage " + std::to_string(stage), after);
        ASSERT_NE(std::string::npos, at) << stage;
        const size_t flag = all.find("world: level flag " + std::to_string(39 + stage) + " set", at);
        ASSERT_NE(std::string::npos, flag) << stage;
        EXPECT_LT(flag, all.find("props: crate 42: stage", at + 1)) << "flag " << 39 + stage << " after the next stage";
        after = flag;
    }
    EXPECT_EQ(std::string::npos, all.find("world: level flag 44 set"));
    // The round into the first console reached it: it broke.
    EXPECT_NE(std::string::npos, props.find("console 44: broken")) << "the first console";
    // The picture under the crosshair: its whole look before the rounds,
    // its destroyed look after (the block around the crosshair, the
    // crosshair's own pixels the same in both).
    // The window under the crosshair: whole, its glass in its grey frame;
    // broken, nothing of it is left there.
    // The glass table top is seen whole: its clear glass lightens the floor
    // it covers and its rim crosses the view along its far edge. Each is
    // taken against the brick wall behind the table, since the display's
    // exposure moves the whole picture with what else is in view (a guard
    // standing or lying): with the pane not drawn, the bare floor and the
    // table's far edge are about as light as the wall (0.99 and 1.01 of it),
    // with the pane drawn well over a third lighter.
    auto mean = [](const BootPicture& p, int x0, int y0, int x1, int y1) {
        double sum = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) sum += (p.At(x, y)[0] + p.At(x, y)[1] + p.At(x, y)[2]) / 3.0;
        return sum / ((x1 - x0) * (y1 - y0));
    };
    const BootPicture table = ReadBootPicture(BootSnapshotPath(shots, kOfficeShots[0]));
    const BootPicture tableBroken = ReadBootPicture(BootSnapshotPath(shots, kOfficeShots[1]));
    ASSERT_EQ(640, table.width);
    ASSERT_EQ(640, tableBroken.width);
    const double wall = mean(table, 250, 60, 380, 100);
    EXPECT_GT(mean(table, 250, 180, 420, 300) / wall, 1.2) << "the glass over the floor";
    EXPECT_GT(mean(table, 250, 120, 550, 140) / wall, 1.25) << "the far rim";
    // Broken, its shards are the pane's own pieces, grey-blue glass over
    // the table's area: no white carpet over the floor (with shards drawn
    // larger than their pieces, more than half of it was white).
    auto white = [](const BootPicture& p) {
        int n = 0;
        for (int y = 150; y < 300; ++y)
            for (int x = 220; x < 420; ++x) n += std::min({p.At(x, y)[0], p.At(x, y)[1], p.At(x, y)[2]}) > 190;
        return n;
    };
    EXPECT_LT(white(tableBroken), 1500);
    const BootPicture window = ReadBootPicture(BootSnapshotPath(shots, kOfficeShots[2]));
    const BootPicture windowBroken = ReadBootPicture(BootSnapshotPath(shots, kOfficeShots[3]));
    ASSERT_EQ(640, window.width);
    ASSERT_EQ(640, windowBroken.width);
    // Whole, its grey glass in its frame covers its place (light grey
    // pixels, no colour of the wood); its frame is a frame's grey, not
    // white: a white frame glowed like a light panel (some 7000 pixels).
    auto glassPixels = [](const BootPicture& p) {
        int n = 0;
        for (int y = 90; y < 355; ++y)
            for (int x = 255; x < 365; ++x) {
                const std::uint8_t* c = p.At(x, y);
                n += std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]}) < 16 && std::min({c[0], c[1], c[2]}) > 120;
            }
        return n;
    };
    auto whitePixels = [](const BootPicture& p) {
        int n = 0;
        for (int y = 90; y < 355; ++y)
            for (int x = 255; x < 365; ++x) n += std::min({p.At(x, y)[0], p.At(x, y)[1], p.At(x, y)[2]}) > 200;
        return n;
    };
    EXPECT_GT(glassPixels(window), 10000);
    EXPECT_GT(glassPixels(window), 4 * glassPixels(windowBroken)) << glassPixels(windowBroken);
    EXPECT_LT(whitePixels(window), 1000);
    // Broken, its shards fall where it stood: pieces of grey-blue glass
    // (blue over red, green not under it; the wood and brick behind are
    // red over blue), each the size of its piece of pane, more of them
    // than the whole pane's dark glass shows there.
    auto shardPixels = [](const BootPicture& p) {
        int n = 0;
        for (int y = 90; y < 330; ++y)
            for (int x = 240; x < 380; ++x) {
                const int r = p.At(x, y)[0], g = p.At(x, y)[1], b = p.At(x, y)[2];
                n += b >= r + 8 && g >= r && r + g + b > 240;
            }
        return n;
    };
    EXPECT_GE(shardPixels(windowBroken), 400);
    EXPECT_GT(shardPixels(windowBroken), 2 * shardPixels(window)) << shardPixels(window) << " whole";
    const BootPicture whole = ReadBootPicture(BootSnapshotPath(shots, kOfficeShots[4]));
    const BootPicture destroyed = ReadBootPicture(BootSnapshotPath(shots, kOfficeShots[5]));
    ASSERT_EQ(640, whole.width);
    ASSERT_EQ(640, destroyed.width);
    int differing = 0;
    for (int y = 205; y < 245; ++y)
        for (int x = 290; x < 348; ++x) {
            int d = 0;
            for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(int(whole.At(x, y)[c]) - int(destroyed.At(x, y)[c])));
            differing += d > 40;
        }
    EXPECT_GT(differing, (245 - 205) * (348 - 290) / 2);
    // Destroyed, it is still a picture, scorched and dull: its block is a
    // dark brown (red over blue, well clear of black), not the black board
    // it was.
    double red = 0, blue = 0, count = 0;
    int black = 0;
    for (int y = 212; y < 240; ++y)
        for (int x = 295; x < 343; ++x) {
            if (std::abs(x - 320) < 12 && std::abs(y - 224) < 12) continue; // the crosshair
            const std::uint8_t* c = destroyed.At(x, y);
            red += c[0], blue += c[2];
            black += std::max({c[0], c[1], c[2]}) < 40;
            ++count;
        }
    EXPECT_GT(red / count, 60.0);
    EXPECT_GT(red / count, blue / count + 20.0) << red / count << " red, " << blue / count << " blue";
    EXPECT_LT(black, int(count) / 10) << "of " << count;
}

} // namespace furniture801
