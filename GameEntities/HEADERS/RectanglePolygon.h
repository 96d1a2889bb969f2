// A flat rectangle laid on the floor (an NPC's chalk outline or blood pool):
// spawned by its NPC, it takes the shader it is given as its model and keeps
// the matrix and scale its spawner gives it. It is drawn once its model is
// loaded; until then it is an empty marker.
#pragma once

#include "Components/EntityLibs/Entity.h"
#include "Components/EntityLibs/EntityFactory.h"

class RectanglePolygon : public Entity {
public:
    // Loads the shader as the polygon's look; false (nothing drawn) when it
    // cannot be loaded.
    bool ENTITYLoadModel(const char* shaderName, const char* instanceName) override;

    // The shader loaded last ("" before one is given).
    const char* ShaderName() const { return shader; }

private:
    char shader[128] = {};
};

// The polygon's factory ("RectanglePolygon").
extern EntityFactoryOf<RectanglePolygon> RectanglePolygonFactory;
