// The base of every computer-controlled human body: a humanoid that answers
// selection requests with whether it may be restrained and targeted, shows
// a blob shadow, ignores the humanoid's touch reaction, and is drawn lying
// where its clips lay it down.
#pragma once

#include "Components/EntityLibs/Humanoid.h"
#include "Components/MathLib/MathLib"

// The reply to a selection request: two INT blocks, targetable then
// restrainable.
constexpr int MSG_SELECT_REPLY_NPC = 0x40040;

class ENTITYVEXAGenericNPC : public ENTITYhumanoid {
public:
    ENTITYVEXAGenericNPC() = default;
    ~ENTITYVEXAGenericNPC() override = default;

    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void InitialiseEntityMembers() override;
    bool ENTITYLoadModel(const char* model, const char* instanceName) override;
    void Run() override;
    void ProcessMyMessages() override;
    void EntityCollisionHandler(ENTITYcollisionable*, COLLISION_REC&, bool) override {}
    // The body's figure is bound to its skeleton's root, which the skeleton
    // draws at a fixed place: the turn its clips give the root (a fall onto
    // the floor, a body lying wounded or dead) turns the drawn placement.
    MathLib::Matrix GetRenderMatrix() const override;

    virtual bool IsRestrainable() { return false; }
    virtual bool IsTargetable() { return true; }

    void SemaphoreSelectionData(int requesterId);
};
