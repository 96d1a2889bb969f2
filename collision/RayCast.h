// Immediate and batched ray casts through the world's collision manager.
#pragma once

#include "collision/Collision.h"

// Casts the segment from -> to at once. The low 16 bits of flags are the
// surface mask (0 means 8); 0x10000 any hit; 0x40000 / 0x80000 drop group
// bit 8 / 1; 0x100000 every shape kind; 0x200000 fresh, no coherence. A null
// ray uses the manager's shared ray. Null when nothing is hit or the segment
// is shorter than 0.00001.
Collision::MRayObjRec* RayCast(const MathLib::Vec3f& from, const MathLib::Vec3f& to, unsigned short group,
                               unsigned short ignoreId, unsigned int flags, Collision::MRayObject* ray);
// Prepares the caller's ray like RayCast and queues it for BatchRayCast.
void SubmitBatchRayCast(const MathLib::Vec3f& from, const MathLib::Vec3f& to, unsigned short group,
                        unsigned short ignoreId, unsigned int flags, Collision::MRayObject* ray);
void BatchRayCast();
Collision::MRayObjRec* GetRayCastResult(Collision::MRayObject* ray);

namespace Collision {
// The same casts on a given manager.
MRayObjRec* RayCastOn(const MCollisionMgr& mgr, const MathLib::Vec3f& from, const MathLib::Vec3f& to,
                      unsigned short group, unsigned short ignoreId, unsigned int flags, MRayObject* ray);
void SubmitBatchRayCastOn(const MCollisionMgr& mgr, const MathLib::Vec3f& from, const MathLib::Vec3f& to,
                          unsigned short group, unsigned short ignoreId, unsigned int flags, MRayObject* ray);
MRayObjRec* GetRayCastResultOf(MRayObject* ray);
} // namespace Collision
