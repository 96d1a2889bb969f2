// The game-info store: what the player chose to play and how the players map
// to controllers. One store serves the whole program, so its fields are
// class-wide.
#pragma once

// A stored restart point of a mission.
struct RESTART_INFO {
    int RestartPoint = -1; // -1 when the record holds nothing
};

// A player's profile: the two restart records and the mission in progress.
struct Save_Data {
    RESTART_INFO Restart[2];
    int Mission = 1;
    int SubSection = 0; // 0: the mission's first sub-section
    unsigned char NotBeginnerControls = 0; // profile byte 0x32: non-zero, the standard controls
    unsigned char VoiceControlOption = 0;  // profile byte 0x36: the voice-control option
    unsigned char BloodOption = 1;         // non-zero: bodies bleed (blood decals, pools, trails)
};

class GameInfo {
public:
    static constexpr int kMaxPlayers = 8;

    GameInfo();

    static int PlayerController[kMaxPlayers]; // the controller (pad port 0-7) that drives the slot
    static int PlayerPort[kMaxPlayers];       // -1: no port
    static int NumPadsConnected;
    static bool PlayerPadConnected[kMaxPlayers];
    static bool PlayerSlotsLocked;
    static int NumMultitaps;
    static int Language;
    static int HighestPlayerIndex;
    static int VoiceLanguage;
    static Save_Data ActiveProfile[kMaxPlayers];
    static int GameType;    // 0 single player, 1 co-op, 2 deathmatch
    static int RestartType; // 0 to the mission's first sub-section, 2 next sub-section
    static int Difficulty;  // 0 easy, 1 normal, 2 hard
    static unsigned char VoiceControlEnabled[kMaxPlayers];
    // Biography movies unlocked: bit 0 "tolvard", bit 1 "ryk", bit 2 "pelkina".
    static unsigned char UnlockedBioMovies;
    // How the front end was entered: 0 cold start or back from the movie
    // player, 1 mission completed, 2 and 4 quit to mission select, 3 quit to
    // the title page.
    static int ReturnState;
};

extern GameInfo* pGameInfo;
