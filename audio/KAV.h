// The audio library's interfaces as the entity side uses them: sound
// resources, voices and 3D emitters with their command codes. The library
// itself (drivers, banks, mixing) provides the implementations.
#pragma once

#include "audio/KAVInterfaceIds.h"

namespace KAV {

// Commands of an emitter's command interface.
enum audioCommand : int {
    AUDIOCMD_RANGE = 4,    // near and far range: two floats
    AUDIOCMD_POSITION = 5, // three floats
    AUDIOCMD_VELOCITY = 6, // three floats
    AUDIOCMD_PRIORITY = 8, // unsigned 16-bit
};

// Voice states reported by an emitter.
enum SndVoiceStatus : int {
    SNDVOICE_PLAYING = 1,
    SNDVOICE_FINISHED = 8,
};

class ISndVoice {
public:
    virtual ~ISndVoice() {}
};

class ISndResource {
public:
    virtual ~ISndResource() {}
    // The resource's interface id (wave, wave stream, segment...).
    virtual int GetResourceID() const = 0;
    // The resource's private interface of that id, or null.
    virtual void* GetInterface(int id) = 0;
};

// The private wave and wave-stream interfaces: a first loop of length above
// 0 marks a looped sound.
class ISndPrivateWave {
public:
    virtual ~ISndPrivateWave() {}
    virtual int GetLoopLength(int loop) const = 0;
};
class ISndPrivateWaveStream {
public:
    virtual ~ISndPrivateWaveStream() {}
    virtual int GetLoopLength(int loop) const = 0;
};

class ISndEmitter {
public:
    virtual ~ISndEmitter() {}
    virtual ISndVoice* Play(ISndResource* sound) = 0;
    // Stops every voice of the sound (null: all).
    virtual void Stop(ISndResource* sound, int flags) = 0;
    virtual void Stop(ISndVoice* voice, int mode) = 0;
    virtual int GetStatus(ISndVoice* voice) = 0;
    virtual void Release() = 0;
    virtual void Set(int command, const void* value) = 0;
};

// True when the resource is a wave or wave stream whose first loop has a
// length above 0.
bool IsLoopedSound(ISndResource* sound);

} // namespace KAV
