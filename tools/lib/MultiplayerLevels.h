// The multiplayer demo levels "30-01" (co-op), "40-01" (deathmatch) and
// "41-01" (the level the front end's map screen starts, built as "4%d-01"
// from map 1; the same rooms, spawn points and props as 40-01): two
// rooms laid along z around the origin (room A from z -300 to 700, room B
// from 700 to 1700, both from x -500 to 500, a doorway on x = 0 between
// them), a crate and a lamp in each. 30-01 has the two info nodes of type 8
// the co-op game places players on (one 450 ahead of the origin), restart
// point 1 on that node with a player box over it that makes it current, and
// a street-gang guard, the level's gang leader, in room B with its back to
// room A; its one objective, mandatory, is completed by level flag 1,
// which a node sets once the guard has left the world (taken away after
// his arrest or his body cleared), and the level's script completes the
// mission a second after that flag. 40-01 has the spawn points and props
// of MissionProps.h.
#pragma once

#include <string>
#include <vector>

#include "tools/lib/DemoRooms.h"
#include "tools/lib/EntWriter.h"

namespace tools {

// The rooms of both levels.
DemoRoomLevel DemoMultiplayerRooms(bool coop);
// The map files.
EntMap DemoLevel3001();
EntMap DemoLevel4001();
EntMap DemoLevel4101();
// The names the demo body is stored under for the players' bodies: the
// humanoid rig's model under every multiplayer body model.
std::vector<std::string> DemoMultiplayerBodyNames();
// Whether the level is one of the three.
inline bool IsDemoMultiplayerLevel(const std::string& level) {
    return level == "30-01" || level == "40-01" || level == "41-01";
}

} // namespace tools
