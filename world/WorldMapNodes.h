// The level map's navigation nodes and paths, and the steps of a route built
// over the navigation nodes.
#pragma once

#include <vector>

#include "Components/MathLib/MathLib"
#include "world/WorldMapInfoNode.h"

// A navigation node: its id, its position, its word and the nodes it
// connects to on its own layer and on other layers (indices into the map's
// navigation-node table).
struct WorldMapNavNode {
    int number = -1;
    MathLib::Vec3f position{0, 0, 0};
    std::vector<int> links;      // same-layer connections
    std::vector<int> otherLinks; // other-layer connections
    int word = 0;

    int GetSameConnectionCount() const { return static_cast<int>(links.size()); }
    int GetOtherConnectionCount() const { return static_cast<int>(otherLinks.size()); }
    int GetTotalConnectionCount() const { return GetSameConnectionCount() + GetOtherConnectionCount(); }
    // Same-layer connections first, then the other-layer ones; -1 outside.
    int GetConnection(int i) const;
    void Clear();
    void Import(Vorn::IFile* file, int mapVersion);
};

// One step of a built route: a navigation node (its index), or the start
// point itself (-1).
struct RouteMapNavNode {
    MathLib::Vec3f position;
    int node;
};

// A path: its word and its points.
struct WorldMapPath {
    int word = -1;
    std::vector<MathLib::Vec3f> points;
    int NumPoints() const { return static_cast<int>(points.size()); }
    void Clear() {
        word = -1;
        points.clear();
    }
    void Import(Vorn::IFile* file);
};
