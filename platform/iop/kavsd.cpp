// Host implementation of the sound module. Every call's reply is the 832-byte
// status block: word 0 the version, word 8 the frame of the last batch taken
// in, words 10 and 11 the last direct call's results, words 156 to 203 the ids
// of the voices sounding now.
#include "platform/iop/kavsd.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/ee/sif.h"
#include "platform/host/Console.h"
#include "platform/host/GameWarnings.h"
#include "platform/host/Settings.h"
#include "platform/hw/spu2.h"
#include "platform/iop/IopMemory.h"
#include "platform/iop/Modules.h"
#include "platform/iop/cdarb.h"

namespace platform::iop {
namespace {

// Serves the sound module's numbered calls by driving the sound processor, with voices, sound
// memory and staging memory tracked in one Module reached through M(). Serve changes that state
// and answers with a copy of the status block; direct calls and batch records share Update and
// SetReverb. Blank first serves what is pending, then Refill tops up the rings of playing streams
// from their files. Init has to come before stream voices are created, because their rings are cut
// from its staging memory.
constexpr unsigned kVoices = hw::kSpu2Voices;
constexpr std::uint32_t kMemory = hw::kSpu2MemorySize;
constexpr std::uint32_t kRefillBlock = 4096;

// Voice id n uses slot n - 1. For a region in a file, address is a byte offset in the file;
// otherwise it is a place in sound memory.
struct ModuleVoice {
    bool created = false;
    bool stream = false;
    std::uint32_t ring = 0; // IOP address of a stream voice's ring (0: none)
    // The region of the last data change.
    bool streamed = false; // the region is in a file
    std::uint32_t address = 0, length = 0;
    std::int32_t handle = 0;
    bool stereo = false, loop = false;
    // A playing stream: file bytes placed in the ring so far.
    bool streaming = false;
    // Counts on from the key-on without wrapping at the ring's end or the loop's, so it compares
    // directly with the bytes played.
    std::uint64_t filled = 0;
};

// Free sound memory is [low, high), and kKavsdFirstAddress <= low <= high <= kMemory always holds.
// staging is the single block that holds the stream rings; the blocks Alloc hands out are listed
// in stagingStack instead.
struct Module {
    std::uint8_t status[kKavsdStatusBytes] = {};
    ModuleVoice voices[kVoices];
    unsigned created = 0;
    std::uint32_t low = kKavsdFirstAddress, high = kMemory;
    std::uint32_t direction = 1;
    std::uint32_t staging = 0, stagingBytes = 0;
    unsigned streams = 0, streamRings = 0;
    std::vector<std::uint32_t> stagingStack; // module staging blocks, in order
    std::set<std::pair<int, std::uint32_t>> refused;
    unsigned master = hw::kSpu2FullVolume;
    bool started = false;
};

Module& M() {
    static Module m;
    return m;
}

bool Trace() { return TraceOn("audio"); }

std::uint32_t Get32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
void SetWord(unsigned index, std::uint32_t v) {
    std::uint8_t* p = M().status + index * 4;
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
// A word that was not sent reads as 0, so a caller that must tell the two apart checks ssize
// itself.
std::uint32_t Word(const void* send, int ssize, int i) {
    if (!send || ssize < (i + 1) * 4) return 0;
    return Get32(static_cast<const std::uint8_t*>(send) + i * 4);
}

// The values index kRefusalText, so both lists must keep the same order.
enum Refusal { kUnknownVoice, kRegionOutside, kUnknownHandle, kNotStreamVoice, kShortRecord, kOverrun, kUnknownCommand };
const char* kRefusalText[] = {"a voice the module did not create", "a data region outside sound memory",
                              "an unknown stream handle", "a stream on a plain voice", "a record too short",
                              "a record running past the batch", "an unknown command"};

// One line for each kind of refusal and voice id (or command).
void Refuse(Refusal why, std::uint32_t key, const char* what) {
    // The pair is stored even while the trace is off. A short direct call 11 and a short batch
    // record 11 share one line, as `what` is not in the key.
    if (!M().refused.insert({static_cast<int>(why), key}).second) return;
    if (Trace()) ConsolePrintf(0, "audio: refused %s %u: %s\n", what, key, kRefusalText[why]);
}

void TraceMemory(const char* what, std::uint32_t pool, std::uint32_t size, std::uint32_t address) {
    if (Trace())
        ConsolePrintf(0, "audio: %s pool %u, %u bytes at 0x%x (low 0x%x, high 0x%x)\n", what, pool, size, address,
                      M().low, M().high);
}

// ---- memory -----------------------------------------------------------------

std::uint32_t Alloc(std::uint32_t pool, std::uint32_t size, std::uint32_t direction) {
    Module& m = M();
    if (size == 0) return 0;
    if (pool == 1) {
        const std::uint32_t a = IopHeapAlloc(size);
        if (a) m.stagingStack.push_back(a);
        if (Trace()) ConsolePrintf(0, "audio: staging %u bytes at 0x%x\n", size, a);
        return a;
    }
    if (pool != 0) return 0;
    // Sizes round up to 64 bytes: 100 gives 163 & ~63 = 128. The 64-bit sum keeps a size near 4 GB
    // from wrapping to a small one that would seem to fit.
    const std::uint64_t rounded = (std::uint64_t(size) + 63) & ~std::uint64_t(63);
    std::uint32_t a = 0;
    if (rounded <= m.high - m.low) {
        // Direction 0 takes from the top, any other from the bottom: with low at 0x5000, 128 bytes
        // land there and low becomes 0x5080. An answer of 0 means no room.
        if (direction == 0) {
            m.high -= static_cast<std::uint32_t>(rounded);
            a = m.high;
        } else {
            a = m.low;
            m.low += static_cast<std::uint32_t>(rounded);
        }
    }
    TraceMemory(a ? "allocated" : "no room for", pool, size, a);
    return a;
}

void Restore(std::uint32_t pool, std::uint32_t direction, std::uint32_t w0, std::uint32_t w1) {
    // Memory comes back by returning to a state that call 3 read earlier, not block by block.
    Module& m = M();
    if (pool == 1) {
        // Staging: word 0 is how many blocks stay.
        while (m.stagingStack.size() > w0) {
            IopHeapFree(m.stagingStack.back());
            m.stagingStack.pop_back();
        }
        return;
    }
    if (pool != 0) return;
    // Direction 1 sets the low end, 0 the high end, 2 both; an end not chosen keeps its value.
    const bool lowEnd = direction == 1 || direction == 2;
    const bool highEnd = direction == 0 || direction == 2;
    const std::uint32_t newLow = lowEnd ? w0 : m.low;
    const std::uint32_t newHigh = highEnd ? w1 : m.high;
    if (newLow < kKavsdFirstAddress || newHigh > kMemory || newLow > newHigh || (!lowEnd && !highEnd)) {
        if (Trace()) ConsolePrintf(0, "audio: state {0x%x, 0x%x} direction %u not restored\n", w0, w1, direction);
        return;
    }
    m.low = newLow;
    m.high = newHigh;
    if (Trace())
        ConsolePrintf(0, "audio: state restored, direction %u (low 0x%x, high 0x%x)\n", direction, m.low, m.high);
}

// ---- voices -------------------------------------------------------------------

void StopStream(ModuleVoice& v) {
    v.streaming = false;
    v.filled = 0;
}

// Keys every voice off before clearing its slot. Callers free the staging memory only afterwards,
// so no voice is left playing from a freed ring.
void ResetVoices() {
    Module& m = M();
    for (unsigned i = 0; i < kVoices; ++i) {
        hw::Spu2VoiceKeyOff(i);
        m.voices[i] = ModuleVoice{};
    }
    m.created = 0;
    m.streamRings = 0;
}

std::uint32_t CreateVoice(bool stream) {
    Module& m = M();
    if (m.created >= kVoices) return 0;
    ModuleVoice& v = m.voices[m.created];
    v = ModuleVoice{};
    v.created = true;
    v.stream = stream;
    // Only whole rings are given: 200000 bytes of staging hold three (196608). A fourth stream
    // voice still gets an id but no ring, and Update refuses it file data.
    if (stream && m.staging && (m.streamRings + 1) * kKavsdRingBytes <= m.stagingBytes)
        v.ring = m.staging + m.streamRings++ * kKavsdRingBytes;
    return ++m.created;
}

// Reads the stream's next bytes into its ring: [filled, target).
void Fill(ModuleVoice& v, std::uint64_t target) {
    // Each pass reads one piece that crosses neither the ring's end nor the region's. With a loop
    // of 100000 bytes, filled at 98304 and target 110000, the first piece is the 1696 bytes up to
    // the region's end, the second 10000 bytes from its start, put at 34464 in the ring.
    while (v.filled < target) {
        const std::uint64_t logical = v.filled;
        const std::uint32_t inRegion = static_cast<std::uint32_t>(v.loop ? logical % v.length : logical);
        const std::uint32_t ringAt = static_cast<std::uint32_t>(logical % kKavsdRingBytes);
        std::uint64_t n = target - v.filled;
        n = std::min<std::uint64_t>(n, kKavsdRingBytes - ringAt);
        n = std::min<std::uint64_t>(n, v.length - inRegion);
        std::uint8_t* dst = IopPointer(v.ring + ringAt, static_cast<std::size_t>(n));
        if (!dst) return;
        const std::size_t got =
            CdArbiterRead(v.handle, std::uint64_t(v.address) + inRegion, dst, static_cast<std::size_t>(n));
        // Zeros stand in for missing bytes and count as filled, so older ring contents are not
        // played in their place.
        if (got < n) std::memset(dst + got, 0, static_cast<std::size_t>(n - got));
        v.filled += n;
    }
}

void Refill() {
    Module& m = M();
    for (unsigned i = 0; i < m.created; ++i) {
        ModuleVoice& v = m.voices[i];
        if (!v.streaming) continue;
        if (!hw::Spu2VoiceSounding(i)) {
            StopStream(v);
            continue;
        }
        const std::uint32_t fb = v.stereo ? 4 : 2;
        const std::uint64_t played = hw::Spu2VoicePosition(i) * fb;
        // This blank's samples (at the fastest step) and a few blocks more.
        const std::uint64_t need = (std::uint64_t(800) * 65535 / 4096 + 2) * fb + 4 * kRefillBlock;
        // In stereo need is 12801 * 4 + 16384 = 67588, cut to 65536; in mono it is 41986. More
        // than one ring beyond the played position would overwrite bytes still to be heard.
        std::uint64_t target = played + std::min<std::uint64_t>(need, kKavsdRingBytes);
        if (!v.loop) target = std::min<std::uint64_t>(target, v.length);
        Fill(v, target);
    }
}

void KeyOn(unsigned index, ModuleVoice& v) {
    hw::Spu2Source src;
    src.stereo = v.stereo;
    src.loop = v.loop;
    src.bytes = v.length;
    if (v.streamed) {
        src.ring = true;
        src.address = v.ring;
        src.ringBytes = kKavsdRingBytes;
        // Cleared before the key-on, so that Refill passes over the voice if that is refused.
        v.streaming = false;
        v.filled = 0;
        if (!hw::Spu2VoiceKeyOn(index, src)) return;
        v.streaming = true;
        // A loop fills the whole ring, repeating its region: 10000 bytes go in six times, then
        // 5536 more. Without a loop it stops at the region's length.
        Fill(v, std::min<std::uint64_t>(kKavsdRingBytes, v.loop ? kKavsdRingBytes : v.length));
        return;
    }
    src.address = v.address;
    hw::Spu2VoiceKeyOn(index, src);
}

// Applies one 32-byte voice record, where the bits of change choose the parts. Data comes first,
// then stop, then play, so one record can replace a sound and start it.
void Update(const std::uint8_t* p) {
    Module& m = M();
    const std::uint32_t id = Get32(p);
    const std::uint16_t change = Get16(p + 4), mode = Get16(p + 6);
    if (id == 0 || id > m.created || !m.voices[id - 1].created) return Refuse(kUnknownVoice, id, "voice");
    const unsigned index = id - 1;
    ModuleVoice& v = m.voices[index];
    const std::uint32_t address = Get32(p + 20), length = Get32(p + 24);
    const auto handle = static_cast<std::int32_t>(Get32(p + 28));
    const bool stream = (mode & 0x2) != 0;
    // New data is checked before it is stored; a refusal drops the whole record, volume and play
    // included.
    if (change & 0x8) {
        if (stream) {
            if (!v.stream || !v.ring) return Refuse(kNotStreamVoice, id, "voice");
            if (!CdArbiterHandleValid(handle)) return Refuse(kUnknownHandle, id, "voice");
        } else if (address >= kMemory || length > kMemory - address) {
            // Subtracting avoids address + length, which could wrap past 32 bits.
            return Refuse(kRegionOutside, id, "voice");
        }
        v.streamed = stream;
        v.address = address;
        v.length = length;
        v.handle = handle;
    }
    // Taken from every accepted record, whatever change says, so even a volume change must carry
    // the right mode.
    v.stereo = (mode & 0x1) != 0;
    v.loop = (mode & 0x4) != 0;
    if (change & 0x1) hw::Spu2VoiceSetVolume(index, Get16(p + 10), Get16(p + 12));
    if (change & 0x2) hw::Spu2VoiceSetPitch(index, Get16(p + 8));
    if (change & 0x80) hw::Spu2VoiceSetReverb(index, Get16(p + 18) != 0);
    if (change & 0x20) {
        hw::Spu2VoiceKeyOff(index);
        StopStream(v);
    }
    if ((change & 0x40) && !(change & 0x10)) hw::Spu2VoicePause(index, true);
    // 0x28 is new data (0x8) or a stop (0x20); with either, the play starts over through KeyOn.
    if (change & 0x10) {
        // A play on a paused voice with no new data resumes it where it was.
        if (hw::Spu2VoicePaused(index) && hw::Spu2VoiceSounding(index) && !(change & 0x28))
            hw::Spu2VoicePause(index, false);
        else
            KeyOn(index, v);
    }
}

void SetReverb(const std::uint8_t* p) {
    const std::uint32_t mode = Get32(p + 4);
    const std::uint16_t left = Get16(p + 8), right = Get16(p + 10);
    const bool known = hw::Spu2SetReverb(mode, left, right);
    if (Trace()) {
        if (known)
            ConsolePrintf(0, "audio: reverb mode %u, depths %u %u\n", mode, left, right);
        else
            ConsolePrintf(0, "audio: reverb mode %u unknown: off\n", mode);
    }
}

// Each record is a 4-byte header, the command and a payload length in 16-bit units, then the
// payload. Unknown commands are skipped; an overrun ends the batch.
void Batch(const std::uint8_t* p, std::uint32_t size) {
    std::uint32_t at = 0;
    while (at + 4 <= size) {
        const std::uint16_t command = Get16(p + at);
        // Payloads are padded to 4 bytes: a length of 9 is 18 bytes and takes up 20.
        const std::uint32_t bytes = (std::uint32_t(Get16(p + at + 2)) * 2 + 3) & ~3u;
        if (bytes > size - at - 4) return Refuse(kOverrun, command, "batch record of command");
        const std::uint8_t* payload = p + at + 4;
        switch (command) {
        case 11:
            if (bytes < 32) Refuse(kShortRecord, command, "batch record of command");
            else Update(payload);
            break;
        case 12:
            if (bytes < 20) Refuse(kShortRecord, command, "batch record of command");
            else SetReverb(payload);
            break;
        case 15:
            if (bytes < 4) return Refuse(kShortRecord, command, "batch record of command");
            // Ends the batch, leaving later records unread. The frame is stored only after the
            // records before it have been handled.
            SetWord(2, Get32(payload));
            return;
        default: Refuse(kUnknownCommand, command, "batch record of command"); break;
        }
        at += 4 + bytes;
    }
}

void Init(const void* send, int ssize) {
    Module& m = M();
    if (ssize < 12) return Refuse(kShortRecord, 0, "command");
    const auto* p = static_cast<const std::uint8_t*>(send);
    const bool reinit = Get16(p) != 0;
    const unsigned streams = Get16(p + 2);
    const std::uint32_t staging = Get32(p + 4);
    // A repeated start with the same staging size keeps voices and rings. After a failed
    // allocation stagingBytes is 0, so asking again for the same size tries again.
    if (!reinit || m.stagingBytes != staging) {
        ResetVoices();
        if (m.staging) IopHeapFree(m.staging);
        m.staging = staging ? IopHeapAlloc(staging) : 0;
        m.stagingBytes = m.staging ? staging : 0;
        // The sound memory refused: heard by the warning check whether or
        // not the trace is on.
        if (staging && !m.staging)
            Report(LineKind::Warning, "audio: no staging memory for %u bytes: streams silent\n", staging);
    }
    m.streams = streams;
    SetWord(0, kKavsdVersion);
}

void Shutdown() {
    Module& m = M();
    ResetVoices();
    if (m.staging) IopHeapFree(m.staging);
    m.staging = 0;
    m.stagingBytes = 0;
    SetWord(0, 0);
}

// Words 10 and 11 keep their old values when a call is refused or has no result to give.
void Serve(unsigned fno, const void* send, int ssize, void* recv, int rsize) {
    Module& m = M();
    const auto* p = static_cast<const std::uint8_t*>(send);
    if (ssize < 0 || !send) ssize = 0;
    switch (fno) {
    case 0: Init(send, ssize); break;
    case 1: Shutdown(); break;
    case 2: SetWord(10, Alloc(Word(send, ssize, 0), Word(send, ssize, 1), Word(send, ssize, 2))); break;
    case 3: {
        const std::uint32_t pool = Word(send, ssize, 0);
        if (pool == 1) {
            SetWord(10, static_cast<std::uint32_t>(m.stagingStack.size()));
            SetWord(11, 0);
        } else {
            SetWord(10, m.low);
            SetWord(11, m.high);
            if (Trace()) ConsolePrintf(0, "audio: state read (low 0x%x, high 0x%x)\n", m.low, m.high);
        }
        break;
    }
    case 4: {
        const std::uint32_t d = Word(send, ssize, 1);
        if (d != m.direction && Trace()) ConsolePrintf(0, "audio: direction %u\n", d);
        m.direction = d;
        break;
    }
    case 6:
        // A missing word would read as 0, and for pool 1 that would free every staging block.
        if (ssize < 16) {
            Refuse(kShortRecord, fno, "command");
            break;
        }
        Restore(Word(send, ssize, 0), Word(send, ssize, 1), Word(send, ssize, 2), Word(send, ssize, 3));
        break;
    case 7:
    case 9: SetWord(10, CreateVoice(fno == 9)); break;
    case 11:
        if (ssize >= 32) Update(p);
        else Refuse(kShortRecord, fno, "command");
        break;
    case 12:
        if (ssize >= 20) SetReverb(p);
        else Refuse(kShortRecord, fno, "command");
        break;
    case 13: {
        const std::uint32_t from = Word(send, ssize, 0), to = Word(send, ssize, 1), n = Word(send, ssize, 2);
        const std::uint8_t* src = n ? IopPointer(from, n) : nullptr;
        if (!src || !hw::Spu2Write(to, src, n)) {
            if (Trace()) ConsolePrintf(0, "audio: move of %u bytes from 0x%x to 0x%x refused\n", n, from, to);
        }
        break;
    }
    case 14: {
        std::uint32_t v = Word(send, ssize, 0);
        v = v > hw::kSpu2FullVolume ? hw::kSpu2FullVolume : v;
        if (v != m.master && Trace()) ConsolePrintf(0, "audio: master volume %u\n", v);
        m.master = v;
        hw::Spu2SetVoiceMaster(v);
        break;
    }
    case 15: Batch(p, static_cast<std::uint32_t>(ssize)); break;
    default: Refuse(kUnknownCommand, fno, "command"); break;
    }
    // The voices sounding now.
    unsigned n = 0;
    // Rebuilt after the call, so the reply shows its effect. Ids are packed from the front: voices
    // 3 and 7 give words 3, 7, then zeros.
    for (unsigned i = 0; i < kVoices; ++i) SetWord(156 + i, 0);
    for (unsigned i = 0; i < m.created; ++i)
        if (hw::Spu2VoiceSounding(i)) SetWord(156 + n++, i + 1);
    if (recv && rsize > 0)
        std::memcpy(recv, m.status, std::min<std::size_t>(static_cast<std::size_t>(rsize), sizeof m.status));
}

// The blank's work before the mix.
void Blank() {
    // Served first, so that Refill sees the stops and plays it brought.
    SifServePending();
    Refill();
}

} // namespace

void StartKavsd() {
    SifRegisterServer(kKavsdServer, &Serve);
    Module& m = M();
    // The blank hook is set once; ResetKavsd keeps started for this reason.
    if (!m.started) {
        m.started = true;
        hw::Spu2SetBlankHook(&Blank);
    }
    // Every start attaches: a second start in one process (a child boot
    // after a test's module) records to the file its settings name.
    hw::Spu2Attach();
}

void ResetKavsd() {
    Module& m = M();
    ResetVoices();
    // Blocks are freed while their addresses are known; the new Module below forgets them.
    if (m.staging) IopHeapFree(m.staging);
    for (std::uint32_t a : m.stagingStack) IopHeapFree(a);
    const bool started = m.started;
    m = Module{};
    m.started = started;
    hw::Spu2SetVoiceMaster(hw::kSpu2FullVolume);
    hw::Spu2SetReverb(0, 0, 0);
}

const std::uint8_t* KavsdStatus() { return M().status; }
std::uint32_t KavsdLowEnd() { return M().low; }
std::uint32_t KavsdHighEnd() { return M().high; }

} // namespace platform::iop
