#include "Components/EntityLibs/MovementModifier.h"
#include "collision/Collision.h"
#include "tools/lib/CollisionWriter.h"
#include "SentientScene.h"

namespace {

using MathLib::Vec3f;

struct Plain : Entity {};

struct Routers : SentientScene {
    RoomRouter* room = nullptr;
    BrondelLevelRouter* level = nullptr;
    ScriptedStrat* asker = nullptr;
    void SetUp() override {
        SentientScene::SetUp();
        asker = Create(AddRecord({0, 0, 0}));
    }
    void AddRoom() {
        room = new RoomRouter;
        world->AddEntityToWorld(room, 0);
        room->Run();
    }
    void AddLevel() {
        level = new BrondelLevelRouter;
        world->AddEntityToWorld(level, 0);
        level->InitialiseEntityMembers();
    }
    Entity* Member(Vec3f at, const char* group) {
        auto* e = new Plain;
        e->matrix.row[3] = {at.x, at.y, at.z, 1};
        world->AddEntityToWorld(e, 0);
        world->WORLDAddToWorldGroup(e->id, group);
        return e;
    }
    // The codes of the reply blocks of one router type.
    std::vector<int> Codes(ROUTERTYPE type) {
        std::vector<int> out;
        while (asker->GetNextRouterMessage(type)) {
            int code = 0;
            asker->ReadRouterOP(type, code);
            out.push_back(code);
        }
        return out;
    }
};

TEST_F(Routers, FindNearestAndItsFailures) {
    AddRoom();
    ASSERT_TRUE(asker->GetMyRoomRouter());
    Member({0, 0, std::sqrt(10.0f)}, "GUARDS");
    Entity* second = Member({0, 2, 0}, "GUARDS");
    Member({2, 0, 0}, "GUARDS");
    ASSERT_TRUE(asker->MakeRoutePacketRequest(ROUTEREQ_FIND_NEAREST, "GUARDS", {0, 0, 0}, -1));
    ASSERT_TRUE(asker->GetNextRouterMessage(ROUTER_ROOM));
    int code = 0, found = -1;
    asker->ReadRouterOP(ROUTER_ROOM, code);
    asker->ReadRouterID(ROUTER_ROOM, found);
    EXPECT_EQ(code, MSG_ROUTE_NEAREST_FOUND);
    EXPECT_EQ(found, second->id);
    EXPECT_FALSE(asker->GetNextRouterMessage(ROUTER_ROOM));
    EXPECT_EQ(asker->roomReply, nullptr);

    EXPECT_FALSE(asker->MakeRoutePacketRequest(ROUTEREQ_FIND_NEAREST, "NOBODY", {0, 0, 0}, -1));
    EXPECT_EQ(Codes(ROUTER_ROOM), std::vector<int>{MSG_ROUTE_NONE_FOUND});
    // A name longer than the request's field is cut, not overrun.
    std::string longName(400, 'G');
    EXPECT_FALSE(asker->MakeRoutePacketRequest(ROUTEREQ_FIND_NEAREST, longName.c_str(), {0, 0, 0}, -1));
    EXPECT_EQ(std::string(asker->pendingRequest->name), std::string(255, 'G'));
    EXPECT_FALSE(asker->MakeRoutePacketRequest(ROUTEREQ_NONE, nullptr, {0, 0, 0}, -1));
}

TEST_F(Routers, StatusWithoutRoutersAndLevelRequests) {
    EXPECT_FALSE(asker->GetMyRoomRouter());
    EXPECT_FALSE(asker->SendRouterCommand());
    EXPECT_EQ(Codes(ROUTER_LEVEL), std::vector<int>{MSG_ROUTE_NO_REQUEST});
    EXPECT_FALSE(asker->MakeRoutePacketRequest(ROUTEREQ_POSITION_DIRECT, nullptr, {1, 2, 3}, -1));
    EXPECT_EQ(Codes(ROUTER_LEVEL), std::vector<int>{MSG_ROUTE_NO_ROUTER});

    AddRoom();
    asker->GetMyRoomRouter();
    EXPECT_FALSE(asker->MakeRoutePacketRequest(PACKETREQUESTOPERATION(12), nullptr, {0, 0, 0}, -1));
    AddLevel();
    ASSERT_TRUE(asker->GetMyLevelRouter());
    EXPECT_FALSE(asker->MakeRoutePacketRequest(PACKETREQUESTOPERATION(12), nullptr, {0, 0, 0}, -1));
    int missing = 999;
    EXPECT_FALSE(asker->MakeRoutePacketRequest(ROUTEREQ_ENTITY_DIRECT, nullptr, {0, 0, 0}, missing));
    EXPECT_EQ(Codes(ROUTER_ROOM), std::vector<int>{MSG_ROUTE_NO_TARGET});
}

TEST_F(Routers, RoutedRequestGivesOneWaypointPerNode) {
    AddRoom();
    std::vector<WorldMapNavNode> nodes(3);
    const Vec3f at[3] = {{10, 0, 0}, {10, 0, 100}, {200, 0, 100}};
    for (int i = 0; i < 3; ++i) {
        nodes[static_cast<size_t>(i)].number = i;
        nodes[static_cast<size_t>(i)].position = at[i];
        if (i) nodes[static_cast<size_t>(i)].links.push_back(i - 1);
        if (i < 2) nodes[static_cast<size_t>(i)].links.push_back(i + 1);
    }
    world->GetWorldMap().SetNavNodes(nodes);
    asker->GetMyRoomRouter();
    ASSERT_TRUE(asker->MakeRoutePacketRequest(ROUTEREQ_POSITION_ROUTED, nullptr, {210, 0, 100}, -1));
    std::vector<int> ids;
    while (asker->GetNextRouterMessage(ROUTER_ROOM)) {
        int id = 0;
        asker->ReadRouterID(ROUTER_ROOM, id);
        ids.push_back(id);
    }
    EXPECT_EQ(ids, (std::vector<int>{0, 1, 2, -1}));
    // Unlinked nodes: no route, no answer.
    for (auto& n : nodes) n.links.clear();
    world->GetWorldMap().SetNavNodes(nodes);
    EXPECT_FALSE(asker->MakeRoutePacketRequest(ROUTEREQ_POSITION_ROUTED, nullptr, {210, 0, 100}, -1));
    EXPECT_EQ(asker->roomReply, nullptr);
}

// Which request each route-building mode sends (the line to the goal is
// clear here, so the routed modes 2 and 3 become direct ones).
TEST_F(Routers, RouteBuildingModeToRequest) {
    AddRoom();
    asker->GetMyRoomRouter();
    Entity* target = Member({0, 0, 50}, "TARGETS");
    struct Case {
        int mode;
        int op;
        int orders;
        int index; // the order index after the build
    };
    const Case cases[] = {{0, 4, 1, 0}, {1, 3, 1, 1}, {2, 4, 1, 0}, {3, 4, 1, 0},
                          {4, 3, 1, 1}, {5, 4, 1, 0}, {6, 0, 0, 0}};
    for (const Case& c : cases) {
        int id = target->id;
        bool built = asker->BuildRouteToGoal(c.mode, id, {0, 0, 80}, false);
        EXPECT_EQ(built, c.orders > 0) << "mode " << c.mode;
        if (c.op) {
            EXPECT_EQ(asker->pendingRequest->operation, c.op) << "mode " << c.mode;
        }
        EXPECT_EQ(asker->routeOrderCount, c.orders) << "mode " << c.mode;
        EXPECT_EQ(asker->routeOrderIndex, c.index) << "mode " << c.mode;
        EXPECT_EQ(asker->routeFlags & 0x6, 0x2) << "mode " << c.mode;
    }
    // Fetching three orders: true three times, the last one flagged.
    asker->routeOrders = {{0x30004, {1, 0, 0}, 0}, {0x30004, {2, 0, 0}, 0}, {0x30004, {3, 0, 0}, 0}};
    asker->routeOrderIndex = 0;
    asker->routeFlags = 0;
    EXPECT_TRUE(asker->FetchNextRouteCommand());
    EXPECT_TRUE(asker->FetchNextRouteCommand());
    EXPECT_FALSE(asker->routeFlags & ROUTE_FLAG_LAST_ORDER);
    EXPECT_TRUE(asker->FetchNextRouteCommand());
    EXPECT_TRUE(asker->routeFlags & ROUTE_FLAG_LAST_ORDER);
    EXPECT_FALSE(asker->FetchNextRouteCommand());
    asker->PopLastRouteCommand();
    EXPECT_TRUE(asker->routeFlags & ROUTE_FLAG_LAST_ORDER);
    asker->PopLastRouteCommand();
    EXPECT_FALSE(asker->routeFlags & ROUTE_FLAG_LAST_ORDER);
    EXPECT_EQ(asker->currentOrderPosition.x, 2.0f);
}

// A wall between the entity and the goal: the routed modes ask for a node
// route, and fall back to the direct request when none exists.
TEST_F(Routers, BlockedGoalAsksForANodeRouteAndFallsBack) {
    using namespace Collision;
    auto* tree = new BTree;
    std::vector<tools::ColTri> tris;
    const float lo[3] = {-100, -50, 80}, hi[3] = {100, 100, 120};
    tools::AddSolidBox(tris, lo, hi, 1, 0xffef);
    std::string err;
    ASSERT_TRUE(tools::MakeBTree(tris, *tree, err)) << err;
    MColObject* wall = WorldCollisionMgr().New_MColObject();
    wall->btree = tree;
    wall->iAm = 0x11;
    WorldCollisionMgr().SetObjDisposition(wall, MCollisionMgr::PASSIVE_TREE);
    AddRoom();
    asker->GetMyRoomRouter();
    const Vec3f goal{0, 0, 200};
    ASSERT_FALSE(asker->LineOfMovementToPosition(goal));

    int id = -1;
    EXPECT_TRUE(asker->BuildRouteToGoal(2, id, goal, false));
    EXPECT_EQ(asker->pendingRequest->operation, ROUTEREQ_POSITION_DIRECT);
    EXPECT_EQ(asker->routeOrderCount, 1);
    EXPECT_EQ(asker->routeFlags & 0x6, 0x2);

    std::vector<WorldMapNavNode> nodes(2);
    nodes[0] = {0, {150, 0, 0}, {1}};
    nodes[1] = {1, {150, 0, 200}, {0}};
    world->GetWorldMap().SetNavNodes(nodes);
    EXPECT_TRUE(asker->BuildRouteToGoal(2, id, goal, false));
    EXPECT_EQ(asker->pendingRequest->operation, ROUTEREQ_POSITION_ROUTED);
    EXPECT_EQ(asker->routeOrderCount, 3);
    EXPECT_EQ(asker->routeFlags & 0x6, 0x4);

    WorldCollisionMgr().Delete_MColObject(wall);
    delete tree;
}

TEST(RouterFactories, IdsAndBases) {
    EXPECT_EQ(RoomRouterFactoryBase.GetEntityID(), 3579);
    EXPECT_EQ(RoomRouterFactoryBase.GetParentEntityID(), 9591);
    EXPECT_EQ(BrondelLevelRouterFactoryBase.GetParentEntityID(), 10583);
    EXPECT_EQ(BrondelLevelRouterFactoryBase.GetEntityID(), EntityClassIDFromName("BrondelLevelRouter"));
    Entity* room = RoomRouterFactoryBase.Create();
    EXPECT_NE(dynamic_cast<ENTITYROUTERroom*>(room), nullptr);
    delete room;
}

TEST(Bezier, MidpointAndLongCurvesStayFinite) {
    const Vec3f q[3] = {{0, 0, 0}, {4, 8, 0}, {8, 0, 4}};
    Vec3f p = BezierPoint(q, 2, 0.5f);
    EXPECT_FLOAT_EQ(p.x, 0.0f / 4 + 4.0f / 2 + 8.0f / 4);
    EXPECT_FLOAT_EQ(p.y, 4.0f);
    EXPECT_FLOAT_EQ(p.z, 1.0f);
    std::vector<Vec3f> many(301, Vec3f{1000, -5, 3});
    Vec3f far = BezierPoint(many.data(), 300, 0.37f);
    EXPECT_NEAR(far.x, 1000.0f, 0.01f);
    EXPECT_NEAR(far.y, -5.0f, 0.001f);
}

TEST_F(SentientScene, MovementModifierStartsIdleAndFinishesInRange) {
    ScriptedStrat* s = Create(AddRecord({0, 0, 0}));
    EXPECT_TRUE(s->MoveCompleted()); // never moved
    ASSERT_TRUE(s->MakeMove({39.9f, 500, 0}, 40, 0, 180, 0x20, 1));
    EXPECT_TRUE(s->MoveCompleted()); // made, not started
    MovementModifier* m = s->movementModifier;
    m->goal = {40.0f, 500, 0};
    m->options = 0x20;
    m->arrivalRange = 40;
    s->StartMove();
    m->Run();
    EXPECT_FALSE(s->MoveCompleted()); // 40.0 is not within 40
    m->goal = {39.9f, -300, 0};
    m->Run();
    EXPECT_TRUE(s->MoveCompleted());
    EXPECT_GT(m->slowDownDistance, 0.0f);
    EXPECT_GT(m->stuckTimeLimit, 0.0f);

    // Stuck: no travel for the limit's time sets the bit; travel clears it
    // and shrinks the stuck time by a tenth.
    world->frameStep = 0.5f;
    m->minimumTravel = 0.1f;
    m->stuckTimeLimit = 1.0f;
    m->CheckForStuck();
    m->CheckForStuck();
    EXPECT_TRUE(m->options & MOVEOPT_STUCK);
    s->SetPosition({20, 0, 0});
    m->CheckForStuck();
    EXPECT_FALSE(m->options & MOVEOPT_STUCK);
    EXPECT_FLOAT_EQ(m->stuckTime, 0.9f);
    s->KillMove();
    EXPECT_EQ(s->movementModifier, nullptr);
}

TEST_F(SentientScene, AnimatedRouteMovesMergeShortLegsAndKeepGoing) {
    world->frameStep = 1.0f / 30.0f;
    ScriptedStrat* s = Create(AddRecord({0, 0, 0}));
    s->routeOrders = {
        {0x30004, {0, 0, 0}, 0}, {0x30004, {30, 0, 0}, 0}, {0x30004, {60, 0, 0}, 0}, {0x30004, {200, 0, 0}, 0}};
    s->routeOrderIndex = 0;
    s->FetchNextRouteCommand();
    AnimatedMovementModifier m({10, 0, 0}, 40, 0, 10, 0x2D, 1, s);
    m.status = 0;
    m.Run(); // within range of the goal, but orders remain: not done
    EXPECT_FALSE(m.status & MOVESTAT_DONE);
    EXPECT_TRUE(m.curveActive);
    EXPECT_EQ(m.firstOrder, 0);
    EXPECT_EQ(m.lastOrder, 2); // the long leg after waypoint 2 ends the curve
    EXPECT_EQ(ScriptedStrat::Text(m.curveEnd), "160,0,0");
    float dx = m.aimPoint.x;
    EXPECT_GE(dx * dx + m.aimPoint.z * m.aimPoint.z, 1600.0f);

    // With the goal in sight the move ends at once and gives up the route.
    AnimatedMovementModifier seen({500, 0, 0}, 40, 0, 10, 0x4D, 1, s);
    seen.status = 0;
    seen.Run();
    EXPECT_EQ(seen.status, 0x3);
    EXPECT_EQ(s->routeOrderIndex, 4);
}

// A curve starts at the current order: with none fetched yet (or no orders at
// all) there is no order before the index to start from, and none is read.
TEST_F(SentientScene, AnimatedRouteMoveWithoutACurrentOrderStartsNoCurve) {
    ScriptedStrat* s = Create(AddRecord({0, 0, 0}));
    for (bool withOrders : {true, false}) {
        s->ResetRouteOrders();
        if (withOrders) s->routeOrders = {{0x30004, {30, 0, 0}, 0}, {0x30004, {60, 0, 0}, 0}};
        s->SetPosition({0, 0, 0});
        AnimatedMovementModifier m({500, 0, 0}, 40, 0, 10, 0x2D, 1, s);
        m.status = 0;
        s->SetPosition({50, 0, 0}); // beyond the arrival range of the first aim point, within 100
        m.Run();
        EXPECT_FALSE(m.curveActive) << withOrders;
        EXPECT_EQ(s->routeOrderIndex, 0) << withOrders;
    }
}

TEST(CurveParameter, RunsOfStepsLandWhereSingleStepsDo) {
    const struct {
        float t, step, limit;
    } cases[] = {
        {0.0f, 1.0f / 60000.0f, 0.9f},     // a frame at 60 Hz
        {0.0f, 5e-7f, 0.3f},               // a 0.5 ms step
        {0.1f, 0x1p-27f, 0.1001f},         // a step of exactly half the spacing: ties
        {0.1f, 0x1.8p-26f, 0.1002f},       // one and a half spacings: ties, odd
        {0.25f, 0x1p-30f, 0.2500005f},     // below half the spacing: one spacing a step
        {0.49f, 3e-6f, 0.99999f},          // across a power of two
        {0.0f, 0.3f, 0.95f},               // few big steps
    };
    for (const auto& c : cases) {
        float single = c.t;
        for (;;) {
            float next = StepCurveParameter(single, c.step);
            if (next > c.limit) break;
            single = next;
        }
        EXPECT_EQ(single, StepCurveParameterUpTo(c.t, c.step, c.limit)) << c.t << " " << c.step << " " << c.limit;
    }
    EXPECT_EQ(0.5f, StepCurveParameterUpTo(0.5f, 0.0f, 1.0f)); // no step, no move
    EXPECT_GT(StepCurveParameter(0.75f, 1e-12f), 0.75f);      // too small to add: the next float up
}

// The aim-point search along a route curve over legs shorter than the
// arrival range: the same point and parameter as stepping the parameter one
// step at a time and computing every point, with little work per frame.
struct CurveCase {
    float frameStep;
    float spacing;
    int legs;
};

class RouteCurve : public SentientScene, public ::testing::WithParamInterface<CurveCase> {};

TEST_P(RouteCurve, AimPointMatchesStepByStepSearch) {
    const CurveCase c = GetParam();
    world->frameStep = c.frameStep;
    ScriptedStrat* s = Create(AddRecord({0, 0, 0}));
    s->routeOrders.clear();
    for (int i = 0; i <= c.legs + 2; ++i)
        s->routeOrders.push_back({0x30004, {c.spacing * static_cast<float>(i), 0, (i % 2) ? 5.0f : -5.0f}, 0});
    MovementModifier m({1000, 0, 0}, 40, 0, 10, 0x2D, 1, s);
    m.curveActive = 1;
    m.curveT = 0;
    m.curveStart = {0, 0, 0};
    m.firstOrder = 0;
    m.lastOrder = c.legs;
    m.curveEnd = s->routeOrders[static_cast<size_t>(c.legs + 1)].position;
    m.aimPoint = {0, 0, 0};
    s->routeOrderIndex = c.legs + 1;

    // Step by step, every point computed.
    const int n = m.lastOrder - m.firstOrder + 2;
    std::vector<Vec3f> q(static_cast<size_t>(n) + 1);
    q[0] = m.curveStart;
    for (int k = 1; k < n; ++k) q[static_cast<size_t>(k)] = s->routeOrders[static_cast<size_t>(k - 1)].position;
    q[static_cast<size_t>(n)] = m.curveEnd;
    const float step = m.curveStep * c.frameStep;
    float t = 0;
    Vec3f aim{};
    while (t != 1.0f) {
        t = StepCurveParameter(t, step);
        if (t > 1.0f) {
            t = 1.0f;
            aim = m.curveEnd;
        } else {
            aim = BezierPoint(q.data(), n, t);
        }
        if (aim.x * aim.x + aim.z * aim.z >= 1600.0f) break;
    }
    ASSERT_TRUE(m.GetNextAimPos());
    EXPECT_EQ(t, m.curveT);
    EXPECT_EQ(aim.x, m.aimPoint.x);
    EXPECT_EQ(aim.z, m.aimPoint.z);
}

INSTANTIATE_TEST_SUITE_P(Legs, RouteCurve,
                         ::testing::Values(CurveCase{1.0f / 60.0f, 10.0f, 6}, CurveCase{1.0f / 30.0f, 25.0f, 3},
                                           CurveCase{0.0005f, 8.0f, 4}, CurveCase{0.0005f, 30.0f, 12}));

TEST_F(SentientScene, RouteCurveSearchEndsWhenTheStepIsBelowTheParameterSpacing) {
    // 0.001 × the frame step no longer moves the parameter once it is past
    // about 2^-17: the search still ends, out of the arrival range.
    world->frameStep = 1e-9f;
    ScriptedStrat* s = Create(AddRecord({0, 0, 0}));
    s->routeOrders.clear();
    for (int i = 0; i < 8; ++i) s->routeOrders.push_back({0x30004, {10.0f * static_cast<float>(i), 0, 0}, 0});
    MovementModifier m({1000, 0, 0}, 40, 0, 10, 0x2D, 1, s);
    m.curveActive = 1;
    m.curveT = 0;
    m.curveStart = {0, 0, 0};
    m.lastOrder = 5;
    m.curveEnd = s->routeOrders[6].position;
    m.aimPoint = {0, 0, 0};
    s->routeOrderIndex = 6;
    ASSERT_TRUE(m.GetNextAimPos());
    EXPECT_GE(m.aimPoint.x * m.aimPoint.x + m.aimPoint.z * m.aimPoint.z, 1600.0f);
    EXPECT_GT(m.curveT, 0.0f);
    EXPECT_LT(m.curveT, 1.0f);
}

} // namespace
