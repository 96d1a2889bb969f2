// The mission entities a multiplayer map carries: the spawn points (one per
// team group) and the five props the competitive modes show, laid out for
// the deathmatch level "40-01" (rooms from x -500 to 500, z -300 to 1700).
#pragma once

#include <vector>

#include "tools/lib/EntWriter.h"

namespace tools {

// Spawn points for every type and both flag teams, a grenade box (flash
// grenades, 20 s), a health station, the briefcase, two hills (the first
// the start hill) and two flags (neutral, names 0 and 1).
std::vector<EntEntity> DemoLevel4001MissionEntities();
// Appends them to a map's entities (their layer: the first).
void AddDemoLevel4001MissionEntities(EntMap& m);

} // namespace tools
