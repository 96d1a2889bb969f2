// The entity side of the world: the 1,024-slot id table and the run list,
// adding, spawning and removing entities, dependencies and deferred
// deletion, named groups, message delivery and the message board, the
// per-frame run rules, and the map's entity records. The world class derives
// from it; there is one world at a time and the entity framework reaches it
// through EntityWorld().
#pragma once

#include <list>
#include <map>
#include <string>
#include <vector>

#include "Components/EntityLibs/Entity.h"
#include "world/WorldMap.h"

class WorldSceneView;

// A named group of the world: its members in group order.
struct tnode {
    std::list<Entity*> members;
    // The node of a group name in the world's groups, or null; the node found
    // is also kept in lastplaced.
    static tnode* Search(const char* name);
    static tnode* lastplaced;
};

typedef int WORLD_SEARCH_TYPE;
typedef int ROUTERTYPE;

class WorldEntities {
public:
    static constexpr int kTableSize = 1024;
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

    int AddEntityToWorld(Entity* e, int bucket);
    Entity* GetEntityFromWorld(int id) const;
    void WORLDRemoveEntityFromWorld(int id);
    int WORLDSpawnEntity(int classId, int parentId, SpawnData* block);
    int WORLDSpawnEntityAfterParent(int classId, int parentId, SpawnData* block);
    void WORLDMakeDependency(int a, int b);
    void WORLDBreakDependency(int a, int b);
    int WORLDFindInstantiatedMember(int mapIndex) const { return map.VerifyEntityInstantiated(mapIndex); }

    bool WORLDSendMessage(int sender, int code, int receiver, MathLib::Vec3f vector, int id, void* supplement);
    bool WORLDSendMessageImmediate(int sender, int code, int receiver, MathLib::Vec3f vector, int id, void* supplement);
    void WORLDRegisterWorldEvent(int sender, int code, const MathLib::Vec3f& vector, int id, void* supplement);
    bool WORLDLookForMessage(int code, int entityId, MESSAGEPACKET::Handler handler);
    MESSAGEPACKET* GetMessageBoard() { return messageBoard; }

    void WORLDAddToWorldGroup(int id, const char* group);
    void WORLDRemoveFromWorldGroup(int id, const char* group);
    // Type 1: the first member whatever its flags; otherwise members with
    // bit 0x4 of the first flag word are skipped.
    int WORLDFind(int, const char* group, WORLD_SEARCH_TYPE type = 0);
    // A group's node; null when the group was never used.
    tnode* FindGroup(const char* group);
    int WORLDRouterAcquisition(int requester, ROUTERTYPE type);

    int ClassIDFromName(const char* name) const;

    WorldMap& GetWorldMap() { return map; }

    // One frame of the entities: the run pass under the flag rules, then the
    // movement and mail passes, then the message board and the deferred
    // deletions. `collisionUpdate`, when given, runs between the run pass and
    // the movement pass.
    void RunEntities(void (*collisionUpdate)() = nullptr);
    // Deletes removed entities that no entity depends on any more.
    void ProcessDeferredDeletions();
    // Level end: every entity is taken out and deleted, groups and the board
    // are emptied; the id counter keeps counting.
    void DeleteAllEntities();

    int GetNumEntitiesInWorld() const { return static_cast<int>(runList.size()) - tombstones; }

private:
    int Add(Entity* e, int bucket, int afterId);
    int Spawn(int classId, int parentId, SpawnData* block, bool afterParent);
    void UnlinkFromRunList(Entity* e);
    void CompactRunList();
    void ForgetEntity(Entity* e);

    Entity* slotEntity[kTableSize] = {};
    int slotId[kTableSize] = {};
    int nextId = 0;
    std::vector<Entity*> runList; // null where an entity left during a pass
    int tombstones = 0;
    int runCursor = -1; // index being run, -1 outside a pass
    std::vector<Entity*> pendingDeletion;
    std::multimap<int, int> dependencies; // a depends on b: (b, a)
    std::map<std::string, tnode> groups;
    MESSAGEPACKET* messageBoard = nullptr;
    WorldEntities* previousWorld;
    WorldMap map;
};

// The one world's entity side; null while no world exists.
WorldEntities* EntityWorld();
// The entity of a world id; null for a stale or unknown id or without a world.
Entity* EntityFromWorld(int id);
