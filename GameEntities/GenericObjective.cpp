/*
 * Keeps the status of one mission objective, moved by level flags, by a count of NPCs and at last
 * by the mission's end. FromMap or FromSpawn fills in the rules, and InitialiseEntityMembers picks
 * the thresholds for the difficulty from them, so it has to come later. From there MainLoop calls
 * UpdateState on each pass, with TriggerBits remembering which rules have fired. MissionEnded
 * settles an objective that is still neither completed nor failed.
 */
#include "GameEntities/HEADERS/GenericObjective.h"

#include "Components/EntityLibs/Operatable.h"
#include "FrontEnd/GameInfo.h"
#include "GameEntities/HEADERS/MissionLists.h"
#include "GameEntities/HEADERS/MissionTrace.h"
#include "game/ai/AIController.h"
#include "game/flow/Game.h"
#include "world/PersistData.h"
#include "world/World.h"

constinit EntityFactoryOf<GenericObjective> GenericObjectiveFactoryBase{"GenericObjective", "ENTITYsentient",
                                                                        0xc4f2998, 1};

const unsigned int GenericObjective::NewObjectiveMessages[3] = {0xC0B7708Fu, 0x0A288E0Fu, 0x02D7B08Du};

namespace {
const char* const kObjectiveStatusNames[4] = {"active", "inactive", "completed", "failed"};

const char* ObjectiveStatusName(int s) {
    return s >= 0 && s <= 3 ? kObjectiveStatusNames[s] : "?";
}

// Without a world every flag counts as clear, so no list can fire.
bool ObjectiveFlagSet(int flag) {
    return theWorld && theWorld->GetWorldMap().IsLevelFlagSet(flag);
}
} // namespace

void GenericObjective::FromSpawn(int parentId, SpawnData* block) {
    ENTITYsentient::FromSpawn(parentId, block);
    ActivateFlags.clear();
    CompleteFlags.clear();
    FailFlags.clear();
    DeactivateFlags.clear();
    if (!block) return;
    // The order is the layout of the spawn block. The counts are read although they are zeroed
    // below, so that the fields after them come from the right place.
    int* const fields[28] = {&SortPriority,          &TextIndex,
                             &Status,                &IsOptional,
                             &EndRuleOnSuccess,      &EndRuleOnFailure,
                             &ActivateCount,         &ActivateThreshold[0],
                             &ActivateThreshold[1],  &ActivateThreshold[2],
                             &CompleteCount,         &CompleteThreshold[0],
                             &CompleteThreshold[1],  &CompleteThreshold[2],
                             &FailCount,             &FailThreshold[0],
                             &FailThreshold[1],      &FailThreshold[2],
                             &DeactivateCount,       &DeactivateThreshold[0],
                             &DeactivateThreshold[1], &DeactivateThreshold[2],
                             &NPCGroup,              &NPCCounter,
                             &NPCRule,               &NPCThreshold[0],
                             &NPCThreshold[1],       &NPCThreshold[2]};
    for (int* f : fields) *f = block->ReadSpawnBlockINT();
    // A spawned objective has no lists, so its counts name none.
    ActivateCount = CompleteCount = FailCount = DeactivateCount = 0;
}

void GenericObjective::FromMap(PersistData* record, int mapIndex) {
    ENTITYsentient::FromMap(record, mapIndex);
    ActivateFlags.clear();
    CompleteFlags.clear();
    FailFlags.clear();
    DeactivateFlags.clear();
    if (!record) return;
    unsigned int header = 0;
    record->ReadHeader(&header);
    int* const fields[28] = {&SortPriority,          &TextIndex,
                             &Status,                &IsOptional,
                             &EndRuleOnSuccess,      &EndRuleOnFailure,
                             &ActivateCount,         &ActivateThreshold[0],
                             &ActivateThreshold[1],  &ActivateThreshold[2],
                             &CompleteCount,         &CompleteThreshold[0],
                             &CompleteThreshold[1],  &CompleteThreshold[2],
                             &FailCount,             &FailThreshold[0],
                             &FailThreshold[1],      &FailThreshold[2],
                             &DeactivateCount,       &DeactivateThreshold[0],
                             &DeactivateThreshold[1], &DeactivateThreshold[2],
                             &NPCGroup,              &NPCCounter,
                             &NPCRule,               &NPCThreshold[0],
                             &NPCThreshold[1],       &NPCThreshold[2]};
    // All 28 values come before the four flag lists in the record, and one that can't be read
    // becomes 0.
    for (int* f : fields)
        if (!record->ReadIntData(f)) *f = 0;
    for (int* count : {&ActivateCount, &CompleteCount, &FailCount, &DeactivateCount})
        if (*count < 1) *count = 0;
    ActivateFlags = MissionReadFlagList(record, ActivateCount, "GenericObjective", mapIndex);
    CompleteFlags = MissionReadFlagList(record, CompleteCount, "GenericObjective", mapIndex);
    FailFlags = MissionReadFlagList(record, FailCount, "GenericObjective", mapIndex);
    DeactivateFlags = MissionReadFlagList(record, DeactivateCount, "GenericObjective", mapIndex);
    // A short block provides only the flags it holds: the counts follow.
    ActivateCount = static_cast<int>(ActivateFlags.size());
    CompleteCount = static_cast<int>(CompleteFlags.size());
    FailCount = static_cast<int>(FailFlags.size());
    DeactivateCount = static_cast<int>(DeactivateFlags.size());
}

void GenericObjective::InitialiseEntityMembers() {
    ENTITYsentient::InitialiseEntityMembers();
    TriggerBits = 0;
    if (theWorld) theWorld->WORLDAddToWorldGroup(id, kGroup);
    const int d = pGameInfo ? pGameInfo->Difficulty : 1;
    // Difficulty 0 takes the first threshold, 2 the third, and anything else, a missing pGameInfo
    // included, the middle one. With ActivateThreshold {1, 2, 4} and Difficulty 2, ChosenActivate
    // is 4.
    const int k = d == 0 ? 0 : d == 2 ? 2 : 1;
    ChosenActivate = ActivateThreshold[k];
    ChosenDeactivate = DeactivateThreshold[k];
    ChosenComplete = CompleteThreshold[k];
    ChosenFail = FailThreshold[k];
    ChosenNPC = NPCThreshold[k];
}

void GenericObjective::RemoveMeFromWorld(bool fromOwnThread) {
    ENTITYsentient::RemoveMeFromWorld(fromOwnThread);
}

void GenericObjective::Notice(unsigned int text, int second) const {
    Game* game = Game::Instance();
    if (!game) return;
    unsigned int block[2] = {text, static_cast<unsigned int>(second)};
    game->NotifyGameEvent(GE_MESSAGE_TO_ALL, block);
    MissionTrace("objective %d: notice 0x%08X", TextIndex, text);
}

void GenericObjective::SetStatus(int status, const char* why) {
    Status = status;
    MissionTrace("objective %d: %s (%s), bits 0x%02X", TextIndex, ObjectiveStatusName(status), why, TriggerBits);
}

int GenericObjective::SelectedNPCCount() const {
    NPCGameStat stats;
    if (theWorld && theWorld->GetAIController()) theWorld->GetAIController()->GetStats(&stats, -1);
    int group[5];
    // The stats are read as two blocks of five: NPCGroup 2 takes values[0] to values[4], 3 adds
    // the blocks together, and anything else takes values[5] to values[9]. NPCCounter then picks
    // one entry, where 4 gives entry 4 and the default is entry 3. So NPCGroup 3 with NPCCounter 4
    // gives values[4] + values[9].
    for (int i = 0; i < 5; ++i)
        group[i] = NPCGroup == 2   ? stats.values[i]
                   : NPCGroup == 3 ? stats.values[i] + stats.values[5 + i]
                                   : stats.values[5 + i];
    switch (NPCCounter) {
    case 2: return group[1];
    case 3: return group[2];
    case 4: return group[4];
    default: return group[3];
    }
}

void GenericObjective::UpdateState() {
    Game* game = Game::Instance();
    if (TriggerBits & TRIGGERED_NPC) return;
    // All three settings must be non-zero for the NPC rule to count. Rule 2 fails the objective
    // when the count reaches ChosenNPC, and any other rule completes it. Once it has fired, the
    // flag lists are no longer looked at, in this update or later.
    if (NPCGroup != 0 && NPCCounter != 0 && NPCRule != 0) {
        if (SelectedNPCCount() >= ChosenNPC) {
            if (NPCRule == 2) {
                if (IsOptional == 1 && game) Notice(kTextOptionalFailed, -1);
                // A mandatory failure sets a bit of its own and sends no notice; an optional one
                // sends the notice and leaves that bit alone.
                if (IsOptional == 0) TriggerBits |= TRIGGERED_MANDATORY_FAILED;
                TriggerBits |= TRIGGERED_NPC;
                SetStatus(STATUS_FAILED, "npc count");
            } else {
                if (game) Notice(IsOptional == 0 ? kTextCompleted : kTextOptionalCompleted, -1);
                TriggerBits |= TRIGGERED_NPC;
                SetStatus(STATUS_COMPLETED, "npc count");
            }
            return;
        }
    }
    struct ListStep {
        const std::vector<int>& flags;
        int threshold;
        unsigned char bit;
    };
    // The order matters, since a later list overwrites the Status an earlier one set in the same
    // update: with the completion and failure lists both reached, the objective ends as failed.
    const ListStep steps[4] = {{ActivateFlags, ChosenActivate, TRIGGERED_ACTIVATE},
                               {CompleteFlags, ChosenComplete, TRIGGERED_COMPLETE},
                               {FailFlags, ChosenFail, TRIGGERED_FAIL},
                               {DeactivateFlags, ChosenDeactivate, TRIGGERED_DEACTIVATE}};
    for (const ListStep& s : steps) {
        // A list that has fired is not looked at in later updates, even if its flags are cleared
        // again.
        if (TriggerBits & s.bit) continue;
        int set = 0;
        for (int flag : s.flags) {
            if (!ObjectiveFlagSet(flag)) continue;
            // With flags {4, 7, 9}, a threshold of 2 and flags 4 and 9 set, 4 brings set to 1 and
            // 9 brings it to 2, which fires the list. Only a set flag gets this far, so an empty
            // list never fires, even with a threshold of 0.
            if (++set < s.threshold) continue;
            TriggerBits |= s.bit;
            switch (s.bit) {
            case TRIGGERED_ACTIVATE: {
                SetStatus(STATUS_ACTIVE, "activation list");
                if (game) {
                    const int pick = theWorld ? theWorld->WORLDRandRangeInt(0, 3) : 0;
                    // The array has three entries, so the pick relies on the upper end, 3, being
                    // left out. Entry 0 goes along as the second value whichever text is picked.
                    Notice(NewObjectiveMessages[pick], static_cast<int>(NewObjectiveMessages[0]));
                }
                break;
            }
            case TRIGGERED_COMPLETE:
                SetStatus(STATUS_COMPLETED, "completion list");
                if (game) Notice(IsOptional == 0 ? kTextCompleted : kTextOptionalCompleted, -1);
                break;
            case TRIGGERED_FAIL:
                if (IsOptional == 0) TriggerBits |= TRIGGERED_MANDATORY_FAILED;
                SetStatus(STATUS_FAILED, "failure list");
                if (game && IsOptional == 1) Notice(kTextOptionalFailed, -1);
                break;
            default: SetStatus(STATUS_INACTIVE, "deactivation list"); break;
            }
        }
    }
}

void GenericObjective::MissionEnded(bool success) {
    if (Status == STATUS_COMPLETED || Status == STATUS_FAILED) return;
    const int rule = success ? EndRuleOnSuccess : EndRuleOnFailure;
    const int before = Status;
    if (rule == 0) return;
    // Rules 2 and 3 fix the outcome whatever the objective is. Any other non-zero rule goes by its
    // kind: a mandatory objective follows the mission's result, and an optional one is judged by
    // what it was waiting for.
    if (rule == 2) {
        Status = STATUS_COMPLETED;
    } else if (rule == 3) {
        Status = STATUS_FAILED;
    } else if (IsOptional == 0) {
        Status = success ? STATUS_COMPLETED : STATUS_FAILED;
    } else if (FailCount >= 1) {
        // An optional objective with a failure list that has not failed by now counts as
        // completed, even in a failed mission. One with only a completion list has run out of time
        // and fails.
        Status = STATUS_COMPLETED;
    } else if (CompleteCount >= 1) {
        Status = STATUS_FAILED;
    } else if (NPCGroup != 0) {
        // The same idea for the NPC rule: rule 1 was waiting to complete and so fails, and rule 2
        // was waiting to fail and so completes.
        if (NPCRule == 1) Status = STATUS_FAILED;
        else if (NPCRule == 2) Status = STATUS_COMPLETED;
    }
    // Status already holds its new value; the call is there for the trace.
    if (Status != before) SetStatus(Status, success ? "mission completed" : "mission failed");
}

unsigned int GenericObjective::GetFlags(const int* list, int count) {
    unsigned int mask = 0;
    if (!list || count < 1) return 0;
    // Bit i stands for list[i] and wraps after 32 entries, so list[33] shares bit 1 with list[1].
    for (int i = 0; i < count; ++i)
        if (ObjectiveFlagSet(list[i])) mask |= 1u << (i & 31);
    return mask;
}

void GenericObjective::SetFlags(const int* list, int count, unsigned int mask) {
    if (!list || count < 1 || !theWorld) return;
    for (int i = 0; i < count; ++i) {
        // The reverse of GetFlags, and it clears as well as sets: mask 5 with three entries sets
        // list[0] and list[2] and clears list[1].
        if (mask & (1u << (i & 31)))
            theWorld->GetWorldMap().SetLevelFlag(list[i]);
        else
            theWorld->GetWorldMap().ClearLevelFlag(list[i]);
    }
}

int GenericObjective::GetNPCThreshold() const {
    // Answers 0 when the NPC rule is not in use, by the same three settings that UpdateState
    // tests.
    if (NPCGroup == 0 || NPCCounter == 0) return 0;
    return NPCRule != 0 ? ChosenNPC : 0;
}

int GenericObjective::GetNPCCurrent() const {
    if (NPCGroup == 0 || NPCCounter == 0 || NPCRule == 0) return 0;
    return SelectedNPCCount();
}

int GenericObjective::Init() {
    SetGravity(false);
    return 1;
}

int GenericObjective::MainLoop() {
    UpdateState();
    return 1;
}

void GenericObjective::Despatch(int state, bool isTrigger) {
    // With the offset of -3, state 0 is Init and state 1 is MainLoop, which returns 1 to stay
    // where it is.
    static int (GenericObjective::*const kStates[])() = {
        &GenericObjective::FlagScriptScheduleManager, &GenericObjective::RunScript,
        &GenericObjective::FlagScriptExecutionManager, &GenericObjective::Init, &GenericObjective::MainLoop};
    DespatchStates(this, state, isTrigger, kStates, -3);
}
