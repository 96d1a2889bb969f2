// Writes level map files (".ent") of any map version (0-12) and entity
// record version (1-6) field by field, and lists the offset and name of every
// field written so that tests can cut or patch a map at any field.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/lib/DemoBuilder.h"

namespace tools {

using EntVec = std::array<float, 3>;

struct EntChoice {
    int script = 0, low = 0, high = 0;
};
struct EntCondition {
    int flag = 0, onTrue = 1;
};
struct EntFlagEvent {
    std::vector<EntCondition> conditions;
    int repeatable = 0;
    std::vector<EntChoice> choices;
    int priority = 0;
};
struct EntEvent {
    std::vector<EntChoice> choices;
    int priority = 0;
};
struct EntScript {
    Bytes source;
    Bytes code; // compiled words, little-endian
};
struct EntScripts {
    std::vector<EntScript> scripts;
    std::vector<EntFlagEvent> flagEvents;
    std::vector<EntEvent> events;
};

struct EntEntity {
    int version = 6; // record version 1-6
    int classId = 0;
    std::string model;       // "" writes an empty block
    std::string secondModel; // version 4 on
    int legacy = -1;         // versions below 6; not -1: two floats follow
    float legacyA = 0, legacyB = 0;
    std::uint32_t mapFlags = 0;
    std::array<float, 16> placement{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    int deferred = 0; // version 5 on
    int entityVersion = 0;
    EntScripts scripts;
    std::string instanceName;
    std::vector<std::string> fixups; // version 2 on
    Bytes instanceData;
    std::uint32_t trailer = 0;
};

struct EntPath {
    int word = 0;
    std::vector<EntVec> points;
};

struct EntNavNode {
    int id = 0;
    EntVec position{0, 0, 0};
    int word = 0;
    std::vector<int> same, other;
};

struct EntFlagCondition {
    int flag = 0;
    std::uint8_t state = 1;
};

struct EntInfoNode {
    // The trigger type in the current numbering; below map version 4 the
    // writer stores the older number that reads back as this type and mode.
    int type = 0;
    bool all = false;
    int shapeKind = 0;
    int nodeKind = 0;
    EntVec position{0, 0, 0};
    float delay = 0;       // version 9 on
    int oneShot = 1;       // version 10 on
    int extra1 = -1, extra2 = 0; // version 11 on
    std::array<float, 16> extraBlock{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; // version 12
    bool hasScripts = false;
    EntScripts scripts;
    Bytes instanceData; // written when the scripts have events
    std::array<float, 3> shape{0, 0, 0};
    int boxWord = 0;
    std::vector<std::pair<EntVec, EntVec>> boxes;
    std::vector<int> conditionEntities, actionEntities;
    std::vector<EntFlagCondition> conditionFlags, actionFlags;
    std::uint32_t trailer = 0;
};

struct EntLayer {
    int entities = 0, paths = 0, infoNodes = 0, navNodes = 0;
};

struct EntMap {
    int version = 12;
    int levelFlags = 0;
    std::vector<std::pair<int, int>> gameFlags; // game flag id, level flag index
    // Empty: one layer holding every record.
    std::vector<EntLayer> layers;
    std::vector<EntEntity> entities;
    std::vector<EntPath> paths;
    std::vector<EntInfoNode> infoNodes;
    std::vector<EntNavNode> navNodes;
};

struct EntField {
    std::size_t offset;
    std::string name;
};

// The map file's bytes; `fields`, when given, receives every field's offset
// and name in file order.
Bytes WriteEnt(const EntMap& map, std::vector<EntField>* fields = nullptr);

// The stored trigger number of a map below version 4 for a type and mode
// (the type itself when no older number gives it).
int OldTriggerNumber(int type, bool all);

// Four bytes of a little-endian word, for instance data and script code.
void AppendWord(Bytes& out, std::uint32_t v);
void AppendFloat(Bytes& out, float f);

} // namespace tools
