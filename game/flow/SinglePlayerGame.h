// The campaign's game (game type 0) in its least form: over the base game it
// restores the restart records (Game::MissionSaveDataCheck), counts the gang
// leaders for the difficulty, runs the confirmation machine (slot 5), keeps
// each team agent's marked target (event 9 from the agents) and draws a
// world marker over it on the player's view (events 6 and 7 from the HUD).
// Until the campaign's flow machine exists it plays the least normal play
// (the mission ends on the world's flags or a failed mandatory objective)
// and raises every occupied slot's show-messages flag each frame, so the
// message lines show. The hints and the gang leaders' cuff markers are the
// single-player flow's: every other event takes the base game's handling.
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
    SinglePlayerGame();
    ~SinglePlayerGame() override;
    void Run(float dt) override;
    int NotifyGameEvent(GameEventID_e event, void* value) override;
    bool IsMultiplayer() const override { return false; }

    // The marked target of each agent index, -1 none.
    int agentTargets[kAgents] = {-1, -1, -1};
    // Marker k follows agent k's target: icon_target1-3 (in view, hidden,
    // at the edge) in the agent's colour.
    GameHUDMarker* targetMarkers[kAgents] = {};
    // What each marker showed on the last view drawn (for the trace).
    int shownMarkers[kAgents] = {0, 0, 0};
};
