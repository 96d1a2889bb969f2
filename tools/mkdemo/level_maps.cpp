// The demo levels' map archives in both layouts: "1-01.ent.wad",
// "1-02.ent.wad", "1-03.ent.wad", "1-05.ent.wad", "1-06.ent.wad", "1-07.ent.wad", "2-01.ent.wad",
// "3-01.ent.wad", "8-01.ent.wad", the multiplayer levels' and "0-30.ent.wad", each holding its map file, last
// (after the effects of 1-01, 2-01, 8-01 and 0-30 and the texture names of 0-30).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/lib/DemoLevel030.h"
#include "tools/lib/DemoLevel801.h"
#include "tools/lib/DemoEffects.h"
#include "tools/lib/DemoLevels.h"
#include "tools/lib/MultiplayerLevels.h"
#include "tools/lib/WadWriter.h"

namespace {

void AddMap(tools::DemoBuilder& b, const std::string& level, const tools::EntMap& map,
            const std::vector<std::string>& effects = {}, const std::vector<std::string>& listed = {}) {
    tools::Bytes wad;
    std::string error;
    std::vector<tools::WadEntry> entries;
    // The level's particle effects, read by the effect handler when the
    // archive's entries are registered.
    for (const std::string& effect : effects) {
        const std::string text = tools::DemoEffectText(effect);
        entries.push_back({effect, tools::Bytes(text.begin(), text.end())});
    }
    // Names listed without data (textures a package of the level holds).
    for (const std::string& name : listed) entries.push_back({name, {}});
    // The map file last: the level's load registers the entries in their
    // order and reads the map after them, so the archive is read front to
    // back (going back costs a reread from the archive's start on the disc).
    entries.push_back({level + ".ent", tools::WriteEnt(map)});
    if (!tools::PackWad(entries, wad, error)) {
        std::fprintf(stderr, "mkdemo: %s\n", error.c_str());
        std::exit(1);
    }
    const std::string archive = level + ".ent.wad";
    b.AddHostFile("Brondels/ps2/" + archive, wad);
    b.AddDiscFile(archive, std::move(wad));
}

const bool registered = [] {
    tools::RegisterDemoContributor(31, "level maps", [](tools::DemoBuilder& b) {
        // 1-01's armoured drug gang sparks where its armour is shot.
        AddMap(b, "1-01", tools::DemoLevel101(), {"enemy_armour_hit_sparks.particlesystem"});
        AddMap(b, "1-02", tools::DemoLevel102());
        AddMap(b, "1-03", tools::DemoLevel103());
        AddMap(b, "1-04", tools::DemoLevel104());
        AddMap(b, "1-05", tools::DemoLevel105());
        AddMap(b, "1-06", tools::DemoLevel106());
        AddMap(b, "7-02", tools::DemoLevel702());
        AddMap(b, "1-07", tools::DemoLevel107());
        AddMap(b, "30-01", tools::DemoLevel3001());
        AddMap(b, "40-01", tools::DemoLevel4001());
        AddMap(b, "41-01", tools::DemoLevel4101());
        // 2-01: its rooms' records (routers, lights, the player stand-in,
        // navigation nodes) and the mission's music.
        tools::EntMap hospital = tools::RoomLevelMap(tools::DemoLevel201Rooms());
        tools::AddMissionMusicRecords(hospital, tools::kHospitalMusic, 100, 100);
        AddMap(b, "2-01", hospital, {"lightfitting_sparks.particlesystem"});
        // 3-01: the campaign's demo mission on its rooms.
        AddMap(b, "3-01", tools::DemoLevel301());
        // 8-01: its rooms' records, the shooter's data and its timeline.
        // 2-01 and 8-01 hold the light fittings' sparks.
        AddMap(b, tools::kLevel801, tools::DemoLevel801(), tools::DemoLevel801Effects());
        // 0-30: the particle test level, with its effects, and the armour
        // sparks of its armoured guard.
        std::vector<std::string> effects030 = tools::DemoLevel030Effects();
        effects030.emplace_back("enemy_armour_hit_sparks.particlesystem");
        AddMap(b, tools::kLevel030, tools::DemoLevel030(), effects030, tools::DemoLevel030TextureNames());
    });
    return true;
}();

} // namespace
