// The game-data object and the host path prefix of development files.
#include "backend/gamedata.h"

#include <cstdio>
#include <cstring>

#include "core/FileSystem.h"

gamedata* GameData = nullptr;

const char* qibPrefix(const char* name) {
    static char buffer[512];
    if (!name) return nullptr;
    if (name[0] == '.') name += 1;
    else if (!use_cd) {
        const char* title = gVornTitleName ? gVornTitleName : "";
        int n = std::snprintf(buffer, sizeof buffer, "%s/ps2/%s", title, name);
        if (n < 0 || n > 511) {
            std::printf("qibPrefix: path for \"%s\" is longer than 511 characters\n", name);
            return nullptr;
        }
        return buffer;
    }
    if (std::strlen(name) > 511) {
        std::printf("qibPrefix: path for \"%s\" is longer than 511 characters\n", name);
        return nullptr;
    }
    std::strcpy(buffer, name);
    return buffer;
}
