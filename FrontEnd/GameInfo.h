// The game-info store: the one object the front end and the game share for
// the whole run, reached through pGameInfo. It maps pads to player slots and
// holds the memory card with its profile windows, the eight profiles in use,
// what the next level load needs and the multiplayer scores.
#pragma once

#include <cstdint>

#include "FrontEnd/MemoryCard.h"
#include "FrontEnd/SaveData.h"

// One screen-settings record.
struct ScreenSetting {
    std::uint8_t reserved = 0;
    std::uint8_t VideoMode = 0; // 0 NTSC 60 Hz, 1 PAL 50 Hz
    float OffsetX = 0.0f;
    float OffsetY = 0.0f;
};

class GameInfo {
public:
    static constexpr int kMaxPlayers = 8; // player slots and pad ports
    static constexpr int kPlayers = 4;    // players of a game
    static constexpr int kOptionBytes = SaveOffset::OptionBytes;
    static constexpr std::uint8_t kNoPort = 255;

    // Builds the store in its fixed order (options before profiles) and sets
    // pGameInfo.
    GameInfo();

    std::uint8_t PlayerController[kMaxPlayers]; // the controller whose input drives the slot
    std::uint8_t PlayerPort[kMaxPlayers];       // port × 4 + multitap slot; 255 none
    std::uint8_t PlayerPadConnected[kMaxPlayers];
    std::uint8_t PlayerSlotsLocked;
    std::uint32_t NumPadsConnected;
    std::uint32_t NumMultitaps = 0;
    std::uint8_t Language = 0;
    std::uint8_t HighestPlayerIndex;
    Memory_Card MemoryCard;
    std::uint8_t VoiceLanguage;
    std::uint8_t LoadingHintIndex;
    std::uint8_t VoiceControlEnabled[kPlayers] = {};
    Save_Data* ActiveProfile[kPlayers];
    std::uint8_t ActiveProfileSlot[kPlayers];
    Save_Data BackupProfile[kPlayers];
    Save_Data Profile[8];
    std::int32_t GameType;    // 0 single player, 1 co-op, 2 deathmatch, 3-7 the other matches
    std::int32_t ReturnState; // 0 cold start, 1 mission completed, 3 quit to the title, 4 (and 2) mission select
    std::int32_t RestartType; // 0 mission start, 1 the stored restart point, 2 the last restart point
    std::uint8_t FirstEquipmentSelect = 0;
    std::uint8_t ContinuesLeft;
    std::uint8_t Difficulty; // 0 easy, 1 normal, 2 hard
    std::uint8_t MissionMode; // 0 single-player campaign, 1 co-op campaign
    float MissionTime = 0.0f;
    std::int32_t MatchKills[kPlayers];
    std::int32_t MatchSuicides[kPlayers];
    std::int32_t MatchDeaths[kPlayers];
    float MatchHoldTime[kPlayers];
    std::uint8_t MatchWinner[kPlayers];
    std::int32_t SessionWins[kPlayers];
    std::int32_t SessionMatches[kPlayers];
    std::int32_t PlayerTeam[kPlayers];
    std::int32_t TeamScore[kPlayers];
    float TeamHoldTime[kPlayers];
    std::uint8_t PlayerInMatch[kPlayers];
    std::uint8_t TeamPlay;
    // The teams that play this match (a byte per team).
    std::uint8_t TeamActive[kPlayers] = {};
    std::int32_t StatShots[kPlayers];
    std::int32_t StatHits[kPlayers];
    std::int32_t StatKillsSolo[kPlayers][kPlayers];
    std::int32_t StatKillsShared[kPlayers][kPlayers];
    std::int32_t StatExplosionKills[kPlayers][kPlayers];
    std::int32_t StatAssists[kPlayers][kPlayers];
    std::int32_t StatDamagedBy[kPlayers][kPlayers];
    std::int32_t StatFirstKill;
    std::int32_t StatGrenades[kPlayers];
    std::int32_t StatCrouches[kPlayers];
    std::int32_t StatWeaponChanges[kPlayers];
    std::int32_t StatOperations[kPlayers];
    std::uint8_t UnlockedBioMovies;
    ScreenSetting ScreenSettings[2]; // [0] live, [1] the copy a settings screen took
    // [0] the live options of player 0's active profile (byte k = profile
    // byte 36 + k), [1] the copy an options screen took.
    std::uint8_t ControllerSettings[2][kOptionBytes];

    void SetBackupData(unsigned char player);
    void RestoreBackupData(unsigned char player);
    static void ResetAllProfiles(Save_Data* first);
    // The last front-end window: 0 single player, 1 co-op, 3 otherwise.
    unsigned char NumberOfFrontEndWindows() const;
    static unsigned int FramesPerSecond() { return 60; }
    void SetSoundMode();
    void TellGameAboutOptions(unsigned char player);
    void ClearMultiplayerScoring();
    void ClearMultiplayerStatistics();
    void NewGameSession();
    // The console's local date as YYYYMMDD and time of day in seconds from
    // midnight (under 86400 in either of the console's time notations).
    static unsigned int GetDate();
    static float GetTime();

    // The live option block's byte k (profile byte 36 + k).
    std::uint8_t Option(int profileOffset) const { return ControllerSettings[0][profileOffset - SaveOffset::Options]; }
    // The factory option block, as the constructor fills the live one.
    static void FactoryOptions(std::uint8_t* block);

    // Reloads started, per player (the players' statistics).
    std::int32_t StatReloads[kPlayers] = {};
};

extern GameInfo* pGameInfo;

// The front end's cheat switch: enables the players' developer controls
// (false unless the cheat is entered, or BRONDELS_CHEATS=1 on a development
// boot).
extern bool g_EnableCheats;
