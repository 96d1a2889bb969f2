// A game for the flow tests: no mode of its own, its player slots taken
// directly (no world holds player entities in these tests).
#pragma once

#include "game/flow/Game.h"

class FlowTestGame : public Game {
public:
    bool IsMultiplayer() const override { return false; }
    void Seat(int slot, int id) {
        players[slot].id = id;
        players[slot].out = 0;
        ++playerCount;
    }
};
