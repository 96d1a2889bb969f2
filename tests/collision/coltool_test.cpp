// coltool: a description built into a file, printed and cast through.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "tests/core/tool_shell.h"
#include "tools/lib/DemoBuilder.h"

using testtool::Shell;

TEST(Coltool, BuildsDumpsAndCasts) {
    const std::string dir = std::string(BRONDELS_TEST_TMP) + "/coltool";
    const std::string tool = std::string(BRONDELS_TOOLS_DIR) + "/coltool";
    ASSERT_TRUE(tools::WriteFileBytes(dir + "/d.txt", tools::BytesOf("set\n"
                                                                     "entry\n"
                                                                     "box -500 -100 -500 500 0 500 1 250 # floor\n"
                                                                     "sphere 0 50 0 30 7 9 40\n"
                                                                     "capsule 0 0 0 0 100 0 20 3 9 9\n")));
    int st = 0;
    Shell(tool + " build " + dir + "/d.txt " + dir + "/d.geocol", st);
    ASSERT_EQ(0, st);
    const std::string dump = Shell(tool + " dump " + dir + "/d.geocol", st);
    EXPECT_EQ(0, st);
    EXPECT_NE(std::string::npos, dump.find("1 sets"));
    EXPECT_NE(std::string::npos, dump.find("triangle tree: box (-500 -100 -500)-(500 0 500)"));
    EXPECT_NE(std::string::npos, dump.find("id 7 look-for 0x0009 I-am 0x0028"));
    EXPECT_NE(std::string::npos, dump.find("capsule list: 1 capsules"));
    const std::string hit = Shell(tool + " ray " + dir + "/d.geocol 10 300 20 10 -50 20", st);
    EXPECT_EQ(0, st);
    EXPECT_EQ(0u, hit.find("hit at (10 0 20) distance 300 normal (0 1 0) triangle id 1")) << hit;
    EXPECT_EQ("no hit\n", Shell(tool + " ray " + dir + "/d.geocol 10 300 20 10 100 20", st));
    // A bad description line and a damaged file fail with a message.
    ASSERT_TRUE(tools::WriteFileBytes(dir + "/bad.txt", tools::BytesOf("tri 1 2\n")));
    Shell(tool + " build " + dir + "/bad.txt " + dir + "/bad.geocol 2>/dev/null", st);
    EXPECT_NE(0, st);
    ASSERT_TRUE(tools::WriteFileBytes(dir + "/bad.geocol", tools::BytesOf("\x05")));
    const std::string err = Shell(tool + " dump " + dir + "/bad.geocol 2>&1", st);
    EXPECT_NE(0, st);
    EXPECT_NE(std::string::npos, err.find("bad.geocol")) << err;
}
