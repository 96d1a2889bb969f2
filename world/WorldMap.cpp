// The map's entity side: records and their states, creation of the records'
// entities, the level reset, and the level and game flags.
#include "world/WorldMap.h"

#include "Components/EntityLibs/EntityFactory.h"
#include "Components/EntityLibs/LightEntities.h"
#include "Vorn/Vorn.h"
#include "core/DbgPrint.h"
#include "core/MainLoop.h"
#include "platform/ee/kernel.h"
#include "platform/host/Settings.h"
#include "world/InfoNodeSentient.h"
#include "world/PersistData.h"
#include "world/WorldEntities.h"

// Keeps one wrapper per map record and decides from its state bits whether an entity should exist
// for it. Records get their first state on import or in SetRecords, Reset chooses the states anew
// for a level run, and SynchronizeEntitiesByState turns pending states into entities in the world.
// A map index is a position in the entities vector and is handed to each entity through FromMap,
// so the order of the records matters. Level flags live here as well, and game flags are only
// other names for them.
WorldMap* theWorldMap = nullptr;

namespace {
// Set in flagsA of entities made from records that are not dormant; info node entities and dormant
// ones start without it.
constexpr unsigned int kActivatedBit = 0x10000000u;
bool Tracing() {
    return platform::TraceOn("world");
}
} // namespace

// ---- records ------------------------------------------------------------------------------

WorldMapEntity::WorldMapEntity() : record(new PersistData) {
    // The DEFERRED update removes the RESET bit again, so a new wrapper is simply deferred until
    // Import or SetRecords decides.
    state = MAPENTITY_RESET;
    UpdateState(MAPENTITY_DEFERRED);
}

WorldMapEntity::~WorldMapEntity() {
    Clear();
}

// Adds a state bit after removing those it excludes. TO_CREATE leaves DELETED in place, so a
// deleted entity is not made again until a RESET. INFO_NODE and DORMANT take the default path:
// they are added beside the others, and none of the cases removes them.
int WorldMapEntity::UpdateState(WorldMapEntityState s) {
    switch (s) {
    case MAPENTITY_RESET:
        state &= ~(MAPENTITY_DEFERRED | MAPENTITY_INSTANTIATED | MAPENTITY_DELETED);
        break;
    case MAPENTITY_TO_CREATE:
        state &= ~(MAPENTITY_RESET | MAPENTITY_DEFERRED | MAPENTITY_INSTANTIATED);
        break;
    case MAPENTITY_DEFERRED:
    case MAPENTITY_INSTANTIATED:
    case MAPENTITY_DELETED:
        state &= ~(MAPENTITY_RESET | MAPENTITY_TO_CREATE | MAPENTITY_DEFERRED | MAPENTITY_INSTANTIATED |
                   MAPENTITY_DELETED);
        break;
    default:
        break;
    }
    state |= s;
    return state;
}

void WorldMapEntity::Clear() {
    worldId = -1;
    state = 0;
    UpdateState(MAPENTITY_DEFERRED);
    // Borrowed records, set by SetRecords, belong to someone else and are only forgotten. The null
    // makes a second Clear, as when both destructors of an info node entity run, free nothing.
    if (ownsRecord) delete record;
    record = nullptr;
}

bool WorldMapEntity::GetIsDeferredCreation() const {
    return record && record->deferred > 0;
}

void WorldMapEntity::Import(Vorn::IFile* file) {
    record->Import(file);
    // Has to follow the read, because the choice depends on the record's deferred field.
    UpdateState(GetIsDeferredCreation() ? MAPENTITY_DEFERRED : MAPENTITY_TO_CREATE);
}

WorldMapInfoNodeEntity::WorldMapInfoNodeEntity() {
    // Overwrites the DEFERRED state left by the base constructor, so the node is neither deferred
    // nor waiting for creation; its INFO_NODE bit alone gets it made.
    state = MAPENTITY_RESET;
    UpdateState(MAPENTITY_INFO_NODE);
}

WorldMapInfoNodeEntity::~WorldMapInfoNodeEntity() {
    Clear();
}

void WorldMapInfoNodeEntity::Import(Vorn::IFile* file) {
    record->ImportScriptsAndEvents(file);
    // Raw data is read only when the record has events, so the scripts and events must be read
    // first. The state is left alone.
    if (!record->events.empty()) record->ImportRawData(file);
}

// ---- the map's records ---------------------------------------------------------------------

WorldMap::WorldMap(WorldEntities& w) : world(w) {
    theWorldMap = this;
}

WorldMap::~WorldMap() {
    // A map made later may have taken over the global pointer; then it is left as it is.
    if (theWorldMap == this) theWorldMap = nullptr;
}

void WorldMap::ClearRecords() {
    entities.clear();
    entityCount = 0;
}

// Matches by position: a slot that still has the same record keeps its wrapper, and with it its
// state and world id. Going from A, B, C to A, X, C rebuilds only slot 1, but going to A, C
// rebuilds C, because slot 1 held B.
void WorldMap::SetRecords(const std::vector<PersistData*>& records) {
    std::vector<std::unique_ptr<WorldMapEntity>> made;
    for (size_t i = 0; i < records.size(); ++i) {
        if (i < entities.size() && entities[i] && entities[i]->record == records[i]) {
            made.push_back(std::move(entities[i]));
            continue;
        }
        auto m = std::make_unique<WorldMapEntity>();
        // The constructor allocated a record of its own; it is freed before the borrowed one takes
        // its place.
        delete m->record;
        m->record = records[i];
        m->ownsRecord = false;
        m->UpdateState(m->GetIsDeferredCreation() ? MAPENTITY_DEFERRED : MAPENTITY_TO_CREATE);
        made.push_back(std::move(m));
    }
    entities = std::move(made);
    entityCount = static_cast<int>(entities.size());
}

WorldMapEntity* WorldMap::GetMapEntity(int mapIndex) {
    if (mapIndex < 0 || mapIndex >= entityCount) return nullptr;
    return entities[static_cast<size_t>(mapIndex)].get();
}

// Gives the world id, -2 for a deleted entity, or -1 for a bad index or one not made. The state
// bits decide, because worldId keeps its old value after a deletion or reset.
int WorldMap::VerifyEntityInstantiated(int mapIndex) const {
    if (mapIndex < 0 || mapIndex >= entityCount) return -1;
    const WorldMapEntity& m = *entities[static_cast<size_t>(mapIndex)];
    if (m.state & MAPENTITY_DELETED) return -2;
    return (m.state & MAPENTITY_INSTANTIATED) ? m.worldId : -1;
}

bool WorldMap::CreateWorldEntity(int mapIndex) {
    WorldMapEntity* m = GetMapEntity(mapIndex);
    if (!m || (m->state & MAPENTITY_INSTANTIATED)) return false;
    m->UpdateState(MAPENTITY_TO_CREATE);
    // This walks the whole map, so other records still waiting are made too. The true below means
    // the request was accepted, not that an entity was made.
    SynchronizeEntitiesByState(false);
    return true;
}

void WorldMap::SynchronizeEntitiesByState(bool levelStart) {
    const int done = MAPENTITY_INSTANTIATED | MAPENTITY_DELETED;
    // Puts e in the world for map entity i and sets it up from its record.
    // A full table drops e and the record waits to be made. The world id, or -1.
    auto place = [this](Entity* e, WorldMapEntity& m, PersistData* r, int i, bool activate) {
        // The table slot comes first, so an entity that finds no room is deleted before it has
        // read the record.
        const int id = world.AddEntityToWorld(e, 0);
        if (id == -1) {
            delete e;
            return id;
        }
        e->FromMap(r, i);
        e->InitialiseEntityMembers();
        if (activate) e->flagsA |= kActivatedBit;
        m.worldId = id;
        m.UpdateState(MAPENTITY_INSTANTIATED);
        return id;
    };
    for (int i = 0; i < entityCount; ++i) {
        WorldMapEntity& m = *entities[static_cast<size_t>(i)];
        PersistData* r = m.record;
        if (!r) continue;
        // Info nodes are made directly, without the factory list and whatever their deferred bit
        // says. Success sets INSTANTIATED and clears TO_CREATE, so the branch below does not make
        // a second entity.
        if ((m.state & MAPENTITY_INFO_NODE) && !(m.state & done)) {
            const int id = place(new InfoNodeSentient, m, r, i, false);
            if (id != -1 && Tracing()) scePrintf("world: map entity %d made (info node), id %d\n", i, id);
            r->RewindInstanceData();
        }
        const bool create = (m.state & MAPENTITY_TO_CREATE) && !(m.state & done);
        if (create) {
            // If no entity comes back, the state is unchanged and a later pass tries again.
            if (Entity* e = theEntityList.Instantiate(r)) {
                const int id = place(e, m, r, i, !(m.state & MAPENTITY_DORMANT));
                if (id != -1 && Tracing())
                    scePrintf("world: map entity %d \"%s\" made, class %d, id %d\n", i,
                              r->instanceName ? r->instanceName : "", r->classId, id);
            }
            // The record is used again after a level reset, so its instance data goes back to the
            // start whether or not an entity was made.
            r->RewindInstanceData();
        } else if (levelStart) {
            // A map light whose animating entity is not made yet stays dark.
            if (r->classId == world.ClassIDFromName("AnimatingOmniLight") ||
                r->classId == world.ClassIDFromName("AnimatingSpotLight") ||
                r->classId == world.ClassIDFromName("AnimatingDirectLight")) {
                Vorn::ILightManager* lights = theVorn ? theVorn->GetLightManager() : nullptr;
                // The record's modelName is the key for finding the light in the renderer; without
                // one there is nothing to switch off.
                Vorn::ILight* light = lights && r->modelName ? lights->GetLightByName(r->modelName) : nullptr;
                if (light) light->SetActive(false);
            }
        }
    }
}

void WorldMap::RecordDeletionOfMapEntity(int mapIndex) {
    if (WorldMapEntity* m = GetMapEntity(mapIndex)) {
        m->UpdateState(MAPENTITY_DELETED);
        if (Tracing()) scePrintf("world: map entity %d removed\n", mapIndex);
    }
}

// Changes states only: the caller removes the old entities beforehand and calls
// SynchronizeEntitiesByState afterwards.
void WorldMap::Reset(bool reactivateInfoNodes) {
    for (int i = 0; i < entityCount; ++i) {
        WorldMapEntity& m = *entities[static_cast<size_t>(i)];
        // RESET comes first because it is what removes DELETED; TO_CREATE alone would leave a
        // removed entity blocked.
        m.UpdateState(MAPENTITY_RESET);
        m.UpdateState(m.GetIsDeferredCreation() ? MAPENTITY_DEFERRED : MAPENTITY_TO_CREATE);
    }
    for (WorldMapInfoNode& node : infoNodes) {
        node.elapsed = 0.0f;
        if (reactivateInfoNodes) node.activeState = 1;
        node.flagByte &= static_cast<unsigned char>(~(WorldMapInfoNode::FLAG_FIRED | WorldMapInfoNode::FLAG_LATCHED));
        WorldMapEntityState s;
        // Runs after the loop above so that a node's trigger type overrides the record's own
        // choice. DEFERRED holds its action entities back until CreateWorldEntity; DORMANT lets
        // them be made, but without the activated bit. An entity named by both kinds ends up with
        // both bits, in either order.
        switch (node.triggerType) {
        case 1: case 2: case 3: case 4: case 5: case 18: case 28:
            s = MAPENTITY_DEFERRED;
            break;
        case 11: case 12: case 13: case 14: case 15: case 20: case 29:
            s = MAPENTITY_DORMANT;
            break;
        default:
            // Goes on to the next node, so other trigger types leave their action entities alone.
            continue;
        }
        for (int e : node.actionEntities)
            if (WorldMapEntity* m = GetMapEntity(e)) m->UpdateState(s);
    }
    ClearLevelFlags();
}

WorldMapEntity* WorldMap::AddNewWorldInfoNodeEntity(WorldMapInfoNode* node) {
    auto m = std::make_unique<WorldMapInfoNodeEntity>();
    m->node = node;
    WorldMapEntity* raw = m.get();
    // Brings the vector to exactly entityCount slots, so the new entry's map index is the old
    // count: with 12 entities it becomes 12 and the count 13.
    entities.resize(static_cast<size_t>(entityCount));
    entities.push_back(std::move(m));
    ++entityCount;
    // The map keeps ownership; the pointer lasts until the wrapper is dropped, for example by
    // ClearRecords.
    return raw;
}

// Null for a bad index or an empty script, and then words is not written. The pointer leads into
// the record's own storage and must not be freed or kept past a change to it.
const int* WorldMap::GetScript(int mapIndex, int n, int* words) {
    WorldMapEntity* m = GetMapEntity(mapIndex);
    if (!m || !m->record || n < 0 || n >= static_cast<int>(m->record->scripts.size())) return nullptr;
    const std::vector<int>& s = m->record->scripts[static_cast<size_t>(n)];
    if (s.empty()) return nullptr;
    if (words) *words = static_cast<int>(s.size());
    return s.data();
}

const void* WorldMap::GetEvent(int mapIndex, int n) {
    WorldMapEntity* m = GetMapEntity(mapIndex);
    if (!m || !m->record || n < 0 || n >= static_cast<int>(m->record->events.size())) return nullptr;
    return &m->record->events[static_cast<size_t>(n)];
}

void WorldMap::ActivateInfoNode(int n) {
    if (WorldMapInfoNode* node = GetMapInfoNode(n)) node->activeState = 1;
}

void WorldMap::DeactivateInfoNode(int n) {
    if (WorldMapInfoNode* node = GetMapInfoNode(n)) node->activeState = 0;
}

// ---- level and game flags -------------------------------------------------------------------

bool WorldMap::CreateLevelFlags(int count) {
    // Old flags are discarded, and a count of zero or less leaves none.
    levelFlags.assign(count > 0 ? static_cast<size_t>(count) : 0, 0);
    return true;
}

bool WorldMap::IsLevelFlagSet(int n) const {
    return n >= 0 && n < GetNumLevelFlags() && levelFlags[static_cast<size_t>(n)];
}

void WorldMap::SetLevelFlag(int n) {
    if (n < 0 || n >= GetNumLevelFlags()) return;
    // Traced only when the value changes, so setting a flag repeatedly does not flood the output.
    if (!levelFlags[static_cast<size_t>(n)] && Tracing()) scePrintf("world: level flag %d set\n", n);
    levelFlags[static_cast<size_t>(n)] = 1;
}

void WorldMap::ClearLevelFlag(int n) {
    if (n < 0 || n >= GetNumLevelFlags()) return;
    if (levelFlags[static_cast<size_t>(n)] && Tracing()) scePrintf("world: level flag %d cleared\n", n);
    levelFlags[static_cast<size_t>(n)] = 0;
}

int WorldMap::GameFlagIndex(int id) const {
    if (id > static_cast<int>(gameFlags.size())) return -1;
    // The first pair with this id wins; with no match the result is -1, which callers treat as no
    // flag.
    for (const GameFlagPair& p : gameFlags)
        if (p.gameFlag == id) return p.levelFlag;
    return -1;
}

// An unknown id reads as not set. Two ids paired with the same level flag share one value.
bool WorldMap::IsGameFlagSet(int id) const {
    const int n = GameFlagIndex(id);
    return n >= 0 && IsLevelFlagSet(n);
}

void WorldMap::SetGameFlag(int id) {
    if (gameFlags.empty()) return;
    const int n = GameFlagIndex(id);
    // An id without a level flag is ignored silently.
    if (n >= 0) SetLevelFlag(n);
}

void WorldMap::ClearGameFlag(int id) {
    if (gameFlags.empty()) return;
    const int n = GameFlagIndex(id);
    if (n >= 0) ClearLevelFlag(n);
}
