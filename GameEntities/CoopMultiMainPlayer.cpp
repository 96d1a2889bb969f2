// The co-op player's strat: its companions, its weapon callbacks (the
// campaign strat's, with bullets of team 4 at full damage and glow sticks
// at the current throw speed) and its body from the co-op table.
#include "Components/EntityLibs/SpawnData.h"
#include "FrontEnd/SaveData.h"
#include "GameEntities/HEADERS/MultiMainPlayers.h"
#include "game/player/PlayerSpawners.h"

constinit EntityFactoryOf<CoopMultiMainPlayer> CoopMultiMainPlayerFactoryBase{
    "CoopMultiMainPlayer", "ENTITYVEXACoopMultiMainPlayer", 461108680, 0};

CoopMultiMainPlayer::~CoopMultiMainPlayer() {}

void CoopMultiMainPlayer::FromSpawn(int parentId, SpawnData* block) {
    ENTITYVEXACoopMultiMainPlayer::FromSpawn(parentId, block);
}

int CoopMultiMainPlayer::SpawnGlowStick() {
    return PlayerSpawners::SpawnGlowStick(*this, false);
}

int CoopMultiMainPlayer::SpawnZoomCamera() {
    return PlayerSpawners::SpawnZoomCamera(*this);
}

int CoopMultiMainPlayer::MakeFlare() {
    return PlayerSpawners::MakeFlare(*this);
}

int CoopMultiMainPlayer::MakeBullet() {
    return PlayerSpawners::MakeBullet(*this, 4, 1.0f);
}

int CoopMultiMainPlayer::AddWeaponFiringTriggers() {
    return MultiMainPlayerStrat::AddWeaponFiringTriggers(*this);
}

int CoopMultiMainPlayer::RemoveWeaponFiringTriggers() {
    return MultiMainPlayerStrat::RemoveWeaponFiringTriggers(*this);
}

int CoopMultiMainPlayer::MakeShellProc() {
    return PlayerSpawners::SpawnShell(*this);
}

int CoopMultiMainPlayer::LobGrenade() {
    return PlayerSpawners::SpawnGrenade(*this, true, -1);
}

int CoopMultiMainPlayer::AddReloadTrigger() {
    return MultiMainPlayerStrat::AddReloadTrigger(*this);
}

int CoopMultiMainPlayer::RemoveReloadTrigger() {
    return MultiMainPlayerStrat::RemoveReloadTrigger(*this);
}

int CoopMultiMainPlayer::SpawnDoorGrenade() {
    return PlayerSpawners::SpawnGrenade(*this, false, GetOperablePeekID());
}

int CoopMultiMainPlayer::MakeThirdPersonPlayer() {
    const Save_Data* profile = MultiPlayerRules::ProfileOf(PlayerNumber);
    return MultiMainPlayerStrat::MakeThirdPersonPlayer(
        *this, MultiPlayerRules::CoopBodyModel(profile ? profile->U8(SaveOffset::Equipment2) : 0));
}

int CoopMultiMainPlayer::Init() {
    return MultiMainPlayerStrat::Init(*this);
}

int CoopMultiMainPlayer::EmitBarrelSmoke() {
    return MultiMainPlayerStrat::EmitBarrelSmoke(*this);
}

int CoopMultiMainPlayer::MakeFire() {
    MakeFireFunc();
    return MultiMainPlayerStrat::STATE_MAKE_FIRE;
}

int CoopMultiMainPlayer::MakeShell() {
    MakeShellProc();
    return MultiMainPlayerStrat::STATE_MAKE_SHELL;
}

int CoopMultiMainPlayer::Reload() {
    Inventory.GetActiveWeapon().Reload();
    return MultiMainPlayerStrat::STATE_RELOAD;
}

int CoopMultiMainPlayer::MainLoop() {
    return MultiMainPlayerStrat::STATE_MAIN_LOOP;
}

void CoopMultiMainPlayer::Despatch(int state, bool isTrigger) {
    using S = CoopMultiMainPlayer;
    static int (S::*const kStates[])() = {
        &S::FlagScriptScheduleManager, &S::RunScript, &S::FlagScriptExecutionManager,
        &S::Init,                      nullptr,       nullptr,
        nullptr,                       &S::EmitBarrelSmoke, nullptr,
        nullptr,                       &S::MakeFire,  nullptr,
        &S::MakeShell,                 nullptr,       nullptr,
        &S::Reload,                    nullptr,       nullptr,
        &S::MainLoop};
    DespatchStates(this, state, isTrigger, kStates, -3);
}
