// A checkpoint. It binds itself by number to the world's restart manager;
// activated with a number above the current one it becomes current, has the
// game store the restart state into the active profile and tells the
// players. When the level (re)starts at it, it runs its two script events.
#pragma once

#include "Components/EntityLibs/EntityFactory.h"
#include "Components/EntityLibs/Sentient.h"

namespace KAV {
class ISndResource;
}

class RestartPoint : public ENTITYsentient {
public:
    static constexpr unsigned int kTextActivated = 0xFC37F096u;
    static constexpr const char* kSound = "Sfx\\HUD\\CheckpointActivated.wav";

    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void InitialiseEntityMembers() override;
    void Despatch(int state, bool isTrigger) override;
    void ShowActivatedMessage();

    int RestartNumber = 0;
    effect RestartEvent{0, -1};
    effect ActivatedEvent{0, -1};
    KAV::ISndResource* ActivatedSound = nullptr;

private:
    int Init();
    int WaitForOperate();
    int Done();
};

extern EntityFactoryOf<RestartPoint> RestartPointFactoryBase;
