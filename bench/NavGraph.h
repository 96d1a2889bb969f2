// The navigation graph the path benchmarks search, and the Boost Graph type
// their peer searches it as: nodes on a jittered grid, each linked to its
// right and lower neighbours both ways (some links missing).
#pragma once

#include <boost/graph/adjacency_list.hpp>

#include <cmath>
#include <cstddef>
#include <random>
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

using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                    boost::property<boost::edge_weight_t, float>>;

} // namespace benchgraph
