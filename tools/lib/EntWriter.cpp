/*
 * Serialises a level map into one little-endian image: header counts and flags, a layer table,
 * then the entities, paths, info nodes and navigation nodes as flat runs. All values pass through
 * one small output class, which appends the bytes and, when the caller asks for it, records each
 * value's offset and name. The layout depends on versions: info nodes follow the map's version,
 * while each entity follows its own. There are no offsets in the image, so the order of the writes
 * is the format.
 */
#include "tools/lib/EntWriter.h"

#include "tools/lib/ByteWriter.h"

namespace tools {

namespace {

// The old trigger numbers: old number -> new type, all-mode.
constexpr int kOld[32][2] = {{0, 0},  {1, 0},  {6, 0},  {11, 1}, {11, 0}, {2, 1},  {2, 0},  {9, 1},
                             {9, 0},  {12, 1}, {12, 0}, {3, 1},  {3, 0},  {10, 1}, {10, 0}, {13, 1},
                             {13, 0}, {17, 0}, {4, 1},  {4, 0},  {5, 1},  {5, 0},  {14, 0}, {14, 1},
                             {15, 1}, {15, 0}, {1, 1},  {6, 1},  {7, 1},  {7, 0},  {8, 1},  {8, 0}};

class Out {
public:
    Out(Bytes& b, std::vector<EntField>* f) : bytes(b), fields(f) {}
    // Has to run before the value's bytes are appended, because the current size is taken as the
    // field's start.
    void Mark(const std::string& name) {
        if (fields) fields->push_back({bytes.size(), name});
    }
    void Int(const std::string& name, std::int32_t v) {
        Mark(name);
        PutLe32(bytes, static_cast<std::uint32_t>(v));
    }
    void Word(const std::string& name, std::uint32_t v) {
        Mark(name);
        PutLe32(bytes, v);
    }
    void Float(const std::string& name, float v) {
        Mark(name);
        PutLeFloat(bytes, v);
    }
    // Each component gets its own mark under the same name, 4 bytes apart.
    void Vec(const std::string& name, const EntVec& v) {
        for (float f : v) Float(name, f);
    }
    void Block(const std::string& name, const Bytes& b) {
        Word(name + " size", static_cast<std::uint32_t>(b.size()));
        // An empty block is only its zero size; a mark here would share its offset with the next
        // value's.
        if (!b.empty()) Mark(name);
        bytes.insert(bytes.end(), b.begin(), b.end());
    }
    // The size counts the terminating zero, so "Door" is written as size 5 and 5 bytes. An empty
    // string gets size 0 and no terminator.
    void Text(const std::string& name, const std::string& s) {
        Bytes b;
        if (!s.empty()) {
            b.assign(s.begin(), s.end());
            b.push_back(0);
        }
        Block(name, b);
    }
    Bytes& bytes;

private:
    std::vector<EntField>* fields;
};

// Shared by flag events and plain events; both put their priority after the choices, not before.
void WriteChoices(Out& o, const std::vector<EntChoice>& choices) {
    o.Int("choice count", static_cast<int>(choices.size()));
    for (const EntChoice& c : choices) {
        o.Int("choice script", c.script);
        o.Int("choice low", c.low);
        o.Int("choice high", c.high);
    }
}

void WriteScripts(Out& o, const EntScripts& s) {
    o.Int("script count", static_cast<int>(s.scripts.size()));
    for (const EntScript& sc : s.scripts) {
        o.Block("script source", sc.source);
        o.Block("script code", sc.code);
    }
    o.Int("flag event count", static_cast<int>(s.flagEvents.size()));
    for (const EntFlagEvent& f : s.flagEvents) {
        o.Int("condition count", static_cast<int>(f.conditions.size()));
        for (const EntCondition& c : f.conditions) {
            o.Int("condition flag", c.flag);
            o.Int("condition trigger-on-true", c.onTrue);
        }
        o.Int("repeatable", f.repeatable);
        WriteChoices(o, f.choices);
        o.Int("priority", f.priority);
    }
    o.Int("event count", static_cast<int>(s.events.size()));
    for (const EntEvent& e : s.events) {
        WriteChoices(o, e.choices);
        o.Int("priority", e.priority);
    }
}

// The optional parts depend on the entity's own version, not the map's, so one map can mix record
// layouts.
void WriteEntity(Out& o, const EntEntity& e) {
    o.Int("record version", e.version);
    o.Int("class id", e.classId);
    o.Text("model name", e.model);
    if (e.version >= 4) o.Text("second model name", e.secondModel);
    if (e.version < 6) {
        o.Int("legacy word", e.legacy);
        // -1 stands for "no values": the two floats are left out altogether, not written as zeros.
        if (e.legacy != -1) {
            o.Float("legacy value", e.legacyA);
            o.Float("legacy value", e.legacyB);
        }
    }
    o.Word("map flags", e.mapFlags);
    for (float f : e.placement) o.Float("placement", f);
    if (e.version >= 5) o.Int("deferred creation", e.deferred);
    o.Int("entity version", e.entityVersion);
    WriteScripts(o, e.scripts);
    o.Text("instance name", e.instanceName);
    if (e.version >= 2) {
        o.Int("fix-up count", static_cast<int>(e.fixups.size()));
        for (const std::string& s : e.fixups) o.Text("fix-up string", s);
    }
    o.Block("instance data", e.instanceData);
    o.Word("trailer", e.trailer);
}

// One word per entry, whereas a flag list takes two, so the two kinds can't be swapped in a node's
// tail.
void WriteEntityList(Out& o, const std::vector<int>& list) {
    o.Int("entity list count", static_cast<int>(list.size()));
    for (int v : list) o.Int("entity index", v);
}

void WriteFlagList(Out& o, const std::vector<EntFlagCondition>& list) {
    o.Int("flag list count", static_cast<int>(list.size()));
    for (const EntFlagCondition& f : list) {
        o.Int("flag index", f.flag);
        o.Word("flag state", f.state);
    }
}

void WriteInfoNode(Out& o, const EntInfoNode& n, int v) {
    std::uint32_t word;
    // Going through 16 bits keeps a negative kind from spreading its sign over the higher bits: -1
    // becomes 0xFFFF.
    const std::uint32_t kind = static_cast<std::uint16_t>(n.nodeKind);
    // Only three bits reach the word, while the shape switch below tests the full value, so shape
    // kinds must stay within 0 to 7 for the two to agree.
    const std::uint32_t shape = static_cast<std::uint32_t>(n.shapeKind) & 7;
    if (v < 3) {
        // The all-mode has no bit of its own here; the old number carries it. Type 2 in all-mode
        // is old number 5, so with shape 3 and kind 1 the word is 5 + 96 + 512 = 0x265.
        word = (static_cast<std::uint32_t>(OldTriggerNumber(n.type, n.all)) & 0x1F) | shape << 5 | kind << 9;
    } else if (v < 5) {
        const std::uint32_t type = v < 4 ? static_cast<std::uint32_t>(OldTriggerNumber(n.type, n.all))
                                         : static_cast<std::uint32_t>(n.type);
        // Bit 5 now holds the all-mode and moves shape and kind up by one. Version 3 still stores
        // the old number, version 4 the type itself: the same node gives 0x4E5 and then 0x4E2.
        word = (type & 0x1F) | (n.all ? 1u : 0u) << 5 | shape << 6 | kind << 10;
    } else {
        // The type widens to six bits, room for the types up to 36 handled below, and the rest
        // moves up again: the same node gives 2 + 64 + 384 + 2048 = 0x9C2.
        word = (static_cast<std::uint32_t>(n.type) & 0x3F) | (n.all ? 1u : 0u) << 6 | shape << 7 | kind << 11;
    }
    o.Word("info node word", word);
    o.Vec("info node position", n.position);
    if (v >= 9) o.Float("delay", n.delay);
    if (v >= 10) o.Int("one-shot", n.oneShot);
    if (v >= 11) {
        o.Int("extra word", n.extra1);
        o.Int("extra word", n.extra2);
    }
    if (v >= 12)
        for (float f : n.extraBlock) o.Float("extra block", f);
    o.Int("has scripts", n.hasScripts ? 1 : 0);
    if (n.hasScripts) {
        WriteScripts(o, n.scripts);
        // Unlike an entity's, a node's instance data is present only if its scripts have events;
        // without them not even a size is written.
        if (!n.scripts.events.empty()) o.Block("instance data", n.instanceData);
    }
    // The shape's data has no length of its own: its kind in the node word tells how much follows.
    // Kinds above 4 add nothing.
    switch (n.shapeKind) {
    case 0:
    case 1:
        o.Float("radius", n.shape[0]);
        break;
    case 2:
        o.Float("radius", n.shape[0]);
        o.Float("half height", n.shape[1]);
        break;
    case 3:
        o.Int("box word", n.boxWord);
        o.Int("box count", static_cast<int>(n.boxes.size()));
        for (const auto& b : n.boxes) {
            o.Vec("box minimum", b.first);
            o.Vec("box maximum", b.second);
        }
        break;
    case 4:
        for (float f : n.shape) o.Float("shape value", f);
        break;
    default:
        break;
    }
    // The type decides which lists follow, with conditions before actions where both are present.
    // Types without a case, such as 0 and 16, go straight to the trailer.
    switch (n.type) {
    case 1: case 6: case 14: case 25:
        WriteEntityList(o, n.actionEntities);
        break;
    case 2: case 3: case 4: case 5: case 7: case 8: case 9: case 10: case 11: case 12: case 13: case 15:
    case 18: case 19: case 20: case 21: case 22: case 23: case 24: case 26:
        WriteEntityList(o, n.conditionEntities);
        WriteEntityList(o, n.actionEntities);
        break;
    case 17:
        WriteEntityList(o, n.conditionEntities);
        break;
    case 27: case 28: case 29: case 30:
        // Below version 6 these types write no lists, not even zero counts, so whatever the node
        // holds in them is dropped.
        if (v >= 6) {
            WriteFlagList(o, n.conditionFlags);
            WriteEntityList(o, n.actionEntities);
        }
        break;
    case 31: case 32: case 33: case 34: case 36:
        if (v >= 6) {
            WriteEntityList(o, n.conditionEntities);
            WriteFlagList(o, n.actionFlags);
        }
        break;
    case 35:
        if (v >= 6) WriteFlagList(o, n.actionFlags);
        break;
    default:
        break;
    }
    o.Word("trailer", n.trailer);
}

} // namespace

// Looks the pair up in the table, where the row index is the old number: type 11 gives 3 in
// all-mode and 4 otherwise. A pair without a row, such as type 20, comes back as the type
// unchanged.
int OldTriggerNumber(int type, bool all) {
    for (int i = 0; i < 32; ++i)
        if (kOld[i][0] == type && (kOld[i][1] != 0) == all) return i;
    return type;
}

void AppendWord(Bytes& out, std::uint32_t v) {
    PutLe32(out, v);
}

void AppendFloat(Bytes& out, float f) {
    PutLeFloat(out, f);
}

// Marks are appended to fields without clearing it first, with offsets counted from the start of
// the image; null turns them off.
Bytes WriteEnt(const EntMap& map, std::vector<EntField>* fields) {
    Bytes bytes;
    Out o(bytes, fields);
    o.Int("map version", map.version);
    if (map.version > 0) o.Int("level flag count", map.levelFlags);
    o.Int("game flag count", static_cast<int>(map.gameFlags.size()));
    for (const auto& p : map.gameFlags) {
        o.Int("game flag id", p.first);
        o.Int("level flag index", p.second);
    }
    std::vector<EntLayer> layers = map.layers;
    // A map without layers is written as one layer holding everything. Layers that are given go
    // out unchanged, so their counts must match the lists.
    if (layers.empty())
        layers.push_back({static_cast<int>(map.entities.size()), static_cast<int>(map.paths.size()),
                          static_cast<int>(map.infoNodes.size()), static_cast<int>(map.navNodes.size())});
    o.Int("layer count", static_cast<int>(layers.size()));
    for (const EntLayer& l : layers) {
        o.Int("layer entities", l.entities);
        o.Int("layer paths", l.paths);
        o.Int("layer info nodes", l.infoNodes);
        o.Int("layer navigation nodes", l.navNodes);
    }
    // Records don't name their layer; only the counts above divide these runs, so each list has to
    // be in layer order.
    for (const EntEntity& e : map.entities) WriteEntity(o, e);
    for (const EntPath& p : map.paths) {
        o.Int("path word", p.word);
        o.Int("point count", static_cast<int>(p.points.size()));
        for (const EntVec& v : p.points) o.Vec("path point", v);
    }
    for (const EntInfoNode& n : map.infoNodes) WriteInfoNode(o, n, map.version);
    for (const EntNavNode& n : map.navNodes) {
        o.Int("navigation node id", n.id);
        o.Vec("navigation node position", n.position);
        o.Int("navigation node word", n.word);
        o.Int("same-layer count", static_cast<int>(n.same.size()));
        for (int c : n.same) o.Int("connection", c);
        o.Int("other-layer count", static_cast<int>(n.other.size()));
        for (int c : n.other) o.Int("connection", c);
    }
    return bytes;
}

} // namespace tools
