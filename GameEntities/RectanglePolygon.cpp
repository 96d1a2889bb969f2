#include "GameEntities/HEADERS/RectanglePolygon.h"

#include <cstring>

#include "Vorn/Vorn.h"
#include "core/DbgPrint.h"
#include "core/MainLoop.h"
#include "core/ResourceManager.h"

// The table entry of the game: a sentient-class record of version 0 with no
// parameters, whatever the class derives from on this build.
EntityFactoryOf<RectanglePolygon> RectanglePolygonFactoryBase{"RectanglePolygon", "ENTITYsentient", 0, 0};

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

void RectanglePolygon::Render() {
    if (!shader[0] || !theVorn) return;
    Vorn::ITriangleRenderer* triangles = theVorn->GetTriangleRenderer();
    if (!triangles) return;
    const int material = triangles->FindMaterial(
        RsrcManager::ResourceHandle(shader, RsrcManager::ResourceMgr::GetSingleton()->GetDefaultResourcePool()));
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
}
