// Level 8-01 booted for development (`-map 8-01 -worldvariable
// PlayerInvulnerable=1`) with the furniture pad script, on the hand-driven
// clock (1/60 s a frame): the player walks into the car park while the
// office guard follows him firing; a stray round of the guard's rocks the
// red saloon and starts its alarm, and the player's own burst rocks the van
// and starts its alarm; both cars flash their headlights and come back to
// rest. The "props" lines (each after its frame) and the sound log's voices
// of the cars' and the speaker's sounds must equal the committed goldens.
#include <gtest/gtest.h>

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
// lies in the shared root.
const std::string kSoundLog = std::string(BRONDELS_TEST_TMP_ROOT) + "/furniture_801_sound.log";
#ifdef BRONDELS_SANITIZE
// Every frame draws the whole screen: slow there. The short run checks the
// cars' parts only (no goldens).
constexpr bool kShort = true;
#else
constexpr bool kShort = false;
#endif
constexpr long long kFrames = kShort ? 200 : 560;

std::string ReadFurnitureText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The child: boots 8-01 and writes its "props" lines to standard error,
// each after the frame it came in; the sound log goes to its file.
TEST(Furniture801PadsChild, Boot) {
    if (!std::getenv("FURNITURE_801_CHILD")) GTEST_SKIP() << "runs only as the 8-01 furniture test's child";
    static long long blanks = 0;
    UseHandDrivenClock([] { ++blanks; });
    platform::SetConsoleHook([](int, const std::string& s) {
        if (s.rfind("props: ", 0) == 0) std::fprintf(stderr, "%lld %s", blanks, s.c_str());
    });
    platform::Settings& settings = platform::GetSettings();
    UseFreshCards();
    settings.frameLimit = kFrames;
    settings.pace = false;
    settings.trace = {"props"};
    settings.padScript = kGoldenDir + "furniture_801.pads";
    settings.soundLog = kSoundLog;
    char prog[] = "host0:brondels.elf", map[] = "-map", level[] = "8-01", var[] = "-worldvariable",
         invulnerable[] = "PlayerInvulnerable=1";
    char* argv[] = {prog, map, level, var, invulnerable, nullptr};
    // No picture taken: the drawing's pixel work is left out (the child ends
    // with the boot); what the boot prints is the same.
    platform::hw::gs::SkipPixels(!platform::PictureRead(settings));
    BrondelsMain(5, argv);
    _exit(3); // the frame limit ends the program; returning is a failure
}

// Runs the child in a fresh copy of this program; its lines, "" on failure.
std::string FurnitureBootLines() {
    std::filesystem::create_directories(BRONDELS_TEST_TMP_ROOT);
    std::filesystem::remove(kSoundLog);
    char path[] = "/tmp/brondels_furniture_801_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return "";
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        dup2(fd, 2);
        setenv("FURNITURE_801_CHILD", "1", 1);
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

// The sound log's voices of the props' own sounds ("strat-specific" cars
// and speaker), without time, frame and volume: "voice start|end N player
// P sound S".
std::string FurnitureVoices(const std::string& log) {
    std::stringstream in(log), kept;
    std::string line;
    while (std::getline(in, line)) {
        const size_t voice = line.find(": voice ");
        if (voice == std::string::npos) continue;
        if (line.find("strat-specific\\cars\\") == std::string::npos &&
            line.find("strat-specific\\alarmspeaker\\") == std::string::npos)
            continue;
        std::string text = line.substr(voice + 2);
        const size_t volume = text.find(" volume ");
        if (volume != std::string::npos) text.erase(volume);
        kept << text << '\n';
    }
    return kept.str();
}

TEST(Furniture801Pads, RoundsRockTwoCarsAndStartTheirAlarms) {
    const std::string all = FurnitureBootLines();
    ASSERT_FALSE(all.empty());
    if (kShort) {
        for (const char* line : {"props: car 35: 14 of 14 components spawned", "props: car 36: 11 of 11 components spawned",
                                 "props: car 37: 11 of 11 components spawned"})
            EXPECT_NE(std::string::npos, all.find(line)) << line;
        return;
    }
    const std::string props = FurnitureProps(all);
    const std::string golden = ReadFurnitureText(kGoldenDir + "furniture_801_props.txt");
    if (props != golden) std::ofstream(std::string(BRONDELS_TEST_TMP_ROOT) + "/furniture_801_props.txt") << props;
    EXPECT_EQ(props, golden) << "the new lines are in " << BRONDELS_TEST_TMP_ROOT << "/furniture_801_props.txt";

    const std::string voices = FurnitureVoices(ReadFurnitureText(kSoundLog));
    const std::string goldenVoices = ReadFurnitureText(kGoldenDir + "furniture_801_sounds.txt");
    if (voices != goldenVoices) std::ofstream(std::string(BRONDELS_TEST_TMP_ROOT) + "/furniture_801_sounds.txt") << voices;
    EXPECT_EQ(voices, goldenVoices) << "the new lines are in " << BRONDELS_TEST_TMP_ROOT << "/furniture_801_sounds.txt";
    // Two cars' alarms started (each picks one of the two alarm sounds at
    // random) and an alarm sound played.
    std::set<std::string> alarmed;
    for (size_t at = props.find(": alarm started"); at != std::string::npos; at = props.find(": alarm started", at + 1)) {
        const size_t car = props.rfind("props: car ", at);
        if (car != std::string::npos) alarmed.insert(props.substr(car, at - car));
    }
    EXPECT_EQ(alarmed.size(), 2u);
    EXPECT_NE(std::string::npos, voices.find("sound sfx\\strat-specific\\cars\\caralarm0"));
}

} // namespace furniture801
