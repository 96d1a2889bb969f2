// Reading the level map file: the world's map load (extras archive, level
// archive, progress), the map's load operations and the record readers.
#include <cstdio>
#include <cstring>

#include "Vorn/Vorn.h"
#include "core/DbgPrint.h"
#include "core/MainLoop.h"
#include "core/ResourceManager.h"
#include "platform/ee/kernel.h"
#include "platform/host/Settings.h"
#include "world/MapFile.h"
#include "world/PersistData.h"
#include "world/World.h"
#include "world/WorldMap.h"
#include "platform/host/GameWarnings.h"

using MathLib::Vec3f;

namespace {
// Load's refusal message spells out this range, so the two must change together.
constexpr int kMaxMapVersion = 12;
// The smallest records a section can hold, bounding the layer table's sums.
constexpr int kMinEntityRecord = 4 * 4 + 64 + 4 * 4; // words, placement, blocks
// The path word and a point count of zero: 4 + 4 bytes.
constexpr int kMinPathRecord = 8;
// Info word, position, script word and trailer: 24 bytes. The shape and lists come on top, so this
// is a lower bound.
constexpr int kMinInfoNodeRecord = 4 + 12 + 4 + 4;
// Id, position, word and two empty connection counts: 28 bytes.
constexpr int kMinNavNodeRecord = 4 + 12 + 4 + 8;

RsrcManager::ResourcePool* DefaultPool() {
    return RsrcManager::ResourceMgr::GetSingleton()->GetDefaultResourcePool();
}
} // namespace

// ---- the world's map load ----------------------------------------------------------------

void World::LoadENTFile(const char* mapFileName) {
    // Building a std::string from a null pointer is undefined, so null becomes an empty name.
    if (!mapFileName) mapFileName = "";
    Vorn::IFileManager* files = theVorn ? theVorn->GetFileManager() : nullptr;
    const std::string extras = std::string(mapFileName) + ".extras.lst";
    if (files) {
        if (Vorn::IWad* wad = files->OpenWAD(extras.c_str(), Vorn::kResourceFile, Vorn::kOpenWadWithPackage))
            wad->RegisterResources(theVorn, DefaultPool(), false);
        // The extras archive's package holds the level's models and sounds;
        // the level's own archive needs none (its ".qib" need not exist).
        if (!files->LastPackageLoaded())
            platform::Report(platform::LineKind::MissingData,
                             "World: package %s.qib did not load: the level runs without its models and sounds\n",
                             extras.c_str());
        files->CloseWAD();
    }
    if (progressBar) progressBar->DrawProgressBar(0.4f);
    Vorn::IWad* level = files ? files->OpenWAD(mapFileName, Vorn::kResourceMap, Vorn::kOpenWadWithPackage) : nullptr;
    if (progressBar) progressBar->DrawProgressBar(0.6f);
    if (level) level->RegisterResources(theVorn, DefaultPool(), false);
    if (progressBar) progressBar->DrawProgressBar(0.8f);
    LoadEntities(mapFileName);
    if (progressBar) progressBar->DrawProgressBar(1.0f);
}

void World::LoadEntities(const char* mapFileName) {
    WorldMap& map = GetWorldMap();
    // Cleared before the file is looked for, so that each failure below leaves an empty map and
    // not the previous level's records.
    map.Clear();
    Vorn::IFileManager* files = theVorn ? theVorn->GetFileManager() : nullptr;
    Vorn::IFile* file = files ? files->OpenFile(mapFileName, Vorn::kResourceMap) : nullptr;
    if (!file) {
        platform::Report(platform::LineKind::MissingData, "World: map file %s is missing: the level runs without map data\n", mapFileName);
        return;
    }
    std::vector<std::uint8_t> bytes(file->GetSize());
    // An empty file counts as read, and Load then accepts it as an empty map.
    const bool read = bytes.empty() || file->Read(bytes.data(), static_cast<int>(bytes.size()));
    delete file;
    if (!read) {
        platform::Report(platform::LineKind::RefusedData, "World: map file %s could not be read: the level runs without map data\n", mapFileName);
        return;
    }
    // This reader lives only for this call, so the file pointer passed down to the record readers
    // must not be kept.
    MapFile in(mapFileName, std::move(bytes));
    std::string error;
    if (!map.Load(&in, mapFileName, error))
        platform::Report(platform::LineKind::RefusedData, "World: map refused: %s; the level runs without map data\n", error.c_str());
}

// ---- the map's load operations ------------------------------------------------------------

void WorldMap::Clear() {
    ClearRecords();
    paths.clear();
    infoNodes.clear();
    navNodes.clear();
    // The flag is raised wherever the navigation nodes are replaced, as anything built from the
    // old ones no longer matches.
    navGridStale = true;
    layers.clear();
    levelFlags.clear();
    gameFlags.clear();
    mapVersion = 0;
}

void WorldMap::ImportGameFlagData(Vorn::IFile* file) {
    MapFile* in = MapFile::From(file);
    if (!in) return;
    // A pair is two words, 8 bytes. A refused count comes back as 0, so the list is emptied and
    // the loop does not run.
    const int g = in->Count("game flag pairs", 8);
    gameFlags.assign(static_cast<size_t>(g), GameFlagPair{0, 0});
    for (GameFlagPair& p : gameFlags) {
        p.gameFlag = in->Int("game flag id");
        p.levelFlag = in->Int("level flag index");
    }
}

// Each record has its own allocation, so a pointer to one stays good when the list grows. A
// negative count gives no records.
void WorldMap::SetEntityCount(int count) {
    ClearRecords();
    for (int i = 0; i < count; ++i) entities.push_back(std::make_unique<WorldMapEntity>());
    entityCount = count > 0 ? count : 0;
}

void WorldMap::ImportEntity(int index, Vorn::IFile* file) {
    if (WorldMapEntity* m = GetMapEntity(index)) m->Import(file);
}

void WorldMap::SetPathCount(int count) {
    paths.assign(count > 0 ? static_cast<size_t>(count) : 0, WorldMapPath{});
}

void WorldMap::ImportPath(int index, Vorn::IFile* file) {
    if (WorldMapPath* p = GetMapPath(index)) p->Import(file);
}

void WorldMap::SetInfoNodeCount(int count) {
    // Emptied first because resize alone would keep the old nodes and their contents.
    infoNodes.clear();
    infoNodes.resize(count > 0 ? static_cast<size_t>(count) : 0);
}

void WorldMap::ImportInfoNode(int index, Vorn::IFile* file) {
    // The version decides which fields the record holds, so Load must have set mapVersion before
    // any node is imported.
    if (WorldMapInfoNode* n = GetMapInfoNode(index)) n->Import(file, mapVersion);
}

void WorldMap::SetNavNodeCount(int count) {
    navNodes.assign(count > 0 ? static_cast<size_t>(count) : 0, WorldMapNavNode{});
    navGridStale = true;
}

void WorldMap::ImportNavNode(int index, Vorn::IFile* file) {
    if (WorldMapNavNode* n = GetMapNavNode(index)) n->Import(file, mapVersion);
}

void WorldMap::SetLayerCount(int count) {
    layers.assign(count > 0 ? static_cast<size_t>(count) : 0, WorldMapLayer{});
}

WorldMapLayer* WorldMap::GetMapLayer(int n) {
    return n >= 0 && n < GetLayerCount() ? &layers[static_cast<size_t>(n)] : nullptr;
}

// Gives a layer its records as four runs of consecutive indices, each a first index and a count.
// The layer holds pointers, not copies, so the record lists must have their final size before this
// is called. An index without a record is skipped.
void WorldMap::SetLayerItems(int layer, int firstEntity, int entityItems, int firstPath, int pathItems,
                             int firstInfo, int infoItems, int firstNav, int navItems) {
    WorldMapLayer* l = GetMapLayer(layer);
    if (!l) return;
    *l = WorldMapLayer{};
    for (int i = firstEntity; i < firstEntity + entityItems; ++i)
        if (WorldMapEntity* m = GetMapEntity(i)) l->entities.push_back(m);
    for (int i = firstPath; i < firstPath + pathItems; ++i)
        if (WorldMapPath* p = GetMapPath(i)) l->paths.push_back(p);
    for (int i = firstInfo; i < firstInfo + infoItems; ++i)
        if (WorldMapInfoNode* n = GetMapInfoNode(i)) l->infoNodes.push_back(n);
    for (int i = firstNav; i < firstNav + navItems; ++i)
        if (WorldMapNavNode* n = GetMapNavNode(i)) l->navNodes.push_back(n);
}

// Reads the version, flag counts, layer table and then the records, grouped by kind across all
// layers. A refusal makes later reads give 0, so the steps run on harmlessly to one common exit.
// The caller gets either the whole map or an empty one with a message in error.
bool WorldMap::Load(Vorn::IFile* file, const char* name, std::string& error) {
    Clear();
    MapFile* in = MapFile::From(file);
    if (!in) {
        error = std::string(name ? name : "") + ": not a map file";
        return false;
    }
    if (in->GetSize() == 0) return true; // an empty map
    // Info nodes with scripts add their entity through this pointer while they are read. Were it
    // null, the entity's bytes would not be consumed and the following fields would be read from
    // the wrong place.
    theWorldMap = this;
    mapVersion = in->Int("map version");
    if (mapVersion < 0 || mapVersion > kMaxMapVersion) in->Refuse("map version", "outside 0-12");
    in->mapVersion = mapVersion;
    // The flags take no bytes of the file; a count beyond the bytes left is
    // taken as damage all the same.
    if (mapVersion > 0) CreateLevelFlags(in->Count("level flags", 1));
    ImportGameFlagData(file);
    // A layer's row is four words, 16 bytes: its numbers of entities, paths, info nodes and
    // navigation nodes.
    const int layerCount = in->Count("layers", 16);
    std::vector<int> rows(static_cast<size_t>(layerCount) * 4, 0);
    long long totals[4] = {0, 0, 0, 0};
    for (int l = 0; l < layerCount && !in->Refused(); ++l)
        for (int k = 0; k < 4; ++k) {
            const int v = in->Int("layer table");
            if (v < 0) in->Refuse("layer table", "negative record count");
            rows[static_cast<size_t>(l) * 4 + static_cast<size_t>(k)] = v;
            // The sums are wider than int because several large counts from a damaged table could
            // overflow one.
            totals[k] += v;
        }
    const int minimum[4] = {kMinEntityRecord, kMinPathRecord, kMinInfoNodeRecord, kMinNavNodeRecord};
    long long need = 0;
    // Weighs the table against the file before anything is allocated. Two layers with 3 and 5
    // entities need at least 8 * 96 = 768 bytes, so a table promising that with 500 bytes left is
    // refused.
    for (int k = 0; k < 4; ++k) need += totals[k] * minimum[k];
    if (!in->Refused() && need > static_cast<long long>(in->Left()))
        in->Refuse("layer table", "more records than the bytes left can hold");
    // With the totals at zero the count setters below create nothing for a refused map.
    if (in->Refused()) totals[0] = totals[1] = totals[2] = totals[3] = 0;

    SetEntityCount(static_cast<int>(totals[0]));
    // Records carry no layer number: they follow each other in layer order, and the table alone
    // says where one layer ends. A refusal inside a record stops this loop and the later ones.
    for (int i = 0; i < totals[0] && !in->Refused(); ++i) ImportEntity(i, file);
    SetPathCount(static_cast<int>(totals[1]));
    for (int i = 0; i < totals[1] && !in->Refused(); ++i) ImportPath(i, file);
    SetInfoNodeCount(static_cast<int>(totals[2]));
    for (int i = 0; i < totals[2] && !in->Refused(); ++i) ImportInfoNode(i, file);
    SetNavNodeCount(static_cast<int>(totals[3]));
    for (int i = 0; i < totals[3] && !in->Refused(); ++i) ImportNavNode(i, file);
    // Only the last words of the file may be missing.
    if (!in->Refused() && in->MissingWords() > 1) in->Refuse("end of file", "the file ends before its records do");
    // Refusals from the header, the table and the records all end here. The message is copied out
    // first, and then the half-read records are dropped.
    if (in->Refused()) {
        error = in->Error();
        Clear();
        return false;
    }
    SetLayerCount(layerCount);
    // The index of the next unassigned record of each kind. With 3 and 5 entities, layer 0 takes 0
    // to 2 and layer 1 takes 3 to 7.
    int first[4] = {0, 0, 0, 0};
    for (int l = 0; l < layerCount; ++l) {
        const int* r = &rows[static_cast<size_t>(l) * 4];
        SetLayerItems(l, first[0], r[0], first[1], r[1], first[2], r[2], first[3], r[3]);
        for (int k = 0; k < 4; ++k) first[k] += r[k];
    }
    if (platform::TraceOn("world"))
        scePrintf("world: map %s: version %d, %d layers, %d entities, %d paths, %d info nodes, %d navigation "
                  "nodes, %d level flags, %d game flags\n",
                  name ? name : "", mapVersion, layerCount, entityCount, GetNumPaths(), GetNumInfoNodes(),
                  GetNumNavNodes(), GetNumLevelFlags(), static_cast<int>(gameFlags.size()));
    return true;
}

// ---- records ----------------------------------------------------------------------------------

void WorldMapPath::Import(Vorn::IFile* file) {
    MapFile* in = MapFile::From(file);
    // Cleared before the file is checked, so an entry that is not a map file leaves an empty path,
    // not the old one.
    Clear();
    if (!in) return;
    word = in->Int("path word");
    const int n = in->Count("path points", 12);
    points.resize(static_cast<size_t>(n));
    for (Vec3f& p : points) p = in->Vector("path point");
}

// The layout is the same for every version, so the version is ignored. The two connection lists
// have separate counts and are stored as read, without checking that their targets exist.
void WorldMapNavNode::Import(Vorn::IFile* file, int) {
    MapFile* in = MapFile::From(file);
    Clear();
    if (!in) return;
    number = in->Int("navigation node id");
    position = in->Vector("navigation node position");
    word = in->Int("navigation node word");
    const int n = in->Count("same-layer connections", 4);
    for (int i = 0; i < n; ++i) links.push_back(in->Int("connection"));
    const int m = in->Count("other-layer connections", 4);
    for (int i = 0; i < m; ++i) otherLinks.push_back(in->Int("connection"));
}

// Translates a trigger type of the older numbering, where the all-mode was part of the type: old
// type 3 becomes type 11 with all-mode and old type 4 becomes type 11 without. A type outside the
// table gives 0 without all-mode.
int RemapHelperState(int oldType, bool& allMode) {
    // old type -> new type, all-mode
    static const signed char kMap[32][2] = {
        {0, 0},  {1, 0},  {6, 0},  {11, 1}, {11, 0}, {2, 1},  {2, 0},  {9, 1},  {9, 0},  {12, 1}, {12, 0},
        {3, 1},  {3, 0},  {10, 1}, {10, 0}, {13, 1}, {13, 0}, {17, 0}, {4, 1},  {4, 0},  {5, 1},  {5, 0},
        {14, 0}, {14, 1}, {15, 1}, {15, 0}, {1, 1},  {6, 1},  {7, 1},  {7, 0},  {8, 1},  {8, 0}};
    if (oldType < 0 || oldType > 31) {
        allMode = false;
        return 0;
    }
    allMode = kMap[oldType][1] != 0;
    return kMap[oldType][0];
}

namespace {
void ReadEntityList(MapFile& in, std::vector<int>& out) {
    const int n = in.Count("entity list", 4);
    for (int i = 0; i < n; ++i) {
        const int v = in.Int("entity index");
        // A negative index is read but not stored, so the list can be shorter than its count.
        if (v >= 0) out.push_back(v);
    }
}

void ReadFlagList(MapFile& in, std::vector<FlagConditionSet>& out) {
    const int n = in.Count("flag list", 8);
    for (int i = 0; i < n; ++i) {
        FlagConditionSet f;
        f.levelFlag = in.Int("flag index");
        std::uint8_t b[4] = {0, 0, 0, 0};
        // Read leaves the cursor alone when fewer than four bytes remain. Word then records the
        // missing word and moves to the end, so that Load's end-of-file check sees it; the state
        // stays 0.
        if (!in.Read(b, 4)) in.Word("flag state");
        f.state = b[0];
        std::memcpy(f.reserved, b + 1, 3);
        out.push_back(f);
    }
}
} // namespace

// Reads one node whose layout depends on the version, the shape and the trigger type. Fields have
// no tags or lengths, so each must be consumed in file order, even if its value is dropped, or the
// rest of the map is misread.
void WorldMapInfoNode::Import(Vorn::IFile* file, int v) {
    MapFile* in = MapFile::From(file);
    Clear();
    if (!in) return;
    // Packs type, all-mode, shape and node kind. It is taken apart only after the scripts, just
    // before the shape and type are needed to tell what follows.
    const std::uint32_t word = in->Word("info node word");
    position = in->Vector("info node position");
    if (v >= 9) delay = in->Float("delay");
    if (v >= 10) {
        if (in->Int("one-shot")) flagByte |= FLAG_ONE_SHOT;
        else flagByte &= static_cast<unsigned char>(~FLAG_ONE_SHOT);
    }
    if (v >= 11) {
        extraWord = in->Int("extra word");
        secondExtraWord = in->Int("extra word");
    }
    matrix = MathLib::Matrix::_identity;
    if (v >= 12) {
        for (int i = 0; i < 16; ++i) {
            // Each word is kept twice, as raw bytes and as a matrix element. Word 6 fills bytes 24
            // to 27 and, as 6 / 4 = 1 and 6 % 4 = 2, the z of row 1.
            const std::uint32_t w = in->Word("extra block");
            for (int b = 0; b < 4; ++b) extraBlock[4 * i + b] = static_cast<unsigned char>(w >> (8 * b));
            float f;
            std::memcpy(&f, &w, 4);
            MathLib::Vec4f& row = matrix.row[i / 4];
            switch (i % 4) {
            case 0: row.x = f; break;
            case 1: row.y = f; break;
            case 2: row.z = f; break;
            default: row.w = f; break;
            }
        }
    } else {
        // Older maps hold no matrix, so one is made from the position alone: no rotation, with the
        // translation in the last row.
        matrix.row[3] = MathLib::Vec4f{position.x, position.y, position.z, 1.0f};
    }
    hasScripts = in->Int("has scripts");
    if (hasScripts) {
        // The node's scripts belong to an entity record of its own.
        if (theWorldMap) theWorldMap->AddNewWorldInfoNodeEntity(this)->Import(file);
    }
    int type;
    bool all;
    // The packing changed twice: version 3 gave all-mode a bit of its own and version 5 widened
    // the type from 5 bits to 6, moving the later fields up each time. In a version 12 map 0xC5
    // means type 5, all-mode set and shape 1.
    if (v < 3) {
        type = static_cast<int>(word & 0x1F);
        all = false;
        shapeKind = static_cast<int>((word >> 5) & 7);
        nodeKind = static_cast<std::int16_t>((word >> 9) & 0xFFFF);
    } else if (v < 5) {
        type = static_cast<int>(word & 0x1F);
        all = (word >> 5) & 1;
        shapeKind = static_cast<int>((word >> 6) & 7);
        nodeKind = static_cast<std::int16_t>((word >> 10) & 0xFFFF);
    } else {
        type = static_cast<int>(word & 0x3F);
        all = (word >> 6) & 1;
        shapeKind = static_cast<int>((word >> 7) & 7);
        nodeKind = static_cast<std::int16_t>((word >> 11) & 0xFFFF);
    }
    // Version 3 has an all-mode bit but still the old type numbers, so the table's all-mode
    // replaces the bit just read.
    if (v < 4) type = RemapHelperState(type, all);
    if (all) flagByte |= FLAG_ALL;
    switch (shapeKind) {
    case SHAPE_CIRCLE:
    case SHAPE_SPHERE:
        radius = in->Float("radius");
        break;
    case SHAPE_VERTICAL:
        radius = in->Float("radius");
        halfHeight = in->Float("half height");
        break;
    case SHAPE_BOXES: {
        in->Int("box word");
        const int b = in->Count("boxes", 24);
        // A box is two corners of three floats, hence the 24 bytes given to Count.
        for (int i = 0; i < b; ++i) {
            TriggerBoxRecord r;
            const Vec3f lo = in->Vector("box minimum");
            const Vec3f hi = in->Vector("box maximum");
            r.box = MathLib::BBox3(lo, hi);
            boxes.push_back(r);
        }
        break;
    }
    case SHAPE_VALUES:
        radius = in->Float("shape value");
        halfHeight = in->Float("shape value");
        thirdValue = in->Float("shape value");
        break;
    default:
        // The shape field has three bits, so 5 to 7 can occur. The length of such a shape is
        // unknown, and nothing after it could be placed.
        in->Refuse("shape kind", "above 4");
        return;
    }
    triggerType = type;
    // The type alone tells which lists follow, with conditions ahead of actions. Types 0, 16 and
    // those above 36 have none, so a new type with lists needs a case here or its lists would be
    // taken for the trailer and the next record.
    switch (type) {
    case 1: case 6: case 14: case 25:
        ReadEntityList(*in, actionEntities);
        break;
    case 2: case 3: case 4: case 5: case 7: case 8: case 9: case 10: case 11: case 12: case 13: case 15:
    case 18: case 19: case 20: case 21: case 22: case 23: case 24: case 26:
        ReadEntityList(*in, conditionEntities);
        ReadEntityList(*in, actionEntities);
        break;
    case 17:
        ReadEntityList(*in, conditionEntities);
        break;
    case 27: case 28: case 29: case 30:
        // Before version 6 the types that work with flags have no lists in the file, so nothing
        // may be read for them.
        if (v >= 6) {
            ReadFlagList(*in, conditionFlags);
            ReadEntityList(*in, actionEntities);
        }
        break;
    case 31: case 32: case 33: case 34: case 36:
        if (v >= 6) {
            ReadEntityList(*in, conditionEntities);
            ReadFlagList(*in, actionFlags);
        }
        break;
    case 35:
        if (v >= 6) ReadFlagList(*in, actionFlags);
        break;
    default:
        break;
    }
    // Read only to bring the cursor to the next record. In a map without navigation nodes, the
    // last node's trailer is the one word that may be missing.
    in->Word("trailer");
}
