// A* paths and retreats over navigation nodes, the path manager's time
// slicing, the walk and sight tests, and the bank level's nodes seen from
// where its agents and NPCs start their paths.
#include <cmath>
#include <list>
#include <random>
#include <string>
#include <vector>

#include "game/ai/Path.h"
#include "tests/game/ai/AIScene.h"
#include "tests/game/ai/AIWalls.h"
#include "tools/lib/DemoLevels.h"

using namespace aitest;

namespace {

// A plain reference of the search: unsorted lists with front insertion and
// a strict less-than scan, the goal taken when generated, parents set
// whenever a cost drops.
struct RefNode {
    explicit RefNode(int i) : index(i) {}
    int index;
    RefNode* parent = nullptr;
    std::vector<RefNode*> children;
    int next = 0;
    float g = 0, h = 0, f = 0;
};

struct Reference {
    Reference(const std::vector<WorldMapNavNode>& n, int g) : nodes(n), goal(g) {}
    const std::vector<WorldMapNavNode>& nodes;
    int goal;
    std::list<RefNode*> open, closed;
    std::vector<std::unique_ptr<RefNode>> all;
    int expansions = 0; // steps that took a child

    float Cost(int a, int b) const { return (nodes[a].position - nodes[b].position).Magnitude(); }
    float Estimate(int i) const {
        const auto d = nodes[i].position - nodes[goal].position;
        return std::fabs(d.x) + std::fabs(d.y) + std::fabs(d.z);
    }
    RefNode* Find(std::list<RefNode*>& l, int i) {
        for (RefNode* n : l)
            if (n->index == i) return n;
        return nullptr;
    }
    void Update(RefNode* from) {
        std::list<RefNode*> q{from};
        while (!q.empty()) {
            RefNode* c = q.front();
            q.pop_front();
            for (RefNode* k : c->children) {
                const float g = Cost(c->index, k->index) + c->g;
                if (g < k->g) {
                    k->g = g;
                    k->f = g + k->h;
                    k->parent = c;
                    q.push_back(k);
                }
            }
        }
    }
    // The route's node indices, empty when the search fails.
    std::vector<int> Run(int start) {
        all.push_back(std::make_unique<RefNode>(start));
        RefNode* s = all.back().get();
        if (start == goal) return {start};
        s->h = s->f = Estimate(start);
        open.push_front(s);
        for (;;) {
            RefNode* best = nullptr;
            for (RefNode* n : open)
                if (!best || n->f < best->f) best = n;
            if (!best) return {};
            const auto& nav = nodes[best->index];
            int child = -1;
            bool skipped = false;
            while (best->next < nav.GetTotalConnectionCount()) {
                const int c = nav.GetConnection(best->next);
                if (best != s && best->parent && c == best->parent->index && !skipped) {
                    skipped = true;
                    ++best->next;
                    continue;
                }
                ++best->next;
                child = c;
                break;
            }
            if (child == -1) {
                open.remove(best);
                closed.push_front(best);
                continue;
            }
            ++expansions;
            if (child == goal) {
                std::vector<int> route{goal};
                for (RefNode* p = best; p; p = p->parent) route.insert(route.begin(), p->index);
                return route;
            }
            RefNode* known = Find(open, child);
            if (!known) known = Find(closed, child);
            if (known) {
                best->children.push_back(known);
                const float g = Cost(best->index, child) + best->g;
                if (g < known->g) {
                    known->parent = best;
                    known->g = g;
                    known->f = g + known->h;
                    Update(known);
                }
            } else {
                all.push_back(std::make_unique<RefNode>(child));
                RefNode* n = all.back().get();
                n->parent = best;
                best->children.push_back(n);
                n->g = Cost(best->index, child) + best->g;
                n->h = Estimate(child);
                n->f = n->g + n->h;
                open.push_front(n);
            }
        }
    }
};

struct Paths : AIScene {
    void SetUp() override {
        AIScene::SetUp();
        ASSERT_NE(ThePathManager, nullptr);
    }
    void Graph(std::vector<WorldMapNavNode> nodes) { world->GetWorldMap().SetNavNodes(std::move(nodes)); }
    static std::vector<int> RouteOf(const Path& p) {
        std::vector<int> r;
        for (const ASNode* n : p.Route()) r.push_back(n->nodeIndex);
        return r;
    }
    // Runs the search to its end outside the manager.
    static void Finish(Path& p) {
        for (int k = 0; k < 100000 && p.GetStatus() == PATH_SEARCHING; ++k) p.PathRun();
    }
};

// Random graphs, with free positions and with positions on a 100 lattice
// (many equal totals, so the tie order decides the expansions): the same
// routes, costs and number of expansions as the reference.
TEST_F(Paths, RoutesMatchTheReferenceOnRandomGraphs) {
    std::mt19937 rng(45);
    for (const bool lattice : {false, true}) {
        int compared = 0;
        for (int g = 0; g < 500; ++g) {
            const int n = 8 + static_cast<int>(rng() % 40);
            std::uniform_real_distribution<float> coord(0.0f, 1400.0f);
            auto place = [&] { return lattice ? static_cast<float>(rng() % 15) * 100.0f : coord(rng); };
            std::vector<WorldMapNavNode> nodes;
            for (int i = 0; i < n; ++i) {
                const float x = place(), z = place();
                nodes.push_back(Nav({x, 0.0f, z}, {}));
            }
            for (int i = 0; i < n; ++i) {
                const int links = 1 + static_cast<int>(rng() % 4);
                for (int k = 0; k < links; ++k) {
                    const int j = static_cast<int>(rng() % static_cast<unsigned>(n));
                    if (j == i) continue;
                    nodes[static_cast<size_t>(i)].links.push_back(j);
                    nodes[static_cast<size_t>(j)].links.push_back(i);
                }
            }
            const int start = static_cast<int>(rng() % static_cast<unsigned>(n));
            const int goal = static_cast<int>(rng() % static_cast<unsigned>(n));
            // Of nodes sharing a place the path starts and ends at the
            // lowest index (the nearest-node choice).
            auto firstAt = [&](int i) {
                int j = 0;
                while (!(nodes[static_cast<size_t>(j)].position == nodes[static_cast<size_t>(i)].position)) ++j;
                return j;
            };
            const int from = firstAt(start), to = firstAt(goal);
            Graph(nodes);
            Path p(-1, nodes[static_cast<size_t>(start)].position, nodes[static_cast<size_t>(goal)].position);
            Finish(p);
            const std::vector<int> route = RouteOf(p);
            Reference ref(nodes, to);
            const std::vector<int> expected = ref.Run(from);
            SCOPED_TRACE(testing::Message() << (lattice ? "lattice " : "free ") << g);
            if (expected.empty()) {
                EXPECT_EQ(p.GetStatus(), PATH_FAILED);
                continue;
            }
            ASSERT_EQ(p.GetStatus(), PATH_COMPLETE);
            EXPECT_EQ(route, expected);
            EXPECT_EQ(p.Expansions(), ref.expansions);
            float cost = 0.0f;
            for (size_t k = 1; k < expected.size(); ++k)
                cost += (nodes[static_cast<size_t>(expected[k])].position -
                         nodes[static_cast<size_t>(expected[k - 1])].position)
                            .Magnitude();
            EXPECT_FLOAT_EQ(p.RouteCost(), cost);
            ++compared;
        }
        EXPECT_GT(compared, 0);
    }
}

TEST_F(Paths, EdgeCasesOfTheSearch) {
    // 0 start, 1 and 2 the two equal ways, 3 the goal; 4 adjacent to 0.
    Graph({Nav({0, 0, 0}, {1, 2, 4}), Nav({100, 0, 100}, {0, 3}), Nav({100, 0, -100}, {0, 3}),
           Nav({200, 0, 0}, {1, 2}), Nav({-100, 0, 0}, {0})});
    {
        SCOPED_TRACE("start and end nearest one node: complete at once, one node");
        Path p(-1, {1, 0, 1}, {-1, 0, -1});
        EXPECT_EQ(p.GetStatus(), PATH_COMPLETE);
        EXPECT_EQ(RouteOf(p), std::vector<int>{0});
        EXPECT_FALSE(ThePathManager->Holds(&p));
    }
    {
        SCOPED_TRACE("equal totals: the newest is expanded first");
        Path p(-1, {0, 0, 0}, {200, 0, 0});
        EXPECT_EQ(p.GetStatus(), PATH_SEARCHING);
        EXPECT_TRUE(ThePathManager->Holds(&p));
        Finish(p);
        EXPECT_EQ(RouteOf(p), (std::vector<int>{0, 2, 3}));
    }
    {
        SCOPED_TRACE("a goal adjacent to the start is taken when generated");
        Path p(-1, {-100, 0, 0}, {0, 0, 0});
        p.PathRun();
        EXPECT_EQ(p.GetStatus(), PATH_COMPLETE);
        EXPECT_EQ(p.Steps(), 1);
        EXPECT_EQ(RouteOf(p), (std::vector<int>{4, 0}));
    }
    {
        SCOPED_TRACE("no node within 2000 of the start");
        Path p(-1, {5000, 0, 5000}, {0, 0, 0});
        EXPECT_EQ(p.GetStatus(), PATH_FAILED);
        EXPECT_EQ(Count("PATH: Error! No start node seen"), 1);
    }
}

// The node a search starts and ends at: the nearest closer than 2000, the
// first in the table among equals, found through the map's node grid, is
// the one a scan of the table finds. Lattice points give ties (a query at a
// square's centre is equally far from four nodes), a far cluster leaves
// most of the grid's cells empty, and duplicates, a node that is not a
// number and points just inside and outside the reach are among them.
TEST_F(Paths, NearestNodesAreThoseAScanOfTheTableFinds) {
    std::vector<WorldMapNavNode> nodes;
    for (int z = 0; z < 20; ++z)
        for (int x = 0; x < 20; ++x) nodes.push_back(Nav({x * 100.0f, 0, z * 100.0f}, {}));
    for (int k = 0; k < 30; ++k) nodes.push_back(Nav({40000.0f + k * 37.0f, 50, 40000.0f - k * 53.0f}, {}));
    nodes.push_back(Nav({500, 0, 500}, {}));  // a duplicate of an earlier node
    nodes.push_back(Nav({std::nanf(""), 0, 0}, {}));
    nodes.push_back(Nav({-3000, 0, 0}, {}));
    Graph(nodes);
    auto scan = [&](const MathLib::Vec3f& p) {
        int best = -1;
        float bestD = 0.0f;
        for (size_t i = 0; i < nodes.size(); ++i) {
            const float d = (nodes[i].position - p).Magnitude();
            if (d < 2000.0f && (best < 0 || d < bestD)) {
                best = static_cast<int>(i);
                bestD = d;
            }
        }
        return best;
    };
    std::vector<MathLib::Vec3f> queries = {
        {550, 0, 550},        // four nodes equally far
        {500, 0, 500},        // on the duplicated node
        {-5000, 0, 0},        // exactly 2000 from the lone node: none
        {-4999.5f, 0, 0},     // just inside
        {20000, 0, 20000},    // between the clusters, no node within reach
        {41000, 40, 39000},   // in the far cluster
        {1e7f, 0, -1e7f},     // far outside the grid
    };
    std::mt19937 rng(45);
    std::uniform_real_distribution<float> lattice(-300.0f, 2200.0f), wide(-5000.0f, 45000.0f), up(-100.0f, 100.0f);
    for (int q = 0; q < 300; ++q) {
        if (q % 3 == 0)
            queries.push_back({std::round(lattice(rng) / 50) * 50, 0, std::round(lattice(rng) / 50) * 50});
        else if (q % 3 == 1)
            queries.push_back({lattice(rng), up(rng), lattice(rng)});
        else
            queries.push_back({wide(rng), up(rng), wide(rng)});
    }
    for (const MathLib::Vec3f& p : queries) {
        const WorldMapNavNode* n = FindClosestVisibleNavNode(p, 0, 0);
        const int found = n ? static_cast<int>(n - pWorldMapNavNodes) : -1;
        ASSERT_EQ(found, scan(p)) << p.x << "," << p.y << "," << p.z;
    }
}

TEST_F(Paths, NodesWithManyConnectionsAndBadOnes) {
    // A hub with 12 spokes (its children list grows past 8), links to nodes
    // outside the table skipped.
    std::vector<WorldMapNavNode> nodes{Nav({0, 0, 0}, {})};
    for (int k = 1; k <= 12; ++k) {
        const float a = static_cast<float>(k) * 0.5f;
        nodes.push_back(Nav({300.0f * std::cos(a), 0, 300.0f * std::sin(a)}, {0, 99, -5}));
        nodes[0].links.push_back(k);
    }
    nodes[0].links.push_back(1234);
    nodes.push_back(Nav({1000, 0, 0}, {12}));
    nodes[12].links.push_back(13);
    Graph(nodes);
    Path p(-1, {0, 0, 0}, {1000, 0, 0});
    Finish(p);
    ASSERT_EQ(p.GetStatus(), PATH_COMPLETE);
    EXPECT_EQ(RouteOf(p), (std::vector<int>{0, 12, 13}));

    // A node whose position is not a number (damaged level data) waits
    // behind every other open node: the route goes round it.
    const float nan = std::nanf("");
    Graph({Nav({0, 0, 0}, {1, 2}), Nav({nan, 0, nan}, {0, 3}), Nav({300, 0, 300}, {0, 3}), Nav({600, 0, 0}, {1, 2})});
    Path around(-1, {0, 0, 0}, {600, 0, 0});
    Finish(around);
    ASSERT_EQ(around.GetStatus(), PATH_COMPLETE);
    EXPECT_EQ(RouteOf(around), (std::vector<int>{0, 2, 3}));
    EXPECT_TRUE(std::isfinite(around.RouteCost()));
}

TEST_F(Paths, TheManagerSharesTenStepsAndStepsOnePathPerEntity) {
    // A long chain: every search takes many steps.
    std::vector<WorldMapNavNode> nodes;
    for (int k = 0; k < 40; ++k) {
        std::vector<int> links;
        if (k > 0) links.push_back(k - 1);
        if (k < 39) links.push_back(k + 1);
        nodes.push_back(Nav({static_cast<float>(k) * 50.0f, 0, 0}, links));
    }
    Graph(nodes);
    Path a(1, {0, 0, 0}, {1950, 0, 0});
    Path b(2, {0, 0, 0}, {1950, 0, 0});
    Path c(3, {0, 0, 0}, {1950, 0, 0});
    Path again(3, {0, 0, 0}, {1950, 0, 0});
    EXPECT_EQ(again.GetStatus(), PATH_SEARCHING);
    EXPECT_FALSE(ThePathManager->Holds(&again));
    ThePathManager->PathManagerUpdate();
    // The newest path is at the front of the manager's list.
    EXPECT_EQ(c.Steps(), 4);
    EXPECT_EQ(b.Steps(), 3);
    EXPECT_EQ(a.Steps(), 3);
    for (int k = 0; k < 200; ++k) ThePathManager->PathManagerUpdate();
    EXPECT_EQ(a.GetStatus(), PATH_COMPLETE);
    EXPECT_EQ(c.GetStatus(), PATH_COMPLETE);
    EXPECT_EQ(again.Steps(), 0);
    EXPECT_EQ(ThePathManager->Count(), 0);
}

TEST_F(Paths, RetreatsFindTheFirstNodeFarEnough) {
    AddPlayer({0, 0, 0});
    LoadMap();
    Entity* who = Make(0);
    ASSERT_NE(who, nullptr);
    Graph({Nav({0, 0, 0}, {1}), Nav({500, 0, 0}, {0, 2}), Nav({1000, 0, 0}, {1})});
    {
        SCOPED_TRACE("complete at once: the start node is already far enough");
        Retreat r(who->id, {-2000, 0, 0}, 800.0f);
        EXPECT_EQ(r.GetStatus(), PATH_COMPLETE);
        EXPECT_EQ(RouteOf(r), std::vector<int>{0});
        EXPECT_FLOAT_EQ(r.endPoint.x, 0.0f);
    }
    {
        Retreat r(who->id, {-100, 0, 0}, 800.0f);
        EXPECT_EQ(r.GetStatus(), PATH_SEARCHING);
        Finish(r);
        ASSERT_EQ(r.GetStatus(), PATH_COMPLETE);
        EXPECT_EQ(RouteOf(r), (std::vector<int>{0, 1, 2}));
        EXPECT_FLOAT_EQ(r.endPoint.x, 1000.0f);
    }
}

TEST_F(Paths, WalkAndSightTestsAgainstWalls) {
    LevelBoxes(*world, {{{400, 0, -500}, {450, 300, 500}}, {{-500, 200, -500}, {500, 220, 500}}});
    struct Case {
        MathLib::Vec3f from, to;
        bool walk;
    } cases[] = {
        {{0, 50, 0}, {800, 50, 0}, false},   // through the wall
        {{0, 50, 0}, {0, 50, 800}, true},    // along it
        {{0, 50, 0}, {0, 400, 0}, false},    // straight up through the slab
        {{0, 50, 0}, {0, 50, 0}, true},      // no distance
        {{0, 50, 0}, {380, 50, 0}, true},    // up to the wall
        {{0, 50, 600}, {800, 50, 600}, true}, // past its end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.to.x << "," << c.to.y << "," << c.to.z);
        EXPECT_EQ(CanWalkPointToPoint(c.from, c.to, 0xffff), c.walk);
    }
    float hit = 0.0f;
    EXPECT_TRUE(IgnoreHumansRayCast({0, 50, 0}, {800, 50, 0}, 0xffff, &hit, 1));
    EXPECT_NEAR(hit, 400.0f, 1.0f);
    EXPECT_FALSE(IgnoreHumansRayCast({0, 50, 0}, {0, 50, 800}, 0xffff));
    world->UnregisterCollisionInformation();
    ClearCollisionData();
}

// The bank (3-01) as the writers make it, its collision and navigation
// nodes: a squad agent paths from 50 above its feet, an NPC from its feet,
// and from every spot of its rooms' floors (on a 100 grid) both see a node
// to start from (an agent's walk rays ran down into the floor to nodes laid
// on it), and an agent's path from the lobby reaches the vault and the
// office.
TEST_F(Paths, TheBanksNodesAreSeenFromWhereAgentsAndNPCsPathFrom) {
    map = tools::DemoLevel301();
    LoadMap();
    LoadDemoCollision("3-01");
    const MathLib::Vec3f agent{0, 50, 0};
    int spots = 0;
    std::vector<std::string> unseen;
    for (const tools::DemoRoom& r : tools::DemoLevel301Rooms().rooms) {
        for (float x = r.x0 + 50; x < r.x1; x += 100) {
            for (float z = r.z0 + 50; z < r.z1; z += 100) {
                const MathLib::Vec3f feet{x, 0, z};
                ++spots;
                for (const MathLib::Vec3f& from : {feet + agent, feet}) {
                    if (FindClosestVisibleNavNode(from, 0xffff, 0)) continue;
                    unseen.push_back(r.name + " (" + std::to_string(static_cast<int>(x)) + ", " +
                                     std::to_string(static_cast<int>(from.y)) + ", " +
                                     std::to_string(static_cast<int>(z)) + ")");
                }
            }
        }
    }
    EXPECT_GT(spots, 200);
    EXPECT_TRUE(unseen.empty()) << unseen.size() << " spots see no node, the first "
                                << (unseen.empty() ? std::string() : unseen.front());
    // From the agents' places at the start to the vault and the office.
    for (const MathLib::Vec3f& goal : {MathLib::Vec3f{1900, 0, 500}, MathLib::Vec3f{600, 0, 1600}}) {
        Path p(-1, MathLib::Vec3f{450, 0, 400} + agent, goal);
        Finish(p);
        EXPECT_EQ(p.GetStatus(), PATH_COMPLETE) << goal.x << "," << goal.z;
        EXPECT_GE(p.Route().size(), 3u);
    }
    world->UnregisterCollisionInformation();
    ClearCollisionData();
}

} // namespace
