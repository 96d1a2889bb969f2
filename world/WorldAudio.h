// The world's audio: the game's one front to the audio library. Turns sound
// names into registered sounds, makes sound groups and emitters, plays
// positional one-shots until they end, sets group volumes, pauses and fades,
// and places the listener once a frame.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Components/MathLib/MathLib"
#include "audio/KAV.h"

class WorldCamera;
namespace ZULD {
struct AnimationTrigger;
class Skeleton;
} // namespace ZULD

// The audio engine; null until the game world's SoundInit makes it.
extern KAV::ISndSystem* theSndSystem;

class IWorldAudio {
public:
    virtual ~IWorldAudio() {}
    // Stops what plays and drops the data banks; force is passed to the engine.
    virtual void Reset(bool force) = 0;
    // The audio's frame, heard from the camera (null: a fixed listener).
    virtual void Update(WorldCamera* camera) = 0;
    // The registered sound of that name (case and doubled backslashes
    // ignored), not owned by the caller; null when it is not registered.
    virtual KAV::ISndResource* LoadSound(const char* name, unsigned int flags) = 0;
    // An emitter of the named group, owned by the caller; null without one.
    virtual KAV::ISndEmitter* CreateEmitter(const char* group, unsigned int flags, unsigned short priority) = 0;
    // Plays a positional one-shot; a given done flag is set true when the
    // sound has ended, was cut short or could not be played at all.
    virtual void Play(KAV::ISndResource* sound, const MathLib::Vec3f& position, float volume, float minDistance,
                      float maxDistance, bool* done) = 0;
    virtual KAV::ISndSystem* GetSndSystem() = 0;
    virtual void Pause(bool pause) = 0;
    // Plays one control of a control set, or a plain wave, on the emitter.
    virtual void Play(const char* soundName, const char* controlName, KAV::ISndEmitter* emitter) = 0;
    virtual void SetVolume(const char* group, float volume) = 0;
    virtual float GetVolume(const char* group) = 0;
    // Fades every group but "Global", "Music" and "Speaker".
    virtual void SetFade(float fade) = 0;
    virtual KAV::ISndPlayer* CreatePlayer(const char* group) = 0;
    // Forgets a done flag handed to Play or to the radio: its owner is going away.
    virtual void WithdrawDoneFlag(bool* done) = 0;

    static IWorldAudio* Create();
    // The animation library's handler of "Sound" triggers.
    static bool AnimationSoundHandler(const ZULD::AnimationTrigger* trigger, ZULD::Skeleton* skeleton);
};

// The listener handed to the engine each frame.
class SndCamera : public KAV::ISndCamera {
public:
    // From the camera's matrix and velocity; none: at the origin facing +z.
    explicit SndCamera(WorldCamera* camera);
    const MathLib::Vec3f& GetPosition() const override { return position; }
    const MathLib::Vec3f& GetVelocity() const override { return velocity; }
    const MathLib::Vec3f& GetForwards() const override { return forwards; }
    const MathLib::Vec3f& GetUpVector() const override { return up; }

    MathLib::Vec3f position{0.0f, 0.0f, 0.0f};
    MathLib::Vec3f velocity{0.0f, 0.0f, 0.0f};
    MathLib::Vec3f forwards{0.0f, 0.0f, 1.0f};
    MathLib::Vec3f up{0.0f, 1.0f, 0.0f};
};

class WorldAudio : public IWorldAudio {
public:
    // A sound file that does nothing: the placeholder of asynchronous files.
    class AsyncFileWrapper : public KAV::ISndFile {
    public:
        void* GetInterface(const KAV::IInterface&, void*) override { return nullptr; }
        unsigned int AddRef() override { return 0; }
        unsigned int Release() override { return 0; }
        // Every other operation is the interface's default (0 or nothing).
        int GetMethod() const override { return 1; }
    };

    ~WorldAudio() override;
    void Reset(bool force) override;
    void Update(WorldCamera* camera) override;
    KAV::ISndResource* LoadSound(const char* name, unsigned int flags) override;
    KAV::ISndEmitter* CreateEmitter(const char* group, unsigned int flags, unsigned short priority) override;
    void Play(KAV::ISndResource* sound, const MathLib::Vec3f& position, float volume, float minDistance,
              float maxDistance, bool* done) override;
    KAV::ISndSystem* GetSndSystem() override { return theSndSystem; }
    void Pause(bool pause) override;
    void Play(const char* soundName, const char* controlName, KAV::ISndEmitter* emitter) override;
    void SetVolume(const char* group, float volume) override;
    float GetVolume(const char* group) override;
    void SetFade(float fade) override;
    KAV::ISndPlayer* CreatePlayer(const char* group) override;
    void WithdrawDoneFlag(bool* done) override;
    virtual KAV::ISndFile* CreateAsyncFile(const char* name);
    virtual KAV::ISndDataBank* OpenAsyncFile(const char* name);

    // The one-shots in flight, in the order they started (tests).
    std::size_t OneShotCount() const { return oneShots.size(); }
    std::size_t DataBankCount() const { return dataBanks.size(); }

private:
    template <typename Fn> void ForEachPlayer(Fn fn);
    std::map<std::string, KAV::ISndDataBank*> dataBanks;
    // (emitter, done flag) pairs, unique, in insertion order.
    std::vector<std::pair<KAV::ISndEmitter*, bool*>> oneShots;
};
