// Host settings: every value parses strictly; one that does not stops the
// program with a message naming the setting and the value.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/host/Settings.h"
#include "platform/host/SquadHooks.h"

namespace {

// Feeds ParseSettings from a map in place of the process environment, so a test states exactly
// which settings exist and a name left out reads as unset. Values that parse are checked in the
// Settings they fill; refused ones by the false result and the error text, which must quote
// NAME=value. The squad hooks are the exception, as the parser writes them to a global that their
// test saves and puts back. Only the last test uses the real environment, in a child process that
// is expected to exit.
bool Parse(const std::map<std::string, std::string>& env, platform::Settings& s, std::string& error) {
    return platform::ParseSettings(
        [&](const char* name) -> const char* {
            auto it = env.find(name);
            return it == env.end() ? nullptr : it->second.c_str();
        },
        s, error);
}

// One Settings object serves all the parses below, and each parse starts again from the defaults
// instead of adding to what the object held. That is why values seen set in one block can be
// expected unset in a later one.
TEST(Settings, ValuesThatParse) {
    platform::Settings s;
    std::string error;
    ASSERT_TRUE(Parse({}, s, error)) << error;
    // -1 stands for no limit, since 0 is a value of its own that BRONDELS_FRAMES accepts below.
    EXPECT_EQ(-1, s.frameLimit);
    EXPECT_FALSE(s.trayOpen);
    EXPECT_TRUE(s.pace);
    EXPECT_FALSE(s.bootForced);
    EXPECT_FALSE(s.ttyShown[0] || s.ttyShown[1] || s.ttyShown[2]); // every console channel is off by default
    // The demo folders beside the program, wherever the build folder is.
    EXPECT_EQ('/', s.discDir[0]);
    // Only part of the path is checked, because what comes before it depends on where the build
    // folder lies.
    EXPECT_NE(std::string::npos, s.discDir.find("demo/disc")) << s.discDir;
    EXPECT_NE(std::string::npos, s.hostDir.find("demo/host")) << s.hostDir;
    // Memory cards in the user's data folder.
    ASSERT_TRUE(Parse({{"HOME", "/home/u"}}, s, error));
    EXPECT_EQ("/home/u/.local/share/brondels/cards", s.cardsDir);
    // The order of precedence: XDG_DATA_HOME wins over the folder under HOME, and BRONDELS_CARDS
    // wins over both and is taken as it is, with nothing appended.
    ASSERT_TRUE(Parse({{"HOME", "/home/u"}, {"XDG_DATA_HOME", "/data"}}, s, error));
    EXPECT_EQ("/data/brondels/cards", s.cardsDir);
    ASSERT_TRUE(Parse({{"XDG_DATA_HOME", "/data"}, {"BRONDELS_CARDS", "/c"}}, s, error));
    EXPECT_EQ("/c", s.cardsDir);

    // BRONDELS_FRAMES_X begins with a known name but is another variable, so its junk value
    // neither stops the parse nor disturbs the 600. The space in the script's name is kept.
    ASSERT_TRUE(Parse({{"BRONDELS_FRAMES", "600"}, {"BRONDELS_TRAY", "open"}, {"BRONDELS_PACE", "off"},
                       {"BRONDELS_BOOT", "host"}, {"BRONDELS_PADS", "a b.txt"}, {"BRONDELS_FRAMES_X", "junk"}},
                      s, error))
        << error;
    EXPECT_EQ(600, s.frameLimit);
    EXPECT_TRUE(s.trayOpen);
    EXPECT_FALSE(s.pace);
    // Tells a boot mode that was asked for from the default one.
    EXPECT_TRUE(s.bootForced);
    EXPECT_EQ(platform::BootMode::Host, s.boot);
    EXPECT_EQ("a b.txt", s.padScript);

    ASSERT_TRUE(Parse({{"BRONDELS_FRAMES", "0"}, {"BRONDELS_TRAY", "closed"}, {"BRONDELS_BOOT", "disc"}}, s, error));
    EXPECT_EQ(0, s.frameLimit);
    EXPECT_FALSE(s.trayOpen);
    EXPECT_EQ(platform::BootMode::Disc, s.boot);
    EXPECT_EQ(-1, s.restartFrame);
    EXPECT_EQ(2, s.players); // BRONDELS_PLAYERS unset
    ASSERT_TRUE(Parse({{"BRONDELS_PLAYERS", "4"}}, s, error)) << error;
    EXPECT_EQ(4, s.players);

    // The numbers are indexes into ttyShown, and a list turns on just the channels it names: "2"
    // leaves channel 1 off.
    ASSERT_TRUE(Parse({{"BRONDELS_TTY", "2"}}, s, error)) << error;
    EXPECT_FALSE(s.ttyShown[1]);
    EXPECT_TRUE(s.ttyShown[2]);
    ASSERT_TRUE(Parse({{"BRONDELS_TTY", "1,2"}, {"BRONDELS_TRACE", "world,qib"}}, s, error)) << error;
    EXPECT_TRUE(s.ttyShown[1] && s.ttyShown[2]);
    // The channels keep the order in which they were written; the switch lists below do the same,
    // as "2,0" gives {2, 0}.
    EXPECT_EQ((std::vector<std::string>{"world", "qib"}), s.trace);

    ASSERT_TRUE(Parse({{"BRONDELS_RESTART", "200"}}, s, error)) << error;
    EXPECT_EQ(200, s.restartFrame);
    EXPECT_FALSE(s.restartKeep);
    // Without ":keep" the flag is false, and the number before the colon is the frame in both
    // forms.
    ASSERT_TRUE(Parse({{"BRONDELS_RESTART", "7:keep"}}, s, error)) << error;
    EXPECT_EQ(7, s.restartFrame);
    EXPECT_TRUE(s.restartKeep);

    // 0 and 9 are the ends of the accepted range; 10 is among the refused values further down.
    ASSERT_TRUE(Parse({{"BRONDELS_DEBUG_SWITCHES", "0,9"}}, s, error)) << error;
    EXPECT_EQ((std::vector<int>{0, 9}), s.debugSwitches);
    ASSERT_TRUE(Parse({{"BRONDELS_RENDER_SWITCHES", "2,0"}}, s, error)) << error;
    EXPECT_EQ((std::vector<int>{2, 0}), s.renderSwitches);
    EXPECT_EQ("", s.cutsceneName);
    ASSERT_TRUE(Parse({{"BRONDELS_CUTSCENE", "Intro01"}}, s, error)) << error;
    EXPECT_EQ("Intro01", s.cutsceneName);
    EXPECT_EQ(-1, s.cutsceneFrame);
    // The text after '@' is the frame and the name stops before it. Without '@' the frame stays at
    // -1.
    ASSERT_TRUE(Parse({{"BRONDELS_CUTSCENE", "Intro01@30"}}, s, error)) << error;
    EXPECT_EQ("Intro01", s.cutsceneName);
    EXPECT_EQ(30, s.cutsceneFrame);
    EXPECT_EQ(2, s.gameType);
    // The highest game type accepted: 8 is refused, and so is 1, below the default of 2.
    ASSERT_TRUE(Parse({{"BRONDELS_GAMETYPE", "7"}}, s, error)) << error;
    EXPECT_EQ(7, s.gameType);

    EXPECT_EQ(0, s.gsThreads); // unset: the processor count
    ASSERT_TRUE(Parse({{"BRONDELS_GS_THREADS", "3"}}, s, error)) << error;
    EXPECT_EQ(3, s.gsThreads);

    // A recording: every frame, or a range; a colon without a range is the name's.
    const struct {
        const char* value;
        const char* file;
        // Frames count from 1, both ends are included, and a last frame of -1 leaves the recording
        // without an end. A single number is a range of one frame, so "x:7" gives 7 to 7.
        long long first, last;
    } dumps[] = {{"run.gsrec", "run.gsrec", 1, -1}, {"run.gsrec:5-9", "run.gsrec", 5, 9},
                 {"a:b.gsrec", "a:b.gsrec", 1, -1}, {"x:7", "x", 7, 7}};
    // The text after the colon decides. In "a:b.gsrec" it is no number, so the colon stays in the
    // file name; in "run.gsrec:5-9" it is cut off as the range.
    for (const auto& d : dumps) {
        ASSERT_TRUE(Parse({{"BRONDELS_GSDUMP", d.value}}, s, error)) << error;
        EXPECT_EQ(d.file, s.gsDump) << d.value;
        EXPECT_EQ(d.first, s.gsDumpFirst) << d.value;
        EXPECT_EQ(d.last, s.gsDumpLast) << d.value;
    }

    // Pixels of unread pictures: drawn unless asked otherwise; any reader of
    // the picture keeps them drawn.
    ASSERT_TRUE(Parse({}, s, error)) << error;
    // The parse just before named a recording, which would count as a reader; the empty
    // environment has to clear it.
    EXPECT_FALSE(s.pixelsWhenRead);
    EXPECT_FALSE(PictureRead(s));
    const struct {
        std::map<std::string, std::string> env;
        // Tracing alone does not make a reader: of the channels tried here only "gs" reads the
        // picture, while "world" and "ai" do not.
        bool read;
    } readers[] = {{{}, false},
                   {{{"BRONDELS_TRACE", "world,ai"}}, false},
                   {{{"BRONDELS_TRACE", "world,gs"}}, true},
                   {{{"BRONDELS_SNAPSHOT", "20"}}, true},
                   {{{"BRONDELS_WINDOW", "2"}}, true},
                   {{{"BRONDELS_GSDUMP", "run.gsrec"}}, true}};
    for (const auto& r : readers) {
        // A copy, because the table is const and each row also needs the setting that limits
        // drawing to pictures that are read.
        auto env = r.env;
        env["BRONDELS_PIXELS"] = "read";
        ASSERT_TRUE(Parse(env, s, error)) << error;
        EXPECT_TRUE(s.pixelsWhenRead);
        EXPECT_EQ(r.read, PictureRead(s)) << (r.env.empty() ? "(none)" : r.env.begin()->first);
    }
    // After a frame: snapshots up to it are written; the other readers read
    // every frame's picture.
    const struct {
        std::map<std::string, std::string> env;
        // The frame just finished. A snapshot counts only while it is still to come: with
        // "20,90-95" the picture is needed after 94, for frame 95, and no longer after 95.
        long long frame;
        bool read;
    } after[] = {{{{"BRONDELS_SNAPSHOT", "20"}}, 0, true},
                 {{{"BRONDELS_SNAPSHOT", "20"}}, 19, true},
                 {{{"BRONDELS_SNAPSHOT", "20"}}, 20, false},
                 {{{"BRONDELS_SNAPSHOT", "20,90-95"}}, 20, true},
                 {{{"BRONDELS_SNAPSHOT", "20,90-95"}}, 94, true},
                 {{{"BRONDELS_SNAPSHOT", "20,90-95"}}, 95, false},
                 {{{"BRONDELS_SNAPSHOT", "90-95,20"}}, 500, false},
                 {{{"BRONDELS_SNAPSHOT", "20"}, {"BRONDELS_TRACE", "gs"}}, 500, true},
                 {{{"BRONDELS_SNAPSHOT", "20"}, {"BRONDELS_WINDOW", "2"}}, 500, true},
                 {{{"BRONDELS_SNAPSHOT", "20"}, {"BRONDELS_GSDUMP", "run.gsrec"}}, 500, true},
                 {{{"BRONDELS_TRACE", "world"}}, 0, false}};
    for (const auto& r : after) {
        ASSERT_TRUE(Parse(r.env, s, error)) << error;
        // The message takes the first setting in key order without testing for an empty map, so
        // each row must hold at least one.
        EXPECT_EQ(r.read, PictureReadAfter(s, r.frame)) << r.env.begin()->second << " after " << r.frame;
    }

    // Play on the host: the mapping file in the user's configuration folder,
    // the dead zone, live sound on by default only with a window.
    ASSERT_TRUE(Parse({{"HOME", "/home/u"}}, s, error)) << error;
    EXPECT_EQ("/home/u/.config/brondels/input.cfg", s.inputFile);
    EXPECT_EQ(8, s.deadZone);
    // -1 means the user has not decided; "on" and "off" give 1 and 0, so an explicit "off" can be
    // told from no setting.
    EXPECT_EQ(-1, s.sound);
    ASSERT_TRUE(Parse({{"XDG_CONFIG_HOME", "/cfg"}, {"BRONDELS_DEADZONE", "0"}, {"BRONDELS_SOUND", "on"}}, s, error));
    // XDG_CONFIG_HOME moves the whole configuration folder and the mapping file with it, whereas
    // BRONDELS_INPUT below names the mapping file itself.
    EXPECT_EQ("/cfg/brondels", s.configDir);
    EXPECT_EQ("/cfg/brondels/input.cfg", s.inputFile);
    EXPECT_EQ(0, s.deadZone);
    EXPECT_EQ(1, s.sound);
    ASSERT_TRUE(Parse({{"BRONDELS_INPUT", "/k/keys.cfg"}, {"BRONDELS_DEADZONE", "50"}, {"BRONDELS_SOUND", "off"}}, s, error));
    EXPECT_EQ("/k/keys.cfg", s.inputFile);
    // 50 is the largest dead zone accepted and 0, above, the smallest; 51 and -1 are refused.
    EXPECT_EQ(50, s.deadZone);
    EXPECT_EQ(0, s.sound);

    // The console clock: the host's local time unless fixed.
    EXPECT_FALSE(s.clockFixed);
    // A leap day on purpose: 29 February exists in 2004, while the same day in 2003 is among the
    // refused values. The ",12h" suffix sets the twelve-hour flag and leaves the stored hour at
    // 23.
    ASSERT_TRUE(Parse({{"BRONDELS_CLOCK", "2004-02-29T23:59:07,12h"}}, s, error)) << error;
    EXPECT_TRUE(s.clockFixed);
    EXPECT_EQ(2004, s.clockYear);
    EXPECT_EQ(2, s.clockMonth);
    EXPECT_EQ(29, s.clockDay);
    EXPECT_EQ(23, s.clockHour);
    EXPECT_EQ(59, s.clockMinute);
    EXPECT_EQ(7, s.clockSecond);
    EXPECT_TRUE(s.clockTwelveHour);
}

TEST(Settings, ValuesThatDoNotParseNameTheSettingAndValue) {
    // The parser is stricter than the C library's number functions: a leading space, a plus sign,
    // trailing characters and a number too large for 64 bits are all refused. Words must match in
    // case, and one bad item spoils a whole list. "2003-1-031T10:00:00" is as long as a proper
    // clock value, so checking the length alone would let it through; the width of each field
    // counts.
    const std::pair<const char*, const char*> cases[] = {
        {"BRONDELS_FRAMES", "abc"},  {"BRONDELS_FRAMES", "-5"},   {"BRONDELS_FRAMES", "12x"},
        {"BRONDELS_FRAMES", " 12"},  {"BRONDELS_FRAMES", "+3"},   {"BRONDELS_FRAMES", "99999999999999999999"},
        {"BRONDELS_BOOT", "cdrom"},  {"BRONDELS_BOOT", "Disc"},   {"BRONDELS_TRAY", "opened"},
        {"BRONDELS_PACE", "no"},     {"BRONDELS_RESTART", "x"},   {"BRONDELS_RESTART", "5:hold"},
        {"BRONDELS_RESTART", ":keep"}, {"BRONDELS_RESTART", "-1"},
        {"BRONDELS_TRACE", "abc"},   {"BRONDELS_TRACE", "anim,animation"}, {"BRONDELS_TRACE", "World"},
        {"BRONDELS_TTY", "3"},       {"BRONDELS_TTY", "1,x"},     {"BRONDELS_TTY", "tty1"},
        {"BRONDELS_DEBUG_SWITCHES", "10"}, {"BRONDELS_DEBUG_SWITCHES", "map"}, {"BRONDELS_RENDER_SWITCHES", "4"},
        {"BRONDELS_CUTSCENE", "@5"},      {"BRONDELS_GS_THREADS", "0"}, {"BRONDELS_GS_THREADS", "9"},
        {"BRONDELS_GS_THREADS", "two"}, {"BRONDELS_GSDUMP", "f:9-3"}, {"BRONDELS_GSDUMP", ":1-2"},
        {"BRONDELS_GSDUMP", "f:0-2"}, {"BRONDELS_PIXELS", "none"}, {"BRONDELS_PIXELS", "Read"},
        {"BRONDELS_CLOCK", "2003-12-31"}, {"BRONDELS_CLOCK", "2003-12-31T24:00:00"},
        {"BRONDELS_CLOCK", "2003-02-29T10:00:00"}, {"BRONDELS_CLOCK", "1999-12-31T10:00:00"},
        {"BRONDELS_CLOCK", "2003-12-31T10:00:00,24h"}, {"BRONDELS_CLOCK", "2003-1-031T10:00:00"},
        {"BRONDELS_CLOCK", "2003-12-31 10:00:00"},
        {"BRONDELS_CUTSCENE", "Intro01@"}, {"BRONDELS_CUTSCENE", "Intro01@x"}, {"BRONDELS_CUTSCENE", "Intro01@-2"},
        {"BRONDELS_DEADZONE", "51"},  {"BRONDELS_DEADZONE", "-1"}, {"BRONDELS_DEADZONE", "8%"},
        {"BRONDELS_DEADZONE", "7.5"}, {"BRONDELS_SOUND", "yes"},   {"BRONDELS_SOUND", "ON"},
        {"BRONDELS_PLAYERS", "0"},    {"BRONDELS_PLAYERS", "5"},   {"BRONDELS_PLAYERS", "four"},
        {"BRONDELS_GAMETYPE", "1"},   {"BRONDELS_GAMETYPE", "8"},  {"BRONDELS_GAMETYPE", "two"},
        {"BRONDELS_AREA_PROMPT", "x"}, {"BRONDELS_AREA_PROMPT", "5:1,2,3,4,5"}, {"BRONDELS_AREA_PROMPT", "5:1,,2"},
        {"BRONDELS_AREA_PROMPT", "5:0x"}, {"BRONDELS_AREA_PROMPT", "-5"}, {"BRONDELS_LIFT_REQUEST", "30"},
        {"BRONDELS_LIFT_REQUEST", "30:1,2"}, {"BRONDELS_LIFT_REQUEST", "30:99999999999"},
        {"BRONDELS_FRONTEND", "menu"}, {"BRONDELS_FRONTEND", "menu=some"}, {"BRONDELS_FRONTEND", "start=Title"},
        {"BRONDELS_FRONTEND", "start=kTitlePageScreen"}, {"BRONDELS_FRONTEND", "menu=all,menu=all"},
        {"BRONDELS_FRONTEND", "menu=all,"}, {"BRONDELS_FRONTEND", "completed="},
    };
    for (const auto& [name, value] : cases) {
        // A new object and message for each case, so the text checked below comes from this parse.
        platform::Settings s;
        std::string error;
        EXPECT_FALSE(Parse({{name, value}}, s, error)) << name << "=" << value;
        // The value must be quoted exactly as given, so that a user can find it in the command
        // line that set it.
        EXPECT_NE(std::string::npos, error.find(std::string(name) + "=" + value)) << error;
    }
}

// A refused value's message names the limit the setting really has.
TEST(Settings, RefusalsNameTheLimits) {
    const struct {
        const char* name;
        const char* value;
        // A part of the message, not the whole: the words that state the range or form. These
        // repeat the limits in the parser and have to change together with them.
        const char* says;
    } cases[] = {
        {"BRONDELS_RENDER_SWITCHES", "5", "numbers from 0 to 3 separated by commas"},
        {"BRONDELS_DEBUG_SWITCHES", "10", "numbers from 0 to 9 separated by commas"},
        {"BRONDELS_AREA_PROMPT", "5:1,2,3,4,5", "at most 4 comma-separated numbers"},
        {"BRONDELS_LIFT_REQUEST", "30", "a frame number, followed by ':' and one number"},
    };
    for (const auto& c : cases) {
        platform::Settings s;
        std::string error;
        EXPECT_FALSE(Parse({{c.name, c.value}}, s, error)) << c.name;
        EXPECT_NE(std::string::npos, error.find(c.says)) << error;
    }
}

// The three items share one comma-separated value, each may be left out, and here they come in
// mixed order. A repeated item, a trailing comma and an item without its value are refused in the
// table above.
TEST(Settings, FrontEndHookTakesItsThreeItems) {
    platform::Settings s;
    std::string error;
    ASSERT_TRUE(Parse({}, s, error)) << error;
    EXPECT_FALSE(s.frontEndMenuAll);
    EXPECT_EQ("", s.frontEndStart);
    ASSERT_TRUE(Parse({{"BRONDELS_FRONTEND", "start=LanguageSelectScreen,menu=all,completed=CreditsScreen"}}, s, error))
        << error;
    EXPECT_TRUE(s.frontEndMenuAll);
    // Screen names are matched whole: "start=Title" and "start=kTitlePageScreen" are both refused.
    EXPECT_EQ("LanguageSelectScreen", s.frontEndStart);
    EXPECT_EQ("CreditsScreen", s.frontEndCompleted);
    // The count of accepted screen names, which must be changed here when a screen is added or
    // removed.
    EXPECT_EQ(31u, platform::FrontEndScreenNames().size());
}

TEST(Settings, SquadHooksTakeAFrameAndTheirWords) {
    // A copy, not a reference: every parse below overwrites the global hooks, and the last line
    // puts these back for the tests that follow.
    const platform::SquadHooks saved = platform::GetSquadHooks();
    struct Case {
        const char* prompt;
        const char* lift;
        long long promptFrame;
        // The words after the colon, in order, as hexadecimal or decimal and possibly negative. A
        // prompt with only a frame gives an empty list.
        std::vector<int> commands;
        long long liftFrame;
        int liftEntity;
    };
    // An empty value counts as unset: both frames and the entity become -1. In the last case
    // "40:0x51000,7,-1" splits into frame 40 and three words, and "90:12" into frame 90 and entity
    // 12.
    for (const Case& c : {Case{"", "", -1, {}, -1, -1}, Case{"40", "", 40, {}, -1, -1},
                          Case{"40:0x51000,7,-1", "90:12", 40, {0x51000, 7, -1}, 90, 12}}) {
        platform::Settings s;
        std::string error;
        ASSERT_TRUE(Parse({{"BRONDELS_AREA_PROMPT", c.prompt}, {"BRONDELS_LIFT_REQUEST", c.lift}}, s, error)) << error;
        const platform::SquadHooks& h = platform::GetSquadHooks();
        EXPECT_EQ(c.promptFrame, h.areaPromptFrame) << c.prompt;
        EXPECT_EQ(c.commands, h.areaPromptCommands) << c.prompt;
        EXPECT_EQ(c.liftFrame, h.liftRequestFrame) << c.lift;
        EXPECT_EQ(c.liftEntity, h.liftRequestEntity) << c.lift;
    }
    platform::GetSquadHooks() = saved;
}

// The DeathTest ending of the suite's name makes GoogleTest run it before the other suites.
TEST(SettingsDeathTest, ReloadWithABadValueExitsWithOne) {
    // The block runs in a child process, so neither the variable it sets nor the exit reaches this
    // one. The last argument is a pattern searched for in the child's standard error.
    EXPECT_EXIT(
        {
            setenv("BRONDELS_FRAMES", "abc", 1);
            platform::ReloadSettings();
        },
        ::testing::ExitedWithCode(1), "BRONDELS_FRAMES=abc");
}

} // namespace
