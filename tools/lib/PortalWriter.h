// Writes a level's portal file: cells (boxes) with the portals each one has,
// then the portals (four vertices and the cells they join).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "tools/lib/DemoBuilder.h"

namespace tools {

struct PortalCellEntry {
    std::uint32_t portal;
    // The portal's normal seen from the cell (out of the cell through the
    // portal); the file stores it negated.
    std::array<float, 3> outward;
};

struct PortalCellDesc {
    std::array<float, 3> min, max;
    std::vector<std::uint32_t> extra; // the per-cell list nothing reads
    std::vector<PortalCellEntry> portals;
};

struct PortalDesc {
    std::array<std::array<float, 3>, 4> vertices;
    std::vector<std::uint32_t> cells;
};

struct PortalFileDesc {
    std::uint32_t header = 1; // 0: the file carries no visibility
    std::vector<PortalCellDesc> cells;
    std::vector<PortalDesc> portals;
};

Bytes WritePortalFile(const PortalFileDesc& desc);

// A portal file of the boxes and doorways: each doorway is a quad joining
// the listed cells; each listed cell gets an entry whose outward normal
// points from the cell's centre through the doorway.
struct PortalRoom {
    std::array<float, 3> min, max;
};
struct PortalDoorway {
    std::array<std::array<float, 3>, 4> vertices;
    std::vector<std::uint32_t> rooms;
};
PortalFileDesc PortalFileFromRooms(const std::vector<PortalRoom>& rooms, const std::vector<PortalDoorway>& doorways);

// The hardest file for a walk through the portals: n cells (the same box,
// x -500 to 0) joined pairwise by n(n-1)/2 portals, all the same square in
// the plane x = 0. A camera just inside stands close to every portal.
PortalFileDesc PortalClique(int cells);

} // namespace tools
