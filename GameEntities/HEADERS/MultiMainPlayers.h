// The strats the game modes create for each human player: "CoopMultiMainPlayer"
// in co-op, "DeathMatchMultiMainPlayer" in every competitive mode. They spawn
// the player's companions (muzzle flash, routers, camera, third-person body)
// and answer the weapon code's spawner calls; the player's own Run does the
// rest while the strat idles in its main loop.
#pragma once

#include "Components/EntityLibs/EntityFactory.h"
#include "game/player/MultiPlayerKinds.h"
#include "game/player/PlayerSpawners.h"

// The steps both strats share (SUPPORTMultiMainPlayer.cpp).
namespace MultiMainPlayerStrat {

// The strats' state numbers.
enum : int {
    STATE_INIT = 0,
    STATE_EMIT_BARREL_SMOKE = 4,
    STATE_MAKE_FIRE = 7,
    STATE_MAKE_SHELL = 9,
    STATE_RELOAD = 12,
    STATE_MAIN_LOOP = 15,
};

// The camera's 48-byte block: INT 0 and FLOAT 53 for the camera model,
// FLOAT 1 (field-of-view blend), VECTOR (0, 170, 0) follow offset, FLOAT 1
// follow smoothing, VECTOR (0, 0, 10000) look offset, FLOAT 1 look
// smoothing, INT -1.
inline constexpr int kCameraBlockBytes = 48;

// Init's eight steps; answers the next state (15, or a forced state).
int Init(ENTITYVEXAPlayer& player);
// Tries `attempt` until it succeeds: the first failure is retried at once,
// each later one after sleeping a frame. Answers -1 on success, or the
// forced state a sleep returned.
template <class Attempt> int RetryUntil(ENTITYVEXAPlayer& player, Attempt attempt) {
    bool first = true;
    while (!attempt()) {
        if (first) {
            first = false;
            continue;
        }
        const int forced = player.SleepInState();
        if (forced >= 0) return forced;
    }
    return -1;
}
// State 4: one frame of barrel smoke while BarrelSmokeLevel is above 0.
int EmitBarrelSmoke(ENTITYVEXAPlayer& player);
// The weapon triggers: 7 on animation trigger type 3, 9 on type 6; the
// reload trigger: 12 on type 4. Each answers 1.
int AddWeaponFiringTriggers(ENTITYVEXAPlayer& player);
int RemoveWeaponFiringTriggers(ENTITYVEXAPlayer& player);
int AddReloadTrigger(ENTITYVEXAPlayer& player);
int RemoveReloadTrigger(ENTITYVEXAPlayer& player);
// Spawns the body after the player, has it take the active weapon and
// load `model`. Answers 0.
int MakeThirdPersonPlayer(ENTITYVEXAPlayer& player, const char* model);

} // namespace MultiMainPlayerStrat

// What both strats do alike, over the player kind each derives from: the
// companions, the weapon code's spawner calls and the state table.
template <class Kind> class MultiMainPlayerStratOf : public Kind {
public:
    void FromSpawn(int parentId, SpawnData* block) override { Kind::FromSpawn(parentId, block); }
    using Kind::FromSpawn;
    int SpawnGlowStick() override { return PlayerSpawners::SpawnGlowStick(*this, false); }
    int SpawnZoomCamera() override { return PlayerSpawners::SpawnZoomCamera(*this); }
    int MakeFlare() override { return PlayerSpawners::MakeFlare(*this); }
    int AddWeaponFiringTriggers() override { return MultiMainPlayerStrat::AddWeaponFiringTriggers(*this); }
    int RemoveWeaponFiringTriggers() override { return MultiMainPlayerStrat::RemoveWeaponFiringTriggers(*this); }
    int MakeShellProc() override { return PlayerSpawners::SpawnShell(*this); }
    int LobGrenade() override { return PlayerSpawners::SpawnGrenade(*this, true, -1); }
    int AddReloadTrigger() override { return MultiMainPlayerStrat::AddReloadTrigger(*this); }
    int RemoveReloadTrigger() override { return MultiMainPlayerStrat::RemoveReloadTrigger(*this); }
    int SpawnDoorGrenade() override { return PlayerSpawners::SpawnGrenade(*this, false, this->GetOperablePeekID()); }
    void Despatch(int state, bool isTrigger) override {
        using S = MultiMainPlayerStratOf;
        static int (S::*const kStates[])() = {
            &S::FlagScriptScheduleManager, &S::RunScript, &S::FlagScriptExecutionManager,
            &S::Init,                      nullptr,       nullptr,
            nullptr,                       &S::EmitBarrelSmoke, nullptr,
            nullptr,                       &S::MakeFire,  nullptr,
            &S::MakeShell,                 nullptr,       nullptr,
            &S::Reload,                    nullptr,       nullptr,
            &S::MainLoop};
        this->DespatchStates(this, state, isTrigger, kStates, -3);
    }

    int Init() { return MultiMainPlayerStrat::Init(*this); }
    int EmitBarrelSmoke() { return MultiMainPlayerStrat::EmitBarrelSmoke(*this); }
    int MakeFire() {
        this->MakeFireFunc();
        return MultiMainPlayerStrat::STATE_MAKE_FIRE;
    }
    int MakeShell() {
        MakeShellProc();
        return MultiMainPlayerStrat::STATE_MAKE_SHELL;
    }
    int Reload() {
        this->Inventory.GetActiveWeapon().Reload();
        return MultiMainPlayerStrat::STATE_RELOAD;
    }
    int MainLoop() { return MultiMainPlayerStrat::STATE_MAIN_LOOP; }
};

class CoopMultiMainPlayer : public MultiMainPlayerStratOf<ENTITYVEXACoopMultiMainPlayer> {
public:
    ~CoopMultiMainPlayer() override;
    // Team 4 and full damage, as the campaign player's.
    int MakeBullet() override;
    // The body on the co-op table by profile byte 183.
    int MakeThirdPersonPlayer() override;
};

class DeathMatchMultiMainPlayer : public MultiMainPlayerStratOf<ENTITYVEXADeathMatchMultiMainPlayer> {
public:
    ~DeathMatchMultiMainPlayer() override;
    // The firer's team and its weapon damage scale.
    int MakeBullet() override;
    // An "Explosion" at the player: {INT 0, FLOAT 0.5, INT 1, FLOAT 500,
    // INT -1, BOOL false}. Answers 1.
    int SpawnHarmlessExplosion() override;
    // The body on the competitive table by profile byte 201.
    int MakeThirdPersonPlayer() override;
};

extern EntityFactoryOf<CoopMultiMainPlayer> CoopMultiMainPlayerFactoryBase;
extern EntityFactoryOf<DeathMatchMultiMainPlayer> DeathMatchMultiMainPlayerFactoryBase;
