// Immediate ray casts. No collision objects exist yet, so no ray hits.
#include "collision/RayCast.h"

Collision::MRayObjRec* RayCast(const MathLib::Vec3f&, const MathLib::Vec3f&, unsigned short, unsigned short,
                               unsigned int, Collision::MRayObject*) {
    return nullptr;
}
