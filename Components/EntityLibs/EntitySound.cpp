/*
 * Plays sounds from entities and their bones and tells callers through a bool flag when a sound
 * has ended. An entity creates its emitter on first use; that emitter applies the voice limit and
 * passes the sound to a sub-emitter for the wanted bone and range. A sub-emitter holds a library
 * emitter only while needed, and lets loops wait silently when no camera is in range. Ends are
 * noticed in Update, so it must run regularly for flags to be set and idle sub-emitters deleted.
 * Flags are borrowed pointers: whoever owns one must withdraw it before its memory goes away.
 */
#include "Components/EntityLibs/EntitySound.h"

#include <algorithm>

#include "Components/EntityLibs/Entity.h"
#include "Components/EntityLibs/ModelInstance.h"
#include "core/DbgPrint.h"
#include "world/World.h"

using MathLib::Vec3f;

// One entry for each live emitter that has been given a voice limit, so that emitters sharing a
// limit can add up their voices.
std::vector<EntitySoundEmitter::VoiceLimiter*> EntitySoundEmitter::voiceLimiters;
// Every live emitter, kept so that a finished flag can be withdrawn without knowing who holds it.
std::vector<EntitySoundEmitter*> EntitySoundEmitter::allEmitters;

namespace {
float DistanceSquared(const Vec3f& a, const Vec3f& b) {
    Vec3f d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}
void SetFlag(bool* flag) {
    // Callers that do not wait for the end pass null.
    if (flag) *flag = true;
}
} // namespace

Vec3f GetPosForEntityAndBone(Entity* e, int bone) {
    const MathLib::Matrix& m = *e->GetMatrix();
    // Bone -1 stands for the entity itself; row 3 of its matrix is its position. A bone that
    // cannot be resolved falls back to the same point, so the sound is still placed. The entity
    // must not be null.
    if (bone == -1) return m.row[3].Xyz();
    MathLib::Matrix boneMatrix;
    if (!e->GetBoneWorldTransform(bone, boneMatrix)) {
        DbgPrint("WARNING: SoundEmitters::EmitterEmitter::UpdateMat(): Couldn't get bone matrix for bone %d, using "
                 "root instead.\n",
                 bone);
        return m.row[3].Xyz();
    }
    return (boneMatrix * m).row[3].Xyz();
}

// ---- SemaphoringSoundEmitter ----

SemaphoringSoundEmitter::SemaphoringSoundEmitter(float n, float f, const Vec3f& p)
    : nearRange(n), farRange(f), position(p) {}

SemaphoringSoundEmitter::~SemaphoringSoundEmitter() {
    // Flags are set before the voices go, or a caller waiting on one would wait forever.
    for (VoiceAndSemaphore& v : voices) SetFlag(v.finished);
    voices.clear();
    ReleaseLibraryEmitter();
}

bool SemaphoringSoundEmitter::IsAudible(const Vec3f& p, float far) {
    World* w = theWorld;
    if (!w) return false;
    for (int i = 0; i < w->GetNumSceneViews(); ++i) {
        WorldCamera* cam = w->WORLDGetRenderCam(i);
        // Squares are compared to save the root. The limit itself is out of range: at distance 5
        // with far 5, 25 < 25 fails. One camera in range is enough, and without a world nothing is
        // audible.
        if (cam && DistanceSquared(cam->Position(), p) < far * far) return true;
    }
    return false;
}

bool SemaphoringSoundEmitter::CreateLibraryEmitter() {
    // Repeated calls are harmless: an existing library emitter is kept as it is, and a new one
    // gets its range and position before any voice starts on it.
    if (emitter) return true;
    IWorldAudio* audio = theWorld ? theWorld->GetWorldAudio() : nullptr;
    emitter = audio ? audio->CreateEmitter("Game3D", 2, 0) : nullptr;
    if (!emitter) {
        DbgPrint("WARNING: SoundEmitters::Emitter::Emitter: Failed to allocate emitter.\n");
        return false;
    }
    const float range[2] = {nearRange, farRange};
    emitter->Set(KAV::AUDIOCMD_RANGE, range);
    const float pos[3] = {position.x, position.y, position.z};
    emitter->Set(KAV::AUDIOCMD_POSITION, pos);
    return true;
}

void SemaphoringSoundEmitter::ReleaseLibraryEmitter() {
    if (!emitter) return;
    // The cast selects the form of Stop that takes a resource, since a voice can be passed as
    // well. The entries in voices still hold their old voice pointers afterwards, so the caller
    // has to clear or drop them.
    emitter->Stop(static_cast<KAV::ISndResource*>(nullptr), 0);
    emitter->Release();
    emitter = nullptr;
}

KAV::ISndVoice* SemaphoringSoundEmitter::Play(KAV::ISndResource* sound, float, bool* finished, unsigned short priority,
                                              bool steal) {
    // A sound that does not play at all ends at once for its caller.
    if (!sound) {
        SetFlag(finished);
        return nullptr;
    }
    bool looped = KAV::IsLoopedSound(sound);
    // A one-shot cannot wait for the next Update to learn whether it is in range, so it is checked
    // now. While a library emitter is held, the last known answer stands.
    if (!looped && !emitter) audible = IsAudible(position, farRange);
    if (looped) {
        // A loop already held is not started twice. The caller gets its current voice, which is
        // null while the loop is waiting out of range.
        for (VoiceAndSemaphore& v : voices)
            if (v.looped && v.sound == sound) return v.voice;
    }
    if (!audible) {
        // Out of range, a one-shot counts as finished at once, while a loop is remembered without
        // a voice. Update starts it when it finds the position in range with audible still false.
        if (!looped) {
            SetFlag(finished);
            return nullptr;
        }
        if (finished) *finished = false;
        voices.push_back({nullptr, sound, finished, true});
        return nullptr;
    }
    if (!CreateLibraryEmitter()) {
        SetFlag(finished);
        return nullptr;
    }
    // Cleared before the sound starts; from here on the flag is stored with the voice and set when
    // the entry is dropped.
    if (finished) *finished = false;
    if (steal) {
        // New entries go to the back, so the first match is the oldest voice of this sound here.
        // If this sub-emitter has none, nothing is given up and the new voice is simply added.
        auto it =
            std::find_if(voices.begin(), voices.end(), [&](const VoiceAndSemaphore& v) { return v.sound == sound; });
        if (it != voices.end()) {
            if (it->voice) emitter->Stop(it->voice, 2);
            SetFlag(it->finished);
            voices.erase(it);
        }
    }
    emitter->Set(KAV::AUDIOCMD_PRIORITY, &priority);
    KAV::ISndVoice* voice = emitter->Play(sound);
    voices.push_back({voice, sound, finished, looped});
    return voice;
}

void SemaphoringSoundEmitter::Update(float frameTime, const Vec3f* newPosition) {
    // The old position is kept to work out the velocity below.
    Vec3f old = position;
    if (newPosition) position = *newPosition;
    if (!IsAudible(position, farRange)) {
        // The library emitter goes first, taking its voices with it; one-shots are then reported
        // as finished and removed, and loops lose their dead voice pointer but keep their entry.
        ReleaseLibraryEmitter();
        for (auto it = voices.begin(); it != voices.end();) {
            if (it->looped) {
                it->voice = nullptr; // waits to be in range again
                ++it;
                continue;
            }
            SetFlag(it->finished);
            it = voices.erase(it);
        }
        audible = false;
        return;
    }
    if (!audible) {
        // On failure audible stays false, so the next Update tries again to start the loops.
        if (!CreateLibraryEmitter()) return;
        for (VoiceAndSemaphore& v : voices)
            if (v.looped && v.sound) v.voice = emitter->Play(v.sound);
        audible = true;
    }
    // Play may have found the position audible and then failed to get a library emitter, so one is
    // requested again before it is used below.
    if (!emitter && !CreateLibraryEmitter()) return;
    for (auto it = voices.begin(); it != voices.end();) {
        // Loops are not polled. Once Stop has cleared an entry's looped mark, it is treated as a
        // one-shot and removed here when the library reports its voice finished.
        if (!it->looped && emitter->GetStatus(it->voice) == KAV::SNDVOICE_FINISHED) {
            SetFlag(it->finished);
            it = voices.erase(it);
        } else {
            ++it;
        }
    }
    World* w = theWorld;
    if (w && w->GetNumSceneViews() == 1) {
        const float pos[3] = {position.x, position.y, position.z};
        // Moving from x = 1 to x = 3 in 0.5 seconds gives 2 * 2 = 4 units per second. A frame time
        // of zero gives no velocity instead of a division by zero.
        Vec3f vel = frameTime > 0 ? (position - old) * (1.0f / frameTime) : Vec3f{0, 0, 0};
        const float v[3] = {vel.x, vel.y, vel.z};
        emitter->Set(KAV::AUDIOCMD_POSITION, pos);
        emitter->Set(KAV::AUDIOCMD_VELOCITY, v);
    } else if (w) {
        // Split screen: heard straight ahead at the nearest camera's distance.
        float d = 1.0e7f;
        for (int i = 0; i < w->GetNumSceneViews(); ++i)
            if (WorldCamera* cam = w->WORLDGetRenderCam(i))
                d = std::min(d, std::sqrt(DistanceSquared(cam->Position(), position)));
        const float pos[3] = {0, 0, d};
        const float v[3] = {0, 0, 0};
        emitter->Set(KAV::AUDIOCMD_POSITION, pos);
        emitter->Set(KAV::AUDIOCMD_VELOCITY, v);
    }
}

void SemaphoringSoundEmitter::Stop(KAV::ISndResource* sound) {
    // Entries are not removed here. Without the looped mark, Update can drop them and set their
    // flags, and a waiting loop will not start again on coming into range.
    for (VoiceAndSemaphore& v : voices)
        if (!sound || v.sound == sound) v.looped = false;
    if (emitter) emitter->Stop(sound, 0);
}

bool SemaphoringSoundEmitter::IsFinished(KAV::ISndResource* sound) const {
    // A null sound asks about all entries. Loops waiting out of range have entries too, so they
    // count as unfinished.
    if (!sound) return voices.empty();
    return std::none_of(voices.begin(), voices.end(), [&](const VoiceAndSemaphore& v) { return v.sound == sound; });
}

int SemaphoringSoundEmitter::GetVoiceCount(KAV::ISndResource* sound) const {
    if (!sound) return static_cast<int>(voices.size());
    return static_cast<int>(
        std::count_if(voices.begin(), voices.end(), [&](const VoiceAndSemaphore& v) { return v.sound == sound; }));
}

bool SemaphoringSoundEmitter::IsPlayingAnyNonLooped() const {
    return std::any_of(voices.begin(), voices.end(), [](const VoiceAndSemaphore& v) { return !v.looped; });
}

void SemaphoringSoundEmitter::SetPriority(unsigned short priority) {
    if (emitter) emitter->Set(KAV::AUDIOCMD_PRIORITY, &priority);
}

void SemaphoringSoundEmitter::WithdrawFinishedFlag(const bool* finished) {
    // The entry stays and its sound plays on; only the pointer is dropped, so no later write
    // reaches the caller's memory.
    for (VoiceAndSemaphore& v : voices)
        if (v.finished == finished) v.finished = nullptr;
}

// ---- EntitySoundEmitter ----

IEntitySoundEmitter* IEntitySoundEmitter::Create(Entity* owner) {
    // The caller owns the result and gives it up with Release, as Sound_Destroy does.
    return new EntitySoundEmitter(owner);
}

EntitySoundEmitter::EntitySoundEmitter(Entity* o) : owner(o) {
    allEmitters.push_back(this);
}

EntitySoundEmitter::~EntitySoundEmitter() {
    // Deleting a sub-emitter sets the flags of its remaining voices, so nobody is left waiting on
    // an entity that has gone.
    for (EmitterAndBone& e : emitters) delete e.emitter;
    emitters.clear();
    if (limiter) {
        // The limiter leaves the shared list before it is deleted, because other emitters follow
        // its owner pointer when they count voices.
        voiceLimiters.erase(std::remove(voiceLimiters.begin(), voiceLimiters.end(), limiter), voiceLimiters.end());
        delete limiter;
    }
    allEmitters.erase(std::remove(allEmitters.begin(), allEmitters.end(), this), allEmitters.end());
}

KAV::ISndVoice* EntitySoundEmitter::Play(KAV::ISndResource* sound, float volume, int bone, bool* finished,
                                         unsigned short priority) {
    bool steal = false;
    if (limiter) {
        int count = 0;
        // With a shared entity, the voices of every emitter whose limiter names the same entity
        // are added up, this one included. With a limit of 3 and siblings holding 2 and 1 voices
        // of the sound, the next request is refused or has to steal.
        if (limiter->shared) {
            for (VoiceLimiter* l : voiceLimiters)
                if (l->shared == limiter->shared) count += l->owner->GetVoiceCount(sound);
        } else {
            count = GetVoiceCount(sound);
        }
        if (count >= limiter->limit) {
            if (!limiter->steal) {
                if (finished) *finished = true; // nothing plays: nothing to wait for
                return nullptr;
            }
            steal = true;
        }
    }
    for (EmitterAndBone& e : emitters) {
        auto range = e.emitter->GetRange();
        // A sub-emitter keeps the range it was made with, so after SetRange the same bone gets a
        // new one while the old one plays out.
        if (e.bone == bone && range.first == nearRange && range.second == farRange)
            return e.emitter->Play(sound, volume, finished, priority, steal);
    }
    auto* created = new SemaphoringSoundEmitter(nearRange, farRange, GetPosForEntityAndBone(owner, bone));
    // It is listed even if the sound then fails to play; with no voices it counts as finished and
    // the next Update deletes it.
    emitters.push_back({created, bone});
    return created->Play(sound, volume, finished, priority, steal);
}

void EntitySoundEmitter::Update(float frameTime) {
    for (auto it = emitters.begin(); it != emitters.end();) {
        // This is tested before the update, so a sub-emitter whose last voice ends in this call is
        // deleted in the next one.
        if (it->emitter->IsFinished(nullptr)) {
            delete it->emitter;
            it = emitters.erase(it);
            continue;
        }
        // The position is taken afresh on each call so that the sound follows the moving entity or
        // bone.
        Vec3f p = GetPosForEntityAndBone(owner, it->bone);
        it->emitter->Update(frameTime, &p);
        ++it;
    }
}

void EntitySoundEmitter::SetRange(float n, float f) {
    // Only sounds played later are affected; sub-emitters already playing keep their range.
    nearRange = n;
    farRange = f;
}

void EntitySoundEmitter::Stop(KAV::ISndResource* sound) {
    for (EmitterAndBone& e : emitters) e.emitter->Stop(sound);
}

bool EntitySoundEmitter::IsPlaying(KAV::ISndResource* sound) {
    // With a null sound this asks whether anything at all is held, waiting loops included.
    return std::any_of(emitters.begin(), emitters.end(),
                       [&](const EmitterAndBone& e) { return !e.emitter->IsFinished(sound); });
}

bool EntitySoundEmitter::IsPlayingAnyNonLooped() {
    return std::any_of(emitters.begin(), emitters.end(),
                       [](const EmitterAndBone& e) { return e.emitter->IsPlayingAnyNonLooped(); });
}

int EntitySoundEmitter::GetVoiceCount(KAV::ISndResource* sound) {
    int n = 0;
    for (EmitterAndBone& e : emitters) n += e.emitter->GetVoiceCount(sound);
    return n;
}

void EntitySoundEmitter::SetPriority(unsigned short priority) {
    for (EmitterAndBone& e : emitters) e.emitter->SetPriority(priority);
}

void EntitySoundEmitter::SetVoiceLimit(int limit, Entity* shared, KAV::ISndResource* sound, bool steal) {
    // The limiter is made and listed once; later calls only overwrite its settings. A null shared
    // entity limits this emitter alone.
    if (!limiter) {
        limiter = new VoiceLimiter{this, 0, nullptr, nullptr, false};
        voiceLimiters.push_back(limiter);
    }
    limiter->limit = limit;
    limiter->shared = shared;
    limiter->sound = sound;
    limiter->steal = steal;
}

void EntitySoundEmitter::WithdrawFinishedFlag(const bool* finished) {
    // All emitters are searched, because the owner of a flag need not know which entity took it.
    for (EntitySoundEmitter* emitter : allEmitters)
        for (EmitterAndBone& e : emitter->emitters) e.emitter->WithdrawFinishedFlag(finished);
}

// ---- Entity's sound operations ----

void Entity::Sound_Init() {
    // This has to run before any other sound operation, since they all test this pointer.
    soundEmitter = nullptr;
}

void Entity::Sound_EnsureSoundEmitterAllocated() {
    // Created on demand, so an entity that never uses sound carries no emitter.
    if (!soundEmitter) soundEmitter = IEntitySoundEmitter::Create(this);
}

void Entity::Sound_Destroy() {
    if (!soundEmitter) return;
    soundEmitter->Stop(nullptr);
    soundEmitter->Release();
    // Cleared so that a second call does nothing and a later play makes a new emitter.
    soundEmitter = nullptr;
}

void Entity::Sound_Update(float frameTime) {
    if (soundEmitter) soundEmitter->Update(frameTime);
}

KAV::ISndVoice* Entity::Sound_Play(KAV::ISndResource* sound, bool* finished) {
    return Sound_PlayWithVolume(sound, 1.0f, finished, 0);
}

KAV::ISndVoice* Entity::Sound_PlayWithVolume(KAV::ISndResource* sound, float volume, bool* finished,
                                             unsigned short priority) {
    return Sound_PlayWithVolumeFromBone(sound, volume, -1, finished, priority);
}

KAV::ISndVoice* Entity::Sound_PlayWithVolumeFromBone(KAV::ISndResource* sound, float volume, int bone, bool* finished,
                                                     unsigned short priority) {
    Sound_EnsureSoundEmitterAllocated();
    if (!soundEmitter) {
        // With no emitter nothing will play, so the flag is set now rather than leaving the caller
        // waiting.
        if (finished) *finished = true;
        return nullptr;
    }
    return soundEmitter->Play(sound, volume, bone, finished, priority);
}

KAV::ISndVoice* Entity::Sound_PlayWithVolumeFromNamedBone(KAV::ISndResource* sound, float volume, const char* bone,
                                                          bool* finished) {
    // -1 is the bone number that GetPosForEntityAndBone takes as the entity itself, so a missing
    // model still leaves the sound with a position.
    int index = -1;
    if (!model) {
        DbgPrint("WARNING: Entity::Sound_PlayWithVolumeAndNamedBone: Entity model was not available, using root "
                 "matrix instead.\n");
    } else {
        index = model->FindNamedBoneMatrix(bone ? bone : "");
        if (index < 0)
            DbgPrint("WARNING: Entity::Sound_PlayWithVolumeAndNamedBone: Could not find bone \"%s\", using root "
                     "matrix instead.\n",
                     bone ? bone : "");
    }
    return Sound_PlayWithVolumeFromBone(sound, volume, index, finished, 0);
}

void Entity::Sound_SetRange(float nearRange, float farRange) {
    Sound_EnsureSoundEmitterAllocated();
    if (soundEmitter) soundEmitter->SetRange(nearRange, farRange);
}

void Entity::Sound_SetVoiceLimit(int limit, bool shareWithParent, KAV::ISndResource* sound, bool steal) {
    Sound_EnsureSoundEmitterAllocated();
    if (!soundEmitter) return;
    WorldEntities* w = EntityWorld();
    // Children that name the same parent share one count. If sharing is off, or the parent or the
    // world is not found, this is null and the entity is limited by its own voices.
    Entity* shared = shareWithParent && w ? w->GetEntityFromWorld(parentId) : nullptr;
    soundEmitter->SetVoiceLimit(limit, shared, sound, steal);
}

KAV::ISndResource* Entity::Sound_Load(const char* name) {
    // A null result can go straight to the play calls, which treat a null sound as finished at
    // once.
    return theWorld ? theWorld->LoadSound(name) : nullptr;
}

void Entity::Sound_Stop(KAV::ISndResource* sound) {
    if (soundEmitter) soundEmitter->Stop(sound);
}

void Entity::Sound_StopAll() {
    if (soundEmitter) soundEmitter->Stop(nullptr);
}

bool Entity::Sound_IsPlaying(KAV::ISndResource* sound) {
    return soundEmitter && soundEmitter->IsPlaying(sound);
}

bool Entity::Sound_IsPlayingAnyNonLooped() {
    return soundEmitter && soundEmitter->IsPlayingAnyNonLooped();
}
