#include "GameEntities/HEADERS/RectanglePolygon.h"

#include <cstring>

#include "core/DbgPrint.h"

// The table entry of the game: a sentient-class record of version 0 with no
// parameters, whatever the class derives from on this build.
EntityFactoryOf<RectanglePolygon> RectanglePolygonFactory{"RectanglePolygon", "ENTITYsentient", 0, 0};

bool RectanglePolygon::ENTITYLoadModel(const char* shaderName, const char*) {
    if (!shaderName || !*shaderName) {
        DbgPrint("WARNING: RectanglePolygon %d: no shader given; nothing is drawn\n", id);
        shader[0] = '\0';
        return false;
    }
    if (std::strlen(shaderName) >= sizeof shader) {
        DbgPrint("WARNING: RectanglePolygon %d: shader name too long; nothing is drawn\n", id);
        shader[0] = '\0';
        return false;
    }
    std::strcpy(shader, shaderName);
    return true;
}
