// The map's navigation nodes, info nodes and paths: their records, the
// nearest-node queries and the route search over the navigation nodes.
#include <algorithm>
#include <cmath>
#include <limits>

#include "collision/Collision.h"
#include "collision/RayCast.h"
#include "world/WorldEntities.h"
#include "world/WorldMap.h"

using MathLib::Vec3f;

// ---- records ----------------------------------------------------------------------------------

int WorldMapNavNode::GetConnection(int i) const {
    if (i < 0) return -1;
    if (i < GetSameConnectionCount()) return links[static_cast<size_t>(i)];
    i -= GetSameConnectionCount();
    return i < GetOtherConnectionCount() ? otherLinks[static_cast<size_t>(i)] : -1;
}

void WorldMapNavNode::Clear() {
    number = -1;
    position = Vec3f{0, 0, 0};
    word = 0;
    links.clear();
    otherLinks.clear();
}

WorldMapInfoNode::WorldMapInfoNode() : ray(GetRay()) {
    Clear();
}

WorldMapInfoNode::~WorldMapInfoNode() {
    FreeRay(ray);
}

WorldMapInfoNode::WorldMapInfoNode(const WorldMapInfoNode& o) : ray(GetRay()) {
    Collision::MRayObject* own = ray;
    *this = o;
    ray = own;
}

WorldMapInfoNode& WorldMapInfoNode::operator=(const WorldMapInfoNode& o) {
    if (this == &o) return *this;
    Collision::MRayObject* own = ray;
    nodeKind = o.nodeKind;
    extraWord = o.extraWord;
    position = o.position;
    triggerType = o.triggerType;
    shapeKind = o.shapeKind;
    radius = o.radius;
    halfHeight = o.halfHeight;
    thirdValue = o.thirdValue;
    delay = o.delay;
    elapsed = o.elapsed;
    secondExtraWord = o.secondExtraWord;
    activeState = o.activeState;
    flagByte = o.flagByte;
    for (int i = 0; i < 64; ++i) extraBlock[i] = o.extraBlock[i];
    hasScripts = o.hasScripts;
    boxes = o.boxes;
    actionEntities = o.actionEntities;
    conditionEntities = o.conditionEntities;
    actionFlags = o.actionFlags;
    conditionFlags = o.conditionFlags;
    matrix = o.matrix;
    ray = own;
    return *this;
}

void WorldMapInfoNode::Clear() {
    nodeKind = 0;
    position = Vec3f{0, 0, 0};
    triggerType = 0;
    shapeKind = 0;
    radius = 0.0f;
    halfHeight = 0.0f;
    elapsed = 0.0f;
    boxes.clear();
    actionEntities.clear();
    conditionEntities.clear();
    activeState = 1;
    extraWord = -1;
    flagByte = static_cast<unsigned char>((flagByte & ~(FLAG_ALL | FLAG_FIRED | FLAG_LATCHED)) | FLAG_ONE_SHOT);
}

// ---- accessors --------------------------------------------------------------------------------

WorldMapNavNode* WorldMap::GetMapNavNode(int n) {
    navGridStale = true;
    return (n >= 0 && n < GetNumNavNodes()) ? &navNodes[static_cast<size_t>(n)] : nullptr;
}

const WorldMapNavNode* WorldMap::GetMapNavNode(int n) const {
    return (n >= 0 && n < GetNumNavNodes()) ? &navNodes[static_cast<size_t>(n)] : nullptr;
}

WorldMapInfoNode* WorldMap::GetMapInfoNode(int n) {
    return (n >= 0 && n < GetNumInfoNodes()) ? &infoNodes[static_cast<size_t>(n)] : nullptr;
}

WorldMapPath* WorldMap::GetMapPath(int n) {
    return (n >= 0 && n < GetNumPaths()) ? &paths[static_cast<size_t>(n)] : nullptr;
}

int WorldMap::GetMapNavNodeIndex(const WorldMapNavNode* node) const {
    if (navNodes.empty() || !node) return -1;
    // Compared as addresses: a pointer that is not a node's start is none.
    const auto first = reinterpret_cast<std::uintptr_t>(navNodes.data());
    const auto p = reinterpret_cast<std::uintptr_t>(node);
    if (p < first) return -1;
    const std::uintptr_t offset = p - first;
    if (offset % sizeof(WorldMapNavNode)) return -1;
    const std::uintptr_t i = offset / sizeof(WorldMapNavNode);
    return i < navNodes.size() ? static_cast<int>(i) : -1;
}

float WorldMap::GetDistance(const Vec3f& a, const Vec3f& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

const NavNodeGrid& WorldMap::NavGrid() {
    if (navGridStale) {
        navGrid.Build(navNodes);
        navGridStale = false;
    }
    return navGrid;
}

namespace {
bool FinitePoint(const Vec3f& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}
} // namespace

WorldMapNavNode* WorldMap::FindClosestNavNode(const Vec3f& p) {
    if (navNodes.empty()) return nullptr;
    // The nearest node, the first in the table among equals. The grid gives
    // it when the point and the answer are finite; otherwise (damaged data,
    // distances past the float range) the whole table is scanned, where a
    // first node whose distance is not a number stays the answer.
    if (FinitePoint(p) && !std::isnan(GetDistance(p, navNodes[0].position))) {
        float d = 0.0f;
        const int i = NavGrid().Nearest(p, d);
        if (i >= 0 && std::isfinite(d)) return &navNodes[static_cast<size_t>(i)];
    }
    WorldMapNavNode* best = nullptr;
    float bestD = 0.0f;
    for (WorldMapNavNode& n : navNodes) {
        const float d = GetDistance(p, n.position);
        if (!best || d < bestD) {
            best = &n;
            bestD = d;
        }
    }
    return best;
}

int WorldMap::FindNearestNavNodeWithin(const Vec3f& p, float reach) {
    if (navNodes.empty()) return -1;
    // The grid leaves out only nodes that are not finite, whose distance
    // (infinite or not a number) is never below a reach; any node closer
    // than the reach makes the grid's nearest one closer too.
    float d = 0.0f;
    const int i = NavGrid().Nearest(p, d);
    return i >= 0 && d < reach ? i : -1;
}

WorldMapNavNode* WorldMap::FindClosestVisibleNavNode(const Vec3f& p, int ignoreId) {
    if (navNodes.empty()) return nullptr;
    const Vec3f eye{p.x, p.y + 10.0f, p.z};
    // Candidates within reach, nearer first; equal distances keep table order.
    std::vector<std::pair<float, int>> candidates;
    const NavNodeGrid& grid = NavGrid();
    if (FinitePoint(p) && grid.OddNodes() == 0) {
        grid.Within(p, 2000.0f, candidates);
        std::sort(candidates.begin(), candidates.end());
    } else {
        // A point or node that is not finite: the table's scan, where a
        // distance that is not a number is kept where it falls.
        for (int i = 0; i < GetNumNavNodes(); ++i) {
            const float d = GetDistance(p, navNodes[static_cast<size_t>(i)].position);
            if (d > 2000.0f) continue;
            auto at = candidates.end();
            while (at != candidates.begin() && (at - 1)->first > d) --at;
            candidates.insert(at, {d, i});
        }
    }
    for (const auto& c : candidates) {
        WorldMapNavNode& n = navNodes[static_cast<size_t>(c.second)];
        if (!::RayCast(eye, n.position, 9, static_cast<unsigned short>(ignoreId & 0xFFFF), 0x1FFFF, nullptr))
            return &n;
    }
    return &navNodes[0];
}

// ---- the route search -------------------------------------------------------------------------

namespace {
// A routing node: the nav node, the routing node it was reached from (an
// index into the search's list, -1 for the start) and its estimate.
struct RoutingNode {
    int node;
    int parent;
    float estimate;
};
} // namespace

int WorldMap::BuildRoute(Vec3f& from, Vec3f& to, std::vector<RouteMapNavNode>& route, int ignoreId) {
    if (navNodes.empty()) return 0;
    route.clear();
    WorldMapNavNode* start = ignoreId == -1 ? FindClosestNavNode(from) : FindClosestVisibleNavNode(from, ignoreId);
    WorldMapNavNode* goal = ignoreId == -1 ? FindClosestNavNode(to) : FindClosestVisibleNavNode(to, ignoreId);
    if (!start || !goal) return 0;
    // A greedy best-first search: every cost stays 0, so the open list is
    // ordered by the estimate alone (equal estimates in the order they were
    // listed) and a node already on the open or closed list is not added
    // again. The open list is a heap on (estimate, listing order); each nav
    // node counts how often it is on either list, so membership is one look.
    const int count = GetNumNavNodes();
    const int goalIndex = GetMapNavNodeIndex(goal);
    std::vector<RoutingNode> made;
    std::vector<int> listed(static_cast<size_t>(count), 0); // on the open list plus on the closed list
    // Heap entries: the routing node's index doubles as its listing order.
    auto later = [&](int a, int b) {
        const float ea = made[static_cast<size_t>(a)].estimate, eb = made[static_cast<size_t>(b)].estimate;
        return ea != eb ? ea > eb : a > b;
    };
    std::vector<int> open;
    auto list = [&](int node, int parent) {
        float estimate = GetDistance(navNodes[static_cast<size_t>(node)].position, goal->position);
        // A position that is not a number (damaged level data) has no place
        // in the order: such nodes come last, in the order they were listed.
        if (std::isnan(estimate)) estimate = std::numeric_limits<float>::infinity();
        made.push_back({node, parent, estimate});
        ++listed[static_cast<size_t>(node)];
        open.push_back(static_cast<int>(made.size()) - 1);
        std::push_heap(open.begin(), open.end(), later);
    };
    list(GetMapNavNodeIndex(start), -1);
    while (!open.empty()) {
        std::pop_heap(open.begin(), open.end(), later);
        const int current = open.back();
        open.pop_back();
        const int node = made[static_cast<size_t>(current)].node;
        --listed[static_cast<size_t>(node)]; // off the open list while it is expanded
        if (node == goalIndex) {
            std::vector<int> chain;
            for (int r = current; r != -1; r = made[static_cast<size_t>(r)].parent)
                chain.push_back(made[static_cast<size_t>(r)].node);
            if (from.x != start->position.x || from.y != start->position.y || from.z != start->position.z)
                route.push_back({from, -1});
            for (auto it = chain.rbegin(); it != chain.rend(); ++it)
                route.push_back({navNodes[static_cast<size_t>(*it)].position, *it});
            return 1;
        }
        const WorldMapNavNode& n = navNodes[static_cast<size_t>(node)];
        const int total = n.GetTotalConnectionCount();
        for (int i = 0; i < total; ++i) {
            const int k = n.GetConnection(i);
            if (k < 0 || k >= count) continue; // a connection outside the table
            if (listed[static_cast<size_t>(k)] > 0) continue;
            list(k, current);
        }
        ++listed[static_cast<size_t>(node)]; // on the closed list
    }
    return 0;
}
