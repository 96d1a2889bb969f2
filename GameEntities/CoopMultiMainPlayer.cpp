// The co-op player's strat: the shared strat (MultiMainPlayers.h) with
// bullets of team 4 at full damage and its body from the co-op table.
#include "FrontEnd/SaveData.h"
#include "GameEntities/HEADERS/MultiMainPlayers.h"
#include "game/player/PlayerSpawners.h"

constinit EntityFactoryOf<CoopMultiMainPlayer> CoopMultiMainPlayerFactoryBase{
    "CoopMultiMainPlayer", "ENTITYVEXACoopMultiMainPlayer", 461108680, 0};

CoopMultiMainPlayer::~CoopMultiMainPlayer() {}

int CoopMultiMainPlayer::MakeBullet() {
    return PlayerSpawners::MakeBullet(*this, 4, 1.0f);
}

int CoopMultiMainPlayer::MakeThirdPersonPlayer() {
    const Save_Data* profile = MultiPlayerRules::ProfileOf(PlayerNumber);
    return MultiMainPlayerStrat::MakeThirdPersonPlayer(
        *this, MultiPlayerRules::CoopBodyModel(profile ? profile->U8(SaveOffset::Equipment2) : 0));
}
