// Hazards of a level: a fuse box that sparks, breaks and runs a script when
// shot; gas leaks with a sound, an optional particle cloud, a radius and a
// duration; and the level's one gas-leak manager, through which the player
// asks whether a point is in gas.
#pragma once

#include <set>

#include "Components/EntityLibs/EntityFactory.h"
#include "Components/EntityLibs/Sentient.h"

class World;
namespace KAV {
class ISndResource;
class ISndVoice;
} // namespace KAV

class FuseBox : public ENTITYsentient {
public:
    static constexpr const char* kModel = "SceneItems\\Gangboss-fusebox\\Gangboss-fusebox.mtxt";
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void Despatch(int state, bool isTrigger) override;
    void DoSparks();

    effect FuseShotEvent{0, -1};

private:
    int Init();
    int WaitingToBeShot();
    int Shot();
};

class GasLeak : public ENTITYsentient {
public:
    static constexpr unsigned int kGasSourceFlag = 0x10000000u;
    static constexpr const char* kSound = "Sfx\\Strat-specific\\GasLeak\\gas-escaping3.wav";
    // The one level whose leaks gas anybody.
    static constexpr const char* kGasLevel = "7-02";
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void Despatch(int state, bool isTrigger) override;
    bool IsInGas(const MathLib::Vec3f& point) const;
    void SetGasEscapingVolume(float volume);

    int GasStartsOff = 0;
    int GasContinuous = 0;
    float GasUnused0 = 0.0f;
    float GasRadius = 0.0f;
    int GasCloud = 0;
    float GasDuration = 0.0f;
    float GasUnused1 = 0.0f, GasUnused2 = 0.0f;
    float GasTime = 0.0f;
    int GasActive = 0;
    KAV::ISndResource* EscapeSound = nullptr;
    KAV::ISndVoice* EscapeVoice = nullptr;
    int clouds = 0; // clouds spawned, for the trace and the tests

private:
    int Init();
    int MainLoop();
    void SpawnCloud(int flagValue);
    void SetActive(int active, const char* why);
};

class GasLeakManager : public ENTITYsentient {
public:
    static constexpr const char* kGroup = "GasLeakManager";
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void Despatch(int state, bool isTrigger) override;
    static const char* GetGroupName() { return kGroup; }
    static GasLeakManager* GetFromWorld(World* world);
    bool IsInGas(const MathLib::Vec3f& point) const;
    void AddGasLeak(int leakId) { Leaks.insert(leakId); }

    int LeakToAdd = -1;
    std::set<int> Leaks;

private:
    int Init();
    int DelayedRemove();
    int MainLoop();
};

extern EntityFactoryOf<FuseBox> FuseBoxFactoryBase;
extern EntityFactoryOf<GasLeak> GasLeakFactoryBase;
extern EntityFactoryOf<GasLeakManager> GasLeakManagerFactoryBase;
