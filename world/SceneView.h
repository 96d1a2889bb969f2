// Scene views: one per viewing player, each with its current render camera.
#pragma once

#include "Components/MathLib/MathLib"

class Entity;

// A camera; its position is the translation row of its matrix.
struct WorldCamera {
    MathLib::Matrix matrix = MathLib::Matrix::_identity;
    MathLib::Vec3f Position() const { return MathLib::Vec3f{matrix.row[3].x, matrix.row[3].y, matrix.row[3].z}; }
};

class WorldSceneView {
public:
    WorldSceneView(Entity* owner, WorldCamera* camera) : owner(owner), renderCam(camera) {}
    Entity* owner;          // the entity the view follows, or null
    WorldCamera* renderCam; // the current render camera, or null
};
