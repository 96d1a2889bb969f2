// The rooms of the demo levels: the boxes that cover each level's floor and
// the doorways between them. The portal file is written from them.
#pragma once

#include <string>

#include "tools/lib/PortalWriter.h"

namespace tools {

struct DemoRoomLayout {
    std::vector<PortalRoom> rooms;
    std::vector<PortalDoorway> doorways;
};

// "1-01": room A (x −3000 to 1000) and room B (x 1000 to 3000) over the
// whole floor, joined by the doorway at x = 1000. Other levels have none.
DemoRoomLayout DemoLevelRooms(const std::string& level);

// The level's portal file; false when the level has no rooms.
bool DemoLevelPortalFile(const std::string& level, Bytes& out);

} // namespace tools
