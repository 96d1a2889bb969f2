// Level kinds and development switches (see LevelList.h).
#include "core/LevelList.h"

#include "FrontEnd/GameInfo.h"
#include "platform/ee/kernel.h"

bool IsCoopLevel(const char*) {
    return false;
}
bool IsDeathMatchLevel(const char*) {
    return false;
}
bool IsSinglePlayerLevel(const char* levelName) {
    return !IsCoopLevel(levelName) && !IsDeathMatchLevel(levelName);
}

bool UseOldFrontend() {
    return false;
}
bool UseAnyLevel() {
    return false;
}

// No screen yet: the notice goes to the console.
void LevelSelectedText(const char* text) {
    scePrintf("%s", text);
}

void GameSelection() {
    GameInfo::GameType = 2;
}
int PlayerNumberSelection() {
    return 2;
}
