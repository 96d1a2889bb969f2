// How the player takes damage, dies and comes back: the damage and heal
// overrides, melee blows from other players, deaths by explosion, the death
// sequence with its falling head camera and fading heartbeat, respawn, and
// the records with which the player keeps its squad's health.
#include <cmath>
#include <cstring>

#include "FrontEnd/GameInfo.h"
#include "GameEntities/HEADERS/Projectile.h"
#include "GameEntities/HEADERS/ThirdPersonPlayer.h"
#include "game/flow/Game.h"
#include "game/player/OrderWords.h"
#include "game/player/Player.h"
#include "game/player/PlayerTrace.h"
#include "world/MotionBlur.h"
#include "world/World.h"

namespace {

const char* const kPlayerHeartbeatSound = "Sfx\\Strat-specific\\MainPlayer\\Heartbeat01.wav";
const char* const kPlayerButtImpactSound = "Sfx\\Strat-specific\\Enemy\\butt-impact.wav";
// The ControlState of a dead player: StartDeath sets it and Respawn clears it. Meanwhile damage
// gives no shake, flinch or weapon knock.
constexpr int kDeadState = 10;
constexpr int MSG_DELETE_CAMERA_FOCUS = 0x140004;
constexpr int MSG_MAKE_CAMERA_FOCUS = 0x130004;

// Without a world the low bound comes back, so callers still get a value within their range.
float DamageRand(float lo, float hi) {
    return theWorld ? theWorld->WORLDRandRange(lo, hi) : lo;
}

bool DebugInvulnerable() {
    return theWorld && (theWorld->flags & WORLD_FLAG_DEBUG_PLAYER_INVULNERABLE);
}

void StartPadShake(int pad, float amplitude, float duration) {
    if (!theWorld) return;
    if (IShakeManager* shakes = theWorld->GetShakeManager())
        shakes->StartControllerShake(pad, amplitude, duration, IShakeManager::SHAKE_FLAG_CONTROLLER);
}

// The sine of an angle in degrees read from the engine's table.
float DeathTableSin(float degrees) {
    const float radians = degrees * 0.017453292f;
    // The table is read as 8192 steps to a turn, and the mask wraps angles outside it: 450 degrees
    // gives about 10240, which wraps to 2048, the entry for 90 degrees. Negative angles wrap as
    // well.
    const int index = static_cast<int>(radians * 8192.0f / 6.2831855f) & 0x1fff;
    return MathLib::Sine_Table[index];
}

} // namespace

// ---------------------------------------------------------------- damage

void ENTITYVEXAPlayer::DecrementHealth(float amount, const void* info) {
    // Both totals take the raw amount and are raised before the invulnerability test, so blocked
    // hits count too.
    damageTaken += amount;
    ++hitsTaken;
    // 1.
    if (Invulnerable) return;
    // A damage without its record counts as none of any kind.
    DamageInfo none;
    // The untyped pointer has to point to a DamageInfo, as it is cast without a check.
    const DamageInfo& d = info ? *static_cast<const DamageInfo*>(info) : none;
    // 2.
    if (DamageListener) DamageListener->Damage(d);
    // 3.
    if (d.Kind == 12) TranqSpring.SetTarget(TranqSpring.GetTarget() + 0.4f);
    // 4.
    ENTITYanimatedsentient::DecrementHealth(amount * DamageScale, &d);
    // 5-7.
    if (ControlState != kDeadState) {
        // One value serves as both amplitude and seconds, taken from the unscaled amount: 200
        // gives 0.8, and 1000 or more gives no shake.
        float s = 1.0f - 0.001f * amount;
        if (s > 1.0f) s = 1.0f;
        if (s > 0.0f) StartPadShake(PlayerNumber, s, s);
        // Kind 15 is the butt strike from EntityCollisionHandler. It turns the view through the
        // flinch spring, while other kinds only jolt the weapon.
        if (d.Kind == 15) {
            FlinchTime = 0.0f;
            FlinchSpring.Init(0.0f, 1.0f, 10.0f);
            // The blow's horizontal direction in head space; none, no turn.
            MathLib::Matrix inverse = GetHeadMatrix();
            // Drops the head's position, so that the inverse undoes only its rotation.
            inverse.row[3] = MathLib::Vec4f{0.0f, 0.0f, 0.0f, 1.0f};
            inverse.SelfInvert();
            const MathLib::Vec3f h =
                inverse.TransformDirection(MathLib::Vec4f{d.Direction.x, 0.0f, d.Direction.z, 0.0f}).Xyz();
            const float len = std::sqrt(h.x * h.x + h.z * h.z);
            // Guards the division against a blow with no horizontal part and against values that
            // are not finite.
            if (len > 0.0f && std::isfinite(len)) {
                const float x = h.x / len, z = h.z / len;
                FlinchYaw = -15.0f * x;
                // The pitch normally follows -z: a head-space direction of x 0.6, z 0.8 gives yaw
                // -9 and pitch -12. For a negative z with ViewPitch below -10 the sign is turned,
                // so z -0.8 gives -12 instead of +12.
                FlinchPitch = (z < 0.0f && ViewPitch < -10.0f) ? 15.0f * z : -15.0f * z;
            } else {
                FlinchYaw = FlinchPitch = 0.0f;
            }
        } else {
            // Added to what is already there, so hits in quick succession build up.
            WeaponKnock[0] += DamageRand(-5.0f, 5.0f);
            WeaponKnock[1] += DamageRand(-2.0f, 2.0f);
        }
    }
    // 8.
    if (DebugInvulnerable() && MyHealth() < 0.001f) SetHealth(900.0f);
    // 9.
    delete LastDamage;
    // The player owns this copy. Callers pass records from their own stack, and the projectile
    // branch of EntityCollisionHandler later hands the copy to StartDeath.
    LastDamage = new DamageInfo(d);
    PlayerTrace("%d damage %.1f (kind %d), health %.1f", id, static_cast<double>(amount * DamageScale), d.Kind,
                static_cast<double>(MyHealth()));
}

void ENTITYVEXAPlayer::IncrementHealth(float amount, int n) {
    // The base class heals first and the result is then cut back to the maximum.
    ENTITYanimatedsentient::IncrementHealth(amount, n);
    // The leader record's maximum, whatever the character.
    const float max = AgentRecords[AGENT_LEADER].HealthMax;
    if (MyHealth() > max) SetHealth(max);
}

void ENTITYVEXAPlayer::EntityCollisionHandler(ENTITYcollisionable* other, COLLISION_REC& rec, bool flag) {
    // The base handler runs first. The projectile branch below applies no damage of its own; it
    // only looks at the health left and starts the death.
    ENTITYanimatedsentient::EntityCollisionHandler(other, rec, flag);
    const int kind = CollisionRecKind(rec);
    if (kind == COLLREC_CONTACT && CollisionRecContactType(rec) == COLLREC_BUTT_STRIKE) {
        // Only another player's butt strike is handled here; a strike from anything else ends the
        // call.
        auto* attacker = dynamic_cast<ENTITYVEXAPlayer*>(EntityFromWorld(rec.otherId));
        if (!attacker) return;
        flagsA |= 0x80u;
        collisionStatus |= COLLSTAT_HIT_BY_ENTITY;
        DamageInfo d;
        const int weapon = attacker->Inventory.GetActiveWeapon().GetType();
        d.Source = weapon;
        d.Kind = 15;
        // Team 4 stands unless GameType is 2 or more. Then the attacker's own team is used, or 255
        // if the game has no valid number for that player.
        d.Team = 4;
        if (pGameInfo && pGameInfo->GameType >= 2) {
            const Game* game = Game::Instance();
            const int num = game ? game->FindPlayerNum(attacker->id) : -1;
            d.Team = num >= 0 && num < GameInfo::kPlayers ? pGameInfo->PlayerTeam[num] : 255;
        }
        // Points from the attacker to this player, and is left at zero when both stand on the same
        // spot.
        const MathLib::Vec3f v = matrix.row[3].Xyz() - attacker->matrix.row[3].Xyz();
        const float len = v.Magnitude();
        d.Direction = len > 0.0f && std::isfinite(len) ? v * (1.0f / len) : MathLib::Vec3f{0.0f, 0.0f, 0.0f};
        const bool rifle = weapon == 23 || weapon == 24 || weapon == 32;
        // Types 23, 24 and 32 strike for 200 and others for 100. With a MeleeDamageScale of 0.5 a
        // blow from type 23 comes to 100, before DecrementHealth applies the victim's DamageScale.
        DecrementHealth((rifle ? 200.0f : 100.0f) * attacker->MeleeDamageScale, &d);
        PlayNamedSound(kPlayerButtImpactSound, 1.0f);
        // Must follow DecrementHealth, as it tests the health that is left. Health up to 0.001
        // counts as none, and a player already dead is not killed again.
        if (ControlState != kDeadState && !DebugInvulnerable() && MyHealth() <= 0.001f &&
            EntityFromWorld(attacker->id))
            StartDeath(attacker->id, &d);
        return;
    }
    if (kind == COLLREC_PROJECTILE_HIT) {
        if (ControlState == kDeadState || DebugInvulnerable() || MyHealth() > 0.001f) return;
        Entity* projectile = EntityFromWorld(rec.otherId);
        auto* shot = dynamic_cast<ENTITYVEXAProjectile*>(projectile);
        // The killer is the shooter for this projectile class, the parent for another entity, and
        // -1 if the entity is gone.
        const int killer = shot ? ProjectileShooterId(*shot) : projectile ? projectile->parentId : -1;
        StartDeath(killer, LastDamage);
    }
}

// ---------------------------------------------------------------- death

void ENTITYVEXAPlayer::NotifyGameOfExplosionDeath(int killerID, MathLib::Vec3f const& explosionPos) {
    if (Invulnerable) return;
    SetHealth(0.0f);
    Game* game = Game::Instance();
    const int killer = game ? game->FindPlayerNum(killerID) : -1;
    const int victim = game ? game->FindPlayerNum(id) : -1;
    // Both numbers index a table of kills, so each must be 0 to 3. Otherwise the player still
    // dies, but without a damage record or a kill count.
    const bool players = killer >= 0 && killer < 4 && victim >= 0 && victim < 4;
    if (!players) {
        StartDeath(killerID, nullptr);
        return;
    }
    // A player killed by their own explosion is counted where killer and victim are the same
    // number.
    if (pGameInfo) ++pGameInfo->StatExplosionKills[killer][victim];
    DamageInfo d;
    d.Source = 0;
    d.Kind = 11;
    d.Team = 255;
    const MathLib::Vec3f v = matrix.row[3].Xyz() - explosionPos;
    const float len = v.Magnitude();
    d.Direction = len > 0.0f && std::isfinite(len) ? v * (1.0f / len) : MathLib::Vec3f{0.0f, 0.0f, 0.0f};
    StartDeath(killerID, &d);
    // Health was set directly and not through DecrementHealth, so the listener has to be told
    // here.
    if (DamageListener) DamageListener->Damage(d);
}

void ENTITYVEXAPlayer::StartDeath(int killerID, const DamageInfo* info) {
    // 1.
    if (ControlState == kDeadState) {
        // A second death only restarts the 3 s wait. The killer, the body's animation and the game
        // event stay as the first one left them.
        DeathTimer = 3.0f;
        FlareTime = 0.0f;
        return;
    }
    // 2.
    SetHealth(0.0f);
    // 3. A zoom camera in use lets the view go.
    WorldEntities* w = EntityWorld();
    // The old camera has to be released through its id before SpawnZoomCamera runs and the id is
    // replaced.
    if (ZoomCameraID != -1 && w)
        w->WORLDSendMessage(id, MSG_DELETE_CAMERA_FOCUS, ZoomCameraID, matrix.row[3].Xyz(), 0, nullptr);
    ZoomCameraID = -1;
    // 4. A new zoom camera follows the player's camera down.
    SpawnZoomCamera();
    if (ZoomCameraID != -1 && w && w->GetEntityFromWorld(ZoomCameraID)) {
        w->WORLDSendMessage(id, MSG_MAKE_CAMERA_FOCUS, ZoomCameraID, GetAimPoint(), CameraID, nullptr);
        // Done only if the new camera exists in the world; otherwise the view keeps its flags. Bit
        // 2 is the one MakeFireFunc tests before it kicks the scope.
        ViewFlags = (ViewFlags | 1) & ~(2 | 4);
        flagsA &= ~0x100u;
        CameraFOV = 53.0f;
    }
    // 5.
    DeathAnim.Reset(0.0f, 0.0f, 0.0f, WeaponSwayMatrix.row[3].y);
    // 6.
    MainActionChange(6, 0, ACTION_FORCED);
    if (auto* body = dynamic_cast<ThirdPersonPlayer*>(GetThirdPersonPlayer())) body->DoDeath();
    // 7.
    KillerID = killerID;
    // The first beat comes after 0.3 s, and its second pad pulse is set for 0.2 s after that.
    HeartbeatShakeTimer = 0.5f;
    HeartbeatInterval = 0.3f;
    DeathTimer = 3.0f;
    HeartbeatTimer = 0.3f;
    PlayerTrace("%d death started (killer %d)", id, killerID);
    // 8.
    if (Game* game = Game::Instance()) {
        // The packet lives on the stack and info may be null, so a receiver can rely on them only
        // during the call.
        struct {
            int victim, killer;
            const DamageInfo* info;
        } packet{id, killerID, info};
        game->NotifyGameEvent(GE_PLAYER_KILLED, &packet);
    }
    // 9.
    SetCollision(COLL_UNREGISTER, 8);
    // 10.
    ControlState = kDeadState;
    WeaponControlState = 0;
    FlareTime = 0.0f;
}

// Runs each frame in place of the normal control states, with the heartbeat and the death timer
// counting independently of each other.
void ENTITYVEXAPlayer::ProcessDeath() {
    // 1.
    ENTITYanimatedsentient::Run();
    ProcessMyMessages();
    // 2.
    flagsA |= 0x100u;
    const float dt = WorldFrameStep();
    // 3. The heartbeat slows and fades.
    if (HeartbeatInterval < 2.5f) {
        // Each beat lengthens the gap by 0.2 s and lowers the volume: the first has a gap of 0.5
        // and a volume of about 0.83. The beats stop once the gap reaches 2.5, at a volume of
        // about 0.17.
        HeartbeatTimer -= dt;
        if (HeartbeatTimer < 0.0f) {
            HeartbeatShakeTimer = 0.2f;
            HeartbeatInterval += 0.2f;
            HeartbeatTimer = HeartbeatInterval;
            float volume = 1.0f - 0.3333f * HeartbeatInterval;
            if (volume < 0.0f) volume = 0.0f;
            PlayNamedSound(kPlayerHeartbeatSound, volume);
            StartPadShake(PlayerNumber, 0.1f, 0.1f);
            PlayerTrace("%d beat (interval %.1f)", id, static_cast<double>(HeartbeatInterval));
        }
        HeartbeatShakeTimer -= dt;
        if (HeartbeatShakeTimer < 0.0f) {
            // The second pulse of a beat has just played, so this aims at 0.2 s after the next
            // beat, which sets the timer to the same delay itself.
            HeartbeatShakeTimer = HeartbeatTimer + 0.2f;
            StartPadShake(PlayerNumber, 0.1f, 0.1f);
        }
    }
    // 4. The death timer.
    if (DeathTimer >= 0.0f) {
        DeathTimer -= dt;
        // The timer is now negative, which closes the outer test, so the game hears of the end
        // once per death.
        if (DeathTimer < 0.0f) {
            if (DeathBlur) DeathBlur->value = 0.0f;
            PlayerTrace("%d death over", id);
            if (Game* game = Game::Instance()) {
                int packet[1] = {id};
                game->NotifyGameEvent(GE_PLAYER_DEAD, packet);
            }
        } else {
            const Game* game = Game::Instance();
            // The blur is shown only when the game has a single player.
            if (game && game->GetPlayerCount() == 1 && DeathBlur) DeathBlur->value = 0.7f;
        }
    }
    RunMotionBlur();
}

// Draws the way of falling. About two in three falls spin fast and roll; the rest turn slowly, do
// not roll and may pitch harder. Without a world the draws return their low bounds, giving the
// second kind with yaw 20 and pitch 75.
void PlayerDeathAnim::Reset(float yaw, float pitch, float roll, float height) {
    Tumble = true;
    Yaw = yaw;
    Pitch = pitch;
    Roll = roll;
    Height = height;
    auto sign = [] { return DamageRand(0.0f, 1.0f) >= 0.5f ? -1.0f : 1.0f; };
    if (DamageRand(0.0f, 1.0f) > 0.3333f) {
        YawRate = DamageRand(200.0f, 640.0f);
        YawRate *= sign();
        RollRate = DamageRand(90.0f, 180.0f);
        RollRate *= sign();
        PitchRate = 75.0f;
    } else {
        YawRate = DamageRand(20.0f, 150.0f);
        YawRate *= sign();
        PitchRate = DamageRand(75.0f, 180.0f);
        RollRate = 0.0f;
        // A fast pitch selects the other pitch rule in Update, the one that speeds up near the
        // ground.
        if (PitchRate > 100.0f) Tumble = false;
    }
    StartHeight = CurrentHeight = height;
    FloorHeight = 20.0f;
    Progress = 0.0f;
}

// Moves the angles with the current rates, finds the height, then changes the rates for the next
// frame. The results go out through the references.
void PlayerDeathAnim::Update(float& yaw, float& pitch, float& roll, float& height) {
    const float dt = WorldFrameStep();
    Yaw += YawRate * dt;
    Pitch += PitchRate * dt;
    Roll += RollRate * dt;
    Progress += 0.5f * dt;
    if (Progress > 1.0f) Progress = 1.0f;
    // Half a cosine over 2 s, as Progress gains 0.5 a second. From 160 the height is 80 after 1 s
    // and heads for 0 at 2 s, but the floor of 20 stops it before then.
    Height = CurrentHeight = StartHeight * (0.5f + 0.5f * DeathTableSin(180.0f * Progress + 90.0f));
    if (Height < FloorHeight) {
        Height = FloorHeight;
        // On the floor, spin and roll die away twice as fast as in the air: at 30 frames a second
        // each frame keeps two thirds of the rate. The pitch stops at once.
        YawRate -= 10.0f * dt * YawRate;
        RollRate -= 10.0f * dt * RollRate;
        PitchRate = 0.0f;
    } else {
        YawRate -= 5.0f * dt * YawRate;
        RollRate -= 5.0f * dt * RollRate;
        if (Tumble) {
            // Below 100 the pitch rate falls by a steady 90 a second, which can turn it negative;
            // higher up it only decays towards zero.
            if (Height < 100.0f)
                PitchRate -= 90.0f * dt;
            else
                PitchRate -= 5.0f * dt * PitchRate;
        } else {
            // Here the pitch gains speed below 120 until the floor stops it.
            if (Height < 120.0f)
                PitchRate += 75.0f * dt;
            else
                PitchRate -= 3.0f * dt * PitchRate;
        }
    }
    yaw = Yaw;
    pitch = Pitch;
    roll = Roll;
    height = Height;
}

// ---------------------------------------------------------------- respawn

void ENTITYVEXAPlayer::Respawn() {
    // 1-2.
    InitAgentMembers();
    // Returns all four scales to normal, so none from the previous life carries over.
    DamageScale = MeleeDamageScale = WeaponDamageScale = MovementScale = 1.0f;
    SetZooming(0);
    // 3.
    if (ZoomCameraID != -1)
        if (WorldEntities* w = EntityWorld())
            w->WORLDSendMessage(id, MSG_DELETE_CAMERA_FOCUS, ZoomCameraID, matrix.row[3].Xyz(), 0, nullptr);
    ZoomCameraID = -1;
    // 4.
    ViewFlags = (ViewFlags | 1) & ~(2 | 4);
    flagsA &= ~0x100u;
    SetCrouching(0);
    // 5. The effects.
    ViewPitch = 0.0f;
    GasLevel = 0.0f;
    CoughTimer = 0.0f;
    GasSpring.Init(0.0f, 0.0f, 1.0f);
    GasJerkTime = 1.0f;
    GasJerkYaw = GasJerkPitch = 0.0f;
    // Any of these blur handles may be null, so each is tested.
    for (AutoMotionBlur* b : {GasBlur, FlinchBlur, ExtraBlurHandle, FlashBlur, TranqBlur, DeathBlur})
        if (b) b->value = 0.0f;
    // The level that shots build up in MakeFireFunc, separate from the blur object cleared in the
    // loop.
    ExtraBlur = 0.0f;
    FlashStrength = FlashTime = 0.0f;
    TranqSpring.Init(0.0f, 0.0f, 7.0f);
    FlinchSpring.Init(0.0f, 0.0f, 15.0f);
    FlinchTime = 1.0f;
    FlinchYaw = FlinchPitch = 0.0f;
    AutoAimSuppressTime = 0.0f;
    // 6. The compliance meter.
    ComplianceShown = false;
    ComplianceMax = 100.0f;
    ComplianceValue = 0.0f;
    ComplianceColour = 0;
    ComplianceSpring.Init(0.0f, 1.0f, 15.0f);
    ComplianceFade = CompliancePulse = 0.0f;
    // 7.
    ControlState = 0;
    WeaponControlState = 0;
    Exposure.nightVision = 0.0f;
    // 8. The profile's loadout.
    const Save_Data* profile = pGameInfo ? pGameInfo->ActiveProfile[PlayerNumber] : nullptr;
    // Three bytes in a row hold the primary weapon, the secondary weapon and the grenade type.
    // Without a profile the player gets 1, 0 and 4.
    const int primary = profile ? profile->S8(SaveOffset::Equipment) : 1;
    const int secondary = profile ? profile->S8(SaveOffset::Equipment + 1) : 0;
    const int grenades = profile ? profile->U8(SaveOffset::Equipment + 2) : 4;
    Inventory.GetGrenades().SetType(grenades);
    Inventory.SetWeapons(primary, secondary);
    // Drops a switch still pending from before the death, so that the change-weapon state does not
    // mistake it for a new one.
    Inventory.SetActiveWeaponChanged(false);
    SetWeaponModel();
    // 9-10.
    SetCollision(COLL_STREE | COLL_FOURTH | COLL_CAPSULES, 8);
    // The collision that StartDeath unregistered is set again just before the body is made.
    MakeThirdPersonPlayer();
    PlayerTrace("%d respawn", id);
}

void ENTITYVEXAPlayer::ResetForCharacterSwitch() {
    SetCrouching(0);
    // Puts the spring at its standing value directly, so the new character does not start from the
    // old one's crouch.
    CrouchSpring.SetCurrent(170.0f);
    ViewPitch = 0.0f;
    Inventory.GetEquipment().RemoveEquipmentImmediate(this);
}

// ---------------------------------------------------------------- agents

void ENTITYVEXAPlayer::InitAgentMembers() {
    // Without a world the other agents get a maximum of 1000; the leader's comes from
    // PlayerMaxHealth.
    const float agentMax = theWorld ? theWorld->GetAgentMaxHealth() : 1000.0f;
    for (int a = 0; a < 3; ++a) {
        AgentRecords[a] = PlayerAgentRecord{};
        const float max = a == AGENT_LEADER ? PlayerMaxHealth() : agentMax;
        // The record has just been reset, so both its values must be written again; each agent
        // starts at full health.
        SetAgentHealthMax(static_cast<AGENT>(a), max);
        SetAgentHealthCurrent(static_cast<AGENT>(a), max);
    }
}

void ENTITYVEXAPlayer::SetAgentHealthMax(AGENT agent, float v) {
    if (agent < 0 || agent > 2) return;
    AgentRecords[agent].HealthMax = v;
}

float ENTITYVEXAPlayer::GetAgentHealthMax(AGENT agent) const {
    return agent >= 0 && agent <= 2 ? AgentRecords[agent].HealthMax : 0.0f;
}

void ENTITYVEXAPlayer::SetAgentHealthCurrent(AGENT agent, float v) {
    if (agent < 0 || agent > 2) return;
    // The health of the character being played is kept in the entity, not in its record. Reading
    // goes the same way, so code that changes PlayerType must move the values across, or reads
    // will find the wrong ones.
    if (agent == PlayerType)
        SetHealth(v);
    else
        AgentRecords[agent].HealthCurrent = v;
}

float ENTITYVEXAPlayer::GetAgentHealthCurrent(AGENT agent) const {
    if (agent < 0 || agent > 2) return 0.0f;
    return agent == PlayerType ? MyHealth() : AgentRecords[agent].HealthCurrent;
}

// ---------------------------------------------------------------- loadout

void ENTITYVEXAPlayer::ApplyProfileLoadout() {
    // Applies only to GameType 0 with an active profile; otherwise the inventory is left as it is.
    if (!pGameInfo || pGameInfo->GameType != 0) return;
    const Save_Data* profile =
        PlayerNumber >= 0 && PlayerNumber < GameInfo::kPlayers ? pGameInfo->ActiveProfile[PlayerNumber] : nullptr;
    if (!profile) return;
    for (int slot = 0; slot < 2; ++slot) {
        PlayerWeapon& w = Inventory.GetWeapon(slot);
        PlayerWeapon::UpgradeSlots steps{};
        // Each weapon profile takes 20 bytes, five steps of four. For profile 3 the second step
        // lies at 60 + 4 = 64 bytes from the start.
        const int base = SaveOffset::UpgradeValues + 20 * w.GetProfile();
        for (int k = 0; k < 5; ++k) steps.Steps[k] = profile->S32(base + 4 * k);
        w.SetUpgrades(&steps);
        // Weapons the upgrade screen changed name their steps and magazine.
        if (steps.Steps[0] || steps.Steps[1] || steps.Steps[2] || steps.Steps[3] || steps.Steps[4])
            PlayerTrace("%d weapon %d upgraded: steps %d %d %d %d %d, magazine of %d rounds", id, w.GetType(),
                        steps.Steps[0], steps.Steps[1], steps.Steps[2], steps.Steps[3], steps.Steps[4],
                        w.GetAmmoMax());
    }
    // The first restart record with a point other than -1 replaces the weapons and grenades, and
    // later records are ignored.
    for (const RESTART_INFO& r : profile->Restart) {
        if (r.RestartPoint() == -1) continue;
        // The cast makes the raw bytes signed, so 0xff reaches SetWeapons as -1 and not as 255.
        Inventory.SetWeapons(static_cast<std::int8_t>(r.bytes[22]), static_cast<std::int8_t>(r.bytes[23]));
        Inventory.GetGrenades().SetType(r.bytes[21]);
        Inventory.GetGrenades().SetCount(r.bytes[20]);
        Inventory.SetActiveWeaponChanged(false);
        break;
    }
}
