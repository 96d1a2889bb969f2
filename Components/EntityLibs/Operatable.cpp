/*
 * Builds entities that can be switched on or operated by message, and projectiles that take their
 * collision identity from whoever spawned them. An operatable loads two flags from a spawn block
 * or map record, and InitialiseEntityMembers then turns them into entity flags and group
 * membership, so loading has to come first. After that, each Run does the base class's work before
 * answering queued messages.
 */
#include "Components/EntityLibs/Operatable.h"

#include "collision/Collision.h"
#include "world/PersistData.h"
#include "world/WorldEntities.h"

namespace {
constexpr const char* kOpItems = "OPITEMS";
constexpr const char* kSelectableItems = "SELECTABLEITEMS";
} // namespace

// ---- ENTITYOperatable ----

void ENTITYOperatable::FromSpawn(int parentId, SpawnData* block) {
    ENTITYanimatedsentient::FromSpawn(parentId, block);
    if (!block) return;
    reusable = block->ReadSpawnBlockBOOL();
    operableAtStart = block->ReadSpawnBlockBOOL();
}

void ENTITYOperatable::FromMap(PersistData* record, int mapIndex) {
    ENTITYanimatedsentient::FromMap(record, mapIndex);
    // Done before the record check, so a modelled entity gets its collision shapes even when there
    // is no record.
    if (model) SetCollision(COLL_STREE | COLL_BTREE | COLL_FOURTH);
    if (!record) return;
    unsigned int header = 0;
    // The header value is unused, but it has to be read to reach the two flags behind it.
    record->ReadHeader(&header);
    record->ReadBoolData(&reusable);
    record->ReadBoolData(&operableAtStart);
}

void ENTITYOperatable::InitialiseEntityMembers() {
    ENTITYanimatedsentient::InitialiseEntityMembers();
    WorldEntities* w = EntityWorld();
    if (w) w->WORLDAddToWorldGroup(id, kOpItems);
    if (operableAtStart) flagsA |= ENTITY_OPERABLE;
    flagsA |= ENTITY_SELECTABLE_ITEM;
    if (w) w->WORLDAddToWorldGroup(id, kSelectableItems);
    operatedThisLevel = false;
    SetGravity(false);
    operatedLatch = 0;
    autoRemoveAfterOperate = true;
}

void ENTITYOperatable::RemoveMeFromWorld(bool fromOwnThread) {
    if (WorldEntities* w = EntityWorld()) {
        w->WORLDRemoveFromWorldGroup(id, kOpItems);
        w->WORLDRemoveFromWorldGroup(id, kSelectableItems);
    }
    ENTITYanimatedsentient::RemoveMeFromWorld(fromOwnThread);
}

void ENTITYOperatable::ProcessMyMessages() {
    while (LookForMessage(TARGETTHIS)) {
        int sender = -1;
        ReadMessageID(sender);
        EnquireMethod(sender);
    }
    while (LookForMessage(MSG_ACTIVATE)) {
        // LookForMessage has already taken the message, so an activation that arrives while
        // inoperable is lost, not kept for later.
        if (!IsOperable()) continue; // consumed without effect
        int sender = -1;
        ReadMessageID(sender);
        OperateMethod(sender);
        operatedThisLevel = true;
        // Tested after OperateMethod returns, so a change it makes to either field still counts.
        if (autoRemoveAfterOperate && !reusable) flagsA &= ~ENTITY_OPERABLE;
    }
    // Requests are looked for only while the pending flag is set; one pass drains them all and
    // clears it.
    if (flagsA & ENTITY_SELECTION_PENDING) {
        while (LookForMessage(MSG_SELECT_REQUEST)) {
            int requester = -1;
            ReadMessageID(requester);
            SemaphoreSelectionData(requester);
        }
        flagsA &= ~ENTITY_SELECTION_PENDING;
    }
}

void ENTITYOperatable::Run() {
    ENTITYanimatedsentient::Run();
    ProcessMyMessages();
    // Checked after the messages, so an activation sets the latch in the same Run.
    if (operatedThisLevel) operatedLatch = 1;
}

void ENTITYOperatable::SemaphoreSelectionData(int requesterId) {
    packet* supplement = nullptr;
    if (!OpenMessageData(&supplement, 2)) return;
    AddMessagePacketBlockINT(-1);
    AddMessagePacketBlockINT(-1);
    if (WorldEntities* w = EntityWorld())
        w->WORLDSendMessage(id, MSG_SELECT_REPLY_OPERATABLE, requesterId, matrix.row[3].Xyz(), id, supplement);
    CloseMessageData(supplement);
}

// ---- ENTITYprojectile ----

void ENTITYprojectile::FromSpawn(int parentId, SpawnData* block) {
    ENTITYsentient::FromSpawn(parentId, block);
    Entity* parent = EntityFromWorld(parentId);
    if (!parent) return;
    if (parent->flagsA & ENTITY_COLLISIONABLE) {
        auto* firer = dynamic_cast<ENTITYcollisionable*>(parent);
        // Without an id from the parent, the projectile takes the counter's current value: at 7 it
        // gets 7 and leaves 8.
        if (!firer || !firer->MyModelCollisionID(collisionId))
            collisionId = Collision::WorldCollisionMgr().collisionIdCounter++;
    }
    if (parent->flagsA & ENTITY_PROJECTILE_INHERITED) flagsA |= ENTITY_PROJECTILE_INHERITED;
}

void ENTITYprojectile::FromMap(PersistData* record, int mapIndex) {
    ENTITYsentient::FromMap(record, mapIndex);
}
