// The move of an animated sentient: its animations carry it forward, so the
// modifier only steers (toward the goal, a steering vector or along the route
// on smooth curves), asks for root motion and checks arrival and sight.
#pragma once

#include "Components/EntityLibs/MovementModifier.h"

class ENTITYanimatedsentient;

class AnimatedMovementModifier : public MovementModifier {
public:
    using MovementModifier::MovementModifier;
    void Run();

    ENTITYanimatedsentient* animatedOwner = nullptr;
};
