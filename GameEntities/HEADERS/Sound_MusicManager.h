// The level's music manager entity, as far as the game world uses it.
#pragma once

#include <string>

class Sound_MusicManager {
public:
    virtual ~Sound_MusicManager() {}
    // Switches the level's music to the named track.
    virtual void ChangeMusicTrack(const char* track) { currentTrack = track ? track : ""; }
    std::string currentTrack;
};
