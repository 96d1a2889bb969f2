/*
 * Sorts the finite nodes into square ground cells held in one flat array, so that a query visits
 * only the cells near its point. Build copies positions and table indexes, so it must run again
 * whenever the nodes move or change. Nearest walks outwards in square rings, while Within scans a
 * rectangle of cells. Both measure with the map's float distance but work out cells in double,
 * with some slack so that rounding does not hide a node.
 */
#include "world/NavNodeGrid.h"

#include <algorithm>
#include <cmath>

#include "world/WorldMap.h"
#include "world/WorldMapNodes.h"

namespace {
bool Finite(const MathLib::Vec3f& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}
// The float distance of a point may come out below the true distance by a
// few units in the last place; bounds are taken this much lower.
constexpr double kSlack = 1.0 - 1e-5;
} // namespace

// Origin and cell size keep their old values; the queries test for empty entries before they use
// them.
void NavNodeGrid::Clear() {
    cellsX = cellsZ = 0;
    oddNodes = 0;
    cellStart.clear();
    entries.clear();
}

// Points outside the grid go to the border cell. The limits are compared before the cast, so a
// huge coordinate cannot overflow the int: with 4 cells, 7 becomes 3 and -2 becomes 0.
int NavNodeGrid::CellX(double x) const {
    const double c = std::floor((x - originX) / cell);
    return c <= 0.0 ? 0 : c >= cellsX - 1 ? cellsX - 1 : static_cast<int>(c);
}

int NavNodeGrid::CellZ(double z) const {
    const double c = std::floor((z - originZ) / cell);
    return c <= 0.0 ? 0 : c >= cellsZ - 1 ? cellsZ - 1 : static_cast<int>(c);
}

void NavNodeGrid::Build(const std::vector<WorldMapNavNode>& nodes) {
    Clear();
    double minX = 0, maxX = 0, minZ = 0, maxZ = 0;
    int finite = 0;
    for (const WorldMapNavNode& n : nodes) {
        if (!Finite(n.position)) {
            ++oddNodes;
            continue;
        }
        // The first finite node sets all the bounds, so the starting zeros do not stretch the grid
        // to the origin.
        if (finite++ == 0) {
            minX = maxX = n.position.x;
            minZ = maxZ = n.position.z;
        }
        minX = std::min(minX, static_cast<double>(n.position.x));
        maxX = std::max(maxX, static_cast<double>(n.position.x));
        minZ = std::min(minZ, static_cast<double>(n.position.z));
        maxZ = std::max(maxZ, static_cast<double>(n.position.z));
    }
    if (finite == 0) return;
    // About two nodes a cell on a level spread evenly, within the cell limit.
    const double spanX = maxX - minX, spanZ = maxZ - minZ;
    // For 100 nodes over 100 by 50 this gives sqrt(5000 * 2 / 100) = 10. Spans count as at least
    // 1, so nodes in a line or on one spot still give a usable size.
    cell = std::sqrt(std::max(spanX, 1.0) * std::max(spanZ, 1.0) * 2.0 / finite);
    // Grows the cell until neither axis needs more than the limit: a span of 25500 needs cells of
    // at least 100.
    cell = std::max({cell, spanX / (kMaxCellsPerAxis - 1), spanZ / (kMaxCellsPerAxis - 1), 1.0});
    originX = minX;
    originZ = minZ;
    cellsX = std::min(kMaxCellsPerAxis, static_cast<int>(spanX / cell) + 1);
    cellsZ = std::min(kMaxCellsPerAxis, static_cast<int>(spanZ / cell) + 1);
    auto cellOf = [&](const MathLib::Vec3f& p) { return CellZ(p.z) * cellsX + CellX(p.x); };
    // Counts go one slot above their cell, so the running sum turns them into start offsets.
    // Counts of 2, 0 and 3 become 0, 2, 2, 5, and cell c ends where c + 1 starts.
    cellStart.assign(static_cast<size_t>(cellsX) * cellsZ + 1, 0);
    for (const WorldMapNavNode& n : nodes)
        if (Finite(n.position)) ++cellStart[static_cast<size_t>(cellOf(n.position)) + 1];
    for (size_t c = 1; c < cellStart.size(); ++c) cellStart[c] += cellStart[c - 1];
    entries.resize(cellStart.back());
    // A separate set of write positions, because cellStart must keep the starts for the queries.
    std::vector<std::uint32_t> next(cellStart.begin(), cellStart.end() - 1);
    for (size_t i = 0; i < nodes.size(); ++i)
        if (Finite(nodes[i].position))
            entries[next[static_cast<size_t>(cellOf(nodes[i].position))]++] = {nodes[i].position, static_cast<int>(i)};
}

// On an empty grid distance is left unwritten.
int NavNodeGrid::Nearest(const MathLib::Vec3f& p, float& distance) const {
    if (entries.empty()) return -1;
    const int px = CellX(p.x), pz = CellZ(p.z);
    int best = -1;
    float bestD = 0.0f;
    for (int ring = 0;; ++ring) {
        const int x0 = px - ring, x1 = px + ring, z0 = pz - ring, z1 = pz + ring;
        for (int cz = std::max(z0, 0); cz <= std::min(z1, cellsZ - 1); ++cz) {
            const bool edgeRow = cz == z0 || cz == z1;
            for (int cx = std::max(x0, 0); cx <= std::min(x1, cellsX - 1); ++cx) {
                if (!edgeRow && cx != x0 && cx != x1) continue; // inside: an earlier ring
                const size_t c = static_cast<size_t>(cz) * cellsX + cx;
                for (std::uint32_t i = cellStart[c]; i < cellStart[c + 1]; ++i) {
                    const float d = WorldMap::GetDistance(p, entries[i].position);
                    // Cells are not visited in table order, so equal distances must be settled by
                    // index.
                    if (best < 0 || d < bestD || (d == bestD && entries[i].index < best)) {
                        best = entries[i].index;
                        bestD = d;
                    }
                }
            }
        }
        if (x0 <= 0 && z0 <= 0 && x1 >= cellsX - 1 && z1 >= cellsZ - 1) break; // the whole grid
        if (best >= 0) {
            // Every node not yet seen lies outside the cells visited, so at
            // least this far from the point on the ground alone.
            const double gap = std::min({p.x - (originX + x0 * cell), originX + (x1 + 1) * cell - p.x,
                                         p.z - (originZ + z0 * cell), originZ + (z1 + 1) * cell - p.z});
            // The gap is negative while the point lies outside the visited square, and the search
            // then goes on. The strict comparison keeps it going on a tie, where a lower index may
            // still turn up.
            if (gap * kSlack > bestD) break;
        }
    }
    distance = bestD;
    return best;
}

void NavNodeGrid::Within(const MathLib::Vec3f& p, float reach, std::vector<std::pair<float, int>>& out) const {
    out.clear();
    // Written this way round so that a NaN reach is turned away along with a negative one.
    if (entries.empty() || !(reach >= 0.0f)) return;
    // The rectangle is taken slightly too wide; the distance test below makes the exact choice.
    const double wide = reach / kSlack + 1.0;
    const int x0 = CellX(p.x - wide), x1 = CellX(p.x + wide), z0 = CellZ(p.z - wide), z1 = CellZ(p.z + wide);
    for (int cz = z0; cz <= z1; ++cz) {
        const size_t row = static_cast<size_t>(cz) * cellsX;
        // Cells of one row lie next to each other in entries, so a single run covers x0 to x1.
        for (std::uint32_t i = cellStart[row + x0]; i < cellStart[row + x1 + 1]; ++i) {
            const float d = WorldMap::GetDistance(p, entries[i].position);
            if (!(d > reach)) out.push_back({d, entries[i].index});
        }
    }
}
