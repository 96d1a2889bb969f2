#include "GameEntities/HEADERS/RectanglePolygon.h"

#include <cstring>

#include "Vorn/Vorn.h"
#include "core/DbgPrint.h"
#include "core/MainLoop.h"
#include "core/ResourceManager.h"

// The table entry of the game: a sentient-class record of version 0 with no
// parameters, whatever the class derives from on this build.
EntityFactoryOf<RectanglePolygon> RectanglePolygonFactoryBase{"RectanglePolygon", "ENTITYsentient", 0, 0};

void RectanglePolygon::FromSpawn(int parentId, SpawnData* block) {
    ENTITYsentient::FromSpawn(parentId, block);
}

void RectanglePolygon::FromMap(PersistData* record, int mapIndex) {
    ENTITYsentient::FromMap(record, mapIndex);
}

void RectanglePolygon::InitialiseEntityMembers() {
    ENTITYsentient::InitialiseEntityMembers();
    // A map record's name arrives before this set-up (through FromMap's
    // model load): it is kept, so a placed stain draws.
    if (!(flagsA & ENTITY_MAP_MODEL)) materialName[0] = '\0';
}

bool RectanglePolygon::ENTITYLoadModel(const char* shaderName, const char*) {
    // A copy: a spawner's or a map record's string need not outlive the
    // rectangle.
    const std::size_t n = shaderName ? std::strlen(shaderName) : 0;
    if (n >= sizeof materialName) {
        DbgPrint("WARNING: RectanglePolygon::ENTITYLoadModel: material name of %zu characters is too long; nothing "
                 "is drawn.\n",
                 n);
        materialName[0] = '\0';
        return true;
    }
    if (n) std::memcpy(materialName, shaderName, n);
    materialName[n] = '\0';
    return true;
}

int RectanglePolygon::Render() {
    if (!materialName[0] || !theVorn) return 1;
    Vorn::ITriangleRenderer* triangles = theVorn->GetTriangleRenderer();
    if (!triangles) return 1;
    const int material = triangles->FindMaterial(
        RsrcManager::ResourceHandle(materialName, RsrcManager::ResourceMgr::GetSingleton()->GetDefaultResourcePool()));
    const MathLib::Vec3f p = matrix.row[3].Xyz();
    const MathLib::Vec3f x = matrix.row[0].Xyz() * scale.x;
    const MathLib::Vec3f z = matrix.row[2].Xyz() * scale.z;
    const Vorn::Colour white(1.0f, 1.0f, 1.0f, 1.0f);
    const Vorn::TriangleVertex a{p + x + z, 0.0f, 0.0f, white};
    const Vorn::TriangleVertex b{p - x + z, 1.0f, 0.0f, white};
    const Vorn::TriangleVertex c{p + x - z, 0.0f, 1.0f, white};
    const Vorn::TriangleVertex d{p - x - z, 1.0f, 1.0f, white};
    triangles->BeginTriangleList(static_cast<unsigned int>(material), false);
    for (const Vorn::TriangleVertex* v : {&a, &b, &d, &a, &d, &c}) triangles->RegisterVertex(*v);
    triangles->End();
    return 1;
}

int RectanglePolygon::Init() {
    SetGravity(false);
    return 1;
}

void RectanglePolygon::Despatch(int state, bool isTrigger) {
    static int (RectanglePolygon::*const kStates[])() = {
        &RectanglePolygon::FlagScriptScheduleManager, &RectanglePolygon::RunScript,
        &RectanglePolygon::FlagScriptExecutionManager, &RectanglePolygon::Init, &RectanglePolygon::Render};
    DespatchStates(this, state, isTrigger, kStates, -3);
}
