// The level map's navigation nodes, info nodes, paths, level flags, scripts
// and events, and the route search over the navigation nodes.
#include <cmath>
#include <limits>
#include <queue>

#include "world/PersistData.h"
#include "world/WorldEntities.h"
#include "world/WorldMap.h"

using MathLib::Vec3f;

const WorldMapNavNode* WorldMap::GetMapNavNode(int n) const {
    return (n >= 0 && n < GetNumNavNodes()) ? &navNodes[static_cast<size_t>(n)] : nullptr;
}

WorldMapInfoNode* WorldMap::GetMapInfoNode(int n) {
    return (n >= 0 && n < GetNumInfoNodes()) ? &infoNodes[static_cast<size_t>(n)] : nullptr;
}

const WorldMapPath* WorldMap::GetMapPath(int n) const {
    return (n >= 0 && n < static_cast<int>(paths.size())) ? &paths[static_cast<size_t>(n)] : nullptr;
}

void WorldMap::ActivateInfoNode(int n) {
    if (WorldMapInfoNode* node = GetMapInfoNode(n)) node->activeState = 1;
}

void WorldMap::DeactivateInfoNode(int n) {
    if (WorldMapInfoNode* node = GetMapInfoNode(n)) node->activeState = 0;
}

void WorldMap::ReactivateInfoNodes() {
    for (WorldMapInfoNode& node : infoNodes) node.activeState = node.initialActiveState;
}

void WorldMap::SetLevelFlag(int n) {
    if (n >= 0 && n < GetNumLevelFlags()) levelFlags[static_cast<size_t>(n)] = true;
}

void WorldMap::ClearLevelFlag(int n) {
    if (n >= 0 && n < GetNumLevelFlags()) levelFlags[static_cast<size_t>(n)] = false;
}

bool WorldMap::IsLevelFlagSet(int n) const {
    return n >= 0 && n < GetNumLevelFlags() && levelFlags[static_cast<size_t>(n)];
}

const int* WorldMap::GetScript(int mapIndex, int n, int* words) {
    WorldMapEntity* m = GetMapEntity(mapIndex);
    if (!m || !m->record || n < 0 || n >= static_cast<int>(m->record->scripts.size())) return nullptr;
    const std::vector<int>& s = m->record->scripts[static_cast<size_t>(n)];
    if (s.empty()) return nullptr;
    if (words) *words = static_cast<int>(s.size());
    return s.data();
}

const void* WorldMap::GetEvent(int mapIndex, int n) {
    WorldMapEntity* m = GetMapEntity(mapIndex);
    if (!m || !m->record || n < 0 || n >= static_cast<int>(m->record->events.size())) return nullptr;
    return &m->record->events[static_cast<size_t>(n)];
}

static float DistanceSquared(const Vec3f& a, const Vec3f& b) {
    Vec3f d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

int WorldMap::NearestNavNode(const Vec3f& p, int collisionId) const {
    int best = -1;
    float bestD = std::numeric_limits<float>::max();
    for (int i = 0; i < GetNumNavNodes(); ++i) {
        const Vec3f& q = navNodes[static_cast<size_t>(i)].position;
        float d = DistanceSquared(p, q);
        if (d >= bestD) continue;
        Entity* hit = nullptr;
        if (collisionId != -1 && world.RayCast(p, q, 9, static_cast<unsigned short>(collisionId), 0xFFFFFFFFu, &hit))
            continue; // something stands between the point and the node
        best = i;
        bestD = d;
    }
    return best;
}

int WorldMap::BuildRoute(Vec3f& from, Vec3f& to, std::vector<RouteMapNavNode>& out, int collisionId) {
    out.clear();
    int start = NearestNavNode(from, collisionId);
    int goal = NearestNavNode(to, collisionId);
    if (start < 0 || goal < 0) return 0;
    // Shortest chain of links by length (Dijkstra over the node list).
    const size_t n = navNodes.size();
    std::vector<float> dist(n, std::numeric_limits<float>::infinity());
    std::vector<int> previous(n, -1);
    using Item = std::pair<float, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
    dist[static_cast<size_t>(start)] = 0;
    open.push({0.0f, start});
    while (!open.empty()) {
        auto [d, i] = open.top();
        open.pop();
        if (d > dist[static_cast<size_t>(i)]) continue;
        if (i == goal) break;
        for (int j : navNodes[static_cast<size_t>(i)].links) {
            if (j < 0 || j >= static_cast<int>(n)) continue;
            float nd = d + std::sqrt(DistanceSquared(navNodes[static_cast<size_t>(i)].position,
                                                     navNodes[static_cast<size_t>(j)].position));
            if (nd < dist[static_cast<size_t>(j)]) {
                dist[static_cast<size_t>(j)] = nd;
                previous[static_cast<size_t>(j)] = i;
                open.push({nd, j});
            }
        }
    }
    if (dist[static_cast<size_t>(goal)] == std::numeric_limits<float>::infinity()) return 0;
    std::vector<int> chain;
    for (int i = goal; i != -1; i = previous[static_cast<size_t>(i)]) chain.push_back(i);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const WorldMapNavNode& node = navNodes[static_cast<size_t>(*it)];
        out.push_back({node.position, node.number});
    }
    out.push_back({to, -1});
    return 1;
}
