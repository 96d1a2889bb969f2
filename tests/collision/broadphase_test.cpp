// The broad phase: the active list's sweeps and ray cull, the passive tree's
// shape, and a seeded scene checked pass by pass against brute force and a
// plain run of the two sweeps.
#include <algorithm>
#include <limits>
#include <random>
#include <set>
#include <utility>

#include "CollisionFixture.h"

namespace coltest {
namespace {

using PairList = std::vector<std::pair<MColObject*, MColObject*>>;

// The context is the fixture's own list, so pairs land in it in the order the sweeps report them,
// and the seeded test relies on that order.
void Record(void* ctx, MColObject* a, MColObject* b) { static_cast<PairList*>(ctx)->emplace_back(a, b); }

// Every test here sees pairs through one observer: the base fixture supplies the manager, SetUp
// points its overlap buffer at the list, and Sweep or CollideAll fills it.
struct Broad : Mgr {
    PairList seen;
    void SetUp() override {
        Mgr::SetUp();
        ObjOverlapBuffer& b = mgr->Buffers()->objOverlap;
        b.observer = Record;
        // The buffer keeps the address of the member, not of its elements, so the list may be
        // cleared or grow between sweeps without being hooked up again.
        b.observerContext = &seen;
    }
    ActiveList& Active() { return mgr->Objects()->activeList; }
    PassiveTree& Tree() { return mgr->Objects()->passiveTree; }
    // Active-active pairs of the current bounds, observed only.
    PairList Sweep() {
        // The observer only appends, so without this the pairs of an earlier sweep would be
        // counted again.
        seen.clear();
        ObjOverlapBuffer& b = mgr->Buffers()->objOverlap;
        b.observeOnly = true;
        // Moving an object changes its bounds but not its place in the sorted arrays; Update has
        // to bring the keys up to date before the sweep walks them.
        Active().Update();
        Active().Collide_ActiveActive(&b);
        // Switched back so that a later full pass, as in the seeded scene, does more than observe.
        b.observeOnly = false;
        return seen;
    }
    // Any two boxes made here test each other through bit 8 unless a test changes their masks. An
    // owner of 0 keeps the id the object already has.
    MColObject* ActiveBox(Vec3f lo, Vec3f hi, std::uint32_t owner = 0) {
        MColObject* o = Solid(lo, hi, MCollisionMgr::ACTIVE, 8, 0);
        o->collideWith = 8;
        if (owner) o->ownerId = owner;
        return o;
    }
    // The vector is a placement, not a step: a second call replaces the first offset.
    // UpdateInternals then refreshes the bounds, while the sort keys of the active list stay as
    // they were until its next Update.
    void Move(MColObject* o, Vec3f by) {
        Place(o, At(by.x, by.y, by.z));
        o->UpdateInternals(true);
    }
};

TEST_F(Broad, ActiveSweepRules) {
    MColObject* a = ActiveBox({0, 0, 0}, {1, 1, 1});
    MColObject* b = ActiveBox({1, 1, 1}, {2, 2, 2});
    EXPECT_EQ(Sweep().size(), 1u) << "touching in x, y and z is overlapping";
    // Each shift opens a gap on one axis alone: b's minimum becomes 1.001 against a's maximum of
    // 1, and the other two axes go back to touching. Every axis must therefore reject the pair by
    // itself.
    for (Vec3f by : {Vec3f{0.001f, 0, 0}, Vec3f{0, 0.001f, 0}, Vec3f{0, 0, 0.001f}}) {
        Move(b, by);
        EXPECT_EQ(Sweep().size(), 0u);
    }
    Move(b, {-0.5f, -0.5f, -0.5f});
    EXPECT_EQ(Sweep().size(), 1u);
    b->ownerId = a->ownerId;
    EXPECT_EQ(Sweep().size(), 0u) << "one owner never pairs";
    // Distinct owners again, so the empty results that follow can only come from the bounds.
    b->ownerId = a->ownerId + 1;
    // b now spans 0.5 to 1.5 in x and y but 6 to 7 in z.
    Move(b, {-0.5f, -0.5f, 5});
    EXPECT_EQ(Sweep().size(), 0u) << "x overlaps, z does not";
    Move(b, {5, -0.5f, -0.5f});
    EXPECT_EQ(Sweep().size(), 0u) << "z overlaps, x does not";
    Move(b, {-0.5f, -0.5f, -0.5f});
    // b still has bit 8 in collideWith, and that alone must keep the pair. The order in the record
    // comes from the minimum z, 0 for a against 0.5 for b.
    a->collideWith = 0;
    ASSERT_EQ(Sweep().size(), 1u) << "one side testing is enough, reported once";
    EXPECT_EQ(seen[0].first, a) << "the earlier in z order comes first";

    // Equal keys: the newcomer goes first; an unchanged update keeps the order.
    MColObject* c = ActiveBox({0, 0, 0}, {1, 1, 1});
    // c and a both have a minimum x of 0, so this position shows how ties are broken on insertion.
    EXPECT_EQ(Active().XArray()[0].object, c);
    EXPECT_EQ(c->xIndex, 0u);
    // Re-sorting must be stable: if equal keys were swapped here, pair order would change from
    // pass to pass with nothing having moved.
    Active().Update();
    EXPECT_EQ(Active().XArray()[0].object, c);
    EXPECT_EQ(Active().XArray()[1].object, a);
    for (MColObject* o : {a, b, c}) mgr->Delete_MColObject(o);
}

TEST_F(Broad, GrowthKeepsOrderAndIndices) {
    std::vector<MColObject*> objs;
    // Minimum x cycles through 0 to 12 while z climbs steadily, so the x array holds many equal
    // keys and the two arrays are in different orders.
    for (int i = 0; i < 127; ++i) objs.push_back(ActiveBox({float(i % 13), 0, float(i)}, {float(i % 13) + 1, 1, float(i) + 1}));
    EXPECT_EQ(Active().Capacity(), 256u);
    // The object that triggers the growth also lands in the middle of the x array, at 5.5, and at
    // the very front of the z array, at -3, so entries have to shift in both.
    objs.push_back(ActiveBox({5.5f, 0, -3}, {6, 1, -2}));
    EXPECT_EQ(Active().Capacity(), 512u);
    ASSERT_EQ(Active().Count(), 128u);
    // Each object stores its own position in both arrays. A stale index after growth or shifting
    // would make a later removal take out the wrong entry.
    for (std::uint32_t i = 0; i < 128; ++i) {
        EXPECT_EQ(Active().XArray()[i].object->xIndex, i);
        EXPECT_EQ(Active().ZArray()[i].object->zIndex, i);
        if (i) {
            EXPECT_LE(Active().XArray()[i - 1].key, Active().XArray()[i].key);
        }
    }
    // The slot just past the last entry must hold no object.
    EXPECT_EQ(Active().XArray()[128].object, nullptr);
    EXPECT_EQ(Active().ZArray()[0].object, objs.back());
    for (MColObject* o : objs) mgr->Delete_MColObject(o);
    EXPECT_EQ(Active().Count(), 0u);
}

TEST_F(Broad, RayCullByStoredKey) {
    MColObject* o = ActiveBox({10.5f, -1, -1}, {12, 1, 1});
    RayOverlapBuffer& rb = mgr->Buffers()->rayOverlap;
    MRayObject* ray = mgr->New_MRayObject();
    ray->groupBits = 8;
    // The box does not carry this id, as the counts of 1 below show, so the results depend on
    // geometry alone.
    ray->ignoreId = 0xffff;
    ray->start = Vec4f{0, 0, 0, 1};
    ray->end = Vec4f{10, 0, 0, 1};
    // Resetting the count after each call makes every result the number of pairs from that call
    // only.
    auto pairs = [&] {
        Active().Collide_RayActive(ray, &rb);
        std::uint32_t n = rb.count;
        rb.count = 0;
        return n;
    };
    // The ray stops at x = 10 and the box begins at 10.5.
    EXPECT_EQ(pairs(), 0u);
    ray->flags |= RAY_SWEPT;
    ray->sweepRadius = 1;
    EXPECT_EQ(pairs(), 1u) << "a swept ray of radius 1 reaches a box 0.5 beyond its end";
    // Back to a plain ray, so the next hit can only come from the move. The box then begins at
    // 5.5, inside the ray's span, while the list has not been updated and still holds the old key.
    ray->flags &= ~RAY_SWEPT;
    // Moved since the last sort: the current minimum culls, not only the stale key.
    Move(o, {-5, 0, 0});
    EXPECT_EQ(pairs(), 1u);
    mgr->Delete_MRayObject(ray);
    mgr->Delete_MColObject(o);
}

// Walks the left child before the second, so the sizes come out in left-to-right order, and
// returns the total held by the leaves, which shows whether a split or rebuild lost an object.
int Leaves(const AABBTreeNode* n, std::vector<int>& sizes) {
    if (n->leafFlag) {
        sizes.push_back(n->objectCount);
        return n->objectCount;
    }
    return Leaves(n->Left(), sizes) + Leaves(n->second, sizes);
}

TEST_F(Broad, PassiveTreeShape) {
    std::vector<MColObject*> objs;
    for (int i = 0; i < 10; ++i) objs.push_back(Solid({float(10 * i), 0, 0}, {float(10 * i + 1), 1, 1}));
    EXPECT_TRUE(Tree().Root()->leafFlag) << "ten objects stay in one leaf";
    // The eleventh object is the one that splits the root; the row along x is then shared out as
    // six and five.
    objs.push_back(Solid({100, 0, 0}, {101, 1, 1}));
    std::vector<int> sizes;
    ASSERT_FALSE(Tree().Root()->leafFlag);
    Leaves(Tree().Root(), sizes);
    EXPECT_EQ(sizes, (std::vector<int>{6, 5}));

    // Fits neither child: the whole tree is rebuilt around it.
    objs.push_back(Solid({-500, -500, -500}, {500, 500, 500}));
    sizes.clear();
    EXPECT_EQ(Leaves(Tree().Root(), sizes), 12);
    for (int s : sizes) EXPECT_LT(s, 10);
    // A rebuild moves objects between leaves, so each object's leaf pointer must name the leaf
    // that now lists it, exactly once.
    for (MColObject* o : objs) {
        int found = 0;
        for (int i = 0; i < o->leaf->objectCount; ++i) found += o->leaf->Objects()[i] == o;
        EXPECT_EQ(found, 1);
    }
    // A ray that crosses no node box below the root gives no pair.
    MRayObject* ray = mgr->New_MRayObject();
    ray->groupBits = 1;
    // At y = 900 the ray passes above even the largest box, which ends at 500.
    ray->start = Vec4f{0, 900, 0, 1};
    ray->end = Vec4f{10, 900, 0, 1};
    Tree().Collide_RayPassive(ray, &mgr->Buffers()->rayOverlap);
    EXPECT_EQ(mgr->Buffers()->rayOverlap.count, 0u);
    mgr->Delete_MRayObject(ray);
    // Removing down to one object in a leaf rebuilds its parent; the root can end empty.
    for (MColObject* o : objs) mgr->Delete_MColObject(o);
    EXPECT_TRUE(Tree().Root()->leafFlag);
    EXPECT_EQ(Tree().Root()->objectCount, 0);
    EXPECT_EQ(Tree().ObjectCount(), 0u);
}

TEST_F(Broad, OverlapFlagOnFlatAndIdenticalChildren) {
    std::vector<MColObject*> objs;
    // The boxes have no height in y, so every volume made from them is zero and the overlap of the
    // children cannot rest on an ordinary ratio of volumes.
    for (int i = 0; i < 12; ++i) objs.push_back(Solid({float(i), 0, 0}, {float(i) + 0.5f, 0, 1}));
    // The scan sets the flag on the node, so it has to run after the last insertion and before the
    // flag is read.
    Tree().UpdateAndScanTree(Tree().Root());
    EXPECT_EQ(Tree().Root()->overlapFlag, 1) << "two flat children";
    for (MColObject* o : objs) mgr->Delete_MColObject(o);
    // The objects were just deleted; clearing keeps the second loop from deleting them twice.
    objs.clear();
    for (int i = 0; i < 12; ++i) objs.push_back(Solid({0, 0, 0}, {1, 1, 1}));
    Tree().UpdateAndScanTree(Tree().Root());
    EXPECT_EQ(Tree().Root()->overlapFlag, 0) << "identical boxes overlap by one half";
    for (MColObject* o : objs) mgr->Delete_MColObject(o);
}

// The two sweeps as plain loops over the list's sorted arrays.
PairList PlainSweeps(const ActiveList& list) {
    // Holds the maximum z taken when the object entered the set, which decides when it drops out.
    struct E {
        float max;
        MColObject* o;
    };
    auto xOverlap = [](const MColObject* a, const MColObject* b) {
        return a->boundsMax.x >= b->boundsMin.x && b->boundsMax.x >= a->boundsMin.x;
    };
    PairList out;
    std::vector<E> set;
    for (std::uint32_t k = 0; k < list.Count(); ++k) {
        MColObject* o = list.ZArray()[k].object;
        float key = list.ZArray()[k].key;
        // The index advances only in the body. Removal copies the last entry into the freed slot,
        // so the same slot must be looked at again. This swap also fixes the order of later pairs,
        // which the caller compares element by element.
        for (std::size_t s = 0; s < set.size();) {
            // Strictly less, so an object that ends exactly where the next begins stays in the set
            // and touching counts as overlap.
            if (set[s].max < key) {
                set[s] = set.back();
                set.pop_back();
                continue;
            }
            MColObject* p = set[s].o;
            // Advanced before the filters, since each of their early exits would otherwise loop on
            // the same entry for ever.
            ++s;
            if (!xOverlap(o, p) || o->ownerId == p->ownerId) continue;
            if (!((p->collideWith & o->iAm) || (o->collideWith & p->iAm))) continue;
            if (o->boundsMax.y < p->boundsMin.y || p->boundsMax.y < o->boundsMin.y) continue;
            // The set is thinned by the stored key; this compares the bounds themselves.
            if (o->boundsMax.z < p->boundsMin.z || p->boundsMax.z < o->boundsMin.z) continue;
            out.emplace_back(p, o);
        }
        // Added only after the scan, so an object never meets itself and the one earlier in z is
        // always first in the pair.
        set.push_back({o->boundsMax.z, o});
    }
    return out;
}

// Looks at bounds alone, ignoring masks and owners, with touching counted as overlap just as in
// the sweeps.
bool Overlaps(const MColObject* a, const MColObject* b) {
    return a->boundsMax.x >= b->boundsMin.x && b->boundsMax.x >= a->boundsMin.x && a->boundsMax.y >= b->boundsMin.y &&
           b->boundsMax.y >= a->boundsMin.y && a->boundsMax.z >= b->boundsMin.z && b->boundsMax.z >= a->boundsMin.z;
}

TEST_F(Broad, SeededSceneMatchesBruteForceAndPlainSweeps) {
#if defined(BRONDELS_SANITIZE)
    const int passes = 40;
#else
    const int passes = 600;
#endif
    // A fixed seed makes a failing pass number reproducible.
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> pos(0, 2000), step(-4, 4), size(5, 40);
    std::vector<MColObject*> spheres, boxes;
    std::vector<Vec3f> at;
    for (int i = 0; i < 300; ++i) {
        // Scaling y by 0.05 squeezes the scene into a slab 100 high and 2000 wide, which leaves
        // plenty of real overlaps.
        Vec3f lo{pos(rng), pos(rng) * 0.05f, pos(rng)};
        float s = size(rng);
        // Every tenth box goes to the passive list, 30 in all, and the other 270 to the tree, so
        // both passive structures add pairs.
        boxes.push_back(Solid(lo, lo + Vec3f{s, s, s}, i % 10 ? MCollisionMgr::PASSIVE_TREE : MCollisionMgr::PASSIVE_LIST,
                              1, 0));
    }
    for (int i = 0; i < 1000; ++i) {
        at.push_back(Vec3f{pos(rng), pos(rng) * 0.05f, pos(rng)});
        spheres.push_back(Sphere(10, at.back()));
        spheres.back()->state &= ~COL_AUTO_DISPOSITION;
    }
    ObjOverlapBuffer& buf = mgr->Buffers()->objOverlap;
    for (int pass = 0; pass < passes; ++pass) {
        std::set<MColObject*> moved;
        for (std::size_t i = 0; i < spheres.size(); ++i) {
            // Half the spheres move in each pass, even indices in pass 0 and odd ones in pass 1,
            // so every pass mixes changed and unchanged pairs.
            if ((i + static_cast<std::size_t>(pass)) % 2) continue;
            // The position is accumulated here because Place takes the whole placement rather than
            // a step.
            at[i] = at[i] + Vec3f{step(rng), step(rng) * 0.2f, step(rng)};
            Place(spheres[i], At(at[i].x, at[i].y, at[i].z));
            moved.insert(spheres[i]);
        }
        seen.clear();
        // The counter runs on across passes, so only the difference belongs to this one.
        const std::uint64_t before = buf.processed;
        mgr->CollideAll();

        // Taken after CollideAll, so the plain loops walk the arrays in the order that pass left
        // them.
        const PairList plain = PlainSweeps(Active());
        // Guards the slice below, which would run past the end if fewer pairs had been seen.
        ASSERT_GE(seen.size(), plain.size());
        // The active-active pairs must come first and in exactly this order; pairs with passive
        // boxes follow them.
        ASSERT_EQ(PairList(seen.begin(), seen.begin() + static_cast<std::ptrdiff_t>(plain.size())), plain)
            << "pass " << pass;

        std::set<std::pair<MColObject*, MColObject*>> got, want;
        // Ordering the two pointers makes (a, b) and (b, a) the same entry, so a pair reported
        // from both sides shows up as a size mismatch.
        for (auto& p : seen) got.insert(std::minmax(p.first, p.second));
        ASSERT_EQ(got.size(), seen.size()) << "each pair once";
        // The brute-force set on every eighth pass keeps the test quick.
        for (std::size_t i = 0; pass % 8 == 0 && i < spheres.size(); ++i) {
            for (std::size_t j = i + 1; j < spheres.size(); ++j)
                if (Overlaps(spheres[i], spheres[j])) want.insert(std::minmax(spheres[i], spheres[j]));
            // Box against box is never wanted, as both sides are passive.
            for (MColObject* b : boxes)
                if (Overlaps(spheres[i], b)) want.insert(std::minmax(spheres[i], b));
        }
        if (pass % 8 == 0) {
            ASSERT_EQ(got, want) << "pass " << pass;
        }
        // The first pass has no earlier results to reuse, so the count of changed pairs only holds
        // from the second on.
        if (pass > 0) {
            std::uint64_t changed = 0;
            // A pair adds one if either side moved, and still only one if both did.
            for (auto& p : seen) changed += moved.count(p.first) || moved.count(p.second);
            ASSERT_EQ(buf.processed - before, changed) << "unchanged pairs are not tested again";
        }
    }
    for (MColObject* o : spheres) mgr->Delete_MColObject(o);
    for (MColObject* o : boxes) mgr->Delete_MColObject(o);
}

TEST_F(Broad, CrowdsBeyondTheScratchAreas) {
    // 2,000 active objects all overlapping in x: matrix and set leave the scratch areas.
    std::vector<MColObject*> objs;
    // All boxes share x from 0 to 10, while in z each is 1 long with a gap of 2 to the next, so
    // only z keeps them apart.
    for (int i = 0; i < 2000; ++i) objs.push_back(ActiveBox({0, 0, float(3 * i)}, {10, 1, float(3 * i) + 1}));
    EXPECT_EQ(Sweep().size(), 0u);
    // Box 1 goes from 3..4 to 0.5..1.5 in z and meets box 0 at 0..1; box 2, starting at 6, stays
    // clear.
    Move(objs[1], {0, 0, -2.5f});
    EXPECT_EQ(Sweep().size(), 1u);
    for (MColObject* o : objs) mgr->Delete_MColObject(o);

    // A rebuilt subtree of 5,000 objects takes more records than the scratch block holds.
    objs.clear();
    // Identical boxes give a split nothing to tell them apart by, yet the tree must still hold all
    // of them.
    for (int i = 0; i < 5000; ++i) objs.push_back(Solid({0, 0, 0}, {1, 1, 1}));
    // This box fits neither child, which forces the rebuild over the whole set.
    objs.push_back(Solid({-1e4f, -1e4f, -1e4f}, {1e4f, 1e4f, 1e4f}));
    std::vector<int> sizes;
    EXPECT_EQ(Leaves(Tree().Root(), sizes), 5001);
    for (MColObject* o : objs) mgr->Delete_MColObject(o);
}

// The segment-box test behind every ray's broad phase: the box's three axes
// and the three cross products of the segment with them (a segment past a
// corner is kept out only by the latter); touching counts as crossing; the
// fourth coordinate plays no part.
TEST(SegmentBox, SeparatingAxes) {
    // Any comparison with a NaN is false, so a fourth coordinate that leaked into the test would
    // upset the expected answer.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const MathLib::Vec4f lo{0, 0, 0, 1}, hi{1, 1, 1, 1};
    struct Case {
        const char* what;
        MathLib::Vec4f a, b;
        bool crosses;
    };
    // In the corner case x + y is 2.5 all along the segment, while the box reaches only 2, so it
    // misses although each axis range overlaps. In the case after it the sum is 1 and the segment
    // crosses.
    const Case cases[] = {
        {"through the middle", {-1, 0.5f, 0.5f, 1}, {2, 0.5f, 0.5f, 1}, true},
        {"beside the box along x", {-1, 1.5f, 0.5f, 1}, {2, 1.5f, 0.5f, 1}, false},
        {"ending short of the box", {-3, 0.5f, 0.5f, 1}, {-0.5f, 0.5f, 0.5f, 1}, false},
        {"past the corner, every axis overlapping", {3, -0.5f, 0.5f, 1}, {-0.5f, 3, 0.5f, 1}, false},
        {"through the corner's side of that line", {1.5f, -0.5f, 0.5f, 1}, {-0.5f, 1.5f, 0.5f, 1}, true},
        {"touching a face from outside", {1, 0.5f, 0.5f, 1}, {2, 0.5f, 0.5f, 1}, true},
        {"a point inside", {0.5f, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 1}, true},
        {"a point outside", {0.5f, 2, 0.5f, 1}, {0.5f, 2, 0.5f, 1}, false},
        {"skew in all three axes, missing", {2, 2, -1, 1}, {-1, 3, 2, 1}, false},
        {"skew in all three axes, crossing", {2, 2, 2, 1}, {-1, -1, -1, 1}, true},
        {"missing, whatever the fourth coordinates", {-1, 1.5f, 0.5f, nan}, {2, 1.5f, 0.5f, 1e30f}, false},
        {"crossing, whatever the fourth coordinates", {-1, 0.5f, 0.5f, nan}, {2, 0.5f, 0.5f, -1e30f}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.crosses, SegmentCrossesBox(c.a, c.b, lo, hi)) << c.what;
        // Swapping the ends flips the sign of the direction, which must not change the answer.
        EXPECT_EQ(c.crosses, SegmentCrossesBox(c.b, c.a, lo, hi)) << c.what << ", reversed";
    }
}

} // namespace
} // namespace coltest
