// Sound probes: the audio form of picture probes. A 48 kHz 16-bit stereo
// WAV as the host writes it, read back as each frame's (800 samples) left
// and right RMS level in dB of full scale.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace soundprobe {

constexpr unsigned kFrameSamples = 800;
constexpr double kSilence = -120.0; // the level of a frame of zeros

struct Level {
    double left = kSilence;
    double right = kSilence;
};

inline double Db(double sumSquares, unsigned n) {
    if (n == 0 || sumSquares <= 0.0) return kSilence;
    const double db = 20.0 * std::log10(std::sqrt(sumSquares / n) / 32768.0);
    return db < kSilence ? kSilence : db;
}

// The WAV's samples (interleaved stereo) after its 44-byte header; empty
// when the file cannot be read or is not such a WAV.
inline std::vector<std::int16_t> ReadWav(const std::string& path) {
    std::vector<std::int16_t> out;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    unsigned char h[44];
    if (std::fread(h, 1, 44, f) == 44 && h[22] == 2 && h[34] == 16) {
        unsigned char b[4096];
        std::size_t n;
        while ((n = std::fread(b, 1, sizeof b, f)) >= 2)
            for (std::size_t i = 0; i + 1 < n; i += 2) out.push_back(static_cast<std::int16_t>(b[i] | b[i + 1] << 8));
    }
    std::fclose(f);
    return out;
}

// Each whole frame's levels.
inline std::vector<Level> FrameLevels(const std::vector<std::int16_t>& samples) {
    std::vector<Level> out;
    for (std::size_t at = 0; at + 2 * kFrameSamples <= samples.size(); at += 2 * kFrameSamples) {
        double l = 0, r = 0;
        for (unsigned i = 0; i < kFrameSamples; ++i) {
            l += double(samples[at + 2 * i]) * samples[at + 2 * i];
            r += double(samples[at + 2 * i + 1]) * samples[at + 2 * i + 1];
        }
        out.push_back({Db(l, kFrameSamples), Db(r, kFrameSamples)});
    }
    return out;
}

// The levels of whole seconds (60 frames) from frame `first`, rounded to
// 1 dB: one line "second left right" each.
inline std::string SecondLevels(const std::vector<std::int16_t>& samples, std::size_t first, unsigned seconds) {
    std::string out;
    const std::size_t per = 60 * kFrameSamples;
    for (unsigned s = 0; s < seconds; ++s) {
        const std::size_t from = (first * kFrameSamples + s * per) * 2;
        if (from + per * 2 > samples.size()) break;
        double l = 0, r = 0;
        for (std::size_t i = 0; i < per; ++i) {
            l += double(samples[from + 2 * i]) * samples[from + 2 * i];
            r += double(samples[from + 2 * i + 1]) * samples[from + 2 * i + 1];
        }
        char line[64];
        std::snprintf(line, sizeof line, "%u %.0f %.0f\n", s, Db(l, unsigned(per)), Db(r, unsigned(per)));
        out += line;
    }
    return out;
}

} // namespace soundprobe
