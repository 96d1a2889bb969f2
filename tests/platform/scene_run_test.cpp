// A scene test's boot against its command (tests/common/SceneRun.h): the
// settings that decide what the game does must be the command's; the test
// may print more channels and take more pictures, never fewer.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/host/Settings.h"
#include "tests/common/FreshCards.h"
#include "tests/common/SceneRun.h"

namespace {

// Builds a table row and a boot from maps of settings and compares them with SceneRunDifferences,
// which returns one text for each mismatch and an empty list when the boot matches. The row holds
// the command as written, while the boot goes through the real settings parser, so the comparison
// works on parsed values. Each case starts from a boot that matches and changes one thing, and the
// whole list is compared, so an extra difference fails as surely as a lacking one.
SceneRunRow SceneRow(std::map<std::string, std::string> env, std::vector<std::string> args = {"-map", "8-01"}) {
    SceneRunRow row;
    row.found = true;
    row.program = "./build/brondels";
    row.args = std::move(args);
    row.env = std::move(env);
    return row;
}

// The boot a scene test would start: the command's settings, with what the
// case changes.
platform::Settings SceneBoot(const std::map<std::string, std::string>& env) {
    // The lookup stands in for getenv: null for a name not in the map, otherwise a pointer into
    // the map, which outlives the call. No process environment is touched.
    platform::Settings s;
    std::string error;
    EXPECT_TRUE(platform::ParseSettings(
        [&env](const char* key) -> const char* {
            const auto it = env.find(key);
            return it == env.end() ? nullptr : it->second.c_str();
        },
        s, error))
        << error;
    // Set after the parse, which fills cardsDir itself and would overwrite it.
    s.cardsDir = FreshCardsFolder();
    return s;
}

TEST(SceneRun, TheBootMustBeItsCommand) {
    const std::map<std::string, std::string> command = {
        {"BRONDELS_CARDS", "@FRESH@"},       {"BRONDELS_PACE", "off"},
        {"BRONDELS_FRAMES", "903"},          {"BRONDELS_TRACE", "props,world"},
        {"BRONDELS_SNAPSHOT", "100,150"},    {"BRONDELS_SOUNDLOG", "sound.log"},
        {"BRONDELS_PADS", "tests/GameEntities/golden/effects_801.pads"}};
    std::map<std::string, std::string> boot = command;
    // The command names the script relative to the source folder and the boot by its full path;
    // the two must count as the same file.
    boot["BRONDELS_PADS"] = std::string(BRONDELS_SOURCE_DIR) + "/tests/GameEntities/golden/effects_801.pads";
    struct Case {
        const char* what;
        std::map<std::string, std::string> changes; // the boot's settings the case changes
        // A setting that must be equal is reported by its bare name; a list that may only grow is
        // reported with the item the boot lacks.
        std::vector<std::string> differences;
    };
    const std::vector<Case> cases = {
        {"the command itself", {}, {}},
        {"more channels and pictures", {{"BRONDELS_TRACE", "props,world,effects"}, {"BRONDELS_SNAPSHOT", "100,150,200"}}, {}},
        {"one frame more", {{"BRONDELS_FRAMES", "904"}}, {"BRONDELS_FRAMES"}},
        {"another pad script", {{"BRONDELS_PADS", ""}}, {"BRONDELS_PADS"}},
        {"paced", {{"BRONDELS_PACE", "on"}}, {"BRONDELS_PACE"}},
        {"three players", {{"BRONDELS_PLAYERS", "3"}}, {"BRONDELS_PLAYERS"}},
        {"a channel left out", {{"BRONDELS_TRACE", "props"}}, {"BRONDELS_TRACE: the boot does not print world"}},
        {"a picture left out", {{"BRONDELS_SNAPSHOT", "100,151"}}, {"BRONDELS_SNAPSHOT: the boot takes no picture at 150"}},
        {"no sound log", {{"BRONDELS_SOUNDLOG", ""}}, {"BRONDELS_SOUNDLOG"}},
    };
    for (const Case& c : cases) {
        // A new copy for each case, so one case's change does not reach the next. A key the
        // command lacks, such as BRONDELS_PLAYERS, is added and then differs from the default of
        // 2.
        std::map<std::string, std::string> env = boot;
        for (const auto& [key, value] : c.changes) env[key] = value;
        EXPECT_EQ(c.differences, SceneRunDifferences(SceneRow(command), SceneBoot(env), {"-map", "8-01"})) << c.what;
    }
    // Other arguments, cards that are not fresh, a row with no fresh cards.
    EXPECT_EQ(std::vector<std::string>{"other arguments"},
              SceneRunDifferences(SceneRow(command), SceneBoot(boot), {"-map", "8-01", "-worldvariable", "X=1"}));
    platform::Settings used = SceneBoot(boot);
    // A single folder inside the cards folder is enough for the cards to count as used.
    std::filesystem::create_directories(used.cardsDir + "/1A");
    EXPECT_EQ(std::vector<std::string>{"the boot's cards are not fresh"},
              SceneRunDifferences(SceneRow(command), used, {"-map", "8-01"}));
    std::map<std::string, std::string> kept = command;
    // Here the boot is right and the row is not: a fixed path in place of @FRESH@ is blamed on the
    // row.
    kept["BRONDELS_CARDS"] = "/tmp/cards";
    EXPECT_EQ(std::vector<std::string>{"the row's cards are not fresh"},
              SceneRunDifferences(SceneRow(kept), SceneBoot(boot), {"-map", "8-01"}));
    // A default row stands for a test the table does not list. The single text expected means
    // nothing else is compared against it.
    EXPECT_EQ(std::vector<std::string>{"the table has no row for this test"},
              SceneRunDifferences(SceneRunRow{}, SceneBoot(boot), {"-map", "8-01"}));
}

} // namespace
