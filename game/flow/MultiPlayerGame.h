// The split-screen games: the multiplayer base that creates the player
// entities and shows a marker over each other player, the deathmatch rules'
// placing and respawning of players, and the co-op game's. The match states,
// scoring and messages are not on this build: these are the least forms the
// player kinds need.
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
    // The base's frame; until the match states exist every occupied slot's
    // show-messages flag is raised, so the message lines show.
    void Run(float dt) override;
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

class DeathMatchGame : public MultiPlayerGame {
public:
    // Teams: in team play teams 0 and 1 are active; otherwise each player
    // is its own team (PlayerTeam of slot i := i). The grenade boxes and
    // health stations are switched on for every competitive type.
    DeathMatchGame();
    // Every "DM_GRENADES" member: its pickup state reset, shown; every
    // "DM_HEALTH" member shown.
    static void EnableGrenadePickups();
    static void EnableHealthPoints();
    // Places the slot's player away from the others.
    virtual void PlayerReposition(int slot);
    // Creates the players ("DeathMatchMultiMainPlayer"), places each and
    // takes their grenades.
    virtual void Init(int playerCount);
    // Event 1 (a death is over): the player respawns at once, is placed and
    // has no grenades. Everything else is the base's.
    int NotifyGameEvent(GameEventID_e event, void* value) override;
};

class CoopGame : public MultiPlayerGame {
public:
    // Creates the two co-op players and places them.
    CoopGame();
    // The current restart point's leader matrix, 100 x slot along x; without
    // one, the deathmatch placing.
    void PlayerReposition(int slot);
    // Event 1: with a continue left the player respawns and is placed, and
    // one continue is spent; with none the team-member-died flag is set.
    int NotifyGameEvent(GameEventID_e event, void* value) override;
    bool TeamMemberDied = false;
};
