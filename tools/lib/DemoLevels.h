// The demo levels' map files: "1-01" (two rooms, lights and triggers) and
// "1-02" (a version-5 map with records of every version).
#pragma once

#include "tools/lib/DemoRooms.h"
#include "tools/lib/EntWriter.h"

namespace tools {

// Level 1-01's rooms: A (x 0-1000) and B (x 1000-2000) with a doorway.
DemoRoomLevel DemoLevel101Rooms();

EntMap DemoLevel101();
EntMap DemoLevel102();

} // namespace tools
