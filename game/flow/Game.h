// The game object: the rules of the game type being played.
#pragma once

struct RESTART_INFO;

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
    virtual int GetPlayerID(int slot) const;
    // Draws the game's menus over the world; until the menu renderer exists
    // it draws the console-requirement messages only.
    virtual void Render(float dt);
    // True in multiplayer game types.
    virtual bool IsMultiplayer() const;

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
