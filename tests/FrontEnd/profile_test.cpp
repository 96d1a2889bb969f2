// The game-info store, the profile record and the memory card's card side
// on folder cards.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "FrontEnd/GameInfo.h"
#include "FrontEnd/MemoryCard.h"
#include "hud/UniCode.h"
#include "platform/ee/mc.h"
#include "platform/ee/mtap.h"
#include "platform/host/Frame.h"
#include "platform/host/PadScript.h"
#include "platform/host/Settings.h"
#include "platform/iop/mchost.h"
#include "platform/iop/mcserv.h"
#include "tests/common/ScopedGameInfo.h"
#include "tools/lib/ProfileCardWriter.h"

namespace {

namespace fs = std::filesystem;

void FixClock(bool twelveHour, int h, int m, int s) {
    platform::Settings& st = platform::GetSettings();
    st.clockFixed = true;
    st.clockYear = 2003;
    st.clockMonth = 12;
    st.clockDay = 31;
    st.clockHour = h;
    st.clockMinute = m;
    st.clockSecond = s;
    st.clockTwelveHour = twelveHour;
}

TEST(GameInfoStore, ConstructionOptionsAndClock) {
    FixClock(false, 15, 4, 5);
    ScopedGameInfo info;
    EXPECT_EQ(info.get(), pGameInfo);
    // Options are filled in before the profiles are reset: every profile
    // carries the factory options.
    for (const Save_Data& p : info->Profile) {
        EXPECT_EQ(10, p.U8(174));
        EXPECT_EQ(7, p.U8(175));
        EXPECT_EQ(4, p.U8(176));
        EXPECT_EQ(0, p.U8(177));
        EXPECT_EQ(1, p.U8(178));
        EXPECT_EQ(5.0f, p.F32(40));
        EXPECT_EQ(81, p.U8(55 + 16)); // phrase of command 16: 1 + 5 × 16
        EXPECT_EQ(20031231u, p.U32(SaveOffset::Date));
        EXPECT_EQ(54245.0f, p.F32(SaveOffset::Time));
    }
    EXPECT_EQ(&info->Profile[2], info->ActiveProfile[2]);
    EXPECT_EQ(2, info->PlayerPort[2]);
    EXPECT_EQ(-1, info->StatFirstKill);

    // The time of day is the clock's in either notation: an afternoon in
    // 12-hour notation keeps its hour, so a save at 15:04 shows 3:04PM.
    EXPECT_EQ(54245.0f, GameInfo::GetTime());
    FixClock(true, 15, 4, 5);
    EXPECT_EQ(54245.0f, GameInfo::GetTime());
    char shown[32];
    info->Profile[0].ResetProfile();
    UniCode::CreateHourlyTimeString(info->Profile[0].F32(SaveOffset::Time), shown, true, true);
    EXPECT_STREQ("3:04PM", shown);
    FixClock(true, 0, 30, 0);
    EXPECT_EQ(1800.0f, GameInfo::GetTime());
    FixClock(true, 11, 0, 0);
    EXPECT_EQ(39600.0f, GameInfo::GetTime());
    FixClock(false, 11, 0, 0);
    EXPECT_EQ(39600.0f, GameInfo::GetTime());
    EXPECT_EQ(20031231u, GameInfo::GetDate());

    // One window for single player, two for co-op, four for anything else.
    const std::pair<int, int> windows[] = {{0, 0}, {1, 1}, {2, 3}, {7, 3}, {8, 3}, {-1, 3}};
    for (auto [type, last] : windows) {
        info->GameType = type;
        EXPECT_EQ(last, info->NumberOfFrontEndWindows()) << type;
    }
}

TEST(GameInfoStore, TellGameAboutOptionsOnlyForPlayerOne) {
    ScopedGameInfo info;
    info->Profile[1].SetU8(SaveOffset::MusicVolume, 3);
    info->Profile[1].SetU8(SaveOffset::UnlockedMovies, 4);
    info->TellGameAboutOptions(1);
    EXPECT_EQ(10, info->ControllerSettings[0][174 - 36]);
    EXPECT_EQ(0, info->UnlockedBioMovies);
    info->ActiveProfile[0] = &info->Profile[1];
    info->TellGameAboutOptions(0); // no world audio: still copies and merges
    EXPECT_EQ(3, info->ControllerSettings[0][174 - 36]);
    EXPECT_EQ(4, info->UnlockedBioMovies);
    // Backup and restore of a player's profile.
    info->SetBackupData(0);
    info->ActiveProfile[0]->SetName("CHANGED");
    info->RestoreBackupData(0);
    EXPECT_EQ("PLAYER", info->ActiveProfile[0]->Name());
}

// A record whose name fills its nine bytes with no terminating zero (bytes
// 5-13 "ABCDEFGHI", the record's other bytes not zero) once printed about
// 4 KB of the record as the name: the name stops at the field's end.
TEST(ProfileRecord, ANameWithoutItsZeroStopsAtTheFieldsEnd) {
    ScopedGameInfo info;
    Save_Data& d = info->Profile[0];
    for (int i = SaveOffset::Name + SaveOffset::NameBytes; i < 64; ++i) d.SetU8(i, 'Z');
    std::memcpy(d.Bytes() + SaveOffset::Name, "ABCDEFGHI", SaveOffset::NameBytes);
    EXPECT_EQ("ABCDEFGHI", d.Name());
    EXPECT_EQ("ABCDEFGHI", Save_Data::FieldName(d.Bytes() + SaveOffset::Name));
    d.SetName("ANNA");
    EXPECT_EQ("ANNA", d.Name());
}

TEST(ProfileRecord, ChecksumMedalsGradesAndUpdate) {
    ScopedGameInfo info;
    Save_Data& d = info->Profile[0];
    std::uint32_t sum = 0;
    for (int i = 0; i < 4092; ++i) sum += d.U8(i);
    d.SetU32(SaveOffset::Checksum, 0xFFFFFFFF);
    EXPECT_EQ(sum, d.CalcCheckSum());
    EXPECT_EQ(Save_Data::kVersionTag, d.U32(4088));
    EXPECT_EQ(-1, d.Restart[0].RestartPoint());
    EXPECT_EQ(-1, d.S32(2020));
    EXPECT_EQ(300.0f, d.F32(248));

    const std::uint8_t medals[7] = {0, 0, 1, 0, 1, 0, 0};
    for (int i = 0; i < 7; ++i) d.SetU8(SaveOffset::PendingMedals + i, medals[i]);
    EXPECT_TRUE(d.MedalAwarded());
    info->MissionMode = 1;
    EXPECT_FALSE(d.MedalAwarded()) << "the co-op campaign awards none";
    info->MissionMode = 0;
    EXPECT_EQ(2, d.GetNextMedalToAward());
    EXPECT_EQ(1, d.U8(SaveOffset::PendingMedals + 4));
    EXPECT_EQ(4, d.GetNextMedalToAward());
    EXPECT_EQ(-1, d.GetNextMedalToAward());

    // Grades of mission 3: easy 3 → (3, 0); hard 2 → (2, 2); mode 1 → (0, 0).
    const int rec = Save_Data::MissionRecord(0, 3);
    unsigned char grade = 9, difficulty = 9;
    d.SetU8(rec + 8, 3);
    d.GetBestGradeAndDifficulty(0, 3, &grade, &difficulty);
    EXPECT_EQ(3, grade);
    EXPECT_EQ(0, difficulty);
    d.SetU8(rec + 10, 2);
    d.GetBestGradeAndDifficulty(0, 3, &grade, &difficulty);
    EXPECT_EQ(2, grade);
    EXPECT_EQ(2, difficulty);
    d.GetBestGradeAndDifficulty(1, 3, &grade, &difficulty);
    EXPECT_EQ(0, grade);
    d.GetBestGradeAndDifficulty(0, 200, &grade, &difficulty); // outside the table
    EXPECT_EQ(0, grade);

    // A failed mission changes only the play time, date, time and count.
    FixClock(false, 10, 0, 0);
    Save_Data before = d;
    d.SetF32(SaveOffset::MissionTimer, 30.0f);
    before.SetF32(SaveOffset::MissionTimer, 30.0f);
    info->ReturnState = 3;
    d.UpdateProfileData();
    EXPECT_EQ(30.0f, d.F32(SaveOffset::PlayTime));
    EXPECT_EQ(1u, d.U32(SaveOffset::UpdateCount));
    EXPECT_EQ(36000.0f, d.F32(SaveOffset::Time));
    for (int i = 0; i < 4096; ++i)
        if (i < 20 || i >= 36) {
            EXPECT_EQ(before.U8(i), d.U8(i)) << i;
        }
    // A completed mission whose indices lie outside the tables skips those steps.
    info->ReturnState = 1;
    d.SetU8(SaveOffset::LastMission, 0x90);
    d.SetU8(SaveOffset::CurrentMission, 77);
    d.SetU8(SaveOffset::PendingMedals, 1);
    d.UpdateProfileData();
    EXPECT_EQ(2u, d.U32(SaveOffset::UpdateCount));
}

// The campaign's way forward in the status bytes: a new profile has the
// first mission of each campaign open (the one its current-mission bytes
// start on); a finished mission is 2 and opens the next one still locked,
// and the counts at bytes 16 and 17 follow.
TEST(ProfileRecord, ANewProfileOpensItsFirstMissionsAndEachFinishedOneOpensTheNext) {
    ScopedGameInfo info;
    Save_Data& d = info->Profile[0];
    d.ResetProfile();
    auto status = [&](int set, int mission, bool coop) { return d.U8(Save_Data::MissionRecord(set, mission, coop)); };
    for (int set = 0; set < 2; ++set) {
        for (int m = 0; m < SaveOffset::Missions; ++m) EXPECT_EQ(m == 2 ? 1 : 0, status(set, m, false)) << set << " " << m;
        for (int m = 0; m < SaveOffset::CoopMissions; ++m) EXPECT_EQ(m == 0 ? 1 : 0, status(set, m, true)) << set << " " << m;
    }
    EXPECT_EQ(2, d.U8(SaveOffset::CurrentMission));
    EXPECT_EQ(0, d.U8(SaveOffset::CoopCurrentMission));

    struct Step {
        int set, mission;
        bool coop;
        int done, coopDone; // bytes 16 and 17 afterwards
    };
    d.SetU8(Save_Data::MissionRecord(0, 4, false), 2); // finished before: stays finished
    const Step steps[] = {
        {0, 2, false, 2, 0},  // mission 3 opens; 2 and 4 finished
        {0, 3, false, 3, 0},  // mission 4 already finished: left as it is
        {0, 21, false, 4, 0}, // the last mission opens none
        {0, 0, true, 4, 1},   // co-op mission 1 opens
        {1, 2, false, 1, 0},  // the other set counts its own row
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(testing::Message() << "set " << st.set << " mission " << st.mission << (st.coop ? " co-op" : ""));
        EXPECT_TRUE(d.FinishMission(st.set, st.mission, st.coop));
        EXPECT_EQ(2, status(st.set, st.mission, st.coop));
        EXPECT_EQ(st.done, d.U8(SaveOffset::MissionsDone));
        EXPECT_EQ(st.coopDone, d.U8(SaveOffset::CoopMissionsDone));
    }
    EXPECT_EQ(2, status(0, 3, false));
    EXPECT_EQ(2, status(0, 4, false));
    EXPECT_EQ(0, status(0, 5, false));
    EXPECT_EQ(1, status(0, 1, true));
    EXPECT_EQ(1, status(1, 3, false));
    // Indices outside the tables change nothing.
    const Save_Data before = d;
    EXPECT_FALSE(d.FinishMission(0, 22, false));
    EXPECT_FALSE(d.FinishMission(0, 10, true));
    EXPECT_FALSE(d.FinishMission(2, 0, false));
    EXPECT_FALSE(d.FinishMission(0, -1, false));
    EXPECT_EQ(0, std::memcmp(before.Bytes(), d.Bytes(), Save_Data::kSize));
}

class FolderCards : public testing::Test {
protected:
    void SetUp() override {
        dir_ = std::string(BRONDELS_TEST_TMP) + "/fe-cards-" + testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        platform::GetSettings().cardsDir = dir_;
        FixClock(false, 15, 4, 5);
        platform::iop::ResetMcServ();
        platform::mc::ResetLibrary();
        platform::iop::StartMcServ();
        Memory_Card::InitDone = 0;
        for (Memory_Card::Card& c : Memory_Card::CardInfo) c = Memory_Card::Card{};
    }
    void TearDown() override {
        sceMtapPortClose(2);
        sceMtapPortClose(3);
        platform::pads::LoadScriptText("plug 0 dualshock2\n");
        platform::iop::ResetMcServ();
        platform::mc::ResetLibrary();
        Memory_Card::InitDone = 0;
        for (Memory_Card::Card& c : Memory_Card::CardInfo) c = Memory_Card::Card{};
    }
    // Runs the scan until every slot has answered.
    static void Scan(Memory_Card& mc) {
        mc.InitMemoryCards(true);
        for (int frame = 0; frame < 40 && !mc.allSeen; ++frame) {
            mc.UpdateStateMachine(0);
            platform::VBlank();
        }
        ASSERT_TRUE(mc.allSeen);
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    std::string dir_;
    ScopedGameInfo info;
};

TEST_F(FolderCards, ScanSaveAndLoad) {
    Memory_Card& mc = info->MemoryCard;
    Scan(mc);
    EXPECT_EQ(Memory_Card::kUsable, Memory_Card::CardInfo[0].status);
    EXPECT_EQ(Memory_Card::kNone, Memory_Card::CardInfo[4].status);
    EXPECT_EQ(1, mc.usableCardCount);
    EXPECT_EQ(1, mc.profileListLength); // just the new-profile entry
    EXPECT_EQ(0x40, mc.profileList[0]);

    // A new profile on card 1A.
    mc.selectedCard[0] = 0;
    std::memcpy(mc.editRecord[0] + SaveOffset::Name, "PLAYER1", 8);
    ASSERT_TRUE(mc.FindEmptyProfile(0, 0));
    info->ActiveProfile[0]->InitProfileForSaving();
    ASSERT_TRUE(mc.SaveProfile(0));
    const std::string folder = dir_ + "/1A/BASLUS-00000VEXA:QLM1/";
    const std::string data = Read(folder + "BASLUS-00000VEXA:QLM1");
    ASSERT_EQ(4096u, data.size());
    EXPECT_EQ("PLAYER1", std::string(data.c_str() + 5));
    const std::string iconSys = Read(folder + "icon.sys");
    ASSERT_EQ(964u, iconSys.size());
    EXPECT_EQ("PS2D", iconSys.substr(0, 4));
    EXPECT_EQ(std::string("\x82\x75\x82\x64", 4), iconSys.substr(192, 4)); // "VE" full width
    EXPECT_TRUE(fs::exists(folder + "icon.bin"));
    Save_Data saved;
    std::memcpy(saved.Bytes(), data.data(), 4096);
    EXPECT_EQ(saved.CalcCheckSum(), saved.U32(4092));
    EXPECT_EQ(20031231u, saved.U32(24));
    EXPECT_EQ(54245.0f, saved.F32(20));

    // Saving again rewrites the data file in place.
    info->ActiveProfile[0]->SetU8(SaveOffset::SubSection, 3);
    ASSERT_TRUE(mc.SaveProfile(0));
    EXPECT_EQ(3, static_cast<unsigned char>(Read(folder + "BASLUS-00000VEXA:QLM1")[255]));
    // A data file found longer than its record is rewritten whole: the
    // stale tail is cut away, not carried through every save.
    std::ofstream(folder + "BASLUS-00000VEXA:QLM1", std::ios::binary | std::ios::app) << std::string(1500, 'x');
    ASSERT_EQ(5596u, fs::file_size(folder + "BASLUS-00000VEXA:QLM1"));
    info->ActiveProfile[0]->SetU8(SaveOffset::SubSection, 4);
    ASSERT_TRUE(mc.SaveProfile(0));
    const std::string rewritten = Read(folder + "BASLUS-00000VEXA:QLM1");
    ASSERT_EQ(4096u, rewritten.size());
    EXPECT_EQ(4, rewritten[255]);
    EXPECT_EQ(0, std::memcmp(rewritten.data(), info->ActiveProfile[0]->Bytes(), 4096));

    // A fresh store scanning the card (new to the server) finds the profile.
    Memory_Card::InitDone = 0;
    platform::iop::ResetMcServ();
    platform::mc::ResetLibrary();
    platform::iop::StartMcServ();
    ScopedGameInfo other;
    Scan(other->MemoryCard);
    EXPECT_EQ(2, other->MemoryCard.profileListLength);
    EXPECT_EQ(0, other->MemoryCard.profileList[0]);
    EXPECT_EQ("PLAYER1", other->MemoryCard.DirectoryName(0));
    EXPECT_EQ(1, Memory_Card::CardInfo[0].profileCount);
}

TEST_F(FolderCards, MultitapSlotsFullCardsAndLeftovers) {
    fs::create_directories(dir_ + "/2A");
    fs::create_directories(dir_ + "/2C");
    platform::pads::LoadScriptText("tap 1 on; card 2C full\n");
    Memory_Card& mc = info->MemoryCard;
    Scan(mc);
    EXPECT_EQ(4, mc.slotCount[1]);
    EXPECT_EQ(1, mc.slotCount[0]);
    EXPECT_EQ(Memory_Card::kUsable, Memory_Card::CardInfo[4].status);
    EXPECT_EQ(Memory_Card::kNone, Memory_Card::CardInfo[5].status);
    EXPECT_EQ(Memory_Card::kFull, Memory_Card::CardInfo[6].status); // 40 free clusters: below 54
    EXPECT_EQ(Memory_Card::kNone, Memory_Card::CardInfo[1].status);
    EXPECT_TRUE(Memory_Card::MemoryCardFull(6));
    EXPECT_FALSE(Memory_Card::AnyFreeSpaceOnMemoryCard(6));

    // A directory left over without its data file: the save still writes all three files.
    fs::create_directories(dir_ + "/2A/BASLUS-00000VEXA:QLM1");
    mc.selectedCard[0] = 4;
    info->ActiveProfileSlot[0] = 0;
    ASSERT_TRUE(mc.SaveProfile(0));
    EXPECT_EQ(964u, fs::file_size(dir_ + "/2A/BASLUS-00000VEXA:QLM1/icon.sys"));
    EXPECT_EQ(4096u, fs::file_size(dir_ + "/2A/BASLUS-00000VEXA:QLM1/BASLUS-00000VEXA:QLM1"));

    // No card chosen: the save fails.
    mc.selectedCard[0] = Memory_Card::kNoCard;
    EXPECT_FALSE(mc.SaveProfile(0));

    // A card taken out falls back to "none" with its directory cleared.
    platform::pads::LoadScriptText("tap 1 on; card 2A out; card 2C full\n");
    for (int frame = 0; frame < 20; ++frame) {
        mc.UpdateStateMachine(0);
        platform::VBlank();
    }
    EXPECT_EQ(Memory_Card::kNone, Memory_Card::CardInfo[4].status);
    EXPECT_EQ(0, mc.Directory(4 * 8)[0]);

    // The name the windows show: "2C" with a multitap.
    unsigned short name[80];
    mc.CreateMemoryUnitName(name, 6);
    int n = 0;
    while (name[n]) ++n;
    ASSERT_GE(n, 3);
    EXPECT_EQ('2', name[n - 2]);
    EXPECT_EQ('C', name[n - 1]);
}

// The card server's renames (each file saved is renamed into place) fail
// from the nth on (0: none fail) until the server's reset.
int renamesBeforeFailing = 0;
void FailRenamesFrom(int nth) {
    renamesBeforeFailing = nth - 1;
    platform::iop::mc::Host().rename = [](const char* from, const char* to) {
        if (renamesBeforeFailing-- == 0) {
            renamesBeforeFailing = 0;
            return EIO;
        }
        return platform::iop::mc::RealHostCalls().rename(from, to);
    };
}

// A new profile's save that fails at any of its files (icon.sys, icon.bin,
// the data file) removes the folder it made with what it wrote there: no
// folder holding part of a profile stays on the card. A folder that was
// there before the save keeps what it held.
TEST_F(FolderCards, ANewProfilesSaveThatFailsLeavesNoFolderOfItsOwn) {
    Memory_Card& mc = info->MemoryCard;
    Scan(mc);
    mc.selectedCard[0] = 0;
    info->ActiveProfileSlot[0] = 0;
    info->ActiveProfile[0] = &info->Profile[0];
    info->Profile[0].InitProfileForSaving();
    const std::string folder = dir_ + "/1A/BASLUS-00000VEXA:QLM1";
    for (const int nth : {1, 2, 3}) {
        SCOPED_TRACE(nth);
        FailRenamesFrom(nth);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(mc.SaveProfile(0));
        testing::internal::GetCapturedStderr();
        EXPECT_FALSE(fs::exists(folder));
    }
    fs::create_directories(folder);
    std::ofstream(folder + "/KEEP") << "kept";
    FailRenamesFrom(3);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(mc.SaveProfile(0));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ("kept", Read(folder + "/KEEP"));
    platform::iop::mc::Host() = platform::iop::mc::RealHostCalls();
    EXPECT_TRUE(mc.SaveProfile(0));
    EXPECT_EQ(4096u, fs::file_size(folder + "/BASLUS-00000VEXA:QLM1"));
}

TEST_F(FolderCards, ProfilesOneAndThreeKeepTheirNumbersAndShortFilesAreLeftOut) {
    Memory_Card& mc = info->MemoryCard;
    Scan(mc);
    mc.selectedCard[0] = 0;
    for (int n : {0, 2}) {
        info->ActiveProfileSlot[0] = static_cast<std::uint8_t>(n);
        info->ActiveProfile[0] = &info->Profile[n];
        info->Profile[n].InitProfileForSaving();
        ASSERT_TRUE(mc.SaveProfile(0));
    }
    // Profile 2's file cut short and profile 4's a whole file of 0xFF bytes
    // (a blank card's): both left out, each said on standard error.
    const struct {
        int number;
        std::string bytes;
        std::string said;
    } bad[] = {{2, "short", "memory card 1A: profile 2 reads 5 of 4096 bytes; left out"},
               {4, std::string(Save_Data::kSize, '\xff'),
                "memory card 1A: profile 4 has no profile's version tag (0xffffffff); left out"}};
    for (const auto& b : bad) {
        const std::string name = "BASLUS-00000VEXA:QLM" + std::to_string(b.number);
        fs::create_directories(dir_ + "/1A/" + name);
        std::ofstream(dir_ + "/1A/" + name + "/" + name, std::ios::binary) << b.bytes;
    }
    Save_Data buffers[8];
    for (Save_Data& b : buffers) b.ResetProfile();
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, mc.LoadProfile(buffers, 0));
    const std::string said = testing::internal::GetCapturedStderr();
    for (const auto& b : bad) EXPECT_NE(std::string::npos, said.find(b.said)) << said;
    EXPECT_EQ(1, buffers[0].U8(0));
    EXPECT_EQ(0, buffers[1].U8(0));
    EXPECT_EQ(1, buffers[2].U8(0));
    // A new scan of the card lists neither.
    platform::iop::ResetMcServ();
    platform::mc::ResetLibrary();
    platform::iop::StartMcServ();
    Memory_Card::InitDone = 0;
    for (Memory_Card::Card& c : Memory_Card::CardInfo) c = Memory_Card::Card{};
    testing::internal::CaptureStderr();
    Scan(mc);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(3, mc.profileListLength);
}

// Our card writer's cards are what the game's save writes: the game scans
// and loads them, checksum and all, and a profile keeps its grenade kind;
// a card or profile number outside the card's is refused with the reason.
TEST_F(FolderCards, ProfileCardsOfTheWriterLoadWithTheirGrenadeKind) {
    std::string error;
    ASSERT_TRUE(tools::WriteProfileCard(dir_, 0, 0, tools::GrenadeProfile("GRENADE", 2), &error)) << error;
    ASSERT_TRUE(tools::WriteProfileCard(dir_, 0, 2, tools::GrenadeProfile("GAS", 3), &error)) << error;
    Memory_Card& mc = info->MemoryCard;
    Scan(mc);
    EXPECT_EQ(Memory_Card::kUsable, Memory_Card::CardInfo[0].status);
    EXPECT_EQ(3, mc.profileListLength);
    EXPECT_EQ("GRENADE", mc.DirectoryName(0));
    EXPECT_EQ("GAS", mc.DirectoryName(2));
    Save_Data buffers[8];
    for (Save_Data& b : buffers) b.ResetProfile();
    EXPECT_EQ(0, mc.LoadProfile(buffers, 0));
    for (const auto& [n, kind] : {std::pair{0, 2}, std::pair{2, 3}}) {
        const Save_Data& p = buffers[n];
        EXPECT_EQ(1, p.U8(SaveOffset::InUse)) << n;
        EXPECT_EQ(n, p.U8(SaveOffset::ProfileNumber)) << n;
        EXPECT_EQ(kind, p.U8(SaveOffset::Equipment + 2)) << n;
        EXPECT_EQ(p.CalcCheckSum(), p.U32(SaveOffset::Checksum)) << n;
    }
    EXPECT_EQ(0, buffers[1].U8(SaveOffset::InUse));
    for (const auto& [card, number] : {std::pair{8, 0}, std::pair{-1, 0}, std::pair{0, 8}}) {
        error.clear();
        EXPECT_FALSE(tools::WriteProfileCard(dir_, card, number, tools::GrenadeProfile("X", 0), &error));
        EXPECT_NE(std::string::npos, error.find("is not 0-7")) << card << " " << number;
    }
}

TEST(Ascii2Jis, FullWidthCharacters) {
    unsigned char out[64];
    Ascii2Jis(out, "A1a:~\x7f");
    const unsigned char expected[12] = {0x82, 0x60, 0x82, 0x50, 0x82, 0x81, 0x81, 0x46, 0x81, 0x50, 0x81, 0x40};
    EXPECT_EQ(0, std::memcmp(out, expected, 12));
    EXPECT_EQ(0, out[12]);
    // At most 32 characters.
    Ascii2Jis(out, "0123456789012345678901234567890123456789");
    EXPECT_EQ(0x82, out[62]);
}

} // namespace
