// The level map's entity records: which map entities exist, are to be
// created, were created or were deleted.
#pragma once

#include <vector>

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

private:
    bool Instantiate(int mapIndex);
    WorldEntities& world;
    std::vector<WorldMapEntity> entities;
};
