// The action rows every AI NPC action map begins with, and the base of the
// entities that only play animations.
#pragma once

#include "Components/EntityLibs/Humanoid.h"

// Rows 0 to 84 of every AI NPC action map; kinds add theirs from row 85.
constexpr int kNumNPCCommonActions = 85;
extern const ENTITYanimatedsentient::animactionmap NPCCommonActions[kNumNPCCommonActions];

// An entity that plays animations from the action maps it installs.
class ENTITYVEXAAnimPlayer : public ENTITYhumanoid {
public:
    ~ENTITYVEXAAnimPlayer() override = default;
    // The humanoid's initialisation, then the entity's action maps.
    void InitialiseEntityMembers() override;
    void InitialiseAnimationMaps() override {}
};
