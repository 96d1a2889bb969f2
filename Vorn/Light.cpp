/*
 * The override sits in a file-local pointer; setting null drops it, and the engine is then asked
 * afresh on each call.
 */
#include "Vorn/Light.h"

#include "Vorn/Vorn.h"
#include "core/MainLoop.h"

namespace Vorn {

namespace {
ILightManager* gLightManager = nullptr;
}

ILightManager* EngineLightManager() {
    if (gLightManager) return gLightManager;
    return theVorn ? theVorn->GetLightManager() : nullptr;
}

void SetEngineLightManager(ILightManager* manager) {
    gLightManager = manager;
}

} // namespace Vorn
