// The visibility manager's queries and its per-view work: the camera's
// cells, the frustum in world space and the walk through the portals.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Vorn/PVS.h"
#include "Vorn/Renderable.h"
#include "core/DbgPrint.h"

namespace Vorn {

// Works out which cells a view can see and answers whether points and boxes lie in them. Process
// places the camera in one or more cells, brings the frustum into world space and walks outwards
// through the portals, clipping the hull to each opening so deeper cells face a narrower volume.
// The walk fills the visible list, which UpdateGridVisibility turns into per-bucket answers for
// the point and box queries. Those queries therefore reflect the last Process that ran. Hulls come
// from a stack-like arena and rely on being freed in reverse order of creation.
Internal_Portal_Polygon _tipg1;
// Together with the polygon above, this is scratch space that CreatePortalVolume swaps between
// clips. The recursion into neighbours starts after that function has returned, so nested portals
// can reuse both, but two walks must not run at once.
Internal_Portal_Polygon _tipg2;
// Raised by ChangeCell when a crossed portal does not name a single neighbour, and cleared by
// CalcCameraCell before it follows a movement.
bool problemFoundInCellMovement = false;

namespace {

inline float Dot(const MathLib::Vec3f& a, const MathLib::Vec3f& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline float Axis(const MathLib::Vec3f& v, int a) {
    return a == 0 ? v.x : (a == 1 ? v.y : v.z);
}
inline float LengthSqd(const MathLib::Vec3f& v) {
    return Dot(v, v);
}

// The total matrix applied to a camera-space vector as a point: row r of the
// result is T[r][0]x + T[r][1]y + T[r][2]z + T[r][3].
MathLib::Vec3f ApplyRows(const MathLib::Matrix& t, const MathLib::Vec3f& v) {
    const MathLib::Vec4f* r = t.row;
    return {r[0].x * v.x + r[0].y * v.y + r[0].z * v.z + r[0].w, r[1].x * v.x + r[1].y * v.y + r[1].z * v.z + r[1].w,
            r[2].x * v.x + r[2].y * v.y + r[2].z * v.z + r[2].w};
}

// Vertices a clip to the plane keeps: both inside 1, inside to outside 2,
// outside to inside 1, both outside 0.
inline bool Inside(const Pvs_Plane& plane, const MathLib::Vec3f& p) {
    // The test is strict, so a vertex lying exactly on the plane counts as outside.
    return Dot(plane.n, p) + plane.d > 0.0f;
}

} // namespace

// ---- the hull arena ---------------------------------------------------------

CHManager::~CHManager() {
    std::free(base);
}

// Replaces the whole arena, so hulls taken from the old block become invalid. If malloc fails,
// base stays null and Alloc falls back to the heap for each request.
void CHManager::Init(int bytes) {
    std::free(base);
    base = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(bytes)));
    end = base ? base + bytes : nullptr;
    top = base;
}

// Takes the next bytes from the arena by moving top, or uses malloc when they do not fit.
// heapBlocks counts the fallback blocks, and Free tells the two kinds apart by address.
void* CHManager::Alloc(int bytes) {
    if (base && top + bytes <= end) {
        void* p = top;
        top += bytes;
        return p;
    }
    ++heapBlocks;
    return std::malloc(static_cast<std::size_t>(bytes));
}

void CHManager::Free(void* p) {
    auto* b = static_cast<std::uint8_t*>(p);
    if (base && b >= base && b <= end) {
        // Moving top back to this block also releases whatever was allocated after it. The walk
        // frees each volume once the cells behind its portal are done, so the order is last in,
        // first out.
        top = b;
        return;
    }
    if (p) --heapBlocks;
    std::free(p);
}

ConvexHull* CHManager::CreateConvexHull(int planes) {
    // There is room for at least six planes, even when fewer are asked for.
    const int room = planes > 6 ? planes : 6;
    // The record, then its planes, each kept 16-byte aligned in the arena.
    constexpr int kHeader = (sizeof(ConvexHull) + 15) & ~15;
    constexpr int kPlane = (sizeof(Pvs_Plane) + 3) & ~3;
    // Rounding the size up to a multiple of 16 keeps top aligned for the next hull: 100 bytes
    // would take 112.
    const int bytes = ((kHeader + room * kPlane) + 15) & ~15;
    void* block = Alloc(bytes);
    if (!block) return nullptr;
    auto* hull = new (block) ConvexHull;
    // The count starts at the requested number although the planes are not filled in yet.
    // CreatePortalVolume resets it to zero and counts up as it writes them.
    hull->count = planes;
    hull->room = room;
    hull->planes = new (static_cast<std::uint8_t*>(block) + kHeader) Pvs_Plane[room];
    return hull;
}

// ---- queries ------------------------------------------------------------------

std::int32_t PVSManager::GetClosestViablePortal(MathLib::Vec3f* p) {
    if (!active || portalCount <= 0 || !p) return -1;
    // The walk's in-use flags are borrowed here to visit a portal once even if several cells hold
    // it. They must be cleared again at the end, or the next walk would skip those portals.
    for (int i = 0; i < portalCount; ++i) portalInUse[i] = false;
    float best = 9999999.0f;
    std::int32_t id = -1;
    for (int c = 0; c < cellCount; ++c) {
        Cell* cell = cells[c];
        for (int j = 0; j < cell->portalCount; ++j) {
            const Portal& portal = cell->portals[j];
            if (portalInUse[portal.id]) continue;
            portalInUse[portal.id] = true;
            for (int v = 0; v < portal.vertexCount; ++v) {
                const float d = LengthSqd(portal.vertices[v] - *p);
                // The id test accepts the first vertex whatever its distance, so a point farther
                // away than the starting value of best still gets a portal.
                if (d < best || id < 0) {
                    best = d;
                    id = portal.id;
                }
            }
        }
    }
    for (int i = 0; i < portalCount; ++i) portalInUse[i] = false;
    return id;
}

// Changes nothing in the current visible list. Cell::Process reads the flag, so the effect shows
// at the next walk.
void PVSManager::EnablePortal(int id, bool on) {
    if (!active || id < 0 || id >= portalCount) return;
    portalEnabled[id] = on;
}

// Where cells overlap or share a face, the lowest index wins. The result is -1 when no cell holds
// the point.
std::int32_t PVSManager::GetCellIdFromPoint(MathLib::Vec3f* p) {
    if (!p || !cells) return -1;
    for (int i = 0; i < cellCount; ++i)
        if (cells[i]->IsPointInCellConvexHull(*p)) return i;
    return -1;
}

bool PVSManager::IsPointVisible(MathLib::Vec3f* p) {
    return p && IsPointInListedCell(*p);
}

// A cell is on the visible list exactly when its listed flag is set, and its
// box test equals its plane test: looking the point's bucket up gives the
// answer of testing the list cell by cell.
bool PVSManager::IsPointInMixedBucket(const MathLib::Vec3f& p, int bucket) const {
    const BucketVisibility& seen = gridVisibility[static_cast<std::size_t>(bucket)];
    for (std::uint32_t k = seen.first; k < seen.first + seen.count; ++k) {
        const std::array<float, 6>& box = gridMixedBoxes[k];
        if (p.x >= box[0] && p.y >= box[1] && p.z >= box[2] && p.x <= box[3] && p.y <= box[4] && p.z <= box[5])
            return true;
    }
    return false;
}

bool PVSManager::IsPointInListedCell(const MathLib::Vec3f& p) const {
    if (visibleCells.empty()) return false;
    if (gridStart.empty()) {
        for (Cell* cell : visibleCells)
            if (cell->IsPointInCellConvexHull(p)) return true;
        return false;
    }
    const int bucket = GridBucketOf(p);
    const BucketVisibility& seen = gridVisibility[static_cast<std::size_t>(bucket)];
    // A non-zero count marks a mixed bucket, whose boxes must be tested one by one. Otherwise the
    // height range alone decides, and an empty range rejects every height.
    if (seen.count) return IsPointInMixedBucket(p, bucket);
    return p.y >= seen.low && p.y <= seen.high;
}

// Per bucket: no listed cell reaches it (an empty range), or all of its
// cells are listed and cover it at one height range (that range), or else
// the listed cells' boxes. The last entry, for points outside the grid,
// stays empty.
void PVSManager::UpdateGridVisibility() {
    // Without a grid there is nothing to prepare, and the point queries test the listed cells
    // directly.
    if (gridListedCount.empty()) return;
    // Only the buckets the last view's listed cells reached hold anything:
    // they are emptied, and this view's counted.
    for (int b : gridTouched) {
        gridListedCount[static_cast<std::size_t>(b)] = 0;
        gridVisibility[static_cast<std::size_t>(b)] = BucketVisibility{};
    }
    gridTouched.clear();
    for (const Cell* cell : visibleCells)
        for (int z = cell->gridZ0; z <= cell->gridZ1; ++z)
            for (int x = cell->gridX0; x <= cell->gridX1; ++x) {
                // Buckets run along x first: with gridSize[0] at 8, z = 2 and x = 3 give 19.
                // MakeWorldPoints shifts by gridShift instead, so both agree only while
                // gridSize[0] equals 1 << gridShift.
                const int b = z * gridSize[0] + x;
                // The old count is compared before the increment, so a bucket enters gridTouched
                // once however many listed cells reach it.
                if (gridListedCount[static_cast<std::size_t>(b)]++ == 0) gridTouched.push_back(b);
            }
    gridMixedBoxes.clear();
    for (int touched : gridTouched) {
        const auto b = static_cast<std::size_t>(touched);
        BucketVisibility& seen = gridVisibility[b];
        const int listed = gridListedCount[b];
        // The difference of neighbouring starts is the number of cells in the bucket. With starts
        // 10 and 14, four cells must be listed, and the bucket must be covered, before the height
        // range can stand in for their boxes.
        if (gridCovered[b] && listed == gridStart[b + 1] - gridStart[b]) {
            seen.low = gridHeight[2 * b];
            seen.high = gridHeight[2 * b + 1];
            continue;
        }
        // The boxes of one bucket are stored next to each other, so a first index and a count are
        // enough to find them again.
        seen.first = static_cast<std::uint32_t>(gridMixedBoxes.size());
        for (int k = gridStart[b]; k < gridStart[b + 1]; ++k) {
            const Cell* c = gridCells[static_cast<std::size_t>(k)];
            if (c->listed) gridMixedBoxes.push_back({c->box[0], c->box[1], c->box[2], c->box[3], c->box[4], c->box[5]});
        }
        seen.count = static_cast<std::uint32_t>(gridMixedBoxes.size()) - seen.first;
    }
}

bool PVSManager::AreAnyPointsVisible(const MathLib::Vec3f* points, int count) const {
    if (visibleCells.empty()) return false;
    if (gridStart.empty()) {
        for (int i = 0; i < count; ++i)
            if (IsPointInListedCell(points[i])) return true;
        return false;
    }
    // Every point's bucket answer first, without stopping at the first
    // visible one (the answers are cheap; a branch per point is not), then
    // the points in mixed buckets box by box.
    unsigned visible = 0, mixed = 0;
    for (int i = 0; i < count; ++i) {
        const BucketVisibility& seen = gridVisibility[static_cast<std::size_t>(GridBucketOf(points[i]))];
        // The bitwise operators evaluate both comparisons for each point, which keeps the loop
        // free of a branch per point.
        visible |= static_cast<unsigned>(points[i].y >= seen.low) & static_cast<unsigned>(points[i].y <= seen.high);
        mixed |= seen.count;
    }
    if (visible) return true;
    if (!mixed) return false;
    for (int i = 0; i < count; ++i)
        if (IsPointInMixedBucket(points[i], GridBucketOf(points[i]))) return true;
    return false;
}

// With no active manager or no renderable the answer is visible, so missing visibility data does
// not hide anything.
bool PVSManager::AmIvisible(IRenderable* r) {
    if (!active || !r) return true;
    return IsBoxVisible(r->GetMatrix(), r->GetBounds(), nullptr);
}

#if defined(__SSE2__)
namespace {

// Whether n 16-byte blocks hold the same bits (NaN equals its own bits, and
// -0 differs from +0: either way the kept points are only reused when they
// would come out the same).
inline bool SameBits(const void* a, const void* b, int blocks) {
    const auto* p = static_cast<const __m128i*>(a);
    const auto* q = static_cast<const __m128i*>(b);
    __m128i same = _mm_cmpeq_epi32(_mm_loadu_si128(p), _mm_loadu_si128(q));
    for (int i = 1; i < blocks; ++i)
        same = _mm_and_si128(same, _mm_cmpeq_epi32(_mm_loadu_si128(p + i), _mm_loadu_si128(q + i)));
    // The mask has one bit per byte, so 0xFFFF means all 16 bytes matched in every block.
    return _mm_movemask_epi8(same) == 0xFFFF;
}
// IsBoxVisible compares the matrix as 4 blocks and the box as 3, which is 64 and 48 bytes. A
// change to either type has to change those counts too.
static_assert(sizeof(MathLib::Matrix) == 64 && sizeof(MathLib::BBox3) == 48);

} // namespace

// Samples the box at its centre and at two opposite x/z corners taken at centre height, moves them
// to world space and finds their grid buckets. It needs a grid, since it reads gridLanes,
// gridShift and gridOutside.
void PVSManager::MakeWorldPoints(const MathLib::Matrix& m, const MathLib::BBox3& box, PVSPointCache& out) const {
    // The limit is 1000 squared, so a box counts as huge when its extents vector is longer than
    // 1000 units. IsBoxVisible then answers visible without using the points.
    out.huge = LengthSqd(box.extents) > 1000000.0f;
    // The three points in the lanes of one register per axis (the last
    // lane repeats the third point), each lane summed as
    // p' = x·row0 + y·row1 + z·row2 + row3 in that order, as below.
    const __m128 lx = _mm_setr_ps(box.centre.x, box.max.x, box.min.x, box.min.x);
    const __m128 ly = _mm_set1_ps(box.centre.y);
    const __m128 lz = _mm_setr_ps(box.centre.z, box.max.z, box.min.z, box.min.z);
    // Unaligned loads: a renderable may keep its matrix anywhere.
    const __m128 row0 = _mm_loadu_ps(&m.row[0].x), row1 = _mm_loadu_ps(&m.row[1].x);
    const __m128 row2 = _mm_loadu_ps(&m.row[2].x), row3 = _mm_loadu_ps(&m.row[3].x);
    auto axis = [&](auto lane) {
        // Multiplying by 0x55 repeats a two-bit lane number four times. Lane 2 gives 0xAA, which
        // copies lane 2 into all four lanes.
        constexpr int k = decltype(lane)::value * 0x55;
        return _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(lx, _mm_shuffle_ps(row0, row0, k)),
                                                _mm_mul_ps(ly, _mm_shuffle_ps(row1, row1, k))),
                                     _mm_mul_ps(lz, _mm_shuffle_ps(row2, row2, k))),
                          _mm_shuffle_ps(row3, row3, k));
    };
    const __m128 x = axis(std::integral_constant<int, 0>{});
    const __m128 y = axis(std::integral_constant<int, 1>{});
    const __m128 z = axis(std::integral_constant<int, 2>{});
    // Each point's bucket, as GridBucketOf finds it: outside the span (or
    // NaN) the outside bucket; else per axis the sum clamped to 0 (maxps
    // answers its second operand, 0, for NaN) and to the last bucket, then
    // truncated.
    const GridLanes& g = gridLanes;
    const __m128 inside = _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(x, _mm_load_ps(g.span[0])), _mm_cmple_ps(x, _mm_load_ps(g.span[1]))),
                                     _mm_and_ps(_mm_cmpge_ps(z, _mm_load_ps(g.span[2])), _mm_cmple_ps(z, _mm_load_ps(g.span[3]))));
    auto index = [&](__m128 v, int a) {
        // With a minimum of 100 and a scale of 0.01, a coordinate of 350 gives 2.5, which
        // truncates to bucket 2. Clamping before the conversion keeps the index within the grid.
        const __m128 f = _mm_mul_ps(_mm_sub_ps(v, _mm_load_ps(g.min[a])), _mm_load_ps(g.scale[a]));
        return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(f, _mm_setzero_ps()), _mm_load_ps(g.last[a])));
    };
    const __m128i bucket = _mm_add_epi32(_mm_sll_epi32(index(z, 1), _mm_cvtsi32_si128(gridShift)), index(x, 0));
    const __m128i in = _mm_castps_si128(inside);
    _mm_store_si128(reinterpret_cast<__m128i*>(out.bucket),
                    _mm_or_si128(_mm_and_si128(in, bucket), _mm_andnot_si128(in, _mm_set1_epi32(gridOutside))));
    // These are aligned stores, as is the bucket store above, so the arrays in PVSPointCache must
    // stay on 16-byte boundaries.
    _mm_store_ps(out.x, x);
    _mm_store_ps(out.y, y);
    _mm_store_ps(out.z, z);
}

// Gives the same answer as AreAnyPointsVisible for three prepared points. The bucket numbers are
// used unchecked, which works because outside points carry gridOutside, an entry that stays empty.
bool PVSManager::ArePointsVisible(const PVSPointCache& points) const {
    const std::int32_t* b = points.bucket;
    const BucketVisibility* seen = gridVisibility.data();
    const BucketVisibility &s0 = seen[b[0]], &s1 = seen[b[1]], &s2 = seen[b[2]];
    const __m128 y = _mm_load_ps(points.y);
    const __m128 low = _mm_setr_ps(s0.low, s1.low, s2.low, s2.low);
    const __m128 high = _mm_setr_ps(s0.high, s1.high, s2.high, s2.high);
    // The fourth lane repeats the third point, so it can add no answer of its own and the mask
    // needs no trimming.
    if (_mm_movemask_ps(_mm_and_ps(_mm_cmpge_ps(y, low), _mm_cmple_ps(y, high)))) return true;
    if (!(s0.count | s1.count | s2.count)) return false;
    // Points in unmixed buckets have a count of zero, so their call returns false without testing
    // a box.
    for (int i = 0; i < 3; ++i)
        if (IsPointInMixedBucket({points.x[i], points.y[i], points.z[i]}, b[i])) return true;
    return false;
}
#endif

// Tests the three sample points against the listed cells. A caller may pass a cache to keep the
// transformed points between views; the visibility answer itself is not kept, because the listed
// cells change with each view.
bool PVSManager::IsBoxVisible(const MathLib::Matrix& m, const MathLib::BBox3& box, PVSPointCache* cache) {
    if (!active) return true;
#if defined(__SSE2__)
    if (!gridStart.empty()) {
        if (!cache) {
            PVSPointCache points;
            MakeWorldPoints(m, box, points);
            if (points.huge) return true;
            return !visibleCells.empty() && ArePointsVisible(points);
        }
        // The kept points stand while the grid, the matrix and the bounds are
        // those they were made from (for a watched owner: until it reports a
        // change).
        const bool kept = cache->grid == gridId && (cache->watched ? !cache->changed
                                                                   : SameBits(&m, &cache->matrix, 4) &&
                                                                         SameBits(&box, &cache->box, 3));
        // The inputs are saved together with the points so that the next call can compare against
        // them. Clearing changed re-arms a watched owner, which must set it again when its matrix
        // or box alters.
        if (!kept) {
            MakeWorldPoints(m, box, *cache);
            cache->matrix = m;
            cache->box = box;
            cache->grid = gridId;
            cache->changed = false;
        }
        if (cache->huge) return true;
        return !visibleCells.empty() && ArePointsVisible(*cache);
    }
#endif
    // The size test comes before the empty-list test, so a huge box is visible even when no cell
    // is listed. The cached path keeps the same order.
    if (LengthSqd(box.extents) > 1000000.0f) return true;
    if (visibleCells.empty()) return false;
    const MathLib::Vec3f local[3] = {box.centre, {box.max.x, box.centre.y, box.max.z}, {box.min.x, box.centre.y, box.min.z}};
    // p' = x·row0 + y·row1 + z·row2 + row3, summed in that order per axis.
    const MathLib::Vec4f* row = m.row;
    MathLib::Vec3f world[3];
    for (int i = 0; i < 3; ++i) {
        const MathLib::Vec3f& p = local[i];
        world[i] = {p.x * row[0].x + p.y * row[1].x + p.z * row[2].x + row[3].x,
                    p.x * row[0].y + p.y * row[1].y + p.z * row[2].y + row[3].y,
                    p.x * row[0].z + p.y * row[1].z + p.z * row[2].z + row[3].z};
    }
    return AreAnyPointsVisible(world, 3);
}

bool PVSManager::IsCellVisible(int index) const {
    if (!active) return true;
    // An index outside the cells is not visible (it would read past the table).
    if (index < 0 || index >= cellCount) return false;
    return cells[index]->listed;
}

// The camera's cells must be settled first, as the walk starts from them and uses the position
// stored there. While frozen is set, both steps are skipped and the previous view's list stands.
void PVSManager::Process(const MathLib::Matrix* camera, const MathLib::Matrix* view, const MathLib::Matrix* total) {
    if (!active || frozen || !camera || !total) return;
    CalcCameraCell(camera);
    CreateVisibleCellList(camera, view, total);
}

// ---- the camera's cells ------------------------------------------------------

void PVSManager::CreateFrustrum() {
    static const MathLib::Vec3f normals[5] = {{1, 0, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, 1}};
    frustum.planes = frustumPlanes;
    frustum.room = 6;
    frustum.count = 5;
    for (int i = 0; i < 5; ++i) {
        Pvs_Plane& p = frustumPlanes[i];
        p.cameraPoint = {0, 0, 0};
        p.cameraNormal = normals[i];
        // The last plane is marked as a boundary: portals are tested against it but not cut by it,
        // and it is copied into each narrowed hull. The four side planes are replaced by the edges
        // of the clipped opening.
        p.boundary = i == 4 ? 1 : 0;
    }
}

// Tracks the camera from cell to cell by the portals it crosses, and falls back to testing all
// cells when that is not conclusive. More than one cell can hold the camera, for example on a
// shared face.
void PVSManager::CalcCameraCell(const MathLib::Matrix* camera) {
    MathLib::Vec3f from = cameraPosition;
    const MathLib::Vec3f to = camera->row[3].Xyz();
    cameraPosition = to;
    bool search = cameraCells.empty();
    if (!search) {
        problemFoundInCellMovement = false;
        // The limit is squared, so a move of 100 units or more is treated as a jump and not
        // followed through portals.
        if (LengthSqd(to - from) >= 10000.0f) search = true;
    }
    if (!search) {
        bool done = false;
        for (std::size_t i = 0; i < cameraCells.size() && !done && !search; ++i) {
            // The same variable is passed as start and crossing point, so after a hit the next
            // cell is checked from where the portal was crossed.
            Cell* entered = cameraCells[i]->CheckCurrentCellFromMovement(from, to, from);
            if (!entered) continue;
            // ChangeCell returns null whenever it raises the flag, so a flag seen here was set by
            // an earlier cell in this loop. If no later cell is entered, the check after the loop
            // catches it.
            if (problemFoundInCellMovement) {
                DbgPrint("PVS problem found\n");
                search = true;
            } else if (entered->IsPointInCellConvexHull(to)) {
                cameraCells.assign(1, entered);
                done = true;
            }
        }
        if (done) return;
        if (!search) {
            if (problemFoundInCellMovement) {
                DbgPrint("PVS problem found\n");
                search = true;
            } else if (cameraCells.size() == 1 && cameraCells[0]->IsPointInCellConvexHull(to)) {
                return;
            } else {
                search = true;
            }
        }
    }
    std::vector<Cell*> found;
    for (int i = 0; i < cellCount; ++i)
        if (cells[i]->IsPointInCellConvexHull(to)) found.push_back(cells[i]);
    // When the camera is outside all cells, the previous cells are kept. Only with none to keep
    // does the first cell serve as a start, so a map with cells always has a root for the walk.
    if (found.empty() && cameraCells.empty() && cellCount > 0) found.push_back(cells[0]);
    if (!found.empty()) cameraCells = std::move(found);
}

bool Cell::IsPointInCellConvexHull(const MathLib::Vec3f& p) const {
    for (const Pvs_Plane& plane : planes)
        if (!(Dot(plane.n, p) + plane.d >= 0.0f)) return false;
    return true;
}

Cell* Cell::CheckCurrentCellFromMovement(const MathLib::Vec3f& from, const MathLib::Vec3f& to, MathLib::Vec3f& crossing) {
    for (int i = 0; i < portalCount; ++i) {
        const Portal& portal = portals[i];
        const MathLib::Vec3f& n = portal.normal;
        const float d = -Dot(n, portal.vertices[0]);
        // Only a move from the negative side to the plane or beyond counts, so portal normals are
        // expected to point out of the cell. The differing signs also keep the division below from
        // being by zero.
        if (!(Dot(n, from) + d < 0.0f && Dot(n, to) + d >= 0.0f)) continue;
        const MathLib::Vec3f dir = from - to;
        // This measures back from the end point. With signed distances of -3 at the start and 1 at
        // the end, t is -1 / -4 = 0.25, and 1 + 0.25 * -4 = 0 lands on the plane.
        const float t = Dot(n, portal.vertices[0] - to) / Dot(n, dir);
        const MathLib::Vec3f hit = to + dir * t;
        MathLib::Vec3f closest = hit;
        const bool inside = IsPointInConvexPolygon(hit, n, portal.vertices, portal.vertexCount, &closest);
        // A crossing that misses the opening still counts if it lies within 100 units of its edge,
        // since both sides are squared.
        if (inside || LengthSqd(hit - closest) <= 10000.0f) {
            crossing = hit;
            return ChangeCell(portal);
        }
    }
    return nullptr;
}

// One neighbour gives the new cell, unless it is this cell, and no neighbour gives null. With
// several the choice is ambiguous, so the flag asks the caller for a full search.
Cell* Cell::ChangeCell(const Portal& portal) {
    if (portal.neighbourCount == 1) return portal.neighbours[0] == this ? nullptr : portal.neighbours[0];
    if (portal.neighbourCount == 0) return nullptr;
    problemFoundInCellMovement = true;
    return nullptr;
}

// Projects the polygon along the largest axis of its normal and checks the point against each edge
// in turn. Vertices must run counter-clockwise about N. On a miss, closest receives a nearby point
// on the outline, starting from the first edge that failed.
bool Cell::IsPointInConvexPolygon(const MathLib::Vec3f& P, const MathLib::Vec3f& N, const MathLib::Vec3f* V, int n,
                                  MathLib::Vec3f* closest) {
    if (n <= 0 || !V) return false;
    const float ax = std::fabs(N.x), ay = std::fabs(N.y), az = std::fabs(N.z);
    int dominant;
    if (az < ay)
        dominant = ay < ax ? 0 : 1;
    else
        dominant = az < ax ? 0 : 2;
    // The two remaining axes are taken in cyclic order, so the sign of the normal's dominant
    // component is enough to correct the winding.
    const int u = dominant == 0 ? 1 : (dominant == 1 ? 2 : 0);
    const int v = dominant == 0 ? 2 : (dominant == 1 ? 0 : 1);
    const float s = Axis(N, dominant);
    int prev = n - 1;
    int failing = -1;
    for (int i = 0; i < n; ++i) {
        // For the square (0,0), (2,0), (2,2), (0,2) with normal +z, the point (3,1) gives 6 and 2
        // on the first two edges, then -2 on the edge from (2,0) to (2,2), which is the one that
        // fails.
        const float c = ((Axis(V[i], u) - Axis(V[prev], u)) * (Axis(P, v) - Axis(V[prev], v)) -
                         (Axis(V[i], v) - Axis(V[prev], v)) * (Axis(P, u) - Axis(V[prev], u))) *
                        s;
        if (c < 0.0f) {
            failing = i;
            break;
        }
        prev = i;
    }
    if (failing < 0) {
        if (closest) *closest = P;
        return true;
    }
    if (!closest) return false;
    int a = prev, b = failing;
    auto param = [&](int ia, int ib, MathLib::Vec3f& candidate) {
        const MathLib::Vec3f e = V[ib] - V[ia];
        const float ee = Dot(e, e);
        // A zero-length edge gives t = 0, so its start vertex is used and nothing is divided by
        // zero. In the square above t is 2 / 4 = 0.5, and the closest point is (2,1).
        const float t = ee > 0.0f ? Dot(P - V[ia], e) / ee : 0.0f;
        candidate = V[ia] + e * t;
        return t;
    };
    MathLib::Vec3f candidate;
    float t = param(a, b, candidate);
    auto settle = [&]() {
        if (t < 0.0f)
            *closest = V[a];
        else if (t <= 1.0f)
            *closest = candidate;
        else
            *closest = V[b];
    };
    // Edges are tested from the closing one onwards, so the edge before this one has already
    // passed and its start vertex is the answer.
    if (t < 0.0f && b >= 1) {
        *closest = V[a];
    } else if (t < 0.0f) {
        // The closing edge: walk backwards.
        while (t < 0.0f && a - 1 >= 0) {
            b = a;
            a = a - 1;
            t = param(a, b, candidate);
        }
        settle();
    } else if (t <= 1.0f) {
        *closest = candidate;
    } else if (b == n - 1) {
        *closest = V[b];
    } else {
        // Later edges have not been tested yet, so the search moves forward until the projection
        // falls within an edge or the last vertex is reached. If the failing edge already ends
        // there, the next would be the closing edge, which passed first.
        while (t > 1.0f && b + 1 < n) {
            a = b;
            b = b + 1;
            t = param(a, b, candidate);
        }
        settle();
    }
    return false;
}

// ---- the walk through the portals ------------------------------------------------

void PVSManager::ConvexHullToObjectSpace(const MathLib::Matrix* camera, const MathLib::Matrix*,
                                         const MathLib::Matrix* total) {
    const MathLib::Vec3f eye = camera->row[3].Xyz();
    for (int i = 0; i < frustum.count; ++i) {
        Pvs_Plane& p = frustum.planes[i];
        // ApplyRows adds column 3 to the chosen column, so normal (1,0,0) gives column 0 plus
        // column 3. With points multiplied as rows, that is the direction in which clip x + w
        // grows, which is the inward normal of one side plane.
        p.n = MathLib::Normalised(ApplyRows(*total, p.cameraNormal));
        // Every camera point is zero, so all five planes pass through the same world point: column
        // 3 plus the eye.
        p.point = ApplyRows(*total, p.cameraPoint) + eye;
        p.d = -Dot(p.point, p.n);
    }
}

void PVSManager::CreateVisibleCellList(const MathLib::Matrix* camera, const MathLib::Matrix* view,
                                       const MathLib::Matrix* total) {
    // The flags are reset through the old list, so this must come before the list is cleared or
    // stale cells would still read as listed.
    for (Cell* cell : visibleCells) cell->busy = cell->listed = false;
    visibleCells.clear();
    ConvexHullToObjectSpace(camera, view, total);
    // The arena and the crossing counts start afresh for each view. The counts are shared by all
    // root cells of that view.
    hulls.Release();
    std::fill(portalCrossings.begin(), portalCrossings.end(), std::uint8_t(0));
    viewCrossings = 0;
    for (Cell* root : std::vector<Cell*>(cameraCells)) {
        for (Cell* cell : visibleCells) cell->busy = false;
        root->Process(&frustum, this);
    }
    UpdateGridVisibility();
}

// Lists the cell and carries the hull on through its portals. A cell may be walked again by
// another route with a different hull; listed keeps it from being added twice, and busy stops a
// route from looping back into a cell it is still inside.
void Cell::Process(ConvexHull* hull, PVSManager* manager) {
    if (busy) return;
    busy = true;
    if (!listed) {
        manager->visibleCells.push_back(this);
        listed = true;
    }
    for (int i = 0; i < portalCount; ++i) {
        Portal& portal = portals[i];
        if (manager->portalInUse[portal.id] || !manager->portalEnabled[portal.id]) continue;
        portal.Process(hull, manager);
    }
    busy = false;
}

bool Portal::BackFaceCullPortal(const MathLib::Vec3f& eye) const {
    return Dot(vertices[0] - eye, normal) > 0.0f;
}

bool Portal::IsPointCloseToPortal(const MathLib::Vec3f& p) const {
    return std::fabs(Dot(p - vertices[0], normal)) < 100.0f;
}

// Passes the view on to the neighbours if the portal faces away from the eye and some of it lies
// in the hull. The in-use flag is held during the recursion, so one route cannot use the same
// portal twice.
void Portal::Process(ConvexHull* hull, PVSManager* manager) {
    if (manager->portalInUse[id]) return;
    if (std::size_t(id) < manager->portalCrossings.size()) {
        std::uint8_t& crossings = manager->portalCrossings[std::size_t(id)];
        // Many routes can lead through one portal, and this cap bounds the work per view. Once it
        // is reached, further routes through the portal are dropped.
        if (crossings >= PVSManager::kMaxPortalCrossings) return;
        ++crossings;
    }
    ++manager->viewCrossings;
    manager->portalInUse[id] = true;
    const MathLib::Vec3f eye = manager->cameraPosition;
    if (BackFaceCullPortal(eye)) {
        // Close to the portal's plane, the planes through the eye and its edges become nearly
        // parallel to the portal and no longer bound a useful volume. Within 100 units the hull is
        // passed on unchanged.
        if (IsPointCloseToPortal(eye)) {
            for (int i = 0; i < neighbourCount; ++i) neighbours[i]->Process(hull, manager);
        } else if (ConvexHull* volume = CreatePortalVolume(eye, hull, manager)) {
            for (int i = 0; i < neighbourCount; ++i) neighbours[i]->Process(volume, manager);
            // CreatePortalVolume may hand back the incoming hull, which still belongs to the
            // caller, so only a new volume is freed here.
            if (volume != hull) manager->hulls.Free(volume);
        }
    }
    manager->portalInUse[id] = false;
}

// Clips the opening to the hull and builds a new hull from the eye through what remains. It
// returns null when nothing remains, and the incoming hull itself when the clip overflows or no
// memory is available.
ConvexHull* Portal::CreatePortalVolume(const MathLib::Vec3f& eye, ConvexHull* hull, PVSManager* manager) {
    constexpr int kRemembered = 9;
    Internal_Portal_Polygon* current = &_tipg1;
    Internal_Portal_Polygon* other = &_tipg2;
    current->count = vertexCount < Internal_Portal_Polygon::kMaxVertices ? vertexCount : Internal_Portal_Polygon::kMaxVertices;
    for (int i = 0; i < current->count; ++i) current->v[i] = vertices[i];
    const Pvs_Plane* remembered[kRemembered];
    int rememberedCount = 0;
    for (int i = 0; i < hull->count; ++i) {
        const Pvs_Plane& plane = hull->planes[i];
        if (plane.boundary) {
            if (!DoesPolygonIntersectPlane(*current, plane)) return nullptr;
            // Only the plane's address is kept, so the incoming hull must stay alive until the
            // planes are copied at the end.
            if (rememberedCount < kRemembered) remembered[rememberedCount++] = &plane;
        } else {
            bool overflow = false;
            const bool kept = ClipPortalToPlane(*current, *other, plane, &overflow);
            // Too many vertices for the buffers: pass the hull on unnarrowed
            // so nothing that may be visible is culled.
            if (overflow) return hull;
            if (!kept) return nullptr;
            // After a clip, the output becomes the input for the next plane, and the old input is
            // free to be overwritten.
            Internal_Portal_Polygon* t = current;
            current = other;
            other = t;
        }
    }
    ConvexHull* volume = manager->hulls.CreateConvexHull(current->count + rememberedCount);
    if (!volume) return hull;
    volume->count = 0;
    for (int i = 0; i < current->count; ++i) {
        const MathLib::Vec3f a = current->v[i] - eye;
        const MathLib::Vec3f b = current->v[(i + 1) % current->count] - eye;
        Pvs_Plane& p = volume->planes[volume->count++];
        p.boundary = 0;
        // With the eye at the origin, the edge from (-1,-1,1) to (1,-1,1) gives (0,2,2). The
        // middle of the opening, (0,0,1), then scores above zero, so the normals point inward when
        // the vertices run counter-clockwise about the portal normal.
        p.n = MathLib::Normalised(MathLib::Cross(a, b));
        p.point = current->v[i];
        p.d = -Dot(current->v[i], p.n);
    }
    for (int i = 0; i < rememberedCount; ++i) volume->planes[volume->count++] = *remembered[i];
    return volume;
}

// Cuts a convex polygon by one plane, edge by edge, keeping the inside part in its original order.
// False means either that fewer than three vertices remain or that the buffer is full, and
// overflow tells the two apart.
bool ClipPortalToPlane(const Internal_Portal_Polygon& in, Internal_Portal_Polygon& out, const Pvs_Plane& plane,
                       bool* overflow) {
    out.count = 0;
    if (overflow) *overflow = false;
    for (int i = 0; i < in.count; ++i) {
        const MathLib::Vec3f& cur = in.v[i];
        const MathLib::Vec3f& next = in.v[(i + 1) % in.count];
        const bool curIn = Inside(plane, cur), nextIn = Inside(plane, next);
        // The room needed is counted before anything is written: one for an inside vertex and one
        // for a crossing, so an edge that leaves the plane adds two.
        const int adds = (curIn ? 1 : 0) + (curIn != nextIn ? 1 : 0);
        if (out.count + adds > Internal_Portal_Polygon::kMaxVertices) {
            out.count = 0;
            if (overflow) *overflow = true;
            return false;
        }
        if (curIn) out.v[out.count++] = cur;
        if (curIn != nextIn) {
            const float dc = Dot(plane.n, cur), dn = Dot(plane.n, next);
            // With distances of 3 at cur and -1 at next, t is 3 / 4. The ends lie on different
            // sides here, so the divisor is not zero.
            const float t = (dc + plane.d) / (dc - dn);
            out.v[out.count++] = {cur.x + (next.x - cur.x) * t, cur.y + (next.y - cur.y) * t,
                                  cur.z + (next.z - cur.z) * t};
        }
    }
    return out.count >= 3;
}

// Counts the vertices a clip would leave without building them. A triangle with one vertex inside
// scores 2 for the edge leaving, 0 for the edge outside and 1 for the edge entering, so it reaches
// 3 and passes.
bool DoesPolygonIntersectPlane(const Internal_Portal_Polygon& polygon, const Pvs_Plane& plane) {
    int count = 0;
    for (int i = 0; i < polygon.count; ++i) {
        const bool curIn = Inside(plane, polygon.v[i]);
        const bool nextIn = Inside(plane, polygon.v[(i + 1) % polygon.count]);
        if (curIn && nextIn)
            count += 1;
        else if (curIn)
            count += 2;
        else if (nextIn)
            count += 1;
    }
    return count >= 3;
}

} // namespace Vorn
