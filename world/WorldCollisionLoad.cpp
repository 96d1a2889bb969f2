// The world's side of the collision library: the level's triangle trees
// registered as passive collision objects.
#include "Components/MathLib/MathLib"
#include "Vorn/Vorn.h"
#include "collision/Collision.h"
#include "collision/CollisionCache.h"
#include "collision/CollisionInstance.h"
#include "core/DbgPrint.h"
#include "core/MainLoop.h"
#include "platform/host/GameWarnings.h"
#include "world/World.h"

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
    if (!worldCollisionInstance->Load(file)) {
        // A file the collision reader refused (it said why) is not missing.
        if (theCollHandler.Refused(file))
            DbgReport(platform::LineKind::RefusedData,
                      "World: collision file %s is refused: the level has no collision\n", file);
        else
            DbgReport(platform::LineKind::MissingData,
                      "World: collision file %s is missing: the level has no collision\n", file ? file : "(none)");
        return;
    }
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
