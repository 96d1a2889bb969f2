// The least squad leader of the main player: it assembles its two agents
// through its formation controller, introduces them to each other, has
// them fall in twice quietly, keeps what their reports say, and sends the
// fall-in pair again on the quick regroup (game control 7).
#include <algorithm>

#include "Components/EntityLibs/FormationController.h"
#include "core/Input.h"
#include "game/agents/AgentTrace.h"
#include "game/player/OrderWords.h"
#include "game/player/Player.h"
#include "world/World.h"
#include "world/WorldEntities.h"

using MathLib::Vec3f;
namespace OW = OrderWords;

namespace {
// The number counts in game controls, while Run indexes the pad's buttons by control minus 4, so 7
// reads buttons[3].
constexpr int kQuickRegroupControl = 7;
}

// Every order goes to the formation controller as addressee; the intended recipient, an agent's
// entity id or -2 for both, travels beside it, and about is the single integer of the supplement.
// Without a world, a controller or an open packet the order is dropped silently.
void ENTITYVEXAMainPlayer::SendSquadOrder(int order, int recipient, Vec3f point, int about) {
    WorldEntities* w = EntityWorld();
    if (!w || FormationControllerID == -1) return;
    packet* supplement = nullptr;
    if (!MESSAGEPACKET::OpenMessageData(&supplement, 1)) return;
    MESSAGEPACKET::AddMessagePacketBlockINT(about);
    w->WORLDSendMessage(id, order, FormationControllerID, point, recipient, supplement);
    MESSAGEPACKET::CloseMessageData(supplement);
}

// Sends two messages in a fixed order: first the formation fall-in, which carries the leader's own
// id as recipient and the real recipient in its supplement, then the order itself through
// SendSquadOrder. If the first packet can't be opened, neither is sent.
void ENTITYVEXAMainPlayer::SendFallinPair(int order, int recipient, Vec3f point) {
    WorldEntities* w = EntityWorld();
    if (!w || FormationControllerID == -1) return;
    packet* supplement = nullptr;
    if (!MESSAGEPACKET::OpenMessageData(&supplement, 1)) return;
    MESSAGEPACKET::AddMessagePacketBlockINT(recipient);
    w->WORLDSendMessage(id, OW::MSG_FORMATION_FALLIN, FormationControllerID, point, id, supplement);
    MESSAGEPACKET::CloseMessageData(supplement);
    // The first packet is closed before this call opens its own, so the two supplements never
    // overlap.
    SendSquadOrder(order, recipient, point, -1);
}

// With a squad of one, either flag will do, because the single agent may sit in slot 0 or slot 1.
bool ENTITYVEXAMainPlayer::AreAgentsReady() const {
    if (SquadCount < 1) return true;
    if (SquadCount == 1) return AgentAssembled[0] || AgentAssembled[1];
    return AgentAssembled[0] && AgentAssembled[1];
}

// Drains the queue of agent reports. The operation holds the code, the vector holds the values,
// and the first supplement integer names the agent.
void ENTITYVEXAMainPlayer::ProcessMyMessages() {
    while (LookForMessageOfType(OW::MSGCAT_AGENT_REPORT)) {
        int code = 0;
        Vec3f v{0, 0, 0};
        ReadMessageOP(code);
        ReadMessageVector(v);
        int agent = -1;
        if (ReadMessageSupplement(nullptr)) ReadSupplementINT(agent);
        // A report without a readable agent leaves -1 here and is skipped, which keeps the array
        // indexing below within its two slots.
        if (agent != 0 && agent != 1) continue;
        switch (code) {
        case OW::MSG_AGENT_ASSEMBLED:
            if (WorldEntities* w = EntityWorld())
                AgentEntityID[agent] = w->WORLDFind(0, GetWorldGroupForAgent(static_cast<AGENT>(agent)), 1);
            AgentAssembled[agent] = true;
            break;
        case OW::MSG_AGENT_ACTION:
            // Integers travel as floats in the vector, so the cast recovers them: x = 3.0 becomes
            // action 3.
            AgentAction[agent] = static_cast<int>(v.x);
            AgentActionID[agent] = static_cast<int>(v.y);
            break;
        case OW::MSG_AGENT_HEALTH:
            SetAgentHealthCurrent(static_cast<AGENT>(agent), v.x);
            break;
        default:
            break;
        }
    }
}

// Steps through the assembly one stage per call. A stage whose condition isn't met breaks without
// changing SquadStage and is tried again on the next call.
void ENTITYVEXAMainPlayer::Run() {
    ENTITYVEXAPlayer::Run();
    if (SquadCount == 0 || FormationControllerID == -1) return;
    WorldEntities* w = EntityWorld();
    if (!w) return;
    // A point 500 units ahead of the leader: from (100, 0, 0) facing (0, 0, 1) it is (100, 0,
    // 500).
    const Vec3f look = matrix.row[3].Xyz() + matrix.row[2].Xyz() * 500.0f;
    switch (SquadStage) {
    case 0: {
        // The controller must know its members before it can relay.
        auto* fc = dynamic_cast<ENTITYFormationController*>(w->GetEntityFromWorld(FormationControllerID));
        // A squad of one waits for one member, and a squad of two or more waits for two.
        if (!fc || fc->memberCount < std::min(SquadCount, 2)) break;
        SendSquadOrder(OW::MSG_ORDER_ASSEMBLE, -2, FormationPoint, -1);
        SquadStage = 1;
        break;
    }
    case 1:
        if (!AreAgentsReady()) break;
        // The partner is slot 1 - a, so agent 0 is told of agent 1 and the reverse. An empty slot
        // gets no message, but its -1 is still sent to the other agent as the partner.
        for (int a = 0; a < 2; ++a)
            if (AgentEntityID[a] != -1)
                w->WORLDSendMessageImmediate(id, OW::MSG_TEAM_MEMBER, AgentEntityID[a], Vec3f{0, 0, 0}, AgentEntityID[1 - a],
                                             nullptr);
        SendFallinPair(OW::MSG_ORDER_FALLIN_QUIET, -2, look);
        SendFallinPair(OW::MSG_ORDER_FALLIN_QUIET, -2, look);
        SquadStage = 2;
        AgentTrace("leader %d: squad assembled (%d, %d)", id, AgentEntityID[0], AgentEntityID[1]);
        break;
    default:
        // Game control 7 is the fourth button control (triangle).
        const Input* input = theWorld && playerSlot >= 0 ? theWorld->GetInput(playerSlot) : nullptr;
        if (input && (input->buttons[kQuickRegroupControl - 4].flags & 2)) {
            AgentTrace("leader %d: quick regroup", id);
            SendFallinPair(OW::MSG_ORDER_FALLIN, -2, look);
        }
        break;
    }
}
