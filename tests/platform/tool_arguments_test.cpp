// The writers' command lines: --help prints the usage and succeeds, a bad
// argument is named with exit code 2 (and writes nothing), a failure exits 1.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <sys/wait.h>

#include "tests/core/tool_shell.h"

namespace {

struct Case {
    std::string args;
    int code;
    const char* shown; // in what the tool printed (both streams)
};

// Runs the tool with each case's arguments from an empty folder of its own,
// which must still be empty afterwards unless the case succeeded.
void Check(const char* tool, const std::vector<Case>& cases) {
    const std::string dir = std::string(BRONDELS_TEST_TMP) + "/args-" + tool;
    for (const Case& c : cases) {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        int st = 0;
        const std::string out = testtool::Shell("cd " + dir + " && " + BRONDELS_TOOLS_DIR + "/" + tool + " " +
                                                    c.args + " 2>&1",
                                                st);
        ASSERT_TRUE(WIFEXITED(st)) << tool << " " << c.args;
        EXPECT_EQ(c.code, WEXITSTATUS(st)) << tool << " " << c.args << ": " << out;
        EXPECT_NE(std::string::npos, out.find(c.shown)) << tool << " " << c.args << ": " << out;
        if (c.code != 0) {
            EXPECT_TRUE(std::filesystem::is_empty(dir)) << tool << " " << c.args << " left files behind";
        }
    }
    std::filesystem::remove_all(dir);
}

TEST(ToolArguments, Gscard) {
    Check("gscard", {{"--help", 0, "usage: gscard"},
                     {"", 2, "usage: gscard"},
                     {"--frobnicate", 2, "\"--frobnicate\""},
                     {"a.png b.png", 2, "\"b.png\""},
                     {"/nonexistent-folder/card.png", 1, "cannot write /nonexistent-folder/card.png"}});
}

TEST(ToolArguments, Mkfont) {
    Check("mkfont", {{"--help", 0, "usage: mkfont"},
                     {"", 2, "usage: mkfont"},
                     {"--frobnicate", 2, "\"--frobnicate\""},
                     {"out --bold", 2, "\"--bold\""},
                     {"out a.ttf b.ttf", 2, "\"b.ttf\""},
                     {"out missing.ttf", 1, "cannot read the font"}});
}

TEST(ToolArguments, Mkdemo) {
    Check("mkdemo", {{"--help", 0, "usage: mkdemo"},
                     {"", 2, "usage: mkdemo"},
                     {"--frobnicate", 2, "\"--frobnicate\""},
                     {"a b", 2, "\"b\""}});
}

TEST(ToolArguments, Mkmovie) {
    Check("mkmovie", {{"--help", 0, "usage: mkmovie"},
                      {"", 2, "no output file"},
                      {"x.pss --bframes 99", 2, "--bframes 99"},
                      {"x.pss --frames 99999999999", 2, "--frames 99999999999"},
                      {"x.pss --frames -3", 2, "--frames -3"},
                      {"x.pss --size 100x100", 2, "--size 100x100"},
                      {"x.pss --tracks", 2, "--tracks needs a value"},
                      {"x.pss --frobnicate", 2, "\"--frobnicate\""},
                      {"/nonexistent-folder/x.pss --size 64x64 --frames 1", 1, "no folder /nonexistent-folder"},
                      {"x.pss --size 64x64 --frames 2 --tracks 0", 0, ""},
                      // The demo disc's movies: by name, with their own shape;
                      // the attract movie without its pictures still made,
                      // its slides the title card, each missing file named.
                      {"x.pss --demo nosuch", 2, "--demo nosuch"},
                      {"x.pss --demo attract --frames 10", 2, "has its own size, length and tracks"},
                      {"x.pss --demo ryk", 0, ""},
                      {"x.pss --demo attract --pictures /nonexistent-folder", 0,
                       "cannot read the picture /nonexistent-folder/level-3-01.png"}});
}

TEST(ToolArguments, Wadtool) {
    Check("wadtool", {{"--help", 0, "usage: wadtool"},
                      {"", 2, "usage: wadtool"},
                      {"frobnicate a b", 2, "\"frobnicate\""},
                      {"list missing.wad", 1, "missing.wad"}});
}

TEST(ToolArguments, Zuldtool) {
    Check("zuldtool", {{"--help", 0, "usage: zuldtool"},
                       {"", 2, "usage: zuldtool"},
                       {"--frobnicate", 2, "\"--frobnicate\""},
                       {"stream a b", 2, "\"b\""},
                       {"stream missing.zuld", 1, "does not open"}});
}

} // namespace
