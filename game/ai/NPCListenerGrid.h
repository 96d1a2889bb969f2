#pragma once
// A uniform grid over NPCs' ground positions (x, z), answering "who is
// within this range of a point on the ground" with the same strict test as
// PHYSICSMODEL::WithinRange(p, range, 0): (x - px)^2 + (z - pz)^2 < range^2,
// computed in the same order, so the sets are the ones a scan finds. The
// grid holds the positions given to Build; members come back in the order
// they were given.
#include <cstdint>
#include <vector>

#include "Components/MathLib/MathLib"

class NPCListenerGrid {
public:
    struct Member {
        int id;
        float x, z;
    };
    // `cellSize` is the preferred cell edge (at least 1); a wide spread of positions
    // gets larger cells so each axis keeps at most kMaxCellsPerAxis cells.
    // Members whose position is not finite are never within any range, as
    // the range test finds, and are left out.
    void Build(const std::vector<Member>& members, float cellSize = 1000.0f);
    // The ids within `range` of `p` on the ground, in Build's order.
    void Query(const MathLib::Vec3f& p, float range, std::vector<int>& out) const;
    void Clear();
    int Size() const { return static_cast<int>(order.size()); }

    static constexpr int kMaxCellsPerAxis = 128;

private:
    struct Entry {
        float x, z;
        int id;
        std::uint32_t order; // place in Build's list
    };
    // The cells along one axis within `reach` of `centre`, clamped to the
    // grid; false when none is.
    bool Span(float centre, float reach, float origin, int cells, int& first, int& last) const;

    float originX = 0.0f, originZ = 0.0f;
    double cell = 1.0;
    int cellsX = 0, cellsZ = 0;
    std::vector<std::uint32_t> cellStart; // cellsX * cellsZ + 1 offsets into entries
    std::vector<Entry> entries;           // by cell, Build's order within a cell
    std::vector<int> order;               // the kept members' ids in Build's order
    mutable std::vector<std::uint32_t> found;
};
