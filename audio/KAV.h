// The audio library's interfaces: the engine, its resource manager, players
// (sound groups), emitters and voices, the drivers, and the interfaces the
// game implements for it (timer, files, registration callback, listener).
#pragma once

#include <cstdint>

#include "Components/MathLib/vector.h"
#include "audio/Common/SndResource.h"
#include "audio/KAVInterfaceIds.h"

namespace KAV {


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
    SNDVOICE_PLAYING = 2,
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
    virtual int Set(int command, const void* value) = 0;
    virtual int Get(int command, void* value) {
        (void)command;
        (void)value;
        return 0;
    }
};

// One ramp of a named sound-bank parameter: `steps` values from `start`,
// `step` apart.
struct _PARAMETER_ENTRY {
    std::uint16_t value = 0; // kept with the control, not read
    std::uint16_t steps = 0;
    float step = 0.0f;
    float start = 0.0f;
    const char* name = nullptr;
};
struct _PARAMETER_CONTROL_DESC {
    std::uint32_t count = 0;
    const _PARAMETER_ENTRY* entries = nullptr;
};

// One playing instance of a sound.
class ISndVoice : public ISndInterface, public ISndCommand {
public:
    // 0 made, 1 ready, 2 playing, 3 crossfading, 4 awaiting a music
    // transition, 5 deferred, 6 paused, 7 stopping, 8 done.
    enum eState : int {
        STATE_NONE = 0,
        STATE_READY = 1,
        STATE_PLAYING = 2,
        STATE_CROSSFADE = 3,
        STATE_TRANSITION = 4,
        STATE_DEFERRED = 5,
        STATE_PAUSED = 6,
        STATE_STOPPING = 7,
        STATE_DONE = 8,
    };
    // The defaults serve stand-ins that only count plays.
    void* GetInterface(const IInterface&, void* = nullptr) override { return nullptr; }
    int Set(int, const void*) override { return 0; }
    virtual unsigned AddRef() { return 1; }
    virtual unsigned Release() { return 1; }
    virtual int GetState() const { return STATE_DONE; }
    virtual unsigned GetFlags() const { return 0; }
    virtual int GetControlID() const { return -1; }
    virtual const char* GetFriendlyName() { return ""; }
    virtual void SetParameterControl(const _PARAMETER_CONTROL_DESC*) {}
    virtual int Enumerate(const IInterface&, unsigned* cookie, void** out) {
        if (cookie) *cookie = 0;
        if (out) *out = nullptr;
        return 0;
    }
};

class ISndEmitter : public ISndInterface, public ISndCommand {
public:
    // What CreateInterface(IID_ISndEmitter) reads.
    struct _INTERFACE_DESC {
        std::uint32_t flags = 0; // 0x2: positional (owns a 3D context)
        std::uint16_t buffer = 1;
        std::uint16_t priority = 0;
    };
    void* GetInterface(const IInterface&, void* = nullptr) override { return nullptr; }
    virtual unsigned AddRef() { return 1; }
    virtual unsigned Release() = 0;
    virtual ISndVoice* Play(ISndResource* sound) = 0;
    // Stops every voice of the sound on this emitter (null: all).
    virtual int Stop(ISndResource* sound, int flags) = 0;
    virtual int Stop(ISndVoice* voice, int flags) = 0;
    // The first voice on this emitter playing the sound (null: any voice
    // not done); null when none.
    virtual ISndVoice* GetStatus(ISndResource* sound) {
        (void)sound;
        return nullptr;
    }
    // The voice's state while it plays on this emitter, else 8 (done).
    virtual int GetStatus(ISndVoice* voice) = 0;
    virtual int Enumerate(const IInterface&, unsigned* cookie, void** out) {
        if (cookie) *cookie = 0;
        if (out) *out = nullptr;
        return 0;
    }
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
    enum eAttributes : int { ATTR_VOLUME = 1, ATTR_PITCH = 2, ATTR_VOLUME2 = 4, ATTR_FADE = 8, ATTR_LEVEL = 0x10 };
    // What CreateInterface(IID_ISndPlayer) reads; GetInterface(IID_ISndPlayer)
    // takes the address of the name.
    struct _INTERFACE_DESC {
        const char* name = nullptr;
    };
    virtual const char* GetName() const = 0;
    virtual void SetAttribute(eAttributes attribute, float value) = 0;
    virtual float GetAttribute(eAttributes attribute) const = 0;
    // Parameter controls act on voices: a player ignores them.
    virtual void SetParameterControl(const _PARAMETER_CONTROL_DESC* desc) = 0;
    virtual void StopAllSounds() = 0;
    virtual void Pause(bool pause) = 0;
    // IID_ISndEmitter with an ISndEmitter::_INTERFACE_DESC: a new emitter
    // holding one reference for the caller.
    virtual void* CreateInterface(const IInterface& id, void* desc) = 0;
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
    virtual const MathLib::Vec3f& GetPosition() const = 0;
    virtual const MathLib::Vec3f& GetVelocity() const = 0;
    virtual const MathLib::Vec3f& GetForwards() const = 0;
    virtual const MathLib::Vec3f& GetUpVector() const = 0;
};

class ISndTimer {
public:
    virtual ~ISndTimer() {}
    // Milliseconds.
    virtual std::int64_t GetTime() const = 0;
};


// The 16 bytes handed to the driver at start-up (it ignores them).
struct _OBJECTGUID {
    std::uint8_t bytes[16] = {};
};

class ISndSystem : public ISndInterface {
public:
    struct _INTERFACE_DESC {
        ISndTimer* timer = nullptr;
        ISndFileManager* fileManager = nullptr;
        std::uint32_t buffers2 = 0; // sound buffers of kind 0x2 alive at once
        std::uint32_t buffers4 = 0; // sound buffers of kind 0x4
        std::uint32_t streams = 0;  // stream buffers (kind 0x8)
        std::uint32_t spare = 0;    // kept, read by nothing
        _OBJECTGUID guid;
    };
    // Makes the engine on the first call with a descriptor; null only queries.
    static ISndSystem* GetInstance(_INTERFACE_DESC* desc);
    static ISndSystem* _instance;
    virtual unsigned AddRef() = 0;
    virtual unsigned Release() = 0;
    virtual void* CreateInterface(const IInterface& id, void* desc) = 0;
    virtual void Reset(bool release) = 0;
    virtual void Render(ISndCamera* camera) = 0;
    // Stops every voice playing a resource of the group (0xDEADBEEF: every
    // voice); true once the engine was already idle.
    virtual int FlushPendingAllocations(int group) = 0;
    virtual int Enumerate(const IInterface& id, unsigned* cookie, ISndInterface** out) = 0;
};

// True when the resource is a wave or wave stream whose first loop has a
// length above 0.
bool IsLoopedSound(ISndResource* sound);

// ASCII capitals lowered, runs of backslashes reduced to one.
void NormaliseSoundName(const char* in, char* out, int outSize);

} // namespace KAV
