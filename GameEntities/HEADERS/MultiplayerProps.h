// The props of the multiplayer maps: the grenade box and the health station
// run their own behaviour; the briefcase, the hill and the flag hold the
// state, sound and looks their game modes read and drive. All start hidden;
// the mode that uses them shows them.
#pragma once

#include "Components/EntityLibs/EntityFactory.h"
#include "Components/EntityLibs/Sentient.h"
#include "GameEntities/HEADERS/VEXAOperatable.h"

namespace KAV {
// Declared only by name because the props hold plain pointers to it; code that calls through such
// a pointer must include the full definition.
class ISndResource;
}
namespace Vorn {
class ILight;
}

class DM_GrenadePickup : public ENTITYsentient {
public:
    static constexpr const char* kModel = "SCENEITEMS\\MULTIPLAYER\\Grenade-box.AMF";
    ~DM_GrenadePickup() override = default;
    // Declaring this override hides any other FromSpawn overload of the base for calls made
    // through this type; MainPlayerSwitch keeps them with a using-declaration, this class does
    // not.
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void InitialiseEntityMembers() override;
    void Run() override;
    void Despatch(int state, bool isTrigger) override;

    float PickupRadius = 0.0f;
    int GrenadeType = 0;
    float RespawnTime = 0.0f;
    bool PickupsEnabled = false;
    float RespawnCountdown = 0.0f;
    KAV::ISndResource* CollectedSound = nullptr;

private:
    int Init();
    int MainLoop();
};

class DM_HealthPoint : public ENTITYVEXAOperatable {
public:
    static constexpr const char* kModel = "SCENEITEMS\\MULTIPLAYER\\HEALTH-POINT.AMF";
    static constexpr int kOperateHold = 0x1F40400;
    ~DM_HealthPoint() override = default;
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void InitialiseEntityMembers() override;
    void ProcessMyMessages() override;
    void EnquireMethod(int requesterId) override;
    void SemaphoreSelectionData(int requesterId) override;
    void Despatch(int state, bool isTrigger) override;

    // This flag, the id and the vector describe one activation. They are separate from the hold's
    // three fields below, so recording one does not overwrite the other.
    bool ActivateSeen = false;
    int Activator = -1;
    MathLib::Vec3f ActivatorVector{};
    bool HoldSeen = false;
    int Holder = -1;
    MathLib::Vec3f HolderVector{};
    int Operator = -1;
    // A member rather than a local, so the amount outlives a single call of a state method; as a
    // float it can also hold less than one whole unit.
    float HealAccumulator = 0.0f;
    // Unlike the other flags here it starts true, so a new station counts as unused until
    // something clears it.
    bool FirstUse = true;
    bool FullReported = false;
    KAV::ISndResource* IdleSound = nullptr;
    KAV::ISndResource* GiveSound = nullptr;
    KAV::ISndResource* FullSound = nullptr;
    KAV::ISndResource* FullErrorSound = nullptr;

private:
    int Init();
    int WaitingToBeOperated();
    int BeingOperated();
};

class HTB_Baby : public ENTITYsentient {
public:
    static constexpr const char* kModel = "SCENEITEMS\\MULTIPLAYER\\BRIEFCASE.AMF";
    ~HTB_Baby() override = default;
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void InitialiseEntityMembers() override;
    void Despatch(int state, bool isTrigger) override;
    // The caller passes the state as an argument, so repeating a call with the same value is not a
    // request to flip back.
    void TogglePickedUp(bool carried);

    float PickupRadius = 0.0f;
    KAV::ISndResource* CollectedSound = nullptr;
    KAV::ISndResource* DroppedSound = nullptr;
    bool Carried = false;
    KAV::ISndResource* IdleSound = nullptr;

private:
    int Init();
    int MainLoop();
};

class KOTH_Hill : public ENTITYsentient {
public:
    static constexpr const char* kModel = "SCENEITEMS\\MULTIPLAYER\\KOTH-AREA.AMF";
    ~KOTH_Hill() override = default;
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void InitialiseEntityMembers() override;
    // HillLight is a raw pointer and the destructor is defaulted, so destroying the hill does not
    // release the light; any release has to be done explicitly, before the pointer is lost.
    void RemoveMeFromWorld(bool fromOwnThread) override;
    void Despatch(int state, bool isTrigger) override;
    // The team is a parameter because the hill keeps no owner of its own, whereas STF_Flag stores
    // OwnerTeam and its SetColour takes no argument.
    void SetColour(int team);

    unsigned int StartHill = 0;
    float HillRadius = 0.0f;
    KAV::ISndResource* EnteredSound = nullptr;
    KAV::ISndResource* MovingSound = nullptr;
    Vorn::ILight* HillLight = nullptr;

private:
    int Init();
    int MainLoop();
};

class STF_Flag : public ENTITYVEXAOperatable {
public:
    static constexpr unsigned int FlagSecureMessage = 0xE19C2CE7u;
    // Sizes FlagNames and so bounds FlagNameIndex, whose valid values are 0 to 43. Change it
    // together with the table's definition, since missing initialisers would become 0.
    static constexpr int kNumFlagNames = 44;
    static const unsigned int FlagNames[kNumFlagNames];
    // A HUD message line: 128 characters with the terminator.
    static constexpr int kMessageChars = 128;
    // Request and reply differ only in bit 0x40000, so compare the whole value when telling them
    // apart.
    static constexpr int kOperateInfoRequest = 0x150400;
    static constexpr int kOperateInfoReply = 0x110400;
    ~STF_Flag() override = default;
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void InitialiseEntityMembers() override;
    void RemoveMeFromWorld(bool fromOwnThread) override;
    void Run() override;
    void ProcessMyMessages() override;
    void OperateMethod(int operatorId) override;
    void EnquireMethod(int requesterId) override;
    void SemaphoreSelectionData(int requesterId) override;
    // Worked out from the visibility bit on each call, so there is no second flag to keep in step:
    // while ENTITY_INVISIBLE is set the answer is false, and clearing it makes the answer true.
    bool GetShouldBeBracketed() override { return !(flagsA & ENTITY_INVISIBLE); }
    void Despatch(int state, bool isTrigger) override;
    bool SetColour();
    // Writes the capture line into a HUD line buffer of kMessageChars.
    void WriteCaptureLine(char16_t* buffer, int operatorSlot) const;

    float OperateTime = 0.0f;
    // Starts at -1 so that a flag nobody has taken is not mistaken for one held by a team numbered
    // 0.
    int OwnerTeam = -1;
    int FlagNameIndex = 0;
    KAV::ISndResource* ChangeFlagSound = nullptr;
    KAV::ISndResource* ChangeFlagErrorSound = nullptr;
    Vorn::ILight* FlagLight = nullptr;
    // Tells whether the id and vector below describe a request; their starting values, -1 and
    // zero, name no operator.
    bool OperateRequested = false;
    int OperateOperator = -1;
    MathLib::Vec3f OperateVector{};

private:
    int Init();
    int MainLoop();
};

// Declared extern so that including this header creates no factory objects; each one needs exactly
// one definition in a source file.
extern EntityFactoryOf<DM_GrenadePickup> DM_GrenadePickupFactoryBase;
extern EntityFactoryOf<DM_HealthPoint> DM_HealthPointFactoryBase;
extern EntityFactoryOf<HTB_Baby> HTB_BabyFactoryBase;
extern EntityFactoryOf<KOTH_Hill> KOTH_HillFactoryBase;
extern EntityFactoryOf<STF_Flag> STF_FlagFactoryBase;
