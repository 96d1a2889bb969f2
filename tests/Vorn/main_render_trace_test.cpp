// The disc boot's render trace: the renderer's start-up status lines, the
// reset before each level and each map load (package, resources, ambient,
// lights, portal file), compared with a committed golden.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "core/Main.h"
#include "platform/host/Settings.h"
#include "tests/common/FreshCards.h"

namespace {

std::string RenderLines(const std::string& path) {
    std::ifstream in(path);
    std::string line, out;
    while (std::getline(in, line))
        if (line.rfind("render:", 0) == 0 || line.rfind("VornStatus:", 0) == 0) out += line + "\n";
    return out;
}

} // namespace

TEST(MainRenderTraceDeathTest, DiscBootRenderTraceMatchesTheGolden) {
    const std::string out = std::string(BRONDELS_TEST_TMP) + "/main_render_trace.txt";
    std::remove(out.c_str());
    auto boot = [&] {
        if (!std::freopen(out.c_str(), "w", stdout)) std::exit(3);
        UseFreshCards();
        platform::GetSettings().frameLimit = 69; // vertical blanks, loading waits (the font package with the HUD pictures, the level package with the player's arms, materials and people), the start-up card check and the front end's archives included
        platform::GetSettings().pace = false;
        platform::GetSettings().trace = {"render"};
        char prog[] = "cdrom0:\\BRONDELS.ELF;1";
        char* argv[] = {prog, nullptr};
        BrondelsMain(1, argv);
    };
    EXPECT_EXIT(boot(), ::testing::ExitedWithCode(0), "");
    const std::string got = RenderLines(out);
    const std::string golden = RenderLines(std::string(BRONDELS_SOURCE_DIR) + "/tests/Vorn/main_render_trace.golden");
    EXPECT_NE(std::string::npos, got.find("VornStatus:Vorn begins initialisation"));
    EXPECT_EQ(golden, got);
}
