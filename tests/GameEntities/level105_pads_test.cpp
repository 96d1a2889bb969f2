// The devices level "1-05" booted for development (`-map 1-05`) with the
// surveillance console's pad script, on the hand-driven clock (1/60 s a
// frame): the console used, its cameras shown in turn with a beep, one
// steered, static once the junction box is hacked, the view given back, the
// hold-down button held and let go, and the walk onto the mine to its blast,
// beside the level's own timeline. The "mission" lines must equal the
// committed golden.
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/common/LevelPadsBoot.h"
#include "tests/common/DemoDisc.h"

namespace {

TEST(Level105Pads, TheSurveillanceConsoleAndTheMine) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    const std::string golden = ReadLevelPadsFile(kLevelPadsGolden + "cctv_105_mission.txt");
    ASSERT_FALSE(golden.empty());
    const std::string lines = LevelPadsLines("Level105PadsChild.Boot", kLevelPadsShort ? 600 : 1100, kLevelPadsGolden + "cctv_105.pads");
    ASSERT_FALSE(lines.empty());
    std::filesystem::create_directories(BRONDELS_TEST_TMP);
    const std::string mission = LevelPadsChannel(lines, "mission: ");
    if (kLevelPadsShort) {
        EXPECT_EQ(golden.compare(0, mission.size(), mission), 0) << mission;
        return;
    }
    for (const char* line :
         {"console 10: owner 3, the view taken", "console 10: shows camera 19 (0)", "console 10: shows camera 20 (1)",
          "console 10: shows camera 19 (0), static", "console 10: the view given back to 3",
          "hold-down button 7: press by 3", "hold-down button 7: down", "hold-down button 7: release by 3",
          "hold-down button 7: up", "mine 9: triggered"})
        EXPECT_NE(mission.find(line), std::string::npos) << line;
    if (mission != golden) std::ofstream(std::string(BRONDELS_TEST_TMP) + "/cctv_105_mission.txt") << mission;
    EXPECT_EQ(mission, golden) << "the new lines are in " << BRONDELS_TEST_TMP << "/cctv_105_mission.txt";
}

TEST(Level105PadsChild, Boot) { RunLevelPadsChild("1-05"); }

} // namespace
