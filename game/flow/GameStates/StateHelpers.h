// The small helpers every in-game state shares: its game state data, state
// names and machines' current states, a player's presence, and pausing the
// world.
#pragma once

#include "game/flow/State.h"

struct GameStateData;
class IStateMachine;

// The game's state data a state runs on (its context's user pointer).
GameStateData* DmsData(const IState::Context& c);
// Whether a state name is the named state's (null is none).
bool DmsIs(const char* a, int name);
// Whether a machine (null is none) is in the named state.
bool DmsMachineIn(IStateMachine* machine, int name);
// Whether a player holds the slot in the state data's game (else the running game).
bool DmsPresent(const GameStateData* data, int slot);
// The world paused, its sounds with it.
void DmsPauseWorld();
// Whether the world is paused (no world: not).
bool DmsWorldPaused();
