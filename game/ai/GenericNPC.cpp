#include "game/ai/GenericNPC.h"

#include "Components/EntityLibs/ModelInstance.h"
#include "Components/EntityLibs/Operatable.h"
#include "world/WorldEntities.h"

void ENTITYVEXAGenericNPC::FromSpawn(int parentId, SpawnData* block) {
    ENTITYhumanoid::FromSpawn(parentId, block);
}

void ENTITYVEXAGenericNPC::FromMap(PersistData* record, int mapIndex) {
    ENTITYhumanoid::FromMap(record, mapIndex);
}

void ENTITYVEXAGenericNPC::InitialiseEntityMembers() {
    ENTITYhumanoid::InitialiseEntityMembers();
    InitialiseAnimationMaps();
    flagsB &= ~ENTITYB_RUNS_IN_CUTSCENES;
}

bool ENTITYVEXAGenericNPC::ENTITYLoadModel(const char* modelName, const char* instanceName) {
    const bool result = ENTITYanimatedsentient::ENTITYLoadModel(modelName, instanceName);
    if (model) model->UseBlobShadow(true);
    return result;
}

namespace {
// The cosine of the tilt (45 degrees) up to which a figure counts as upright.
constexpr float kUprightEnough = 0.7071f;
} // namespace

MathLib::Matrix ENTITYVEXAGenericNPC::GetRenderMatrix() const {
    const MathLib::Matrix placed = ENTITYhumanoid::GetRenderMatrix();
    return model ? model->RootPose() * placed : placed;
}

void ENTITYVEXAGenericNPC::Run() {
    ENTITYanimatedsentient::Run();
    // The blob shadow stands for an upright figure's shadow: a body its
    // clips have tipped over (more than halfway to lying) lies on the floor
    // itself and casts none.
    if (model) model->UseBlobShadow(model->RootPose().row[1].y > kUprightEnough);
    ProcessMyMessages();
}

void ENTITYVEXAGenericNPC::ProcessMyMessages() {
    if (!LookForMessage(MSG_SELECT_REQUEST)) return;
    int requester = -1;
    ReadMessageID(requester);
    SemaphoreSelectionData(requester);
}

void ENTITYVEXAGenericNPC::SemaphoreSelectionData(int requesterId) {
    const int targetable = (flagsA & ENTITY_NOT_ALIVE) ? 0 : (IsTargetable() ? 1 : 0);
    const int restrainable = IsRestrainable() ? 1 : 0;
    packet* supplement = nullptr;
    if (!OpenMessageData(&supplement, 2)) return;
    AddMessagePacketBlockINT(targetable);
    AddMessagePacketBlockINT(restrainable);
    if (WorldEntities* w = EntityWorld())
        w->WORLDSendMessage(id, MSG_SELECT_REPLY_NPC, requesterId, MathLib::Vec3f{0, 0, 0}, id, supplement);
    CloseMessageData(supplement);
}
