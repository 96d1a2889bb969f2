// Step and body-fall sounds by floor surface.
#pragma once

#include <map>
#include <vector>

#include "world/WorldManagers.h"

using SoundTable = std::map<int, std::vector<KAV::ISndResource*>>;

class FootstepManager : public IFootstepManager {
public:
    explicit FootstepManager(BrondelsWorld* w) : world(w) {}
    void PlayFootstepSoundOnEntity(ENTITYcollisionable* entity, Foot foot) override;
    void AddFootstepSound(Foot foot, int surface, KAV::ISndResource* sound);
    // Any value other than Left selects the right foot's table.
    SoundTable& GetMap(Foot foot) { return foot == Left ? left : right; }
    bool IsLoaded() const { return loaded; }

private:
    SoundTable left, right;
    // May be null: the tables are then filled with null entries and nothing is played.
    BrondelsWorld* world;
    // Set by the first play request, not by AddFootstepSound; sounds added earlier stay in front
    // of the built-in ones.
    bool loaded = false;
};

class BodyFallManager : public IBodyFallManager {
public:
    explicit BodyFallManager(BrondelsWorld* w) : world(w) {}
    void PlayBodyFallSoundOnEntity(ENTITYcollisionable* entity) override;
    void AddBodyFallSound(int surface, KAV::ISndResource* sound);
    SoundTable& GetMap() { return table; }
    bool IsLoaded() const { return loaded; }

private:
    // Surface number to its alternative sounds, one of which is picked at random.
    SoundTable table;
    BrondelsWorld* world;
    bool loaded = false;
};
