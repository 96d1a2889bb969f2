// A communications dish brought down in two operations: the hack device
// turns it, explosives put a charge on its "Bomb-placement" bone; once the
// turn has finished and the charge is in place the charge goes off 3 s
// later and the dish collapses. Explosives is the visible charge.
#pragma once

#include "Components/EntityLibs/EntityFactory.h"
#include "GameEntities/HEADERS/VEXAOperatable.h"

namespace KAV {
class ISndResource;
}

class SatelliteDish : public ENTITYVEXAOperatable {
public:
    static constexpr const char* kModel = "ANIMSKINS\\SCENEITEMS\\COMM_DISH.AMF";
    static const animactionmap DishActions[2];
    enum : int { DISH_INTACT = 0, DISH_TURNED = 1, DISH_ARMED = 2, DISH_COLLAPSED = 3 };

    ~SatelliteDish() override = default;
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void InitialiseEntityMembers() override;
    void Run() override;
    int MyAmountOfEditableSounds() const override { return 2; }
    KAV::ISndResource* MySoundResource(int i) const override;
    void SemaphoreSelectionData(int requesterId) override;
    void OperateMethod(int operatorId) override;
    void EnquireMethod(int requesterId) override;
    void Despatch(int state, bool isTrigger) override;
    void SpawnExplosives();
    void SpawnExplosion();

    KAV::ISndResource* DishExplosionSound = nullptr;
    KAV::ISndResource* DishTurnSound = nullptr;
    int DishState = DISH_INTACT;
    float DishFuseTime = -1.0f;
    int DishCharge = -1;

private:
    int Init();
    int Stay1();
    int Stay2();
    int Idle();
    void SetState(int s);
};

class Explosives : public ENTITYsentient {
public:
    static constexpr const char* kModel = "WEAPONS\\EXPLOSIVES.AMF";
    void Despatch(int state, bool isTrigger) override;

private:
    int Init();
    int MainLoop();
};

extern EntityFactoryOf<SatelliteDish> SatelliteDishFactoryBase;
extern EntityFactoryOf<Explosives> ExplosivesFactoryBase;
