// The level map's navigation nodes, info nodes and paths, and the route a
// route search gives over the navigation nodes.
#pragma once

#include <vector>

#include "Components/MathLib/MathLib"
#include "world/WorldMapInfoNode.h"

// A navigation node: its number, its position and the nodes it links to.
struct WorldMapNavNode {
    int number = 0;
    MathLib::Vec3f position{};
    std::vector<int> links;
};

// One node of a built route: a navigation node, or the goal point itself
// (node -1).
struct RouteMapNavNode {
    MathLib::Vec3f position;
    int node;
};

// A path: its points, three floats each.
struct WorldMapPath {
    std::vector<MathLib::Vec3f> points;
    int NumPoints() const { return static_cast<int>(points.size()); }
};
