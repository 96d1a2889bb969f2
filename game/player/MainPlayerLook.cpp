// What the squad leader looks at: the view ray's look point and the nearest
// selectable entity in front of the level geometry, then what that entity
// says can be done with it, which sets the aim context (the order menu),
// the agents the menu addresses and the status of each of its four slots.
#include <cmath>
#include <limits>

#include "Components/EntityLibs/Operatable.h"
#include "GameEntities/HEADERS/GenericDoor.h"
#include "collision/RayCast.h"
#include "game/ai/GenericNPC.h"
#include "game/player/MainPlayer.h"
#include "world/Util.h"
#include "world/World.h"
#include "world/WorldGroups.h"

using MathLib::Vec3f;

namespace {

// Length of the view ray and of the floor ray, and also the distance stored when no usable point
// is found.
constexpr float kLookFar = 100000.0f;
// Nearer than this, the cover slot is shown but not selectable.
constexpr float kLookCoverNear = 400.0f;
// Greatest height difference between a wall hit and the floor found for it.
constexpr float kLookFloorDrop = 2500.0f;

// The next INT block of the message being read, or the default.
int LookReadInt(ENTITYVEXAMainPlayer& me, bool& more, int fallback) {
    int v = fallback;
    // One failed read clears more, so the later calls for the same message skip reading and take
    // their fallbacks. Blocks must therefore be read in packet order.
    if (more && !me.ReadSupplementINT(v)) {
        more = false;
        v = fallback;
    }
    return v;
}

} // namespace

void ENTITYVEXAMainPlayer::InitLook() {
    LookPoint = Vec3f{0.0f, 0.0f, 0.0f};
    LookDistance = 0.0f;
    LookID = -1;
    LookIDPrev = -1;
    LookCollidable = 0;
    LookWalkable = 0;
}

// Clearing the pointer makes a second call harmless and lets EvaluateLookPoint take a new ray when
// it next needs one.
void ENTITYVEXAMainPlayer::ReleaseLookRay() {
    if (LookDownRay) FreeRay(LookDownRay);
    LookDownRay = nullptr;
}

// The order matters: the second call works from the LookID, LookDistance and two flags that the
// first one stores.
void ENTITYVEXAMainPlayer::EvaluateLook() {
    EvaluateLookPoint();
    EvaluateLookOrders();
}

void ENTITYVEXAMainPlayer::EvaluateLookPoint() {
    // 1. The view bone; without one the eye stands 170 over the position and
    // looks along the facing.
    Vec3f origin, direction;
    MathLib::Matrix view = matrix;
    if (GetBoneWorldTransform(0, view)) {
        origin = view.row[3].Xyz();
        direction = view.row[2].Xyz();
    } else {
        origin = matrix.row[3].Xyz() + Vec3f{0.0f, 170.0f, 0.0f};
        direction = matrix.row[2].Xyz();
    }
    const float length = direction.Magnitude();
    // Written as a negated test so that a NaN length is rejected as well as zero.
    if (!(length > 0.0f) || !std::isfinite(length)) return; // no forward axis: the last look stays
    // A unit direction is needed because distances along the ray are multiplied by it to get
    // points.
    direction = direction * (1.0f / length);
    LastLookDirection = direction;
    const Vec3f end = origin + direction * kLookFar;

    // 2.
    Collision::MRayObjRec* hit = RayCast(origin, end, 9, collisionId, 0x100200, nullptr);
    Vec3f hitPoint{0.0f, 0.0f, 0.0f}, hitNormal{0.0f, 0.0f, 0.0f};
    unsigned hitSurface = 0;
    float hitDistance = std::numeric_limits<float>::max();
    if (hit) {
        hitPoint = hit->contact.point;
        hitNormal = hit->contact.normal;
        hitSurface = hit->contact.partIAm;
        // The extra 10 lets an entity lying flush with or just behind the surface still be
        // selected: a wall at 300 counts as 310, so a box met at 305 wins.
        hitDistance = (hitPoint - origin).Magnitude() + 10.0f;
    }

    // 3.
    Entity* selected = nullptr;
    // Both distances start at the largest float, so with no geometry hit an entity at any lesser
    // distance is taken.
    float selectedDistance = std::numeric_limits<float>::max();
    if (WorldEntities* w = EntityWorld()) {
        tnode* groups = w->GetWorldGroups();
        tnode* node = groups ? groups->Search("SELECTABLEITEMS") : nullptr;
        const std::list<Entity*>* members = node ? node->GetList() : nullptr;
        if (members && !members->empty())
            selected = Util::GetNearestIntersectionRayBBoxes(origin, direction, *members, selectedDistance);
    }

    // 4.
    Vec3f point = end;
    float distance = kLookFar;
    int lookAt = -1;
    int met = 1;
    if (selected && selectedDistance < hitDistance) {
        // An entity in front of the geometry wins, and the look point lies where the ray meets its
        // box.
        point = origin + direction * selectedDistance;
        distance = selectedDistance;
        lookAt = selected->id;
    } else if (hit && (hitNormal.y > 0.0f || (hitSurface & 0x400))) {
        // A surface facing upward, or one with bit 0x400, is used directly, with the point lifted
        // 130 along its normal.
        point = hitPoint + hitNormal * 130.0f;
        distance = hitDistance;
    } else if (hit) {
        // A wall or ceiling offers no place to stand, so the search steps 100 off the surface and
        // casts straight down for a floor.
        const Vec3f start = hitPoint + hitNormal * 100.0f;
        // Taken once and kept for later frames; ReleaseLookRay gives it back.
        if (!LookDownRay) LookDownRay = GetRay();
        Collision::MRayObjRec* floor =
            RayCast(start, start - Vec3f{0.0f, kLookFar, 0.0f}, 9, collisionId, 0x200, LookDownRay);
        // The floor must face upward and lie within 2500 of the hit in height. For a hit at y
        // 3000, a floor at 600 is accepted (2400 apart) and one at 400 is not (2600), which leaves
        // the far end of the ray.
        if (floor && floor->contact.normal.y > 0.0f && std::fabs(floor->contact.point.y - hitPoint.y) <= kLookFloorDrop) {
            point = floor->contact.point;
            distance = hitDistance;
        } else {
            point = end;
            distance = kLookFar;
        }
    } else {
        // With nothing met both flags become 0, and EvaluateLookOrders then leaves slots 2 and 3
        // hidden.
        met = 0;
    }

    // 5.
    SetLookPoint(point);
    SetLookDistance(distance);
    SetLookID(lookAt);
    SetLookWalkable(met);
    SetLookCollidable(met);
}

// Rebuilds the four slot statuses from nothing on each call: 0 is hidden, 1 selectable, 2 shown
// but not selectable. It also narrows OrderAgents to the free agents and keeps AimTime, on which
// the automatic menu waits.
void ENTITYVEXAMainPlayer::EvaluateLookOrders() {
    // 1.
    for (int& s : OrderStatus) s = 0;
    AGENT_BITS agents = OrderAgents;
    AGENT_BITS free = GetNonOccupiedAgents(agents);
    int s = 1;
    // If both agents are addressed and the tech is occupied, the sniper alone remains and s stays
    // 1. If both are occupied, both stay addressed and s becomes 2, so the slots are shown without
    // being selectable.
    auto setAgents = [&] {
        if (free == 0) {
            free = agents;
            s = 2;
        }
        OrderAgents = free;
    };
    const int coverStatus = LookDistance < kLookCoverNear ? 2 : 1;
    // Reads s by reference, so setAgents has to run before it. Nearness gives 2 even when an agent
    // is free.
    auto cover = [&] { return coverStatus == 2 ? 2 : s; };

    // 2.
    if (LookID == -1) {
        setAgents();
        SetAimID(-1);
        AimContext = 0;
        AimSubContext = -1;
        OrderStatus[0] = s;
        // This slot does not depend on s and stays selectable while the agents are occupied.
        OrderStatus[1] = 1;
        if (LookCollidable) OrderStatus[2] = cover();
        if (LookWalkable) OrderStatus[3] = s;
    } else {
        // 3.
        WorldEntities* w = EntityWorld();
        Entity* looked = w ? w->GetEntityFromWorld(LookID) : nullptr;
        if (looked) {
            looked->flagsA |= ENTITY_SELECTION_PENDING;
            // Sent immediately so that a reply can already be read below, in this same call.
            w->WORLDSendMessageImmediate(id, MSG_SELECT_REQUEST, LookID, matrix.row[3].Xyz(), id, nullptr);
            SetAimID(LookID);
        } else {
            SetAimID(-1);
        }
        // 4.
        if (LookForMessageOfType(0x40)) {
            int code = 0;
            ReadMessageOP(code);
            bool more = ReadMessageSupplement(nullptr);
            switch (code) {
            case MSG_SELECT_REPLY_NPC: {
                setAgents();
                AimContext = 4;
                AimSubContext = MSG_SELECT_REPLY_NPC;
                const int targetable = LookReadInt(*this, more, 0);
                const int restrainable = LookReadInt(*this, more, 0);
                // Restraining goes before targeting: a person who is both gets slot 3 alone.
                if (restrainable == 1) {
                    OrderStatus[3] = s;
                } else if (targetable == 1) {
                    OrderStatus[1] = s;
                    if (free & kAgentBitsSniper) OrderStatus[2] = s;
                }
                break;
            }
            case MSG_SELECT_REPLY_DOOR: {
                int v[6];
                // Six flags in fixed order; those missing from the packet read as 0, and a first
                // flag of 0 means the lock state is not known.
                for (int& x : v) x = LookReadInt(*this, more, 0);
                const bool known = v[0] != 0, locked = v[1] != 0, kickable = v[2] != 0, breachable = v[3] != 0,
                           hackable = v[4] != 0, pickable = v[5] != 0;
                setAgents();
                const bool techFree = (free & kAgentBitsTech) != 0;
                // The three branches choose the menu row as well as the slots. With flags
                // 1,1,0,1,1,0 and the tech free, the door is known, locked and hackable: context
                // 6, with breach and hack at s, cover offered and lock picking hidden.
                if (!known || !locked) {
                    AimContext = 5;
                    if (techFree && breachable) OrderStatus[0] = s;
                    OrderStatus[1] = s;
                    OrderStatus[2] = cover();
                    if (kickable) OrderStatus[3] = s;
                } else if (hackable) {
                    AimContext = 6;
                    OrderStatus[2] = cover();
                    if (techFree && breachable) OrderStatus[0] = s;
                    if (techFree && hackable) OrderStatus[3] = s;
                    if ((free & kAgentBitsSniper) && pickable) OrderStatus[1] = s;
                } else {
                    AimContext = 7;
                    OrderStatus[2] = cover();
                    if (techFree && breachable) OrderStatus[0] = s;
                    if ((free & kAgentBitsSniper) && pickable) OrderStatus[1] = s;
                    if (kickable) OrderStatus[3] = s;
                }
                AimSubContext = MSG_SELECT_REPLY_DOOR;
                break;
            }
            case MSG_SELECT_REPLY_NONE: {
                setAgents();
                const bool addressed = (LookID == GetAgentEntityID(AGENT_SNIPER) && (OrderAgents & kAgentBitsSniper)) ||
                                       (LookID == GetAgentEntityID(AGENT_TECH) && (OrderAgents & kAgentBitsTech));
                // Looking at an agent who is being addressed offers nothing: the slots stay hidden
                // and the context is unchanged.
                if (addressed) break;
                AimContext = 0;
                AimSubContext = MSG_SELECT_REPLY_NONE;
                OrderStatus[0] = s;
                OrderStatus[1] = 1;
                OrderStatus[2] = cover();
                bool walkable = false;
                // Without a readable flag the slot keeps the 0 from step 1.
                if (more && ReadSupplementBOOL(walkable)) OrderStatus[3] = walkable ? s : 0;
                break;
            }
            case MSG_SELECT_REPLY_OPERATABLE: {
                AimContext = 8;
                AimSubContext = MSG_SELECT_REPLY_OPERATABLE;
                if (!more) {
                    setAgents();
                    break;
                }
                // A short packet takes the defaults for the blocks it lacks.
                OrderOperableType = LookReadInt(*this, more, -1);
                OrderOperableByAgent[AGENT_SNIPER] = LookReadInt(*this, more, 1);
                OrderOperableByAgent[AGENT_TECH] = LookReadInt(*this, more, 1);
                OrderOperableByAgent[AGENT_LEADER] = LookReadInt(*this, more, 1);
                OrderOperableAction = LookReadInt(*this, more, 0);
                // Agents the device refuses are taken out first, and free is then worked out again
                // from the rest. If both are refused, OrderAgents becomes 0 and slot 1 stays
                // hidden.
                if (!OrderOperableByAgent[AGENT_SNIPER]) agents &= ~kAgentBitsSniper;
                if (!OrderOperableByAgent[AGENT_TECH]) agents &= ~kAgentBitsTech;
                free = GetNonOccupiedAgents(agents);
                setAgents();
                if (((free & kAgentBitsSniper) && OrderOperableByAgent[AGENT_SNIPER]) ||
                    ((free & kAgentBitsTech) && OrderOperableByAgent[AGENT_TECH]))
                    OrderStatus[1] = s;
                break;
            }
            default:
                break;
            }
            // Removes replies already handled, so the next call does not take them for an answer
            // about another entity.
            ClearMyMessagesOfType(0x40);
        }
    }
    // 5.
    if (HasLookContextChanged())
        AimTime = 0.0f;
    else
        AimTime += WorldFrameStep();
    // 6.
    if (GetAimID() == -1 || GetAimID() != GetAimOrderedID()) AgentSelectDisableAuto = 0;
    // 7.
    OrdersVoiceRecognitionUpdate();
}
