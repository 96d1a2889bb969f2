// The game-info store.
#include "FrontEnd/GameInfo.h"

GameInfo* pGameInfo = nullptr;

int GameInfo::PlayerController[GameInfo::kMaxPlayers] = {0, 1, 2, 3, 4, 5, 6, 7};
int GameInfo::NumPadsConnected = 0;
int GameInfo::PlayerPort[GameInfo::kMaxPlayers] = {0, -1, -1, -1, -1, -1, -1, -1};
bool GameInfo::PlayerPadConnected[GameInfo::kMaxPlayers] = {true};
bool GameInfo::PlayerSlotsLocked = false;
int GameInfo::NumMultitaps = 0;
int GameInfo::Language = 0;
int GameInfo::HighestPlayerIndex = 0;
int GameInfo::VoiceLanguage = 0;
Save_Data GameInfo::ActiveProfile[GameInfo::kMaxPlayers];
int GameInfo::GameType = 0;
int GameInfo::RestartType = 0;
unsigned char GameInfo::UnlockedBioMovies = 0;
int GameInfo::ReturnState = 0;

GameInfo::GameInfo() {}
