/*
 * Runs a bomb that one operate arms and a later one ends, either by disarming it or by setting it
 * off. Operates and strikes only leave flags behind (OperateRequested and Operator, or Destroyed),
 * and the state methods act on them when Despatch runs them. The path is 0 Init, 1
 * WaitForActivation, 2 Activated, then 3 and 4 for an explosion or 5 and 6 for a disarm. Armed is
 * set on entering state 2 and decides whether strikes hurt and whether the bomb can be selected.
 */
#include "GameEntities/HEADERS/Bombs.h"

#include "GameEntities/HEADERS/MissionTrace.h"
#include "world/PersistData.h"
#include "world/World.h"

constinit EntityFactoryOf<GenericBomb> GenericBombFactoryBase{"GenericBomb", "ENTITYVEXAOperatable",
                                                              static_cast<int>(0x8eb09e7c), 1};

const char* const GenericBomb::kStateNames[7] = {"Init",     "WaitForActivation", "Activated",  "Exploding",
                                                 "Exploded", "Deactivating",      "Deactivated"};

void GenericBomb::FromSpawn(int parentId, SpawnData* block) {
    ENTITYVEXAOperatable::FromSpawn(parentId, block);
    if (!block) return;
    // A spawned bomb reads its four events and two values; it has no sounds.
    for (effect* e : {&ArmedEvent, &DeactivatedEvent, &ExplodedEvent, &DisarmStartedEvent})
        *e = block->ReadSpawnBlockEFFECT();
    DisarmTime = block->ReadSpawnBlockFLOAT();
    Health = block->ReadSpawnBlockFLOAT();
}

void GenericBomb::FromMap(PersistData* record, int mapIndex) {
    ENTITYVEXAOperatable::FromMap(record, mapIndex);
    if (!record) return;
    unsigned int header = 0;
    record->ReadHeader(&header);
    for (effect* e : {&ArmedEvent, &DeactivatedEvent, &ExplodedEvent, &DisarmStartedEvent})
        if (!record->ReadEffectData(e)) *e = effect{0, -1};
    record->ReadFloatData(&DisarmTime);
    record->ReadFloatData(&Health);
    for (KAV::ISndResource** s : {&DeactivateSound, &ArmingSound, &TickLoopSound}) {
        // A failed read, a negative index and an empty name all end as a null sound, which the
        // state methods test for before playing.
        int index = -1;
        if (!record->ReadIntData(&index)) index = -1;
        const char* name = index >= 0 ? record->GetFixupString(index) : "";
        *s = name && *name ? Sound_Load(name) : nullptr;
    }
}

KAV::ISndResource* GenericBomb::MySoundResource(int i) const {
    KAV::ISndResource* const sounds[3] = {DeactivateSound, ArmingSound, TickLoopSound};
    return i >= 0 && i < 3 ? sounds[i] : nullptr;
}

void GenericBomb::Run() {
    ENTITYVEXAOperatable::Run();
    ProcessMyMessages();
}

void GenericBomb::ProcessMyMessages() {
    ENTITYVEXAOperatable::ProcessMyMessages();
    devices::AnswerOperateInfo(*this, MathLib::Vec3f{1.0f, DisarmTime, 0.0f});
}

void GenericBomb::EntityCollisionHandler(ENTITYcollisionable* other, COLLISION_REC& rec, bool first) {
    ENTITYVEXAOperatable::EntityCollisionHandler(other, rec, first);
    // Unarmed, a strike does no harm.
    if (!Armed || !other) return;
    // The test is for below zero, so a bomb with Health 50 survives 50 damage and goes with the
    // next strike that does any. Destroyed is only noted here; the loop in Activated turns it into
    // an explosion.
    Health -= other->MyDamage();
    if (Health < 0.0f && !Destroyed) {
        Destroyed = true;
        MissionTrace("generic bomb %d: destroyed", id);
    }
}

void GenericBomb::SemaphoreSelectionData(int requesterId) {
    if (Armed)
        devices::SendSelectOperatable(*this, requesterId, 1, 0, 1, 0, 0);
    else
        devices::SendSelectNone(*this, requesterId);
}

void GenericBomb::OperateMethod(int operatorId) {
    MissionTrace("generic bomb %d: operated by %d", id, operatorId);
    OperateRequested = true;
    Operator = operatorId;
    OperatorVector = MathLib::Vec3f{0, 0, 0};
}

void GenericBomb::EnquireMethod(int requesterId) {
    devices::SendEnquire(*this, requesterId, 1, 0, Armed ? 1 : 0, 0, -1.0f, -1);
}

// Sets state as well as returning it, so a state method can end with this call. Both the old and
// the new state index kStateNames, so they must be 0 to 6.
int GenericBomb::Enter(int next) {
    if (next != state) MissionTrace("generic bomb %d: %s -> %s", id, kStateNames[state], kStateNames[next]);
    state = next;
    return next;
}

int GenericBomb::Init() {
    if (!(flagsA & ENTITY_MAP_MODEL)) ENTITYLoadModel(kDefaultModel, nullptr);
    SetGravity(false);
    SetCollisionPassive(6);
    Sound_SetRange(200.0f, 2000.0f);
    return Enter(1);
}

int GenericBomb::WaitForActivation() {
    if (!OperateRequested) return 1;
    // The operate is used up here; left set, it would end the loop in Activated on its first pass.
    OperateRequested = false;
    return Enter(2);
}

int GenericBomb::Activated() {
    if (ArmingSound) Sound_Play(ArmingSound, nullptr);
    if (TickLoopSound) Sound_Play(TickLoopSound, nullptr);
    devices::StartEvent(*this, ArmedEvent);
    Armed = true;
    MissionTrace("generic bomb %d: armed", id);
    // An operate is tested before Destroyed, so it wins when both come in the same pass. A result
    // of 0 or more from SleepInState is a state to go to and is returned as it stands.
    for (;;) {
        if (LookForMessage(MSG_OPERATE_START)) devices::StartEvent(*this, DisarmStartedEvent);
        if (OperateRequested) break;
        if (Destroyed) {
            Armed = false;
            Destroyed = false;
            return Enter(3);
        }
        const int f = SleepInState();
        if (f >= 0) return f;
    }
    OperateRequested = false;
    Armed = false;
    // Only the agent found in the tech's world group disarms the bomb. Without a world or such an
    // agent, tech is below 0 and any operate sets it off.
    const int tech = theWorld ? theWorld->WORLDFind(0, GetWorldGroupForAgent(AGENT_TECH), 1) : -1;
    if (tech < 0 || Operator != tech) {
        MissionTrace("generic bomb %d: %s", id, tech < 0 ? "no tech in the level" : "operated by other than the tech");
        return Enter(3);
    }
    flagsA |= ENTITY_SIGNALLING;
    return Enter(5);
}

int GenericBomb::Exploding() {
    if (TickLoopSound) Sound_Stop(TickLoopSound);
    devices::StartEvent(*this, ExplodedEvent);
    return Enter(4);
}

int GenericBomb::Exploded() {
    return 4;
}

int GenericBomb::Deactivating() {
    if (TickLoopSound) Sound_Stop(TickLoopSound);
    if (DeactivateSound) Sound_Play(DeactivateSound, nullptr);
    devices::StartEvent(*this, DeactivatedEvent);
    return Enter(6);
}

int GenericBomb::Deactivated() {
    return 6;
}

void GenericBomb::Despatch(int s, bool isTrigger) {
    // The offset of -3 puts the three script handlers at -3 to -1 and Init at 0, so state 2 picks
    // entry 5, Activated.
    static int (GenericBomb::*const kStates[])() = {
        &GenericBomb::FlagScriptScheduleManager, &GenericBomb::RunScript, &GenericBomb::FlagScriptExecutionManager,
        &GenericBomb::Init,      &GenericBomb::WaitForActivation, &GenericBomb::Activated, &GenericBomb::Exploding,
        &GenericBomb::Exploded,  &GenericBomb::Deactivating, &GenericBomb::Deactivated};
    DespatchStates(this, s, isTrigger, kStates, -3);
}
