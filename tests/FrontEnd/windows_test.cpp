// The profile windows over folder cards, and the controller options they
// and the options screens change.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "FrontEnd/ControllerScreens.h"
#include "FrontEnd/GameInfo.h"
#include "FrontEnd/ProfileScreensXp.h"
#include "FrontEnd/Screens.h"
#include "Vorn/PS2/QIBFrame.h"
#include "platform/ee/mc.h"
#include "platform/ee/mtap.h"
#include "platform/host/Frame.h"
#include "platform/host/PadScript.h"
#include "platform/host/Settings.h"
#include "platform/iop/mchost.h"
#include "platform/iop/mcserv.h"
#include "tests/common/HostRefusals.h"
#include "tests/common/ScopedGameInfo.h"

namespace {

namespace fs = std::filesystem;

class ProfileWindows : public testing::Test {
protected:
    void SetUp() override {
        dir_ = std::string(BRONDELS_TEST_TMP) + "/fe-windows-" +
               testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        platform::Settings& st = platform::GetSettings();
        st.cardsDir = dir_;
        st.clockFixed = true;
        st.clockYear = 2003;
        st.clockMonth = 12;
        st.clockDay = 31;
        st.clockHour = 15;
        st.clockMinute = 4;
        st.clockSecond = 5;
        st.clockTwelveHour = false;
        platform::iop::ResetMcServ();
        platform::mc::ResetLibrary();
        platform::iop::StartMcServ();
        Memory_Card::InitDone = 0;
        for (Memory_Card::Card& c : Memory_Card::CardInfo) c = Memory_Card::Card{};
        // The player's pad is in port 0, with no multitap.
        platform::pads::LoadScriptText("plug 0 dualshock2\n");
        info->NumPadsConnected = 1;
        info->PlayerPort[0] = 0;
        info->PlayerPadConnected[0] = 1;
        host_ = new ProfileSelect_1PScreen;
        BaseScreenProcess::mCurrentScreen = host_;
    }
    void TearDown() override {
        BaseScreenProcess::mCurrentScreen = nullptr;
        delete host_;
        sceMtapPortClose(2);
        sceMtapPortClose(3);
        platform::pads::LoadScriptText("plug 0 dualshock2\n");
        platform::iop::ResetMcServ();
        platform::mc::ResetLibrary();
        Memory_Card::InitDone = 0;
        for (Memory_Card::Card& c : Memory_Card::CardInfo) c = Memory_Card::Card{};
    }
    // Frames of the windows 0..last, each ending in a vertical blank.
    void Frames(int n, unsigned char last = 0) {
        for (int f = 0; f < n; ++f) {
            for (unsigned char p = 0; p <= last; ++p) info->MemoryCard.UpdateStateMachine(p);
            platform::VBlank();
        }
    }
    // Opens the windows and lets the card scan and the list settle.
    void Open(unsigned char last = 0) {
        info->MemoryCard.InitMemoryCards(false);
        Frames(30, last);
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // Types the key at a column of a row on the name keyboard.
    void Key(int row, int column) {
        Memory_Card& mc = info->MemoryCard;
        mc.keyRow[0] = static_cast<std::uint8_t>(row);
        mc.keyColumn[0] = static_cast<std::int8_t>(column);
        mc.OnSelect(0);
    }
    // Card 1A's profile 0, "OWNER", one mission done, saved and played.
    void PlayOwnerSavedOnCard1A(Save_Data& p0) {
        Memory_Card& mc = info->MemoryCard;
        p0.ResetProfile();
        p0.InitProfileForSaving();
        p0.SetName("OWNER");
        p0.SetU8(SaveOffset::CardCode, 0);
        p0.SetU8(SaveOffset::ProfileNumber, 0);
        p0.SetU8(SaveOffset::MissionsDone, 1);
        info->ActiveProfile[0] = &p0;
        info->ActiveProfileSlot[0] = 0;
        mc.selectedCard[0] = 0;
        ASSERT_TRUE(mc.SaveProfile(0));
    }
    std::string dir_;
    ScopedGameInfo info;
    BaseScreenProcess* host_ = nullptr;
};

TEST_F(ProfileWindows, NewProfileNamedSavedAndLoaded) {
    Memory_Card& mc = info->MemoryCard;
    Open();
    ASSERT_EQ(Memory_Card::kSelectProfile, mc.state[0]);
    ASSERT_EQ(1, mc.profileListLength) << "only the new-profile entry";
    EXPECT_EQ(0x40, mc.CalcWhichProfileWeAreLookingAt(mc.listCursor[0], 0, true));
    mc.OnSelect(0);
    ASSERT_EQ(Memory_Card::kInitProfile, mc.state[0]);
    EXPECT_STREQ("PLAYER1", mc.EditName(0));
    EXPECT_EQ(6, mc.nameCursor[0]);

    // A letter appends; the ninth character is refused.
    Key(1, 1); // 'A'
    EXPECT_STREQ("PLAYER1A", mc.EditName(0));
    Key(1, 2);
    EXPECT_STREQ("PLAYER1A", mc.EditName(0));
    // Delete empties the name; delete on an empty name and end with an
    // empty name do nothing.
    for (int i = 0; i < 9; ++i) Key(1, 41);
    EXPECT_STREQ("", mc.EditName(0));
    Key(1, 0);
    EXPECT_EQ(Memory_Card::kInitProfile, mc.state[0]);
    // Space (column 40) and a small letter.
    Key(0, 40);
    Key(0, 1);
    EXPECT_STREQ(" a", mc.EditName(0));
    for (int i = 0; i < 2; ++i) Key(1, 41);
    for (char c : std::string("PLAYER1")) {
        const char* row = Memory_Card::CharsThatCanBeUsedInName[1];
        Key(1, static_cast<int>(std::strchr(row + 1, c) - row));
    }
    EXPECT_STREQ("PLAYER1", mc.EditName(0));

    // End goes to the card choice; select saves on 1A.
    Key(1, 0);
    ASSERT_EQ(Memory_Card::kSelectMemoryCard, mc.state[0]);
    Frames(1);
    EXPECT_EQ(0, mc.selectedCard[0]);
    mc.OnSelect(0);
    ASSERT_EQ(Memory_Card::kSaveProfile, mc.state[0]);
    Frames(5 + 1 + 1 + 60);
    EXPECT_NE(0, host_->mExitCountdown) << "one window: the host leaves once saved";
    EXPECT_EQ(1, mc.done[0]);

    const std::string folder = dir_ + "/1A/BASLUS-00000VEXA:QLM1/";
    EXPECT_EQ(964u, fs::file_size(folder + "icon.sys"));
    const std::string data = Read(folder + "BASLUS-00000VEXA:QLM1");
    ASSERT_EQ(4096u, data.size());
    const auto* b = reinterpret_cast<const std::uint8_t*>(data.data());
    EXPECT_STREQ("PLAYER1", reinterpret_cast<const char*>(b + SaveOffset::Name));
    EXPECT_EQ(20031231u, SaveBytes::U32(b, SaveOffset::Date));
    EXPECT_EQ(54245.0f, SaveBytes::F32(b, SaveOffset::Time));
    std::uint32_t sum = 0;
    for (int i = 0; i < SaveOffset::Checksum; ++i) sum += b[i];
    EXPECT_EQ(sum, SaveBytes::U32(b, SaveOffset::Checksum));

    // The list now holds the profile; a second visit loads it.
    info->Profile[0].ResetProfile();
    host_->mExitCountdown = 0;
    Open();
    ASSERT_EQ(2, mc.profileListLength);
    EXPECT_EQ(0, mc.CalcWhichProfileWeAreLookingAt(mc.listCursor[0], 0, true));
    // Another profile's name is in use: end shows the warning and stays.
    mc.TriggerInitProfile(1 - 1);
    EXPECT_EQ(0, mc.nameExists[0]);
    Key(1, 0);
    EXPECT_EQ(1, mc.nameExists[0]);
    EXPECT_EQ(Memory_Card::kInitProfile, mc.state[0]);
    mc.OnBack(0);
    ASSERT_EQ(Memory_Card::kSelectProfile, mc.state[0]);
    Frames(20);
    mc.OnSelect(0);
    ASSERT_EQ(Memory_Card::kLoadProfile, mc.state[0]);
    Frames(5 + 1 + 1 + 60);
    EXPECT_EQ("PLAYER1", info->ActiveProfile[0]->Name());
    EXPECT_EQ(0, info->ActiveProfile[0]->U8(SaveOffset::CardCode));
}

// A save that fails says so and never "Done." (step 3), and the list then
// shows what the card holds: no place is left claimed by the unsaved
// profile, so it cannot be chosen and "loaded" afterwards.
TEST_F(ProfileWindows, AFailedSaveLeavesNoProfileInTheList) {
    Memory_Card& mc = info->MemoryCard;
    Open();
    ASSERT_EQ(1, mc.profileListLength);
    mc.OnSelect(0);
    ASSERT_EQ(Memory_Card::kInitProfile, mc.state[0]);
    Key(1, 0); // end: the name "PLAYER1"
    ASSERT_EQ(Memory_Card::kSelectMemoryCard, mc.state[0]);
    Frames(1);
    // The profile's folder on card 1A is taken by a file: its files cannot
    // be written.
    fs::create_directories(dir_ + "/1A");
    std::ofstream(dir_ + "/1A/BASLUS-00000VEXA:QLM1") << "in the way";
    mc.OnSelect(0);
    ASSERT_EQ(Memory_Card::kSaveProfile, mc.state[0]);
    bool failed = false;
    for (int f = 0; f < 200 && mc.state[0] == Memory_Card::kSaveProfile; ++f) {
        Frames(1);
        EXPECT_NE(3, mc.step[0]) << "frame " << f << ": a failed save says \"Done.\"";
        failed |= mc.step[0] == 4;
    }
    EXPECT_TRUE(failed);
    EXPECT_EQ(Memory_Card::kSelectProfile, mc.state[0]);
    EXPECT_EQ(0, mc.done[0]);
    EXPECT_EQ(0, host_->mExitCountdown);
    EXPECT_EQ(1, mc.profileListLength) << "only the new-profile entry";
    EXPECT_EQ(0, mc.CardInfo[0].profileCount);
    EXPECT_EQ("in the way", Read(dir_ + "/1A/BASLUS-00000VEXA:QLM1"));
}

TEST_F(ProfileWindows, SkinGrid) {
    Memory_Card& mc = info->MemoryCard;
    info->GameType = 2;
    struct Case {
        int skin;
        void (Memory_Card::*move)(unsigned char);
        int expected;
    };
    for (const Case& c : {Case{15, &Memory_Card::OnRight, 12}, Case{3, &Memory_Card::OnDown, 7},
                          Case{12, &Memory_Card::OnDown, 0}, Case{0, &Memory_Card::OnLeft, 3},
                          Case{0, &Memory_Card::OnUp, 12}}) {
        mc.TriggerPlayerCharacter(0);
        info->ActiveProfile[0]->SetU8(SaveOffset::Skin, static_cast<std::uint8_t>(c.skin));
        (mc.*c.move)(0);
        EXPECT_EQ(c.expected, info->ActiveProfile[0]->U8(SaveOffset::Skin)) << "from skin " << c.skin;
    }
}

// The windows' yes/no questions (format the unformatted card, save over
// the profile under the cursor, go on without saving) open on NO, printed
// right of YES: right keeps NO, left takes YES and stays there, right takes
// NO again. Each answer chosen is the one Select acts on.
TEST_F(ProfileWindows, YesNoQuestionsOpenOnNoAndMoveTheWayTheArrowsPoint) {
    Memory_Card& mc = info->MemoryCard;
    Open();
    const struct {
        const char* question;
        void (*ask)(Memory_Card&);
        int state;
    } questions[] = {
        {"format", [](Memory_Card& m) { m.TriggerMemoryCardUnformatted(0, 0); }, Memory_Card::kMemoryCardUnformatted},
        {"save over", [](Memory_Card& m) { m.TriggerNewProfile(0); }, Memory_Card::kNewProfile},
        {"go on without saving", [](Memory_Card& m) { m.TriggerContinueWithoutSaving(0); },
         Memory_Card::kContinueWithoutSaving},
    };
    for (const auto& q : questions) {
        SCOPED_TRACE(q.question);
        q.ask(mc);
        ASSERT_EQ(q.state, mc.state[0]);
        EXPECT_EQ(0, mc.answer[0]) << "opens on NO";
        const struct {
            void (Memory_Card::*press)(unsigned char);
            int answer;
        } presses[] = {{&Memory_Card::OnRight, 0}, {&Memory_Card::OnLeft, 1}, {&Memory_Card::OnLeft, 1},
                       {&Memory_Card::OnRight, 0}, {&Memory_Card::OnLeft, 1}};
        for (const auto& p : presses) {
            (mc.*p.press)(0);
            EXPECT_EQ(p.answer, mc.answer[0]);
        }
    }
    // YES chosen on the format question formats the card chosen.
    mc.selectedCard[0] = 0;
    mc.TriggerMemoryCardUnformatted(0, 0);
    mc.OnLeft(0);
    mc.OnSelect(0);
    EXPECT_EQ(Memory_Card::kFormatMemoryCard, mc.state[0]);
}

TEST_F(ProfileWindows, FourWindowsBackAndReadyCountdown) {
    Memory_Card& mc = info->MemoryCard;
    info->GameType = 2; // four windows
    info->HighestPlayerIndex = 0;
    Open(3);
    EXPECT_EQ(Memory_Card::kSelectProfile, mc.state[0]);
    EXPECT_EQ(Memory_Card::kJoinGame, mc.state[2]);
    // Back for player 0 alone leaves.
    EXPECT_EQ(1, mc.OnBack(0));
    // Player 2 joins, then backs out of its list.
    mc.OnSelect(2);
    EXPECT_EQ(1, info->HighestPlayerIndex);
    EXPECT_EQ(Memory_Card::kSelectProfile, mc.state[2]);
    EXPECT_EQ(0, mc.OnBack(2));
    EXPECT_EQ(Memory_Card::kJoinGame, mc.state[2]);
    EXPECT_EQ(0, info->HighestPlayerIndex);

    // Four ready players: the countdown ends after 600 frames.
    info->HighestPlayerIndex = 3;
    for (unsigned char p = 0; p < 4; ++p) {
        info->PlayerPort[p] = p;
        info->PlayerPadConnected[p] = 1;
    }
    info->NumPadsConnected = 4;
    mc.readyCount = 0;
    for (unsigned char p = 0; p < 4; ++p) mc.TriggerWaitForOtherPlayersToJoin(p);
    Frames(599, 3);
    EXPECT_EQ(0, host_->mExitCountdown);
    Frames(1, 3);
    EXPECT_NE(0, host_->mExitCountdown);
    // A select while waiting takes 240 frames off.
    host_->mExitCountdown = 0;
    mc.allReadyCounter = 0;
    Frames(10, 3);
    mc.OnSelect(1);
    EXPECT_EQ(250.0f, mc.allReadyCounter);
}

TEST_F(ProfileWindows, TwoWindowsNeverShareAProfileRecord) {
    Memory_Card& mc = info->MemoryCard;
    // Profile 1 on card 1A and profile 1 on card 2A: the same record number.
    for (unsigned char card : {0, 4}) {
        std::uint8_t* r = mc.Directory(card * 8);
        r[0] = 1;
        r[SaveOffset::CardCode] = card;
        r[SaveOffset::ProfileNumber] = 0;
    }
    info->GameType = 1; // two windows
    mc.AddUpProfiles();
    ASSERT_EQ(3, mc.profileListLength);
    for (unsigned char p = 0; p < 2; ++p) {
        mc.state[p] = Memory_Card::kSelectProfile;
        mc.TriggerSelectProfile(p);
        mc.listScroll[p] = 0.0f;
    }
    mc.listCursor[0] = 0;
    mc.listCursor[1] = 1;
    mc.OnSelect(0);
    EXPECT_EQ(1, mc.done[0]);
    EXPECT_EQ(Memory_Card::kLoadProfile, mc.state[0]);
    mc.OnSelect(1);
    EXPECT_EQ(Memory_Card::kSelectProfile, mc.state[1]) << "player 1 is refused: record 0 is player 0's";
    EXPECT_EQ(0, mc.done[1]);
}

// Two windows each save a new profile; the second one done makes the screen
// leave, and its window rests in the waiting state through the fade-out
// instead of running its save again.
TEST_F(ProfileWindows, TwoWindowsSaveEachProfileOnce) {
    Memory_Card& mc = info->MemoryCard;
    info->GameType = 1; // two windows
    info->HighestPlayerIndex = 1;
    info->NumPadsConnected = 2;
    info->PlayerPort[1] = 1;
    info->PlayerPadConnected[1] = 1;
    Open(1);
    for (unsigned char p = 0; p < 2; ++p) {
        ASSERT_EQ(0x40 + p, mc.CalcWhichProfileWeAreLookingAt(mc.listCursor[p], p, true));
        mc.OnSelect(p); // the new-profile entry
        ASSERT_EQ(Memory_Card::kInitProfile, mc.state[p]);
        mc.OnSelect(p); // end: the name stays "PLAYERn"
        ASSERT_EQ(Memory_Card::kSelectMemoryCard, mc.state[p]);
    }
    Frames(1, 1);
    mc.OnSelect(0);
    Frames(5 + 1 + 1 + 60, 1);
    EXPECT_EQ(Memory_Card::kWaitForOtherPlayer, mc.state[0]);
    EXPECT_EQ(0, host_->mExitCountdown);
    mc.OnSelect(1);
    ASSERT_EQ(Memory_Card::kSaveProfile, mc.state[1]);
    Frames(5 + 1 + 1 + 60, 1);
    EXPECT_NE(0, host_->mExitCountdown) << "both players done: the screen leaves";
    EXPECT_EQ(Memory_Card::kWaitForOtherPlayer, mc.state[1]);

    // The fade-out's frames write nothing more.
    const std::string second = dir_ + "/1A/BASLUS-00000VEXA:QLM2/BASLUS-00000VEXA:QLM2";
    ASSERT_TRUE(fs::exists(second));
    fs::remove(second);
    Frames(20, 1);
    EXPECT_FALSE(fs::exists(second));
}

TEST_F(ProfileWindows, CardPulledDuringTheWarningOfASaveAfterAMission) {
    Memory_Card& mc = info->MemoryCard;
    Open();
    info->ReturnState = 1;
    info->ActiveProfile[0]->SetU8(SaveOffset::CardCode, 0);
    info->ActiveProfile[0]->InitProfileForSaving(); // held on card 1A
    mc.InitMemoryCards(false);
    ASSERT_EQ(Memory_Card::kSaveProfile, mc.state[0]);
    Frames(2);
    EXPECT_EQ(1, mc.checkCard[0]) << "raised in the warning frames";
    platform::pads::LoadScriptText("card 1A out\n");
    Frames(6);
    EXPECT_EQ(Memory_Card::kNoMemoryCard, mc.state[0]);
    // Back does nothing while saving after a mission.
    EXPECT_EQ(0, mc.OnBack(0));
}

// After a mission a window saves only a profile held on a card. One held on
// none (the profile the main menu reset, or one that went on without
// saving) opens the profile list and leaves card 1A's profile 0, whose card
// code and number it shares, as it was; a claimed profile saves in place,
// and a save cut short before its rename keeps the old file.
TEST_F(ProfileWindows, SaveAfterAMissionWritesOnlyAClaimedProfile) {
    Memory_Card& mc = info->MemoryCard;
    Open();
    Save_Data& p0 = info->Profile[0];
    auto makeProfile = [&](std::uint8_t inUse, std::uint8_t noSave, std::uint8_t missionsDone) {
        p0.ResetProfile();
        if (inUse) p0.InitProfileForSaving();
        p0.SetU8(SaveOffset::NoSave, noSave);
        p0.SetU8(SaveOffset::CardCode, 0);
        p0.SetU8(SaveOffset::ProfileNumber, 0);
        p0.SetU8(SaveOffset::MissionsDone, missionsDone);
        info->ActiveProfile[0] = &p0;
        info->ActiveProfileSlot[0] = 0;
    };
    // Card 1A's profile 0, "OWNER", one mission done.
    makeProfile(1, 0, 1);
    p0.SetName("OWNER");
    mc.selectedCard[0] = 0;
    ASSERT_TRUE(mc.SaveProfile(0));
    const std::string file = dir_ + "/1A/BASLUS-00000VEXA:QLM1/BASLUS-00000VEXA:QLM1";
    const std::string owner = Read(file);
    ASSERT_EQ(4096u, owner.size());
    // The card as a new visit finds it, with its profile listed.
    platform::iop::ResetMcServ();
    platform::mc::ResetLibrary();
    platform::iop::StartMcServ();
    Memory_Card::InitDone = 0;
    for (Memory_Card::Card& c : Memory_Card::CardInfo) c = Memory_Card::Card{};
    Open();
    ASSERT_EQ(2, mc.profileListLength);
    info->ReturnState = 1;
    const struct {
        const char* what;
        std::uint8_t inUse, noSave;
    } unclaimed[] = {{"reset by the main menu", 0, 0}, {"went on without saving", 1, 1}};
    for (const auto& c : unclaimed) {
        SCOPED_TRACE(c.what);
        makeProfile(c.inUse, c.noSave, 7);
        mc.InitMemoryCards(false);
        EXPECT_EQ(Memory_Card::kSelectProfile, mc.state[0]);
        EXPECT_EQ(1, mc.savingAfterMission);
        Frames(400);
        EXPECT_EQ(Memory_Card::kSelectProfile, mc.state[0]);
        EXPECT_EQ(owner, Read(file)) << "card 1A's profile 0 unchanged";
    }
    // From the list: a new profile, named, on card 1A, carries the mission's
    // record (seven missions done) into its own file.
    for (int i = 0; i < mc.profileListLength; ++i)
        if (mc.CalcWhichProfileWeAreLookingAt(i, 0, true) >= 0x40) mc.listCursor[0] = static_cast<std::int8_t>(i);
    mc.listScroll[0] = 0.0f;
    mc.OnSelect(0);
    ASSERT_EQ(Memory_Card::kInitProfile, mc.state[0]);
    const std::string name = mc.EditName(0);
    Key(1, 0);
    ASSERT_EQ(Memory_Card::kSelectMemoryCard, mc.state[0]);
    Frames(1);
    mc.OnSelect(0);
    ASSERT_EQ(Memory_Card::kSaveProfile, mc.state[0]);
    Frames(5 + 1 + 1 + 60);
    const std::string made = Read(dir_ + "/1A/BASLUS-00000VEXA:QLM2/BASLUS-00000VEXA:QLM2");
    ASSERT_EQ(4096u, made.size());
    EXPECT_EQ(7, made[SaveOffset::MissionsDone]);
    EXPECT_EQ(1, made[SaveOffset::InUse]);
    EXPECT_EQ(0, made[SaveOffset::NoSave]);
    EXPECT_EQ(name, std::string(made.c_str() + SaveOffset::Name));
    EXPECT_EQ(owner, Read(file));
    // Claimed: saved in place.
    makeProfile(1, 0, 2);
    p0.SetName("OWNER");
    mc.InitMemoryCards(false);
    ASSERT_EQ(Memory_Card::kSaveProfile, mc.state[0]);
    Frames(400);
    std::string saved = Read(file);
    ASSERT_EQ(4096u, saved.size());
    EXPECT_EQ(2, saved[SaveOffset::MissionsDone]);
    // Cut short: the temporary file cannot be made, the old file stays.
    fs::create_directories(file + ".tmp");
    makeProfile(1, 0, 3);
    mc.InitMemoryCards(false);
    Frames(400);
    EXPECT_EQ(saved, Read(file));
    fs::remove_all(file + ".tmp");
}

// A save after a mission that the card refuses (its profile folder
// read-only: the card keeps writes out whoever runs the program) shows the
// failure for 120 frames, then asks whether to go on without saving. The
// file on the card stays whole; "no" chooses a card, "yes" leaves the
// screen with the mission's record kept in play and the profile still held
// on its card, so the next save tries again.
TEST_F(ProfileWindows, AFailedSaveAfterAMissionAsksToGoOnAndKeepsTheRecord) {
    Memory_Card& mc = info->MemoryCard;
    Open();
    Save_Data& p0 = info->Profile[0];
    ASSERT_NO_FATAL_FAILURE(PlayOwnerSavedOnCard1A(p0));
    const std::string folder = dir_ + "/1A/BASLUS-00000VEXA:QLM1";
    const std::string file = folder + "/BASLUS-00000VEXA:QLM1";
    const std::string old = Read(file);
    ASSERT_EQ(4096u, old.size());
    mc.AnalyseProfiles(0, true, false, 0);
    mc.AddUpProfiles();

    fs::permissions(folder, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    info->ReturnState = 1;
    p0.SetU8(SaveOffset::MissionsDone, 2);
    testing::internal::CaptureStderr();
    mc.InitMemoryCards(false);
    ASSERT_EQ(Memory_Card::kSaveProfile, mc.state[0]);
    Frames(5 + 2);
    EXPECT_EQ(4, mc.step[0]) << "the failure";
    Frames(60);
    EXPECT_EQ(Memory_Card::kSaveProfile, mc.state[0]) << "still showing the failure";
    Frames(60);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, said.find("is read-only")) << said;
    ASSERT_EQ(Memory_Card::kContinueWithoutSaving, mc.state[0]);
    EXPECT_EQ(old, Read(file)) << "the card's file is whole";
    EXPECT_FALSE(fs::exists(file + ".tmp"));
    EXPECT_EQ(0, mc.OnBack(0)) << "back does nothing after a mission";
    // No: the card choice.
    mc.OnSelect(0);
    EXPECT_EQ(Memory_Card::kSelectMemoryCard, mc.state[0]);
    mc.TriggerContinueWithoutSaving(0);
    // Yes (left): on, with the record as the mission left it.
    mc.OnLeft(0);
    ASSERT_EQ(1, mc.answer[0]);
    EXPECT_EQ(1, mc.OnSelect(0));
    EXPECT_EQ(&p0, info->ActiveProfile[0]);
    EXPECT_EQ(2, p0.U8(SaveOffset::MissionsDone));
    EXPECT_EQ("OWNER", p0.Name());
    EXPECT_EQ(0, p0.U8(SaveOffset::NoSave)) << "held on its card: the next save tries it again";
    EXPECT_EQ(old, Read(file));
    fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
}

// Saving again after a failed save (no to going on without saving, the card
// made writable, the same card chosen) rewrites the profile played into its
// own place under its own name: no second, nameless profile on the card.
TEST_F(ProfileWindows, ASaveRetriedAfterAFailureGoesIntoTheProfilesOwnPlace) {
    Memory_Card& mc = info->MemoryCard;
    Open();
    Save_Data& p0 = info->Profile[0];
    ASSERT_NO_FATAL_FAILURE(PlayOwnerSavedOnCard1A(p0));
    mc.AnalyseProfiles(0, true, false, 0);
    mc.AddUpProfiles();
    const std::string folder = dir_ + "/1A/BASLUS-00000VEXA:QLM1";
    const std::string file = folder + "/BASLUS-00000VEXA:QLM1";

    fs::permissions(folder, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    info->ReturnState = 1;
    p0.SetU8(SaveOffset::MissionsDone, 2);
    testing::internal::CaptureStderr();
    mc.InitMemoryCards(false);
    Frames(5 + 2 + 120);
    testing::internal::GetCapturedStderr();
    fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
    ASSERT_EQ(Memory_Card::kContinueWithoutSaving, mc.state[0]);
    ASSERT_EQ(0, mc.answer[0]);
    mc.OnSelect(0); // no: choose a card
    ASSERT_EQ(Memory_Card::kSelectMemoryCard, mc.state[0]);
    Frames(1);
    mc.OnSelect(0); // card 1A
    ASSERT_EQ(Memory_Card::kSaveProfile, mc.state[0]);
    Frames(5 + 1 + 1 + 60);
    const std::string saved = Read(file);
    ASSERT_EQ(4096u, saved.size());
    EXPECT_EQ(2, saved[SaveOffset::MissionsDone]);
    EXPECT_EQ("OWNER", std::string(saved.c_str() + SaveOffset::Name));
    EXPECT_FALSE(fs::exists(dir_ + "/1A/BASLUS-00000VEXA:QLM2")) << "no second profile";
    EXPECT_EQ(0, info->ActiveProfileSlot[0]);
    EXPECT_EQ(&p0, info->ActiveProfile[0]);
}

// A format the card refuses is a failed format: the window shows the
// failure ("The operation failed."), then the card choice, and the card
// reads as it was. Refused by a read-only profile folder's permission bits
// (root included), and by the host over an immutable file.
TEST_F(ProfileWindows, AFormatTheCardRefusesShowsTheFailure) {
    Memory_Card& mc = info->MemoryCard;
    Open();
    Save_Data& p0 = info->Profile[0];
    p0.InitProfileForSaving();
    info->ActiveProfile[0] = &p0;
    info->ActiveProfileSlot[0] = 0;
    mc.selectedCard[0] = 0;
    ASSERT_TRUE(mc.SaveProfile(0));
    const std::string folder = dir_ + "/1A/BASLUS-00000VEXA:QLM1", file = folder + "/BASLUS-00000VEXA:QLM1";
    const std::string before = Read(file);
    for (const bool immutable : {false, true}) {
        SCOPED_TRACE(immutable ? "an immutable file" : "a read-only folder");
        std::optional<hostrefusals::Immutable> locked;
        if (immutable) {
            locked.emplace(file);
            if (!locked->why.empty()) {
                std::printf("not tried: %s\n", locked->why.c_str());
                continue;
            }
        } else {
            fs::permissions(folder, fs::perms::owner_write, fs::perm_options::remove);
        }
        testing::internal::CaptureStderr();
        mc.TriggerFormatMemoryCard(0);
        ASSERT_EQ(Memory_Card::kFormatMemoryCard, mc.state[0]);
        Frames(5 + 1);
        const std::string said = testing::internal::GetCapturedStderr();
        fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
        locked.reset();
        EXPECT_EQ(4, mc.step[0]) << "the failure";
        EXPECT_NE(std::string::npos,
                  said.find(immutable ? "not formatted: '" + file + "' cannot be removed: it is immutable"
                                      : "not formatted: the folder '" + folder + "' is read-only"))
            << said;
        Frames(120);
        EXPECT_EQ(Memory_Card::kSelectMemoryCard, mc.state[0]);
        EXPECT_EQ(before, Read(file));
        mc.RescanProfiles(0);
        EXPECT_EQ(2, mc.profileListLength) << "the profile and the new-profile entry";
    }
}

// A card whose folder waits beside it, where a format that did not finish
// left it, and cannot be put back (the host refuses every rename) reads as
// damaged, not as an empty card: the scan's load fails, the card takes the
// damaged state (the card list's "Damaged"), a window that checks its card
// shows the damaged card's message, and choosing the card for a new profile
// asks whether to go on without saving under that message. Nothing is
// written: no card folder made afresh, and the profile stays where it
// waits. Met at the start, and in the sitting after a format whose undo
// fails.
TEST_F(ProfileWindows, ACardWhoseFolderCannotBePutBackShowsDamaged) {
    namespace server = platform::iop::mc;
    const std::string profile = "/BASLUS-00000VEXA:QLM1/BASLUS-00000VEXA:QLM1";
    const struct {
        const char* what;
        const char* waits; // where the card's folder waits
        bool atStart;
    } cases[] = {{"at the start", "/.1A.swap", true}, {"after a format whose undo fails", "/.1A.held", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Memory_Card& mc = info->MemoryCard;
        Open();
        Save_Data& p0 = info->Profile[0];
        ASSERT_NO_FATAL_FAILURE(PlayOwnerSavedOnCard1A(p0));
        const std::string saved = Read(dir_ + "/1A" + profile);
        ASSERT_EQ(4096u, saved.size());
        testing::internal::CaptureStderr();
        if (c.atStart) {
            platform::iop::ResetMcServ();
            fs::rename(dir_ + "/1A", dir_ + c.waits);
            server::Host().rename = [](const char*, const char*) { return EIO; };
            platform::iop::StartMcServ();
            Open();
        } else {
            Open();
            server::Host().rename = [](const char*, const char*) { return EIO; };
            server::Host().syncFolder = [](const char*) { return EIO; };
            mc.TriggerFormatMemoryCard(0);
            Frames(5 + 1);
            EXPECT_EQ(4, mc.step[0]) << "the failure";
            Frames(125);
            EXPECT_EQ(Memory_Card::kMemoryCardCorrupt, mc.state[0]) << "the window checks its card";
            mc.OnSelect(0);
        }
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(std::string::npos, said.find("memory card 1A: the card needs attention: its folder waits at '" + dir_ +
                                               c.waits + "'"))
            << said;
        EXPECT_EQ(Memory_Card::kCorrupt, Memory_Card::CardInfo[0].status);
        EXPECT_EQ(0, Memory_Card::CardInfo[0].profileCount);
        EXPECT_EQ(0xC8787B08u, mc.WhyNotSaved(0)) << "the damaged card's message";
        // A new profile on the card: the card choice, then the question.
        ASSERT_EQ(Memory_Card::kSelectProfile, mc.state[0]);
        mc.OnSelect(0);
        ASSERT_EQ(Memory_Card::kInitProfile, mc.state[0]);
        Key(1, 0);
        ASSERT_EQ(Memory_Card::kSelectMemoryCard, mc.state[0]);
        Frames(1);
        EXPECT_EQ(0, mc.selectedCard[0]);
        mc.OnSelect(0);
        EXPECT_EQ(Memory_Card::kContinueWithoutSaving, mc.state[0]);
        Frames(30);
        EXPECT_EQ(saved, Read(dir_ + c.waits + profile));
        EXPECT_TRUE(!fs::exists(dir_ + "/1A") || fs::is_empty(dir_ + "/1A")) << "no card folder made afresh";
        platform::iop::ResetMcServ();
        platform::iop::StartMcServ();
        EXPECT_EQ(saved, Read(dir_ + "/1A" + profile)) << "the next start puts the card back";
        mc.TriggerSelectProfile(0);
    }
}

TEST_F(ProfileWindows, ListCursorBeforeTheFirstScanAndWrapping) {
    Memory_Card& mc = info->MemoryCard;
    mc.profileListLength = 0;
    EXPECT_EQ(0x42, mc.CalcWhichProfileWeAreLookingAt(5, 2, false));
    mc.listCursor[1] = 0;
    mc.UpdateCurrentMiniProfileCursor(1, 1);
    EXPECT_EQ(0, mc.listCursor[1]);
    // Two profiles and the new entry, two windows: player 1's own entry is
    // position 3; position 2 (player 0's) is skipped.
    info->GameType = 1;
    for (int n = 0; n < 2; ++n) {
        mc.Directory(n)[0] = 1;
        mc.Directory(n)[SaveOffset::ProfileNumber] = static_cast<std::uint8_t>(n);
    }
    mc.AddUpProfiles();
    ASSERT_EQ(3, mc.profileListLength);
    mc.listCursor[1] = 1;
    mc.UpdateCurrentMiniProfileCursor(1, 1);
    EXPECT_EQ(3, mc.listCursor[1]);
    EXPECT_EQ(0x41, mc.CalcWhichProfileWeAreLookingAt(mc.listCursor[1], 1, true));
    mc.UpdateCurrentMiniProfileCursor(1, 1);
    EXPECT_EQ(0, mc.listCursor[1]);
    mc.UpdateCurrentMiniProfileCursor(-1, 1);
    EXPECT_EQ(3, mc.listCursor[1]);
}

TEST(ControllerOptions, UpdateClampsAndSwitches) {
    ScopedGameInfo info;
    std::uint8_t* live = info->ControllerSettings[0];
    struct Case {
        long row;
        float delta;
        int before;
        int after;
    };
    for (const Case& c : {Case{7, 1, 2, 2}, Case{7, -1, 0, 0}, Case{8, 1, 1, 2}, Case{0, 1, 2, 1}, Case{0, -1, 1, 0},
                          Case{6, 1, 0, 1}}) {
        const int at = c.row == 6 ? 14 : c.row == 7 ? 15 : c.row == 8 ? 16 : 0;
        live[at] = static_cast<std::uint8_t>(c.before);
        UpdateControllerOptions(c.delta, c.row, 0, 0);
        EXPECT_EQ(c.after, live[at]) << "row " << c.row << " from " << c.before;
    }
    SaveBytes::SetF32(live, 4, 10.0f);
    UpdateControllerOptions(1, 2, 0, 0);
    EXPECT_EQ(10.0f, SaveBytes::F32(live, 4));
    SaveBytes::SetF32(live, 8, 0.0f);
    UpdateControllerOptions(-1, 3, 0, 0);
    EXPECT_EQ(0.0f, SaveBytes::F32(live, 8));
    // In a profile: bytes 36.. of the player's active profile.
    Save_Data& p = *info->ActiveProfile[2];
    p.SetU8(SaveOffset::Options + 12, 0);
    UpdateControllerOptions(1, 4, 2, 1);
    EXPECT_EQ(1, p.U8(SaveOffset::Options + 12));
    // Rows outside 0-8 and players outside 0-3 change nothing.
    std::uint8_t before[GameInfo::kOptionBytes];
    std::memcpy(before, live, sizeof before);
    UpdateControllerOptions(1, 9, 0, 0);
    UpdateControllerOptions(1, -1, 0, 0);
    UpdateControllerOptions(1, 0, 4, 1);
    EXPECT_EQ(0, std::memcmp(before, live, sizeof before));
}

TEST(ControllerScreens, CentreScreenLimitsAndUndo) {
    ScopedGameInfo info;
    CentreScreenScreen screen;
    screen.mFade = 0.0f;
    for (int i = 0; i < 100; ++i) screen.RightPressed(0);
    EXPECT_EQ(64.0f, info->ScreenSettings[0].OffsetX);
    for (int i = 0; i < 100; ++i) screen.DownPressed(0);
    EXPECT_EQ(64.0f, info->ScreenSettings[0].OffsetY);
    for (int i = 0; i < 100; ++i) screen.UpPressed(0);
    EXPECT_EQ(-48.0f, info->ScreenSettings[0].OffsetY);
    screen.LeftPressed(1);
    EXPECT_EQ(64.0f, info->ScreenSettings[0].OffsetX) << "only player slot 0";
    EXPECT_EQ(1, screen.OnSelect(0));
    EXPECT_EQ(64.0f, info->ScreenSettings[1].OffsetX);
    screen.LeftPressed(0);
    EXPECT_EQ(0, screen.OnPad(4, 0));
    EXPECT_EQ(64.0f, info->ScreenSettings[0].OffsetX) << "square restores the kept position";
    EXPECT_EQ(kTvSoundScreen, screen.GetScreenBack());
    EXPECT_EQ(kTvSoundScreen, screen.GetScreenEnumChoice());
    Vorn::QIBSetDisplayOffset(0, 0);
}

TEST(ControllerScreens, ModeScreenInTheLoadingRole) {
    ScopedGameInfo info;
    ControllModeQuit = 1;
    {
        ControllerModeScreen screen;
        screen.OnInit();
        EXPECT_EQ(0.0f, SHIFTY);
        EXPECT_FALSE(screen.mShowBorder);
        screen.mFade = 0.0f;
        EXPECT_EQ(0, screen.OnBack(0)) << "no way back while a level loads";
        screen.PrintLinks();
        EXPECT_NE(0, screen.mExitCountdown);
        EXPECT_TRUE(screen.mNoFade);
        screen.OnUnInit();
        EXPECT_TRUE(BaseScreenProcess::mJumping);
        EXPECT_EQ(kNoScreen, BaseScreenProcess::mJumpScreen);
    }
    ControllModeQuit = 0;
    BaseScreenProcess::mJumping = false;
    BaseScreenProcess::mJumpScreen = kNoScreen;
    if (theWorld) theWorld->progressBar = nullptr;
    ControllerSetupScreen setup;
    setup.OnInit();
    EXPECT_EQ(9, setup.mChoiceCount);
    EXPECT_EQ(176.0f, setup.mGridY);
    SHIFTY = 32.0f;
}

} // namespace
