// Level entities that exist to carry scripts: EnvScriptPlay starts one map
// event of its own and keeps its script going (two more class names keep
// game-control and sound-control scripts apart); the two agent dialogue
// entities are retired and leave the world on their first frame.
#pragma once

#include "Components/EntityLibs/EntityFactory.h"
#include "Components/EntityLibs/Sentient.h"

class EnvScriptPlay : public ENTITYsentient {
public:
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void Despatch(int state, bool isTrigger) override;

    effect EnvScriptEvent{0, -1};

private:
    int INIT();
};

class EnvScriptPlay_GameControl : public EnvScriptPlay {
public:
    ~EnvScriptPlay_GameControl() override = default;
};

class EnvScriptPlay_SoundControl : public EnvScriptPlay {
public:
    ~EnvScriptPlay_SoundControl() override = default;
};

class SniperAgentDialogue : public ENTITYsentient {
public:
    void Despatch(int state, bool isTrigger) override;

private:
    int Init();
};

class TechAgentDialogue : public ENTITYsentient {
public:
    void Despatch(int state, bool isTrigger) override;

private:
    int Init();
};

extern EntityFactoryOf<EnvScriptPlay> EnvScriptPlayFactoryBase;
extern EntityFactoryOf<EnvScriptPlay_GameControl> EnvScriptPlay_GameControlFactoryBase;
extern EntityFactoryOf<EnvScriptPlay_SoundControl> EnvScriptPlay_SoundControlFactoryBase;
extern EntityFactoryOf<SniperAgentDialogue> SniperAgentDialogueFactoryBase;
extern EntityFactoryOf<TechAgentDialogue> TechAgentDialogueFactoryBase;
