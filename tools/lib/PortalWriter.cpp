/*
 * Serialises a description of cells and portals into little-endian bytes, and builds such
 * descriptions from plain boxes and doorway quads. Cells and portals refer to each other by index,
 * so the order of both lists is part of the data. The builder works out normals that point out of
 * each cell, and the writer alone flips their sign.
 */
#include "tools/lib/PortalWriter.h"

#include <cmath>

#include "tools/lib/ByteWriter.h"

namespace tools {

Bytes WritePortalFile(const PortalFileDesc& desc) {
    Bytes out;
    PutLe32(out, desc.header);
    // With header 0 the file is these four bytes alone, whatever the lists hold.
    if (desc.header == 0) return out;
    PutLe32(out, static_cast<std::uint32_t>(desc.cells.size()));
    for (const PortalCellDesc& c : desc.cells) {
        for (float v : c.min) PutLeFloat(out, v);
        for (float v : c.max) PutLeFloat(out, v);
        PutLe32(out, static_cast<std::uint32_t>(c.extra.size()));
        for (std::uint32_t v : c.extra) PutLe32(out, v);
        PutLe32(out, static_cast<std::uint32_t>(c.portals.size()));
        for (const PortalCellEntry& e : c.portals) {
            PutLe32(out, e.portal);
            for (float v : e.outward) PutLeFloat(out, -v);
        }
    }
    PutLe32(out, static_cast<std::uint32_t>(desc.portals.size()));
    for (const PortalDesc& p : desc.portals) {
        for (const auto& v : p.vertices)
            for (float c : v) PutLeFloat(out, c);
        PutLe32(out, static_cast<std::uint32_t>(p.cells.size()));
        for (std::uint32_t c : p.cells) PutLe32(out, c);
    }
    return out;
}

PortalFileDesc PortalFileFromRooms(const std::vector<PortalRoom>& rooms, const std::vector<PortalDoorway>& doorways) {
    PortalFileDesc desc;
    for (const PortalRoom& r : rooms) desc.cells.push_back({r.min, r.max, {}, {}});
    for (std::size_t d = 0; d < doorways.size(); ++d) {
        const PortalDoorway& door = doorways[d];
        desc.portals.push_back({door.vertices, door.rooms});
        const auto& v = door.vertices;
        const float e1[3] = {v[0][0] - v[1][0], v[0][1] - v[1][1], v[0][2] - v[1][2]};
        const float e2[3] = {v[2][0] - v[1][0], v[2][1] - v[1][1], v[2][2] - v[1][2]};
        float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // A quad whose first three corners lie on one line has no normal; it stays zero instead of
        // being divided by zero.
        if (len > 0.0f)
            for (float& c : n) c /= len;
        float centre[3] = {0, 0, 0};
        for (const auto& p : v)
            for (int a = 0; a < 3; ++a) centre[a] += p[a] * 0.25f;
        for (std::uint32_t room : door.rooms) {
            // An index past the last cell gets no entry here, though the portal's own cell list
            // still names it.
            if (room >= desc.cells.size()) continue;
            const PortalCellDesc& c = desc.cells[room];
            float toDoor = 0.0f;
            for (int a = 0; a < 3; ++a) toDoor += (centre[a] - (c.min[a] + c.max[a]) * 0.5f) * n[a];
            const float s = toDoor >= 0.0f ? 1.0f : -1.0f;
            desc.cells[room].portals.push_back({static_cast<std::uint32_t>(d), {n[0] * s, n[1] * s, n[2] * s}});
        }
    }
    return desc;
}

PortalFileDesc PortalClique(int cells) {
    std::vector<PortalRoom> rooms(std::size_t(cells > 0 ? cells : 0), PortalRoom{{-500, -100, -100}, {0, 100, 100}});
    std::vector<PortalDoorway> doorways;
    // Starting b after a makes each pair once: 3 cells give portals 0-1, 0-2 and 1-2.
    for (int a = 0; a < cells; ++a)
        for (int b = a + 1; b < cells; ++b)
            doorways.push_back({{{{0, -50, -50}, {0, 50, -50}, {0, 50, 50}, {0, -50, 50}}},
                                {std::uint32_t(a), std::uint32_t(b)}});
    return PortalFileFromRooms(rooms, doorways);
}

} // namespace tools
