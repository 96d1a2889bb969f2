// The friendly AI NPCs: the civilian (bystander or hostage that panics,
// cowers, complies and can be restrained) and the paramedic. Neither
// carries a gun.
#pragma once

#include "game/ai/AINPC.h"

// The common actions plus the class's own rows, eight here and seven for the medic. The row arrays
// take their size from these counts: one too small fails to compile, one too large leaves empty
// rows at the end.
constexpr int kNumCivilianActions = 93;
constexpr int kNumMedicActions = 92;
extern const ENTITYanimatedsentient::animactionmap* const CivilianAnimMap;
extern const ENTITYanimatedsentient::animactionmap* const MedicAnimMap;

// A civilian is friendly and cannot be targeted. The numbers its animation getters return are rows
// of CivilianAnimMap.
class ENTITYVEXACivilian : public ENTITYVEXAAINPC {
public:
    ENTITYVEXACivilian();
    ~ENTITYVEXACivilian() override = default;

    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void InitialiseEntityMembers() override;
    void RemoveMeFromWorld(bool fromOwnThread) override;
    void InitialiseAnimationMaps() override;
    bool IsTargetable() override { return false; }
    bool IsFriendly() override { return true; }
    bool IsEnemy() override { return false; }
    int NPCPlayAnim() override;
    int GetRunAnim() override { return 19; }
    int GetCompliantAnim() override { return 87; }
    int GetDropToCompliantAnim() override { return 85; }
    int GetReturnToNonCompliantAnim() override { return 86; }
    int GetRestrainedAnim() override;
    int GetDropToRestrainedAnim() override;
    int GetDefaultAIState() override { return defaultAIState; }
    bool IgnoresOrders() override { return ignoresOrders != 0; }

    // Holds 20, 21 or 22, as FromMap turns any other value into 20.
    int defaultAIState = 20;
    // Any nonzero value makes the civilian ignore orders.
    int ignoresOrders = 0;
};

// Uses MedicAnimMap, so its idle and run numbers are rows of that table.
class ENTITYVEXAMedic : public ENTITYVEXAAINPC {
public:
    ENTITYVEXAMedic();
    ~ENTITYVEXAMedic() override = default;

    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void InitialiseAnimationMaps() override;
    bool IsFriendly() override { return true; }
    bool IsEnemy() override { return false; }
    // Alternates the two standing idles: 85 is followed by 86, anything else by 85.
    int GetIdleAnim() override { return animation == 85 ? 86 : 85; }
    int GetRunAnim() override { return 88; }
};
