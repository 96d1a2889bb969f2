// The visibility manager's queries and its per-view work: the camera's
// cells, the frustum in world space and the walk through the portals.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "Vorn/PVS.h"
#include "Vorn/Renderable.h"
#include "core/DbgPrint.h"

namespace Vorn {

Internal_Portal_Polygon _tipg1;
Internal_Portal_Polygon _tipg2;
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
    return Dot(plane.n, p) + plane.d > 0.0f;
}

} // namespace

// ---- the hull arena ---------------------------------------------------------

CHManager::~CHManager() {
    std::free(base);
}

void CHManager::Init(int bytes) {
    std::free(base);
    base = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(bytes)));
    end = base ? base + bytes : nullptr;
    top = base;
}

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
        top = b;
        return;
    }
    if (p) --heapBlocks;
    std::free(p);
}

ConvexHull* CHManager::CreateConvexHull(int planes) {
    const int room = planes > 6 ? planes : 6;
    // The record, then its planes, each kept 16-byte aligned in the arena.
    constexpr int kHeader = (sizeof(ConvexHull) + 15) & ~15;
    constexpr int kPlane = (sizeof(Pvs_Plane) + 3) & ~3;
    const int bytes = ((kHeader + room * kPlane) + 15) & ~15;
    void* block = Alloc(bytes);
    if (!block) return nullptr;
    auto* hull = new (block) ConvexHull;
    hull->count = planes;
    hull->room = room;
    hull->planes = new (static_cast<std::uint8_t*>(block) + kHeader) Pvs_Plane[room];
    return hull;
}

// ---- queries ------------------------------------------------------------------

std::int32_t PVSManager::GetClosestViablePortal(MathLib::Vec3f* p) {
    if (!active || portalCount <= 0 || !p) return -1;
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

void PVSManager::EnablePortal(int id, bool on) {
    if (!active || id < 0 || id >= portalCount) return;
    portalEnabled[id] = on;
}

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
bool PVSManager::IsPointInListedCell(const MathLib::Vec3f& p) const {
    if (visibleCells.empty()) return false;
    if (gridStart.empty()) {
        for (Cell* cell : visibleCells)
            if (cell->IsPointInCellConvexHull(p)) return true;
        return false;
    }
    const float v[2] = {p.x, p.z};
    int b[2];
    for (int a = 0; a < 2; ++a) {
        if (gridScale[a] == 0.0f) {
            b[a] = 0;
            continue;
        }
        // Outside the cells' span (or NaN): in no cell.
        if (!(v[a] >= gridMin[a] && v[a] <= gridMax[a])) return false;
        const float f = (v[a] - gridMin[a]) * gridScale[a];
        b[a] = !(f > 0.0f) ? 0 : f >= static_cast<float>(gridSize[a]) ? gridSize[a] - 1 : static_cast<int>(f);
    }
    const int bucket = b[1] * gridSize[0] + b[0];
    if (!gridListed[static_cast<std::size_t>(bucket)]) return false;
    for (int k = gridStart[static_cast<std::size_t>(bucket)]; k < gridStart[static_cast<std::size_t>(bucket) + 1]; ++k) {
        const Cell* c = gridCells[static_cast<std::size_t>(k)];
        if (c->listed && p.x >= c->box[0] && p.y >= c->box[1] && p.z >= c->box[2] && p.x <= c->box[3] &&
            p.y <= c->box[4] && p.z <= c->box[5])
            return true;
    }
    return false;
}

bool PVSManager::AreAnyPointsVisible(const MathLib::Vec3f* points, int count) const {
    for (int i = 0; i < count; ++i)
        if (IsPointInListedCell(points[i])) return true;
    return false;
}

bool PVSManager::AmIvisible(IRenderable* r) {
    if (!active || !r) return true;
    const MathLib::BBox3 box = r->GetBounds();
    if (LengthSqd(box.extents) > 1000000.0f) return true;
    const MathLib::Matrix& m = r->GetMatrix();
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
        p.boundary = i == 4 ? 1 : 0;
    }
}

void PVSManager::CalcCameraCell(const MathLib::Matrix* camera) {
    MathLib::Vec3f from = cameraPosition;
    const MathLib::Vec3f to = camera->row[3].Xyz();
    cameraPosition = to;
    bool search = cameraCells.empty();
    if (!search) {
        problemFoundInCellMovement = false;
        if (LengthSqd(to - from) >= 10000.0f) search = true;
    }
    if (!search) {
        bool done = false;
        for (std::size_t i = 0; i < cameraCells.size() && !done && !search; ++i) {
            Cell* entered = cameraCells[i]->CheckCurrentCellFromMovement(from, to, from);
            if (!entered) continue;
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
        if (!(Dot(n, from) + d < 0.0f && Dot(n, to) + d >= 0.0f)) continue;
        const MathLib::Vec3f dir = from - to;
        const float t = Dot(n, portal.vertices[0] - to) / Dot(n, dir);
        const MathLib::Vec3f hit = to + dir * t;
        MathLib::Vec3f closest = hit;
        const bool inside = IsPointInConvexPolygon(hit, n, portal.vertices, portal.vertexCount, &closest);
        if (inside || LengthSqd(hit - closest) <= 10000.0f) {
            crossing = hit;
            return ChangeCell(portal);
        }
    }
    return nullptr;
}

Cell* Cell::ChangeCell(const Portal& portal) {
    if (portal.neighbourCount == 1) return portal.neighbours[0] == this ? nullptr : portal.neighbours[0];
    if (portal.neighbourCount == 0) return nullptr;
    problemFoundInCellMovement = true;
    return nullptr;
}

bool Cell::IsPointInConvexPolygon(const MathLib::Vec3f& P, const MathLib::Vec3f& N, const MathLib::Vec3f* V, int n,
                                  MathLib::Vec3f* closest) {
    if (n <= 0 || !V) return false;
    const float ax = std::fabs(N.x), ay = std::fabs(N.y), az = std::fabs(N.z);
    int dominant;
    if (az < ay)
        dominant = ay < ax ? 0 : 1;
    else
        dominant = az < ax ? 0 : 2;
    const int u = dominant == 0 ? 1 : (dominant == 1 ? 2 : 0);
    const int v = dominant == 0 ? 2 : (dominant == 1 ? 0 : 1);
    const float s = Axis(N, dominant);
    int prev = n - 1;
    int failing = -1;
    for (int i = 0; i < n; ++i) {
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
        p.n = MathLib::Normalised(ApplyRows(*total, p.cameraNormal));
        p.point = ApplyRows(*total, p.cameraPoint) + eye;
        p.d = -Dot(p.point, p.n);
    }
}

void PVSManager::CreateVisibleCellList(const MathLib::Matrix* camera, const MathLib::Matrix* view,
                                       const MathLib::Matrix* total) {
    for (Cell* cell : visibleCells) cell->busy = cell->listed = false;
    visibleCells.clear();
    ConvexHullToObjectSpace(camera, view, total);
    hulls.Release();
    for (Cell* root : std::vector<Cell*>(cameraCells)) {
        for (Cell* cell : visibleCells) cell->busy = false;
        root->Process(&frustum, this);
    }
    // Mark the grid buckets the listed cells reach.
    std::fill(gridListed.begin(), gridListed.end(), 0);
    if (!gridListed.empty())
        for (const Cell* cell : visibleCells)
            for (int z = cell->gridZ0; z <= cell->gridZ1; ++z)
                for (int x = cell->gridX0; x <= cell->gridX1; ++x)
                    gridListed[static_cast<std::size_t>(z * gridSize[0] + x)] = 1;
}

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

void Portal::Process(ConvexHull* hull, PVSManager* manager) {
    if (manager->portalInUse[id]) return;
    manager->portalInUse[id] = true;
    const MathLib::Vec3f eye = manager->cameraPosition;
    if (BackFaceCullPortal(eye)) {
        if (IsPointCloseToPortal(eye)) {
            for (int i = 0; i < neighbourCount; ++i) neighbours[i]->Process(hull, manager);
        } else if (ConvexHull* volume = CreatePortalVolume(eye, hull, manager)) {
            for (int i = 0; i < neighbourCount; ++i) neighbours[i]->Process(volume, manager);
            if (volume != hull) manager->hulls.Free(volume);
        }
    }
    manager->portalInUse[id] = false;
}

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
            if (rememberedCount < kRemembered) remembered[rememberedCount++] = &plane;
        } else {
            bool overflow = false;
            const bool kept = ClipPortalToPlane(*current, *other, plane, &overflow);
            // Too many vertices for the buffers: pass the hull on unnarrowed
            // so nothing that may be visible is culled.
            if (overflow) return hull;
            if (!kept) return nullptr;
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
        p.n = MathLib::Normalised(MathLib::Cross(a, b));
        p.point = current->v[i];
        p.d = -Dot(current->v[i], p.n);
    }
    for (int i = 0; i < rememberedCount; ++i) volume->planes[volume->count++] = *remembered[i];
    return volume;
}

bool ClipPortalToPlane(const Internal_Portal_Polygon& in, Internal_Portal_Polygon& out, const Pvs_Plane& plane,
                       bool* overflow) {
    out.count = 0;
    if (overflow) *overflow = false;
    for (int i = 0; i < in.count; ++i) {
        const MathLib::Vec3f& cur = in.v[i];
        const MathLib::Vec3f& next = in.v[(i + 1) % in.count];
        const bool curIn = Inside(plane, cur), nextIn = Inside(plane, next);
        const int adds = (curIn ? 1 : 0) + (curIn != nextIn ? 1 : 0);
        if (out.count + adds > Internal_Portal_Polygon::kMaxVertices) {
            out.count = 0;
            if (overflow) *overflow = true;
            return false;
        }
        if (curIn) out.v[out.count++] = cur;
        if (curIn != nextIn) {
            const float dc = Dot(plane.n, cur), dn = Dot(plane.n, next);
            const float t = (dc + plane.d) / (dc - dn);
            out.v[out.count++] = {cur.x + (next.x - cur.x) * t, cur.y + (next.y - cur.y) * t,
                                  cur.z + (next.z - cur.z) * t};
        }
    }
    return out.count >= 3;
}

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
