/*
 * Answers spatial and membership questions about entities, and edits collision masks and builds
 * matrices for callers. Group queries resolve a name through the world's group tree and then walk
 * the member list; only the group search keeps state between calls. Ray queries reduce to one slab
 * test in the box's own frame. Screen queries build on each other, from a single point to eight
 * corners to a rectangle to an overlap test, and a point that cannot be projected makes the whole
 * chain fail.
 */
#include "world/Util.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Components/EntityLibs/Entity.h"
#include "Components/EntityLibs/ModelInstance.h"
#include "Vorn/Render.h"
#include "collision/Capsule.h"
#include "collision/STree.h"
#include "world/SceneView.h"
#include "world/WorldEntities.h"
#include "world/WorldGroups.h"

using MathLib::Matrix;
using MathLib::Vec2f;
using MathLib::Vec3f;

namespace Util {

namespace {
// Row 3 of an entity's matrix holds its translation.
Vec3f PositionOf(const Entity* e) {
    return e->matrix.row[3].Xyz();
}
float Distance(const Vec3f& a, const Vec3f& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}
} // namespace

// ---- group walks ------------------------------------------------------------------------------

Entity* WorldGroupEntitySearch::NewSearch(const char* groupName) {
    // The search counts as finished until a non-empty group is found, so after a failed start Next
    // returns null without touching the old member list.
    done = true;
    snapshot.clear();
    index = 0;
    WorldEntities* w = EntityWorld();
    tree = w ? w->GetWorldGroups() : nullptr;
    group = tree && groupName ? tree->Search(groupName) : nullptr;
    members = group ? group->GetList() : nullptr;
    if (!members || members->empty()) return nullptr;
    snapshot.assign(members->begin(), members->end());
    position = members->begin();
    done = false;
    return snapshot[0];
}

// The first member was already handed out by NewSearch, hence the increment before the test.
// Members that join later are not visited. The group's list is read again at each step, so it must
// outlive the search.
Entity* WorldGroupEntitySearch::Next() {
    if (done) return nullptr;
    // Walk the members as they were when the search began, skipping any
    // that left the group since (their pointers are only compared).
    while (++index < snapshot.size()) {
        Entity* e = snapshot[index];
        if (std::find(members->begin(), members->end(), e) != members->end()) return e;
    }
    done = true;
    return nullptr;
}

Entity* GetNearestEntity(tnode* tree, const char* groupName, const Vec3f& point) {
    tnode* group = tree && groupName ? tree->Search(groupName) : nullptr;
    return group ? GetNearestEntity(group, point) : nullptr;
}

Entity* GetNearestEntity(tnode* groupNode, const Vec3f& point) {
    std::list<Entity*>* members = groupNode ? groupNode->GetList() : nullptr;
    if (!members) return nullptr;
    Entity* best = nullptr;
    float bestD = 0.0f;
    for (Entity* e : *members) {
        const float d = Distance(PositionOf(e), point);
        // The first member is taken whatever its distance; later ones must be strictly nearer, so
        // a tie keeps the earlier. List entries must not be null here.
        if (!best || d < bestD) {
            best = e;
            bestD = d;
        }
    }
    return best;
}

bool IsEntityIDIn(const char* groupName, int id) {
    WorldEntities* w = EntityWorld();
    tnode* tree = w ? w->GetWorldGroups() : nullptr;
    tnode* group = tree && groupName ? tree->Search(groupName) : nullptr;
    std::list<Entity*>* members = group ? group->GetList() : nullptr;
    if (!members) return false;
    for (Entity* e : *members)
        if (e && e->id == id) return true;
    return false;
}

// ---- rays and boxes ---------------------------------------------------------------------------

bool GetIntersectionRayBBox(const Vec3f& origin, const Vec3f& direction, const MathLib::BBox3& box, float& t) {
    // Starting the interval at 0 rather than minus infinity rejects boxes behind the origin and
    // gives 0 for an origin inside.
    float tmin = 0.0f, tmax = std::numeric_limits<float>::max();
    const float o[3] = {origin.x, origin.y, origin.z};
    const float d[3] = {direction.x, direction.y, direction.z};
    const float lo[3] = {box.min.x, box.min.y, box.min.z};
    const float hi[3] = {box.max.x, box.max.y, box.max.z};
    for (int a = 0; a < 3; ++a) {
        // A ray almost parallel to this pair of faces would divide by nearly zero. It can only hit
        // if it starts between them, and then this axis puts no limit on t.
        if (d[a] > -1e-8f && d[a] < 1e-8f) {
            if (o[a] < lo[a] || o[a] > hi[a]) return false;
            continue;
        }
        // Distances are in multiples of the direction's length, which need not be 1. With origin
        // 0, direction 2 and faces at 4 and 10, t1 is 2 and t2 is 5; a negative direction swaps
        // them, which the min and max below put right.
        const float t1 = (lo[a] - o[a]) / d[a], t2 = (hi[a] - o[a]) / d[a];
        tmin = std::max(tmin, std::min(t1, t2));
        tmax = std::min(tmax, std::max(t1, t2));
        if (tmax < tmin) return false;
    }
    t = tmin;
    return true;
}

bool GetIntersectionRayBBox(const Vec3f& origin, const Vec3f& direction, const MathLib::BBox3& box,
                            const Matrix& boxToWorld, float& t) {
    Matrix inverse = boxToWorld;
    inverse.SelfInvert();
    const Vec3f o = inverse.TransformPoint(origin);
    // The zero fourth component keeps translation out of the direction. The result is not
    // normalised, so t means the same along the original ray as in the box's frame.
    const Vec3f d = inverse.TransformDirection(MathLib::Vec4f{direction.x, direction.y, direction.z, 0.0f}).Xyz();
    return GetIntersectionRayBBox(o, d, box, t);
}

// When nothing is hit, returns null and sets t to the largest float, so check the result before
// using t. Equal distances keep the earlier entity.
Entity* GetNearestIntersectionRayBBoxes(const Vec3f& origin, const Vec3f& direction, const std::list<Entity*>& entities,
                                        float& t) {
    Entity* best = nullptr;
    float bestT = std::numeric_limits<float>::max();
    for (Entity* e : entities) {
        if (!e || !e->model || (e->flagsA & ENTITY_INVISIBLE)) continue;
        MathLib::BBox3 bounds;
        e->MyBounds(bounds);
        const Matrix* m = e->GetMatrix();
        float hit = 0.0f;
        if (!GetIntersectionRayBBox(origin, direction, bounds, m ? *m : e->matrix, hit)) continue;
        if (!best || hit < bestT) {
            best = e;
            bestT = hit;
        }
    }
    t = bestT;
    return best;
}

// ---- projection -------------------------------------------------------------------------------

bool GetProjectedVertex(WorldCamera* camera, const Vec3f& point, Vec2f& screen) {
    // On failure the output is left as it was.
    if (!camera) return false;
    Matrix view = camera->matrix;
    view.SelfInvert();
    Matrix projection = Matrix::_identity;
    camera->GetPerspectiveMatrix(&projection);
    const MathLib::Vec4f v = view.TransformPoint(MathLib::Vec4f{point.x, point.y, point.z, 1.0f});
    const MathLib::Vec4f c = projection.TransformPoint(v);
    // TransformPoint takes the fourth lane as 1; the view point's is 1 too.
    if (c.w == 0.0f || !(1.0f / c.w > 0.0f)) return false;
    Vorn::IViewport* viewport = camera->GetViewport();
    const float width = viewport ? viewport->GetWidth() : 640.0f;
    const float height = viewport ? viewport->GetHeight() : 480.0f;
    // Maps -1 to 1 onto the viewport, with y flipped so that it grows downwards. At 640 by 480, a
    // ratio of 0.5 on both axes gives x = 1.5 * 640 * 0.5 = 480 and y = 0.5 * 480 * 0.5 = 120.
    screen.x = (c.x / c.w + 1.0f) * width * 0.5f;
    screen.y = (1.0f - c.y / c.w) * height * 0.5f;
    return true;
}

bool GetProjectedVertices(WorldCamera* camera, const Matrix& m, const MathLib::BBox3& box, Vec2f* eight) {
    const Vec3f p[2] = {m.TransformPoint(box.min), m.TransformPoint(box.max)};
    for (int i = 0; i < 8; ++i) {
        // Bits 0, 1 and 2 of i choose between the two transformed points for x, y and z: i = 5
        // takes x and z from the second and y from the first. A failure leaves the later slots
        // unwritten.
        const Vec3f corner{p[i & 1].x, p[(i >> 1) & 1].y, p[(i >> 2) & 1].z};
        if (!GetProjectedVertex(camera, corner, eight[i])) return false;
    }
    return true;
}

bool GetBounds(WorldCamera* camera, const Matrix& m, const MathLib::BBox3& box, Vec2f& minimum, Vec2f& maximum) {
    Vec2f corners[8];
    // One corner that cannot be projected fails the whole box, before either output is touched.
    if (!GetProjectedVertices(camera, m, box, corners)) return false;
    minimum = maximum = corners[0];
    for (int i = 1; i < 8; ++i) {
        if (corners[i].x < minimum.x) minimum.x = corners[i].x;
        if (corners[i].y < minimum.y) minimum.y = corners[i].y;
        if (corners[i].x > maximum.x) maximum.x = corners[i].x;
        if (corners[i].y > maximum.y) maximum.y = corners[i].y;
    }
    return true;
}

bool IsWithinFov(WorldCamera* camera, Entity* e, const Vec2f& p1, const Vec2f& p2) {
    if (!camera || !e) return false;
    MathLib::BBox3 bounds;
    e->MyBounds(bounds);
    const Matrix* m = e->GetMatrix();
    Vec2f lo{0, 0}, hi{0, 0};
    if (!GetBounds(camera, m ? *m : e->matrix, bounds, lo, hi)) return false;
    Vorn::IViewport* viewport = camera->GetViewport();
    const float width = viewport ? viewport->GetWidth() : 640.0f;
    const float height = viewport ? viewport->GetHeight() : 480.0f;
    // Partial overlap is enough. Positive p2 pulls in the right and bottom limits and positive p1
    // the left and top: with width 640 and p2.x = 40, the box's left side must lie below 600.
    return lo.x + p2.x < width && lo.y + p2.y < height && hi.x - p1.x >= 0.0f && hi.y - p1.y >= 0.0f;
}

// ---- collision bits and matrices -----------------------------------------------------------------

void AndCollisionIAmFlags(ModelInstance* model, Collision::MCBitField mask) {
    if (!model) return;
    if (Collision::STree* tree = model->MySTree())
        for (Collision::STreeNode& n : tree->nodes) n.iAm &= mask;
    if (Collision::MC_CapsuleList* capsules = model->MyCapsuleList()) {
        Collision::MC_Capsule* c = capsules->Capsules();
        for (std::uint32_t i = 0; c && i < capsules->Count(); ++i) c[i].iAm &= mask;
    }
}

Matrix SensibleMatrixFromDirectionAndPos(const Vec3f& direction, int row, const Vec3f& position) {
    Matrix m = Matrix::_identity;
    m.row[3] = MathLib::Vec4f{position.x, position.y, position.z, 1.0f};
    const float length = direction.Magnitude();
    // Written as a negated comparison so that a NaN length also takes this exit, ahead of the
    // division by length.
    if (row < 0 || row > 2 || !(length > 0.0f)) return m;
    const float c[3] = {std::fabs(direction.x), std::fabs(direction.y), std::fabs(direction.z)};
    // Finds the axis least aligned with the direction, the earliest on a tie. Crossing with that
    // axis cannot give a near-zero vector, so dividing by the magnitude of r1 is well defined.
    int k = 0;
    for (int i = 1; i < 3; ++i)
        if (c[i] < c[k]) k = i;
    const Vec3f a{k == 0 ? 1.0f : 0.0f, k == 1 ? 1.0f : 0.0f, k == 2 ? 1.0f : 0.0f};
    const Vec3f d = direction * (1.0f / length);
    auto cross = [](const Vec3f& u, const Vec3f& v) {
        return Vec3f{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    };
    Vec3f r1 = cross(d, a);
    r1 = r1 * (1.0f / r1.Magnitude());
    // Already of unit length, being the cross product of two perpendicular unit vectors.
    const Vec3f r2 = cross(d, r1);
    m.row[row] = MathLib::Vec4f{d.x, d.y, d.z, 0.0f};
    // Wrapping the row index keeps the three rows right-handed whichever row was asked for.
    // Direction (0, 0, 5) with row 2 gives row 2 = (0, 0, 1), row 0 = (0, 1, 0) and row 1 = (-1,
    // 0, 0).
    m.row[(row + 1) % 3] = MathLib::Vec4f{r1.x, r1.y, r1.z, 0.0f};
    m.row[(row + 2) % 3] = MathLib::Vec4f{r2.x, r2.y, r2.z, 0.0f};
    return m;
}

} // namespace Util
