// A mission objective: an invisible entity that re-evaluates its status each
// frame from lists of level flags and, optionally, an NPC count, tells the
// players when it activates, completes or fails, and keeps what the restart
// records store (status, trigger bits, the state of its four lists). Every
// objective is a member of "GENERIC_OBJECTIVES".
#pragma once

#include <vector>

#include "Components/EntityLibs/EntityFactory.h"
#include "Components/EntityLibs/Sentient.h"

class GenericObjective : public ENTITYsentient {
public:
    static constexpr const char* kGroup = "GENERIC_OBJECTIVES";
    // Notices (game event 14).
    static constexpr unsigned int kTextCompleted = 0xE0AA884Fu;
    static constexpr unsigned int kTextOptionalCompleted = 0xE332EC45u;
    static constexpr unsigned int kTextOptionalFailed = 0x7DC10433u;
    static const unsigned int NewObjectiveMessages[3];
    // Trigger bits.
    enum : unsigned char {
        TRIGGERED_ACTIVATE = 0x01,
        TRIGGERED_COMPLETE = 0x02,
        TRIGGERED_FAIL = 0x04,
        TRIGGERED_DEACTIVATE = 0x08,
        TRIGGERED_NPC = 0x10,
        TRIGGERED_MANDATORY_FAILED = 0x20,
    };
    // Status values.
    enum : int { STATUS_ACTIVE = 0, STATUS_INACTIVE = 1, STATUS_COMPLETED = 2, STATUS_FAILED = 3 };

    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void InitialiseEntityMembers() override;
    void RemoveMeFromWorld(bool fromOwnThread) override;
    void Despatch(int state, bool isTrigger) override;

    void UpdateState();
    void MissionEnded(bool success);
    // Bit i set when the i-th listed level flag is set (i modulo 32).
    static unsigned int GetFlags(const int* list, int count);
    // Sets or clears each listed level flag by its bit of the mask.
    static void SetFlags(const int* list, int count, unsigned int mask);
    int GetNPCThreshold() const;
    int GetNPCCurrent() const;

    // The 28 map values, in record order.
    int SortPriority = 0;
    int TextIndex = 0;
    int Status = STATUS_INACTIVE;
    int IsOptional = 0;
    int EndRuleOnSuccess = 0;
    int EndRuleOnFailure = 0;
    int ActivateCount = 0;
    int ActivateThreshold[3] = {};
    int CompleteCount = 0;
    int CompleteThreshold[3] = {};
    int FailCount = 0;
    int FailThreshold[3] = {};
    int DeactivateCount = 0;
    int DeactivateThreshold[3] = {};
    int NPCGroup = 0;
    int NPCCounter = 0;
    int NPCRule = 0;
    int NPCThreshold[3] = {};
    // The four lists.
    std::vector<int> ActivateFlags, CompleteFlags, FailFlags, DeactivateFlags;
    // The thresholds of the game's difficulty.
    int ChosenActivate = 0, ChosenDeactivate = 0, ChosenComplete = 0, ChosenFail = 0, ChosenNPC = 0;
    unsigned char TriggerBits = 0;

private:
    int Init();
    int MainLoop();
    // The count the NPC condition reads.
    int SelectedNPCCount() const;
    void Notice(unsigned int text, int second) const;
    void SetStatus(int status, const char* why);
};

extern EntityFactoryOf<GenericObjective> GenericObjectiveFactoryBase;
