/*
 * Runs a proximity mine as a state machine in which each state method returns the number of the
 * next state. Init arms it and leads to Activated, which polls messages and intruder distance each
 * time it runs and beeps faster as someone comes near. From there a completed disarm leads through
 * Deactivate to the resting state Deactivated, while an intruder, a strike or an operate request
 * leads to Explode. Message handlers such as OperateMethod only set members; the states act on
 * them later.
 */
#include "GameEntities/HEADERS/MotionDetectorMine.h"

#include <algorithm>
#include <cmath>

#include "GameEntities/HEADERS/MissionTrace.h"
#include "world/PersistData.h"
#include "world/World.h"

constinit EntityFactoryOf<MotionDetectorMine> MotionDetectorMineFactoryBase{"MotionDetectorMine",
                                                                            "ENTITYVEXAOperatable", 183099150, 1};

const ENTITYanimatedsentient::animactionmap MotionDetectorMine::MotionDetectorMineDefaultAnimationActionMap[1] = {
    {"disarm", nullptr, 0, "disarm", nullptr}};

void MotionDetectorMine::FromSpawn(int parentId, SpawnData* block) {
    ENTITYVEXAOperatable::FromSpawn(parentId, block);
    if (!block) return;
    TriggeredEvent = block->ReadSpawnBlockEFFECT();
    DisarmedEvent = block->ReadSpawnBlockEFFECT();
    DisarmStartedEvent = block->ReadSpawnBlockEFFECT();
}

void MotionDetectorMine::FromMap(PersistData* record, int mapIndex) {
    ENTITYVEXAOperatable::FromMap(record, mapIndex);
    if (!record) return;
    unsigned int header = 0;
    record->ReadHeader(&header);
    // The effects are read in the same order as in FromSpawn. One that cannot be read is set to
    // the pair 0, -1, so nothing half read stays behind.
    for (effect* e : {&TriggeredEvent, &DisarmedEvent, &DisarmStartedEvent})
        if (!record->ReadEffectData(e)) *e = effect{0, -1};
}

void MotionDetectorMine::InitialiseEntityMembers() {
    ENTITYVEXAOperatable::InitialiseEntityMembers();
    InitialiseActionMap(MotionDetectorMineDefaultAnimationActionMap, 0);
}

void MotionDetectorMine::ProcessMyMessages() {
    ENTITYVEXAOperatable::ProcessMyMessages();
    devices::AnswerOperateInfo(*this, MathLib::Vec3f{2.0f, 10.0f, 0.0f});
}

// Armed is cleared by Deactivate, so a disarmed mine answers that there is nothing to select.
void MotionDetectorMine::SemaphoreSelectionData(int requesterId) {
    if (Armed)
        devices::SendSelectOperatable(*this, requesterId, 2, 0, 1, 0, 0);
    else
        devices::SendSelectNone(*this, requesterId);
}

// Only notes the request. Activated finds it on its next run and goes to Explode, so operating an
// armed mine sets it off.
void MotionDetectorMine::OperateMethod(int operatorId) {
    OperateRequested = true;
    Operator = operatorId;
    OperatorVector = MathLib::Vec3f{0, 0, 0};
}

void MotionDetectorMine::EnquireMethod(int requesterId) {
    devices::SendEnquire(*this, requesterId, 2, 0, 1, 0, -1.0f, -1);
}

// Grows by 0.005 per unit beyond the trigger distance and is clamped at both ends: at the trigger
// distance it is 0.1, 100 units beyond it 0.6, and from 200 units beyond it stays at 1.1.
float MotionDetectorMine::BeepInterval(float distance) {
    return 0.1f + std::clamp((distance - kTriggerDistance) * 0.005f, 0.0f, 1.0f);
}

// Only the first entity of each group is measured. The tech's group must stay last in the table,
// because TechIgnored leaves it out by ending the loop one entry early.
float MotionDetectorMine::IntruderDistance() const {
    const char* groups[4] = {"PLAYER", GetWorldGroupForAgent(AGENT_LEADER), GetWorldGroupForAgent(AGENT_SNIPER),
                             GetWorldGroupForAgent(AGENT_TECH)};
    // The largest float: with nobody found the mine is not triggered by distance and beeps at its
    // slowest.
    float best = 3.4028235e38f;
    const MathLib::Vec3f at = matrix.row[3].Xyz();
    for (int i = 0; i < (TechIgnored ? 3 : 4); ++i)
        if (Entity* e = devices::FirstOfGroup(groups[i])) best = std::min(best, (e->matrix.row[3].Xyz() - at).Magnitude());
    return best;
}

int MotionDetectorMine::Init() {
    forced = -1;
    if (!(flagsA & ENTITY_MAP_MODEL)) ENTITYLoadModel(kDefaultModel, nullptr);
    SetGravity(false);
    SetCollision(16);
    LastBeepTime = devices::RunningTime();
    Sound_SetRange(100.0f, 1500.0f);
    BeepSound = Sound_Load(kBeepSound);
    DeactivateSound = Sound_Load(kDeactivateSound);
    TechIgnored = false;
    Armed = true;
    MissionTrace("mine %d: armed", id);
    return 1;
}

int MotionDetectorMine::Activated() {
    // Tested before the trigger conditions, so a disarm that completes while an intruder is in
    // range still wins.
    if (LookForMessage(MSG_DISARM_COMPLETE)) return 2;
    if (LookForMessage(MSG_DISARM_APPROACH)) {
        if (!TechIgnored) MissionTrace("mine %d: the tech is no longer an intruder", id);
        // Stays set until Init runs again, so the tech can stay close after the approach message
        // has gone by.
        TechIgnored = true;
    }
    if (LookForMessage(MSG_DISARM_START)) devices::StartEvent(*this, DisarmStartedEvent);
    const float distance = IntruderDistance();
    const bool struck = (MyCollStatus() & COLLSTAT_HIT_BY_ENTITY) != 0;
    if (distance < kTriggerDistance || struck || OperateRequested) {
        MissionTrace("mine %d: triggered (%s)", id,
                     OperateRequested ? "operated" : struck ? "struck" : "intruder");
        OperateRequested = false;
        return 4;
    }
    const float interval = BeepInterval(distance);
    // Rounded to tenths so that the trace reports only visible changes: an interval of 0.6 gives 6
    // steps and prints as 0.6.
    const int steps = static_cast<int>(std::lround(interval * 10.0f));
    if (steps != tracedInterval) {
        MissionTrace("mine %d: beep interval %d.%d s", id, steps / 10, steps % 10);
        tracedInterval = steps;
    }
    const float now = devices::RunningTime();
    if (now - interval > LastBeepTime) {
        if (BeepSound) Sound_Play(BeepSound, nullptr);
        ++beeps;
        LastBeepTime = now;
    }
    return 1;
}

int MotionDetectorMine::Deactivate() {
    Armed = false;
    flagsA |= ENTITY_SIGNALLING;
    if (HasAnimation(0)) MainActionChange(0, 0, ACTION_NORMAL);
    if (DeactivateSound) Sound_Play(DeactivateSound, nullptr);
    devices::StartEvent(*this, DisarmedEvent);
    MissionTrace("mine %d: disarmed", id);
    return 3;
}

int MotionDetectorMine::Deactivated() {
    // Later messages and strikes are ignored.
    ClearMyMessagesOfType(0);
    return 3;
}

// Eight beeps 0.15 apart take 1.2 in all, then comes the blast, and 0.2 later the mission is
// marked as failed. When a wait returns false the method leaves at once with forced as the next
// state, and the steps after it are skipped.
int MotionDetectorMine::Explode() {
    devices::StartEvent(*this, TriggeredEvent);
    for (int i = 0; i < 8; ++i) {
        if (BeepSound) Sound_Play(BeepSound, nullptr);
        ++beeps;
        if (!devices::Wait(*this, 0.15f, forced)) return forced;
    }
    devices::SpawnExplosion(*this, 2, 1.0f, 0, 500.0f, -1, false);
    if (!devices::Wait(*this, 0.2f, forced)) return forced;
    if (theWorld) theWorld->flags |= WORLD_FLAG_MISSION_FAILED;
    MissionTrace("mine %d: mission failed (world flag 0x400)", id);
    if (Entity* player = devices::FirstOfGroup("PLAYER")) {
        // The second blast is placed 300 units from the player along row 2 of the player's matrix.
        const MathLib::Vec3f at = player->matrix.row[3].Xyz() + player->matrix.row[2].Xyz() * 300.0f;
        devices::SpawnExplosion(*this, 2, 1.0f, 0, 500.0f, -1, false, true, at);
    }
    MissionTrace("mine %d: gone", id);
    RemoveMeFromWorld(true);
    return 5; // no state 5: the strat waits for its removal
}

// The -3 is the number of the first entry, so Init is state 0, Activated 1, Deactivate 2,
// Deactivated 3 and Explode 4. The states return these numbers, so the order of the table must not
// change.
void MotionDetectorMine::Despatch(int s, bool isTrigger) {
    static int (MotionDetectorMine::*const kStates[])() = {
        &MotionDetectorMine::FlagScriptScheduleManager, &MotionDetectorMine::RunScript,
        &MotionDetectorMine::FlagScriptExecutionManager, &MotionDetectorMine::Init, &MotionDetectorMine::Activated,
        &MotionDetectorMine::Deactivate, &MotionDetectorMine::Deactivated, &MotionDetectorMine::Explode};
    DespatchStates(this, s, isTrigger, kStates, -3);
}
