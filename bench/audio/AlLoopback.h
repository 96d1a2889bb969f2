// What the sound benchmarks share: OpenAL Soft's loopback device opened as
// both peers use it (48 kHz stereo floats, limiter and HRTF off), its linear
// resampler, stopping a set of sources, and the processor-time clock and
// median the rounds are measured with.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#ifndef ALC_OUTPUT_LIMITER_SOFT
#define ALC_OUTPUT_LIMITER_SOFT 0x199A
#endif

namespace albench {

// Opens the loopback device and makes a context of it current; null, or
// why not.
inline const char* OpenLoopback(ALCdevice*& device, ALCcontext*& context) {
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    if (!open) return "no ALC_SOFT_loopback";
    device = open(nullptr);
    if (!device) return "the loopback device did not open";
    const ALCint attrs[] = {ALC_FREQUENCY, 48000, ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT,
                            ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT, ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE,
                            ALC_HRTF_SOFT, ALC_FALSE, 0};
    context = alcCreateContext(device, attrs);
    if (!context || !alcMakeContextCurrent(context)) return "no context";
    return nullptr;
}

// The index of the resampler named "Linear" (1, OpenAL Soft's linear one,
// when the names cannot be read).
inline ALint LinearResampler() {
    const ALint count = alGetInteger(AL_NUM_RESAMPLERS_SOFT);
    auto name = reinterpret_cast<LPALGETSTRINGISOFT>(alGetProcAddress("alGetStringiSOFT"));
    for (ALint i = 0; name && i < count; ++i)
        if (std::string(name(AL_RESAMPLER_NAME_SOFT, i)) == "Linear") return i;
    return 1;
}

inline void StopSources(std::vector<ALuint>& sources) {
    if (sources.empty()) return;
    alSourceStopv(static_cast<ALsizei>(sources.size()), sources.data());
    alDeleteSources(static_cast<ALsizei>(sources.size()), sources.data());
    sources.clear();
}

inline double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace albench
