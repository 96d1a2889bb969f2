/*
 * Sorts NPC ground positions into square cells so that a range query tests only members near the
 * circle. Build fits the cell edge to the spread of finite positions, then groups members by cell
 * with a counting sort into one entry array and one offset array. Query picks the block of cells
 * the circle can reach, applies the exact distance test there and restores Build's order. It
 * gathers hits in the shared scratch list found, so two queries on one grid must not overlap in
 * time.
 */
#include "game/ai/NPCListenerGrid.h"

#include <algorithm>
#include <cmath>

void NPCListenerGrid::Clear() {
    cellsX = cellsZ = 0;
    cellStart.clear();
    entries.clear();
    order.clear();
}

void NPCListenerGrid::Build(const std::vector<Member>& members, float cellSize) {
    Clear();
    float minX = 0, maxX = 0, minZ = 0, maxZ = 0;
    bool any = false;
    for (const Member& m : members) {
        if (!std::isfinite(m.x) || !std::isfinite(m.z)) continue;
        if (!any) {
            minX = maxX = m.x;
            minZ = maxZ = m.z;
            any = true;
        }
        minX = std::min(minX, m.x);
        maxX = std::max(maxX, m.x);
        minZ = std::min(minZ, m.z);
        maxZ = std::max(maxZ, m.z);
    }
    if (!any) return;
    // Spans in double: positions near the float limits do not overflow.
    const double spanX = static_cast<double>(maxX) - minX, spanZ = static_cast<double>(maxZ) - minZ;
    double edge = std::isfinite(cellSize) && cellSize >= 1.0f ? cellSize : 1000.0;
    // Dividing by 127 rather than 128 leaves room for the member on the far edge. A span of 254000
    // with the default 1000 gives an edge of 2000; the last member falls in cell 127, so the axis
    // has 128 cells.
    edge = std::max({edge, spanX / (kMaxCellsPerAxis - 1), spanZ / (kMaxCellsPerAxis - 1)});
    cell = edge;
    originX = minX;
    originZ = minZ;
    cellsX = std::min(kMaxCellsPerAxis, static_cast<int>(spanX / edge) + 1);
    cellsZ = std::min(kMaxCellsPerAxis, static_cast<int>(spanZ / edge) + 1);
    auto cellOf = [&](const Member& m) {
        const int cx = std::clamp(static_cast<int>((static_cast<double>(m.x) - originX) / cell), 0, cellsX - 1);
        const int cz = std::clamp(static_cast<int>((static_cast<double>(m.z) - originZ) / cell), 0, cellsZ - 1);
        return cz * cellsX + cx;
    };
    // Counts go one slot above their cell, so the running sum turns them into start offsets. Cells
    // holding 2, 0 and 3 members give 0,2,0,3 and then 0,2,2,5.
    cellStart.assign(static_cast<size_t>(cellsX) * cellsZ + 1, 0);
    for (const Member& m : members)
        if (std::isfinite(m.x) && std::isfinite(m.z)) ++cellStart[cellOf(m) + 1];
    for (size_t c = 1; c < cellStart.size(); ++c) cellStart[c] += cellStart[c - 1];
    entries.resize(cellStart.back());
    std::vector<std::uint32_t> next(cellStart.begin(), cellStart.end() - 1);
    for (const Member& m : members) {
        if (!std::isfinite(m.x) || !std::isfinite(m.z)) continue;
        entries[next[cellOf(m)]++] = {m.x, m.z, m.id, static_cast<std::uint32_t>(order.size())};
        order.push_back(m.id);
    }
}

bool NPCListenerGrid::Span(float centre, float reach, float origin, int cells, int& first, int& last) const {
    // A point the float test finds in range lies within reach * (1 + 2^-23)
    // of the centre; the span is widened past that and by a cell either
    // side, in double, so rounding never leaves a listener's cell out.
    const double wide = static_cast<double>(reach) * (1.0 + 0x1p-20);
    const double a = (static_cast<double>(centre) - wide - origin) / cell - 1.0;
    const double b = (static_cast<double>(centre) + wide - origin) / cell + 1.0;
    // The negated tests also reject a NaN centre. The clamps below come before the casts, so no
    // out-of-range double is converted to int.
    if (!(b >= 0.0) || !(a < cells)) return false;
    first = a <= 0.0 ? 0 : static_cast<int>(a);
    last = b >= cells - 1 ? cells - 1 : static_cast<int>(b);
    return true;
}

void NPCListenerGrid::Query(const MathLib::Vec3f& p, float range, std::vector<int>& out) const {
    out.clear();
    if (entries.empty()) return;
    const float r2 = range * range;
    // Nothing is below a square that is not a number, 0 or less.
    if (!(r2 > 0.0f)) return;
    const float reach = std::fabs(range);
    int x0, x1, z0, z1;
    if (!Span(p.x, reach, originX, cellsX, x0, x1)) return;
    if (!Span(p.z, reach, originZ, cellsZ, z0, z1)) return;
    found.clear();
    for (int cz = z0; cz <= z1; ++cz) {
        const std::uint32_t* row = cellStart.data() + static_cast<size_t>(cz) * cellsX;
        // Neighbouring cells of a row are contiguous in entries, so one run covers x0 to x1.
        for (std::uint32_t i = row[x0], end = row[x1 + 1]; i < end; ++i) {
            const Entry& e = entries[i];
            const float dx = e.x - p.x;
            const float dz = e.z - p.z;
            if (dx * dx + dz * dz < r2) found.push_back(e.order);
        }
    }
    std::sort(found.begin(), found.end());
    out.reserve(found.size());
    for (std::uint32_t i : found) out.push_back(order[i]);
}
