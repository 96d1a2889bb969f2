// Level 8-01 booted for development (`-map 8-01 -worldvariable
// PlayerInvulnerable=1`) with the grenade pad script (blasts_801.pads), once
// for each grenade kind, on the hand-driven clock (1/60 s a frame). The
// kind comes from the card each run is given: card 1A's profile 1, written
// by our profile-card writer, holds it in equipment byte 182. The player
// walks into the office, cooks the grenade and throws it at the north wall
// by the consoles, under the fittings:
// - concussion (0): the blast's flash and fireball, debris, the fittings
//   broken with their flicker-out and light-out events, both consoles
//   broken inside the blast, the guard killed by it;
// - EMP (1): the pulse grows to its radius, breaking the consoles as it
//   reaches them, then its box breaks the fittings, which throw sparks from
//   their looks' spark points;
// - smoke (2) and CS gas (3): the cloud and its blocking sphere; in the gas
//   the player coughs and the guard is gassed;
// - flash-bang (4): the light flash, the player and the guard blinded.
// The blast lines of the five runs in order (each after its frame) and the
// sound log's blast, fitting and console voices must equal the committed
// goldens; the concussion run's snapshots, the EMP run's pulse passing the
// player and its view of the fittings breaking are probed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/GameEntities/Props801Boot.h"
#include "tools/lib/ProfileCardWriter.h"
#include "tests/common/DemoDisc.h"

namespace blasts801 {

const std::string kBlastsGoldenDir = std::string(BRONDELS_SOURCE_DIR) + "/tests/GameEntities/golden/";
// The concussion run lasts until the blast has left the world (and takes
// the snapshots); the others end once their effect has run a few seconds.
constexpr long long kConcussionFrames = 1313;
constexpr long long kOtherFrames = 1253;
// Snapshots of the concussion run: the office before the blast, the blast's
// flash, its fireball's smoke, the same smoke once the player has looked
// back down from the ceiling (3.5 s older), the office after the fittings
// broke.
constexpr long long kLitShot = 672, kFlashShot = 733, kFireballShot = 776, kThinSmokeShot = 990, kDarkShot = 1303;
// Snapshots of the EMP run, the player looking up at the fittings: just
// before its box breaks them (frame 806) and with their sparks.
constexpr long long kWholeShot = 805, kSparksShot = 810;
// The EMP run before its grenade goes off, with its pulse's shell reaching
// the player, and with the shell past him.
constexpr long long kBeforePulseShot = 700, kPulseShot = 760, kInsidePulseShot = 780;

// Each kind, its run's length and what its run must show.
struct BlastsKind {
    int kind;
    const char* name;
    long long frames;
    std::vector<const char*> shows;
};
const BlastsKind kBlastsKinds[] = {
    {0, "concussion", kConcussionFrames,
     {"concussion, explosion kind", "scale 0.50, radius 500, event posted, fittings broken 3, fragments 32",
      "props: light flash", "broken, light out posted", "console 44: broken (explosion)",
      "console 45: broken (explosion)", ": killed by an explosion", ": gone"}},
    {1,
     "EMP",
     kOtherFrames,
     {"emp pulse at", "max radius 1000", "fittings broken 3", "breaks, 2 sparks", "breaks, 4 sparks", "breaks, 6 sparks",
      "broken, light out posted"}},
    {2, "smoke", kOtherFrames, {"smoke cloud at", "blocking sphere kind 20", "surface 20"}},
    {3, "CS gas", kOtherFrames, {"cs gas cloud at", "surface 27", "player: 3 gas on", ": gassed"}},
    {4, "flash-bang", kOtherFrames, {"light flash", "player: 3 flash (", ": flash-bang at"}},
};

std::string BlastsText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The child: boots 8-01 with the pad script on the cards folder its parent
// named and writes its "props", "player", "ai" and "world" lines to standard
// error, each after the frame it came in.
TEST(Blasts801PadsChild, Boot) {
    RunProps801Child();
}

// Writes the card for `kind` into a fresh cards folder and runs the child on
// it for `frames` frames; its lines, "" on failure.
std::string BlastsBootLines(int kind, long long frames, const std::string& shots = {},
                            const std::vector<long long>& at = {}) {
    Props801Run run;
    run.pads = "blasts_801.pads";
    run.frames = frames;
    run.channels = {"props", "player", "ai", "world"};
    run.soundLog = true;
    run.cardsDir = FreshCardsFolder();
    if (!shots.empty()) {
        run.shotsDir = shots;
        run.shots = at;
    }
    std::string error;
    if (!tools::WriteProfileCard(run.cardsDir, 0, 0, tools::GrenadeProfile("BLASTS", kind), &error)) {
        ADD_FAILURE() << "card for kind " << kind << ": " << error;
        return "";
    }
    return Props801Lines("Blasts801PadsChild.Boot", run);
}

// The frame-prefixed lines of the blasts, the fittings, the grenade and what
// the player and guard make of them (the guard's "gassed", said every frame
// he stays in the gas, only the first time).
std::string BlastsLines(const std::string& lines) {
    static const std::regex kept(
        "^[0-9]+ (props: (explosion|shaped charge|pulse|light flash|gas sphere|fitting|grenade|emergency|collision "
        "block|console|vending machine|cooler)|player: [0-9]+ (gas |flash |grenade)|ai: [0-9]+: "
        "(heard|gassed|flash-bang|killed)|world: development boot).*");
    std::stringstream in(lines), out;
    std::string line;
    bool gassed = false;
    while (std::getline(in, line)) {
        if (!std::regex_match(line, kept)) continue;
        if (line.find(": gassed") != std::string::npos) {
            if (gassed) continue;
            gassed = true;
        }
        out << line << '\n';
    }
    return out.str();
}

// The sound log's voices of the blasts', fittings' and consoles' sounds,
// without time, frame and volume.
std::string BlastsVoices(const std::string& log) {
    std::stringstream in(log), out;
    std::string line;
    while (std::getline(in, line)) {
        const size_t voice = line.find(": voice ");
        if (voice == std::string::npos) continue;
        const bool blast = line.find("strat-specific\\grenades\\") != std::string::npos &&
                           line.find("bleep") == std::string::npos;
        if (!blast && line.find("strat-specific\\lightfitting\\") == std::string::npos &&
            line.find("strat-specific\\destructablecomputerconsole\\") == std::string::npos)
            continue;
        std::string text = line.substr(voice + 2);
        const size_t volume = text.find(" volume ");
        if (volume != std::string::npos) text.erase(volume);
        out << text << '\n';
    }
    return out.str();
}

// Mean brightness (r + g + b) / 3 of a block of a snapshot.
double BlastsBrightness(const BootPicture& p, int x0, int y0, int x1, int y1) {
    double sum = 0.0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) sum += (p.At(x, y)[0] + p.At(x, y)[1] + p.At(x, y)[2]) / 3.0;
    return sum / ((x1 - x0) * (y1 - y0));
}

// Mean of one channel (0 red, 1 green, 2 blue) over the snapshot's upper
// band (the office's walls above the people, whose clothes' colours would
// count for more than the flash's light).
double BlastsChannel(const BootPicture& p, int channel) {
    constexpr int kBand = 160;
    double sum = 0.0;
    for (int y = 0; y < kBand; ++y)
        for (int x = 0; x < p.width; ++x) sum += p.At(x, y)[channel];
    return sum / (double(p.width) * kBand);
}

// The share of a block's pixels through which the scene still shows
// (brightness (r + g + b) / 3 above 20): the smoke darkens the wall behind
// it without hiding it.
double BlastsShowThrough(const BootPicture& p, int x0, int y0, int x1, int y1) {
    int seen = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) seen += (p.At(x, y)[0] + p.At(x, y)[1] + p.At(x, y)[2]) > 60;
    return double(seen) / ((x1 - x0) * (y1 - y0));
}

// Mean of one channel (0 red, 1 green, 2 blue) over a block.
double BlastsMean(const BootPicture& p, int x0, int y0, int x1, int y1, int channel) {
    double sum = 0.0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) sum += p.At(x, y)[channel];
    return sum / ((x1 - x0) * (y1 - y0));
}

// The share of a block's pixels whose brightness (r + g + b) differs by
// more than 45 from the pixel 3 rows below: the brick's mortar lines and
// the edges of what stands in front of the wall; a flat, opaque colour
// over the block has next to none.
double BlastsEdgeShare(const BootPicture& p, int x0, int y0, int x1, int y1) {
    int edges = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const std::uint8_t *a = p.At(x, y), *b = p.At(x, y + 3);
            edges += std::abs((a[0] + a[1] + a[2]) - (b[0] + b[1] + b[2])) > 45;
        }
    return double(edges) / ((x1 - x0) * (y1 - y0));
}

// The pixels of a block of a snapshot brighter by more than 50 than the
// block's median (brightness (r + g + b) / 3): small bright dots on a
// plainer ground.
int BlastsBrightDots(const BootPicture& p, int x0, int y0, int x1, int y1) {
    std::vector<double> v;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) v.push_back((p.At(x, y)[0] + p.At(x, y)[1] + p.At(x, y)[2]) / 3.0);
    std::vector<double> sorted = v;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2), sorted.end());
    const double median = sorted[sorted.size() / 2];
    return static_cast<int>(std::count_if(v.begin(), v.end(), [median](double b) { return b > median + 50.0; }));
}

TEST(Blasts801Pads, EachGrenadeKindFromItsCard) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
#ifdef BRONDELS_SANITIZE
    GTEST_SKIP() << "five long runs; the unsanitized build runs them";
#endif
    const std::string shots = std::string(BRONDELS_TEST_TMP_ROOT) + "/blasts_801";
    const std::string sparkShots = shots + "_sparks";
    std::string lines, voices;
    for (const BlastsKind& k : kBlastsKinds) {
        const std::string all =
            k.kind == 0   ? BlastsBootLines(k.kind, k.frames, shots,
                                            {kLitShot, kFlashShot, kFireballShot, kThinSmokeShot, kDarkShot})
            : k.kind == 1 ? BlastsBootLines(k.kind, k.frames, sparkShots,
                                            {kBeforePulseShot, kPulseShot, kInsidePulseShot, kWholeShot, kSparksShot})
                          : BlastsBootLines(k.kind, k.frames);
        ASSERT_FALSE(all.empty()) << k.name;
        const std::string run = BlastsLines(all);
        // The card's kind reached the player, and its grenade did its work.
        EXPECT_NE(std::string::npos, run.find("grenades of kind " + std::to_string(k.kind))) << k.name;
        EXPECT_NE(std::string::npos, run.find("(type " + std::to_string(k.kind) + ", fuse")) << k.name;
        for (const char* what : k.shows) EXPECT_NE(std::string::npos, run.find(what)) << k.name << ": " << what;
        lines += std::string("== ") + k.name + "\n" + run;
        voices += std::string("== ") + k.name + "\n" + BlastsVoices(BlastsText(Props801SoundLog("blasts_801.pads")));
    }
    // The concussion's pictures: the blast's flash (its white burst over the
    // orange light) brightens the whole frame, the walls' red with it; the
    // fireball's smoke (its colour falls to black within a third of a
    // second) darkens the middle of the view; the console in view by the
    // north wall, pale before the blast, shows its dark broken look after it.
    const BootPicture before = ReadBootPicture(BootSnapshotPath(shots, kLitShot));
    const BootPicture flash = ReadBootPicture(BootSnapshotPath(shots, kFlashShot));
    const BootPicture smoke = ReadBootPicture(BootSnapshotPath(shots, kFireballShot));
    const BootPicture thin = ReadBootPicture(BootSnapshotPath(shots, kThinSmokeShot));
    const BootPicture after = ReadBootPicture(BootSnapshotPath(shots, kDarkShot));
    for (const BootPicture* p : {&before, &flash, &smoke, &thin, &after}) ASSERT_EQ(640, p->width);
    const double redBefore = BlastsChannel(before, 0), redFlash = BlastsChannel(flash, 0);
    EXPECT_GT(redFlash, redBefore + 2.0);
    EXPECT_GT(BlastsBrightness(flash, 0, 0, flash.width, flash.height),
              1.4 * BlastsBrightness(before, 0, 0, before.width, before.height));
    EXPECT_LT(BlastsBrightness(smoke, 200, 120, 440, 330), 0.75 * BlastsBrightness(before, 200, 120, 440, 330));
    // The smoke is translucent, densest at its heart, yet even there the
    // wall's brick shows through: the 80 x 80 pixels round the crosshair
    // keep a third of their brightness and the brick's red over its blue
    // (a solid black core measured (9, 9, 9) there). Each puff's alpha
    // starts at 0.75, on the chip's scale under one, and the wisps are
    // thin. 3.5 s later it has thinned to a haze.
    const double heartBefore = BlastsBrightness(before, 280, 200, 360, 280),
                 heart = BlastsBrightness(smoke, 280, 200, 360, 280);
    EXPECT_GE(heart, heartBefore / 3.0) << heartBefore << " before";
    EXPECT_GE(BlastsMean(smoke, 280, 200, 360, 280, 0), 2.0 * BlastsMean(smoke, 280, 200, 360, 280, 2));
    const double seenSmoke = BlastsShowThrough(smoke, 200, 120, 440, 330),
                 seenThin = BlastsShowThrough(thin, 200, 120, 440, 330);
    EXPECT_GE(seenSmoke, 0.6);
    EXPECT_GE(seenThin, seenSmoke);
    EXPECT_GT(BlastsBrightness(thin, 200, 120, 440, 330), BlastsBrightness(smoke, 200, 120, 440, 330));
    EXPECT_GT(BlastsBrightness(before, 196, 258, 224, 286), 150.0);
    EXPECT_LT(BlastsBrightness(after, 196, 258, 224, 286), 40.0);
    // The EMP's break seen from below: the ceiling's fittings before it hold
    // no bright dot; the sparks thrown from their spark points are dots far
    // brighter than the ceiling and lamps around them.
    const BootPicture whole = ReadBootPicture(BootSnapshotPath(sparkShots, kWholeShot));
    const BootPicture sparks = ReadBootPicture(BootSnapshotPath(sparkShots, kSparksShot));
    ASSERT_EQ(640, whole.width);
    ASSERT_EQ(640, sparks.width);
    EXPECT_LE(BlastsBrightDots(whole, 300, 0, 480, 180), 5);
    EXPECT_GE(BlastsBrightDots(sparks, 300, 0, 480, 180), 40);
    // The EMP's pulse is a shell of pale blue light: where it passes the
    // player (760) the wall's brick shows through it, tinted blue (blue over
    // red by 20 more than the same wall before, 700), and once it is past
    // him (780) the view is the office's own, not covered by the shell. An
    // opaque flesh-coloured sphere filled the view's middle with one flat
    // colour there.
    const BootPicture beforePulse = ReadBootPicture(BootSnapshotPath(sparkShots, kBeforePulseShot));
    const BootPicture pulse = ReadBootPicture(BootSnapshotPath(sparkShots, kPulseShot));
    const BootPicture insidePulse = ReadBootPicture(BootSnapshotPath(sparkShots, kInsidePulseShot));
    for (const BootPicture* p : {&beforePulse, &pulse, &insidePulse}) ASSERT_EQ(640, p->width);
    const auto blueOverRed = [](const BootPicture& p) {
        return BlastsMean(p, 240, 164, 400, 284, 2) - BlastsMean(p, 240, 164, 400, 284, 0);
    };
    EXPECT_GE(blueOverRed(pulse), blueOverRed(beforePulse) + 20.0) << blueOverRed(beforePulse) << " before";
    // The brick's edges are counted left of the picture hanging on the wall
    // right of the crosshair, whose own colour against the brick is no
    // measure of the shell (the flat sphere left none there).
    EXPECT_GE(BlastsEdgeShare(pulse, 240, 164, 310, 284), 0.006);
    EXPECT_GE(BlastsEdgeShare(insidePulse, 240, 164, 310, 284), 0.012);
    EXPECT_LT(std::abs(blueOverRed(insidePulse) - blueOverRed(beforePulse)), 10.0) << blueOverRed(beforePulse) << " before";
    for (const auto& [text, golden] : {std::pair<const std::string&, const char*>{lines, "blasts_801_grenades.txt"},
                                       {voices, "blasts_801_grenades_sounds.txt"}}) {
        const std::string want = BlastsText(kBlastsGoldenDir + golden);
        const std::string fresh = std::string(BRONDELS_TEST_TMP_ROOT) + "/" + golden;
        if (text != want) std::ofstream(fresh) << text;
        EXPECT_EQ(text, want) << "the new lines are in " << fresh;
    }
}

} // namespace blasts801
