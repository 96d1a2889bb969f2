// The screens around and after a mission: the loading screen and its
// progress bar, the debriefing, the medal pages and cabinet, the weapon
// upgrades.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "FrontEnd/BaseScreenProcess.h"
#include "FrontEnd/DebriefingScreenXp.h"
#include "FrontEnd/FrontEndGUI.h"
#include "FrontEnd/GameInfo.h"
#include "FrontEnd/LoadingScreenXp.h"
#include "FrontEnd/MedalScreensXp.h"
#include "FrontEnd/Player2EquipmentSelectScreenXp.h"
#include "FrontEnd/Screens.h"
#include "FrontEnd/WeaponUpgradeScreenXp.h"
#include "Vorn/Render.h"
#include "tests/common/ScopedGameInfo.h"

namespace {

// Records the strips the bar sends; every shader is found.
struct BarRecorder : Vorn::ITriangleRenderer {
    std::vector<std::uint32_t> colours; // the first vertex's colour of each quad
    int FindMaterial(const RsrcManager::ResourceHandle&) override { return 0; }
    void BeginTriangleList(unsigned, bool) override {}
    // Arms the recorder for one vertex: RegisterVertex stores the colour only while `first` is set
    // and then clears it, so a strip adds one entry however many vertices it has.
    void BeginTriangleStrip(unsigned, bool) override { first = true; }
    void RegisterVertex(const Vorn::TriangleVertex& v) override {
        if (first) colours.push_back(v.colour.Word());
        first = false;
    }
    void End() override {}
    void Reset() override {}
    Vorn::IMaterial* GetMaterial(int) override { return nullptr; }
    void DrawScreenQuad(const Vorn::ScreenQuad&) override {}
    bool first = false;
};

// Gives a test two active profiles that it may fill by byte offset, and puts the shared statics
// back afterwards. The member initialisers run before SetUp, so the saved values are those from
// before the test. `info` has to stay declared first, because p0 and p1 are bound through it.
struct AfterMission : testing::Test {
    ScopedGameInfo info;
    Save_Data& p0 = info->Profile[0];
    Save_Data& p1 = info->Profile[1];
    bool savedCheat = BaseScreenProcess::CheatActivated;
    std::uint8_t savedUpgrade = WeaponToUpgrade;
    std::uint8_t savedStored = StoredMissionMode;
    void SetUp() override {
        // With the profile zeroed, a field the test does not set reads as 0, so the tests below
        // write only the offsets they are about.
        std::memset(p0.Bytes(), 0, Save_Data::kSize);
        std::memset(p1.Bytes(), 0, Save_Data::kSize);
        info->ActiveProfile[0] = &p0;
        info->ActiveProfile[1] = &p1;
    }
    void TearDown() override {
        BaseScreenProcess::ResetStatics();
        // Restored after ResetStatics, so the saved value is the one that stands whatever the
        // reset leaves in the flag.
        BaseScreenProcess::CheatActivated = savedCheat;
        WeaponToUpgrade = savedUpgrade;
        StoredMissionMode = savedStored;
    }
};

TEST(ProgressBar, FilledCellsFollowTheFractionHeldToTheBar) {
    struct Case {
        float fraction;
        int orange;
    } cases[] = {{0.0f, 0},  {0.2f, 10}, {0.4f, 20}, {0.99f, 49}, {1.0f, 50},
                 {-1.0f, 0}, {2.0f, 50}, {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fraction);
        BarRecorder r;
        // Only whole cells turn orange: 0.99 of 50 is 49.5 and lights 49. Fractions outside 0 to 1
        // are held to the ends, and NaN counts as empty.
        ProgressBar::DrawCells(&r, 170, 66, c.fraction);
        ASSERT_EQ(100u, r.colours.size()) << "a dark and a light quad per cell";
        int orange = 0, grey = 0;
        for (int i = 0; i < 50; ++i) {
            // The quads arrive in pairs, dark before light, so cell 10 is entries 20 and 21.
            const std::uint32_t dark = r.colours[2 * i], light = r.colours[2 * i + 1];
            if (dark == 0xFF804000u && light == 0xFFFF8000u) {
                ++orange;
                // `orange` is already raised here, so it equals i + 1 only while no grey cell has
                // come before this one.
                EXPECT_EQ(orange, i + 1) << "orange fills from the left";
            } else if (dark == 0xFF404040u && light == 0xFF808080u) {
                ++grey;
            }
        }
        EXPECT_EQ(c.orange, orange);
        // A pair in some third colour raises neither counter, so the two totals together also
        // catch a wrongly coloured cell.
        EXPECT_EQ(50 - c.orange, grey);
    }
}

TEST_F(AfterMission, LoadingScreenLeavesAfterItsFadeInAndMovesToTheNextHint) {
    LoadingScreen s;
    EXPECT_EQ(kNoScreen, s.GetScreenEnumChoice());
    EXPECT_EQ(kNoScreen, s.GetScreenEnum(0));
    int frames = 0;
    // The limit of 60 frames ends the loop even if the countdown never starts; the count check
    // below then fails instead of the test hanging.
    while (!s.mExitCountdown && frames < 60) {
        s.Misc();
        s.PrintLinks();
        ++frames;
    }
    EXPECT_EQ(20, frames) << "leaves on the frame its fade-in ends";
    EXPECT_TRUE(s.mNoFade);
    EXPECT_EQ(0, s.OnSelect(0));
    EXPECT_EQ(0, s.OnBack(0));
    // Five loads in a row: the four hints, then the first again.
    std::vector<int> shown;
    for (int load = 0; load < 5; ++load) {
        // Read before the next screen is made. The screen `s` above was built and run but not
        // uninitialised, and the first value is still 0, so building and running alone do not move
        // the hint on. Five loads from 0 leave the index at 1.
        shown.push_back(info->LoadingHintIndex);
        LoadingScreen next;
        next.OnUnInit();
    }
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 0}), shown);
    EXPECT_EQ(1, info->LoadingHintIndex);
}

TEST_F(AfterMission, DebriefingValues) {
    const struct {
        int grade;
        char letter;
    } grades[] = {{0, '-'}, {1, 'E'}, {2, 'D'}, {5, 'A'}, {6, '-'}, {255, '-'}};
    for (auto g : grades) EXPECT_EQ(g.letter, DebriefingScreen::GradeLetter(static_cast<std::uint8_t>(g.grade)));
    EXPECT_EQ("-:-.-", DebriefingScreen::TimeText(0.0f));
    // 125.5 seconds is 2 minutes and 5.5 seconds; a time of 0 counts as no time and gives the
    // dashes above.
    EXPECT_EQ("02:05.50", DebriefingScreen::TimeText(125.5f));

    p0.SetF32(1296, 125.5f);
    p0.SetU8(1300, 75);
    p0.SetU8(1301, 5);
    const int counts[6] = {1302, 1304, 1310, 1306, 1308, 1312};
    for (int i = 0; i < 6; ++i) p0.SetU16(counts[i], static_cast<std::uint16_t>(10 + i));
    info->MissionMode = 0;
    std::vector<std::string> lines;
    for (int i = 0; i < 9; ++i) lines.push_back(DebriefingScreen::SingleValue(p0, i));
    EXPECT_EQ((std::vector<std::string>{"02:05.50", "75%", "10", "11", "12", "13", "14", "15", "A"}), lines);
    // The timed mode shows the countdown left, in both co-op columns too.
    info->MissionMode = 1;
    // 61.25 seconds has to win over the 125.5 still stored in the profile, which shows that mode 1
    // reads the shared countdown and not the profile's time.
    info->MissionTime = 61.25f;
    EXPECT_EQ("01:01.25", DebriefingScreen::SingleValue(p0, 0));
    // The co-op time has its own field, apart from the one at 1296. It is hidden while the mode is
    // 1 and appears as 00:30.00 once the mode is back at 0.
    p1.SetF32(1316, 30.0f);
    EXPECT_EQ("01:01.25", DebriefingScreen::CoopValue(p0, 0));
    EXPECT_EQ("01:01.25", DebriefingScreen::CoopValue(p1, 0));
    info->MissionMode = 0;
    EXPECT_EQ("00:30.00", DebriefingScreen::CoopValue(p1, 0));
    // Co-op fields that nothing filled.
    EXPECT_EQ("-:-.-", DebriefingScreen::CoopValue(p0, 0));
    EXPECT_EQ("0%", DebriefingScreen::CoopValue(p0, 1));
    EXPECT_EQ("-", DebriefingScreen::CoopValue(p0, 6));
    p0.SetU16(1326, 7);
    EXPECT_EQ("7", DebriefingScreen::CoopValue(p0, 3));
}

TEST_F(AfterMission, DebriefingOnlyLeavesOnSlotZerosSelect) {
    StoredMissionMode = 1;
    p0.SetU8(256, 30); // outside the mission names
    p0.SetU8(257, 200);
    DebriefingScreen s;
    s.OnInit();
    EXPECT_EQ(0, StoredMissionMode);
    EXPECT_EQ(822573798u, s.mTitleText);
    // Ends the fade by hand instead of running frames, so that the input checks below are made
    // with the screen fully shown.
    s.mFade = 0.0f;
    for (int type : {0, 1}) {
        info->GameType = type;
        s.PrintLinks(); // no mission header, no fault
    }
    EXPECT_EQ(0, s.OnBack(0));
    EXPECT_EQ(0, s.OnSelect(1));
    EXPECT_EQ(0, s.OnPad(4, 0));
    EXPECT_EQ(1, s.OnSelect(0));
    EXPECT_EQ(kSelectMissionScreen, s.GetScreenEnumChoice());
    EXPECT_EQ(kNoScreen, s.GetScreenEnum(1));
}

TEST_F(AfterMission, MedalPages) {
    // Three medals and ticks: three pages, then the points page, then leave.
    p0.SetU8(1284 + 1, 1);
    // The flag of medal m is the byte at 1284 + m, with m from 0 to 6; the byte at 1314 decides
    // whether there is a points page.
    p0.SetU8(1284 + 3, 1);
    p0.SetU8(1284 + 6, 1);
    p0.SetU8(1314, 1);
    {
        GiveMedalScreen s;
        s.OnInit();
        s.mFade = 0.0f;
        // The first entry is the medal OnInit opened on. Each accepted Select then moves to the
        // next flagged medal, passing over 2, 4 and 5.
        std::vector<int> medals{s.Medal};
        EXPECT_EQ(0, s.OnSelect(0));
        medals.push_back(s.Medal);
        EXPECT_EQ(0, s.OnSelect(1)) << "only slot 0";
        EXPECT_EQ(0, s.OnSelect(0));
        medals.push_back(s.Medal);
        EXPECT_EQ((std::vector<int>{1, 3, 6}), medals);
        // No flagged medal is left after 6, so this Select turns to the points page and still
        // returns 0; a return of 1 means the screen is left.
        EXPECT_EQ(0, s.OnSelect(0));
        EXPECT_EQ(1, s.Page);
        s.PrintLinks();
        EXPECT_EQ(0, s.OnBack(0));
        EXPECT_EQ(1, s.OnSelect(0));
        EXPECT_EQ(kDebriefingScreen, s.GetScreenEnumChoice());
        EXPECT_EQ(kNoScreen, s.GetScreenBack());
    }
    // No medal, ticks: opens on the points page.
    {
        GiveMedalScreen s;
        s.OnInit();
        EXPECT_EQ(1, s.Page);
        s.mFade = 0.0f;
        EXPECT_EQ(1, s.OnSelect(0));
    }
    // Neither medal nor ticks: an empty medal page that leaves on Select.
    p0.SetU8(1314, 0);
    {
        GiveMedalScreen s;
        s.OnInit();
        EXPECT_EQ(0, s.Page);
        EXPECT_EQ(-1, s.Medal);
        s.mFade = 0.0f;
        s.PrintLinks();
        EXPECT_EQ(1, s.OnSelect(0));
    }
    // One medal, no ticks: leaves after its page.
    p0.SetU8(1284, 1);
    GiveMedalScreen s;
    s.OnInit();
    s.mFade = 0.0f;
    // Medal 0 is a real medal and -1 means none, so the two must not be confused by testing the
    // value for zero.
    EXPECT_EQ(0, s.Medal);
    EXPECT_EQ(1, s.OnSelect(0));
}

TEST_F(AfterMission, MedalCabinetCountsAndWraps) {
    // A mission's record is 16 bytes from 260, with its medal flags starting at the second byte:
    // medal 2 of mission 4 is at 260 + 64 + 3 = 327. Missions 0 to 21 fill 352 bytes, so the next
    // set starts at 612.
    for (int mission : {0, 4, 21}) p0.SetU8(260 + 16 * mission + 1 + 2, 1); // medal 2
    p0.SetU8(260 + 16 * 5 + 1 + 6, 1);                                       // medal 6
    p0.SetU8(260 + 352 + 1, 1); // the timed set's records are not counted
    MedalsAwardsScreen s;
    s.OnInit();
    EXPECT_EQ((std::vector<int>{0, 0, 3, 0, 0, 0, 1}), std::vector<int>(s.MedalCount, s.MedalCount + 7));
    s.OnLeft(0);
    EXPECT_EQ(6, s.Medal);
    s.OnRight(0);
    EXPECT_EQ(0, s.Medal);
    s.OnLeft(1);
    EXPECT_EQ(0, s.Medal) << "only slot 0";
    EXPECT_EQ(0, s.OnSelect(0));
    s.PrintLinks();
}

struct Upgrades : AfterMission {};

TEST_F(Upgrades, WithoutPointsOnlyStepZeroIsBuyable) {
    // Set before the screen is built, because the screen has taken its weapon from it by the end
    // of OnInit.
    WeaponToUpgrade = 1;
    WeaponUpgradeScreen s;
    s.OnInit();
    s.mFade = 0.0f;
    EXPECT_EQ(1013260808u, s.Instruction()) << "step 0 costs nothing";
    for (int step = 1; step < 4; ++step) {
        s.UpgradeStep = static_cast<std::int8_t>(step);
        EXPECT_EQ(1205360193u, s.Instruction()) << "too dear";
        EXPECT_EQ(0, s.OnSelect(0));
        // The bought flag is at 1443 + 20 * weapon + 4 * kind + step. OnSelect returns 0 for a
        // purchase as well as a refusal, so only this byte tells them apart.
        EXPECT_EQ(0, p0.U8(1443 + 20 + step));
    }
    s.UpgradeStep = 0;
    EXPECT_EQ(0, s.OnSelect(0));
    EXPECT_EQ(1, p0.U8(1443 + 20));
    // The same text id as for a step that is too dear: it stands for both cases in which Select
    // has nothing to offer.
    EXPECT_EQ(1205360193u, s.Instruction()) << "bought and equipped";
}

TEST_F(Upgrades, StepsAreBoughtAloneAndEquipped) {
    // Points earned are kept at 1436 and points spent at 1438; buying raises the second and leaves
    // the first alone.
    p0.SetU16(1436, 5);
    WeaponToUpgrade = 4;
    WeaponUpgradeScreen s;
    s.OnInit();
    s.mFade = 0.0f;
    s.UpgradeKind = 1;
    s.UpgradeStep = 3;
    EXPECT_EQ(1013260808u, s.Instruction());
    s.OnSelect(0);
    // 1443 + 80 + 4 = 1527, so step 3 is the byte at 1530. Steps 1 and 2 stay unbought: a step
    // does not need those below it.
    const int base = 1443 + 20 * 4 + 4 * 1;
    EXPECT_EQ((std::vector<int>{0, 0, 0, 1}),
              (std::vector<int>{p0.U8(base), p0.U8(base + 1), p0.U8(base + 2), p0.U8(base + 3)}));
    EXPECT_EQ(3, p0.U16(1438));
    // The equipped step is a 32-bit number for each weapon and kind, apart from the bought flags,
    // so equipping another step does not lose a purchase.
    EXPECT_EQ(3, p0.S32(1544 + 20 * 4 + 4));
    EXPECT_EQ(2u, WeaponUpgradeScreen::PointsAvailable(p0));
    // Step 0 of the kind: bought for nothing, equipped; step 3 then waits.
    s.UpgradeStep = 0;
    s.OnSelect(0);
    EXPECT_EQ(0, p0.S32(1544 + 20 * 4 + 4));
    s.UpgradeStep = 3;
    EXPECT_EQ(1127450190u, s.Instruction()) << "bought, not equipped";
    s.OnSelect(0);
    EXPECT_EQ(3, p0.S32(1544 + 20 * 4 + 4));
    EXPECT_EQ(3, p0.U16(1438)) << "equipping costs nothing";
    // Spent above earned (a damaged profile) offers nothing.
    p0.SetU16(1438, 9);
    // 5 earned less 9 spent has to stop at 0; an unsigned difference would wrap to a huge number
    // and make everything affordable.
    EXPECT_EQ(0u, WeaponUpgradeScreen::PointsAvailable(p0));
    s.UpgradeKind = 2;
    s.UpgradeStep = 1;
    s.OnSelect(0);
    EXPECT_EQ(0, p0.U8(1443 + 20 * 4 + 4 * 2 + 1));
}

TEST_F(Upgrades, CursorKeepsToExistingSteps) {
    WeaponToUpgrade = 2; // the shotgun: its zoom has steps 0 and 1
    WeaponUpgradeScreen s;
    s.OnInit();
    s.mFade = 0.0f;
    s.UpgradeStep = 3;
    s.OnUp(0); // magazine -> zoom
    // Up from kind 0 wraps to kind 3, and the step is pulled from 3 down to 1, the last one that
    // kind has.
    EXPECT_EQ(3, s.UpgradeKind);
    EXPECT_EQ(1, s.UpgradeStep);
    EXPECT_EQ(-1.0f, s.RowScroll);
    s.OnDown(0);
    EXPECT_EQ(3, s.UpgradeKind) << "refused while the rows scroll";
    // Left and right are still accepted while the rows scroll; only the change of row is refused.
    s.OnRight(0);
    EXPECT_EQ(0, s.UpgradeStep) << "past the last step back to 0";
    s.OnLeft(0);
    EXPECT_EQ(1, s.UpgradeStep);
    for (int weapon : {0, 3}) {
        WeaponToUpgrade = static_cast<std::uint8_t>(weapon);
        WeaponUpgradeScreen t;
        t.OnInit();
        t.mFade = 0.0f;
        t.OnLeft(0);
        EXPECT_EQ(0, t.UpgradeStep);
        t.OnRight(0);
        EXPECT_EQ(0, t.UpgradeStep);
    }
}

TEST_F(Upgrades, MissionsSevenAndTenShowTheSniperRifle) {
    // Mission 6 is the control: it keeps the weapon asked for, while 7 and 10 replace weapon 1
    // with 3.
    for (int mission : {6, 7, 10}) {
        p0.SetU8(14, static_cast<std::uint8_t>(mission));
        WeaponToUpgrade = 1;
        WeaponUpgradeScreen s;
        s.OnInit();
        EXPECT_EQ(mission == 6 ? 1 : 3, s.Weapon) << mission;
    }
}

TEST_F(Upgrades, TheCheatAddsTenPointsOnce) {
    WeaponToUpgrade = 1;
    WeaponUpgradeScreen s;
    s.OnInit();
    BaseScreenProcess::CheatActivated = true;
    // Drawing the screen is what consumes the cheat: it adds the points and clears the flag, so
    // the second draw adds nothing.
    s.PrintLinks();
    EXPECT_FALSE(BaseScreenProcess::CheatActivated);
    EXPECT_EQ(10, p0.U16(1436));
    s.PrintLinks();
    EXPECT_EQ(10, p0.U16(1436));
}

} // namespace

namespace {

struct SplitScreen : AfterMission {
    void SetUp() override {
        // The base has to run first, since it zeroes both profiles and would wipe the primaries
        // set below.
        AfterMission::SetUp();
        p0.SetU8(180, 1);
        p1.SetU8(180, 2);
    }
    // Frames until both halves' models have grown.
    static void Grow(Player2EquipmentSelectScreen& s) {
        for (int i = 0; i < 21; ++i) s.PrintLinks();
    }
};

TEST_F(SplitScreen, ReadyHandshake) {
    Player2EquipmentSelectScreen s;
    s.OnInit();
    s.mFade = 0.0f;
    EXPECT_EQ(0, s.OnSelect(0)) << "models still growing";
    Grow(s);
    EXPECT_EQ(0, s.OnSelect(0));
    // PlayerState is 0 while choosing, 1 with the controller panel open and 2 when ready. OnSelect
    // returned 0 for the refused press too, so the state is what shows that this one counted.
    EXPECT_EQ(2, s.PlayerState[0]);
    EXPECT_EQ(1, s.ReadyCount);
    EXPECT_EQ(nullptr, s.WeaponInstance[0][s.CurrentSlot[0]]);
    // The ready player's Back lowers the count: the other's Select readies him.
    EXPECT_EQ(0, s.OnBack(0));
    EXPECT_EQ(0, s.ReadyCount);
    EXPECT_EQ(0, s.PlayerState[0]);
    EXPECT_EQ(0, s.OnSelect(1));
    EXPECT_EQ(2, s.PlayerState[1]);
    // Player 0's weapon model was gone while he was ready, so he is given the growing frames again
    // before his Select.
    Grow(s);
    EXPECT_EQ(1, s.OnSelect(0)) << "the second Select starts";
    EXPECT_EQ(kLoadingScreen, s.GetScreenEnumChoice());
    EXPECT_EQ(0, s.ShowCurrent[0]);
    EXPECT_EQ(0, s.OnSelect(2)) << "a third pad has no half";
}

TEST_F(SplitScreen, LinesPerHalf) {
    Player2EquipmentSelectScreen s;
    s.OnInit();
    s.mFade = 0.0f;
    Grow(s);
    // Primary 3 brings secondary 3; another primary puts it back to 0.
    s.OnRight(0); // 1 -> 2
    s.OnLeft(1);  // 2 -> 1
    EXPECT_EQ(2, p0.U8(180));
    EXPECT_EQ(1, p1.U8(180));
    s.OnRight(0);
    EXPECT_EQ(2, p0.U8(180)) << "input ignored while the new model grows";
    Grow(s);
    s.OnRight(0);
    EXPECT_EQ(3, p0.U8(180));
    // The secondary weapon is the byte after the primary; the grenade and the character follow at
    // 182 and 183.
    EXPECT_EQ(3, p0.U8(181));
    Grow(s);
    s.OnRight(0);
    EXPECT_EQ(4, p0.U8(180));
    EXPECT_EQ(0, p0.U8(181));
    // Grenades cycle 0, 1, 3, 4; characters 0..3 with a stray byte taken as 0.
    Grow(s);
    s.OnDown(0);
    s.OnDown(0);
    EXPECT_EQ(1, s.LineCursor[0]) << "the second move waits for the model";
    Grow(s);
    s.OnDown(0);
    std::vector<int> grenades;
    for (int i = 0; i < 4; ++i) {
        Grow(s);
        s.OnRight(0);
        grenades.push_back(p0.U8(182));
    }
    // Four moves from 0 come back to 0, with 2 passed over.
    EXPECT_EQ((std::vector<int>{1, 3, 4, 0}), grenades);
    p0.SetU8(183, 9);
    Grow(s);
    s.OnDown(0);
    Grow(s);
    s.OnRight(0);
    // The stray 9 is read as character 0, so one step right gives 1 and not 10.
    EXPECT_EQ(1, p0.U8(183));
    EXPECT_EQ(0, s.LineCursor[1]) << "the other half's cursor stays";
}

TEST_F(SplitScreen, ControllerPanelKeepsToItsHalf) {
    Player2EquipmentSelectScreen s;
    s.OnInit();
    s.mFade = 0.0f;
    Grow(s);
    EXPECT_EQ(0, s.OnPad(4, 0));
    EXPECT_EQ(1, s.PlayerState[0]);
    EXPECT_EQ(0, s.PlayerState[1]);
    s.OnUp(0);
    // Up from option 0 wraps to the last one, 8.
    EXPECT_EQ(8, s.OptionCursor[0]);
    EXPECT_EQ(0, s.OptionCursor[1]);
    s.PrintLinks();
    EXPECT_EQ(0, s.OnBack(0)) << "back closes the panel";
    EXPECT_EQ(0, s.PlayerState[0]);
    Grow(s);
    // The same button has two meanings: with the panel open it only returns to choosing, and from
    // choosing it returns 1 and leaves the screen.
    EXPECT_EQ(1, s.OnBack(1)) << "back from choosing leaves";
    EXPECT_EQ(kMissionBriefingScreen, s.GetScreenBack());
}

} // namespace
