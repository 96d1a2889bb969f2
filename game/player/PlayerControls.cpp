// The player's controls: the per-frame entry and the inputs read in every
// state (crouch, equipment, voice, zoom, the shout and the developer
// controls) or in the idle state (change weapon and the weapon controls),
// with the zoom and binocular views.
#include <cmath>

#include "Components/EntityLibs/AnimatedSentient.h"
#include "FrontEnd/GameInfo.h"
#include "GameEntities/HEADERS/Camera.h"
#include "GameEntities/HEADERS/HKSL9SDCamera.h"
#include "Components/EntityLibs/SpawnData.h"
#include "game/flow/Game.h"
#include "game/player/Player.h"
#include "game/player/PlayerSpawners.h"
#include "game/player/PlayerTrace.h"
#include "game/player/VEXAVoiceRecognition.h"
#include "world/World.h"
#include "world/WorldEntities.h"

namespace {

// The focus messages form a pair. This one is sent when the zoom camera is left; the other goes
// out on entry and carries the aim point as its position and CameraID as its data.
constexpr int kControlsDeleteFocus = 0x140004;
constexpr int kControlsMakeFocus = 0x130004;

// Logical controls.
enum : int {
    CONTROL_OPERATE = 8,
    CONTROL_CHANGE_WEAPON = 9,
    CONTROL_EQUIPMENT = 10,
    CONTROL_MELEE = 11,
    CONTROL_FIRE = 12,
    CONTROL_GRENADE = 13,
    CONTROL_CROUCH = 16,
    CONTROL_ZOOM = 17,
    CONTROL_TALK = 18,
    CONTROL_SHOUT = 19,
    // First of four consecutive controls: ControlsInput_Equipment reads this value plus 0 to 3, so
    // 32 to 35 must stay in direction order.
    CONTROL_PAD_UP = 32,
};

} // namespace

float ENTITYVEXAPlayer::ControlRead(int control, int mode) const {
    // Without a world every control reads 0, which the 0.1 thresholds below take as released.
    return theWorld ? theWorld->WORLDControlRead(PlayerNumber, control, mode) : 0.0f;
}

// An action with no animation register or no animation counts as started, and the flag makes
// ControlsActionComplete report it finished at once. The state machine therefore keeps advancing
// on a player without animations instead of waiting forever. The flag describes only the latest
// action requested here, so ask for completion before requesting another.
bool ENTITYVEXAPlayer::ControlsActionChange(int action) {
    ControlsActionUnanimated = !GetAnimationRegisterEntry(0) || !HasAnimation(action);
    if (ControlsActionUnanimated) return true;
    return MainActionChange(action, 0, ACTION_FORCED);
}

bool ENTITYVEXAPlayer::ControlsActionComplete() {
    return ControlsActionUnanimated || MainActionComplete(0);
}

// Compares the current state with the last traced copy and prints only differences, so calling it
// every frame does not flood the trace.
void ENTITYVEXAPlayer::TraceControls() {
    ControlsTraceState& t = controlsTrace;
    if (t.state != ControlState || t.subState != WeaponControlState) {
        t.state = ControlState;
        t.subState = WeaponControlState;
        PlayerTrace("%d control state %d.%d", id, ControlState, WeaponControlState);
    }
    if (t.crouch != Crouching) {
        t.crouch = Crouching;
        PlayerTrace("%d crouch %s", id, Crouching ? "on" : "off");
    }
    const int zoom = IsZooming() ? (ViewFlags & 0x6) : 0;
    // Outside a zoom view the field of view is held at -1, so changes to CameraFOV there do not
    // count as zoom changes.
    const float fov = zoom ? CameraFOV : -1.0f;
    if (t.zoom != zoom || t.fov != fov) {
        const bool changed = t.zoom != zoom;
        t.zoom = zoom;
        t.fov = fov;
        const PlayerWeapon& w = Inventory.GetActiveWeapon();
        if (zoom) {
            // A moving zoom changes the field of view nearly every frame; only whole values are
            // printed, such as 30.0 but not 30.4, unless the view itself has just changed. The
            // stored value is updated either way.
            if (changed || std::fmod(fov, 1.0f) == 0.0f)
                PlayerTrace("%d zoom view %d: fov %.1f (limits %.0f-%.0f)", id, zoom, static_cast<double>(fov),
                            static_cast<double>(ControlState == 9 ? 5.0f : w.GetMinZoom()),
                            static_cast<double>(ControlState == 9 ? 53.0f : w.GetMaxZoom()));
        } else {
            PlayerTrace("%d zoom off", id);
        }
    }
    const int equipment = Inventory.GetEquipment().GetActiveType();
    if (t.equipment != equipment) {
        t.equipment = equipment;
        PlayerTrace("%d equipment %d", id, equipment);
    }
    const int blocked = CollisionFlags & 1;
    if (t.headBlocked != blocked) {
        t.headBlocked = blocked;
        PlayerTrace("%d head %s", id, blocked ? "blocked" : "clear");
    }
}

// The order matters: the equipment input can switch to state 9 before the zoom input and the
// switch below look at ControlState, so the binoculars take over in the same frame and the weapon
// zoom is not read.
void ENTITYVEXAPlayer::Controls() {
    // 1.
    CurrentContextAction = 0;
    // 2.
    ControlsInput_Crouch();
    ControlsInput_Equipment();
    // 3. Voice: push-to-talk, and the shout always listened for.
    if (VEXAVoiceRecognition* voice = VEXAVoiceRecognition::Instance()) {
        if (pGameInfo && PlayerNumber >= 0 && PlayerNumber < GameInfo::kPlayers &&
            pGameInfo->VoiceControlEnabled[PlayerNumber] && ControlRead(CONTROL_TALK, CONTROLMODE_PRESSED) > 0.1f) {
            PlayerTrace("%d voice: talk", id);
            voice->StartRecognition(PlayerNumber);
        }
        // Command 0 is the shout that ControlsInput_Compliance looks for. The port's command list
        // is refreshed only when activating the command reports success; a player without a port
        // or a device is passed over.
        const int port = PlayerToPort(PlayerNumber);
        if (port != -1 && voice->IsDeviceAvailable(port) && voice->ActivateCommand(PlayerNumber, 0))
            voice->RefreshCommandList(port);
    }
    // 4.
    if (ControlState != 9) ControlsInput_Zoom();
    // 5.
    ControlsInput_Compliance();
    // 6.
    if (g_EnableCheats) ControlsInput_Debug();
    // 7.
    switch (ControlState) {
    // The only state that starts weapon actions. A state chosen in here gets its own handler on
    // the next frame, since the switch has already branched.
    case 0:
        ControlsInput_OperablesAndReload(false);
        ControlsInput_ChangeWeapon();
        ControlsInput_Weapons();
        DoIdleAnimations();
        CleanUpDeadMessages();
        break;
    case 1:
        ControlsProcess_WeaponFire();
        ControlsInput_OperablesAndReload(true);
        break;
    case 3:
        ControlsProcess_WeaponReload();
        ControlsInput_OperablesAndReload(true);
        break;
    case 4:
        ControlsProcess_ChangeWeapon();
        ControlsInput_OperablesAndReload(true);
        break;
    case 5:
        ControlsProcess_GrenadeThrow();
        ControlsInput_OperablesAndReload(true);
        break;
    case 2:
        ControlsProcess_WeaponMeleeAttack();
        break;
    case 6:
        ControlsProcess_DelayedOperable();
        break;
    case 7:
        ControlsProcess_PickLock();
        break;
    case 8:
        ControlsProcess_BreachingCharge();
        break;
    case 9:
        ControlsProcess_Binoculars();
        break;
    default:
        break;
    }
    // The inventory's trigger follows the fire control for the next frame.
    Inventory.GetTrigger().Run(this);
    TraceControls();
    TraceOperate();
}

void ENTITYVEXAPlayer::ControlsInput_Crouch() {
    // With none of the three view bits set the player is stood up outright, without asking whether
    // the head is blocked.
    if ((ViewFlags & 0x7) == 0) {
        SetCrouching(0);
        return;
    }
    const bool pressed = ControlRead(CONTROL_CROUCH, CONTROLMODE_PRESSED) > 0.1f;
    // BasicCollision sets this bit when the head shape touches the level and clears it at the
    // start of each pass.
    if (CollisionFlags & 0x1) {
        // The head is blocked: no standing up.
        if (IsCrouching() || !pressed) return;
        ToggleCrouching();
        if (pGameInfo) ++pGameInfo->StatCrouches[PlayerNumber & 3];
        return;
    }
    if (!pressed) return;
    ToggleCrouching();
    if (!IsCrouching() && pGameInfo) ++pGameInfo->StatCrouches[PlayerNumber & 3];
}

// A small press-and-hold machine. A release under 0.3 seconds is a tap, a longer hold shows the
// menu, and a direction pressed during the hold picks an item. EquipmentArmed allows one selection
// per press: it drops on selection and returns once the control is let go.
void ENTITYVEXAPlayer::ControlsInput_Equipment() {
    if ((ViewFlags & 0x7) == 0) return;
    const float v = ControlRead(CONTROL_EQUIPMENT, CONTROLMODE_ANALOG);
    const float pv = ControlRead(CONTROL_EQUIPMENT, CONTROLMODE_PREV_ANALOG);
    EquipmentHeld = false;
    PlayerEquipment& equipment = Inventory.GetEquipment();
    if (EquipmentArmed) {
        int selection = -1;
        bool selected = false;
        if (v > 0.1f) {
            EquipmentHeld = true;
            EquipmentHoldTime += WorldFrameStep();
            const bool shown = EquipmentHoldTime > 0.3f;
            if (shown != EquipmentMenuShown) PlayerTrace("%d equipment menu %s", id, shown ? "shown" : "hidden");
            EquipmentMenuShown = shown;
            // Maps the direction offset to an equipment type: offset 1 gives type 3, offset 2
            // gives type 1. The loop stops at the first pressed direction, so two at once select
            // the lower offset. It does not wait for the menu to appear.
            static const int kDirectionEquipment[4] = {0, 3, 1, 2};
            for (int i = 0; i < 4 && !selected; ++i)
                if (ControlRead(CONTROL_PAD_UP + i, CONTROLMODE_PRESSED) > 0.1f) {
                    selection = kDirectionEquipment[i];
                    selected = true;
                }
        } else if (pv > 0.1f) {
            // The previous reading marks the release frame. The hold time is still intact here
            // because it is reset further down; moving that reset up would turn every release into
            // a tap.
            if (EquipmentHoldTime < 0.3f) {
                selection = -2;
                selected = true;
            }
        } else {
            // After a long hold with nothing picked, the menu goes away one frame after the
            // release, when the previous reading is low too.
            EquipmentMenuShown = false;
        }
        if (selected) {
            equipment.Selected(static_cast<PlayerEquipment::EquipmentType>(selection));
            EquipmentArmed = false;
            EquipmentMenuShown = false;
        }
    }
    if (v < 0.1f) {
        EquipmentHoldTime = 0.0f;
        EquipmentArmed = true;
    }
    // Type 0 being active starts the binoculars from whatever state the player is in, cutting off
    // a shot or reload. The test for state 9 keeps this from restarting them every frame.
    if (ControlState != 9 && equipment.GetActiveType() == 0) {
        ControlsActionChange(0);
        ControlState = 9;
        WeaponControlState = 0;
        Controls_SetBinoculars(true);
    }
}

void ENTITYVEXAPlayer::ControlsInput_Zoom() {
    if ((ViewFlags & 0x7) == 0) {
        if (IsZooming()) Controls_ZoomToggle();
        return;
    }
    const PlayerWeapon& weapon = Inventory.GetActiveWeapon();
    const int upgrade = weapon.GetCurrentUpgrade(PlayerWeapon::UPGRADE_ZOOM);
    // Only upgrade 3 lets the player keep zooming while moving; with others, a forward or backward
    // value beyond 0.7 ends the zoom.
    if (upgrade != 3 && IsZooming()) {
        const float f = ForwardSpring.GetCurrent();
        if (f > 0.7f || f < -0.7f) Controls_ZoomToggle();
    }
    if (Inventory.GetEquipment().GetActiveType() == 1) {
        if (IsZooming()) Controls_ZoomToggle();
        return;
    }
    if (upgrade == 0 || upgrade == -1) return;
    if (ControlRead(CONTROL_ZOOM, CONTROLMODE_PRESSED) > 0.1f || ForceZooming) Controls_ZoomToggle();
}

// Step 1 of both views: the zoom camera (if any) drops the focus.
static void ControlsLeaveZoomCamera(ENTITYVEXAPlayer& p) {
    // Without a zoom camera the view bits are left as they are. Otherwise the message must go out
    // before the id is cleared, since the id is its destination.
    if (p.ZoomCameraID == -1) return;
    if (WorldEntities* w = EntityWorld())
        w->WORLDSendMessage(p.id, kControlsDeleteFocus, p.ZoomCameraID, p.matrix.row[3].Xyz(), 0, nullptr);
    p.flagsA &= ~0x100u;
    p.ViewFlags = (p.ViewFlags & ~0x6) | 0x1;
    p.ZoomCameraID = -1;
}

// Records how far the stick is pushed sideways on leaving a zoom, less 0.2: a lateral value of
// -0.5 gives 0.3, while 0.1 would give -0.1 and becomes 0.0001.
static void ControlsSetExitLock(ENTITYVEXAPlayer& p) {
    float forward = 0.0f, lateral = 0.0f;
    p.GetCurrentForwardAndLateral(p.PlayerNumber, &forward, &lateral);
    const float level = std::fabs(lateral) - 0.2f;
    p.ZoomExitLateralLevel = level < 0.0f ? 0.0001f : level;
}

void ENTITYVEXAPlayer::Controls_ZoomToggle() {
    ControlsLeaveZoomCamera(*this);
    // A pending request sets the zoom to its own value instead of flipping it, and is used up here
    // so that the next call toggles again.
    if (ForceZooming) {
        SetZooming(ForceZoomValue);
        ClearForceZooming();
    } else {
        ToggleZooming();
    }
    if (!IsZooming()) {
        ControlsSetExitLock(*this);
        return;
    }
    SpawnZoomCamera();
    // If no camera came of the spawn, the normal view, its field of view and its zoom step stay
    // untouched.
    if (ZoomCameraID == -1) return;
    if (WorldEntities* w = EntityWorld())
        w->WORLDSendMessage(id, kControlsMakeFocus, ZoomCameraID, GetAimPoint(), CameraID, nullptr);
    ViewFlags &= ~0x1;
    // Upgrade 3 gets view bit 0x2, which SetBodyPositions reads as the scope: it brings the weapon
    // wander and heartbeat and stops the breathing. Other upgrades get bit 0x4 and none of that.
    if (Inventory.GetActiveWeapon().GetCurrentUpgrade(PlayerWeapon::UPGRADE_ZOOM) == 3) {
        ViewFlags |= 0x2;
        flagsA |= 0x100u;
    } else {
        ViewFlags |= 0x4;
    }
    CameraZoomStep = 0;
    CameraFOV = DefaultPlayerCamFOV;
}

// Sets the zoom outright rather than toggling it, and uses the 0x2 view whatever the weapon's
// upgrade. The caller enters state 9 first, which keeps SetBodyPositions from applying the scope's
// tiredness and heartbeat.
void ENTITYVEXAPlayer::Controls_SetBinoculars(bool on) {
    ControlsLeaveZoomCamera(*this);
    SetZooming(on);
    if (!on) {
        ControlsSetExitLock(*this);
        return;
    }
    SpawnZoomCamera();
    if (ZoomCameraID == -1) return;
    if (WorldEntities* w = EntityWorld())
        w->WORLDSendMessage(id, kControlsMakeFocus, ZoomCameraID, GetAimPoint(), CameraID, nullptr);
    CameraFOV = DefaultPlayerCamFOV;
    ViewFlags = (ViewFlags & ~0x1) | 0x2;
    flagsA |= 0x100u;
    CameraZoomStep = 0;
}

void ENTITYVEXAPlayer::ControlsInput_Debug() {
    if ((ViewFlags & 0x7) == 0 || !theWorld) return;
    // The pad of the first player slot not in play.
    const int type = pGameInfo ? pGameInfo->GameType : 0;
    // Game type 1 uses slot 2, higher types use the player count, and anything else slot 1. With
    // no game to ask, or four players, no slot is spare and the controls are off.
    int slot = 1;
    if (type == 1) {
        slot = 2;
    } else if (type >= 2) {
        Game* game = Game::Instance();
        slot = game ? game->GetPlayerCount() : 4;
    }
    if (slot >= 4) return;
    auto pressed = [slot](int control) {
        return theWorld->WORLDControlRead(slot, control, CONTROLMODE_PRESSED) > 0.1f;
    };
    if (pressed(CONTROL_PAD_UP)) {
        const bool was = DebugFly;
        DebugFly = !DebugFly;
        if (DebugFly) {
            SetGravity(false);
            SetCollision(COLL_UNREGISTER, 8);
        } else {
            SetGravity(true);
            if (was) SetCollision(5, 8);
        }
        PlayerTrace("%d developer fly %s", id, DebugFly ? "on" : "off");
    }
    static const struct {
        int control;
        unsigned flag;
    } kDebugFlags[] = {{CONTROL_ZOOM, 0x4u}, {CONTROL_CROUCH, 0x8u}, {6, 0x10u}, {4, 0x20u}};
    for (const auto& d : kDebugFlags)
        if (pressed(d.control)) {
            theWorld->debugFlags ^= d.flag;
            PlayerTrace("%d developer world flag 0x%x %s", id, d.flag, theWorld->IsDebugFlagSet(d.flag) ? "on" : "off");
        }
    // Pad back (select): force a restart.
    const Input* input = theWorld->GetInput(PlayerToPort(slot) < 0 ? 0 : PlayerToPort(slot));
    if (input && (input->buttons[Input::BTN_BACK].flags & 2)) {
        if (Game* game = Game::Instance()) {
            int packet[1] = {id};
            game->NotifyGameEvent(GE_RESTART_LEVEL, packet);
        }
        PlayerTrace("%d developer restart", id);
    }
}

void ENTITYVEXAPlayer::ControlsInput_ChangeWeapon() {
    if ((ViewFlags & 0x7) == 0) return;
    if (ControlRead(CONTROL_CHANGE_WEAPON, CONTROLMODE_PRESSED) > 0.1f || Inventory.GetActiveWeaponChanged()) {
        // The zoom is left before the change starts, because its view depends on the upgrade of
        // the weapon being put away.
        if (ViewFlags & 0x6) Controls_ZoomToggle();
        ControlState = 4;
        WeaponControlState = 0;
        // The mask keeps the index within the four player slots.
        if (pGameInfo) ++pGameInfo->StatWeaponChanges[PlayerNumber & 3];
    }
}

// The tests run in order of priority: an empty weapon reloads without any button, then come
// firing, the grenade and melee. A held grenade control with no grenades left falls through to
// melee.
void ENTITYVEXAPlayer::ControlsInput_Weapons() {
    if ((ViewFlags & 0x7) == 0) return;
    PlayerWeapon& weapon = Inventory.GetActiveWeapon();
    const int flags = Inventory.GetTrigger().GetFlags();
    const int mode = weapon.GetFireMode();
    bool fire = (flags & 0x1) != 0;
    // In fire modes 0 and 1 trigger bit 0x2 holds the shot back; other modes fire whenever bit 0x1
    // is set.
    if (mode == 0 || mode == 1) fire = fire && !(flags & 0x2);
    if (weapon.GetAmmoLeft() == 0) {
        ControlState = 3;
        if (pGameInfo) ++pGameInfo->StatReloads[PlayerNumber & 3];
    } else if (fire) {
        ControlState = 1;
        Inventory.GoDynamic(false);
    } else if (!Inventory.HasBreachingCharges() && ControlRead(CONTROL_GRENADE, CONTROLMODE_HELD) > 0.1f &&
               Inventory.GetGrenades().GetCount() > 0) {
        // Clears the velocity left by an earlier throw; GetArmSpeed computes the new one.
        ThrowVelocity = MathLib::Vec3f{0.0f, 0.0f, 0.0f};
        ControlState = 5;
    } else if (ControlRead(CONTROL_MELEE, CONTROLMODE_PRESSED) > 0.1f) {
        ControlState = 2;
    } else {
        return;
    }
    // Reached only when a new state was chosen, so that its handler begins at its first step.
    WeaponControlState = 0;
}

// ---- the main player's zoom camera ----

int ENTITYVEXAMainPlayer::SpawnZoomCamera() {
    // The zoom code ignores the returned value and checks ZoomCameraID instead, so the spawner has
    // to leave the new camera's id in the player it is given.
    return PlayerSpawners::SpawnZoomCamera(*this);
}
