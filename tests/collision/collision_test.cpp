// Ray casts against boxes, planes and spheres; the pair records of the pass.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "collision/CollisionInstance.h"
#include "collision/RayCast.h"

using namespace Collision;
using MathLib::Vec3f;

namespace {

// Objects made for a test, deleted at its end.
struct Scene : ::testing::Test {
    // The manager is shared by the whole program, so an object left behind by one test would be
    // hit by the rays of the next.
    MCollisionMgr& mgr = WorldCollisionMgr();
    std::vector<MColObject*> made;
    BTree floorTree, planeTree;
    STree ball{};

    void SetUp() override {
        // The top face lies at y = 0, and the final 7 is the number expected back in a contact.
        floorTree.boxes.push_back({{-100, -10, -100}, {100, 0, 100}, 0xffff, 7});
        planeTree.planes.push_back({{0, 1, 0}, 0.0f, 0x8, 3});
        ball.nodes[0] = {0, 0, 0, 10, 1, 0xffff, 0x28, -1};
    }
    void TearDown() override {
        // Runs before the fixture's trees are destroyed; the objects point into them and must go
        // first.
        for (MColObject* o : made) mgr.Delete_MColObject(o);
    }
    // Either tree may be null, which leaves that shape out. The trees are borrowed, so several
    // objects can share one, as the two floors do.
    MColObject* Add(BTree* bt, STree* st, const Vec3f& at, unsigned short iAm, unsigned short id = 0,
                    int ownerKind = 0) {
        MColObject* o = mgr.New_MColObject();
        o->btree = bt;
        o->stree = st;
        o->iAm = iAm;
        o->collisionId = id;
        o->ownerKind = ownerKind;
        o->world = MathLib::Matrix::_identity;
        o->world.row[3] = MathLib::Vec4f{at.x, at.y, at.z, 1};
        // SelfInvert works in place, so the finished world matrix, translation included, has to be
        // copied first.
        o->inverse = o->world;
        o->inverse.SelfInvert();
        // Filed with the manager only once shapes, masks and matrices are in place.
        mgr.SetObjDisposition(o, 0);
        made.push_back(o);
        return o;
    }
};

TEST_F(Scene, RayHitsBoxPlaneAndSphereWithTheirContacts) {
    Add(&floorTree, nullptr, {0, 0, 0}, 1);
    MRayObjRec* hit = RayCast({0, 50, 0}, {0, -50, 0}, 1, 0xffff, 0, nullptr);
    ASSERT_NE(hit, nullptr);
    EXPECT_FLOAT_EQ(hit->contact.point.y, 0.0f);
    EXPECT_FLOAT_EQ(hit->contact.normal.y, 1.0f);
    // The contact number tells which part of the tree was struck, here the floor's only box.
    EXPECT_EQ(hit->contact.contactNumber, 7);

    // The plane passes through its own origin, so a hit at y = 20 shows that contacts come back in
    // world space.
    Add(&planeTree, nullptr, {0, 20, 0}, 2);
    hit = RayCast({5, 50, 0}, {5, -50, 0}, 2, 0xffff, 0, nullptr); // surface mask 0 means 8
    ASSERT_NE(hit, nullptr);
    EXPECT_FLOAT_EQ(hit->contact.point.y, 20.0f);
    // The plane carries surface bit 8 only, so a mask of 4 passes it by.
    EXPECT_EQ(RayCast({5, 50, 0}, {5, -50, 0}, 2, 0xffff, 0x4, nullptr), nullptr);

    // Group 4 keeps this sphere apart from the floor and the plane, and id 9 is what the last cast
    // ignores.
    MColObject* s = Add(nullptr, &ball, {300, 0, 0}, 4, 9, 1);
    hit = RayCast({300, 50, 0}, {300, -50, 0}, 4, 0xffff, 0, nullptr);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->object, s);
    EXPECT_EQ(hit->object->ownerKind, 1);
    EXPECT_NEAR(hit->contact.point.y, 10.0f, 1e-4f);
    EXPECT_EQ(RayCast({300, 50, 0}, {300, -50, 0}, 4, 9, 0, nullptr), nullptr) << "ignored id";
}

TEST_F(Scene, NearestByDefaultAnyOnRequestNullForATinySegment) {
    Add(&floorTree, nullptr, {0, -30, 0}, 1);
    Add(&floorTree, nullptr, {0, 0, 0}, 1);
    MRayObjRec* hit = RayCast({0, 50, 0}, {0, -80, 0}, 1, 0xffff, 0xffff, nullptr);
    ASSERT_NE(hit, nullptr);
    EXPECT_FLOAT_EQ(hit->contact.point.y, 0.0f);
    // The bit above the 16-bit surface mask asks for any hit. The lower floor was added first and
    // is the one returned, although the other is nearer.
    hit = RayCast({0, 50, 0}, {0, -80, 0}, 1, 0xffff, 0x1ffff, nullptr);
    ASSERT_NE(hit, nullptr);
    EXPECT_FLOAT_EQ(hit->contact.point.y, -30.0f) << "first object found";
    // Near 50 a float cannot hold a step of 0.000001, so both ends are the same point and the
    // segment has no direction.
    EXPECT_EQ(RayCast({0, 50, 0}, {0, 50.000001f, 0}, 1, 0xffff, 0, nullptr), nullptr);
    EXPECT_EQ(RayCast({0, 50, 0}, {0, -80, 0}, 2, 0xffff, 0, nullptr), nullptr) << "other group";
}

TEST(RaySphere, EntryDistanceSquaredFromOutsideAndInside) {
    float t = -1;
    Vec3f p;
    EXPECT_TRUE(RaySphereIntersect({0, 0, 0}, {1, 0, 0}, {10, 0, 0}, 4, t, p));
    // The fourth argument is the radius squared: 4 means a radius of 2, so the ray enters at 10 -
    // 2 = 8 and the distance squared is 64.
    EXPECT_FLOAT_EQ(t, 64.0f);
    EXPECT_FLOAT_EQ(p.x, 8.0f);
    EXPECT_TRUE(RaySphereIntersect({10, 0, 0}, {1, 0, 0}, {10, 0, 0}, 4, t, p));
    // Starting at the centre, the surface lies 2 ahead, so the result is the way out, squared.
    EXPECT_FLOAT_EQ(t, 4.0f);
    EXPECT_FALSE(RaySphereIntersect({0, 0, 0}, {-1, 0, 0}, {10, 0, 0}, 4, t, p));
    // The centre is 5 off the line, beyond the radius of 2.
    EXPECT_FALSE(RaySphereIntersect({0, 0, 0}, {1, 0, 0}, {10, 5, 0}, 4, t, p));
}

TEST_F(Scene, PassPairsASphereWithTheFloorAndTwoSpheres) {
    Add(&floorTree, nullptr, {0, 0, 0}, 1);
    // With a radius of 10 and its centre at y = 6, the sphere reaches down to -4, which is the
    // depth of 4 expected below.
    MColObject* a = Add(nullptr, &ball, {0, 6, 0}, 0x28, 1, 1);
    // 9 is 1 + 8: the floor's group, and the group of the spheres added later.
    a->collideWith = 9;
    EXPECT_EQ(mgr.GetColList(), nullptr);
    mgr.CollideAll();
    MColObjRec* r = mgr.GetColList();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->object->ownerKind, 0);
    EXPECT_EQ(r->partner->object, a);
    // Each pair takes two records that point at each other, one per object, with opposite normals,
    // chained one after the other.
    EXPECT_EQ(r->partner->partner, r);
    EXPECT_FLOAT_EQ(r->contact.distance, 4.0f);
    EXPECT_FLOAT_EQ(r->contact.normal.y, 1.0f) << "the floor's outward normal";
    EXPECT_FLOAT_EQ(r->partner->contact.normal.y, -1.0f);
    EXPECT_EQ(r->contact.kind, CONTACT_BOX);
    EXPECT_NE(r->report, 0);
    EXPECT_EQ(r->next, r->partner);
    EXPECT_EQ(r->partner->next, nullptr);

    // Two spheres 15 apart overlap by 5; a passive object tested by nobody
    // pairs with nothing.
    MColObject* b = Add(nullptr, &ball, {15, 6, 0}, 0x8, 2, 1);
    // b tests nothing itself, so its pair with a rests on a's mask alone, and it does not pair
    // with the floor it also reaches into.
    b->collideWith = 0;
    MColObject* c = Add(nullptr, &ball, {500, 6, 0}, 0x8, 3, 1);
    mgr.SetObjDisposition(c, 3);
    mgr.CollideAll();
    int pairs = 0;
    // Steps over two records at a time, because each pair's second record directly follows its
    // first.
    for (MColObjRec* rec = mgr.GetColList(); rec; rec = rec->next->next) {
        ++pairs;
        if (rec->object == a && rec->partner->object == b) {
            EXPECT_FLOAT_EQ(rec->contact.distance, 5.0f);
            EXPECT_EQ(rec->contact.kind, CONTACT_SPHERE);
            // The normal in a's record points out of a towards b.
            EXPECT_FLOAT_EQ(rec->contact.normal.x, 1.0f);
        }
    }
    // The floor with a, and a with b; c adds none.
    EXPECT_EQ(pairs, 2);
}

TEST(CollisionInstanceTest, LoadsKnownFilesOnlyAndAnswersNullOutOfRange) {
    CollisionFile f;
    f.subModels.resize(1);
    f.subModels[0].stree = STree{};
    f.subModels[0].boxTrees.resize(2);
    // Runs parallel to the box trees: entry i names the bone of tree i.
    f.subModels[0].boxBones = {-1, 3};
    RegisterCollisionFile("models\\crate.mdlcol", f);
    CollisionInstance missing;
    EXPECT_FALSE(missing.Load("nothing.mdlcol"));
    CollisionInstance ci;
    // The lookup ignores case, so this finds the name registered in lower case.
    ASSERT_TRUE(ci.Load("MODELS\\Crate.MDLCOL"));
    EXPECT_NE(ci.GetSTree(0), nullptr);
    EXPECT_NE(ci.GetSTree(0), ci.GetBaseSTree(0)) << "own copy";
    // The sub-model was given no triangle tree, so null is the answer even for a valid index.
    EXPECT_EQ(ci.GetBTree(0), nullptr);
    EXPECT_EQ(ci.GetSTree(1), nullptr);
    EXPECT_EQ(ci.GetSTree(-1), nullptr);
    ASSERT_NE(ci.GetAnimBoxList(0), nullptr);
    EXPECT_EQ(ci.GetAnimBoxList(0)->entries[1].bone, 3);
    // The registry outlives the test, so the made-up file is taken out again.
    ClearCollisionFiles();
}

} // namespace
