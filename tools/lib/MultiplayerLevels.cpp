#include "tools/lib/MultiplayerLevels.h"

#include "game/player/MultiPlayerBodies.h"
#include "tools/lib/DemoLevels.h"
#include "tools/lib/MissionProps.h"
#include "tools/lib/ScriptWriter.h"

namespace tools {

namespace {

constexpr int kGuardGoneFlag = 1;

EntInfoNode SpawnPlaceNode(float x, float z) {
    EntInfoNode n;
    n.type = 8;
    n.position = {x, 0, z};
    n.oneShot = 1;
    return n;
}

} // namespace

DemoRoomLevel DemoMultiplayerRooms(bool coop) {
    DemoRoomLevel level;
    DemoRoom a;
    a.name = "RoomA";
    a.x0 = -500;
    a.x1 = 500;
    a.z0 = -300;
    a.z1 = 700;
    a.navCols = 1; // the doorway on x = 0
    a.lights = {{"LampA", 300, 200, 1.0f, 0.9f, 0.7f}};
    // A yard of tarmac and one of grass, walled in brick.
    a.materials = {Material::Brick, Material::Tarmac, Material::None};
    a.boxes = {{{-450, 0, 450}, {-300, 100, 600}, 3}};
    DemoRoom b;
    b.name = "RoomB";
    b.x0 = -500;
    b.x1 = 500;
    b.z0 = 700;
    b.z1 = 1700;
    b.navCols = 1;
    b.lights = {{"LampB", -300, 1200, 1.0f, 1.0f, 1.0f}};
    b.materials = {Material::Brick, Material::Grass, Material::None};
    b.boxes = {{{300, 0, 900}, {450, 100, 1050}, 3}};
    if (coop) {
        // The guard at the far end of room B, its back to the doorway: it
        // turns to the players when it hears their gunfire.
        // It is the level's gang leader (its arrest counts, a cuff marker
        // shows over it).
        EntEntity guard = PlacedEntity("NPC_StreetGang1", "Guard", 0, 1550);
        guard.instanceData = EnemyNPCBlock(1, 0, 1);
        b.extras.push_back(guard);
        // Restart point 1 where player 1 starts, facing room B.
        a.extras.push_back(PlacedEntity("RestartPoint", "Start", 0, 450));
    }
    level.rooms = {a, b};
    level.doors = {{0, 1}};
    return level;
}

namespace {

EntMap MultiplayerLevelMap(bool coop) {
    EntMap m = RoomLevelMap(DemoMultiplayerRooms(coop));
    m.version = 12;
    if (coop) {
        // Restart point 1's record, and a player box over the start that
        // makes it the current one, so the players come back beside it.
        int start = -1;
        for (std::size_t i = 0; i < m.entities.size(); ++i)
            if (m.entities[i].instanceName == "Start") start = static_cast<int>(i);
        if (start >= 0)
            for (int w : {0x5250, 1, 0, -1, 0, -1})
                AppendWord(m.entities[static_cast<std::size_t>(start)].instanceData, static_cast<std::uint32_t>(w));
        EntInfoNode box;
        box.type = 25;
        box.position = {0, 0, 450};
        box.shapeKind = 3;
        box.boxes = {{{-500, 0, 300}, {500, 300, 600}}};
        box.extraBlock[12] = 0;
        box.extraBlock[14] = 450;
        if (start >= 0) box.actionEntities = {start};
        // The mission: stop the guard. Its objective, last so the other
        // records keep their ids, is completed by level flag 1, which a node
        // sets once the guard has left the world (taken away after his
        // arrest, or his body cleared away); a second later the level's
        // script completes the mission.
        EntEntity objective = PlacedEntity("GenericObjective", "StopTheGuard", 0, 100);
        objective.instanceData = DemoObjectiveRecord(kDemo3001ObjectiveNumber, 0, 0, 1, 1, {kGuardGoneFlag}, {0, 0, 0});
        m.entities.push_back(objective);
        ++m.layers[0].entities;
        m.levelFlags = 8;
        int guard = -1;
        for (std::size_t i = 0; i < m.entities.size(); ++i)
            if (m.entities[i].instanceName == "Guard") guard = static_cast<int>(i);
        EntInfoNode gone = SphereInfoNode(34, {0, 0, 1550});
        if (guard >= 0) gone.conditionEntities = {guard};
        gone.actionFlags = {{kGuardGoneFlag, 1}};
        EntInfoNode script = SphereInfoNode(37, {0, 0, 1200});
        script.hasScripts = true;
        script.scripts.scripts = {{{}, ScriptBytes(ScriptWriter().Idle(1.0f).Op(18).Idle(60.0f).End())}};
        EntFlagEvent complete;
        complete.conditions = {{kGuardGoneFlag, 1}};
        complete.choices = {{0, 0, 100}};
        complete.priority = 1;
        script.scripts.flagEvents.push_back(complete);
        m.infoNodes = {SpawnPlaceNode(0, 450), SpawnPlaceNode(-300, -150), box, gone, script};
        m.layers[0].infoNodes = 5;
        // The mission's music, its manager last so the other records keep
        // their ids.
        AddMissionMusicRecords(m, kCoopMusic, 0, 100);
    } else {
        // The deathmatch level places its players on spawn points, and has
        // the competitive modes' props.
        AddDemoLevel4001MissionEntities(m);
    }
    return m;
}

} // namespace

EntMap DemoLevel3001() {
    return MultiplayerLevelMap(true);
}

EntMap DemoLevel4001() {
    return MultiplayerLevelMap(false);
}

EntMap DemoLevel4101() {
    return MultiplayerLevelMap(false);
}

std::vector<std::string> DemoMultiplayerBodyNames() {
    return std::vector<std::string>(std::begin(kDeathMatchBodyModels), std::end(kDeathMatchBodyModels));
}

} // namespace tools
