// Cell-and-portal visibility: the level's cells (axis-aligned boxes) joined
// by quadrilateral portals, read from the level's portal file, and the
// manager that works out per view which cells the camera can see.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Components/MathLib/MathLib"

namespace Vorn {

class IFile;
class IRenderable;

// A plane: inside when n·p + d is positive (cell planes accept 0).
struct Pvs_Plane {
    std::int32_t boundary = 0; // 0: an edge plane portals are clipped against; else only tested and carried on
    float d = 0.0f;
    MathLib::Vec3f cameraNormal{0, 0, 0}; // frustum planes only
    MathLib::Vec3f n{0, 0, 0};
    MathLib::Vec3f cameraPoint{0, 0, 0};  // frustum planes only
    MathLib::Vec3f point{0, 0, 0};
};

// A plane count and room for max(count, 6) planes (the planes lie behind the
// record in the same arena block; the frustum's are the manager's own).
struct ConvexHull {
    std::int32_t count = 0;
    std::int32_t room = 0;
    Pvs_Plane* planes = nullptr;
};

class Cell;
class PVSManager;

// One portal as seen from one of the cells it joins.
class Portal {
public:
    std::int32_t id = 0;             // index into the file's portal table and the manager's flags
    std::int32_t neighbourCount = 0; // cells on the other side
    Cell** neighbours = nullptr;
    std::int32_t vertexCount = 0;    // 4
    MathLib::Vec3f normal{0, 0, 0};  // out of the owning cell through the portal
    MathLib::Vec3f* vertices = nullptr;

    void Process(ConvexHull* hull, PVSManager* manager);
    bool BackFaceCullPortal(const MathLib::Vec3f& eye) const;
    bool IsPointCloseToPortal(const MathLib::Vec3f& p) const;
    // A new volume from the arena, or null when nothing of the portal is
    // visible. When a clip would pass the 65-vertex buffers, the hull comes
    // back unnarrowed (the caller must not free it).
    ConvexHull* CreatePortalVolume(const MathLib::Vec3f& eye, ConvexHull* hull, PVSManager* manager);
};

class Cell {
public:
    std::int32_t portalCount = 0;
    Pvs_Plane planes[6];
    Portal* portals = nullptr;
    bool busy = false;
    bool listed = false;
    // The widened box the six planes bound (minimum x, y, z, maximum x, y,
    // z): the same test as the planes, for the per-point lookups.
    float box[6] = {};
    // The buckets of the manager's cell grid the box reaches (none when x1 < x0).
    int gridX0 = 0, gridX1 = -1, gridZ0 = 0, gridZ1 = -1;

    void Process(ConvexHull* hull, PVSManager* manager);
    bool IsPointInCellConvexHull(const MathLib::Vec3f& p) const;
    static bool IsPointInConvexPolygon(const MathLib::Vec3f& p, const MathLib::Vec3f& normal,
                                       const MathLib::Vec3f* vertices, int count, MathLib::Vec3f* closest);
    Cell* CheckCurrentCellFromMovement(const MathLib::Vec3f& from, const MathLib::Vec3f& to, MathLib::Vec3f& crossing);
    Cell* ChangeCell(const Portal& portal);
};

// A polygon of at most 65 vertices: the two clip buffers.
struct Internal_Portal_Polygon {
    static constexpr int kMaxVertices = 65;
    std::int32_t count = 0;
    MathLib::Vec3f v[kMaxVertices];
};
extern Internal_Portal_Polygon _tipg1;
extern Internal_Portal_Polygon _tipg2;

// Clips a polygon to a plane (inside: n·p + d > 0); true when at least three
// vertices remain. A result that would pass the buffer's 65 vertices leaves
// out empty and answers false with overflow set.
bool ClipPortalToPlane(const Internal_Portal_Polygon& in, Internal_Portal_Polygon& out, const Pvs_Plane& plane,
                       bool* overflow = nullptr);
// Whether clipping the polygon to the plane would leave at least three vertices.
bool DoesPolygonIntersectPlane(const Internal_Portal_Polygon& polygon, const Pvs_Plane& plane);

// The stack arena the portal volumes come from; it overflows into heap blocks.
class CHManager {
public:
    CHManager() = default;
    CHManager(const CHManager&) = delete;
    CHManager& operator=(const CHManager&) = delete;
    ~CHManager();
    void Init(int bytes);
    void* Alloc(int bytes);
    void Free(void* p);
    // A hull with room for max(planes, 6) planes and its count set.
    ConvexHull* CreateConvexHull(int planes);
    void Release() { top = base; }

    std::uint8_t* base = nullptr;
    std::uint8_t* end = nullptr;
    std::uint8_t* top = nullptr;
    int heapBlocks = 0; // blocks live outside the arena (host bookkeeping for tests)
};

// The reader's temporary records.
struct ImpPortal {
    std::int32_t id = 0;
    std::int32_t vertexCount = 4;
    MathLib::Vec3f* vertices = nullptr;
    std::int32_t cellCount = 0;
    std::uint32_t* cells = nullptr;
    MathLib::Vec3f normal{0, 0, 0};
};
struct ImpCell {
    float bounds[6] = {}; // minimum x, y, z, maximum x, y, z
    std::int32_t portalCount = 0;
    std::uint32_t* portals = nullptr;
    MathLib::Vec3f* normals = nullptr;
};
struct ImpPVS {
    std::int32_t cellCount = 0;
    std::int32_t portalCount = 0;
    ImpCell* cells = nullptr;
    ImpPortal* portals = nullptr;
};

// What the visibility test keeps of one renderable between views: the three
// world points it tests (lane 3 repeats the third) and their buckets in the
// manager's cell grid, the grid they were bucketed in, and the matrix and
// bounds they were made from. The points are made again when the grid
// changes, and when the matrix or bounds differ bit for bit from those kept;
// an owner that sets `changed` on every change of its matrix and bounds
// (and never hands them out to be written) sets `watched`, and its points
// are then reused without comparing.
struct PVSPointCache {
    alignas(16) float y[4] = {};
    alignas(16) std::int32_t bucket[4] = {};
    std::uint64_t grid = 0; // the grid's id (PVSManager::gridId); 0: nothing kept
    bool huge = false;      // bounds too large to cull
    bool watched = false;
    bool changed = true;
    alignas(16) float x[4] = {};
    alignas(16) float z[4] = {};
    MathLib::Matrix matrix{};
    MathLib::BBox3 box{};
};

class IPVSManager {
public:
    virtual ~IPVSManager() {}
    virtual std::int32_t GetClosestViablePortal(MathLib::Vec3f* p) = 0;
    virtual void EnablePortal(int id, bool on) = 0;
    virtual void EnableDebugging(bool on) = 0;
    virtual std::int32_t GetCellIdFromPoint(MathLib::Vec3f* p) = 0;
};

// The interface the engine holds the map's visibility by.
class IPVSManagerInternal : public IPVSManager {
public:
    // A new manager built from the portal file; the caller owns it.
    static PVSManager* Create(IFile* file);
    // Works out this view's visible cells from the camera, view and total
    // matrices.
    virtual void Process(const MathLib::Matrix& camera, const MathLib::Matrix& view,
                         const MathLib::Matrix& total) = 0;
    virtual int GetNumCells() = 0;
    virtual bool IsCellVisible(int cell) = 0;
    // Whether a renderable lies in a cell this view sees (true without
    // culling).
    virtual bool AmIvisible(IRenderable*) { return true; }
    // The same test on a renderable's world matrix and bounds, keeping its
    // points in `cache` between views (null: nothing kept).
    virtual bool IsBoxVisible(const MathLib::Matrix&, const MathLib::BBox3&, PVSPointCache*) { return true; }
};

class PVSManager final : public IPVSManagerInternal {
public:
    // Reads the portal file (null: an inactive manager with no cells).
    explicit PVSManager(IFile* file);
    ~PVSManager() override;
    PVSManager(const PVSManager&) = delete;
    PVSManager& operator=(const PVSManager&) = delete;

    std::int32_t GetClosestViablePortal(MathLib::Vec3f* p) override;
    void EnablePortal(int id, bool on) override;
    void EnableDebugging(bool on) override { frozen = on; }
    std::int32_t GetCellIdFromPoint(MathLib::Vec3f* p) override;
    virtual bool IsPointVisible(MathLib::Vec3f* p);
    bool AmIvisible(IRenderable* r) override;
    bool IsBoxVisible(const MathLib::Matrix& m, const MathLib::BBox3& box, PVSPointCache* cache) override;
    virtual void Process(const MathLib::Matrix* camera, const MathLib::Matrix* view, const MathLib::Matrix* total);
    virtual bool IsCellVisible(int index) const;
    virtual std::int32_t GetNumCells() const { return active ? cellCount : 0; }
    void Process(const MathLib::Matrix& camera, const MathLib::Matrix& view, const MathLib::Matrix& total) override {
        Process(&camera, &view, &total);
    }
    int GetNumCells() override { return active ? cellCount : 0; }
    bool IsCellVisible(int index) override { return static_cast<const PVSManager&>(*this).IsCellVisible(index); }
    virtual void DebugRender() {}

    // Per-frame steps.
    void CalcCameraCell(const MathLib::Matrix* camera);
    void CreateVisibleCellList(const MathLib::Matrix* camera, const MathLib::Matrix* view, const MathLib::Matrix* total);
    void ConvexHullToObjectSpace(const MathLib::Matrix* camera, const MathLib::Matrix* view, const MathLib::Matrix* total);
    void CreateFrustrum();
    bool AreAnyPointsVisible(const MathLib::Vec3f* points, int count) const;

    // The builder over the reader's records.
    void CreatePVS(ImpPVS& imp);
    // Buckets over x and z of the cells' boxes, so that a point is tested
    // only against the cells whose boxes reach its bucket.
    void BuildCellGrid();
    // Whether the point lies in a cell on this frame's visible list.
    bool IsPointInListedCell(const MathLib::Vec3f& p) const;
    // The point's grid bucket, or the bucket count when it lies outside the
    // cells' span (or is NaN). Only with a grid. Written without branches:
    // the answer feeds a table lookup, and which way a point falls is not
    // predictable.
    int GridBucketOf(const MathLib::Vec3f& p) const {
        const bool inside = (p.x >= gridSpan[0]) & (p.x <= gridSpan[1]) & (p.z >= gridSpan[2]) & (p.z <= gridSpan[3]);
        const int b = GridIndex(1, p.z) * gridSize[0] + GridIndex(0, p.x);
        return inside ? b : gridOutside;
    }
    // The bucket along one axis of a value (the cells' boxes were bucketed
    // by the same sum): below 0 (by rounding, or NaN) gives 0, past the last
    // bucket the last; an axis without buckets gives 0.
    int GridIndex(int a, float v) const {
        const float f = (v - gridMin[a]) * gridScale[a];
        const float low = f > 0.0f ? f : 0.0f;
        const float clamped = low < gridLimit[a] ? low : gridLimit[a];
        const int i = static_cast<int>(clamped);
        return i < gridSize[a] - 1 ? i : gridSize[a] - 1;
    }
    // The three points a renderable is tested by, in world space, with their
    // buckets (needs the grid), and whether its bounds are too large to cull.
    void MakeWorldPoints(const MathLib::Matrix& m, const MathLib::BBox3& box, PVSPointCache& out) const;
    // Whether one of the three points lies in a listed cell (needs the grid).
    bool ArePointsVisible(const PVSPointCache& points) const;
    // Whether the point lies in one of the listed boxes of a mixed bucket.
    bool IsPointInMixedBucket(const MathLib::Vec3f& p, int bucket) const;
    // Sets this frame's per-bucket answers from the listed cells.
    void UpdateGridVisibility();

    std::int32_t active = 0;
    Pvs_Plane frustumPlanes[6];
    ConvexHull frustum;
    std::vector<Cell*> cameraCells;
    std::int32_t portalCount = 0;
    std::int32_t cellCount = 0;
    bool frozen = false;
    CHManager hulls;
    bool* portalInUse = nullptr;
    bool* portalEnabled = nullptr;
    // A view crosses each portal at most this many times: a walk of every
    // simple path through many portals the camera stands close to (each
    // passing the view on unnarrowed) would otherwise grow with the
    // factorial of the cells.
    static constexpr int kMaxPortalCrossings = 8;
    std::vector<std::uint8_t> portalCrossings; // this view's, per portal
    int viewCrossings = 0;                     // this view's, all portals
    Cell** cells = nullptr;
    MathLib::Vec3f cameraPosition{0, 0, 0};
    std::vector<Cell*> visibleCells;

    // The cell grid (host lookup structure; see BuildCellGrid).
    float gridMin[2] = {}, gridMax[2] = {}, gridScale[2] = {};
    int gridSize[2] = {};
    float gridLimit[2] = {}; // gridSize as a float
    float gridLast[2] = {};  // gridSize - 1 as a float
    int gridShift = 0;       // log2 of gridSize[0] (a power of two)
    // The span, minimum, scale and last bucket, each in four lanes, for
    // testing several points at once.
    struct GridLanes {
        alignas(16) float span[4][4] = {};
        alignas(16) float min[2][4] = {};
        alignas(16) float scale[2][4] = {};
        alignas(16) float last[2][4] = {};
    } gridLanes;
    // The x and z a point must lie within (low x, high x, low z, high z): the
    // cells' span, or everything along an axis without buckets.
    float gridSpan[4] = {};
    std::vector<int> gridStart; // per bucket, its first entry in gridCells; one more at the end
    std::vector<Cell*> gridCells;
    // Per bucket: whether the cells reaching it cover all of its x-z
    // rectangle and share one height range (gridHeight: low, high), so that
    // with all of them listed a point in the bucket is visible exactly when
    // its y lies in that range.
    std::vector<std::uint8_t> gridCovered;
    std::vector<float> gridHeight;
    // This frame's answer per bucket, one more for points outside the grid:
    // a height range a visible point's y lies in (empty when no cell of the
    // bucket is listed), or, when only testing boxes answers, the listed
    // cells' boxes in gridMixedBoxes (from `first`, `count` of them).
    struct BucketVisibility {
        float low = 1.0f, high = 0.0f;
        std::uint32_t first = 0, count = 0;
    };
    std::vector<BucketVisibility> gridVisibility;
    std::vector<std::array<float, 6>> gridMixedBoxes;
    int gridOutside = 0; // the bucket index of points outside the grid
    // Names this grid in the renderables' kept points: unique per built grid
    // (a new manager, even at the same address, never matches old points).
    std::uint64_t gridId = 0;
    std::vector<int> gridListedCount; // listed cells reaching each bucket (this frame)
    std::vector<int> gridTouched;     // the buckets with a listed cell (this frame)

    // What the reader refused of the portal file: why its records were not
    // read (then no visibility is made of them) and each entry the builder
    // skipped. The file has no name here; the map's loader says each with it.
    std::string refusal;
    std::vector<std::string> skipped;
};

// Set while movement tracking meets a portal it cannot follow.
extern bool problemFoundInCellMovement;


} // namespace Vorn
