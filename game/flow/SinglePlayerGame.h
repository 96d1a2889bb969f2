// The campaign's game (game type 0): over the base game it restores the
// restart records (Game::MissionSaveDataCheck), counts the gang leaders for
// the difficulty, runs the single-player flow machine (slot 0) and the
// confirmation machine (slot 5), draws world markers over each team agent's
// marked target (event 9) and over the gang leaders still to be arrested
// (event 15), counts gang leaders arrested and killed (events 10-12), ends
// the mission when a player or an agent dies (events 1 and 2) and shows one
// prioritised hint as player 0's main message (events 13 and 14).
#pragma once

#include "game/flow/Game.h"

// Event 9: {agent index 0-2, target entity id or -1}.
struct GameAgentTarget {
    std::int32_t agent;
    std::int32_t target;
};

class SinglePlayerGame : public Game {
public:
    static constexpr int kAgents = 3;
    static constexpr int kGangLeaders = 5;
    // The door hint: the leader's door control sends it as key and text.
    static constexpr std::uint32_t kDoorHint = 0x4159a2f7u;
    static constexpr float kHintTime = 3.0f;
    SinglePlayerGame();
    ~SinglePlayerGame() override;
    void RegisterPlayer(int entityId) override;
    void Run(float dt) override;
    int NotifyGameEvent(GameEventID_e event, void* value) override;
    bool IsMultiplayer() const override { return false; }
    // Only while the flow machine is in "normalPlay".
    bool IsPlayerInControl() const override;

    // A message to one player is written here and never shown.
    char16_t scratch[GameMessageBuffer::kChars] = {};
    // The hint shown as player 0's main message: priority (-1 none), time left.
    int hintPriority = -1;
    float hintTimer = 0.0f;
    int hintSpare = 0;
    // The gang leaders still to be arrested (-1 free) and their cuff markers.
    GangLeaderList gangLeaders;
    GameHUDMarker* cuffMarkers[kGangLeaders] = {};

    // The marked target of each agent index, -1 none.
    int agentTargets[kAgents] = {-1, -1, -1};
    // Marker k follows agent k's target: icon_target1-3 (in view, hidden,
    // at the edge) in the agent's colour.
    GameHUDMarker* targetMarkers[kAgents] = {};
    // What each marker showed on the last view drawn (for the trace).
    int shownMarkers[kAgents] = {0, 0, 0};

private:
    // Shows a hint when the current priority is below the threshold.
    bool ShowHint(int threshold, int priority, unsigned int colour, unsigned int textId);
};
