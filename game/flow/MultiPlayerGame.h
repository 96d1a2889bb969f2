// The split-screen games: the multiplayer base that creates the player
// entities and shows a marker over each other player, the deathmatch rules
// (placing, respawning, statistics, messages and the winner) and the co-op
// game's placing and respawning.
#pragma once

#include "game/flow/Game.h"
#include "Components/MathLib/MathLib"

class ENTITYVEXAPlayer;
class GameHUDMarker;

class MultiPlayerGame : public Game {
public:
    ~MultiPlayerGame() override;
    MultiPlayerGame(const MultiPlayerGame&) = delete;
    MultiPlayerGame& operator=(const MultiPlayerGame&) = delete;
    bool IsMultiplayer() const override { return true; }
    // Co-op: the profile's friendly-marker switch (player 0's byte 184).
    bool ShouldRenderFriendlyHUDMarkers() const override;
    // Game types 2, 3, 4 and 7: their enemy-marker switch (player 0's byte
    // 202, 208, 209 or 245); false for the others.
    bool ShouldRenderEnemyHUDMarkers() const override;
    // Event 6 (a view's HUD is pre-rendered): the marker of every alive
    // player other than the viewer is placed over that player in the view;
    // event 7: the four markers are hidden again. Everything else is the
    // base's.
    int NotifyGameEvent(GameEventID_e event, void* value) override;
    // Spawns a player of the class for the slot with the block {INT -1, INT
    // slot, FLOAT 1.98, FLOAT 4.64, FLOAT 140, INT 2, INT -1, INT -1};
    // the new entity's id, -1 when none was made.
    static int SpawnPlayer(int classId, int slot);
    // Registers every "PLAYER" entity the level already has (each counts
    // towards `count`), then spawns and registers the players still
    // missing, each into the first free slot. A spawn that fails registers
    // nothing and ends the creation, leaving the slot free.
    void CreatePlayers(int count, int classId);
    // Whether the slot's player is alive (its placement counts it).
    bool PlayerAlive[4] = {};

    // Where a player is put, away from the alive ones: the "SPAWN_POINT"
    // entity whose average distance to them is largest (none closer than 50;
    // nobody alive: the last; all rejected: the first), else the type-8 info
    // node with the largest average distance (none while nobody is alive),
    // else (10 x slot, 100, 0). `what` names the choice for the trace.
    struct Placement {
        MathLib::Matrix matrix = MathLib::Matrix::_identity;
        bool wholeMatrix = false; // a spawn point's orientation too
        int node = -1;            // the info node's index, -1 none
        int spawnPoint = -1;      // the spawn point's id, -1 none
    };
    Placement ChoosePlacement(int slot) const;
    // Moves the player to the placement (its whole matrix for a spawn
    // point, else its position) and traces the choice.
    static void Place(ENTITYVEXAPlayer* player, int slot, const Placement& where);
    // The registered player entity of the slot, null when none.
    ENTITYVEXAPlayer* SlotPlayer(int slot) const;

    // One marker per slot, in the slot's player colour: the visible icon
    // alone, or with the hidden and edge icons when the game shows friendly
    // or enemy markers.
    GameHUDMarker* PlayerMarkers[4] = {};

protected:
    MultiPlayerGame();

private:
    // The last (viewer slot, target slot) placings traced, so the trace
    // prints a change once.
    bool markerTraced[4][4] = {};
};

struct DamageInfo;

// The death-message texts and the match messages of the competitive modes.
constexpr unsigned int SerialKillingMessage = 0x0a456107u;
constexpr unsigned int SeriousThreatMessage = 0x8be52883u;
constexpr unsigned int MassSlayingMessage = 0x5905f7f6u;
constexpr unsigned int ThirtySecondsMessage = 0x2b880d2bu;
constexpr unsigned int TwentySecondsMessage = 0x6e47facfu;
constexpr unsigned int TenSecondsMessage = 0x410dac6cu;
constexpr unsigned int OnePlayerDownMessage = 0x10575dceu;
constexpr unsigned int TwoPlayerDownMessage = 0x5e24af55u;
constexpr unsigned int CSGasDeathMessage = 0x66d0ad09u;
constexpr unsigned int MeleeDeathMessage = 0x1775fc5eu;
extern const unsigned int StandardDeathMessages[9];
extern const unsigned int SniperDeathMessages[6];
extern const unsigned int GrenadeDeathMessages[5];

// The competitive rules of game types 2 (kill limit), 3 (timed) and 4
// (lives), and the base of the objective modes: the match machines, the
// players' respawns through their equipment choice, placing away from the
// others, the session statistics, streak and death messages, the timed
// match's warnings and the decision of the winner (the match-over flag the
// flow states act on).
class DeathMatchGame : public MultiPlayerGame {
public:
    // Machines: slot 0 the match flow, 1-4 one per player (its record holds
    // the player index), 5 the confirmation, 6 the scores. Teams: in team
    // play teams 0 and 1 are active and the team count is 2; otherwise each
    // player is its own team (PlayerTeam of slot i := i). The grenade boxes
    // and health stations are switched on. With the first equipment choice
    // pending the flow opens on the equipment wait.
    DeathMatchGame();
    ~DeathMatchGame() override;
    // Every "DM_GRENADES" member: its pickup state reset, shown; every
    // "DM_HEALTH" member shown.
    static void EnableGrenadePickups();
    static void EnableHealthPoints();
    // Places the slot's player away from the others.
    virtual void PlayerReposition(int slot);
    // The death line in the victim's view: victim name, the text for the
    // damage kind and weapon, the killer's name (none for gas).
    virtual void DoPlayerDeathMessage(int victim, int killer, const DamageInfo* damage);
    // Creates the players ("DeathMatchMultiMainPlayer"), places each, takes
    // their grenades and gives each player machine its player's id.
    virtual void Init(int playerCount);
    // The base frame, then (unless the winner shows, the world is paused or
    // the first equipment choice is pending) the windows and cool-downs,
    // fallen players placed again, and the timed match's warnings and end.
    void Run(float dt) override;
    // 0 a kill (statistics, streaks, messages), 1 a death over (respawn,
    // elimination or the kill limit by game type), 3 a respawn; nothing
    // while the winner shows. Everything else is the multiplayer handling.
    int NotifyGameEvent(GameEventID_e event, void* value) override;
    // False while the first equipment choice is pending.
    bool IsPlayerInControl() const override;

    // A line of the text id to the slot's player (event 13, white).
    virtual void MessageToPlayer(int slot, unsigned int textId);
    // The same line to every occupied slot.
    void MessageToAll(unsigned int textId);
    // A slot's score: kills less suicides.
    static int SlotScore(int slot);

    int KillStreak[4] = {};
    float MultiKillWindow[4] = {};
    float MessageCooldown[4] = {};

protected:
    // The slot's player goes to its equipment choice, then the respawn wait.
    void StartRespawn(int slot);

private:
    void PlayerKilled(int victimId, int killerId, const DamageInfo* damage);
    void PlayerDead(int entityId);
};
