// enttool: prints a level map file (".ent").
//   enttool dump FILE   every record, field by field, on standard output
// A map the game would refuse is an error: the reason on standard error and
// exit code 1.
#include <cstdio>
#include <string>

#include "tools/lib/DemoBuilder.h"
#include "world/MapFile.h"
#include "world/PersistData.h"
#include "world/WorldEntities.h"
#include "world/WorldMap.h"

namespace {

// Starts with a space and prints no newline, so that it can extend a line the caller has begun and
// will end.
void Vec(const char* name, const MathLib::Vec3f& v) {
    std::printf(" %s=(%g, %g, %g)", name, static_cast<double>(v.x), static_cast<double>(v.y), static_cast<double>(v.z));
}

void List(const char* name, const std::vector<int>& list) {
    std::printf(" %s=[", name);
    // The separator goes before each number but the first: 4, 7, 9 prints as [4 7 9], and an empty
    // list as [].
    for (size_t i = 0; i < list.size(); ++i) std::printf(i ? " %d" : "%d", list[i]);
    std::printf("]");
}

// Prints the script part of an entity record: the scripts' sizes in words, then the flag events,
// then the plain events. A condition is shown as (level flag, on-true) and a choice as (script,
// low, high).
void Scripts(const PersistData& r) {
    std::printf("    scripts %zu:", r.scripts.size());
    for (const auto& s : r.scripts) std::printf(" %zu words", s.size());
    std::printf("\n");
    for (size_t i = 0; i < r.flagEvents.size(); ++i) {
        const PersistData::FlagEvent& f = r.flagEvents[i];
        std::printf("    flag event %zu: priority %d repeatable %d conditions", i, f.priority, f.repeatable);
        for (const auto& c : f.conditions) std::printf(" (%d, %d)", c.levelFlag, c.onTrue);
        std::printf(" choices");
        for (const auto& a : f.alternatives) std::printf(" (%d, %d, %d)", a.script, a.low, a.high);
        std::printf("\n");
    }
    for (size_t i = 0; i < r.events.size(); ++i) {
        const PersistData::Event& e = r.events[i];
        std::printf("    event %zu: priority %d choices", i, e.priority);
        for (const auto& a : e.alternatives) std::printf(" (%d, %d, %d)", a.script, a.low, a.high);
        std::printf("\n");
    }
}

// Loads the map completely before printing, so a refused map leaves standard output empty and
// gives its reason on standard error.
int Dump(const char* path) {
    tools::Bytes bytes;
    if (!tools::ReadFileBytes(path, bytes)) {
        std::fprintf(stderr, "enttool: cannot read %s\n", path);
        return 1;
    }
    // An empty file can be read without error, so it gets its own message here, before the map
    // loader sees it.
    if (bytes.empty()) {
        std::fprintf(stderr, "enttool: %s is empty (0 bytes): not a map file\n", path);
        return 1;
    }
    // The map belongs to a world object, so one is created just to hold it. It must stay alive
    // while the listing below uses pointers into the map.
    WorldEntities world;
    WorldMap& map = world.GetWorldMap();
    // The bytes are moved into the reader, so the checks on them have to come before this line.
    MapFile in(path, std::move(bytes));
    std::string error;
    if (!map.Load(&in, path, error)) {
        std::fprintf(stderr, "enttool: %s\n", error.c_str());
        return 1;
    }
    std::printf("map version %d: %d layers, %d entities, %d paths, %d info nodes, %d navigation nodes, %d level flags\n",
                map.GetMapVersion(), map.GetLayerCount(), map.GetEntityCount(), map.GetNumPaths(),
                map.GetNumInfoNodes(), map.GetNumNavNodes(), map.GetNumLevelFlags());
    // Layers show counts alone. The records that follow are numbered across the whole map and do
    // not name their layer.
    for (int l = 0; l < map.GetLayerCount(); ++l) {
        const WorldMapLayer* layer = map.GetMapLayer(l);
        std::printf("layer %d: %zu entities, %zu paths, %zu info nodes, %zu navigation nodes\n", l,
                    layer->entities.size(), layer->paths.size(), layer->infoNodes.size(), layer->navNodes.size());
    }
    for (int i = 0; i < map.GetEntityCount(); ++i) {
        const WorldMapEntity* m = map.GetMapEntity(i);
        const PersistData& r = *m->record;
        // A missing name is a null pointer, which must not reach %s, so it is replaced by an empty
        // string. Missing and empty names therefore look alike in the output.
        std::printf("entity %d: state %d class %d version %d flags 0x%x deferred %d model \"%s\" second \"%s\" "
                    "name \"%s\"",
                    i, m->state, r.classId, r.version, r.flags, r.deferred, r.modelName ? r.modelName : "",
                    r.secondModelName ? r.secondModelName : "", r.instanceName ? r.instanceName : "");
        // Row 3 of the matrix holds the translation, which is the entity's position.
        Vec("position", r.matrix.row[3].Xyz());
        std::printf(" data %d bytes\n", r.instanceDataLength);
        for (size_t k = 0; k < r.fixups.size(); ++k) std::printf("    fix-up %zu: \"%s\"\n", k, r.fixups[k].c_str());
        Scripts(r);
    }
    for (int i = 0; i < map.GetNumPaths(); ++i) {
        const WorldMapPath* p = map.GetMapPath(i);
        std::printf("path %d: word %d, %d points", i, p->word, p->NumPoints());
        // Path points have no label, so a point appears as " =(1, 2, 3)".
        for (const auto& v : p->points) Vec("", v);
        std::printf("\n");
    }
    // One info node makes one long line, built from several calls; the newline comes after the
    // action flags. Condition lists are what the node tests and action lists what it acts on, with
    // flags shown as (level flag, state).
    for (int i = 0; i < map.GetNumInfoNodes(); ++i) {
        const WorldMapInfoNode* n = map.GetMapInfoNode(i);
        std::printf("info node %d: type %d all %d shape %d kind %d one-shot %d delay %g scripts %d", i,
                    n->triggerType, n->IsAllMode(), n->shapeKind, n->nodeKind, n->IsOneShot(),
                    static_cast<double>(n->delay), n->hasScripts);
        Vec("position", n->position);
        std::printf(" shape (%g, %g, %g) boxes %zu", static_cast<double>(n->radius), static_cast<double>(n->halfHeight),
                    static_cast<double>(n->thirdValue), n->boxes.size());
        List("condition", n->conditionEntities);
        List("action", n->actionEntities);
        std::printf(" condition flags");
        for (const auto& f : n->conditionFlags) std::printf(" (%d, %d)", f.levelFlag, f.state);
        std::printf(" action flags");
        for (const auto& f : n->actionFlags) std::printf(" (%d, %d)", f.levelFlag, f.state);
        std::printf("\n");
    }
    for (int i = 0; i < map.GetNumNavNodes(); ++i) {
        const WorldMapNavNode* n = map.GetMapNavNode(i);
        std::printf("navigation node %d: id %d word %d", i, n->number, n->word);
        Vec("position", n->position);
        List("same", n->links);
        List("other", n->otherLinks);
        std::printf("\n");
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--help") {
        std::printf("usage: enttool dump FILE\n  prints every record of a level map file (\".ent\"); exits 1 when "
                    "the game would refuse it\n");
        return 0;
    }
    // dump takes exactly one file. Other command lines fall through to the usage text and exit
    // code 2, which keeps them apart from a refused map's 1.
    if (argc == 3 && std::string(argv[1]) == "dump") return Dump(argv[2]);
    if (argc >= 2) std::fprintf(stderr, "enttool: unexpected arguments after \"%s\"\n", argv[1]);
    std::fprintf(stderr, "usage: enttool dump FILE\n");
    return 2;
}
