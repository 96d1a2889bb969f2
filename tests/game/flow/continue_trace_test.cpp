// The continue scene on 3-01 read from the goldens its two runs are held
// to: brondels_single_player_continue_leaves_the_arrested_leader_out_on_level_301
// ("ai" and "flow" lines) and brondels_single_player_continue_on_level_301
// ("flow", "mission" and "hud" lines and the leader's placements). The gang
// leader, arrested, and the office guard, dead, before the restart point's
// record was stored are not made again by the reset level, which makes only
// the hostage again; no enemy's yell calls its companions to the level's
// origin; the leader starts again on the restart point; and the
// debriefing's figures count each NPC once, as the mission ended, with the
// unauthorised force used before the continue.
#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> GoldenLines(const char* name) {
    std::ifstream in(std::string(BRONDELS_SOURCE_DIR) + "/tests/game/flow/golden/" + name);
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

// The index of the first line that `pattern` matches whole, or the line
// count.
std::size_t FindMatch(const std::vector<std::string>& lines, const std::string& pattern) {
    const std::regex r(pattern);
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (std::regex_match(lines[i], r)) return i;
    return lines.size();
}

// The entity id of the first NPC of `kind` made at or after `from`, empty
// when none is.
std::string MadeNPC(const std::vector<std::string>& lines, int kind, std::size_t from = 0) {
    const std::regex made("ai: NPC ([0-9]+) made \\(kind " + std::to_string(kind) + "\\)");
    std::smatch m;
    for (std::size_t i = from; i < lines.size(); ++i)
        if (std::regex_match(lines[i], m, made)) return m[1];
    return {};
}

TEST(ContinueTrace, TheArrestedAndTheDeadAreNotMadeAgain) {
    const std::vector<std::string> lines = GoldenLines("failed_301_ai.txt");
    ASSERT_FALSE(lines.empty());
    const std::size_t n = lines.size();
    const std::size_t stored = Find(lines, "flow: restart record collected: id 2");
    const std::size_t restart = Find(lines, "flow: doRestart: keep map state", stored);
    ASSERT_LT(restart, n);
    // What became of each enemy before record A was stored.
    struct Enemy {
        const char* who;
        int kind;
        std::string before; // a line of the first run (a pattern), before the record; %s: the NPC's id
    };
    const Enemy enemies[] = {{"the gang leader", 6, "flow: gang leaders: arrested 1, killed 0 \\(event 11\\)"},
                             {"the office guard", 2, "ai: %s: body [0-9]+ -> 0"}};
    for (const Enemy& e : enemies) {
        const std::string id = MadeNPC(lines, e.kind);
        ASSERT_FALSE(id.empty()) << e.who;
        std::string before = e.before;
        if (const std::size_t at = before.find("%s"); at != std::string::npos) before.replace(at, 2, id);
        EXPECT_LT(FindMatch(lines, before), stored) << e.who << ": " << before;
        // The reset level does not make him again.
        EXPECT_EQ(MadeNPC(lines, e.kind, restart), "") << e.who;
    }
    // It makes the hostage again, whom the restored record counts already.
    EXPECT_NE(MadeNPC(lines, 0, restart), "");
    const std::size_t restored = Find(lines, "ai: record restored over 1 NPCs made again (counted by it)", restart);
    EXPECT_LT(restored, Find(lines, "flow: restart record A restored: id 2", restart));
}

TEST(ContinueTrace, NoYellCallsToTheLevelsOrigin) {
    const std::vector<std::string> lines = GoldenLines("failed_301_ai.txt");
    ASSERT_FALSE(lines.empty());
    int yells = 0;
    for (const std::string& line : lines) {
        if (line.find(": yell at (") == std::string::npos && line.find(": grunt at (") == std::string::npos) continue;
        ++yells;
        EXPECT_EQ(line.find("(0, 0, 0)"), std::string::npos) << line;
    }
    EXPECT_GT(yells, 0);
    // The gang leader, made to comply before he saw or heard anyone, yells
    // from where he stands.
    const std::string leader = MadeNPC(lines, 6);
    ASSERT_FALSE(leader.empty());
    EXPECT_LT(Find(lines, "ai: " + leader + ": yell at (650, 0, 300)"), lines.size());
}

TEST(ContinueTrace, TheLeaderStartsAgainOnTheRestartPoint) {
    const std::vector<std::string> lines = GoldenLines("failed_301.txt");
    ASSERT_FALSE(lines.empty());
    const std::regex placed("player: [0-9]+ placed at restart point ([0-9]+) \\((.*)\\)");
    std::vector<std::string> places;
    std::smatch m;
    for (const std::string& line : lines)
        if (std::regex_match(line, m, placed)) places.push_back(m[1].str() + " at " + m[2].str());
    // At the level's start on its first restart point, after the continue on
    // the doorway's, the one record A names.
    const std::vector<std::string> expected = {"1 at 350, 0, 300", "2 at 1300, 0, 300"};
    EXPECT_EQ(places, expected);
    const std::size_t restart = Find(lines, "flow: doRestart: keep map state");
    EXPECT_LT(restart, Find(lines, "player: ", restart));
    EXPECT_LT(Find(lines, "player: ", restart), Find(lines, "flow: restart record A restored: id 2", restart));
}

TEST(ContinueTrace, TheDebriefingCountsTheMissionAsItWent) {
    const std::vector<std::string> lines = GoldenLines("failed_301.txt");
    const std::size_t restart = Find(lines, "flow: doRestart: keep map state");
    const std::size_t results = Find(lines, "flow: results: ", restart);
    ASSERT_LT(results, lines.size());
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[results], m,
                                 std::regex("flow: results: clock [0-9.]+, accuracy ([0-9]+), grade ([0-9]+), "
                                            "medals ([01]+), counts (.*)")))
        << lines[results];
    // The figures the debriefing shows, each NPC once as the mission ended:
    // the one hostage rescued, the guard neutralised (dead before record A),
    // the gang leader arrested, and the unauthorised force of the rounds
    // into the hostage before the continue.
    struct Figure {
        const char* what;
        int value;
    };
    const Figure figures[] = {{"hostages rescued", 1},   {"hostages lost", 0},   {"suspects at large", 0},
                              {"suspects neutralised", 1}, {"suspects arrested", 1}, {"unauthorised force", 1}};
    std::istringstream counts(m[4].str());
    for (const Figure& f : figures) {
        int value = -1;
        counts >> value;
        EXPECT_EQ(value, f.value) << f.what;
    }
    // The accuracy counts the rounds of the whole mission, those before the
    // continue among them (none was fired after it).
    EXPECT_GT(std::stoi(m[1].str()), 0);
    // Grade A: the optional arrest done. Medals: not the one for a mission
    // without a continue, the leader's full health, not the one without a
    // death (the guard's).
    EXPECT_EQ(m[2].str(), "5");
    EXPECT_EQ(m[3].str(), "0100000");
}

} // namespace
