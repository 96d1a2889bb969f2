#include "world/WorldEntities.h"

#include <algorithm>

#include "Components/EntityLibs/EntityFactory.h"
#include "collision/RayCast.h"
#include "core/DbgPrint.h"

namespace {
WorldEntities* gEntityWorld = nullptr;
int Slot(int id) {
    return ((id % WorldEntities::kTableSize) + WorldEntities::kTableSize) % WorldEntities::kTableSize;
}
} // namespace

WorldEntities* EntityWorld() {
    return gEntityWorld;
}

Entity* EntityFromWorld(int id) {
    return gEntityWorld ? gEntityWorld->GetEntityFromWorld(id) : nullptr;
}

// The newest world is the entity world; when it goes, the one before it
// takes over again (worlds end in the reverse order of their making).
WorldEntities::WorldEntities() : previousWorld(gEntityWorld), map(*this) {
    gEntityWorld = this;
}

WorldEntities::~WorldEntities() {
    DeleteAllEntities();
    if (gEntityWorld == this) gEntityWorld = previousWorld;
}

bool WorldEntities::RayCast(const MathLib::Vec3f& from, const MathLib::Vec3f& to, unsigned short rayFlags,
                            unsigned short ignoredCollisionId, unsigned int classMask, Entity** hitEntity) {
    Collision::MRayObjRec* hit = ::RayCast(from, to, rayFlags, ignoredCollisionId, classMask, nullptr);
    // Objects of owner kind 1 are owned by entities; anything else is not.
    *hitEntity = hit && hit->object && hit->object->userKind == 1 ? static_cast<Entity*>(hit->object->userData) : nullptr;
    return hit != nullptr;
}

int WorldEntities::ClassIDFromName(const char* name) const {
    return EntityClassIDFromName(name);
}

// ---- the table ------------------------------------------------------------------

int WorldEntities::Add(Entity* e, int, int afterId) {
    if (!e || (e->flagsA & ENTITY_IN_WORLD)) return -1;
    for (int k = 0; k < kTableSize; ++k) {
        int candidate = nextId + k;
        int s = Slot(candidate);
        if (slotEntity[s]) continue;
        slotEntity[s] = e;
        slotId[s] = candidate;
        nextId = candidate + 1;
        // Run order: at the back, or right after the parent.
        auto at = runList.end();
        if (Entity* parent = afterId >= 0 ? GetEntityFromWorld(afterId) : nullptr) {
            auto p = std::find(runList.begin(), runList.end(), parent);
            if (p != runList.end()) at = p + 1;
        }
        int index = static_cast<int>(at - runList.begin());
        runList.insert(at, e);
        if (runCursor >= 0 && index <= runCursor) ++runCursor;
        e->id = candidate;
        e->flagsA |= ENTITY_IN_WORLD;
        return candidate;
    }
    return -1;
}

int WorldEntities::AddEntityToWorld(Entity* e, int bucket) {
    return Add(e, bucket, -1);
}

Entity* WorldEntities::GetEntityFromWorld(int id) const {
    int s = Slot(id);
    return slotEntity[s] && slotId[s] == id ? slotEntity[s] : nullptr;
}

void WorldEntities::UnlinkFromRunList(Entity* e) {
    auto p = std::find(runList.begin(), runList.end(), e);
    if (p == runList.end()) return;
    if (runCursor >= 0) {
        *p = nullptr; // compacted after the pass
        ++tombstones;
    } else {
        runList.erase(p);
    }
}

void WorldEntities::CompactRunList() {
    runList.erase(std::remove(runList.begin(), runList.end(), nullptr), runList.end());
    tombstones = 0;
}

void WorldEntities::WORLDRemoveEntityFromWorld(int id) {
    Entity* e = GetEntityFromWorld(id);
    if (!e) return;
    slotEntity[Slot(id)] = nullptr;
    UnlinkFromRunList(e);
    e->flagsA |= ENTITY_REMOVED;
    pendingDeletion.push_back(e);
}

int WorldEntities::Spawn(int classId, int parentId, SpawnData* block, bool afterParent) {
    Entity* e = theEntityList.Spawn(classId, parentId, block);
    if (!e) {
        DbgPrint("ERROR: World: no entity of class 0x%x could be created\n", classId);
        return -1;
    }
    int id = Add(e, 0, afterParent ? parentId : -1);
    if (id == -1) {
        DbgPrint("WARNING: Ran out of entities!\n");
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

// ---- dependencies and deletion ----------------------------------------------------

void WorldEntities::WORLDMakeDependency(int a, int b) {
    dependencies.emplace(b, a);
}

void WorldEntities::WORLDBreakDependency(int a, int b) {
    auto range = dependencies.equal_range(b);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == a) {
            dependencies.erase(it);
            return;
        }
    }
}

// Drops every trace of an entity that is being deleted: its own dependencies,
// its group memberships and its slot.
void WorldEntities::ForgetEntity(Entity* e) {
    for (auto it = dependencies.begin(); it != dependencies.end();)
        it = it->second == e->id ? dependencies.erase(it) : std::next(it);
    for (auto& g : groups) g.second.members.remove(e);
    int s = Slot(e->id);
    if (slotEntity[s] == e) slotEntity[s] = nullptr;
}

void WorldEntities::ProcessDeferredDeletions() {
    // Deleting one entity may release another's dependants, so go round until
    // nothing more can go.
    bool progress = true;
    while (progress) {
        progress = false;
        for (size_t i = 0; i < pendingDeletion.size(); ++i) {
            Entity* e = pendingDeletion[i];
            if (dependencies.count(e->id)) continue;
            pendingDeletion.erase(pendingDeletion.begin() + static_cast<long>(i));
            ForgetEntity(e);
            delete e;
            progress = true;
            break;
        }
    }
}

void WorldEntities::DeleteAllEntities() {
    std::vector<Entity*> all;
    for (Entity* e : runList)
        if (e) all.push_back(e);
    for (Entity* e : all) WORLDRemoveEntityFromWorld(e->id);
    dependencies.clear();
    ProcessDeferredDeletions();
    groups.clear();
    tnode::lastplaced = nullptr;
    delete messageBoard;
    messageBoard = nullptr;
    runList.clear();
    tombstones = 0;
}

// ---- groups -----------------------------------------------------------------------

void WorldEntities::WORLDAddToWorldGroup(int id, const char* group) {
    Entity* e = GetEntityFromWorld(id);
    if (!e || !group) return;
    groups[group].members.push_back(e);
}

void WorldEntities::WORLDRemoveFromWorldGroup(int id, const char* group) {
    Entity* e = GetEntityFromWorld(id);
    if (!e || !group) return;
    auto g = groups.find(group);
    if (g != groups.end()) g->second.members.remove(e);
}

tnode* tnode::lastplaced = nullptr;

tnode* tnode::Search(const char* name) {
    WorldEntities* w = EntityWorld();
    lastplaced = w ? w->FindGroup(name) : nullptr;
    return lastplaced;
}

tnode* WorldEntities::FindGroup(const char* group) {
    if (!group) return nullptr;
    auto g = groups.find(group);
    return g == groups.end() ? nullptr : &g->second;
}

int WorldEntities::WORLDFind(int, const char* group, WORLD_SEARCH_TYPE type) {
    tnode* node = FindGroup(group);
    if (!node) return -1;
    for (Entity* e : node->members)
        if (type == 1 || !(e->flagsA & ENTITY_SKIP_IN_GROUP_SEARCH)) return e->id;
    return -1;
}

int WorldEntities::WORLDRouterAcquisition(int requester, ROUTERTYPE type) {
    const char* name = type == 0 ? "LEVELROUTER" : type == 1 ? "ROOMROUTER" : nullptr;
    tnode* node = FindGroup(name);
    if (!node || node->members.empty()) return -1;
    int router = node->members.front()->id;
    WORLDMakeDependency(requester, router);
    return router;
}

// ---- messages ---------------------------------------------------------------------

bool WorldEntities::WORLDSendMessage(int sender, int code, int receiver, MathLib::Vec3f vector, int id,
                                     void* supplement) {
    Entity* e = GetEntityFromWorld(receiver);
    if (!e) {
        DbgPrint("COULD NOT GET %d ENTITY \n", receiver);
        return false;
    }
    if ((EntityWorldFlags() & kFlagCutscene) &&
        (!(e->flagsB & ENTITYB_RUNS_IN_CUTSCENES) || (e->flagsB & ENTITYB_CUTSCENE_OVERLAY)))
        return false;
    if (e->flagsA & ENTITY_NOT_RECEIVING_MAIL) {
        DbgPrint("PROBLEMS WITH MESSAGE SENDING TO %d\n", receiver);
        return false;
    }
    return e->PostMessage(sender, code, vector, id, supplement);
}

bool WorldEntities::WORLDSendMessageImmediate(int sender, int code, int receiver, MathLib::Vec3f vector, int id,
                                              void* supplement) {
    bool posted = WORLDSendMessage(sender, code, receiver, vector, id, supplement);
    if (posted)
        if (Entity* e = GetEntityFromWorld(receiver)) e->ProcessMyMessages();
    return posted;
}

void WorldEntities::WORLDRegisterWorldEvent(int sender, int code, const MathLib::Vec3f& vector, int id,
                                            void* supplement) {
    if (!messageBoard) {
        messageBoard = new MESSAGEPACKET(6, 50);
        if (!messageBoard) return;
    }
    if (packet* block = Entity::BuildMessageBlock(sender, code, vector, id, supplement))
        messageBoard->AddPacketMessage(block);
}

bool WorldEntities::WORLDLookForMessage(int code, int entityId, MESSAGEPACKET::Handler handler) {
    if (!messageBoard) return false;
    Entity* e = entityId == -1 ? nullptr : GetEntityFromWorld(entityId);
    return messageBoard->ScanPacketMessage(code, handler, e);
}

// ---- the run rules ----------------------------------------------------------------

void WorldEntities::RunEntities(void (*collisionUpdate)()) {
    unsigned int worldFlags = EntityWorldFlags();
    bool cutscene = worldFlags & kFlagCutscene;
    bool restricted = worldFlags & kFlagRestrictedRun;
    for (runCursor = 0; runCursor < static_cast<int>(runList.size()); ++runCursor) {
        Entity* e = runList[static_cast<size_t>(runCursor)];
        if (!e || (e->flagsB & ENTITYB_FROZEN)) continue;
        if (e->flagsA & ENTITY_REMOVE_REQUEST) {
            e->flagsA &= ~ENTITY_REMOVE_REQUEST;
            e->RemoveMeFromWorld(false);
            continue;
        }
        bool runs = !(cutscene && !(e->flagsB & ENTITYB_RUNS_IN_CUTSCENES)) &&
                    !(restricted && !(e->flagsB & ENTITYB_RUNS_WHEN_RESTRICTED));
        if (runs) e->Run();
        if (runList[static_cast<size_t>(runCursor)] == e) e->Sound_Update(EntityFrameStep());
    }
    runCursor = -1;
    CompactRunList();
    if (collisionUpdate) collisionUpdate();
    auto movesAndReads = [&](Entity* e) {
        return !(e->flagsB & ENTITYB_FROZEN) && !(cutscene && !(e->flagsB & ENTITYB_RUNS_IN_CUTSCENES));
    };
    for (runCursor = 0; runCursor < static_cast<int>(runList.size()); ++runCursor)
        if (Entity* e = runList[static_cast<size_t>(runCursor)]; e && movesAndReads(e)) e->UpdatePosition();
    for (runCursor = 0; runCursor < static_cast<int>(runList.size()); ++runCursor)
        if (Entity* e = runList[static_cast<size_t>(runCursor)]; e && movesAndReads(e)) e->PollWorldMessage();
    runCursor = -1;
    CompactRunList();
    delete messageBoard;
    messageBoard = nullptr;
    ProcessDeferredDeletions();
}
