// The development command line: splitting, option matching, the game's options.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/CommandLine.h"
#include "core/DbgPrint.h"
#include "core/MainLoop.h"
#include "world/World.h"

namespace {

// Checks how a line is split into arguments and how the game's options act on the globals. Split
// feeds one line to a fresh CommandLine and copies the arguments out, so results can be compared
// as plain vectors. The parsing tests call InitCommandLine, which returns true on failure, then
// read back level_name, g_StartupMethod and the text caught by the print hook. Parser and world
// are globals, so the fixture clears both after each test.
std::vector<std::string> Split(const char* line) {
    CommandLine cl;
    cl.add_line(line);
    std::vector<std::string> out;
    for (int i = 0; i < cl.count(); ++i) out.push_back(cl.at(i));
    return out;
}

TEST(CommandLineSplit, QuotesAndBackslashes) {
    struct Case {
        const char* line;
        std::vector<std::string> args;
    } cases[] = {
        {nullptr, {}},
        {"  \t ", {}},
        {" a\t\tb  c ", {"a", "b", "c"}},
        {"-map \"a b\" x", {"-map", "a b", "x"}},
        {"\"a \t b\"", {"a \t b"}},
        {"a\"b c\"d", {"ab cd"}},
        {"\"\"", {""}},
        {"a\\\\\"b c\"", {"a\\b c"}},      // two backslashes and a quote: one backslash, quoting on
        {"a\\\\\\\"b c", {"a\\\"b", "c"}}, // three backslashes and a quote: one backslash, a literal quote
        {"a\\b\\\\c", {"a\\b\\\\c"}},      // backslashes not before a quote stay
        {"\\\"", {"\""}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.args, Split(c.line)) << (c.line ? c.line : "(null)");
}

TEST(CommandLineSplit, OverlongArgumentIsRefused) {
    CommandLine cl;
    std::string ok(255, 'm');
    EXPECT_TRUE(cl.add_line(ok.c_str()));
    EXPECT_EQ(1, cl.count());
    std::string tooLong = "a " + std::string(256, 'x') + " b";
    EXPECT_FALSE(cl.add_line(tooLong.c_str()));
    EXPECT_TRUE(cl.refused());
    // add_line appends to what is there: the 255-character argument stays at index 0, "a" is at 1
    // and "b" at 2.
    ASSERT_EQ(3, cl.count()); // the refused argument is dropped, the others kept
    EXPECT_STREQ("b", cl.at(2));
}

class CommandLineParse : public ::testing::Test {
protected:
    void SetUp() override {
        GamePrint::SetCaptureHook([this](const std::string& s) { printed += s; });
        level_name[0] = '\0';
        // Cleared so that a true value seen after a parse comes from that parse and not from an
        // earlier test.
        g_NeedSingleFileAccess = false;
    }
    void TearDown() override {
        // The hook holds this fixture's address, so it has to go before the fixture is destroyed.
        GamePrint::SetCaptureHook(nullptr);
        delete command_line_parser;
        command_line_parser = nullptr;
        delete theWorld;
        theWorld = nullptr;
    }
    std::string printed;
};

TEST_F(CommandLineParse, GameOptionsTable) {
    // Case, the slash form and shortened names are covered: "/MAP" and "-m" both reach -map, and a
    // bare "-" ends up at -worldvariable.
    struct Case {
        const char* line;
        bool ok;
        // Expected g_StartupMethod: in these rows 1 without a map, 2 with one, and 0 when -preview
        // follows the map.
        int startup;     // when ok
        const char* map; // when ok
        // The whole printed text, not a fragment. Null in the rows that succeed, where the output
        // is not compared.
        const char* error;
    } cases[] = {
        {"", true, 1, "", nullptr},
        {"-map 2-01", true, 2, "2-01", nullptr},
        {"/MAP 2-01", true, 2, "2-01", nullptr},
        {"-m 2-01", true, 2, "2-01", nullptr},
        {"-map 2-01 -preview", true, 0, "2-01", nullptr},
        {"2-01", true, 2, "2-01", nullptr},
        {"clamp=20", true, 1, "", nullptr},
        {"-cacheonly", true, 1, "", nullptr},
        {"-level 3-1x", true, 1, "", nullptr},
        {"-level 3-4 -level 5-6", true, 1, "", nullptr},
        {"-worldvariable a=1 -w b=2", true, 1, "", nullptr},
        {"2-01 foo", false, 0, nullptr, "Error parsing command line: invalid parameter: foo"},
        {"-map a -map b", false, 0, nullptr, "Error parsing command line: -map specified twice"},
        {"-level 3-300", false, 0, nullptr, "Error parsing command line: invalid value for -level: 3-300"},
        {"-level x", false, 0, nullptr, "Error parsing command line: invalid value for -level: x"},
        {"-w novalue", false, 0, nullptr, "Error parsing command line: invalid value for -worldvariable: novalue"},
        {"-xyz", false, 0, nullptr, "Error parsing command line: invalid parameter: -xyz"},
        {"-map", false, 0, nullptr, "Error parsing command line: invalid value for -map: <missing>"},
        {"-", false, 0, nullptr, "Error parsing command line: invalid value for -worldvariable: <missing>"},
        {"-level", false, 0, nullptr, "Error parsing command line: invalid value for -level: <missing>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // SetUp runs once for the whole table, so each row clears the text and the map itself;
        // otherwise "2-01" from one row would still be there in a row expecting no map.
        printed.clear();
        level_name[0] = '\0';
        bool failed = InitCommandLine(c.line, nullptr);
        EXPECT_EQ(!c.ok, failed);
        if (c.ok) {
            EXPECT_EQ(c.startup, g_StartupMethod);
            EXPECT_STREQ(c.map, level_name);
        } else {
            EXPECT_EQ(c.error, printed);
        }
    }
}

TEST_F(CommandLineParse, LongestArgumentsReportWhole) {
    // 255 characters is the longest argument accepted. With the prefix in front, the message is
    // longer than that and still has to come out uncut.
    std::string arg(255, 'y');
    EXPECT_TRUE(InitCommandLine(("-level " + arg).c_str(), nullptr));
    EXPECT_EQ("Error parsing command line: invalid value for -level: " + arg, printed);

    level_name[0] = '\0';
    EXPECT_FALSE(InitCommandLine(("-map " + arg).c_str(), nullptr));
    EXPECT_EQ(arg, level_name);

    printed.clear();
    // One character more, 256, fails as an argument, so the message gives the limit and does not
    // name -map.
    EXPECT_TRUE(InitCommandLine(("-map " + arg + "z").c_str(), nullptr));
    EXPECT_EQ("Error parsing command line: argument longer than 255 characters", printed);
}

TEST_F(CommandLineParse, LevelNumberIsReportedNotKept) {
    // The trailing "x" is tolerated: the number is printed as 3-1, while level_name stays empty
    // because only a map fills it.
    EXPECT_FALSE(InitCommandLine("-level 3-1x", nullptr));
    EXPECT_EQ("Level is 3-1\n", printed);
    EXPECT_STREQ("", level_name);
}

TEST_F(CommandLineParse, WorldVariablesReachTheWorldOnTheSecondPass) {
    EXPECT_FALSE(InitCommandLine("-map 2-01 clamp=20 -w animation=0", nullptr));
    EXPECT_TRUE(g_NeedSingleFileAccess);
    // No world exists yet, so the first pass keeps the variables in the parser.
    EXPECT_EQ("20", command_line_parser->variables["clamp"]);

    // The world has to exist before the second pass, which hands it the stored variables.
    theWorld = new BrondelsWorld;
    // True means success here, the reverse of InitCommandLine.
    EXPECT_TRUE(CommandLineSecondPass());
    EXPECT_EQ(nullptr, command_line_parser);
    EXPECT_STREQ("20", theWorld->GetVariable("clamp")->GetValue());
    EXPECT_STREQ("0", theWorld->GetVariable("animation")->GetValue());
    EXPECT_STREQ("1", theWorld->GetVariable("no_glow")->GetValue());
    EXPECT_EQ(2, g_StartupMethod);
}

class ExtraOptionLoop : public MainLoop {
public:
    int GetNumCommandHandlers() const override { return 1; }
    // Hands out the address of the member, so the parser writes straight into this object's flag.
    CommandLineParser::Option* GetHandler(int) override { return &flagOption; }
    Vorn::IFileManager* GetFileManager(bool) override { return nullptr; }
    bool flag = false;
    CommandLineParser::Switch flagOption{"zflag", &flag, true, false};
};

TEST_F(CommandLineParse, MainLoopOptionsFollowTheGameOptions) {
    ExtraOptionLoop loop;
    EXPECT_FALSE(InitCommandLine("-z", &loop)); // a toggle switch
    EXPECT_TRUE(loop.flag);
    EXPECT_TRUE(command_line_parser->Parse()); // each pass inverts it again
    EXPECT_FALSE(loop.flag);
    // "-z" and "-zf" are both short for zflag, so the second counts as a repeat and the parse
    // fails.
    EXPECT_TRUE(InitCommandLine("-z -zf", &loop)); // not repeatable
}

} // namespace
