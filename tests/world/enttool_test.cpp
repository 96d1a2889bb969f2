// enttool: --help, bad arguments and files the game would refuse.
#include <gtest/gtest.h>

#include <string>

#include <sys/wait.h>

#include "tests/core/tool_shell.h"
#include "tools/lib/DemoBuilder.h"
#include "tools/lib/EntWriter.h"

// Writes one good and one zero-byte map file, then runs the built tool through a shell for each
// row and compares its exit code and printed text. The rows expect 0 for help or a good dump, 2
// for a bad command line and 1 for a map that is missing or empty.
TEST(Enttool, CommandLineExitCodes) {
    const std::string dir = std::string(BRONDELS_TEST_TMP) + "/enttool";
    const std::string tool = std::string(BRONDELS_TOOLS_DIR) + "/enttool";
    ASSERT_TRUE(tools::WriteFileBytes(dir + "/ok.ent", tools::WriteEnt(tools::EntMap{})));
    ASSERT_TRUE(tools::WriteFileBytes(dir + "/empty.ent", tools::Bytes{}));
    struct Case {
        std::string args;
        int code;
        const char* shown; // in what the tool printed (both streams)
    };
    const Case cases[] = {
        {"--help", 0, "usage: enttool"},
        {"dump " + dir + "/ok.ent", 0, "map version"},
        {"", 2, "usage: enttool"},
        {"frobnicate x", 2, "\"frobnicate\""},
        {"dump " + dir + "/empty.ent", 1, "empty.ent is empty"},
        {"dump " + dir + "/missing.ent", 1, "cannot read"},
    };
    for (const Case& c : cases) {
        int st = 0;
        const std::string out = testtool::Shell(tool + " " + c.args + " 2>&1", st);
        // WEXITSTATUS means something only after a normal exit, so a crash by signal must stop the
        // test here.
        ASSERT_TRUE(WIFEXITED(st)) << c.args;
        EXPECT_EQ(c.code, WEXITSTATUS(st)) << c.args;
        EXPECT_NE(std::string::npos, out.find(c.shown)) << c.args << ": " << out;
    }
}
