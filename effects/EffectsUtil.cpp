/*
 * Opens the effects registry with its particle types and constructors, and flags whether the
 * handler is open. The Persistent functions share file-level state. A spawn there only raises a
 * count and records a name, which stay readable until Reset.
 */
#include "effects/EffectsUtil.h"

#include <string>

#include "platform/ee/kernel.h"
#include "platform/host/Settings.h"

namespace EffectsUtil {

namespace {
bool handlerOpen = false;
float lastUpdate = 0.0f;
int spawnCount = 0;
std::string lastSpawned;
} // namespace

void ConstructUnit() {
    ConstructRegistry();
}

void OpenDependencyHandler() {
    // Comes first because the trace below reads globalEnvironment directly.
    ConstructRegistry();
    handlerOpen = true;
    RegisterParticleInterfaces();
    RegisterParticleConstructors();
    if (platform::TraceOn("effects"))
        scePrintf("effects: registry opened: %d types, %d constructors\n", int(globalEnvironment.types.size()),
                  int(globalEnvironment.constructors.size()));
}
void CloseDependencyHandler() {
    handlerOpen = false;
}
void ClearDependencyHandler() {}
bool DependencyHandlerOpen() {
    return handlerOpen;
}

namespace Persistent {
void Update(float worldTime) {
    lastUpdate = worldTime;
}
void Spawn(char const* effect, MathLib::Matrix const&) {
    ++spawnCount;
    // A null name still counts and is stored as empty, since std::string cannot take null.
    lastSpawned = effect ? effect : "";
}
int SpawnCount() {
    return spawnCount;
}
const char* LastSpawned() {
    // The pointer may go stale at the next Spawn or Reset.
    return lastSpawned.c_str();
}
// Leaves the last update time as it was.
void Reset() {
    spawnCount = 0;
    lastSpawned.clear();
}
float LastUpdateTime() {
    return lastUpdate;
}
} // namespace Persistent

} // namespace EffectsUtil
