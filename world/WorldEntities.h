// The entity side of the world: the 1,024-slot id table and the run list,
// adding, spawning and removing entities, dependencies and deferred
// deletion, named groups, message delivery and the message board, the
// per-frame run rules, and the map's entity records. The world class derives
// from it; there is one world at a time and the entity framework reaches it
// through EntityWorld().
#pragma once

#include <vector>

#include "Components/EntityLibs/Entity.h"
#include "world/GenericList.h"
#include "world/WorldMap.h"
#include "world/WorldGroups.h"

class WorldSceneView;
class tnode;

typedef int WORLD_SEARCH_TYPE;
typedef int ROUTERTYPE;

// One entry of the run list and the removal queue.
struct EntitySet {
    int id;
    Entity* entity;
};

// The entities that depend on one entity (the dependee): while the count is
// above 0 the dependee is not deleted.
class DependentSet {
public:
    explicit DependentSet(int dependee) : id(dependee) {}
    void SetNumRefs(int n) { refs = n; }
    int id;
    std::vector<int> dependents; // in the order the dependencies were made
    int refs = 0;
};

class WorldEntities {
public:
    static constexpr int kTableSize = 1024;
    static constexpr int kRunListNodes = 1024;
    static constexpr int kRunListBuckets = 15;
    static constexpr int kRemovalQueueNodes = 50;
    static constexpr int kWorldEntityNodes = 1074;
    static constexpr int kDependencyNodes = 1074;
    static constexpr int kDeletionNodes = 1024;
    // World flag bits the run rules and message delivery test.
    static constexpr unsigned int kFlagCutscene = 0x40;
    static constexpr unsigned int kFlagRestrictedRun = 0x4000;

    WorldEntities();
    virtual ~WorldEntities();
    WorldEntities(const WorldEntities&) = delete;
    WorldEntities& operator=(const WorldEntities&) = delete;

    // The world's request and state flag word, as the run rules see it.
    virtual unsigned int EntityWorldFlags() const { return 0; }
    // The step of the current frame in seconds (the entities' sound update).
    virtual float EntityFrameStep() const { return 0.0f; }
    // The scene view registered for an entity; none without a renderer.
    virtual WorldSceneView* GetSceneViewByEntity(Entity*) { return nullptr; }
    // One ray of a line-of-sight test through the collision library's ray
    // cast (no ray object of its own): true when something is hit, with the
    // entity of the chosen hit (null when the hit is not an entity).
    virtual bool RayCast(const MathLib::Vec3f& from, const MathLib::Vec3f& to, unsigned short rayFlags,
                         unsigned short ignoredCollisionId, unsigned int classMask, Entity** hitEntity);

    // ---- the entity table and the lists ----
    // Makes the five lists anew (cleaning up any still present).
    void SetUpWorldInternals();
    // Takes every entity out and destroys it, then the lists and the views.
    void WorldListCleanUp();
    int AddEntityToWorld(Entity* e, int bucket);
    Entity* GetEntityFromWorld(int id) const;
    void GetActiveEntitiesFromWorld(std::vector<Entity*>& out) const;
    void WORLDRemoveEntityFromWorld(int id);
    int WORLDSpawnEntity(int classId, int parentId, SpawnData* block);
    int WORLDSpawnEntityAfterParent(int classId, int parentId, SpawnData* block);
    // dependent, dependee
    void WORLDMakeDependency(int dependent, int dependee);
    void WORLDBreakDependency(int dependent, int dependee);
    int WORLDFindInstantiatedMember(int mapIndex) const { return map.VerifyEntityInstantiated(mapIndex); }
    // Marks every table slot free (level start and clean-up).
    void ClearEntityTable();

    // ---- messages and world events ----
    bool WORLDSendMessage(int sender, int code, int receiver, MathLib::Vec3f vector, int id, void* supplement);
    bool WORLDSendMessageImmediate(int sender, int code, int receiver, MathLib::Vec3f vector, int id, void* supplement);
    bool WORLDRegisterWorldEvent(int sender, int code, const MathLib::Vec3f& position, int id, void* supplement);
    bool WORLDLookForMessage(int entityId, int code, MESSAGEPACKET::Handler predicate);
    bool WORLDReadMessageVector(MathLib::Vec3f& out);
    bool WORLDReadMessageID(int& out);
    bool WORLDReadMessageSupplement();
    bool WORLDReadSupplementINT(int& v);
    bool WORLDReadSupplementFLOAT(float& v);
    bool WORLDReadSupplementVECTOR(MathLib::Vec3f& v);
    bool WORLDEntityLinkedToBoneTransform(int, int id, int bone, MathLib::Matrix& out);
    bool WORLDEntityLinkedToBoneTransform(int, int id, const char* bone, MathLib::Matrix& out);
    // The board of this frame's world events, made when there is none (null
    // only when memory is short).
    MESSAGEPACKET* GetMessageBoard();
    bool HasMessageBoard() const { return messageBoard != nullptr; }

    // ---- groups and look-ups ----
    bool WORLDAddToWorldGroup(int id, const char* group);
    bool WORLDRemoveFromWorldGroup(int id, const char* group);
    // Type 0: the first member whose first flag word lacks 0x4; type 1: the
    // first member; other types find nothing.
    int WORLDFind(int, const char* group, WORLD_SEARCH_TYPE type = 0);
    int WORLDFindEntityByName(const char* name);
    int WORLDRouterAcquisition(int requester, ROUTERTYPE type);
    // A group's end node; null when the group was never used.
    tnode* FindGroup(const char* group);
    tnode* GetWorldGroups() const { return worldGroups; }
    void CleanWorldGroupDictionary();
    int ClassIDFromName(const char* name) const;

    WorldMap& GetWorldMap() { return map; }

    // Steps 6 to 11 of the frame: the run pass under the flag rules, the
    // collision update (when given), the position and mail passes, the end
    // of the message board and the deferred deletions.
    void RunEntities(void (*collisionUpdate)() = nullptr);
    // Deletes removed entities that no entity depends on any more, then
    // destroys everything on the deletion list.
    void ProcessDeferredDeletions();

    int GetNumEntitiesInWorld() const;

protected:
    // Destroys every scene view (the world's views; none here).
    virtual void DestroySceneViews() {}
    // The entity is about to be destroyed: it must own no view any more.
    virtual void ForgetViewOwner(Entity*) {}

private:
    int TakeId(Entity* e);
    void FreeSlot(int id, const Entity* e);
    int Spawn(int classId, int parentId, SpawnData* block, bool afterParent);
    DependentSet* FindDependentSet(int id) const;
    EntitySet* FindRunEntry(int id) const;
    void DestroyEntity(Entity* e);
    void DrainDeletionList();
    void LeaveAllGroups(Entity* e);

    struct Slot {
        int id;
        Entity* entity;
    };
    Slot table[kTableSize];
    int nextId = 0;
    WorldBucketList<EntitySet>* runList = nullptr;
    WorldList<EntitySet>* removalQueue = nullptr;
    WorldList<DependentSet>* dependencyList = nullptr;
    WorldList<Entity>* worldEntityList = nullptr;
    WorldList<Entity>* deletionList = nullptr;
    // Entities to destroy that found the deletion list full; destroyed with it.
    std::vector<Entity*> deletionOverflow;
    tnode* worldGroups = nullptr;
    MESSAGEPACKET* messageBoard = nullptr;
    WorldEntities* previousWorld;
    WorldMap map;
};

// The one world's entity side; null while no world exists.
WorldEntities* EntityWorld();
// The entity of a world id; null for a stale or unknown id or without a world.
Entity* EntityFromWorld(int id);
