// The audio library's interfaces: the engine, its resource manager, players
// (sound groups), emitters and voices, the drivers, and the interfaces the
// game implements for it (timer, files, registration callback, listener).
#pragma once

#include <cstdint>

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

// Descriptor flags.
enum : std::uint32_t {
    OBJDESC_PERSISTENT = 0x01,
    OBJDESC_NAMED = 0x02,
    OBJDESC_MEMORY = 0x08, // memory pointer and length
    OBJDESC_FILE = 0x10,
    OBJDESC_NOLOAD = 0x20, // find only; with OBJDESC_MEMORY, by memory block
    OBJDESC_NOREGISTER = 0x40,
    OBJDESC_MEMFILE = 0x80, // the file is a memory file over the block
    OBJDESC_GROUP = 0x100,
};

class ISndFile;

// A resource descriptor: flags, then the name, then the file.
struct _OBJECTDESC {
    static constexpr int kNameSize = 256;
    std::uint32_t flags = 0;
    char name[kNameSize] = {};
    ISndFile* file = nullptr;
    const void* memory = nullptr;
    std::uint32_t memoryLength = 0;
    int group = 0;
};

// RIFF form codes of the resources the library makes.
constexpr std::uint32_t kFormDataBank = 0x61746164; // "data"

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

class ISndResource {
public:
    virtual ~ISndResource() {}
    virtual void* GetInterface(const IInterface& id, void* desc = nullptr) = 0;
    // The resource's kind as an interface id (wave, reverb, data bank...).
    virtual int GetResourceID() const = 0;
    // Copies the descriptor with the name; false when there is none.
    virtual bool GetDescriptor(_OBJECTDESC* desc) {
        (void)desc;
        return false;
    }
    virtual void AddRef() {}
    virtual void Release() {}
    // Sets the fields the descriptor's mask names (the name with its memory
    // fields, the file); false when none applies.
    virtual bool SetDescriptor(_OBJECTDESC* desc) {
        (void)desc;
        return false;
    }
};

// The private wave and wave-stream interfaces: a first loop of length above
// 0 marks a looped sound.
class ISndPrivateWave {
public:
    virtual ~ISndPrivateWave() {}
    virtual int GetLoopLength(int loop) const = 0;
    // Where the samples start in sound memory.
    virtual std::uint32_t GetDataStart() const { return 0; }
    virtual void SetDataStart(std::uint32_t) {}
};
class ISndPrivateWaveStream {
public:
    virtual ~ISndPrivateWaveStream() {}
    virtual int GetLoopLength(int loop) const = 0;
    // The byte position of the samples in the stream's file.
    virtual std::uint32_t GetPlayStart() const { return 0; }
    virtual void SetPlayStart(std::uint32_t) {}
};
// A reverb setting; the driver applies it.
class ISndReverbParam {
public:
    // The setting's info: the reverb mode word, then the left and right
    // depths in millibels.
    struct Info {
        std::uint32_t mode = 0;
        std::int16_t left = -10000;
        std::int16_t right = -10000;
    };
    virtual ~ISndReverbParam() {}
    // False when the setting carries no info.
    virtual bool GetInfo(Info* info) {
        (void)info;
        return false;
    }
    // The setting's registered name, for the sound log (null: none).
    virtual const char* GetName() { return nullptr; }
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

// A control-parameter set: named controls played on an emitter.
class ISndCtrlParam {
public:
    virtual ~ISndCtrlParam() {}
    virtual int GetIDFromControlName(const char* name) = 0;
    virtual int Play(int id, ISndEmitter* emitter, unsigned flags, ISndVoice** voice) = 0;
};

class ISndDataBank {
public:
    virtual ~ISndDataBank() {}
    virtual void SetDescriptor(_OBJECTDESC* desc) = 0;
    virtual void Release() = 0;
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

class ISndRsrcCallback {
public:
    virtual ~ISndRsrcCallback() {}
    virtual void OnPreRegister(_OBJECTDESC* desc) = 0;
};

class ISndRsrcManager {
public:
    virtual ~ISndRsrcManager() {}
    virtual ISndResource* Load(_OBJECTDESC* desc) = 0;
    virtual ISndResource* CreateObject(std::uint32_t form, unsigned flags) = 0;
    virtual void InstallCallback(ISndRsrcCallback* callback) = 0;
    // Removes the resource from the manager; false when it was not there.
    virtual bool UnRegister(ISndResource*) { return false; }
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

class ISndFile {
public:
    virtual void* GetInterface(const IInterface& id, void* desc = nullptr) = 0;
    virtual ~ISndFile() {}
    virtual unsigned AddRef() = 0;
    virtual unsigned Release() = 0;
    virtual bool eof() = 0;
    virtual unsigned fsize() = 0;
    virtual unsigned ftell() = 0;
    virtual int fseek(int offset, unsigned origin) = 0;
    virtual unsigned fread(void* buffer, unsigned size, unsigned count) = 0;
    virtual unsigned fwrite(const void*, unsigned, unsigned) { return 0; }
    virtual int GetMethod() { return 0; }
    virtual int GetHandle() { return -1; }
    virtual unsigned GetHandleOffset() { return 0; }
    virtual void SetAsyncCallback(void (*)(void*), void*) {}
    virtual const char* name() = 0;
};

class ISndFileManager {
public:
    virtual void* GetInterface(const IInterface& id, void* desc = nullptr) = 0;
    virtual ~ISndFileManager() {}
    virtual ISndFile* OpenFile(_OBJECTDESC* desc) = 0;
    virtual void SetSearchDirectory(const char*) {}
    virtual const char* GetSearchDirectory() { return nullptr; }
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
