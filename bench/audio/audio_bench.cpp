// One vertical blank of sound (800 stereo samples at 48 kHz) mixed from N
// voices in sound memory by the sound-processor stand-in, side by side with
// OpenAL Soft's loopback device rendering the same buffers as N sources.
// The voices: 16-bit mono at 22,050 and 44,100 Hz and stereo at 48 kHz,
// looping, at varied pitch steps (the same integer step on both sides),
// not spatialised: mono sources head-relative at the origin, stereo ones
// with direct channels; our left and right volumes are the peer's gain on
// each side, measured once. The peer renders floats with its limiter off and
// its linear resampler; our reverb is off. Gains keep the sum of 48 voices
// below full scale.
// Before timing, 60 blanks of both sides are compared per channel: the
// correlation must reach 0.999 and the RMS levels agree within 2 %, else
// the benchmark reports an error. Timing: processor time of 600 blanks a
// round, five rounds alternated (the peer's, then ours), medians; the
// figures are microseconds a blank and the ratio ours / peer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "bench/audio/AlLoopback.h"
#include "platform/hw/spu2.h"
#include "tools/lib/SoundSynth.h"

namespace {

constexpr unsigned kBlank = 800;
constexpr unsigned kBuffers = 12;
constexpr int kRounds = 5;
constexpr int kTimedBlanks = 600;


struct Source {
    std::uint32_t rate;
    bool stereo;
    std::vector<std::int16_t> samples; // interleaved for stereo
    std::uint32_t address = 0;          // in sound memory
};

std::vector<Source>& Sources() {
    static std::vector<Source> s;
    if (!s.empty()) return s;
    std::uint32_t at = 0x10000;
    for (unsigned i = 0; i < kBuffers; ++i) {
        Source src;
        src.rate = i % 3 == 0 ? 22050 : i % 3 == 1 ? 44100 : 48000;
        src.stereo = i % 3 == 2;
        const std::string name = "Speech\\Bench\\Voice" + std::to_string(i) + ".wav";
        const tools::WaveDesc a = tools::SynthWave(name, 0.4, src.rate, 300.0 + 40.0 * i);
        if (src.stereo) {
            const tools::WaveDesc b = tools::ToneWave(0.4, src.rate, 500.0 + 30.0 * i);
            for (std::size_t k = 0; k < a.samples.size(); ++k) {
                src.samples.push_back(a.samples[k]);
                src.samples.push_back(b.samples[k]);
            }
        } else {
            src.samples = a.samples;
        }
        src.address = at;
        at += static_cast<std::uint32_t>(src.samples.size() * 2 + 63) & ~63u;
        s.push_back(std::move(src));
    }
    return s;
}

// The voices' steps: the rate's step, varied by up to about a fifth.
std::uint16_t Step(unsigned voice) {
    const Source& s = Sources()[voice % kBuffers];
    const double vary = 1.0 + 0.05 * static_cast<double>(static_cast<int>(voice % 7) - 3);
    return static_cast<std::uint16_t>(std::lround(s.rate * 4096.0 / 48000.0 * vary));
}

float Gain(unsigned voices) { return 0.9f / static_cast<float>(voices); }

// ---- the peer ---------------------------------------------------------------------

struct Peer {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    std::vector<ALuint> buffers, sources;
    float sideGain = 0.0f; // what a centred mono source gets on each side
    std::string error;

    bool Open() {
        if (const char* why = albench::OpenLoopback(device, context)) return Fail(why);
        alDistanceModel(AL_NONE);
        for (const Source& s : Sources()) {
            ALuint b = 0;
            alGenBuffers(1, &b);
            alBufferData(b, s.stereo ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, s.samples.data(),
                         static_cast<ALsizei>(s.samples.size() * 2), static_cast<ALsizei>(s.rate));
            buffers.push_back(b);
        }
        return alGetError() == AL_NO_ERROR || Fail("buffers refused");
    }
    bool Fail(const char* why) {
        error = why;
        return false;
    }
    void Start(unsigned n, float gain) {
        Stop();
        sources.resize(n);
        alGenSources(static_cast<ALsizei>(n), sources.data());
        const ALint linear = albench::LinearResampler();
        for (unsigned v = 0; v < n; ++v) {
            const Source& s = Sources()[v % kBuffers];
            const ALuint src = sources[v];
            alSourcei(src, AL_BUFFER, static_cast<ALint>(buffers[v % kBuffers]));
            alSourcei(src, AL_LOOPING, AL_TRUE);
            alSourcei(src, AL_SOURCE_RELATIVE, AL_TRUE);
            alSource3f(src, AL_POSITION, 0.0f, 0.0f, 0.0f);
            alSourcei(src, AL_SOURCE_RESAMPLER_SOFT, linear);
            alSourcei(src, AL_DIRECT_CHANNELS_SOFT, s.stereo ? AL_TRUE : AL_FALSE);
            alSourcef(src, AL_GAIN, gain);
            // The pitch that gives our integer step.
            alSourcef(src, AL_PITCH, static_cast<float>(Step(v) * 48000.0 / (s.rate * 4096.0)));
        }
        alSourcePlayv(static_cast<ALsizei>(n), sources.data());
    }
    void Stop() { albench::StopSources(sources); }
    void Render(float* out, unsigned frames) {
        auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(device, "alcRenderSamplesSOFT"));
        render(device, out, static_cast<ALCsizei>(frames));
    }
    // A centred mono source of a constant level: the gain each side gets.
    void MeasurePan() {
        std::vector<std::int16_t> dc(4800, 16384);
        ALuint b = 0, s = 0;
        alGenBuffers(1, &b);
        alBufferData(b, AL_FORMAT_MONO16, dc.data(), static_cast<ALsizei>(dc.size() * 2), 48000);
        alGenSources(1, &s);
        alSourcei(s, AL_BUFFER, static_cast<ALint>(b));
        alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(s, AL_POSITION, 0.0f, 0.0f, 0.0f);
        alSourcei(s, AL_LOOPING, AL_TRUE);
        alSourcePlay(s);
        std::vector<float> out(2 * kBlank);
        for (int i = 0; i < 3; ++i) Render(out.data(), kBlank);
        sideGain = out[2 * 400] / 0.5f;
        alSourceStop(s);
        alDeleteSources(1, &s);
        alDeleteBuffers(1, &b);
    }
};

Peer& ThePeer() {
    static Peer p;
    static bool opened = false;
    if (!opened) {
        opened = true;
        if (p.Open()) p.MeasurePan();
    }
    return p;
}

// ---- ours -----------------------------------------------------------------------------

void StartOurs(unsigned n, float gain, float sideGain) {
    for (const Source& s : Sources())
        platform::hw::Spu2Write(s.address, reinterpret_cast<const std::uint8_t*>(s.samples.data()), s.samples.size() * 2);
    platform::hw::Spu2SetReverb(0, 0, 0);
    platform::hw::Spu2SetVoiceMaster(platform::hw::kSpu2FullVolume);
    for (unsigned v = 0; v < platform::hw::kSpu2Voices; ++v) platform::hw::Spu2VoiceKeyOff(v);
    for (unsigned v = 0; v < n; ++v) {
        const Source& s = Sources()[v % kBuffers];
        platform::hw::Spu2Source src;
        src.address = s.address;
        src.bytes = static_cast<std::uint32_t>(s.samples.size() * 2);
        src.stereo = s.stereo;
        src.loop = true;
        const float side = s.stereo ? gain : gain * sideGain;
        const auto volume = static_cast<std::uint16_t>(std::lround(side * 16383.0f));
        platform::hw::Spu2VoiceSetVolume(v, volume, volume);
        platform::hw::Spu2VoiceSetPitch(v, Step(v));
        platform::hw::Spu2VoiceSetReverb(v, false);
        platform::hw::Spu2VoiceKeyOn(v, src);
    }
}

using albench::CpuSeconds;
using albench::Median;

void BM_MixVoices(benchmark::State& state) {
    const unsigned n = static_cast<unsigned>(state.range(0));
    Peer& peer = ThePeer();
    if (!peer.error.empty()) {
        state.SkipWithError(("OpenAL Soft: " + peer.error).c_str());
        return;
    }
    const float gain = Gain(n);
    // The same 60 blanks from both, compared.
    StartOurs(n, gain, peer.sideGain);
    peer.Start(n, gain);
    std::vector<double> a[2], b[2];
    std::vector<std::int32_t> mix(2 * kBlank);
    std::vector<float> out(2 * kBlank);
    for (int blank = 0; blank < 60; ++blank) {
        std::fill(mix.begin(), mix.end(), 0);
        platform::hw::Spu2MixVoices(mix.data(), kBlank);
        peer.Render(out.data(), kBlank);
        for (unsigned i = 0; i < kBlank; ++i)
            for (int c = 0; c < 2; ++c) {
                a[c].push_back(mix[2 * i + c] / 32768.0);
                b[c].push_back(out[2 * i + c]);
            }
    }
    double worstCorrelation = 1.0, worstRms = 0.0;
    for (int c = 0; c < 2; ++c) {
        double sa = 0, sb = 0, sab = 0, saa = 0, sbb = 0;
        const double m = static_cast<double>(a[c].size());
        for (std::size_t i = 0; i < a[c].size(); ++i) {
            sa += a[c][i];
            sb += b[c][i];
            sab += a[c][i] * b[c][i];
            saa += a[c][i] * a[c][i];
            sbb += b[c][i] * b[c][i];
        }
        const double cov = sab - sa * sb / m, va = saa - sa * sa / m, vb = sbb - sb * sb / m;
        worstCorrelation = std::min(worstCorrelation, cov / std::sqrt(va * vb));
        worstRms = std::max(worstRms, std::fabs(std::sqrt(saa / m) / std::sqrt(sbb / m) - 1.0));
    }
    state.counters["correlation"] = worstCorrelation;
    state.counters["rms_diff"] = worstRms;
    if (worstCorrelation < 0.999 || worstRms > 0.02) {
        state.SkipWithError("the two mixes differ (correlation below 0.999 or RMS off by more than 2 %)");
        peer.Stop();
        return;
    }
    std::vector<double> ours, theirs;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            double t0 = CpuSeconds();
            for (int blank = 0; blank < kTimedBlanks; ++blank) peer.Render(out.data(), kBlank);
            double t1 = CpuSeconds();
            theirs.push_back((t1 - t0) / kTimedBlanks);
            benchmark::DoNotOptimize(out.data());
            t0 = CpuSeconds();
            for (int blank = 0; blank < kTimedBlanks; ++blank) {
                std::fill(mix.begin(), mix.end(), 0);
                platform::hw::Spu2MixVoices(mix.data(), kBlank);
            }
            t1 = CpuSeconds();
            ours.push_back((t1 - t0) / kTimedBlanks);
            benchmark::DoNotOptimize(mix.data());
        }
    }
    peer.Stop();
    const double o = Median(ours), p = Median(theirs);
    state.counters["ours_us_per_blank"] = o * 1e6;
    state.counters["peer_us_per_blank"] = p * 1e6;
    state.counters["ratio"] = o / p;
}
BENCHMARK(BM_MixVoices)->Arg(8)->Arg(24)->Arg(48)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
