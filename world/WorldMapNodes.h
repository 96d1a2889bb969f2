// The level map's navigation nodes, info nodes and paths, and the route a
// route search gives over the navigation nodes.
#pragma once

#include <vector>

#include "Components/MathLib/MathLib"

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

// An info node: a placed point with an orientation and a trigger area.
class WorldMapInfoNode {
public:
    struct TriggerBox {
        MathLib::BBox3 box;
    };
    enum TriggerShape : int { TRIGGER_CIRCLE = 0, TRIGGER_SPHERE = 1, TRIGGER_VERTICAL = 2, TRIGGER_BOX_LIST = 3 };

    int number = 0;
    int activeState = 1; // 1 active, 0 switched off
    MathLib::Vec3f position{};
    MathLib::Matrix matrix = MathLib::Matrix::_identity;
    int triggerShape = TRIGGER_CIRCLE;
    float radius = 0;
    float halfHeight = 0;
    std::vector<TriggerBox> triggerBoxes;
    int initialActiveState = 1; // restored by a level reset that reactivates
};

// A path: its points, three floats each.
struct WorldMapPath {
    std::vector<MathLib::Vec3f> points;
    int NumPoints() const { return static_cast<int>(points.size()); }
};
