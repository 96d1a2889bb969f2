// The operate control: restraining a surrendering NPC, operating a device at
// once or over time, picking a lock, placing a breaching charge, peeking at
// a door or pushing it open, and reloading when there is nothing to operate;
// with the three timed action states (timed operation, pick lock, breaching
// charge) and the test for a grenade through the peeked door.
#include <cmath>

#include "Components/EntityLibs/EntityFactory.h"
#include "Components/EntityLibs/SpawnData.h"
#include "FrontEnd/GameInfo.h"
#include "GameEntities/HEADERS/DeviceSupport.h"
#include "GameEntities/HEADERS/GenericDoor.h"
#include "GameEntities/HEADERS/RefineryCourtyard.h"
#include "game/flow/Game.h"
#include "game/player/Player.h"
#include "hud/GameHud.h"
#include "game/player/PlayerTrace.h"
#include "world/World.h"
#include "world/WorldEntities.h"

namespace {

constexpr int kOperateControl = 8;
constexpr int kOperateGrenadeControl = 13;
constexpr int kOperateRestrain = 0x14000; // MSG_RESTRAIN
constexpr unsigned int kOperateLockedText = 0x4159a2f7u;
// ControlsActionChange is polled with 6 until it returns true before a timed action goes on; 7 is
// requested once at the end.
constexpr int kOperateLowerAction = 6;
constexpr int kOperateRaiseAction = 7;

// The squared distance from the player to an entity; a large value when it
// has gone.
float OperateDistanceSquared(const ENTITYVEXAPlayer& p, int target) {
    // The square is enough because the results are only compared with each other. A target that
    // has gone gets nearly the largest float, so it loses to one that still exists.
    Entity* e = theWorld ? theWorld->GetEntityFromWorld(target) : nullptr;
    if (!e) return 3.4e38f;
    const MathLib::Vec3f d = e->matrix.row[3].Xyz() - p.matrix.row[3].Xyz();
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

// Sends a message from the player: its position and id.
void OperateSend(ENTITYVEXAPlayer& p, int code, int to, bool immediate) {
    WorldEntities* w = EntityWorld();
    if (!w || to == -1) return;
    if (immediate)
        w->WORLDSendMessageImmediate(p.id, code, to, p.matrix.row[3].Xyz(), p.id, nullptr);
    else
        w->WORLDSendMessage(p.id, code, to, p.matrix.row[3].Xyz(), p.id, nullptr);
}

// The timed actions' common end: operate time 0, the raise requested
// without waiting for it, both states 0.
void OperateFinishTimed(ENTITYVEXAPlayer& p, const char* what, const char* how) {
    p.SetOperableTime(0.0f);
    p.ControlsActionChange(kOperateRaiseAction);
    p.ControlState = 0;
    p.WeaponControlState = 0;
    // A message to the timed door must be sent before this call, since its id is lost here. A
    // cancelled pick or charge sends the door nothing.
    p.TimedDoorID = -1;
    PlayerTrace("%d %s %s", p.id, what, how);
}

} // namespace

// Relies on the operable found by UpdateOperable and gives the control one use per call: restrain,
// operate or reload. The peek step runs last whichever branch was taken, so turning to an NPC or
// to nothing also ends a peek.
void ENTITYVEXAPlayer::ControlsInput_OperablesAndReload(bool busy) {
    const float v = ControlRead(kOperateControl, CONTROLMODE_ANALOG);
    const float pv = ControlRead(kOperateControl, CONTROLMODE_PREV_ANALOG);
    // 1.
    const int operable = GetOperableID();
    const int npc = GetRestrainNPCWithFocus();
    // 2. A restrainable NPC wins when nearer than the operable.
    if (npc != -1 && (operable == -1 || OperateDistanceSquared(*this, npc) < OperateDistanceSquared(*this, operable))) {
        // The context is set while the NPC is in focus, but the message needs a press: going from
        // 0.0 to 0.6 sends once, and staying at 0.6 sends nothing more.
        CurrentContextAction = 1;
        if (pv <= 0.1f && v > 0.1f) {
            if (WorldEntities* w = EntityWorld())
                w->WORLDSendMessageImmediate(id, kOperateRestrain, npc, matrix.row[3].Xyz(), -1, nullptr);
            PlayerTrace("%d restrains %d", id, npc);
        }
    } else if (operable != -1) {
        // 3. Outside the normal and zoom views only the peek bookkeeping.
        if (ViewFlags & 0x5) {
            if (GetOperableType() == kOperableTypeDoor)
                ControlsInput_Door(busy);
            else
                ControlsInput_GenericOperable(busy);
        }
    } else if (!busy && Inventory.GetActiveWeapon().GetAmmoToReload() > 0 &&
               ControlRead(kOperateControl, CONTROLMODE_PRESSED) > 0.1f) {
        // 4.
        ControlState = 3;
        WeaponControlState = 0;
        if (pGameInfo) ++pGameInfo->StatReloads[PlayerNumber & 3];
    }
    // 5.
    ProcessOperablePeekID();
}

// An operate time of -1 or 0 means a device that acts at once; other values start a timed state.
// UpdateOperable falls back to -1 and to all agents allowed, so a device that did not reply is
// handled as an instant one.
void ENTITYVEXAPlayer::ControlsInput_GenericOperable(bool busy) {
    const float v = ControlRead(kOperateControl, CONTROLMODE_ANALOG);
    const float pv = ControlRead(kOperateControl, CONTROLMODE_PREV_ANALOG);
    const float t = GetOperableOperateTime();
    const int a = GetOperableAction();
    const bool allowed = GetOperableByAgent(PlayerType) != 0;
    if (t != -1.0f && t != 0.0f) {
        // A timed device: never started from an action state.
        if (busy) return;
        int context = 2;
        bool tool = true;
        if (a == 1) {
            context = 6;
            tool = Inventory.HasHackDevice();
        } else if (a == 2) {
            context = 4;
            tool = Inventory.HasLockPick();
        } else if (a == 3) {
            context = 5;
            tool = Inventory.HasExplosives();
        }
        // Without the tool the context is left alone. With the tool but without permission the
        // context is still set, and the press is ignored.
        if (!tool) return;
        CurrentContextAction = context;
        if (allowed && pv <= 0.1f && v > 0.1f) {
            ControlState = 6;
            WeaponControlState = 0;
        }
        return;
    }
    // An instant device.
    CurrentContextAction = 2;
    if (!allowed) return;
    if (pv <= 0.1f && v > 0.1f) {
        // The flag makes the end of the hold go out once: from the release below, or from
        // UpdateOperable when the player turns away.
        OperateHeld = true;
        OperateSend(*this, MSG_OPERATE_START, OperableID, false);
        OperateSend(*this, MSG_ACTIVATE, OperableID, false);
        PlayerTrace("%d operates %d", id, OperableID);
    } else if (pv > 0.1f && v <= 0.1f && OperateHeld) {
        OperateHeld = false;
        OperateSend(*this, MSG_OPERATE_HOLD, OperableID, false);
        PlayerTrace("%d operate hold on %d ends: released", id, OperableID);
    }
}

// OperableTime grows while the control is held and tells two uses apart: reaching HoldTime (0.2 s)
// pushes or activates the door, a shorter tap peeks. DoorControlArmed limits this to one act per
// press. A press begun before the door was faced does not count for either, because a time of 0
// with the control already down returns early.
void ENTITYVEXAPlayer::ControlsInput_Door(bool busy) {
    const float v = ControlRead(kOperateControl, CONTROLMODE_ANALOG);
    const float pv = ControlRead(kOperateControl, CONTROLMODE_PREV_ANALOG);
    const float g = ControlRead(kOperateGrenadeControl, CONTROLMODE_ANALOG);
    const float t = GetOperableTime();
    if (!GetOperableByAgent(PlayerType)) return;
    const int door = OperableID;
    // 1. The charge, then the pick.
    if (!busy) {
        // Comes before the lock, so a door that is both locked and breachable takes the charge
        // when control 13 is down.
        if (Inventory.HasBreachingCharges() && IsOperableDoorBreachable() && g > 0.1f) {
            ControlState = 8;
            WeaponControlState = 0;
            TimedDoorID = door;
            PlayerTrace("%d breaching charge at %d: start", id, door);
            return;
        }
        if (IsOperableDoorLocked() && Inventory.HasLockPick()) {
            // Sent immediately because the next line looks for the reply. Its y tells whether
            // picking is offered and its x the seconds needed; without an offer the door goes on
            // to the hold and tap steps.
            OperateSend(*this, MSG_DOOR_PICK_INFO_REQUEST, door, true);
            if (LookForMessage(MSG_DOOR_PICK_INFO_REPLY)) {
                MathLib::Vec3f reply{0.0f, 0.0f, 0.0f};
                ReadMessageVector(reply);
                if (reply.y != 0.0f) {
                    CurrentContextAction = 4;
                    if (v > 0.0f) {
                        if (reply.x > 0.0f) {
                            SetOperableOperateTime(reply.x);
                            SetOperableAction(2);
                            // A copy of its own, because UpdateOperable overwrites the operate
                            // time with the enquiry's answer while the pick runs.
                            TimedPickTime = reply.x;
                            ControlState = 7;
                            WeaponControlState = 0;
                            TimedDoorID = door;
                            PlayerTrace("%d pick lock %d: start (%.2f s)", id, door, static_cast<double>(reply.x));
                        } else {
                            OperateSend(*this, MSG_DOOR_PICKED, door, true);
                            PlayerTrace("%d pick lock %d: done at once", id, door);
                        }
                    }
                    return;
                }
            }
        }
    }
    // 2.
    if (t == 0.0f && pv != 0.0f) return;
    // 3.
    const int peeked = GetOperablePeekID();
    // 7 without a peek; during a peek, 8 if the view lines up with the peeked door, otherwise 3.
    if (!IsOperableDoorLocked()) CurrentContextAction = peeked == -1 ? 7 : CanThrowGrenadeThroughDoor() ? 8 : 3;
    // 4. Armed by a release.
    if (!DoorControlArmed) {
        if (v < 0.1f) DoorControlArmed = true;
        SetOperableTime(0.0f);
        return;
    }
    // 5. Held: the push or the door check once held long enough.
    if (v > 0.1f) {
        // With frames of 0.0625 s the time runs 0.0625, 0.125, 0.1875, 0.25, so the fourth frame
        // passes a HoldTime of 0.2.
        ChangeOperableTime(WorldFrameStep());
        if (GetOperableTime() < HoldTime) return;
        // A peek at another door is ended by message. A peek at the faced door just loses its id,
        // which leaves ProcessOperablePeekID nothing to end.
        if (peeked != -1 && peeked != door) OperateSend(*this, MSG_DOOR_PEEK_END, peeked, false);
        SetOperablePeekID(-1);
        if (IsOperableDoorLocked()) {
            OperateSend(*this, MSG_DOOR_PUSH, door, false);
            bool shown = false;
            if (Game* game = Game::Instance()) {
                // The HUD message event takes the player's slot and the text's
                // key, and answers a line to write the text into.
                GameHudMessage message{PlayerNumber, kOperateLockedText, nullptr};
                game->NotifyGameEvent(GE_MESSAGE_TO_PLAYER, &message);
                shown = message.text != nullptr;
                if (shown) *AddStringToBuffer(message.text, kOperateLockedText) = 0;
            }
            PlayerTrace("%d door hold %d: pushes, locked (text 0x%x %s)", id, door, kOperateLockedText,
                        shown ? "shown" : "not shown");
        } else {
            PlayerTrace("%d door hold %d: door check", id, door);
            OperableDoorAgentClearCheck(door);
        }
        // The time is still at or above HoldTime, so staying armed would repeat the act on the
        // following frames.
        DoorControlArmed = false;
        return;
    }
    // 6. Released: a tap peeks.
    if (t == 0.0f || t >= HoldTime) {
        SetOperableTime(0.0f);
        return;
    }
    // A cast of null gives null, so a missing world, a vanished door and an entity of another
    // class share the branch below.
    auto* generic = dynamic_cast<ENTITYVEXAGenericDoor*>(theWorld ? theWorld->GetEntityFromWorld(door) : nullptr);
    if (!generic || !generic->IsGenericDoor() || peeked == door) {
        // Nothing to peek: the time is cleared so the next hold takes the
        // whole hold time.
        SetOperableTime(0.0f);
        return;
    }
    if (peeked != -1) OperateSend(*this, MSG_DOOR_PEEK_END, peeked, false);
    OperateSend(*this, MSG_DOOR_PEEK, door, false);
    SetOperablePeekID(door);
    // ProcessOperablePeekID ends the peek once the player stands at a different half from this
    // one.
    PeekDoorHalf = generic->GetDoorHalf(matrix.row[3].Xyz());
    DoorControlArmed = false;
    PlayerTrace("%d peek begin %d (half %d)", id, door, PeekDoorHalf);
}

// The steps fall through, so all three can run in one frame if the lowering completes at once. The
// target is copied to DelayedOperableID because OperableID follows the view; start, activation and
// cancel go to the copy.
void ENTITYVEXAPlayer::ControlsProcess_DelayedOperable() {
    const float v = ControlRead(kOperateControl, CONTROLMODE_ANALOG);
    switch (WeaponControlState) {
    case 0:
        DelayedOperableID = GetOperableID();
        OperateSend(*this, MSG_OPERATE_START, DelayedOperableID, true);
        PlayerTrace("%d timed operation %d: start", id, DelayedOperableID);
        WeaponControlState = 1;
        [[fallthrough]];
    case 1:
        if (!ControlsActionChange(kOperateLowerAction)) return;
        WeaponControlState = 2;
        [[fallthrough]];
    case 2: {
        ChangeOperableTime(WorldFrameStep());
        const char* how = nullptr;
        // Completion is tested before cancelling: at 2.9 of 3 s, a frame of 0.125 s activates even
        // if the control was released in that frame.
        if (GetOperableTime() >= GetOperableOperateTime()) {
            OperateSend(*this, MSG_ACTIVATE, DelayedOperableID, false);
            how = "done";
        } else if (v < 0.1f || GetOperableID() != DelayedOperableID) {
            OperateSend(*this, MSG_OPERATE_CANCEL, DelayedOperableID, false);
            how = "cancel";
        }
        if (!how) return;
        const int was = DelayedOperableID;
        DelayedOperableID = -1;
        SetOperableTime(0.0f);
        ControlsActionChange(kOperateRaiseAction);
        ControlState = 0;
        WeaponControlState = 0;
        PlayerTrace("%d timed operation %d: %s", id, was, how);
        return;
    }
    default:
        return;
    }
}

void ENTITYVEXAPlayer::ControlsProcess_PickLock() {
    const float v = ControlRead(kOperateControl, CONTROLMODE_ANALOG);
    if (WeaponControlState == 0) {
        if (!ControlsActionChange(kOperateLowerAction)) return;
        WeaponControlState = 1;
    }
    if (WeaponControlState != 1) return;
    // Ends on release, or when the door it began on is no longer faced.
    if (v < 0.1f || GetOperableID() != TimedDoorID) {
        OperateFinishTimed(*this, "pick lock", "cancel");
        return;
    }
    // The time before this frame's step is compared, and it must exceed the pick time. For 1.0 s
    // and frames of 0.25 s from 0, it reads 0, 0.25, 0.5, 0.75, 1.0, 1.25, so the sixth frame
    // finishes.
    const float before = GetOperableTime();
    ChangeOperableTime(WorldFrameStep());
    if (TimedPickTime < before) {
        OperateSend(*this, MSG_DOOR_PICKED, TimedDoorID, true);
        OperateFinishTimed(*this, "pick lock", "done");
    }
}

// ControlsActionComplete decides when the charge is placed, not OperableTime. Losing the door is
// tested first, then completion, then release, so letting go on the completing frame still places
// the charge.
void ENTITYVEXAPlayer::ControlsProcess_BreachingCharge() {
    if (WeaponControlState == 0) {
        if (!ControlsActionChange(kOperateLowerAction)) return;
        WeaponControlState = 1;
    }
    if (WeaponControlState != 1) return;
    // The door the charge began at, while it is still faced and exists.
    Entity* door = theWorld && GetOperableID() == TimedDoorID ? theWorld->GetEntityFromWorld(TimedDoorID) : nullptr;
    if (!door) {
        OperateFinishTimed(*this, "breaching charge", "cancel: no door");
        return;
    }
    const bool released = ControlRead(kOperateGrenadeControl, CONTROLMODE_ANALOG) < 0.1f;
    if (ControlsActionComplete()) {
        const int classId = EntityClassIDFromName("BreachCharge");
        int made = -1;
        if (Entity::SetUpSpawnBlock(id, SPAWN_WORLD, 4) && Entity::EntitySpawnBlock) {
            SpawnData* b = Entity::EntitySpawnBlock;
            MathLib::Vec3f at = door->matrix.row[3].Xyz();
            at.y += 100.0f;
            b->SetSpawnBlockVECTOR(at);
            b->SetSpawnBlockVECTOR(MathLib::Vec3f{0.0f, 0.0f, 0.0f});
            b->SetSpawnBlockINT(door->id);
            made = SpawnEntity(classId, SPAWN_WORLD);
        }
        // Also reached when the block could not be set up; the trace then gives -1 and the state
        // still ends.
        Entity::DeleteSpawnBlock();
        PlayerTrace("%d breaching charge %d placed at %d", id, made, door->id);
        OperateFinishTimed(*this, "breaching charge", "done");
        return;
    }
    if (released) OperateFinishTimed(*this, "breaching charge", "cancel: released");
}

// Wants less than GrenadeThroughDoorLookAtAngle between the view and the level direction to the
// door's origin. The view keeps its pitch: looking level at the door gives 1, above cos 25 (about
// 0.906), but looking 30 degrees down gives 0.866 and fails.
bool ENTITYVEXAPlayer::CanThrowGrenadeThroughDoor() {
    if (OperablePeekID == -1) return false;
    Entity* door = theWorld ? theWorld->GetEntityFromWorld(OperablePeekID) : nullptr;
    if (!door) return false;
    MathLib::Matrix bone = matrix;
    GetBoneWorldTransform(0, bone);
    MathLib::Vec3f look = bone.row[2].Xyz();
    const float lookLength = look.Magnitude();
    // The negated comparison refuses NaN as well as a zero length before the division.
    if (!(lookLength > 0.0f)) return false;
    look = look * (1.0f / lookLength);
    MathLib::Vec3f d = door->matrix.row[3].Xyz() - bone.row[3].Xyz();
    d.y = 0.0f;
    const float dLength = d.Magnitude();
    if (!(dLength > 0.0f)) return false;
    d = d * (1.0f / dLength);
    return look.x * d.x + look.z * d.z > std::cos(GrenadeThroughDoorLookAtAngle * kPlayerDegToRad);
}
