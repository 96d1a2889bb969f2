// The primitive set-up: register writes, vertex kicks, the decoded state of
// a primitive and CLUT loads.
#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/hw/gs/Draw.h"

namespace platform::hw::gs {
namespace detail {

void FoldCounts(DrawCounts& c) {
    GsState& s = S();
    s.pixels += c.pixels;
    s.plainPixels += c.plain;
    s.blockPixels += c.block;
    c = DrawCounts{};
}

DrawState Decode() {
    GsState& s = S();
    DrawState d;
    std::uint64_t prim = s.prim;
    std::uint64_t attr = s.prmodecont ? prim : s.prmode;
    d.gouraud = F(attr, 3, 1);
    d.tme = F(attr, 4, 1);
    d.fge = F(attr, 5, 1);
    d.abe = F(attr, 6, 1);
    d.fst = F(attr, 8, 1);
    const Context& c = s.ctx[F(attr, 9, 1)];
    d.c = &c;
    d.fbp = static_cast<std::uint32_t>(F(c.frame, 0, 9)) * 32;
    d.fbw = static_cast<std::uint32_t>(F(c.frame, 16, 6));
    d.fpsm = static_cast<int>(F(c.frame, 24, 6));
    d.fbmsk = static_cast<std::uint32_t>(c.frame >> 32);
    d.zbp = static_cast<std::uint32_t>(F(c.zbuf, 0, 9)) * 32;
    d.zpsm = static_cast<int>(F(c.zbuf, 24, 4)) | 0x30;
    d.zmsk = F(c.zbuf, 32, 1);
    d.zmax = d.zpsm == Z32 ? 0xFFFFFFFFu : d.zpsm == Z24 ? 0xFFFFFFu : 0xFFFFu;
    d.sx0 = static_cast<int>(F(c.scissor, 0, 11));
    d.sx1 = static_cast<int>(F(c.scissor, 16, 11));
    d.sy0 = static_cast<int>(F(c.scissor, 32, 11));
    d.sy1 = static_cast<int>(F(c.scissor, 48, 11));
    d.ate = F(c.test, 0, 1);
    d.atst = static_cast<int>(F(c.test, 1, 3));
    d.aref = static_cast<int>(F(c.test, 4, 8));
    d.afail = static_cast<int>(F(c.test, 12, 2));
    if (F(c.test, 14, 1)) WarnOnce("destination alpha test (DATE)");
    d.zte = F(c.test, 16, 1);
    d.ztst = static_cast<int>(F(c.test, 17, 2));
    if (!d.zte) d.ztst = 1;
    d.ba = static_cast<int>(F(c.alpha, 0, 2));
    d.bb = static_cast<int>(F(c.alpha, 2, 2));
    d.bc = static_cast<int>(F(c.alpha, 4, 2));
    d.bd = static_cast<int>(F(c.alpha, 6, 2));
    d.fix = static_cast<int>(F(c.alpha, 32, 8));
    d.pabe = F(s.pabe, 0, 1);
    d.fba = F(c.fba, 0, 1);
    d.clampCol = F(s.colclamp, 0, 1);
    d.dither = F(s.dthe, 0, 1);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            int v = static_cast<int>(F(s.dimx, y * 16 + x * 4, 3));
            d.dm[y][x] = v >= 4 ? v - 8 : v;
        }
    d.fogR = static_cast<int>(F(s.fogcol, 0, 8));
    d.fogG = static_cast<int>(F(s.fogcol, 8, 8));
    d.fogB = static_cast<int>(F(s.fogcol, 16, 8));
    if (d.tme) {
        std::uint64_t t0 = c.tex0;
        d.tbp[0] = static_cast<std::uint32_t>(F(t0, 0, 14));
        d.tbw[0] = static_cast<std::uint32_t>(F(t0, 14, 6));
        d.tpsm = static_cast<int>(F(t0, 20, 6));
        d.tw = std::min(static_cast<int>(F(t0, 26, 4)), 10);
        d.th = std::min(static_cast<int>(F(t0, 30, 4)), 10);
        d.tcc = static_cast<int>(F(t0, 34, 1));
        d.tfx = static_cast<int>(F(t0, 35, 2));
        d.cpsm = static_cast<int>(F(t0, 51, 4));
        d.csa = static_cast<int>(F(t0, 56, 5));
        if (d.tpsm == T4HL || d.tpsm == T4HH) WarnOnce("4-bit texture in the upper bits (T4HL/T4HH)");
        d.wms = static_cast<int>(F(c.clamp, 0, 2));
        d.wmt = static_cast<int>(F(c.clamp, 2, 2));
        d.minu = static_cast<int>(F(c.clamp, 4, 10));
        d.maxu = static_cast<int>(F(c.clamp, 14, 10));
        d.minv = static_cast<int>(F(c.clamp, 24, 10));
        d.maxv = static_cast<int>(F(c.clamp, 34, 10));
        std::uint64_t t1 = c.tex1;
        d.lcm = static_cast<int>(F(t1, 0, 1));
        d.mxl = std::min(static_cast<int>(F(t1, 2, 3)), 6);
        d.mmag = static_cast<int>(F(t1, 5, 1));
        d.mmin = static_cast<int>(F(t1, 6, 3));
        bool mtba = F(t1, 9, 1);
        d.l = static_cast<int>(F(t1, 19, 2));
        int k = static_cast<int>(F(t1, 32, 12));
        if (k & 0x800) k -= 0x1000;
        d.k = float(k) / 16.0f;
        for (int i = 0; i < 3; ++i) {
            d.tbp[1 + i] = static_cast<std::uint32_t>(F(c.miptbp1, 20 * i, 14));
            d.tbw[1 + i] = static_cast<std::uint32_t>(F(c.miptbp1, 20 * i + 14, 6));
            d.tbp[4 + i] = static_cast<std::uint32_t>(F(c.miptbp2, 20 * i, 14));
            d.tbw[4 + i] = static_cast<std::uint32_t>(F(c.miptbp2, 20 * i + 14, 6));
        }
        if (mtba && d.mxl > 0) {
            // Levels 1-3 follow level 0 in memory.
            for (int lv = 1; lv <= 3; ++lv) {
                std::uint32_t w = std::max(1u, (1u << d.tw) >> (lv - 1)), h = std::max(1u, (1u << d.th) >> (lv - 1));
                std::uint32_t bits = static_cast<std::uint32_t>(BitsPerPixel(d.tpsm));
                d.tbp[lv] = d.tbp[lv - 1] + std::max(1u, (w * h * bits / 8) / 256);
                d.tbw[lv] = std::max(1u, d.tbw[lv - 1] / 2);
            }
        }
        std::uint64_t texa = s.texa;
        d.ta0 = static_cast<int>(F(texa, 0, 8));
        d.aem = F(texa, 15, 1);
        d.ta1 = static_cast<int>(F(texa, 32, 8));
    }
    d.fl = &LayoutOf(d.fpsm);
    d.zl = &LayoutOf(d.zpsm);
    d.tl = &LayoutOf(d.tpsm);
    d.simple = !gPlain && !d.tme && !d.fge && !d.abe && !d.ate && d.fbmsk == 0 && d.fpsm == CT32;
    d.texSpan = !gPlain && d.tme && !d.fge && d.fbmsk == 0 && d.fpsm == CT32 && d.wms < 2 && d.wmt < 2 &&
                d.mxl == 0 && (d.mmag == 1) == (d.mmin == 1 || d.mmin == 4 || d.mmin == 5);
    d.texFast = d.texSpan && d.tpsm == CT32 && d.tl->separable;
    PlanSmallIndexed(d);
    return d;
}

std::uint64_t gDecodeCount = 0;

namespace {

// The last primitive's decoded state, reused while no register it depends
// on has changed (most primitives follow others of the same state) and the
// switches it depends on (the plain paths, the vector width) stay as they
// were.
struct DecodedState {
    DrawState d;
    const GsState* of = nullptr;
    bool plain = false;
    int vectorBytes = 0;
};

const DrawState& CurrentState(GsState& s) {
    static DecodedState cache;
    if (s.drawStateStale || cache.of != &s || cache.plain != gPlain || cache.vectorBytes != gVectorBytes) {
        cache.d = Decode();
        ++gDecodeCount;
        cache.of = &s;
        cache.plain = gPlain;
        cache.vectorBytes = gVectorBytes;
        s.drawStateStale = false;
    }
    return cache.d;
}

void Kick(GsState& s, bool draw, std::uint64_t xyz, bool withFog) {
    // Both contexts' offsets are read before PRIM or PRMODE picks one, so
    // neither read waits for the choice.
    const std::uint64_t offset0 = s.ctx[0].xyoffset, offset1 = s.ctx[1].xyoffset;
    const std::uint64_t attr = s.prmodecont ? s.prim : s.prmode;
    const std::uint64_t xyoffset = F(attr, 9, 1) ? offset1 : offset0;
    // The vertex is written field by field straight into the queue and
    // drawn from there: a copy of it built on the stack would be read back
    // with wide loads that wait for its narrow stores to retire. A full
    // queue (three vertices waiting) takes no new vertex.
    static Vertex sink;
    Vertex& v = s.nverts < 3 ? s.verts[s.nverts++] : sink;
    v.x = static_cast<int>(F(xyz, 0, 16)) - static_cast<int>(F(xyoffset, 0, 16));
    v.y = static_cast<int>(F(xyz, 16, 16)) - static_cast<int>(F(xyoffset, 32, 16));
    v.z = withFog ? static_cast<std::uint32_t>(F(xyz, 32, 24)) : static_cast<std::uint32_t>(xyz >> 32);
    v.f = withFog ? static_cast<std::uint8_t>(xyz >> 56) : s.fog;
    v.r = s.r; v.g = s.g; v.b = s.b; v.a = s.a;
    v.s = s.s; v.t = s.t; v.q = s.q;
    v.u = s.u; v.v = s.v;
    int type = static_cast<int>(F(s.prim, 0, 3));
    int need = type == 0 ? 1 : (type == 1 || type == 2 || type == 6) ? 2 : type == 7 ? 1 : 3;
    if (s.nverts < need) return;
    if (draw) {
        // The drawing reads the queue's first vertices; nothing it calls
        // writes the queue.
        const DrawState& d = CurrentState(s);
        ++s.prims[type];
        if (gSkipPixels) {
        } else if (BandsOn()) {
            Submit(type, d, s.verts);
        } else {
            DrawHere(type, d, s.verts);
        }
    }
    // The queue moves on as the primitive's type says (strips keep the last
    // two, fans the first and the last).
    switch (type) {
    case 2: s.verts[0] = s.verts[1]; s.nverts = 1; break;
    case 4: s.verts[0] = s.verts[1]; s.verts[1] = s.verts[2]; s.nverts = 2; break;
    case 5: s.verts[1] = s.verts[2]; s.nverts = 2; break;
    default: s.nverts = 0; break;
    }
}

// The place of 8-bit index i in a CSM1 CLUT (16 x 16, index bits 3 and 4
// swapped; a swap is its own inverse, so it also gives the index of a place).
constexpr int ClutPlace(int i) { return (i & 0xE7) | ((i & 0x08) << 1) | ((i & 0x10) >> 1); }

// The byte offsets, from its first block, of the 256 entries of a CSM1 CLUT
// of 32-bit entries, by entry: the layout's addresses run on from any
// block alike.
const std::uint32_t* Clut32Offsets() {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        const Layout& L = LayoutOf(CT32);
        for (int y = 0; y < 16; ++y) {
            const RowCursor rc(L, 0, 1, y);
            for (int x = 0; x < 16; ++x) t[std::size_t(ClutPlace(y * 16 + x))] = rc.At(x);
        }
        return t;
    }();
    return table.data();
}

// Copies a CLUT from video memory into the CLUT buffer (CSM1 order).
// Queued primitives may draw into the CLUT's memory: where none does, the
// CLUT is read beside them. They draw with a copy of the buffer made when
// they were queued, so a new CLUT does not wait for them (the post-effect
// loads one before each of its passes).
void LoadClut(std::uint64_t tex0) {
    GsState& s = S();
    int psm = static_cast<int>(F(tex0, 20, 6));
    std::uint32_t cbp = static_cast<std::uint32_t>(F(tex0, 37, 14));
    int cpsm = static_cast<int>(F(tex0, 51, 4));
    int csm = static_cast<int>(F(tex0, 55, 1));
    int csa = static_cast<int>(F(tex0, 56, 5));
    if (csm) WarnOnce("CLUT storage mode 2 (CSM2)");
    // A CLUT lies within 4 blocks of cbp (16 x 16 32-bit entries), or
    // within its page's next page.
    if (QueuedDrawInto(cbp, cbp + 64)) FinishQueued();
    bool four = psm == T4 || psm == T4HL || psm == T4HH;
    int n = four ? 16 : 256;
    // The entries' format and layout, looked up once for the whole CLUT.
    const int entryPsm = cpsm == CT32 || cpsm == CT24 ? CT32 : cpsm == CT16S ? CT16S : CT16;
    const Layout& L = LayoutOf(entryPsm);
    std::uint16_t halves[512];
    std::memcpy(halves, s.clut, sizeof halves);
    const auto word = [&](unsigned e, std::uint32_t v) {
        halves[e & 255] = static_cast<std::uint16_t>(v);
        halves[(e & 255) + 256] = static_cast<std::uint16_t>(v >> 16);
    };
    if (!four && entryPsm == CT32) {
        // 256 32-bit entries, 16 x 16 from cbp, each at its offset from
        // the first block.
        const std::uint32_t* const at = Clut32Offsets();
        const std::uint32_t first = cbp * 256u;
        for (unsigned e = 0; e < 256; ++e) {
            std::uint32_t v;
            std::memcpy(&v, s.vram + ((first + at[e]) & (kVramBytes - 1)), 4);
            word(e, v);
        }
    } else {
        for (int i = 0; i < n; ++i) {
            int x, y;
            if (four) {
                x = i & 7;
                y = i >> 3;
            } else {
                int j = ClutPlace(i);
                x = j & 15;
                y = j >> 4;
            }
            if (cpsm == CT32 || cpsm == CT24) {
                std::uint32_t v = ReadL(L, CT32, cbp, 1, x, y);
                int e = (four ? (csa & 15) * 16 : 0) + i;
                word(static_cast<unsigned>(e & 255), v);
            } else {
                std::uint32_t v = ReadL(L, entryPsm, cbp, 1, x, y);
                int e = (four ? csa * 16 : 0) + i;
                halves[e & 511] = static_cast<std::uint16_t>(v);
            }
        }
    }
    if (std::memcmp(halves, s.clut, sizeof halves) == 0) return;
    ClutChanging();
    SetClutFromHalves(s, halves);
}

void MaybeLoadClut(std::uint64_t tex0) {
    GsState& s = S();
    int psm = static_cast<int>(F(tex0, 20, 6));
    if (psm != T8 && psm != T4 && psm != T8H && psm != T4HL && psm != T4HH) return;
    std::uint32_t cbp = static_cast<std::uint32_t>(F(tex0, 37, 14));
    switch (F(tex0, 61, 3)) {
    case 1: LoadClut(tex0); break;
    case 2: LoadClut(tex0); s.cbp0 = cbp; break;
    case 3: LoadClut(tex0); s.cbp1 = cbp; break;
    case 4: if (cbp != s.cbp0) { LoadClut(tex0); s.cbp0 = cbp; } break;
    case 5: if (cbp != s.cbp1) { LoadClut(tex0); s.cbp1 = cbp; } break;
    default: break;
    }
}

} // namespace
} // namespace detail

using namespace detail;

void WritePackedRgbaq(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
    if (Posting()) {
        PostRgbaq(r, g, b, a);
        return;
    }
    if (gRecording) RecordWords(0, r, g, b, a);
    GsState& s = S();
    s.r = static_cast<std::uint8_t>(r);
    s.g = static_cast<std::uint8_t>(g);
    s.b = static_cast<std::uint8_t>(b);
    s.a = static_cast<std::uint8_t>(a);
    std::uint32_t qb;
    std::memcpy(&qb, &s.q, 4);
    Reg64(0x01) = r | (g << 8) | (b << 16) | (std::uint64_t(a) << 24) | (std::uint64_t(qb) << 32);
}

void WritePackedSt(std::uint32_t sBits, std::uint32_t tBits, std::uint32_t qBits) {
    if (Posting()) {
        PostSt(sBits, tBits, qBits);
        return;
    }
    if (gRecording) RecordWords(1, sBits, tBits, qBits, 0);
    GsState& s = S();
    std::memcpy(&s.s, &sBits, 4);
    std::memcpy(&s.t, &tBits, 4);
    std::memcpy(&s.q, &qBits, 4);
    Reg64(0x02) = sBits | (std::uint64_t(tBits) << 32);
}

std::uint64_t Reg(std::uint32_t reg) {
    Drain();
    return Reg64(reg);
}

void WriteUvXyz(std::uint64_t uv, std::uint32_t xyzReg, std::uint64_t xyz) {
    if (Posting()) {
        PostUvXyz(uv, xyzReg, xyz);
        return;
    }
    if (gRecording || (xyzReg != 0x04 && xyzReg != 0x05)) {
        WriteReg(0x03, uv);
        WriteReg(xyzReg, xyz);
        return;
    }
    // Neither register leaves the decoded state stale.
    GsState& s = S();
    s.regs[0x03] = uv;
    s.u = static_cast<int>(F(uv, 0, 14));
    s.v = static_cast<int>(F(uv, 16, 14));
    s.regs[xyzReg] = xyz;
    Kick(s, true, xyz, xyzReg == 0x04);
}

void WriteUvXyzRun(const std::uint8_t* q, std::size_t count, std::uint32_t xyzReg) {
    if (Posting()) {
        if (PostUvXyzRun(q, count, xyzReg)) return;
        Drain();
    }
    GsState& s = S();
    // Sprites from an empty vertex queue, seen by nobody else (no
    // recording): every one but the last as one pass where the state draws
    // them from plans, here or queued for the band workers. The last one's
    // corners then go through the queue as before, leaving the registers and
    // the queue as the corners one by one leave them.
    if (count >= 4 && (xyzReg == 0x04 || xyzReg == 0x05) && !gRecording && !gSkipPixels && s.nverts == 0 &&
        F(s.prim, 0, 3) == 6) {
        const std::size_t sprites = (count - 2) / 2;
        const DrawState& d = CurrentState(s);
        if (PassState(d)) {
            const std::uint64_t attr = s.prmodecont ? s.prim : s.prmode;
            const std::uint64_t xyoffset = F(attr, 9, 1) ? s.ctx[1].xyoffset : s.ctx[0].xyoffset;
            const Frag f{s.r, s.g, s.b, s.a, 0, s.fog, s.s, s.t, s.q, 0, 0};
            std::shared_ptr<const SpritePass> pass =
                SpritePassOf(d, f, q, sprites, xyzReg == 0x04, static_cast<int>(F(xyoffset, 0, 16)),
                             static_cast<int>(F(xyoffset, 32, 16)));
            bool drawn = false;
            if (pass && BandsOn()) {
                drawn = SubmitPass(d, f, std::move(pass));
            } else if (pass) {
                const bool timed = s.timeDraw;
                const auto start = timed ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
                tCounts.pixels += DrawSpritePass(d, f, *pass, INT_MIN, INT_MAX);
                FoldCounts(tCounts);
                if (timed)
                    s.drawNs += static_cast<std::uint64_t>(
                        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
                            .count());
                drawn = true;
            }
            if (drawn) {
                s.prims[6] += sprites;
                s.passSprites += sprites;
                q += sprites * 32;
                count -= sprites * 2;
            }
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        std::uint64_t uv, xyz;
        std::memcpy(&uv, q + i * 16, 8);
        std::memcpy(&xyz, q + i * 16 + 8, 8);
        WriteUvXyz(uv, xyzReg, xyz);
    }
}

void WriteReg(std::uint32_t reg, std::uint64_t v) {
    if (Posting()) {
        PostReg(reg, v);
        return;
    }
    if (gRecording) RecordReg(reg & 0xFF, v);
    GsState& s = S();
    reg &= 0xFF;
    s.regs[reg] = v;
    // Vertex attributes (RGBAQ, ST, UV, FOG) and kicks leave the decoded
    // state as it is.
    if (reg == 0x00 || (reg > 0x05 && reg != 0x0A && reg != 0x0C && reg != 0x0D)) s.drawStateStale = true;
    auto ctx = [&](std::uint32_t r1) -> Context& { return s.ctx[reg - r1]; };
    switch (reg) {
    case 0x00: s.prim = v; s.nverts = 0; break;
    case 0x01: {
        s.r = v & 0xFF; s.g = (v >> 8) & 0xFF; s.b = (v >> 16) & 0xFF; s.a = (v >> 24) & 0xFF;
        std::uint32_t qb = static_cast<std::uint32_t>(v >> 32);
        std::memcpy(&s.q, &qb, 4);
        break;
    }
    case 0x02: {
        std::uint32_t sb = static_cast<std::uint32_t>(v), tb = static_cast<std::uint32_t>(v >> 32);
        std::memcpy(&s.s, &sb, 4);
        std::memcpy(&s.t, &tb, 4);
        break;
    }
    case 0x03: s.u = static_cast<int>(F(v, 0, 14)); s.v = static_cast<int>(F(v, 16, 14)); break;
    case 0x04: Kick(s, true, v, true); break;
    case 0x05: Kick(s, true, v, false); break;
    case 0x0C: Kick(s, false, v, true); break;
    case 0x0D: Kick(s, false, v, false); break;
    case 0x06: case 0x07: ctx(0x06).tex0 = v; MaybeLoadClut(v); break;
    case 0x08: case 0x09: ctx(0x08).clamp = v; break;
    case 0x0A: s.fog = static_cast<std::uint8_t>(v >> 56); break;
    case 0x14: case 0x15: ctx(0x14).tex1 = v; break;
    case 0x16: case 0x17: {
        // TEX2: the format and CLUT fields of TEX0 only.
        Context& c = ctx(0x16);
        std::uint64_t keep = 0x1FFFFFFFFFull & ~(0x3Full << 20);
        c.tex0 = (c.tex0 & keep) | (v & ~keep);
        MaybeLoadClut(c.tex0);
        break;
    }
    case 0x18: case 0x19: ctx(0x18).xyoffset = v; break;
    case 0x1A: s.prmodecont = v & 1; break;
    case 0x1B: s.prmode = v; break;
    case 0x1C: break;
    case 0x22: s.scanmsk = v; break;
    case 0x34: case 0x35: ctx(0x34).miptbp1 = v; break;
    case 0x36: case 0x37: ctx(0x36).miptbp2 = v; break;
    case 0x3B: s.texa = v; break;
    case 0x3D: s.fogcol = v; break;
    case 0x3F: break;
    case 0x40: case 0x41: ctx(0x40).scissor = v; break;
    case 0x42: case 0x43: ctx(0x42).alpha = v; break;
    case 0x44: s.dimx = v; break;
    case 0x45: s.dthe = v; break;
    case 0x46: s.colclamp = v; break;
    case 0x47: case 0x48: ctx(0x47).test = v; break;
    case 0x49: s.pabe = v; break;
    case 0x4A: case 0x4B: ctx(0x4A).fba = v; break;
    case 0x4C: case 0x4D: ctx(0x4C).frame = v; break;
    case 0x4E: case 0x4F: ctx(0x4E).zbuf = v; break;
    case 0x50: s.bitbltbuf = v; break;
    case 0x51: s.trxpos = v; break;
    case 0x52: s.trxreg = v; break;
    case 0x53: StartTransfer(static_cast<int>(v & 3)); break;
    case 0x54: ImageData(reinterpret_cast<const std::uint8_t*>(&v), 8); break;
    case kRegHostDepthIndex: DepthIndexIntoAlpha(v); break;
    default: break;
    }
}

} // namespace platform::hw::gs
