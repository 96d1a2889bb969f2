// Shapes in the collision pass: a level tree against sphere trees, capsules
// and rays; capsules against capsules, sphere trees and rays.
#include <gtest/gtest.h>

#include <cstring>

#include "CollisionFixture.h"
#include "collision/RayCast.h"
#include "collision/Response.h"
#include "collision/TriTree.h"
#include "tools/lib/CollisionWriter.h"
#include "tools/lib/DemoCollision.h"

using namespace coltest;

namespace {

// Runs small hand-built scenes through the collision manager and checks the contacts, ray hits and
// stopping points against distances that can be worked out by hand. Each test places objects, sets
// their masks, then calls CollideAll for contacts or a ray or sweep call for hits. Objects hold
// plain pointers to shapes owned by the fixtures, so the shapes have to outlive them. The Shapes
// fixture builds one level tree before each test, and Level() is what puts it in the scene. A
// second fixture does the same for a small triangle mesh.
struct Shapes : Mgr {
    Collision::TriTree level;
    BTree levelTree;
    // Owns the capsule lists that objects point to. The unique_ptr keeps each list at a fixed
    // address while the vector grows.
    std::vector<std::unique_ptr<MC_CapsuleList>> lists;

    void SetUp() override {
        SetCollisionScale(100.0);
        tools::Bytes b;
        std::string err;
        ASSERT_TRUE(tools::WriteTriTree(tools::DemoLevelTriangles("1-01"), b, err)) << err;
        Collision::ByteCursor in(b.data(), b.size());
        ASSERT_TRUE(Collision::ReadTriTree(in, level)) << in.Fault();
        ASSERT_TRUE(Collision::LoadBTree(level, levelTree));
    }
    MColObject* Level() {
        MColObject* o = mgr->New_MColObject();
        o->btree = &levelTree;
        o->iAm = 0x2F;
        o->ownerId = ++lastOwner;
        Place(o, At(0, 0, 0));
        mgr->SetObjDisposition(o, MCollisionMgr::PASSIVE_TREE);
        return o;
    }
    // The capsule ends in caps are relative to at, which becomes the object's position. The shape
    // is attached and placed before the disposition is set.
    MColObject* Capsules(std::vector<MC_Capsule> caps, Vec3f at, MCollisionMgr::ObjDisposition d) {
        lists.push_back(std::make_unique<MC_CapsuleList>());
        EXPECT_TRUE(lists.back()->Allocate(static_cast<std::uint32_t>(caps.size())));
        for (size_t i = 0; i < caps.size(); ++i) lists.back()->Capsules()[i] = caps[i];
        MColObject* o = mgr->New_MColObject();
        o->capsules = lists.back().get();
        o->iAm = 8;
        o->collideWith = 0x2F;
        o->ownerId = ++lastOwner;
        Place(o, At(at.x, at.y, at.z));
        mgr->SetObjDisposition(o, d);
        return o;
    }
    static MC_Capsule Cap(Vec4f a, Vec4f b, float r, std::uint16_t id) {
        MC_Capsule c;
        c.a = a;
        c.b = b;
        c.radius = r;
        c.lookFor = 0x2F;
        c.iAm = 0x28;
        c.id = id;
        c.bone = -1;
        return c;
    }
    // Returns the side of the contact that belongs to o. The kind of the part it met is read from
    // the partner record, while depth and normal come from o's own. The first match wins, and null
    // means no such contact.
    static const ColDescript* ContactOf(const MColObject* o, std::uint8_t partnerKind) {
        for (MColObjRec* r = o->contactList; r; r = r->objNext)
            if (r->partner && r->partner->contact.partKind == partnerKind) return &r->contact;
        return nullptr;
    }
};

} // namespace

TEST_F(Shapes, ABodyOnTheLevelFloorTouchesConcrete) {
    Level();
    MColObject* body = Sphere(30, {200, 29, -300}, MCollisionMgr::ACTIVE, 0x2F, 8);
    // The node gets the same 0x2F that Level() gives its object as iAm.
    body->stree->nodes[0].lookFor = 0x2F;
    mgr->CollideAll();
    bool floor = false;
    for (MColObjRec* r = body->contactList; r; r = r->objNext)
        if (r->partner && r->partner->contact.partKind == PART_TRIANGLE) {
            EXPECT_EQ(1, r->partner->contact.partId);
            // Radius 30 with the centre 29 above the floor leaves a depth of 1.
            EXPECT_NEAR(1.0f, r->contact.depth, 1e-2f);
            floor = true;
        }
    EXPECT_TRUE(floor);
    EXPECT_EQ(1, body->stree->nodes[0].state & 1);
}

TEST_F(Shapes, RaysAndSweepsHitTheLevel) {
    Level();
    MRayObject* ray = mgr->New_MRayObject();
    ray->flags |= RAY_MANUAL;
    // Straight down at x = 50, z = 500, from above the step to below the floor.
    MRayObjRec* hit = RayCastOn(*mgr, {50, 500, 500}, {50, -100, 500}, 0x2F, 0, 0x200000, ray);
    ASSERT_NE(nullptr, hit);
    EXPECT_EQ(2, hit->contact.partId); // the metal step's top
    EXPECT_NEAR(50.0f, hit->contact.point.y, 1e-3f);
    EXPECT_NE(0u, hit->triData[1]);
    // A swept sphere stops its radius off the wall at z = -3000.
    MRayObject* sweep = mgr->New_MRayObject();
    // This ray is filled in field by field instead of through RayCastOn. Its ends and masks are in
    // place before the change is signalled, and ForceCollide then runs it without a CollideAll.
    sweep->flags |= RAY_MANUAL | RAY_SWEPT | RAY_NO_COHERENCE;
    sweep->sweepRadius = 30;
    sweep->groupBits = 0x2F;
    sweep->surfaceMask = 8;
    sweep->start = Vec4f{0, 100, 0, 1};
    sweep->end = Vec4f{0, 100, -4000, 1};
    sweep->SignalStateHasChanged();
    mgr->ForceCollide(sweep);
    MRayObjRec* best = sweep->FindClosestCollision(0xFFFF);
    ASSERT_NE(nullptr, best);
    // The reported point is the sphere's centre at the stop, not the spot on the wall: -3000 + 30
    // = -2970.
    EXPECT_NEAR(-2970.0f, best->contact.point.z, 1e-2f);
}

TEST_F(Shapes, CapsulesAgainstTheLevelCapsulesAndRays) {
    Level();
    // Standing: end A 10 above the floor, radius 20 -> a face contact of depth 10.
    MColObject* man = Capsules({Cap({0, 10, 0, 1}, {0, 150, 0, 1}, 20, 5)}, {300, 0, 300}, MCollisionMgr::ACTIVE);
    // A second character leaning on the first: axes 35 apart, radii 20 each.
    MColObject* other = Capsules({Cap({0, 10, 0, 1}, {0, 150, 0, 1}, 20, 6)}, {335, 0, 300}, MCollisionMgr::ACTIVE);
    man->collideWith = other->collideWith = 0x2F | 0x08;
    mgr->CollideAll();
    const ColDescript* floor = ContactOf(man, PART_TRIANGLE);
    ASSERT_NE(nullptr, floor);
    EXPECT_NEAR(10.0f, floor->depth, 1e-2f);
    // On the man's side of the contact the normal points down into the floor, hence the minus
    // sign.
    EXPECT_NEAR(1.0f, -floor->normal.y, 1e-4f);
    const ColDescript* pair = ContactOf(man, PART_CAPSULE);
    ASSERT_NE(nullptr, pair);
    // 20 + 20 - 35 = 5.
    EXPECT_NEAR(5.0f, pair->depth, 1e-3f);
    // A ray across the first capsule: its entry and exit (it also enters the second).
    MRayObject* ray = mgr->New_MRayObject();
    ray->flags |= RAY_MANUAL;
    // The first capsule spans x = 280 to 320 at this height and the second 315 to 355. A ray
    // ending at 320 therefore reaches the first one's far side but ends inside the second.
    RayCastOn(*mgr, {200, 80, 300}, {320, 80, 300}, 0x08, 0, 0x200000 | 8, ray);
    int hits = 0;
    for (MRayObjRec* r = ray->hitList; r; r = r->rayNext)
        hits += r->contact.partKind == PART_CAPSULE && r->contact.partId == 5;
    EXPECT_EQ(2, hits);
}

namespace {

// A static mesh of one part: the quad (-50..50, 0, -50..50) facing up.
struct MeshScene : Mgr {
    // The triangles share the diagonal from vertex 0 to vertex 2. In each, the one entry of the
    // second group that is not 0xFFFF equals the vertex the other triangle adds: 3 for the first,
    // 1 for the second. The winding 0, 1, 2 gives a normal along +y.
    BCMeshTriangle tris[2] = {{{0, 1, 2}, {0xFFFF, 3, 0xFFFF}, 11, 0x28}, {{0, 2, 3}, {1, 0xFFFF, 0xFFFF}, 12, 0x28}};
    BCMeshPart part;
    BCMesh mesh;
    BCMeshInstance inst;
    MColObject* obj = nullptr;

    TavrenMemMgt::MHPool::MHRefrence Block(unsigned bytes) {
        return TavrenMemMgt::MHPool::MHRefrence(mgr->Pool()->AttemptAlloc(bytes, nullptr));
    }
    void SetUp() override {
        Mgr::SetUp();
        part.firstTriangle = 0;
        part.triangleCount = 2;
        part.iAm = 0x28;
        mesh.staticCount = 1;
        mesh.statics = &part;
        mesh.triangles = tris;
        mesh.iAm = 0x28;
        inst.mesh = &mesh;
        inst.vertices = Block(4 * sizeof(Vec4f));
        auto* v = static_cast<Vec4f*>(inst.vertices.data);
        v[0] = {-50, 0, -50, 1}, v[1] = {-50, 0, 50, 1}, v[2] = {50, 0, 50, 1}, v[3] = {50, 0, -50, 1};
        inst.staticBoxes = Block(2 * sizeof(Vec4f));
        auto* b = static_cast<Vec4f*>(inst.staticBoxes.data);
        // The quad is flat at y = 0, so its box is given a thickness of one unit each way.
        b[0] = {-50, -1, -50, 1}, b[1] = {50, 1, 50, 1};
        // With a single part, the box of the whole instance is that part's box.
        inst.boxMin = b[0];
        inst.boxMax = b[1];
        obj = mgr->New_MColObject();
        obj->mesh = &inst;
        obj->iAm = 0x28;
        obj->ownerId = ++lastOwner;
        Place(obj, At(0, 0, 0));
        mgr->SetObjDisposition(obj, MCollisionMgr::PASSIVE_TREE);
    }
    void TearDown() override {
        // The object points at inst, so it goes first. The instance is then cleared before the
        // base tear-down, because its blocks came from the manager's pool.
        mgr->Delete_MColObject(obj);
        inst.Clear();
        Mgr::TearDown();
    }
};

} // namespace

TEST_F(MeshScene, RaysHitFrontFacesWithBarycentrics) {
    MRayObject* ray = mgr->New_MRayObject();
    ray->flags |= RAY_MANUAL;
    MRayObjRec* hit = RayCastOn(*mgr, {-25, 100, 25}, {-25, -100, 25}, 0x28, 0, 0x200000 | 8, ray);
    ASSERT_NE(nullptr, hit);
    EXPECT_EQ(PART_MESH, hit->contact.partKind);
    EXPECT_EQ(0x00FF, hit->contact.partIndex);
    // The ray starts 100 above the quad, and depth is the distance along it.
    EXPECT_NEAR(100.0f, hit->contact.depth, 1e-3f);
    float u, v;
    // The two coordinates are stored as float bits in integer words, so they are copied, not
    // converted.
    std::memcpy(&u, &hit->triData[0], 4);
    std::memcpy(&v, &hit->triData[1], 4);
    EXPECT_GE(u, 0.0f);
    EXPECT_GE(v, 0.0f);
    EXPECT_LE(u + v, 1.0f);
    // meshData is the triangle's index in tris, so id 11 goes with 0 and id 12 with 1.
    EXPECT_EQ(static_cast<std::uint32_t>(hit->contact.partId == 11 ? 0 : 1), hit->meshData);
    // From below: the back face is not hit.
    EXPECT_EQ(nullptr, RayCastOn(*mgr, {-25, -100, 25}, {-25, 100, 25}, 0x28, 0, 0x200000 | 8, ray));
}

TEST_F(MeshScene, SpheresTouchFacesAndOpenEdgesStopThem) {
    MColObject* ball = Sphere(10, {-20, 6, 30}, MCollisionMgr::ACTIVE, 0x28, 8);
    mgr->CollideAll();
    const MColObjRec* r = ball->contactList;
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(PART_MESH, r->partner->contact.partKind);
    // Radius 10 with the centre 6 above the face gives 4.
    EXPECT_NEAR(4.0f, r->contact.depth, 1e-3f);
    // Beyond an edge without a neighbour: nothing.
    Place(ball, At(-55, 2, 0));
    // The centre is 5 past the edge and 2 up, about 5.4 away, so the ball does overlap the edge
    // and still gets no contact.
    mgr->CollideAll();
    EXPECT_EQ(nullptr, ball->contactList);
    // Centre behind the plane with no previous-frame data: no face contact.
    Place(ball, At(-20, -3, 30));
    // The ball still crosses the plane, reaching from y = -13 to 7; only its centre is on the
    // wrong side.
    mgr->CollideAll();
    EXPECT_EQ(nullptr, ball->contactList);
}

TEST_F(Shapes, MultiSphereSweepStopsOffTheWall) {
    Level();
    MultiSphereSweptCollision body(2, 77, 0x2F, 8, mgr.get());
    MathLib::Sphere4 spheres[2];
    // The first three numbers are the centre and the fourth the radius. The lower sphere's bottom
    // is at y = 10, so the floor at 0 does not interfere.
    spheres[0].v = Vec4f{0, 40, 0, 30};
    spheres[1].v = Vec4f{0, 100, 0, 30};
    // The vector is a movement applied to both spheres, and the result is the part of it that was
    // possible. That is why y comes back as 0 and not as a sphere's height.
    const Vec3f p = body.Collide(spheres, {0, 0, -4000});
    EXPECT_NEAR(-3000.0f + 30.0f + float(gRT_SmallDist), p.z, 1e-3f);
    EXPECT_EQ(0.0f, p.y);
    EXPECT_EQ(0.0f, body.Collide(spheres, {0, 0, 0}).z);
    // Into a corner at an angle: it stays inside the room.
    const Vec3f q = body.Collide(spheres, {4000, 0, -4000});
    // Only the bounds are checked, with 0.01 of slack, not the exact place where the body ends up.
    EXPECT_LE(q.x, 3000.0f - 30.0f + 0.01f);
    EXPECT_GE(q.z, -3000.0f + 30.0f - 0.01f);
}

TEST_F(Shapes, CapsulePairsFromTheEdgeCaseList) {
    struct Case {
        const char* what;
        MC_Capsule a, b;
        Vec3f bAt;
        bool contact;
        float depth;
    };
    // The touching pair sits at 120 because 100 + 10 + 10 = 120. Moving it by 1.5 eps opens a gap
    // of 3, which must no longer count as contact.
    const float eps = gEpsilon; // 2 at scale 100
    // Depth is the sum of the radii less the distance between the axes: 10 + 10 - 15 = 5 in the
    // first and last cases. Crossing axes are at distance 0, where the closest points coincide and
    // give no direction between them, and no contact is expected.
    const std::vector<Case> cases = {
        {"parallel side by side",
         Cap({0, 0, 0, 1}, {0, 100, 0, 1}, 10, 1),
         Cap({0, 0, 0, 1}, {0, 100, 0, 1}, 10, 2),
         {15, 0, 0},
         true,
         5},
        {"axes crossing",
         Cap({-50, 0, 0, 1}, {50, 0, 0, 1}, 10, 1),
         Cap({0, 0, -50, 1}, {0, 0, 50, 1}, 10, 2),
         {0, 0, 0},
         false,
         0},
        {"end to end touching",
         Cap({0, 0, 0, 1}, {0, 100, 0, 1}, 10, 1),
         Cap({0, 0, 0, 1}, {0, 100, 0, 1}, 10, 2),
         {0, 120, 0},
         true,
         0},
        {"end to end 1.5 eps apart",
         Cap({0, 0, 0, 1}, {0, 100, 0, 1}, 10, 1),
         Cap({0, 0, 0, 1}, {0, 100, 0, 1}, 10, 2),
         {0, 120 + 1.5f * eps, 0},
         false,
         0},
        {"zero-length against a capsule",
         Cap({0, 50, 0, 1}, {0, 50, 0, 1}, 10, 1),
         Cap({0, 0, 0, 1}, {0, 100, 0, 1}, 10, 2),
         {15, 0, 0},
         true,
         5},
    };
    for (const Case& c : cases) {
        MColObject* a = Capsules({c.a}, {0, 1000, 0}, MCollisionMgr::ACTIVE);
        MColObject* b = Capsules({c.b}, {c.bAt.x, 1000 + c.bAt.y, c.bAt.z}, MCollisionMgr::ACTIVE);
        // Capsules() gives its objects iAm 8, so this mask lets the pair find each other. It is
        // changed after the objects were set up, so the change is signalled before the pass.
        a->collideWith = b->collideWith = 0x08;
        a->SignalStateHasChanged();
        b->SignalStateHasChanged();
        mgr->CollideAll();
        const ColDescript* d = ContactOf(a, PART_CAPSULE);
        EXPECT_EQ(c.contact, d != nullptr) << c.what;
        if (d && c.contact) {
            EXPECT_NEAR(c.depth, d->depth, 1e-3f) << c.what;
        }
        // The next pair is built around the same place, so this one has to be gone first. The
        // checks above do not return on failure, so these calls are reached either way.
        mgr->Delete_MColObject(a);
        mgr->Delete_MColObject(b);
    }
}

TEST_F(MeshScene, AMeshOfMoreThan255MovingPartsIsRefused) {
    std::vector<BCMeshPart> moving(256);
    mesh.moving = moving.data();
    mesh.movingCount = 256;
    MRayObject* ray = mgr->New_MRayObject();
    ray->flags |= RAY_MANUAL;
    // The same ray hits the static quad below, so the refusal covers the whole mesh and not just
    // its moving parts.
    EXPECT_EQ(nullptr, RayCastOn(*mgr, {-25, 100, 25}, {-25, -100, 25}, 0x28, 0, 0x200000 | 8, ray));
    // Brings the mesh back within the limit; the moving pointer can stay because the count is now
    // 0.
    mesh.movingCount = 0;
    EXPECT_NE(nullptr, RayCastOn(*mgr, {-25, 100, 25}, {-25, -100, 25}, 0x28, 0, 0x200000 | 8, ray));
}
