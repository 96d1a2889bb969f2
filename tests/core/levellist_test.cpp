// The level list file, the built-in list, the level kinds, the flag files and
// the debug level select driven by a pad script.
#include <gtest/gtest.h>

#include "Vorn/PS2/QIBFrame.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "FrontEnd/GameInfo.h"
#include "tests/common/ScopedGameInfo.h"
#include "Vorn/Vorn.h"
#include "core/FileSystem.h"
#include "core/InSys.h"
#include "core/LevelList.h"
#include "core/MainLoop.h"
#include "platform/host/Entry.h"
#include "platform/host/Frame.h"
#include "platform/host/PadScript.h"
#include "platform/host/Settings.h"
#include "tests/core/disc_fixture.h"
#include "world/World.h"

namespace {

std::vector<LevelRecord> Parse(const std::string& text) {
    std::vector<LevelRecord> list;
    ParseLevelList(text.data(), text.size(), list);
    return list;
}

TEST(LevelList, ParseTable) {
    struct Case {
        const char* text;
        std::vector<std::pair<std::string, std::string>> records; // file name, display name
    } cases[] = {
        {"2-01 Hospital wing\n", {{"2-01", "Hospital wing"}}},
        {"2-01\n3-01 Bank\n", {{"2-01", "3-01 Bank"}}}, // a lone file name takes the next line
        {"\t 2-01\tHospital\r\n\r\n3-01 Bank Heist", {{"2-01", "Hospital"}, {"3-01", "Bank Heist"}}},
        {" \r\n\t ", {}},
        {"", {}},
        {"2-01 Hospital\n7-02", {{"2-01", "Hospital"}, {"7-02", ""}}}, // ends right after a file name
        {"2-01 Hospital\n7-02  \n", {{"2-01", "Hospital"}, {"7-02", ""}}},
    };
    for (const Case& c : cases) {
        std::vector<LevelRecord> list = Parse(c.text);
        ASSERT_EQ(c.records.size(), list.size()) << c.text;
        for (std::size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(c.records[i].first, list[i].fileName) << c.text;
            EXPECT_EQ(c.records[i].second, list[i].displayName) << c.text;
            EXPECT_TRUE(list[i].secondText.empty());
            EXPECT_FALSE(list[i].highlight);
        }
    }
}

class LevelFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // One folder per test: ctest runs the tests in parallel processes.
        dir = testdisc::Scratch(std::string("levellist-") +
                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        testdisc::UseHost(dir);
    }
    void TearDown() override { platform::ReloadSettings(); }
    void Write(const std::string& name, const tools::Bytes& data) {
        ASSERT_TRUE(tools::WriteFileBytes(dir + "/" + name, data));
    }
    std::vector<LevelRecord> Fill() {
        std::vector<LevelRecord> list;
        FillLevelList(list, true, 255, "host0:");
        return list;
    }
    std::string dir;
};

TEST_F(LevelFileTest, EmptyOrMissingFileGivesTheBuiltInList) {
    std::remove((dir + "/Levels.txt").c_str());
    std::vector<LevelRecord> list = Fill();
    ASSERT_EQ(16u, list.size());
    EXPECT_EQ("0-01", list[0].fileName);
    EXPECT_EQ("2-01", list[2].fileName);
    EXPECT_EQ("Hospital", list[2].displayName);
    EXPECT_EQ("999-99", list[15].fileName);
    EXPECT_EQ("MegaLevel", list[15].displayName);
    Write("Levels.txt", tools::BytesOf(" \n\t\r\n"));
    EXPECT_EQ(16u, Fill().size());
}

TEST_F(LevelFileTest, ZeroByteInADisplayNameDoesNotEndTheFile) {
    using namespace std::string_literals;
    Write("Levels.txt", tools::BytesOf("2-01 Hos\0pital wing\n3-01 Bank Heist\n\0\n4-01\0\n7-02 Refinery"s));
    std::vector<LevelRecord> list = Fill();
    ASSERT_EQ(4u, list.size());
    EXPECT_EQ("2-01", list[0].fileName);
    EXPECT_EQ("Hos", list[0].displayName);
    EXPECT_EQ("Bank Heist", list[1].displayName);
    EXPECT_EQ("4-01", list[2].fileName);
    EXPECT_EQ("", list[2].displayName);
    EXPECT_EQ("7-02", list[3].fileName);
    EXPECT_EQ("Refinery", list[3].displayName);
}

TEST_F(LevelFileTest, FilesOfTheBufferSizeAndLargerAreReadSafely) {
    // Exactly 32,768 bytes, the last entry's file name running to the end.
    std::string text = "2-01 Hospital\n";
    text += std::string(kLevelListMaxBytes - text.size() - 4, ' ') + "3-01";
    ASSERT_EQ(static_cast<std::size_t>(kLevelListMaxBytes), text.size());
    Write("Levels.txt", tools::BytesOf(text));
    std::vector<LevelRecord> list = Fill();
    ASSERT_EQ(2u, list.size());
    EXPECT_EQ("3-01", list[1].fileName);
    EXPECT_EQ("", list[1].displayName);
    // A longer file: what lies past 32,768 bytes is not read.
    Write("Levels.txt", tools::BytesOf(text + "99 Beyond\n"));
    list = Fill();
    ASSERT_EQ(2u, list.size());
    EXPECT_EQ("3-01", list[1].fileName);
}

TEST_F(LevelFileTest, DiscListComesFromTheDiscArchive) {
    // No development host answers: the list is read from "GAME.WAD".
    testdisc::UseHost(dir + "/nohost");
    std::string disc = dir + "/disc";
    std::filesystem::create_directories(disc);
    testdisc::MakeDisc(disc, {{"LEVELS.TXT", tools::BytesOf("4-01 Underground\n")}});
    testdisc::MountDisc();
    std::vector<LevelRecord> list;
    FillLevelList(list, true, 255, nullptr);
    ASSERT_EQ(1u, list.size());
    EXPECT_EQ("Underground", list[0].displayName);
    testdisc::UseHost(dir);
}

TEST(LevelKinds, CoopDeathmatchAndSinglePlayer) {
    struct Case {
        const char* name;
        bool coop, deathmatch;
    } cases[] = {{"30-01", true, false},   {"39-02", true, false},  {"130-01", true, false}, {"3-01", false, false},
                 {"40-01", false, true},   {"140-01", false, true}, {"11-01", false, false}, {"107-02", false, false},
                 {"1130-01", true, false}, {"", false, false},      {"1", false, false},     {"4x", false, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.coop, IsCoopLevel(c.name)) << c.name;
        EXPECT_EQ(c.deathmatch, IsDeathMatchLevel(c.name)) << c.name;
        EXPECT_EQ(!c.coop && !c.deathmatch, IsSinglePlayerLevel(c.name)) << c.name;
    }
    ScopedGameInfo info;
    GameSelection();
    EXPECT_EQ(2, info->GameType);
    EXPECT_EQ(2, PlayerNumberSelection());
    // A development boot takes BRONDELS_GAMETYPE; the disc boot keeps 2.
    const int savedType = platform::GetSettings().gameType;
    const unsigned char savedCd = use_cd;
    platform::GetSettings().gameType = 7;
    use_cd = 0;
    GameSelection();
    EXPECT_EQ(7, info->GameType);
    use_cd = 1;
    GameSelection();
    EXPECT_EQ(2, info->GameType);
    use_cd = savedCd;
    platform::GetSettings().gameType = savedType;
}

TEST_F(LevelFileTest, FlagFilesOnTheDevelopmentHostOnly) {
    std::remove((dir + "/UseOldFrontend.txt").c_str());
    Write("UseAnyLevel.txt", tools::BytesOf("x"));
    platform::SetCurrentBoot(platform::BootMode::Host);
    EXPECT_TRUE(UseAnyLevel());
    EXPECT_FALSE(UseOldFrontend());
    platform::SetCurrentBoot(platform::BootMode::Disc);
    EXPECT_FALSE(UseAnyLevel());
}

// The level select over a list of n entries, driven by a pad script.
class LevelSelectTest : public LevelFileTest {
protected:
    void SetUp() override {
        LevelFileTest::SetUp();
        // An earlier script may have ended with a button held.
        platform::pads::LoadScriptText("plug 0 dualshock2\n");
        theVorn = Vorn::InitialiseVorn(Vorn::VornInitBlock());
        InitialiseBrondelsWorld();
    }
    void TearDown() override {
        delete theWorld;
        theWorld = nullptr;
        // The engine's title name picks the host folders: none is left running.
        Vorn::FinaliseVorn();
        theVorn = nullptr;
        // The pad script goes back to the program's (the idle pad).
        platform::pads::LoadFromSettings();
        LevelFileTest::TearDown();
    }
    void List(int n) {
        std::string text;
        for (int i = 1; i <= n; ++i) text += std::to_string(i) + "-01 Level " + std::to_string(i) + "\n";
        Write("Levels.txt", tools::BytesOf(text));
    }
    // Steps of the pad in port 0: after start-up, each move is one frame of
    // the direction, then one frame released; the script ends on cross.
    std::string Run(const std::string& moves, unsigned char mode = 0) {
        // Let the last run's cross press go by first.
        auto* manager = static_cast<InSys::Manager*>(theVorn->GetInputManager());
        for (int i = 0; i < 2; ++i) {
            platform::VBlank();
            manager->Update();
        }
        std::string script = "plug 0 dualshock2; next 6\n";
        for (char m : moves) {
            if (m == 'd') script += "press 0 down; next\nrelease 0 all; next\n";
            if (m == 'u') script += "press 0 up; next\nrelease 0 all; next\n";
            if (m == 'U') script += "press 0 up; next 3\nrelease 0 all; next\n"; // held three frames
        }
        script += "press 0 cross; next\nrelease 0 all\n";
        EXPECT_TRUE(platform::pads::LoadScriptText(script));
        char name[512] = "";
        RunLevelSelectScreen(theWorld, name, sizeof name, mode, "host0:");
        return name;
    }
    // The row the arrow is on in the last frame.
    int ArrowRow() {
        for (const Vorn::DebugTextEntry& line : Vorn::QIBLastDebugTexts())
            if (line.text == "->") return (line.y * 2 - 124) / 24; // y in field lines

        return -1;
    }
};

TEST_F(LevelSelectTest, SixteenEntriesScrollAndWrap) {
    List(16);
    EXPECT_EQ("1-01", Run(""));
    EXPECT_EQ(0, ArrowRow());
    EXPECT_EQ("9-01", Run("dddddddd")); // row 8
    EXPECT_EQ(8, ArrowRow());
    EXPECT_EQ("10-01", Run("ddddddddd")); // scrolls: still row 8
    EXPECT_EQ(8, ArrowRow());
    EXPECT_EQ("16-01", Run(std::string(15, 'd'))); // the last entry on row 9
    EXPECT_EQ(9, ArrowRow());
    EXPECT_EQ("1-01", Run(std::string(16, 'd'))); // wraps to the top
    EXPECT_EQ(0, ArrowRow());
    EXPECT_EQ("16-01", Run("u")); // up from the top: the last entry on row 9
    EXPECT_EQ(9, ArrowRow());
    EXPECT_STREQ("", theWorld->GetVariable("geofile")->GetValue());
    // Mode 255 (the program's) names the level's files for preview.
    EXPECT_EQ("2-01", Run("d", 255));
    EXPECT_STREQ("2-01.geo", theWorld->GetVariable("geofile")->GetValue());
    EXPECT_STREQ("empty.ent", theWorld->GetVariable("entfile")->GetValue());
    // The notice of the chosen level is the last frame shown.
    ASSERT_FALSE(Vorn::QIBLastDebugTexts().empty());
    EXPECT_EQ("Previewing '2-01'", Vorn::QIBLastDebugTexts().back().text);
}

TEST_F(LevelSelectTest, ShortListWrapsToItsLastRowAndHeldStickMovesOnce) {
    List(5);
    EXPECT_EQ("5-01", Run("u"));
    EXPECT_EQ("2-01", Run("ddU")); // down two, then up held: one row only
    EXPECT_EQ("2-01", Run("Udd")); // wrapped to the last row, then down past the end: the top
}

TEST_F(LevelSelectTest, LongFileNameIsCutToTheBuffer) {
    Write("Levels.txt", tools::BytesOf(std::string(600, 'a') + " Long\n"));
    ASSERT_TRUE(platform::pads::LoadScriptText("plug 0 dualshock2; next 6\npress 0 cross\n"));
    char name[512];
    std::memset(name, 'x', sizeof name);
    RunLevelSelectScreen(theWorld, name, sizeof name, 255, "host0:");
    EXPECT_EQ(std::string(511, 'a'), std::string(name));
}

} // namespace
