/*
 * Lays decal quads on surfaces and keeps those laid on entities in step with them. Add builds a
 * quad with CreateDecal, probes the surface under its corners and hands it to the renderer's
 * store, which answers with a serial. For a decal on a carrier, that serial is kept with the
 * corners in the collision shape's frame, and Follow turns them back into world positions to move
 * the stored decal. The riding list is ordered oldest first, which Add relies on when it must make
 * room.
 */
#include "world/DecalManager.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "Components/EntityLibs/Entity.h"
#include "Components/EntityLibs/ModelInstance.h"
#include "Components/MathLib/RandKnuth.h"
#include "Vorn/DecalManager.h"
#include "Vorn/Vorn.h"
#include "collision/RayCast.h"
#include "core/MainLoop.h"
#include "core/ResourceManager.h"
#include "world/World.h"

namespace {

constexpr float kPi = 3.14159265358979323846f;

} // namespace

// The normal should have unit length: v is a cross product with it, so another length would
// stretch the size.y side as well as change the offset. The shader name is not used.
void CreateDecal(const char*, const MathLib::Vec3f& p, const MathLib::Vec3f& n, const MathLib::Vec2f& size,
                 MathLib::Vec3f* corners) {
    // The axis of the normal's smallest component (the lower index on a tie).
    const float c[3] = {std::fabs(n.x), std::fabs(n.y), std::fabs(n.z)};
    // The axis least aligned with the normal keeps the cross product away from zero. For the
    // normal (0, 1, 0), x and z tie at 0, x is chosen, and u comes out as (0, 0, -1).
    int j = 0;
    if (c[1] < c[j]) j = 1;
    if (c[2] < c[j]) j = 2;
    MathLib::Vec3f a{j == 0 ? 1.0f : 0.0f, j == 1 ? 1.0f : 0.0f, j == 2 ? 1.0f : 0.0f};
    MathLib::Vec3f u = Normalised(Cross(n, a));
    MathLib::Vec3f v = Cross(n, u);
    float theta = kPi * MathLib::gRandKnuth.RandSigned().x;
    MathLib::Matrix r(MathLib::Vec4f{n.x, n.y, n.z, 0.0f}, theta, MathLib::Vec4f{0.0f, 0.0f, 0.0f, 1.0f});
    MathLib::Vec3f u2 = r.TransformDirection(MathLib::Vec4f{u.x, u.y, u.z, 0.0f}).Xyz();
    MathLib::Vec3f v2 = r.TransformDirection(MathLib::Vec4f{v.x, v.y, v.z, 0.0f}).Xyz();
    MathLib::Vec3f h = u2 * (size.x / 2.0f);
    MathLib::Vec3f w = v2 * (size.y / 2.0f);
    MathLib::Vec3f off = p + n;
    corners[0] = h + w + off;
    corners[1] = h - w + off;
    corners[2] = MathLib::Vec3f{0, 0, 0} - h - w + off;
    corners[3] = MathLib::Vec3f{0, 0, 0} - h + w + off;
}

DecalManager::DecalManager() {
    // Room for the full limit up front, so adding a rider does not reallocate.
    riding.reserve(kMaxRiding);
}

DecalManager::~DecalManager() {
    Clear();
}

void DecalManager::Clear() {
    // The records go even without a renderer; left behind, they would have Follow moving serials
    // the store had already cleared.
    riding.clear();
    if (!theVorn) return;
    if (Vorn::IDecalManager* store = theVorn->GetDecalManager()) store->Clear();
}

void DecalManager::Add(const char* shader, const MathLib::Vec3f& point, const MathLib::Vec3f& normal,
                       const MathLib::Vec2f& size, unsigned int rayFlags, Entity* carrier) {
    if (!shader) return;
    // A zero (or NaN) normal gives no plane to lay a quad in.
    float len = normal.Magnitude();
    if (!(len > 0.0f)) return;
    MathLib::Vec3f corners[4];
    CreateDecal(shader, point, normal, size, corners);
    // On a carrier the rays see the entities too (group 8), and the nearest
    // surface under each corner must be the same shape of the carrier's.
    const Collision::MColObject* shape = nullptr;
    for (const MathLib::Vec3f& c : corners) {
        // A corner floats one normal above the surface, so with a unit normal the ray runs from 3
        // above it to 1 below.
        const Collision::MRayObjRec* hit =
            RayCast(c + normal * 2.0f, c - normal * 2.0f, carrier ? 9 : 1, 0xffff, rayFlags, nullptr);
        // One corner without a surface rejects the whole decal, so none hangs over an edge.
        if (!hit) return;
        if (!carrier) continue;
        const Collision::MColObject* o = hit->object;
        if (!o || o->userKind != 1 || o->userData != carrier || (shape && o != shape)) return;
        shape = o;
    }
    if (!theVorn) return;
    Vorn::IDecalManager* store = theVorn->GetDecalManager();
    if (!store) return;
    const std::uint32_t serial = store->AddDecal(
        RsrcManager::ResourceHandle(shader, RsrcManager::ResourceMgr::GetSingleton()->GetDefaultResourcePool()),
        corners);
    // Level decals do not move and need no record, and a serial of 0 leaves nothing to follow.
    if (!carrier || serial == 0) return;
    if (riding.size() >= static_cast<std::size_t>(kMaxRiding)) Drop(0);
    Riding r{serial, carrier->id, carrier, shape, {}};
    // The inverse transform undoes the shape's current placement; Follow applies the placement of
    // its own frame to the same points.
    for (int i = 0; i < 4; ++i) r.local[i] = shape->inverse.TransformPoint(corners[i]);
    riding.push_back(r);
}

void DecalManager::Drop(std::size_t index) {
    if (theVorn)
        if (Vorn::IDecalManager* store = theVorn->GetDecalManager())
            store->MoveDecal(riding[index].serial, nullptr, false);
    // Erased last, because the serial is read from the record above.
    riding.erase(riding.begin() + static_cast<std::ptrdiff_t>(index));
}

void DecalManager::Follow(World& world) {
    Vorn::IDecalManager* store = theVorn ? theVorn->GetDecalManager() : nullptr;
    for (std::size_t i = 0; i < riding.size();) {
        const Riding& r = riding[i];
        const Entity* e = world.GetEntityFromWorld(r.carrierId);
        // The order of tests matters. Comparing the entity found by id with the stored pointer
        // catches a missing entity or another one under that id, and the shape is used below only
        // once the model confirms it still holds it.
        if (!store || e != r.carrier || !e->model || !e->model->HoldsCollisionObject(r.shape)) {
            // The next record slides into this index, so i stays put and r must not be used again.
            Drop(i);
            continue;
        }
        MathLib::Vec3f corners[4];
        for (int k = 0; k < 4; ++k) corners[k] = r.shape->world.TransformPoint(r.local[k]);
        if (!store->MoveDecal(r.serial, corners, !(e->flagsA & ENTITY_INVISIBLE))) {
            // The store did not accept the move, so only the record is removed, with no further
            // call to the store.
            riding.erase(riding.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        ++i;
    }
}
