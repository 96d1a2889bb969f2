// The competitive player's strat: its companions, its weapon callbacks (the
// campaign strat's, with bullets of the firer's team at its weapon damage
// scale, glow sticks at the current throw speed and a harmless explosion)
// and its body from the competitive table.
#include "Components/EntityLibs/SpawnData.h"
#include "FrontEnd/SaveData.h"
#include "GameEntities/HEADERS/MultiMainPlayers.h"
#include "game/player/PlayerSpawners.h"

constinit EntityFactoryOf<DeathMatchMultiMainPlayer> DeathMatchMultiMainPlayerFactoryBase{
    "DeathMatchMultiMainPlayer", "ENTITYVEXADeathMatchMultiMainPlayer", 461108680, 0};

DeathMatchMultiMainPlayer::~DeathMatchMultiMainPlayer() {}

void DeathMatchMultiMainPlayer::FromSpawn(int parentId, SpawnData* block) {
    ENTITYVEXADeathMatchMultiMainPlayer::FromSpawn(parentId, block);
}

int DeathMatchMultiMainPlayer::SpawnGlowStick() {
    return PlayerSpawners::SpawnGlowStick(*this, false);
}

int DeathMatchMultiMainPlayer::SpawnZoomCamera() {
    return PlayerSpawners::SpawnZoomCamera(*this);
}

int DeathMatchMultiMainPlayer::MakeFlare() {
    return PlayerSpawners::MakeFlare(*this);
}

int DeathMatchMultiMainPlayer::MakeBullet() {
    return PlayerSpawners::MakeBullet(*this, PlayerTeamIndex(), WeaponDamageScale);
}

int DeathMatchMultiMainPlayer::SpawnHarmlessExplosion() {
    PlayerSpawners::ThreadHold hold(*this);
    if (!Entity::SetUpSpawnBlock(id, SPAWN_PARENT_MATRIX, 24) || !Entity::EntitySpawnBlock) {
        Entity::DeleteSpawnBlock();
        return 1;
    }
    SpawnData* b = Entity::EntitySpawnBlock;
    b->SetSpawnBlockINT(0);
    b->SetSpawnBlockFLOAT(0.5f);
    b->SetSpawnBlockINT(1);
    b->SetSpawnBlockFLOAT(500.0f);
    b->SetSpawnBlockINT(-1);
    b->SetSpawnBlockBOOL(0);
    SpawnEntity(EntityClassIDFromName("Explosion"), SPAWN_PARENT_MATRIX);
    Entity::DeleteSpawnBlock();
    return 1;
}

int DeathMatchMultiMainPlayer::AddWeaponFiringTriggers() {
    return MultiMainPlayerStrat::AddWeaponFiringTriggers(*this);
}

int DeathMatchMultiMainPlayer::RemoveWeaponFiringTriggers() {
    return MultiMainPlayerStrat::RemoveWeaponFiringTriggers(*this);
}

int DeathMatchMultiMainPlayer::MakeShellProc() {
    return PlayerSpawners::SpawnShell(*this);
}

int DeathMatchMultiMainPlayer::LobGrenade() {
    return PlayerSpawners::SpawnGrenade(*this, true, -1);
}

int DeathMatchMultiMainPlayer::AddReloadTrigger() {
    return MultiMainPlayerStrat::AddReloadTrigger(*this);
}

int DeathMatchMultiMainPlayer::RemoveReloadTrigger() {
    return MultiMainPlayerStrat::RemoveReloadTrigger(*this);
}

int DeathMatchMultiMainPlayer::SpawnDoorGrenade() {
    return PlayerSpawners::SpawnGrenade(*this, false, GetOperablePeekID());
}

int DeathMatchMultiMainPlayer::MakeThirdPersonPlayer() {
    const Save_Data* profile = MultiPlayerRules::ProfileOf(PlayerNumber);
    return MultiMainPlayerStrat::MakeThirdPersonPlayer(
        *this, MultiPlayerRules::DeathMatchBodyModel(profile ? profile->U8(SaveOffset::Skin) : 0));
}

int DeathMatchMultiMainPlayer::Init() {
    return MultiMainPlayerStrat::Init(*this);
}

int DeathMatchMultiMainPlayer::EmitBarrelSmoke() {
    return MultiMainPlayerStrat::EmitBarrelSmoke(*this);
}

int DeathMatchMultiMainPlayer::MakeFire() {
    MakeFireFunc();
    return MultiMainPlayerStrat::STATE_MAKE_FIRE;
}

int DeathMatchMultiMainPlayer::MakeShell() {
    MakeShellProc();
    return MultiMainPlayerStrat::STATE_MAKE_SHELL;
}

int DeathMatchMultiMainPlayer::Reload() {
    Inventory.GetActiveWeapon().Reload();
    return MultiMainPlayerStrat::STATE_RELOAD;
}

int DeathMatchMultiMainPlayer::MainLoop() {
    return MultiMainPlayerStrat::STATE_MAIN_LOOP;
}

void DeathMatchMultiMainPlayer::Despatch(int state, bool isTrigger) {
    using S = DeathMatchMultiMainPlayer;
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
