// The game object: the one owner of a mission or a match while a level runs.
// The main loop creates it after each level load (CreateFromGameInfo), runs
// and renders it every frame and deletes it before a restart, a return to
// the front end or a sub-section change. It owns up to seven named-state
// machines (slot 0 the game flow, 1-4 one per player, 5 the confirmation
// dialog, 6 the scores), four player slots, four message buffers and the
// GameStateData every state receives as its user pointer. Entities, agents,
// NPCs and the HUD reach it through Instance() and NotifyGameEvent.
#pragma once

#include <cstdint>
#include <vector>

#include "hud/GameHud.h"

class RESTART_INFO;
class IStateMachine;
class GenericObjective;
class ENTITYVEXAPlayer;
class GameHUDMarker;
class Game;

// Events the game is told about, with their data.
enum GameEventID_e : int {
    GE_PLAYER_KILLED = 0,               // {victim id, killer id or -1, DamageInfo*}
    GE_PLAYER_DEAD = 1,                 // {player id}: the death has run its course
    GE_AGENT_DEAD = 2,                  // none
    GE_PLAYER_RESPAWN = 3,              // {player id}
    GE_PLAYER_PRE_RENDER = 4,           // {player id, eye position*}, once per first-person pass
    GE_HUD_UPDATE = 5,                  // {player*, frame time} from every HUD's update
    GE_HUD_PRE_RENDER = 6,              // {player*} before a player's view is drawn
    GE_HUD_POST_RENDER = 7,             // {player*} after it
    GE_ADJUST_COUNTDOWN = 8,            // {float seconds}
    GE_AGENT_TARGET = 9,                // GameAgentTarget
    GE_GANG_LEADER_KILLED = 10,         // {entity id}
    GE_GANG_LEADER_ARRESTED = 11,       // {entity id}
    GE_ARRESTED_GANG_LEADER_KILLED = 12, // {entity id}
    GE_MESSAGE_TO_PLAYER = 13,          // GameHudMessage
    GE_MESSAGE_TO_ALL = 14,             // GameNotice
    GE_GANG_LEADER_SPAWNED = 15,        // {entity id}
    GE_RESTART_LEVEL = 16,              // none
};

// Event 13: the game opens a new line in the slot's message buffer (keyed
// by `key`, the message buffer's colour argument; 0xFFFFFFFF none) and
// answers its text in `text`; the sender writes the text and its terminator
// (at most 127 characters). A slot outside 0-3 leaves `text` null.
struct GameHudMessage {
    std::int32_t slot;
    std::uint32_t key;
    char16_t* text;
};
// Event 14: every occupied player slot gets a line of the text id.
struct GameNotice {
    std::uint32_t textId;
    std::uint32_t key;
};

// The per-machine record a state finds through the current machine index.
struct GameStateRecord {
    int playerIndex = -1;          // the player (slots 1-4), the asking player (slot 5)
    int playerId = -1;             // that player's entity id
    int textId = 0;                // slot 5: the question the dialog shows
    const char* returnState = nullptr; // the name a menu state returns to
    int value = 0;
    std::uint8_t showHUD = 1;
    std::uint8_t showMessages = 0; // cleared each Run, raised by the states that show the buffer
    std::uint8_t thirdFlag = 1;
};

// The game-flow values every state works on (the states' user pointer).
struct GameStateData {
    static constexpr int kMachines = 7;
    enum Slot : int { kFlow = 0, kPlayer0 = 1, kConfirm = 5, kScores = 6 };

    Game* game = nullptr;
    std::uint8_t teamMemberDied = 0;
    std::uint8_t matchOver = 0;
    float previousClock = 0.0f;
    float clock = 0.0f;
    float countdown = 120.0f;           // the timed mode's time left
    float countdownAdjustment = 0.0f;   // still to be added (event 8)
    int objectiveHolder = -1;           // hold the baby: the holding player
    int teamCount = 0;                  // 2 in team play
    int flagCount = 0;                  // secure the flag
    int nextEliminationPlace = 3;       // lives deathmatch
    int eliminationPlace[4] = {-1, -1, -1, -1};
    int gangLeaderCount = 0;
    int gangLeadersArrested = 0;
    int gangLeadersKilled = 0;
    int hillHolder = -1;                // king of the hill
    GameStateRecord records[kMachines];
    IStateMachine* machines[kMachines] = {};
    int currentMachine = 0;             // the slot Run or Render is calling

    // The record of the machine being run or rendered.
    GameStateRecord& Current() { return records[currentMachine < 0 || currentMachine >= kMachines ? 0 : currentMachine]; }
};

// A player slot: entity id (-1 empty), alive, out (empty or eliminated).
struct GamePlayerSlot {
    int id = -1;
    std::uint8_t alive = 0;
    std::uint8_t out = 1;
};

// One single-player mission: its level name format and first sub-section.
struct MissionInfo {
    const char* format;
    int firstSubSection;
    int unused;
};
extern const MissionInfo g_atMissionInfo[22];
extern const char* const g_pszCoopBaseLevelName;       // "3%d-01"
extern const char* const g_pszDeathMatchBaseLevelName; // "4%d-01"

// The objective texts by objective number.
constexpr int kObjectiveTextCount = 380;
extern const unsigned int ObjectiveText[kObjectiveTextCount];
// The text id of an objective number, 0 (no text) outside the table.
unsigned int ObjectiveTextId(int number);

// The level's objectives in display order: 6 primary, 4 secondary slots.
class SortedObjectivesList {
public:
    static constexpr int kPrimary = 6;
    static constexpr int kSecondary = 4;
    // Empties both lists, then adds every objective not inactive: optional
    // ones to the secondary list, the others to the primary list.
    void SortList();
    GenericObjective** GetPrimaryObjectives() { return primary; }
    GenericObjective** GetSecondaryObjectives() { return secondary; }
    // Keeps the slots ordered by display order, largest first: the new
    // objective goes before the first smaller one (after equal ones) or into
    // the first empty slot; entries pushed past the last slot are dropped.
    static void AddObjective(GenericObjective** slots, int count, GenericObjective* objective);

private:
    GenericObjective* primary[kPrimary] = {};
    GenericObjective* secondary[kSecondary] = {};
};
extern SortedObjectivesList g_SortedObjectivesList;

class Game {
public:
    static constexpr int kPlayerSlots = 4;
    virtual ~Game();
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // The current game object, or null between levels.
    static Game* Instance();
    // Creates the game for GameInfo::GameType: 0 single player, 1 co-op,
    // 2-7 the competitive games (then Init with HighestPlayerIndex + 1);
    // any other type is reset to 0 and makes the single-player game.
    static Game* CreateFromGameInfo();
    // Writes the level's base name from GameInfo and player 0's profile:
    // type 0 the mission's format with its sub-section (restart types 1 and
    // 2 the profile's stored sub-section; type 0 the mission's first, which
    // is stored into the profile), type 1 the co-op level, 2-7 the
    // deathmatch map; other types write nothing. Returns whether it wrote.
    static bool LevelFileNameFromGameInfo(char* buffer, unsigned int size);
    // Whether the profile's sub-section is the current mission's first.
    static bool IsFirstSubSection();
    // Continues for a new mission: 0 in the timed mode, else 9, 5, 3 by
    // difficulty (5 for any other value).
    static int GetStartingContinues();

    // A player entity joins: its player number selects the slot (a number
    // outside 0-3 is refused); the slot takes the id, its out flag clears
    // and the count grows. The same id in its slot again changes nothing.
    virtual void RegisterPlayer(int entityId);
    virtual void Run(float dt);
    virtual void Render(float dt);
    // The base handling: 8 adds to the countdown adjustment, 13 opens a
    // message line, 14 gives every player a line, 16 restarts the level
    // through the flow machine. Always 1.
    virtual int NotifyGameEvent(GameEventID_e event, void* data);
    virtual bool IsMultiplayer() const = 0;
    virtual bool IsPlayerInControl() const { return true; }
    // False while DebugOptionDisplayHUD is 0 or the player's record hides
    // the HUD; else the game-flow record's show-HUD flag.
    virtual bool ShouldHUDRender(int player);
    virtual bool ShouldRenderFriendlyHUDMarkers() const { return false; }
    virtual bool ShouldRenderEnemyHUDMarkers() const { return false; }

    // The slot 0-3 holding this id, -1 (also for -1).
    int FindPlayerNum(int entityId) const;
    // The first empty slot, -1 when all four are taken.
    int FindFreePlayerSlot() const;
    int GetPlayerCount() const { return playerCount; }
    // The slot's entity id, -1 for an empty slot. Until a player has
    // registered, slot 0 answers 0, so the console checks watch the first
    // pad in every game.
    int GetPlayerID(int slot) const;
    const GamePlayerSlot& PlayerSlot(int slot) const { return players[slot & 3]; }
    // A player entity left the world: its slot empties.
    void UnregisterPlayer(int entityId);

    // Whether pad vibration is allowed for the player: its machine (if any)
    // in "normalPlay" or "scores", and the flow machine (if any) in
    // "normalPlay".
    bool PadVibrationCheck(int player);
    // Fills a restart record from the level: restart point, the player's
    // health and loadout, continues, difficulty, countdown, the NPC
    // statistics, the objectives (and player 0's objective summary), the
    // gang-leader counts, the countdown counter and the clock.
    void CollectRestartInfo(RESTART_INFO* record);
    // Restores from player 0's restart records at a level's start (record
    // A, the restart point's, before B, the sub-section's), sets the
    // difficulty's map flags and resets the restart type.
    void MissionSaveDataCheck();
    // Gang leaders for the difficulty (1, 2, 3); counts cleared.
    void FindGangLeaderCount();

    GameStateData& StateData() { return state; }
    IStateMachine* Machine(int slot) const { return slot >= 0 && slot < GameStateData::kMachines ? state.machines[slot] : nullptr; }
    // Installs a machine in a slot (the game owns and deletes it).
    void SetMachine(int slot, IStateMachine* machine);

    // Developer settings (the pause menus change them).
    static float MinimumBlur;
    static std::uint8_t AlwaysFilter;
    static std::uint8_t DebugOptionDisplayHUD;

    // One message buffer per player slot.
    GameMessageBuffer messageBuffers[kPlayerSlots];
    // The events told so far, oldest first, but the per-frame events 4 to
    // 7: the event and the data's first four bytes (tests read them).
    struct NotifiedEvent {
        GameEventID_e event;
        std::uint32_t value;
    };
    std::vector<NotifiedEvent> notifiedEvents;
    // Appends an event to that list (a mode that handles it alone).
    void RecordEvent(GameEventID_e event, const void* data);

    // Where a player's message lines are drawn in its view (x, y, centred):
    // 280 left of the view's centre (120 with three or more players),
    // centred on it for a dead player.
    static void MessagePlacement(float left, float top, float right, float bottom, int players, bool alive, float& x,
                                 float& y, bool& centred);

    // Tests: empties the current game's player slots.
    static void ClearPlayers();

protected:
    Game();
    // The gang leaders still to be arrested (-1 a free slot), as the
    // campaign and co-op games keep them, with a cuff marker each.
    struct GangLeaderList {
        static constexpr int kSize = 5;
        int ids[kSize] = {-1, -1, -1, -1, -1};
        int& operator[](int k) { return ids[k]; }
        int operator[](int k) const { return ids[k]; }
    };
    // Events 10-12 count the leader into the state and free its slot, 15
    // takes a free slot, each with a flow line; false for other events.
    bool CountGangLeaderEvent(GameEventID_e event, const void* value, GangLeaderList& leaders);
    // Marker k over leader k for this player's view; a leader gone from the
    // world frees its slot.
    static void PreRenderCuffMarkers(GangLeaderList& leaders, GameHUDMarker* const (&markers)[GangLeaderList::kSize],
                                     ENTITYVEXAPlayer* player);
    // The first Run of the level has been made.
    bool firstRunDone = false;
    // The mode's class, for the flow trace (set when the game is made).
    const char* traceName = "Game";
    GameStateData state;
    GamePlayerSlot players[kPlayerSlots];
    int playerCount = 0;

private:
    static Game* ms_pGame;
};

// True for the competitive game types 2 to 7.
inline bool IsGameTypeCompetitiveMultiplayer(int type) {
    return type >= 2 && type <= 7;
}

// Seconds broken into minutes, tens of seconds, seconds and tenths, each
// made non-negative.
void BreakUpTime(float seconds, int& minutes, int& tens, int& units, int& tenths);
// Full-screen tints of a player's view through the menu renderer, only when
// the amount is non-zero: gas (green), flash (grey), tranquilliser (black).
// The alpha is clamped to 255 before it is shifted into the top byte.
void DoGasEffect(ENTITYVEXAPlayer* player);
void DoFlashEffect(ENTITYVEXAPlayer* player);
void DoTranqEffect(ENTITYVEXAPlayer* player);
// The tints' colours (the functions above draw them).
unsigned int GasTint(float level);
unsigned int FlashTint(float timeLeft, float duration);
unsigned int TranqTint(float spring);

// The developer tuning block: the player's tuning values (the defaults of a
// build without the developer menus) and the recoil factors of the recoil
// upgrade steps 0-3.
struct ConfigFile {
    float ForwardSpeed = 4.55f;
    float LateralSpeed = 4.0f;
    float YawSpeed = 170.0f;
    float PitchSpeed = 90.0f;
    float ZoomSpeed = 40.0f;
    float ForwardTension = 6.0f;
    float LateralTension = 6.0f;
    float PitchTension = 15.0f;
    float YawTension = 15.0f;
    float ZoomTension = 8.0f;
    int DampenLookStick = 1;
    float CrouchTensionDown = 5.0f;
    float CrouchTensionUp = 7.0f;
    float WeaponForwardTension = 6.0f;
    float WeaponLateralTension = 6.0f;
    float WeaponPitchTension = 6.0f;
    float WeaponYawTension = 6.0f;
    float WeaponSlideForward = 0.08f;
    float WeaponSlideBackward = 0.08f;
    float WeaponSlideLeft = 0.04f;
    float WeaponSlideRight = 0.04f;
    float WeaponTurnUp = 0.05f;
    float WeaponTurnDown = 0.04f;
    float WeaponTurnLeft = 0.05f;
    float WeaponTurnRight = 0.05f;
    float ZoomTiringTime = 15.0f;
    float ZoomRecoveryTime = 10.0f;
    float ZoomWanderScaleMin = 0.5f;
    float ZoomWanderScaleMax = 1.0f;
    float ZoomWanderSpeedMin = 0.3f;
    float ZoomWanderSpeedMax = 0.5f;
    float ZoomWanderCrouchModifier = 0.5f;
    float RecoilFactors[4] = {1.0f, 0.7f, 0.4f, 0.1f};
    // The grenades a multiplayer grenade box gives.
    int PickupGrenadeCount = 3;
};
extern ConfigFile g_ConfigFile;

#include "game/flow/GameInput.h"
