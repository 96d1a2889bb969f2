// The audio library's interfaces: the engine, its resource manager, players
// (sound groups), emitters and voices, the drivers, and the interfaces the
// game implements for it (timer, files, registration callback, listener).
#pragma once

#include <cstdint>

#include "audio/Common/SndResource.h"
#include "audio/KAVInterfaceIds.h"

namespace KAV {

using IInterface = int;

// Commands of an emitter's command interface.
enum audioCommand : int {
    AUDIOCMD_HEADMODE = 3, // uint32: 0 world, 1 listener-relative, 2 no attenuation
    AUDIOCMD_RANGE = 4,    // near and far range: two floats
    AUDIOCMD_POSITION = 5, // three floats
    AUDIOCMD_VELOCITY = 6, // three floats
    AUDIOCMD_PRIORITY = 8, // unsigned 16-bit
};
// Commands of a voice.
enum voiceCommand : int {
    VOICECMD_VOLUME = 1, // float 0..1
    VOICECMD_PITCH = 2,  // float ratio 0.001..4
};

// Voice states reported by an emitter.
enum SndVoiceStatus : int {
    SNDVOICE_PLAYING = 1,
    SNDVOICE_FINISHED = 8,
};


class ISndInterface {
public:
    virtual ~ISndInterface() {}
    virtual void* GetInterface(const IInterface& id, void* desc = nullptr) = 0;
};

class ISndCommand {
public:
    virtual ~ISndCommand() {}
    virtual void Set(int command, const void* value) = 0;
};

class ISndVoice : public ISndCommand, public ISndInterface {
public:
    void Set(int, const void*) override {}
    // IID_ISndResource: the resource the voice plays.
    void* GetInterface(const IInterface&, void*) override { return nullptr; }
};


class ISndEmitter : public ISndCommand {
public:
    virtual ISndVoice* Play(ISndResource* sound) = 0;
    // Stops every voice of the sound (null: all).
    virtual void Stop(ISndResource* sound, int flags) = 0;
    virtual void Stop(ISndVoice* voice, int mode) = 0;
    // SNDVOICE_FINISHED when the voice is none or no longer one of this
    // emitter's sounding voices, else SNDVOICE_PLAYING.
    virtual int GetStatus(ISndVoice* voice) = 0;
    // With no resource: 0 when no voice sounds, non-zero while one does.
    virtual int GetStatus(ISndResource* sound) {
        (void)sound;
        return 0;
    }
    virtual void Release() = 0;
};

// What a game may install in a control table to pick variations and gate
// sounds by group: the current group's name (or null) and a selection value.
class ISndGroupSelector {
public:
    virtual ~ISndGroupSelector() {}
    virtual const char* GetCurrentGroup() = 0;
    virtual unsigned int GetCurrentValue() = 0;
};

struct _VOICE_PROPERTIES;

// A sound bank's control table: named controls played on an emitter.
class ISndCtrlParam {
public:
    virtual ~ISndCtrlParam() {}
    // Returns the previously installed selector.
    virtual ISndGroupSelector* InstallGroupSelector(ISndGroupSelector* selector) {
        (void)selector;
        return nullptr;
    }
    // -1 for a null or unknown name (compared without ASCII case).
    virtual int GetIDFromControlName(const char* name) = 0;
    virtual int EnumerateControls(unsigned int* cursor, const char** name) {
        (void)cursor;
        if (name) *name = nullptr;
        return 0;
    }
    virtual int Enumerate(const IInterface& id, unsigned int* cursor, ISndInterface** out) {
        (void)id;
        (void)cursor;
        if (out) *out = nullptr;
        return 0;
    }
    virtual int GetProperties(int id, _VOICE_PROPERTIES* properties) {
        (void)id;
        (void)properties;
        return 0;
    }
    // 1 when a voice started.
    virtual int Play(int id, ISndEmitter* emitter, unsigned flags, ISndVoice** voice) = 0;
    // The control's voices (-1: every voice of the table), or the one given.
    virtual int Stop(int id, unsigned flags, ISndVoice* voice) {
        (void)id;
        (void)flags;
        (void)voice;
        return 1;
    }
};


class ISndPlayer : public ISndInterface {
public:
    enum eAttributes : int { ATTR_VOLUME = 1, ATTR_FADE = 8, ATTR_LEVEL = 0x10 };
    virtual const char* GetName() const = 0;
    virtual void SetAttribute(eAttributes attribute, float value) = 0;
    virtual float GetAttribute(eAttributes attribute) const = 0;
    virtual void StopAllSounds() = 0;
    virtual void Pause(bool pause) = 0;
    // IID_ISndEmitter with an EmitterDesc: a new emitter owned by the caller.
    virtual void* CreateInterface(const IInterface& id, void* desc) = 0;
};

// What a player's CreateInterface(IID_ISndEmitter) reads.
struct EmitterDesc {
    std::uint32_t flags = 0; // 0x2: positional
    std::uint16_t buffer = 1;
    std::uint16_t priority = 0;
};


struct _I3DL2PROPERTIES;

// The listener: the camera's position, velocity and orientation, and the
// reverb setting sent to the sound module.
class ISndDriver3D {
public:
    virtual void* GetInterface(const IInterface& id, void* desc = nullptr) = 0;
    virtual void SetPosition(const float* position) = 0;
    virtual void SetVelocity(const float* velocity) = 0;
    // The up vector, then the forwards vector.
    virtual void SetOrientation(const float* up, const float* forwards) = 0;
    virtual void SetDistanceFactor(float factor) = 0;
    virtual int SetReverb(_I3DL2PROPERTIES* properties) = 0;
    virtual int SetReverb(ISndReverbParam* reverb) = 0;
    virtual const float* GetPosition() = 0;
    virtual const float* GetVelocity() = 0;
    virtual const float* GetForwards() = 0;
    virtual const float* GetUpwards() = 0;
    virtual ~ISndDriver3D() {}
};

class ISndDriver {
public:
    virtual void* GetInterface(const IInterface& id, void* desc = nullptr) = 0;
    virtual void EnableHeadphones(bool on) = 0;
    // Binds and starts the sound module (the image is not used: null).
    virtual bool DownloadImage(ISndResource* image) = 0;
    // Copies main-memory bytes into sound memory; 0 when not bound or a
    // piece was left out.
    virtual int DownloadData(void* destination, void* source, int size) = 0;
    virtual void* GetEffectsImageDescriptor() = 0;
    virtual int Set(unsigned code, const void* value) = 0;
    virtual int Get(unsigned code, void* value) = 0;
    virtual ~ISndDriver() {}
};

class ISndCamera {
public:
    virtual ~ISndCamera() {}
    virtual const float* GetPosition() = 0;
    virtual const float* GetVelocity() = 0;
    virtual const float* GetForwards() = 0;
    virtual const float* GetUpVector() = 0;
};

class ISndTimer {
public:
    virtual ~ISndTimer() {}
    // Milliseconds.
    virtual std::int64_t GetTime() const = 0;
};


class ISndSystem {
public:
    struct _INTERFACE_DESC {
        ISndTimer* timer = nullptr;
        ISndFileManager* fileManager = nullptr;
        unsigned counts[4] = {0, 0, 0, 0};
    };
    virtual ~ISndSystem() {}
    // Makes the engine on the first call with a descriptor; null only queries.
    static ISndSystem* GetInstance(_INTERFACE_DESC* desc);
    virtual void* GetInterface(const IInterface& id, void* desc = nullptr) = 0;
    virtual void* CreateInterface(const IInterface& id, void* desc) = 0;
    virtual bool Enumerate(const IInterface& id, unsigned* cursor, ISndInterface** out) = 0;
    virtual void Render(ISndCamera* camera) = 0;
    virtual void Reset(bool force) = 0;
    virtual void Release() = 0;
    // Stops every voice playing a resource of the group; non-zero once
    // nothing remains to be done.
    virtual int FlushPendingAllocations(int) { return 1; }
};

// True when the resource is a wave or wave stream whose first loop has a
// length above 0.
bool IsLoopedSound(ISndResource* sound);

// ASCII capitals lowered, runs of backslashes reduced to one.
void NormaliseSoundName(const char* in, char* out, int outSize);

} // namespace KAV
