// The audio engine in its least form: the resource manager's resources,
// players (sound groups), emitters and voices, on the sound driver. A voice whose samples are in sound memory or in a stream
// plays on a module voice (a sound buffer) and ends when the module reports
// it silent; others (and every voice while the module is not bound) are
// timed by the game's clock. Every event goes to the host log.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "audio/KAV.h"
#include "audio/Common/SndResourceInternal.h"
#include "platform/host/Console.h"
#include "platform/host/Settings.h"
#include "audio/Common/SndCommon.h"
#include "audio/Common/SndPool.h"
#include "audio/Ps2/SndBufferPS2.h"
#include "audio/Ps2/SndDriverPS2.h"
#include "core/DbgPrint.h"
#include "platform/host/Frame.h"
#include "platform/host/SoundLog.h"

namespace KAV {

namespace {

// Counted by Emitter::Play over all players together, not per emitter. Stopped buffers still
// draining do not count.
constexpr int kMaxSoundingVoices = 48;
// Ended voices an emitter keeps so that callers may still ask about them.
constexpr std::size_t kKeptEndedVoices = 256;

// A null on either side never matches, not even another null. Only ASCII letters are folded.
bool EqualNoCase(const char* a, const char* b) {
    if (!a || !b) return false;
    for (; *a && *b; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    // The loop ends when either string does, so equality needs both to be at their terminator:
    // "abc" against "abcd" compares 0 with 'd' and fails.
    return *a == *b;
}

float Clamp(float v, float lo, float hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

class Engine;
// Null before GetInstance makes the engine and again once Release is done, so code that can run
// outside that span tests it first.
Engine* gEngine = nullptr;
std::int64_t EngineTime();

void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Log(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // Larger than text so the time and frame prefix fits: 511 characters of message plus at most
    // 52 of prefix. Longer messages are cut, not overrun.
    char line[600];
    std::snprintf(line, sizeof line, "%lld ms frame %llu: %s", static_cast<long long>(EngineTime()),
                  static_cast<unsigned long long>(platform::VBlankCount()), text);
    platform::SoundLogWrite(line);
}

// What a voice needs of the resource it plays, read through the wave and
// stream interfaces when it starts.
struct SoundInfo {
    bool stream = false;
    tWAVEFORMATEX format;
    std::uint32_t dataStart = 0;
    std::uint32_t dataLength = 0;
    std::uint32_t playStart = 0;
    std::uint32_t playLength = 0;
    std::uint32_t loopLength = 0;
    ISndFile* file = nullptr;
    // Seconds of sound: play bytes / (rate x block align).
    double Seconds() const {
        // 96000 play bytes at 48000 Hz with a block align of 2 give 1 second. A zero rate or block
        // align gives 0 instead of a division by zero.
        return format.nSamplesPerSec && format.nBlockAlign
                   ? static_cast<double>(playLength) / (static_cast<double>(format.nSamplesPerSec) * format.nBlockAlign)
                   : 0.0;
    }
};

// Tells waves from streams by the resource's ID. False for null, for other kinds and when the
// interface is not there; Emitter::Play then starts nothing.
bool ReadSound(ISndResource* r, SoundInfo& out) {
    if (!r) return false;
    const int kind = r->GetResourceID();
    if (kind == IID_ISndPrivateWave) {
        auto* w = static_cast<ISndWave*>(r->GetInterface(IID_ISndPrivateWave));
        if (!w) return false;
        if (const tWAVEFORMATEX* f = w->GetWaveFormat()) out.format = *f;
        out.dataStart = w->GetDataStart();
        out.dataLength = w->GetDataLength();
        out.playStart = w->GetPlayStart();
        out.playLength = w->GetPlayLength();
        out.loopLength = w->GetLoopLength(0);
        return true;
    }
    if (kind == IID_ISndPrivateWaveStream) {
        auto* w = static_cast<ISndWaveStream*>(r->GetInterface(IID_ISndPrivateWaveStream));
        if (!w) return false;
        out.stream = true;
        out.format = w->GetWaveFormat()->wfx;
        out.dataStart = w->GetDataStart();
        out.dataLength = w->GetDataLength();
        out.playStart = w->GetPlayStart();
        out.playLength = w->GetPlayLength();
        out.loopLength = w->GetLoopLength(0);
        // StartBuffer needs the file to feed a module voice; a stream without one is timed by the
        // clock.
        out.file = static_cast<ISndFile*>(r->GetInterface(IID_ISndFile));
        return true;
    }
    return false;
}

std::string SoundName(ISndResource* r) {
    if (!r) return "";
    _OBJECTDESC desc;
    desc.flags = OBJDESC_NAME;
    r->GetDescriptor(&desc);
    // The name bit is tested again after the call: a resource that comes back without it yields an
    // empty name.
    return (desc.flags & OBJDESC_NAME) ? std::string(desc.name) : std::string();
}

// Returns the flags as GetDescriptor left them, which lets Reset look for the persistent bit; the
// group is handed out through the second argument.
std::uint32_t SoundFlags(ISndResource* r, std::uint32_t* group = nullptr) {
    _OBJECTDESC desc;
    desc.flags = OBJDESC_GROUP;
    if (r) r->GetDescriptor(&desc);
    if (group) *group = (desc.flags & OBJDESC_GROUP) ? desc.group : kNoGroup;
    return desc.flags;
}

class Player;
class Emitter;

// One play of one sound, owned by its emitter. With a buffer it ends when the module reports
// silence; without one, Render adds up elapsedMs until it reaches lengthMs. Once sounding is false
// the object stays in the emitter's list for a while, so a caller can still ask for its status.
class Voice : public ISndVoice {
public:
    // Only stores the clamped value. Engine::UpdateBuffer passes it to the module voice at the
    // next Render.
    void Set(int command, const void* value) override {
        if (!value) return;
        if (command == VOICECMD_VOLUME) volume = Clamp(*static_cast<const float*>(value), 0.0f, 1.0f);
        if (command == VOICECMD_PITCH) pitch = Clamp(*static_cast<const float*>(value), 0.001f, 4.0f);
    }
    Emitter* emitter = nullptr;
    ISndResource* sound = nullptr; // one reference while sounding
    std::string name;              // the sound's name when it started
    // Sample rate of the source; UpdateBuffer folds it into the pitch ratio.
    std::uint32_t rate = 48000;
    ISndBuffer* buffer = nullptr; // the module voice, while sounding
    // The last pitch given to the buffer, 0 until one has been sent; it spares the module repeated
    // calls.
    int sentPitch = 0;
    int id = 0;
    float volume = 1.0f;
    float pitch = 1.0f;
    double elapsedMs = 0.0;
    std::int64_t lastMs = 0;
    double lengthMs = 0.0;
    bool looped = false;
    bool sounding = true;
    void* GetInterface(const IInterface& id, void*) override {
        // Null once the voice has let go of its resource.
        return id == IID_ISndResource ? sound : nullptr;
    }
};

// A sound group: it owns its emitters, and through them the voices. Its volume and fade level
// scale each voice's own volume in UpdateBuffer, so a change is heard from the next Render on.
class Player : public ISndPlayer {
public:
    explicit Player(const char* playerName) : name(playerName ? playerName : "") {}
    void* GetInterface(const IInterface& id, void*) override {
        return id == IID_ISndPlayer ? static_cast<ISndPlayer*>(this) : nullptr;
    }
    const char* GetName() const override { return name.c_str(); }
    void SetAttribute(eAttributes attribute, float value) override {
        switch (attribute) {
        case ATTR_VOLUME: volume = Clamp(value, 0.0f, 1.0f); break;
        case ATTR_FADE:
            // A rate in millibels a tick: below 0 a fall, else a rise; a
            // rate of 0 puts the level at full.
            fade = Clamp(value, -1.0f, 1.0f);
            // Both directions convert the distance from full and differ only in sign: -0.5 and 0.5
            // each convert 0.5, the second result being negated to make a rise.
            fadeRate = fade < 0.0f ? Math::Linear2Decibels(Clamp(fade + 1.0f, 0.0f, 1.0f))
                                   : -Math::Linear2Decibels(Clamp(1.0f - fade, 0.0f, 1.0f));
            if (fadeRate == 0) SetLevel(0);
            break;
        case ATTR_LEVEL:
            level = Clamp(value, 0.0f, 1.0f);
            // Linear2Decibels has no finite answer to give for silence, so the result is held to
            // -10000..0. A running fade is not cancelled: it goes on from the new level.
            levelMb = RANGE(-10000, static_cast<int>(Math::Linear2Decibels(level)), 0);
            break;
        default: return;
        }
        const char* what = attribute == ATTR_VOLUME ? "volume" : (attribute == ATTR_FADE ? "fade" : "level");
        // Reads the value back so that the log shows it after clamping.
        Log("player %s %s %.2f", name.c_str(), what, static_cast<double>(GetAttribute(attribute)));
    }
    float GetAttribute(eAttributes attribute) const override {
        switch (attribute) {
        case ATTR_VOLUME: return volume;
        case ATTR_FADE: return fade;
        case ATTR_LEVEL: return level;
        }
        return 0.0f;
    }
    void StopAllSounds() override;
    void Pause(bool pause) override;
    void* CreateInterface(const IInterface& id, void* desc) override;

    // One engine tick of the fade: the level moves by the rate until it
    // reaches full (a rise) or silence (a fall).
    void Fade() {
        if (fadeRate == 0) return;
        // With a rate of -600 from full, 16 ticks reach -9600; the 17th would give -10200, is held
        // at -10000 and ends the fade.
        SetLevel(RANGE(-10000, levelMb + fadeRate, 0));
        // Clearing the rate at the end stops a finished fade from pulling at a level set later.
        if ((fadeRate > 0 && levelMb == 0) || (fadeRate < 0 && levelMb == -10000)) fadeRate = 0;
    }
    // Keeps the two forms of the level in step: millibels for Fade to count in, linear for the
    // gain product. Callers pass -10000..0, which fits the short.
    void SetLevel(int millibels) {
        levelMb = millibels;
        level = Math::Decibels2Linear(static_cast<short>(millibels));
    }

    std::string name;
    float volume = 1.0f, fade = 0.0f, level = 1.0f;
    int levelMb = 0;  // the fade level in millibels
    int fadeRate = 0; // millibels a tick
    bool paused = false;
    // Held by pointer so that an emitter's address, which callers keep, survives growth of the
    // vector.
    std::vector<std::unique_ptr<Emitter>> emitters;
};

void EndVoice(Voice& v, const char* how);

// Where sounds are started and stopped. It stores the settings it is given and owns every voice it
// starts, ended ones included. Stopping a voice leaves its entry in the list; Play trims the list
// when it gets long, and Render removes the whole emitter after Release.
class Emitter : public ISndEmitter {
public:
    void Set(int command, const void* value) override {
        if (!value) return;
        switch (command) {
        case AUDIOCMD_HEADMODE: headMode = *static_cast<const std::uint32_t*>(value); break;
        case AUDIOCMD_RANGE:
            range[0] = static_cast<const float*>(value)[0];
            range[1] = static_cast<const float*>(value)[1];
            break;
        case AUDIOCMD_POSITION:
            for (int i = 0; i < 3; ++i) position[i] = static_cast<const float*>(value)[i];
            break;
        case AUDIOCMD_VELOCITY:
            for (int i = 0; i < 3; ++i) velocity[i] = static_cast<const float*>(value)[i];
            break;
        case AUDIOCMD_PRIORITY: priority = *static_cast<const std::uint16_t*>(value); break;
        default: break;
        }
    }
    ISndVoice* Play(ISndResource* sound) override;
    void Stop(ISndResource* sound, int) override {
        // EndVoice never removes entries from voices, so it may be called while walking the list.
        for (auto& v : voices)
            if (v->sounding && (!sound || v->sound == sound)) EndVoice(*v, "stop");
    }
    void Stop(ISndVoice* voice, int) override {
        for (auto& v : voices)
            if (v.get() == voice && v->sounding) EndVoice(*v, "stop");
    }
    int GetStatus(ISndVoice* voice) override {
        // Only compares addresses and does not read through the caller's pointer, so a voice
        // already trimmed from the list is reported as finished.
        for (auto& v : voices)
            if (v.get() == voice) return v->sounding ? SNDVOICE_PLAYING : SNDVOICE_FINISHED;
        return SNDVOICE_FINISHED;
    }
    int GetStatus(ISndResource* sound) override {
        for (auto& v : voices)
            if (v->sounding && (!sound || v->sound == sound)) return SNDVOICE_PLAYING;
        return 0;
    }
    // Nothing is destroyed here: Render erases the emitter once it is silent. A released one-shot
    // plays to its end, while a looped voice keeps the emitter alive until something stops it.
    void Release() override { released = true; }
    bool Sounding() const {
        for (auto& v : voices)
            if (v->sounding) return true;
        return false;
    }

    Player* player = nullptr;
    std::uint32_t flags = 0;
    std::uint16_t priority = 0;
    std::uint32_t headMode = 0;
    float range[2] = {0.0f, 0.0f};
    float position[3] = {0.0f, 0.0f, 0.0f};
    float velocity[3] = {0.0f, 0.0f, 0.0f};
    bool released = false;
    std::vector<std::unique_ptr<Voice>> voices;
};

void Player::Pause(bool pause) {
    // The module voices are touched only on a real change, so a second Pause(true) does no more
    // than log. Voices without a buffer need no call: Render holds their clock while paused is
    // set.
    if (pause != paused)
        for (auto& e : emitters)
            for (auto& v : e->voices)
                if (v->buffer) {
                    if (pause)
                        v->buffer->Pause(0);
                    else
                        v->buffer->Play(v->looped ? 1 : 0);
                }
    paused = pause;
    Log("pause %s %s", name.c_str(), pause ? "on" : "off");
}

void Player::StopAllSounds() {
    // The cast picks the overload by resource, where null means every voice; a bare null would be
    // ambiguous with the overload by voice.
    for (auto& e : emitters) e->Stop(static_cast<ISndResource*>(nullptr), 0);
}

// The player keeps ownership, and the caller's pointer holds until Release and the Render that
// follows it. Without a descriptor, flags and priority stay 0.
void* Player::CreateInterface(const IInterface& id, void* desc) {
    if (id != IID_ISndEmitter) return nullptr;
    auto e = std::make_unique<Emitter>();
    e->player = this;
    if (desc) {
        const auto* d = static_cast<const EmitterDesc*>(desc);
        e->flags = d->flags;
        e->priority = d->priority;
    }
    emitters.push_back(std::move(e));
    // The caller gets a void pointer and will cast it back to ISndEmitter, so it must be converted
    // to that base before its type is lost.
    return static_cast<ISndEmitter*>(emitters.back().get());
}


// Owns the players, the resource manager and the driver, and moves everything on once per Render.
// A module voice is taken through TakeBuffer, which charges a budget, and comes back through
// ReleaseBuffer, which credits it. A buffer stopped while still sounding waits in draining in
// between. Voices run on the game's clock when no buffer could be had.
class Engine : public ISndSystem {
public:
    void* GetInterface(const IInterface& id, void* desc) override {
        switch (id) {
        case IID_ISndResource: return static_cast<ISndRsrcManager*>(&resources);
        case IID_ISndDriver: return driver ? static_cast<ISndDriver*>(driver) : nullptr;
        case IID_ISndDriver3D: return driver ? driver->GetInterface(IID_ISndDriver3D) : nullptr;
        case IID_ISndFileManager: return fileManager;
        case IID_ISndPlayer:
            // Here desc is the name itself. With two players of the same name the one created
            // first is found.
            for (auto& p : players)
                if (desc && EqualNoCase(p->name.c_str(), static_cast<const char*>(desc)))
                    return static_cast<ISndPlayer*>(p.get());
            return nullptr;
        default: return nullptr;
        }
    }
    void* CreateInterface(const IInterface& id, void* desc) override {
        if (id == IID_ISndBuffer) return CreateBuffer(static_cast<ISndBuffer::_INTERFACE_DESC*>(desc));
        if (id != IID_ISndPlayer || !desc) return nullptr;
        // Always makes a new player, with no look for one of that name; callers wanting an
        // existing one ask GetInterface first.
        players.push_back(std::make_unique<Player>(static_cast<const char*>(desc)));
        Log("player %s created", players.back()->name.c_str());
        return static_cast<ISndPlayer*>(players.back().get());
    }
    bool Enumerate(const IInterface& id, unsigned* cursor, ISndInterface** out) override {
        if (!cursor) return false;
        // The cursor is a position among live voices, and each call counts again from the first.
        // With a cursor of 2 two voices are passed over, the third is returned and the cursor
        // becomes 3. Positions hold only while no voice starts or lets go of its sound between
        // calls.
        if (id == IID_ISndVoice) {
            // Live voices: those still holding their resource.
            unsigned n = 0;
            for (auto& p : players)
                for (auto& e : p->emitters)
                    for (auto& v : e->voices) {
                        if (!v->sound) continue;
                        if (n++ == *cursor) {
                            if (out) *out = static_cast<ISndInterface*>(v.get());
                            ++*cursor;
                            return true;
                        }
                    }
            *cursor = 0;
            return false;
        }
        if (id == IID_ISndPlayer && *cursor < players.size()) {
            if (out) *out = players[*cursor].get();
            ++*cursor;
            return true;
        }
        *cursor = 0;
        return false;
    }
    // One engine tick, in a fixed order: time, listener, drained buffers, fades, voices, released
    // emitters, and the driver last, so that it runs with the levels and pitches set in this tick.
    void Render(ISndCamera* camera) override {
        std::int64_t t = timer ? timer->GetTime() : now;
        // Milliseconds since the previous Render, or since GetInstance for the first one.
        const int elapsed = static_cast<int>(t - now);
        now = t;
        if (camera) {
            for (int i = 0; i < 3; ++i) listener[i] = camera->GetPosition()[i];
            if (CSndDriver3D* l = driver ? driver->Listener() : nullptr) {
                l->SetPosition(camera->GetPosition());
                l->SetVelocity(camera->GetVelocity());
                l->SetOrientation(camera->GetUpVector(), camera->GetForwards());
            }
        }
        SettleDraining();
        // Before the voices, so that UpdateBuffer sends the level of this tick and not the last.
        for (auto& p : players) p->Fade();
        for (auto& p : players) {
            for (auto& e : p->emitters) {
                for (auto& v : e->voices) {
                    // Voices stopped by FlushPendingAllocations give up their resource here. Those
                    // ended by EndVoice have none left and are passed over.
                    if (!v->sounding) {
                        if (ISndResource* faded = v->sound) {
                            v->sound = nullptr;
                            faded->Release();
                        }
                        continue;
                    }
                    if (v->buffer) {
                        unsigned status = 0;
                        v->buffer->GetStatus(&status);
                        // Status 0 means the module has finished with the voice, so EndVoice can
                        // hand the buffer straight back.
                        if (status == 0) {
                            EndVoice(*v, "end");
                            continue;
                        }
                        UpdateBuffer(*v, *p);
                        continue;
                    }
                    // Time is scaled by pitch: 20 ms at pitch 2 use up 40 ms of sound.
                    if (!p->paused) v->elapsedMs += static_cast<double>(t - v->lastMs) * v->pitch;
                    // Moved on even while paused; otherwise the whole pause would be counted in
                    // one step on resuming.
                    v->lastMs = t;
                    // A looped voice never runs out by the clock and needs a stop of some kind.
                    if (!v->looped && v->elapsedMs >= v->lengthMs) EndVoice(*v, "end");
                }
            }
            // Released emitters go once nothing of theirs sounds.
            for (std::size_t i = 0; i < p->emitters.size();) {
                if (p->emitters[i]->released && !p->emitters[i]->Sounding())
                    p->emitters.erase(p->emitters.begin() + static_cast<std::ptrdiff_t>(i));
                else
                    ++i;
            }
        }
        if (driver) driver->Tick(elapsed);
    }
    // The voice's level and pitch to its buffer: player volume x level x the
    // voice's volume, in millibels; the pitch only once it differs from 1.
    void UpdateBuffer(Voice& v, const Player& p) {
        // The three factors multiply: volume 0.5, fade level 0.5 and voice volume 1 give 0.25.
        const float gain = p.volume * p.level * v.volume;
        v.buffer->SetVolume(RANGE(-10000, static_cast<int>(Math::Linear2Decibels(gain)), 0));
        // The second test matters once a pitch has been sent: a voice set back to 1 still has to
        // tell the module.
        if (v.pitch != 1.0f || v.sentPitch != 0) {
            // Ratio to 48000 Hz, not to the sound's own rate: pitch 1.5 on a 24000 Hz sound gives
            // 0.75.
            const float ratio = v.pitch * static_cast<float>(v.rate) / 48000.0f;
            const int pitch = Math::RatioToPitch(ratio);
            if (pitch != v.sentPitch) {
                v.sentPitch = pitch;
                v.buffer->SetPitch(pitch);
            }
        }
    }
    // Stopped buffers go back to the driver once the module has let them go.
    void SettleDraining() {
        for (std::size_t i = 0; i < draining.size();) {
            unsigned status = 0;
            draining[i]->GetStatus(&status);
            // Only now does the budget get its place back, so a stopped voice still counts against
            // it until the module is silent.
            if (status == 0) {
                ReleaseBuffer(draining[i]);
                draining.erase(draining.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                ++i;
            }
        }
    }
    // A buffer from the driver, charged to one budget by its flags (0x8
    // streams, else 0x4, else 0x2); null without such a flag, with the
    // budget at 0, or when the driver has none.
    ISndBuffer* CreateBuffer(ISndBuffer::_INTERFACE_DESC* desc) {
        // The counters hold what is left, not what is in use. The chosen one is checked before the
        // driver is asked and lowered only if a buffer was really made, so a refusal costs
        // nothing.
        if (!desc || !driver) return nullptr;
        unsigned* budget = (desc->flags & ISndBuffer::FLAG_STREAM) ? &counts[2]
                           : (desc->flags & ISndBuffer::FLAG_3D)   ? &counts[1]
                           : (desc->flags & ISndBuffer::FLAG_VOICE) ? &counts[0]
                                                                    : nullptr;
        if (!budget || *budget == 0) return nullptr;
        ISndBuffer* b = driver->CreateInterface(IID_ISndBuffer, desc);
        if (b) --*budget;
        return b;
    }
    // A module voice for a sound; null when none (or the module is not bound).
    // Sounds placed in the world send to the room's reverb.
    ISndBuffer* TakeBuffer(bool stream, bool positional) {
        // Null is an ordinary answer: StartBuffer leaves the voice without a buffer and Render
        // times it.
        if (!CSndDriver::Bound()) return nullptr;
        ISndBuffer::_INTERFACE_DESC desc;
        desc.flags = stream ? ISndBuffer::FLAG_STREAM : ISndBuffer::FLAG_VOICE;
        if (positional) desc.flags |= ISndBuffer::FLAG_REVERB;
        return CreateBuffer(&desc);
    }
    void ReleaseBuffer(ISndBuffer* b) {
        // The flags are read before Release, after which the buffer may be gone. They are tested
        // in the same order as in CreateBuffer so that the counter charged is the one credited.
        const unsigned flags = b->GetFlags();
        ++((flags & ISndBuffer::FLAG_STREAM) ? counts[2] : (flags & ISndBuffer::FLAG_3D) ? counts[1] : counts[0]);
        b->Release();
    }
    void Reset(bool force) override {
        Log("reset%s", force ? " (forced)" : "");
        for (auto& p : players)
            for (auto& e : p->emitters)
                for (auto& v : e->voices)
                    if (v->sounding && !(v->sound && (SoundFlags(v->sound) & OBJDESC_PERSISTENT)))
                        EndVoice(*v, "stop");
    }
    void Release() override;
    int FlushPendingAllocations(int group) override {
        for (auto& p : players)
            for (auto& e : p->emitters)
                for (auto& v : e->voices) {
                    std::uint32_t soundGroup = kNoGroup;
                    if (v->sound) SoundFlags(v->sound, &soundGroup);
                    if (v->sounding && v->sound && soundGroup == static_cast<std::uint32_t>(group)) {
                        // The voice fades out: it holds its resource until
                        // the next render; its module voice is stopped.
                        v->sounding = false;
                        if (ISndBuffer* b = v->buffer) {
                            v->buffer = nullptr;
                            b->Stop(0);
                            // Queued without asking for its status, unlike in EndVoice;
                            // SettleDraining finds out at the next Render.
                            draining.push_back(b);
                        }
                        Log("voice stop %d player %s sound %s", v->id, p->name.c_str(), v->name.c_str());
                    }
                }
        return 1;
    }

    // Recounted on each call by walking every voice, so there is no total to keep in step.
    int SoundingVoices() const {
        int n = 0;
        for (auto& p : players)
            for (auto& e : p->emitters)
                for (auto& v : e->voices) n += v->sounding ? 1 : 0;
        return n;
    }

    ISndTimer* timer = nullptr;
    ISndFileManager* fileManager = nullptr;
    // What remains of each budget: 0 for voices, 1 for 3D, 2 for streams. The driver is given
    // pointers to these three, so they must outlive it.
    unsigned counts[4] = {0, 0, 0, 0};
    std::int64_t now = 0;
    // Numbers the voices so that start and end lines in the log can be matched.
    int nextVoice = 1;
    float listener[3] = {0.0f, 0.0f, 0.0f};
    CSndRsrcManager resources;
    CSndDriver* driver = nullptr;
    std::vector<ISndBuffer*> draining; // stopped, waiting for the module
    std::vector<std::unique_ptr<Player>> players;
};

std::int64_t EngineTime() {
    return gEngine ? gEngine->now : 0;
}


// The one way a voice ends outside of a flush and the engine's own release. It detaches the
// buffer, logs, then drops the resource reference; the entry itself stays in the emitter's list.
void EndVoice(Voice& v, const char* how) {
    v.sounding = false;
    if (ISndBuffer* b = v.buffer) {
        v.buffer = nullptr;
        unsigned status = 0;
        b->GetStatus(&status);
        // A buffer still active must be stopped and waited for in draining; one already silent
        // goes back to its budget at once.
        if (status != 0 && gEngine) {
            b->Stop(0);
            gEngine->draining.push_back(b);
        } else if (gEngine) {
            gEngine->ReleaseBuffer(b);
        }
    }
    Log("voice %s %d player %s sound %s", how, v.id, v.emitter->player->name.c_str(), v.name.c_str());
    ISndResource* sound = v.sound;
    // Cleared before Release so that the voice never points at a resource it no longer holds.
    v.sound = nullptr;
    if (sound) sound->Release();
}

// Waves placed in sound memory and streams play on a module voice.
// Waves placed in sound memory and streams play on a module voice: the data
// region, then the play region inside it (a wave whose "data" is empty plays
// its "strm" bytes from its data start).
void StartBuffer(Voice& v, const SoundInfo& r, Player& p) {
    const bool stream = r.stream;
    // Only 16-bit PCM (format tag 1) goes to the module. Each early return here leaves the voice
    // without a buffer, to be timed by the clock.
    if (r.format.wBitsPerSample != 16 || r.format.wFormatTag != 1) return;
    // A stream needs its file, a wave a data start other than 0.
    if (stream ? !r.file : r.dataStart == 0) return;
    ISndBuffer* b = gEngine->TakeBuffer(stream, (v.emitter->flags & 0x2) != 0);
    if (!b) return;
    WAVEFORMATEX format;
    format.nChannels = r.format.nChannels;
    format.nSamplesPerSec = r.format.nSamplesPerSec;
    format.nBlockAlign = r.format.nBlockAlign;
    format.wBitsPerSample = r.format.wBitsPerSample;
    b->SetFormat(&format);
    if (stream) {
        b->SetDataFile(r.file);
    } else {
        b->SetBufferData(reinterpret_cast<void*>(static_cast<std::uintptr_t>(r.dataStart)), r.dataLength);
    }
    b->SetPlayRegion(r.playStart, r.playLength);
    // Must be set before UpdateBuffer, which works through v.buffer. That call in turn comes
    // before Play, so the sound starts at its proper volume.
    v.buffer = b;
    gEngine->UpdateBuffer(v, p);
    b->Play(v.looped ? 1 : 0);
    // Started and paused at once, so that ending the player's pause resumes it like the others.
    if (p.paused) b->Pause(0);
}

// Null when there is no engine, the resource is not a readable wave or stream, or the voice limit
// is reached. A missing module voice is no failure. The returned voice belongs to the emitter.
ISndVoice* Emitter::Play(ISndResource* sound) {
    SoundInfo info;
    if (!gEngine || !ReadSound(sound, info)) return nullptr;
    const std::string soundName = SoundName(sound);
    if (gEngine->SoundingVoices() >= kMaxSoundingVoices) {
        Log("no voice free for %s", soundName.c_str());
        return nullptr;
    }
    // Keep the list bounded: the oldest ended voices go first.
    if (voices.size() >= kKeptEndedVoices) {
        // Erases from the front, passing over sounding voices, until 255 entries are left, so the
        // new one makes 256. Callers' pointers to the erased voices are dead from here on.
        for (auto it = voices.begin(); it != voices.end() && voices.size() >= kKeptEndedVoices;) {
            if (!(*it)->sounding)
                it = voices.erase(it);
            else
                ++it;
        }
    }
    auto v = std::make_unique<Voice>();
    v->emitter = this;
    v->sound = sound;
    v->name = soundName;
    v->rate = info.format.nSamplesPerSec ? info.format.nSamplesPerSec : 48000;
    // Balanced by the Release in EndVoice, in Render after a flush, or in Engine::Release.
    sound->AddRef();
    v->id = gEngine->nextVoice++;
    // Asks the timer directly, since now dates from the last Render and would charge the voice for
    // time before it began.
    v->lastMs = gEngine->timer ? gEngine->timer->GetTime() : gEngine->now;
    v->lengthMs = info.Seconds() * 1000.0;
    v->looped = info.loopLength > 0;
    // Comes after rate and looped are set, because StartBuffer reads both.
    StartBuffer(*v, info, *player);
    Log("voice start %d player %s sound %s volume %.2f", v->id, player->name.c_str(), soundName.c_str(),
        static_cast<double>(player->volume));
    voices.push_back(std::move(v));
    // Moving the unique_ptr into the list does not move the voice, so its address stays good as
    // the list grows.
    return voices.back().get();
}

// A single call tears the engine down, whatever the number of users. Buffers go before the driver
// that made them, and voices drop their resources before the manager releases its own.
void Engine::Release() {
    Log("engine released");
    for (auto& p : players)
        for (auto& e : p->emitters)
            for (auto& v : e->voices)
                if (ISndBuffer* b = v->buffer) {
                    v->buffer = nullptr;
                    // Released directly, not through ReleaseBuffer: the budgets end with the
                    // engine.
                    b->Release();
                }
    for (ISndBuffer* b : draining) b->Release();
    draining.clear();
    delete driver;
    driver = nullptr;
    gDriverLog = nullptr;
    // Players and their voices go first: voices hold their resources.
    for (auto& p : players)
        for (auto& e : p->emitters)
            for (auto& v : e->voices)
                if (ISndResource* held = v->sound) {
                    v->sound = nullptr;
                    held->Release();
                }
    players.clear();
    resources.ReleaseAll(true);
    CSndRsrcManager::_instance = nullptr;
    CSndRsrcManager::_fileManager = nullptr;
    gResourceReport = SndResourceReport();
    // Cleared before the delete so that Log and GetInstance cannot reach a dead engine; a later
    // GetInstance can then make a new one.
    gEngine = nullptr;
    delete this;
}

} // namespace

// Once an engine exists it is returned and the descriptor is ignored. The first call needs a
// descriptor with a timer, which the engine uses but does not own.
ISndSystem* ISndSystem::GetInstance(_INTERFACE_DESC* desc) {
    if (gEngine || !desc) return gEngine;
    if (!desc->timer) return nullptr;
    gEngine = new Engine;
    gEngine->timer = desc->timer;
    gEngine->fileManager = desc->fileManager;
    CSndRsrcManager::_instance = &gEngine->resources;
    CSndRsrcManager::_fileManager = desc->fileManager;
    gResourceReport.line = [](const char* line) {
        Log("%s", line);
        if (platform::TraceOn("audio")) platform::ConsolePrintf(0, "audio: %s\n", line);
    };
    gResourceReport.refused = [](const char* name, const char* reason) {
        Log("refused %s: %s", name, reason);
        if (platform::TraceOn("audio")) platform::ConsolePrintf(0, "audio: sound '%s' refused: %s\n", name, reason);
        // Once per name on standard error.
        static std::vector<std::string>* told = new std::vector<std::string>;
        for (const std::string& n : *told)
            if (n == name) return;
        told->push_back(name);
        platform::ConsoleError("audio: sound '%s' refused: %s\n", name, reason);
    };
    for (int i = 0; i < 4; ++i) gEngine->counts[i] = desc->counts[i];
    // Set to the present so that the first Render does not see the timer's whole past as elapsed
    // time.
    gEngine->now = desc->timer->GetTime();
    CSndDriver::Budgets budgets;
    budgets.buffers2 = &gEngine->counts[0];
    budgets.buffers4 = &gEngine->counts[1];
    budgets.streams = &gEngine->counts[2];
    gEngine->driver = new CSndDriver(budgets, desc->timer);
    // Installed before Initialise so that the driver's start-up messages reach the log.
    gDriverLog = [](const char* line) { Log("%s", line); };
    gEngine->driver->Initialise(nullptr);
    Log("engine start %u %u %u %u", desc->counts[0], desc->counts[1], desc->counts[2], desc->counts[3]);
    return gEngine;
}

} // namespace KAV
