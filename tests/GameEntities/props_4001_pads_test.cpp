// The deathmatch level "40-01" booted for development (`-map 40-01`) with
// split-screen players and a pad script, on the hand-driven clock (1/60 s a
// frame), for the competitive modes' props. The players first confirm their
// equipment pages and the level restarts into the match (the props show in
// both games); then in deathmatch (type 2, three
// players) player 2 takes the grenade box beside its spawn, which comes back
// after its respawn time, and operates the health station ahead at full
// health (its error sound); in secure the flag (type 7, two players) the
// flags show and player 1 captures the flag ahead of it for its team. The "mission" lines,
// each after its frame, must equal the committed goldens.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/common/LevelPadsBoot.h"
#include "tests/common/DemoDisc.h"
#include "tests/common/SceneRun.h"

namespace {

// Runs the boot of 40-01 as the game type in a fresh copy of this program
// and returns its "mission" lines, "" when it failed; all its lines, the
// players' too, go to `all` in the test's temporary folder.
std::string Props4001Lines(long long frames, int gameType, int players, const std::string& pads,
                           const std::string& all) {
    const std::string out = LevelPadsLines("Props4001PadsChild.Boot", frames, pads, LevelPadsGame{gameType, players});
    if (out.empty()) return "";
    std::filesystem::create_directories(BRONDELS_TEST_TMP);
    std::ofstream(std::string(BRONDELS_TEST_TMP) + "/" + all) << out;
    return LevelPadsChannelWithFrames(out, "mission: ");
}

// The frame of the first line holding the text after `from`; -1 when none.
long long Props4001Frame(const std::string& lines, const std::string& text, size_t from = 0) {
    const size_t at = lines.find(text, from);
    if (at == std::string::npos) return -1;
    const size_t start = lines.rfind('\n', at);
    return std::atoll(lines.c_str() + (start == std::string::npos ? 0 : start + 1));
}

void ExpectProps4001Golden(const std::string& lines, const std::string& name) {
    const std::string golden = ReadLevelPadsFile(kLevelPadsGolden + name);
    std::filesystem::create_directories(BRONDELS_TEST_TMP);
    if (lines != golden) std::ofstream(std::string(BRONDELS_TEST_TMP) + "/" + name) << lines;
    EXPECT_EQ(lines, golden) << "the new lines are in " << BRONDELS_TEST_TMP << "/" << name;
}

// Type 2: the box is shown at the start, taken, hidden for its 5 s and back;
// the station answers the full player with its error sound, once.
TEST(Props4001Pads, GrenadeBoxReturnsAndFullPlayerHearsTheStation) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    const SceneRunCheck command(!kLevelPadsShort); // the README's command (tests/e2e/scene_runs.txt)
    const std::string lines = Props4001Lines(kLevelPadsShort ? 200 : 500, 2, 3, kLevelPadsGolden + "pickup_4001.pads",
                                              "pickup_4001_frames.txt");
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.find("mission: grenades"), std::string::npos);
    EXPECT_NE(lines.find(": shown"), std::string::npos);
    EXPECT_EQ(lines.find("flag"), std::string::npos) << "deathmatch shows no flag";
    if (kLevelPadsShort) return;
    // The match's own level start: the second time the station shows.
    const size_t match = lines.find("mission: health", lines.find("mission: health") + 1);
    ASSERT_NE(std::string::npos, match);
    const long long taken = Props4001Frame(lines, "taken by", match);
    const long long back = Props4001Frame(lines, ": back");
    ASSERT_NE(-1, taken);
    ASSERT_NE(-1, back);
    EXPECT_NEAR(static_cast<double>(back - taken), 300.0, 2.0) << "back after 5 s";
    EXPECT_NE(lines.find("(3 of type 4)"), std::string::npos);
    const size_t full = lines.find("already full");
    EXPECT_NE(full, std::string::npos);
    EXPECT_EQ(lines.find("already full", full + 1), std::string::npos) << "the error sound plays once";
    ExpectProps4001Golden(lines, "pickup_4001_mission.txt");
}

// Type 7: both flags show, operable; player 1's capture makes the flag its
// team's (1, blue) and writes the line to both players.
TEST(Props4001Pads, FlagsShowAndACaptureTurnsToTheTeam) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    const std::string lines = Props4001Lines(kLevelPadsShort ? 200 : 400, 7, 2, kLevelPadsGolden + "flag_4001.pads",
                                              "flag_4001_frames.txt");
    ASSERT_FALSE(lines.empty());
    size_t shown = 0;
    for (size_t at = lines.find(": shown, owner"); at != std::string::npos; at = lines.find(": shown, owner", at + 1))
        ++shown;
    EXPECT_EQ(4u, shown) << "both flags, before and after the equipment choice's restart";
    EXPECT_NE(lines.find("mission: grenades"), std::string::npos) << "the box shows in every competitive type";
    if (kLevelPadsShort) return;
    EXPECT_NE(lines.find("for team 1"), std::string::npos);
    ExpectProps4001Golden(lines, "flag_4001_mission.txt");
}

TEST(Props4001PadsChild, Boot) { RunLevelPadsChild("40-01"); }

} // namespace
