// Triangle trees in the collision pass: sphere trees, capsules, rays and
// swept spheres against the strips of a tree object, reported through the
// manager's result store.
#include <algorithm>
#include <utility>

#include "collision/Collision.h"
#include "collision/TriTree.h"

namespace Collision {

namespace {

// Covers both an object without a tree and a tree without a node block; the tests below check it
// before calling TriTreeOf.
bool HasStrips(const BTree* t) {
    return t && t->nodes.data;
}

} // namespace

// Works in two spaces. The spheres are taken into tree space to collect candidate leaves; the
// exact test of each leaf then runs in the spheres' own space, through treeToS.
void StripTreeSTreeTest(MCMgr_Res* res, MColObject* so, MColObject* to) {
    const WorldSphereBlock* blk = so->sphereBlock;
    STree* tree = so->stree;
    if (!blk || !tree || !HasStrips(to->btree) || !(to->btree->surfaceUnion & blk->lookForOr)) return;
    const TriTree t = TriTreeOf(*to->btree);
    const MathLib::Matrix m = MatMul(so->world, to->inverse);
    V3 centres[STree::kNodes];
    float radii[STree::kNodes] = {};
    std::uint16_t present = 0;
    unsigned n = 0;
    const int last = std::min<int>(tree->lastIndex, STree::kNodes - 1);
    for (int i = 0; i <= last; ++i) {
        if (!(tree->enabled & (1u << i))) continue;
        centres[i] = XformPoint(m, P3(tree->nodes[i].sphere.v));
        // Widened for the collection only; SphereTestLeaf gets the node's own radius, so this can
        // add candidate leaves without enlarging the sphere tested.
        radii[i] = tree->nodes[i].sphere.v.w + gSphTreeEpsilon_btree;
        present = static_cast<std::uint16_t>(present | (1u << i));
        // n is the highest used slot plus one, not a count: slots 0 and 5 give 6. The gaps between
        // are told apart by present.
        n = static_cast<unsigned>(i) + 1;
    }
    if (!present) return;
    const V3 ec = XformPoint(m, P3(blk->enclosing.v));
    const float er = blk->enclosing.v.w + gSphTreeEpsilon_btree;
    // The radii are still in the spheres' model units, so the scale of m along each axis is passed
    // beside them.
    const float k[3] = {RowLength(m, 0), RowLength(m, 1), RowLength(m, 2)};
    std::vector<LeafMask> leaves;
    CollectSphereLeaves(t, centres, radii, present, n, ec, er, k, leaves);
    // Records {leaf, sphere}, sorted by leaf and tested 511 at a time.
    std::vector<std::pair<std::uint32_t, unsigned>> recs;
    // Each mask bit becomes a record: leaf 7 with mask 5 gives {7, 0} and {7, 2}.
    for (const LeafMask& l : leaves)
        for (unsigned i = 0; i < n; ++i)
            if (l.mask & (1u << i)) recs.push_back({l.leaf, i});
    const MathLib::Matrix treeToS = MatMul(to->world, so->inverse);
    std::vector<TriContact> contacts;
    // Sorting is per batch, not over the whole list: 600 records are sorted as 511 and 89, so the
    // batch size shapes the order in which contacts are reported.
    for (std::size_t at = 0; at < recs.size(); at += 511) {
        const auto first = recs.begin() + static_cast<std::ptrdiff_t>(at);
        const auto end = recs.begin() + static_cast<std::ptrdiff_t>(std::min(recs.size(), at + 511));
        // Stable, so records of one leaf keep the order in which they were pushed, and results
        // repeat.
        std::stable_sort(first, end, [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto it = first; it != end; ++it) {
            STreeNode& node = tree->nodes[it->second];
            // The previous centre is kept in world space and is brought back with the object's
            // present inverse, matching the space of the other sphere data.
            const V3 prev = XformPoint(so->inverse, P3(blk->previous[it->second]));
            contacts.clear();
            SphereTestLeaf(t, it->first, treeToS, so->world, P3(node.sphere.v), node.sphere.v.w, prev, node.lookFor,
                           contacts);
            for (const TriContact& c : contacts) {
                node.state = static_cast<std::uint16_t>(node.state | 1u);
                const ColDescript ds{M3(c.spherePoint), M3(c.sphereNormal),
                                     c.depth,           node.id,
                                     node.lookFor,      static_cast<std::uint16_t>(it->second),
                                     PART_SPHERE,       0};
                const ColDescript dt{M3(c.triPoint), M3(c.triNormal),
                                     c.depth,        c.triId,
                                     c.surface,      static_cast<std::uint16_t>(c.leaf),
                                     PART_TRIANGLE,  0};
                res->AddCollision(ds, dt, so, to, node.lookFor, 0);
            }
        }
    }
}

void StripTreeRayTest(MCMgr_Res* res, MRayObject* ray, MColObject* obj, bool expanded) {
    if (!HasStrips(obj->btree) || !(ray->surfaceMask & obj->btree->surfaceUnion)) return;
    const bool anyHit = (ray->flags & RAY_ANY_HIT) != 0;
    if (anyHit && ray->hitList) return;
    const TriTree t = TriTreeOf(*obj->btree);
    // Reused between casts: a cast costs no allocation once it has grown.
    thread_local std::vector<TriHit> hits;
    // The storage outlives the call, so the last cast's hits must be dropped before this one's are
    // added.
    hits.clear();
    if (expanded)
        SweptCastTriTree(t, obj->world, obj->inverse, P3(ray->start), P3(ray->end), ray->sweepRadius, ray->surfaceMask,
                         anyHit, hits);
    else
        RayCastTriTree(t, obj->world, obj->inverse, P3(ray->start), P3(ray->end), ray->surfaceMask, anyHit, hits);
    for (const TriHit& h : hits) {
        MRayObjRec* rec =
            res->AddRayCollisionInternal(ColDescript{M3(h.point), M3(h.normal), h.distance, h.triId, h.surface,
                                                     static_cast<std::uint16_t>(h.leaf), PART_TRIANGLE, 0},
                                         ray, obj);
        if (rec) {
            rec->triData[0] = h.groupBase;
            rec->triData[1] = h.entry;
        }
    }
}

// Same two-space scheme as the sphere test, run one capsule at a time: a and b in tree space
// choose the leaves, and cap.a and cap.b meet the triangles in capsule space.
void StripTreeCapsuleTest(MCMgr_Res* res, MColObject* co, MColObject* to) {
    const WorldCapsuleBlock* blk = co->capsuleBlock;
    MC_CapsuleList* list = co->capsules;
    if (!blk || !list || !HasStrips(to->btree) || !(to->btree->surfaceUnion & blk->lookForOr)) return;
    const TriTree t = TriTreeOf(*to->btree);
    const MathLib::Matrix m = MatMul(co->world, to->inverse);
    const MathLib::Matrix treeToCap = MatMul(to->world, co->inverse);
    std::vector<std::uint32_t> leaves;
    std::vector<TriContact> contacts;
    const std::uint32_t count = list->Count();
    for (std::uint32_t i = 0; i < count; ++i) {
        const MC_Capsule& cap = list->Capsules()[i];
        // The union over the capsules passed above, yet a single capsule may look for none of the
        // tree's surfaces.
        if (!(cap.lookFor & to->btree->surfaceUnion)) continue;
        const V3 a = XformPoint(m, P3(cap.a)), b = XformPoint(m, P3(cap.b));
        // The capsule's exact reach along each tree axis, plus the plane tolerance.
        float margin[3];
        // For a row-vector matrix the column length is how far a unit sphere extends along that
        // output axis. A matrix that doubles sizes and a radius of 0.5 give 1.0, plus 0.0001 at
        // collision scale 1.
        for (int ax = 0; ax < 3; ++ax) margin[ax] = cap.radius * ColumnLength(m, ax) + static_cast<float>(gRT_OnPlaneT);
        leaves.clear();
        CollectCapsuleLeaves(t, a, b, margin, leaves);
        // Makes each capsule's contacts come out in ascending leaf order, whatever order the
        // collection found the leaves in.
        std::sort(leaves.begin(), leaves.end());
        for (std::uint32_t leaf : leaves) {
            contacts.clear();
            CapsuleTestLeaf(t, leaf, treeToCap, co->world, P3(cap.a), P3(cap.b), cap.radius, cap.lookFor, contacts);
            for (const TriContact& c : contacts) {
                const ColDescript dc{M3(c.spherePoint), M3(c.sphereNormal),
                                     c.depth,           cap.id,
                                     cap.lookFor,       static_cast<std::uint16_t>(i),
                                     PART_CAPSULE,      0};
                const ColDescript dt{M3(c.triPoint), M3(c.triNormal),
                                     c.depth,        c.triId,
                                     c.surface,      static_cast<std::uint16_t>(c.leaf),
                                     PART_TRIANGLE,  0};
                res->AddCollision(dc, dt, co, to, cap.lookFor, 0);
            }
        }
    }
}

} // namespace Collision
