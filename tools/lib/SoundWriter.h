// Writer of the audio library's RIFF sound files: "WAVE" (16-bit PCM, with an
// optional sampler loop and name) and "XSSR" (a reverb setting).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/lib/DemoBuilder.h"

namespace tools {

struct WaveDesc {
    std::uint32_t rate = 22050;
    std::uint16_t channels = 1;
    std::vector<std::int16_t> samples; // interleaved frames
    bool loop = false;                 // writes a "wsmp" chunk with one loop
    std::uint32_t loopStart = 0;
    std::uint32_t loopLength = 0;
    std::string name; // a "name" chunk when not empty
};

// The RIFF "WAVE" file: "fmt ", ["wsmp"], ["name"], "data"; odd chunks padded.
Bytes WriteWave(const WaveDesc& desc);
// A sine tone of that length (mono, 16-bit).
WaveDesc ToneWave(double seconds, std::uint32_t rate = 22050, double hertz = 440.0);
// The RIFF "XSSR" reverb file (no parameters).
Bytes WriteReverb();

} // namespace tools
