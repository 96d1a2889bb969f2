// A flat rectangle drawn in the world every frame without a model: an NPC's
// chalk outline or blood pool laid under the body, or a stain a level places
// with a shader name in place of a model name. It lies in the plane of its
// matrix's x and z rows, 2 x scale.x by 2 x scale.z, centred on the entity,
// and never moves by itself: its owner sets its matrix and scale.
#pragma once

#include "Components/EntityLibs/EntityFactory.h"
#include "Components/EntityLibs/Sentient.h"

class RectanglePolygon : public ENTITYsentient {
public:
    static constexpr int kMaterialNameSize = 128;

    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void InitialiseEntityMembers() override;
    // Keeps a copy of the first name as the material; loads nothing. True.
    bool ENTITYLoadModel(const char* shaderName, const char* instanceName) override;
    // The rectangle moves only when its owner moves it.
    void UpdatePosition() override {}
    void Despatch(int state, bool isTrigger) override;

    // State 1, once a frame: two world triangles (A-B-D, A-D-C) through the
    // renderer's triangles, with the material the name finds; nothing before
    // a name is given. Stays in state 1.
    int Render();

    // The material name kept ("" before one is given).
    const char* ShaderName() const { return materialName; }

private:
    int Init();
    char materialName[kMaterialNameSize] = {};
};

// The polygon's factory ("RectanglePolygon").
extern EntityFactoryOf<RectanglePolygon> RectanglePolygonFactoryBase;
