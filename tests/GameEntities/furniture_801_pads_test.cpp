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
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <set>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "core/Main.h"
#include "platform/host/Console.h"
#include "platform/hw/Gs.h"
#include "tests/common/BootSnapshot.h"
#include "tests/common/FreshCards.h"

namespace furniture801 {

const std::string kGoldenDir = std::string(BRONDELS_SOURCE_DIR) + "/tests/GameEntities/golden/";
// The child is a fresh process with a temporary folder of its own: the log
// lies in the shared root, one for each pad script (the scenes may run at
// once).
std::string FurnitureSoundLog(const std::string& pads) {
    return std::string(BRONDELS_TEST_TMP_ROOT) + "/" + pads + ".sound.log";
}
#ifdef BRONDELS_SANITIZE
// Every frame draws the whole screen: slow there. The short run checks the
// cars' parts only (no goldens).
constexpr bool kShort = true;
#else
constexpr bool kShort = false;
#endif
constexpr long long kCarParkFrames = kShort ? 200 : 560;
constexpr long long kOfficeFrames = 2620;
// The office run's snapshots: the picture whole before its rounds, then
// destroyed (the view rests on it between).
constexpr long long kOfficeShots[] = {2355, 2390};

std::string ReadFurnitureText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The child: boots 8-01 with the pad script and frame count its parent put
// in its environment and writes its "props" lines to standard error, each
// after the frame it came in; the sound log goes to its file.
TEST(Furniture801PadsChild, Boot) {
    const char* pads = std::getenv("FURNITURE_801_CHILD");
    const char* frames = std::getenv("FURNITURE_801_FRAMES");
    if (!pads || !frames) GTEST_SKIP() << "runs only as the 8-01 furniture test's child";
    static long long blanks = 0;
    UseHandDrivenClock([] { ++blanks; });
    platform::SetConsoleHook([](int, const std::string& s) {
        if (s.rfind("props: ", 0) == 0) std::fprintf(stderr, "%lld %s", blanks, s.c_str());
    });
    platform::Settings& settings = platform::GetSettings();
    UseFreshCards();
    settings.frameLimit = std::atoll(frames);
    settings.pace = false;
    settings.trace = {"props"};
    settings.padScript = kGoldenDir + pads;
    if (const char* shots = std::getenv("FURNITURE_801_SHOTS")) {
        settings.snapshotDir = shots;
        for (long long f : kOfficeShots) settings.snapshotFrames.push_back({f, f});
    }
    settings.soundLog = FurnitureSoundLog(pads);
    char prog[] = "host0:brondels.elf", map[] = "-map", level[] = "8-01", var[] = "-worldvariable",
         invulnerable[] = "PlayerInvulnerable=1";
    char* argv[] = {prog, map, level, var, invulnerable, nullptr};
    // No picture taken: the drawing's pixel work is left out (the child ends
    // with the boot); what the boot prints is the same.
    platform::hw::gs::SkipPixels(!platform::PictureRead(settings));
    BrondelsMain(5, argv);
    _exit(3); // the frame limit ends the program; returning is a failure
}

// Runs the child in a fresh copy of this program on a pad script of the
// golden folder for `frames` frames; its lines, "" on failure.
std::string FurnitureBootLines(const char* pads, long long frames, const std::string& shots = {}) {
    std::filesystem::create_directories(BRONDELS_TEST_TMP_ROOT);
    std::filesystem::remove(FurnitureSoundLog(pads));
    char path[] = "/tmp/brondels_furniture_801_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return "";
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        dup2(fd, 2);
        setenv("FURNITURE_801_CHILD", pads, 1);
        setenv("FURNITURE_801_FRAMES", std::to_string(frames).c_str(), 1);
        if (!shots.empty()) setenv("FURNITURE_801_SHOTS", shots.c_str(), 1);
        execl("/proc/self/exe", "furniture_801_child", "--gtest_filter=Furniture801PadsChild.Boot",
              static_cast<char*>(nullptr));
        _exit(4);
    }
    int status = 0;
    waitpid(child, &status, 0);
    const std::string out = ReadFurnitureText(path);
    close(fd);
    unlink(path);
    if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
        ADD_FAILURE() << "boot ended with status " << status << ":\n" << out;
        return "";
    }
    return out;
}

// The frame-prefixed lines whose text starts with "props: ".
std::string FurnitureProps(const std::string& lines) {
    std::stringstream in(lines), kept;
    std::string line;
    while (std::getline(in, line)) {
        const size_t space = line.find(' ');
        if (space == std::string::npos || line.find_first_not_of("0123456789") != space) continue;
        if (line.compare(space + 1, 7, "props: ") == 0) kept << line << '\n';
    }
    return kept.str();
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
// goldens NAME_props.txt and NAME_sounds.txt (a differing text is written beside the test's files);
// the props lines.
std::string CompareFurnitureGoldens(const std::string& all, const std::string& name) {
    const std::string props = FurnitureProps(all);
    const std::string voices = FurnitureVoices(ReadFurnitureText(FurnitureSoundLog(name + ".pads")));
    for (const auto& [text, suffix] : {std::pair<const std::string&, const char*>{props, "_props.txt"}, {voices, "_sounds.txt"}}) {
        const std::string golden = ReadFurnitureText(kGoldenDir + name + suffix);
        const std::string fresh = std::string(BRONDELS_TEST_TMP_ROOT) + "/" + name + suffix;
        if (text != golden) std::ofstream(fresh) << text;
        EXPECT_EQ(text, golden) << "the new lines are in " << fresh;
    }
    return props;
}

TEST(Furniture801Pads, RoundsRockTwoCarsAndStartTheirAlarms) {
    const std::string all = FurnitureBootLines("furniture_801.pads", kCarParkFrames);
    ASSERT_FALSE(all.empty());
    if (kShort) {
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
    EXPECT_NE(std::string::npos, FurnitureVoices(ReadFurnitureText(FurnitureSoundLog("furniture_801.pads"))).find("sound sfx\\strat-specific\\cars\\caralarm0"));
}

TEST(Furniture801Pads, PlayerShootsTheOfficeFurniture) {
#ifdef BRONDELS_SANITIZE
    GTEST_SKIP() << "the office run is long; the unsanitized build runs it";
#endif
    const std::string shots = std::string(BRONDELS_TEST_TMP_ROOT) + "/furniture_office_801";
    std::filesystem::remove_all(shots);
    std::filesystem::create_directories(shots);
    const std::string all = FurnitureBootLines("furniture_office_801.pads", kOfficeFrames, shots);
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
