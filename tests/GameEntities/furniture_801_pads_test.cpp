// Level 8-01 booted for development (`-map 8-01 -worldvariable
// PlayerInvulnerable=1`) with the furniture pad scripts, on the hand-driven
// clock (1/60 s a frame).
// - The car park (furniture_801.pads): the player walks into the car park
//   while the office guard follows him firing; a stray round of the guard's
//   rocks the red saloon and starts its alarm, and the player's own burst
//   breaks a front headlight of the van, rocks it and starts its alarm; both
//   cars flash their headlights and come back to rest.
// - The office (furniture_office_801.pads): the player drops the guard at
//   the doorway, walks into the office and shoots the glass table top, the
//   window, the extinguisher, the mug, the telephone, the three plants, the
//   crate five times, the picture twice and the alarm speaker while it
//   sounds.
// The "props" lines (each after its frame) and the sound log's voices of
// the props' own sounds must equal the committed goldens.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

#include "tests/GameEntities/Props801Boot.h"
#include "tests/common/BootSnapshot.h"

namespace furniture801 {

// The short run (sanitizers) checks the cars' parts only (no goldens).
constexpr long long kCarParkFrames = kProps801Short ? 200 : 560;
constexpr long long kOfficeFrames = 2620;
// The office run's snapshots: the picture whole before its rounds, then
// destroyed (the view rests on it between).
constexpr long long kOfficeShots[] = {2355, 2390};

TEST(Furniture801PadsChild, Boot) {
    RunProps801Child();
}

// A run on one of the furniture's pad scripts with its "props" lines and
// sound log; its lines.
std::string FurnitureBootLines(const char* pads, long long frames, const std::string& shotsDir = {},
                               std::vector<long long> shots = {}) {
    Props801Run run;
    run.pads = pads;
    run.frames = frames;
    run.shotsDir = shotsDir;
    run.shots = std::move(shots);
    run.soundLog = true;
    return Props801Lines("Furniture801PadsChild.Boot", run);
}

// The sound log's voices of the furniture's own sounds (the "strat-specific"
// sounds of the cars, the speaker, the crate, the breakable props and the
// panes), without time, frame and volume: "voice start|end N player P sound
// S".
std::string FurnitureVoices(const std::string& log) {
    std::stringstream in(log), kept;
    std::string line;
    while (std::getline(in, line)) {
        const size_t voice = line.find(": voice ");
        if (voice == std::string::npos) continue;
        bool ours = false;
        for (const char* folder : {"cars\\", "alarmspeaker\\", "crate\\", "destructable", "glasspane\\"})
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

TEST(Furniture801Pads, RoundsRockTwoCarsAndStartTheirAlarms) {
    const std::string all = FurnitureBootLines("furniture_801.pads", kCarParkFrames);
    ASSERT_FALSE(all.empty());
    if (kProps801Short) {
        for (const char* line : {"props: car 35: 14 of 14 components spawned", "props: car 36: 11 of 11 components spawned",
                                 "props: car 37: 11 of 11 components spawned"})
            EXPECT_NE(std::string::npos, all.find(line)) << line;
        return;
    }
    const std::string props = CompareFurnitureGoldens(all, "furniture_801");
    // Two cars' alarms started (each picks one of the two alarm sounds at
    // random) and an alarm sound played.
    std::set<std::string> alarmed;
    for (size_t at = props.find(": alarm started"); at != std::string::npos; at = props.find(": alarm started", at + 1)) {
        const size_t car = props.rfind("props: car ", at);
        if (car != std::string::npos) alarmed.insert(props.substr(car, at - car));
    }
    EXPECT_EQ(alarmed.size(), 2u);
    EXPECT_NE(std::string::npos, FurnitureVoices(ReadProps801File(Props801SoundLog("furniture_801.pads"))).find("sound sfx\\strat-specific\\cars\\caralarm0"));
}

TEST(Furniture801Pads, PlayerShootsTheOfficeFurniture) {
#ifdef BRONDELS_SANITIZE
    GTEST_SKIP() << "the office run is long; the unsanitized build runs it";
#endif
    const std::string shots = std::string(BRONDELS_TEST_TMP_ROOT) + "/furniture_office_801";
    const std::string all = FurnitureBootLines("furniture_office_801.pads", kOfficeFrames, shots,
                                               {std::begin(kOfficeShots), std::end(kOfficeShots)});
    ASSERT_FALSE(all.empty());
    const std::string props = CompareFurnitureGoldens(all, "furniture_office_801");
    // The props answered the player's rounds: the table top's event, the
    // extinguisher, the mug, the telephone and plants, the crate's last
    // stage, the picture, the speaker.
    for (const char* what : {"glass broke posted", "extinguisher 47: sprays", "cup 46: smashed", "rockable 41: kicked",
                             "plant 38: shedding", "plant 39: shedding", "plant 40: shedding", "crate 42: stage 4",
                             "picture 50: damage look 1", "picture 50: destroyed", "speaker 43: destroyed"})
        EXPECT_NE(std::string::npos, props.find(what)) << what;
    // The picture under the crosshair: its whole look before the rounds,
    // its destroyed look after (the block around the crosshair, the
    // crosshair's own pixels the same in both).
    const BootPicture whole = ReadBootPicture(BootSnapshotPath(shots, kOfficeShots[0]));
    const BootPicture destroyed = ReadBootPicture(BootSnapshotPath(shots, kOfficeShots[1]));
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
}

} // namespace furniture801
