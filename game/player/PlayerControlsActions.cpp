// The player's action states: fire, melee, reload, change weapon, grenade
// and binoculars, one step a frame, and the shot with its pad vibration,
// sound and scope kick.
#include <cmath>

#include "Components/EntityLibs/AnimatedSentient.h"
#include "Components/MathLib/RandKnuth.h"
#include "FrontEnd/GameInfo.h"
#include "GameEntities/HEADERS/Projectile.h"
#include "GameEntities/HEADERS/ThirdPersonPlayer.h"
#include "collision/Collision.h"
#include "game/player/Player.h"
#include "game/player/PlayerTrace.h"
#include "world/GlassManager.h"
#include "world/Shake.h"
#include "world/World.h"
#include "world/WorldEntities.h"

namespace {

// The grenade state reads this control each frame; a value above 0.1 keeps the grenade in the
// hand, and letting go releases it.
constexpr int kActionsGrenadeControl = 13;
constexpr int kActionsMeleeControl = 11;

// The player's sounds by name (the 39 of the table and the named ones); a
// sound the disc does not hold is traced and skipped.
void ActionsPlaySound(ENTITYVEXAPlayer& p, const char* name) {
    PlayerTrace("%d sound \"%s\"", p.id, name);
    if (KAV::ISndResource* sound = Entity::Sound_Load(name)) p.Sound_Play(sound, nullptr);
}

// Does nothing without a world or a shake manager, so callers need not test for either.
void ActionsShake(ENTITYVEXAPlayer& p, float amplitude, float duration) {
    if (!theWorld) return;
    if (IShakeManager* shakes = theWorld->GetShakeManager())
        shakes->StartControllerShake(p.PlayerNumber, amplitude, duration, IShakeManager::SHAKE_FLAG_CONTROLLER);
}

// Gives null when there is no body or it is of another class, so callers test the result before
// using it.
ThirdPersonPlayer* ActionsBody(ENTITYVEXAPlayer& p) {
    return dynamic_cast<ThirdPersonPlayer*>(p.GetThirdPersonPlayer());
}

// Common way out of the action states. The step has to go back to 0 along with the state, because
// each state does its one-time setup at step 0 and would otherwise start in the middle.
void ActionsFinish(ENTITYVEXAPlayer& p) {
    p.ControlsActionChange(0);
    p.ControlState = 0;
    p.WeaponControlState = 0;
}

// The weapon sounds of the fire table (the player's 4 weapon sounds).
const char* const kActionsWeaponSounds[4] = {
    "Sfx\\Weapons\\Pistol_Silenced_fire.wav", "Sfx\\Weapons\\Assault_Rifle_fire.wav",
    "Sfx\\Weapons\\Sniper_Rifle_fire.wav", "Sfx\\Weapons\\Machine_Gun_fire.wav"};

} // namespace

// ---- fire ----

void ENTITYVEXAPlayer::ControlsProcess_WeaponFire() {
    // Step 0 sets up once and runs on into step 1 in the same frame. Step 1 waits for action 12
    // and takes the first shot. Step 2 is repeated each frame and decides by fire mode whether to
    // shoot again or finish.
    PlayerTrigger& trigger = Inventory.GetTrigger();
    PlayerWeapon& weapon = Inventory.GetActiveWeapon();
    if (WeaponControlState == 0) {
        // Marks this pull as spent, so that fire mode 1 below needs a new pull for its next shot.
        trigger.SetUsed();
        // Registered once per entry into the state, not per round. A covert weapon's event lacks
        // the 0x10000 bit.
        if (WorldEntities* w = EntityWorld())
            w->WORLDRegisterWorldEvent(id, weapon.IsCovert() ? 0x200 : 0x10200, matrix.row[3].Xyz(), -1, nullptr);
        ControlsActionChange(0);
        weapon.PreFire();
        WeaponControlState = 1;
    }
    if (WeaponControlState == 1) {
        // If the action is refused, the next frame tries again from here, without a second world
        // event or PreFire.
        if (!ControlsActionChange(12)) return;
        if (weapon.ProcessFiring()) {
            MakeFireFunc();
            MakeShellProc();
        }
        WeaponControlState = 2;
        return;
    }
    const int flags = trigger.GetFlags();
    const bool pulled = (flags & 0x1) != 0, used = (flags & 0x2) != 0;
    // Mode 2 goes on firing while the trigger is held and rounds remain. Mode 1 takes a further
    // shot for each new pull made before the action ends. Other modes wait for the action and
    // finish.
    switch (weapon.GetFireMode()) {
    case 2:
        if (ControlsActionComplete()) ControlsActionChange(12);
        if (pulled && weapon.GetAmmoLeft() > 0) {
            if (weapon.ProcessFiring()) {
                MakeFireFunc();
                MakeShellProc();
            }
            // Returns even when no shot was due this frame, so a held trigger keeps the state
            // alive between rounds.
            return;
        }
        break;
    case 1:
        if (!ControlsActionComplete()) {
            // Called ahead of the test rather than inside it, so the weapon's firing step runs on
            // each frame of the action, pulled or not.
            const bool ready = weapon.ProcessFiring();
            if (pulled && !used && weapon.GetAmmoLeft() > 0 && ready) {
                ControlsActionChange(12);
                trigger.SetUsed();
                MakeFireFunc();
                MakeShellProc();
            }
            return;
        }
        break;
    default:
        if (!ControlsActionComplete()) return;
        break;
    }
    ActionsFinish(*this);
}

// Fire() has the last word on the shot. When it refuses, or no rounds are left, there is no sound,
// shake, bullet or statistic.
void ENTITYVEXAPlayer::MakeFireFunc() {
    PlayerWeapon& weapon = Inventory.GetActiveWeapon();
    if (weapon.GetAmmoLeft() <= 0 || !weapon.Fire()) return;
    const float maxRecoil = weapon.GetMaxRecoil(), recoil = weapon.GetCurrentRecoil();
    // The share of the maximum recoil reached, with 0 when either value is 0, which also avoids
    // dividing by zero. A recoil of 2 out of 8 gives r = 0.25 and a default shake amplitude of
    // 0.75.
    const float r = maxRecoil != 0.0f && recoil != 0.0f ? recoil / maxRecoil : 0.0f;
    const int ammo = weapon.GetCurrentUpgrade(PlayerWeapon::UPGRADE_AMMO);
    float amplitude = r + 0.5f, duration = 0.1f;
    const char* sound = kActionsWeaponSounds[1];
    switch (weapon.GetType()) {
    case 21:
        sound = kActionsWeaponSounds[0];
        amplitude = 0.3f;
        break;
    case 23:
        // Ammo upgrades 1 and 2 share one sound and 3 has its own; any other value keeps the
        // weapon's standard sound. Type 27 below chooses in the same way.
        sound = ammo == 1 || ammo == 2 ? PlayerSoundsFilenames[27]
                : ammo == 3            ? PlayerSoundsFilenames[26]
                                       : kActionsWeaponSounds[1];
        break;
    case 27:
        sound = ammo == 1 || ammo == 2 ? PlayerSoundsFilenames[29]
                : ammo == 3            ? PlayerSoundsFilenames[28]
                                       : kActionsWeaponSounds[3];
        break;
    case 32:
        sound = kActionsWeaponSounds[2];
        amplitude = 1.0f;
        duration = 0.2f;
        break;
    case 24: {
        // This type plays no shot sound from here, and the null pointer skips the call further
        // down.
        sound = nullptr;
        amplitude = 1.0f;
        duration = 0.3f;
        const int recoilUpgrade = weapon.GetCurrentUpgrade(PlayerWeapon::UPGRADE_RECOIL);
        // Recoil upgrades 1, 2 and 3 lower the added blur from 0.8 to 0.6, 0.4 and 0.2. The sum is
        // capped: with ExtraBlur at 0.6, upgrade 2 would reach 1.0 and is held at 0.8.
        const float blur = recoilUpgrade == 2 ? 0.4f : recoilUpgrade == 3 ? 0.2f : recoilUpgrade == 1 ? 0.6f : 0.8f;
        ExtraBlur = std::fmin(0.8f, ExtraBlur + blur);
        break;
    }
    default:
        break;
    }
    // The factor scales strength and length alike: type 32 with a factor of 0.5 shakes at 0.5 for
    // 0.1 s.
    amplitude *= weapon.RecoilFactor;
    duration *= weapon.RecoilFactor;
    ActionsShake(*this, amplitude, duration);
    if (sound) ActionsPlaySound(*this, sound);
    // The scope kicks the wander back by up to half a turn on each axis.
    if (ViewFlags & 0x2) {
        // Two separate draws, so the kicks on the two axes do not depend on each other.
        const float k1 = MathLib::gRandKnuth.Rand().x * 0.5f;
        const float k2 = MathLib::gRandKnuth.Rand().x * 0.5f;
        Wander1.Phase -= k1;
        Wander2.Phase -= k2;
    }
    MakeFlare();
    MakeBullet();
    if (pGameInfo) {
        // Type 24 with ammo upgrade 4 or 6 counts 20 shots for one pull, and everything else
        // counts one. The mask keeps the player index within 0 to 3.
        const bool pellets = weapon.GetType() == 24 && (ammo == 4 || ammo == 6);
        pGameInfo->StatShots[PlayerNumber & 3] += pellets ? 20 : 1;
    }
    PlayerTrace("%d shot (weapon %d, %d left, shake %.2f for %.2f s)", id, weapon.GetType(), weapon.GetAmmoLeft(),
                static_cast<double>(amplitude), static_cast<double>(duration));
}

// ---- melee ----

void ENTITYVEXAPlayer::ControlsProcess_WeaponMeleeAttack() {
    // The blow lands in the frame in which action 11 is accepted; the frames after it only wait
    // for the end.
    if (WeaponControlState == 0) {
        WeaponControlTimer = 0.0f;
        WeaponControlState = 1;
    }
    if (WeaponControlState == 1) {
        if (!ControlsActionChange(11)) return;
        // Must be cleared before DoMeleeAttack, which sets it to 1 when the ray hits.
        MeleeHit = 0.0f;
        const MathLib::Vec3f head = GetHeadPos();
        // The reach is 150 units from the head along the direction it faces.
        DoMeleeAttack(head, head + GetHeadDirection() * 150.0f);
        ActionsPlaySound(*this, "Sfx\\Strat-specific\\MainPlayer\\butt-swipe.wav");
        if (ThirdPersonPlayer* body = ActionsBody(*this)) body->DoMelee();
        WeaponControlState = 2;
        return;
    }
    WeaponControlTimer += WorldFrameStep();
    // The 0.5 s limit ends the state even if the action has not reported completion by then.
    if (ControlsActionComplete() || WeaponControlTimer > 0.5f) ActionsFinish(*this);
}

// The record is written from the victim's side, so the "other" in it is this player. The contact
// point is the end of the ray, not the place where it struck, and the normal is the whole ray, not
// a unit vector.
COLLISION_REC ENTITYVEXAPlayer::MeleeContactRecord(MathLib::Vec3f from, MathLib::Vec3f to) const {
    // A contact (record kind 1) whose contact type is the butt strike (10):
    // what the player's and the NPCs' hit handlers look for.
    COLLISION_REC rec{};
    rec.otherId = id;
    rec.otherKind = COLLREC_CONTACT;
    rec.ownContactNumber = COLLREC_BUTT_STRIKE;
    rec.contactPoint = to;
    rec.contactNormal = to - from;
    return rec;
}

void ENTITYVEXAPlayer::DoMeleeAttack(MathLib::Vec3f from, MathLib::Vec3f to) {
    WorldEntities* w = EntityWorld();
    Entity* hitEntity = nullptr;
    // Without a world there is no ray and the blow counts as a miss. Bit 0x100000 is added to the
    // surfaces that the player's movement collides with.
    const bool hit = w && w->RayCast(from, to, 9, collisionId, static_cast<unsigned>(movementSurfaceMask) | 0x100000u,
                                     &hitEntity);
    if (hit) {
        // Any hit shakes the pad and sets MeleeHit, including one that yields no entity, which the
        // trace shows as -1.
        ActionsShake(*this, 0.3f, 0.3f);
        MeleeHit = 1.0f;
        auto* other = dynamic_cast<ENTITYcollisionable*>(hitEntity);
        // Only a collisionable owner has a handler to call.
        if ((collisionStatus & COLLSTAT_STRIKABLE) && other) {
            // Both sides are marked before the victim's handler runs. The handler is called
            // directly, so a struck player takes the damage, and may begin to die, before this
            // call returns.
            other->flagsA |= ENTITY_COLLIDED;
            other->collisionStatus |= COLLSTAT_STRUCK;
            collisionStatus |= COLLSTAT_STRUCK;
            COLLISION_REC rec = MeleeContactRecord(from, to);
            other->EntityCollisionHandler(this, rec, true);
        }
        PlayerTrace("%d melee hit %d", id, hitEntity ? hitEntity->id : -1);
    } else {
        PlayerTrace("%d melee missed", id);
    }
    // Glass is told of the swing whether or not the ray hit something.
    if (theWorld)
        if (IGlassManager* glass = theWorld->GetGlassManager())
            glass->PostEvent(PointMotionEvent{from, to, WorldFrameStep(), 0.5f});
}

// ---- reload ----

void ENTITYVEXAPlayer::ControlsProcess_WeaponReload() {
    // Steps 0 and 1 request action 6, step 2 waits for it, step 3 loads on a timer, and step 4
    // waits for action 7. The sounds run on a clock of their own, ReloadTimer, which starts on
    // entry.
    PlayerWeapon& weapon = Inventory.GetActiveWeapon();
    const int profile = weapon.GetProfile();
    const bool drum = weapon.GetCurrentUpgrade(PlayerWeapon::UPGRADE_MAGAZINE) == 11;
    // Profile 2 loads in repeated short steps and can be cut short, unless magazine upgrade 11 is
    // fitted; then it reloads with the 1.0 s delay of the other profiles.
    const bool shells = profile == 2 && !drum;
    const float dt = WorldFrameStep();
    switch (WeaponControlState) {
    case 0:
        // Cleared here and not in step 1, which may repeat over several frames while the action is
        // refused.
        ReloadTimer = 0.0f;
        WeaponControlState = 1;
        [[fallthrough]];
    case 1:
        if (ControlsActionChange(6)) {
            WeaponControlState = 2;
            if (ThirdPersonPlayer* body = ActionsBody(*this)) body->DoReload();
        }
        break;
    case 2:
        if (ControlsActionComplete()) {
            WeaponControlTimer = shells ? 0.2f : 1.0f;
            WeaponControlState = 3;
        }
        break;
    case 3: {
        WeaponControlTimer -= dt;
        if (WeaponControlTimer < 0.0f) {
            weapon.Reload();
            if (shells) ActionsPlaySound(*this, PlayerSoundsFilenames[7]);
            // While rounds are still missing, the timer restarts at 0.2 s and Reload() is called
            // again.
            if (weapon.GetAmmoToReload() == 0) {
                ControlsActionChange(7);
                WeaponControlState = 4;
            } else {
                WeaponControlTimer = 0.2f;
            }
        }
        const int flags = Inventory.GetTrigger().GetFlags();
        // A new pull stops a shell reload once a round is loaded. The state is tested again
        // because the block above may have just moved to step 4, and action 7 would then be
        // requested twice. SetUsed spends the pull on stopping.
        if (WeaponControlState == 3 && shells && weapon.GetAmmoLeft() > 0 && (flags & 0x1) && !(flags & 0x2)) {
            ControlsActionChange(7);
            WeaponControlState = 4;
            Inventory.GetTrigger().SetUsed();
        }
        break;
    }
    case 4:
        if (ControlsActionComplete()) {
            ActionsFinish(*this);
            return;
        }
        break;
    default:
        break;
    }
    // The reload sounds, each once as the time passes its threshold.
    const float before = ReloadTimer;
    // A sound plays when its threshold lies between the old and the new time. Going from 0.28 to
    // 0.31 passes 0.3 and plays it; the next frame starts at 0.31 and does not. One long frame can
    // play several.
    ReloadTimer += dt;
    static const float kThresholds[3] = {0.3f, 0.8f, 1.4f};
    int rows[3] = {-1, -1, -1};
    if (profile == 2) {
        // Without the drum all rows stay -1, as the shell sound is played in step 3 instead.
        if (drum) rows[0] = 2, rows[1] = 1;
    } else {
        // Indexed by profile, which must be 0 to 4 here; -1 means no sound at that threshold.
        static const int kReloadSounds[5][3] = {{5, 4, 3}, {2, 1, 0}, {-1, -1, -1}, {13, 12, 11}, {10, 9, 8}};
        for (int i = 0; i < 3; ++i) rows[i] = kReloadSounds[profile][i];
    }
    for (int i = 0; i < 3; ++i)
        if (rows[i] >= 0 && before <= kThresholds[i] && kThresholds[i] < ReloadTimer)
            ActionsPlaySound(*this, PlayerSoundsFilenames[rows[i]]);
    // Melee interrupts the reload.
    if (ControlState == 3 && ControlRead(kActionsMeleeControl, 1) > 0.1f) {
        // The step is cleared too, so that the melee begins with its own setup and not at the
        // reload's step number.
        ControlState = 2;
        WeaponControlState = 0;
    }
}

// ---- change weapon ----

void ENTITYVEXAPlayer::ControlsProcess_ChangeWeapon() {
    switch (WeaponControlState) {
    case 0:
        if (ControlsActionChange(6)) WeaponControlState = 1;
        break;
    case 1:
        if (!ControlsActionComplete()) break;
        // A set flag means the inventory has already switched, so it is only cleared; toggling as
        // well would switch a second time.
        if (Inventory.GetActiveWeaponChanged()) {
            Inventory.SetActiveWeaponChanged(false);
        } else {
            Inventory.ToggleActiveWeapon();
            if (ThirdPersonPlayer* body = ActionsBody(*this))
                body->DoWeaponSwitch(&Inventory.GetActiveWeapon().GetProfileAsWeaponProfile());
        }
        BarrelSmokeLevel = 0.0f;
        // Stays set from the swap until step 3's 0.2 s have run out.
        flagsA |= 0x100u;
        // Comes after the inventory has settled on its active weapon, so the model belongs to the
        // new one.
        SetWeaponModel();
        GetBaseArmCollisionPoint();
        PlayerTrace("%d weapon %d", id, Inventory.GetActiveWeapon().GetType());
        WeaponControlState = 2;
        [[fallthrough]];
    case 2:
        if (ControlsActionChange(7)) {
            WeaponControlState = 3;
            WeaponControlTimer = 0.2f;
        }
        break;
    case 3:
        WeaponControlTimer -= WorldFrameStep();
        if (WeaponControlTimer < 0.0f) {
            WeaponControlState = 4;
            flagsA &= ~0x100u;
        }
        break;
    case 4:
        if (ControlsActionComplete()) {
            // Called once action 7 is complete and before the state is given up.
            OnChangeWeapon();
            ActionsFinish(*this);
        }
        break;
    default:
        break;
    }
}

// ---- grenade ----

void ENTITYVEXAPlayer::ControlsProcess_GrenadeThrow() {
    PlayerGrenades& grenades = Inventory.GetGrenades();
    const float dt = WorldFrameStep();
    switch (WeaponControlState) {
    case 0:
        if (ControlsActionChange(6)) {
            if (ThirdPersonPlayer* body = ActionsBody(*this)) body->DoGrenadePrime();
            WeaponControlState = 1;
        }
        break;
    case 1:
        if (!ControlsActionComplete()) break;
        // Priming waits for action 6 to complete. The use is counted here, so a grenade that later
        // drops in the hand counts as well. A bleep timer of 0 makes the first cooking frame bleep
        // at once.
        GrenadeThrowSpeed = 0.0f;
        grenades.Prime();
        ActionsPlaySound(*this, "Sfx\\Weapons\\grenade-pullpin.wav");
        if (pGameInfo) ++pGameInfo->StatGrenades[PlayerNumber & 3];
        GrenadeBleepTimer = 0.0f;
        WeaponControlState = 2;
        break;
    case 2: {
        // Cooking: the fuse burns in the inventory's own step
        // (PlayerGrenades::Run), once a frame; this step only reads it.
        const float ratio = grenades.GetTimerAsRatio();
        // Turns the fuse ratio into 270 to 360 degrees, so the rumble starts gently and climbs:
        // ratio 1 gives 0, ratio 0.5 about 0.09, and ratio 0 the full 0.3.
        const float angle = ((1.0f - ratio) * 90.0f + 270.0f) * 0.017453292f;
        if (GrenadeRumble) GrenadeRumble->SetAmplitude(0.3f * (1.0f + std::sin(angle)));
        GrenadeBleepTimer -= dt;
        if (GrenadeBleepTimer < 0.0f) {
            // The bleeps quicken with the time left: 4 s gives a gap of 0.3 s and 1 s gives 0.075
            // s, down to a floor of 0.05 s.
            GrenadeBleepTimer = std::fmax(0.05f, 0.075f * grenades.GetTimer());
            ActionsPlaySound(*this, "Sfx\\Strat-specific\\grenades\\bleep.wav");
        }
        const int type = grenades.GetType();
        const bool held = ControlRead(kActionsGrenadeControl, 0) > 0.1f;
        bool release = false;
        // Types 1 to 4 drop when the fuse runs out in the hand. The other types are thrown at full
        // speed in that case, just as when the control is let go.
        if (type >= 1 && type <= 4) {
            if (grenades.GetTimer() < 0.0f) {
                // Run out in the hand: it drops at the feet.
                GrenadeThrowSpeed = 0.0f;
                // The fuse is already below zero, so it gets 0.75 s again before the grenade
                // leaves the hand.
                grenades.SetTimer(0.75f);
                // Types 1 and 4 also hurt the holder at once, with the same damage kind 11 that
                // explosion deaths use; types 2 and 3 only drop.
                if (type == 1 || type == 4) {
                    DamageInfo d;
                    d.Source = 0;
                    d.Kind = 11;
                    d.Team = 255;
                    const MathLib::Vec3f at = matrix.row[3].Xyz();
                    const float len = at.Magnitude();
                    d.Direction = len > 0.0f ? at * (1.0f / len) : MathLib::Vec3f{0.0f, 0.0f, 0.0f};
                    DecrementHealth(100.0f, &d);
                }
                release = true;
                PlayerTrace("%d grenade %d dropped", id, type);
            } else if (!held) {
                GrenadeThrowSpeed = GRENADE_SPEED;
                release = true;
            }
        } else if (grenades.GetTimer() < 0.0f || !held) {
            // Types 0 and 5, and any type outside 0-5.
            GrenadeThrowSpeed = GRENADE_SPEED;
            release = true;
        }
        if (!release) break;
        if (ThirdPersonPlayer* body = ActionsBody(*this)) body->DoGrenadeThrow();
        // A throw through a door also ends the peek. The message needs OperablePeekID, so the id
        // is cleared only after sending.
        if (CanThrowGrenadeThroughDoor()) {
            SpawnDoorGrenade();
            if (WorldEntities* w = EntityWorld())
                w->WORLDSendMessage(id, 0x6a0400, OperablePeekID, matrix.row[3].Xyz(), id, nullptr); // MSG_DOOR_PEEK_END
            PlayerTrace("%d grenade through door %d: peek end", id, OperablePeekID);
            OperablePeekID = -1;
        } else {
            LobGrenade();
        }
        if (GrenadeThrowSpeed > 0.0f) PlayerTrace("%d grenade %d thrown", id, type);
        // Step 2 was setting the rumble each frame and no longer runs, so it is silenced here.
        if (GrenadeRumble) GrenadeRumble->SetAmplitude(0.0f);
        WeaponControlState = 3;
        break;
    }
    case 3:
        if (ControlsActionChange(7)) WeaponControlState = 4;
        break;
    case 4:
        if (ControlsActionComplete()) ActionsFinish(*this);
        break;
    default:
        break;
    }
}

// ---- binoculars ----

void ENTITYVEXAPlayer::ControlsProcess_Binoculars() {
    // The state holds while the active equipment type is 0. Any other type ends it, without
    // requesting action 0 as ActionsFinish does.
    if (Inventory.GetEquipment().GetActiveType() == 0) return;
    ControlState = 0;
    WeaponControlState = 0;
    Controls_SetBinoculars(false);
}
