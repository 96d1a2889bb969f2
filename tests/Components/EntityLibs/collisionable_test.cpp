// Collisionable entities in a headless scene: a body falls onto a floor box
// on its two foot points, a steep slope is no floor, two bodies meet and get
// their contact records; the contact filter on hand-built pair lists; pushes,
// health, trigger areas and line tests.
#include <cmath>
#include <vector>

#include "Components/EntityLibs/EntityModelInfo.h"
#include "Components/EntityLibs/ModelInstance.h"
#include "Components/EntityLibs/WorldCollision.h"
#include "PhysicsScene.h"
#include "Vorn/ModelResource.h"
#include "collision/CollisionInstance.h"
#include "tools/lib/CollisionWriter.h"
#include "tools/lib/EntSuppWriter.h"
#include "world/WorldMapInfoNode.h"

using MathLib::Vec3f;
using namespace Collision;

namespace {

// A scene with a body model (one sphere of radius 30 around its middle, two
// foot points) and world geometry made on request.
struct Scene : PhysicsWorld {
    // Objects handed out by Geometry, kept so that TearDown can give them back to the collision
    // manager that made them. They hold raw pointers into the trees below.
    std::vector<MColObject*> geometry;
    // Owned here with plain delete. A tree has to outlive the object whose btree points at it.
    std::vector<BTree*> trees;

    // Prepares in memory what ModelBody loads later: the model, its collision file and its foot
    // points. The three are registered under one base name, models\body, and differ in the
    // extension, so a renamed model needs the same change in all of them. A failed ASSERT leaves
    // SetUp, and gtest then skips the test body.
    void SetUp() override {
        PhysicsWorld::SetUp();
        Vorn::RegisterModel("models\\body.amf", Vorn::ModelDesc{});
        STree s{};
        // Centre at height 30 with radius 30, so the sphere just touches the body's origin from
        // above. A body standing at y = 0 therefore rests on a floor at y = 0.
        s.nodes[0].sphere.v = {0, 30, 0, 30};
        s.nodes[0].id = 1;
        s.nodes[0].lookFor = 0xffff;
        s.nodes[0].iAm = 0x28;
        s.nodes[0].bone = -1;
        s.enabled = 1;
        tools::ColEntryDesc e;
        e.sphere = tools::SphereRecOf(s);
        tools::Bytes file;
        std::string err;
        ASSERT_TRUE(tools::WriteCollisionFile({{e}}, file, err)) << err;
        ASSERT_TRUE(LoadCollisionFileBytes("models\\body.mdlcol", file.data(), file.size()));
        tools::EntSuppBlock block;
        // The feet sit at height 0, ten units to either side of the origin. The tests count on
        // there being two of them: NumFootPoint and the probe count both come out as 2.
        block.feet = {{-10, 0, 0}, {10, 0, 0}};
        std::vector<std::uint8_t> bytes = tools::WriteEntSupp({block});
        ASSERT_TRUE(theInfoHandler.cache["models\\body.ENTSupp"].Load(bytes.data(), bytes.size()));
    }
    void TearDown() override {
        // The base scene goes first, while geometry and models still exist. Then the objects are
        // returned before their trees are deleted, because an object still points at its tree, and
        // the shared model and collision data are cleared last so the next test starts without
        // them.
        PhysicsWorld::TearDown();
        for (MColObject* o : geometry) WorldCollisionMgr().Delete_MColObject(o);
        for (BTree* t : trees) delete t;
        ClearEntityModelInfoData();
        ClearCollisionData();
        Vorn::ClearModels();
    }
    // The model is loaded before SetCollision, and the order matters: on a body without a model
    // SetCollision leaves ENTITY_COLLISION_ON clear, as the last test of this file shows.
    MovingBody* ModelBody(const Vec3f& p, int reg = ENTITYcollisionable::COLL_STREE) {
        MovingBody* b = Body(p);
        EXPECT_TRUE(b->ENTITYLoadModel("models\\body.amf", nullptr));
        b->SetCollision(reg);
        return b;
    }
    // World geometry: a triangle tree built by the collision writer.
    MColObject* Geometry(const std::vector<tools::ColTri>& tris, unsigned short iAm = 0x11) {
        // The tree goes into the list before it is built, so TearDown frees it even when MakeBTree
        // reports an error.
        BTree* t = new BTree;
        trees.push_back(t);
        std::string err;
        EXPECT_TRUE(tools::MakeBTree(tris, *t, err)) << err;
        MColObject* o = WorldCollisionMgr().New_MColObject();
        o->btree = t;
        o->iAm = iAm;
        // Done after the tree and the I-am bits are filled in, so the object is complete when it
        // is given its place as passive geometry.
        WorldCollisionMgr().SetObjDisposition(o, MCollisionMgr::PASSIVE_TREE);
        geometry.push_back(o);
        return o;
    }
    void Floor() {
        // Up-facing quad at y = 0 from -500 to 500, material 42.
        std::vector<tools::ColTri> tris;
        // The corner order decides which way the quad faces. Here (b - a) x (c - a) is (0, 0,
        // 1000) x (1000, 0, 1000), which points along +y. Reversing the order would turn the floor
        // face down.
        const float a[3] = {-500, 0, -500}, b[3] = {-500, 0, 500}, c[3] = {500, 0, 500}, d[3] = {500, 0, -500};
        tools::AddQuadTris(tris, a, b, c, d, 42, 0xffef, tools::FixtureTile());
        Geometry(tris);
    }
    // Runs the whole world n times with the fixed step, so the results depend on the number of
    // frames and not on real time.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) world.Run(kStep);
    }
};

// Follows one fall in three stages: still in the air after one frame, landed within six, and
// unmoved three frames later. The height is exactly 0 at the end because the foot points lie at
// the origin's height.
TEST_F(Scene, FallEndsOnTheFloorWithTheOnFloorState) {
    Floor();
    MovingBody* b = ModelBody({0, 100, 0});
    EXPECT_EQ(b->NumFootPoint(), 2);
    EXPECT_TRUE(b->flagsA & ENTITY_COLLISION_ON);
    EXPECT_FLOAT_EQ(b->collisionModel.radius, 30.0f);
    Frames(1);
    EXPECT_FALSE(b->IsOnFloor());
    EXPECT_LT(Pos(b).y, 100.0f);
    Frames(5);
    EXPECT_TRUE(b->IsOnFloor());
    EXPECT_FLOAT_EQ(Pos(b).y, 0.0f);
    EXPECT_EQ(b->GetFloorMaterial(), 42);
    // One probe for each of the two foot points.
    EXPECT_EQ(b->probeCount, 2);
    Frames(3);
    EXPECT_FLOAT_EQ(Pos(b).y, 0.0f) << "stays on the floor";
}

TEST_F(Scene, FallStepIsCutToEndOnTheFloorAndSetsTheCollidedBit) {
    Floor();
    MovingBody* b = ModelBody({0, 20, 0});
    // Once gravity is added the downward velocity is 30, with 20 units left to the floor.
    b->SetNoFRIAbsVelocity({0, -30 + 980.6f * kStep, 0}); // the pre-move adds one gravity step
    b->PhysicsPreMove();
    EXPECT_TRUE(b->IsOnFloor());
    EXPECT_TRUE(b->flagsA & ENTITY_COLLIDED);
    // The step ends as exactly the 20 units from the start height to the floor, so the feet do not
    // sink in. It is read from displacement because the test calls the pre-move alone and not a
    // whole frame.
    EXPECT_FLOAT_EQ(b->displacement.y, -20.0f);
}

TEST_F(Scene, SteepSlopeIsNoFloor) {
    // The plane 0.8x + 0.6y = 0 through the origin (about 53 degrees), facing
    // up the slope, 4000 units down its fall line and 2000 across.
    std::vector<tools::ColTri> tris;
    // The half length 2000 is split along the fall line (0.6, -0.8), giving 1200 sideways and 1600
    // down. The corner (-1200, 1600) fits the plane: 0.8 * -1200 + 0.6 * 1600 = 0.
    const float L = 2000, Z = 1000, tx = 0.6f * L, ty = -0.8f * L;
    const float q0[3] = {-tx, -ty, -Z}, q1[3] = {-tx, -ty, Z}, q2[3] = {tx, ty, Z}, q3[3] = {tx, ty, -Z};
    tools::AddQuadTris(tris, q0, q1, q2, q3, 1, 0xffef, tools::FixtureTile());
    Geometry(tris);
    MovingBody* b = ModelBody({0, 100, 0});
    Frames(6);
    EXPECT_FALSE(b->IsOnFloor());
    // The slope passes through y = 0 under the body, so a height below -100 shows that the fall
    // went on past that level and did not end as it would on a floor.
    EXPECT_LT(Pos(b).y, -100.0f);
}

// Looking for a floor belongs to falling. Without gravity no foot is probed, so a body hanging 10
// units above the floor is not reported as standing on it.
TEST_F(Scene, GravityOffCastsNoProbe) {
    Floor();
    MovingBody* b = ModelBody({0, 10, 0});
    b->SetGravity(false);
    Frames(1);
    EXPECT_FALSE(b->IsOnFloor());
    EXPECT_EQ(b->probeCount, 0);
}

// The spheres have radius 30 and their centres are 40 apart, so they overlap by 60 - 40 = 20. Each
// body is pushed by half of that, 10 units, away from the other: a towards -x and c towards +x.
TEST_F(Scene, TwoBodiesMeetAndGetEachOthersContact) {
    MovingBody* a = ModelBody({0, 500, 0});
    MovingBody* c = ModelBody({40, 500, 0});
    EXPECT_NE(a->collisionId, c->collisionId);
    a->SetGravity(false);
    c->SetGravity(false);
    // Both bodies run before the world update. Run empties a body's contact list, so running one
    // after the update would throw away the records this test reads.
    a->Run();
    c->Run();
    CollisionMan.WorldCollisionUpdate();
    ASSERT_EQ(a->collisionModel.records.size(), 1u);
    ASSERT_EQ(c->collisionModel.records.size(), 1u);
    const COLLISION_REC& ra = a->collisionModel.records.front();
    const COLLISION_REC& rc = c->collisionModel.records.front();
    EXPECT_EQ(ra.otherId, c->id);
    EXPECT_EQ(rc.otherId, a->id);
    EXPECT_EQ(ra.otherKind, 1);
    EXPECT_NEAR(ra.push.x, -10.0f, 1e-4f) << "half of the other's depth, along its normal";
    EXPECT_NEAR(rc.push.x, 10.0f, 1e-4f);
    EXPECT_TRUE(a->flagsA & ENTITY_COLLIDED);
    // The next run drops what was not consumed.
    a->Run();
    EXPECT_TRUE(a->collisionModel.records.empty());
}

// FromSpawn gives a child its parent's collision id when the parent has a model. Otherwise the
// child takes the next id from the counter.
TEST_F(Scene, ChildrenOfAModelParentShareItsCollisionId) {
    MovingBody* parent = ModelBody({0, 0, 0});
    // Made with new and not through Body, so the test deletes it itself.
    MovingBody* child = new MovingBody;
    child->FromSpawn(parent->id, nullptr);
    EXPECT_EQ(child->collisionId, parent->collisionId);
    MovingBody* plain = Body({0, 0, 0});
    MovingBody* other = new MovingBody;
    other->FromSpawn(plain->id, nullptr);
    // The sum is computed as int, and the cast brings it back to 16 bits so the comparison also
    // holds when the counter wraps from 65535 to 0.
    EXPECT_EQ(other->collisionId, static_cast<unsigned short>(plain->collisionId + 1)) << "no model: a fresh id";
    delete child;
    delete other;
}

TEST_F(Scene, LineTestsIgnoreTheirOwnModelAndSeeTheOther) {
    MovingBody* a = ModelBody({0, 0, 0});
    MovingBody* c = ModelBody({200, 0, 0});
    EXPECT_TRUE(a->LineOfSightToPosition(Pos(a)));
    // The other sphere covers x from 170 to 230, so a line that ends at 100 stops short of it,
    // while one to 400 runs right through.
    EXPECT_TRUE(a->LineOfSightToPosition({100, 0, 0}));
    // The other body's I-am bits (0x28) share bit 8 with the sight group 9.
    EXPECT_FALSE(a->LineOfSightToPosition({400, 0, 0}));
    a->sightSurfaceMask = 0;
    // The I-am bits 0x28 contain 8 as well, so the body still blocks the line when the empty mask
    // is replaced by 8.
    EXPECT_FALSE(a->LineOfSightToPosition({400, 0, 0})) << "mask 0 means 8";
    // The line does strike c's sphere, but a hit on the target itself counts as seeing it.
    EXPECT_TRUE(Entity::EntityToEntityVisibility(a->id, c->id, nullptr)) << "the hit names its owner";
}

// ---- the contact filter on hand-built pair lists --------------------------------

struct Filter : PhysicsWorld {
    MColObject objA, objB, objWorld;
    MovingBody *a = nullptr, *b = nullptr;
    // Storage for one pair, overwritten by each call of Pair. Queued contacts keep a pointer to
    // the partner record in here, so that pointer describes the newest pair and not the one it was
    // queued from.
    MColObjRec recs[2];

    void SetUp() override {
        PhysicsWorld::SetUp();
        a = Body({0, 0, 0});
        b = Body({10, 0, 0});
        objA.userData = static_cast<Entity*>(a);
        objA.userKind = 1;
        objB.userData = static_cast<Entity*>(b);
        objB.userKind = 1;
    }
    // One pair: A's record first, then B's.
    MColObjRec* Pair(MColObject& first, MColObject& second, unsigned short reportA = 1, unsigned char kind = 1,
                     unsigned short numA = 0, unsigned short numB = 0) {
        // The two records are linked both as list neighbours and as partners. Point, normal, depth
        // (4 against 6) and surface bits (0x11 against 0x22) differ on purpose between the sides,
        // so a value taken from the wrong side shows in the result.
        recs[0] = MColObjRec{nullptr, &recs[1], &first, nullptr, nullptr, &recs[1], 1, reportA,
                             ColDescript{{1, 2, 3}, {1, 0, 0}, 4, numA, 0x11, 0, kind, 0}};
        recs[1] = MColObjRec{&recs[0], nullptr, &second, nullptr, nullptr, &recs[0], 1, 1,
                             ColDescript{{5, 6, 7}, {0, 0, -1}, 6, numB, 0x22, 0, kind, 0}};
        return recs;
    }
    size_t Count(MovingBody* e) const { return e->collisionModel.records.size(); }
};

TEST_F(Filter, EntityPairsQueueOnBothSides) {
    WORLDCollisionManager::QueueContacts(Pair(objA, objB));
    ASSERT_EQ(Count(a), 1u);
    ASSERT_EQ(Count(b), 1u);
    const COLLISION_REC& r = a->collisionModel.records.front();
    EXPECT_EQ(r.otherId, b->id);
    EXPECT_EQ(r.ownContactNumber, 0);
    EXPECT_EQ(r.surfaceBits, 0x22);
    // a is pushed along b's normal by half of b's depth: (0, 0, -1) * 6 / 2. In return b gets (1,
    // 0, 0) * 4 / 2 = (2, 0, 0). Point and surface bits likewise come from the other side, and the
    // contact number from the entity's own record.
    EXPECT_EQ(r.push, (Vec3f{0, 0, -3}));
    EXPECT_EQ(r.contactPoint, (Vec3f{5, 6, 7}));
    EXPECT_EQ(r.partner, &recs[1]);
    EXPECT_EQ(b->collisionModel.records.front().push, (Vec3f{2, 0, 0}));
    EXPECT_TRUE(a->flagsA & ENTITY_COLLIDED);
}

// One parent link is enough to drop the pair for both sides, and the drop comes before the
// collided bit is set.
TEST_F(Filter, ParentAndChildNeverCollide) {
    b->parentId = a->id;
    WORLDCollisionManager::QueueContacts(Pair(objA, objB));
    EXPECT_EQ(Count(a) + Count(b), 0u);
    EXPECT_FALSE(a->flagsA & ENTITY_COLLIDED);
    EXPECT_FALSE(b->flagsA & ENTITY_COLLIDED);
}

// One passive entity in a pair still leaves a record on both sides, and two passive ones leave
// none. A passive entity also ignores contacts with the world.
TEST_F(Filter, PassiveBitRules) {
    a->flagsA |= ENTITY_PASSIVE_COLLISION;
    WORLDCollisionManager::QueueContacts(Pair(objA, objB));
    EXPECT_EQ(Count(a), 1u) << "a passive entity gets its record";
    EXPECT_FALSE(a->flagsA & ENTITY_COLLIDED) << "but no collided bit";
    EXPECT_EQ(Count(b), 1u);
    EXPECT_TRUE(b->flagsA & ENTITY_COLLIDED);

    // Records pile up over calls, so both lists are emptied before the next pair is counted.
    a->collisionModel.records.clear();
    b->collisionModel.records.clear();
    b->flagsA |= ENTITY_PASSIVE_COLLISION;
    WORLDCollisionManager::QueueContacts(Pair(objA, objB));
    EXPECT_EQ(Count(a) + Count(b), 0u);
    WORLDCollisionManager::QueueContacts(Pair(objWorld, objA));
    EXPECT_EQ(Count(a), 0u) << "no world contacts for a passive entity";
}

TEST_F(Filter, ReportValueZeroAndKindThreeNumbers) {
    // A report value of 0 on a's record silences a completely, without record or collided bit,
    // while b is still told about the contact.
    WORLDCollisionManager::QueueContacts(Pair(objA, objB, 0));
    EXPECT_EQ(Count(a), 0u);
    EXPECT_FALSE(a->flagsA & ENTITY_COLLIDED);
    EXPECT_EQ(Count(b), 1u);

    b->collisionModel.records.clear();
    WORLDCollisionManager::QueueContacts(Pair(objA, objB, 1, 3, 0, 0));
    EXPECT_EQ(Count(a), 1u) << "kind 3 with zero numbers is queued";
    a->collisionModel.records.clear();
    // The call before may have set the bit. It is cleared so that the last check proves the next
    // call sets it.
    a->flagsA &= ~ENTITY_COLLIDED;
    // For kind 3 the numbers decide: with 0 and 5 a gets no record although the pair does mark it
    // as collided.
    WORLDCollisionManager::QueueContacts(Pair(objA, objB, 1, 3, 0, 5));
    EXPECT_EQ(Count(a), 0u);
    EXPECT_TRUE(a->flagsA & ENTITY_COLLIDED) << "the collided bit comes first";
}

TEST_F(Filter, WorldContactPushesTheFullDepthAgainstTheOwnNormal) {
    WORLDCollisionManager::QueueContacts(Pair(objWorld, objA));
    ASSERT_EQ(Count(a), 1u);
    const COLLISION_REC& r = a->collisionModel.records.front();
    EXPECT_EQ(r.otherId, -1);
    EXPECT_EQ(r.otherKind, 0);
    EXPECT_EQ(r.surfaceBits, 0x11);
    // Against the world there is nobody to share the push, so the whole depth 6 is used, against
    // a's own normal (0, 0, -1), giving +6 in z. The negative zeros compare equal to 0. The stored
    // contact normal is the world's.
    EXPECT_EQ(r.push, (Vec3f{-0.0f, -0.0f, 6}));
    EXPECT_EQ(r.contactNormal, (Vec3f{1, 0, 0}));
    EXPECT_FALSE(a->flagsA & ENTITY_COLLIDED);
    // Queued at the front: newest first.
    WORLDCollisionManager::QueueContacts(Pair(objWorld, objA, 1, 2, 0, 9));
    EXPECT_EQ(a->collisionModel.records.front().ownContactNumber, 9);
}

// ---- small rules --------------------------------------------------------------------

TEST_F(PhysicsWorld, PushMergeHealthTriggerAreas) {
    MovingBody* e = Body({0, 0, 0});
    Vec3f total{0, 0, 0};
    e->UpdateCollisionDisplacement({4, -2, 0}, total);
    e->UpdateCollisionDisplacement({7, 5, 0}, total);
    // Pushes merge per axis. In x 4 and 7 agree in sign, so the larger one stays and they do not
    // add up to 11. In y -2 and 5 oppose each other and are summed to 3.
    EXPECT_EQ(total, (Vec3f{7, 3, 0}));
    total = Vec3f{4, 0, 0};
    e->UpdateCollisionDisplacement({-7, 0, 0}, total);
    // Opposite signs again: 4 - 7 = -3.
    EXPECT_EQ(total.x, -3.0f);

    e->SetHealth(20);
    e->DecrementHealth(30, nullptr);
    // 20 - 30 is held at 0, so health does not turn negative.
    EXPECT_EQ(e->MyHealth(), 0.0f);
    e->SetHealth(100);
    e->IncrementHealth(50, 0);
    // Raising health is not capped at the 100 set before.
    EXPECT_EQ(e->MyHealth(), 150.0f);
    EXPECT_EQ(e->MyCollStatus(), COLLSTAT_STRIKABLE);
    EXPECT_TRUE(e->flagsA & ENTITY_COLLISIONABLE);

    WorldMapInfoNode node;
    node.radius = 100;
    node.position = Vec3f{170, 900, 0};
    // The node is 170 units away in the plane with a radius of 100 and still counts, so the test
    // reaches beyond the bare radius. The 900 units of height play no part.
    EXPECT_TRUE(e->IAmInTriggerArea(node)) << "circle, any height";
    node.shapeKind = WorldMapInfoNode::SHAPE_SPHERE;
    // With height included the distance is about 916, far outside.
    EXPECT_FALSE(e->IAmInTriggerArea(node));
    node.shapeKind = WorldMapInfoNode::SHAPE_BOXES;
    node.boxes.push_back({MathLib::BBox3({50, -10, -10}, {60, 10, 10})});
    // The body at the origin is not within the box's bounds, yet it counts as inside: the box test
    // has some slack, like the circle.
    EXPECT_TRUE(e->IAmInTriggerArea(node));
    // A shape kind the test does not know contains nothing.
    node.shapeKind = 9;
    EXPECT_FALSE(e->IAmInTriggerArea(node));
}

// Collision needs a model. Without one SetCollision changes nothing, no model id is handed out and
// a run yields no records, but the body still takes its number from the id counter.
TEST_F(PhysicsWorld, WithoutAModelNothingRegistersAndIdsCount) {
    MovingBody* a = Body({0, 0, 0});
    MovingBody* b = Body({0, 0, 0});
    EXPECT_EQ(b->collisionId, static_cast<unsigned short>(a->collisionId + 1));
    unsigned short out = 0;
    EXPECT_FALSE(a->MyModelCollisionID(out));
    a->SetCollision(ENTITYcollisionable::COLL_STREE);
    EXPECT_FALSE(a->flagsA & ENTITY_COLLISION_ON);
    a->Run();
    EXPECT_TRUE(a->collisionModel.records.empty());
}

} // namespace
