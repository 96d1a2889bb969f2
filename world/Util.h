// Small world queries the game code shares: group walks and nearest
// members, rays against boxes and entity bounds, projection through a world
// camera, on-screen tests, collision I-am masks and a matrix from one
// direction.
#pragma once

#include <list>
#include <vector>

#include "Components/MathLib/MathLib"
#include "collision/Collision.h"

class Entity;
class ModelInstance;
class WorldCamera;
class tnode;

namespace Util {

// Walks the members of a world group.
class WorldGroupEntitySearch {
public:
    WorldGroupEntitySearch() = default;
    // The group's first member, or null when the group does not exist or is
    // empty.
    Entity* NewSearch(const char* groupName);
    // The next member; null at the end (and after it). A member removed from
    // the group under the search does not end it.
    Entity* Next();
    bool done = true;

private:
    tnode* tree = nullptr;
    tnode* group = nullptr;
    std::list<Entity*>* members = nullptr;
    std::list<Entity*>::iterator position;
    std::vector<Entity*> snapshot; // the members when the search began
    size_t index = 0;
};

Entity* GetNearestEntity(tnode* tree, const char* groupName, const MathLib::Vec3f& point);
Entity* GetNearestEntity(tnode* groupNode, const MathLib::Vec3f& point);
bool IsEntityIDIn(const char* groupName, int id);

// The ray origin + t·direction against an axis-aligned box: the entry t
// (0 when the origin is inside); false when the ray misses or the box lies
// behind the origin.
bool GetIntersectionRayBBox(const MathLib::Vec3f& origin, const MathLib::Vec3f& direction, const MathLib::BBox3& box,
                            float& t);
// The same with the box in the frame of a matrix.
bool GetIntersectionRayBBox(const MathLib::Vec3f& origin, const MathLib::Vec3f& direction, const MathLib::BBox3& box,
                            const MathLib::Matrix& boxToWorld, float& t);
// The nearest visible entity with a model whose bounds the ray meets.
Entity* GetNearestIntersectionRayBBoxes(const MathLib::Vec3f& origin, const MathLib::Vec3f& direction,
                                        const std::list<Entity*>& entities, float& t);

bool GetProjectedVertex(WorldCamera* camera, const MathLib::Vec3f& point, MathLib::Vec2f& screen);
bool GetProjectedVertices(WorldCamera* camera, const MathLib::Matrix& m, const MathLib::BBox3& box,
                          MathLib::Vec2f* eight);
bool GetBounds(WorldCamera* camera, const MathLib::Matrix& m, const MathLib::BBox3& box, MathLib::Vec2f& minimum,
               MathLib::Vec2f& maximum);
bool IsWithinFov(WorldCamera* camera, Entity* e, const MathLib::Vec2f& p1, const MathLib::Vec2f& p2);

void AndCollisionIAmFlags(ModelInstance* model, Collision::MCBitField mask);

// An orthonormal matrix with `row` (0-2) along the direction and the
// position in row 3; a zero direction or another row gives the identity
// rows at the position.
MathLib::Matrix SensibleMatrixFromDirectionAndPos(const MathLib::Vec3f& direction, int row,
                                                  const MathLib::Vec3f& position);

} // namespace Util
