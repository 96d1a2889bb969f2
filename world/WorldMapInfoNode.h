// A level info node as far as trigger areas read it: the shape kind, its
// position, radius and half-height, and its trigger boxes.
#pragma once

#include <vector>

#include "Components/MathLib/MathLib"

struct TriggerBoxRecord {
    MathLib::BBox3 box;
};

class WorldMapInfoNode {
public:
    enum : int { SHAPE_CIRCLE = 0, SHAPE_SPHERE = 1, SHAPE_VERTICAL = 2, SHAPE_BOXES = 3 };
    int shapeKind = SHAPE_CIRCLE;
    MathLib::Vec3f position{0, 0, 0};
    float radius = 0.0f;
    float halfHeight = 0.0f;
    std::vector<TriggerBoxRecord> boxes;
    // Placement and activation, read by the map scripts.
    MathLib::Matrix matrix = MathLib::Matrix::_identity;
    int activeState = 1;        // 1 active, 0 switched off
    int initialActiveState = 1; // restored by a level reset that reactivates
};
