/*
 * Holds the tuning numbers for NPCs as plain global tables, along with the flag blocks and
 * weighted dice that go with them. BrainGlobalInit runs SetDefaultValues, which writes the
 * per-kind tables and rebuilds the dice through the two Fill helpers; until then those tables read
 * zero and the dice are empty. The five flag masks are built separately by FlagAgent::CreateMasks.
 * Readers go through NPCKindRow or NPCGroupDie, which turn an out-of-range index into a usable row
 * or die, and Dice::Roll then makes the weighted pick.
 */
#include "game/ai/NPCTuning.h"

#include "core/DbgPrint.h"
#include "world/World.h"

FlagAgent gHitFlagsMask;
FlagAgent gBodyFlagsMask;
FlagAgent gBodyEventFlagsMask;
FlagAgent gAnimFlagsMask;
FlagAgent gGunTargetFlagsMask;

namespace {
// Both ends are included, so 18 to 21 sets four flags.
void SetRange(FlagAgent& mask, int from, int to) {
    for (int n = from; n <= to; ++n) mask.SetFlag(n);
}
} // namespace

// Until this has run the masks are empty, and ClearFlags with one of them clears nothing. Flags 22
// to 27, 45 to 56 and 62 upward belong to no mask, so clearing by mask leaves them alone.
void FlagAgent::CreateMasks() {
    SetRange(gHitFlagsMask, 0, 17);
    SetRange(gBodyFlagsMask, 18, 21);
    // This range crosses a word boundary: flags 28 to 31 are the top four bits of word 0, and flag
    // 32 is bit 0 of word 1.
    SetRange(gBodyEventFlagsMask, 28, 32);
    SetRange(gAnimFlagsMask, 33, 44);
    SetRange(gGunTargetFlagsMask, 57, 61);
}

bool FlagAgent::IsFlagSet(int n) const {
    // The check must come before the indexing: GetFlagBit wraps n to 0 to 31, so -1 would pass for
    // flag 31 of word 0, and 128 would read past the last word.
    if (n < 0 || n >= kWords * 32) return false;
    return (flagWords[n / 32] & GetFlagBit(n)) != 0;
}

void FlagAgent::SetFlag(int n) {
    if (n < 0 || n >= kWords * 32) return;
    flagWords[n / 32] |= GetFlagBit(n);
}

void FlagAgent::ClearFlag(int n) {
    if (n < 0 || n >= kWords * 32) return;
    flagWords[n / 32] &= ~GetFlagBit(n);
}

void FlagAgent::ClearFlags(const FlagAgent& mask) {
    for (int i = 0; i < kWords; ++i) flagWords[i] &= ~mask.flagWords[i];
}

void FlagAgent::ClearAllFlags() {
    for (unsigned int& w : flagWords) w = 0;
}

// ---- dice ----

void Dice::Clear() {
    totalWeight = 0;
    choiceCount = 0;
    for (int i = 0; i < kMaxChoices; ++i) values[i] = weights[i] = 0;
}

// Dropping weights of 0 or less keeps the running sum in Choose strictly rising, so each stored
// choice can be drawn. A value added twice takes two slots and its weights add up.
void Dice::AddChoice(int value, int weight) {
    if (weight <= 0) return;
    if (choiceCount >= kMaxChoices) {
        DbgPrint("WARNING: Dice::AddChoice: die full, choice %d refused.\n", value);
        return;
    }
    values[choiceCount] = value;
    weights[choiceCount] = weight;
    ++choiceCount;
    // Added only once the choice is stored, so the total stays equal to the sum of the stored
    // weights.
    totalWeight += weight;
}

int Dice::Choose(int draw) const {
    int sum = 0;
    for (int i = 0; i < choiceCount; ++i) {
        sum += weights[i];
        // The comparison must be strict for each choice to own exactly its weight in draws. With
        // weights 10, 10, 7 for values 10, 14, 18, draws 0 to 9 give 10, draws 10 to 19 give 14
        // and draws 20 to 26 give 18.
        if (sum > draw) return values[i];
    }
    // Reached by an empty die or a draw at or above the total. The duck dice also hold 0 as a real
    // choice, so a result of 0 does not prove the die was empty.
    return 0;
}

int Dice::Roll() const {
    if (totalWeight == 0 || choiceCount == 0) return 0;
    // With no world the draw is 0, which picks the first choice added.
    const int draw = theWorld ? theWorld->WORLDRandRangeInt(0, totalWeight) : 0;
    return Choose(draw);
}

// ---- the tables (filled by SetDefaultValues) ----

float gHealth[kNumNPCKinds];
float gWeaponRange[kNumNPCKinds];
float gCloseToRange[kNumNPCKinds];
float gTooCloseRange[kNumNPCKinds];
float gToHitPercentage[kNumNPCKinds];
float gDangerRatingToHitBonusCap[kNumNPCKinds];
float gDangerRatingToHitBonusIncPerSec[kNumNPCKinds];
float gIntimidationDecreasePerSec[kNumNPCKinds];
float gReactionTime[kNumNPCKinds];
float gNoHitTimer[kNumNPCKinds];
float gComplyTime[kNumNPCKinds];
int gChanceDrawWeaponWhenBeingRestrained[kNumNPCKinds];
float gChanceWoundedToAttack[kNumNPCKinds];
int gClipSize[kNumNPCKinds];
int gBulletsInPatternLowerLimit[kNumNPCKinds];
int gBulletsInPatternUpperLimit[kNumNPCKinds];
float gPauseBetweenBulletsLowerLimit[kNumNPCKinds];
float gPauseBetweenBulletsUpperLimit[kNumNPCKinds];
float gPauseBetweenPatternsLowerLimit[kNumNPCKinds];
float gPauseBetweenPatternsUpperLimit[kNumNPCKinds];
float gPlayerMovingToHitBonusIncPerSec = 5.0f;
float gPlayerMovingToHitBonusCap = 0.0f;

// Empty (total 0, count 0) from program start until the first controller.
Dice gSeekTargetDice[kNumNPCKinds];
Dice gCombatPointDuckDice[kNumNPCGroups];
Dice gCombatPointLeanLeftDice[kNumNPCGroups];
Dice gCombatPointLeanRightDice[kNumNPCGroups];

// Rows with fewer than eight steps are padded with {0, 0}, whose code equals that of the opening
// step, so a reader must stop at code 4 and not run on to the row's end. Each row has either one
// {1, -1} step or two code 2 steps in a row.
const CombatPointStep gCombatPointSequences[kNumCombatPointSequences][kMaxCombatPointSteps] = {
    {{0, -1}, {1, -1}, {3, 97}, {3, 98}, {3, 96}, {4, -1}},
    {{0, -1}, {1, -1}, {3, 97}, {3, 109}, {3, 96}, {4, -1}},
    {{0, -1}, {3, 103}, {1, -1}, {3, 104}, {3, 97}, {3, 98}, {3, 96}, {4, -1}},
    {{0, -1}, {3, 106}, {1, -1}, {3, 107}, {3, 97}, {3, 98}, {3, 96}, {4, -1}},
    {{0, -1}, {3, 90}, {1, -1}, {3, 91}, {3, 97}, {3, 98}, {3, 96}, {4, -1}},
    {{0, -1}, {3, 91}, {1, -1}, {3, 90}, {3, 97}, {3, 98}, {3, 96}, {4, -1}},
    {{0, -1}, {2, 90}, {2, 91}, {3, 97}, {3, 98}, {3, 96}, {4, -1}},
    {{0, -1}, {2, 91}, {2, 90}, {3, 97}, {3, 98}, {3, 96}, {4, -1}},
    {{0, -1}, {3, 97}, {3, 101}, {1, -1}, {3, 102}, {3, 98}, {3, 96}, {4, -1}},
    {{0, -1}, {3, 97}, {3, 102}, {1, -1}, {3, 101}, {3, 98}, {3, 96}, {4, -1}},
    {{0, -1}, {3, 90}, {1, -1}, {3, 91}, {3, 109}, {4, -1}},
    {{0, -1}, {3, 91}, {1, -1}, {3, 90}, {3, 109}, {4, -1}},
    {{0, -1}, {3, 90}, {1, -1}, {3, 109}, {3, 91}, {4, -1}},
    {{0, -1}, {3, 91}, {1, -1}, {3, 109}, {3, 90}, {4, -1}},
    {{0, -1}, {3, 103}, {1, -1}, {3, 104}, {3, 109}, {4, -1}},
    {{0, -1}, {3, 106}, {1, -1}, {3, 107}, {3, 109}, {4, -1}},
    {{0, -1}, {2, 90}, {2, 91}, {3, 109}, {4, -1}},
    {{0, -1}, {2, 91}, {2, 90}, {3, 109}, {4, -1}},
    {{0, -1}, {3, 97}, {3, 101}, {1, -1}, {3, 102}, {3, 96}, {3, 109}, {4, -1}},
    {{0, -1}, {3, 97}, {3, 102}, {1, -1}, {3, 101}, {3, 96}, {3, 109}, {4, -1}},
    {{0, -1}, {1, -1}, {3, 109}, {4, -1}},
    {{0, -1}, {3, 96}, {1, -1}, {3, 109}, {4, -1}},
    {{0, -1}, {3, 97}, {1, -1}, {3, 109}, {4, -1}},
};

// Row 0 holds 300 health and zero in the other per-kind number tables, and its seek-target die is
// empty.
int NPCKindRow(int kind) {
    if (kind >= 0 && kind < kNumNPCKinds) return kind;
    DbgPrint("WARNING: NPCKindRow: NPC kind %d outside the tables, kind 0 used.\n", kind);
    return 0;
}

// The array reference fixes the size at compile time, so a per-kind table such as gSeekTargetDice
// cannot be passed by mistake.
const Dice& NPCGroupDie(const Dice (&table)[kNumNPCGroups], int group) {
    // Static, so the returned reference stays valid after the call.
    static const Dice empty;
    if (group >= 0 && group < kNumNPCGroups) return table[group];
    DbgPrint("WARNING: NPCGroupDie: NPC group %d outside the tables, empty die used.\n", group);
    return empty;
}

void BrainGlobalInit() {
    SetDefaultValues();
}

namespace {
// The list must not hold more than kNumNPCKinds values, as nothing checks i; a shorter list leaves
// the remaining rows as they were. T is deduced from both arguments, so a float table needs float
// literals throughout.
template <class T> void Fill(T (&table)[kNumNPCKinds], std::initializer_list<T> values) {
    int i = 0;
    for (T v : values) table[i++] = v;
}
void Fill(Dice& die, std::initializer_list<std::pair<int, int>> choices) {
    // Without this, a second run would add to the old choices: a seven-choice die would take three
    // more and refuse the other four.
    die.Clear();
    for (auto [value, weight] : choices) die.AddChoice(value, weight);
}
} // namespace

// Can be run again at any time, and it overwrites changes made to these tables since the last run.
void SetDefaultValues() {
    for (int k = 0; k < kNumNPCKinds; ++k) {
        gSeekTargetDice[k].Clear();
        // Kinds 0 and 1 keep an empty die that rolls 0; for the others the four equal weights give
        // each value 10 draws in 40.
        if (k >= 2) Fill(gSeekTargetDice[k], {{3, 10}, {4, 10}, {9, 10}, {7, 10}});
    }
    // Weights are relative to their own die's total, here 64, so value 8 comes up 7 times in 64;
    // in group 2 the total is 60 and its share is 5 in 60.
    Fill(gCombatPointDuckDice[0], {{0, 10}, {2, 10}, {3, 10}, {4, 10}, {5, 10}, {8, 7}, {9, 7}});
    Fill(gCombatPointDuckDice[1], {{0, 10}, {2, 10}, {3, 10}, {4, 10}, {5, 10}, {6, 10}, {7, 10}});
    Fill(gCombatPointDuckDice[2], {{0, 10}, {2, 10}, {3, 10}, {6, 10}, {7, 10}, {8, 5}, {9, 5}});
    gCombatPointDuckDice[3].Clear();
    Fill(gCombatPointLeanLeftDice[0], {{10, 10}, {14, 10}, {18, 7}});
    Fill(gCombatPointLeanLeftDice[1], {{10, 10}, {14, 10}, {16, 10}, {18, 2}});
    Fill(gCombatPointLeanLeftDice[2], {{14, 10}, {16, 10}, {18, 2}});
    gCombatPointLeanLeftDice[3].Clear();
    // The lean-right dice mirror the lean-left ones: each value is one higher, with the same
    // weights. A change to one side needs the same change on the other to keep them matched.
    Fill(gCombatPointLeanRightDice[0], {{11, 10}, {15, 10}, {19, 7}});
    Fill(gCombatPointLeanRightDice[1], {{11, 10}, {15, 10}, {17, 10}, {19, 2}});
    Fill(gCombatPointLeanRightDice[2], {{15, 10}, {17, 10}, {19, 2}});
    gCombatPointLeanRightDice[3].Clear();

    // A value's position in the list is its NPC kind. This is the only list with non-zero entries
    // for kinds 0 and 1.
    Fill(gHealth, {300.f, 300.f, 400.f, 500.f, 600.f, 600.f, 600.f, 600.f, 600.f, 600.f, 600.f, 600.f, 600.f, 600.f});
    Fill(gWeaponRange,
         {0.f, 0.f, 2000.f, 2000.f, 2000.f, 2000.f, 2000.f, 2000.f, 2000.f, 2000.f, 2000.f, 2000.f, 2000.f, 2000.f});
    Fill(gCloseToRange,
         {0.f, 0.f, 1300.f, 1300.f, 1300.f, 1300.f, 1300.f, 1300.f, 1300.f, 1300.f, 1300.f, 1300.f, 1300.f, 1300.f});
    // For kinds 2 to 13 the three distances stay in order: 700 here, below 1300 for gCloseToRange
    // and 2000 for gWeaponRange.
    Fill(gTooCloseRange,
         {0.f, 0.f, 700.f, 700.f, 700.f, 700.f, 700.f, 700.f, 700.f, 700.f, 700.f, 700.f, 700.f, 700.f});
    Fill(gToHitPercentage, {0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 10.f, 10.f, 10.f, 10.f, 10.f, 10.f, 10.f, 10.f});
    Fill(gDangerRatingToHitBonusCap,
         {0.f, 0.f, 50.f, 50.f, 20.f, 20.f, 50.f, 25.f, 25.f, 25.f, 30.f, 30.f, 30.f, 30.f});
    Fill(gDangerRatingToHitBonusIncPerSec, {0.f, 0.f, 7.f, 7.f, 7.f, 7.f, 8.f, 8.f, 8.f, 8.f, 10.f, 10.f, 10.f, 10.f});
    Fill(gIntimidationDecreasePerSec,
         {0.f, 0.f, 50.f, 50.f, 50.f, 50.f, 70.f, 70.f, 70.f, 70.f, 100.f, 100.f, 100.f, 100.f});
    // Values step by bands of kinds, 2 to 5, 6 to 9 and 10 to 13, as they do in several of the
    // neighbouring tables.
    Fill(gReactionTime, {0.f, 0.f, 1.f, 1.f, 1.f, 1.f, 0.7f, 0.7f, 0.7f, 0.7f, 0.5f, 0.5f, 0.5f, 0.5f});
    Fill(gNoHitTimer, {0.f, 0.f, 1.5f, 1.5f, 1.5f, 1.5f, 1.f, 1.f, 1.f, 1.f, 0.7f, 0.7f, 0.7f, 0.7f});
    Fill(gComplyTime, {0.f, 0.f, 30.f, 30.f, 30.f, 30.f, 20.f, 20.f, 20.f, 20.f, 15.f, 15.f, 15.f, 15.f});
    Fill(gChanceDrawWeaponWhenBeingRestrained, {0, 0, 0, 0, 0, 0, 25, 25, 25, 25, 50, 50, 50, 50});
    Fill(gChanceWoundedToAttack, {0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 40.f, 40.f, 40.f, 40.f, 70.f, 70.f, 70.f, 70.f});
    Fill(gClipSize, {0, 0, 8, 2, 20, 16, 4, 20, 20, 20, 20, 20, 30, 30});
    Fill(gBulletsInPatternLowerLimit, {0, 0, 1, 1, 4, 2, 1, 3, 3, 3, 5, 5, 5, 5});
    // For each kind this is at least the lower limit and at most gClipSize; kind 3 sits right at
    // the edge, with 2 for both.
    Fill(gBulletsInPatternUpperLimit, {0, 0, 3, 2, 7, 8, 2, 10, 10, 10, 10, 10, 10, 10});
    Fill(gPauseBetweenBulletsLowerLimit,
         {0.f, 0.f, 0.5f, 0.5f, 0.2f, 0.2f, 0.5f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f});
    // Kinds 4, 5 and 7 to 13 have equal lower and upper limits, which leaves no spread between
    // them; kinds 2, 3 and 6 range from 0.5 to 1.5.
    Fill(gPauseBetweenBulletsUpperLimit,
         {0.f, 0.f, 1.5f, 1.5f, 0.2f, 0.2f, 1.5f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f});
    Fill(gPauseBetweenPatternsLowerLimit, {0.f, 0.f, 1.5f, 1.5f, 1.5f, 1.f, 1.f, 1.f, 1.f, 1.f, 1.f, 1.f, 1.f, 1.f});
    Fill(gPauseBetweenPatternsUpperLimit,
         {0.f, 0.f, 2.f, 2.f, 2.f, 1.5f, 1.5f, 1.5f, 1.5f, 1.5f, 1.5f, 1.5f, 1.5f, 1.5f});
    // These two repeat the initial values given at their definitions, so a new default has to be
    // changed in both places.
    gPlayerMovingToHitBonusIncPerSec = 5.0f;
    gPlayerMovingToHitBonusCap = 0.0f;
}
