/*
 * The main entity here starts one linked script event, read from the spawn block or map record.
 * INIT returns 0, its own state number, so it runs again and decides each time from the entity's
 * script flags whether to start, restart or leave the event. EnvScriptEvent.script works as the
 * switch: -1 means nothing is left to start. The two agent dialogue entities do none of this and
 * remove themselves in their first state.
 */
#include "GameEntities/HEADERS/EnvScriptPlay.h"

#include "GameEntities/HEADERS/MissionTrace.h"
#include "world/PersistData.h"

constinit EntityFactoryOf<EnvScriptPlay> EnvScriptPlayFactoryBase{"EnvScriptPlay", "ENTITYsentient", 0x379b, 1};
constinit EntityFactoryOf<EnvScriptPlay_GameControl> EnvScriptPlay_GameControlFactoryBase{
    "EnvScriptPlay_GameControl", "ENTITYsentient", 0x379b, 0};
constinit EntityFactoryOf<EnvScriptPlay_SoundControl> EnvScriptPlay_SoundControlFactoryBase{
    "EnvScriptPlay_SoundControl", "ENTITYsentient", 0x379b, 0};
constinit EntityFactoryOf<SniperAgentDialogue> SniperAgentDialogueFactoryBase{"SniperAgentDialogue", "ENTITYsentient",
                                                                              0, 0};
constinit EntityFactoryOf<TechAgentDialogue> TechAgentDialogueFactoryBase{"TechAgentDialogue", "ENTITYsentient", 0, 0};

void EnvScriptPlay::FromSpawn(int parentId, SpawnData* block) {
    ENTITYsentient::FromSpawn(parentId, block);
    if (block) EnvScriptEvent = block->ReadSpawnBlockEFFECT();
}

void EnvScriptPlay::FromMap(PersistData* record, int mapIndex) {
    ENTITYsentient::FromMap(record, mapIndex);
    if (!record) return;
    unsigned int header = 0;
    record->ReadHeader(&header);
    // A record without a readable event leaves script -1, which makes INIT return before it looks
    // at the flags.
    if (!record->ReadEffectData(&EnvScriptEvent)) EnvScriptEvent = effect{0, -1};
}

int EnvScriptPlay::INIT() {
    SetGravity(false);
    flagsA |= ENTITY_INVISIBLE;
    if (EnvScriptEvent.script == -1) return 0;
    if (flagsA & ENTITY_SCRIPT_RUNNING) {
        if (flagsB & ENTITYB_SCRIPT_RESTARTED) {
            // The script came round from its end: with a jump made by the
            // script, the event is the script now running.
            if (flagsB & ENTITYB_SCRIPT_JUMP) EnvScriptEvent.script = scriptIndex;
            // Starts whichever script the event now names: with event 5 and a jump into script 8,
            // the event becomes 8 and 8 is started here.
            ScriptStart(EnvScriptEvent.script, true);
            MissionTrace("script %d: event %d again", id, EnvScriptEvent.script);
        } else {
            // Running and not yet restarted: the script runner keeps it going.
            EnvScriptEvent.script = -1;
        }
        // Once the event has been set to -1 above, later runs stop at the first test, so the same
        // script is not started twice.
        return 0;
    }
    // Reached only when no script is running. Any one of the three bits blocks the start, so an
    // event that has ended or been cut short is not begun afresh.
    if (!(flagsB & (ENTITYB_SCRIPT_CUT_SHORT | ENTITYB_FLAG_EVENT_DUE | ENTITYB_SCRIPT_ENDED))) {
        if (ScriptStart(EnvScriptEvent.script, true)) MissionTrace("script %d: event %d started", id, EnvScriptEvent.script);
    }
    return 0;
}

void EnvScriptPlay::Despatch(int state, bool isTrigger) {
    static int (EnvScriptPlay::*const kStates[])() = {&EnvScriptPlay::FlagScriptScheduleManager,
                                                      &EnvScriptPlay::RunScript,
                                                      &EnvScriptPlay::FlagScriptExecutionManager, &EnvScriptPlay::INIT};
    DespatchStates(this, state, isTrigger, kStates, -3);
}

int SniperAgentDialogue::Init() {
    // The argument is fromOwnThread: the removal is asked for by the entity's own running state.
    RemoveMeFromWorld(true);
    return 0;
}

void SniperAgentDialogue::Despatch(int state, bool isTrigger) {
    static int (SniperAgentDialogue::*const kStates[])() = {
        &SniperAgentDialogue::FlagScriptScheduleManager, &SniperAgentDialogue::RunScript,
        &SniperAgentDialogue::FlagScriptExecutionManager, &SniperAgentDialogue::Init};
    DespatchStates(this, state, isTrigger, kStates, -3);
}

int TechAgentDialogue::Init() {
    RemoveMeFromWorld(true);
    return 0;
}

void TechAgentDialogue::Despatch(int state, bool isTrigger) {
    static int (TechAgentDialogue::*const kStates[])() = {
        &TechAgentDialogue::FlagScriptScheduleManager, &TechAgentDialogue::RunScript,
        &TechAgentDialogue::FlagScriptExecutionManager, &TechAgentDialogue::Init};
    DespatchStates(this, state, isTrigger, kStates, -3);
}
