// The player entities of the running world, for tests whose boot hooks
// steer them frame by frame (placing, holding, hiding or sparing them).
#pragma once

#include <vector>

#include "game/player/Player.h"
#include "world/WorldEntities.h"

// Calls `f` with each player entity of the running world (none without one).
template <class F>
void ForEachWorldPlayer(F&& f) {
    WorldEntities* world = EntityWorld();
    if (!world) return;
    std::vector<Entity*> all;
    world->GetActiveEntitiesFromWorld(all);
    for (Entity* e : all)
        if (auto* player = dynamic_cast<ENTITYVEXAPlayer*>(e)) f(*player);
}

// Keeps every player from harm: for scenes about something else, where the
// level's enemies would otherwise hurt or kill the player.
inline void KeepThePlayerFromHarm() {
    ForEachWorldPlayer([](ENTITYVEXAPlayer& player) { player.Invulnerable = true; });
}
