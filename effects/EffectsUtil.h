// The particle effects' resource handler and fire-and-forget effects.
#pragma once

namespace MathLib {
struct Matrix;
}

namespace EffectsUtil {

void OpenDependencyHandler();
void CloseDependencyHandler();
void ClearDependencyHandler();
bool DependencyHandlerOpen();

namespace Persistent {
// Advances the fire-and-forget effects to the world time.
void Update(float worldTime);
// Loads the named particle effect at the transform and keeps it until it
// finishes. The effects themselves are not drawn yet: the spawn is kept as
// a count and the last name, cleared by Reset.
void Spawn(char const* effect, MathLib::Matrix const& transform);
// How many effects were spawned since the last Reset, and the last name.
int SpawnCount();
const char* LastSpawned();
// Destroys them.
void Reset();
// The world time of the last update (tests).
float LastUpdateTime();
} // namespace Persistent

} // namespace EffectsUtil
