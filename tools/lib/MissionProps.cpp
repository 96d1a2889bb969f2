#include "tools/lib/MissionProps.h"

#include <string>

#include "tools/lib/DemoRooms.h"

namespace tools {

namespace {

EntEntity MissionPropAt(const char* className, const std::string& name, float x, float z) {
    EntEntity e = PlacedEntity(className, name, x, z);
    return e;
}

void MissionPropWord(EntEntity& e, std::uint32_t w) {
    AppendWord(e.instanceData, w);
}

void MissionPropFloat(EntEntity& e, float f) {
    AppendFloat(e.instanceData, f);
}

// An operable device's level: header, reusable, operable.
void MissionPropOperable(EntEntity& e) {
    for (std::uint32_t w : {0x4f50u, 1u, 1u}) MissionPropWord(e, w);
}

} // namespace

std::vector<EntEntity> DemoLevel4001MissionEntities() {
    std::vector<EntEntity> out;
    // Spawn points: type 2 (any competitive mode) in both rooms, and the
    // red and blue spawns of secure the flag.
    struct SpawnAt {
        const char* name;
        int type, team;
        float x, z;
    };
    for (const SpawnAt& s : {SpawnAt{"SpawnA", 2, 0, -200, 0}, SpawnAt{"SpawnB", 2, 1, 200, 1400},
                             SpawnAt{"SpawnRed", 7, 0, -300, -150}, SpawnAt{"SpawnBlue", 7, 1, 300, 1500}}) {
        EntEntity e = MissionPropAt("PlayerSpawnPoint", s.name, s.x, s.z);
        for (std::uint32_t w : {0x5350u, static_cast<std::uint32_t>(s.type), static_cast<std::uint32_t>(s.team)})
            MissionPropWord(e, w);
        out.push_back(e);
    }
    {
        // Flash grenades (type 4) within 100, back after 20 s.
        EntEntity e = MissionPropAt("DM_GrenadePickup", "GrenadeBox", 0, 200);
        MissionPropWord(e, 0x4750);
        MissionPropFloat(e, 100.0f);
        MissionPropWord(e, 4);
        MissionPropFloat(e, 20.0f);
        out.push_back(e);
    }
    {
        EntEntity e = MissionPropAt("DM_HealthPoint", "HealthStation", 400, 600);
        MissionPropOperable(e);
        out.push_back(e);
    }
    {
        EntEntity e = MissionPropAt("HTB_Baby", "Briefcase", 0, 1000);
        MissionPropWord(e, 0x4842);
        MissionPropFloat(e, 100.0f);
        out.push_back(e);
    }
    for (int i = 0; i < 2; ++i) {
        // The start hill in room A, a second in room B; radius 200.
        EntEntity e = MissionPropAt("KOTH_Hill", i == 0 ? "HillA" : "HillB", 0, i == 0 ? 300.0f : 1300.0f);
        MissionPropWord(e, 0x4b48);
        MissionPropWord(e, i == 0 ? 1u : 0u);
        MissionPropFloat(e, 200.0f);
        out.push_back(e);
    }
    for (int i = 0; i < 2; ++i) {
        // Neutral flags taking 2 s to capture, named by FlagNames 0 and 1.
        EntEntity e = MissionPropAt("STF_Flag", i == 0 ? "FlagA" : "FlagB", i == 0 ? -300.0f : 300.0f, i == 0 ? 500.0f : 1100.0f);
        MissionPropOperable(e);
        MissionPropWord(e, 0x4653);
        MissionPropFloat(e, 2.0f);
        MissionPropWord(e, 2);
        MissionPropWord(e, static_cast<std::uint32_t>(i));
        out.push_back(e);
    }
    return out;
}

void AddDemoLevel4001MissionEntities(EntMap& m) {
    const std::vector<EntEntity> props = DemoLevel4001MissionEntities();
    m.entities.insert(m.entities.begin(), props.begin(), props.end());
    if (!m.layers.empty()) m.layers[0].entities += static_cast<int>(props.size());
}

} // namespace tools
