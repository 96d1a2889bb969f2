// The gun model a third-person body holds: its owner loads the weapon model
// into it and places it every frame; it removes itself once the entity that
// spawned it is gone.
#pragma once

#include "Components/EntityLibs/EntityFactory.h"
#include "Components/EntityLibs/Sentient.h"

class ThirdPersonGun : public ENTITYsentient {
public:
    void FromSpawn(int parentId, SpawnData* block) override { ENTITYsentient::FromSpawn(parentId, block); }
    void FromMap(PersistData* record, int mapIndex) override { ENTITYsentient::FromMap(record, mapIndex); }
    using ENTITYsentient::FromSpawn;
    void Despatch(int state, bool isTrigger) override;

private:
    int Init();
    int Idle();
};

extern EntityFactoryOf<ThirdPersonGun> ThirdPersonGunFactoryBase;
