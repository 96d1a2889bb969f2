// The package loads of a development boot of 1-01, seen through the qib
// trace: the font package into layer 0 at start-up, the level's geometry
// package into the next negative layer at level start. Compared with a committed golden, in
// which sector numbers and arena addresses are masked. The sounds the game
// looks up by name reach the audio library from the packages.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "core/Main.h"
#include "platform/host/Settings.h"
#include "tests/common/FreshCards.h"
#include "tests/common/DemoDisc.h"

namespace {

// The trace's qib lines, with what depends on the disc's layout and the
// bus memory's earlier users masked: sector numbers and arena addresses
// (the free bytes stay).
std::string QibLines(const std::string& path) {
    static const std::regex masks[] = {std::regex("sectors from [0-9]+"), std::regex("stream sector [1-9][0-9]*"),
                                       std::regex("bottom [0-9A-F]+ top [0-9A-F]+")};
    static const char* with[] = {"sectors from #", "stream sector #", "bottom # top #"};
    std::ifstream in(path);
    std::string line, out;
    while (std::getline(in, line)) {
        if (line.rfind("qib ", 0) != 0) continue;
        for (int i = 0; i < 3; ++i) line = std::regex_replace(line, masks[i], with[i]);
        out += line + "\n";
    }
    return out;
}

} // namespace

TEST(MainTraceDeathTest, LevelOnePackageTraceMatchesTheGolden) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    const std::string out = std::string(BRONDELS_TEST_TMP) + "/main_qib_trace.txt";
    const std::string sounds = std::string(BRONDELS_TEST_TMP) + "/main_qib_sounds.txt";
    std::remove(out.c_str());
    std::remove(sounds.c_str());
    auto boot = [&] {
        if (!std::freopen(out.c_str(), "w", stdout)) std::exit(3);
        UseFreshCards();
        platform::GetSettings().frameLimit = 47; // 8 frames after 1-01's level start (frame 39: vertical blanks and loading waits, the font package with the HUD pictures, the level package with the player's arms)
        platform::GetSettings().pace = false;
        platform::GetSettings().trace = {"qib"};
        platform::GetSettings().soundLog = sounds;
        char prog[] = "host0:brondels.elf", map[] = "-map", level[] = "1-01";
        char* argv[] = {prog, map, level, nullptr};
        BrondelsMain(3, argv);
    };
    EXPECT_EXIT(boot(), ::testing::ExitedWithCode(0), "");
    std::string got = QibLines(out);
    std::string golden = QibLines(std::string(BRONDELS_SOURCE_DIR) + "/tests/backend/main_qib_trace.golden");
    EXPECT_FALSE(got.empty());
    EXPECT_EQ(golden, got);

    std::ifstream in(sounds);
    std::stringstream log;
    log << in.rdbuf();
    // The global sounds' package takes the layer after the dummy sounds;
    // the level's packages follow it.
    for (const char* named : {"named default.wav group -1", "named generic.xbr group -1",
                              "named sfx\\front-end\\select.wav group -2", "named sfx\\front-end\\scroll.wav group -2",
                              "named speech\\radio\\demo01.wav group -3", "named sfx\\demo\\chime.wav group -3"})
        EXPECT_NE(std::string::npos, log.str().find(named)) << named << "\n" << log.str();
}
