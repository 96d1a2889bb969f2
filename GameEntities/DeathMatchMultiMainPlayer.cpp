// The competitive player's strat: the shared strat (MultiMainPlayers.h) with
// bullets of the firer's team at its weapon damage scale, a harmless
// explosion and its body from the competitive table.
#include "Components/EntityLibs/SpawnData.h"
#include "FrontEnd/SaveData.h"
#include "GameEntities/HEADERS/MultiMainPlayers.h"
#include "game/player/PlayerSpawners.h"

constinit EntityFactoryOf<DeathMatchMultiMainPlayer> DeathMatchMultiMainPlayerFactoryBase{
    "DeathMatchMultiMainPlayer", "ENTITYVEXADeathMatchMultiMainPlayer", 461108680, 0};

DeathMatchMultiMainPlayer::~DeathMatchMultiMainPlayer() {}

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

int DeathMatchMultiMainPlayer::MakeThirdPersonPlayer() {
    const Save_Data* profile = MultiPlayerRules::ProfileOf(PlayerNumber);
    return MultiMainPlayerStrat::MakeThirdPersonPlayer(
        *this, MultiPlayerRules::DeathMatchBodyModel(profile ? profile->U8(SaveOffset::Skin) : 0));
}
