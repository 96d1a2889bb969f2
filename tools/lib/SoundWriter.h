// Writer of the audio library's RIFF sound files: "WAVE" (16-bit PCM, with an
// optional sampler loop and name), "WAVS" (a wave stream), "XSSR" (a reverb
// preset), "DSPF" (an effect) and "XFXI" (an effects image).
#pragma once

#include <cstdint>
#include <utility>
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
    // Several sampler loops {start, length} (in place of the one above).
    std::vector<std::pair<std::uint32_t, std::uint32_t>> loops;
    // Chunks on request: "guid" (16 bytes or what is given), "flag" (one
    // word), "mmrk" (markers), "ngcc" (associated data), "strm" {start, length}.
    Bytes guid;
    bool hasFlags = false;
    std::uint32_t flags = 0;
    Bytes markers;
    Bytes associated;
    bool hasPlayRegion = false;
    std::uint32_t playStart = 0, playLength = 0;
};

// A wave stream: "fmt " as the 24-byte stream record, "pdat", "data" (the
// samples), "wsmp" (loop count 0 or 1), "flag", "strm" when asked, "name".
struct StreamDesc {
    std::uint32_t rate = 22050;
    std::uint16_t channels = 1;
    std::vector<std::int16_t> samples;
    std::string name;
    bool loop = false;
    std::uint32_t loopStart = 0, loopLength = 0;
    std::uint32_t flags = 0;
    std::uint32_t pdatBytes = 0; // a "pdat" chunk of this many zero bytes (0: none)
    bool hasPlayRegion = false;   // a "strm" chunk after "data"
    std::uint32_t playStart = 0, playLength = 0;
};

// An effect: "DSPN" (name), "DSPI" (index, `indexBytes` of it), and the three
// data blocks "DSPi", "DSPO", "DSPP".
struct FxDesc {
    std::string name;
    std::uint32_t index = 0;
    unsigned indexBytes = 4;
    Bytes blocks[3];
};

// The RIFF "WAVE" file: "fmt ", ["wsmp"], ["name"], "data"; odd chunks padded.
Bytes WriteWave(const WaveDesc& desc);
// A sine tone of that length (mono, 16-bit).
WaveDesc ToneWave(double seconds, std::uint32_t rate = 22050, double hertz = 440.0);
// The RIFF "XSSR" reverb preset: an "XSSR" chunk (a 64-byte parameter block)
// and the console settings "PS2R" {mode, left and right depth in millibels},
// left out when `console` is false.
Bytes WriteReverb(std::uint32_t mode, std::int16_t depthLeft, std::int16_t depthRight, bool console = true);
Bytes WriteStream(const StreamDesc& desc);
Bytes WriteFx(const FxDesc& desc);
// An effects image: "data" (the image), "fmt " (its table) and a "DSPL" list
// of the effects' "DSPF" forms, in order.
Bytes WriteFxImage(const Bytes& image, const Bytes& table, const std::vector<FxDesc>& effects);

} // namespace tools
