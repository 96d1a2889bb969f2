// Sound probes: the audio form of picture probes. A 48 kHz 16-bit stereo
// WAV as the host writes it, read back as each frame's (800 samples) left
// and right RMS level in dB of full scale.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <set>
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

// Samples at full scale (clipped by the mix).
inline std::size_t ClippedSamples(const std::vector<std::int16_t>& samples) {
    std::size_t n = 0;
    for (std::int16_t s : samples) n += s == 32767 || s == -32768;
    return n;
}

// One line of the sound log ("T ms frame F: TEXT"): its frame and text.
struct LogLine {
    long long frame = -1;
    std::string text;
};

inline std::vector<LogLine> ReadSoundLog(const std::string& path) {
    std::vector<LogLine> out;
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return out;
    char line[1024];
    while (std::fgets(line, sizeof line, f)) {
        long long ms = 0, frame = 0;
        int used = 0;
        if (std::sscanf(line, "%lld ms frame %lld: %n", &ms, &frame, &used) != 2 || used == 0) continue;
        std::string text(line + used);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        out.push_back({frame, text});
    }
    std::fclose(f);
    return out;
}

// The sounds a sound log says the game asked for and no package held (its
// "no sound NAME" lines), less those in `meant` (asked for on purpose).
inline std::vector<std::string> MissingSounds(const std::string& path, const std::set<std::string>& meant = {}) {
    std::vector<std::string> missing;
    const std::string mark = "no sound ";
    for (const LogLine& l : ReadSoundLog(path))
        if (l.text.rfind(mark, 0) == 0 && !meant.count(l.text.substr(mark.size())))
            missing.push_back(l.text.substr(mark.size()));
    return missing;
}

// The frame of the first line at or after frame `from` whose text holds
// `part` (-1 when none does).
inline long long FirstFrame(const std::vector<LogLine>& log, const std::string& part, long long from = 0) {
    for (const LogLine& l : log)
        if (l.frame >= from && l.text.find(part) != std::string::npos) return l.frame;
    return -1;
}

// The frames of every line whose text holds `part`.
inline std::vector<long long> Frames(const std::vector<LogLine>& log, const std::string& part) {
    std::vector<long long> out;
    for (const LogLine& l : log)
        if (l.text.find(part) != std::string::npos) out.push_back(l.frame);
    return out;
}

// The quietest frame of [from, to) (the lower of its two channels): music
// that plays throughout keeps every frame above silence.
inline double QuietestFrame(const std::vector<Level>& frames, long long from, long long to) {
    double quietest = 0.0;
    for (long long f = from; f < to && f < static_cast<long long>(frames.size()); ++f)
        quietest = std::min(quietest, std::min(frames[std::size_t(f)].left, frames[std::size_t(f)].right));
    return quietest;
}

// The median of a channel's frame levels over [from, to).
inline double MedianLevel(const std::vector<Level>& frames, long long from, long long to, bool left) {
    std::vector<double> v;
    for (long long f = from; f < to && f < static_cast<long long>(frames.size()); ++f)
        v.push_back(left ? frames[std::size_t(f)].left : frames[std::size_t(f)].right);
    if (v.empty()) return kSilence;
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// The loudest frame of [from, to] (the louder of its two channels; silence
// for frames the output does not hold).
inline double LoudestFrame(const std::vector<Level>& frames, long long from, long long to) {
    double loudest = kSilence;
    for (long long f = std::max(from, 0LL); f <= to && f < static_cast<long long>(frames.size()); ++f)
        loudest = std::max(loudest, std::max(frames[std::size_t(f)].left, frames[std::size_t(f)].right));
    return loudest;
}

// One voice of the log: the frames of its "voice start" line and of the
// line that ends or stops it (-1 while it plays on), and its sound.
struct Voice {
    long long start = -1, end = -1;
    std::string sound;
};

// Every voice started with a sound whose name holds `part`, in log order.
inline std::vector<Voice> Voices(const std::vector<LogLine>& log, const std::string& part) {
    std::vector<Voice> out;
    for (std::size_t i = 0; i < log.size(); ++i) {
        const std::string& t = log[i].text;
        long long number = 0;
        int used = 0;
        if (std::sscanf(t.c_str(), "voice start %lld %n", &number, &used) != 1 || used == 0) continue;
        const std::size_t at = t.find(" sound ");
        if (at == std::string::npos || t.find(part, at) == std::string::npos) continue;
        Voice v;
        v.start = log[i].frame;
        v.sound = t.substr(at + 7, t.find(" volume", at) - at - 7);
        const std::string n = std::to_string(number) + " ";
        for (std::size_t j = i + 1; j < log.size() && v.end < 0; ++j)
            if (log[j].text.rfind("voice end " + n, 0) == 0 || log[j].text.rfind("voice stop " + n, 0) == 0)
                v.end = log[j].frame;
        out.push_back(v);
    }
    return out;
}

} // namespace soundprobe
