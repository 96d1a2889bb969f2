// The NPC tuning tables, the dice and the flag masks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/DbgPrint.h"
#include "game/ai/NPCTuning.h"

namespace {

// Saves and restores every table the tests fill.
struct Tables : ::testing::Test {
    // Each copy has the length of the table it saves, so the whole-array copies in SetUp and
    // TearDown stay within bounds both ways.
    Dice seek[kNumNPCKinds], duck[kNumNPCGroups], left[kNumNPCGroups], right[kNumNPCGroups];
    float health[kNumNPCKinds];
    int clip[kNumNPCKinds];
    std::vector<std::string> prints;
    void SetUp() override {
        std::copy(std::begin(gSeekTargetDice), std::end(gSeekTargetDice), seek);
        std::copy(std::begin(gCombatPointDuckDice), std::end(gCombatPointDuckDice), duck);
        std::copy(std::begin(gCombatPointLeanLeftDice), std::end(gCombatPointLeanLeftDice), left);
        std::copy(std::begin(gCombatPointLeanRightDice), std::end(gCombatPointLeanRightDice), right);
        std::copy(std::begin(gHealth), std::end(gHealth), health);
        std::copy(std::begin(gClipSize), std::end(gClipSize), clip);
        // The hook holds a pointer to this fixture and collects each captured print, which lets
        // the tests count messages through prints.size().
        GamePrint::SetCaptureHook([this](const std::string& s) { prints.push_back(s); });
        // Runs after the copies; in the other order TearDown would put back the defaults instead
        // of what the tables held before the test.
        SetDefaultValues();
    }
    void TearDown() override {
        // gtest destroys the fixture after each test, so a hook left in place would push into a
        // dead vector.
        GamePrint::SetCaptureHook(nullptr);
        std::copy(std::begin(seek), std::end(seek), gSeekTargetDice);
        std::copy(std::begin(duck), std::end(duck), gCombatPointDuckDice);
        std::copy(std::begin(left), std::end(left), gCombatPointLeanLeftDice);
        std::copy(std::begin(right), std::end(right), gCombatPointLeanRightDice);
        std::copy(std::begin(health), std::end(health), gHealth);
        std::copy(std::begin(clip), std::end(clip), gClipSize);
    }
};

TEST_F(Tables, SeekDieGivesEachValueForTenDrawsInOrder) {
    const Dice& die = gSeekTargetDice[2];
    ASSERT_EQ(die.totalWeight, 40);
    const int expected[4] = {3, 4, 9, 7};
    // Dividing by 10 picks the expected value: draws 0 to 9 give 3, 10 to 19 give 4, 20 to 29 give
    // 9 and 30 to 39 give 7.
    for (int draw = 0; draw < 40; ++draw) EXPECT_EQ(die.Choose(draw), expected[draw / 10]) << draw;
    // Civilians and the wounded have empty seek dice; group 3 empty
    // combat-point dice.
    EXPECT_EQ(gSeekTargetDice[0].Roll(), 0);
    EXPECT_EQ(gSeekTargetDice[1].Roll(), 0);
    EXPECT_EQ(gCombatPointDuckDice[3].Roll(), 0);
    EXPECT_EQ(gCombatPointDuckDice[0].totalWeight, 64);
    EXPECT_EQ(gCombatPointLeanRightDice[1].values[3], 19);
}

TEST_F(Tables, AddChoiceIgnoresZeroWeightsAndRefusesAnEleventh) {
    Dice die;
    die.AddChoice(5, 0);
    die.AddChoice(6, -3);
    EXPECT_EQ(die.choiceCount, 0);
    EXPECT_EQ(die.totalWeight, 0);
    // Ten choices of weight 1 fill the die; the eleventh adds neither a choice nor weight and
    // prints the one message counted below.
    for (int i = 0; i < 11; ++i) die.AddChoice(i, 1);
    EXPECT_EQ(die.choiceCount, 10);
    EXPECT_EQ(die.totalWeight, 10);
    EXPECT_EQ(prints.size(), 1u);
    // With a total weight of 10 the valid draws are 0 to 9, so 10 is the first one past the end.
    EXPECT_EQ(die.Choose(10), 0); // no value past the total
    die.Clear();
    EXPECT_EQ(die.Roll(), 0);
}

TEST_F(Tables, KindsAndGroupsOutsideTheTablesReadTheFirstRowOrAnEmptyDie) {
    struct Case {
        int kind, row;
    };
    for (Case c : {Case{0, 0}, Case{13, 13}, Case{14, 0}, Case{-1, 0}}) EXPECT_EQ(NPCKindRow(c.kind), c.row);
    // One message for each of the two kinds outside the table, 14 and -1. The count is taken
    // before the lookup of kind 99 further down.
    EXPECT_EQ(prints.size(), 2u);
    EXPECT_EQ(NPCGroupDie(gCombatPointDuckDice, 4).choiceCount, 0);
    EXPECT_EQ(NPCGroupDie(gCombatPointDuckDice, 2).choiceCount, 7);
    // Kind 99 falls back to row 0, so this is the health of kind 0.
    EXPECT_EQ(gHealth[NPCKindRow(99)], 300.0f);
    EXPECT_EQ(gHealth[2], 400.0f);
    EXPECT_EQ(gClipSize[12], 30);
    EXPECT_FLOAT_EQ(gReactionTime[6], 0.7f);
    EXPECT_EQ(gChanceDrawWeaponWhenBeingRestrained[10], 50);
}

TEST_F(Tables, MasksAndFlagsStayAsListed) {
    FlagAgent::CreateMasks();
    FlagAgent::CreateMasks(); // again: unchanged
    // Bits 0 to 17; the body mask on the next line continues at bits 18 to 21.
    EXPECT_EQ(gHitFlagsMask.flagWords[0], 0x3FFFFu);
    EXPECT_EQ(gBodyFlagsMask.flagWords[0], 0x3C0000u);
    // This mask crosses a word boundary: bits 28 to 31 here and bit 0 of the next word make flags
    // 28 to 32.
    EXPECT_EQ(gBodyEventFlagsMask.flagWords[0], 0xF0000000u);
    EXPECT_EQ(gBodyEventFlagsMask.flagWords[1], 0x1u);
    EXPECT_EQ(gAnimFlagsMask.flagWords[1], 0x1FFEu);
    EXPECT_EQ(gGunTargetFlagsMask.flagWords[1], 0x3E000000u);
    FlagAgent f;
    f.SetFlag(127);
    f.SetFlag(128); // outside: ignored
    f.SetFlag(-1);
    EXPECT_TRUE(f.IsFlagSet(127));
    EXPECT_FALSE(f.IsFlagSet(128));
    // The animation mask covers bits 1 to 12 of word 1, flags 33 to 44, so clearing with it
    // removes 40 and leaves 50.
    f.SetFlag(40);
    f.SetFlag(50);
    f.ClearFlags(gAnimFlagsMask);
    EXPECT_FALSE(f.IsFlagSet(40));
    EXPECT_TRUE(f.IsFlagSet(50));
    // Flag 33 is bit 1 of its 32-bit word, hence the value 2.
    EXPECT_EQ(FlagAgent::GetFlagBit(33), 2u);
}

TEST(CombatPointSequences, EveryListStartsWithZeroAndEndsWithFour) {
    for (int s = 0; s < kNumCombatPointSequences; ++s) {
        EXPECT_EQ(gCombatPointSequences[s][0].code, 0) << s;
        bool ended = false;
        // Scans the whole row, so the closing step may stand at any position; code 4 counts only
        // together with argument -1.
        for (const CombatPointStep& step : gCombatPointSequences[s])
            if (step.code == 4 && step.argument == -1) ended = true;
        EXPECT_TRUE(ended) << s;
    }
    EXPECT_EQ(gCombatPointSequences[18][5].argument, 96);
}

} // namespace
