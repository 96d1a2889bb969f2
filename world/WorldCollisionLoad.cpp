// The world's side of the collision library: debug lines and spheres drawn
// through the renderer's world manager.
#include "Components/MathLib/MathLib"
#include "Vorn/Vorn.h"
#include "core/MainLoop.h"
#include "world/World.h"

void World::DrawLine(const MathLib::Vec3f& from, const MathLib::Vec3f& to, unsigned int colour) {
    if (!theVorn) return;
    if (Vorn::IWorldManager* wm = theVorn->GetWorldManager()) wm->DebugLine(from, to, colour);
}

void World::DrawSphere(const MathLib::Vec3f& c, float r, unsigned int colour) {
    // The ring in the identity orientation: 32 points joined, the last back
    // to the first.
    MathLib::Vec3f pts[32];
    for (int i = 0; i < 32; ++i) {
        const float a = static_cast<float>(i) * (2.0f * MathLib::gPI / 32.0f);
        pts[i] = MathLib::Vec3f{c.x + r * MathLib::TableSin(a), c.y, c.z - r * MathLib::TableCos(a)};
    }
    for (int i = 0; i < 32; ++i) DrawLine(pts[i], pts[(i + 1) % 32], colour);
}
