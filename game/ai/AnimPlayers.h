// Humanoids that only play one looping animation: the technical specialist
// working at a device, and a test player of whatever animation named
// "loopanim" the model it is given provides.
#pragma once

#include "Components/EntityLibs/EntityFactory.h"
#include "game/ai/NPCAnimation.h"

class AnimPlayerTechOperate : public ENTITYVEXAAnimPlayer {
public:
    ~AnimPlayerTechOperate() override = default;
    void FromSpawn(int parentId, SpawnData* block) override { ENTITYVEXAAnimPlayer::FromSpawn(parentId, block); }
    void FromMap(PersistData* record, int mapIndex) override { ENTITYVEXAAnimPlayer::FromMap(record, mapIndex); }
    void Run() override;
    void InitialiseAnimationMaps() override;
    void Despatch(int state, bool isTrigger) override;

private:
    int Init();
    int MainLoop();
};

class AnimPlayerTest : public ENTITYVEXAAnimPlayer {
public:
    ~AnimPlayerTest() override = default;
    void FromSpawn(int parentId, SpawnData* block) override { ENTITYVEXAAnimPlayer::FromSpawn(parentId, block); }
    void FromMap(PersistData* record, int mapIndex) override { ENTITYVEXAAnimPlayer::FromMap(record, mapIndex); }
    void Run() override;
    void InitialiseAnimationMaps() override;
    void Despatch(int state, bool isTrigger) override;

private:
    int Init();
    int MainLoop();
};

extern const ENTITYanimatedsentient::animactionmap AnimPlayerTechOperateAnimMap[1];
extern const ENTITYanimatedsentient::animactionmap AnimPlayerTestAnimMap[1];
extern EntityFactoryOf<AnimPlayerTechOperate> AnimPlayerTechOperateFactoryBase;
extern EntityFactoryOf<AnimPlayerTest> AnimPlayerTestFactoryBase;
