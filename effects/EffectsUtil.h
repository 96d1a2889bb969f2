// The particle effects' resource handler and fire-and-forget effects.
#pragma once

namespace EffectsUtil {

void OpenDependencyHandler();
void CloseDependencyHandler();
void ClearDependencyHandler();
bool DependencyHandlerOpen();

namespace Persistent {
// Advances the fire-and-forget effects to the world time.
void Update(float worldTime);
// Destroys them.
void Reset();
// The world time of the last update (tests).
float LastUpdateTime();
} // namespace Persistent

} // namespace EffectsUtil
