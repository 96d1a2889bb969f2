/*
 * Plays a random sound that suits the floor under an entity, for footsteps and for falling bodies.
 * Two fixed tables pair surface numbers with sound files; each manager loads its whole table at
 * the first play request and groups the sounds by surface. Both managers then hand their table to
 * PlayFromTable, which checks the entity, picks the list and plays one entry.
 */
#include "world/FootstepManager.h"

#include "Components/EntityLibs/Collisionable.h"
#include "world/World.h"

namespace {

struct FootstepRow {
    IFootstepManager::Foot foot;
    int surface;
    const char* sound;
};
// Rows with the same foot and surface are alternatives, not replacements: Left on surface 1 may
// play cement_l or L-stone. Surface 1 needs a row for both feet because it stands in for surfaces
// without one.
const FootstepRow kFootsteps[] = {
    {IFootstepManager::Left, 1, "Sfx\\Footsteps\\cement_l.wav"},
    {IFootstepManager::Right, 1, "Sfx\\Footsteps\\cement_r.wav"},
    {IFootstepManager::Left, 13, "Sfx\\Footsteps\\ftwater_L01.wav"},
    {IFootstepManager::Left, 13, "Sfx\\Footsteps\\ftwater_L02.wav"},
    {IFootstepManager::Left, 13, "Sfx\\Footsteps\\ftwater_L03.wav"},
    {IFootstepManager::Right, 13, "Sfx\\Footsteps\\ftwater_R01.wav"},
    {IFootstepManager::Right, 13, "Sfx\\Footsteps\\ftwater_R02.wav"},
    {IFootstepManager::Right, 13, "Sfx\\Footsteps\\ftwater_R03.wav"},
    {IFootstepManager::Left, 2, "Sfx\\Footsteps\\L-metal.wav"},
    {IFootstepManager::Right, 2, "Sfx\\Footsteps\\R-metal.wav"},
    {IFootstepManager::Left, 1, "Sfx\\Footsteps\\L-stone.wav"},
    {IFootstepManager::Right, 1, "Sfx\\Footsteps\\R-stone.wav"},
    {IFootstepManager::Left, 2, "Sfx\\Footsteps\\metal_gangway_l.wav"},
    {IFootstepManager::Right, 2, "Sfx\\Footsteps\\metal_gangway_r.wav"},
    {IFootstepManager::Left, 11, "Sfx\\Footsteps\\carpet_l.wav"},
    {IFootstepManager::Right, 11, "Sfx\\Footsteps\\carpet_r.wav"},
    {IFootstepManager::Left, 19, "Sfx\\Footsteps\\snow_L.wav"},
    {IFootstepManager::Right, 19, "Sfx\\Footsteps\\snow_R.wav"},
    {IFootstepManager::Left, 3, "Sfx\\Footsteps\\wood_L.wav"},
    {IFootstepManager::Right, 3, "Sfx\\Footsteps\\wood_R.wav"},
};

struct BodyFallRow {
    int surface;
    const char* sound;
};
// Surfaces 2 and 3 have no row here, so a fall on them uses the two sounds of surface 1.
const BodyFallRow kBodyFalls[] = {
    {13, "Sfx\\Strat-specific\\Enemy-Bodyfalls\\bodyfall-water01.wav"},
    {13, "Sfx\\Strat-specific\\Enemy-Bodyfalls\\bodyfall-water02.wav"},
    {1, "Sfx\\Strat-specific\\Enemy-Bodyfalls\\generic-surface01.wav"},
    {1, "Sfx\\Strat-specific\\Enemy-Bodyfalls\\generic-surface02.wav"},
    {11, "Sfx\\Strat-specific\\Enemy-Bodyfalls\\generic-surface03.wav"},
    {11, "Sfx\\Strat-specific\\Enemy-Bodyfalls\\generic-surface04.wav"},
    {19, "Sfx\\Strat-specific\\Enemy-Bodyfalls\\generic-surface05.wav"},
    {19, "Sfx\\Strat-specific\\Enemy-Bodyfalls\\generic-surface06.wav"},
};

// A random sound of the surface's list, or of surface 1's at half volume.
void PlayFromTable(BrondelsWorld* world, SoundTable& table, ENTITYcollisionable* entity, float volume) {
    if (!entity || !entity->IsOnFloor()) return;
    auto it = table.find(entity->GetFloorMaterial());
    if (it == table.end()) {
        it = table.find(1);
        // Replaces the requested volume: a footstep asked for at 1.0 drops to 0.5, while a body
        // fall already comes in at 0.5.
        volume = 0.5f;
    }
    if (it == table.end() || it->second.empty() || !world) return;
    int n = static_cast<int>(it->second.size());
    int pick = world->WORLDRandRangeInt(0, n);
    // Keeps the index valid whether or not the random range includes n: with two sounds, a pick of
    // 2 becomes 0.
    if (pick < 0 || pick >= n) pick = 0;
    entity->Sound_PlayWithVolume(it->second[static_cast<std::size_t>(pick)], volume, nullptr, 0);
}

} // namespace

IFootstepManager* IFootstepManager::Create(BrondelsWorld* world) {
    return new FootstepManager(world);
}

IBodyFallManager* IBodyFallManager::Create(BrondelsWorld* world) {
    return new BodyFallManager(world);
}

void FootstepManager::AddFootstepSound(Foot foot, int surface, KAV::ISndResource* sound) {
    GetMap(foot)[surface].push_back(sound);
}

void FootstepManager::PlayFootstepSoundOnEntity(ENTITYcollisionable* entity, Foot foot) {
    // Loading comes before the entity is checked, so even a call with a null or airborne entity
    // fills the table. It is not tried again afterwards, whatever LoadSound returned. Without a
    // world the lists get null entries, which PlayFromTable does not reach because it returns
    // first.
    if (!loaded) {
        for (const FootstepRow& row : kFootsteps)
            AddFootstepSound(row.foot, row.surface, world ? world->LoadSound(row.sound) : nullptr);
        loaded = true;
    }
    PlayFromTable(world, GetMap(foot), entity, 1.0f);
}

void BodyFallManager::AddBodyFallSound(int surface, KAV::ISndResource* sound) {
    table[surface].push_back(sound);
}

void BodyFallManager::PlayBodyFallSoundOnEntity(ENTITYcollisionable* entity) {
    // Same one-time loading as for footsteps.
    if (!loaded) {
        for (const BodyFallRow& row : kBodyFalls)
            AddBodyFallSound(row.surface, world ? world->LoadSound(row.sound) : nullptr);
        loaded = true;
    }
    PlayFromTable(world, table, entity, 0.5f);
}
