// A grid over the navigation nodes' ground positions (x, z) that finds the
// nodes nearest a point, and those within a reach, with the map's own
// distance (WorldMap::GetDistance) and the same answers as a scan of the
// whole table. Nodes whose position is not finite are not in the grid; the
// map falls back to its scan where they could change the answer.
#pragma once

#include <cstdint>
#include <vector>

#include "Components/MathLib/MathLib"

struct WorldMapNavNode;

class NavNodeGrid {
public:
    void Build(const std::vector<WorldMapNavNode>& nodes);
    void Clear();
    // Nodes with a position that is not finite (left out of the grid).
    int OddNodes() const { return oddNodes; }
    int GridNodes() const { return static_cast<int>(entries.size()); }
    // The grid node nearest `p` (ties to the lower index) and its distance;
    // -1 when the grid is empty. `p` must be finite.
    int Nearest(const MathLib::Vec3f& p, float& distance) const;
    // The grid nodes at most `reach` from `p` with their distances, in no
    // set order. `p` must be finite.
    void Within(const MathLib::Vec3f& p, float reach, std::vector<std::pair<float, int>>& out) const;

    static constexpr int kMaxCellsPerAxis = 256;

private:
    struct Entry {
        MathLib::Vec3f position;
        int index;
    };
    int CellX(double x) const;
    int CellZ(double z) const;

    double originX = 0.0, originZ = 0.0, cell = 1.0;
    int cellsX = 0, cellsZ = 0;
    int oddNodes = 0;
    std::vector<std::uint32_t> cellStart; // cellsX * cellsZ + 1 offsets
    std::vector<Entry> entries;           // by cell, table order within a cell
};
