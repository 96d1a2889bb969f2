// The equipment screen: the lines' steps, the sniper missions' rules, input
// refused while a model slides, the upgrade jump and the remembered line.
#include <gtest/gtest.h>

#include "FrontEnd/BaseScreenProcess.h"
#include "FrontEnd/ControllerScreens.h"
#include "FrontEnd/EquipmentSelectScreenXp.h"
#include "FrontEnd/GameInfo.h"
#include "FrontEnd/SaveData.h"
#include "tests/common/ScopedGameInfo.h"

namespace {

// Each test writes loadout and mission bytes into the active profile, lets OnInit correct them,
// then presses directions and buttons on the screen directly and reads the bytes back. There is no
// screen loop here, so Settle has to run the frames between presses, or the next step is refused
// while a model slides. The cursor memory, the jump and the weapon to upgrade are statics shared
// by all screens, so TearDown clears them before another test starts.
struct Equipment : testing::Test {
    ScopedGameInfo info;
    void SetUp() override {
        info->ActiveProfile[0]->ResetProfile();
        info->MissionMode = 0;
    }
    void TearDown() override {
        BaseScreenProcess::ResetStatics();
        ControllModeQuit = 0;
        WeaponToUpgrade = 0;
    }
    Save_Data& P() { return *info->ActiveProfile[0]; }
    // Reads loadout byte k from the profile itself, not from the screen: 0 is the primary weapon,
    // 1 the secondary, 2 the grenades.
    int Byte(int k) { return P().U8(SaveOffset::Equipment + k); }
    // Runs frames until no model slides.
    static void Settle(EquipmentSelectScreen& s) {
        for (int f = 0; f < 60; ++f) s.PrintLinks();
        // PrintLinks moves the models; the fade is cleared by hand so that a later Select is not
        // refused.
        s.mFade = 0.0f;
    }
};

// The primary goes 1, 2, 4 and wraps to 1, because 3 is the rifle kept for sniper missions. The
// grenades go 0, 1, 3, 4 and wrap to 0; the final left step from 0 lands on 4, so 5 is skipped in
// that direction too.
TEST_F(Equipment, PrimaryCyclesOneTwoFourAndGrenadesSkipTwoAndFive) {
    P().SetU8(SaveOffset::Equipment, 0); // stays 0 until stepped
    P().SetU8(SaveOffset::CurrentMission, 2);
    EquipmentSelectScreen s;
    s.OnInit();
    EXPECT_EQ(0, Byte(0));
    Settle(s);
    const int primaryRight[] = {1, 2, 4, 1};
    for (int expected : primaryRight) {
        s.OnRight(0);
        EXPECT_EQ(expected, Byte(0));
        s.OnRight(0); // refused while sliding
        EXPECT_EQ(expected, Byte(0));
        Settle(s);
    }
    // Changing line slides a model in as well, so each move down needs its own Settle.
    s.OnDown(0);
    Settle(s);
    s.OnDown(0);
    Settle(s);
    ASSERT_EQ(2, s.mChoiceCursor);
    const int grenadesRight[] = {0, 1, 3, 4, 0};
    for (int expected : grenadesRight) {
        s.OnRight(0);
        EXPECT_EQ(expected, Byte(2));
        Settle(s);
    }
    s.OnLeft(0);
    EXPECT_EQ(4, Byte(2));
}

// Missions 7 and 10 force the primary to 3 whatever was stored, and a right step leaves it there.
// On mission 3 a stored 3 is replaced in both weapon lines, the primary by 1 and the secondary by
// 0, and the right step then takes the primary from 1 to 2.
TEST_F(Equipment, SniperMissionsLockTheRifleAndOrdinaryMissionsDropIt) {
    struct Case {
        int mission, primaryBefore, primaryAfter, secondaryAfter;
        bool locked;
    };
    const Case cases[] = {{7, 1, 3, 3, true}, {10, 2, 3, 3, true}, {3, 3, 1, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mission);
        P().SetU8(SaveOffset::CurrentMission, static_cast<std::uint8_t>(c.mission));
        P().SetU8(SaveOffset::Equipment, static_cast<std::uint8_t>(c.primaryBefore));
        P().SetU8(SaveOffset::Equipment + 1, 3);
        EquipmentSelectScreen s;
        s.OnInit();
        Settle(s);
        EXPECT_EQ(c.primaryAfter, Byte(0));
        EXPECT_EQ(c.secondaryAfter, Byte(1));
        s.OnRight(0);
        EXPECT_EQ(c.locked ? 3 : 2, Byte(0));
        Settle(s);
        // The upgrade screen only from line 0 without the rifle.
        EXPECT_EQ(c.locked ? 0 : 1, s.OnPad(FE_ACTION2, 0));
        EXPECT_EQ(!c.locked, BaseScreenProcess::mJumping);
        // The flag is static, so a case placed after an ordinary mission would otherwise start
        // with the jump already set.
        BaseScreenProcess::mJumping = false;
    }
}

// Stepping by 0 changes no line's value: a stored secondary weapon 4 stays
// through OnInit on an ordinary mission (only the rifle's 3 is changed),
// moving onto line 1 slides its model in, and the locked line keeps it.
TEST_F(Equipment, AStoredSecondaryStaysAndLineOneShowsItsModel) {
    P().SetU8(SaveOffset::CurrentMission, 2);
    P().SetU8(SaveOffset::Equipment + 1, 4);
    EquipmentSelectScreen s;
    s.OnInit();
    Settle(s);
    EXPECT_EQ(4, Byte(1));
    const int shown = s.CurrentSlot;
    s.OnDown(0);
    ASSERT_EQ(1, s.mChoiceCursor);
    EXPECT_NE(shown, s.CurrentSlot) << "the secondary's model takes the other slot";
    // The scale in the matrix tells which model was loaded: entry 4, the stored secondary. This
    // and the offset below must be read before Settle slides the model away from its start.
    EXPECT_FLOAT_EQ(WeaponModels[4].scale, s.WeaponMatrix[s.CurrentSlot].row[0].x);
    EXPECT_FLOAT_EQ(25.0f, s.WeaponMatrix[s.CurrentSlot].row[3].x) << "down brings it in from the right";
    Settle(s);
    // No Settle between the two presses: if right did change the value, left would be refused
    // during the slide and could not hide it by stepping back.
    s.OnRight(0);
    s.OnLeft(0);
    EXPECT_EQ(4, Byte(1));
}

TEST_F(Equipment, UpgradeJumpOnlyFromLineZeroAndTheLineIsRemembered) {
    P().SetU8(SaveOffset::CurrentMission, 2);
    EquipmentSelectScreen s;
    s.OnInit();
    Settle(s);
    s.OnDown(0);
    Settle(s);
    EXPECT_EQ(0, s.OnPad(FE_ACTION2, 0));
    EXPECT_FALSE(BaseScreenProcess::mJumping);
    s.OnUp(0);
    Settle(s);
    EXPECT_EQ(1, s.OnPad(FE_ACTION2, 0));
    EXPECT_EQ(kWeaponUpgradeScreen, BaseScreenProcess::mJumpScreen);
    EXPECT_EQ(1, WeaponToUpgrade);
    BaseScreenProcess::mJumping = false;
    // Select leads on through the controller-mode screen to loading.
    EquipmentSelectScreen t;
    t.OnInit();
    Settle(t);
    t.OnDown(0);
    Settle(t);
    t.OnDown(0);
    Settle(t);
    EXPECT_EQ(1, t.OnSelect(3)) << "any pad steers";
    // OnUnInit is called by hand, so the direction of leaving has to be set first for the jump to
    // the controller-mode screen.
    t.mGoingForward = true;
    t.OnUnInit();
    EXPECT_EQ(kControllerModeScreen, BaseScreenProcess::mJumpScreen);
    EXPECT_EQ(1, ControllModeQuit);
    BaseScreenProcess::mCursorPosition[kEquipmentSelectScreen] = static_cast<std::uint8_t>(t.mChoiceCursor);
    EquipmentSelectScreen again;
    again.OnInit();
    EXPECT_EQ(2, again.mChoiceCursor);
}

// OnInit writes the defaults back to the profile: 200 becomes 1, 9 becomes 0 and 77 becomes 4.
// Loadout values also pick entries in tables such as WeaponModels, so a value outside them must
// not get past OnInit.
TEST_F(Equipment, LoadoutBytesOutsideTheTablesTakeTheDefaults) {
    P().SetU8(SaveOffset::Equipment, 200);
    P().SetU8(SaveOffset::Equipment + 1, 9);
    P().SetU8(SaveOffset::Equipment + 2, 77);
    P().SetU8(SaveOffset::CurrentMission, 2);
    EquipmentSelectScreen s;
    s.OnInit();
    Settle(s);
    EXPECT_EQ(1, Byte(0));
    EXPECT_EQ(0, Byte(1));
    EXPECT_EQ(4, Byte(2));
}

} // namespace
