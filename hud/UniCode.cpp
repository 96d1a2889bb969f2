// The text manager.
#include "hud/UniCode.h"

UniCode* pUniCode = nullptr;

UniCode::UniCode() {}
UniCode::~UniCode() {}

void UniCode::LoadinLevelSpecificText(int, const char* levelName, bool) {
    levelText = levelName ? levelName : "";
}

void UniCode::CleanUp() {
    levelText.clear();
}
