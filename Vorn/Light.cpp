#include "Vorn/Light.h"

namespace Vorn {

namespace {
ILightManager* gLightManager = nullptr;
}

ILightManager* EngineLightManager() {
    return gLightManager;
}

void SetEngineLightManager(ILightManager* manager) {
    gLightManager = manager;
}

} // namespace Vorn
