/*
 * Keeps what the player carries and moves it on once a frame: two weapons, grenades, the trigger,
 * one piece of equipment at a time and the glow sticks laid out. PlayerInventory::Run updates the
 * parts first, then picks the hold for the active weapon and lets a spring carry the weapon there.
 * Equipment is only requested by Selected; its own Run carries the request out through timed
 * transitions that share State, ActiveType and TransitionDone. Many effects are written straight
 * into the player, such as the mask angle and the night-vision level.
 */
#include "game/player/PlayerInventory.h"

#include <algorithm>

#include "FrontEnd/GameInfo.h"
#include "Components/EntityLibs/Entity.h"
#include "game/player/Player.h"
#include "game/player/PlayerEvents.h"
#include "game/player/PlayerTrace.h"
#include "world/MotionBlur.h"
#include "world/World.h"

float GRENADE_DETONATION_TIME = 3.0f;

namespace {

const char* const kGasMaskOnSound = "Sfx\\Weapons\\gasmaskon.wav";
const char* const kGasMaskOffSound = "Sfx\\Weapons\\gasmaskoff.wav";
const char* const kGasMaskLoopSound = "Sfx\\Weapons\\gasmask-loop.wav";
const char* const kNightVisionOnSound = "Sfx\\Weapons\\nightvision-on.wav";

float InventoryFrameStep() {
    return WorldFrameStep();
}

} // namespace

// ---------------------------------------------------------------- grenades

PlayerGrenades::PlayerGrenades() {
    // Without game info the middle difficulty applies, which gives 7 grenades.
    Max = MaxForDifficulty(pGameInfo ? pGameInfo->Difficulty : 1);
    Count = Max;
}

int PlayerGrenades::MaxForDifficulty(int difficulty) {
    switch (difficulty) {
    case 0:
        return 9;
    case 2:
        return 5;
    default:
        return 7;
    }
}

const char* PlayerGrenades::GetStringForType(int type) {
    static const char* const kNames[6] = {"Concussion", "EMP", "Smoke", "CS Gas", "Flashbang", "Breaching Charge"};
    return type >= 0 && type < 6 ? kNames[type] : "ERROR";
}

// The count stops at 0, but the fuse is restarted either way.
void PlayerGrenades::Prime() {
    if (Count > 0) --Count;
    Timer = GRENADE_DETONATION_TIME;
}

void PlayerGrenades::Run(ENTITYVEXAPlayer*) {
    // The timer stops at its first value below zero, so a negative timer means that no fuse is
    // running.
    if (Timer >= 0.0f) Timer -= InventoryFrameStep();
}

void PlayerGrenades::SetCount(int count) {
    Count = std::max(0, count);
    // A count above the maximum raises the maximum with it: with Max 7, setting 9 makes both 9.
    if (Count > Max) Max = Count;
}

// ---------------------------------------------------------------- trigger

void PlayerTrigger::Update(float value) {
    // Both edges clear USED, so a mark set during one pull does not carry over into the next.
    if (Flags & PRESSED) {
        if (value <= 0.01f) Flags &= ~(PRESSED | USED);
    } else if (value > 0.01f) {
        Flags |= PRESSED;
        Flags &= ~USED;
    }
}

void PlayerTrigger::Run(ENTITYVEXAPlayer* player) {
    // With no world or no player the trigger reads 0, which releases it.
    const float v = theWorld && player ? theWorld->WORLDControlRead(player->PlayerNumber, 12, CONTROLMODE_ANALOG) : 0.0f;
    Update(v);
}

// ---------------------------------------------------------------- equipment

void PlayerEquipment::Selected(EquipmentType type) {
    int t = type;
    if (t == CONTEXT) t = GetContext();
    // Selecting the item already active asks for NONE, so the same choice switches it on and off.
    // This only records the wish; Run acts on it.
    RequestedType = t != ActiveType ? t : NONE;
}

void PlayerEquipment::Run(ENTITYVEXAPlayer* player) {
    // The state moves OFF, ENABLING, ON, DISABLING and back. Testing a copy keeps this to one step
    // here per frame, and each transition waits for TransitionDone, set by the item's own routine
    // in an earlier frame.
    const int s = State;
    if (s == ENABLING && TransitionDone) {
        State = ON;
        LastType = ActiveType;
    } else if (s == DISABLING && TransitionDone) {
        // The new type is taken over only once the old item is fully away, because the routines
        // below choose by ActiveType. Going from night vision to the gas mask thus fades night
        // vision out first, then starts the mask without passing through OFF.
        ActiveType = RequestedType;
        if (RequestedType != NONE) {
            OnStartEnable(player);
            State = ENABLING;
            TransitionDone = 0;
        } else {
            State = OFF;
        }
    } else if (s == OFF && RequestedType != NONE) {
        ActiveType = RequestedType;
        OnStartEnable(player);
        State = ENABLING;
        TransitionDone = 0;
    }
    // This also catches a change of mind during ENABLING: the item turns back from where it has
    // got to, without reaching ON.
    if ((State == ENABLING || State == ON) && RequestedType != ActiveType) {
        State = DISABLING;
        OnStartDisable(player);
        TransitionDone = 0;
    }
    if (State == OFF) return;
    switch (ActiveType) {
    case BINOCULARS:
        // Binoculars have nothing to animate, so either transition is done by the next frame.
        TransitionDone = 1;
        break;
    case GAS_MASK:
        DoGasMask(player);
        break;
    case NIGHT_VISION:
        DoNightVision(player);
        break;
    case GLOW_STICK:
        DoGlowStick(player);
        break;
    default:
        break;
    }
}

void PlayerEquipment::OnStartEnable(ENTITYVEXAPlayer* player) {
    if (!player) return;
    switch (ActiveType) {
    case NIGHT_VISION:
        player->StartNightVision();
        break;
    case GLOW_STICK:
        player->SpawnGlowStick();
        break;
    case GAS_MASK:
        player->PlayNamedSound(kGasMaskOnSound, 1.0f);
        player->StartGasMask();
        PlayerTrace("%d gas mask on", player->id);
        break;
    default:
        break;
    }
}

void PlayerEquipment::OnStartDisable(ENTITYVEXAPlayer* player) {
    if (!player) return;
    switch (ActiveType) {
    case NIGHT_VISION:
        player->EndNightVision();
        break;
    case GAS_MASK:
        player->PlayNamedSound(kGasMaskOffSound, 1.0f);
        player->EndGasMask();
        PlayerTrace("%d gas mask off", player->id);
        break;
    case GLOW_STICK:
        // Choosing the glow stick again requests NONE and lays another one, so every press lays a
        // stick. Changing to a different item lays none.
        if (RequestedType == GLOW_STICK || RequestedType == NONE) player->SpawnGlowStick();
        break;
    default:
        break;
    }
}

void PlayerEquipment::DoGasMask(ENTITYVEXAPlayer* player) {
    if (!player) return;
    const float dt = InventoryFrameStep();
    // The mask swings between -90 degrees, off, and 0, worn. At 180 degrees a second the full way
    // takes half a second, and an interrupted swing continues from its present angle.
    float& angle = player->GasMaskPitch;
    if (State == ENABLING) {
        angle += 180.0f * dt;
        if (angle >= 0.0f) {
            angle = 0.0f;
            TransitionDone = 1;
        }
    } else if (State == DISABLING) {
        angle -= 180.0f * dt;
        if (angle <= -90.0f) {
            angle = -90.0f;
            TransitionDone = 1;
        }
    } else if (State == ON && GasMaskSpeechReady) {
        angle = 0.0f;
        GasMaskTimer -= dt;
        if (GasMaskTimer < 0.0f) {
            // The flag is cleared before its address goes to the radio, and this branch stays shut
            // until it is true again, so the loop sound does not overlap itself.
            GasMaskSpeechReady = false;
            // Tiredness shortens the pause before the next sound: 0.25 gives 0.75 seconds.
            GasMaskTimer = 1.0f - player->ZoomTiredness;
            const char* name = player->InitialPlayerType == AGENT_SNIPER
                                   ? ENTITYVEXAPlayer::PlayerSoundsFilenames[30]
                                   : kGasMaskLoopSound;
            IRadioManager* radio = theWorld ? theWorld->GetRadioManager() : nullptr;
            KAV::ISndResource* sound = Entity::Sound_Load(name);
            if (radio && sound) {
                radio->Speak(static_cast<IRadioManager::Speaker>(25), sound, &GasMaskSpeechReady, 0);
            } else {
                // Nothing was started, so the flag is set back here; otherwise the loop would stay
                // silent from then on.
                GasMaskSpeechReady = true;
            }
        }
    }
}

void PlayerEquipment::DoNightVision(ENTITYVEXAPlayer* player) {
    if (!player) return;
    // The handle is fetched on first use, and again after the player's blur manager has been
    // released.
    if (!NightVisionBlur)
        if (IMotionBlurManager* m = player->GetMotionBlur()) NightVisionBlur = m->GetNewAutoMotionBlur();
    const float dt = InventoryFrameStep();
    // A flash that turns the screen near white ends night vision.
    const MathLib::Vec3f add = theWorld ? theWorld->GetGammaManagerAddColour() : MathLib::Vec3f{0.0f, 0.0f, 0.0f};
    // This enters DISABLING without OnStartDisable, hence the direct call to EndNightVision. The
    // state test keeps it from repeating while the fade runs.
    if (add.x >= 0.95f && add.y >= 0.95f && add.z >= 0.95f && State != DISABLING) {
        State = DISABLING;
        TransitionDone = 0;
        // Were the request left at night vision, Run would switch it on again as soon as the fade
        // ended. A request for another item is kept and follows the fade.
        if (RequestedType == ActiveType) RequestedType = NONE;
        player->EndNightVision();
    }
    // The level runs between 0 and 1 in one second each way; switched off at 0.4, it needs only
    // 0.4 seconds to fade.
    float& level = player->Exposure.nightVision;
    if (State == ENABLING) {
        level += dt;
        if (level >= 1.0f) {
            level = 1.0f;
            TransitionDone = 1;
        }
        // The sound plays once per switching on; the mark is cleared only when the level is back
        // at 0.
        if (!NightVisionSoundPlayed) {
            player->PlayNamedSound(kNightVisionOnSound, 1.0f);
            NightVisionSoundPlayed = 1;
        }
        if (NightVisionBlur) NightVisionBlur->value = 0.4f;
    } else if (State == DISABLING) {
        level -= dt;
        if (level <= 0.0f) {
            level = 0.0f;
            TransitionDone = 1;
            NightVisionSoundPlayed = 0;
        }
        if (NightVisionBlur) NightVisionBlur->value = 0.0f;
    }
}

void PlayerEquipment::DoGlowStick(ENTITYVEXAPlayer*) {
    if (State == ENABLING || State == DISABLING) TransitionDone = 1;
}

// Drops everything at once without the transitions: no off sound is played and OnStartDisable does
// not run, so the levels and angles it would have led back are reset by hand.
void PlayerEquipment::RemoveEquipmentImmediate(ENTITYVEXAPlayer* player) {
    RequestedType = NONE;
    State = OFF;
    ActiveType = NONE;
    TransitionDone = 1;
    if (NightVisionBlur) NightVisionBlur->value = 0.0f;
    NightVisionSoundPlayed = 0;
    // A loop sound cut short may have left the flag false, which would silence the mask the next
    // time it is worn.
    GasMaskSpeechReady = true;
    GasMaskTimer = 0.0f;
    if (!player) return;
    player->Exposure.nightVision = 0.0f;
    player->GasMaskPitch = -90.0f;
    player->RemovingEquipment();
}

// ---------------------------------------------------------------- inventory

PlayerInventory::PlayerInventory() {
    MathLib::Vec3f zero{0.0f, 0.0f, 0.0f};
    WeaponPositionSpring.Init(&zero, &zero, 15.0f);
    Weapons[1].SetLethal(false);
}

PlayerInventory::~PlayerInventory() = default;

void PlayerInventory::Run(ENTITYVEXAPlayer* player) {
    // 1.
    Weapons[0].Run(player);
    Weapons[1].Run(player);
    Grenades.Run(player);
    Trigger.Run(player);
    Equipment.Run(player);
    // 2. The hold the weapon moves to.
    const int before = HoldKind;
    const PlayerWeapon& w = GetActiveWeapon();
    MathLib::Vec3f target;
    float tension;
    // The order sets the priority: melee, then aiming, then stealth, then dynamic. Stealth uses
    // tension 5 against 15 for the rest, so the weapon is lowered more gently than it is raised.
    if (player && player->ControlState == 2) {
        target = w.GetMeleePos();
        tension = 15.0f;
        HoldKind = HOLD_MELEE;
    } else if (player && player->IsZooming()) {
        target = w.GetAimPos();
        tension = 15.0f;
        HoldKind = HOLD_AIM;
    } else if (Stealth) {
        target = w.GetStealthPos();
        tension = 5.0f;
        HoldKind = HOLD_STEALTH;
    } else {
        target = w.GetDynamicPos();
        tension = 15.0f;
        HoldKind = HOLD_DYNAMIC;
    }
    // The position is copied out first because Init takes it by address and sets up the same
    // spring again; the weapon thus carries on from where it is with the new tension.
    MathLib::Vec3f current = WeaponPositionSpring.Current;
    WeaponPositionSpring.Init(&current, &target, tension);
    WeaponPositionSpring.Update(&target);
    // 3.
    if (!Stealth) {
        // Dynamic lasts 5 seconds from the last GoDynamic, and the time also runs during aiming
        // and melee. The hold was already chosen above, so the change to stealth shows from the
        // next frame.
        DynamicTimer -= InventoryFrameStep();
        if (DynamicTimer < 0.0f) GoStealth(false);
    }
    // 4. The out-of-dynamic sound.
    if (before == HOLD_DYNAMIC && HoldKind == HOLD_STEALTH && w.GetProfile() != 0 && player)
        player->PlayNamedSound(ENTITYVEXAPlayer::PlayerSoundsFilenames[14], 1.0f);
}

void PlayerInventory::SnapToHold() {
    // It goes by the last hold chosen, not by the Stealth flag: after aiming or melee the weapon
    // snaps to stealth.
    if (HoldKind == HOLD_DYNAMIC)
        GoDynamic(true);
    else
        GoStealth(true);
}

void PlayerInventory::ToggleActiveWeapon() {
    // The slot must change before the snap, which reads the position from the active weapon.
    ActiveWeaponSlot = ActiveWeaponSlot == 0 ? 1 : 0;
    SnapToHold();
}

void PlayerInventory::SetActiveWeaponSlot(int slot) {
    if (slot != 0 && slot != 1) return;
    ActiveWeaponSlot = slot;
    SnapToHold();
}

void PlayerInventory::GoDynamic(bool snap) {
    Stealth = 0;
    DynamicTimer = 5.0f;
    if (snap) {
        const MathLib::Vec3f p = GetActiveWeapon().GetDynamicPos();
        // Setting both current and target puts the weapon in place with no travel.
        WeaponPositionSpring.Current = p;
        WeaponPositionSpring.Target = p;
    }
}

void PlayerInventory::GoStealth(bool snap) {
    Stealth = 1;
    // GoDynamic loads the timer again, so the negative value only marks that it is not running.
    DynamicTimer = -1.0f;
    if (snap) {
        const MathLib::Vec3f p = GetActiveWeapon().GetStealthPos();
        WeaponPositionSpring.Current = p;
        WeaponPositionSpring.Target = p;
    }
}

void PlayerInventory::SetWeapons(int primary, int secondary) {
    const int wanted[2] = {primary, secondary};
    const bool single = !pGameInfo || pGameInfo->GameType == 0;
    const Save_Data* profile = pGameInfo ? pGameInfo->ActiveProfile[0] : nullptr;
    for (int slot = 0; slot < 2; ++slot) {
        PlayerWeapon& w = Weapons[slot];
        // A weapon that stays the same keeps its ammunition and upgrades; only a changed one is
        // reloaded and set up.
        if (w.GetType() == wanted[slot]) continue;
        w.SetType(wanted[slot]);
        w.ReloadAll();
        if (!single || !profile) {
            w.DefaultUpgrades();
            w.DoUpgrades();
        } else {
            // The profile's stored steps of this weapon profile: five int32.
            PlayerWeapon::UpgradeSlots slots{};
            // Each weapon profile takes 20 bytes, five steps of 4. For profile 3 the steps begin
            // 60 bytes into the table, and step 2 lies at 68. The profile is read after SetType so
            // that it belongs to the new weapon.
            const int base = SaveOffset::UpgradeValues + 20 * w.GetProfile();
            for (int k = 0; k < 5; ++k) slots.Steps[k] = profile->S32(base + 4 * k);
            w.SetUpgrades(&slots);
        }
        if (slot == ActiveWeaponSlot) ActiveWeaponChanged = 1;
        // The second slot stays non-lethal whichever weapon is put into it, as the constructor set
        // it.
        if (slot == 1) w.SetLethal(false);
    }
    SnapToHold();
}

void PlayerInventory::AddGlowStick(int id) {
    // A stick already listed keeps its place and does not become newer.
    if (std::find(GlowSticks.begin(), GlowSticks.end(), id) != GlowSticks.end()) return;
    GlowSticks.push_back(id);
    if (static_cast<int>(GlowSticks.size()) <= MaxGlowSticks) return;
    // New ids go to the back, so the front is the oldest. With a limit of 3, a fourth stick pushes
    // out the first.
    const int oldest = GlowSticks.front();
    GlowSticks.erase(GlowSticks.begin());
    // The oldest has left the list by now even if no message can be sent; -1 names no entity to
    // order.
    if (oldest == -1 || !theWorld) return;
    theWorld->WORLDSendMessage(-1, PlayerEvents::MSG_ORDER_ROOM_MARK, oldest, MathLib::Vec3f{0.0f, 0.0f, 0.0f}, -1,
                               nullptr);
}
