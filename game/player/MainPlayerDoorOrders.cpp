// The squad leader's door and lift orders: each agent is sent to a named
// stand point of the door or lift with a position code of its own, the
// records say where everyone stands, and the go signal releases them all
// together once each is ready (or the sequence is cancelled).
#include <cmath>
#include <cstdio>

#include "Components/EntityLibs/Operatable.h"
#include "core/FileSystem.h"
#include "game/player/MainPlayer.h"
#include "game/player/OrderWords.h"
#include "world/World.h"

using MathLib::Vec3f;
namespace OW = OrderWords;

namespace {

// Limits for the leader's own readiness in ProcessEnterClear: ground distance from the stand
// point, height difference and the angle in degrees off the door. The first two are inclusive, so
// dx 24 and dz 32 give exactly 40 and still count as near.
constexpr float kLeaderStandReach = 40.0f;
constexpr float kLeaderStandHeight = 200.0f;
constexpr float kLeaderStandAngle = 45.0f;

// A named stand point of the door or lift; (0, 0, 0) when its model lacks it.
Vec3f DoorOrderPoint(Entity* door, const char* name, bool* found = nullptr) {
    // A failed lookup is put back to the origin, whatever the call left in p. Since the origin
    // could also be a real point, a caller that must tell the two apart passes `found`.
    Vec3f p{0.0f, 0.0f, 0.0f};
    const bool ok = door && door->MyTargetPoint(name, p);
    if (!ok) p = Vec3f{0.0f, 0.0f, 0.0f};
    if (found) *found = ok;
    return p;
}

float DoorOrderDistance(Vec3f a, Vec3f b) {
    return (a - b).Magnitude();
}

} // namespace

bool ENTITYVEXAMainPlayer::AgentWaitForPlayer() {
    // Until the developer menus set it, a development boot sets the option
    // with -worldvariable AgentWaitForPlayer=1; a disc boot never has it.
    return theWorld && !use_cd && theWorld->GetVariable("AgentWaitForPlayer")->GetValueInt() != 0;
}

// Gives an agent 0 for point a, 1 for point b, or -1 when it is not orderable. With both orderable
// the two results always differ, because one agent picks and the other takes 1 minus that.
int ENTITYVEXAMainPlayer::EvaluateAgentsClosestSide(Vec3f a, Vec3f b, int& sniper, int& tech) {
    sniper = tech = -1;
    const bool sniperOn = IsAgentOrderable(AGENT_SNIPER);
    const bool techOn = IsAgentOrderable(AGENT_TECH);
    Entity* s = GetAgentEntity(AGENT_SNIPER);
    Entity* t = GetAgentEntity(AGENT_TECH);
    // An agent without an entity borrows the other's position, so the distances below can still be
    // worked out. With neither present both stand at the origin.
    Vec3f sp = s ? s->matrix.row[3].Xyz() : (t ? t->matrix.row[3].Xyz() : Vec3f{0.0f, 0.0f, 0.0f});
    Vec3f tp = t ? t->matrix.row[3].Xyz() : sp;
    // 0 = a, 1 = b: the nearer point, a on a tie.
    auto pick = [](Vec3f p, Vec3f pa, Vec3f pb) { return DoorOrderDistance(p, pb) < DoorOrderDistance(p, pa) ? 1 : 0; };
    if (sniperOn && techOn) {
        // The agent that is not nearer to both points picks first, which keeps the longer walk off
        // it. With a at 0, b at 10, the sniper at 20 and the tech at 12, the tech is nearer to
        // both (12 < 20, 2 < 10), so the sniper takes b and the tech walks to a.
        const bool techNearerBoth = DoorOrderDistance(tp, a) < DoorOrderDistance(sp, a) &&
                                    DoorOrderDistance(tp, b) < DoorOrderDistance(sp, b);
        if (techNearerBoth) {
            sniper = pick(sp, a, b);
            tech = 1 - sniper;
        } else {
            tech = pick(tp, a, b);
            sniper = 1 - tech;
        }
    } else if (sniperOn) {
        sniper = pick(sp, a, b);
    } else if (techOn) {
        tech = pick(tp, a, b);
    }
    return 1;
}

namespace {

// What every door order starts from: the door's side and the agents.
struct DoorOrderSetup {
    Entity* door = nullptr;
    // 1 or 2, the side the leader stands on. Side 2 uses the point names that end in "2" and order
    // words of its own.
    int side = 1;
    Entity* sniper = nullptr;
    Entity* tech = nullptr;
    Vec3f sniperPos{0.0f, 0.0f, 0.0f}, techPos{0.0f, 0.0f, 0.0f};
};

} // namespace

namespace {
// Shared start of the enter, breach and open orders. The side comes from the leader's position,
// not the agents', so the whole team is placed on the side where the leader stands.
DoorOrderSetup DoorOrderCommon(ENTITYVEXAMainPlayer& me, int doorId) {
    DoorOrderSetup s;
    s.door = theWorld ? theWorld->GetEntityFromWorld(doorId) : nullptr;
    const Vec3f at = me.matrix.row[3].Xyz();
    const Vec3f c1 = DoorOrderPoint(s.door, "StackPosC");
    const Vec3f c2 = DoorOrderPoint(s.door, "StackPosC2");
    // A tie goes to side 1. That also covers a door that is gone: both points then read as the
    // origin and the distances are equal.
    s.side = DoorOrderDistance(at, c1) <= DoorOrderDistance(at, c2) ? 1 : 2;
    s.sniper = me.GetAgentEntity(AGENT_SNIPER);
    s.tech = me.GetAgentEntity(AGENT_TECH);
    s.sniperPos = s.sniper ? s.sniper->matrix.row[3].Xyz() : (s.tech ? s.tech->matrix.row[3].Xyz() : at);
    s.techPos = s.tech ? s.tech->matrix.row[3].Xyz() : s.sniperPos;
    return s;
}

// Side 2 turns "StackPosA" into "StackPosA2"; side 1 leaves the name as it is. The result points
// into the caller's buffer, so it must be used before the next call with the same buffer. Taking
// the array by reference keeps sizeof at 32 rather than the size of a pointer.
const char* DoorSidePoint(const char* base, int side, char (&buffer)[32]) {
    std::snprintf(buffer, sizeof buffer, "%s%s", base, side == 2 ? "2" : "");
    return buffer;
}
} // namespace

// Places the team at the door and arms the wait. EnterClearCommand 1 means waiting for everyone to
// be ready, and ProcessEnterClear moves it to 2 when it gives the go. A recipient of -2 means both
// agents; otherwise it is one agent's entity id.
void ENTITYVEXAMainPlayer::IssueEnterClearOrderCommand(int recipient, Vec3f& position, int door) {
    // 1.
    EnterClearCommand = 1;
    EnterClearCount = 0;
    const DoorOrderSetup s = DoorOrderCommon(*this, door);
    char name[32];
    bool hasTarget = false, hasA = false, hasB = false;
    DoorOrderPoint(s.door, "StackPosTarget", &hasTarget);
    const Vec3f A = DoorOrderPoint(s.door, DoorSidePoint("StackPosA", s.side, name), &hasA);
    const Vec3f B = DoorOrderPoint(s.door, DoorSidePoint("StackPosB", s.side, name), &hasB);
    const Vec3f C = DoorOrderPoint(s.door, DoorSidePoint("StackPosC", s.side, name));
    const int codeA = s.side == 1 ? 0x1f0080 : 0x210080;
    const int codeB = s.side == 1 ? 0x200080 : 0x220080;
    // Moves a word from the plain range to the flagged one and keeps its offset, so the side and
    // the point it encodes survive. This relies on both ranges having the same layout.
    auto flagged = [](int code) { return code - OW::MSG_ORDER_ENTERCLEAR_POS + OW::MSG_ORDER_ENTERCLEAR_POS_FLAGGED; };
    // 2.
    if (!s.sniper && !s.tech) return;
    const int sniperID = GetAgentEntityID(AGENT_SNIPER), techID = GetAgentEntityID(AGENT_TECH);
    // An order for both shrinks to the one agent that still exists, and then follows the
    // single-agent path below.
    if (recipient == -2 && !(s.sniper && s.tech)) recipient = s.sniper ? sniperID : techID;
    if ((recipient == sniperID && !s.sniper) || (recipient == techID && !s.tech)) return;
    PlayerAgentRecord& leader = AgentRecords[AGENT_LEADER];
    if (recipient == -2) {
        // 3.
        int sp = 0, tp = 0;
        EvaluateAgentsClosestSide(A, B, sp, tp);
        // When one agent got no choice it is given the point left over: tp 0 makes sp 1.
        if (sp < 0) sp = 1 - tp;
        if (tp < 0) tp = 1 - sp;
        const Vec3f sPoint = sp == 0 ? A : B, tPoint = tp == 0 ? A : B;
        // The agent strictly nearer to its own point gets the flagged word. With distances of 120
        // for the sniper and 200 for the tech, the sniper's code is the flagged one.
        const float sd = DoorOrderDistance(s.sniperPos, sPoint), td = DoorOrderDistance(s.techPos, tPoint);
        int sCode = sp == 0 ? codeA : codeB, tCode = tp == 0 ? codeA : codeB;
        if (sd < td) sCode = flagged(sCode);
        if (td < sd) tCode = flagged(tCode);
        // State 1 marks a member as placed but not yet ready. The leader gets a record too, so the
        // go can wait for it as well as for the agents.
        AgentRecords[AGENT_SNIPER].EnterClearState = 1;
        AgentRecords[AGENT_SNIPER].EnterClearDoorID = door;
        AgentRecords[AGENT_SNIPER].EnterClearPos = sPoint;
        AgentRecords[AGENT_TECH].EnterClearState = 1;
        AgentRecords[AGENT_TECH].EnterClearDoorID = door;
        AgentRecords[AGENT_TECH].EnterClearPos = tPoint;
        leader.EnterClearState = 1;
        leader.EnterClearDoorID = door;
        // The agents hold A and B, so the leader's place is C.
        leader.EnterClearPos = C;
        SendOrderWord(sCode, sniperID, position, true, door);
        SendOrderWord(tCode, techID, position, true, door);
        return;
    }
    // 4. One agent.
    if (!hasA || !hasB) {
        SquadTrace("%d enter-and-clear at %d: side %d lacks a stack point", id, door, s.side);
        return;
    }
    const AGENT me = recipient == sniperID ? AGENT_SNIPER : AGENT_TECH;
    const AGENT other = me == AGENT_SNIPER ? AGENT_TECH : AGENT_SNIPER;
    const Vec3f mePos = me == AGENT_SNIPER ? s.sniperPos : s.techPos;
    // The nearer point wins and B wins a tie, unless the door has a StackPosTarget point, which
    // forces A.
    bool takesA = DoorOrderDistance(mePos, A) < DoorOrderDistance(mePos, B);
    if (hasTarget) takesA = true;
    Vec3f point = takesA ? A : B;
    int code = takesA ? codeA : codeB;
    Vec3f leaderPoint = takesA ? B : A;
    PlayerAgentRecord& otherRecord = AgentRecords[other];
    // The other agent is at no door, so this one gets the flagged word and the leader fills the
    // remaining stack point.
    if (otherRecord.EnterClearDoorID == -1) {
        code = flagged(code);
    } else if (otherRecord.EnterClearDoorID == door) {
        // The other agent is already placed at this door. Its recorded position was copied from a
        // stand point, so an exact comparison shows whether the wanted point is taken; if so, this
        // agent moves to the other one. With both points spoken for, the leader goes to C.
        const Vec3f o = otherRecord.EnterClearPos;
        if (o.x == point.x && o.y == point.y && o.z == point.z) {
            takesA = !takesA;
            point = takesA ? A : B;
            code = takesA ? codeA : codeB;
        }
        leaderPoint = C;
    } else {
        // The other agent is placed at a different door. It is called back and its record cleared,
        // because a state left at 1 would hold up the go for this door.
        if (WorldEntities* w = EntityWorld()) {
            w->WORLDSendMessage(id, OW::MSG_ORDER_FALLIN_QUIET, FormationControllerID, position,
                                GetAgentEntityID(other), nullptr);
            SquadTrace("%d order 0x%x to %d (it waits at another door)", id,
                       static_cast<unsigned>(OW::MSG_ORDER_FALLIN_QUIET), GetAgentEntityID(other));
        }
        otherRecord.EnterClearState = 0;
        otherRecord.EnterClearDoorID = -1;
    }
    AgentRecords[me].EnterClearState = 1;
    AgentRecords[me].EnterClearDoorID = door;
    AgentRecords[me].EnterClearPos = point;
    leader.EnterClearState = 1;
    leader.EnterClearDoorID = door;
    leader.EnterClearPos = leaderPoint;
    SendOrderWord(code, recipient, position, true, door);
}

// Places the team for a breach. With both agents ordered, the sniper stacks at A, the tech goes to
// the operate point and the leader to C. With a single recipient no word goes to the sniper and
// the leader takes A instead.
void ENTITYVEXAMainPlayer::IssueBreachCommand(int recipient, Vec3f& position, int door) {
    // 1.
    EnterClearCommand = 1;
    EnterClearCount = 0;
    const DoorOrderSetup s = DoorOrderCommon(*this, door);
    char name[32];
    const Vec3f A = DoorOrderPoint(s.door, DoorSidePoint("StackPosA", s.side, name));
    const Vec3f O = DoorOrderPoint(s.door, DoorSidePoint("OperatePos", s.side, name));
    const Vec3f C = DoorOrderPoint(s.door, DoorSidePoint("StackPosC", s.side, name));
    if (!s.sniper && !s.tech) return;
    const int sniperID = GetAgentEntityID(AGENT_SNIPER), techID = GetAgentEntityID(AGENT_TECH);
    if (recipient == -2 && !(s.sniper && s.tech)) recipient = s.sniper ? sniperID : techID;
    PlayerAgentRecord& leader = AgentRecords[AGENT_LEADER];
    // 2.
    if (recipient == -2) {
        AgentRecords[AGENT_SNIPER].EnterClearState = 1;
        AgentRecords[AGENT_SNIPER].EnterClearDoorID = door;
        AgentRecords[AGENT_SNIPER].EnterClearPos = A;
        // The side picks the word here, as it does for the tech's word below; the door travels
        // with it as the entity the order is about.
        SendOrderWord(s.side == 1 ? 0x510080 : 0x530080, sniperID, position, true, door);
        leader.EnterClearPos = C;
    } else {
        leader.EnterClearPos = A;
    }
    leader.EnterClearState = 1;
    leader.EnterClearDoorID = door;
    // 3. The tech always sets the charge (its message goes out only while
    // its entity exists).
    AgentRecords[AGENT_TECH].EnterClearState = 1;
    AgentRecords[AGENT_TECH].EnterClearDoorID = door;
    AgentRecords[AGENT_TECH].EnterClearPos = O;
    if (s.tech) SendOrderWord(s.side == 1 ? 0x520080 : 0x540080, techID, position, true, door);
}

// Places the team to open the door. One agent alone works from the operate point with the leader
// at stack point B; two agents take the open points and the leader stands at C.
void ENTITYVEXAMainPlayer::IssueOpenCommand(int recipient, Vec3f& position, int door) {
    // 1.
    EnterClearCommand = 1;
    EnterClearCount = 0;
    const DoorOrderSetup s = DoorOrderCommon(*this, door);
    char name[32];
    const Vec3f PA = DoorOrderPoint(s.door, DoorSidePoint("OpenPosA", s.side, name));
    const Vec3f PB = DoorOrderPoint(s.door, DoorSidePoint("OpenPosB", s.side, name));
    const Vec3f C = DoorOrderPoint(s.door, DoorSidePoint("StackPosC", s.side, name));
    const Vec3f O = DoorOrderPoint(s.door, DoorSidePoint("OperatePos", s.side, name));
    const Vec3f B = DoorOrderPoint(s.door, DoorSidePoint("StackPosB", s.side, name));
    int sp = -1, tp = -1;
    EvaluateAgentsClosestSide(PA, PB, sp, tp);
    const int sniperID = GetAgentEntityID(AGENT_SNIPER), techID = GetAgentEntityID(AGENT_TECH);
    PlayerAgentRecord& leader = AgentRecords[AGENT_LEADER];
    if (recipient != -2) {
        // 2.
        if (recipient == -1 || (recipient != sniperID && recipient != techID)) return;
        const AGENT a = recipient == sniperID ? AGENT_SNIPER : AGENT_TECH;
        AgentRecords[a].EnterClearState = 1;
        AgentRecords[a].EnterClearDoorID = door;
        AgentRecords[a].EnterClearPos = O;
        leader.EnterClearState = 1;
        leader.EnterClearDoorID = door;
        leader.EnterClearPos = B;
        SendOrderWord(s.side == 1 ? 0x5b0080 : 0x5c0080, recipient, position, true, door);
        return;
    }
    // 3.
    if (sp < 0) sp = tp >= 0 ? 1 - tp : 0;
    if (tp < 0) tp = 1 - sp;
    AgentRecords[AGENT_SNIPER].EnterClearState = 1;
    AgentRecords[AGENT_SNIPER].EnterClearDoorID = door;
    AgentRecords[AGENT_SNIPER].EnterClearPos = PA;
    AgentRecords[AGENT_TECH].EnterClearState = 1;
    AgentRecords[AGENT_TECH].EnterClearDoorID = door;
    AgentRecords[AGENT_TECH].EnterClearPos = PB;
    leader.EnterClearState = 1;
    leader.EnterClearDoorID = door;
    leader.EnterClearPos = C;
    // Picks one of four words by point and side: choice 1 on side 2 gives 0x600080.
    auto openCode = [&](int choice) {
        if (choice == 0) return s.side == 1 ? 0x5d0080 : 0x5f0080;
        return s.side == 1 ? 0x5e0080 : 0x600080;
    };
    if (s.sniper) SendOrderWord(openCode(sp), sniperID, position, true, door);
    if (s.tech) SendOrderWord(openCode(tp), techID, position, true, door);
}

// The recipient is ignored: any orderable agent is sent. No enter-and-clear record is touched,
// because boarding is tracked through EnterLiftReady and finished in ProcessEnterLift.
void ENTITYVEXAMainPlayer::IssueEnterLiftOrderCommand(int, Vec3f& position, int lift) {
    Entity* l = theWorld ? theWorld->GetEntityFromWorld(lift) : nullptr;
    const Vec3f A = DoorOrderPoint(l, "LiftPosA");
    const Vec3f B = DoorOrderPoint(l, "LiftPosB");
    // Looked up, not used.
    for (const char* unused : {"LiftPosC", "LiftPosA2", "LiftPosB2", "LiftPosC2"}) DoorOrderPoint(l, unused);
    int sp = -1, tp = -1;
    EvaluateAgentsClosestSide(A, B, sp, tp);
    // The word depends on the point, not on the agent. A choice of -1 means the agent is not
    // orderable and gets no message.
    if (sp >= 0) SendOrderWord(sp == 0 ? 0x290080 : 0x2a0080, GetAgentEntityID(AGENT_SNIPER), position, true, lift);
    if (tp >= 0) SendOrderWord(tp == 0 ? 0x290080 : 0x2a0080, GetAgentEntityID(AGENT_TECH), position, true, lift);
}

// ---------------------------------------------------------------- go and cancel

void ENTITYVEXAMainPlayer::ProcessEnterClear() {
    // Acts only between the order and the go, so one order gives one go. Members in state 0 take
    // no part and those in state 2 are ready; any other state holds the team. Sniper 0, tech 2 and
    // leader 2 is a go, while a sniper in state 1 is not.
    if (EnterClearCommand != 1) return;
    PlayerAgentRecord& leader = AgentRecords[AGENT_LEADER];
    // 1.
    if (AgentWaitForPlayer()) {
        Entity* door = theWorld ? theWorld->GetEntityFromWorld(leader.EnterClearDoorID) : nullptr;
        if (!door) {
            leader.EnterClearState = 2; // the door is gone: nothing to wait for
        } else {
            const Vec3f at = matrix.row[3].Xyz();
            const Vec3f to = leader.EnterClearPos;
            // Ground distance and height are tested apart, so a stand point somewhat above or
            // below the leader's origin does not use up the 40 units of reach.
            const float dx = at.x - to.x, dz = at.z - to.z;
            const bool near = std::sqrt(dx * dx + dz * dz) <= kLeaderStandReach &&
                              std::fabs(at.y - to.y) <= kLeaderStandHeight;
            bool facing = false;
            if (near) {
                Vec3f d = door->matrix.row[3].Xyz() - at;
                Vec3f f = matrix.row[2].Xyz();
                // Height is dropped from both directions, so looking up or down does not affect
                // whether the leader faces the door.
                d.y = 0.0f;
                f.y = 0.0f;
                const float dl = d.Magnitude(), fl = f.Magnitude();
                if (dl > 0.0f && fl > 0.0f) {
                    const float c = (d.x * f.x + d.y * f.y + d.z * f.z) / (dl * fl);
                    // Compares cosines instead of angles: 45 degrees gives about 0.707, and a
                    // larger cosine means a smaller angle. The small margin keeps rounding from
                    // refusing an angle right on the limit.
                    facing = c >= std::cos(kLeaderStandAngle * 0.017453292f) - 1e-6f;
                } else {
                    // Standing exactly on the door's origin leaves no direction to face, so it
                    // counts as facing. A forward axis with no ground part does not.
                    facing = dl == 0.0f;
                }
            }
            // Worked out afresh on each call, so a leader who steps away or turns before the go
            // falls back to not ready.
            leader.EnterClearState = near && facing ? 2 : 1;
        }
    } else {
        // Without the option the leader is ready at once and the go depends on the agents alone.
        leader.EnterClearState = 2;
    }
    // 2.
    for (const PlayerAgentRecord& r : AgentRecords)
        if (r.EnterClearState != 0 && r.EnterClearState != 2) return;
    if (WorldEntities* w = EntityWorld())
        if (FormationControllerID != -1) {
            // One message to the formation controller, addressed to -2 for both agents, releases
            // them together. Without a controller it is skipped, but the sequence still moves on.
            w->WORLDSendMessage(id, OW::MSG_ORDER_DOORWAIT_GO, FormationControllerID, matrix.row[3].Xyz(), -2,
                                nullptr);
            SquadTrace("%d go (door %d)", id, leader.EnterClearDoorID);
        }
    EnterClearCommand = 2;
    EnterClearCount = 0;
    for (PlayerAgentRecord& r : AgentRecords) {
        // The door id is copied before it is cleared, because GetEnterClearInProgressDoorID reads
        // the leader's copy once the entry is under way.
        r.EnterClearDoorIDCopy = r.EnterClearDoorID;
        r.EnterClearState = 0;
        r.EnterClearDoorID = -1;
    }
}

// Calls back the agents that are still placed at a door, ready or not. After the go the states are
// back at 0, so this then sends nothing.
void ENTITYVEXAMainPlayer::CancelEnterClear() {
    AGENT_BITS bits = 0;
    for (AGENT a : {AGENT_SNIPER, AGENT_TECH}) {
        const int st = AgentRecords[a].EnterClearState;
        // Builds the agent mask the order code expects: sniper 1, tech 2, both 3.
        if (st == 1 || st == 2) bits |= 1 << a;
    }
    SquadTrace("%d enter-and-clear cancelled (agents %d)", id, bits);
    if (bits == 0) return;
    // A copy, because ProcessOrderCommand takes the position by non-const reference and could
    // otherwise change LookPoint.
    Vec3f at = LookPoint;
    ProcessOrderCommand(OW::MSG_ORDER_FALLIN_QUIET, bits, at, -1, 1);
}

void ENTITYVEXAMainPlayer::ProcessEnterLift() {
    // 1.
    int lift = -1;
    // Reads every waiting request before acting, and the last one counts: requests from lifts 7
    // and then 9 leave 9.
    bool asked = false;
    while (LookForMessage(OW::MSG_LIFT_BOARD_REQUEST)) {
        ReadMessageID(lift);
        asked = true;
    }
    if (asked) {
        EnterLiftID = lift;
        // Cleared before the order goes out, so readiness left from an earlier lift cannot
        // complete this one.
        AgentRecords[AGENT_SNIPER].EnterLiftReady = 0;
        AgentRecords[AGENT_TECH].EnterLiftReady = 0;
        SquadTrace("%d lift %d asks to board", id, lift);
        Vec3f at = LookPoint;
        ProcessOrderCommand(OW::MSG_ORDER_ENTER_LIFT, kAgentBitsBoth, at, lift, 1);
    }
    // 2.
    if (EnterLiftID == -1) return;
    // Both agents must report ready; one alone keeps the lift waiting.
    if (!GetAgentEnterLiftReady(AGENT_SNIPER) || !GetAgentEnterLiftReady(AGENT_TECH)) return;
    // The id is kept in a local and the member cleared before the messages go out, so one boarding
    // is announced once.
    const int boarded = EnterLiftID;
    EnterLiftID = -1;
    AgentRecords[AGENT_SNIPER].EnterLiftReady = 0;
    AgentRecords[AGENT_TECH].EnterLiftReady = 0;
    WorldEntities* w = EntityWorld();
    if (!w) return;
    // A lift that is gone is told nothing; the agents are still released.
    if (w->GetEntityFromWorld(boarded))
        w->WORLDSendMessage(id, OW::MSG_LIFT_BOARDED, boarded, matrix.row[3].Xyz(), id, nullptr);
    // The same go word that ends the door wait, again addressed to both agents.
    if (FormationControllerID != -1)
        w->WORLDSendMessage(id, OW::MSG_ORDER_DOORWAIT_GO, FormationControllerID, matrix.row[3].Xyz(), -2, nullptr);
    SquadTrace("%d lift %d boarded: go", id, boarded);
}
