// The game object: the rules of the game type being played.
#pragma once

#include <cstdint>
#include <vector>

#include "hud/GameHud.h"

class RESTART_INFO;

// Events the game objects are told about.
enum GameEventID_e : int {
    GAME_EVENT_PLAYER_DIED = 0,       // {victim id, killer id or -1, DamageInfo*}
    GAME_EVENT_PLAYER_DEATH_OVER = 1, // {player id}
    GAME_EVENT_PLAYER_EYE = 4,        // {player id, eye position*}, once per first-person pass
    GAME_EVENT_HUD_UPDATE = 5,        // {player*, frame time} from every HUD's update
    GAME_EVENT_HUD_PRERENDER = 6,     // {player*} before a player's view is drawn
    GAME_EVENT_HUD_POSTRENDER = 7,    // {player*} after it
    GAME_EVENT_AGENT_TARGET = 9,      // GameAgentTarget: an agent's marked target (the campaign game)
    GAME_EVENT_HUD_MESSAGE = 13,      // GameHudMessage: a line in one player's message buffer
    GAME_EVENT_NOTICE = 14,           // GameNotice: a line of a text id for every player
    GAMEEVENT_TIME_ATTACK_ADD_TIME = 8,
    GAMEEVENT_GANG_LEADER_KILLED = 10,
    GAMEEVENT_GANG_LEADER_HANDCUFFED = 11,
    GAMEEVENT_GANG_LEADER_KILLED_HANDCUFFED = 12,
};

// Event 13: the game opens a new line in the slot's message buffer (keyed
// by the text id, 0xFFFFFFFF none) and answers its text in `text`; the
// sender writes the text and its terminator (at most 127 characters).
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
    // event 8, an entity id for events 10 to 12, the packet's first word for
    // the player events) is kept in the event list, except the events 4 to 7
    // that are sent every frame. Event 13 opens a message line (true when it
    // did), event 14 gives every player a line.
    virtual bool NotifyGameEvent(GameEventID_e event, void* value);
    // Whether the player's HUD is drawn: never while the developer option
    // DebugOptionDisplayHUD is off.
    virtual bool ShouldHUDRender(int player);
    static std::uint8_t DebugOptionDisplayHUD;
    // Whether players may act now (always, until the game's states exist).
    virtual bool IsPlayerInControl() const { return true; }
    // The player number 0-3 of an entity, -1 when it is no player.
    int FindPlayerNum(int entityId) const;

    // The player entities register here when the level makes them: each
    // takes the next free slot (-1 when every slot is taken).
    static constexpr int kMaxPlayerSlots = 8;
    static int RegisterPlayer(int entityId);
    // The first player slot 0-3 no player holds, -1 when all four are taken.
    static int FindFreePlayerSlot();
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
    // One message buffer per player slot 0-3.
    GameMessageBuffer messageBuffers[4];
    // Where a player's message lines are drawn in its view (x, y, centred):
    // 280 left of the view's centre (120 with three or more players),
    // centred on it for a dead player.
    static void MessagePlacement(float left, float top, float right, float bottom, int players, bool alive, float& x,
                                 float& y, bool& centred);
    // Draws the game's menus over the world; until the menu renderer exists
    // it draws the console-requirement messages only.
    virtual void Render(float dt);
    // True in multiplayer game types.
    virtual bool IsMultiplayer() const;
    // Whether the split-screen games show markers over team mates and over
    // opponents (false outside them).
    virtual bool ShouldRenderFriendlyHUDMarkers() const { return false; }
    virtual bool ShouldRenderEnemyHUDMarkers() const { return false; }
    // True when pad vibration is allowed for the player: the game has no
    // state machine of its own yet, so every player in range is in normal play.
    virtual bool PadVibrationCheck(int player) const { return player >= 0 && player < 8; }

protected:
    Game();
    // The first Run of the level has been made; the mission has ended.
    bool firstRunDone = false;
    bool missionEnded = false;

private:
    static Game* instance;
};

// True for the competitive game types 2 to 7.
inline bool IsGameTypeCompetitiveMultiplayer(int type) {
    return type >= 2 && type <= 7;
}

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
