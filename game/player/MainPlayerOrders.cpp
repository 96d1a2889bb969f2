// The squad leader's order layer: the menu table of each aim context, the
// checks a slot must pass, the order words sent to the formation controller
// with their routing rules (who may hack, pick, snipe or operate; who is
// nearer), the enter-and-clear bookkeeping, and the orders that follow the
// leader's own state: fire mode, masks, weapon changes, the quick regroup.
#include "game/player/MainPlayer.h"
#include "game/player/OrderWords.h"
#include "world/World.h"

using MathLib::Vec3f;
namespace OW = OrderWords;

namespace {

// Contexts run from 0 to 8; each row of both tables below belongs to the context of the same
// number.
constexpr int kOrderContexts = 9;
// Fills cells without an order. GetOrderCommand has to reject it before searching, or an empty
// cell would match.
constexpr int kNo = OW::MSG_ORDER_NONE;

// The four pad slots of each aim context.
constexpr int kOrderMenu[kOrderContexts][4] = {
    {OW::MSG_ORDER_FALLIN, OW::MSG_ORDER_05, OW::MSG_ORDER_COVER, OW::MSG_ORDER_MOVE},
    {OW::MSG_ORDER_FALLIN, OW::MSG_ORDER_05, OW::MSG_ORDER_COVER, OW::MSG_ORDER_0E},
    {OW::MSG_ORDER_FALLIN, OW::MSG_ORDER_05, OW::MSG_ORDER_COVER, OW::MSG_ORDER_7C},
    {kNo, OW::MSG_ORDER_TARGET, OW::MSG_ORDER_79, OW::MSG_ORDER_7B},
    {kNo, OW::MSG_ORDER_TARGET, OW::MSG_ORDER_SNIPER_TARGET, OW::MSG_ORDER_RESTRAIN},
    {OW::MSG_ORDER_BREACH, OW::MSG_ORDER_OPEN, OW::MSG_ORDER_COVER, OW::MSG_ORDER_ENTER_CLEAR},
    {OW::MSG_ORDER_BREACH, OW::MSG_ORDER_DOOR_PICKLOCK, OW::MSG_ORDER_COVER, OW::MSG_ORDER_DOOR_HACK},
    {OW::MSG_ORDER_BREACH, OW::MSG_ORDER_DOOR_PICKLOCK, OW::MSG_ORDER_COVER, OW::MSG_ORDER_ENTER_CLEAR},
    {kNo, OW::MSG_ORDER_OPERATE, kNo, kNo},
};

// The voice slot: the order of voice commands 0-16 in each aim context.
constexpr int kVoiceCommands = 17;
// Pairs a voice command with the order it gives in one context. A command of -1 pads a row and
// cannot match, because GetValidPlayerCommand turns away negative commands first.
struct OrderVoiceEntry {
    int command;
    int order;
};
constexpr OrderVoiceEntry kVoiceFallin{4, OW::MSG_ORDER_FALLIN}, kVoiceCover{6, OW::MSG_ORDER_COVER},
    kVoice05{9, OW::MSG_ORDER_05};
// The same command can mean different orders: 13 gives OPEN in context 5, DOOR_PICKLOCK in 6 and
// 7, and OPERATE in 8. A command absent from the row gives no order.
constexpr OrderVoiceEntry kOrderVoice[kOrderContexts][5] = {
    {kVoiceFallin, kVoiceCover, {8, OW::MSG_ORDER_MOVE}, kVoice05, {-1, kNo}},
    {kVoiceFallin, kVoiceCover, kVoice05, {-1, kNo}, {-1, kNo}},
    {kVoiceFallin, kVoiceCover, kVoice05, {-1, kNo}, {-1, kNo}},
    {{7, OW::MSG_ORDER_TARGET}, {-1, kNo}, {-1, kNo}, {-1, kNo}, {-1, kNo}},
    {{7, OW::MSG_ORDER_TARGET}, {15, OW::MSG_ORDER_RESTRAIN}, {16, OW::MSG_ORDER_SNIPER_TARGET}, {-1, kNo}, {-1, kNo}},
    {{5, OW::MSG_ORDER_ENTER_CLEAR}, kVoiceCover, {10, OW::MSG_ORDER_OPEN}, {13, OW::MSG_ORDER_OPEN},
     {12, OW::MSG_ORDER_BREACH}},
    {kVoiceCover, {11, OW::MSG_ORDER_DOOR_PICKLOCK}, {13, OW::MSG_ORDER_DOOR_PICKLOCK}, {12, OW::MSG_ORDER_BREACH},
     {14, OW::MSG_ORDER_DOOR_HACK}},
    {{5, OW::MSG_ORDER_ENTER_CLEAR}, kVoiceCover, {11, OW::MSG_ORDER_DOOR_PICKLOCK}, {13, OW::MSG_ORDER_DOOR_PICKLOCK},
     {12, OW::MSG_ORDER_BREACH}},
    {{13, OW::MSG_ORDER_OPERATE}, {14, OW::MSG_ORDER_OPERATE}, {-1, kNo}, {-1, kNo}, {-1, kNo}},
};

bool OrderIsOneOf(int order, std::initializer_list<int> list) {
    for (int o : list)
        if (o == order) return true;
    return false;
}

// Orders after which the aimed entity counts as ordered about.
bool OrderMarksAim(int order) {
    // ProcessOrderCommand uses this list to hold back the automatic menu. Weapon, mask and fire
    // mode orders are left out, since they do not concern the aimed entity.
    return OrderIsOneOf(order, {OW::MSG_ORDER_FALLIN, OW::MSG_ORDER_FALLIN_QUIET, OW::MSG_ORDER_FALLIN_SIGNAL,
                                OW::MSG_ORDER_GOAL_POSITION, OW::MSG_ORDER_COVER, OW::MSG_ORDER_MOVE,
                                OW::MSG_ORDER_DOOR_HACK, OW::MSG_ORDER_DOOR_PICKLOCK, OW::MSG_ORDER_ENTER_CLEAR,
                                OW::MSG_ORDER_ENTER_LIFT, OW::MSG_ORDER_OPERATE, OW::MSG_ORDER_BREACH,
                                OW::MSG_ORDER_OPEN, OW::MSG_ORDER_TARGET, OW::MSG_ORDER_79, OW::MSG_ORDER_7B,
                                OW::MSG_ORDER_7C, OW::MSG_ORDER_SNIPER_TARGET, OW::MSG_ORDER_RESTRAIN});
}

bool OrderIsPlain(int order) {
    // These go out with a position and no entity id. An order missing here and without a case of
    // its own in IssueOrderCommand is traced but not sent.
    return OrderIsOneOf(order, {OW::MSG_ORDER_ASSEMBLE, OW::MSG_ORDER_SELECT_AGENTS, OW::MSG_ORDER_GOAL_POSITION,
                                OW::MSG_ORDER_COVER, OW::MSG_ORDER_MOVE, OW::MSG_ORDER_STEALTH_FIRE,
                                OW::MSG_ORDER_DYNAMIC_FIRE, OW::MSG_ORDER_DYNAMIC_FIRE_2,
                                OW::MSG_ORDER_PRIMARY_WEAPON, OW::MSG_ORDER_SECONDARY_WEAPON, OW::MSG_ORDER_7C,
                                OW::MSG_ORDER_GASMASK_ON, OW::MSG_ORDER_GASMASK_OFF, OW::MSG_ORDER_NIGHTVISION_ON,
                                OW::MSG_ORDER_NIGHTVISION_OFF});
}

// Orders that leave the enter-and-clear records alone.
bool OrderSkipsBookkeeping(int order) {
    return OrderIsOneOf(order, {OW::MSG_ORDER_SELECT_AGENTS, OW::MSG_ORDER_05, OW::MSG_ORDER_ENTER_CLEAR,
                                OW::MSG_ORDER_BREACH, OW::MSG_ORDER_OPEN, OW::MSG_ORDER_7C,
                                OW::MSG_ORDER_STEALTH_FIRE, OW::MSG_ORDER_DYNAMIC_FIRE, OW::MSG_ORDER_DYNAMIC_FIRE_2,
                                OW::MSG_ORDER_PRIMARY_WEAPON, OW::MSG_ORDER_SECONDARY_WEAPON,
                                OW::MSG_ORDER_GASMASK_ON, OW::MSG_ORDER_GASMASK_OFF, OW::MSG_ORDER_NIGHTVISION_ON,
                                OW::MSG_ORDER_NIGHTVISION_OFF, OW::MSG_ORDER_REMOVE_MASK});
}

} // namespace

void ENTITYVEXAMainPlayer::InitOrderMembers() {
    AgentSelectDisableAuto = 0;
    OrderAgents = 0;
    // -1 is the value GetOrderCommand gives for an order outside the menu, so it also serves as no
    // slot.
    OrderOrder = -1;
    OrderAgentCopy = 0;
    AimContext = 0;
    AimSubContext = -1;
    AimTime = 0.0f;
    for (int& s : OrderStatus) s = 0;
    OrderOperableType = -1;
    for (int& o : OrderOperableByAgent) o = 0;
    OrderOperableAction = 0;
    OrderCommand = OW::MSG_ORDER_NONE;
}

// ---------------------------------------------------------------- menu

int ENTITYVEXAMainPlayer::GetValidPlayerCommand(int slot) const {
    // Guards the table lookups for pad and voice alike.
    if (AimContext < 0 || AimContext >= kOrderContexts) return OW::MSG_ORDER_NONE;
    if (slot >= 0 && slot < 4) {
        // A pad slot must be selectable. The voice path below does not look at the status;
        // IssueOrderCommand tests it later.
        if (OrderStatus[slot] != 1) return OW::MSG_ORDER_NONE;
        return kOrderMenu[AimContext][slot];
    }
    if (slot != 4) return OW::MSG_ORDER_NONE;
    const int voice = GetLatestVoiceCommand();
    if (voice < 0 || voice >= kVoiceCommands) return OW::MSG_ORDER_NONE;
    for (const OrderVoiceEntry& e : kOrderVoice[AimContext])
        if (e.command == voice) return e.order;
    return OW::MSG_ORDER_NONE;
}

// The reverse of the menu table: from an order to its slot in the present context, or -1. The same
// order may have different slots: ENTER_CLEAR is slot 3 in context 5 and has none in context 6.
int ENTITYVEXAMainPlayer::GetOrderCommand(int order) const {
    if (order == OW::MSG_ORDER_NONE || AimContext < 0 || AimContext >= kOrderContexts) return -1;
    for (int slot = 0; slot < 4; ++slot)
        if (kOrderMenu[AimContext][slot] == order) return slot;
    // Two orders that are not in the table share a slot with one that is: MSG_ORDER_15 takes the
    // slot of DOOR_HACK, and MSG_ORDER_17 that of DOOR_PICKLOCK, so they obey the same status.
    if (AimContext == 6 && order == OW::MSG_ORDER_15) return 3;
    if ((AimContext == 6 || AimContext == 7) && order == OW::MSG_ORDER_17) return 1;
    return -1;
}

void ENTITYVEXAMainPlayer::SetOrderStatus(int slot, int status) {
    if (slot >= 0 && slot < 4) OrderStatus[slot] = status;
}

int ENTITYVEXAMainPlayer::GetOrderStatus(int slot) const {
    // A slot out of range reads as hidden.
    return slot >= 0 && slot < 4 ? OrderStatus[slot] : 0;
}

int ENTITYVEXAMainPlayer::GetOrderStatusEx(int order) const {
    const int slot = GetOrderCommand(order);
    // An order without a slot counts as selectable, since no menu entry can forbid it. GASMASK_ON
    // has slot -1 in each context and so passes, whereas COVER in context 5 depends on slot 2.
    return slot == -1 ? 1 : OrderStatus[slot];
}

// Keeps the requested agents that are orderable now; the result may be 0, which callers have to
// handle.
AGENT_BITS ENTITYVEXAMainPlayer::ValidateOrderAgents(AGENT_BITS bits) const {
    AGENT_BITS out = 0;
    if ((bits & kAgentBitsSniper) && IsAgentOrderable(AGENT_SNIPER)) out |= kAgentBitsSniper;
    if ((bits & kAgentBitsTech) && IsAgentOrderable(AGENT_TECH)) out |= kAgentBitsTech;
    return out;
}

// ---------------------------------------------------------------- sending

void ENTITYVEXAMainPlayer::SendOrderWord(int order, int recipient, Vec3f const& position, bool withId, int about) {
    WorldEntities* w = EntityWorld();
    // Orders travel through the formation controller, so without one nothing is sent.
    if (!w || FormationControllerID == -1) return;
    packet* supplement = nullptr;
    if (withId) {
        // If no packet can be opened the order is not sent at all, rather than sent without its
        // subject.
        if (!OpenMessageData(&supplement, 1)) return;
        AddMessagePacketBlockINT(about);
    }
    w->WORLDSendMessage(id, order, FormationControllerID, position, recipient, supplement);
    // The packet opened above is closed here, after the send; an order without an id opened none.
    if (supplement) CloseMessageData(supplement);
    // A successful send ends the silence of TraceRefusal, so the next refusal is traced even if it
    // repeats the last one.
    squadTrace.refusedOrder = -1;
    if (withId)
        SquadTrace("%d order 0x%x to %d about %d", id, static_cast<unsigned>(order), recipient, about);
    else
        SquadTrace("%d order 0x%x to %d", id, static_cast<unsigned>(order), recipient);
}

// Sends two messages, the formation word first and then the order itself. The first is addressed
// to the leader's own id and carries the real recipient in its packet; if that packet cannot be
// opened, neither message goes out.
void ENTITYVEXAMainPlayer::SendFallinPair(int order, int recipient, Vec3f const& position) {
    WorldEntities* w = EntityWorld();
    if (!w || FormationControllerID == -1) return;
    packet* supplement = nullptr;
    if (!OpenMessageData(&supplement, 1)) return;
    AddMessagePacketBlockINT(recipient);
    w->WORLDSendMessage(id, OW::MSG_FORMATION_FALLIN, FormationControllerID, position, id, supplement);
    CloseMessageData(supplement);
    SendOrderWord(order, recipient, position, false, -1);
}

// A refused order is traced once until another order is sent or refused
// otherwise (a refused fire order repeats on every shot heard).
void ENTITYVEXAMainPlayer::TraceRefusal(int order, const char* why) {
    if (order == squadTrace.refusedOrder && squadTrace.refusedWhy == why) return;
    squadTrace.refusedOrder = order;
    squadTrace.refusedWhy = why;
    SquadTrace("%d order 0x%x refused: %s", id, static_cast<unsigned>(order), why);
}

// The entry for orders: it settles which agents are meant, hands over to IssueOrderCommand and
// then marks the aimed entity. With validate at 0 the caller's agents are used without asking
// whether they are orderable.
void ENTITYVEXAMainPlayer::ProcessOrderCommand(int order, AGENT_BITS agents, Vec3f& position, int about,
                                               int validate) {
    // 1.
    if (FormationControllerID == -1) {
        TraceRefusal(order, "no formation controller");
        return;
    }
    // 2.
    agents &= kAgentBitsBoth;
    if (validate) agents = ValidateOrderAgents(agents);
    if (agents == 0) {
        TraceRefusal(order, "no orderable agent");
        return;
    }
    // 3.
    IssueOrderCommand(order, agents, position, about);
    // 4.
    if (GetOrderStatusEx(order) == 1 && OrderMarksAim(order)) {
        // While the look stays on this entity the automatic menu does not reopen.
        // EvaluateLookOrders lifts the block once the aim is -1 or on another id: after an order
        // about door 42, looking at door 43 allows the menu again.
        SetAimOrderedID(about);
        AgentSelectDisableAuto = 1;
    }
}

// Chooses the recipient, checks the slot status and the subject, sends the order and then clears
// the enter-and-clear records it ends. The agents are not validated here; ProcessOrderCommand does
// that first.
void ENTITYVEXAMainPlayer::IssueOrderCommand(int order, AGENT_BITS agents, Vec3f& position, int about) {
    agents &= kAgentBitsBoth;
    if (agents == 0) return;
    // 1.
    const int sniperID = GetAgentEntityID(AGENT_SNIPER);
    const int techID = GetAgentEntityID(AGENT_TECH);
    // -2 stands for both agents. The cases below either send it on as it is or replace it with one
    // agent's id.
    int recipient = agents == kAgentBitsSniper ? sniperID : (agents == kAgentBitsTech ? techID : -2);
    // 2.
    OrderOrder = GetOrderCommand(order);
    OrderAgentCopy = OrderAgents;
    // 3.
    if (GetOrderStatusEx(order) != 1) {
        TraceRefusal(order, GetOrderStatusEx(order) == 2 ? "its slot is not selectable" : "its slot is hidden");
        return;
    }
    WorldEntities* w = EntityWorld();
    Entity* subject = w && about != -1 ? w->GetEntityFromWorld(about) : nullptr;
    // An entity marked as removed may still be found by its id, so it is treated as gone.
    if (subject && (subject->flagsA & ENTITY_REMOVED)) subject = nullptr;
    // 5. The agent nearer the subject: the sniper when strictly nearer.
    auto nearer = [&]() -> int {
        Entity* s = GetAgentEntity(AGENT_SNIPER);
        Entity* t = GetAgentEntity(AGENT_TECH);
        // Without a subject or a sniper entity the tech is the fallback, and without a tech entity
        // the sniper; these exits leave OrderAgentCopy as it is.
        if (!s || !subject) return techID;
        if (!t) return sniperID;
        const Vec3f at = subject->matrix.row[3].Xyz();
        const float ds = (s->matrix.row[3].Xyz() - at).Magnitude();
        const float dt = (t->matrix.row[3].Xyz() - at).Magnitude();
        // Sniper at 250 and tech at 300 gives the sniper; both at 300 gives the tech.
        const int chosen = ds < dt ? sniperID : techID;
        if (OrderAgentCopy == kAgentBitsBoth) OrderAgentCopy = chosen == sniperID ? kAgentBitsSniper : kAgentBitsTech;
        return chosen;
    };
    auto dropped = [&](const char* why) {
        SquadTrace("%d order 0x%x to %d dropped: %s", id, static_cast<unsigned>(order), recipient, why);
    };
    // 4.
    bool aboutEntity = false;
    switch (order) {
    case OW::MSG_ORDER_FALLIN:
    case OW::MSG_ORDER_FALLIN_QUIET:
    case OW::MSG_ORDER_FALLIN_SIGNAL:
        SendFallinPair(order, recipient, position);
        break;
    case OW::MSG_ORDER_TARGET:
    case OW::MSG_ORDER_79:
    case OW::MSG_ORDER_7B:
    case OW::MSG_ORDER_SNIPER_TARGET:
    case OW::MSG_ORDER_RESTRAIN:
        aboutEntity = true;
        if (order == OW::MSG_ORDER_SNIPER_TARGET && agents == kAgentBitsTech) {
            dropped("the tech does not snipe");
            break;
        }
        // With both agents addressed this goes to the sniper, the one who can carry it out.
        if (order == OW::MSG_ORDER_SNIPER_TARGET && recipient == -2) recipient = sniperID;
        if (!subject) {
            dropped("its subject is gone");
            break;
        }
        // Restraining takes one agent, so a pair is reduced to the nearer. TARGET, 79 and 7B keep
        // -2 and go to both.
        if (order == OW::MSG_ORDER_RESTRAIN && recipient == -2) recipient = nearer();
        SendOrderWord(order, recipient, position, true, about);
        break;
    case OW::MSG_ORDER_DOOR_HACK:
    case OW::MSG_ORDER_DOOR_PICKLOCK: {
        aboutEntity = true;
        const bool hack = order == OW::MSG_ORDER_DOOR_HACK;
        // Dropped when the single addressed agent is the one without the skill: hacking needs the
        // tech, lock picking the sniper. With both addressed, the next step picks the right one.
        if (agents == (hack ? kAgentBitsSniper : kAgentBitsTech)) {
            dropped(hack ? "the sniper does not hack" : "the tech does not pick locks");
            break;
        }
        if (recipient == -2) recipient = hack ? techID : sniperID;
        if (!subject) {
            dropped("its subject is gone");
            break;
        }
        SendOrderWord(order, recipient, position, true, about);
        break;
    }
    case OW::MSG_ORDER_OPERATE: {
        aboutEntity = true;
        const bool sniperMay = OrderOperableByAgent[AGENT_SNIPER] != 0;
        const bool techMay = OrderOperableByAgent[AGENT_TECH] != 0;
        // The flags come from the device's last reply, read in EvaluateLookOrders. With both
        // agents addressed, the refusal is settled further down instead.
        if ((agents == kAgentBitsSniper && !sniperMay) || (agents == kAgentBitsTech && !techMay)) {
            dropped("the device refuses it");
            break;
        }
        if (!subject) {
            dropped("its subject is gone");
            break;
        }
        if (recipient == -2) {
            // If the device accepts just one of them, that agent is sent even when the other
            // stands nearer. If it treats both alike, distance decides.
            if (sniperMay != techMay) {
                recipient = sniperMay ? sniperID : techID;
                // The copy names the agent the order went to.
                if (OrderAgentCopy == kAgentBitsBoth) OrderAgentCopy = sniperMay ? kAgentBitsSniper : kAgentBitsTech;
            } else {
                recipient = nearer();
            }
        }
        SendOrderWord(order, recipient, position, true, about);
        break;
    }
    case OW::MSG_ORDER_ENTER_CLEAR:
    case OW::MSG_ORDER_OPEN:
    case OW::MSG_ORDER_ENTER_LIFT:
    case OW::MSG_ORDER_BREACH:
        // One check serves all four orders, so the functions called below are reached with a
        // subject that exists.
        if (!subject) {
            dropped("its door or lift is gone");
            break;
        }
        if (order == OW::MSG_ORDER_ENTER_CLEAR) IssueEnterClearOrderCommand(recipient, position, about);
        if (order == OW::MSG_ORDER_OPEN) IssueOpenCommand(recipient, position, about);
        if (order == OW::MSG_ORDER_ENTER_LIFT) IssueEnterLiftOrderCommand(recipient, position, about);
        if (order == OW::MSG_ORDER_BREACH) {
            // A pair passes with -2 unchanged and IssueBreachCommand deals with it; the sniper
            // alone is turned down.
            if (recipient == techID || recipient == -2)
                IssueBreachCommand(recipient, position, about);
            else
                dropped("only the tech sets charges");
        }
        break;
    default:
        // MSG_ORDER_05, for example, is on the menu but neither plain nor handled above, so it
        // ends in the trace.
        if (OrderIsPlain(order))
            SendOrderWord(order, recipient, position, false, -1);
        else
            SquadTrace("%d order 0x%x sends nothing", id, static_cast<unsigned>(order));
        break;
    }
    (void)aboutEntity;
    // 6.
    if (OrderSkipsBookkeeping(order)) return;
    // A break above leaves just the switch, so a dropped order gets here as well; one refused for
    // its slot status has already returned. An order to both clears the shared command and count
    // and each record.
    if (recipient == -2) {
        EnterClearCommand = 0;
        EnterClearCount = 0;
        for (PlayerAgentRecord& r : AgentRecords) {
            r.EnterClearState = 0;
            r.EnterClearDoorID = -1;
        }
        return;
    }
    // The test against -1 keeps an agent without an entity from matching a recipient of -1.
    // AGENT_LEADER here means that neither agent matched, and nothing is cleared.
    const AGENT a = recipient == sniperID && recipient != -1 ? AGENT_SNIPER
                    : (recipient == techID && recipient != -1 ? AGENT_TECH : AGENT_LEADER);
    if (a == AGENT_LEADER) return;
    PlayerAgentRecord& r = AgentRecords[a];
    PlayerAgentRecord& leader = AgentRecords[AGENT_LEADER];
    // Must come before the door ids are reset: while agent and leader share a door, the agent's
    // position is carried over to the leader's record. After the reset the two ids would be equal
    // in any case.
    if (r.EnterClearDoorID == leader.EnterClearDoorID) leader.EnterClearPos = r.EnterClearPos;
    r.EnterClearState = 0;
    r.EnterClearDoorID = -1;
    leader.EnterClearState = 0;
    leader.EnterClearDoorID = -1;
}

// ---------------------------------------------------------------- the leader's own state

void ENTITYVEXAMainPlayer::RemovingEquipment() {
    if (FormationControllerID == -1) return;
    WorldEntities* w = EntityWorld();
    if (!w) return;
    const AGENT_BITS agents = ValidateOrderAgents(kAgentBitsBoth);
    for (AGENT a : {AGENT_SNIPER, AGENT_TECH})
        if (agents & (1 << a)) {
            w->WORLDSendMessageImmediate(id, OW::MSG_ORDER_REMOVE_MASK, GetAgentEntityID(a), LookPoint, -1, nullptr);
            SquadTrace("%d order 0x%x to %d", id, static_cast<unsigned>(OW::MSG_ORDER_REMOVE_MASK), GetAgentEntityID(a));
        }
}

// This and the next three pass a local copy of LookPoint, because ProcessOrderCommand takes the
// position by non-const reference and must not alter the look. With -1 as subject and validation
// on, the order reaches whichever agents are orderable.
void ENTITYVEXAMainPlayer::StartGasMask() {
    Vec3f at = LookPoint;
    ProcessOrderCommand(OW::MSG_ORDER_GASMASK_ON, kAgentBitsBoth, at, -1, 1);
}

void ENTITYVEXAMainPlayer::EndGasMask() {
    Vec3f at = LookPoint;
    ProcessOrderCommand(OW::MSG_ORDER_GASMASK_OFF, kAgentBitsBoth, at, -1, 1);
}

void ENTITYVEXAMainPlayer::StartNightVision() {
    Vec3f at = LookPoint;
    ProcessOrderCommand(OW::MSG_ORDER_NIGHTVISION_ON, kAgentBitsBoth, at, -1, 1);
}

void ENTITYVEXAMainPlayer::EndNightVision() {
    Vec3f at = LookPoint;
    ProcessOrderCommand(OW::MSG_ORDER_NIGHTVISION_OFF, kAgentBitsBoth, at, -1, 1);
}

// Reads the active weapon at the time of the call, so it has to run after the switch for the
// agents to follow the new one.
void ENTITYVEXAMainPlayer::OnChangeWeapon() {
    Vec3f at = LookPoint;
    ProcessOrderCommand(Inventory.IsActiveWeaponPrimary() ? OW::MSG_ORDER_PRIMARY_WEAPON
                                                          : OW::MSG_ORDER_SECONDARY_WEAPON,
                        kAgentBitsBoth, at, -1, 1);
}

void ENTITYVEXAMainPlayer::CommandFireMode(int mode) {
    const bool dynamicOnly = theWorld && theWorld->GetWorldMap().IsGameFlagSet(4);
    const int before = FireMode;
    // Game flag 4 forbids mode 0. With the flag set and FireMode at 1, a request for 0 leaves it
    // at 1, and the order for mode 1 is sent again below.
    if (mode != 0 || !dynamicOnly) FireMode = mode;
    if (FireMode != before) SquadTrace("%d fire mode %d -> %d", id, before, FireMode);
    static constexpr int kFireOrders[3] = {OW::MSG_ORDER_STEALTH_FIRE, OW::MSG_ORDER_DYNAMIC_FIRE,
                                           OW::MSG_ORDER_DYNAMIC_FIRE_2};
    // Keeps the index within the three orders. A mode outside 0 to 2 is stored but sends nothing.
    if (FireMode < 0 || FireMode > 2) return;
    Vec3f at = LookPoint;
    ProcessOrderCommand(kFireOrders[FireMode], kAgentBitsBoth, at, -1, 1);
}

// Returns the squad to mode 0 from either dynamic mode once neither agent has a target and the
// inventory reports stealth. A target on one agent is enough to hold it back.
void ENTITYVEXAMainPlayer::ProcessFireMode() {
    if (FireMode != 1 && FireMode != 2) return;
    if (GetAgentTargetID(AGENT_SNIPER) != -1 || GetAgentTargetID(AGENT_TECH) != -1) return;
    if (!Inventory.IsStealth()) return;
    CommandFireMode(0);
    Inventory.GoStealth(false);
}

// Issues a fall-in without a menu, from a button or voice command 4. It replaces the aim context,
// the slots and the agents with what the order needs, whatever the leader is looking at.
void ENTITYVEXAMainPlayer::QuickRegroup() {
    // 1.
    AGENT_BITS bits = 0;
    if (IsAgentOrderable(AGENT_SNIPER)) bits |= kAgentBitsSniper;
    if (IsAgentOrderable(AGENT_TECH)) bits |= kAgentBitsTech;
    if (bits == 0) return;
    // 2.
    AGENT_BITS free = GetNonOccupiedAgents(bits);
    int s = 1;
    // With both agents orderable and the tech occupied, the sniper alone is called and s is 1.
    // With both occupied, s is 2 and both stay in the set, so IssueOrderCommand refuses the order
    // and traces it.
    if (free == 0) {
        s = 2;
        free = bits;
    }
    // 3.
    AimContext = 0;
    AimSubContext = -1;
    OrderStatus[0] = s;
    OrderStatus[1] = OrderStatus[2] = OrderStatus[3] = 0;
    OrderAgents = free;
    OrderCommand = OW::MSG_ORDER_FALLIN;
    SquadTrace("%d quick regroup (agents %d, status %d)", id, free, s);
    // 4.
    Vec3f at = LookPoint;
    ProcessOrderCommand(OrderCommand, OrderAgents, at, GetAimID(), 1);
    // The selection lasts for this one order. Left set, it would stop ReadInputOrderBegin from
    // opening the automatic menu.
    OrderAgents = 0;
}

// Tells each agent the entity id of the other, so that the two know their partner. An agent
// without an entity gets no message, and its partner is sent -1 in its place.
void ENTITYVEXAMainPlayer::MessageAgentsTeamMembers() {
    WorldEntities* w = EntityWorld();
    if (!w) return;
    for (AGENT a : {AGENT_SNIPER, AGENT_TECH}) {
        const AGENT b = a == AGENT_SNIPER ? AGENT_TECH : AGENT_SNIPER;
        const int to = GetAgentEntityID(a);
        if (to == -1) continue;
        w->WORLDSendMessageImmediate(id, OW::MSG_AGENT_TEAMMATE, to, Vec3f{0.0f, 0.0f, 0.0f}, GetAgentEntityID(b),
                                     nullptr);
        SquadTrace("%d teammate of %d: %d", id, to, GetAgentEntityID(b));
    }
}
