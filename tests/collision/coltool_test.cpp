// coltool: a description built into a file, printed and cast through.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <sys/wait.h>

#include "tests/core/tool_shell.h"
#include "tools/lib/DemoBuilder.h"

using testtool::Shell;

// Each step works on the file the step before it wrote, so a failed build ends the test at an
// ASSERT while wrong dump text only adds failures.
TEST(Coltool, BuildsDumpsAndCasts) {
    const std::string dir = std::string(BRONDELS_TEST_TMP) + "/coltool";
    const std::string tool = std::string(BRONDELS_TOOLS_DIR) + "/coltool";
    ASSERT_TRUE(tools::WriteFileBytes(dir + "/d.txt", tools::BytesOf("set\n"
                                                                     "entry\n"
                                                                     "box -500 -100 -500 500 0 500 1 250 # floor\n"
                                                                     "sphere 0 50 0 30 7 9 40\n"
                                                                     "capsule 0 0 0 0 100 0 20 3 9 9\n")));
    // Shell fills st with the raw wait status, not the exit code. Comparing it with 0 is enough
    // here, since 0 means a normal exit with code 0.
    int st = 0;
    Shell(tool + " build " + dir + "/d.txt " + dir + "/d.geocol", st);
    ASSERT_EQ(0, st);
    const std::string dump = Shell(tool + " dump " + dir + "/d.geocol", st);
    EXPECT_EQ(0, st);
    EXPECT_NE(std::string::npos, dump.find("1 sets"));
    EXPECT_NE(std::string::npos, dump.find("triangle tree: box (-500 -100 -500)-(500 0 500)"));
    // The description gives its masks in decimal and the dump prints them in hex: the sphere's 9
    // and 40 come back as 0x0009 and 0x0028.
    EXPECT_NE(std::string::npos, dump.find("id 7 look-for 0x0009 I-am 0x0028"));
    EXPECT_NE(std::string::npos, dump.find("capsule list: 1 capsules"));
    // The ray runs down x 10, z 20, about 22.4 from the sphere's vertical axis, so it also crosses
    // that sphere of radius 30, at distance 230. The output must still begin with the floor
    // triangle, at y 0 and distance 300.
    const std::string hit = Shell(tool + " ray " + dir + "/d.geocol 10 300 20 10 -50 20", st);
    EXPECT_EQ(0, st);
    EXPECT_EQ(0u, hit.find("hit at (10 0 20) distance 300 normal (0 1 0) triangle id 1")) << hit;
    // This segment ends at y 100, above the floor. The whole output is compared, so nothing else
    // may be printed.
    EXPECT_EQ("no hit\n", Shell(tool + " ray " + dir + "/d.geocol 10 300 20 10 100 20", st));
    // A bad description line and a damaged file fail with a message.
    ASSERT_TRUE(tools::WriteFileBytes(dir + "/bad.txt", tools::BytesOf("tri 1 2\n")));
    Shell(tool + " build " + dir + "/bad.txt " + dir + "/bad.geocol 2>/dev/null", st);
    EXPECT_NE(0, st);
    ASSERT_TRUE(tools::WriteFileBytes(dir + "/bad.geocol", tools::BytesOf("\x05")));
    // Standard error is joined to the output so that the message can be searched for the file's
    // name.
    const std::string err = Shell(tool + " dump " + dir + "/bad.geocol 2>&1", st);
    EXPECT_NE(0, st);
    EXPECT_NE(std::string::npos, err.find("bad.geocol")) << err;
}

// --help succeeds; a bad argument or description is named and fails.
TEST(Coltool, CommandLineExitCodes) {
    // A directory of its own keeps these files apart from those of the test above.
    const std::string dir = std::string(BRONDELS_TEST_TMP) + "/coltool-args";
    const std::string tool = std::string(BRONDELS_TOOLS_DIR) + "/coltool";
    ASSERT_TRUE(tools::WriteFileBytes(dir + "/ok.txt", tools::BytesOf("set\nentry\nbox -5 -1 -5 5 0 5 1 250\n")));
    ASSERT_TRUE(tools::WriteFileBytes(dir + "/neg-sphere.txt", tools::BytesOf("set\nentry\nsphere 0 0 0 -30 7 9 40\n")));
    ASSERT_TRUE(tools::WriteFileBytes(dir + "/neg-capsule.txt",
                                      tools::BytesOf("set\nentry\ncapsule 0 0 0 0 100 0 -20 3 9 9\n")));
    // Past the tree's limits: 27 million triangles of 3-unit tiles, a tile
    // of 1e-9, a vertex whose split plane would pass 32 bits.
    ASSERT_TRUE(tools::WriteFileBytes(dir + "/huge-box.txt", tools::BytesOf("box 0 0 0 11050 11050 10 0 3\n")));
    ASSERT_TRUE(tools::WriteFileBytes(dir + "/tiny-tile.txt", tools::BytesOf("box 0 0 0 1 1 1 0 1e-9\n")));
    ASSERT_TRUE(tools::WriteFileBytes(dir + "/far.txt", tools::BytesOf("tri 3000000 0 0 0 0 1 1 0 0 1\n")));
    int st = 0;
    // The ray cases below need a real collision file, so that their failures come from the
    // arguments and not from opening the file.
    Shell(tool + " build " + dir + "/ok.txt " + dir + "/ok.geocol", st);
    ASSERT_EQ(0, st);
    struct Case {
        std::string args;
        int code;
        const char* shown;
    };
    // Code 2 is for a command line that can't be used: an unknown command, a number that is not
    // finite, or five ray coordinates in place of six. Code 1 is for a well-formed command whose
    // input file is missing or refused.
    const Case cases[] = {
        {"--help", 0, "usage: coltool"},
        {"frobnicate x", 2, "usage: coltool"},
        {"ray " + dir + "/ok.geocol nan 1 0 0 -1 0", 2, "\"nan\" is not a finite number"},
        {"ray " + dir + "/ok.geocol 0 1 0 0 inf 0", 2, "\"inf\" is not a finite number"},
        {"ray " + dir + "/ok.geocol 0 1 0 0 -1", 2, "usage: coltool"},
        {"build " + dir + "/neg-sphere.txt " + dir + "/x.geocol", 1, "sphere radius"},
        {"build " + dir + "/neg-capsule.txt " + dir + "/x.geocol", 1, "capsule radius"},
        {"dump " + dir + "/missing.geocol", 1, "missing.geocol"},
        {"build " + dir + "/huge-box.txt " + dir + "/x.geocol", 1, "more than 1048576"},
        {"build " + dir + "/tiny-tile.txt " + dir + "/x.geocol", 1, "more than 1048576"},
        {"build " + dir + "/far.txt " + dir + "/x.geocol", 1, "coordinate 3000000"},
    };
    for (const Case& c : cases) {
        const std::string out = Shell(tool + " " + c.args + " 2>&1", st);
        // WEXITSTATUS has a meaning only after a normal exit, so a tool ended by a signal must
        // stop the test here.
        ASSERT_TRUE(WIFEXITED(st)) << c.args;
        EXPECT_EQ(c.code, WEXITSTATUS(st)) << c.args;
        EXPECT_NE(std::string::npos, out.find(c.shown)) << c.args << ": " << out;
    }
}
