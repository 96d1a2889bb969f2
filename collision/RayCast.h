// Immediate ray casts through the world's collision manager.
#pragma once

#include "collision/Collision.h"

// Casts the segment from -> to at once against the objects whose I-am bits
// share a bit with rayGroupBits, skipping those with ignoredCollisionId
// (0xffff ignores none). The low 16 bits of flags are the surface mask
// (0 means 8); 0x10000 takes any hit instead of the nearest. A null ray uses
// the library's shared ray object. Null when nothing is hit or the segment
// is shorter than 0.00001.
Collision::MRayObjRec* RayCast(const MathLib::Vec3f& from, const MathLib::Vec3f& to, unsigned short rayGroupBits,
                               unsigned short ignoredCollisionId, unsigned int flags, Collision::MRayObject* ray);
