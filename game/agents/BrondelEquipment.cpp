/*
 * Attaches a small model to a bone of its parent entity and keeps it there. The spawn block or map
 * record must supply kind before Init, which picks the model from it; a failed read makes it 0.
 * After Init the state loop only sleeps, and UpdatePosition does the following. Membership of the
 * SELECTABLEITEMS group runs from InitialiseEntityMembers to RemoveMeFromWorld.
 */
#include "game/agents/BrondelEquipment.h"

#include "Components/EntityLibs/SpawnData.h"
#include "core/DbgPrint.h"
#include "world/PersistData.h"
#include "world/WorldEntities.h"

constinit EntityFactoryOf<BrondelEquipment> BrondelEquipmentFactoryBase{"BrondelEquipment", "ENTITYsentient", 6161, 1};

void BrondelEquipment::FromSpawn(int parent, SpawnData* block) {
    ENTITYsentient::FromSpawn(parent, block);
    if (!block || !block->HasData()) return;
    kind = block->ReadSpawnBlockINT();
    if (block->ReadOverrun()) {
        DbgPrint("WARNING: BrondelEquipment::FromSpawn: short spawn block; the hacking device\n");
        kind = 0;
    }
}

void BrondelEquipment::FromMap(PersistData* record, int mapIndex) {
    ENTITYsentient::FromMap(record, mapIndex);
    if (!record) return;
    unsigned int header = 0;
    // The header precedes kind in the record, so it is read first even though its value goes
    // unused.
    record->ReadHeader(&header);
    if (!record->ReadIntData(&kind)) kind = 0;
}

void BrondelEquipment::InitialiseEntityMembers() {
    ENTITYsentient::InitialiseEntityMembers();
    flagsA |= 0x800000u;
    if (WorldEntities* w = EntityWorld()) w->WORLDAddToWorldGroup(id, "SELECTABLEITEMS");
}

void BrondelEquipment::RemoveMeFromWorld(bool fromOwnThread) {
    if (WorldEntities* w = EntityWorld()) w->WORLDRemoveFromWorldGroup(id, "SELECTABLEITEMS");
    ENTITYsentient::RemoveMeFromWorld(fromOwnThread);
}

int BrondelEquipment::Init() {
    InitialiseEntityMembers();
    WorldEntities* w = EntityWorld();
    if (flagsA & 0x400u) {
        flagsB |= 2u;
        if (w) w->WORLDMakeDependency(id, parentId);
    }
    ENTITYLoadModel(ModelForKind(kind), nullptr);
    SetGravity(false);
    return 1;
}

int BrondelEquipment::MainLoop() {
    for (;;) {
        const int forced = SleepInState();
        // State 1 is this loop, so a request for it just sleeps again; another non-negative state
        // is returned to switch to it.
        if (forced >= 0 && forced != 1) return forced;
    }
}

void BrondelEquipment::UpdatePosition() {
    WorldEntities* w = EntityWorld();
    MathLib::Matrix bone, parent;
    // If a lookup fails, the previous matrix stands. The bone transform applies first, then the
    // parent's.
    if (w && w->WORLDEntityLinkedToBoneTransform(id, parentId, "gundummy", bone) && w->GetEntityFromWorld(parentId) &&
        w->WORLDEntityLinkedToBoneTransform(id, parentId, -1, parent))
        matrix = bone * parent;
}

void BrondelEquipment::Despatch(int state, bool isTrigger) {
    static int (BrondelEquipment::*const kStates[])() = {
        &BrondelEquipment::FlagScriptScheduleManager, &BrondelEquipment::RunScript,
        &BrondelEquipment::FlagScriptExecutionManager, &BrondelEquipment::Init, &BrondelEquipment::MainLoop};
    // -3 is the state of the first entry, so Init is state 0 and MainLoop state 1.
    DespatchStates(this, state, isTrigger, kStates, -3);
}
