// The "MainPlayerLeader" strat kind: the campaign player strat under its own
// class name; which character the player is comes from the map record.
#include "GameEntities/HEADERS/Mainplayer.h"

constinit EntityFactoryOf<MainPlayerLeader> MainPlayerLeaderFactoryBase{"MainPlayerLeader", "ENTITYVEXAMainPlayer", 0x1b7bf5c8,
                                                                      0};

MainPlayerLeader::~MainPlayerLeader() = default;
