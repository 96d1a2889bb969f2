// Stand-in for the GS interface: unpacks GIF packets (PACKED, REGLIST,
// IMAGE) from the three paths into GS register writes and image data.
#include "platform/hw/Gif.h"

#include <cstdio>
#include <algorithm>
#include <cstring>

#include "platform/hw/Gs.h"

namespace platform::hw::gif {
namespace {

struct Path {
    bool inTag = false; // a tag's data is being read
    bool eop = false;
    std::uint32_t flg = 0, nreg = 0, nloop = 0;
    std::uint64_t regs = 0;
    std::uint32_t reg = 0;     // next descriptor index
    std::uint32_t half = 0;    // REGLIST: 64-bit words of this tag taken
};

Path paths[4];
Capture captures[4];

std::uint64_t Lo(const std::uint8_t* q) {
    std::uint64_t v;
    std::memcpy(&v, q, 8);
    return v;
}
std::uint64_t Hi(const std::uint8_t* q) {
    std::uint64_t v;
    std::memcpy(&v, q + 8, 8);
    return v;
}

void Packed(std::uint32_t desc, const std::uint8_t* q) {
    std::uint64_t lo = Lo(q), hi = Hi(q);
    switch (desc) {
    case 0x0: gs::WriteReg(0x00, lo & 0x7FF); break;
    case 0x1:
        gs::WritePackedRgbaq(lo & 0xFF, (lo >> 32) & 0xFF, hi & 0xFF, (hi >> 32) & 0xFF);
        break;
    case 0x2: gs::WritePackedSt(lo & 0xFFFFFFFF, lo >> 32, hi & 0xFFFFFFFF); break;
    case 0x3: gs::WriteReg(0x03, (lo & 0x3FFF) | (((lo >> 32) & 0x3FFF) << 16)); break;
    case 0x4: case 0xC: {
        std::uint64_t x = lo & 0xFFFF, y = (lo >> 32) & 0xFFFF;
        std::uint64_t z = (hi >> 4) & 0xFFFFFF, f = (hi >> 36) & 0xFF;
        bool adc = (hi >> 47) & 1;
        gs::WriteReg(adc || desc == 0xC ? 0x0C : 0x04, x | (y << 16) | (z << 32) | (f << 56));
        break;
    }
    case 0x5: case 0xD: {
        std::uint64_t x = lo & 0xFFFF, y = (lo >> 32) & 0xFFFF, z = hi & 0xFFFFFFFF;
        bool adc = (hi >> 47) & 1;
        gs::WriteReg(adc || desc == 0xD ? 0x0D : 0x05, x | (y << 16) | (z << 32));
        break;
    }
    case 0xA: gs::WriteReg(0x0A, ((hi >> 36) & 0xFF) << 56); break;
    case 0xE: gs::WriteReg(static_cast<std::uint32_t>(hi & 0xFF), lo); break;
    case 0xF: break;
    default: gs::WriteReg(desc, lo); break;
    }
}

} // namespace

namespace {

[[gnu::always_inline]] inline bool FeedOne(int path, const std::uint8_t* qwords, std::size_t qwc) {
    Path& p = paths[path & 3];
    if (path == 1 && !p.inTag && p.eop) p.eop = false; // a new XGKICK
    const Capture& capture = captures[path & 3];
    for (std::size_t i = 0; i < qwc; ++i) {
        const std::uint8_t* q = qwords + i * 16;
        if (!p.inTag) {
            if (path == 1 && p.eop) return true; // XGKICK sends one packet
            if (capture) capture(q, true);
            std::uint64_t lo = Lo(q);
            p.nloop = lo & 0x7FFF;
            p.eop = (lo >> 15) & 1;
            bool pre = (lo >> 46) & 1;
            std::uint32_t prim = (lo >> 47) & 0x7FF;
            p.flg = (lo >> 58) & 3;
            p.nreg = static_cast<std::uint32_t>(lo >> 60);
            if (p.nreg == 0) p.nreg = 16;
            p.regs = Hi(q);
            p.reg = 0;
            p.half = 0;
            if (pre && p.flg == 0) gs::WriteReg(0x00, prim);
            p.inTag = p.nloop != 0;
            continue;
        }
        if (capture && p.flg != 2) capture(q, false);
        if (p.flg == 0) {
            Packed((p.regs >> (4 * p.reg)) & 0xF, q);
            if (++p.reg == p.nreg) {
                p.reg = 0;
                if (--p.nloop == 0) p.inTag = false;
            }
        } else if (p.flg == 1) {
            // REGLIST: two 64-bit register values a quadword; an odd total
            // leaves the last upper half as padding. Without a capture the
            // tag's quadwords in this feed go in one run, its counters in
            // locals (the register writes never reach the GIF's paths).
            std::size_t end = capture ? i + 1 : qwc;
            std::uint32_t reg = p.reg, nloop = p.nloop;
            const std::uint32_t nreg = p.nreg;
            const std::uint64_t regs = p.regs;
            for (; i < end; ++i) {
                const std::uint8_t* const r = qwords + i * 16;
                for (int h = 0; h < 2; ++h) {
                    const std::uint32_t desc = (regs >> (4 * reg)) & 0xF;
                    if (desc != 0xE && desc != 0xF) gs::WriteReg(desc, h == 0 ? Lo(r) : Hi(r));
                    if (++reg == nreg) {
                        reg = 0;
                        if (--nloop == 0) break; // padding half, if any, is skipped
                    }
                }
                if (nloop == 0) break;
            }
            if (i == end) --i; // the outer loop steps past the last quadword taken
            p.reg = reg;
            p.nloop = nloop;
            if (nloop == 0) p.inTag = false;
        } else {
            // IMAGE: the tag's quadwords in this feed go over in one piece.
            std::size_t n = std::min<std::size_t>(p.nloop, qwc - i);
            if (capture)
                for (std::size_t k = 0; k < n; ++k) capture(q + k * 16, false);
            gs::WriteImage(q, n * 16);
            i += n - 1;
            p.nloop -= static_cast<std::uint32_t>(n);
            if (p.nloop == 0) p.inTag = false;
        }
    }
    return true;
}

} // namespace

bool Feed(int path, const std::uint8_t* qwords, std::size_t qwc) { return FeedOne(path, qwords, qwc); }

bool FeedSpans(int path, const Span* spans, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k)
        if (!FeedOne(path, spans[k].qwords, spans[k].qwc)) return false;
    return true;
}

bool Idle(int path) {
    const Path& p = paths[path & 3];
    return !p.inTag && (path != 1 || p.eop);
}

void Reset() {
    for (Path& p : paths) p = Path{};
}

void ResetPath(int path) { paths[path & 3] = Path{}; }

Capture SetCapture(int path, Capture capture) {
    Capture old = std::move(captures[path & 3]);
    captures[path & 3] = std::move(capture);
    return old;
}

} // namespace platform::hw::gif
