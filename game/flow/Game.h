// The game object: the rules of the game type being played.
#pragma once

#include <cstdint>
#include <vector>

struct RESTART_INFO;

// Events the game objects are told about.
enum GameEventID_e : int {
    GAMEEVENT_TIME_ATTACK_ADD_TIME = 8,
    GAMEEVENT_GANG_LEADER_KILLED = 10,
    GAMEEVENT_GANG_LEADER_HANDCUFFED = 11,
    GAMEEVENT_GANG_LEADER_KILLED_HANDCUFFED = 12,
};

class Game {
public:
    virtual ~Game();
    // The current game object, or null.
    static Game* Instance();
    // Creates the game object for GameInfo::GameType.
    static Game* CreateFromGameInfo();
    // Writes the level file name of the current mission and sub-section (the
    // mission's first sub-section when GameInfo::RestartType is 0).
    static void LevelFileNameFromGameInfo(char* buffer, unsigned int size);

    // Runs the game's rules for one frame.
    virtual void Run(float dt);
    // Stores the game's restart state into the record.
    virtual void CollectRestartInfo(RESTART_INFO* info);
    // The entity id of the slot's player, -1 when the slot is not used.
    // Until a level has made a player, slot 0 answers 0 (the pad checks
    // watch the first pad in every game).
    virtual int GetPlayerID(int slot) const;
    // The players the level made.
    virtual int GetPlayerCount() const;
    // Tells the game about an event; the value (a float of seconds for
    // event 8, an entity id for events 10 to 12) is kept in the event list.
    virtual void NotifyGameEvent(GameEventID_e event, void* value);

    // The player entities register here when the level makes them: each
    // takes the next free slot (-1 when every slot is taken).
    static constexpr int kMaxPlayerSlots = 8;
    static int RegisterPlayer(int entityId);
    static void UnregisterPlayer(int entityId);
    // Clears the player slots (tests).
    static void ClearPlayers();

    // The events told so far, oldest first: the event and the value's four
    // bytes (tests read them).
    struct NotifiedEvent {
        GameEventID_e event;
        std::uint32_t value;
    };
    std::vector<NotifiedEvent> notifiedEvents;
    // Draws the game's menus over the world; until the menu renderer exists
    // it draws the console-requirement messages only.
    virtual void Render(float dt);
    // True in multiplayer game types.
    virtual bool IsMultiplayer() const;
    // True when pad vibration is allowed for the player: the game has no
    // state machine of its own yet, so every player in range is in normal play.
    virtual bool PadVibrationCheck(int player) const { return player >= 0 && player < 8; }

protected:
    Game();

private:
    static Game* instance;
};

// The per-player menu input.
class IGameInput {
public:
    virtual ~IGameInput() {}
    static IGameInput* Instance();
    // Updates the menu input once per frame.
    virtual void Run() {}
    // A press of a logical menu button in this frame. Button 0 (confirm) is
    // the cross button of the pad in the player's port.
    virtual bool IsPressed(int player, int button) const;
};
