// Two thin bases of the entity tree. ENTITYOperatable: every device the
// player and the agents can use joins the operable groups, carries the
// operable flag, answers selection requests and dispatches operate and
// enquiry messages to its protocol. ENTITYprojectile: thrown and fired
// objects take their collision identity from the entity that spawned them.
#pragma once

#include "Components/EntityLibs/AnimatedSentient.h"

// First-flag-word bits of operatable devices.
enum : unsigned int {
    ENTITY_SELECTABLE_ITEM = 0x800000,
    ENTITY_OPERABLE = 0x2000000,
};

// Message codes of the operatable protocol.
enum : int {
    MSG_SELECT_REQUEST = 0x10040,
    MSG_ACTIVATE = 0x20004,
    TARGETTHIS = 0x50004,
    MSG_SELECT_REPLY_OPERATABLE = 0x200040,
};

class ENTITYOperatable : public ENTITYanimatedsentient {
public:
    ENTITYOperatable() = default;
    ~ENTITYOperatable() override = default;
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void InitialiseEntityMembers() override;
    void RemoveMeFromWorld(bool fromOwnThread) override;
    void Run() override;
    void ProcessMyMessages() override;

    // Appended virtuals, in their fixed order.
    virtual void SemaphoreSelectionData(int requesterId);
    virtual void OperateMethod(int) {}
    virtual void EnquireMethod(int) {}

    void SetAutoRemoveFromOpItemsAfterOperate(bool on) { autoRemoveAfterOperate = on; }
    bool IsOperable() const { return flagsA & ENTITY_OPERABLE; }

    int operatedLatch = 0;
    bool autoRemoveAfterOperate = true;
    bool operatedThisLevel = false;
    unsigned int reusable = 0;
    unsigned int operableAtStart = 0;
};

// The flag a projectile copies from its firer.
constexpr unsigned int ENTITY_PROJECTILE_INHERITED = 0x400000;

class ENTITYprojectile : public ENTITYsentient {
public:
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;

    // Appended virtual.
    virtual void ProjectileHit(bool, unsigned short, MathLib::Vec3f, MathLib::Vec3f, int) {}
};
