// A flat rectangle laid on the floor (an NPC's chalk outline or blood pool):
// spawned by its NPC, it takes the shader it is given as its model and keeps
// the matrix and scale its spawner gives it. It is drawn every frame once its
// shader is given (the shader's name finds the package texture it is drawn
// with); until then it is an empty marker.
#pragma once

#include "Components/EntityLibs/Entity.h"
#include "Components/EntityLibs/EntityFactory.h"

class RectanglePolygon : public Entity {
public:
    // Loads the shader as the polygon's look; false (nothing drawn) when it
    // cannot be loaded.
    bool ENTITYLoadModel(const char* shaderName, const char* instanceName) override;

    // Every frame: the rectangle through the renderer's triangles.
    void Run() override { Render(); }
    // Two world triangles over the rectangle in the plane of the matrix's x
    // and z rows, 2 x scale.x by 2 x scale.z, textured with the shader's
    // material; nothing before a shader is given.
    void Render();

    // The shader loaded last ("" before one is given).
    const char* ShaderName() const { return shader; }

private:
    char shader[128] = {};
};

// The polygon's factory ("RectanglePolygon").
extern EntityFactoryOf<RectanglePolygon> RectanglePolygonFactoryBase;
