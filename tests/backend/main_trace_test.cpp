// The disc boot's package loads, seen through the qib trace: the font
// package into layer 0 at start-up, the level's geometry package into the
// next negative layer at level start. Compared with a committed golden.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "core/Main.h"
#include "platform/host/Settings.h"

namespace {

std::string QibLines(const std::string& path) {
    std::ifstream in(path);
    std::string line, out;
    while (std::getline(in, line))
        if (line.rfind("qib ", 0) == 0) out += line + "\n";
    return out;
}

} // namespace

TEST(MainTraceDeathTest, DiscBootPackageTraceMatchesTheGolden) {
    const std::string out = std::string(BRONDELS_TEST_TMP) + "/main_qib_trace.txt";
    std::remove(out.c_str());
    auto boot = [&] {
        if (!std::freopen(out.c_str(), "w", stdout)) std::exit(3);
        platform::GetSettings().frameLimit = 8;
        platform::GetSettings().pace = false;
        platform::GetSettings().trace = {"qib"};
        char prog[] = "cdrom0:\\BRONDELS.ELF;1";
        char* argv[] = {prog, nullptr};
        BrondelsMain(1, argv);
    };
    EXPECT_EXIT(boot(), ::testing::ExitedWithCode(0), "");
    std::string got = QibLines(out);
    std::string golden = QibLines(std::string(BRONDELS_SOURCE_DIR) + "/tests/backend/main_qib_trace.golden");
    EXPECT_FALSE(got.empty());
    EXPECT_EQ(golden, got);
}
