// What a team agent holds in its hands besides its gun: the hacking device
// (kind 0) or the lock pick (kind 1). It rides on its holder's gun-dummy
// bone and is selectable.
#pragma once

#include "Components/EntityLibs/EntityFactory.h"
#include "Components/EntityLibs/Sentient.h"

class BrondelEquipment : public ENTITYsentient {
public:
    static constexpr const char* kHackingDeviceModel = "SCENEITEMS\\HACKDEVICE\\HACKING-DEVICE-LO.AMF";
    static constexpr const char* kLockPickModel = "SCENEITEMS\\LOCKPICK\\LOCKPICK-LO.AMF";

    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    using ENTITYsentient::FromSpawn;
    void InitialiseEntityMembers() override;
    void RemoveMeFromWorld(bool fromOwnThread) override;
    void UpdatePosition() override;
    void Despatch(int state, bool isTrigger) override;
    static const char* ModelForKind(int kind) { return kind == 1 ? kLockPickModel : kHackingDeviceModel; }

    int Init();
    int MainLoop();

    int kind = 0;
};

extern EntityFactoryOf<BrondelEquipment> BrondelEquipmentFactoryBase;
