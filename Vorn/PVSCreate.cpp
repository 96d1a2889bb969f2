// The portal file's reader and the builder that turns its records into the
// visibility manager's cells and portals.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Vorn/FileManager.h"
#include "Vorn/PVS.h"

namespace Vorn {

namespace {

// Words read one at a time; a read that fails gives 0. The reader keeps
// count of the bytes left so that every count can be checked before
// anything is allocated for it.
class PortalFileReader {
public:
    explicit PortalFileReader(IFile* file) : file_(file), left_(file ? file->GetSize() : 0) {}
    std::uint32_t U32() {
        std::uint8_t b[4] = {};
        if (!file_->Read(b, 4)) return 0;
        left_ = left_ >= 4 ? left_ - 4 : 0;
        return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
               static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    }
    float F32() {
        const std::uint32_t u = U32();
        float f;
        std::memcpy(&f, &u, 4);
        return f;
    }
    MathLib::Vec3f Vec() {
        const float x = F32();
        const float y = F32();
        const float z = F32();
        return {x, y, z};
    }
    // Whether count records of recordBytes each fit in what is left.
    bool Fits(std::uint32_t count, std::uint32_t recordBytes) const {
        return static_cast<std::uint64_t>(count) * recordBytes <= left_;
    }

private:
    IFile* file_;
    std::uint64_t left_;
};

void FreeImp(ImpPVS& imp) {
    if (imp.cells)
        for (int i = 0; i < imp.cellCount; ++i) {
            delete[] imp.cells[i].portals;
            delete[] imp.cells[i].normals;
        }
    if (imp.portals)
        for (int i = 0; i < imp.portalCount; ++i) {
            delete[] imp.portals[i].vertices;
            delete[] imp.portals[i].cells;
        }
    delete[] imp.cells;
    delete[] imp.portals;
    imp = ImpPVS();
}

// normalise((V0 − V1) × (V2 − V1)); three collinear vertices give a zero normal.
MathLib::Vec3f CalcPortalNormal(const MathLib::Vec3f* v) {
    return MathLib::Normalised(MathLib::Cross(v[0] - v[1], v[2] - v[1]));
}

bool ReverseVertOrder(const MathLib::Vec3f& cellNormal, const MathLib::Vec3f& portalNormal) {
    return cellNormal.x * portalNormal.x + cellNormal.y * portalNormal.y + cellNormal.z * portalNormal.z > 0.0f;
}

void CheckPortalVertInBounds(float* bounds, const MathLib::Vec3f& v) {
    const float c[3] = {v.x, v.y, v.z};
    for (int a = 0; a < 3; ++a) {
        if (c[a] < bounds[a]) bounds[a] = c[a] - 1.0f;
        if (c[a] > bounds[3 + a]) bounds[3 + a] = c[a] + 1.0f;
    }
}

void SetCellPlanes(Cell& cell, const float* b) {
    const float minX = b[0] - 10.0f, minY = b[1] - 10.0f, minZ = b[2] - 10.0f;
    const float maxX = b[3] + 10.0f, maxY = b[4] + 10.0f, maxZ = b[5] + 10.0f;
    const struct {
        MathLib::Vec3f n;
        float d;
    } planes[6] = {{{0, -1, 0}, maxY}, {{0, 1, 0}, -minY}, {{1, 0, 0}, -minX},
                   {{-1, 0, 0}, maxX}, {{0, 0, 1}, -minZ}, {{0, 0, -1}, maxZ}};
    for (int i = 0; i < 6; ++i) {
        cell.planes[i].n = planes[i].n;
        cell.planes[i].d = planes[i].d;
    }
    // n·p + d ≥ 0 for an axis plane is p ≥ −d (or p ≤ d): the same box.
    cell.box[0] = -cell.planes[2].d;
    cell.box[1] = -cell.planes[1].d;
    cell.box[2] = -cell.planes[4].d;
    cell.box[3] = cell.planes[3].d;
    cell.box[4] = cell.planes[0].d;
    cell.box[5] = cell.planes[5].d;
}

// The reason a portal file's records are refused, formatted.
std::string Why(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Why(const char* fmt, ...) {
    char text[160];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    return text;
}

// Reads the records after the header into imp; false (with the reason in
// why) when a count is larger than the rest of the file.
bool ReadRecords(PortalFileReader& in, ImpPVS& imp, std::string& why) {
    const std::uint32_t cells = in.U32();
    // A cell is at least its box and two counts.
    if (!in.Fits(cells, 32)) {
        why = Why("%u cells do not fit in the file", cells);
        return false;
    }
    imp.cellCount = static_cast<std::int32_t>(cells);
    imp.cells = new ImpCell[cells];
    for (std::uint32_t i = 0; i < cells; ++i) {
        ImpCell& c = imp.cells[i];
        for (float& b : c.bounds) b = in.F32();
        const std::uint32_t skipped = in.U32();
        if (!in.Fits(skipped, 4)) {
            why = Why("cell %u lists %u values past the end", i, skipped);
            return false;
        }
        for (std::uint32_t k = 0; k < skipped; ++k) in.U32();
        const std::uint32_t portals = in.U32();
        if (!in.Fits(portals, 16)) {
            why = Why("cell %u has %u portals past the end", i, portals);
            return false;
        }
        c.portalCount = static_cast<std::int32_t>(portals);
        c.portals = new std::uint32_t[portals];
        c.normals = new MathLib::Vec3f[portals];
        for (std::uint32_t k = 0; k < portals; ++k) {
            c.portals[k] = in.U32();
            const MathLib::Vec3f v = in.Vec();
            c.normals[k] = {-v.x, -v.y, -v.z};
        }
    }
    const std::uint32_t portals = in.U32();
    // A portal is at least its four vertices and a count.
    if (!in.Fits(portals, 52)) {
        why = Why("%u portals do not fit in the file", portals);
        return false;
    }
    imp.portalCount = static_cast<std::int32_t>(portals);
    imp.portals = new ImpPortal[portals];
    for (std::uint32_t i = 0; i < portals; ++i) {
        ImpPortal& p = imp.portals[i];
        p.id = static_cast<std::int32_t>(i);
        p.vertexCount = 4;
        p.vertices = new MathLib::Vec3f[4];
        for (int v = 0; v < 4; ++v) p.vertices[v] = in.Vec();
        const std::uint32_t joined = in.U32();
        if (!in.Fits(joined, 4)) {
            why = Why("portal %u joins %u cells past the end", i, joined);
            return false;
        }
        p.cellCount = static_cast<std::int32_t>(joined);
        p.cells = new std::uint32_t[joined];
        for (std::uint32_t k = 0; k < joined; ++k) p.cells[k] = in.U32();
        p.normal = CalcPortalNormal(p.vertices);
    }
    return true;
}

} // namespace

PVSManager::PVSManager(IFile* file) {
    frustum.planes = frustumPlanes;
    frustum.room = 6;
    if (!file) return;
    PortalFileReader in(file);
    if (in.U32() == 0) return;
    CreateFrustrum();
    hulls.Init(10000);
    cameraCells.clear();
    visibleCells.clear();
    frozen = false;
    ImpPVS imp;
    if (ReadRecords(in, imp, refusal) && imp.cellCount >= 2 && imp.portalCount >= 1) {
        CreatePVS(imp);
        active = 1;
    }
    FreeImp(imp);
}

void PVSManager::CreatePVS(ImpPVS& imp) {
    const int C = imp.cellCount, P = imp.portalCount;
    cells = new Cell*[C];
    portalCount = P;
    portalInUse = new bool[P];
    portalEnabled = new bool[P];
    portalCrossings.assign(std::size_t(P > 0 ? P : 0), 0);
    for (int i = 0; i < P; ++i) {
        portalInUse[i] = false;
        portalEnabled[i] = true;
    }
    cellCount = C;
    for (int i = 0; i < C; ++i) {
        Cell* cell = new Cell;
        cell->portalCount = imp.cells[i].portalCount;
        cell->portals = cell->portalCount > 0 ? new Portal[cell->portalCount] : nullptr;
        cells[i] = cell;
    }
    for (int i = 0; i < C; ++i) {
        ImpCell& rec = imp.cells[i];
        Cell* cell = cells[i];
        int kept = 0;
        for (int j = 0; j < rec.portalCount; ++j) {
            const std::uint32_t q = rec.portals[j];
            if (q >= static_cast<std::uint32_t>(P)) {
                skipped.push_back(Why("cell %d names portal %u of %d", i, q, P));
                continue;
            }
            const ImpPortal& src = imp.portals[q];
            Portal& copy = cell->portals[kept++];
            copy.id = src.id;
            int neighbours = 0;
            for (int k = 0; k < src.cellCount; ++k)
                if (src.cells[k] != static_cast<std::uint32_t>(i) && src.cells[k] < static_cast<std::uint32_t>(C))
                    ++neighbours;
            copy.neighbourCount = neighbours;
            copy.neighbours = neighbours > 0 ? new Cell*[neighbours] : nullptr;
            neighbours = 0;
            for (int k = 0; k < src.cellCount; ++k)
                if (src.cells[k] != static_cast<std::uint32_t>(i) && src.cells[k] < static_cast<std::uint32_t>(C))
                    copy.neighbours[neighbours++] = cells[src.cells[k]];
            copy.normal = rec.normals[j];
            copy.vertexCount = 4;
            copy.vertices = new MathLib::Vec3f[4];
            const bool reverse = ReverseVertOrder(copy.normal, src.normal);
            for (int v = 0; v < 4; ++v) {
                copy.vertices[v] = src.vertices[reverse ? 3 - v : v];
                CheckPortalVertInBounds(rec.bounds, copy.vertices[v]);
            }
        }
        cell->portalCount = kept;
    }
    for (int i = 0; i < C; ++i) SetCellPlanes(*cells[i], imp.cells[i].bounds);
    BuildCellGrid();
}

namespace {

// Whether the cells' boxes together cover the x-z rectangle (rect[axis][low,
// high]; x is axis 0, z axis 1). The boxes' edges inside the rectangle cut it
// into pieces each wholly inside or outside every box, so testing each
// piece's middle answers for all of it.
bool CellsCoverRectangle(const std::vector<Cell*>& list, const float rect[2][2]) {
    const int lo[2] = {0, 2}, hi[2] = {3, 5};
    std::vector<float> cuts[2];
    for (int a = 0; a < 2; ++a) {
        if (!std::isfinite(rect[a][0]) || !std::isfinite(rect[a][1])) {
            // Unbounded: covered only by boxes unbounded the same way.
            cuts[a] = {rect[a][0], rect[a][1]};
            continue;
        }
        cuts[a].push_back(rect[a][0]);
        cuts[a].push_back(rect[a][1]);
        for (const Cell* c : list)
            for (float e : {c->box[lo[a]], c->box[hi[a]]})
                if (e > rect[a][0] && e < rect[a][1]) cuts[a].push_back(e);
        std::sort(cuts[a].begin(), cuts[a].end());
        cuts[a].erase(std::unique(cuts[a].begin(), cuts[a].end()), cuts[a].end());
    }
    for (std::size_t i = 0; i + 1 < cuts[0].size(); ++i)
        for (std::size_t k = 0; k + 1 < cuts[1].size(); ++k) {
            float mid[2];
            const std::size_t at[2] = {i, k};
            bool whole[2];
            for (int a = 0; a < 2; ++a) {
                whole[a] = !std::isfinite(cuts[a][at[a]]) || !std::isfinite(cuts[a][at[a] + 1]);
                mid[a] = 0.5f * (cuts[a][at[a]] + cuts[a][at[a] + 1]);
            }
            bool covered = false;
            for (const Cell* c : list) {
                bool in = true;
                for (int a = 0; a < 2; ++a)
                    in = in && (whole[a] ? c->box[lo[a]] <= cuts[a][at[a]] && c->box[hi[a]] >= cuts[a][at[a] + 1]
                                         : mid[a] >= c->box[lo[a]] && mid[a] <= c->box[hi[a]]);
                if (in) {
                    covered = true;
                    break;
                }
            }
            if (!covered) return false;
        }
    return true;
}

} // namespace

void PVSManager::BuildCellGrid() {
    gridStart.clear();
    gridCells.clear();
    gridCovered.clear();
    gridHeight.clear();
    gridVisibility.clear();
    gridMixedBoxes.clear();
    gridTouched.clear();
    gridOutside = 0;
    gridShift = 0;
    gridListedCount.clear();
    gridSize[0] = gridSize[1] = 0;
    // Points kept against an earlier grid (of this manager or another one)
    // no longer match.
    static std::atomic<std::uint64_t> lastGridId{0};
    gridId = ++lastGridId;
    if (cellCount <= 0) return;
    // The axes x (box entries 0 and 3) and z (2 and 5).
    const int lo[2] = {0, 2}, hi[2] = {3, 5};
    for (int a = 0; a < 2; ++a) {
        gridMin[a] = cells[0]->box[lo[a]];
        gridMax[a] = cells[0]->box[hi[a]];
        for (int i = 1; i < cellCount; ++i) {
            gridMin[a] = std::min(gridMin[a], cells[i]->box[lo[a]]);
            gridMax[a] = std::max(gridMax[a], cells[i]->box[hi[a]]);
        }
        if (!std::isfinite(gridMin[a]) || !std::isfinite(gridMax[a]) || !(gridMax[a] > gridMin[a])) {
            // Nothing to bucket by: one bucket holding every cell.
            gridSize[a] = 1;
            gridScale[a] = 0.0f;
            continue;
        }
        int n = 1;
        while (n * n < cellCount * 4 && n < 64) n *= 2;
        gridSize[a] = n;
        gridScale[a] = static_cast<float>(n) / (gridMax[a] - gridMin[a]);
    }
    auto bucket = [&](int a, float v) {
        const float f = (v - gridMin[a]) * gridScale[a];
        if (!(f > 0.0f)) return 0;
        // Compared as a float first: a point far past the grid (or an
        // infinite one) would not fit an int.
        if (f >= static_cast<float>(gridSize[a])) return gridSize[a] - 1;
        return static_cast<int>(f);
    };
    const int buckets = gridSize[0] * gridSize[1];
    gridShift = 0;
    while ((1 << gridShift) < gridSize[0]) ++gridShift;
    std::vector<std::vector<Cell*>> lists(static_cast<std::size_t>(buckets));
    for (int i = 0; i < cellCount; ++i) {
        const Cell* c = cells[i];
        // A cell with a NaN bound holds no point; it is left out.
        bool usable = true;
        for (float v : c->box) usable = usable && !std::isnan(v);
        if (!usable) continue;
        const int x0 = bucket(0, c->box[0]), x1 = bucket(0, c->box[3]);
        const int z0 = bucket(1, c->box[2]), z1 = bucket(1, c->box[5]);
        cells[i]->gridX0 = x0;
        cells[i]->gridX1 = x1;
        cells[i]->gridZ0 = z0;
        cells[i]->gridZ1 = z1;
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x) lists[static_cast<std::size_t>(z * gridSize[0] + x)].push_back(cells[i]);
    }
    gridStart.reserve(static_cast<std::size_t>(buckets) + 1);
    for (const auto& l : lists) {
        gridStart.push_back(static_cast<int>(gridCells.size()));
        gridCells.insert(gridCells.end(), l.begin(), l.end());
    }
    gridStart.push_back(static_cast<int>(gridCells.size()));
    for (int a = 0; a < 2; ++a) {
        gridLimit[a] = static_cast<float>(gridSize[a]);
        gridLast[a] = static_cast<float>(gridSize[a] - 1);
        const bool bucketed = gridScale[a] != 0.0f;
        gridSpan[2 * a] = bucketed ? gridMin[a] : -std::numeric_limits<float>::infinity();
        gridSpan[2 * a + 1] = bucketed ? gridMax[a] : std::numeric_limits<float>::infinity();
    }
    for (int k = 0; k < 4; ++k) {
        for (int i = 0; i < 4; ++i) gridLanes.span[i][k] = gridSpan[i];
        for (int a = 0; a < 2; ++a) {
            gridLanes.min[a][k] = gridMin[a];
            gridLanes.scale[a][k] = gridScale[a];
            gridLanes.last[a][k] = gridLast[a];
        }
    }

    // Which buckets their cells cover whole, at one height range. A bucket's
    // rectangle is taken wider each way (a hundredth of a bucket, and more
    // than the rounding of coordinates this large can reach), so that the
    // rounding of a point's bucket never puts it outside what was checked.
    gridCovered.assign(static_cast<std::size_t>(buckets), 0);
    gridHeight.assign(static_cast<std::size_t>(buckets) * 2, 0.0f);
    for (int z = 0; z < gridSize[1]; ++z)
        for (int x = 0; x < gridSize[0]; ++x) {
            const auto b = static_cast<std::size_t>(z * gridSize[0] + x);
            const auto& list = lists[b];
            if (list.empty()) continue;
            bool oneHeight = true;
            for (const Cell* c : list)
                oneHeight = oneHeight && c->box[1] == list[0]->box[1] && c->box[4] == list[0]->box[4];
            if (!oneHeight) continue;
            // An axis without buckets spans everything the cells do.
            float rect[2][2];
            const int index[2] = {x, z};
            for (int a = 0; a < 2; ++a) {
                if (gridScale[a] == 0.0f) {
                    rect[a][0] = -std::numeric_limits<float>::infinity();
                    rect[a][1] = std::numeric_limits<float>::infinity();
                    continue;
                }
                const float width = 1.0f / gridScale[a];
                const float margin =
                    std::max(width * 0.01f, (std::fabs(gridMin[a]) + std::fabs(gridMax[a])) * 1.0e-5f);
                rect[a][0] = gridMin[a] + static_cast<float>(index[a]) * width - margin;
                rect[a][1] = gridMin[a] + static_cast<float>(index[a] + 1) * width + margin;
                if (index[a] == 0) rect[a][0] = gridMin[a];
                if (index[a] == gridSize[a] - 1) rect[a][1] = gridMax[a];
            }
            if (CellsCoverRectangle(list, rect)) {
                gridCovered[b] = 1;
                gridHeight[2 * b] = list[0]->box[1];
                gridHeight[2 * b + 1] = list[0]->box[4];
            }
        }
    gridVisibility.assign(static_cast<std::size_t>(buckets) + 1, BucketVisibility{});
    gridOutside = buckets;
    gridListedCount.assign(static_cast<std::size_t>(buckets), 0);
}

PVSManager::~PVSManager() {
    if (active) {
        for (int i = 0; i < cellCount; ++i) {
            Cell* cell = cells[i];
            for (int j = 0; j < cell->portalCount; ++j) {
                delete[] cell->portals[j].vertices;
                delete[] cell->portals[j].neighbours;
            }
            delete[] cell->portals;
            delete cell;
        }
        delete[] portalInUse;
        delete[] portalEnabled;
        delete[] cells;
    }
    // The visible list, the hull arena and the camera-cell list go with
    // their members.
}

PVSManager* IPVSManagerInternal::Create(IFile* file) {
    return new PVSManager(file);
}

} // namespace Vorn
