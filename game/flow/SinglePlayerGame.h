// The campaign's game (game type 0) in its least form: over the base game it
// keeps each team agent's marked target (event 9 from the agents) and draws
// a world marker over it on the player's view (events 6 and 7 from the
// HUD). The flow machine, the hints, the gang leaders' cuff markers and the
// restart record are the game flow's own and not here: every other event
// takes the base game's handling.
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
    bool NotifyGameEvent(GameEventID_e event, void* value) override;
    bool IsMultiplayer() const override { return false; }

    // The marked target of each agent index, -1 none.
    int agentTargets[kAgents] = {-1, -1, -1};
    // Marker k follows agent k's target: icon_target1-3 (in view, hidden,
    // at the edge) in the agent's colour.
    GameHUDMarker* targetMarkers[kAgents] = {};
    // What each marker showed on the last view drawn (for the trace).
    int shownMarkers[kAgents] = {0, 0, 0};
};
