/*
 * The tests describe a map in memory, turn it into bytes with tools::WriteEnt, load these with
 * LoadBytes into the map owned by the fixture's world, and compare what its getters return. One
 * sweep covers the version combinations; the others take single edges of the format. For damaged
 * input, WriteEnt also reports field names and offsets, so a test can cut the bytes at a field or
 * overwrite one word. Tests load repeatedly into the same map, so a load has to replace what the
 * one before left, and a refused load must leave no entities behind.
 */
#include <cstring>

#include "tests/world/MapFixture.h"

using namespace maptest;
using tools::EntMap;

namespace {

struct MapFileTest : ::testing::Test {
    WorldEntities world;
    // A reference into world, so it has to stay declared after it: members are initialised in
    // declaration order.
    WorldMap& map = world.GetWorldMap();
};

// A map using every kind of record, for map version v and record version r.
EntMap FullMap(int v, int r) {
    // The same values are filled in for nearly every version. Fields that an older version does
    // not store must come back as defaults, and the expectations of the sweep below pick between
    // the two by v and r.
    EntMap m;
    m.version = v;
    m.levelFlags = 5;
    m.gameFlags = {{7, 2}, {3, 4}};
    tools::EntEntity e = Record(42, "Thing", r);
    e.model = "thing.mdl";
    e.secondModel = "second.mdl";
    e.legacy = 3;
    e.mapFlags = 0x5;
    // Elements 12 to 14 come back as row 3 of the matrix: 13 is 3 * 4 + 1, so the 20 is expected
    // in row[3].y.
    e.placement[12] = 10;
    e.placement[13] = 20;
    e.placement[14] = 30;
    e.deferred = 1;
    e.entityVersion = 9;
    // The eight code bytes are two little-endian words, 4 and -1.
    e.scripts.scripts = {{{1, 2, 3}, {4, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}}};
    e.scripts.flagEvents = {{{{1, 1}, {2, 0}}, 1, {{0, 0, 50}, {0, 50, 100}}, 3}};
    e.scripts.events = {{{{0, 0, 100}}, 2}};
    // The empty string in the middle keeps its slot, so "gamma" must still be found at index 2.
    e.fixups = {"alpha", "", "gamma"};
    tools::AppendWord(e.instanceData, 77);
    m.entities = {e, Record(43, "Other", r)};
    m.paths = {{5, {{1, 2, 3}, {4, 5, 6}}}};
    tools::EntInfoNode n;
    n.type = 2;
    n.all = true;
    n.shapeKind = 3;
    n.nodeKind = -5;
    n.position = {7, 8, 9};
    n.delay = 1.5f;
    n.oneShot = 0;
    n.extra1 = 11;
    n.extra2 = 12;
    // From map version 12 on this value, not position.x, is expected in the node's matrix, so the
    // two differ on purpose: 100 against 7.
    n.extraBlock[12] = 100;
    n.boxes = {{{0, 0, 0}, {1, 1, 1}}, {{2, 2, 2}, {3, 4, 5}}};
    n.conditionEntities = {0, -1, 1};
    n.actionEntities = {1};
    tools::EntInfoNode f;
    f.type = v < 5 ? 0 : 35; // five bits of type below map version 5
    f.shapeKind = 2;
    f.shape = {4, 6, 0};
    f.actionFlags = {{1, 1}, {2, 0}};
    m.infoNodes = {n, f};
    m.navNodes = {Nav(100, {0, 0, 0}, {1}), Nav(101, {10, 0, 0}, {0}, {0, 7})};
    return m;
}

// 13 map versions times 6 record versions give 78 loads. The trace names the pair, since the
// assertions alone would not tell which one failed.
TEST_F(MapFileTest, EveryMapAndRecordVersionReadsBackFieldByField) {
    for (int v = 0; v <= 12; ++v)
        for (int r = 1; r <= 6; ++r) {
            SCOPED_TRACE("map " + std::to_string(v) + " record " + std::to_string(r));
            std::string error;
            ASSERT_TRUE(LoadBytes(map, tools::WriteEnt(FullMap(v, r)), &error)) << error;
            EXPECT_EQ(map.GetMapVersion(), v);
            EXPECT_EQ(map.GetNumLevelFlags(), v > 0 ? 5 : 0);
            EXPECT_EQ(map.GetEntityCount(), 2);
            const PersistData& p = *map.GetMapEntity(0)->record;
            EXPECT_EQ(p.classId, 42);
            EXPECT_STREQ(p.modelName, "thing.mdl");
            // The second model name is read from record version 4 on. Older records give a null
            // pointer, not an empty string.
            if (r >= 4) EXPECT_STREQ(p.secondModelName, "second.mdl");
            else EXPECT_EQ(p.secondModelName, nullptr);
            EXPECT_EQ(p.flags, 5u);
            EXPECT_EQ(p.matrix.row[3].y, 20.0f);
            EXPECT_EQ(p.deferred, r >= 5 ? 1 : 0);
            // The deferred word exists from record version 5 on. Without it the entity starts as
            // one to create, although the description asked for a deferred one.
            EXPECT_EQ(map.GetMapEntity(0)->state, r >= 5 ? MAPENTITY_DEFERRED : MAPENTITY_TO_CREATE);
            EXPECT_EQ(p.version, 9);
            ASSERT_EQ(p.scripts.size(), 1u);
            EXPECT_EQ(p.scripts[0], (std::vector<int>{4, -1}));
            ASSERT_EQ(p.flagEvents.size(), 1u);
            EXPECT_EQ(p.flagEvents[0].conditions.size(), 2u);
            EXPECT_EQ(p.flagEvents[0].alternatives[1].low, 50);
            EXPECT_EQ(p.flagEvents[0].priority, 3);
            // The stored conditions are {1, 1} and {2, 0}; the second number of each is the
            // trigger sense returned here.
            EXPECT_TRUE(p.FlagEventTriggerOnTrue(0, 0));
            EXPECT_FALSE(p.FlagEventTriggerOnTrue(0, 1));
            ASSERT_EQ(p.events.size(), 1u);
            EXPECT_EQ(p.events[0].priority, 2);
            EXPECT_STREQ(p.instanceName, "Thing");
            EXPECT_EQ(p.fixups.size(), r >= 2 ? 3u : 0u);
            EXPECT_STREQ(map.GetMapEntity(0)->record->GetFixupString(2), r >= 2 ? "gamma" : "");
            EXPECT_EQ(p.instanceDataLength, 4);
            // The second record only reads correctly if the first was consumed to its exact
            // length, whatever fields its version has.
            EXPECT_STREQ(map.GetMapEntity(1)->record->instanceName, "Other");

            const WorldMapPath* path = map.GetMapPath(0);
            ASSERT_NE(path, nullptr);
            EXPECT_EQ(path->word, 5);
            EXPECT_EQ(path->points[1].z, 6.0f);

            const WorldMapInfoNode* n = map.GetMapInfoNode(0);
            ASSERT_NE(n, nullptr);
            EXPECT_EQ(n->triggerType, 2);
            EXPECT_TRUE(n->IsAllMode()); // below map version 4 the old number carries the mode
            EXPECT_EQ(n->shapeKind, 3);
            EXPECT_EQ(n->nodeKind, -5);
            // Each of the next fields arrived with its own map version, and older maps get a
            // default. Version 9, for example, reads the delay of 1.5 but still counts as one-shot
            // and has -1 as its extra word.
            EXPECT_EQ(n->delay, v >= 9 ? 1.5f : 0.0f);
            EXPECT_EQ(n->IsOneShot(), v < 10);
            EXPECT_EQ(n->extraWord, v >= 11 ? 11 : -1);
            EXPECT_EQ(n->matrix.row[3].x, v >= 12 ? 100.0f : 7.0f);
            ASSERT_EQ(n->boxes.size(), 2u);
            EXPECT_EQ(n->boxes[1].box.max.z, 5.0f);
            EXPECT_EQ(n->conditionEntities, (std::vector<int>{0, 1})); // -1 dropped
            EXPECT_EQ(n->actionEntities, (std::vector<int>{1}));
            const WorldMapInfoNode* f = map.GetMapInfoNode(1);
            EXPECT_EQ(f->radius, 4.0f);
            EXPECT_EQ(f->halfHeight, 6.0f);
            // Flag lists exist from map version 6 on; a type-35 node of map
            // version 5 reads none.
            EXPECT_EQ(f->actionFlags.size(), v >= 6 ? 2u : 0u);

            const WorldMapNavNode* nav = map.GetMapNavNode(1);
            EXPECT_EQ(nav->number, 101);
            // Connection indices run through the same-layer list first, then the other-layer list.
            // With {0} and {0, 7}, index 1 is the first other-layer entry, index 2 is the 7, and
            // index 3 is past the end.
            EXPECT_EQ(nav->GetConnection(1), 0);
            EXPECT_EQ(nav->GetConnection(2), 7); // kept as read
            EXPECT_EQ(nav->GetConnection(3), -1);
            EXPECT_FALSE(map.IsGameFlagSet(7));
        }
}

TEST_F(MapFileTest, OldNumberingAndLayoutEdges) {
    // Map version 2: stored 3 becomes 11 in all mode, 4 becomes 11 in any mode.
    for (int stored : {3, 4}) {
        EntMap m;
        m.version = 2;
        tools::EntInfoNode n;
        n.type = 11;
        // The writer gets the new number 11 and the mode; stored only selects the mode here, true
        // for 3 and false for 4.
        n.all = stored == 3;
        m.infoNodes = {n};
        tools::Bytes b = tools::WriteEnt(m);
        ASSERT_TRUE(LoadBytes(map, b));
        EXPECT_EQ(map.GetMapInfoNode(0)->triggerType, 11);
        EXPECT_EQ(map.GetMapInfoNode(0)->IsAllMode(), stored == 3);
    }
    // Starting from true shows that the call itself clears the mode; the next call has to set it
    // again.
    bool all = true;
    EXPECT_EQ(RemapHelperState(0, all), 0);
    EXPECT_FALSE(all);
    EXPECT_EQ(RemapHelperState(26, all), 1);
    EXPECT_TRUE(all);
    EXPECT_EQ(RemapHelperState(32, all), 0);

    // A version-0 map: no level flag count word.
    EntMap zero;
    zero.version = 0;
    zero.gameFlags = {{1, 0}};
    ASSERT_TRUE(LoadBytes(map, tools::WriteEnt(zero)));
    EXPECT_EQ(map.GetNumLevelFlags(), 0);
    // The pair leads game flag 1 to level flag 0, which does not exist when the count is 0, so the
    // flag must read as not set.
    EXPECT_FALSE(map.IsGameFlagSet(1));

    // Version-1 records with a legacy word of -1, and with a value.
    for (int legacy : {-1, 0}) {
        EntMap m;
        m.entities = {Record(1, "A", 1)};
        m.entities[0].legacy = legacy;
        m.entities[0].secondModel = "ignored";
        ASSERT_TRUE(LoadBytes(map, tools::WriteEnt(m)));
        EXPECT_STREQ(map.GetMapEntity(0)->record->instanceName, "A");
        EXPECT_EQ(map.GetMapEntity(0)->record->secondModelName, nullptr);
    }

    // Layers (2, 0, 1, 0) and (3, 1, 0, 2).
    EntMap m;
    // Each layer holds counts of entities, paths, info nodes and navigation nodes, and takes the
    // next ones in file order. Layer 0 takes entities 0 and 1, so layer 1 starts at entity 2. The
    // sums, 5, 1, 1 and 2, match the tables filled below.
    m.layers = {{2, 0, 1, 0}, {3, 1, 0, 2}};
    for (int i = 0; i < 5; ++i) m.entities.push_back(Record(i));
    m.paths.resize(1);
    m.infoNodes.resize(1);
    m.navNodes = {Nav(0, {0, 0, 0}, {}), Nav(1, {1, 0, 0}, {})};
    ASSERT_TRUE(LoadBytes(map, tools::WriteEnt(m)));
    const WorldMapLayer* l = map.GetMapLayer(1);
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(l->entities.size(), 3u);
    EXPECT_EQ(l->entities[0], map.GetMapEntity(2));
    EXPECT_EQ(l->paths.size(), 1u);
    EXPECT_TRUE(l->infoNodes.empty());
    EXPECT_EQ(l->navNodes.size(), 2u);
    EXPECT_EQ(map.GetMapLayer(2), nullptr);
}

TEST_F(MapFileTest, InfoNodeScriptsMakeTheirOwnRecord) {
    EntMap m;
    m.entities = {Record(1)};
    tools::EntInfoNode quiet;
    quiet.hasScripts = true; // no events: no instance data before the shape
    quiet.shapeKind = 1;
    quiet.shape[0] = 9;
    tools::EntInfoNode busy;
    busy.type = 37;
    busy.hasScripts = true;
    busy.scripts.events = {{{{0, 0, 0}}, 1}};
    tools::AppendWord(busy.instanceData, 1);
    m.infoNodes = {quiet, busy};
    ASSERT_TRUE(LoadBytes(map, tools::WriteEnt(m)));
    EXPECT_EQ(map.GetMapInfoNode(0)->radius, 9.0f);
    // One record from the file plus one for each of the two nodes with scripts, in node order, so
    // the record of node 1 has index 2.
    ASSERT_EQ(map.GetEntityCount(), 3);
    auto* rec = dynamic_cast<WorldMapInfoNodeEntity*>(map.GetMapEntity(2));
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->node, map.GetMapInfoNode(1));
    EXPECT_EQ(rec->state, MAPENTITY_RESET | MAPENTITY_INFO_NODE);
    EXPECT_EQ(rec->record->instanceDataLength, 4);
    EXPECT_TRUE(map.GetMapLayer(0)->entities.size() == 1u); // appended records join no layer
}

TEST_F(MapFileTest, InstanceDataReaders) {
    EntMap m;
    m.entities = {Record(1)};
    tools::Bytes& d = m.entities[0].instanceData;
    // The data is 15 bytes: a word, a size of 3, three bytes, and a size of 99 with nothing behind
    // it.
    tools::AppendWord(d, 5);
    tools::AppendWord(d, 3);
    d.insert(d.end(), {1, 2, 3});
    tools::AppendWord(d, 99); // a size past the data
    ASSERT_TRUE(LoadBytes(map, tools::WriteEnt(m)));
    PersistData& p = *map.GetMapEntity(0)->record;
    // A read without a destination fails and must not move the cursor, or the header read below
    // would start in the wrong place.
    EXPECT_FALSE(p.ReadIntData(nullptr));
    EXPECT_EQ(p.InstanceDataCursor(), 0);
    int v = 0;
    p.ReadHeader(&v);
    EXPECT_EQ(v, 5);
    int size = 0;
    const unsigned char* block = p.GetInstanceData(size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(size, 3);
    EXPECT_EQ(block[2], 3);
    // The cursor stood at 11, after 4 + 4 + 3 bytes. The block of 99 does not fit, so the call
    // returns null, sets the size to 0 and leaves the cursor at the size word.
    EXPECT_EQ(p.GetInstanceData(size), nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(p.InstanceDataCursor(), 11);
    EXPECT_STREQ(p.GetFixupString(-1), "");
    EXPECT_STREQ(p.GetFixupString(0), "");
}

// Every cut at a field boundary refuses the map, except a cut that leaves
// out only the last word.
TEST_F(MapFileTest, TruncationAtEveryFieldRefusesTheMap) {
    std::vector<tools::EntField> fields;
    const tools::Bytes full = tools::WriteEnt(FullMap(12, 6), &fields);
    for (const tools::EntField& f : fields) {
        // A cut at offset 0 would leave no bytes at all, which is not a cut between fields.
        if (f.offset == 0) continue;
        tools::Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(f.offset));
        std::string error;
        const bool ok = LoadBytes(map, cut, &error);
        // A cut before a count at the end reads as a count of 0: the reader
        // cannot tell it from a map that ends there.
        const bool lastWordOnly = full.size() - f.offset <= 4;
        const bool count = f.name.find("count") != std::string::npos;
        // For a count before the last word either result is accepted; a refusal still has to pass
        // the checks below.
        if (lastWordOnly || !count) {
            EXPECT_EQ(ok, lastWordOnly) << "cut before " << f.name << " at " << f.offset;
        }
        if (!ok) {
            EXPECT_NE(error.find("test.ent"), std::string::npos);
            EXPECT_NE(error.find("offset"), std::string::npos);
            // Nothing read before the cut may remain in the map.
            EXPECT_EQ(map.GetEntityCount(), 0);
            EXPECT_EQ(map.GetNumInfoNodes(), 0);
        }
    }
}

TEST_F(MapFileTest, BadCountsVersionsAndShapesRefuseTheMap) {
    std::vector<tools::EntField> fields;
    const tools::Bytes full = tools::WriteEnt(FullMap(12, 6), &fields);
    // Returns a copy of the good map with one word replaced; nth selects among fields of the same
    // name, 0 being the first. An unknown name reports a failure, so a renamed field cannot go
    // unnoticed.
    auto patch = [&](const std::string& name, std::uint32_t value, int nth = 0) {
        tools::Bytes b = full;
        for (const tools::EntField& f : fields)
            if (f.name == name && nth-- == 0) {
                // Words are little-endian: 0x7FFFFFFF is written as FF FF FF 7F.
                for (int i = 0; i < 4; ++i) b[f.offset + static_cast<size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
                return b;
            }
        ADD_FAILURE() << "no field " << name;
        return b;
    };
    // The versions lie just outside the accepted ranges, 0 to 12 for maps and 1 to 6 for records.
    // The counts are negative when read as signed, or far larger than the file; 1 << 30 items of
    // four bytes make 2^32, which a 32-bit product would turn into 0.
    struct Case {
        const char* field;
        std::uint32_t value;
    } cases[] = {
        {"map version", 13},         {"map version", 0xFFFFFFFF},  {"level flag count", 0xFFFFFFFF},
        {"game flag count", 1 << 30}, {"layer count", 0x7FFFFFFF}, {"layer entities", 1000000},
        {"layer paths", 0xFFFFFFFF},  {"record version", 7},       {"record version", 0},
        {"script count", 0xFFFFFFF0}, {"flag event count", 5000},  {"condition count", 0x80000000},
        {"choice count", 100000},    {"event count", 0xFFFFFFFF}, {"fix-up count", 0x40000000},
        {"model name size", 0xFFFFFF}, {"instance data size", 1 << 20}, {"point count", 1 << 28},
        {"box count", 0xFFFFFFFF},   {"entity list count", 1 << 29}, {"flag list count", 1 << 29},
        {"same-layer count", 0xFFFFFFFF}, {"other-layer count", 1 << 20},
        {"info node word", 5u << 7}, // shape kind 5
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(LoadBytes(map, patch(c.field, c.value), &error)) << c.field;
        EXPECT_EQ(map.GetEntityCount(), 0) << c.field;
        EXPECT_FALSE(error.empty());
    }
}

TEST_F(MapFileTest, LongFixupStringKeeps255Characters) {
    EntMap m;
    m.entities = {Record(1)};
    m.entities[0].fixups = {std::string(300, 'x'), "short"};
    ASSERT_TRUE(LoadBytes(map, tools::WriteEnt(m)));
    // The first 255 of the 300 characters are kept. The other 45 must still be skipped, or the
    // next string would not read as "short".
    EXPECT_EQ(std::strlen(map.GetMapEntity(0)->record->GetFixupString(0)), 255u);
    EXPECT_STREQ(map.GetMapEntity(0)->record->GetFixupString(1), "short");
}

TEST_F(MapFileTest, ScriptCodeNotInWholeWordsIsNoScript) {
    EntMap m;
    m.entities = {Record(1)};
    // Three bytes do not fill a four-byte word. The map is still accepted, and only the script is
    // absent.
    m.entities[0].scripts.scripts = {{{}, {1, 2, 3}}};
    ASSERT_TRUE(LoadBytes(map, tools::WriteEnt(m)));
    EXPECT_EQ(map.GetScript(0, 0), nullptr);
}

} // namespace
