// Stand-in for the sound processor: sound memory, volumes, streamed input.
#include "platform/hw/spu2.h"

#include <cstring>
#include <map>
#include <vector>

#include "platform/host/SoundOut.h"
#include "platform/iop/IopMemory.h"

namespace platform::hw {
namespace {

struct Spu2 {
    std::vector<std::uint8_t> memory = std::vector<std::uint8_t>(kSpu2MemorySize, 0);
    std::map<unsigned, unsigned> params;
    bool attached = false;
    // Input area playback.
    unsigned half = 0;   // unit of the input area playing
    unsigned sample = 0; // sample within it
    // Block transfer.
    bool active = false;
    std::uint32_t region = 0, size = 0;
    std::uint32_t next = 0;    // IOP address of the next unit to copy
    std::uint32_t playing = 0; // IOP address of the unit playing
    bool everStarted = false;
    std::uint32_t stoppedAt = 0;
    unsigned stoppedSample = 0;
    bool stopped = false;
};

Spu2& S() {
    static Spu2 s;
    return s;
}

std::uint32_t Wrap(const Spu2& s, std::uint32_t a) {
    if (s.size == 0) return s.region;
    return s.region + (a - s.region) % s.size;
}

// Copies the next unit of the region into the input area's current unit.
void CopyUnit(Spu2& s) {
    std::uint8_t* dst = s.memory.data() + kSpu2InputArea + s.half * kSpu2Unit;
    if (const std::uint8_t* src = platform::iop::IopPointer(s.next, kSpu2Unit))
        std::memcpy(dst, src, kSpu2Unit);
    else
        std::memset(dst, 0, kSpu2Unit);
    s.playing = s.next;
    s.next = Wrap(s, s.next + kSpu2Unit);
}

std::int16_t Sample(const Spu2& s, unsigned channel) {
    const std::uint8_t* p = s.memory.data() + kSpu2InputArea + s.half * kSpu2Unit + channel * 512 + s.sample * 2;
    return static_cast<std::int16_t>(p[0] | p[1] << 8);
}

} // namespace

std::uint8_t* Spu2Memory() { return S().memory.data(); }

void Spu2SetParam(unsigned code, unsigned value) { S().params[code] = value & 0xFFFF; }

unsigned Spu2GetParam(unsigned code) {
    auto it = S().params.find(code);
    return it == S().params.end() ? 0 : it->second;
}

bool Spu2Write(std::uint32_t spuAddress, const std::uint8_t* src, std::size_t bytes) {
    if (spuAddress >= kSpu2MemorySize || bytes > kSpu2MemorySize - spuAddress) return false;
    std::memcpy(S().memory.data() + spuAddress, src, bytes);
    return true;
}

std::uint32_t Spu2BlockStart(std::uint32_t iopAddr, std::uint32_t size, std::uint32_t start) {
    Spu2& s = S();
    s.region = iopAddr;
    s.size = size / kSpu2Unit * kSpu2Unit;
    s.active = s.size > 0;
    s.everStarted = true;
    if (!s.active) return start;
    std::uint32_t at = Wrap(s, start);
    unsigned resume = (s.stopped && at == s.stoppedAt) ? s.stoppedSample : 0;
    s.stopped = false;
    s.next = at;
    CopyUnit(s);
    s.sample = resume;
    return s.next;
}

std::uint32_t Spu2BlockStop() {
    Spu2& s = S();
    if (!s.active) return s.stopped ? s.stoppedAt : s.next;
    s.active = false;
    s.stopped = true;
    s.stoppedAt = s.playing;
    s.stoppedSample = s.sample;
    return s.playing;
}

std::uint32_t Spu2BlockStatus() {
    const Spu2& s = S();
    return s.everStarted ? s.next : 0;
}

void Spu2Render(std::int32_t* mix, unsigned frames) {
    Spu2& s = S();
    const std::int64_t vol[2] = {
        std::int64_t(Spu2GetParam(kSpu2InputLeft)) * Spu2GetParam(kSpu2MasterLeft),
        std::int64_t(Spu2GetParam(kSpu2InputRight)) * Spu2GetParam(kSpu2MasterRight)};
    constexpr std::int64_t kFull = std::int64_t(0x7FFF) * 0x3FFF;
    for (unsigned i = 0; i < frames; ++i) {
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
    if (s.attached) return;
    s.attached = true;
    platform::SoundOutAddSource(&Spu2Render);
}

void Spu2Reset() {
    Spu2& s = S();
    bool attached = s.attached;
    s = Spu2{};
    s.attached = attached;
}

} // namespace platform::hw
