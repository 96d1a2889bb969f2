// The NPCs' tuning: per-kind tables, weighted dice, the combat-point step
// sequences, and the flag block that brains and NPCs share with the global
// masks naming its groups.
#pragma once

// NPC kinds index the per-kind tables; NPC groups the group tables.
constexpr int kNumNPCKinds = 14;
constexpr int kNumNPCGroups = 4; // 0 street gang, 1 drug gang, 2 Brondel, 3 civilian

// Four 32-bit flag words: flag n is bit n mod 32 of word n / 32. Flags
// outside 0 to 127 read clear and are never set.
class FlagAgent {
public:
    static constexpr int kWords = 4;
    static unsigned int GetFlagBit(int n) { return 1u << (static_cast<unsigned>(n) & 31u); }
    // Builds the five global masks (OR-ing their bits: running it again
    // changes nothing).
    static void CreateMasks();

    bool IsFlagSet(int n) const;
    void SetFlag(int n);
    void ClearFlag(int n);
    // Clears every flag the mask holds.
    void ClearFlags(const FlagAgent& mask);
    void ClearAllFlags();

    unsigned int flagWords[kWords] = {0, 0, 0, 0};
};

extern FlagAgent gHitFlagsMask;       // 0 to 17
extern FlagAgent gBodyFlagsMask;      // 18 to 21
extern FlagAgent gBodyEventFlagsMask; // 28 to 32
extern FlagAgent gAnimFlagsMask;      // 33 to 44
extern FlagAgent gGunTargetFlagsMask; // 57 to 61

// A weighted chooser of at most ten values.
class Dice {
public:
    static constexpr int kMaxChoices = 10;
    void Clear();
    // A weight of 0 or less is ignored; an eleventh choice is refused with
    // a message.
    void AddChoice(int value, int weight);
    // 0 for an empty die; else the first value whose running sum of weights
    // exceeds a draw in [0, total).
    int Roll() const;
    // The same choice for a given draw (tests and Roll).
    int Choose(int draw) const;

    int totalWeight = 0;
    int choiceCount = 0;
    int values[kMaxChoices] = {};
    int weights[kMaxChoices] = {};
};

// Per-kind tuning, 14 entries each.
extern float gHealth[kNumNPCKinds];
extern float gWeaponRange[kNumNPCKinds];
extern float gCloseToRange[kNumNPCKinds];
extern float gTooCloseRange[kNumNPCKinds];
extern float gToHitPercentage[kNumNPCKinds];
extern float gDangerRatingToHitBonusCap[kNumNPCKinds];
extern float gDangerRatingToHitBonusIncPerSec[kNumNPCKinds];
extern float gIntimidationDecreasePerSec[kNumNPCKinds];
extern float gReactionTime[kNumNPCKinds];
extern float gNoHitTimer[kNumNPCKinds];
extern float gComplyTime[kNumNPCKinds];
extern int gChanceDrawWeaponWhenBeingRestrained[kNumNPCKinds];
extern float gChanceWoundedToAttack[kNumNPCKinds];
extern int gClipSize[kNumNPCKinds];
extern int gBulletsInPatternLowerLimit[kNumNPCKinds];
extern int gBulletsInPatternUpperLimit[kNumNPCKinds];
extern float gPauseBetweenBulletsLowerLimit[kNumNPCKinds];
extern float gPauseBetweenBulletsUpperLimit[kNumNPCKinds];
extern float gPauseBetweenPatternsLowerLimit[kNumNPCKinds];
extern float gPauseBetweenPatternsUpperLimit[kNumNPCKinds];
extern float gPlayerMovingToHitBonusIncPerSec;
extern float gPlayerMovingToHitBonusCap;

extern Dice gSeekTargetDice[kNumNPCKinds];
extern Dice gCombatPointDuckDice[kNumNPCGroups];
extern Dice gCombatPointLeanLeftDice[kNumNPCGroups];
extern Dice gCombatPointLeanRightDice[kNumNPCGroups];

// The combat-point step lists: (code, argument) pairs ending with (4, -1).
constexpr int kNumCombatPointSequences = 23;
constexpr int kMaxCombatPointSteps = 8;
struct CombatPointStep {
    int code;
    int argument;
};
extern const CombatPointStep gCombatPointSequences[kNumCombatPointSequences][kMaxCombatPointSteps];

// The row every per-kind table is read through: the kind itself for 0 to 13,
// else row 0 with a message.
int NPCKindRow(int kind);
// A group's die of a group table; an empty die for a group outside 0 to 3.
const Dice& NPCGroupDie(const Dice (&table)[kNumNPCGroups], int group);

void BrainGlobalInit();
void SetDefaultValues();
