#include "effects/EffectsUtil.h"

#include <string>

namespace EffectsUtil {

namespace {
bool handlerOpen = false;
float lastUpdate = 0.0f;
int spawnCount = 0;
std::string lastSpawned;
} // namespace

void OpenDependencyHandler() {
    handlerOpen = true;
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
    lastSpawned = effect ? effect : "";
}
int SpawnCount() {
    return spawnCount;
}
const char* LastSpawned() {
    return lastSpawned.c_str();
}
void Reset() {
    spawnCount = 0;
    lastSpawned.clear();
}
float LastUpdateTime() {
    return lastUpdate;
}
} // namespace Persistent

} // namespace EffectsUtil
