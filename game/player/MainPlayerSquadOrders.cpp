// The least order layer of the squad leader (until the squad orders come
// with the leader's own work): the d-pad's four order slots (game controls
// 32-35) send, without menus, the order of the slot for what the leader
// looks at (a generic door: context 5; a person: context 4; else 0); the
// enter-and-clear and open orders expand into the door's stack places, the
// restrain goes to the nearer agent, and the go follows once both agents
// report ready; the leader's gas mask (select) sends the mask orders. The
// agents' door, operate and target reports are traced.
#include <cmath>
#include <vector>

#include "GameEntities/HEADERS/GenericDoor.h"
#include "core/Input.h"
#include "game/agents/AgentTrace.h"
#include "game/ai/AINPC.h"
#include "game/player/OrderWords.h"
#include "game/player/Player.h"
#include "world/World.h"
#include "world/WorldEntities.h"

using MathLib::Vec3f;
namespace OW = OrderWords;

namespace {
constexpr int kSquadOrderFirstSlotControl = 32;
// Measured on the ground plane; a target at exactly this distance is already out of range.
constexpr float kSquadOrderLookRange = 3000.0f;

// Gives a usable position even when the named point is missing: the entity's own position, or the
// origin for a null entity. Only found tells a real point from a fallback.
Vec3f SquadOrderNode(Entity* e, const char* name, bool& found) {
    Vec3f p{0, 0, 0};
    found = e && e->MyTargetPoint(name, p);
    return found ? p : (e ? e->matrix.row[3].Xyz() : p);
}
} // namespace

// Returns the entity looked at, or -1. The point is written in either case: the target's position,
// or a spot 500 units ahead of eye height when nothing qualifies.
int ENTITYVEXAMainPlayer::SquadLookTarget(Vec3f& point) {
    WorldEntities* w = EntityWorld();
    const Vec3f eye = matrix.row[3].Xyz() + Vec3f{0, 150, 0};
    const Vec3f ahead = MathLib::Normalised(matrix.row[2].Xyz());
    point = eye + ahead * 500.0f;
    if (!w) return -1;
    // The nearest door or person within 12 degrees of the facing.
    int best = -1;
    float bestDistance = kSquadOrderLookRange;
    std::vector<Entity*> all;
    w->GetActiveEntitiesFromWorld(all);
    for (Entity* e : all) {
        // The leader and both agents are left out, so an order can't take the squad itself as its
        // target.
        if (!e || e == this || e->id == AgentEntityID[0] || e->id == AgentEntityID[1]) continue;
        const bool door = dynamic_cast<ENTITYVEXAGenericDoor*>(e) != nullptr;
        const bool person = dynamic_cast<ENTITYVEXAAINPC*>(e) != nullptr;
        if (!door && !person) continue;
        Vec3f to = e->matrix.row[3].Xyz() - matrix.row[3].Xyz();
        // Height is dropped so that a target's origin above or below the leader changes neither
        // the distance nor the angle.
        to.y = 0.0f;
        const float d = to.Magnitude();
        // This rejects a zero distance before the division below. bestDistance starts at the range
        // limit and shrinks with each hit, so one test covers both range and nearness; on a tie
        // the earlier entity stays.
        if (!(d > 0.0f) || d >= bestDistance) continue;
        Vec3f flat{ahead.x, 0.0f, ahead.z};
        flat = MathLib::Normalised(flat);
        // The cosine of the flat angle to the target. Facing (0, 0, 1), an offset of (100, 0,
        // 1000) gives about 0.995 and passes, while (300, 0, 1000) gives about 0.958 and fails.
        const float c = (to.x * flat.x + to.z * flat.z) / d;
        if (c < 0.978f) continue;
        best = e->id;
        bestDistance = d;
    }
    if (best != -1) point = w->GetEntityFromWorld(best)->matrix.row[3].Xyz();
    return best;
}

// A null entity fails both casts and so falls through to context 0.
int ENTITYVEXAMainPlayer::SquadAimContext(int entity) {
    WorldEntities* w = EntityWorld();
    Entity* e = w ? w->GetEntityFromWorld(entity) : nullptr;
    if (dynamic_cast<ENTITYVEXAGenericDoor*>(e)) return 5;
    if (dynamic_cast<ENTITYVEXAAINPC*>(e)) return 4;
    return 0;
}

// Splits one door order into two, one for each agent: it picks the leader's side of the door,
// decides which agent takes place A and which B, then restarts the ready and go cycle that
// RunSquadOrders watches.
void ENTITYVEXAMainPlayer::SquadDoorOrder(int door, bool enterClear) {
    WorldEntities* w = EntityWorld();
    Entity* d = w ? w->GetEntityFromWorld(door) : nullptr;
    if (!d) return;
    bool fc = false, fc2 = false;
    const Vec3f me = matrix.row[3].Xyz();
    const Vec3f c1 = SquadOrderNode(d, "StackPosC", fc), c2 = SquadOrderNode(d, "StackPosC2", fc2);
    // The side is the one whose C point is nearer to the leader. Equal distances give side 1,
    // which is also the result when the door has neither point and both fall back to its position.
    const bool side1 = (c1 - me).Magnitude() <= (c2 - me).Magnitude();
    bool fa = false, fb = false;
    const char* aName = enterClear ? (side1 ? "StackPosA" : "StackPosA2") : (side1 ? "OpenPosA" : "OpenPosA2");
    const char* bName = enterClear ? (side1 ? "StackPosB" : "StackPosB2") : (side1 ? "OpenPosB" : "OpenPosB2");
    const Vec3f A = SquadOrderNode(d, aName, fa), B = SquadOrderNode(d, bName, fb);
    // The code, not a position, tells the agent its place, so codes and point names must stay
    // paired: entering from side 2 sends 0x210080 for StackPosA2 and 0x220080 for StackPosB2.
    const int codeA = enterClear ? (side1 ? 0x1f0080 : 0x210080) : (side1 ? 0x5d0080 : 0x5f0080);
    const int codeB = enterClear ? (side1 ? 0x200080 : 0x220080) : (side1 ? 0x5e0080 : 0x600080);
    // The tech nearer to both points: the sniper chooses first.
    const Vec3f s = w->GetEntityFromWorld(AgentEntityID[0]) ? w->GetEntityFromWorld(AgentEntityID[0])->matrix.row[3].Xyz() : me;
    // A missing sniper is taken to stand at the leader and a missing tech at the sniper's
    // position. In the latter case the strict comparisons below are equal, so techNearer is false.
    const Vec3f t = w->GetEntityFromWorld(AgentEntityID[1]) ? w->GetEntityFromWorld(AgentEntityID[1])->matrix.row[3].Xyz() : s;
    const bool techNearer = (t - A).Magnitude() < (s - A).Magnitude() && (t - B).Magnitude() < (s - B).Magnitude();
    // If the tech is nearer to both places, the sniper gets the one closer to himself; otherwise
    // the tech gets his closer one and the sniper the other. With the sniper at 300 from A and 200
    // from B, and the tech at 100 and 150, the sniper takes B and the tech A.
    bool sniperA;
    if (techNearer)
        sniperA = (s - A).Magnitude() <= (s - B).Magnitude();
    else
        sniperA = !((t - A).Magnitude() <= (t - B).Magnitude());
    // The state is reset before the orders go out, so ready flags left from an earlier door can't
    // release the go for this one.
    EnterClearDoor = door;
    EnterClearReady[0] = EnterClearReady[1] = false;
    EnterClearGoSent = false;
    AgentTrace("leader %d: %s door %d (side %d)", id, enterClear ? "enter and clear" : "open", door, side1 ? 1 : 2);
    SendSquadOrder(sniperA ? codeA : codeB, AgentEntityID[0], me, door);
    SendSquadOrder(sniperA ? codeB : codeA, AgentEntityID[1], me, door);
}

// The same slot means different orders in different contexts: slot 3 enters and clears at a door,
// restrains a person and otherwise moves. Combinations not listed, such as slot 0 at a door, send
// nothing.
void ENTITYVEXAMainPlayer::SquadSlotOrder(int slot) {
    Vec3f point{0, 0, 0};
    const int target = SquadLookTarget(point);
    const int context = SquadAimContext(target);
    const Vec3f me = matrix.row[3].Xyz();
    AgentTrace("leader %d: slot %d, context %d, entity %d (facing %.0f, %.0f)", id, slot, context, target,
               static_cast<double>(matrix.row[2].x * 100.0f), static_cast<double>(matrix.row[2].z * 100.0f));
    WorldEntities* w = EntityWorld();
    switch (context) {
    case 5:
        if (slot == 3) SquadDoorOrder(target, true);
        if (slot == 1) SquadDoorOrder(target, false);
        if (slot == 2) SendSquadOrder(OW::MSG_ORDER_COVER, -2, point, -1);
        break;
    case 4:
        if (slot == 1) SendSquadOrder(OW::MSG_ORDER_TARGET, -2, point, target);
        // Addressed to agent slot 0 alone, unlike the -2 orders around it.
        if (slot == 2) SendSquadOrder(OW::MSG_ORDER_SNIPER_TARGET, AgentEntityID[0], point, target);
        if (slot == 3) {
            // The nearer agent restrains.
            float best = 1e30f;
            // Stays -1 if neither agent is found in the world, and then no restrain is sent. At
            // equal distances slot 0 keeps the task.
            int agent = -1;
            for (int a = 0; a < 2; ++a) {
                Entity* e = w ? w->GetEntityFromWorld(AgentEntityID[a]) : nullptr;
                if (!e) continue;
                const float d = (e->matrix.row[3].Xyz() - point).Magnitude();
                if (d < best) {
                    best = d;
                    agent = AgentEntityID[a];
                }
            }
            if (agent != -1) SendSquadOrder(OW::MSG_ORDER_RESTRAIN, agent, point, target);
        }
        break;
    default:
        if (slot == 0) SendFallinPair(OW::MSG_ORDER_FALLIN, -2, me);
        if (slot == 2) SendSquadOrder(OW::MSG_ORDER_COVER, -2, point, -1);
        // With no target the point lies at eye height, 150 above the leader when he faces level,
        // so the move order needs it brought down to his own height. The cover order above is sent
        // with the point as it was.
        point.y = me.y;
        if (slot == 3) SendSquadOrder(OW::MSG_ORDER_MOVE, -2, point, -1);
        break;
    }
}

// The slots are read by PlayerNumber but the pad by playerSlot. Several slots active in one call
// each send their order, in slot order.
void ENTITYVEXAMainPlayer::RunSquadOrders() {
    if (!theWorld || playerSlot < 0) return;
    for (int s = 0; s < 4; ++s)
        if (theWorld->WORLDControlRead(PlayerNumber, kSquadOrderFirstSlotControl + s, 2) != 0.0f) SquadSlotOrder(s);
    // The leader's gas mask (select, until the leader's equipment comes).
    const Input* input = theWorld->GetInput(playerSlot);
    if (input && (input->buttons[Input::BTN_BACK].flags & 2)) {
        // Flipped first, so that the trace and the order both describe the new state.
        SquadGasMask = !SquadGasMask;
        AgentTrace("leader %d: gas mask %s", id, SquadGasMask ? "on" : "off");
        SendSquadOrder(SquadGasMask ? OW::MSG_ORDER_GASMASK_ON : OW::MSG_ORDER_GASMASK_OFF, -2, matrix.row[3].Xyz(),
                       -1);
    }
    // Both agents ready at the door: the go, through the formation
    // controller to both.
    if (EnterClearDoor != -1 && !EnterClearGoSent && EnterClearReady[0] && EnterClearReady[1]) {
        // Latched because the ready flags stay set after the go; without it the go would be sent
        // again on each call until the agents' counts clear them.
        EnterClearGoSent = true;
        AgentTrace("leader %d: go", id);
        if (WorldEntities* w = EntityWorld())
            w->WORLDSendMessage(id, OW::MSG_ORDER_DOORWAIT_GO, FormationControllerID, matrix.row[3].Xyz(), -2,
                                nullptr);
    }
}

// The agent indexes two-element arrays directly, so it must be 0 or 1.
void ENTITYVEXAMainPlayer::SquadCombatReport(int code, int agent, int messageId, Vec3f v) {
    switch (code) {
    case OW::MSG_AGENT_DOORWAIT_READY:
        EnterClearReady[agent] = true;
        AgentTrace("leader %d: agent %d ready", id, agent);
        break;
    case OW::MSG_AGENT_DOORWAIT_ABORT:
        AgentTrace("leader %d: agent %d aborts; fall in", id, agent);
        // Dropping the door holds back the go in RunSquadOrders even if both ready flags are set.
        EnterClearDoor = -1;
        SendFallinPair(OW::MSG_ORDER_FALLIN_QUIET, -2, matrix.row[3].Xyz());
        break;
    case OW::MSG_AGENT_DOOR_COUNT:
        AgentTrace("leader %d: agent %d count %d", id, agent, static_cast<int>(v.x));
        // Counts matter only after the go. When agent 0 reports 5, its flag clears but the door
        // stays while agent 1 is still flagged; agent 1's own 5 then releases the door.
        if (static_cast<int>(v.x) == 5 && EnterClearGoSent) {
            EnterClearReady[agent] = false;
            if (!EnterClearReady[0] && !EnterClearReady[1]) EnterClearDoor = -1;
        }
        break;
    case OW::MSG_AGENT_OPERATE:
        AgentTrace("leader %d: agent %d operates %d for %.1f s", id, agent, messageId, static_cast<double>(v.x));
        break;
    case OW::MSG_AGENT_TARGET:
        AgentTrace("leader %d: agent %d target %d", id, agent, static_cast<int>(v.x));
        break;
    default:
        break;
    }
}
