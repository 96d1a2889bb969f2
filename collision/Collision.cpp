// Collision objects, the frame's pair pass and ray casts. Shapes tested:
// sphere-tree leaves against each other, against triangle-tree boxes and
// planes; rays against leaves, boxes and planes. Capsules are carried and
// posed but take no part in the tests yet.
#include "collision/Collision.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include "collision/RayCast.h"

namespace Collision {

using MathLib::Vec3f;

namespace {

float Dot(const Vec3f& a, const Vec3f& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The result may not have unit length if the matrix scales, so callers pass it through Unit.
Vec3f Dir(const MathLib::Matrix& m, const Vec3f& d) {
    return m.TransformDirection(MathLib::Vec4f{d.x, d.y, d.z, 0}).Xyz();
}

// The fallback stands in for a vector of zero length, which has no direction and would divide by
// zero.
Vec3f Unit(const Vec3f& v, const Vec3f& fallback) {
    float len = v.Magnitude();
    return len > 0.0f ? v * (1.0f / len) : fallback;
}

// The node pointer refers into the object's own sphere tree, so a sphere must not outlive that
// tree.
struct WorldSphere {
    Vec3f centre;
    float radius;
    const STreeNode* node;
};

// The colliding spheres of an object's sphere tree, in world space.
void Leaves(const MColObject& o, std::vector<WorldSphere>& out) {
    // Callers reuse one vector for many objects, so old spheres go first, even when the object has
    // no tree.
    out.clear();
    if (!o.stree) return;
    // Starts after node 0, the root, which is taken below only when no other node has a radius
    // above zero. Nodes with a zero radius are left out.
    for (int i = 1; i < STree::kNodes; ++i) {
        const STreeNode& n = o.stree->nodes[i];
        if (n.radius > 0.0f) out.push_back({o.world.TransformPoint(Vec3f{n.x, n.y, n.z}), n.radius, &n});
    }
    const STreeNode& root = o.stree->nodes[0];
    if (out.empty() && root.radius > 0.0f)
        out.push_back({o.world.TransformPoint(Vec3f{root.x, root.y, root.z}), root.radius, &root});
}

// A contact seen from both sides: `a` of the first object, `b` of the second.
struct PairContact {
    MContact a, b;
    bool found = false;
    void Offer(const MContact& ca, const MContact& cb) {
        // Keeps the deepest contact; on equal depth the first one offered stays. Both sides are
        // replaced together so they describe the same contact.
        if (!found || ca.distance > a.distance) {
            a = ca;
            b = cb;
            found = true;
        }
    }
};

MContact Make(const Vec3f& point, const Vec3f& normal, float depth, unsigned short number, unsigned short surface,
              unsigned char kind) {
    return MContact{point, normal, depth, number, surface, kind};
}

// With radii 1 and 1 and centres at x 0 and 1.5, the depth is 0.5, a's point lies at x 1 and b's
// at x 0.5, each on its sphere's surface inside the other. Spheres that just touch have depth 0
// and are skipped. Coincident centres use straight up as the normal.
void SpheresAgainstSpheres(const std::vector<WorldSphere>& sa, const std::vector<WorldSphere>& sb, PairContact& pc) {
    for (const WorldSphere& a : sa) {
        for (const WorldSphere& b : sb) {
            Vec3f d = b.centre - a.centre;
            float dist = d.Magnitude();
            float depth = a.radius + b.radius - dist;
            if (depth <= 0.0f) continue;
            Vec3f n = Unit(d, Vec3f{0, 1, 0}); // a's outward normal, toward b
            pc.Offer(Make(a.centre + n * a.radius, n, depth, 0, a.node->collisionMask, CONTACT_SPHERE),
                     Make(b.centre - n * b.radius, n * -1.0f, depth, 0, b.node->collisionMask, CONTACT_SPHERE));
        }
    }
}

// Spheres of `s` against the triangle tree of `t`; contacts as (sphere side,
// tree side).
void SpheresAgainstTree(const std::vector<WorldSphere>& spheres, const MColObject& t, PairContact& pc) {
    for (const WorldSphere& s : spheres) {
        // The tests run in the tree's local space, where its boxes are axis aligned; points and
        // normals go back to world space before they are offered.
        Vec3f c = t.inverse.TransformPoint(s.centre);
        for (const BTreeBox& box : t.btree->boxes) {
            // Clamping gives the box point nearest the centre. It equals the centre when that lies
            // in or on the box, which makes dist 0 and picks the second branch.
            Vec3f q{std::clamp(c.x, box.min.x, box.max.x), std::clamp(c.y, box.min.y, box.max.y),
                    std::clamp(c.z, box.min.z, box.max.z)};
            Vec3f d = c - q;
            float dist = d.Magnitude();
            Vec3f n;
            float depth;
            if (dist > 0.0f) {
                if (dist >= s.radius) continue;
                n = d * (1.0f / dist);
                depth = s.radius - dist;
            } else {
                // Centre inside: out through the nearest face.
                const float gaps[6] = {c.x - box.min.x, box.max.x - c.x, c.y - box.min.y,
                                       box.max.y - c.y, c.z - box.min.z, box.max.z - c.z};
                const Vec3f axes[6] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
                // For a box from 0 to 10 on each axis, centre (9, 5, 5) and radius 1, the smallest
                // gap is 1 at the maximum x face. The normal is then +x, the depth 2 and q (10, 5,
                // 5). Equal gaps take the face listed first.
                int best = static_cast<int>(std::min_element(gaps, gaps + 6) - gaps);
                n = axes[best];
                depth = s.radius + gaps[best];
                q = c + n * gaps[best];
            }
            Vec3f wn = Unit(Dir(t.world, n), n);
            Vec3f wq = t.world.TransformPoint(q);
            // The sphere's side gets the point of its surface furthest into the box and a normal
            // facing the box, the reverse of the tree's normal.
            pc.Offer(Make(s.centre - wn * s.radius, wn * -1.0f, depth, 0, s.node->collisionMask, CONTACT_BOX),
                     Make(wq, wn, depth, box.contactNumber, box.surfaceBits, CONTACT_BOX));
        }
        for (const BTreePlane& p : t.btree->planes) {
            // Signed distance from the plane, which has no edges here. A centre 3 behind it with
            // radius 1 gives above -3 and depth 4, so the depth keeps growing the further behind
            // the sphere is.
            float above = Dot(p.normal, c) - p.d;
            if (above >= s.radius) continue;
            Vec3f wn = Unit(Dir(t.world, p.normal), p.normal);
            Vec3f wq = t.world.TransformPoint(c - p.normal * above);
            float depth = s.radius - above;
            pc.Offer(Make(s.centre - wn * s.radius, wn * -1.0f, depth, 0, s.node->collisionMask, CONTACT_PLANE),
                     Make(wq, wn, depth, p.contactNumber, p.surfaceBits, CONTACT_PLANE));
        }
    }
}

// One direction only: a looks for b. CollideAll asks both ways and goes on if either holds.
bool Tests(const MColObject& a, const MColObject& b) {
    return a.disposition == 0 && (a.collideWith & b.iAm);
}

// Segment p0 -> p1 (local space) against a box: the entry parameter and the
// face entered. A segment starting on a face enters it at 0; one starting
// inside enters nothing.
bool SegmentBox(const Vec3f& p0, const Vec3f& p1, const BTreeBox& box, float& t, Vec3f& normal) {
    const float o[3] = {p0.x, p0.y, p0.z}, d[3] = {p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
    const float lo[3] = {box.min.x, box.min.y, box.min.z}, hi[3] = {box.max.x, box.max.y, box.max.z};
    // The segment is cut by the three pairs of faces in turn: tin is the latest entry so far, tout
    // the earliest exit. Starting tout at 1 limits the hit to the segment's end.
    float tin = -1.0f, tout = 1.0f;
    int axis = -1;
    float sign = 0.0f;
    for (int i = 0; i < 3; ++i) {
        // A segment parallel to these faces either misses the box outright or is not limited by
        // them; going on would divide by zero.
        if (d[i] == 0.0f) {
            if (o[i] < lo[i] || o[i] > hi[i]) return false;
            continue;
        }
        float t0 = (lo[i] - o[i]) / d[i], t1 = (hi[i] - o[i]) / d[i];
        // Entering through the minimum face gives a normal toward minus. When the segment runs the
        // other way the two parameters swap and the maximum face is the entry.
        float s = -1.0f;
        if (t0 > t1) {
            std::swap(t0, t1);
            s = 1.0f;
        }
        if (t0 > tin) {
            tin = t0;
            axis = i;
            sign = s;
        }
        tout = std::min(tout, t1);
    }
    // A negative tin means a start inside or past the entry, and tin above tout a miss. From x -1
    // to 3 against a box from 0 to 1, with y and z constant inside it, tin is 0.25, tout 0.5 and
    // the normal -x.
    if (axis < 0 || tin < 0.0f || tin > tout) return false;
    t = tin;
    float n[3] = {0, 0, 0};
    n[axis] = sign;
    normal = Vec3f{n[0], n[1], n[2]};
    return true;
}

} // namespace

// Without a sphere tree the result is false and out is left untouched.
bool MColObject::GetSTreeEnclosingSphere(MathLib::BSphere& out) const {
    if (!stree) return false;
    const STreeNode& n = stree->nodes[0];
    out.centre = world.TransformPoint(Vec3f{n.x, n.y, n.z});
    out.radius = n.radius;
    out.radiusSqd = n.radius * n.radius;
    return true;
}

MCollisionMgr::MCollisionMgr() {}

// The manager owns its objects, rays and pair records, so pointers handed out by it end here.
MCollisionMgr::~MCollisionMgr() {
    for (MColObject* o : objects) delete o;
    for (MRayObject* r : rays) delete r;
    ClearColList();
}

MColObject* MCollisionMgr::New_MColObject() {
    MColObject* o = new MColObject;
    o->SignalStateHasChanged();
    // The position in this list decides which object of a pair is the first side in CollideAll.
    objects.push_back(o);
    return o;
}

void MCollisionMgr::Delete_MColObject(MColObject* object) {
    if (!object) return;
    // Keeps the order of the remaining objects, and with it the order of their pairs. The records
    // are cleared before the delete, so readers of the pair list must expect a null object.
    objects.erase(std::remove(objects.begin(), objects.end(), object), objects.end());
    // This frame's pair records stay valid but no longer name the object.
    for (MColObjRec* r = colList; r; r = r->next)
        if (r->object == object) r->object = nullptr;
    delete object;
}

// Zero lets the object look for others, a positive value only lets it be found, and a negative
// value takes it out of both the pass and the ray casts.
void MCollisionMgr::SetObjDisposition(MColObject* object, int disposition) {
    if (object) object->disposition = disposition;
}

MRayObject* MCollisionMgr::NewRay() {
    MRayObject* r = new MRayObject;
    rays.push_back(r);
    return r;
}

// The ray must come from NewRay, since it is deleted even when it is not in the list.
void MCollisionMgr::DeleteRay(MRayObject* ray) {
    if (!ray) return;
    rays.erase(std::remove(rays.begin(), rays.end(), ray), rays.end());
    delete ray;
}

// Frees each two-record block as the array it was allocated as. Pointers into the pair list are
// dead after this.
void MCollisionMgr::ClearColList() {
    for (MColObjRec* block : recordBlocks) delete[] block;
    recordBlocks.clear();
    colList = nullptr;
}

void MCollisionMgr::AddPair(MColObject* a, MColObject* b, const MContact& ca, const MContact& cb) {
    MColObjRec* pair = new MColObjRec[2];
    // Both sides share one heap block, and recordBlocks holds only pointers, so records keep their
    // addresses while it grows.
    recordBlocks.push_back(pair);
    // Each side holds its own contact and the other side's surface bits. The list runs a, b, a, b,
    // so following entries belong together in twos.
    pair[0] = MColObjRec{&pair[1], a, &pair[1], cb.surfaceBits, ca};
    pair[1] = MColObjRec{nullptr, b, &pair[0], ca.surfaceBits, cb};
    // Appended in the order found.
    if (recordBlocks.size() > 1)
        recordBlocks[recordBlocks.size() - 2][1].next = &pair[0];
    else
        colList = &pair[0];
}

// Records live from one pass to the next: they are freed first, then rebuilt by trying each object
// against the later ones, so no pair is met twice.
void MCollisionMgr::CollideAll() {
    ClearColList();
    std::vector<WorldSphere> sa, sb;
    for (size_t i = 0; i < objects.size(); ++i) {
        MColObject* a = objects[i];
        if (a->disposition < 0) continue;
        for (size_t j = i + 1; j < objects.size(); ++j) {
            MColObject* b = objects[j];
            if (b->disposition < 0 || !(Tests(*a, *b) || Tests(*b, *a))) continue;
            Leaves(*a, sa);
            Leaves(*b, sb);
            PairContact pc;
            SpheresAgainstSpheres(sa, sb, pc);
            if (b->btree) SpheresAgainstTree(sa, *b, pc);
            if (a->btree) {
                // SpheresAgainstTree reports the sphere side first, which is b here. The sides are
                // swapped when offered, so that pc.a still belongs to a.
                PairContact flipped;
                SpheresAgainstTree(sb, *a, flipped);
                if (flipped.found) pc.Offer(flipped.b, flipped.a);
            }
            // Adds at most one contact for a pair of objects, the deepest over all their shapes.
            if (pc.found) AddPair(a, b, pc.a, pc.b);
        }
        // Not reached for an object with negative disposition, so its changed mark stays as it
        // was.
        a->changed = false;
    }
    for (MRayObject* r : rays)
        if (!r->manual) Cast(*r);
}

// Returns a pointer to the hit stored in the ray itself, or null. The next cast of the same ray
// overwrites it.
MRayObjRec* MCollisionMgr::Cast(MRayObject& ray) {
    ray.hasHit = false;
    Vec3f seg = ray.to - ray.from;
    float len = seg.Magnitude();
    // Too short to give a direction; hasHit is already false, so the ray reads as a miss.
    if (len < 0.00001f) return nullptr;
    const Vec3f dir = seg * (1.0f / len);
    // The low 16 bits of flags are the surface mask, and 0 there means 8. Flags 0x10004 give mask
    // 4 with any-hit on, while 0x10000 gives mask 8 with any-hit on.
    const unsigned short mask = (ray.flags & 0xffff) ? static_cast<unsigned short>(ray.flags & 0xffff) : 8;
    const bool anyHit = ray.flags & 0x10000;
    std::vector<WorldSphere> spheres;
    auto take = [&](MColObject* o, float t, const Vec3f& n, unsigned short number, unsigned short surface,
                    unsigned char kind) {
        // Keeps the nearest hit by t, the fraction of the segment; on a tie the first stays. The
        // contact stores len * t instead, the distance along the ray.
        if (ray.hasHit && t >= ray.hit.t) return;
        ray.hit = MRayObjRec{o, MContact{ray.from + seg * t, n, len * t, number, surface, kind}, t};
        ray.hasHit = true;
    };
    for (MColObject* o : objects) {
        if (o->disposition < 0 || !(o->iAm & ray.groupBits)) continue;
        // An ignoredId of 0xffff means that no object is ignored.
        if (ray.ignoredId != 0xffff && o->collisionId == ray.ignoredId) continue;
        Leaves(*o, spheres);
        for (const WorldSphere& s : spheres) {
            if (!(s.node->collisionMask & mask)) continue;
            float tSqd;
            Vec3f p;
            if (!RaySphereIntersect(ray.from, dir, s.centre, s.radius * s.radius, tSqd, p)) continue;
            // RaySphereIntersect returns a squared distance, so the root divided by the segment
            // length gives the same 0 to 1 fraction as the box and plane tests.
            float t = std::sqrt(tSqd) / len;
            if (t <= 1.0f) take(o, t, Unit(p - s.centre, Vec3f{0, 1, 0}), 0, s.node->collisionMask, CONTACT_SPHERE);
        }
        if (o->btree) {
            // Both ends are moved to local space without rescaling the segment, so a fraction
            // found there holds for the world segment too and can be compared with the sphere
            // hits.
            Vec3f p0 = o->inverse.TransformPoint(ray.from), p1 = o->inverse.TransformPoint(ray.to);
            for (const BTreeBox& b : o->btree->boxes) {
                float t;
                Vec3f n;
                if ((b.surfaceBits & mask) && SegmentBox(p0, p1, b, t, n))
                    take(o, t, Unit(Dir(o->world, n), n), b.contactNumber, b.surfaceBits, CONTACT_BOX);
            }
            for (const BTreePlane& pl : o->btree->planes) {
                if (!(pl.surfaceBits & mask)) continue;
                float s0 = Dot(pl.normal, p0) - pl.d, s1 = Dot(pl.normal, p1) - pl.d;
                // Only a crossing from front to back counts. Distances 3 and -1 give 3 / 4, so t
                // is 0.75; a start exactly on the plane hits at 0. The two signs also keep the
                // divisor above zero.
                if (s0 >= 0.0f && s1 < 0.0f)
                    take(o, s0 / (s0 - s1), Unit(Dir(o->world, pl.normal), pl.normal), pl.contactNumber, pl.surfaceBits,
                         CONTACT_PLANE);
            }
        }
        // Checked after a whole object, so an any-hit cast returns the nearest hit on the first
        // object struck, which need not be the nearest of all.
        if (anyHit && ray.hasHit) break;
    }
    return ray.hasHit ? &ray.hit : nullptr;
}

MCollisionMgr& WorldCollisionMgr() {
    // Made on the first call and shared by all callers afterwards.
    static MCollisionMgr mgr;
    return mgr;
}

} // namespace Collision

Collision::MRayObject* GetRay() {
    Collision::MRayObject* r = Collision::WorldCollisionMgr().NewRay();
    r->manual = true;
    return r;
}

void FreeRay(Collision::MRayObject* ray) {
    if (ray) Collision::WorldCollisionMgr().DeleteRay(ray);
}

bool RaySphereIntersect(const MathLib::Vec3f& origin, const MathLib::Vec3f& dir, const MathLib::Vec3f& centre,
                        float radiusSqd, float& t, MathLib::Vec3f& point) {
    using Collision::Dot;
    MathLib::Vec3f L = centre - origin;
    // Distance along the ray to the point nearest the centre, which holds only for a dir of unit
    // length.
    float tc = Dot(L, dir);
    float d2 = Dot(L, L);
    // The sphere lies behind an origin outside it. An origin inside goes on, since the ray must
    // still leave the sphere.
    if (tc < 0.0f && d2 > radiusSqd) return false;
    float m2 = d2 - tc * tc;
    if (m2 > radiusSqd) return false;
    float root = std::sqrt(radiusSqd - m2);
    // From the origin along x, centre (5, 0, 0) and radiusSqd 4 give tc 5 and root 2, so the entry
    // is at 3 and t is 9. With the centre at (1, 0, 0) the origin is inside, and the exit is at 1
    // + 2 = 3.
    float dist = d2 > radiusSqd ? tc - root : tc + root;
    t = dist * dist;
    point = origin + dir * dist;
    return true;
}

Collision::MRayObjRec* RayCast(const MathLib::Vec3f& from, const MathLib::Vec3f& to, unsigned short rayGroupBits,
                               unsigned short ignoredCollisionId, unsigned int flags, Collision::MRayObject* ray) {
    // Serves callers that pass no ray. Their result points into this one ray, so it lasts only
    // until the next such call. It is not in the manager's list, so CollideAll does not cast it.
    static Collision::MRayObject shared;
    Collision::MRayObject& r = ray ? *ray : shared;
    r.from = from;
    r.to = to;
    r.groupBits = rayGroupBits;
    r.ignoredId = ignoredCollisionId;
    r.flags = flags;
    return Collision::WorldCollisionMgr().Cast(r);
}
