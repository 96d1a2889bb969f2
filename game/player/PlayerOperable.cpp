// The operable the player faces: each frame the nearest usable object along
// the eye ray (within 200 units and in sight) is asked what it is, who may
// operate it and how long that takes; a door also tells whether it is known,
// locked and breachable. Here too: the person in focus who can be
// restrained, the end of a door peek, and the activation of a door cleared
// by the agents.
#include <list>

#include "GameEntities/HEADERS/DeviceSupport.h"
#include "GameEntities/HEADERS/GenericDoor.h"
#include "GameEntities/HEADERS/RefineryCourtyard.h"
#include "collision/RayCast.h"
#include "core/DbgPrint.h"
#include "game/player/Player.h"
#include "game/player/PlayerTrace.h"
#include "world/Util.h"
#include "world/WorldEntities.h"

namespace {

constexpr float kOperableRange = 200.0f;
constexpr unsigned int kOperableSightMask = 0x200;

// The members of a world group, in the group's order (empty without it).
std::list<Entity*> OperableGroupMembers(const char* group) {
    std::list<Entity*> members;
    Util::WorldGroupEntitySearch search;
    for (Entity* e = search.NewSearch(group); e; e = search.Next()) members.push_back(e);
    return members;
}

// The nearest member of the group whose bounds the eye ray enters, nearer
// than the range; null otherwise.
Entity* OperableNearestOnRay(const char* group, const MathLib::Vec3f& eye, const MathLib::Vec3f& forward) {
    const std::list<Entity*> members = OperableGroupMembers(group);
    if (members.empty()) return nullptr;
    float distance = 0.0f;
    Entity* e = Util::GetNearestIntersectionRayBBoxes(eye, forward, members, distance);
    return e && distance < kOperableRange ? e : nullptr;
}

} // namespace

float ENTITYVEXAPlayer::HoldTime = 0.2f;
float ENTITYVEXAPlayer::GrenadeThroughDoorLookAtAngle = 25.0f;

void ENTITYVEXAPlayer::InitOperable() {
    OperateHeld = false;
    OperableType = -1;
    OperableID = -1;
    OperableByAgent[0] = OperableByAgent[1] = OperableByAgent[2] = -1;
    OperableTime = 0.0f;
    DelayedOperableID = -1;
    OperablePeekID = -1;
    OperableDoorKnown = 0;
    OperableDoorLocked = 0;
    TimedDoorID = -1;
}

int ENTITYVEXAPlayer::UpdateOperable() {
    // 1. Only in the normal first-person view.
    if (!(ViewFlags & 0x1)) return -1;
    WorldEntities* w = EntityWorld();
    // 2. The candidate along the eye ray.
    const MathLib::Matrix head = GetHeadMatrix();
    const MathLib::Vec3f eye = head.row[3].Xyz();
    Entity* candidate = OperableNearestOnRay("OPITEMS", eye, head.row[2].Xyz());
    // 3. In sight: nothing hit, the candidate hit, or a hit beyond its centre.
    if (candidate) {
        MathLib::BBox3 bounds;
        candidate->MyBounds(bounds);
        const MathLib::Vec3f centre = candidate->matrix.TransformPoint(bounds.centre);
        const MathLib::Vec3f from = GetHeadPos();
        const Collision::MRayObjRec* hit = RayCast(from, centre, 9, collisionId, kOperableSightMask, nullptr);
        if (hit) {
            const bool own = hit->object && hit->object->userKind == 1 && hit->object->userData == candidate;
            const bool beyond = hit->contact.depth > (centre - from).Magnitude();
            if (!own && !beyond) candidate = nullptr;
        }
    }
    const int accepted = candidate ? candidate->id : -1;
    // 4. A hold ends when the held operable is no longer faced.
    if (OperateHeld && accepted != OperableID) {
        OperateHeld = false;
        if (w) w->WORLDSendMessage(id, MSG_OPERATE_HOLD, OperableID, matrix.row[3].Xyz(), id, nullptr);
        PlayerTrace("%d operate hold on %d ends: turned away", id, OperableID);
    }
    // 5.
    OperableID = accepted;
    // 6. The enquiry, answered inside the send.
    if (OperableID != -1 && w) {
        w->WORLDSendMessageImmediate(id, TARGETTHIS, OperableID, matrix.row[3].Xyz(), id, nullptr);
        int kind = -1;
        int agents[3] = {1, 1, 1};
        float operateTime = -1.0f;
        int action = -1;
        if (LookForMessage(MSG_ENQUIRE_REPLY)) {
            ReadMessageID(kind);
            if (ReadMessageSupplement(nullptr)) {
                for (int& a : agents) ReadSupplementINT(a);
                ReadSupplementFLOAT(operateTime);
                ReadSupplementINT(action);
            }
        } else {
            DbgPrint("ERROR: Operable object did not respond to TARGETTHIS.\n");
        }
        OperableType = kind;
        for (int a = 0; a < 3; ++a) OperableByAgent[a] = agents[a];
        OperableOperateTime = operateTime;
        OperableAction = action;
        if (OperableType == kOperableTypeDoor) {
            w->WORLDSendMessageImmediate(id, GENERALBRONDEL_DOORINFOREQ, OperableID, MathLib::Vec3f{0.0f, 0.0f, 0.0f},
                                         id, nullptr);
            if (LookForMessage(MSG_DOOR_INFO_REPLY)) {
                MathLib::Vec3f v{0.0f, 0.0f, 0.0f};
                ReadMessageVector(v);
                OperableDoorKnown = v.x != 0.0f;
                OperableDoorLocked = v.y != 0.0f;
                OperableDoorBreachable = v.z != 0.0f;
            } else {
                DbgPrint("ERROR: Door did not respond to GENERALBRONDEL_DOORINFOREQ.\n");
            }
        }
    }
    // 7.
    return accepted;
}

int ENTITYVEXAPlayer::GetRestrainNPCWithFocus() {
    const MathLib::Matrix head = GetHeadMatrix();
    Entity* e = OperableNearestOnRay("RESTRAIN", head.row[3].Xyz(), head.row[2].Xyz());
    return e ? e->id : -1;
}

void ENTITYVEXAPlayer::ProcessOperablePeekID() {
    if (OperablePeekID == -1) return;
    WorldEntities* w = EntityWorld();
    Entity* peeked = w ? w->GetEntityFromWorld(OperablePeekID) : nullptr;
    // A peeked door that has gone keeps its id.
    if (!peeked) return;
    // Only a generic door has halves; any other peeked entity ends the peek.
    auto* door = dynamic_cast<ENTITYVEXAGenericDoor*>(peeked);
    if (door && door->IsGenericDoor() && OperableID == OperablePeekID &&
        door->GetDoorHalf(matrix.row[3].Xyz()) == PeekDoorHalf)
        return;
    w->WORLDSendMessage(id, MSG_DOOR_PEEK_END, OperablePeekID, matrix.row[3].Xyz(), id, nullptr);
    PlayerTrace("%d peek end %d", id, OperablePeekID);
    OperablePeekID = -1;
}

int ENTITYVEXAPlayer::OperableDoorAgentClearCheck(int target) {
    if (WorldEntities* w = EntityWorld())
        w->WORLDSendMessage(id, MSG_ACTIVATE, target, matrix.row[3].Xyz(), id, nullptr);
    PlayerTrace("%d activates %d", id, target);
    return 1;
}

void ENTITYVEXAPlayer::TraceOperate() {
    OperateTraceState& t = operateTrace;
    if (t.id != OperableID || (OperableID != -1 && (t.type != OperableType || t.known != OperableDoorKnown ||
                                                    t.locked != OperableDoorLocked ||
                                                    t.breachable != OperableDoorBreachable))) {
        t.id = OperableID;
        t.type = OperableType;
        t.known = OperableDoorKnown;
        t.locked = OperableDoorLocked;
        t.breachable = OperableDoorBreachable;
        if (OperableID == -1)
            PlayerTrace("%d faces no operable", id);
        else if (OperableType == kOperableTypeDoor)
            PlayerTrace("%d faces operable %d kind %d (known %d, locked %d, breachable %d)", id, OperableID,
                        OperableType, OperableDoorKnown, OperableDoorLocked, OperableDoorBreachable);
        else
            PlayerTrace("%d faces operable %d kind %d (time %.2f, action %d)", id, OperableID, OperableType,
                        static_cast<double>(OperableOperateTime), OperableAction);
    }
    if (t.context != CurrentContextAction) {
        t.context = CurrentContextAction;
        PlayerTrace("%d context %d", id, CurrentContextAction);
    }
}
