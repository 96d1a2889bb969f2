// Humanoid entities: animated sentients whose contacts push them out only
// horizontally (their height comes from the floor probes). The NPC and agent
// classes derive from it.
#pragma once

#include "Components/EntityLibs/AnimatedSentient.h"

namespace Vorn {
class ModelModifier;
}

class ENTITYhumanoid : public ENTITYanimatedsentient {
public:
    ENTITYhumanoid() = default;
    ~ENTITYhumanoid() override;
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void InitialiseEntityMembers() override;
    void RemoveMeFromWorld(bool fromOwnThread) override;
    MathLib::Vec3f BasicCollision() override;

    // A model modifier the humanoid owns (null when none).
    Vorn::ModelModifier* humanoidModifier = nullptr;
    // The sound played when the body is struck (null when none).
    KAV::ISndResource* bodyImpactSound = nullptr;
};
