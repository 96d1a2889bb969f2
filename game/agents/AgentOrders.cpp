// The agent's order intake: once a frame one order and one formation
// position are taken; the order is acknowledged, its parameters stored in
// its action's member group and the action queued as a root; the position
// may send a running fall-in to the new place.
#include <cmath>

#include "game/agents/AgentTrace.h"
#include "game/agents/BrondelAgent.h"
#include "game/player/OrderWords.h"

using MathLib::Vec3f;
namespace OW = OrderWords;

// Moves a code from the flagged enter-and-clear range to the same offset in the plain range: the
// flagged base plus 0x20000 becomes the plain base plus 0x20000. Codes outside the range, or whose
// low 16 bits are not 0x80, come back unchanged, and so does -1.
int BrondelAgent::RewriteEnterClearCode(int code) {
    if (code >= OW::MSG_ORDER_ENTERCLEAR_POS_FLAGGED && code <= OW::MSG_ORDER_ENTERCLEAR_POS_FLAGGED_LAST &&
        (code & 0xffff) == 0x80)
        return code - OW::MSG_ORDER_ENTERCLEAR_POS_FLAGGED + OW::MSG_ORDER_ENTERCLEAR_POS;
    return code;
}

namespace {
// Both ends of the range count. The low 16 bits must be exactly 0x80, so a code ending in 0x0081
// fails even between the limits.
bool AgentOrderIn(int code, int first, int last) {
    return code >= first && code <= last && (code & 0xffff) == 0x80;
}
} // namespace

// Fall-in orders are handled first, then the formation position, then the remaining orders. A code
// of -1 means no order came; it matches no case or range, so such a frame can still take a
// formation position.
void BrondelAgent::CommandProcess() {
    int code = -1, orderId = -1, formationId = -1;
    Vec3f orderVector{0, 0, 0}, formationVector{0, 0, 0};
    if (LookForMessageOfType(OW::MSGCAT_ORDER)) {
        ReadMessageOP(code);
        ReadMessageID(orderId);
        ReadMessageVector(orderVector);
    }
    bool haveFormation = false;
    if (LookForMessage(OW::MSG_FORMATION_POSITION)) {
        ReadMessageID(formationId);
        ReadMessageVector(formationVector);
        haveFormation = true;
    }
    // This has to come before the comparisons, so that flagged codes pass the plain
    // enter-and-clear range check at the end.
    code = RewriteEnterClearCode(code);
    if (code != -1) AgentTrace("%d order 0x%x (id %d)", id, static_cast<unsigned>(code), orderId);

    if (code == OW::MSG_ORDER_FALLIN || code == OW::MSG_ORDER_FALLIN_QUIET) {
        MessageFormationController(OW::MSG_FORMATION_RESET);
        UpdateFlags(AGENT_FLAG_TI);
        // The quiet form neither plays the speech nor touches the clear-room setting.
        if (code == OW::MSG_ORDER_FALLIN) {
            SetDoorClearRoom(0);
            PlayLocalisedSound(SPEECH_FALLIN, 0);
        }
        ResetFallin();
        // The agent first falls in where it stands; a later formation position can then move it.
        SetFallinPos(MyPos());
        QueueFallinAction(nullptr);
    }

    // A position that arrives while no fall-in is the active root, or while its timer still runs,
    // is dropped and not kept for later.
    if (haveFormation && ActionQueueIsActiveRootType(FALLIN) && GetFallinTimer() <= 0.0f) {
        const Vec3f F = GetFallinPos();
        const Vec3f O = MyPos();
        const Vec3f L = GetEntityPos(playerID);
        const Vec3f P = formationVector;
        // Small shifts of the place do not restart the walk: one of 15 units is ignored, one of 25
        // is looked at further.
        if (!(P.x == F.x && P.y == F.y && P.z == F.z) && GetMagnitude(F, P) > 20.0f) {
            const float d = GetMagnitudeNoY(O, L, 200.0f);
            const float h = std::fabs(L.y - O.y);
            // The first position is taken whatever the distance. After that the agent moves only
            // when it is farther from the player than the fall-in distance, or more than 200 units
            // above or below. With a distance of 300, a player 150 units away on the same floor
            // leaves it standing, and one 400 away makes it move.
            if (!GetUseFallinDist() || d > GetFallinDist() || h > 200.0f) {
                SetFallinPos(P);
                AgentTrace("%d falls in at (%.0f, %.0f, %.0f)", id, static_cast<double>(P.x),
                           static_cast<double>(P.y), static_cast<double>(P.z));
                QueueFallinAction(nullptr);
            }
            // From the next position on, the distance test applies.
            SetUseFallinDist(1);
        }
    }

    // Each listed order returns from its case, so only unlisted codes reach the position ranges
    // below.
    switch (code) {
    case OW::MSG_ORDER_GASMASK_ON:
        // The type is set before the action is queued: 1 for the gas mask, 2 for night vision and
        // 0 when either comes off.
        SetMaskType(1);
        QueueMaskOnAction(nullptr);
        return;
    case OW::MSG_ORDER_GASMASK_OFF:
        SetMaskType(0);
        QueueMaskOffAction(nullptr);
        return;
    case OW::MSG_ORDER_NIGHTVISION_ON:
        SetMaskType(2);
        QueueMaskOnAction(nullptr);
        return;
    case OW::MSG_ORDER_NIGHTVISION_OFF:
        SetMaskType(0);
        QueueMaskOffAction(nullptr);
        return;
    case OW::MSG_ORDER_COVER:
    case OW::MSG_ORDER_MOVE:
    case OW::MSG_ORDER_TARGET:
    case OW::MSG_ORDER_SNIPER_TARGET:
        PlayLocalisedSound(SPEECH_ACKNOWLEDGE, 0);
        SetDoorClearRoom(0);
        ResetAimFire();
        SetAimFireCommand(code);
        SetAimFireID(orderId);
        SetAimFirePos(orderVector);
        // Comes last, once command, id and position are all stored. The reset stands before them
        // so that it cannot wipe the new values.
        EvaluateAimFireStandPos();
        QueueAimFireAction(nullptr);
        return;
    case OW::MSG_ORDER_OPERATE:
        PlayLocalisedSound(SPEECH_ACKNOWLEDGE, 0);
        SetDoorClearRoom(0);
        // QueueOperateAction copies this id into the event, so it must be stored first.
        SetOperateID(orderId);
        QueueOperateAction(nullptr);
        return;
    case OW::MSG_ORDER_DOORWAIT_GO:
        // Only sets the go flag; no action is queued and no acknowledgement is played.
        SetDoorWaitGo(1);
        return;
    case OW::MSG_ORDER_DOOR_PICKLOCK:
    case OW::MSG_ORDER_DOOR_HACK:
        PlayLocalisedSound(SPEECH_ACKNOWLEDGE, 0);
        SetDoorClearRoom(0);
        // Both door orders queue the same action, and the stored code is what tells them apart.
        SetDoorCommand(code);
        SetDoorID(orderId);
        QueueDoorAction(nullptr);
        return;
    case OW::MSG_ORDER_RESTRAIN:
        PlayLocalisedSound(SPEECH_ACKNOWLEDGE, 0);
        SetDoorClearRoom(0);
        SetRestrainID(orderId);
        QueueRestrainAction(nullptr);
        return;
    case OW::MSG_ORDER_PRIMARY_WEAPON:
        QueuePrimaryWeaponAction(nullptr);
        return;
    case OW::MSG_ORDER_SECONDARY_WEAPON:
        QueueSecondaryWeaponAction(nullptr);
        return;
    case OW::MSG_ORDER_STEALTH_FIRE:
        QueueStealthFireAction(nullptr);
        return;
    case OW::MSG_ORDER_DYNAMIC_FIRE:
    case OW::MSG_ORDER_DYNAMIC_FIRE_2:
        QueueDynamicFireAction(nullptr);
        return;
    default:
        break;
    }
    const bool doorPosition = AgentOrderIn(code, OW::MSG_ORDER_OPEN_POS, OW::MSG_ORDER_OPEN_POS_LAST) ||
                              AgentOrderIn(code, OW::MSG_ORDER_ENTERCLEAR_POS, OW::MSG_ORDER_ENTERCLEAR_POS_LAST) ||
                              AgentOrderIn(code, OW::MSG_ORDER_BREACH_POS, OW::MSG_ORDER_BREACH_POS_LAST);
    const bool liftPosition = AgentOrderIn(code, OW::MSG_ORDER_ENTERLIFT_POS, OW::MSG_ORDER_ENTERLIFT_POS_LAST);
    if (doorPosition || liftPosition) {
        PlayLocalisedSound(SPEECH_ACKNOWLEDGE, 0);
        // Lift orders share the door-wait action but leave the clear-room setting as it is.
        if (doorPosition) SetDoorClearRoom(0);
        SetDoorWaitCommand(code);
        SetDoorWaitID(orderId);
        QueueDoorWaitAction(nullptr);
    }
}
