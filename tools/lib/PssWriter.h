// Writes PSS movies (see platform/ee/pss.h): MPEG-2 pictures and PCM sound
// tracks interleaved in 2,048-byte packs, closed by the end code.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/lib/DemoBuilder.h"

namespace tools {

struct PssPicture {
    Bytes bytes;   // one coded picture (the first also carries the sequence header)
    long long pts; // 90 kHz time stamp
};

struct PssTrack {
    int number = 0; // 0-19
    Bytes stream;   // the sound stream: 40-byte header, then 512-byte left/right blocks
};

struct PssMovie {
    std::vector<PssPicture> pictures; // in coded order
    std::vector<PssTrack> tracks;
    double fps = 30.0;
    int audioLeadFrames = 2; // sound runs this many frames ahead of the pictures
    bool endCode = true;
};

Bytes WritePss(const PssMovie& movie);

// The 40-byte sound-stream header: "SShd", 24, type 1 (PCM little-endian),
// rate, channels, interleave 512, 0, 0, "SSbd", data size.
Bytes PcmStreamHeader(unsigned rate, unsigned channels, unsigned dataSize);
// Header plus the samples as alternating 512-byte left and right blocks
// (256 samples each; the last pair padded with silence).
Bytes PcmStream(const std::vector<std::int16_t>& left, const std::vector<std::int16_t>& right);

} // namespace tools
