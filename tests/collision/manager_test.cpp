// The manager's life cycle, the object update, the pass's coherence and
// records, and the ray-cast interface on a private manager.
#include <cmath>

#include "CollisionFixture.h"
#include "collision/RayCast.h"
#include "core/DbgPrint.h"

namespace coltest {
namespace {

// Follows objects from creation to deletion and checks that the update list, the contact records
// and the rays' currency mark stay in step with them.
TEST_F(Mgr, ObjectLifecycle) {
    MColObject* o = mgr->New_MColObject();
    EXPECT_EQ(o->disposition, 5);
    EXPECT_EQ(o->state, COL_AUTO_DISPOSITION | COL_IN_UPDATE_LIST) << "new objects wait in the update list";
    EXPECT_EQ(mgr->Objects()->updateList, o);
    o->SignalStateHasChanged();
    o->SignalStateHasChanged();
    // The object is the list's only entry, so its link is null. Pushed a second time onto the
    // front, it would link to itself and a walk of the list would not end.
    EXPECT_EQ(o->updateLink, nullptr) << "queued once";

    // The object has no sphere tree, so the call must return false and leave the caller's sphere
    // as it was, which the odd values make visible.
    MathLib::BSphere untouched{{1, 2, 3}, 4, 5};
    EXPECT_FALSE(o->GetSTreeEnclosingSphere(untouched));
    EXPECT_EQ(untouched.radius, 5.0f);

    // The same disposition again does nothing: no update, no records dropped.
    MColObject* a = Sphere(10, {0, 0, 0});
    // Two radii of 10 at a distance of 15 overlap by 5. One touching pair makes two records, one
    // for each object.
    MColObject* b = Sphere(10, {15, 0, 0});
    mgr->CollideAll();
    ASSERT_EQ(Count(mgr->GetColList()), 2);
    EXPECT_EQ(mgr->Objects()->raysCurrent, 1);
    mgr->SetObjDisposition(a, MCollisionMgr::ACTIVE);
    EXPECT_EQ(Count(mgr->GetColList()), 2);

    // Deleting one side frees both records of the contact.
    MColObject* c = Sphere(10, {-15, 0, 0});
    // The new sphere is 15 from a but 30 from b, past the 20 at which they would touch. Only the
    // pair of a and c is added, which makes four records.
    mgr->CollideAll();
    ASSERT_EQ(Count(mgr->GetColList()), 4);
    EXPECT_EQ(mgr->Objects()->raysCurrent, 1);
    c->SignalStateHasChanged();
    EXPECT_EQ(mgr->Objects()->raysCurrent, 0) << "a change drops the rays' currency";
    mgr->CollideAll();
    mgr->Delete_MColObject(b);
    EXPECT_EQ(Count(mgr->GetColList()), 2);
    // A record leads to the other object through its partner, so this walk proves that no record
    // of a still points at the deleted b.
    for (MColObjRec* r = a->contactList; r; r = r->objNext) EXPECT_EQ(r->partner->object, c);
    mgr->Delete_MColObject(a);
    mgr->Delete_MColObject(c);
    mgr->Delete_MColObject(o);
    EXPECT_EQ(mgr->GetColList(), nullptr);
    EXPECT_EQ(mgr->NumObjects(), 0);
}

TEST_F(Mgr, AutomaticDispositions) {
    // A triangle tree alone does not stay active; without the automatic bit it does.
    MColObject* t = Solid({0, 0, 0}, {1, 1, 1}, MCollisionMgr::ACTIVE);
    t->collideWith = 9;
    MColObject* kept = Solid({0, 0, 0}, {1, 1, 1}, MCollisionMgr::ACTIVE, 1, 0);
    kept->collideWith = 9;
    // The fields were written directly, which tells the manager nothing. The signal queues the
    // objects for the update that looks at their dispositions again.
    t->SignalStateHasChanged();
    kept->SignalStateHasChanged();
    mgr->CollideAll(); // updates queue t
    mgr->CollideAll(); // and the next pass moves it
    EXPECT_EQ(t->disposition, MCollisionMgr::PASSIVE_TREE);
    EXPECT_EQ(kept->disposition, MCollisionMgr::ACTIVE);

    // A passive object that gains capsules and collide-with bits becomes active.
    MC_CapsuleList caps;
    ASSERT_TRUE(caps.Allocate(1));
    caps.Capsules()[0].radius = 1;
    MColObject* p = Solid({5, 0, 0}, {6, 1, 1});
    p->capsules = &caps;
    p->collideWith = 8;
    p->SignalStateHasChanged();
    mgr->CollideAll();
    mgr->CollideAll();
    EXPECT_EQ(p->disposition, MCollisionMgr::ACTIVE);
    // p points at the local capsule list, so it has to be deleted before the test body ends and
    // the list goes away.
    for (MColObject* o : {t, kept, p}) mgr->Delete_MColObject(o);
}

// Calls UpdateInternals directly, without a pass, to see what one update writes. The argument says
// whether the object has moved.
TEST_F(Mgr, ObjectUpdate) {
    // Collision off: no shape kind, zero bounds.
    MColObject* off = Sphere(2, {10, 0, 0});
    off->shapeKinds = SHAPE_OFF;
    off->UpdateInternals(true);
    EXPECT_EQ(off->shapeKinds, SHAPE_OFF);
    EXPECT_EQ(off->boundsMax, (Vec4f{0, 0, 0, 0}));

    // Sphere tree switched off: no kind 2, yet the block is kept.
    MColObject* s = Sphere(2, {10, 0, 0});
    s->state |= COL_STREE_OFF;
    s->UpdateInternals(true);
    EXPECT_FALSE(s->shapeKinds & SHAPE_STREE);
    ASSERT_NE(s->sphereBlock, nullptr);

    // Scale 2 doubles the world radius; the bounds hold the tree's box and the sphere.
    strees.push_back(Ball(3));
    // The objects hold plain pointers to their trees. The owners go into these two vectors, which
    // must outlive the objects.
    btrees.push_back(Box({-20, -1, -1}, {-10, 1, 1}));
    MColObject* both = mgr->New_MColObject();
    both->stree = strees.back().get();
    both->btree = btrees.back().get();
    Place(both, At(0, 0, 0, 2));
    both->UpdateInternals(true);
    EXPECT_FLOAT_EQ(both->sphereBlock->radii[0], 6.0f);
    // The low side comes from the box, -20 times 2, and the high side from the sphere, 3 times 2,
    // so both shapes must have been merged.
    EXPECT_FLOAT_EQ(both->boundsMin.x, -40.0f);
    EXPECT_FLOAT_EQ(both->boundsMax.x, 6.0f);

    // Without movement: centres stay, the ORs and enclosing sphere follow the mask.
    STree& tree = *both->stree;
    // The second node is a copy of the first, moved to x 100 with radius 1 and a look-for bit of
    // its own. Mask 3 enables both nodes, mask 1 only the first.
    tree.nodes[1] = tree.nodes[0];
    tree.nodes[1].sphere.v = Vec4f{100, 0, 0, 1};
    tree.nodes[1].lookFor = 0x100;
    tree.enabled = 3;
    tree.lastIndex = 1;
    Place(both, At(50, 0, 0, 2));
    both->UpdateInternals(false);
    // The object now stands at x 50, but the update was told that nothing moved, so the old centre
    // remains.
    EXPECT_EQ(both->sphereBlock->current[0].x, 0.0f);
    EXPECT_EQ(both->sphereBlock->lookForOr, 0x128);
    // Spheres of radius 3 at 0 and radius 1 at 100 span -3 to 101, so a sphere round both needs a
    // radius of about 52.
    EXPECT_GT(both->sphereBlock->enclosing.v.w, 50.0f);
    tree.enabled = 1;
    both->UpdateInternals(false);
    EXPECT_EQ(both->sphereBlock->lookForOr, 0x28);
    // This is 3 and not 6: the enclosing sphere is in the tree's own units, while the block's
    // radii include the scale of 2.
    EXPECT_FLOAT_EQ(both->sphereBlock->enclosing.v.w, 3.0f);

    // Capsules: coincident ends make an axis-aligned cube; a move under 0.0001 keeps the record.
    MC_CapsuleList caps;
    ASSERT_TRUE(caps.Allocate(2));
    caps.Capsules()[0] = MC_Capsule{{1, 1, 1, 1}, {1, 1, 1, 1}, 0.5f, 1, 2, 3, -1, 0};
    caps.Capsules()[1] = MC_Capsule{{0, 0, 0, 1}, {0, 4, 0, 1}, 1.0f, 4, 8, 5, -1, 0};
    MColObject* c = mgr->New_MColObject();
    c->capsules = &caps;
    c->UpdateInternals(true);
    ASSERT_NE(c->capsuleBlock, nullptr);
    ASSERT_EQ(c->capsuleBlock->count, 2u);
    const WorldCapsule& w0 = c->capsuleBlock->Records()[0];
    EXPECT_EQ(w0.box.extents, (Vec4f{0.5f, 0.5f, 0.5f, 0}));
    EXPECT_EQ(w0.axisLength, 0.0f);
    EXPECT_FLOAT_EQ(c->capsuleBlock->Records()[1].modelAxisLength, 4.0f);
    // The ORs run over both capsules: look-for 1 and 4 give 5, I-am 2 and 8 give 10.
    EXPECT_EQ(c->capsuleBlock->lookForOr, 5);
    EXPECT_EQ(c->capsuleBlock->iAmOr, 10);
    EXPECT_TRUE(c->shapeKinds & SHAPE_CAPSULES);
    // The second capsule's upper end is at y 4, and its radius of 1 takes the bounds to 5.
    EXPECT_FLOAT_EQ(c->boundsMax.y, 5.0f);
    c->capsuleBlock->Records()[1].axisLength = -1; // a marker a rewrite would clear
    Place(c, At(0.00005f, 0, 0));
    c->UpdateInternals(true);
    EXPECT_EQ(c->capsuleBlock->Records()[1].axisLength, -1.0f);
    // A move of 0.001 is past the limit, so the record is written anew and the marker gives way to
    // the true length of 4.
    Place(c, At(0.001f, 0, 0));
    c->UpdateInternals(true);
    EXPECT_FLOAT_EQ(c->capsuleBlock->Records()[1].axisLength, 4.0f);

    for (MColObject* o : {off, s, both, c}) mgr->Delete_MColObject(o);
}

TEST_F(Mgr, CoherentPairsAreTestedOnceUntilAChange) {
    MColObject* a = Sphere(10, {0, 0, 0});
    MColObject* b = Sphere(10, {15, 0, 0});
    ObjOverlapBuffer& buf = mgr->Buffers()->objOverlap;
    mgr->CollideAll();
    mgr->CollideAll();
    // The counter runs on across passes. It is still 1 after two of them because the unchanged
    // pair was not tested again, though its records stay listed.
    EXPECT_EQ(buf.processed, 1u);
    ASSERT_EQ(Count(mgr->GetColList()), 2);
    // Each tests the other: role 2 on both sides, and the earlier object goes first.
    MColObjRec* rb = mgr->GetColList();
    EXPECT_EQ(rb->object, b);
    EXPECT_EQ(rb->testRole, 2);
    EXPECT_EQ(rb->partner->testRole, 2);
    EXPECT_EQ(rb->bitRole, 2);
    // The partner is a's record. Its point lies on a's surface towards b, at x 10, and the depth
    // is 10 + 10 - 15 = 5.
    EXPECT_FLOAT_EQ(rb->partner->contact.point.x, 10.0f);
    EXPECT_FLOAT_EQ(rb->partner->contact.depth, 5.0f);
    EXPECT_EQ(rb->partner->contact.partKind, PART_SPHERE);
    EXPECT_EQ(a->stree->nodes[0].state & 1, 1);
    Place(b, At(16, 0, 0));
    EXPECT_EQ(mgr->GetColList(), nullptr) << "a change drops the records at once";
    mgr->CollideAll();
    EXPECT_EQ(buf.processed, 2u);
    EXPECT_FLOAT_EQ(mgr->GetColList()->contact.depth, 4.0f);
    // Only one side tests: roles 1 and 0.
    b->collideWith = 0;
    // With the automatic bit cleared, the update can't change the disposition of b now that it
    // collides with nothing.
    b->state &= ~COL_AUTO_DISPOSITION;
    b->SignalStateHasChanged();
    mgr->CollideAll();
    // The head of the list is again b's record, so b has role 0 as the side that is only tested,
    // and a has role 1.
    EXPECT_EQ(mgr->GetColList()->testRole, 0);
    EXPECT_EQ(mgr->GetColList()->partner->testRole, 1);
    mgr->Delete_MColObject(a);
    mgr->Delete_MColObject(b);
}

// Puts more pairs into one pass than the overlap buffer takes at once, and checks that none is
// lost or handled twice when it is emptied midway.
TEST_F(Mgr, SixHundredPairsFlushAt511) {
    std::vector<MColObject*> objs;
    for (int i = 0; i < 600; ++i) {
        objs.push_back(Sphere(1, {0, 0, 0}, MCollisionMgr::ACTIVE, 9, 8, static_cast<std::uint32_t>(i + 1)));
        // All the spheres overlap one another. With no I-am bits the 600 can't pair among
        // themselves, so the only pairs are those each makes with the hub, which tests nothing
        // itself.
        objs.back()->iAm = 0;
    }
    MColObject* hub = Sphere(1, {0.5f, 0, 0}, MCollisionMgr::ACTIVE, 0, 8, 9999);
    mgr->CollideAll();
    EXPECT_EQ(mgr->Buffers()->objOverlap.processed, 600u);
    EXPECT_EQ(Count(mgr->GetColList()), 1200);
    // Pairs left over after the last full buffer must also be handled before the pass ends.
    EXPECT_EQ(mgr->Buffers()->objOverlap.count, 0u);
    for (MColObject* o : objs) mgr->Delete_MColObject(o);
    mgr->Delete_MColObject(hub);
}

TEST_F(Mgr, SortedHitsAndClosestByMask) {
    MColObject* o = Sphere(1, {0, 0, 0});
    MRayObject* ray = mgr->New_MRayObject();
    ray->flags |= RAY_SORTED;
    const float depths[4] = {5, 2, 5, 1};
    MRayObjRec* first5 = nullptr;
    for (float d : depths) {
        // Hits are added by hand, without a cast, so their order of arrival is known. The one at 2
        // carries surface bit 2, the others bit 1.
        MRayObjRec* r =
            mgr->Results()->AddRayCollisionInternal(ColDescript{{}, {}, d, 0, static_cast<std::uint16_t>(d == 2 ? 2 : 1), 0, 0, 0}, ray, o);
        if (d == 5 && !first5) first5 = r;
    }
    std::vector<float> got;
    for (MRayObjRec* r = ray->hitList; r; r = r->rayNext) got.push_back(r->contact.depth);
    EXPECT_EQ(got, (std::vector<float>{1, 2, 5, 5}));
    EXPECT_EQ(ray->hitList->rayNext->rayNext, first5) << "equal distances keep their order";
    // The hit at distance 1 is nearer but lacks the bit asked for, so the search has to pass over
    // it.
    EXPECT_EQ(ray->FindClosestCollision(0x2)->contact.depth, 2.0f);
    EXPECT_EQ(ray->FindClosestCollision(0x4), nullptr);
    mgr->Delete_MColObject(o);
    EXPECT_EQ(ray->hitList, nullptr) << "deleting the object drops its hits";
    mgr->Delete_MRayObject(ray);
}

// Runs one sphere through single, repeated and batched casts. Its near side is at z 15, so a cast
// from the origin gives a depth of 15.
TEST_F(Mgr, RayCastFlags) {
    MColObject* o = Sphere(5, {0, 0, 20}, MCollisionMgr::PASSIVE_TREE, 0, 8);
    const Vec3f from{0, 0, 0}, to{0, 0, 40};
    // A segment of no length has no direction and returns no hit.
    EXPECT_EQ(RayCastOn(*mgr, from, from, 8, 0xffff, 0, nullptr), nullptr);
    // Surface mask 0 means 8.
    MRayObjRec* hit = RayCastOn(*mgr, from, to, 8, 0xffff, 0, nullptr);
    ASSERT_NE(hit, nullptr);
    EXPECT_FLOAT_EQ(hit->contact.depth, 15.0f);
    // A cast given no ray of its own uses the manager's shared one, so the settings of the last
    // such cast can be read there.
    EXPECT_EQ(mgr->sharedRay->surfaceMask, 8);
    EXPECT_EQ(RayCastOn(*mgr, from, to, 8, 0xffff, 0x4, nullptr), nullptr);
    // 0x80000 with group 9 keeps only bit 8: an object that is only 1 is missed.
    o->iAm = 1;
    // The I-am bits were changed directly. The signal makes the next cast work with the new value.
    o->SignalStateHasChanged();
    EXPECT_EQ(RayCastOn(*mgr, from, to, 9, 0xffff, 0x80000, nullptr), nullptr);
    EXPECT_EQ(mgr->sharedRay->groupBits, 8);
    // Without the flag, group 9 still holds bit 1 and the same object is found.
    EXPECT_NE(RayCastOn(*mgr, from, to, 9, 0xffff, 0, nullptr), nullptr);
    o->iAm = 8;
    o->SignalStateHasChanged();

    // A caller's ray keeps its results for moves up to 0.01 and recasts beyond.
    MRayObject* ray = mgr->New_MRayObject();
    ray->flags |= RAY_MANUAL;
    hit = RayCastOn(*mgr, from, to, 8, 0xffff, 0, ray);
    ASSERT_NE(hit, nullptr);
    hit->contact.depth = 1234; // a marker a new test would not keep
    EXPECT_EQ(RayCastOn(*mgr, from, to, 8, 0xffff, 0, ray)->contact.depth, 1234.0f) << "repeated cast returns at once";
    EXPECT_EQ(RayCastOn(*mgr, {0.005f, 0, 0}, to, 8, 0xffff, 0, ray)->contact.depth, 1234.0f);
    // This start is 0.02 from the one the results were made for, so the marker is replaced. The
    // ray is now slightly slanted, hence the tolerance.
    EXPECT_NEAR(RayCastOn(*mgr, {0.02f, 0, 0}, to, 8, 0xffff, 0, ray)->contact.depth, 15.0f, 0.001f);
    // Fresh casts keep the no-coherence flag on the caller's ray.
    RayCastOn(*mgr, from, to, 8, 0xffff, 0x200000, ray);
    EXPECT_TRUE(ray->flags & RAY_NO_COHERENCE);
    int hits = 0;
    RayCastOn(*mgr, from, to, 8, 0xffff, 0x200000, ray);
    for (MRayObjRec* r = ray->hitList; r; r = r->rayNext) ++hits;
    EXPECT_EQ(hits, 1) << "hits do not pile up";

    // Batches: queuing twice queues once; a deleted ray leaves the queue.
    MRayObject* other = mgr->New_MRayObject();
    other->flags |= RAY_MANUAL;
    SubmitBatchRayCastOn(*mgr, from, to, 8, 0xffff, 0, ray);
    SubmitBatchRayCastOn(*mgr, from, to, 8, 0xffff, 0, ray);
    SubmitBatchRayCastOn(*mgr, {1, 0, 0}, {1, 0, 40}, 8, 0xffff, 0, other);
    SubmitBatchRayCastOn(*mgr, from, to, 8, 0xffff, 0, nullptr);
    // The queue grows at the front, so the ray submitted last is its head and links to the earlier
    // one. The submission without a ray added nothing.
    EXPECT_EQ(mgr->Objects()->batchList, other);
    EXPECT_EQ(other->batchLink, ray);
    EXPECT_EQ(ray->batchLink, nullptr);
    mgr->Delete_MRayObject(other);
    EXPECT_EQ(mgr->Objects()->batchList, ray);
    // Running the batch empties the queue. Each ray's result stays on the ray and is fetched from
    // there.
    mgr->BatchForceCollideRays();
    EXPECT_EQ(mgr->Objects()->batchList, nullptr);
    ASSERT_NE(GetRayCastResultOf(ray), nullptr);
    EXPECT_FLOAT_EQ(GetRayCastResultOf(ray)->contact.depth, 15.0f);
    EXPECT_EQ(GetRayCastResultOf(nullptr), nullptr);
    mgr->Delete_MRayObject(ray);
    mgr->Delete_MColObject(o);
}

TEST_F(Mgr, RayAgainstSphereTreeRules) {
    MColObject* o = Sphere(5, {0, 0, 20}, MCollisionMgr::PASSIVE_TREE, 0, 8);
    // From inside: skipped one-sided; the exit point otherwise, even past the end.
    MRayObject* ray = mgr->New_MRayObject();
    // Several casts below repeat the same end points under other flags. Without RAY_NO_COHERENCE a
    // cast could answer with the hit kept from the one before.
    ray->flags = RAY_MANUAL | RAY_NO_COHERENCE;
    EXPECT_NE(RayCastOn(*mgr, {0, 0, 20}, {0, 0, 21}, 8, 0xffff, 0, ray), nullptr);
    // The ray starts at the centre and is 1 long, yet the reported exit point is 5 away, on the
    // surface.
    EXPECT_FLOAT_EQ(GetRayCastResultOf(ray)->contact.depth, 5.0f);
    ray->flags |= RAY_ONE_SIDED;
    EXPECT_EQ(RayCastOn(*mgr, {0, 0, 20}, {0, 0, 21}, 8, 0xffff, 0, ray), nullptr);
    // A segment that ends short of the sphere misses; swept by 1 it reaches the grown sphere.
    EXPECT_EQ(RayCastOn(*mgr, {0, 0, 0}, {0, 0, 14.5f}, 8, 0xffff, 0, ray), nullptr);
    ray->flags |= RAY_SWEPT;
    ray->sweepRadius = 1;
    ASSERT_NE(RayCastOn(*mgr, {0, 0, 0}, {0, 0, 14.5f}, 8, 0xffff, 0, ray), nullptr);
    // The sweep radius grows the sphere from 5 to 6, so its near side moves from z 15 to z 14,
    // inside the 14.5 the segment covers.
    EXPECT_FLOAT_EQ(GetRayCastResultOf(ray)->contact.depth, 14.0f);
    mgr->Delete_MRayObject(ray);
    mgr->Delete_MColObject(o);
}

TEST(RaySphere, FromTheCentreAndAimedAway) {
    float d2 = 0;
    Vec3f p{};
    // The fourth argument is the radius squared and d2 the distance squared. With 4 the radius is
    // 2, so from the centre the ray leaves at x 2 and d2 is 4.
    EXPECT_TRUE(RaySphereIntersect({0, 0, 0}, {1, 0, 0}, {0, 0, 0}, 4.0f, d2, p));
    EXPECT_FLOAT_EQ(d2, 4.0f);
    EXPECT_FLOAT_EQ(p.x, 2.0f);
    EXPECT_FALSE(RaySphereIntersect({10, 0, 0}, {1, 0, 0}, {0, 0, 0}, 4.0f, d2, p));
    EXPECT_TRUE(RaySphereIntersect({-10, 0, 0}, {1, 0, 0}, {0, 0, 0}, 4.0f, d2, p));
    // From x -10 the near side at x -2 is 8 away, which squared is 64.
    EXPECT_FLOAT_EQ(d2, 64.0f);
}

// The scale is global state that other tests read too, so the test ends by setting it back to 1.
// Most values are compared exactly, as both sides are computed in the same way.
TEST(Scale, ValuesAtOneAndOneHundred) {
    SetCollisionScale(100);
    EXPECT_EQ(gRT_OnPlaneT_btree, 0.05f);
    EXPECT_EQ(gRCEps_btree, 0.001f);
    EXPECT_EQ(gRT_OnPlaneT, 0.0001 * 100);
    EXPECT_EQ(gEpsilon, 2.0f);
    EXPECT_EQ(gGridVec, (Vec4f{200, 200, 200, 1}));
    // The grid matrix carries scale / 1024 on its diagonal: 100 / 1024 is 0.09765625. The last row
    // keeps 1.
    EXPECT_EQ(gGridMat.row[0].x, 0.09765625f);
    EXPECT_EQ(gGridMat.row[2].z, 0.09765625f);
    EXPECT_EQ(gGridMat.row[3].w, 1.0f);
    EXPECT_EQ(gPkdBT_AdjMaxBoxSize, 2560.0);
    EXPECT_EQ(gPkdBT_MaxBoxSize, 6400.0f);
    // The constant is a float widened to double. A plain 0.05 differs in its last digits and would
    // fail the exact comparison.
    EXPECT_EQ(gRT_RTBadDist, static_cast<double>(0.05f) * 100);
    EXPECT_EQ(BTreeNode::gConversionFactor.x, 1.0f / 1024);
    // A scale that is not finite and positive is refused and changes nothing.
    std::string said;
    GamePrint::SetCaptureHook([&said](const std::string& s) { said += s; });
    SetCollisionScale(0);
    SetCollisionScale(std::nan(""));
    // The hook holds a reference to the local string, so it is removed before that string goes out
    // of scope.
    GamePrint::SetCaptureHook(nullptr);
    EXPECT_NE(said.find("SetCollisionScale"), std::string::npos);
    EXPECT_EQ(gEpsilon, 2.0f);
    SetCollisionScale(1);
    EXPECT_EQ(gRT_SmallDist, static_cast<double>(0.00001f));
    EXPECT_EQ(gEpsilon, 0.02f);
    EXPECT_EQ(gGridVec, (Vec4f{2, 2, 2, 1}));
    EXPECT_EQ(gGridMat.row[1].y, 1.0f / 1024);
    EXPECT_EQ(gPkdBT_AdjMaxBoxSize, 25.6);
}

} // namespace
} // namespace coltest

namespace coltest {
namespace {

// Carries the manager into the observer and the outcome back out. The hit starts as a made-up
// non-null pointer, never followed, so a null afterwards can only have come from the refused cast.
struct Nested {
    MCollisionMgr* mgr;
    MRayObjRec* hit = reinterpret_cast<MRayObjRec*>(1);
    int calls = 0;
};

// Runs while the outer pass handles a pair, and tries both a single ray cast and a whole new pass
// from there.
void CastInsidePass(void* ctx, MColObject*, MColObject*) {
    Nested& n = *static_cast<Nested*>(ctx);
    ++n.calls;
    n.hit = RayCastOn(*n.mgr, {0, 0, -50}, {0, 0, 50}, 8, 0xffff, 0, nullptr);
    n.mgr->CollideAll();
}

TEST_F(Mgr, CallsInsideAPassAreRefused) {
    MColObject* a = Sphere(10, {0, 0, 0});
    MColObject* b = Sphere(10, {15, 0, 0});
    Nested n{mgr.get()};
    mgr->Buffers()->objOverlap.observer = CastInsidePass;
    mgr->Buffers()->objOverlap.observerContext = &n;
    std::string said;
    GamePrint::SetCaptureHook([&said](const std::string& s) { said += s; });
    mgr->CollideAll();
    GamePrint::SetCaptureHook(nullptr);
    // One pair gives one call. Had the nested pass run, it could have reported the pair again and
    // called this observer from within itself.
    EXPECT_EQ(n.calls, 1);
    EXPECT_EQ(n.hit, nullptr);
    EXPECT_NE(said.find("collision: nested collision call refused"), std::string::npos);
    EXPECT_EQ(Count(mgr->GetColList()), 2) << "the outer pass goes on";
    // The context points at a local variable, so the observer is taken off before any later pass
    // could call it.
    mgr->Buffers()->objOverlap.observer = nullptr;
    // The same cast that was refused inside the pass now succeeds, so the guard is released when
    // the pass ends.
    EXPECT_NE(RayCastOn(*mgr, {0, 0, -50}, {0, 0, 50}, 8, 0xffff, 0, nullptr), nullptr) << "and later casts run";
    mgr->Delete_MColObject(a);
    mgr->Delete_MColObject(b);
}

} // namespace
} // namespace coltest
