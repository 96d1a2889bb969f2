/*
 * Loads a model picked from two integers and keeps it on the parent's head bone. Both must arrive
 * through FromSpawn or FromMap before Init, which looks the model up once; a pair without a model
 * leaves the entity with none loaded. MainLoop then mirrors the parent's stopped state, applies
 * messages to flagsA and removes the entity once its parent is gone, while UpdatePosition sets the
 * matrix.
 */
#include "game/agents/Mask.h"

#include <bit>

#include "Components/EntityLibs/SpawnData.h"
#include "core/DbgPrint.h"
#include "world/PersistData.h"
#include "world/WorldEntities.h"

constinit EntityFactoryOf<Mask> MaskFactoryBase{"Mask", "ENTITYsentient", 10090, 1};

void Mask::FromSpawn(int parent, SpawnData* block) {
    ENTITYsentient::FromSpawn(parent, block);
    if (!block || !block->HasData()) return;
    agentKind = block->ReadSpawnBlockINT();
    maskType = block->ReadSpawnBlockINT();
    // Both values are reset together, because a half-read pair could select a wrong model; (0, 0)
    // matches no entry in ModelFor.
    if (block->ReadOverrun()) {
        DbgPrint("WARNING: Mask::FromSpawn: short spawn block; no mask model\n");
        agentKind = maskType = 0;
    }
}

void Mask::FromMap(PersistData* record, int mapIndex) {
    ENTITYsentient::FromMap(record, mapIndex);
    if (!record) return;
    unsigned int header = 0;
    record->ReadHeader(&header);
    if (!record->ReadIntData(&agentKind) || !record->ReadIntData(&maskType)) agentKind = maskType = 0;
}

const char* Mask::ModelFor(int agentKind, int maskType) {
    if (agentKind == 0 && maskType == 1) return "Weapons\\Gasmask-sniper.AMF";
    if (agentKind == 0 && maskType == 2) return "Weapons\\Nightvision-sniper.AMF";
    if (agentKind == 1 && maskType == 1) return "Weapons\\Gasmask-techguy.AMF";
    if (agentKind == 1 && maskType == 2) return "Weapons\\Nightvision-techguy.AMF";
    return nullptr;
}

MathLib::Matrix Mask::HeadRotation() {
    // The bit patterns fix the floats exactly, at about 3.141593 and 1.570797: a half and a
    // quarter turn in radians.
    return MathLib::Matrix(0.0f, std::bit_cast<float>(0x40490fdcu), std::bit_cast<float>(0x3fc90fdcu),
                           MathLib::Vec4f{0, 0, 0, 1});
}

int Mask::Init() {
    if (const char* model = ModelFor(agentKind, maskType)) ENTITYLoadModel(model, nullptr);
    if (flagsA & 0x400u) {
        flagsB |= 2u;
        if (WorldEntities* w = EntityWorld()) w->WORLDMakeDependency(id, parentId);
    }
    return 1;
}

int Mask::MainLoop() {
    for (;;) {
        // Of the two messages drained below, 0x1b0004 comes second, so with both queued bit 0x100
        // ends up clear whichever was sent first.
        if (StoppedByParent())
            flagsA |= 0x40000u;
        else
            flagsA &= ~0x40000u;
        while (LookForMessage(0x1a0004)) flagsA |= 0x100u;
        while (LookForMessage(0x1b0004)) flagsA &= ~0x100u;
        if (Entity::IsDependeeRemoved(parentId)) {
            Entity::RemoveEntityFromWorld(id);
            return 1;
        }
        const int forced = SleepInState();
        if (forced >= 0 && forced != 1) return forced;
    }
}

void Mask::UpdatePosition() {
    WorldEntities* w = EntityWorld();
    MathLib::Matrix head, parent;
    // The fixed turn applies first, then the head bone, then the parent; a failed lookup keeps the
    // old matrix.
    if (w && w->WORLDEntityLinkedToBoneTransform(id, parentId, "Bip01 Head", head) && w->GetEntityFromWorld(parentId) &&
        w->WORLDEntityLinkedToBoneTransform(id, parentId, -1, parent))
        matrix = HeadRotation() * head * parent;
}

void Mask::Despatch(int state, bool isTrigger) {
    static int (Mask::*const kStates[])() = {&Mask::FlagScriptScheduleManager, &Mask::RunScript,
                                             &Mask::FlagScriptExecutionManager, &Mask::Init, &Mask::MainLoop};
    DespatchStates(this, state, isTrigger, kStates, -3);
}
