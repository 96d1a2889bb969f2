// Animated boxes hand their collision objects back to the world's manager.
#include "collision/Collision.h"

namespace Collision {
class MColObject;
}

namespace VEXACollision {
void DeleteAnimBoxObject(Collision::MColObject* object) {
    Collision::WorldCollisionMgr().Delete_MColObject(object);
}
} // namespace VEXACollision
