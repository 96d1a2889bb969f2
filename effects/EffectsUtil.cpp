#include "effects/EffectsUtil.h"

namespace EffectsUtil {

namespace {
bool handlerOpen = false;
float lastUpdate = 0.0f;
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
void Reset() {}
float LastUpdateTime() {
    return lastUpdate;
}
} // namespace Persistent

} // namespace EffectsUtil
