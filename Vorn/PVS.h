// Cell-and-portal visibility: the level's cells (axis-aligned boxes) joined
// by quadrilateral portals, read from the level's portal file, and the
// manager that works out per view which cells the camera can see.
#pragma once

#include <cstdint>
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
};

class PVSManager : public IPVSManagerInternal {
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
    Cell** cells = nullptr;
    MathLib::Vec3f cameraPosition{0, 0, 0};
    std::vector<Cell*> visibleCells;

    // The cell grid (host lookup structure; see BuildCellGrid).
    float gridMin[2] = {}, gridMax[2] = {}, gridScale[2] = {};
    int gridSize[2] = {};
    std::vector<int> gridStart; // per bucket, its first entry in gridCells; one more at the end
    std::vector<Cell*> gridCells;
    std::vector<std::uint8_t> gridListed; // per bucket: a listed cell reaches it (this frame)
};

// Set while movement tracking meets a portal it cannot follow.
extern bool problemFoundInCellMovement;


} // namespace Vorn
