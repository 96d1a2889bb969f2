// Demo sounds made by name.
#include "tools/lib/SoundSynth.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "tools/lib/FrontEndWriter.h"

namespace tools {
namespace {

constexpr double kPi = 3.14159265358979;

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}
bool Starts(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }
bool Has(const std::string& s, const char* p) { return s.find(p) != std::string::npos; }

// A small generator seeded by the name (FNV-1a), so each sound differs.
struct Noise {
    std::uint32_t x;
    explicit Noise(const std::string& name) : x(2166136261u) {
        for (unsigned char c : name) x = (x ^ c) * 16777619u;
        if (x == 0) x = 1;
    }
    double Next() { // -1 .. 1
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return static_cast<double>(x) / 2147483648.0 - 1.0;
    }
};

std::int16_t Clip(double v) {
    v = v > 32000.0 ? 32000.0 : v < -32000.0 ? -32000.0 : v;
    return static_cast<std::int16_t>(std::lround(v));
}

// A 40 ms click of noise over a low thump, then silence.
void Footstep(std::vector<std::int16_t>& s, double rate, Noise& n) {
    const double thump = 70.0 + 20.0 * (n.Next() + 1.0);
    const std::size_t end = std::min(s.size(), static_cast<std::size_t>(0.04 * rate));
    for (std::size_t i = 0; i < end; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double env = std::exp(-t * 90.0);
        s[i] = Clip(9000.0 * env * n.Next() * std::exp(-t * 200.0) + 14000.0 * env * std::sin(2 * kPi * thump * t));
    }
}

// Two or three bursts of noise, each decaying fast.
void Shot(std::vector<std::int16_t>& s, double rate, Noise& n) {
    const int bursts = 2 + static_cast<int>((n.Next() + 1.0) * 0.75);
    const std::size_t gap = s.size() / static_cast<std::size_t>(bursts + 1);
    double low = 0.0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const std::size_t from = gap ? (i / gap) * gap : 0;
        const double t = static_cast<double>(i - from) / rate;
        const double env = (gap && i / gap < static_cast<std::size_t>(bursts)) ? std::exp(-t * 60.0) : 0.0;
        low = 0.7 * low + 0.3 * n.Next(); // a little darker than white
        s[i] = Clip(20000.0 * env * low);
    }
}

// A low sweep ending on a clunk.
void Door(std::vector<std::int16_t>& s, double rate, Noise& n) {
    const std::size_t clunk = s.size() * 4 / 5;
    double phase = 0.0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        if (i < clunk) {
            const double f = 90.0 + 120.0 * static_cast<double>(i) / static_cast<double>(clunk ? clunk : 1);
            phase += 2 * kPi * f / rate;
            const double env = std::min(1.0, t * 40.0) * 0.6;
            s[i] = Clip(9000.0 * env * (std::sin(phase) + 0.3 * std::sin(2.0 * phase)) + 600.0 * n.Next());
        } else {
            const double u = static_cast<double>(i - clunk) / rate;
            s[i] = Clip(16000.0 * std::exp(-u * 45.0) * (std::sin(2 * kPi * 55.0 * u) + 0.5 * n.Next()));
        }
    }
}

// A voiced buzz: a pulse train of 110-220 Hz with a rising and falling
// pitch, through two resonators (vowel-like formants).
void Voice(std::vector<std::int16_t>& s, double rate, Noise& n) {
    const double base = 110.0 + 110.0 * (n.Next() + 1.0) * 0.5;
    const double f1 = 500.0 + 300.0 * (n.Next() + 1.0) * 0.5, f2 = 1200.0 + 900.0 * (n.Next() + 1.0) * 0.5;
    auto coefficients = [&](double f, double bw, double& a1, double& a2) {
        const double r = std::exp(-kPi * bw / rate);
        a1 = 2.0 * r * std::cos(2 * kPi * f / rate);
        a2 = -r * r;
    };
    double a1, a2, b1, b2;
    coefficients(f1, 90.0, a1, a2);
    coefficients(f2, 120.0, b1, b2);
    double y1 = 0, y2 = 0, z1 = 0, z2 = 0, phase = 0.0;
    const double total = static_cast<double>(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double u = static_cast<double>(i) / (total > 0 ? total : 1.0);
        const double pitch = base * (1.0 + 0.25 * std::sin(kPi * u) - 0.1 * u);
        phase += pitch / rate;
        double pulse = 0.0;
        if (phase >= 1.0) {
            phase -= 1.0;
            pulse = 1.0;
        }
        const double y = pulse + a1 * y1 + a2 * y2;
        y2 = y1;
        y1 = y;
        const double z = pulse + b1 * z1 + b2 * z2;
        z2 = z1;
        z1 = z;
        const double env = std::min(1.0, std::min(u * 20.0, (1.0 - u) * 20.0));
        s[i] = Clip(env * (1400.0 * y + 700.0 * z));
    }
}

// A chord (root, third, fifth) whose length is a whole number of the root's
// periods, so it loops without a click.
void Chord(std::vector<std::int16_t>& s, double rate) {
    const double root = 220.0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        s[i] = Clip(3500.0 * (std::sin(2 * kPi * root * t) + std::sin(2 * kPi * root * 1.25 * t) +
                              std::sin(2 * kPi * root * 1.5 * t)));
    }
}

} // namespace

WaveDesc SynthWave(const std::string& name, double seconds, std::uint32_t rate, double hertz) {
    WaveDesc w = ToneWave(seconds, rate, hertz);
    const std::string l = Lower(name);
    Noise n(l);
    const double r = static_cast<double>(rate);
    if (Starts(l, "sfx\\footsteps\\")) {
        std::fill(w.samples.begin(), w.samples.end(), std::int16_t(0));
        Footstep(w.samples, r, n);
    }
    else if (Starts(l, "sfx\\weapons\\"))
        Shot(w.samples, r, n);
    else if (Has(l, "\\genericdoor\\") || Has(l, "door-"))
        Door(w.samples, r, n);
    else if (Starts(l, "speech\\") || Starts(l, "dialogue\\") || Starts(l, "final_dialogue\\"))
        Voice(w.samples, r, n);
    else if (l == Lower(kFrontEndMusic))
        Chord(w.samples, r);
    return w;
}

} // namespace tools
