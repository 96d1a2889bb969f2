// Level 8-01 booted for development (`-map 8-01 -worldvariable
// PlayerInvulnerable=1`) with the range pad script (range_801.pads), on the
// hand-driven clock (1/60 s a frame): the player fires one round at each of
// the range's seven panels and the pipe twice, drops a glow stick, shoots
// the guard (whose gun falls and rattles), takes the shotgun and smoke
// grenades from the developer menu, fires a scatter volley at the tile
// panel, throws a smoke grenade and turns to watch its cloud; meanwhile the
// bullet shooter's two series strike the guard and the guard's AK bursts
// loop and tail. The "props" and "player" lines (each after its frame) and
// the sound log's weapon voices must equal the committed goldens; the
// pictures show the volley's holes, the guard's muzzle flash and his
// round's tracer, the smoke grenade's cloud, and the sound output carries
// the level's music with each of the player's rifle rounds above it and the
// shotgun's report at its volley.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/GameEntities/Props801Boot.h"
#include "tests/audio/SoundProbe.h"
#include "tests/common/DemoDisc.h"
#include "tests/common/SceneRun.h"

namespace range801 {

#ifdef BRONDELS_SANITIZE
// Every frame draws the whole screen: slow there. The short run checks the
// panel rounds only (no goldens, no pictures).
constexpr bool kShort = true;
#else
constexpr bool kShort = false;
#endif
constexpr long long kFrames = kShort ? 303 : 1673;
constexpr const char* kPads = "range_801.pads";
// The tile panel under the crosshair just before the scatter volley (1251)
// and once its smoke has cleared.
constexpr long long kBeforeVolley = 1245, kAfterVolley = 1280;
// The office doorway, where the smoke grenade comes to rest, just before it
// goes off (1540) and with its cloud risen.
constexpr long long kBeforeCloud = 1535, kCloud = 1620;
// Two seconds on, the cloud still a haze: no puff has settled as an opaque
// red blot on the floor.
constexpr long long kCloudLater = 1660;
// The player's first round (its line at 135) is drawn at 138: the frames
// either side of it show no flash.
constexpr long long kBeforeOwnShot = 137, kOwnShot = 138, kAfterOwnShot = 139;

// The guard's AK bursts whose lines say "shoots" at 540 and 554 are drawn
// three pictures later (543, 557), the flash across the muzzle facing the
// player: the box round the guard's gun hand then holds the flash's pale
// yellow, which a picture a little earlier has none of.
struct MuzzleProbe {
    long long before, shot;
    int x0, y0, x1, y1;
};
constexpr MuzzleProbe kMuzzleProbes[] = {{538, 543, 80, 235, 125, 280}, {555, 557, 262, 235, 307, 280}};
// The burst whose line says "shoots" at 358 is drawn at 361, his muzzle at
// the view's left edge: its round passes over the player's head (it meets
// the far wall), so its tracer crosses the whole view. The rounds of the
// bursts at 540 and 554 meet the player himself.
constexpr MuzzleProbe kTracerProbe = {355, 361, 0, 240, 45, 285};

TEST(Range801PadsChild, Boot) {
    RunProps801Child();
}

// The sound log's voices of the weapons' sounds (shots, impacts, the AK's
// loop and tail, the dropped gun's rattle), without time, frame and
// volume: "voice start|stop N player P sound S".
std::string RangeVoices(const std::string& log) {
    std::stringstream in(log), kept;
    std::string line;
    while (std::getline(in, line)) {
        size_t voice = line.find(": voice start ");
        if (voice == std::string::npos) voice = line.find(": voice stop ");
        if (voice == std::string::npos || line.find("sound sfx\\weapons\\") == std::string::npos) continue;
        std::string text = line.substr(voice + 2);
        const size_t volume = text.find(" volume ");
        if (volume != std::string::npos) text.erase(volume);
        kept << text << '\n';
    }
    return kept.str();
}

// The bullet holes round the crosshair: pixels whose brightest channel is
// at least 25 below that of every pixel 5 away (straight or diagonal), in
// the block round the picture's centre, the crosshair's own rows and
// columns left out. The panels' colours are bright and the holes' dark grey
// texels small, so each hole shows as a few such pixels.
int HolePixels(const BootPicture& p) {
    const auto value = [&](int x, int y) {
        const std::uint8_t* c = p.At(x, y);
        return std::max({int(c[0]), int(c[1]), int(c[2])});
    };
    const auto crosshair = [](int x, int y) { return (x >= 317 && x <= 322) || (y >= 221 && y <= 226); };
    static constexpr int kRing[8][2] = {{-5, 0}, {5, 0}, {0, -5}, {0, 5}, {-4, -4}, {4, 4}, {-4, 4}, {4, -4}};
    int holes = 0;
    for (int y = 190; y < 260; ++y)
        for (int x = 280; x < 360; ++x) {
            if (crosshair(x, y)) continue;
            int ring = 256;
            for (const auto& d : kRing)
                if (!crosshair(x + d[0], y + d[1])) ring = std::min(ring, value(x + d[0], y + d[1]));
            holes += ring < 256 && value(x, y) < ring - 25;
        }
    return holes;
}

// The dark specks round the crosshair: groups of touching pixels whose
// brightness (r + g + b) lies more than 120 below the block's median, the
// crosshair's own rows and columns left out; each speck's width and height.
struct Speck {
    int width = 0, height = 0;
};
std::vector<Speck> DarkSpecks(const BootPicture& p) {
    constexpr int x0 = 280, y0 = 190, x1 = 360, y1 = 260;
    const auto crosshair = [](int x, int y) { return (x >= 317 && x <= 322) || (y >= 221 && y <= 226); };
    const auto value = [&](int x, int y) { return int(p.At(x, y)[0]) + p.At(x, y)[1] + p.At(x, y)[2]; };
    std::vector<int> values;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (!crosshair(x, y)) values.push_back(value(x, y));
    std::nth_element(values.begin(), values.begin() + long(values.size() / 2), values.end());
    const int median = values[values.size() / 2];
    std::vector<std::uint8_t> dark(std::size_t((x1 - x0) * (y1 - y0)), 0);
    const auto at = [&](int x, int y) -> std::uint8_t& { return dark[std::size_t((y - y0) * (x1 - x0) + (x - x0))]; };
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) at(x, y) = !crosshair(x, y) && value(x, y) < median - 120;
    std::vector<Speck> specks;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            if (at(x, y) != 1) continue;
            int lx = x, hx = x, ly = y, hy = y;
            std::vector<std::pair<int, int>> open = {{x, y}};
            at(x, y) = 2;
            while (!open.empty()) {
                const auto [cx, cy] = open.back();
                open.pop_back();
                lx = std::min(lx, cx), hx = std::max(hx, cx), ly = std::min(ly, cy), hy = std::max(hy, cy);
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = cx + dx, ny = cy + dy;
                        if (nx < x0 || nx >= x1 || ny < y0 || ny >= y1 || at(nx, ny) != 1) continue;
                        at(nx, ny) = 2;
                        open.push_back({nx, ny});
                    }
            }
            specks.push_back({hx - lx + 1, hy - ly + 1});
        }
    return specks;
}

// The smoke grenade's cloud (its puffs red, greying with age) in the box
// left of the gun, low in the view: pixels whose red stands out over green
// by at least 25 more than in the picture before it went off, and those of
// them painted the cloud's own red (red 200 or more, green and blue under
// 70), which only an opaque cloud leaves.
struct CloudBox {
    int reddened = 0, solid = 0;
};
CloudBox ReadCloudBox(const BootPicture& before, const BootPicture& cloud) {
    CloudBox box;
    for (int y = 200; y < 420; ++y)
        for (int x = 40; x < 420; ++x) {
            const std::uint8_t *b = before.At(x, y), *c = cloud.At(x, y);
            if (int(c[0]) - int(c[1]) < int(b[0]) - int(b[1]) + 25) continue;
            ++box.reddened;
            box.solid += c[0] >= 200 && c[1] < 70 && c[2] < 70;
        }
    return box;
}

// The box's flash pixels (red and green both at least 170, blue well
// under them: the wood, the floor and the guard have none, and the office
// window's shards on the floor by him are blue-grey) and its mean
// brightness.
struct MuzzleBox {
    int flash = 0;
    double mean = 0;
};
MuzzleBox ReadMuzzleBox(const BootPicture& p, const MuzzleProbe& m) {
    MuzzleBox box;
    long long sum = 0;
    for (int y = m.y0; y < m.y1; ++y)
        for (int x = m.x0; x < m.x1; ++x) {
            const std::uint8_t* c = p.At(x, y);
            box.flash += std::min(c[0], c[1]) >= 170 && c[2] + 20 < std::min(c[0], c[1]);
            sum += c[0] + c[1] + c[2];
        }
    box.mean = double(sum) / (3.0 * (m.x1 - m.x0) * (m.y1 - m.y0));
    return box;
}

// The guard's tracer: the pixels outside the box round his gun hand in the
// bullet's pale yellow (red and green both at least 200, blue 25 or more
// under them: the flash's own colour, which nothing of the range has, so
// out of the box only the streak the round leaves towards the player), how
// far they reach across and down the view, and the straight line fitted
// through them (least squares, rows against columns): where it crosses the
// box's middle column and how many of the pixels lie within 16 pixels of it.
struct TracerStreak {
    int pixels = 0, x0 = 640, x1 = -1, y0 = 448, y1 = -1;
    double rowAtMuzzle = -1.0;
    int nearLine = 0;
};
TracerStreak ReadTracerStreak(const BootPicture& p, const MuzzleProbe& m) {
    TracerStreak t;
    std::vector<std::pair<int, int>> points;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            if (x >= m.x0 && x < m.x1 && y >= m.y0 && y < m.y1) continue;
            const std::uint8_t* c = p.At(x, y);
            const int low = std::min(c[0], c[1]);
            if (low < 200 || c[2] + 25 > low) continue;
            points.emplace_back(x, y);
            t.x0 = std::min(t.x0, x), t.x1 = std::max(t.x1, x), t.y0 = std::min(t.y0, y), t.y1 = std::max(t.y1, y);
        }
    t.pixels = static_cast<int>(points.size());
    if (t.x1 <= t.x0) return t;
    double mx = 0, my = 0;
    for (const auto& [x, y] : points) mx += x, my += y;
    mx /= t.pixels, my /= t.pixels;
    double sxx = 0, sxy = 0;
    for (const auto& [x, y] : points) sxx += (x - mx) * (x - mx), sxy += (x - mx) * (y - my);
    const double slope = sxy / sxx;
    t.rowAtMuzzle = my + slope * ((m.x0 + m.x1) / 2.0 - mx);
    for (const auto& [x, y] : points)
        t.nearLine += std::abs(y - (my + slope * (x - mx))) / std::sqrt(1.0 + slope * slope) <= 16.0;
    return t;
}

// The player's own muzzle flash: the pixels of the gun's side of the view
// (right of the crosshair, above the HUD's corner) that brighten by 60 or
// more in both red and green over the picture before the shot, and the box
// they span. The flash adds its light to what is behind it, and it lies
// along the barrel, which runs from the lower right in towards the view's
// centre: its box is wider than it is tall (a flash standing up from the
// muzzle would be a tall, thin column).
struct OwnFlash {
    int pixels = 0, x0 = 640, y0 = 448, x1 = -1, y1 = -1;
};
OwnFlash ReadOwnFlash(const BootPicture& before, const BootPicture& shot) {
    OwnFlash f;
    for (int y = 100; y < 400; ++y)
        for (int x = 360; x < 640; ++x) {
            const std::uint8_t *b = before.At(x, y), *c = shot.At(x, y);
            if (int(c[0]) < int(b[0]) + 60 || int(c[1]) < int(b[1]) + 60) continue;
            ++f.pixels;
            f.x0 = std::min(f.x0, x), f.x1 = std::max(f.x1, x);
            f.y0 = std::min(f.y0, y), f.y1 = std::max(f.y1, y);
        }
    return f;
}

// The range heard, from a second in (the music's start) until the player
// opens the developer menu (the game pauses): the music plays on, no frame
// of it silent, and each of the player's rifle rounds (a "shot (weapon 23"
// line at its frame) stands at least 6 dB above that stretch's median level
// in each channel (the music with the range's drip and radio), alike in
// both channels (the player's own gun sounds where the listener is; a
// round that a guard's round meets the player beside is left out); no
// sample of the whole output is clipped.
void ExpectRangeHeard(const std::string& lines) {
    const std::vector<std::int16_t> samples = soundprobe::ReadWav(Props801SoundOut(kPads));
    const std::vector<soundprobe::Level> frames = soundprobe::FrameLevels(samples);
    ASSERT_GE(static_cast<long long>(frames.size()), kFrames - 1);
    EXPECT_EQ(0u, soundprobe::ClippedSamples(samples));
    const std::vector<soundprobe::LogLine> log = soundprobe::ReadSoundLog(Props801SoundLog(kPads));
    const long long music = soundprobe::FirstFrame(log, "control calm of Music\\Car Park Music played");
    ASSERT_GE(music, 0);
    const long long pause = soundprobe::FirstFrame(log, "pause Music on", music);
    ASSERT_GT(pause, music + 300);
    EXPECT_GT(soundprobe::QuietestFrame(frames, music + 30, pause), -50.0) << "the music fell silent";
    const double bedLeft = soundprobe::MedianLevel(frames, music + 30, pause, true);
    const double bedRight = soundprobe::MedianLevel(frames, music + 30, pause, false);
    // The frames at which a guard's round meets the player: its impact
    // sounds at his body, off to one side, over his own shot.
    std::set<long long> hitsOnPlayer;
    {
        std::stringstream hits(lines);
        for (std::string line; std::getline(hits, line);)
            if (line.find("firer 6 hits") != std::string::npos && line.find(": entity 3,") != std::string::npos)
                hitsOnPlayer.insert(std::atoll(line.c_str()));
    }
    std::stringstream in(lines);
    int shots = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.find(" shot (weapon 23,") == std::string::npos) continue;
        const long long shot = std::atoll(line.c_str());
        if (shot < music + 30 || shot + 4 > pause) continue;
        if (hitsOnPlayer.lower_bound(shot - 1) != hitsOnPlayer.end() && *hitsOnPlayer.lower_bound(shot - 1) < shot + 4)
            continue;
        SCOPED_TRACE(line);
        ++shots;
        soundprobe::Level loudest{soundprobe::kSilence, soundprobe::kSilence};
        for (long long f = shot - 1; f < shot + 4; ++f)
            if (frames[std::size_t(f)].left + frames[std::size_t(f)].right > loudest.left + loudest.right)
                loudest = frames[std::size_t(f)];
        EXPECT_GT(loudest.left, bedLeft + 6.0);
        EXPECT_GT(loudest.right, bedRight + 6.0);
        EXPECT_NEAR(loudest.left, loudest.right, 3.0);
    }
    EXPECT_GE(shots, 8) << "a round at each panel, the pipe twice and the guard";
}

// The shotgun's report: its arms play the fire clip, whose "Sound" trigger
// sounds the report as the clip starts. The arms animate before the controls
// each frame, so the clip starts in the frame after the shot's line. Every
// scatter volley (a "shot (weapon 24" line) has exactly one report voice
// starting at its frame or the next and no other gun's fire sound (the
// player's code sounds no shotgun shot), and the output within five frames
// of the shot stands at least 6 dB above the median of the second before
// it, alike in both channels.
void ExpectShotgunHeard(const std::string& lines) {
    const std::vector<std::int16_t> samples = soundprobe::ReadWav(Props801SoundOut(kPads));
    const std::vector<soundprobe::Level> frames = soundprobe::FrameLevels(samples);
    const std::vector<soundprobe::LogLine> log = soundprobe::ReadSoundLog(Props801SoundLog(kPads));
    const std::string report = "sound sfx\\weapons\\franchi-spas\\franchi_spas12_fire.wav";
    std::stringstream in(lines);
    int volleys = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.find(" shot (weapon 24,") == std::string::npos) continue;
        const long long shot = std::atoll(line.c_str());
        SCOPED_TRACE(line);
        ++volleys;
        int reports = 0, otherShots = 0;
        for (const soundprobe::LogLine& l : log) {
            if (l.frame < shot || l.frame > shot + 1 || l.text.find("voice start ") != 0) continue;
            reports += l.text.find(report) != std::string::npos;
            otherShots += l.text.find("_fire.wav") != std::string::npos && l.text.find(report) == std::string::npos;
        }
        EXPECT_EQ(1, reports) << "one report a volley";
        EXPECT_EQ(0, otherShots);
        ASSERT_LT(shot + 5, static_cast<long long>(frames.size()));
        const double bedLeft = soundprobe::MedianLevel(frames, shot - 60, shot, true);
        const double bedRight = soundprobe::MedianLevel(frames, shot - 60, shot, false);
        soundprobe::Level loudest{soundprobe::kSilence, soundprobe::kSilence};
        for (long long f = shot; f < shot + 5; ++f)
            if (frames[std::size_t(f)].left + frames[std::size_t(f)].right > loudest.left + loudest.right)
                loudest = frames[std::size_t(f)];
        EXPECT_GT(loudest.left, bedLeft + 6.0);
        EXPECT_GT(loudest.right, bedRight + 6.0);
        EXPECT_NEAR(loudest.left, loudest.right, 3.0);
    }
    EXPECT_EQ(1, volleys) << "the scatter volley at the tile panel";
}

TEST(Range801Pads, PanelsGuardGunVolleyAndGrenade) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    Props801Run run;
    run.pads = kPads;
    run.frames = kFrames;
    run.channels = {"props", "player"};
    run.soundLog = true;
    run.soundOut = !kShort;
    const std::string shots = std::string(BRONDELS_TEST_TMP_ROOT) + "/range_801";
    if (!kShort) {
        run.shotsDir = shots;
        run.shots = {kBeforeVolley, kAfterVolley,   kBeforeCloud, kCloud,
                     kCloudLater,   kBeforeOwnShot, kOwnShot,     kAfterOwnShot};
        for (const MuzzleProbe& m : kMuzzleProbes) run.shots.insert(run.shots.end(), {m.before, m.shot});
        run.shots.insert(run.shots.end(), {kTracerProbe.before, kTracerProbe.shot});
    }
    const SceneRunCheck command(!kShort); // the README's command (tests/e2e/scene_runs.txt)
    const std::string all = Props801Lines("Range801PadsChild.Boot", run);
    ASSERT_FALSE(all.empty());
    if (kShort) {
        for (const char* line : {"hits surface 1 at", "sparks dust chips (3); stop", "hits surface 2 at", "sparks (1); stop"})
            EXPECT_NE(std::string::npos, all.find(line)) << line;
        return;
    }
    const std::string lines = KeepProps801Lines(all, {"props: ", "player: "});
    ExpectProps801Golden(lines, "range_801_props.txt");
    ExpectRangeHeard(lines);
    ExpectShotgunHeard(lines);
    const std::string voices = RangeVoices(ReadProps801File(Props801SoundLog(kPads)));
    ExpectProps801Golden(voices, "range_801_sounds.txt");
    // The scene's outcomes, read from the lines (the golden holds them all;
    // these say what the scene is for).
    struct Expect {
        const char* text;
        const char* why;
    };
    const Expect expected[] = {
        {"firer 4 hits surface 1 at", "a round on the concrete panel"},
        {"sparks dust chips (3); stop", "concrete bursts"},
        {"sparks (1); stop", "metal sparks"},
        {"gas leak steam (1); stop", "the pipe's first round leaks gas"},
        {"firer 4 hits surface 19 at", "a round on the snow panel"},
        {"glow stick", "the glow stick"},
        {"kind 5 firer 4 hits surface 6", "the scatter volley on the tile panel"},
        {"sound none; stop", "scatter pellets make no sound"},
        {": smoke cloud at", "the smoke grenade goes off"},
        {": loop stops, tail", "the guard's AK tails"},
        {"9 above its holder", "the guard's gun lands"},
        {"shell ", "shells drop by the player"},
    };
    for (const Expect& e : expected) EXPECT_NE(std::string::npos, lines.find(e.text)) << e.why;
    // The pipe's second round: one of the pipe's impact sounds, no leak
    // (which sound is drawn at random).
    bool pipeSoundAlone = false;
    for (int i = 1; i <= 5; ++i)
        pipeSoundAlone |= lines.find("bullet-impacts\\pipes\\pipe0" + std::to_string(i) + ".wav; stop") != std::string::npos;
    EXPECT_TRUE(pipeSoundAlone) << "the pipe's second round: sound, no leak";
    // A leak once for the two pipe rounds; 20 pellets.
    size_t leaks = 0, pellets = 0;
    for (size_t at = lines.find("gas leak"); at != std::string::npos; at = lines.find("gas leak", at + 1)) ++leaks;
    for (size_t at = lines.find("kind 5 firer 4"); at != std::string::npos; at = lines.find("kind 5 firer 4", at + 1))
        ++pellets;
    EXPECT_EQ(1u, leaks);
    EXPECT_EQ(20u, pellets);
    EXPECT_NE(std::string::npos, voices.find("sound sfx\\weapons\\drop-weapon0")) << "the gun's rattle";
    EXPECT_NE(std::string::npos, voices.find("sound sfx\\weapons\\enemy-weapons\\ak-47\\ak47-loopend.wav"));
    // The volley's holes, laid with the tile panel's bullet-hole texture,
    // show round the crosshair: dark specks the panel did not have before,
    // each about as wide as its 5-unit decal (4 or 5 pixels from here).
    const BootPicture before = ReadBootPicture(BootSnapshotPath(shots, kBeforeVolley));
    const BootPicture after = ReadBootPicture(BootSnapshotPath(shots, kAfterVolley));
    ASSERT_EQ(640, before.width);
    ASSERT_EQ(640, after.width);
    const int holesBefore = HolePixels(before), holesAfter = HolePixels(after);
    EXPECT_GE(holesAfter, 36);
    EXPECT_GE(holesAfter, 4 * std::max(holesBefore, 1)) << holesBefore << " before";
    // Each pellet's hole is a 5-unit decal, which from here (the tile panel's
    // 150 units some 110 pixels wide) is a speck about 4 pixels across: many
    // separate specks, none wider or taller than 6 pixels.
    const std::vector<Speck> specks = DarkSpecks(after);
    EXPECT_GE(specks.size(), 6u);
    for (const Speck& k : specks) {
        EXPECT_LE(k.width, 6);
        EXPECT_LE(k.height, 6);
    }
    // The smoke grenade's cloud rises in view by the doorway, a translucent
    // haze: the scene shows through it, nowhere an opaque red.
    const BootPicture doorway = ReadBootPicture(BootSnapshotPath(shots, kBeforeCloud));
    const BootPicture cloud = ReadBootPicture(BootSnapshotPath(shots, kCloud));
    ASSERT_EQ(640, doorway.width);
    ASSERT_EQ(640, cloud.width);
    const CloudBox box = ReadCloudBox(doorway, cloud);
    // (Its puffs are drawn at random: some 9000 to 11000 pixels redden.)
    EXPECT_GE(box.reddened, 8000);
    EXPECT_LE(box.solid, box.reddened / 100) << box.reddened << " reddened";
    const CloudBox later = ReadCloudBox(doorway, ReadBootPicture(BootSnapshotPath(shots, kCloudLater)));
    EXPECT_LE(later.solid, later.reddened / 100 + 10) << later.reddened << " reddened";
    // The player's own flash shows on the frame of the shot alone, bright,
    // along the barrel.
    const BootPicture ownBefore = ReadBootPicture(BootSnapshotPath(shots, kBeforeOwnShot));
    const OwnFlash own = ReadOwnFlash(ownBefore, ReadBootPicture(BootSnapshotPath(shots, kOwnShot)));
    const OwnFlash gone = ReadOwnFlash(ownBefore, ReadBootPicture(BootSnapshotPath(shots, kAfterOwnShot)));
    EXPECT_GE(own.pixels, 1500);
    EXPECT_GT(own.x1 - own.x0, own.y1 - own.y0) << "x " << own.x0 << "-" << own.x1 << ", y " << own.y0 << "-" << own.y1;
    EXPECT_LE(gone.pixels, 300);
    // The guard's muzzle flash in the pictures of its shots.
    for (const MuzzleProbe& m : kMuzzleProbes) {
        SCOPED_TRACE(m.shot);
        const BootPicture pictureBefore = ReadBootPicture(BootSnapshotPath(shots, m.before));
        const BootPicture pictureShot = ReadBootPicture(BootSnapshotPath(shots, m.shot));
        ASSERT_EQ(640, pictureBefore.width);
        ASSERT_EQ(640, pictureShot.width);
        const MuzzleBox quiet = ReadMuzzleBox(pictureBefore, m), flash = ReadMuzzleBox(pictureShot, m);
        EXPECT_LE(quiet.flash, 2);
        EXPECT_GE(flash.flash, 30);
        EXPECT_GT(flash.mean, quiet.mean + 3.0) << quiet.mean << " before";
    }
    // A burst's round leaves its tracer: a bright streak from his muzzle
    // across the view, where the picture before it has none.
    {
        const MuzzleProbe& m = kTracerProbe;
        const TracerStreak none = ReadTracerStreak(ReadBootPicture(BootSnapshotPath(shots, m.before)), m);
        const TracerStreak streak = ReadTracerStreak(ReadBootPicture(BootSnapshotPath(shots, m.shot)), m);
        EXPECT_LE(none.pixels, 10);
        EXPECT_GE(streak.pixels, 500);
        EXPECT_GE(streak.x1 - streak.x0, 150) << "x " << streak.x0 << "-" << streak.x1;
        // One straight streak along the shot's line: most of its pixels
        // close to the fitted line, which runs out of the muzzle's box and
        // on up across the view (the round passes over the player's eye and
        // on past him; so near him the streak widens to some 40 pixels,
        // whose rim lies beyond the line's 16).
        EXPECT_GE(streak.nearLine, streak.pixels * 85 / 100) << streak.pixels << " pixels";
        EXPECT_GE(streak.rowAtMuzzle, m.y0);
        EXPECT_LT(streak.rowAtMuzzle, m.y1);
        EXPECT_LE(streak.y0, 100) << "y " << streak.y0 << "-" << streak.y1;
    }
}

} // namespace range801
