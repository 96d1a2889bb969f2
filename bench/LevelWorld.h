// Ends a benchmark's level world as a quit does: the level first, then the
// world, the entities it left, the game and its players, so the next
// benchmark starts from nothing.
#pragma once

#include <memory>

#include "Components/EntityLibs/EntityFactory.h"
#include "game/flow/Game.h"
#include "world/World.h"

namespace benchworld {

inline void QuitLevelWorld(std::unique_ptr<BrondelsWorld>& world) {
    world->WorldLevelQuit();
    theWorld = nullptr;
    world.reset();
    theEntityList.Clear();
    delete Game::Instance();
    Game::ClearPlayers();
}

} // namespace benchworld
