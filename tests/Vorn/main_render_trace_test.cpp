// The render trace of a development boot of 1-01: the renderer's start-up status lines, the
// reset before each level and each map load (package, resources, ambient,
// lights, portal file), compared with a committed golden.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "core/Main.h"
#include "platform/host/Settings.h"
#include "tests/common/FreshCards.h"
#include "tests/common/DemoDisc.h"

namespace {

std::string RenderLines(const std::string& path) {
    std::ifstream in(path);
    std::string line, out;
    while (std::getline(in, line))
        if (line.rfind("render:", 0) == 0 || line.rfind("VornStatus:", 0) == 0) out += line + "\n";
    return out;
}

} // namespace

TEST(MainRenderTraceDeathTest, LevelOneRenderTraceMatchesTheGolden) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    const std::string out = std::string(BRONDELS_TEST_TMP) + "/main_render_trace.txt";
    std::remove(out.c_str());
    auto boot = [&] {
        if (!std::freopen(out.c_str(), "w", stdout)) std::exit(3);
        UseFreshCards();
        platform::GetSettings().frameLimit = 45; // 8 frames after 1-01's level start (frame 37: vertical blanks and loading waits, the font package with the HUD pictures, the level package with the player's arms)
        platform::GetSettings().pace = false;
        platform::GetSettings().trace = {"render"};
        char prog[] = "host0:brondels.elf", map[] = "-map", level[] = "1-01";
        char* argv[] = {prog, map, level, nullptr};
        BrondelsMain(3, argv);
    };
    EXPECT_EXIT(boot(), ::testing::ExitedWithCode(0), "");
    const std::string got = RenderLines(out);
    const std::string golden = RenderLines(std::string(BRONDELS_SOURCE_DIR) + "/tests/Vorn/main_render_trace.golden");
    EXPECT_NE(std::string::npos, got.find("VornStatus:Vorn begins initialisation"));
    EXPECT_EQ(golden, got);
}
