// The world's side of the collision library: debug lines and spheres drawn
// through the renderer's world manager, and the level's triangle trees
// registered as passive collision objects.
#include "Components/MathLib/MathLib"
#include "Vorn/Vorn.h"
#include "collision/Collision.h"
#include "collision/CollisionInstance.h"
#include "core/MainLoop.h"
#include "world/World.h"

void World::DrawLine(const MathLib::Vec3f& from, const MathLib::Vec3f& to, unsigned int colour) {
    if (!theVorn) return;
    if (Vorn::IWorldManager* wm = theVorn->GetWorldManager()) wm->DebugLine(from, to, colour);
}

void World::DrawSphere(const MathLib::Vec3f& c, float r, unsigned int colour) {
    // The ring lies in the plane facing view 0's render camera: axis a runs
    // across the view, axis b completes it (the identity orientation, x and
    // -z, without a camera).
    MathLib::Vec3f a{1, 0, 0}, b{0, 0, -1};
    const WorldCamera* cam = theWorld && !theWorld->sceneViews.empty() ? theWorld->sceneViews[0].renderCam : nullptr;
    if (cam) {
        const MathLib::Vec4f& pos = cam->matrix.row[3];
        const MathLib::Vec4f& up = cam->matrix.row[1];
        MathLib::Vec3f v{c.x - pos.x, c.y - pos.y, c.z - pos.z};
        const float lv = v.Magnitude();
        if (lv > 0) {
            v = v * (1.0f / lv);
            const MathLib::Vec3f u{up.x, up.y, up.z};
            MathLib::Vec3f across{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
            const float la = across.Magnitude();
            if (la > 0) {
                a = across * (1.0f / la);
                b = MathLib::Vec3f{v.y * a.z - v.z * a.y, v.z * a.x - v.x * a.z, v.x * a.y - v.y * a.x};
            }
        }
    }
    MathLib::Vec3f pts[32];
    for (int i = 0; i < 32; ++i) {
        const float ang = static_cast<float>(i) * (2.0f * MathLib::gPI / 32.0f);
        const float s = r * MathLib::TableSin(ang), k = r * MathLib::TableCos(ang);
        pts[i] = MathLib::Vec3f{c.x + a.x * s + b.x * k, c.y + a.y * s + b.y * k, c.z + a.z * s + b.z * k};
    }
    for (int i = 0; i < 32; ++i) DrawLine(pts[i], pts[(i + 1) % 32], colour);
}

// ---- level collision ------------------------------------------------------

namespace {

// The loaded collision file of the level, while the level lives.
CollisionInstance* worldCollisionInstance = nullptr;

} // namespace

// Registers one level tree as a passive collision object.
struct MyRegCallback {
    std::vector<Collision::MColObject*>* objects;

    void Callback(const Collision::BTree* tree) {
        Collision::MCollisionMgr& mgr = Collision::WorldCollisionMgr();
        Collision::MColObject* o = mgr.New_MColObject();
        if (!o) return;
        o->btree = const_cast<Collision::BTree*>(tree);
        o->iAm = 0x2F;
        o->ownerId = 0;
        // The state word is cleared but for the manager's own list marks.
        o->state &= Collision::COL_IN_UPDATE_LIST | Collision::COL_IN_DISPOSITION_LIST;
        const MathLib::Vec4f e = tree->max - tree->min;
        // Very large trees go to the passive list, the rest to the passive tree.
        mgr.SetObjDisposition(o, e.x * e.y * e.z * 1e-6f > 512000.0f ? Collision::MCollisionMgr::PASSIVE_LIST
                                                                     : Collision::MCollisionMgr::PASSIVE_TREE);
        o->world = MathLib::Matrix::_identity;
        o->inverse = MathLib::Matrix::_identity;
        o->SignalStateHasChanged();
        objects->push_back(o);
    }
};

void World::RegisterCollisionInformation(const char* file) {
    UnregisterCollisionInformation();
    worldCollisionInstance = new CollisionInstance;
    if (!worldCollisionInstance->Load(file)) return;
    MyRegCallback callback{&levelCollision};
    for (int i = 0; i < worldCollisionInstance->GetNumBTrees(); ++i)
        callback.Callback(worldCollisionInstance->GetBTree(i));
}

void World::UnregisterCollisionInformation() {
    for (Collision::MColObject* o : levelCollision) Collision::WorldCollisionMgr().Delete_MColObject(o);
    levelCollision.clear();
    delete worldCollisionInstance;
    worldCollisionInstance = nullptr;
}
