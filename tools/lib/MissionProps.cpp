#include "tools/lib/MissionProps.h"

#include <string>
#include <string_view>

#include "tools/lib/DemoRooms.h"
#include "tools/lib/MeshWriter.h"
#include "tools/lib/PropCollision.h"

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
    // Spawn points, in the group order the game reads them: the red and
    // blue spawns of secure the flag, then the two of every competitive
    // mode, room B's (facing room A) before room A's (at the origin, facing
    // room B). With nobody alive the game takes the last, so the first
    // player starts at the origin and the second at the point farthest from
    // it, in room B on the line through the doorway (turned a
    // little to the left, to the first flag, which stays off that line); a third
    // takes the red spawn, which faces the health station on room A's left
    // wall.
    struct SpawnAt {
        const char* name;
        int type, team;
        float x, z;
        float forwardX, forwardZ; // the direction the spawned player faces
    };
    for (const SpawnAt& s : {SpawnAt{"SpawnRed", 7, 0, -300, -150, -1, 0}, SpawnAt{"SpawnBlue", 7, 1, 300, 900, 0, -1},
                             SpawnAt{"SpawnB", 2, 1, 0, 1100, -0.4472136f, -0.8944272f}, SpawnAt{"SpawnA", 2, 0, 0, 0, 0, 1}}) {
        EntEntity e = MissionPropAt("PlayerSpawnPoint", s.name, s.x, s.z);
        // Rows: right (forward turned a quarter clockwise seen from above), up, forward.
        e.placement[0] = s.forwardZ;
        e.placement[2] = -s.forwardX;
        e.placement[8] = s.forwardX;
        e.placement[10] = s.forwardZ;
        e.placement[13] = 100.0f; // over the floor: the player settles onto it
        for (std::uint32_t w : {0x5350u, static_cast<std::uint32_t>(s.type), static_cast<std::uint32_t>(s.team)})
            MissionPropWord(e, w);
        out.push_back(e);
    }
    {
        // Flash grenades (type 4) within 100, back after 5 s, beside the
        // red spawn.
        EntEntity e = MissionPropAt("DM_GrenadePickup", "GrenadeBox", -300, -90);
        MissionPropWord(e, 0x4750);
        MissionPropFloat(e, 100.0f);
        MissionPropWord(e, 4);
        MissionPropFloat(e, 5.0f);
        out.push_back(e);
    }
    {
        // Against room A's left wall, 120 ahead of the red spawn.
        EntEntity e = MissionPropAt("DM_HealthPoint", "HealthStation", -450, -150);
        MissionPropOperable(e);
        out.push_back(e);
    }
    {
        EntEntity e = MissionPropAt("HTB_Baby", "Briefcase", -300, 1000);
        MissionPropWord(e, 0x4842);
        MissionPropFloat(e, 100.0f);
        out.push_back(e);
    }
    for (int i = 0; i < 2; ++i) {
        // The start hill in room A, a second in room B; radius 200.
        EntEntity e = MissionPropAt("KOTH_Hill", i == 0 ? "HillA" : "HillB", i == 0 ? -250.0f : 250.0f,
                                    i == 0 ? 300.0f : 1300.0f);
        MissionPropWord(e, 0x4b48);
        MissionPropWord(e, i == 0 ? 1u : 0u);
        MissionPropFloat(e, 200.0f);
        out.push_back(e);
    }
    for (int i = 0; i < 2; ++i) {
        // Neutral flags taking 2 s to capture, named by FlagNames 0 and 1:
        // the first 150 ahead of the second player's spawn, the second in
        // room B's corner.
        EntEntity e = MissionPropAt("STF_Flag", i == 0 ? "FlagA" : "FlagB", i == 0 ? -67.0f : 300.0f,
                                    i == 0 ? 966.0f : 1300.0f);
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

namespace {

// Half sizes; tall enough for the eye ray of a standing player to meet
// the two operable ones.
struct MultiplayerProp {
    const char* name;
    float x, y, z;
    std::uint32_t colour;
};
constexpr MultiplayerProp kMultiplayerProps[] = {
    {"SCENEITEMS\\MULTIPLAYER\\Grenade-box.AMF", 20, 10, 15, 0x80206020u},
    {"SCENEITEMS\\MULTIPLAYER\\HEALTH-POINT.AMF", 30, 100, 20, 0x80E0E0E0u},
    {"SCENEITEMS\\MULTIPLAYER\\BRIEFCASE.AMF", 20, 8, 15, 0x80303030u},
    {"SCENEITEMS\\MULTIPLAYER\\KOTH-AREA.AMF", 200, 2, 200, 0x80C0C020u},
    {"SCENEITEMS\\MULTIPLAYER\\FLAG-RED.AMF", 25, 100, 25, 0x802020C0u},
    {"SCENEITEMS\\MULTIPLAYER\\FLAG-BLUE.AMF", 25, 100, 25, 0x80C02020u},
    {"SCENEITEMS\\MULTIPLAYER\\FLAG-NEUTRAL.AMF", 25, 100, 25, 0x80A0A0A0u}};

} // namespace

void AddDemoMultiplayerPropModels(QibWriter& w) {
    for (const MultiplayerProp& p : kMultiplayerProps) {
        std::vector<MeshVertex> mesh = BoxMesh(p.x, p.y, p.z, p.colour);
        for (MeshVertex& v : mesh) v.y += p.y;
        w.AddModelRecord(p.name, ShapeModel(mesh, true));
    }
}

bool MultiplayerPropCollisionEntries(std::vector<WadEntry>& out, std::string& error) {
    for (const MultiplayerProp& p : kMultiplayerProps)
        if (std::string_view(p.name) == kHealthStationModel &&
            !AddPropCollision(p.name, {StandingPropBox(p.x, p.y, p.z)}, 1,
                              PropCollisionKind::Triangles, kPropMetal, out, error))
            return false;
    return true;
}

} // namespace tools
