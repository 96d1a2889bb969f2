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
    double Unit() { return 0.5 * (Next() + 1.0); } // 0 .. 1
};

std::int16_t Clip(double v) {
    v = v > 32000.0 ? 32000.0 : v < -32000.0 ? -32000.0 : v;
    return static_cast<std::int16_t>(std::lround(v));
}

// A one-pole low-pass: `a` near 1 keeps only the lowest frequencies.
struct LowPass {
    double a, y = 0.0;
    explicit LowPass(double amount) : a(amount) {}
    double operator()(double x) { return y = a * y + (1.0 - a) * x; }
};

// The samples are built as doubles, summed by the parts below, and written
// once at the end, so parts may overlap.
using Mix = std::vector<double>;

// Parts that add up past 30000 are scaled down together, so a loud sound
// keeps its shape rather than flattening against the limit.
void Write(const Mix& mix, std::vector<std::int16_t>& s) {
    double peak = 0.0;
    for (double v : mix) peak = std::max(peak, std::fabs(v));
    const double scale = peak > 30000.0 ? 30000.0 / peak : 1.0;
    for (std::size_t i = 0; i < s.size() && i < mix.size(); ++i) s[i] = Clip(mix[i] * scale);
}

// A sound that must be heard over everything (a grenade's bang): its parts
// brought to the limit and saturated by `drive` (a tanh curve), which lifts
// the body and the tail towards the peak without passing 30000.
void WriteDriven(const Mix& mix, std::vector<std::int16_t>& s, double drive) {
    double peak = 0.0;
    for (double v : mix) peak = std::max(peak, std::fabs(v));
    if (!(peak > 0.0)) return Write(mix, s);
    const double norm = std::tanh(drive);
    for (std::size_t i = 0; i < s.size() && i < mix.size(); ++i)
        s[i] = Clip(30000.0 * std::tanh(drive * mix[i] / peak) / norm);
}

// A partial ringing from `at` seconds: sine of `hertz` decaying at `decay`
// per second (silent above the Nyquist frequency).
void Ring(Mix& m, double rate, double at, double hertz, double amplitude, double decay) {
    if (hertz >= rate / 2.0) return;
    const std::size_t from = static_cast<std::size_t>(at * rate);
    for (std::size_t i = from; i < m.size(); ++i) {
        const double t = static_cast<double>(i - from) / rate;
        const double env = amplitude * std::exp(-t * decay);
        if (env < 1.0) break;
        m[i] += env * std::sin(2 * kPi * hertz * t);
    }
}

// A burst of noise from `at`: `attack` seconds up, then decaying at `decay`,
// low-passed by `dark` (0: white).
void Burst(Mix& m, double rate, Noise& n, double at, double amplitude, double decay, double dark,
           double attack = 0.0) {
    const std::size_t from = static_cast<std::size_t>(at * rate);
    LowPass lp(dark);
    for (std::size_t i = from; i < m.size(); ++i) {
        const double t = static_cast<double>(i - from) / rate;
        const double rise = attack > 0.0 ? std::min(1.0, t / attack) : 1.0;
        const double env = amplitude * rise * std::exp(-t * decay);
        if (t > attack && env < 1.0) break;
        // A darker noise is quieter: make up for the filter's loss.
        m[i] += env * lp(n.Next()) * (1.0 + 3.0 * dark);
    }
}

// ---- footsteps -----------------------------------------------------------------

// A short click of noise over a low thump, coloured by the floor: stone and
// cement a dull thump, metal a ring, wood a knock, carpet muffled, snow a
// soft crunch, water a splash.
void Footstep(Mix& m, double rate, Noise& n, const std::string& l) {
    const double vary = 1.0 + 0.15 * n.Next();
    if (Has(l, "metal") || Has(l, "gangway")) {
        Burst(m, rate, n, 0.0, 7000.0, 90.0, 0.2);
        Ring(m, rate, 0.0, 1250.0 * vary, 6000.0, 22.0);
        Ring(m, rate, 0.0, 2710.0 * vary, 3000.0, 30.0);
    } else if (Has(l, "wood")) {
        Ring(m, rate, 0.0, 190.0 * vary, 12000.0, 55.0);
        Burst(m, rate, n, 0.0, 5000.0, 140.0, 0.3);
    } else if (Has(l, "carpet")) {
        Burst(m, rate, n, 0.0, 5000.0, 70.0, 0.8);
        Ring(m, rate, 0.0, 70.0 * vary, 7000.0, 70.0);
    } else if (Has(l, "snow")) {
        Burst(m, rate, n, 0.0, 6000.0, 45.0, 0.85, 0.01);
    } else if (Has(l, "water")) {
        Burst(m, rate, n, 0.0, 7000.0, 14.0, 0.25, 0.008);
        Ring(m, rate, 0.01, 420.0 * vary, 2000.0, 30.0);
    } else {
        Burst(m, rate, n, 0.0, 9000.0, 200.0, 0.0);
        Ring(m, rate, 0.0, 80.0 * vary, 14000.0, 90.0);
    }
}

// ---- shots ---------------------------------------------------------------------

// What makes one gun's shot its own: the crack (bright noise), the body
// (darker noise), the thump (a low sine) and how fast they die away.
struct ShotStyle {
    double crack, body, thump, thumpHz, decay, dark;
};

constexpr ShotStyle kAssaultRifleShot = {18000.0, 13000.0, 12000.0, 80.0, 20.0, 0.5};
constexpr ShotStyle kMachineGunShot = {17000.0, 14000.0, 11000.0, 95.0, 28.0, 0.5};

ShotStyle ShotStyleOf(const std::string& l) {
    // A special round ("Diff-ammo\g36\..." for the rifle, "...\pdw\..."
    // for the PDW, whose own round is the machine gun's) is its gun's report:
    // a magnum round with a heavier, lower thump, an armour-piercing one with
    // a sharper crack, a tracer as the gun's own.
    if (Has(l, "\\diff-ammo\\")) {
        ShotStyle st = Has(l, "\\pdw\\") ? kMachineGunShot : kAssaultRifleShot;
        if (Has(l, "magnum")) st.thump *= 1.25, st.thumpHz *= 0.85;
        if (Has(l, "armour")) st.crack *= 1.15;
        return st;
    }
    if (Has(l, "silenced")) return {1200.0, 12000.0, 6000.0, 180.0, 45.0, 0.88};
    if (Has(l, "sniper") || Has(l, "wa2000")) return {22000.0, 16000.0, 15000.0, 55.0, 9.0, 0.55};
    if (Has(l, "shotgun") || Has(l, "spas")) return {14000.0, 18000.0, 16000.0, 48.0, 13.0, 0.7};
    if (Has(l, "machine_gun")) return kMachineGunShot;
    if (Has(l, "glock") || Has(l, "pistol")) return {18000.0, 9000.0, 8000.0, 150.0, 40.0, 0.35};
    if (Has(l, "ak-47") || Has(l, "ak47")) return {15000.0, 14000.0, 12000.0, 75.0, 24.0, 0.6};
    if (Has(l, "g3")) return {19000.0, 13000.0, 11000.0, 85.0, 22.0, 0.5};
    if (Has(l, "g11")) return {16000.0, 10000.0, 8000.0, 120.0, 34.0, 0.4};
    if (Has(l, "generic-enemy")) return {15000.0, 12000.0, 10000.0, 100.0, 26.0, 0.55};
    return kAssaultRifleShot;
}

void Shot(Mix& m, double rate, Noise& n, const ShotStyle& st, double at) {
    Burst(m, rate, n, at, st.crack, 260.0, 0.0);
    Burst(m, rate, n, at, st.body, st.decay, st.dark);
    Ring(m, rate, at, st.thumpHz, st.thump, st.decay * 0.8);
}

// One shot, or for a loop the shots of a burst filling the sound (a round
// every `gap` seconds), or for a loop's tail the dying echo alone.
void Gunfire(Mix& m, double rate, Noise& n, const std::string& l) {
    const ShotStyle st = ShotStyleOf(l);
    const double seconds = static_cast<double>(m.size()) / rate;
    if (Has(l, "end")) { // a burst's tail: the echo of the last round
        Burst(m, rate, n, 0.0, st.body * 0.5, 7.0, 0.8, 0.01);
        return;
    }
    if (Has(l, "loop")) {
        const double gap = Has(l, "g11") ? 0.06 : Has(l, "g3") ? 0.11 : 0.09;
        for (double t = 0.0; t + 0.02 < seconds; t += gap) Shot(m, rate, n, st, t);
        return;
    }
    Shot(m, rate, n, st, 0.0);
}

// ---- impacts, casings, falls ---------------------------------------------------

// A round striking a surface: the surface's own sound, pitched a little
// differently for each of its variants.
void Impact(Mix& m, double rate, Noise& n, const std::string& l) {
    const double v = 1.0 + 0.08 * n.Next();
    if (Has(l, "\\metal\\")) {
        Burst(m, rate, n, 0.0, 8000.0, 250.0, 0.0);
        Ring(m, rate, 0.0, 1250.0 * v, 7000.0, 14.0);
        Ring(m, rate, 0.0, 2870.0 * v, 4500.0, 20.0);
        Ring(m, rate, 0.0, 4100.0 * v, 2500.0, 26.0);
    } else if (Has(l, "\\pipes\\")) {
        Burst(m, rate, n, 0.0, 7000.0, 250.0, 0.0);
        Ring(m, rate, 0.0, 640.0 * v, 8000.0, 9.0);
        Ring(m, rate, 0.0, 1530.0 * v, 5000.0, 12.0);
    } else if (Has(l, "\\glass\\")) {
        Burst(m, rate, n, 0.0, 6000.0, 120.0, 0.0);
        for (int k = 0; k < 5; ++k)
            Ring(m, rate, 0.03 * k * n.Unit(), (3000.0 + 2200.0 * n.Unit()) * v, 3000.0, 30.0);
    } else if (Has(l, "\\wood\\")) {
        Ring(m, rate, 0.0, 230.0 * v, 13000.0, 45.0);
        Burst(m, rate, n, 0.0, 7000.0, 160.0, 0.2);
    } else if (Has(l, "\\flesh\\")) {
        // The five hits on a body ("01" to "05") are told apart: each a
        // step of its own in pitch (a fifth from the first to the last) and
        // a length of its own.
        const std::size_t digit = l.find_last_of("0123456789");
        const int k = digit == std::string::npos ? 0 : (l[digit] - '0') % 5;
        const double pitch = (0.85 + 0.11 * k) * (1.0 + 0.02 * n.Next()), decay = k % 2 ? 0.8 : 1.2;
        Ring(m, rate, 0.0, 85.0 * pitch, 14000.0, 30.0 * decay);
        Burst(m, rate, n, 0.0, 6000.0, 40.0 * decay, 0.85);
    } else if (Has(l, "\\kevlar\\")) {
        Ring(m, rate, 0.0, 125.0 * v, 12000.0, 40.0);
        Burst(m, rate, n, 0.0, 7000.0, 80.0, 0.5);
    } else if (Has(l, "\\water\\")) {
        Burst(m, rate, n, 0.0, 9000.0, 18.0, 0.45, 0.01);
        Ring(m, rate, 0.02, 380.0 * v, 2500.0, 20.0);
    } else if (Has(l, "\\snow\\")) {
        Burst(m, rate, n, 0.0, 7000.0, 35.0, 0.9, 0.005);
    } else { // concrete and the rest: a crack over a dull thump
        Burst(m, rate, n, 0.0, 12000.0, 120.0, 0.3);
        Ring(m, rate, 0.0, 150.0 * v, 9000.0, 60.0);
    }
}

// A spent casing: a brass ring, bouncing two or three times.
void Clink(Mix& m, double rate, Noise& n) {
    const double v = 1.0 + 0.06 * n.Next();
    const int bounces = 2 + static_cast<int>(n.Unit() * 1.99);
    double at = 0.0, amplitude = 7000.0;
    for (int b = 0; b < bounces; ++b) {
        Ring(m, rate, at, 2600.0 * v, amplitude, 35.0);
        Ring(m, rate, at, 3950.0 * v, amplitude * 0.7, 45.0);
        Ring(m, rate, at, 5050.0 * v, amplitude * 0.4, 55.0);
        at += 0.045 + 0.03 * n.Unit();
        amplitude *= 0.55;
    }
}

// A dropped gun: four metal clanks in the first third of a second.
void Rattle(Mix& m, double rate, Noise& n) {
    double at = 0.0, amplitude = 9000.0;
    for (int k = 0; k < 4; ++k) {
        Burst(m, rate, n, at, amplitude, 200.0, 0.1);
        Ring(m, rate, at, 900.0 + 300.0 * n.Unit(), amplitude * 0.8, 25.0);
        Ring(m, rate, at, 1700.0 + 500.0 * n.Unit(), amplitude * 0.5, 30.0);
        at += 0.05 + 0.05 * n.Unit();
        amplitude *= 0.7;
    }
}

// A body falling: a heavy low thump and a second, smaller one as it
// settles; in water a splash.
void BodyFall(Mix& m, double rate, Noise& n, bool water) {
    if (water) {
        Burst(m, rate, n, 0.0, 12000.0, 9.0, 0.5, 0.015);
        Ring(m, rate, 0.0, 70.0, 8000.0, 15.0);
        return;
    }
    const double v = 1.0 + 0.1 * n.Next();
    Ring(m, rate, 0.0, 60.0 * v, 16000.0, 14.0);
    Burst(m, rate, n, 0.0, 7000.0, 25.0, 0.8);
    Ring(m, rate, 0.12, 75.0 * v, 8000.0, 20.0);
    Burst(m, rate, n, 0.12, 3000.0, 30.0, 0.8);
}

// ---- mechanisms, beeps, blasts -------------------------------------------------

// A mechanism: two or three sharp clicks (a bolt, a magazine, a pin).
void Clicks(Mix& m, double rate, Noise& n) {
    const int clicks = 2 + static_cast<int>(n.Unit() * 1.99);
    const double tone = 1800.0 + 1200.0 * n.Unit();
    double at = 0.0;
    for (int k = 0; k < clicks; ++k) {
        Burst(m, rate, n, at, 11000.0, 500.0, 0.0);
        Ring(m, rate, at, tone * (1.0 + 0.2 * k), 5000.0, 250.0);
        at += 0.04 + 0.03 * n.Unit();
    }
}

// A beep of `hertz` for the whole sound, with 5 ms edges; a second, higher
// note in its second half when `twoNotes`.
void Beep(std::vector<std::int16_t>& s, double rate, double hertz, bool twoNotes) {
    const std::size_t half = s.size() / 2;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        const double left = static_cast<double>(s.size() - i) / rate;
        const double edge = std::min(1.0, std::min(t, left) / 0.005);
        const double f = twoNotes && i >= half ? hertz * 1.5 : hertz;
        const double x = std::sin(2 * kPi * f * t);
        s[i] = Clip(7000.0 * edge * (x + 0.3 * std::sin(6 * kPi * f * t)));
    }
}

// A menu's click (select, back, scroll): a blip of `hertz` and its octave
// with a 2 ms rise, falling away within its length, at a level well under a
// shot (its loudest 1/60 s near -31 dB of full scale, a rifle shot's near
// -16 in the game's mix) and a few decibels over the title music, which it
// plays over. Two players confirming in one frame stay under a shot.
void MenuClick(std::vector<std::int16_t>& s, double rate, double hertz) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        const double left = static_cast<double>(s.size() - i) / rate;
        const double env = std::min(1.0, t / 0.002) * std::exp(-t * 30.0) * std::min(1.0, left / 0.005);
        s[i] = Clip(1600.0 * env * (std::sin(2 * kPi * hertz * t) + 0.3 * std::sin(4 * kPi * hertz * t)));
    }
}

// An explosion: a deep rumble of dark noise over a low sine; a flash-bang
// adds the ring in the ears, a smoke bomb is a pop and a long hiss, an
// electromagnetic pulse a crackling zap.
void Blast(Mix& m, double rate, Noise& n, const std::string& l) {
    if (Has(l, "smkebmb")) {
        Burst(m, rate, n, 0.0, 12000.0, 60.0, 0.3);
        Burst(m, rate, n, 0.02, 6000.0, 2.5, 0.1, 0.05);
        return;
    }
    if (Has(l, "emp")) { // as loud as a shot over its whole length
        Ring(m, rate, 0.0, 50.0, 20000.0, 4.0);
        for (int k = 0; k < 6; ++k) Burst(m, rate, n, 0.08 * k + 0.03 * n.Unit(), 13000.0, 90.0, 0.0);
        return;
    }
    Burst(m, rate, n, 0.0, 16000.0, 200.0, 0.0);
    Burst(m, rate, n, 0.0, 18000.0, 4.5, 0.9, 0.004);
    Ring(m, rate, 0.0, 42.0, 14000.0, 5.0);
    if (Has(l, "flashbang")) Ring(m, rate, 0.02, 3200.0, 3500.0, 3.0);
}

// A rush of breath through a mask or before a shot: dark noise swelling and
// fading over the whole sound.
void Breath(Mix& m, Noise& n) {
    LowPass lp(0.7);
    const double total = static_cast<double>(m.size());
    for (std::size_t i = 0; i < m.size(); ++i) {
        const double u = static_cast<double>(i) / (total > 0 ? total : 1.0);
        m[i] += 4500.0 * std::sin(kPi * u) * lp(n.Next()) * 3.0;
    }
}

// An electronic whine rising from 2 to 5 kHz.
void Whine(Mix& m, double rate) {
    double phase = 0.0;
    const double total = static_cast<double>(m.size());
    for (std::size_t i = 0; i < m.size(); ++i) {
        const double u = static_cast<double>(i) / (total > 0 ? total : 1.0);
        phase += 2 * kPi * (2000.0 + 3000.0 * u) / rate;
        m[i] += 4000.0 * std::min(1.0, std::min(u, 1.0 - u) * 10.0) * std::sin(phase);
    }
}

// A cough: two bursts of breath with a voiced rasp.
void Cough(Mix& m, double rate, Noise& n) {
    for (double at : {0.0, 0.12}) {
        Burst(m, rate, n, at, 9000.0, 18.0, 0.55, 0.01);
        Ring(m, rate, at, 150.0 + 40.0 * n.Unit(), 5000.0, 20.0);
    }
}

// A punch or a rifle butt: a thump; a swing: a rush of air.
void Hit(Mix& m, double rate, Noise& n) {
    Ring(m, rate, 0.0, 100.0, 14000.0, 40.0);
    Burst(m, rate, n, 0.0, 8000.0, 150.0, 0.3);
}
void Swish(Mix& m, double rate, Noise& n) { Burst(m, rate, n, 0.0, 7000.0, 12.0, 0.5, 0.08); }

// Glass breaking: a crash and a shower of high tinkles.
void Shatter(Mix& m, double rate, Noise& n) {
    const double seconds = static_cast<double>(m.size()) / rate;
    Burst(m, rate, n, 0.0, 12000.0, 14.0, 0.2);
    for (int k = 0; k < 12; ++k)
        Ring(m, rate, seconds * 0.8 * n.Unit(), 2800.0 + 2600.0 * n.Unit(), 2500.0, 35.0);
}

// Snoring: a slow rasping buzz.
void Snore(Mix& m, double rate, Noise& n) {
    const double total = static_cast<double>(m.size());
    LowPass lp(0.6);
    double phase = 0.0;
    for (std::size_t i = 0; i < m.size(); ++i) {
        const double u = static_cast<double>(i) / (total > 0 ? total : 1.0);
        phase += 55.0 / rate;
        const double pulse = phase - std::floor(phase) < 0.2 ? 1.0 : 0.0;
        m[i] += 5000.0 * std::sin(kPi * u) * (pulse + 0.5 * lp(n.Next()));
    }
}

// A machine's, a room's or a pick-up's idle hum, written as a loop over its
// whole length: a soft buzz of whole periods (a tenth of a second each), so
// the loop joins itself without a click.
void Hum(Mix& m, double rate, Noise& n) {
    const double base = 10.0 * std::round(9.0 + 4.0 * n.Unit()); // 90 to 130 Hz
    for (std::size_t i = 0; i < m.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        m[i] += 2500.0 * (std::sin(2 * kPi * base * t) + 0.5 * std::sin(4 * kPi * base * t) +
                          0.25 * std::sin(6 * kPi * base * t));
    }
}

// A place's steady sound, written as a loop over its whole length: the
// wind outdoors (dark noise swelling and easing twice a loop), gas escaping
// (a bright hiss with a slight flutter), sparks (a crackle of sharp clicks at
// random over a faint fizz). The sound is made a little longer than the loop
// and its first 50 ms faded in over the sound that follows the loop's end,
// so the end runs on into the start without a click.
void AmbientLoop(Mix& m, double rate, Noise& n, const std::string& l) {
    const std::size_t length = m.size();
    const std::size_t fade = std::min(length / 4, static_cast<std::size_t>(0.05 * rate));
    const double total = static_cast<double>(length ? length : 1);
    Mix made(length + fade, 0.0);
    if (Has(l, "crackle")) {
        LowPass fizz(0.2);
        for (std::size_t i = 0; i < made.size(); ++i) made[i] += 500.0 * fizz(n.Next());
        const double seconds = static_cast<double>(made.size()) / rate;
        for (double at = 0.02 * n.Unit(); at < seconds; at += 0.005 + 0.07 * n.Unit())
            Burst(made, rate, n, at, 4000.0 + 10000.0 * n.Unit(), 700.0, 0.0);
    } else if (Has(l, "hiss")) {
        LowPass lp(0.3);
        for (std::size_t i = 0; i < made.size(); ++i) {
            const double flutter = 1.0 + 0.1 * std::sin(2 * kPi * 3.0 * static_cast<double>(i) / total);
            made[i] += 6000.0 * flutter * lp(n.Next());
        }
    } else { // the wind
        LowPass lp(0.95);
        for (std::size_t i = 0; i < made.size(); ++i) {
            const double swell = 0.65 + 0.35 * std::sin(2 * kPi * 2.0 * static_cast<double>(i) / total);
            made[i] += 11000.0 * swell * lp(n.Next());
        }
    }
    for (std::size_t i = 0; i < length; ++i) {
        const double w = i < fade ? static_cast<double>(i) / static_cast<double>(fade) : 1.0;
        m[i] += made[i] * w + (i < fade ? made[length + i] * (1.0 - w) : 0.0);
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

// ---- voices ---------------------------------------------------------------------

// A vowel by its first three formants (Hz).
struct Vowel {
    double f1, f2, f3;
};
constexpr Vowel kVowels[] = {{730, 1090, 2440}, {270, 2290, 3010}, {300, 870, 2240}, {530, 1840, 2480},
                             {570, 840, 2410},  {660, 1720, 2410}, {490, 1350, 1690}, {440, 1020, 2240}};
constexpr int kVowelCount = static_cast<int>(sizeof(kVowels) / sizeof(kVowels[0]));

// A two-pole resonator whose centre and bandwidth may change from sample to
// sample, with its gain at the centre held near 1.
struct Resonator {
    double y1 = 0.0, y2 = 0.0;
    double operator()(double x, double hertz, double bandwidth, double rate) {
        const double r = std::exp(-kPi * bandwidth / rate);
        const double a1 = 2.0 * r * std::cos(2.0 * kPi * hertz / rate), a2 = -r * r;
        const double y = (1.0 - r) * x + a1 * y1 + a2 * y2;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// One syllable of a voice: when it starts and ends (seconds), its vowel,
// the consonant before it (0 none, 1 a hiss, 2 a stop's burst, 3 a nasal
// hum) and how much higher it is pitched (stress).
struct Syllable {
    double from, to;
    int vowel, onset;
    double stress;
};

// The syllables of a line `seconds` long: words of one to three syllables of
// 0.09-0.18 s, short gaps inside a word and longer ones between words; a
// line too short for a word is one syllable over all of it.
std::vector<Syllable> Syllables(double seconds, Noise& n) {
    std::vector<Syllable> out;
    int last = -1;
    auto vowel = [&] {
        int v = static_cast<int>(n.Unit() * kVowelCount) % kVowelCount;
        if (v == last) v = (v + 1 + static_cast<int>(n.Unit() * (kVowelCount - 1))) % kVowelCount;
        return last = v;
    };
    if (seconds < 0.25) {
        out.push_back({0.0, seconds, vowel(), 0, 0.1});
        return out;
    }
    double t = 0.02 + 0.03 * n.Unit();
    while (t < seconds - 0.1) {
        const int count = 1 + static_cast<int>(n.Unit() * 3.0);
        const int stressed = static_cast<int>(n.Unit() * count);
        for (int k = 0; k < count && t < seconds - 0.1; ++k) {
            const double length = std::min(0.09 + 0.09 * n.Unit(), seconds - 0.02 - t);
            const double u = n.Unit();
            const int onset = u < 0.3 ? 0 : u < 0.55 ? 1 : u < 0.8 ? 2 : 3;
            out.push_back({t, t + length, vowel(), onset, k == stressed ? 0.15 + 0.1 * n.Unit() : 0.0});
            t += length + 0.03 + 0.02 * n.Unit();
        }
        t += 0.05 + 0.07 * n.Unit(); // between words
    }
    if (out.empty()) out.push_back({0.02, seconds - 0.02, vowel(), 0, 0.1});
    return out;
}

// A spoken line of our own making: a glottal pulse train (the speaker's
// pitch, falling through the line, raised on stressed syllables) through
// three formant resonators gliding from vowel to vowel, syllable by
// syllable, each led by a hiss, a stop's burst or a nasal hum, with pauses
// between words. Names with "female", "_f_" or "woman" get a higher voice.
// The line is scaled to speech level: -18 dB of full scale (RMS) over its
// syllables.
void Voice(std::vector<std::int16_t>& s, double rate, Noise& n, const std::string& l) {
    if (s.empty()) return;
    const bool female = Has(l, "female") || Has(l, "_f_") || Has(l, "woman");
    const double base = (female ? 190.0 : 100.0) + (female ? 40.0 : 40.0) * n.Unit();
    const double formantScale = female ? 1.15 : 1.0;
    const double seconds = static_cast<double>(s.size()) / rate;
    const std::vector<Syllable> plan = Syllables(seconds, n);
    Mix mix(s.size(), 0.0);
    std::vector<char> voiced(s.size(), 0);
    Resonator r1, r2, r3, hiss;
    double phase = 0.0, lastRamp = 0.0;
    Vowel from = kVowels[plan.front().vowel];
    for (const Syllable& syl : plan) {
        const Vowel to = kVowels[syl.vowel];
        const std::size_t a = static_cast<std::size_t>(syl.from * rate);
        const std::size_t b = std::min(s.size(), static_cast<std::size_t>(syl.to * rate));
        const double length = syl.to - syl.from;
        const double consonant = syl.onset == 0 ? 0.0 : std::min(0.3 * length, syl.onset == 1 ? 0.06 : 0.035);
        for (std::size_t i = a; i < b; ++i) {
            const double t = static_cast<double>(i) / rate - syl.from;
            voiced[i] = 1;
            // Glide from the last vowel to this one over the first 40 %.
            const double g = std::min(1.0, t / (0.4 * length));
            Vowel v{from.f1 + (to.f1 - from.f1) * g, from.f2 + (to.f2 - from.f2) * g, from.f3 + (to.f3 - from.f3) * g};
            if (syl.onset == 3 && t < consonant) v = {250.0, 1000.0, 2200.0}; // a nasal's low hum
            const double line = static_cast<double>(i) / static_cast<double>(s.size());
            const double pitch = base * (1.1 - 0.25 * line) * (1.0 + syl.stress * std::sin(kPi * t / length)) *
                                 (1.0 + 0.01 * std::sin(2.0 * kPi * 5.5 * t));
            phase += pitch / rate;
            if (phase >= 1.0) phase -= 1.0;
            // The glottal source: a falling ramp each period (its harmonics
            // fall off as a voice's do), off during a hiss or a stop's
            // closure.
            const double ramp = 1.0 - 2.0 * phase;
            double voice = ramp - 0.8 * lastRamp;
            lastRamp = ramp;
            if ((syl.onset == 1 || syl.onset == 2) && t < consonant) voice = 0.0;
            const double breath = 0.03 * n.Next();
            const double y = r1(voice + breath, v.f1 * formantScale, 80.0, rate) +
                             0.5 * r2(voice + breath, v.f2 * formantScale, 110.0, rate) +
                             0.3 * r3(voice + breath, v.f3 * formantScale, 160.0, rate);
            // The consonant: a hiss (high noise) or a stop's short burst.
            double noise = 0.0;
            if (syl.onset == 1 && t < consonant) noise = 0.15 * hiss(n.Next(), 4200.0, 2500.0, rate);
            if (syl.onset == 2 && t >= consonant - 0.012 && t < consonant)
                noise = 0.3 * hiss(n.Next(), 1800.0, 2500.0, rate);
            const double attack = std::min(1.0, t / 0.015), release = std::min(1.0, (length - t) / 0.025);
            mix[i] += (y + noise) * attack * std::max(0.0, release);
        }
        // Each syllable at an even loudness whatever its vowel, a stressed
        // one louder.
        double sum = 0.0;
        for (std::size_t i = a; i < b; ++i) sum += mix[i] * mix[i];
        const double rms = b > a ? std::sqrt(sum / static_cast<double>(b - a)) : 0.0;
        if (rms > 0.0) {
            const double gain = (1.0 + 2.0 * syl.stress) * (0.9 + 0.2 * n.Unit()) / rms;
            for (std::size_t i = a; i < b; ++i) mix[i] *= gain;
        }
        from = to;
    }
    // Speech level over the syllables, then below full scale.
    double sum = 0.0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < mix.size(); ++i)
        if (voiced[i]) {
            sum += mix[i] * mix[i];
            ++count;
        }
    const double rms = count ? std::sqrt(sum / static_cast<double>(count)) : 0.0;
    if (rms <= 0.0) return;
    const double gain = 32768.0 * std::pow(10.0, -18.0 / 20.0) / rms;
    for (double& v : mix) v *= gain;
    Write(mix, s);
}

// The title's music: a progression of four chords (A minor, F, C, G), one
// a second, each played as an arpeggio of eighth notes over a held bass
// note, between the missions' music and the attract movie's (about -35 dB
// of full scale). Every note dies away to nothing before the next, and the
// bar ends on silence, so the loop's seam is clean.
void TitleMusic(std::vector<std::int16_t>& s, double rate) {
    // Each chord's root, third and fifth (Hz).
    const double chords[4][3] = {{220.0, 261.63, 329.63}, {174.61, 220.0, 261.63},
                                 {261.63, 329.63, 392.0}, {196.0, 246.94, 293.66}};
    const int pattern[8] = {0, 1, 2, 3, 2, 1, 0, 2}; // 3: the root an octave up
    Mix mix(s.size(), 0.0);
    const double bar = 1.0, note = bar / 8.0;
    const double seconds = static_cast<double>(s.size()) / rate;
    for (int c = 0; c * bar < seconds; ++c) {
        const double* chord = chords[c % 4];
        // The bass: the root an octave down, held through the bar.
        const std::size_t a = static_cast<std::size_t>(c * bar * rate);
        const std::size_t b = std::min(s.size(), static_cast<std::size_t>((c + 1) * bar * rate));
        for (std::size_t i = a; i < b; ++i) {
            const double t = static_cast<double>(i - a) / rate;
            const double env = std::min(1.0, t / 0.05) * std::min(1.0, (bar - t) / 0.08);
            mix[i] += 560.0 * env * std::sin(2.0 * kPi * chord[0] * 0.5 * t);
        }
        for (int k = 0; k < 8; ++k) {
            const double hertz = pattern[k] == 3 ? chord[0] * 2.0 : chord[pattern[k]];
            const std::size_t na = static_cast<std::size_t>((c * bar + k * note) * rate);
            const std::size_t nb = std::min(s.size(), static_cast<std::size_t>((c * bar + (k + 1) * note) * rate));
            for (std::size_t i = na; i < nb; ++i) {
                const double t = static_cast<double>(i - na) / rate;
                const double env = std::min(1.0, t / 0.005) * std::exp(-t * 12.0) * std::min(1.0, (note - t) / 0.01);
                mix[i] += 1200.0 * env * (std::sin(2.0 * kPi * hertz * t) + 0.3 * std::sin(4.0 * kPi * hertz * t));
            }
        }
    }
    Write(mix, s);
}

// ---- names to kinds ------------------------------------------------------------

enum class Kind {
    Tone,
    Footstep,
    Gunfire,
    Impact,
    Clink,
    Rattle,
    BodyFall,
    WaterFall,
    Clicks,
    Beep,
    Chime,
    Blast,
    Breath,
    Whine,
    Cough,
    Hit,
    Swish,
    Shatter,
    Snore,
    Hum,
    AmbientLoop,
    Hiss,
    Door,
    Voice,
    FrontEndMusic,
    MenuClick,
};

// A gun's report: the player's guns' ("..._fire.wav", and their special
// rounds' under "Diff-ammo"), the NPCs' and the shotgun's.
bool IsGunfire(const std::string& l) {
    return Has(l, "_fire.wav") || Has(l, "\\diff-ammo\\") || Has(l, "\\enemy-weapons\\") ||
           Has(l, "generic-enemy") || Has(l, "shotgun_blast") || l == "sfx\\weapons\\assault_rifle.wav";
}

Kind KindOf(const std::string& l) {
    if (Starts(l, "sfx\\footsteps\\")) return Kind::Footstep;
    if (Starts(l, "sfx\\ambience\\") && Has(l, "_loop.wav")) return Kind::AmbientLoop;
    if (Starts(l, "sfx\\weapons\\bullet-impacts\\")) return Kind::Impact;
    if (Starts(l, "sfx\\weapons\\shellcase")) return Kind::Clink;
    if (Starts(l, "sfx\\weapons\\drop-weapon")) return Kind::Rattle;
    if (Starts(l, "sfx\\weapons\\") && IsGunfire(l)) return Kind::Gunfire;
    if (Has(l, "gasmask") || Has(l, "breathe")) return Kind::Breath;
    if (Has(l, "nightvision")) return Kind::Whine;
    if (Starts(l, "sfx\\weapons\\") || Has(l, "pullpin") || Has(l, "handcuffs") || Has(l, "charge-placed"))
        return Kind::Clicks;
    if (Has(l, "escaping")) return Kind::Hiss;
    // The alarm speaker's housing tearing away.
    if (Has(l, "speaker-break")) return Kind::Rattle;
    if (Has(l, "bodyfall-water")) return Kind::WaterFall;
    if (Has(l, "bodyfall") || Has(l, "enemy-bodyfalls\\")) return Kind::BodyFall;
    if (Has(l, "explosion") || Has(l, "explode") || Has(l, "flashbang") || Has(l, "smkebmb") ||
        Has(l, "emp-grenade"))
        return Kind::Blast;
    if (Has(l, "\\idle.wav") || Has(l, "hum.wav")) return Kind::Hum;
    if (Starts(l, "sfx\\hud\\") || Has(l, "\\dmatch-specific\\")) return Kind::Chime;
    if (Has(l, "bleep") || Has(l, "beep")) return Kind::Beep;
    if (Has(l, "cough")) return Kind::Cough;
    if (Has(l, "punch") || Has(l, "butt-impact")) return Kind::Hit;
    if (Has(l, "swoosh") || Has(l, "butt-swipe")) return Kind::Swish;
    if (Has(l, "snoring")) return Kind::Snore;
    if (Has(l, "\\glasspane\\") || Has(l, "windscreen-smash") || Has(l, "light-fitting-break") ||
        Has(l, "picture-smash"))
        return Kind::Shatter;
    if (Has(l, "\\genericdoor\\") || Has(l, "door-")) return Kind::Door;
    // Every spoken line: the briefings, radio and squad speech, the NPCs'
    // dialogue and cries, the player's shouts.
    if (Starts(l, "speech\\") || Starts(l, "dialogue\\") || Starts(l, "final_dialogue\\") ||
        (Starts(l, "localised\\") && (Has(l, "\\briefings\\") || Has(l, "_dialogues\\"))))
        return Kind::Voice;
    if (l == Lower(kFrontEndMusic)) return Kind::FrontEndMusic;
    if (Starts(l, "sfx\\front-end\\")) return Kind::MenuClick;
    return Kind::Tone;
}

} // namespace

double SynthSeconds(const std::string& name) {
    const std::string l = Lower(name);
    switch (KindOf(l)) {
    case Kind::Footstep: return 0.06;
    case Kind::Gunfire: {
        if (Has(l, "end")) return 0.3;
        if (Has(l, "loop")) return 0.36;
        if (Has(l, "silenced")) return 0.15;
        if (Has(l, "sniper")) return 0.5;
        if (Has(l, "shotgun") || Has(l, "spas")) return 0.35;
        return 0.25;
    }
    case Kind::Impact: return Has(l, "\\metal\\") || Has(l, "\\pipes\\") ? 0.2 : 0.1;
    case Kind::Clink: return 0.15;
    case Kind::Rattle: return 0.35;
    case Kind::BodyFall: return 0.25;
    case Kind::WaterFall: return 0.3;
    case Kind::Clicks: return 0.12;
    case Kind::Beep: return 0.08;
    case Kind::Chime: return 0.3;
    case Kind::Blast: return Has(l, "smkebmb") || Has(l, "flashbang") || Has(l, "emp") ? 0.6 : 0.7;
    case Kind::Breath: return Has(l, "loop") ? 0.6 : 0.35;
    case Kind::Whine: return 0.25;
    case Kind::Cough: return 0.25;
    case Kind::Hit: return 0.12;
    case Kind::Swish: return 0.2;
    case Kind::Shatter: return 0.35;
    case Kind::Snore: return 0.6;
    case Kind::Hum: return 1.0;
    case Kind::AmbientLoop: return 2.0;
    case Kind::Hiss: return 0.6;
    case Kind::Door: return 0.2;
    case Kind::Voice: return 0.2;
    case Kind::FrontEndMusic: return 4.0;
    case Kind::MenuClick: return 0.1;
    case Kind::Tone: break;
    }
    return 0.2;
}

WaveDesc SynthWave(const std::string& name, double seconds, std::uint32_t rate, double hertz) {
    WaveDesc w = ToneWave(seconds, rate, hertz);
    const std::string l = Lower(name);
    Noise n(l);
    const double r = static_cast<double>(rate);
    const Kind kind = KindOf(l);
    if (kind == Kind::Tone) return w;
    Mix mix(w.samples.size(), 0.0);
    switch (kind) {
    case Kind::Footstep: Footstep(mix, r, n, l); break;
    case Kind::Gunfire: Gunfire(mix, r, n, l); break;
    case Kind::Impact: Impact(mix, r, n, l); break;
    case Kind::Clink: Clink(mix, r, n); break;
    case Kind::Rattle: Rattle(mix, r, n); break;
    case Kind::BodyFall: BodyFall(mix, r, n, false); break;
    case Kind::WaterFall: BodyFall(mix, r, n, true); break;
    case Kind::Clicks: Clicks(mix, r, n); break;
    case Kind::Blast:
        Blast(mix, r, n, l);
        // A flash-bang blinds the room: its bang is driven to sound at
        // least as loud as a shot over its whole length.
        if (Has(l, "flashbang")) {
            WriteDriven(mix, w.samples, 1.6);
            return w;
        }
        break;
    case Kind::Breath: Breath(mix, n); break;
    case Kind::Whine: Whine(mix, r); break;
    case Kind::Cough: Cough(mix, r, n); break;
    case Kind::Hit: Hit(mix, r, n); break;
    case Kind::Swish: Swish(mix, r, n); break;
    case Kind::Shatter: Shatter(mix, r, n); break;
    case Kind::Snore: Snore(mix, r, n); break;
    case Kind::Hum: Hum(mix, r, n); break;
    case Kind::AmbientLoop: AmbientLoop(mix, r, n, l); break;
    case Kind::Hiss: Burst(mix, r, n, 0.0, 6000.0, 1.5, 0.05, 0.05); break; // gas escaping
    case Kind::Beep: Beep(w.samples, r, 1500.0 + 500.0 * n.Unit(), false); return w;
    case Kind::Chime: Beep(w.samples, r, Starts(l, "sfx\\hud\\") ? 880.0 : 600.0 + 600.0 * n.Unit(), true); return w;
    case Kind::Door: Door(w.samples, r, n); return w;
    case Kind::Voice: Voice(w.samples, r, n, l); return w;
    case Kind::FrontEndMusic: TitleMusic(w.samples, r); return w;
    case Kind::MenuClick: MenuClick(w.samples, r, hertz); return w;
    case Kind::Tone: break;
    }
    Write(mix, w.samples);
    return w;
}

bool SynthLoops(const std::string& name) {
    const Kind kind = KindOf(Lower(name));
    return kind == Kind::Hum || kind == Kind::AmbientLoop;
}

WaveDesc SynthLoopedWave(const std::string& name, double seconds, std::uint32_t rate, double hertz) {
    WaveDesc w = SynthWave(name, seconds, rate, hertz);
    if (SynthLoops(name)) {
        w.loop = true;
        w.loopStart = 0;
        w.loopLength = static_cast<std::uint32_t>(w.samples.size());
    }
    return w;
}

WaveDesc SynthSound(const std::string& name, std::uint32_t rate) {
    return SynthLoopedWave(name, SynthSeconds(name), rate);
}

} // namespace tools
