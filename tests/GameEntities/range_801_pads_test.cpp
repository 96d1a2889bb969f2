// Level 8-01 booted for development (`-map 8-01 -worldvariable
// PlayerInvulnerable=1`) with the range pad script (range_801.pads), on the
// hand-driven clock (1/60 s a frame): the player fires one round at each of
// the range's seven panels and the pipe twice, drops a glow stick, shoots
// the guard (whose gun falls and rattles), takes the shotgun and smoke
// grenades from the developer menu, fires a scatter volley at the tile
// panel and throws a smoke grenade; meanwhile the bullet shooter's two
// series strike the guard and the guard's AK bursts loop and tail. The
// "props" and "player" lines (each after its frame) and the sound log's
// weapon voices must equal the committed goldens.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "core/Main.h"
#include "platform/host/Console.h"
#include "platform/hw/Gs.h"
#include "tests/common/BootSnapshot.h"
#include "tests/common/FreshCards.h"

namespace range801 {

const std::string kGoldenDir = std::string(BRONDELS_SOURCE_DIR) + "/tests/GameEntities/golden/";
const std::string kSoundLog = std::string(BRONDELS_TEST_TMP_ROOT) + "/range_801.sound.log";
#ifdef BRONDELS_SANITIZE
// Every frame draws the whole screen: slow there. The short run checks the
// panel rounds only (no goldens, no pictures).
constexpr bool kShort = true;
#else
constexpr bool kShort = false;
#endif
constexpr long long kFrames = kShort ? 300 : 1650;

std::string ReadRangeText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The child: boots 8-01 and writes its "props" and "player" lines to
// standard error, each after the frame it came in; the sound log goes to
// its file.
TEST(Range801PadsChild, Boot) {
    if (!std::getenv("RANGE_801_CHILD")) GTEST_SKIP() << "runs only as the 8-01 range test's child";
    static long long blanks = 0;
    UseHandDrivenClock([] { ++blanks; });
    platform::SetConsoleHook([](int, const std::string& s) {
        if (s.rfind("props: ", 0) == 0 || s.rfind("player: ", 0) == 0)
            std::fprintf(stderr, "%lld %s", blanks, s.c_str());
    });
    platform::Settings& settings = platform::GetSettings();
    UseFreshCards();
    settings.frameLimit = kFrames;
    settings.pace = false;
    settings.trace = {"props", "player"};
    settings.padScript = kGoldenDir + "range_801.pads";
    settings.soundLog = kSoundLog;
    char prog[] = "host0:brondels.elf", map[] = "-map", level[] = "8-01", var[] = "-worldvariable",
         invulnerable[] = "PlayerInvulnerable=1";
    char* argv[] = {prog, map, level, var, invulnerable, nullptr};
    // No picture taken: the drawing's pixel work is left out; what the boot
    // prints is the same.
    platform::hw::gs::SkipPixels(!platform::PictureRead(settings));
    BrondelsMain(5, argv);
    _exit(3); // the frame limit ends the program; returning is a failure
}

// Runs the child in a fresh copy of this program; its lines, "" on failure.
std::string RangeBootLines() {
    std::filesystem::create_directories(BRONDELS_TEST_TMP_ROOT);
    std::filesystem::remove(kSoundLog);
    char path[] = "/tmp/brondels_range_801_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return "";
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        dup2(fd, 2);
        setenv("RANGE_801_CHILD", "1", 1);
        execl("/proc/self/exe", "range_801_child", "--gtest_filter=Range801PadsChild.Boot", static_cast<char*>(nullptr));
        _exit(4);
    }
    int status = 0;
    waitpid(child, &status, 0);
    const std::string out = ReadRangeText(path);
    close(fd);
    unlink(path);
    if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
        ADD_FAILURE() << "boot ended with status " << status << ":\n" << out;
        return "";
    }
    return out;
}

// The frame-prefixed "props" and "player" lines.
std::string RangeLines(const std::string& lines) {
    std::stringstream in(lines), kept;
    std::string line;
    while (std::getline(in, line)) {
        const size_t space = line.find(' ');
        if (space == std::string::npos || line.find_first_not_of("0123456789") != space) continue;
        if (line.compare(space + 1, 7, "props: ") == 0 || line.compare(space + 1, 8, "player: ") == 0)
            kept << line << '\n';
    }
    return kept.str();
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

TEST(Range801Pads, PanelsGuardGunVolleyAndGrenade) {
    const std::string all = RangeBootLines();
    ASSERT_FALSE(all.empty());
    if (kShort) {
        for (const char* line : {"hits surface 1 at", "sparks dust chips (3); stop", "hits surface 2 at", "sparks (1); stop"})
            EXPECT_NE(std::string::npos, all.find(line)) << line;
        return;
    }
    const std::string lines = RangeLines(all);
    const std::string voices = RangeVoices(ReadRangeText(kSoundLog));
    for (const auto& [text, name] : {std::pair<const std::string&, const char*>{lines, "range_801_props.txt"},
                                     {voices, "range_801_sounds.txt"}}) {
        const std::string golden = ReadRangeText(kGoldenDir + name);
        const std::string fresh = std::string(BRONDELS_TEST_TMP_ROOT) + "/" + name;
        if (text != golden) std::ofstream(fresh) << text;
        EXPECT_EQ(text, golden) << "the new lines are in " << fresh;
    }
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
        {"sound Sfx\\Weapons\\bullet-impacts\\pipes\\pipe01.wav; stop", "the pipe's second round: sound, no leak"},
        {"firer 4 hits surface 19 at", "a round on the snow panel"},
        {"glow stick", "the glow stick"},
        {"kind 5 firer 4 hits surface 6", "the scatter volley on the tile panel"},
        {"sound none; stop", "scatter pellets make no sound"},
        {": smoke cloud at", "the smoke grenade goes off"},
        {"gun 101: loop stops, tail", "the guard's AK tails"},
        {"9 above its holder", "the guard's gun lands"},
        {"shell ", "shells drop by the player"},
    };
    for (const Expect& e : expected) EXPECT_NE(std::string::npos, lines.find(e.text)) << e.why;
    // A leak once for the two pipe rounds; 20 pellets.
    size_t leaks = 0, pellets = 0;
    for (size_t at = lines.find("gas leak"); at != std::string::npos; at = lines.find("gas leak", at + 1)) ++leaks;
    for (size_t at = lines.find("kind 5 firer 4"); at != std::string::npos; at = lines.find("kind 5 firer 4", at + 1))
        ++pellets;
    EXPECT_EQ(1u, leaks);
    EXPECT_EQ(20u, pellets);
    EXPECT_NE(std::string::npos, voices.find("sound sfx\\weapons\\drop-weapon0")) << "the gun's rattle";
    EXPECT_NE(std::string::npos, voices.find("sound sfx\\weapons\\enemy-weapons\\ak-47\\ak47-loopend.wav"));
}

} // namespace range801
