// One game frame of sound, the engine's whole road, side by side with OpenAL
// Soft doing the same frame. N looping mono waves play on 3D emitters of the
// "Game3D" player; every frame the listener moves and turns, and every
// emitter moves (distance and bearing change) around it.
//
// Ours, per frame: the emitters' positions and the listener set, the
// engine's Render (listener, tick, voices, mixer groups' pan, the driver's
// batch), then the blank: the sound module serves the batch and the
// sound-processor stand-in mixes 800 stereo samples.
// The peer, per frame: the same positions given to N sources
// (`alSource3f`) and the listener (`alListenerfv`), linear distance
// attenuation clamped between the same near and far distances
// (`AL_LINEAR_DISTANCE_CLAMPED`), the linear resampler, then
// `alcRenderSamplesSOFT` of 800 frames.
//
// Our world is left-handed (the listener's right is up x forward) and
// OpenAL's right-handed, so the peer is given every position and direction
// with x mirrored: the same scene, heard from the same side.
// The pan laws differ (ours linear per side, OpenAL's constant power), so
// the sources keep within 30 degrees of straight ahead, and before timing
// every frame's RMS per channel of the two outputs must agree within 3 dB,
// else the benchmark reports an error, as it does unless all N of our
// voices sound. The peer's listener gain makes a
// centred source equally loud on both sides (measured once).
// Timing: processor time of 300 frames a round, five rounds alternated (the
// peer's, then ours), medians; microseconds a frame and ours / peer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <string>
#include <vector>

#include "bench/audio/AlLoopback.h"
#include "audio/KAV.h"
#include "audio/Common/SndWave.h"
#include "platform/hw/spu2.h"
#include "tests/audio/KavTestSupport.h"
#include "tools/lib/SoundWriter.h"

namespace soundframe {

constexpr unsigned kBlank = 800;
constexpr unsigned kWaves = 8;
constexpr int kRounds = 5;
constexpr int kFrames = 300;
constexpr float kNear = 100.0f;  // world units (centimetres)
constexpr float kFar = 3000.0f;
constexpr double kPi = 3.14159265358979323846;


struct Wave {
    std::uint32_t rate;
    std::vector<std::int16_t> samples;
    std::uint32_t address;
};

// Mono tones at 22,050 and 44,100 Hz, 0.25 s each, looping whole.
const std::vector<Wave>& Waves() {
    static std::vector<Wave> w;
    if (!w.empty()) return w;
    std::uint32_t at = 0x10000;
    for (unsigned i = 0; i < kWaves; ++i) {
        Wave wave;
        wave.rate = i % 2 ? 44100 : 22050;
        const unsigned n = wave.rate / 4;
        const double hz = 220.0 * (i + 1) * 4.0; // whole cycles in the loop
        for (unsigned k = 0; k < n; ++k)
            wave.samples.push_back(static_cast<std::int16_t>(12000.0 * std::sin(2.0 * kPi * hz * k / wave.rate)));
        wave.address = at;
        at += static_cast<std::uint32_t>(wave.samples.size() * 2 + 63) & ~63u;
        w.push_back(std::move(wave));
    }
    return w;
}

// Where everything is in one frame: the listener's position and forward
// direction (up is +y), and each source's position.
struct Frame {
    float listener[3];
    float forward[3];
    std::vector<float> sources; // x, y, z per source
};

// The frames of the scene, made before any timing: the listener walks and
// turns; each source keeps a bearing within 25 degrees of the listener's
// forward direction, swinging by 5, at a distance that breathes between
// the near and the far distance.
std::vector<Frame> MakeFrames(unsigned n, int count) {
    std::vector<Frame> frames;
    for (int f = 0; f < count; ++f) {
        const double t = f / 60.0;
        Frame fr;
        const double yaw = 0.4 * std::sin(0.3 * t);
        fr.listener[0] = static_cast<float>(150.0 * t);
        fr.listener[1] = 160.0f;
        fr.listener[2] = static_cast<float>(80.0 * std::sin(0.5 * t));
        fr.forward[0] = static_cast<float>(std::sin(yaw));
        fr.forward[1] = 0.0f;
        fr.forward[2] = static_cast<float>(std::cos(yaw));
        for (unsigned v = 0; v < n; ++v) {
            const double spread = n > 1 ? -25.0 + 50.0 * v / (n - 1) : 0.0;
            const double bearing = yaw + (spread + 5.0 * std::sin(1.3 * t + v)) * kPi / 180.0;
            const double d = kNear + (kFar - kNear) * (0.35 + 0.25 * std::sin(0.7 * t + 0.9 * v));
            // Our right is up x forward, so a positive bearing turns right.
            fr.sources.push_back(static_cast<float>(fr.listener[0] + d * std::sin(bearing)));
            fr.sources.push_back(static_cast<float>(fr.listener[1] + 20.0 * std::sin(0.2 * v)));
            fr.sources.push_back(static_cast<float>(fr.listener[2] + d * std::cos(bearing)));
        }
        frames.push_back(std::move(fr));
    }
    return frames;
}

using albench::CpuSeconds;
using albench::Median;

// ---- the peer ---------------------------------------------------------------------

struct Peer {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    LPALCRENDERSAMPLESSOFT render = nullptr;
    std::vector<ALuint> buffers, sources;
    std::string error;

    bool Fail(const char* why) {
        error = why;
        return false;
    }
    bool Open() {
        if (const char* why = albench::OpenLoopback(device, context)) return Fail(why);
        render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(device, "alcRenderSamplesSOFT"));
        if (!render) return Fail("no alcRenderSamplesSOFT");
        alDistanceModel(AL_LINEAR_DISTANCE_CLAMPED);
        alDopplerFactor(0.0f);
        for (const Wave& w : Waves()) {
            ALuint b = 0;
            alGenBuffers(1, &b);
            alBufferData(b, AL_FORMAT_MONO16, w.samples.data(), static_cast<ALsizei>(w.samples.size() * 2),
                         static_cast<ALsizei>(w.rate));
            buffers.push_back(b);
        }
        return alGetError() == AL_NO_ERROR || Fail("buffers refused");
    }
    // A source straight ahead at the near distance: the gain each side gets,
    // made 1 by the listener's gain.
    void LevelTheCentre() {
        std::vector<std::int16_t> dc(4800, 16384);
        ALuint b = 0, s = 0;
        alGenBuffers(1, &b);
        alBufferData(b, AL_FORMAT_MONO16, dc.data(), static_cast<ALsizei>(dc.size() * 2), 48000);
        alGenSources(1, &s);
        alSourcei(s, AL_BUFFER, static_cast<ALint>(b));
        alSourcei(s, AL_LOOPING, AL_TRUE);
        alSourcef(s, AL_REFERENCE_DISTANCE, kNear);
        alSourcef(s, AL_MAX_DISTANCE, kFar);
        const float at[6] = {0, 0, -1, 0, 1, 0};
        alListener3f(AL_POSITION, 0, 0, 0);
        alListenerfv(AL_ORIENTATION, at);
        alSource3f(s, AL_POSITION, 0, 0, -kNear / 2);
        alSourcePlay(s);
        std::vector<float> out(2 * kBlank);
        for (int i = 0; i < 3; ++i) render(device, out.data(), kBlank);
        const float side = out[2 * 400] / 0.5f;
        alListenerf(AL_GAIN, side > 0.0f ? 1.0f / side : 1.0f);
        alSourceStop(s);
        alDeleteSources(1, &s);
        alDeleteBuffers(1, &b);
    }
    void Start(unsigned n, float gain) {
        Stop();
        sources.resize(n);
        alGenSources(static_cast<ALsizei>(n), sources.data());
        const ALint linear = albench::LinearResampler();
        for (unsigned v = 0; v < n; ++v) {
            const ALuint src = sources[v];
            alSourcei(src, AL_BUFFER, static_cast<ALint>(buffers[v % kWaves]));
            alSourcei(src, AL_LOOPING, AL_TRUE);
            alSourcei(src, AL_SOURCE_RESAMPLER_SOFT, linear);
            alSourcef(src, AL_REFERENCE_DISTANCE, kNear);
            alSourcef(src, AL_MAX_DISTANCE, kFar);
            alSourcef(src, AL_ROLLOFF_FACTOR, 1.0f);
            alSourcef(src, AL_GAIN, gain);
        }
        alSourcePlayv(static_cast<ALsizei>(n), sources.data());
    }
    void Stop() { albench::StopSources(sources); }
    void Step(const Frame& f, float* out) {
        const float orientation[6] = {-f.forward[0], f.forward[1], f.forward[2], 0.0f, 1.0f, 0.0f};
        alListener3f(AL_POSITION, -f.listener[0], f.listener[1], f.listener[2]);
        alListenerfv(AL_ORIENTATION, orientation);
        for (std::size_t v = 0; v < sources.size(); ++v)
            alSource3f(sources[v], AL_POSITION, -f.sources[3 * v], f.sources[3 * v + 1], f.sources[3 * v + 2]);
        render(device, out, kBlank);
    }
};

Peer& ThePeer() {
    static Peer p;
    static bool opened = false;
    if (!opened) {
        opened = true;
        if (p.Open()) p.LevelTheCentre();
    }
    return p;
}

// ---- ours -------------------------------------------------------------------------

struct Ours {
    kavtest::SoundModule module;
    kavtest::ManualTimer timer;
    KAV::ISndSystem* engine = nullptr;
    KAV::ISndDriver3D* listener = nullptr;
    std::vector<KAV::ISndResource*> waves;
    std::vector<KAV::ISndEmitter*> emitters;
    std::string error;

    Ours() {
        KAV::ISndSystem::_INTERFACE_DESC desc;
        desc.timer = &timer;
        // The 48 hardware voices less the game's 4 stream voices leave it 44
        // voice buffers, which would refuse four of 48 voices: the benchmark
        // plays no stream and gives every voice its buffer.
        desc.buffers2 = 48;
        desc.buffers4 = 60;
        desc.streams = 0;
        engine = KAV::ISndSystem::GetInstance(&desc);
        if (!engine || !kavtest::Bind(engine)) {
            error = "the engine did not start";
            return;
        }
        listener = static_cast<KAV::ISndDriver3D*>(engine->GetInterface(KAV::IID_ISndDriver3D));
        unsigned i = 0;
        for (const Wave& w : Waves()) {
            platform::hw::Spu2Write(w.address, reinterpret_cast<const std::uint8_t*>(w.samples.data()),
                                    w.samples.size() * 2);
            tools::WaveDesc d;
            d.rate = w.rate;
            d.samples = w.samples;
            d.loop = true;
            d.loopStart = 0;
            d.loopLength = static_cast<std::uint32_t>(w.samples.size());
            const std::string name = "frame" + std::to_string(i++);
            KAV::ISndResource* r = kavtest::Register(engine, name.c_str(), tools::WriteWave(d));
            if (!r) {
                error = "a wave was refused";
                return;
            }
            static_cast<KAV::ISndWave*>(r->GetInterface(KAV::IID_ISndPrivateWave))->SetDataStart(w.address);
            waves.push_back(r);
        }
        if (!listener) error = "no listener";
    }
    ~Ours() {
        Stop();
        if (engine) engine->Release();
    }
    void Start(unsigned n, float gain) {
        Stop();
        kavtest::Player(engine, "Game3D")->SetAttribute(KAV::ISndPlayer::ATTR_VOLUME, gain);
        const float range[2] = {kNear, kFar};
        for (unsigned v = 0; v < n; ++v) {
            KAV::ISndEmitter* e = kavtest::Emitter(engine, "Game3D", 2);
            e->Set(KAV::AUDIOCMD_RANGE, range);
            emitters.push_back(e);
        }
    }
    void Play(const Frame& first) {
        Place(first);
        for (std::size_t v = 0; v < emitters.size(); ++v)
            if (!emitters[v]->Play(waves[v % kWaves])) error = "an emitter did not play";
    }
    void Stop() {
        for (KAV::ISndEmitter* e : emitters) {
            e->Stop(static_cast<KAV::ISndResource*>(nullptr), 0);
            e->Release();
        }
        emitters.clear();
        // Let the stops reach the module.
        for (int i = 0; i < 6 && engine; ++i) {
            std::vector<std::int32_t> mix(2 * kBlank, 0);
            timer.ms += 17;
            engine->Render(nullptr);
            platform::hw::Spu2Render(mix.data(), kBlank);
        }
    }
    void Place(const Frame& f) {
        const float up[3] = {0.0f, 1.0f, 0.0f};
        listener->SetPosition(f.listener);
        listener->SetOrientation(up, f.forward);
        for (std::size_t v = 0; v < emitters.size(); ++v) emitters[v]->Set(KAV::AUDIOCMD_POSITION, &f.sources[3 * v]);
    }
    void Step(const Frame& f, std::int32_t* mix) {
        Place(f);
        timer.ms += 17;
        engine->Render(nullptr);
        std::fill(mix, mix + 2 * kBlank, 0);
        platform::hw::Spu2Render(mix, kBlank);
    }
};

double Db(double a, double b) { return 20.0 * std::log10(std::max(a, 1e-9) / std::max(b, 1e-9)); }

void BM_SoundFrame(benchmark::State& state) {
    const unsigned n = static_cast<unsigned>(state.range(0));
    Peer& peer = ThePeer();
    if (!peer.error.empty()) {
        state.SkipWithError(("OpenAL Soft: " + peer.error).c_str());
        return;
    }
    Ours ours;
    if (!ours.error.empty()) {
        state.SkipWithError(ours.error.c_str());
        return;
    }
    const float gain = 0.9f / static_cast<float>(n);
    const std::vector<Frame> frames = MakeFrames(n, kFrames + 1);
    // The check: 120 frames of both, each frame's RMS per channel compared
    // (the first few frames skipped while our voices start).
    ours.Start(n, gain);
    ours.Play(frames[0]);
    peer.Start(n, gain);
    std::vector<std::int32_t> mix(2 * kBlank);
    std::vector<float> out(2 * kBlank);
    double worst = 0.0;
    for (int f = 1; f <= 120; ++f) {
        ours.Step(frames[static_cast<std::size_t>(f)], mix.data());
        peer.Step(frames[static_cast<std::size_t>(f)], out.data());
        if (f < 6) continue;
        for (int c = 0; c < 2; ++c) {
            double a = 0.0, b = 0.0;
            for (unsigned i = 0; i < kBlank; ++i) {
                const double x = mix[2 * i + c] / 32768.0, y = out[2 * i + c];
                a += x * x;
                b += y * y;
            }
            worst = std::max(worst, std::fabs(Db(std::sqrt(a / kBlank), std::sqrt(b / kBlank))));
        }
    }
    state.counters["worst_db"] = worst;
    // Every voice sounds on our side too (none refused for want of buffers).
    unsigned sounding = 0;
    for (unsigned v = 0; v < platform::hw::kSpu2Voices; ++v) sounding += platform::hw::Spu2VoiceSounding(v);
    if (sounding != n) ours.error = "not every voice is sounding: " + std::to_string(sounding);
    if (!ours.error.empty() || worst > 3.0) {
        state.SkipWithError(ours.error.empty() ? "a frame's level differs by more than 3 dB between the two"
                                               : ours.error.c_str());
        peer.Stop();
        return;
    }
    std::vector<double> mine, theirs;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            double t0 = CpuSeconds();
            for (int f = 1; f <= kFrames; ++f) peer.Step(frames[static_cast<std::size_t>(f)], out.data());
            double t1 = CpuSeconds();
            theirs.push_back((t1 - t0) / kFrames);
            benchmark::DoNotOptimize(out.data());
            t0 = CpuSeconds();
            for (int f = 1; f <= kFrames; ++f) ours.Step(frames[static_cast<std::size_t>(f)], mix.data());
            t1 = CpuSeconds();
            mine.push_back((t1 - t0) / kFrames);
            benchmark::DoNotOptimize(mix.data());
        }
    }
    peer.Stop();
    const double o = Median(mine), p = Median(theirs);
    state.counters["ours_us_per_frame"] = o * 1e6;
    state.counters["peer_us_per_frame"] = p * 1e6;
    state.counters["ratio"] = o / p;
}
BENCHMARK(BM_SoundFrame)->Arg(16)->Arg(48)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace soundframe
