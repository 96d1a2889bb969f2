// Level 0-30 ("Particle Test"), outside the disc chain ("-map 0-30"): the
// particle effects placed in two rooms.
//   0 "Yard"  x 0..1000,    z 0..1000: the player at (200, 0, 500) facing
//             +x; a smoke column, sparks, a gas cloud and the test effect;
//   1 "Range" x 1000..2000, z 0..1000, beyond the doorway (z = 400..600): three
//             muzzle flashes and a blood spray, made switched off and switched
//             on by the level's timeline, and an armoured guard facing away
//             from the doorway.
// Effect records carry their matrix's third row along the emission
// direction (a point emitter takes its axis from it).
#pragma once

#include <string>
#include <vector>

#include "tools/lib/DemoRooms.h"
#include "tools/lib/EntWriter.h"

namespace tools {

inline constexpr const char* kLevel030 = "0-30";

// The guard's place in the range.
inline constexpr float kGuard030X = 1850, kGuard030Z = 900;
// The particle editor's test entity in the range, and the texture it shows
// as its model (in the level's extras package).
inline constexpr float kEditor030X = 1200, kEditor030Y = 100, kEditor030Z = 250;
inline constexpr const char* kEditor030Texture = "particles\\hard_circle.tga";

DemoRoomLevel DemoLevel030Rooms();
// The map: the rooms' records, the node that makes the flashes and the spray
// switched off, and the timeline: op 23 (switch on) on the flashes at 2, 3
// and 4 s and on the spray at 5 s; op 43 (switch off) on the smoke at 8 s,
// op 23 at 10 s. Then its sounds: region sources over the yard (a wind loop)
// and the range (a hum and a room preset), looping point sources at the gas
// cloud (a hiss) and the sparks (a crackle), and point sources at the
// flashes (a rifle's report) and the spray (a round striking a body) that a
// second timeline operates as each is switched on.
EntMap DemoLevel030();
// The sounds its records name (the level's own go into its extras package).
std::vector<std::string> DemoLevel030Sounds();
// The effect files its map archive holds.
std::vector<std::string> DemoLevel030Effects();
// The particle textures: the effects' (in name order), then the editor
// entity's. The map archive lists them as empty entries, so the editor
// offers them; the extras package holds them.
std::vector<std::string> DemoLevel030TextureNames();

} // namespace tools
