#include "tools/lib/DemoRooms.h"

#include "tools/lib/DemoCollision.h"

namespace tools {

// Where the two rooms of 1-01 meet, and the doorway's size.
inline constexpr float kDemoRoomSplitX = 1000.0f;
inline constexpr float kDemoDoorHalfWidth = 200.0f;
inline constexpr float kDemoDoorHeight = 400.0f;

DemoRoomLayout DemoLevelRooms(const std::string& level) {
    DemoRoomLayout layout;
    if (level != "1-01") return layout;
    const float S = kDemoHalfSize, H = kDemoWallHeight, X = kDemoRoomSplitX;
    layout.rooms.push_back({{-S, 0.0f, -S}, {X, H, S}});
    layout.rooms.push_back({{X, 0.0f, -S}, {S, H, S}});
    const float W = kDemoDoorHalfWidth, D = kDemoDoorHeight;
    layout.doorways.push_back({{{{X, 0.0f, -W}, {X, D, -W}, {X, D, W}, {X, 0.0f, W}}}, {0, 1}});
    return layout;
}

bool DemoLevelPortalFile(const std::string& level, Bytes& out) {
    const DemoRoomLayout layout = DemoLevelRooms(level);
    if (layout.rooms.empty()) return false;
    out = WritePortalFile(PortalFileFromRooms(layout.rooms, layout.doorways));
    return true;
}

} // namespace tools
