// The light manager the game's light entities reach the level's renderer
// lights through.
#pragma once

#include "Vorn/Render.h"

namespace Vorn {

// The manager set with SetEngineLightManager (tests and tools hand in their
// own), else the running engine's; null without either.
ILightManager* EngineLightManager();
void SetEngineLightManager(ILightManager* manager);

} // namespace Vorn
