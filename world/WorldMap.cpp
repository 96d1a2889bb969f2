#include "world/WorldMap.h"

#include "Components/EntityLibs/EntityFactory.h"
#include "world/PersistData.h"
#include "world/WorldEntities.h"

void WorldMap::SetRecords(const std::vector<PersistData*>& records) {
    entities.assign(records.size(), WorldMapEntity{});
    for (size_t i = 0; i < records.size(); ++i) entities[i].record = records[i];
}

WorldMapEntity* WorldMap::GetMapEntity(int mapIndex) {
    if (mapIndex < 0 || mapIndex >= GetNumMapEntities()) return nullptr;
    return &entities[static_cast<size_t>(mapIndex)];
}

int WorldMap::VerifyEntityInstantiated(int mapIndex) const {
    if (mapIndex < 0 || mapIndex >= GetNumMapEntities()) return -1;
    const WorldMapEntity& m = entities[static_cast<size_t>(mapIndex)];
    if (m.state & MAPENTITY_DELETED) return -2;
    return (m.state & MAPENTITY_INSTANTIATED) ? m.worldId : -1;
}

bool WorldMap::Instantiate(int mapIndex) {
    WorldMapEntity& m = entities[static_cast<size_t>(mapIndex)];
    if (m.state & (MAPENTITY_INSTANTIATED | MAPENTITY_DELETED) || !m.record) return false;
    Entity* e = theEntityList.Instantiate(m.record);
    if (!e) return false;
    int id = world.AddEntityToWorld(e, 0);
    if (id == -1) {
        delete e;
        return false;
    }
    m.worldId = id;
    m.state = (m.state & ~MAPENTITY_TO_CREATE) | MAPENTITY_INSTANTIATED;
    // Each creation reads the record's instance data from its start: a level
    // reset creates its map entities again from the same records.
    m.record->RewindInstanceData();
    e->FromMap(m.record, mapIndex);
    e->InitialiseEntityMembers();
    return true;
}

void WorldMap::CreateWorldEntity(int mapIndex) {
    WorldMapEntity* m = GetMapEntity(mapIndex);
    if (!m) return;
    m->UpdateState(MAPENTITY_TO_CREATE);
    Instantiate(mapIndex);
}

void WorldMap::SynchronizeEntitiesByState(bool all) {
    for (int i = 0; i < GetNumMapEntities(); ++i)
        if (all || (entities[static_cast<size_t>(i)].state & MAPENTITY_TO_CREATE)) Instantiate(i);
}

void WorldMap::RecordDeletionOfMapEntity(int mapIndex) {
    if (WorldMapEntity* m = GetMapEntity(mapIndex)) {
        m->state = (m->state & ~(MAPENTITY_INSTANTIATED | MAPENTITY_TO_CREATE)) | MAPENTITY_DELETED;
        m->worldId = -1;
    }
}

// The info nodes' triggers are managed here once the map holds them.
void WorldMap::WorldMapManagement() {}
