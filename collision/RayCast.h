// Immediate ray casts through the world's collision manager.
#pragma once

#include "Components/MathLib/MathLib"
namespace Collision {
class MRayObject;
class MRayObjRec;
} // namespace Collision

// Casts the segment from -> to at once and returns the chosen hit record, or
// null when nothing is hit. Until the collision library holds geometry,
// nothing is ever hit.
Collision::MRayObjRec* RayCast(const MathLib::Vec3f& from, const MathLib::Vec3f& to, unsigned short rayGroupBits,
                               unsigned short ignoredCollisionId, unsigned int flags, Collision::MRayObject* ray);
