// The level map's entity records: which map entities exist, are to be
// created, were created or were deleted.
#pragma once

#include <vector>

#include "world/WorldMapNodes.h"

class PersistData;
class WorldEntities;

enum WorldMapEntityState : int {
    MAPENTITY_DORMANT = 0,
    MAPENTITY_TO_CREATE = 2,
    MAPENTITY_INSTANTIATED = 8,
    MAPENTITY_DELETED = 0x10,
};

struct WorldMapEntity {
    int worldId = -1;
    int state = MAPENTITY_DORMANT;
    PersistData* record = nullptr;
    void UpdateState(WorldMapEntityState s) { state |= s; }
};

class WorldMap {
public:
    explicit WorldMap(WorldEntities& world) : world(world) {}

    // The level's records; the map keeps the pointers, not the records.
    void SetRecords(const std::vector<PersistData*>& records);
    int GetNumMapEntities() const { return static_cast<int>(entities.size()); }
    // Null for an index outside the map.
    WorldMapEntity* GetMapEntity(int mapIndex);
    // World id; -1 not created yet (or no such record); -2 deleted.
    int VerifyEntityInstantiated(int mapIndex) const;
    // Marks the record to be created and creates it now.
    void CreateWorldEntity(int mapIndex);
    // Creates every record marked "to create" (all not yet created ones when
    // `all` is true) that was neither created nor deleted before.
    void SynchronizeEntitiesByState(bool all);
    void RecordDeletionOfMapEntity(int mapIndex);

    // ---- navigation nodes, info nodes, paths and level flags ----
    void SetNavNodes(std::vector<WorldMapNavNode> nodes) { navNodes = std::move(nodes); }
    void SetInfoNodes(std::vector<WorldMapInfoNode> nodes) { infoNodes = std::move(nodes); }
    void SetPaths(std::vector<WorldMapPath> p) { paths = std::move(p); }
    void SetNumLevelFlags(int n) { levelFlags.assign(n > 0 ? static_cast<size_t>(n) : 0, false); }
    int GetNumNavNodes() const { return static_cast<int>(navNodes.size()); }
    int GetNumInfoNodes() const { return static_cast<int>(infoNodes.size()); }
    int GetNumLevelFlags() const { return static_cast<int>(levelFlags.size()); }
    // Null for an index outside the map's nodes and paths.
    const WorldMapNavNode* GetMapNavNode(int n) const;
    WorldMapInfoNode* GetMapInfoNode(int n);
    const WorldMapPath* GetMapPath(int n) const;
    void ActivateInfoNode(int n);
    void DeactivateInfoNode(int n);
    // Every info node back to its starting activation (level reset).
    void ReactivateInfoNodes();
    // The map's part of the frame: the trigger management.
    void WorldMapManagement();
    // Flags outside the level's flags are ignored (and read as clear).
    void SetLevelFlag(int n);
    void ClearLevelFlag(int n);
    bool IsLevelFlagSet(int n) const;
    void ClearLevelFlags() { levelFlags.assign(levelFlags.size(), false); }

    // Script n and event n of a map entity's record, or null. The script's
    // length in words, when asked, includes its end word.
    const int* GetScript(int mapIndex, int n, int* words = nullptr);
    const void* GetEvent(int mapIndex, int n);

    // A route from one point to another over the navigation nodes: the nodes
    // in order, then the goal point itself; 1 on success, 0 when the map has
    // no nodes or no chain of links joins the two ends. With a collision id
    // other than -1 both ends are the nearest nodes visible from the points
    // (rays ignoring that id); with -1 the nearest nodes.
    int BuildRoute(MathLib::Vec3f& from, MathLib::Vec3f& to, std::vector<RouteMapNavNode>& out, int collisionId);

private:
    int NearestNavNode(const MathLib::Vec3f& p, int collisionId) const;
    std::vector<WorldMapNavNode> navNodes;
    std::vector<WorldMapInfoNode> infoNodes;
    std::vector<WorldMapPath> paths;
    std::vector<bool> levelFlags;

    bool Instantiate(int mapIndex);
    WorldEntities& world;
    std::vector<WorldMapEntity> entities;
};
