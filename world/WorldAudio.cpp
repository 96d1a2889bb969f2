// The world's audio: sound look-ups, groups, emitters, one-shots, volumes,
// fades and the listener.
#include "world/WorldAudio.h"

#include <cstring>

#include "Components/EntityLibs/Entity.h"
#include "Components/Zuld/Zuld.h"
#include "world/World.h"

// Resolves sound and group names into engine objects and tracks positional one-shots until they
// end. Engine access goes through the shared theSndSystem, which the destructor releases and
// nulls. A group is an engine player: emitters are made from it, and volume, pause and fade work
// by walking the players and comparing names. Play lists a one-shot with its done flag, Update
// polls that list, and Reset cuts it short. OpenAsyncFile fills a cache of data banks that Reset
// releases and empties.
KAV::ISndSystem* theSndSystem = nullptr;

namespace {

// Ignores case for A to Z only. A null name matches nothing, not even another null. The last test
// rejects prefixes: "Music" against "Music2" ends the loop at the terminator and '2', so the
// result is false.
bool SameName(const char* a, const char* b) {
    if (!a || !b) return false;
    for (; *a && *b; ++a, ++b) {
        char x = *a >= 'A' && *a <= 'Z' ? static_cast<char>(*a - 'A' + 'a') : *a;
        char y = *b >= 'A' && *b <= 'Z' ? static_cast<char>(*b - 'A' + 'a') : *b;
        if (x != y) return false;
    }
    return *a == *b;
}

KAV::ISndRsrcManager* ResourceManager() {
    // Asked for on each call, so no manager pointer is held beyond the engine's life.
    return theSndSystem ? static_cast<KAV::ISndRsrcManager*>(theSndSystem->GetInterface(KAV::IID_ISndResource))
                        : nullptr;
}

} // namespace

IWorldAudio* IWorldAudio::Create() {
    return new WorldAudio;
}

// Without a camera the members keep their header defaults; a camera without a matrix still
// supplies its velocity. Row 3 of the matrix is the position, row 2 the forward axis and row 1 the
// up axis.
SndCamera::SndCamera(WorldCamera* camera) {
    if (!camera) return;
    if (const MathLib::Matrix* m = camera->GetMatrix()) {
        position = m->row[3].Xyz();
        forwards = m->row[2].Xyz();
        up = m->row[1].Xyz();
    }
    velocity = camera->absoluteVelocity;
}

// Reset needs the engine to stop one-shots and release emitters and banks, so it must run before
// the engine is released.
WorldAudio::~WorldAudio() {
    Reset(true);
    if (theSndSystem) {
        theSndSystem->Release();
        theSndSystem = nullptr;
    }
    dataBanks.clear();
    oneShots.clear();
}

// fn returns true to end the walk and false to go on, so a lambda meant for all groups must return
// false even after it has acted.
template <typename Fn> void WorldAudio::ForEachPlayer(Fn fn) {
    if (!theSndSystem) return;
    unsigned cursor = 0;
    KAV::ISndInterface* item = nullptr;
    while (theSndSystem->Enumerate(KAV::IID_ISndPlayer, &cursor, &item)) {
        auto* player = item ? static_cast<KAV::ISndPlayer*>(item->GetInterface(KAV::IID_ISndPlayer)) : nullptr;
        if (player && fn(player)) {
            // Leave the enumeration in its start state for the next walk.
            while (theSndSystem->Enumerate(KAV::IID_ISndPlayer, &cursor, &item)) {
            }
            return;
        }
    }
}

void WorldAudio::Reset(bool force) {
    if (!theSndSystem) return;
    std::vector<std::pair<KAV::ISndEmitter*, bool*>> cut;
    // The list is moved out first, so oneShots is already empty while emitters are being stopped.
    // Each done flag turns true before its emitter is stopped and released.
    cut.swap(oneShots);
    for (auto& [emitter, done] : cut) {
        if (done) *done = true;
        emitter->Stop(static_cast<KAV::ISndResource*>(nullptr), 0);
        emitter->Release();
    }
    ForEachPlayer([](KAV::ISndPlayer* p) {
        // This walk passes over the "Frontend" group, as Pause does.
        if (!SameName(p->GetName(), "Frontend")) p->StopAllSounds();
        return false;
    });
    for (auto& [name, bank] : dataBanks)
        if (bank) bank->Release();
    dataBanks.clear();
    theSndSystem->Reset(force);
}

void WorldAudio::Update(WorldCamera* camera) {
    if (theSndSystem) {
        // With two or more scene views the camera is ignored and the listener stays at its
        // defaults.
        bool split = theWorld && theWorld->GetNumSceneViews() >= 2;
        SndCamera listener(split ? nullptr : camera);
        theSndSystem->Render(&listener);
    }
    // The index advances only when an entry stays: erasing slot i moves the next entry into it,
    // and stepping on would skip that one until the next Update.
    for (std::size_t i = 0; i < oneShots.size();) {
        auto [emitter, done] = oneShots[i];
        // A null status for the null resource is taken as the emitter having nothing left to play,
        // which ends the one-shot.
        if (emitter->GetStatus(static_cast<KAV::ISndResource*>(nullptr)) == nullptr) {
            emitter->Release();
            if (done) *done = true;
            oneShots.erase(oneShots.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

KAV::ISndResource* WorldAudio::LoadSound(const char* name, unsigned int) {
    if (!name || !*name || !theSndSystem) return nullptr;
    // Longer names cannot be registered at all.
    if (std::strlen(name) >= static_cast<std::size_t>(KAV::_OBJECTDESC::kNameSize)) return nullptr;
    KAV::ISndRsrcManager* manager = ResourceManager();
    if (!manager) return nullptr;
    KAV::_OBJECTDESC desc;
    desc.flags = KAV::OBJDESC_NAME | KAV::OBJDESC_FIND_ONLY;
    KAV::NormaliseSoundName(name, desc.name, sizeof desc.name);
    KAV::ISndResource* sound = manager->Load(&desc);
    // The reference from Load is given back at once, so the caller holds a borrowed pointer and
    // must not release it.
    if (sound) sound->Release();
    return sound;
}

// Looks for an existing player of this name first and creates one only when none is found, so
// repeated calls with one name share a group.
KAV::ISndPlayer* WorldAudio::CreatePlayer(const char* group) {
    if (!theSndSystem || !group) return nullptr;
    // The name's address: the first field of the player descriptor.
    KAV::ISndPlayer::_INTERFACE_DESC desc;
    desc.name = group;
    auto* player = static_cast<KAV::ISndPlayer*>(theSndSystem->GetInterface(KAV::IID_ISndPlayer, &desc));
    if (!player) player = static_cast<KAV::ISndPlayer*>(theSndSystem->CreateInterface(KAV::IID_ISndPlayer, &desc));
    return player;
}

// The group is made on demand by CreatePlayer, so a new name yields a new group rather than a
// failure. Null comes back without an engine, a group name or a player.
KAV::ISndEmitter* WorldAudio::CreateEmitter(const char* group, unsigned int flags, unsigned short priority) {
    if (!theSndSystem) return nullptr;
    KAV::ISndPlayer* player = CreatePlayer(group);
    if (!player) return nullptr;
    KAV::ISndEmitter::_INTERFACE_DESC desc;
    desc.flags = flags;
    desc.buffer = 1;
    desc.priority = priority;
    return static_cast<KAV::ISndEmitter*>(player->CreateInterface(KAV::IID_ISndEmitter, &desc));
}

// Range and position are set before the sound starts, so the voice does not begin with the
// emitter's earlier values. When no voice comes back the emitter is still listed, and Update
// settles its release and done flag.
void WorldAudio::Play(KAV::ISndResource* sound, const MathLib::Vec3f& position, float volume, float minDistance,
                      float maxDistance, bool* done) {
    KAV::ISndEmitter* emitter = CreateEmitter("Game3D", 2, 0);
    if (!emitter) {
        if (done) *done = true;
        return;
    }
    const float range[2] = {minDistance, maxDistance};
    emitter->Set(KAV::AUDIOCMD_RANGE, range);
    const float pos[3] = {position.x, position.y, position.z};
    emitter->Set(KAV::AUDIOCMD_POSITION, pos);
    // The caller's volume (0 to 1) becomes the voice's own.
    if (KAV::ISndVoice* voice = emitter->Play(sound)) voice->Set(KAV::VOICECMD_VOLUME, &volume);
    // Only an exact repeat of emitter and flag is dropped; the same emitter with a different flag
    // gets an entry of its own.
    for (auto& entry : oneShots)
        if (entry.first == emitter && entry.second == done) return;
    oneShots.emplace_back(emitter, done);
}

// The resource's own id decides the route: a control set looks up controlName and plays that
// control, a wave ignores controlName and needs an emitter. Other kinds, and unregistered names,
// play nothing.
void WorldAudio::Play(const char* soundName, const char* controlName, KAV::ISndEmitter* emitter) {
    KAV::ISndResource* sound = LoadSound(soundName, 0);
    if (!sound) return;
    const KAV::IInterface& kind = sound->GetResourceID();
    if (kind == KAV::IID_ISndPrivateControl) {
        auto* controls = static_cast<KAV::ISndCtrlParam*>(sound->GetInterface(KAV::IID_ISndPrivateControl));
        if (controls) controls->Play(controls->GetIDFromControlName(controlName), emitter, 0, nullptr);
    } else if (kind == KAV::IID_ISndPrivateWave) {
        if (emitter) emitter->Play(sound);
    }
}

void WorldAudio::Pause(bool pause) {
    ForEachPlayer([pause](KAV::ISndPlayer* p) {
        if (!SameName(p->GetName(), "Frontend")) p->Pause(pause);
        return false;
    });
}

// Stops at the first group that matches. An unknown name changes nothing, as no group is created
// here.
void WorldAudio::SetVolume(const char* group, float volume) {
    ForEachPlayer([&](KAV::ISndPlayer* p) {
        if (!SameName(p->GetName(), group)) return false;
        p->SetAttribute(KAV::ISndPlayer::ATTR_VOLUME, volume);
        return true;
    });
}

// Returns 0 for an unknown group or a null engine, which a caller cannot tell from a group whose
// volume is 0.
float WorldAudio::GetVolume(const char* group) {
    float volume = 0.0f;
    ForEachPlayer([&](KAV::ISndPlayer* p) {
        if (!SameName(p->GetName(), group)) return false;
        volume = p->GetAttribute(KAV::ISndPlayer::ATTR_VOLUME);
        return true;
    });
    return volume;
}

void WorldAudio::SetFade(float fade) {
    ForEachPlayer([fade](KAV::ISndPlayer* p) {
        const char* n = p->GetName();
        if (SameName(n, "Global") || SameName(n, "Music") || SameName(n, "Speaker")) return false;
        // The level is set before the fade and depends only on its sign: a fade of 2 gives level
        // 0, while 0 or -2 gives level 1.
        p->SetAttribute(KAV::ISndPlayer::ATTR_LEVEL, fade > 0.0f ? 0.0f : 1.0f);
        p->SetAttribute(KAV::ISndPlayer::ATTR_FADE, fade);
        return false;
    });
}

// The sounds play on; only the pointer is cleared, so neither Update nor Reset writes to a flag
// whose owner is gone. With (E, a) and (E, b) listed, withdrawing a and then b leaves two equal
// (E, null) pairs, and the later one is erased.
void WorldAudio::WithdrawDoneFlag(bool* done) {
    if (!done) return;
    for (auto& entry : oneShots)
        if (entry.second == done) entry.second = nullptr;
    // Several one-shots may now share (emitter, none): pairs stay unique.
    for (std::size_t i = 0; i < oneShots.size(); ++i)
        for (std::size_t j = i + 1; j < oneShots.size();)
            if (oneShots[j] == oneShots[i])
                oneShots.erase(oneShots.begin() + static_cast<std::ptrdiff_t>(j));
            else
                ++j;
    if (theWorld)
        if (IRadioManager* radio = theWorld->GetRadioManager()) radio->WithdrawDoneFlag(done);
}

// Supplies no file, so OpenAsyncFile then leaves its bank without a descriptor. It is virtual, so
// a derived class can supply one.
KAV::ISndFile* WorldAudio::CreateAsyncFile(const char*) {
    return nullptr;
}

KAV::ISndDataBank* WorldAudio::OpenAsyncFile(const char* name) {
    char normal[KAV::_OBJECTDESC::kNameSize];
    KAV::NormaliseSoundName(name, normal, sizeof normal);
    // The entry goes in as null before the bank is made, so a failed attempt is remembered too:
    // later calls return that null without a retry until Reset clears the map.
    auto [it, added] = dataBanks.emplace(normal, nullptr);
    if (!added) return it->second;
    KAV::ISndRsrcManager* manager = ResourceManager();
    KAV::ISndResource* bank = manager ? manager->CreateObject(KAV::FourCC("data")) : nullptr;
    it->second = bank ? static_cast<KAV::ISndDataBank*>(bank->GetInterface(KAV::IID_ISndPrivateDataBank)) : nullptr;
    KAV::_OBJECTDESC desc;
    desc.flags = KAV::OBJDESC_NAME | KAV::OBJDESC_FILE;
    if (KAV::ISndFile* file = CreateAsyncFile(name)) {
        const char* fileName = file->name();
        std::snprintf(desc.name, sizeof desc.name, "%s", fileName ? fileName : "");
        desc.file = file;
        if (it->second) it->second->SetDescriptor(&desc);
        file->Release();
    }
    return it->second;
}

// True means the trigger was a "Sound" one, not that anything was heard; false leaves it to
// others. The skeleton's owner is cast unchecked, so it must be an Entity or null.
bool IWorldAudio::AnimationSoundHandler(const ZULD::AnimationTrigger* trigger, ZULD::Skeleton* skeleton) {
    if (!trigger || !SameName(trigger->kind, "Sound")) return false;
    // A trigger without a parameter or an owner is taken but plays nothing.
    Entity* owner = skeleton ? static_cast<Entity*>(skeleton->owner) : nullptr;
    if (!owner || trigger->parameterCount < 1 || !trigger->parameters) return true;
    owner->Sound_Play(Entity::Sound_Load(trigger->parameters[0].value), nullptr);
    return true;
}
