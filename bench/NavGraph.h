// The navigation graphs the path benchmarks search, and the Boost Graph type
// their peers search them as: nodes on a jittered grid, each linked to its
// right and lower neighbours both ways (some links missing); and a
// rectilinear maze.
#pragma once

#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <boost/graph/adjacency_list.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <random>
#include <utility>
#include <vector>

#include "world/WorldEntities.h"

namespace benchgraph {

inline std::vector<WorldMapNavNode> MakeNavGraph(int n) {
    std::mt19937 rng(7);
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    std::vector<WorldMapNavNode> nodes(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        nodes[static_cast<std::size_t>(i)].number = i;
        nodes[static_cast<std::size_t>(i)].position = {
            static_cast<float>((i % side) * 100 + static_cast<int>(rng() % 40)), 0.0f,
            static_cast<float>((i / side) * 100 + static_cast<int>(rng() % 40))};
    }
    auto link = [&](int a, int b) {
        if (b >= n || rng() % 10 == 0) return;
        nodes[static_cast<std::size_t>(a)].links.push_back(b);
        nodes[static_cast<std::size_t>(b)].links.push_back(a);
    };
    for (int i = 0; i < n; ++i) {
        if (i % side + 1 < side) link(i, i + 1);
        link(i, i + side);
    }
    return nodes;
}

// A rectilinear maze: nodes where randomly spaced rows and columns cross,
// links only along the rows and columns (a random spanning tree of the grid,
// so every node is reachable, plus about a third of the remaining links,
// which make loops and so routes of different costs). Every link is
// axis-aligned, so its length equals the Manhattan distance between its ends:
// the Manhattan estimate is consistent here, and any best-first search that
// takes the goal when it is first reached from a node taken in order of
// lowest total finds a shortest route.
inline std::vector<WorldMapNavNode> MakeRectilinearNavGraph(int n) {
    std::mt19937 rng(13);
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    std::vector<float> xs(static_cast<std::size_t>(side)), zs(static_cast<std::size_t>(side));
    float x = 0.0f, z = 0.0f;
    for (int i = 0; i < side; ++i) {
        xs[static_cast<std::size_t>(i)] = x;
        zs[static_cast<std::size_t>(i)] = z;
        x += static_cast<float>(60 + rng() % 81);
        z += static_cast<float>(60 + rng() % 81);
    }
    std::vector<WorldMapNavNode> nodes(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        nodes[static_cast<std::size_t>(i)].number = i;
        nodes[static_cast<std::size_t>(i)].position = {xs[static_cast<std::size_t>(i % side)], 0.0f,
                                                       zs[static_cast<std::size_t>(i / side)]};
    }
    std::vector<std::pair<int, int>> edges;
    for (int i = 0; i < n; ++i) {
        if (i % side + 1 < side && i + 1 < n) edges.emplace_back(i, i + 1);
        if (i + side < n) edges.emplace_back(i, i + side);
    }
    std::shuffle(edges.begin(), edges.end(), rng);
    std::vector<int> root(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) root[static_cast<std::size_t>(i)] = i;
    auto find = [&](int a) {
        while (root[static_cast<std::size_t>(a)] != a)
            a = root[static_cast<std::size_t>(a)] = root[static_cast<std::size_t>(root[static_cast<std::size_t>(a)])];
        return a;
    };
    for (const auto& [a, b] : edges) {
        const int ra = find(a), rb = find(b);
        if (ra == rb && rng() % 3 != 0) continue;
        root[static_cast<std::size_t>(ra)] = rb;
        nodes[static_cast<std::size_t>(a)].links.push_back(b);
        nodes[static_cast<std::size_t>(b)].links.push_back(a);
    }
    return nodes;
}

using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                    boost::property<boost::edge_weight_t, float>>;

// The peers' nearest-node look-up: a Boost.Geometry R-tree over the node
// positions, built once beside the graph (outside any timing).
class NearestNodeIndex {
public:
    explicit NearestNodeIndex(const std::vector<WorldMapNavNode>& nodes) {
        std::vector<Value> values;
        for (std::size_t i = 0; i < nodes.size(); ++i)
            values.push_back({Point3(nodes[i].position.x, nodes[i].position.y, nodes[i].position.z), i});
        tree_ = Tree(values.begin(), values.end());
    }
    // The node nearest a point; 0 for an empty graph.
    std::size_t Nearest(const MathLib::Vec3f& p) {
        found_.clear();
        tree_.query(boost::geometry::index::nearest(Point3(p.x, p.y, p.z), 1), std::back_inserter(found_));
        return found_.empty() ? 0 : found_.front().second;
    }

private:
    using Point3 = boost::geometry::model::point<float, 3, boost::geometry::cs::cartesian>;
    using Value = std::pair<Point3, std::size_t>;
    using Tree = boost::geometry::index::rtree<Value, boost::geometry::index::quadratic<16>>;
    Tree tree_;
    std::vector<Value> found_;
};

} // namespace benchgraph
