// Two countdown entities of a mission. CountdownCounter counts things left
// to do: each MSG_ACTIVATE takes one off and from 5 down the radio speaks
// the number left; its value survives a restart through the restart record.
// CountdownTimer is a scripted clock: started and stopped by MSG_ACTIVATE,
// it runs map events at start, stop, six warnings and zero, and can show
// itself on the HUD through the world's countdown timer manager.
#pragma once

#include "Components/EntityLibs/EntityFactory.h"
#include "Components/EntityLibs/Sentient.h"
#include "world/Countdown.h"

namespace KAV {
class ISndResource;
}

class CountdownCounter : public ENTITYsentient {
public:
    static constexpr int kNoCounter = 9999;
    static constexpr int kRadioSpeaker = 25;

    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void InitialiseEntityMembers() override;
    void RemoveMeFromWorld(bool fromOwnThread) override;
    int MyAmountOfEditableSounds() const override { return 6; }
    KAV::ISndResource* MySoundResource(int i) const override;
    void Despatch(int state, bool isTrigger) override;

    static CountdownCounter* GetInstance() { return instance; }
    int GetValue() const { return CounterValue; }
    // Clears the instance (tests restoring globals).
    static void ClearInstance() { instance = nullptr; }

    int CounterStart = kNoCounter;
    KAV::ISndResource* Sounds[6] = {};
    int CounterValue = kNoCounter;

private:
    int Init();
    int Countdown();
    int Done();
    static CountdownCounter* instance;
};

class CountdownTimer : public ENTITYsentient {
public:
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void InitialiseEntityMembers() override;
    void RemoveMeFromWorld(bool fromOwnThread) override;
    void Despatch(int state, bool isTrigger) override;

    int TimerType = 0;
    float TimerDuration = 0.0f;
    float WarningTimes[6] = {};
    // 0 start, 1 stop, 2 zero, 3-8 warnings 1-6.
    effect Events[9] = {{0, -1}, {0, -1}, {0, -1}, {0, -1}, {0, -1}, {0, -1}, {0, -1}, {0, -1}, {0, -1}};
    bool TimerShowOnHud = false;
    ICountdownTimerManager::CountdownTimer Record{0, 0.0f};
    bool WarningFired[6] = {};

private:
    int Init();
    int Activated();
    void RunEvent(int link, const char* what);
    void Register(bool on);
};

extern EntityFactoryOf<CountdownCounter> CountdownCounterFactoryBase;
extern EntityFactoryOf<CountdownTimer> CountdownTimerFactoryBase;
