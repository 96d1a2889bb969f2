// The squad leader's order input: opening a menu (an order button, an
// agent's name, or a look that settles on a door, a device or a
// restrainable person), the agent selection, the order slot with its
// 5-second time-out, and the area-event menu through which level entities
// offer four commands.
#include "game/player/MainPlayer.h"
#include "game/player/OrderWords.h"
#include "world/World.h"

namespace OW = OrderWords;

namespace {
// Compared with InputOrderTimer, which adds up WorldFrameStep, so both must use the same unit.
constexpr int kOrderMenuTimeout = 5;
constexpr int kControlSniper = 4, kControlTech = 5, kControlBoth = 6, kControlRegroup = 7, kControlTalk = 18;
// Slots 0 to 3 read controls 32 to 35, in the order menu and in the area-event menu alike.
constexpr int kControlSlot0 = 32;
} // namespace

void ENTITYVEXAMainPlayer::InitInput() {
    AgentSelectActive = OrderSelectActive = InputOrderBegin = OrderAutoDisplayed = AgentSelectDisableAuto = 0;
    InputAreaEventOrder = -1;
    // A negative timer is a stopped one; the next IncInputOrderTimer starts it at 0.
    InputOrderTimer = -1.0f;
}

void ENTITYVEXAMainPlayer::InitAreaEvent() {
    AreaEventID = -1;
    // -1 marks an empty slot, which GetAreaEventCommand answers with MSG_AREA_EVENT_NONE.
    for (int& c : AreaEventCommand) c = -1;
    AreaEventOrder = -1;
    AreaEventPadAction = -1;
}

void ENTITYVEXAMainPlayer::IncInputOrderTimer() {
    // The starting call sets 0 and adds no frame step. With steps of 0.1, three calls from -1 give
    // 0, 0.1 and 0.2.
    if (InputOrderTimer < 0.0f)
        InputOrderTimer = 0.0f;
    else
        InputOrderTimer += WorldFrameStep();
}

bool ENTITYVEXAMainPlayer::OrderInputAllowed() const {
    return IsInputForMainplayer() && !EquipmentHeld;
}

bool ENTITYVEXAMainPlayer::OrderControlOn(int control, int mode) const {
    return ControlRead(control, mode) != 0.0f;
}

// In context 4 a look counts just when slot 3 is shown, which EvaluateLookOrders does there for a
// restrainable person. Status 2 is accepted beside 1 so that the look still qualifies while no
// addressed agent is free.
bool ENTITYVEXAMainPlayer::IsAutoOrderContext() const {
    if (AimContext >= 5 && AimContext <= 8) return true;
    return AimContext == 4 && (OrderStatus[3] == 1 || OrderStatus[3] == 2);
}

// The result latches: once InputOrderBegin is non-zero the inputs are skipped and the stored value
// is returned until something resets it.
int ENTITYVEXAMainPlayer::ReadInputOrderBegin() {
    if (!OrderInputAllowed() || InputOrderBegin != 0 || PlayerType != AGENT_LEADER) return InputOrderBegin;
    const bool sniper = IsAgentOrderable(AGENT_SNIPER);
    const bool tech = IsAgentOrderable(AGENT_TECH);
    // The direction-pad buttons are also the order slots: a press the order
    // menu took this frame opens nothing and regroups no one.
    const bool padTaken = theWorld && OrderSlotFrame == theWorld->frameCounter;
    // 1.
    if ((!padTaken && (OrderControlOn(kControlSniper, 2) || OrderControlOn(kControlTech, 2) ||
                       OrderControlOn(kControlBoth, 2))) ||
        OrderControlOn(kControlTalk, 1)) {
        if (sniper || tech) {
            InputOrderBegin = 1;
            // With one orderable agent the selection is made here, and ReadInputAgentSelect then
            // returns it unasked. With both, OrderAgents is left as it was, so an empty selection
            // still has to be filled there.
            if (sniper && !tech) OrderAgents = kAgentBitsSniper;
            if (tech && !sniper) OrderAgents = kAgentBitsTech;
            // A menu opened by a button is not an automatic one: a flag left
            // over from an earlier automatic menu would close it at once
            // wherever the look is not a door, a device or a restrainable
            // person (a target, say).
            OrderAutoDisplayed = 0;
        }
    }
    // 2.
    const int voice = GetLatestVoiceCommand();
    if ((voice == 3 && sniper) || (voice == 2 && tech) || (voice == 1 && sniper && tech)) {
        InputOrderBegin = 1;
        OrderAgents = voice == 3 ? kAgentBitsSniper : (voice == 2 ? kAgentBitsTech : kAgentBitsBoth);
        // ReadInputAgentSelect tests the same command numbers and step 4 reads the voice command
        // again, so it is cleared once used.
        ClearLatestVoiceCommand();
        OrderAutoDisplayed = 0;
    }
    // 3.
    if ((sniper || tech) && AgentSelectDisableAuto == 0 && OrderAgents == 0 && IsAutoOrderContext() &&
        AimTime >= OrdersAutoDisplayDelay) {
        InputOrderBegin = 1;
        // Setting the agents here also skips the selection step, and it stops this branch from
        // matching again, since it requires OrderAgents to be 0.
        OrderAgents = ValidateOrderAgents(kAgentBitsBoth);
        OrderAutoDisplayed = 1;
    }
    // 4.
    if ((!padTaken && OrderControlOn(kControlRegroup, 2)) || GetLatestVoiceCommand() == 4) QuickRegroup();
    return InputOrderBegin;
}

int ENTITYVEXAMainPlayer::ReadInputAgentSelect() {
    if (OrderAgents != 0 || PlayerType != AGENT_LEADER || !OrderInputAllowed()) return OrderAgents;
    const int voice = GetLatestVoiceCommand();
    AGENT_BITS chosen = 0;
    // The three tests are not exclusive and the last match wins: sniper and tech pressed together
    // select the tech, and the button for both overrides either.
    if (OrderControlOn(kControlSniper, 2) || voice == 3) chosen = kAgentBitsSniper;
    if (OrderControlOn(kControlTech, 2) || voice == 2) chosen = kAgentBitsTech;
    if (OrderControlOn(kControlBoth, 2) || voice == 1) chosen = kAgentBitsBoth;
    if (chosen != 0) {
        SetOrderAgents(chosen);
        // With a command set, ReadInputOrderSelect returns at once, so the press that chose the
        // agents cannot also pick an order.
        OrderCommand = OW::MSG_ORDER_SELECT_AGENTS;
        SquadTrace("%d agents chosen: %d (orderable %d)", id, chosen, OrderAgents);
    }
    return OrderAgents;
}

int ENTITYVEXAMainPlayer::ReadInputOrderSelect() {
    if (OrderCommand != OW::MSG_ORDER_NONE || !OrderInputAllowed()) return OrderCommand;
    // 1.
    IncInputOrderTimer();
    // The comparison is strict: a timer at exactly 5 keeps the menu open, and the next step
    // cancels it. Going back to -1 gives the next menu a full count.
    if (InputOrderTimer > static_cast<float>(kOrderMenuTimeout)) {
        OrderCommand = OW::MSG_ORDER_CANCEL;
        InputOrderTimer = -1.0f;
        SquadTrace("%d order menu timed out", id);
    }
    // 2.
    int slot = -1;
    // There is no break, so of several slots pressed in one frame the highest wins; a voice order
    // then replaces any of them with slot 4.
    for (int i = 0; i < 4; ++i)
        if (OrderControlOn(kControlSlot0 + i, 2)) slot = i;
    // 3.
    if (IsLatestAgentOrder()) slot = 4;
    // 4.
    if (OrderAutoDisplayed == 1 && !IsAutoOrderContext()) {
        OrderAgents = 0;
        OrderCommand = OW::MSG_ORDER_CANCEL;
    }
    // 5.
    if (slot != -1) {
        // This runs after both cancels, so a valid order given in the frame of the time-out
        // replaces the cancel.
        const int order = GetValidPlayerCommand(slot);
        if (order != OW::MSG_ORDER_NONE) {
            OrderCommand = order;
            InputOrderTimer = -1.0f;
            // ReadInputOrderBegin compares this frame number to ignore the same pad press. A voice
            // order (slot 4) uses no pad button and leaves it alone.
            if (slot < 4 && theWorld) OrderSlotFrame = theWorld->frameCounter;
        } else if (OrderCommand == OW::MSG_ORDER_NONE) {
            SquadTrace("%d slot %d offers nothing", id, slot);
        }
    }
    return OrderCommand;
}

// ---------------------------------------------------------------- area events

void ENTITYVEXAMainPlayer::ReadAreaEventPrompt() {
    if (!LookForMessage(OW::MSG_AREA_EVENT_PROMPT)) return;
    int from = -1;
    ReadMessageID(from);
    AreaEventID = from;
    // The old commands go first, because a prompt may carry fewer than four: with two in the
    // packet, slots 2 and 3 stay -1.
    for (int& c : AreaEventCommand) c = -1;
    if (ReadMessageSupplement(nullptr))
        for (int& c : AreaEventCommand) {
            int v = -1;
            if (!ReadSupplementINT(v)) break;
            c = v;
        }
    SquadTrace("%d area event from %d: 0x%x 0x%x 0x%x 0x%x", id, from, static_cast<unsigned>(AreaEventCommand[0]),
               static_cast<unsigned>(AreaEventCommand[1]), static_cast<unsigned>(AreaEventCommand[2]),
               static_cast<unsigned>(AreaEventCommand[3]));
}

int ENTITYVEXAMainPlayer::ReadInputAreaEventOrder() {
    // The first press is kept until InputAreaEventOrder is set back to -1.
    if (InputAreaEventOrder == -1 && OrderInputAllowed())
        for (int i = 0; i < 4; ++i)
            if (OrderControlOn(kControlSlot0 + i, 2)) InputAreaEventOrder = i;
    return InputAreaEventOrder;
}

int ENTITYVEXAMainPlayer::GetAreaEventCommand(int slot) const {
    if (slot < 0 || slot > 3 || AreaEventCommand[slot] == -1) return OW::MSG_AREA_EVENT_NONE;
    return AreaEventCommand[slot];
}

void ENTITYVEXAMainPlayer::ProcessAreaEventOrder(int command, int entity) {
    // Records which slot the answer came from; if two slots hold the same command, the higher one
    // is kept. The answer is sent even when no slot matches.
    for (int i = 0; i < 4; ++i)
        if (AreaEventCommand[i] == command) AreaEventPadAction = i;
    if (WorldEntities* w = EntityWorld()) w->WORLDSendMessage(id, command, entity, MathLib::Vec3f{0.0f, 0.0f, 0.0f}, -1, nullptr);
    SquadTrace("%d area event answer 0x%x to %d", id, static_cast<unsigned>(command), entity);
}
