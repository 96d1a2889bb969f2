// The muzzle flash: a child of a weapon holder that carries the flash model
// of the weapon that fired. The owner places it and decides when it is
// drawn; it removes itself once the entity that spawned it is gone.
#pragma once

#include "Components/EntityLibs/EntityFactory.h"
#include "Components/EntityLibs/Sentient.h"

class GunFlare : public ENTITYsentient {
public:
    void FromSpawn(int parentId, SpawnData* block) override { ENTITYsentient::FromSpawn(parentId, block); }
    void FromMap(PersistData* record, int mapIndex) override { ENTITYsentient::FromMap(record, mapIndex); }
    using ENTITYsentient::FromSpawn;
    void Despatch(int state, bool isTrigger) override;
    // The sentient's move, then one of the flash model's variants at random
    // (none to pick from a model without sub-models).
    void UpdatePosition() override;
    // The render matrix rolled about its own barrel axis (row 2) by a new
    // random angle from the shared generator on every call; the position
    // row unchanged.
    MathLib::Matrix GetRenderMatrix() const override;

    // The flash model of a weapon type, first or third person: none for 21,
    // 22 and 32; null answers that.
    static const char* FlashModelName(int weaponType, bool thirdPerson);
    // Loads that model anew, or drops the model for a type without one.
    void ChangeTo(int weaponType, bool thirdPerson);

private:
    // The flash name last loaded (a static name), for the trace.
    const char* shownFlash = nullptr;
    int Init();
    int MainLoop();
};

extern EntityFactoryOf<GunFlare> GunFlareFactoryBase;
