// Entity sound: each entity owns at most one emitter, which places its sounds
// at the entity's root or bones through one 3D emitter of the audio library
// per distinct bone and range, gives each voice a finished flag for the
// caller to watch, drops one-shot sounds no camera can hear, holds looped
// sounds until a camera comes near, and caps voices per entity or per group
// of entities sharing a parent.
#pragma once

#include <list>
#include <utility>
#include <vector>

#include "Components/MathLib/MathLib"
#include "audio/KAV.h"

class Entity;

class ISemaphoringSoundEmitter {
public:
    virtual ~ISemaphoringSoundEmitter() {}
    virtual KAV::ISndVoice* Play(KAV::ISndResource* sound, float volume, bool* finished, unsigned short priority,
                                 bool steal) = 0;
    virtual void Update(float frameTime, const MathLib::Vec3f* newPosition) = 0;
    virtual std::pair<float, float> GetRange() const = 0;
    virtual void Stop(KAV::ISndResource* sound) = 0;
    virtual bool IsFinished(KAV::ISndResource* sound) const = 0;
    virtual void SetPriority(unsigned short priority) = 0;
    virtual bool IsPlayingAnyNonLooped() const = 0;
    virtual int GetVoiceCount(KAV::ISndResource* sound) const = 0;
};

class SemaphoringSoundEmitter : public ISemaphoringSoundEmitter {
public:
    struct VoiceAndSemaphore {
        KAV::ISndVoice* voice; // null while a looped sound waits to be in range
        KAV::ISndResource* sound;
        bool* finished;
        bool looped;
    };

    SemaphoringSoundEmitter(float nearRange, float farRange, const MathLib::Vec3f& position);
    ~SemaphoringSoundEmitter() override;
    SemaphoringSoundEmitter(const SemaphoringSoundEmitter&) = delete;
    SemaphoringSoundEmitter& operator=(const SemaphoringSoundEmitter&) = delete;

    KAV::ISndVoice* Play(KAV::ISndResource* sound, float volume, bool* finished, unsigned short priority,
                         bool steal) override;
    void Update(float frameTime, const MathLib::Vec3f* newPosition) override;
    std::pair<float, float> GetRange() const override { return {nearRange, farRange}; }
    void Stop(KAV::ISndResource* sound) override;
    bool IsFinished(KAV::ISndResource* sound) const override;
    void SetPriority(unsigned short priority) override;
    bool IsPlayingAnyNonLooped() const override;
    int GetVoiceCount(KAV::ISndResource* sound) const override;

    // Forgets a finished flag: its owner is going away.
    void WithdrawFinishedFlag(const bool* finished);

    // True when some scene view's render camera is nearer than far.
    static bool IsAudible(const MathLib::Vec3f& position, float farRange);

private:
    bool CreateLibraryEmitter();
    void ReleaseLibraryEmitter();

    KAV::ISndEmitter* emitter = nullptr;
    float nearRange, farRange;
    MathLib::Vec3f position;
    bool audible = true;
    std::list<VoiceAndSemaphore> voices;
};

class IEntitySoundEmitter {
public:
    virtual ~IEntitySoundEmitter() {}
    virtual KAV::ISndVoice* Play(KAV::ISndResource* sound, float volume, int bone, bool* finished,
                                 unsigned short priority) = 0;
    virtual void Update(float frameTime) = 0;
    virtual void SetRange(float nearRange, float farRange) = 0;
    virtual void Stop(KAV::ISndResource* sound) = 0;
    virtual void Release() = 0;
    virtual bool IsPlaying(KAV::ISndResource* sound) = 0;
    virtual bool IsPlayingAnyNonLooped() = 0;
    virtual int GetVoiceCount(KAV::ISndResource* sound) = 0;
    virtual void SetPriority(unsigned short priority) = 0;
    virtual void SetVoiceLimit(int limit, Entity* shared, KAV::ISndResource* sound, bool steal) = 0;

    static IEntitySoundEmitter* Create(Entity* owner);
};

class EntitySoundEmitter : public IEntitySoundEmitter {
public:
    struct EmitterAndBone {
        SemaphoringSoundEmitter* emitter;
        int bone;
    };
    struct VoiceLimiter {
        EntitySoundEmitter* owner;
        int limit;
        Entity* shared;
        KAV::ISndResource* sound; // kept, not consulted
        bool steal;
    };

    explicit EntitySoundEmitter(Entity* owner);
    ~EntitySoundEmitter() override;
    EntitySoundEmitter(const EntitySoundEmitter&) = delete;
    EntitySoundEmitter& operator=(const EntitySoundEmitter&) = delete;

    KAV::ISndVoice* Play(KAV::ISndResource* sound, float volume, int bone, bool* finished,
                         unsigned short priority) override;
    void Update(float frameTime) override;
    void SetRange(float nearRange, float farRange) override;
    void Stop(KAV::ISndResource* sound) override;
    void Release() override { delete this; }
    bool IsPlaying(KAV::ISndResource* sound) override;
    bool IsPlayingAnyNonLooped() override;
    int GetVoiceCount(KAV::ISndResource* sound) override;
    void SetPriority(unsigned short priority) override;
    void SetVoiceLimit(int limit, Entity* shared, KAV::ISndResource* sound, bool steal) override;

    int GetNumEmitters() const { return static_cast<int>(emitters.size()); }

    // Every limiter of every emitter.
    static std::vector<VoiceLimiter*> voiceLimiters;
    // Forgets a finished flag in every entity emitter: its owner is going
    // away (a script that stops, an entity that leaves the world).
    static void WithdrawFinishedFlag(const bool* finished);

private:
    Entity* owner;
    std::list<EmitterAndBone> emitters;
    float nearRange = 0, farRange = 0;
    VoiceLimiter* limiter = nullptr;
    static std::vector<EntitySoundEmitter*> allEmitters;
};

// The position of an entity's root (bone -1) or of one of its bones.
MathLib::Vec3f GetPosForEntityAndBone(Entity* e, int bone);
