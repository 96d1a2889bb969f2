// The level's map data: the entity records with their creation states, the
// paths, info nodes and navigation nodes, the layers, and the level and game
// flags; read from the level's map file.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "world/WorldMapNodes.h"
#include "world/NavNodeGrid.h"

class PersistData;
class WorldEntities;

enum WorldMapEntityState : int {
    MAPENTITY_RESET = 0x1,
    MAPENTITY_TO_CREATE = 0x2,
    MAPENTITY_DEFERRED = 0x4,
    MAPENTITY_INSTANTIATED = 0x8,
    MAPENTITY_DELETED = 0x10,
    MAPENTITY_DORMANT = 0x20,
    MAPENTITY_INFO_NODE = 0x40,
};

// The record of one placed entity.
class WorldMapEntity {
public:
    WorldMapEntity();
    virtual ~WorldMapEntity();
    WorldMapEntity(const WorldMapEntity&) = delete;
    WorldMapEntity& operator=(const WorldMapEntity&) = delete;
    virtual void Import(Vorn::IFile* file);

    // Sets the state's bits by the record's life table; returns the new word.
    int UpdateState(WorldMapEntityState s);
    void Clear();
    bool GetIsDeferredCreation() const;

    int worldId = -1;
    int state = 0;
    PersistData* record = nullptr;
    bool ownsRecord = true;
};

// The record of an info node that has scripts: its entity is an
// InfoNodeSentient.
class WorldMapInfoNodeEntity : public WorldMapEntity {
public:
    WorldMapInfoNodeEntity();
    ~WorldMapInfoNodeEntity() override;
    void Import(Vorn::IFile* file) override;
    WorldMapInfoNode* node = nullptr; // not owned
};

struct WorldMapLayer {
    std::vector<WorldMapEntity*> entities;
    std::vector<WorldMapPath*> paths;
    std::vector<WorldMapInfoNode*> infoNodes;
    std::vector<WorldMapNavNode*> navNodes;
};

struct GameFlagPair {
    int gameFlag;
    int levelFlag;
};

class WorldMap;
// The map that info-node records join while the map is being read.
extern WorldMap* theWorldMap;

class WorldMap {
public:
    explicit WorldMap(WorldEntities& world);
    ~WorldMap();
    WorldMap(const WorldMap&) = delete;
    WorldMap& operator=(const WorldMap&) = delete;

    // ---- loading (MapLoad.cpp) ----
    void Clear();
    bool CreateLevelFlags(int count);
    void ImportGameFlagData(Vorn::IFile* file);
    void SetEntityCount(int count);
    void ImportEntity(int index, Vorn::IFile* file);
    void SetPathCount(int count);
    void ImportPath(int index, Vorn::IFile* file);
    void SetInfoNodeCount(int count);
    void ImportInfoNode(int index, Vorn::IFile* file);
    void SetNavNodeCount(int count);
    void ImportNavNode(int index, Vorn::IFile* file);
    void SetLayerCount(int count);
    void SetLayerItems(int layer, int firstEntity, int entities, int firstPath, int paths, int firstInfo, int infos,
                       int firstNav, int navs);
    WorldMapLayer* GetMapLayer(int n);
    int GetLayerCount() const { return static_cast<int>(layers.size()); }
    // Reads a whole map file; false (map cleared) with the message when the
    // file is refused.
    bool Load(Vorn::IFile* file, const char* name, std::string& error);
    int GetMapVersion() const { return mapVersion; }

    // Records made by the host or a test: the map does not own them. Records
    // already present at the same index keep their states.
    void SetRecords(const std::vector<PersistData*>& records);

    // ---- entity records and states (WorldMap.cpp) ----
    int GetNumMapEntities() const { return entityCount; }
    int GetEntityCount() const { return entityCount; }
    WorldMapEntity* GetMapEntity(int mapIndex);
    // World id; -1 not created (or no such record); -2 deleted.
    int VerifyEntityInstantiated(int mapIndex) const;
    bool CreateWorldEntity(int mapIndex);
    void SynchronizeEntitiesByState(bool levelStart);
    void RecordDeletionOfMapEntity(int mapIndex);
    void Reset(bool reactivateInfoNodes);
    WorldMapEntity* AddNewWorldInfoNodeEntity(WorldMapInfoNode* node);

    // Script n and event n of a map entity's record, or null. The script's
    // length in words, when asked, is given too.
    const int* GetScript(int mapIndex, int n, int* words = nullptr);
    const void* GetEvent(int mapIndex, int n);

    void ActivateInfoNode(int n);
    void DeactivateInfoNode(int n);

    // ---- level and game flags ----
    void SetNumLevelFlags(int n) { CreateLevelFlags(n); }
    int GetNumLevelFlags() const { return static_cast<int>(levelFlags.size()); }
    bool IsLevelFlagSet(int n) const;
    void SetLevelFlag(int n);
    void ClearLevelFlag(int n);
    void ClearLevelFlags() { levelFlags.assign(levelFlags.size(), 0); }
    bool IsGameFlagSet(int id) const;
    void SetGameFlag(int id);
    void ClearGameFlag(int id);
    void SetGameFlagPairs(std::vector<GameFlagPair> pairs) { gameFlags = std::move(pairs); }

    // ---- paths, info nodes, navigation nodes and routes (WorldMapNodes.cpp) ----
    void SetNavNodes(std::vector<WorldMapNavNode> nodes) {
        navNodes = std::move(nodes);
        navGridStale = true;
    }
    void SetInfoNodes(std::vector<WorldMapInfoNode> nodes) { infoNodes = std::move(nodes); }
    void SetPaths(std::vector<WorldMapPath> p) { paths = std::move(p); }
    int GetNumNavNodes() const { return static_cast<int>(navNodes.size()); }
    int GetNumInfoNodes() const { return static_cast<int>(infoNodes.size()); }
    int GetInfoNodeCount() const { return GetNumInfoNodes(); }
    int GetNumPaths() const { return static_cast<int>(paths.size()); }
    // The writable node may be moved, so taking it makes the nearest-node
    // grid be made again at its next use; readers take the const one.
    WorldMapNavNode* GetMapNavNode(int n);
    const WorldMapNavNode* GetMapNavNode(int n) const;
    // For a caller that moves nodes through a pointer it kept from earlier.
    void NavNodesMoved() { navGridStale = true; }
    WorldMapInfoNode* GetMapInfoNode(int n);
    WorldMapPath* GetMapPath(int n);
    int GetMapNavNodeIndex(const WorldMapNavNode* node) const;
    static float GetDistance(const MathLib::Vec3f& a, const MathLib::Vec3f& b);
    WorldMapNavNode* FindClosestNavNode(const MathLib::Vec3f& p);
    WorldMapNavNode* FindClosestVisibleNavNode(const MathLib::Vec3f& p, int ignoreId);
    // The index of the node nearest `p` and closer than `reach` (the first in
    // the table among equal distances), -1 when there is none: the answer of
    // scanning the table with GetDistance, found through the node grid.
    // `p` must be finite.
    int FindNearestNavNodeWithin(const MathLib::Vec3f& p, float reach);
    // A route over the navigation nodes from the node nearest `from` to the
    // node nearest `to`: 1 when built, 0 otherwise (see WorldMapNodes.cpp).
    int BuildRoute(MathLib::Vec3f& from, MathLib::Vec3f& to, std::vector<RouteMapNavNode>& route, int ignoreId);

    // ---- triggers and debug drawing (MapTriggers.cpp) ----
    void WorldMapManagement();
    void DebugRender();
    void DebugRenderTriggerBoxes();

    WorldEntities& GetWorld() { return world; }

private:
    bool EvaluateCondition(WorldMapInfoNode& node, int index);
    void RunAction(WorldMapInfoNode& node, int index);
    bool EntityConditions(const WorldMapInfoNode& node, int test);
    int GameFlagIndex(int id) const;
    void ClearRecords();

    WorldEntities& world;
    int mapVersion = 0;
    std::vector<std::unique_ptr<WorldMapEntity>> entities;
    int entityCount = 0;
    std::vector<WorldMapPath> paths;
    std::vector<WorldMapInfoNode> infoNodes;
    std::vector<WorldMapNavNode> navNodes;
    // The nodes' grid for the nearest-node look-ups, made again at the first
    // look-up after the table or a node may have changed.
    const NavNodeGrid& NavGrid();
    NavNodeGrid navGrid;
    bool navGridStale = true;
    std::vector<WorldMapLayer> layers;
    std::vector<unsigned char> levelFlags;
    std::vector<GameFlagPair> gameFlags;
};
