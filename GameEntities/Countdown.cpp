/*
 * Provides two separate countdowns driven by MSG_ACTIVATE. CountdownCounter loses one per
 * activation, sends a radio line for each value from 5 down to 0 and then rests in Done; a static
 * pointer gives access to the counter initialised last. CountdownTimer starts on one activation
 * and loses frame time until another stops it or it runs out, with a script slot for each event.
 * InitialiseEntityMembers turns the loaded settings into running values, so loading has to come
 * first.
 */
#include "GameEntities/HEADERS/Countdown.h"

#include <cstdio>

#include "Components/EntityLibs/Operatable.h"
#include "FrontEnd/GameInfo.h"
#include "GameEntities/HEADERS/MissionTrace.h"

#include "core/DbgPrint.h"
#include "world/PersistData.h"
#include "world/World.h"
#include "world/WorldManagers.h"

constinit EntityFactoryOf<CountdownCounter> CountdownCounterFactoryBase{"CountdownCounter", "ENTITYsentient",
                                                                        0x1bbf2d8, 1};
constinit EntityFactoryOf<CountdownTimer> CountdownTimerFactoryBase{"CountdownTimer", "ENTITYsentient", 0x355d54e6,
                                                                    1};

CountdownCounter* CountdownCounter::instance = nullptr;

// ---- the counter ----------------------------------------------------------------------

void CountdownCounter::FromSpawn(int parentId, SpawnData* block) {
    ENTITYsentient::FromSpawn(parentId, block);
    // Set before the block is tested, so that a counter spawned without one still has a defined
    // start.
    CounterStart = kNoCounter;
    for (KAV::ISndResource*& s : Sounds) s = nullptr;
    if (!block) return;
    // A spawn block holds the bool and the count; its sound entries would
    // name strings a block cannot carry, so a spawned counter is silent.
    block->ReadSpawnBlockBOOL();
    CounterStart = block->ReadSpawnBlockINT();
}

void CountdownCounter::FromMap(PersistData* record, int mapIndex) {
    ENTITYsentient::FromMap(record, mapIndex);
    for (KAV::ISndResource*& s : Sounds) s = nullptr;
    if (!record) return;
    unsigned int header = 0;
    record->ReadHeader(&header);
    // Read only to step past the field, because the count follows it in the record.
    unsigned int unused = 0;
    record->ReadBoolData(&unused);
    if (!record->ReadIntData(&CounterStart)) CounterStart = kNoCounter;
    for (KAV::ISndResource*& s : Sounds) {
        int index = -1;
        if (!record->ReadIntData(&index)) index = -1;
        // A failed read and a negative index both end in an empty name, which leaves this sound
        // null.
        const char* name = index >= 0 ? record->GetFixupString(index) : "";
        s = name && *name ? Sound_Load(name) : nullptr;
    }
}

void CountdownCounter::InitialiseEntityMembers() {
    ENTITYsentient::InitialiseEntityMembers();
    instance = this;
    CounterValue = kNoCounter;
    // Player 1's profile: its restart record, when one holds a checkpoint.
    if (pGameInfo && pGameInfo->ActiveProfile[0]) {
        const Save_Data& profile = *pGameInfo->ActiveProfile[0];
        // A restart point of -1 marks an empty record. The second record is consulted only when
        // the first is empty.
        if (profile.Restart[0].RestartPoint() != -1)
            CounterValue = profile.Restart[0].CountdownValue();
        else if (profile.Restart[1].RestartPoint() != -1)
            CounterValue = profile.Restart[1].CountdownValue();
    }
    // The lower value wins, so a restart does not give back counts already used: a start of 10
    // with 7 saved gives 7, while 10 with 12 saved gives 10. With no checkpoint the start is
    // compared with kNoCounter.
    if (CounterStart < CounterValue) CounterValue = CounterStart;
    MissionTrace("counter %d: starts at %d", id, CounterValue);
}

void CountdownCounter::RemoveMeFromWorld(bool fromOwnThread) {
    // Only the live counter clears the instance: removing a second counter
    // must not lose the first.
    if (instance == this) instance = nullptr;
    ENTITYsentient::RemoveMeFromWorld(fromOwnThread);
}

KAV::ISndResource* CountdownCounter::MySoundResource(int i) const {
    return i >= 0 && i < 6 ? Sounds[i] : nullptr;
}

int CountdownCounter::Init() {
    SetGravity(false);
    return 1;
}

int CountdownCounter::Countdown() {
    if (CounterValue < 1) return 2;
    // The state stays in this loop, handling at most one activation per pass and sleeping between
    // passes. A state forced during the sleep takes precedence over reaching zero.
    for (;;) {
        if (LookForMessage(MSG_ACTIVATE)) {
            --CounterValue;
            MissionTrace("counter %d: %d", id, CounterValue);
            if (CounterValue >= 0 && CounterValue <= 5) {
                // The lines are stored in speaking order: 5 left uses Sounds[0] and 0 left uses
                // Sounds[5]. The range test above keeps the index inside the six entries.
                KAV::ISndResource* line = Sounds[5 - CounterValue];
                MissionTrace("counter %d: radio line %d", id, 5 - CounterValue);
                if (theWorld && theWorld->GetRadioManager())
                    theWorld->GetRadioManager()->Speak(static_cast<IRadioManager::Speaker>(kRadioSpeaker), line,
                                                       nullptr, 0);
            }
        }
        const int forced = SleepInState();
        if (forced >= 0) return forced;
        if (CounterValue <= 0) return 2;
    }
}

int CountdownCounter::Done() {
    return 2;
}

void CountdownCounter::Despatch(int state, bool isTrigger) {
    static int (CountdownCounter::*const kStates[])() = {
        &CountdownCounter::FlagScriptScheduleManager, &CountdownCounter::RunScript,
        &CountdownCounter::FlagScriptExecutionManager, &CountdownCounter::Init, &CountdownCounter::Countdown,
        &CountdownCounter::Done};
    DespatchStates(this, state, isTrigger, kStates, -3);
}

// ---- the timer ------------------------------------------------------------------------

void CountdownTimer::FromSpawn(int parentId, SpawnData* block) {
    ENTITYsentient::FromSpawn(parentId, block);
    if (!block) return;
    // FromMap reads the same fields in the same order, so a change to one has to be made in the
    // other.
    TimerType = block->ReadSpawnBlockINT();
    TimerDuration = block->ReadSpawnBlockFLOAT();
    for (float& w : WarningTimes) w = block->ReadSpawnBlockFLOAT();
    for (effect& e : Events) e = block->ReadSpawnBlockEFFECT();
    TimerShowOnHud = block->ReadSpawnBlockBOOL() != 0;
}

void CountdownTimer::FromMap(PersistData* record, int mapIndex) {
    ENTITYsentient::FromMap(record, mapIndex);
    if (!record) return;
    unsigned int header = 0;
    record->ReadHeader(&header);
    if (!record->ReadIntData(&TimerType)) TimerType = 0;
    if (!record->ReadFloatData(&TimerDuration)) TimerDuration = 0.0f;
    for (float& w : WarningTimes)
        if (!record->ReadFloatData(&w)) w = 0.0f;
    // The fallback carries the -1 that RunEvent takes to mean no script.
    for (effect& e : Events)
        if (!record->ReadEffectData(&e)) e = effect{0, -1};
    unsigned int show = 0;
    if (!record->ReadBoolData(&show)) show = 0;
    TimerShowOnHud = show != 0;
}

void CountdownTimer::InitialiseEntityMembers() {
    ENTITYsentient::InitialiseEntityMembers();
    if (TimerType < 0 || TimerType > 2) DbgPrint("ERROR: CountdownTimer::InitialiseEntityMembers: Type out of range.\n");
    // Record is what runs down and what the timer manager is given. TimerDuration stays as loaded,
    // so initialising again starts from the full time.
    Record.type = TimerType;
    Record.timeLeft = TimerDuration;
    for (bool& f : WarningFired) f = false;
}

void CountdownTimer::RemoveMeFromWorld(bool fromOwnThread) {
    // This also runs for a timer that never started or has already ended, so Remove has to accept
    // a record it does not hold.
    if (TimerShowOnHud) Register(false);
    ENTITYsentient::RemoveMeFromWorld(fromOwnThread);
}

void CountdownTimer::Register(bool on) {
    ICountdownTimerManager* m = theWorld ? theWorld->GetCountdownTimerManager() : nullptr;
    if (!m) return;
    if (on)
        m->Add(&Record);
    else
        m->Remove(&Record);
}

// The slots are 0 for started, 1 for stopped, 2 for time up and 3 to 8 for the six warnings. The
// trace is written even when the slot has no script.
void CountdownTimer::RunEvent(int link, const char* what) {
    MissionTrace("timer %d: %s at %.2f s", id, what, static_cast<double>(Record.timeLeft));
    if (Events[link].script != -1) ScriptStart(Events[link].script, true);
}

int CountdownTimer::Init() {
    SetGravity(false);
    // Returning 0 keeps the timer in this state, so the lines above run again on each pass until
    // the activation arrives.
    if (!LookForMessage(MSG_ACTIVATE)) return 0;
    if (TimerShowOnHud) Register(true);
    RunEvent(0, "started");
    return 1;
}

int CountdownTimer::Activated() {
    // The stop is tested before time is taken off, so an activation on the last pass stops the
    // timer and the time-up event does not run.
    if (LookForMessage(MSG_ACTIVATE)) {
        if (TimerShowOnHud) Register(false);
        RunEvent(1, "stopped");
        return 2;
    }
    Record.timeLeft -= WorldFrameStep();
    for (int k = 0; k < 6; ++k) {
        // The test is strict and WarningFired limits each warning to one firing: a warning at 10
        // waits at exactly 10.0 and fires at 9.98. Warnings set above the duration all fire on the
        // first pass. One set to 0 fires only if the final step goes below zero, just before time
        // up.
        if (Record.timeLeft < WarningTimes[k] && !WarningFired[k]) {
            WarningFired[k] = true;
            char what[16];
            std::snprintf(what, sizeof what, "warning %d", k + 1);
            RunEvent(3 + k, what);
        }
    }
    if (Record.timeLeft <= 0.0f) {
        if (TimerShowOnHud) Register(false);
        RunEvent(2, "time up");
        return 3;
    }
    return 1;
}

void CountdownTimer::Despatch(int state, bool isTrigger) {
    // States 2 (stopped) and 3 (time up) have null entries, as neither has a handler of its own.
    static int (CountdownTimer::*const kStates[])() = {
        &CountdownTimer::FlagScriptScheduleManager, &CountdownTimer::RunScript,
        &CountdownTimer::FlagScriptExecutionManager, &CountdownTimer::Init, &CountdownTimer::Activated,
        nullptr, nullptr};
    DespatchStates(this, state, isTrigger, kStates, -3);
}
