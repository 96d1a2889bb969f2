// The mission entities a multiplayer map carries: the spawn points (one per
// team group) and the five props the competitive modes show, laid out for
// the deathmatch level "40-01" (rooms from x -500 to 500, z -300 to 1700).
#pragma once

#include <string>
#include <vector>

#include "tools/lib/EntWriter.h"
#include "tools/lib/QibWriter.h"
#include "tools/lib/WadWriter.h"

namespace tools {

// Spawn points for every type and both flag teams, a grenade box (flash
// grenades, 5 s) and a health station by the third player's spawn, the
// briefcase, two hills (the first the start hill) and two flags (neutral,
// names 0 and 1; the first ahead of the second player's spawn).
std::vector<EntEntity> DemoLevel4001MissionEntities();
// Appends them to a map's entities (their layer: the first).
void AddDemoLevel4001MissionEntities(EntMap& m);
// The props' models, boxes standing on their origin (the grenade box, the
// health station, the briefcase, the hill's area, the three flags), added
// to a level package.
void AddDemoMultiplayerPropModels(QibWriter& w);
// The health station's collision file, its box: its entity registers the
// model's triangle tree, which rounds, players and sight meet.
inline constexpr const char* kHealthStationModel = "SCENEITEMS\\MULTIPLAYER\\HEALTH-POINT.AMF";
bool MultiplayerPropCollisionEntries(std::vector<WadEntry>& out, std::string& error);

} // namespace tools
