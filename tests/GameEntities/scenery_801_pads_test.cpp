// Level 8-01 booted for development (`-map 8-01 -worldvariable
// PlayerInvulnerable=1`) with the scenery pad script, on the hand-driven
// clock (1/60 s a frame): the rumble at the player's start vibrates the pad
// and dies away as he walks off, the flag's start link and the dummy
// position's flag event set level flags 30 and 31, the plume shows and goes,
// the leak's drops splash, the fan turns, the guard's stray round rocks the
// saloon and starts its alarm, and the car park's fog reaches full weight
// and leaves again. The "props" lines and the two flag lines,
// each after its frame, must equal the committed golden; four snapshots are
// probed.
#include <gtest/gtest.h>

#include <algorithm>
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

namespace scenery801 {

const std::string kGoldenDir = std::string(BRONDELS_SOURCE_DIR) + "/tests/GameEntities/golden/";
const std::string kShots = std::string(BRONDELS_TEST_TMP) + "/scenery_801";
#ifdef BRONDELS_SANITIZE
// Every frame draws the whole screen: slow there. The short run checks the
// start only (no golden, no pictures).
constexpr bool kShort = true;
#else
constexpr bool kShort = false;
#endif
constexpr long long kFrames = kShort ? 200 : 1200;

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The child: boots 8-01 and writes its "props", "shake" and "world" lines to
// standard error, each after the frame it came in.
TEST(Scenery801PadsChild, Boot) {
    if (!std::getenv("SCENERY_801_CHILD")) GTEST_SKIP() << "runs only as the 8-01 scenery test's child";
    static long long blanks = 0;
    UseHandDrivenClock([] { ++blanks; });
    platform::SetConsoleHook([](int, const std::string& s) {
        if (s.rfind("props: ", 0) == 0 || s.rfind("shake: ", 0) == 0 || s.rfind("world: ", 0) == 0)
            std::fprintf(stderr, "%lld %s", blanks, s.c_str());
    });
    platform::Settings& settings = platform::GetSettings();
    UseFreshCards();
    settings.frameLimit = kFrames;
    settings.pace = false;
    settings.trace = {"props", "shake", "world"};
    settings.padScript = kGoldenDir + "scenery_801.pads";
    settings.snapshotDir = kShots;
    if (!kShort)
        for (long long f : {200, 330, 620, 900}) settings.snapshotFrames.push_back({f, f});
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
std::string BootLines() {
    std::filesystem::create_directories(kShots);
    char path[] = "/tmp/brondels_scenery_801_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return "";
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        dup2(fd, 2);
        setenv("SCENERY_801_CHILD", "1", 1);
        execl("/proc/self/exe", "scenery_801_child", "--gtest_filter=Scenery801PadsChild.Boot",
              static_cast<char*>(nullptr));
        _exit(4);
    }
    int status = 0;
    waitpid(child, &status, 0);
    const std::string out = ReadText(path);
    close(fd);
    unlink(path);
    if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
        ADD_FAILURE() << "boot ended with status " << status << ":\n" << out;
        return "";
    }
    return out;
}

// The lines whose text (after the frame) starts with one of the prefixes.
std::string Keep(const std::string& lines, std::initializer_list<const char*> prefixes) {
    std::stringstream in(lines), kept;
    std::string line;
    while (std::getline(in, line)) {
        const size_t space = line.find(' ');
        if (space == std::string::npos || line.find_first_not_of("0123456789") != space) continue;
        for (const char* p : prefixes)
            if (line.compare(space + 1, std::string(p).size(), p) == 0) {
                kept << line << '\n';
                break;
            }
    }
    return kept.str();
}

// Pixels of a block that differ between two pictures by more than 24 in a
// channel.
int Differing(const BootPicture& a, const BootPicture& b, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(a.At(x, y)[c]) - int(b.At(x, y)[c])) > 24) {
                    ++n;
                    break;
                }
    return n;
}

// Pixels of a block whose channels all lie within `tolerance` of the colour.
int Near(const BootPicture& p, int x0, int y0, int x1, int y1, const int rgb[3], int tolerance) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            bool near = true;
            for (int c = 0; c < 3; ++c) near = near && std::abs(int(p.At(x, y)[c]) - rgb[c]) <= tolerance;
            n += near;
        }
    return n;
}

TEST(Scenery801Pads, RumbleFlagsPlumeDropsFanAndFog) {
    const std::string all = BootLines();
    ASSERT_FALSE(all.empty());
    if (kShort) {
        for (const char* line : {"props: rumble 14: made at (800, 0, 450)", "props: animated scenery 8: start link 0 fired",
                                 "world: level flag 30 set", "world: level flag 31 set", "props: togglable 12: hidden"})
            EXPECT_NE(std::string::npos, all.find(line)) << line;
        return;
    }
    // The golden: every props line and the two flags the scenery sets.
    std::string props = Keep(all, {"props: ", "world: level flag 30 set", "world: level flag 31 set"});
    const std::string golden = ReadText(kGoldenDir + "scenery_801_props.txt");
    if (props != golden) std::ofstream(std::string(BRONDELS_TEST_TMP) + "/scenery_801_props.txt") << props;
    EXPECT_EQ(props, golden) << "the new lines are in " << BRONDELS_TEST_TMP << "/scenery_801_props.txt";

    // The pad vibrates by the rumble at the start and is still while the
    // player stands in the car park, out of its radius.
    std::stringstream shakes(Keep(all, {"shake: "}));
    std::string line;
    float first = -1.0f, lowest = 1000.0f;
    while (std::getline(shakes, line)) {
        long long frame = 0;
        float amount = 0.0f;
        ASSERT_EQ(2, std::sscanf(line.c_str(), "%lld shake: pad amounts %f", &frame, &amount)) << line;
        if (first < 0.0f) first = amount;
        if (frame > 625) lowest = std::min(lowest, amount);
    }
    EXPECT_GT(first, 0.0f);
    EXPECT_EQ(0.0f, lowest);

    const BootPicture fan1 = ReadBootPicture(BootSnapshotPath(kShots, 200));
    const BootPicture fan2 = ReadBootPicture(BootSnapshotPath(kShots, 330));
    const BootPicture gone = ReadBootPicture(BootSnapshotPath(kShots, 620));
    const BootPicture fog = ReadBootPicture(BootSnapshotPath(kShots, 900));
    for (const BootPicture* p : {&fan1, &fan2, &gone, &fog}) ASSERT_EQ(640, p->width);
    // The fan's blades (top right) have turned between 200 and 330.
    EXPECT_GT(Differing(fan1, fan2, 440, 0, 640, 120), 50);
    // The plume stands in the middle at 330 and is gone at 620.
    EXPECT_GT(Differing(fan2, gone, 250, 150, 400, 350), 5000);
    // At full weight the car park's far wall takes the fog's colour as the
    // screen shows it (each byte of (0.5, 0.5, 0.55) doubled, at most 255);
    // at 620, without fog, the same block does not. The block stops short
    // of the parked truck's roof at the right.
    const int shown[3] = {254, 254, 255};
    const int block = (460 - 300) * (300 - 150);
    EXPECT_EQ(block, Near(fog, 300, 150, 460, 300, shown, 12));
    EXPECT_LT(Near(gone, 300, 150, 460, 300, shown, 12), block / 10);
}

} // namespace scenery801
