// Level 8-01 ("Car Park"), the props and weapons level, outside the disc
// chain ("-map 8-01"). Its rooms:
//   0 "Range"    x 0..1600,     z 0..1000: seven wall panels of different
//                materials on its north wall, the player facing them, the
//                bullet shooter and the script that triggers it;
//   1 "Office"   x 1600..2600,  z 0..1000, beyond the doorway at z = 300:
//                the guard, who sees the player through the doorway;
//   2 "Car park" x -1600..0,    z 0..1000, beyond a doorway (z = 300) in the
//                range's west wall;
//   3 "Passage"  x -1600..2600, z 1000..1300, south of the three, a side
//                passage from the range (doorway at x = 200) to the office
//                (doorway at x = 1800).
// Later props scenes add their records to the room their scene names
// (Demo801Room): the description is the one place the level is made.
#pragma once

#include <cstdint>
#include <string>

#include "tools/lib/DemoRooms.h"
#include "tools/lib/EntWriter.h"

namespace tools {

inline constexpr const char* kLevel801 = "8-01";

enum Demo801Room { kRange801 = 0, kOffice801 = 1, kCarPark801 = 2, kPassage801 = 3 };

// The range's panels, west to east along its north wall (z = 0): materials
// 1 concrete, 2 metal, 3 wood, 5 brick, 6 tile, 7 pipe, 19 snow; each 150
// wide and 300 high (50 to 350), 75 apart, the first from x = 125.
inline constexpr std::uint16_t kRange801Panels[] = {1, 2, 3, 5, 6, 7, 19};
// The x of panel i's middle.
inline constexpr float Range801PanelX(int i) {
    return 200.0f + 225.0f * static_cast<float>(i);
}

// Where the player stands (it faces the panels, -z) and where the guard
// stands in the office (facing the doorway, -x).
inline constexpr float kPlayer801X = 800, kPlayer801Z = 450;
inline constexpr float kGuard801X = 2100, kGuard801Z = 300;

// The office's three light fittings (x, z), hung 590 up: three looks
// flickering (mode 3, 2 s) on the office lamp, two looks off at start, one
// look lit steady; and the passage's collision block by the office's
// passage doorway.
inline constexpr float kFitting801Y = 590.0f;
inline constexpr float kFitting801[3][2] = {{2100, 600}, {1900, 300}, {2350, 300}};
inline constexpr float kBlock801X = 1800, kBlock801Z = 1150;
// The level flags the office's records set: the crate's stages 1-4 set
// 40-43; the office's region source sets 50 while the player is inside, and
// its flag events 51 (never: used up outside) and 52.
inline constexpr int kCrate801FirstFlag = 40;
inline constexpr int kOffice801InsideFlag = 50;
inline constexpr int kLevel801Flags = 64;
// The particle effects 8-01's map archive and extras package hold: the
// light fittings' sparks and the placed test effect.
inline std::vector<std::string> DemoLevel801Effects() {
    return {"lightfitting_sparks.particlesystem", "particles\\placed_test.particlesystem"};
}

// The parked cars of the car park (3, the default, to 64): the cars beyond
// the saloon, van and truck stand in rows over the car park (the frame
// benchmark's busier car park); mkdemo's "--cars".
void SetCarPark801Cars(int cars);

// The rooms with their records; their map records follow RoomLevelMap.
DemoRoomLevel DemoLevel801Rooms();
// The map: the rooms' records, navigation nodes and the info node whose
// script operates the shooter (op 16, which sends it MSG_ACTIVATE) 1 s and
// 4 s after the level starts.
EntMap DemoLevel801();

// 2-01's ward furniture along its north wall, out of sight of the
// reception's doorway: two plants, a telephone on a side table, a water
// cooler and a window pane in the wall.
void AddFurniture201Ward(DemoRoom& ward);

// The placed sounds' and the steam plume's records, after every room's:
// the drip in the range (a point source: at start, 2 s delay, again on each
// trigger), a radio murmur at the camera (once), the office's ambient loop
// and room preset (a hall) over its box, its reverb source (radius 1000,
// room -10), the
// music manager with its table and a steam plume placed by its raw block;
// and the info node whose script plays the music's "calm" at 1 s and
// "alarm" at 20 s (when the office speaker sounds again).
inline constexpr const char* kDemo801SourceSounds[] = {"Sfx\\Ambience\\drip.wav", "Sfx\\Ambience\\radio_murmur.wav",
                                                       "Sfx\\Ambience\\office_hum.wav",
                                                       "Sfx\\Ambience\\office.xbr"};
// 8-01's music container (in its extras package) and the control table it
// holds ("calm", "alarm"), which the level's music manager names.
inline constexpr const char* kCarParkMusicFile = "Music\\Car Park Music.agc";
inline constexpr const char* kCarParkMusicTable = "Music\\Car Park Music";
void AddSoundAndPlumeRecords(EntMap& m);

// The bullet shooter's map record data: the raw block of its four values
// (shot count, interval, target count, spread) and, with a target count of
// at least 1, the raw block of the targets' map indices. `entries` lets a
// test write a block with fewer or more indices than the count says.
Bytes BulletShooterMapData(int shots, float interval, int targetCount, const float spread[3],
                           const std::vector<int>& entries);

} // namespace tools
