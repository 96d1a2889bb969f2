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

// A REGLIST's registers that are all UV then XYZF2, or all UV then XYZ2,
// pair after pair: the XYZ register (0x04 or 0x05); else 0.
std::uint32_t UniformCorners(std::uint64_t regs, std::uint32_t nreg) {
    if (nreg % 2 != 0) return 0;
    const std::uint32_t first = static_cast<std::uint32_t>(regs) & 0xFF;
    if (first != 0x43 && first != 0x53) return 0;
    for (std::uint32_t k = 2; k < nreg; k += 2)
        if ((static_cast<std::uint32_t>(regs >> (4 * k)) & 0xFF) != first) return 0;
    return first >> 4;
}

// Feeds a path's quadwords from spans, in order. The path's state is read
// into locals and stored back when the call returns (and before a capture
// hook runs), so that it stays in registers across the GS calls and spans:
// what the GS is handed cannot reach the GIF again (its writes start no
// transfer).
template <bool kCapture> [[gnu::always_inline]] inline bool FeedOne(int path, const Span* spans, std::size_t count) {
    Path& p = paths[path & 3];
    bool inTag = p.inTag, eop = p.eop;
    std::uint32_t flg = p.flg, nreg = p.nreg, nloop = p.nloop, reg = p.reg;
    std::uint64_t regs = p.regs;
    auto save = [&] {
        p.inTag = inTag;
        p.eop = eop;
        p.flg = flg;
        p.nreg = nreg;
        p.nloop = nloop;
        p.reg = reg;
        p.regs = regs;
    };
    const Capture& capture = captures[path & 3];
    auto see = [&](const std::uint8_t* q, bool tag) {
        if constexpr (kCapture) {
            save();
            capture(q, tag);
        }
    };
    if (path == 1 && !inTag && eop) eop = false; // a new XGKICK
    for (std::size_t span = 0; span < count; ++span) {
        const std::uint8_t* const qwords = spans[span].qwords;
        const std::size_t qwc = spans[span].qwc;
        for (std::size_t i = 0; i < qwc; ++i) {
            const std::uint8_t* q = qwords + i * 16;
            if (!inTag) {
                if (path == 1 && eop) {
                    save();
                    return true; // XGKICK sends one packet
                }
                see(q, true);
                std::uint64_t lo = Lo(q);
                nloop = lo & 0x7FFF;
                eop = (lo >> 15) & 1;
                bool pre = (lo >> 46) & 1;
                std::uint32_t prim = (lo >> 47) & 0x7FF;
                flg = (lo >> 58) & 3;
                nreg = static_cast<std::uint32_t>(lo >> 60);
                if (nreg == 0) nreg = 16;
                regs = Hi(q);
                reg = 0;
                if (pre && flg == 0) gs::WriteReg(0x00, prim);
                inTag = nloop != 0;
                continue;
            }
            if (flg == 0) {
                if (nreg == 1 && (regs & 0xF) == 0xE) {
                    // A+D only (register set-up, a transfer's registers): every
                    // quadword of the tag here is one register write.
                    const std::size_t n = std::min<std::size_t>(nloop, qwc - i);
                    for (std::size_t k = 0; k < n; ++k) {
                        see(q + k * 16, false);
                        gs::WriteReg(static_cast<std::uint32_t>(Hi(q + k * 16) & 0xFF), Lo(q + k * 16));
                    }
                    i += n - 1;
                    nloop -= static_cast<std::uint32_t>(n);
                    if (nloop == 0) inTag = false;
                    continue;
                }
                see(q, false);
                Packed((regs >> (4 * reg)) & 0xF, q);
                if (++reg == nreg) {
                    reg = 0;
                    if (--nloop == 0) inTag = false;
                }
            } else if (flg == 1) {
                // REGLIST: two 64-bit register values a quadword; an odd total
                // leaves the last upper half as padding. The tag's quadwords in
                // this span go in one run.
                for (;;) {
                    if constexpr (!kCapture) {
                        // Whole loops of UV, XYZF2 or XYZ2 pairs (sprites'
                        // corners, a pass's page of them): one call.
                        const std::uint32_t xyzReg = reg == 0 ? UniformCorners(regs, nreg) : 0;
                        const std::size_t perLoop = nreg / 2;
                        const std::size_t loops = xyzReg ? std::min<std::size_t>(nloop, (qwc - i) / perLoop) : 0;
                        if (loops >= 2) {
                            const std::size_t n = loops * perLoop;
                            gs::WriteUvXyzRun(q, n, xyzReg);
                            i += n - 1;
                            nloop -= static_cast<std::uint32_t>(loops);
                            if (nloop == 0) inTag = false;
                            if (!inTag || i + 1 == qwc) break;
                            q = qwords + ++i * 16;
                            continue;
                        }
                    }
                    see(q, false);
                    // UV then XYZF2 or XYZ2 in one loop of the list (a
                    // sprite's corner): one call.
                    const std::uint32_t pair = static_cast<std::uint32_t>(regs >> (4 * reg)) & 0xFF;
                    if (reg + 1 < nreg && (pair == 0x43 || pair == 0x53)) {
                        gs::WriteUvXyz(Lo(q), pair >> 4, Hi(q));
                        reg += 2;
                        if (reg == nreg) {
                            reg = 0;
                            if (--nloop == 0) inTag = false;
                        }
                    } else {
                        for (int h = 0; h < 2 && inTag; ++h) {
                            std::uint64_t v = h == 0 ? Lo(q) : Hi(q);
                            std::uint32_t desc = (regs >> (4 * reg)) & 0xF;
                            if (desc != 0xE && desc != 0xF) gs::WriteReg(desc, v);
                            if (++reg == nreg) {
                                reg = 0;
                                if (--nloop == 0) inTag = false; // padding half, if any, is skipped
                            }
                        }
                    }
                    if (!inTag || i + 1 == qwc) break;
                    q = qwords + ++i * 16;
                }
            } else {
                // IMAGE: the tag's quadwords in this feed go over in one piece.
                std::size_t n = std::min<std::size_t>(nloop, qwc - i);
                for (std::size_t k = 0; k < n && kCapture; ++k) see(q + k * 16, false);
                gs::WriteImage(q, n * 16);
                i += n - 1;
                nloop -= static_cast<std::uint32_t>(n);
                if (nloop == 0) inTag = false;
            }
        }
    }
    save();
    return true;
}

} // namespace

bool FeedSpans(int path, const Span* spans, std::size_t count) {
    return captures[path & 3] ? FeedOne<true>(path, spans, count) : FeedOne<false>(path, spans, count);
}

bool Feed(int path, const std::uint8_t* qwords, std::size_t qwc) {
    const Span span{qwords, qwc};
    return FeedSpans(path, &span, 1);
}

bool FeedTransfer(const std::uint8_t* head, const std::uint8_t* image, std::size_t qwc) {
    Path& p = paths[3];
    if (p.inTag || captures[3]) return false;
    // NLOOP 2, no PRE, PACKED, one descriptor: A+D.
    const std::uint64_t ad = Lo(head);
    if ((ad & 0x7FFF) != 2 || ((ad >> 46) & 1) || ((ad >> 58) & 3) != 0 || (ad >> 60) != 1 || (Hi(head) & 0xF) != 0xE)
        return false;
    if ((Hi(head + 16) & 0xFF) != 0x51 || (Hi(head + 32) & 0xFF) != 0x53) return false;
    // IMAGE (FLG 2 or 3) of exactly the data given.
    const std::uint64_t img = Lo(head + 48);
    if (((img >> 58) & 3) < 2 || (img & 0x7FFF) != qwc || qwc == 0) return false;
    gs::WriteTransfer(Lo(head + 16), Lo(head + 32), image, qwc * 16);
    // The path as the IMAGE tag's last quadword leaves it.
    p.eop = (img >> 15) & 1;
    p.flg = (img >> 58) & 3;
    p.nreg = static_cast<std::uint32_t>(img >> 60);
    if (p.nreg == 0) p.nreg = 16;
    p.regs = Hi(head + 48);
    p.reg = 0;
    p.nloop = 0;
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
