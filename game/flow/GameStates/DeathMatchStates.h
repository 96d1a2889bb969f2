// The competitive modes' states (game types 2 to 7). The match flow (slot 0):
// normal play, the pause menu, the winner announcement, the results with
// one award per player, the session scores and the play-again menu. Each
// player's machine (slots 1-4): normal play, the score table in its view,
// the equipment choice after a death and the respawn wait. The score
// overlay (slot 6): the running values beside the screen's centre and the
// match clock. Every state gets the game's GameStateData as its user
// pointer and works on the record of the machine that runs it.
#pragma once

#include <cstdint>

#include "game/flow/GameStates/GameMenuRenderer.h"
#include "game/flow/State.h"
#include "game/flow/GameStates/StateHelpers.h"

// The match flow's texts.
extern const std::uint32_t PauseText3[5];
extern const std::uint32_t ContinueText3[2];
extern const std::uint32_t ResultsText1[5];
extern const float ResultsWidths1[5];
extern const std::uint32_t ResultsText2[6];
extern const float ResultsWidths2[6];
extern const std::uint32_t ResultsText3[6];
extern const float ResultsWidths3[6];
extern const std::uint32_t SessionScoresText[4];
extern const float SessionScoresWidths[4];
extern const std::uint32_t RankText[4];
extern const std::uint32_t TeamNames[4];
extern const std::uint32_t WinnerMessages[3];
extern const std::uint32_t SurvivorMessages[3];
constexpr std::uint32_t AreYouSureText = 0x018da878u;
constexpr std::uint32_t ReturnToFrontendText = 0x77df6872u;
constexpr float WINNER_SCREEN_TIME = 3.0f;

// The awards, in the order a row's player is given the first that applies.
constexpr std::uint32_t GungHoTrooperText = 0x8e68a246u;
constexpr std::uint32_t OfficerInChargeText = 0xa6de4c9bu;
constexpr std::uint32_t FranticSpecialistText = 0xe3443cf1u;
constexpr std::uint32_t ConcussionKingText = 0xbbe96229u;
constexpr std::uint32_t FirstBloodText = 0xb791c1b7u;
constexpr std::uint32_t BodyBagText = 0x2faf7391u;
constexpr std::uint32_t PurpleHeartText = 0x5afd59e3u;
constexpr std::uint32_t LessThanLethalText = 0x9c6aef38u;
constexpr std::uint32_t HighSpeedLowDragText = 0x1833a949u;
constexpr std::uint32_t DefeatistMindsetText = 0x2594e98cu;
constexpr std::uint32_t SelfInflictorText = 0x7251b0d8u;
constexpr std::uint32_t AverageJoeText = 0x50e2ca90u;

// A player's own states' texts and tables.
extern const int MultiplayerWeaponList[4];
extern const std::uint32_t MultiplayerWeaponStrings[4];
constexpr std::uint32_t PlayerText = 0xd8f63f4cu;
constexpr std::uint32_t TeamText = 0xbdb06a37u;
constexpr std::uint32_t KillsText = 0x0b2b430bu;
constexpr std::uint32_t TimeText = 0xbdb3d266u;
constexpr std::uint32_t LivesText = 0x0cda0e2fu;
constexpr std::uint32_t FlagsText = 0x1560fe37u;
constexpr std::uint32_t PRText = 0x524946f1u;
constexpr std::uint32_t RespawnWaitText = 0x497c17dfu;
constexpr std::uint32_t RespawnWaitSuicideText = 0x2df933deu;

// An award holder: the player index and its value.
struct DMAwardHolder {
    int player = 0;
    int value = 0;
};

class DMState_NormalPlay : public IState {
public:
    void Enter() override;
    const char* Run(const Context& context) override;
    void Render(const Context& context) override;
    void Exit() override;
};

// A multiplayer pause menu's input, shared by the match and co-op pause
// menus: each present player moves the cursor over `count` entries
// (wrapping), Back resumes, Select acts on the entry: resume (0), options
// (2), the developer menu (4), or the restart (1) and quit (3) questions,
// asked of that player with the given texts on the confirmation machine
// (`phase` becomes 1). Answers the next state's name, or null.
const char* RunMultiplayerPauseInput(GameStateData* data, IStateMachine* confirm, int& cursor, int count,
                                     int& phase, std::uint32_t restartText, std::uint32_t quitText,
                                     const char* traceName);

class DMState_Pause : public IState {
public:
    DMState_Pause(int cursor, int count) : cursor(cursor), count(count) {}
    void Enter() override;
    const char* Run(const Context& context) override;
    void Render(const Context& context) override;
    void Exit() override;

    int cursor = 0;
    int count = 4;
    int phase = 0; // 0 the menu takes input, 1 a question is open
    GMScreen screen;
    const char* pending = nullptr;
    char16_t name[16] = {};
};

class DMState_Winner : public IState {
public:
    void Enter() override;
    const char* Run(const Context& context) override;
    void Render(const Context& context) override;
    void Exit() override;

    std::uint8_t firstRun = 1;
    int picks[4] = {};
    // The line of winner index i as Render prints it (tests).
    static void WinnerLine(int index, int pick, char16_t* out, int size);
    // Where winner index i's line goes and its scale, by player count.
    static void WinnerPlace(int index, int players, float& x, float& y, float& scale);
};

class DMState_Results : public IState {
public:
    void Enter() override;
    const char* Run(const Context& context) override;
    void Render(const Context& context) override;
    void Exit() override;

    DMAwardHolder awards[10];
    int firstRun = 0;
    float centres[6] = {};
    const char* pending = nullptr;
    GMResultScreen screen;
    int order[4] = {0, 1, 2, 3};
    int score[4] = {};
    std::uint8_t sortNeeded = 1;

    // The ten holders over the session store's statistics.
    void ComputeAwards();
    // The award text of a row's player.
    std::uint32_t AwardFor(int player) const;
    // The row order by score, hold time or flags, team winners, elimination
    // places and empty slots last (present: which slots hold a player).
    void SortRows(const bool present[4], const int eliminationPlace[4]);
};

class DMState_SessionScores : public IState {
public:
    void Enter() override;
    const char* Run(const Context& context) override;
    void Render(const Context& context) override;

    int firstRun = 0;
    float centres[6] = {};
    const char* pending = nullptr;
    GMResultScreen screen;
    int order[4] = {0, 1, 2, 3};
    std::uint8_t sortNeeded = 1;
};

class DMState_Continue : public IState {
public:
    void Enter() override;
    const char* Run(const Context& context) override;
    void Render(const Context& context) override;

    int cursor = 0;
    GMScreen screen;
    const char* pending = nullptr;
};

// The descending three-pass neighbour sort of the results: empty slots sink,
// equal keys keep their order.
void DMSortByKey(int order[4], const bool present[4], const int key[4]);
// The same sort on a key of seconds held (kept whole: 10.7 s ranks above
// 10.2 s).
void DMSortByKey(int order[4], const bool present[4], const float key[4]);

class DMPState_NormalPlay : public IState {
public:
    const char* Run(const Context& context) override;
};

class DMPState_Scores : public IState {
public:
    const char* Run(const Context& context) override;
    void Render(const Context& context) override;
};

class DMPState_EquipmentSelect : public IState {
public:
    DMPState_EquipmentSelect();
    void Enter() override;
    const char* Run(const Context& context) override;
    void Render(const Context& context) override;
    // The first index 0..last whose entry is `value`; 0 when none or when
    // last is negative.
    static int FindCurrentWeaponInList(const int* list, int last, int value);

    int cursor = 0;
    int weapon = 0;
    int secondary = 0;
    GMOptionsScreen screen;
    GMOption option;
    const char* pending = nullptr;
    std::uint8_t firstRun = 1;

private:
    void SetUp(const Context& context);
};

class DMPState_WaitRespawn : public IState {
public:
    void Enter() override;
    const char* Run(const Context& context) override;
    void Render(const Context& context) override;

    float elapsed = 0.0f;
    std::uint8_t firstFrame = 1;
    std::uint8_t countdownShown = 0;
    // The wait of the record's player: the respawn wait, plus the extra
    // wait after a suicide.
    static float Wait(int playerId, bool* suicide);
};

class ScoresState_DeathMatch : public IState {
public:
    void Enter() override;
    const char* Run(const Context& context) override;
    void Render(const Context& context) override;

    std::uint32_t colours[3] = {};
    float fade = 0.0f;
    // The running value of a slot by game type (types 5 and 6 show none:
    // false).
    static bool SlotValue(int type, int slot, int& value);
    // The match clock's seconds by game type (false: no clock).
    static bool ClockSeconds(int type, const struct GameStateData& data, float& seconds);
};

class ScoresState_Blank : public IState {
public:
    const char* Run(const Context&) override { return nullptr; }
};
