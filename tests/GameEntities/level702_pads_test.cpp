// The mission level "7-02" booted for development (`-map 7-02`) with a pad
// script, on the hand-driven clock (1/60 s a frame): the checkpoint's start
// script, the cutscene and its teleport, the counter, the timer with its
// three warnings and its end, the cranes, the gas, the copter's patterns,
// the second checkpoint, the dish's turn, charge and blast, and objective
// A's completion; the pad script walks the player into the gas cloud. The
// "mission" lines must equal the committed golden.
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/common/LevelPadsBoot.h"

namespace {

TEST(Level702Pads, ObjectivesCountdownsMachineryAndGas) {
    const std::string golden = ReadLevelPadsFile(kLevelPadsGolden + "level702_mission.txt");
    ASSERT_FALSE(golden.empty());
    const std::string lines = LevelPadsLines("Level702PadsChild.Boot", kLevelPadsShort ? 900 : 2400, kLevelPadsGolden + "gas_702.pads");
    ASSERT_FALSE(lines.empty());
    std::filesystem::create_directories(BRONDELS_TEST_TMP);
    std::ofstream(std::string(BRONDELS_TEST_TMP) + "/level702_frames.txt") << lines;
    const std::string mission = LevelPadsChannel(lines, "mission: ");
    if (kLevelPadsShort) {
        EXPECT_EQ(golden.compare(0, mission.size(), mission), 0) << mission;
        return;
    }
    const std::string player = LevelPadsChannel(lines, "player: ");
    for (const char* line : {"gas on"})
        EXPECT_NE(player.find(line), std::string::npos) << line;
    for (const char* line :
         {"checkpoint 1: the level starts here", "objective 10: active (activation list)", "cutscene 14: playing Intro01",
          "teleport 13: flag 4 moves player", "counter 10: radio line 5", "timer 11: warning 3", "timer 11: time up",
          "copter 20: Finished", "checkpoint 2: activated, record stored", "dish 24: collapsed",
          "objective 10: completed (completion list)"})
        EXPECT_NE(mission.find(line), std::string::npos) << line;
    if (mission != golden) std::ofstream(std::string(BRONDELS_TEST_TMP) + "/level702_mission.txt") << mission;
    EXPECT_EQ(mission, golden) << "the new lines are in " << BRONDELS_TEST_TMP << "/level702_mission.txt";
}

TEST(Level702PadsChild, Boot) { RunLevelPadsChild("7-02"); }

} // namespace
