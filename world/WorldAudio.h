// The world's audio object: loads sounds, plays positional one-off sounds and
// makes the audio library's emitters for the entities.
#pragma once

#include "Components/MathLib/MathLib"
#include "audio/KAV.h"

class WorldCamera;

class IWorldAudio {
public:
    virtual ~IWorldAudio() {}
    // The named sound, or null when it cannot be loaded.
    virtual KAV::ISndResource* LoadSound(const char* name, int flags) = 0;
    // Plays a positional sound; a given done flag is set true when the sound
    // has ended (or could not be played at all).
    virtual KAV::ISndVoice* Play(KAV::ISndResource* sound, const MathLib::Vec3f& position, bool* done, float volume,
                                 float nearRange, float farRange) = 0;
    // An emitter of the named player, or null.
    virtual KAV::ISndEmitter* CreateEmitter(const char* player, unsigned int a, unsigned short b) = 0;
    // Forgets a done flag handed to Play: its owner is going away.
    virtual void WithdrawDoneFlag(bool* done) = 0;
    // The audio's frame, heard from the camera (null: a fixed listener).
    virtual void Update(WorldCamera* listener) { (void)listener; }
    // Stops what plays; a full reset also drops the level's sounds.
    virtual void Reset(bool full) { (void)full; }
};
