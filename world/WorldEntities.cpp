// The entity table, the run lists, spawning, dependencies and deferred
// deletion, and the entities' part of the frame run.
#include "world/WorldEntities.h"

#include <algorithm>

#include "Components/EntityLibs/EntityFactory.h"
#include "collision/RayCast.h"
#include "core/DbgPrint.h"

namespace {
WorldEntities* gEntityWorld = nullptr;
int SlotOf(int id) {
    return id % WorldEntities::kTableSize; // ids are never negative here
}
// Deletes every set the list still holds, from the head, then the list.
template <class Set> void DeleteSetList(WorldList<Set>*& list) {
    if (!list) return;
    while (GenericList::Node* n = list->Head()) {
        auto* set = static_cast<Set*>(n->item);
        list->Remove(set);
        delete set;
    }
    delete list;
    list = nullptr;
}
} // namespace

WorldEntities* EntityWorld() {
    return gEntityWorld;
}

Entity* EntityFromWorld(int id) {
    return gEntityWorld ? gEntityWorld->GetEntityFromWorld(id) : nullptr;
}

// The newest world is the entity world; when it goes, the one before it
// takes over again (worlds end in the reverse order of their making). The
// lists are made at once so that a world can take entities before its first
// level start (level previews, tests); every level start makes them anew.
WorldEntities::WorldEntities() : previousWorld(gEntityWorld), map(*this) {
    ClearEntityTable();
    gEntityWorld = this;
    SetUpWorldInternals();
}

WorldEntities::~WorldEntities() {
    WorldListCleanUp();
    CleanWorldGroupDictionary();
    delete messageBoard;
    messageBoard = nullptr;
    if (gEntityWorld == this) gEntityWorld = previousWorld;
}

bool WorldEntities::RayCast(const MathLib::Vec3f& from, const MathLib::Vec3f& to, unsigned short rayFlags,
                            unsigned short ignoredCollisionId, unsigned int classMask, Entity** hitEntity) {
    Collision::MRayObjRec* hit = ::RayCast(from, to, rayFlags, ignoredCollisionId, classMask, nullptr);
    // Objects of owner kind 1 are owned by entities; anything else is not.
    *hitEntity = hit && hit->object && hit->object->userKind == 1 ? static_cast<Entity*>(hit->object->userData) : nullptr;
    return hit != nullptr;
}

void WorldEntities::ClearEntityTable() {
    for (Slot& s : table) s = Slot{-1, nullptr};
}

// ---- the lists ----------------------------------------------------------------------

void WorldEntities::SetUpWorldInternals() {
    // Lists left from an earlier level are emptied first: nothing leaks and
    // no entity is left without a list.
    if (runList || removalQueue || dependencyList || worldEntityList || deletionList) WorldListCleanUp();
    runList = new WorldBucketList<EntitySet>(kRunListNodes, kRunListBuckets);
    removalQueue = new WorldList<EntitySet>(kRemovalQueueNodes);
    worldEntityList = new WorldList<Entity>(kWorldEntityNodes);
    dependencyList = new WorldList<DependentSet>(kDependencyNodes);
    deletionList = new WorldList<Entity>(kDeletionNodes);
    DestroySceneViews();
    CleanWorldGroupDictionary();
}

void WorldEntities::WorldListCleanUp() {
    if (runList) {
        std::vector<Entity*> running;
        GetActiveEntitiesFromWorld(running);
        for (Entity* e : running)
            // An entity another's removal already took out is not removed twice.
            if (GetEntityFromWorld(e->id) == e && !(e->flagsA & ENTITY_REMOVED)) e->RemoveMeFromWorld(false);
        // Anything an entity's removal left on the list.
        while (GenericList::Node* n = runList->Begin()) {
            auto* set = static_cast<EntitySet*>(n->item);
            runList->Remove(set);
            delete set;
        }
        delete runList;
        runList = nullptr;
    }
    DeleteSetList(dependencyList);
    DeleteSetList(removalQueue);
    DrainDeletionList();
    delete deletionList;
    deletionList = nullptr;
    if (worldEntityList) {
        while (GenericList::Node* n = worldEntityList->Head()) {
            Entity* e = static_cast<Entity*>(n->item);
            worldEntityList->Remove(e);
            FreeSlot(e->id, e);
            DestroyEntity(e);
        }
        delete worldEntityList;
        worldEntityList = nullptr;
    }
    DrainDeletionList(); // whatever those destructors removed
    DestroySceneViews();
}

int WorldEntities::GetNumEntitiesInWorld() const {
    int n = 0;
    if (runList)
        for (GenericList::Node* x = runList->Begin(); x; x = runList->Following(x)) ++n;
    return n;
}

void WorldEntities::GetActiveEntitiesFromWorld(std::vector<Entity*>& out) const {
    out.clear();
    if (!runList) return;
    for (GenericList::Node* n = runList->Begin(); n; n = runList->Following(n))
        out.push_back(static_cast<EntitySet*>(n->item)->entity);
}

// ---- the table ------------------------------------------------------------------------

// A free slot for the next id; -1 when all 1,024 are taken.
int WorldEntities::TakeId(Entity* e) {
    for (int k = 0; k < kTableSize; ++k) {
        int id = nextId + k;
        if (id < 0) id &= 0x7fffffff; // past the int range the count starts again at 0
        if (id == -1) continue;
        Slot& s = table[SlotOf(id)];
        if (s.id != -1) continue;
        s = Slot{id, e};
        nextId = id + 1;
        return id;
    }
    return -1;
}

void WorldEntities::FreeSlot(int id, const Entity* e) {
    if (id < 0) return;
    Slot& s = table[SlotOf(id)];
    if (s.id == id && s.entity == e) s = Slot{-1, nullptr};
}

int WorldEntities::AddEntityToWorld(Entity* e, int bucket) {
    if (!e || (e->flagsA & ENTITY_IN_WORLD) || !worldEntityList || !runList) return -1;
    if (!worldEntityList->Insert(e)) return -1;
    int id = TakeId(e);
    if (id == -1) {
        worldEntityList->Remove(e);
        return -1;
    }
    auto* set = new EntitySet{id, e};
    if (!runList->Insert(set, bucket)) {
        delete set;
        FreeSlot(id, e);
        worldEntityList->Remove(e);
        return -1;
    }
    e->id = id;
    e->flagsA |= ENTITY_IN_WORLD;
    return id;
}

Entity* WorldEntities::GetEntityFromWorld(int id) const {
    if (id < 0) return nullptr;
    const Slot& s = table[SlotOf(id)];
    return s.id == id ? s.entity : nullptr;
}

EntitySet* WorldEntities::FindRunEntry(int id) const {
    if (!runList) return nullptr;
    for (GenericList::Node* n = runList->Begin(); n; n = runList->Following(n))
        if (static_cast<EntitySet*>(n->item)->id == id) return static_cast<EntitySet*>(n->item);
    return nullptr;
}

int WorldEntities::Spawn(int classId, int parentId, SpawnData* block, bool afterParent) {
    Entity* e = theEntityList.Spawn(classId, parentId, block);
    int id = -1;
    if (e && !afterParent) {
        id = AddEntityToWorld(e, 0);
    } else if (e) {
        EntitySet* parent = FindRunEntry(parentId);
        if (parent && !(e->flagsA & ENTITY_IN_WORLD) && worldEntityList->Insert(e)) {
            id = TakeId(e);
            if (id == -1) {
                worldEntityList->Remove(e);
            } else {
                auto* set = new EntitySet{id, e};
                if (!runList->InsertAfter(parent, set)) {
                    delete set;
                    FreeSlot(id, e);
                    worldEntityList->Remove(e);
                    id = -1;
                }
            }
        }
        if (id != -1) {
            e->id = id;
            e->flagsA |= ENTITY_IN_WORLD;
        }
    }
    if (id == -1) {
        DbgPrint("WARNING: Ran out of entities!\n");
        // An entity that found no place is never set up: nothing of it is
        // left behind in the world.
        delete e;
        return -1;
    }
    e->classId = classId;
    e->FromSpawn(parentId, block);
    e->InitialiseEntityMembers();
    return id;
}

int WorldEntities::WORLDSpawnEntity(int classId, int parentId, SpawnData* block) {
    return Spawn(classId, parentId, block, false);
}

int WorldEntities::WORLDSpawnEntityAfterParent(int classId, int parentId, SpawnData* block) {
    return Spawn(classId, parentId, block, true);
}

// ---- removal, dependencies and deletion -------------------------------------------------

DependentSet* WorldEntities::FindDependentSet(int id) const {
    if (!dependencyList) return nullptr;
    for (GenericList::Node* n = dependencyList->Head(); n; n = n->next)
        if (static_cast<DependentSet*>(n->item)->id == id) return static_cast<DependentSet*>(n->item);
    return nullptr;
}

void WorldEntities::WORLDRemoveEntityFromWorld(int id) {
    if (EntitySet* set = FindRunEntry(id)) {
        runList->Remove(set);
        delete set;
    }
    const bool queued = FindDependentSet(id) != nullptr;
    if (queued) {
        Entity* e = GetEntityFromWorld(id);
        // An entity already waiting for its dependents is queued once.
        if (e && (e->flagsA & ENTITY_REMOVED)) return;
        auto* entry = new EntitySet{id, e};
        if (!removalQueue || !removalQueue->Insert(entry)) {
            delete entry;
            // It stays in the table and the world entity list and goes with
            // the level's clean-up.
            DbgPrint("WARNING: removal queue full: entity %d is deleted at level clean-up\n", id);
        }
        if (e) e->flagsA |= ENTITY_REMOVED;
    }
    if (dependencyList) {
        for (GenericList::Node* n = dependencyList->Head(); n; n = n->next) {
            auto* set = static_cast<DependentSet*>(n->item);
            if (set->id == id) continue;
            auto it = std::find(set->dependents.begin(), set->dependents.end(), id);
            if (it == set->dependents.end()) continue;
            DbgPrint("DEPENDENT %d REMOVING ITS DEPENDENCY TO %d \n", id, set->id);
            set->SetNumRefs(set->refs - 1);
            set->dependents.erase(it);
            DbgPrint("DEPENDER %d NOW HAS %d REFERENCES\n", set->id, set->refs);
        }
    }
    if (!queued) {
        Entity* e = GetEntityFromWorld(id);
        if (!e) return;
        if (worldEntityList) worldEntityList->Remove(e);
        FreeSlot(id, e);
        // The caller may still use the entity (its own removal): it is
        // never destroyed here, only queued.
        if (!deletionList || !deletionList->Insert(e)) deletionOverflow.push_back(e);
    }
}

void WorldEntities::WORLDMakeDependency(int dependent, int dependee) {
    if (!dependencyList) return;
    DependentSet* set = FindDependentSet(dependee);
    if (!set) {
        set = new DependentSet(dependee);
        if (!dependencyList->Insert(set)) {
            delete set;
            return;
        }
    }
    if (std::find(set->dependents.begin(), set->dependents.end(), dependent) != set->dependents.end()) return;
    DbgPrint(" %d MAKING DEPENDENCY TO %d \n", dependent, dependee);
    set->SetNumRefs(set->refs + 1);
    set->dependents.push_back(dependent);
    DbgPrint("DEPENDER %d NOW HAS %d REFERENCES\n", dependee, set->refs);
}

void WorldEntities::WORLDBreakDependency(int dependent, int dependee) {
    DependentSet* set = FindDependentSet(dependee);
    if (!set) return;
    auto it = std::find(set->dependents.begin(), set->dependents.end(), dependent);
    if (it == set->dependents.end()) return;
    DbgPrint("DEPENDENT %d REMOVING ITS DEPENDENCY TO %d \n", dependent, dependee);
    set->SetNumRefs(set->refs - 1);
    set->dependents.erase(it);
    DbgPrint("DEPENDER %d NOW HAS %d REFERENCES\n", dependee, set->refs);
}

// An entity the world destroys leaves every group and owns no view.
void WorldEntities::DestroyEntity(Entity* e) {
    LeaveAllGroups(e);
    ForgetViewOwner(e);
    delete e;
}

// Destroying one entity may put others on the list: it is drained until empty.
void WorldEntities::DrainDeletionList() {
    for (;;) {
        if (deletionList && deletionList->Head()) {
            Entity* e = static_cast<Entity*>(deletionList->Head()->item);
            deletionList->Remove(e);
            DestroyEntity(e);
        } else if (!deletionOverflow.empty()) {
            Entity* e = deletionOverflow.front();
            deletionOverflow.erase(deletionOverflow.begin());
            DestroyEntity(e);
        } else {
            return;
        }
    }
}

void WorldEntities::ProcessDeferredDeletions() {
    if (removalQueue) {
        for (GenericList::PassCursor c(*removalQueue); void* item = c.Next();) {
            auto* entry = static_cast<EntitySet*>(item);
            DependentSet* set = FindDependentSet(entry->id);
            if (set && set->refs != 0) {
                DbgPrint("CANNOT FULLY DELETE %d DUE TO %d DEPENDENTS\n", entry->id, set->refs);
                continue;
            }
            if (set) {
                dependencyList->Remove(set);
                delete set;
            }
            if (Entity* e = entry->entity) {
                if (worldEntityList) worldEntityList->Remove(e);
                FreeSlot(entry->id, e);
                if (!deletionList || !deletionList->Insert(e)) deletionOverflow.push_back(e);
            }
            removalQueue->Remove(entry);
            delete entry;
        }
    }
    DrainDeletionList();
}

// ---- the run rules ----------------------------------------------------------------------

void WorldEntities::RunEntities(void (*collisionUpdate)()) {
    const float dt = EntityFrameStep();
    auto cutscene = [this] { return (EntityWorldFlags() & kFlagCutscene) != 0; };
    auto restricted = [this] { return (EntityWorldFlags() & kFlagRestrictedRun) != 0; };
    if (runList) {
        for (GenericList::PassCursor c(*runList); void* item = c.Next();) {
            auto* set = static_cast<EntitySet*>(item);
            Entity* e = set->entity;
            if (e->flagsB & ENTITYB_FROZEN) continue;
            if (e->flagsA & ENTITY_REMOVE_REQUEST) {
                e->flagsA &= ~ENTITY_REMOVE_REQUEST;
                e->RemoveMeFromWorld(false);
                continue;
            }
            bool runs = !(cutscene() && !(e->flagsB & ENTITYB_RUNS_IN_CUTSCENES)) &&
                        !(restricted() && !(e->flagsB & ENTITYB_RUNS_WHEN_RESTRICTED));
            if (runs) e->Run();
            // An entity that left the world in its own turn gets no sound update.
            if (!(e->flagsA & ENTITY_REMOVED) && GetEntityFromWorld(e->id) == e) e->Sound_Update(dt);
        }
    }
    if (collisionUpdate) collisionUpdate();
    auto movesAndReads = [&](const Entity* e) { return !(cutscene() && !(e->flagsB & ENTITYB_RUNS_IN_CUTSCENES)); };
    if (runList)
        for (GenericList::PassCursor c(*runList); void* item = c.Next();)
            if (Entity* e = static_cast<EntitySet*>(item)->entity; movesAndReads(e)) e->UpdatePosition();
    if (runList)
        for (GenericList::PassCursor c(*runList); void* item = c.Next();)
            if (Entity* e = static_cast<EntitySet*>(item)->entity; movesAndReads(e)) e->PollWorldMessage();
    delete messageBoard;
    messageBoard = nullptr;
    ProcessDeferredDeletions();
}
