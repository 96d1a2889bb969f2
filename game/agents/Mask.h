// The gas mask or night-vision goggles a team agent wears, shown as an
// entity of its own that follows the agent's head.
#pragma once

#include "Components/EntityLibs/EntityFactory.h"
#include "Components/EntityLibs/Sentient.h"

class Mask : public ENTITYsentient {
public:
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    using ENTITYsentient::FromSpawn;
    void UpdatePosition() override;
    void Despatch(int state, bool isTrigger) override;
    // The model of an agent kind (0 sniper, 1 tech) and mask type (1 gas,
    // 2 night vision); null for other combinations.
    static const char* ModelFor(int agentKind, int maskType);
    // The fixed turn between the head bone and the mask model.
    static MathLib::Matrix HeadRotation();

    int Init();
    int MainLoop();

    int agentKind = 0;
    int maskType = 0;
};

extern EntityFactoryOf<Mask> MaskFactoryBase;
