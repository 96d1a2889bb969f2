// The hand-over from the collision pass to the entities: once per frame,
// after every entity has placed its collision objects, the pass runs and each
// reportable contact is queued on the entity it concerns.
#pragma once

namespace Collision {
struct MColObjRec;
}

class WORLDCollisionManager {
public:
    WORLDCollisionManager() {}
    // The pass, then the pair records handed to the entities.
    void WorldCollisionUpdate();
    // Queues the records of one pair-record list (the second half of the
    // update; the list is the collision manager's).
    static void QueueContacts(Collision::MColObjRec* list);
};

extern WORLDCollisionManager CollisionMan;
