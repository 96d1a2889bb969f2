// The rasteriser's sprites: the small indexed plan, the quick span path's
// set-up, the sprite's span, fill and rows, and the choice of path.
#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/hw/gs/RasterSpriteLanes.h"
#include "platform/hw/gs/RasterSpriteTex.h"

namespace platform::hw::gs::detail {

void PlanSmallIndexed(DrawState& d) {
    d.smallKernel = -1;
    d.smallApart = false;
    if (!SmallIndexedState(d)) return;
    d.smallKernel = SmallKernelOf(d);
    // Every frame row and column the scissor lets a sprite write, against
    // every texel row and column the wrap modes let it read: a sprite's own
    // blocks lie inside both.
    if (d.sx0 > d.sx1 || d.sy0 > d.sy1) return;
    const Footprint fp = FootprintOf(*d.fl, d.fbp, d.fbw, d.sy0, d.sy1, d.sx1);
    const Footprint tp = FootprintOf(*d.tl, d.tbp[0], d.tbw[0], 0, WrapBound(d.th, d.wmt, d.minv, d.maxv),
                                     WrapBound(d.tw, d.wms, d.minu, d.maxu));
    d.smallApart = Apart(fp, tp);
}

// The quick span path's set-up of one sprite (QuickSpritePrepare): its texel
// columns and rows, which of the eight-pixel and whole-block paths it takes,
// and their tables; its rows step (QuickSpriteRows) reads it and draws any
// range of the sprite's rows.
struct SpriteSetup::Quick {
    using Rows = std::uint64_t (*)(const DrawState&, const Frag&, const SpriteSpan&, const Quick&, int, int);
    Rows rows = nullptr; // null: the sprite cannot be drawn a range of rows at a time from one set-up
    const int* cols = nullptr;
    const int* trows = nullptr; // texel rows of every pixel row from py0
    std::uint32_t mask = 0;
    bool wide = false, wide32 = false, apart32 = false;
    std::uint32_t* tcol = nullptr;
    // Whole blocks bx0-bx1, by0-by1 of the sprite (`blocks`), drawn sixteen
    // pixels a step (`lanes`, by `plan`) or eight (`steps`, through `bm` and
    // the texel rows' parts `trow`): columns cx0 to cx1 - 1 of their rows.
    bool blocks = false, lanes = false, steps = false;
    int bx0 = 0, bx1 = 0, by0 = 0, by1 = 0, cx0 = 0, cx1 = 0;
    Blocks16Plan plan;
    const Block16Map* bm = nullptr;
    std::uint32_t* trow = nullptr;
    std::uint32_t* tcb = nullptr;
    std::int32_t* tci = nullptr;
    // A shared set-up's own copies of the arrays above.
    std::vector<int> colsOwn, rowsOwn;
    std::vector<std::uint32_t> tcolOwn, trowOwn, tcbOwn;
    std::vector<std::int32_t> tciOwn;
};

SpriteSetup::SpriteSetup() = default;
SpriteSetup::~SpriteSetup() = default;
SpriteSetup::SpriteSetup(SpriteSetup&&) noexcept = default;
SpriteSetup& SpriteSetup::operator=(SpriteSetup&&) noexcept = default;

namespace {

// The quick span path (see QuickSprite): ShadeAt's steps for the pixels
// such a sprite can have, with texturing, blending and dither fixed at
// compile time. Rows y0-y1 (within the sprite's) of a sprite set up by
// QuickSpritePrepare; returns the frame pixels written.
template <int Kind, bool Tex, bool Abe, bool Dither>
std::uint64_t QuickSpriteRows(const DrawState& dIn, const Frag& f, const SpriteSpan& sp, const SpriteSetup::Quick& q,
                              int y0, int y1) {
    constexpr int FPsm = Kind == 0 ? CT32 : Kind == 1 ? CT24 : CT16;
    std::uint8_t* m = S().vram;
    const int px0 = sp.px0, px1 = sp.px1, py0 = sp.py0;
    const std::size_t n = static_cast<std::size_t>(px1 - px0 + 1);
    const int* const cols = q.cols;
    const int* const rows = q.trows;
    const std::uint32_t mask = q.mask;
    // The sprite's whole block rows among these rows, drawn block by block.
    const int by0 = std::max(q.by0, (y0 + 7) / 8), by1 = std::min(q.by1, (y1 + 1) / 8);
    if (q.blocks && by0 < by1) {
        if (q.lanes) Blocks16Draw(q.plan, dIn, m, by0, by1);
        else if (q.steps)
            QuickBlocks16Avx2<Tex, Abe, Dither>(dIn, m, *q.bm, q.bx0, q.bx1, by0, by1, px0, py0, q.trow, q.tcol, f, mask);
        // Pixels of whole blocks count as the block path's.
        if (q.bx0 < q.bx1) tCounts.block += std::uint64_t(q.bx1 - q.bx0) * 16 * std::uint64_t(by1 - by0) * 8;
    }
    const int cx0 = by0 < by1 ? q.cx0 : 0, cx1 = by0 < by1 ? q.cx1 : 0;
    // Every row drawn whole by the block path.
    if (cx0 == px0 && cx1 == px1 + 1 && y0 >= by0 * 8 && y1 < by1 * 8) return n * std::size_t(y1 - y0 + 1);
    const DrawState d = dIn; // a local copy: pixel stores cannot touch it
    const LevelAddr la(*d.tl, d.tbp[0], d.tbw[0]);
    const bool wide = q.wide, wide32 = q.wide32;
    const std::uint32_t* const tcol = q.tcol;
    int r = f.r, g = f.g, b = f.b, a = f.a;
    std::uint64_t written = 0;
    for (int py = y0; py <= y1; ++py) {
        // The row's pixels outside the blocks drawn above: the columns before
        // them and after them (by index from px0), or the whole row.
        const bool inBlocks = cx0 < cx1 && py >= by0 * 8 && py < by1 * 8;
        if (inBlocks && cx0 == px0 && cx1 == px1 + 1) {
            written += n; // drawn whole by the block path
            continue;
        }
        const RowCursor fc(*d.fl, d.fbp, d.fbw, py);
        std::optional<RowCursor> tr;
        LevelAddr::Row texRow{};
        if constexpr (Tex) {
            if (wide) tr.emplace(*d.tl, d.tbp[0], d.tbw[0], rows[std::size_t(py - py0)]);
            texRow = la.RowOf(rows[std::size_t(py - py0)]);
        }
        if constexpr (Kind == 0 && Tex) {
            if (wide32) PrefetchIndexedRowNextPage(m, fc, px0, n, texRow.base << la.unitShift, texRow.off, q.tcb, q.tci);
        }
        const int* drow = d.dm[py & 3];
        const std::size_t segs[2][2] = {{0, inBlocks ? std::size_t(cx0 - px0) : n},
                                        {inBlocks ? std::size_t(cx1 - px0) : n, n}};
        for (const auto& seg : segs) {
            std::size_t start = seg[0];
            const std::size_t end = seg[1];
            if constexpr (Kind == 2) {
                if (wide && start < end) {
                    alignas(32) std::int32_t dv[8];
                    const int sx = px0 + static_cast<int>(start);
                    for (int k = 0; k < 8; ++k) dv[k] = drow[(sx + k) & 3];
                    start += QuickRow16Avx2<Tex, Abe, Dither>(d, m, fc, sx, end - start, Tex ? tr->rowBase : 0,
                                                              Tex ? tcol + start : nullptr, f, mask, dv);
                }
            }
            if constexpr (Kind == 0 && !Tex) {
                if (start < end && UseAvx2() && !d.pabe && d.fl->separable)
                    start += QuickRow32FlatAvx2<Abe>(d, m, fc, px0 + static_cast<int>(start), end - start, f, mask);
            }
            if constexpr (Kind == 0 && Tex) {
                if (wide32 && start < end)
                    start += QuickRow32IndexedAvx2<Abe>(d, m, fc, px0 + static_cast<int>(start), end - start,
                                                        texRow.base << la.unitShift, texRow.off, q.tcb + start,
                                                        q.tci + start, ClutHalves(), ClutWords(), f, mask, q.apart32);
            }
            for (std::size_t i = start; i < end; ++i) {
                const int px = px0 + static_cast<int>(i);
                if constexpr (Tex) {
                    const Colour t = DecodeTexel(d, ReadAt(m, d.tpsm, la.At(texRow, cols[i])));
                    r = f.r; g = f.g; b = f.b; a = f.a;
                    TextureFunction(d, t.r, t.g, t.b, t.a, r, g, b, a);
                }
                const std::uint32_t fa = fc.At(px);
                const std::uint32_t old = ReadAt(m, FPsm, fa);
                int rr = r, gg = g, bb = b;
                if constexpr (Abe) {
                    if (!d.pabe || (a & 0x80)) {
                        const Colour dc = Unpack(FPsm, old);
                        const int cs[3] = {r, g, b}, cd[3] = {dc.r, dc.g, dc.b};
                        const int cc = d.bc == 0 ? a : d.bc == 1 ? dc.a : d.fix;
                        int out[3];
                        for (int k = 0; k < 3; ++k) {
                            const int A = d.ba == 0 ? cs[k] : d.ba == 1 ? cd[k] : 0;
                            const int B = d.bb == 0 ? cs[k] : d.bb == 1 ? cd[k] : 0;
                            const int D = d.bd == 0 ? cs[k] : d.bd == 1 ? cd[k] : 0;
                            out[k] = (((A - B) * cc) >> 7) + D;
                        }
                        rr = out[0]; gg = out[1]; bb = out[2];
                    }
                }
                if constexpr (Dither) {
                    const int dv = drow[px & 3];
                    rr += dv; gg += dv; bb += dv;
                }
                if (d.clampCol) {
                    rr = std::clamp(rr, 0, 255); gg = std::clamp(gg, 0, 255); bb = std::clamp(bb, 0, 255);
                } else {
                    rr &= 0xFF; gg &= 0xFF; bb &= 0xFF;
                }
                const int aa = d.fba ? (a | 0x80) : a;
                std::uint32_t v;
                if constexpr (Kind == 2)
                    v = std::uint32_t(rr >> 3) | (std::uint32_t(gg >> 3) << 5) | (std::uint32_t(bb >> 3) << 10) |
                        ((aa & 0x80) ? 0x8000u : 0u);
                else
                    v = std::uint32_t(rr) | (std::uint32_t(gg) << 8) | (std::uint32_t(bb) << 16) | (std::uint32_t(aa & 0xFF) << 24);
                WriteAt(m, FPsm, fa, (v & ~mask) | (old & mask));
            }
        }
        written += n;
    }
    return written;
}

// The set-up of a quick sprite for QuickSpriteRows: its texel columns and
// rows, and where the eight-pixel steps and the whole-block paths may be
// used. `shared`: band workers will draw its rows side by side, so the
// set-up keeps its own copies of everything it points to, and a sprite
// that must be drawn in scan order (its texels lie ahead of its pixels in
// its own buffer) is left without a rows step.
template <int Kind, bool Tex, bool Abe, bool Dither>
void QuickSpritePrepare(const DrawState& d, const Frag& f, const SpriteSpan& sp, bool shared, SpriteSetup::Quick& q) {
    const int px0 = sp.px0, px1 = sp.px1, py0 = sp.py0, py1 = sp.py1;
    const std::size_t n = static_cast<std::size_t>(px1 - px0 + 1);
    q.rows = &QuickSpriteRows<Kind, Tex, Abe, Dither>;
    const int* cols = Tex ? QuickColumns(d, px0, n, sp.xa, sp.wx, sp.u0, sp.u1, sp.s0, sp.s1, sp.q) : nullptr;
    const std::uint32_t mask16 = ((d.fbmsk >> 3) & 0x1F) | (((d.fbmsk >> 11) & 0x1F) << 5) |
                                 (((d.fbmsk >> 19) & 0x1F) << 10) | (((d.fbmsk >> 31) & 1) << 15);
    q.mask = Kind == 2 ? mask16 : Kind == 1 ? (d.fbmsk | 0xFF000000u) : d.fbmsk;
    // Texel rows of every pixel row.
    const std::size_t nRows = Tex ? std::size_t(py1 - py0 + 1) : 0;
    const int* rows = Tex ? QuickRows(d, py0, nRows, sp.ya, sp.wy, sp.v0, sp.v1, sp.t0, sp.t1, sp.q) : nullptr;
    if (shared && Tex) {
        // The thread's kept runs change with its next sprite.
        cols = std::copy(cols, cols + n, Owned(q.colsOwn, n)) - n;
        rows = std::copy(rows, rows + nRows, Owned(q.rowsOwn, nRows)) - nRows;
    }
    q.cols = cols;
    q.trows = rows;
    q.wide = q.wide32 = q.apart32 = false;
    q.blocks = q.lanes = q.steps = false;
    q.bx0 = q.bx1 = q.by0 = q.by1 = q.cx0 = q.cx1 = 0;
    q.tcol = q.trow = q.tcb = nullptr;
    q.tci = nullptr;
    // Eight pixels a step on 16-bit frames where the processor has AVX2 (see
    // QuickRow16Avx2): texels through their column parts, and only where the
    // frame cannot reach the texture's memory or reaches it in an order that
    // keeps the bytes (SelfCopyOf).
    if constexpr (Kind == 2) {
        SelfCopy self = kSelfNo;
        bool wide = UseAvx2() && !d.pabe && d.fl->separable &&
                    (!Tex || d.tpsm == CT32 || d.tpsm == CT24 || d.tpsm == CT16 || d.tpsm == CT16S);
        std::uint32_t* tcol = nullptr;
        if (wide && Tex) {
            const IntRange colRange = RangeOf(cols, n), rowRange = RangeOf(rows, nRows);
            const Footprint fp = FootprintOf(*d.fl, d.fbp, d.fbw, py0, py1, px1);
            const Footprint tp = FootprintOf(*d.tl, d.tbp[0], d.tbw[0], rowRange.lo, rowRange.hi, colRange.hi);
            wide = Apart(fp, tp);
            // Texels in the frame's own buffer: rows in order where they lie
            // at or after their pixels, blocks too where they are in place.
            if (!wide) {
                self = SelfCopyOf(d, px0, px1, py0, py1, cols, rows, colRange, rowRange);
                wide = self != kSelfNo;
                // Rows drawn apart must not depend on one another's order.
                if (shared && self == kSelfAhead) {
                    q.rows = nullptr;
                    return;
                }
            }
            // Texel column parts: filled below for the columns the eight-
            // pixel steps draw (the block path over whole block rows needs
            // none of them).
            tcol = shared ? Owned(q.tcolOwn, n) : Scratch<std::uint32_t, 0>(n);
        }
        q.wide = wide;
        q.tcol = tcol;
        const auto fillCols = [&](std::size_t lo, std::size_t hi) {
            for (std::size_t i = lo; i < hi; ++i) tcol[i] = d.tl->colPart[std::size_t(cols[i])];
        };
        // Whole blocks of the frame (16 x 8 pixels) go block by block where the
        // eight-pixel steps can be used: blocks bx0-bx1 of block rows by0-by1,
        // the rest row by row. Every pixel depends only on its own texel and old
        // value, so the order does not change the bytes.
        const Block16Map& bm = Block16MapOf(*d.fl);
        if (wide && bm.ok && self != kSelfAhead) {
            q.blocks = true;
            q.bx0 = (px0 + 15) / 16;
            q.bx1 = (px1 + 1) / 16;
            q.by0 = (py0 + 7) / 8;
            q.by1 = (py1 + 1) / 8;
            // Sixteen pixels a step over every column of the whole block rows
            // where the texels are a 1:1 copy (or there are none).
            const Block16Map* const tm = Tex ? &Block16MapOf(*d.tl) : nullptr;
            if (q.by0 < q.by1 &&
                Blocks16Prepare(d, bm.x, bm.y, tm && tm->ok ? tm->x : nullptr, tm && tm->ok ? tm->y : nullptr, px0,
                                px1, q.by0, q.by1, py0, cols, rows, f, q.mask, shared, q.plan)) {
                q.lanes = true;
                q.cx0 = px0;
                q.cx1 = px1 + 1;
            } else if (q.bx0 < q.bx1 && q.by0 < q.by1) {
                // Else whole blocks eight pixels a step with gathered texels.
                q.steps = true;
                q.bm = &bm;
                std::uint32_t* const trow = shared ? Owned(q.trowOwn, nRows) : Scratch<std::uint32_t, 1>(nRows);
                if constexpr (Tex) {
                    for (std::size_t j = 0; j < nRows; ++j)
                        trow[j] = RowCursor(*d.tl, d.tbp[0], d.tbw[0], rows[j]).rowBase;
                    fillCols(std::size_t(q.bx0 * 16 - px0), std::size_t(q.bx1 * 16 - px0));
                }
                q.trow = trow;
                q.cx0 = q.bx0 * 16;
                q.cx1 = q.bx1 * 16;
            }
        }
        // Texel column parts of the pixels left to the rows: whole rows where
        // any row lies outside the block rows (or, shared, rows may be drawn
        // apart from their block rows), else the columns before and after
        // the blocks.
        if (Tex && wide) {
            if (shared || q.cx0 >= q.cx1 || py0 < q.by0 * 8 || py1 >= q.by1 * 8) {
                fillCols(0, n);
            } else {
                fillCols(0, std::size_t(q.cx0 - px0));
                fillCols(std::size_t(q.cx1 - px0), n);
            }
        }
    }
    // Eight pixels a step on 32-bit frames for 8-bit indexed textures (see
    // QuickRow32IndexedAvx2): each column's page part and in-page column.
    if constexpr (Kind == 0 && Tex) {
        q.wide32 = UseAvx2() && !d.pabe && d.fl->separable && (d.tpsm == T8 || d.tpsm == T8H);
        if (q.wide32) {
            // Whether the texture's blocks and the frame's lie apart.
            const IntRange colRange = RangeOf(cols, n), rowRange = RangeOf(rows, nRows);
            const Footprint fp = FootprintOf(*d.fl, d.fbp, d.fbw, py0, py1, px1);
            const Footprint tp = FootprintOf(*d.tl, d.tbp[0], d.tbw[0], rowRange.lo, rowRange.hi, colRange.hi);
            q.apart32 = Apart(fp, tp);
            q.tcb = shared ? Owned(q.tcbOwn, n) : Scratch<std::uint32_t, 4>(n);
            q.tci = shared ? Owned(q.tciOwn, n) : Scratch<std::int32_t, 0>(n);
            ColumnParts(LevelAddr(*d.tl, d.tbp[0], d.tbw[0]), cols, n, q.tcb, q.tci);
        }
    }
}

// QuickSpritePrepare's instance for a sprite's frame kind, texturing, blend
// and dither.
template <int Kind>
void QuickSpritePrepareOf(const DrawState& d, const Frag& f, const SpriteSpan& sp, bool shared, SpriteSetup::Quick& q) {
    const bool dither = Kind == 2 && d.dither;
    switch ((d.tme ? 4 : 0) | (d.abe ? 2 : 0) | (dither ? 1 : 0)) {
    case 0: QuickSpritePrepare<Kind, false, false, false>(d, f, sp, shared, q); break;
    case 1: QuickSpritePrepare<Kind, false, false, true>(d, f, sp, shared, q); break;
    case 2: QuickSpritePrepare<Kind, false, true, false>(d, f, sp, shared, q); break;
    case 3: QuickSpritePrepare<Kind, false, true, true>(d, f, sp, shared, q); break;
    case 4: QuickSpritePrepare<Kind, true, false, false>(d, f, sp, shared, q); break;
    case 5: QuickSpritePrepare<Kind, true, false, true>(d, f, sp, shared, q); break;
    case 6: QuickSpritePrepare<Kind, true, true, false>(d, f, sp, shared, q); break;
    default: QuickSpritePrepare<Kind, true, true, true>(d, f, sp, shared, q); break;
    }
}

// The quick path's instance for a sprite's frame kind, texturing, blend and
// dither, set up and drawn whole on this thread.
template <int Kind>
std::uint64_t QuickSpriteOf(const DrawState& d, const Frag& f, const SpriteSpan& sp) {
    if (Kind == 0 && IndexedDecal32(d)) {
        using Draw = std::uint64_t (*)(const DrawState&, const Frag&, const SpriteSpan&);
        // By T8H, CT24, and TCC on with FBA off.
        static constexpr Draw kDraws[8] = {
            &QuickIndexedDecal32<false, false, false>, &QuickIndexedDecal32<false, false, true>,
            &QuickIndexedDecal32<false, true, false>,  &QuickIndexedDecal32<false, true, true>,
            &QuickIndexedDecal32<true, false, false>,  &QuickIndexedDecal32<true, false, true>,
            &QuickIndexedDecal32<true, true, false>,   &QuickIndexedDecal32<true, true, true>};
        const Draw draw = kDraws[(d.tpsm == T8H ? 4 : 0) | (d.cpsm == CT24 ? 2 : 0) | (d.tcc && !d.fba ? 1 : 0)];
        return draw(d, f, sp);
    }
    thread_local SpriteSetup::Quick q;
    QuickSpritePrepareOf<Kind>(d, f, sp, false, q);
    return q.rows(d, f, sp, q, sp.py0, sp.py1);
}

} // namespace

const std::uint32_t* IndexedPalette(const DrawState& d) { return PaletteOf(d); }

// See DrawSprite.
constexpr std::uint64_t kFewPixels = 32;
namespace {
bool FewPixels(const SpriteSpan& sp) {
    return std::uint64_t(sp.px1 - sp.px0 + 1) * std::uint64_t(sp.py1 - sp.py0 + 1) <= kFewPixels;
}
} // namespace

bool SpanOf(const DrawState& d, const Vertex& A, const Vertex& B, SpriteSpan& sp) {
    int xa = A.x, xb = B.x, ya = A.y, yb = B.y;
    // Texture coordinates run from the first to the second vertex.
    double u0 = A.u, u1 = B.u, v0 = A.v, v1 = B.v;
    double s0 = A.s, s1 = B.s, t0 = A.t, t1 = B.t;
    if (xa > xb) {
        std::swap(xa, xb);
        std::swap(u0, u1);
        std::swap(s0, s1);
    }
    if (ya > yb) {
        std::swap(ya, yb);
        std::swap(v0, v1);
        std::swap(t0, t1);
    }
    const int px0 = std::max((xa + 15) >> 4, d.sx0), px1 = std::min(((xb + 15) >> 4) - 1, d.sx1);
    const int py0 = std::max((ya + 15) >> 4, d.sy0), py1 = std::min(((yb + 15) >> 4) - 1, d.sy1);
    if (px0 > px1 || py0 > py1) return false;
    sp = SpriteSpan{px0, px1, py0, py1, xa, ya, double(xb - xa), double(yb - ya), u0, u1, v0, v1, s0, s1, t0, t1,
                    double(B.q)};
    return true;
}

namespace {

// A flat fill with no depth work writes whole 8 x 8 blocks of a 32-bit
// frame as 256 bytes each; the rest goes span by span. With the depth
// written (the test always passing, a sprite's one depth), the depth's
// whole blocks too, where it has 16 bits a pixel in blocks of 16 x 8 pixels
// (the levels' depth) and its memory lies apart from the frame's.
SpriteSetup::Fill FillOf(const DrawState& d, const SpriteSpan& sp, const Frag& f, double z) {
    SpriteSetup::Fill fill;
    if (gPlain || d.ztst != 1 || !WholeBlocks32(*d.fl)) return fill;
    if (!d.zmsk) {
        if (!Is16(d.zpsm) || !Block16MapOf(*d.zl).ok) return fill;
        const Footprint fp = FootprintOf(*d.fl, d.fbp, d.fbw, sp.py0, sp.py1, sp.px1);
        const Footprint zp = FootprintOf(*d.zl, d.zbp, d.fbw, sp.py0, sp.py1, sp.px1);
        if (!Apart(fp, zp)) return fill;
        // The depth as SpanSimple steps it (no step along a sprite's row).
        const std::int64_t zf = static_cast<std::int64_t>(std::floor(std::clamp(z, -1.0, 4294967296.0) * 65536.0));
        const std::uint32_t zi =
            zf <= 0 ? 0u : zf >= (std::int64_t(d.zmax) << 16) ? d.zmax : static_cast<std::uint32_t>(zf >> 16);
        fill.depth = true;
        fill.zbw = 16;
        fill.zbytes = 2;
        fill.zi = zi;
        fill.zword = (zi & 0xFFFF) * 0x10001u;
        fill.zbx0 = (sp.px0 + fill.zbw - 1) / fill.zbw;
        fill.zbx1 = (sp.px1 + 1) / fill.zbw;
        fill.zby0 = (sp.py0 + 7) / 8;
        fill.zby1 = (sp.py1 + 1) / 8;
    }
    const int bx0 = (sp.px0 + 7) / 8, bx1 = (sp.px1 + 1) / 8, by0 = (sp.py0 + 7) / 8, by1 = (sp.py1 + 1) / 8;
    if (bx0 >= bx1 || by0 >= by1) return fill;
    fill.bx0 = bx0;
    fill.bx1 = bx1;
    fill.by0 = by0;
    fill.by1 = by1;
    fill.value = std::uint32_t(f.r) | std::uint32_t(f.g) << 8 | std::uint32_t(f.b) << 16 |
                 std::uint32_t(d.fba ? (f.a | 0x80) : f.a) << 24;
    return fill;
}

// Rows y0-y1 of a fill's depth (FillOf): its whole block rows among them
// block by block, the rest pixel by pixel.
void FillDepthRows(const DrawState& d, const SpriteSetup::Fill& fill, const SpriteSpan& sp, int y0, int y1) {
    std::uint8_t* const m = S().vram;
    const int bx0 = fill.zbx0, bx1 = fill.zbx1, w = fill.zbw;
    const int by0 = std::max(fill.zby0, (y0 + 7) / 8), by1 = std::min(fill.zby1, (y1 + 1) / 8);
    const bool blocks = bx0 < bx1 && by0 < by1;
    if (blocks) {
        std::uint32_t run[64];
        std::fill(std::begin(run), std::end(run), fill.zword);
        for (int by = by0; by < by1; ++by) {
            const RowCursor zc(*d.zl, d.zbp, d.fbw, by * 8);
            for (int bx = bx0; bx < bx1; ++bx) std::memcpy(m + zc.At(bx * w), run, 256);
        }
    }
    const auto pixels = [&](const RowCursor& zc, int xl, int xr) {
        for (int x = xl; x <= xr; ++x) std::memcpy(m + zc.At(x), &fill.zi, std::size_t(fill.zbytes));
    };
    for (int py = y0; py <= y1; ++py) {
        const RowCursor zc(*d.zl, d.zbp, d.fbw, py);
        if (blocks && py >= by0 * 8 && py < by1 * 8) {
            pixels(zc, sp.px0, bx0 * w - 1);
            pixels(zc, bx1 * w, sp.px1);
        } else {
            pixels(zc, sp.px0, sp.px1);
        }
    }
}

// Rows y0-y1 of a flat fill: its whole block rows among them block by
// block, the rest span by span; with the depth (FillOf), the frame as
// without depth, then the depth.
void FillRows(const DrawState& dIn, const SpriteSetup::Fill& fill, const SpriteSpan& sp, const Frag& f, double z,
              int y0, int y1) {
    DrawState frameOnly;
    if (fill.depth) {
        frameOnly = dIn;
        frameOnly.zmsk = true;
    }
    const DrawState& d = fill.depth ? frameOnly : dIn;
    const int bx0 = fill.bx0, bx1 = fill.bx1;
    const int by0 = std::max(fill.by0, (y0 + 7) / 8), by1 = std::min(fill.by1, (y1 + 1) / 8);
    const bool blocks = bx0 < bx1 && by0 < by1;
    if (blocks) {
        FillBlocks32(d, S().vram, bx0, bx1, by0, by1, fill.value);
        tCounts.pixels += std::uint64_t(bx1 - bx0) * 8 * std::uint64_t(by1 - by0) * 8;
    }
    for (int py = y0; py <= y1; ++py) {
        if (blocks && py >= by0 * 8 && py < by1 * 8) {
            if (sp.px0 < bx0 * 8) SpanSimple(d, py, sp.px0, bx0 * 8 - 1, z, 0.0, f, nullptr, nullptr);
            if (bx1 * 8 <= sp.px1) SpanSimple(d, py, bx1 * 8, sp.px1, z, 0.0, f, nullptr, nullptr);
        } else {
            SpanSimple(d, py, sp.px0, sp.px1, z, 0.0, f, nullptr, nullptr);
        }
    }
    if (fill.depth) FillDepthRows(dIn, fill, sp, y0, y1);
}

} // namespace

void DrawSprite(const DrawState& d, const Vertex& A, const Vertex& B) {
    SpriteSpan sp;
    if (!SpanOf(d, A, B, sp)) return;
    const int px0 = sp.px0, px1 = sp.px1, py0 = sp.py0, py1 = sp.py1, xa = sp.xa, ya = sp.ya;
    const double wx = sp.wx, wy = sp.wy, u0 = sp.u0, u1 = sp.u1, v0 = sp.v0, v1 = sp.v1, s0 = sp.s0, s1 = sp.s1,
                 t0 = sp.t0, t1 = sp.t1, q = sp.q;
    Frag f = FragOf(B);
    if (d.simple) {
        FillRows(d, FillOf(d, sp, f, double(B.z)), sp, f, double(B.z), py0, py1);
        return;
    }
    // Sprites of a few pixels that the quick path takes skip the check for
    // one texel over the whole sprite: drawing them textured costs about
    // what the check does (passes of many small sprites tried it on every
    // one, and such sprites seldom sample one texel).
    if (!gPlain && SmallIndexedOf(d)) {
        std::uint64_t n = 0;
        if (DrawSmallIndexedSprite(d, f, sp, n)) {
            tCounts.pixels += n;
            return;
        }
    }
    const int kind = FrameKind(d.fpsm);
    const bool quick = kind >= 0 && QuickSprite(d);
    const bool few = quick && FewPixels(sp);
    if (d.tme && !gPlain && !few && DrawConstantSprite(d, A, B, sp)) return;
    if (d.texFast) {
        DrawSpriteTex(d, f, px0, px1, py0, py1, xa, ya, wx, wy, u0, u1, v0, v1, s0, s1, t0, t1, float(q));
        return;
    }
    if (!gPlain) {
        std::uint64_t n = 0;
        if (quick) {
            n = kind == 0 ? QuickSpriteOf<0>(d, f, sp) : kind == 1 ? QuickSpriteOf<1>(d, f, sp) : QuickSpriteOf<2>(d, f, sp);
        } else if (kind == 0) {
            const bool lanes = LinearSprite32(d) && (d.abe ? LinearSpriteRows32<true>(d, f, px0, px1, py0, py1, xa, ya, wx, wy, u0, u1, v0, v1, s0, s1, t0, t1, q, n)
                                                           : LinearSpriteRows32<false>(d, f, px0, px1, py0, py1, xa, ya, wx, wy, u0, u1, v0, v1, s0, s1, t0, t1, q, n));
            if (!lanes) n = SpriteRows<0>(d, f, px0, px1, py0, py1, xa, ya, wx, wy, u0, u1, v0, v1, s0, s1, t0, t1, q);
        }
        else if (kind == 1) n = SpriteRows<1>(d, f, px0, px1, py0, py1, xa, ya, wx, wy, u0, u1, v0, v1, s0, s1, t0, t1, q);
        else if (kind == 2) n = SpriteRows<2>(d, f, px0, px1, py0, py1, xa, ya, wx, wy, u0, u1, v0, v1, s0, s1, t0, t1, q);
        if (kind >= 0) {
            tCounts.pixels += n;
            return;
        }
    }
    for (int py = py0; py <= py1; ++py) {
        double ty = wy > 0 ? (py * 16.0 - ya) / wy : 0;
        if (d.tme) {
            if (d.fst) f.v = int(std::floor(v0 + (v1 - v0) * ty));
            else f.t = float(t0 + (t1 - t0) * ty);
        }
        for (int px = px0; px <= px1; ++px) {
            if (d.tme) {
                double tx = wx > 0 ? (px * 16.0 - xa) / wx : 0;
                if (d.fst) f.u = int(std::floor(u0 + (u1 - u0) * tx));
                else {
                    f.s = float(s0 + (s1 - s0) * tx);
                    f.q = float(q);
                }
            }
            Plot(d, px, py, f);
        }
    }
}

void PrepareSprite(const DrawState& d, const Vertex& A, const Vertex& B, SpriteSetup& s) {
    s.path = SpriteSetup::kNothing;
    if (!SpanOf(d, A, B, s.sp)) return;
    const SpriteSpan& sp = s.sp;
    s.f = FragOf(B);
    if (d.simple) {
        s.path = SpriteSetup::kFill;
        s.fill = FillOf(d, sp, s.f, double(B.z));
        return;
    }
    // The quick path as DrawSprite takes it (not for a sprite of one
    // textured colour); the others are set up again for every range.
    s.path = SpriteSetup::kWhole;
    const int kind = FrameKind(d.fpsm);
    if (gPlain || kind < 0 || !QuickSprite(d) || d.texFast || (kind == 0 && IndexedDecal32(d))) return;
    // Small indexed sprites draw whole faster than from a kept set-up.
    if (SmallIndexedOf(d) && sp.px1 - sp.px0 < kSmallIndexedMax) return;
    if (d.tme && !FewPixels(sp)) {
        DrawState e;
        Vertex a2, b2;
        bool nothing = false;
        if (ConstantSpriteOf(d, A, B, sp, e, a2, b2, nothing)) return;
    }
    if (!s.quick) s.quick = std::make_unique<SpriteSetup::Quick>();
    SpriteSetup::Quick& q = *s.quick;
    if (kind == 0) QuickSpritePrepareOf<0>(d, s.f, sp, true, q);
    else if (kind == 1) QuickSpritePrepareOf<1>(d, s.f, sp, true, q);
    else QuickSpritePrepareOf<2>(d, s.f, sp, true, q);
    if (q.rows) s.path = SpriteSetup::kQuick;
}

void DrawSpriteRows(const DrawState& d, const Vertex& A, const Vertex& B, const SpriteSetup& s, int y0, int y1) {
    if (s.path == SpriteSetup::kNothing) return;
    y0 = std::max(y0, s.sp.py0);
    y1 = std::min(y1, s.sp.py1);
    if (y0 > y1) return;
    switch (s.path) {
    case SpriteSetup::kFill: FillRows(d, s.fill, s.sp, s.f, double(B.z), y0, y1); break;
    case SpriteSetup::kQuick: tCounts.pixels += s.quick->rows(d, s.f, s.sp, *s.quick, y0, y1); break;
    default: {
        DrawState e = d;
        e.sy0 = y0;
        e.sy1 = y1;
        DrawSprite(e, A, B);
        break;
    }
    }
}

namespace {

// A pass's sprites as DrawSprite draws them, worked out once and kept from
// one frame to the next: a pass converting a buffer page by page sends the
// same corners for every page (only FRAME's and TEX0's bases move), so
// every page after the first is drawn from the kept sprites' pixels and
// plans without working either out again. The key is everything the
// sprites' pixels and plans depend on (SpanOf, PlanKeyOf) besides the
// buffers' bases.
struct KeptPass {
    std::vector<std::uint8_t> corners;
    bool withFog = false;
    int ox = 0, oy = 0;
    int sx0 = 0, sx1 = -1, sy0 = 0, sy1 = -1;
    const Layout* fl = nullptr;
    const Layout* tl = nullptr;
    std::uint32_t fbw = 0, tbw = 0;
    int tw = 0, th = 0, wms = 0, wmt = 0, minu = 0, maxu = 0, minv = 0, maxv = 0;
    std::shared_ptr<const SpritePass> pass; // null: some sprite takes another path
    std::uint64_t used = 0;
    bool made = false;

    bool Matches(const DrawState& d, const std::uint8_t* q, std::size_t bytes, bool fog, int x, int y) const {
        return made && corners.size() == bytes && withFog == fog && ox == x && oy == y && sx0 == d.sx0 &&
               sx1 == d.sx1 && sy0 == d.sy0 && sy1 == d.sy1 && fl == d.fl && tl == d.tl && fbw == d.fbw &&
               tbw == d.tbw[0] && tw == d.tw && th == d.th && wms == d.wms && wmt == d.wmt && minu == d.minu &&
               maxu == d.maxu && minv == d.minv && maxv == d.maxv && std::memcmp(corners.data(), q, bytes) == 0;
    }
};
constexpr std::size_t kKeptPasses = 8;

std::uint64_t Lo64(const std::uint8_t* q) {
    std::uint64_t v;
    std::memcpy(&v, q, 8);
    return v;
}

// A sprite corner as the vertex kick makes it (the fields SpanOf reads).
Vertex CornerOf(const std::uint8_t* q, const Frag& f, int ox, int oy) {
    const std::uint64_t uv = Lo64(q), xyz = Lo64(q + 8);
    Vertex v;
    v.x = static_cast<int>(F(xyz, 0, 16)) - ox;
    v.y = static_cast<int>(F(xyz, 16, 16)) - oy;
    v.u = static_cast<int>(F(uv, 0, 14));
    v.v = static_cast<int>(F(uv, 16, 14));
    v.s = f.s;
    v.t = f.t;
    v.q = f.q;
    return v;
}

// The pass of `count` sprites, or null where some sprite would not take a
// plan (DrawSmallIndexedSprite's bounds).
std::shared_ptr<const SpritePass> MakePass(const DrawState& d, const Frag& f, const std::uint8_t* q,
                                           std::size_t count, int ox, int oy) {
    auto p = std::make_shared<SpritePass>();
    for (std::size_t i = 0; i < count; ++i) {
        const Vertex a = CornerOf(q + i * 32, f, ox, oy), b = CornerOf(q + i * 32 + 16, f, ox, oy);
        for (const Vertex* v : {&a, &b}) {
            p->minu = std::min(p->minu, v->u);
            p->maxu = std::max(p->maxu, v->u);
            p->minv = std::min(p->minv, v->v);
            p->maxv = std::max(p->maxv, v->v);
        }
        SpriteSpan sp;
        if (!SpanOf(d, a, b, sp)) continue;
        const int n = sp.px1 - sp.px0 + 1, rows = sp.py1 - sp.py0 + 1;
        if (n > kSmallIndexedMax || rows > kSmallIndexedMax || n * rows > kPlanMaxPixels) return nullptr;
        p->x0 = std::min(p->x0, sp.px0);
        p->x1 = std::max(p->x1, sp.px1);
        p->y0 = std::min(p->y0, sp.py0);
        p->y1 = std::max(p->y1, sp.py1);
        const SmallPlan& plan = PlanOf(d, sp);
        const std::size_t at = p->frame.size();
        p->frame.insert(p->frame.end(), plan.frame.begin(), plan.frame.end());
        p->texel.insert(p->texel.end(), plan.texel.begin(), plan.texel.end());
        p->sprites.push_back({sp, plan.n, plan.rows, plan.stride, at});
        p->pixels += std::uint64_t(n) * std::uint64_t(rows);
    }
    return p;
}

} // namespace

bool PassState(const DrawState& d) {
    // DrawSprite's choice for every sprite of the state: the small indexed
    // sprites from a plan, drawn as they are (no check of their own).
    return !gPlain && d.smallKernel >= 0 && (d.smallKernel % 3 == 0 || d.smallApart);
}

std::shared_ptr<const SpritePass> SpritePassOf(const DrawState& d, const Frag& f, const std::uint8_t* corners,
                                               std::size_t count, bool withFog, int ox, int oy) {
    if (!PassState(d)) return nullptr;
    thread_local std::array<KeptPass, kKeptPasses> kept;
    thread_local std::uint64_t clock = 0;
    const std::size_t bytes = count * 32;
    KeptPass* k = nullptr;
    for (KeptPass& c : kept)
        if (c.Matches(d, corners, bytes, withFog, ox, oy)) k = &c;
    if (!k) {
        k = &kept[0];
        for (KeptPass& c : kept)
            if (c.used < k->used) k = &c;
        k->corners.assign(corners, corners + bytes);
        k->withFog = withFog;
        k->ox = ox;
        k->oy = oy;
        k->sx0 = d.sx0;
        k->sx1 = d.sx1;
        k->sy0 = d.sy0;
        k->sy1 = d.sy1;
        k->fl = d.fl;
        k->tl = d.tl;
        k->fbw = d.fbw;
        k->tbw = d.tbw[0];
        k->tw = d.tw;
        k->th = d.th;
        k->wms = d.wms;
        k->wmt = d.wmt;
        k->minu = d.minu;
        k->maxu = d.maxu;
        k->minv = d.minv;
        k->maxv = d.maxv;
        k->pass = MakePass(d, f, corners, count, ox, oy);
        k->made = true;
    }
    k->used = ++clock;
    return k->pass;
}

std::uint64_t DrawSpritePass(const DrawState& d, const Frag& f, const SpritePass& pass, int y0, int y1) {
    const PlannedDraw draw = PlannedDrawOf(d.smallKernel);
    const std::uint8_t* const m = S().vram;
    const std::uint32_t fb = d.fbp << 8, tb = d.tbp[0] << 8;
    // The lines of the sprite kAhead on in the list are asked for before
    // each sprite is drawn: a pass walks its pages' frame and texel lines
    // once, and each sprite's drawing would otherwise wait on its loads.
    constexpr std::size_t kAhead = 4;
    const auto prefetch = [&](const SpritePass::Sprite& sp) {
        for (int j = 0; j < sp.rows; ++j)
            for (int g = 0; 8 * g < sp.n; ++g) {
                const std::size_t k = sp.at + std::size_t(j) * std::size_t(sp.stride) + std::size_t(8 * g);
                _mm_prefetch(reinterpret_cast<const char*>(m + ((fb + pass.frame[k]) & (kVramBytes - 1))), _MM_HINT_T0);
                _mm_prefetch(reinterpret_cast<const char*>(m + ((tb + pass.texel[k]) & (kVramBytes - 1))), _MM_HINT_T0);
            }
    };
    std::uint64_t n = 0;
    const std::size_t count = pass.sprites.size();
    for (std::size_t i = 0; i < count; ++i) {
        const SpritePass::Sprite& sp = pass.sprites[i];
        if (sp.sp.py0 < y0 || sp.sp.py1 > y1) continue;
        if (i + kAhead < count) prefetch(pass.sprites[i + kAhead]);
        n += draw(d, f, sp.sp,
                  PlanRows(sp.n, sp.rows, sp.stride, pass.frame.data() + sp.at, pass.texel.data() + sp.at), false);
    }
    return n;
}

} // namespace platform::hw::gs::detail
