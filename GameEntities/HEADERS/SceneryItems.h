// Small placed entities: a static model with solid collision, a model that
// plays its idle animation again after random pauses, a model shown while
// its entity is active, a named position that runs only its map scripts,
// and a continuous camera and pad rumble about the point it stands on.
#pragma once

#include "Components/EntityLibs/AnimatedSentient.h"
#include "Components/EntityLibs/EntityFactory.h"
#include "Components/EntityLibs/Sentient.h"
#include "world/WorldManagers.h"

class GenericScenery : public ENTITYsentient {
public:
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void Despatch(int state, bool isTrigger) override;

private:
    int Init();
    int DoNothing();
};

class GenericRandomCycleScenery : public ENTITYanimatedsentient {
public:
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void InitialiseEntityMembers() override;
    void Despatch(int state, bool isTrigger) override;

    float MaxDelay = 0.0f;
    effect Script{0, -1};
    float LastPause = 0.0f;
    int Cycles = 0; // animations accepted

private:
    int Init();
    int MainLoop();
};

class TogglableModel : public ENTITYsentient {
public:
    static constexpr const char* kDefaultModel = "SceneItems\\steam-temp.amf";
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void Despatch(int state, bool isTrigger) override;

    int StartOff = 0;

private:
    int Init();
    int MainLoop();
    int shown = -1; // last traced: -1 none yet, 0 hidden, 1 shown
};

class DummyPosition : public ENTITYsentient {
public:
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void Despatch(int state, bool isTrigger) override;
};

class EnvRumble : public ENTITYsentient {
public:
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void InitialiseEntityMembers() override;
    void RemoveMeFromWorld(bool fromOwnThread) override;
    void Despatch(int state, bool isTrigger) override;

    float Radius = 0.0f;
    float Amplitude = 0.0f;
    bool ShakePads = false;
    bool ShakeCamera = false;
    IShakeManager::IContinuousPointShake* Shake = nullptr;

private:
    int Init();
    int MainLoop();
};

extern EntityFactoryOf<GenericScenery> GenericSceneryFactoryBase;
extern EntityFactoryOf<GenericRandomCycleScenery> GenericRandomCycleSceneryFactoryBase;
extern EntityFactoryOf<TogglableModel> TogglableModelFactoryBase;
extern EntityFactoryOf<DummyPosition> DummyPositionFactoryBase;
extern EntityFactoryOf<EnvRumble> EnvRumbleFactoryBase;
