// The continue scene on 3-01 read from its "ai" and "flow" lines, the golden
// that brondels_single_player_continue_leaves_the_arrested_leader_out_on_level_301
// holds the run to: the gang leader, arrested before the restart point's
// record was stored, is made again by the reset level and leaves it at his
// first thought, before he does anything a fighter does; and no enemy's yell
// calls its companions to the level's origin.
#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

std::vector<std::string> ContinueLines() {
    std::ifstream in(std::string(BRONDELS_SOURCE_DIR) + "/tests/game/flow/golden/failed_301_ai.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The index of the first line at or after `from` that begins with `start`,
// or the line count.
std::size_t Find(const std::vector<std::string>& lines, const std::string& start, std::size_t from = 0) {
    for (std::size_t i = from; i < lines.size(); ++i)
        if (lines[i].rfind(start, 0) == 0) return i;
    return lines.size();
}

TEST(ContinueTrace, TheArrestedLeaderLeavesBeforeHeFights) {
    const std::vector<std::string> lines = ContinueLines();
    ASSERT_FALSE(lines.empty());
    const std::size_t n = lines.size();
    // The first run: the leader arrested, then record A stored, then the
    // mission failed and continued from it.
    const std::size_t arrested = Find(lines, "flow: gang leaders: arrested 1, killed 0 (event 11)");
    const std::size_t stored = Find(lines, "flow: restart record collected: id 2", arrested);
    const std::size_t restart = Find(lines, "flow: doRestart: keep map state", stored);
    ASSERT_LT(restart, n);
    // The reset level makes the leader (the one drug-gang NPC) again.
    std::smatch m;
    std::string leader;
    for (std::size_t i = restart; i < n && leader.empty(); ++i)
        if (std::regex_match(lines[i], m, std::regex("ai: NPC ([0-9]+) made \\(kind 6\\)"))) leader = m[1];
    ASSERT_FALSE(leader.empty());
    const std::size_t restored = Find(lines, "flow: restart record A restored: id 2", restart);
    EXPECT_LT(Find(lines, "flow: gang leaders: arrested 1, killed 0", restored), n);
    // His flag event takes him out; after that nothing of his is heard.
    const std::size_t leaves = Find(lines, "ai: " + leader + ": flag-script event 0 starts script 2", restored);
    const std::size_t removed = Find(lines, "ai: NPC " + leader + " removed", leaves);
    ASSERT_LT(removed, n);
    std::string gun;
    const std::regex own("ai: " + leader + ": (.*)");
    // Until he leaves he only takes in the players, his messages and his
    // script: he never sees, yells, aims, shoots or moves on anyone.
    const char* const allowed[] = {"target ", "message ", "script 2 started", "push RunScript", "stack cleared",
                                   "flag-script event 0 ", "enemy kind "};
    for (std::size_t i = restart; i < n; ++i) {
        if (!std::regex_match(lines[i], m, own)) continue;
        EXPECT_LT(i, removed) << lines[i];
        const std::string what = m[1];
        bool ok = false;
        for (const char* a : allowed) ok = ok || what.rfind(a, 0) == 0;
        EXPECT_TRUE(ok) << lines[i];
        std::smatch g;
        if (std::regex_match(what, g, std::regex("enemy kind 6 weapon [0-9]+ gun ([0-9]+)"))) gun = g[1];
    }
    // His gun never fires, and nobody is hit by him.
    ASSERT_FALSE(gun.empty());
    for (std::size_t i = restart; i < n; ++i) {
        EXPECT_NE(lines[i].rfind("ai: gun " + gun + ":", 0), 0u) << lines[i];
        EXPECT_EQ(lines[i].find("hit by " + leader + ","), std::string::npos) << lines[i];
    }
}

TEST(ContinueTrace, NoYellCallsToTheLevelsOrigin) {
    const std::vector<std::string> lines = ContinueLines();
    ASSERT_FALSE(lines.empty());
    int yells = 0;
    for (const std::string& line : lines) {
        if (line.find(": yell at (") == std::string::npos && line.find(": grunt at (") == std::string::npos) continue;
        ++yells;
        EXPECT_EQ(line.find("(0, 0, 0)"), std::string::npos) << line;
    }
    EXPECT_GT(yells, 0);
    // The leader, made to comply before he saw or heard anyone, yells from
    // where he stands.
    EXPECT_LT(Find(lines, "ai: 10: yell at (650, 0, 300)"), lines.size());
}

} // namespace
