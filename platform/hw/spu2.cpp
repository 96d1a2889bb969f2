// Stand-in for the sound processor: sound memory, volumes, streamed input.
#include "platform/hw/spu2.h"

#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <map>
#include <vector>

#include "platform/host/SoundOut.h"
#include "platform/iop/IopMemory.h"

namespace platform::hw {
namespace {

// Key-on rewrites the source, the position and the pause flag; step, volumes and the reverb switch
// outlive it, so they may be set before the voice starts.
struct Voice {
    bool on = false;
    bool paused = false;
    bool reverb = false;
    Spu2Source src;
    std::uint32_t frameBytes = 2;
    std::uint64_t total = 0; // frames in the source
    std::uint64_t pos = 0;   // the frame playing
    std::uint32_t frac = 0;  // 12-bit phase within it
    // Source frames per output sample in 1/4096ths: 4096 is the natural rate, 2048 half speed,
    // 8192 takes every second frame.
    std::uint16_t step = 4096;
    std::uint16_t left = 0, right = 0;
};

// Four combs and two all-passes per mode (delays in samples at 48 kHz).
struct ReverbSet {
    unsigned comb[4];
    unsigned allpass[2];
};
// Indexed by mode - 1, since mode 0 means no reverb and has no row.
constexpr ReverbSet kReverbSets[9] = {
    {{797, 859, 929, 997}, {225, 341}},      {{1116, 1188, 1277, 1356}, {225, 556}},
    {{1422, 1491, 1557, 1617}, {341, 556}},  {{1733, 1861, 1949, 2053}, {441, 607}},
    {{2111, 2251, 2389, 2473}, {441, 719}},  {{2503, 2671, 2803, 2957}, {556, 787}},
    {{2999, 3191, 3373, 3499}, {607, 877}},  {{3557, 3761, 3967, 4159}, {719, 941}},
    {{4327, 4597, 4813, 5077}, {787, 1019}},
};
constexpr std::int32_t kCombFeedback = 25000; // Q15, about 0.76
constexpr std::int32_t kAllpassGain = 16384;  // Q15, 0.5

// The delay lines are empty while mode is 0, and MixReverb indexes them unchecked, so it may run
// only with a mode set.
struct Reverb {
    unsigned mode = 0;
    std::int32_t left = 0, right = 0;
    std::vector<std::int32_t> comb[4];
    std::vector<std::int32_t> allpass[2];
    // One index serves for reading and writing: the slot it names holds the oldest value, which is
    // read and then replaced.
    unsigned combAt[4] = {};
    unsigned allpassAt[2] = {};
};

struct Spu2 {
    std::vector<std::uint8_t> memory = std::vector<std::uint8_t>(kSpu2MemorySize, 0);
    std::map<unsigned, unsigned> params;
    bool attached = false;
    // Input area playback.
    unsigned half = 0;   // unit of the input area playing
    // May rest at kSpu2UnitSamples between calls; Spu2Render turns to the other unit before it
    // reads again.
    unsigned sample = 0; // sample within it
    // Block transfer.
    bool active = false;
    std::uint32_t region = 0, size = 0;
    std::uint32_t next = 0;    // IOP address of the next unit to copy
    std::uint32_t playing = 0; // IOP address of the unit playing
    bool everStarted = false;
    // Where the last stop fell, meaningful only while `stopped` is set; a start at the same
    // address resumes from there.
    std::uint32_t stoppedAt = 0;
    unsigned stoppedSample = 0;
    bool stopped = false;
    // Voices.
    Voice voices[kSpu2Voices];
    unsigned voiceMaster = kSpu2FullVolume;
    Reverb reverb;
    // Mono reverb input, one value per output sample, cleared for each mix that has reverb on.
    std::vector<std::int32_t> send;
    void (*hook)() = nullptr;
};

Spu2& S() {
    static Spu2 s;
    return s;
}

// Folds an address into the region: with region 0x10000 and size 0x2000, 0x12400 becomes 0x10400.
// The size test also keeps the modulo from dividing by zero.
std::uint32_t Wrap(const Spu2& s, std::uint32_t a) {
    if (s.size == 0) return s.region;
    return s.region + (a - s.region) % s.size;
}

// Copies the next unit of the region into the input area's current unit.
void CopyUnit(Spu2& s) {
    std::uint8_t* dst = s.memory.data() + kSpu2InputArea + s.half * kSpu2Unit;
    // A unit that IOP memory can't supply plays as silence, and the transfer still moves on.
    if (const std::uint8_t* src = platform::iop::IopPointer(s.next, kSpu2Unit))
        std::memcpy(dst, src, kSpu2Unit);
    else
        std::memset(dst, 0, kSpu2Unit);
    // Taken before `next` advances, so a stop can name the unit being heard while the status names
    // the one after it.
    s.playing = s.next;
    s.next = Wrap(s, s.next + kSpu2Unit);
}

std::int16_t Sample(const Spu2& s, unsigned channel) {
    // A unit holds one channel's samples and then the other's, 512 bytes on: sample 3 of channel 1
    // is at byte 518. Samples are little-endian.
    const std::uint8_t* p = s.memory.data() + kSpu2InputArea + s.half * kSpu2Unit + channel * 512 + s.sample * 2;
    return static_cast<std::int16_t>(p[0] | p[1] << 8);
}

} // namespace

// Good only until Spu2Reset, which replaces the buffer; fetch the pointer again after a reset.
std::uint8_t* Spu2Memory() { return S().memory.data(); }

void Spu2SetParam(unsigned code, unsigned value) { S().params[code] = value & 0xFFFF; }

unsigned Spu2GetParam(unsigned code) {
    auto it = S().params.find(code);
    // A volume nobody has set reads as 0, so the streamed input is silent until its input and
    // master volumes are both set.
    return it == S().params.end() ? 0 : it->second;
}

bool Spu2Write(std::uint32_t spuAddress, const std::uint8_t* src, std::size_t bytes) {
    // The length is compared with the room left rather than added to the address, so a huge length
    // can't wrap round. The first test keeps that subtraction from going below zero.
    if (spuAddress >= kSpu2MemorySize || bytes > kSpu2MemorySize - spuAddress) return false;
    std::memcpy(S().memory.data() + spuAddress, src, bytes);
    return true;
}

std::uint32_t Spu2BlockStart(std::uint32_t iopAddr, std::uint32_t size, std::uint32_t start) {
    Spu2& s = S();
    s.region = iopAddr;
    // Only whole units count: a size of two and a half units plays two, and less than one unit
    // starts nothing and hands `start` back.
    s.size = size / kSpu2Unit * kSpu2Unit;
    s.active = s.size > 0;
    s.everStarted = true;
    if (!s.active) return start;
    std::uint32_t at = Wrap(s, start);
    // Starting at the very unit where the last stop fell continues at the sample it had reached;
    // any other address begins at sample 0.
    unsigned resume = (s.stopped && at == s.stoppedAt) ? s.stoppedSample : 0;
    s.stopped = false;
    s.next = at;
    // Fills the unit now playing, so the new data is heard at once. It reads `next`, which must be
    // set first, and moves it on to the address returned below.
    CopyUnit(s);
    s.sample = resume;
    return s.next;
}

std::uint32_t Spu2BlockStop() {
    Spu2& s = S();
    // A repeated stop gives the same answer as the first and leaves the saved resume point alone.
    if (!s.active) return s.stopped ? s.stoppedAt : s.next;
    s.active = false;
    s.stopped = true;
    // The unit playing is saved, not the next one: it was only partly heard, and a resume copies
    // it again and skips to the saved sample.
    s.stoppedAt = s.playing;
    s.stoppedSample = s.sample;
    return s.playing;
}

std::uint32_t Spu2BlockStatus() {
    const Spu2& s = S();
    return s.everStarted ? s.next : 0;
}

namespace {

// A source frame's sample of one channel; 0 past a non-looping end.
inline std::int32_t Fetch(const Spu2& s, const Voice& v, std::uint64_t frame, unsigned channel) {
    // Past the end, a looping memory source folds back to its start, so its last frame blends into
    // its first. A ring keeps its frame number, because its byte offset is wrapped below.
    if (frame >= v.total) {
        if (!v.src.loop || v.total == 0) return 0;
        if (!v.src.ring) frame %= v.total;
    }
    const std::uint32_t c = v.src.stereo ? channel * 2 : 0;
    const std::uint8_t* p;
    if (v.src.ring) {
        // Key-on demands a ring size divisible by 4, so no frame straddles the wrap and the
        // channel offset can be added after it. In a 4096-byte ring, stereo frame 1025 lies at
        // byte 4.
        const std::uint64_t at = (frame * v.frameBytes) % v.src.ringBytes + c;
        p = platform::iop::IopPointer(v.src.address + static_cast<std::uint32_t>(at), 2);
        if (!p) return 0;
    } else {
        p = s.memory.data() + v.src.address + frame * v.frameBytes + c;
    }
    return static_cast<std::int16_t>(p[0] | p[1] << 8);
}

inline void Advance(Voice& v) {
    // With frac 3000 and step 6000 the sum is 9000: two whole frames forward, and 808 stays as the
    // new phase.
    v.frac += v.step;
    v.pos += v.frac >> 12;
    v.frac &= 4095;
}

// True once a non-looping voice has passed its last frame.
inline bool Ended(const Voice& v) { return !v.src.loop && v.pos >= v.total; }

// A sample times a Q15 gain, rounded to nearest.
inline std::int32_t Scale(std::int32_t sample, std::int32_t gain) { return (sample * gain + 16384) >> 15; }

// Sound-memory voices between their ends: both frames of every step lie
// inside the region, so the samples are read straight from memory. The
// position within the run is a 20.12 fixed-point offset from its first frame.
template <bool kStereo, bool kSend>
void MixRunPlain(const std::uint8_t* base, std::uint32_t frac, std::uint32_t step, std::int32_t* mix,
                 std::int32_t* send, unsigned n, std::int32_t gl, std::int32_t gr) {
    using Sample16 = std::int16_t __attribute__((may_alias));
    // The may_alias type permits 16-bit reads from a byte buffer. Key-on refuses odd addresses, so
    // the samples are aligned.
    const auto* d = reinterpret_cast<const Sample16*>(base);
    std::uint32_t at = frac;
    for (unsigned i = 0; i < n; ++i, at += step) {
        const std::uint32_t k = at >> 12;
        const auto f = static_cast<std::int32_t>(at & 4095);
        std::int32_t l, r;
        if constexpr (kStereo) {
            const std::int32_t l0 = d[k * 2], l1 = d[k * 2 + 2];
            const std::int32_t r0 = d[k * 2 + 1], r1 = d[k * 2 + 3];
            // Linear interpolation: from 1000 to 2000 with f = 1024, a quarter of the way, gives
            // 1250. The largest product, 65535 x 4095, fits in 32 bits.
            l = l0 + (((l1 - l0) * f) >> 12);
            r = r0 + (((r1 - r0) * f) >> 12);
        } else {
            const std::int32_t s0 = d[k], s1 = d[k + 1];
            l = r = s0 + (((s1 - s0) * f) >> 12);
        }
        const std::int32_t ol = Scale(l, gl), orr = Scale(r, gr);
        // Added without clamping, since other voices share these 32-bit sums.
        mix[i * 2] += ol;
        mix[i * 2 + 1] += orr;
        // The reverb gets the average of both sides after volume, so a quieter voice also echoes
        // less.
        if constexpr (kSend) send[i] += (ol + orr) >> 1;
    }
}

#if defined(__x86_64__)
// The same, eight samples a step with AVX2: one 32-bit gather reads both
// frames of a step (the sample and the next one). Same integer arithmetic,
// so the same output as the plain loop.
__attribute__((target("avx2"))) inline __m256i Lerp8(__m256i w, __m256i f) {
    // Each word holds this frame's sample in its low half and the next one's in its high half;
    // shifting up and back down sign-extends the low one.
    const __m256i s0 = _mm256_srai_epi32(_mm256_slli_epi32(w, 16), 16);
    const __m256i s1 = _mm256_srai_epi32(w, 16);
    return _mm256_add_epi32(s0, _mm256_srai_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(s1, s0), f), 12));
}

template <bool kStereo>
__attribute__((target("avx2"))) unsigned MixRunAvx2(const std::uint8_t* base, std::uint32_t frac, std::uint32_t step,
                                                    std::int32_t* mix, unsigned n, std::int32_t gl, std::int32_t gr) {
    const auto* words = reinterpret_cast<const int*>(base);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    // Offsets of the eight lanes from the first: 0, step, up to 7 x step.
    const __m256i steps = _mm256_mullo_epi32(lanes, _mm256_set1_epi32(static_cast<int>(step)));
    const __m256i mask = _mm256_set1_epi32(4095);
    const __m256i vgl = _mm256_set1_epi32(gl), vgr = _mm256_set1_epi32(gr), half = _mm256_set1_epi32(16384);
    unsigned i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i at = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(frac + i * step)), steps);
        const __m256i k = _mm256_srli_epi32(at, 12);
        const __m256i f = _mm256_and_si256(at, mask);
        __m256i l, r;
        if constexpr (kStereo) {
            // Frame k is the 32-bit word {left, right} at word k; frame k + 1
            // the next word.
            const __m256i w0 = _mm256_i32gather_epi32(words, k, 4);
            const __m256i w1 = _mm256_i32gather_epi32(words + 1, k, 4);
            // Regroups the two frames by channel, as Lerp8 expects: the left of frame k low, the
            // left of frame k + 1 high. The next line does the same for the right.
            const __m256i lw = _mm256_or_si256(_mm256_and_si256(w0, _mm256_set1_epi32(0xFFFF)), _mm256_slli_epi32(w1, 16));
            const __m256i rw = _mm256_or_si256(_mm256_srli_epi32(w0, 16), _mm256_andnot_si256(_mm256_set1_epi32(0xFFFF), w1));
            l = Lerp8(lw, f);
            r = Lerp8(rw, f);
        } else {
            // The word at sample k holds sample k and sample k + 1.
            const __m256i w = _mm256_i32gather_epi32(reinterpret_cast<const int*>(base), k, 2);
            l = r = Lerp8(w, f);
        }
        // Scale's arithmetic, rounding included; a change to one must be made in the other or the
        // two paths will differ.
        const __m256i ol = _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(l, vgl), half), 15);
        const __m256i orr = _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(r, vgr), half), 15);
        // Interleave left and right as the mix holds them.
        const __m256i lo = _mm256_unpacklo_epi32(ol, orr), hi = _mm256_unpackhi_epi32(ol, orr);
        // Unpacking works within 128-bit halves, leaving samples 0, 1, 4, 5 in lo and 2, 3, 6, 7
        // in hi; the permutes restore 0 to 3 and 4 to 7.
        const __m256i first = _mm256_permute2x128_si256(lo, hi, 0x20), second = _mm256_permute2x128_si256(lo, hi, 0x31);
        auto* out = reinterpret_cast<__m256i*>(mix + i * 2);
        _mm256_storeu_si256(out, _mm256_add_epi32(_mm256_loadu_si256(out), first));
        _mm256_storeu_si256(out + 1, _mm256_add_epi32(_mm256_loadu_si256(out + 1), second));
    }
    // A multiple of eight; the caller's plain loop finishes the remaining samples, up to seven.
    return i;
}
#endif

bool gVectorPath = true;

bool HaveAvx2() {
#if defined(__x86_64__)
    // The processor is asked once, but the switch is read on every call, so it can change between
    // mixes.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 && gVectorPath;
#else
    return false;
#endif
}

template <bool kStereo, bool kSend>
void MixRun(const Spu2& s, Voice& v, std::int32_t* mix, std::int32_t* send, unsigned n, std::int32_t gl,
            std::int32_t gr) {
    const std::uint8_t* base = s.memory.data() + v.src.address + v.pos * v.frameBytes;
    unsigned done = 0;
#if defined(__x86_64__)
    // 8 x step must stay a 32-bit offset (any 16-bit step does for 800 samples).
    if (!kSend && HaveAvx2()) done = MixRunAvx2<kStereo>(base, v.frac, v.step, mix, n, gl, gr);
#endif
    // The base stays at the run's first frame, so this offset may hold whole frames: frac 100
    // after 8 samples at step 4096 is 32868, frame 8 phase 100.
    const std::uint32_t at = v.frac + done * v.step;
    MixRunPlain<kStereo, kSend>(base, at, v.step, mix + done * 2, send ? send + done : nullptr, n - done, gl, gr);
    // Lands where n calls of Advance would, in 64 bits so that a long run can't overflow.
    const std::uint64_t end = std::uint64_t(v.frac) + std::uint64_t(n) * v.step;
    v.pos += end >> 12;
    v.frac = static_cast<std::uint32_t>(end & 4095);
}

void MixVoice(const Spu2& s, Voice& v, std::int32_t* mix, std::int32_t* send, unsigned frames, unsigned master) {
    // Gains in Q15 with the master folded in: full volume is exactly 1.
    const std::int64_t full = std::int64_t(kSpu2FullVolume) * kSpu2FullVolume;
    // The product needs 64 bits. Volumes and master are clamped where they are set, so the gain is
    // at most 32768 and Scale's product stays within 32 bits.
    const auto gl = static_cast<std::int32_t>(std::int64_t(v.left) * master * 32768 / full);
    const auto gr = static_cast<std::int32_t>(std::int64_t(v.right) * master * 32768 / full);
    unsigned i = 0;
    while (i < frames) {
        // A finished voice adds nothing more to this mix and is skipped in later ones.
        if (Ended(v)) {
            v.on = false;
            return;
        }
        // Brings a looped position back inside the region so the fast path can take it. Ring
        // positions go on counting, as Fetch wraps them.
        if (v.src.loop && !v.src.ring && v.pos >= v.total) v.pos %= v.total;
        // Samples whose two frames both lie before the region's last frame.
        unsigned run = 0;
        if (!v.src.ring && v.total >= 2 && v.pos + 1 < v.total) {
            const std::uint64_t limit = (v.total - 1) * 4096; // the position must stay below it
            const std::uint64_t at = v.pos * 4096 + v.frac;
            // Steps that start below the limit, rounded up. With 10 frames, pos 8, frac 0 and step
            // 1500, 4096 remain and 3 samples fit. A zero step never moves, so everything fits.
            const std::uint64_t room = v.step ? (limit - at + v.step - 1) / v.step : frames;
            run = static_cast<unsigned>(room < frames - i ? room : frames - i);
        }
        if (run) {
            std::int32_t* sp = send ? send + i : nullptr;
            // The channel and send choices are made once per run, outside the sample loops.
            if (v.src.stereo)
                send ? MixRun<true, true>(s, v, mix + i * 2, sp, run, gl, gr)
                     : MixRun<true, false>(s, v, mix + i * 2, sp, run, gl, gr);
            else
                send ? MixRun<false, true>(s, v, mix + i * 2, sp, run, gl, gr)
                     : MixRun<false, false>(s, v, mix + i * 2, sp, run, gl, gr);
            i += run;
            continue;
        }
        // One sample the careful way: at the region's end, or from a ring.
        std::int32_t out[2];
        for (unsigned c = 0; c < 2; ++c) {
            // On the last frame of a source that doesn't loop, the second fetch is 0, so the sound
            // slopes to silence.
            const std::int32_t s0 = Fetch(s, v, v.pos, c), s1 = Fetch(s, v, v.pos + 1, c);
            out[c] = s0 + (((s1 - s0) * static_cast<std::int32_t>(v.frac)) >> 12);
        }
        const std::int32_t ol = Scale(out[0], gl), orr = Scale(out[1], gr);
        mix[i * 2] += ol;
        mix[i * 2 + 1] += orr;
        if (send) send[i] += (ol + orr) >> 1;
        Advance(v);
        ++i;
    }
    // Catches an end reached on the very last sample, so Spu2VoiceSounding tells of it now and not
    // one mix later.
    if (Ended(v)) v.on = false;
}

// Four combs run side by side on the same input and are summed; the sum then passes through two
// all-passes in turn and is added to the mix.
void MixReverb(Spu2& s, std::int32_t* mix, unsigned frames) {
    Reverb& r = s.reverb;
    for (unsigned i = 0; i < frames; ++i) {
        // A quarter of the send, because four comb outputs are added together.
        const std::int32_t x = s.send[i] >> 2;
        std::int32_t sum = 0;
        for (unsigned c = 0; c < 4; ++c) {
            std::vector<std::int32_t>& b = r.comb[c];
            const std::int32_t y = b[r.combAt[c]];
            std::int64_t next = x + ((std::int64_t(y) * kCombFeedback) >> 15);
            // The delayed output is fed back at about 0.76, so echoes die away; the limit of 2^24
            // either way bounds what a line can hold.
            next = next < -(1 << 24) ? -(1 << 24) : next > (1 << 24) ? (1 << 24) : next;
            b[r.combAt[c]] = static_cast<std::int32_t>(next);
            // Wrapping at the vector's length is what makes that length the delay.
            if (++r.combAt[c] == b.size()) r.combAt[c] = 0;
            sum += y;
        }
        std::int32_t y = sum;
        for (unsigned a = 0; a < 2; ++a) {
            std::vector<std::int32_t>& b = r.allpass[a];
            const std::int32_t d = b[r.allpassAt[a]];
            const std::int32_t in = y;
            // The delayed value less half the input goes out, and the input plus half that output
            // is stored. This all-pass form spreads the echoes without favouring a pitch.
            y = d - ((in * kAllpassGain) >> 15);
            std::int64_t keep = in + ((std::int64_t(y) * kAllpassGain) >> 15);
            keep = keep < -(1 << 24) ? -(1 << 24) : keep > (1 << 24) ? (1 << 24) : keep;
            b[r.allpassAt[a]] = static_cast<std::int32_t>(keep);
            if (++r.allpassAt[a] == b.size()) r.allpassAt[a] = 0;
        }
        // The shift by 14 makes a reverb volume of 16384 unity gain.
        mix[i * 2] += static_cast<std::int32_t>((std::int64_t(y) * r.left) >> 14);
        mix[i * 2 + 1] += static_cast<std::int32_t>((std::int64_t(y) * r.right) >> 14);
    }
}

} // namespace

bool Spu2VoiceKeyOn(unsigned voice, const Spu2Source& source) {
    if (voice >= kSpu2Voices) return false;
    Voice& v = S().voices[voice];
    // Turned off before the checks, so a refused source leaves the voice silent instead of playing
    // its old one.
    v.on = false;
    const std::uint32_t fb = source.stereo ? 4 : 2;
    if (source.ring) {
        // A ring lives in IOP memory and must be reachable over its whole length; other sources
        // are offsets into sound memory.
        if (source.ringBytes == 0 || source.ringBytes % 4 || !platform::iop::IopPointer(source.address, source.ringBytes))
            return false;
    } else if (source.address >= kSpu2MemorySize || source.bytes > kSpu2MemorySize - source.address ||
               source.address % 2) {
        return false;
    }
    v.src = source;
    v.frameBytes = fb;
    // An incomplete last frame is dropped: 10 bytes of stereo make 2 frames. A source shorter than
    // one frame fails the key-on.
    v.total = source.bytes / fb;
    v.pos = 0;
    v.frac = 0;
    v.paused = false;
    v.on = v.total > 0;
    return v.on;
}

void Spu2VoiceKeyOff(unsigned voice) {
    // Cuts the voice at once, with no fade; its position stays readable.
    if (voice < kSpu2Voices) S().voices[voice].on = false;
}
void Spu2VoicePause(unsigned voice, bool paused) {
    // A paused voice is skipped by the mixer but stays on and keeps its place; the next key-on
    // clears the pause.
    if (voice < kSpu2Voices) S().voices[voice].paused = paused;
}
bool Spu2VoicePaused(unsigned voice) { return voice < kSpu2Voices && S().voices[voice].paused; }
void Spu2VoiceSetPitch(unsigned voice, std::uint16_t step) {
    if (voice < kSpu2Voices) S().voices[voice].step = step;
}
void Spu2VoiceSetVolume(unsigned voice, std::uint16_t left, std::uint16_t right) {
    if (voice >= kSpu2Voices) return;
    // The mixer's 32-bit arithmetic relies on this ceiling.
    S().voices[voice].left = left > kSpu2FullVolume ? kSpu2FullVolume : left;
    S().voices[voice].right = right > kSpu2FullVolume ? kSpu2FullVolume : right;
}
void Spu2VoiceSetReverb(unsigned voice, bool send) {
    if (voice < kSpu2Voices) S().voices[voice].reverb = send;
}
// True for a paused voice as well; only an end, a key-off or a refused key-on makes it false.
bool Spu2VoiceSounding(unsigned voice) { return voice < kSpu2Voices && S().voices[voice].on; }
// Counted in source frames. A loop in sound memory folds back to its start, while a ring's count
// keeps growing.
std::uint64_t Spu2VoicePosition(unsigned voice) { return voice < kSpu2Voices ? S().voices[voice].pos : 0; }
void Spu2SetVoiceMaster(unsigned volume) { S().voiceMaster = volume > kSpu2FullVolume ? kSpu2FullVolume : volume; }

bool Spu2SetReverb(unsigned mode, unsigned left, unsigned right) {
    Reverb& r = S().reverb;
    // Old echoes are dropped on every call, even when the mode stays the same or is refused.
    r = Reverb{};
    // Mode 0 succeeds as "off"; a mode above 9 fails, and also leaves the reverb off.
    if (mode == 0 || mode > 9) return mode == 0;
    r.mode = mode;
    r.left = static_cast<std::int32_t>(left > kSpu2FullVolume ? kSpu2FullVolume : left);
    r.right = static_cast<std::int32_t>(right > kSpu2FullVolume ? kSpu2FullVolume : right);
    for (unsigned c = 0; c < 4; ++c) r.comb[c].assign(kReverbSets[mode - 1].comb[c], 0);
    for (unsigned a = 0; a < 2; ++a) r.allpass[a].assign(kReverbSets[mode - 1].allpass[a], 0);
    return true;
}

// Adds to what `mix` already holds: interleaved left and right, two values per frame.
void Spu2MixVoices(std::int32_t* mix, unsigned frames) {
    Spu2& s = S();
    const bool reverb = s.reverb.mode != 0;
    if (reverb) s.send.assign(frames, 0);
    for (Voice& v : s.voices) {
        if (!v.on || v.paused) continue;
        // A null send picks the loops without reverb, the only ones that can use AVX2.
        MixVoice(s, v, mix, reverb && v.reverb ? s.send.data() : nullptr, frames, s.voiceMaster);
    }
    // Runs even when no voice is sounding, so the echoes can ring out.
    if (reverb) MixReverb(s, mix, frames);
}

void Spu2SetBlankHook(void (*hook)()) { S().hook = hook; }

bool Spu2UseVectorPath(bool on) {
    // The former setting is returned so that a caller can put it back.
    const bool was = gVectorPath;
    gVectorPath = on;
    return was;
}

void Spu2Render(std::int32_t* mix, unsigned frames) {
    // Called once per render and before any mixing, so voice changes made by the hook are heard in
    // this very block.
    if (S().hook) S().hook();
    Spu2MixVoices(mix, frames);
    Spu2& s = S();
    const std::int64_t vol[2] = {
        std::int64_t(Spu2GetParam(kSpu2InputLeft)) * Spu2GetParam(kSpu2MasterLeft),
        std::int64_t(Spu2GetParam(kSpu2InputRight)) * Spu2GetParam(kSpu2MasterRight)};
    // Both volumes at their top give exactly this product, so the sample passes unchanged.
    constexpr std::int64_t kFull = std::int64_t(0x7FFF) * 0x3FFF;
    for (unsigned i = 0; i < frames; ++i) {
        // Checked before reading, so a unit that ran out in the last call is turned over here; the
        // other half then gets the next unit just as it begins to play.
        if (s.sample == kSpu2UnitSamples) {
            s.sample = 0;
            s.half ^= 1;
            if (s.active) CopyUnit(s);
        }
        for (unsigned c = 0; c < 2; ++c)
            mix[i * 2 + c] += static_cast<std::int32_t>(Sample(s, c) * vol[c] / kFull);
        ++s.sample;
    }
}

void Spu2Attach() {
    Spu2& s = S();
    // A module starting on the processor starts the output's limiter afresh
    // too: what played before it is gone.
    platform::SoundOutResetLimiter();
    if (s.attached) {
        // Attached by an earlier start in this process: the output still
        // takes this run's settings (its recording's file).
        platform::SoundOutStart();
        return;
    }
    // Survives Spu2Reset, so Spu2Render is registered with the output only once per process.
    s.attached = true;
    platform::SoundOutAddSource(&Spu2Render);
}

void Spu2Reset() {
    Spu2& s = S();
    // The assignment below wipes the whole state, sound memory included; the registration and the
    // hook are carried across it.
    bool attached = s.attached;
    auto hook = s.hook;
    s = Spu2{};
    s.attached = attached;
    s.hook = hook;
    platform::SoundOutResetLimiter();
}

} // namespace platform::hw
