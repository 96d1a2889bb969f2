// The rasteriser's textured sprite pixels (see RasterSpriteTex.h).
#include "platform/hw/gs/RasterSpriteTex.h"
#include "platform/hw/gs/RasterSpriteLanes.h"

namespace platform::hw::gs::detail {

namespace {

// The texture coordinates (before wrapping) of a sprite's columns or rows,
// kept from the sprite before: sprites drawn side by side, as a movie's
// strips are, repeat them. A pixel's coordinate depends only on its
// distance from the sprite's edge in 1/16 pixels (p * 16 - edge, exact in
// doubles), the edge's coordinates, Q and the texture's size, so those make
// the key, bit for bit.
class AxisMemo {
public:
    using Key = std::array<std::uint64_t, 10>;
    // Coordinate i of n (the pixel at p0 + i), made by make(p) unless kept.
    template <class Make>
    const int* Get(int p0, int edge, std::size_t n, double w, double c0, double c1, double st0, double st1, float q,
                   bool fst, int log2size, Make make) {
        const Key key{static_cast<std::uint64_t>(std::int64_t(p0) * 16 - edge),
                      n,
                      std::bit_cast<std::uint64_t>(w),
                      std::bit_cast<std::uint64_t>(c0),
                      std::bit_cast<std::uint64_t>(c1),
                      std::bit_cast<std::uint64_t>(st0),
                      std::bit_cast<std::uint64_t>(st1),
                      std::bit_cast<std::uint32_t>(q),
                      fst,
                      static_cast<std::uint64_t>(log2size)};
        if (!valid_ || key != key_) {
            coords_.resize(n);
            for (std::size_t i = 0; i < n; ++i) coords_[i] = make(p0 + static_cast<int>(i));
            key_ = key;
            valid_ = true;
            ++made_;
        }
        return coords_.data();
    }
    // How many times the coordinates were made (a key for what is made from them).
    std::uint64_t Made() const { return made_; }

private:
    Key key_{};
    bool valid_ = false;
    std::uint64_t made_ = 0;
    std::vector<int> coords_;
};

// The texture rows of a sprite's rows (nearest texels), kept for the next
// sprite with the same texel rows (the same making of an AxisMemo's) and
// the same texture addressing: the ten strips of a movie picture.
class TexRowMemo {
public:
    const std::uint32_t* Get(const TexFetch& tf, const int* vs, std::size_t n, std::uint64_t made) {
        const std::array<std::uint64_t, 8> key{made,
                                               n,
                                               reinterpret_cast<std::uintptr_t>(tf.rowOff),
                                               tf.base,
                                               tf.pprBytes,
                                               static_cast<std::uint64_t>(tf.phShift) << 32 | std::uint32_t(tf.phMask),
                                               static_cast<std::uint64_t>(tf.h),
                                               tf.clampV};
        if (!valid_ || key != key_) {
            rows_.resize(n);
            for (std::size_t r = 0; r < n; ++r) rows_[r] = tf.Row(tf.WrapV(vs[r] >> 4));
            key_ = key;
            valid_ = true;
        }
        return rows_.data();
    }

private:
    std::array<std::uint64_t, 8> key_{};
    bool valid_ = false;
    std::vector<std::uint32_t> rows_;
};

} // namespace

void DrawSpriteTex(const DrawState& d, const Frag& f, int px0, int px1, int py0, int py1, int xa, int ya, double wx,
                   double wy, double u0, double u1, double v0, double v1, double s0, double s1, double t0, double t1,
                   float q) {
    const TexFetch tf(d);
    const bool linear = d.mmag == 1;
    const std::size_t n = static_cast<std::size_t>(px1 - px0 + 1);
    const std::size_t nRows = static_cast<std::size_t>(py1 - py0 + 1);
    if ((linear || d.abe || n * nRows < 256) && SpriteLanes(d, px1, py0, py1, linear)) {
        // Eight pixels a step (see SpritePixelsAvx2), a few rows at a time;
        // bilinear texels filtered eight at a time a row before its pixels.
        std::uint8_t* const m = tf.vram;
        const std::uint32_t fz = f.z > d.zmax ? d.zmax : f.z;
        const std::size_t padded = (n + 7) & ~std::size_t(7);
        int* const cols = Scratch<int, 5>(n + 8);
        int* const rows = Scratch<int, 6>(nRows + 8);
        float* const st = Scratch<float, 0>(std::max(n, nRows) + 8);
        SpriteAxisAvx2(d.fst, d.fst ? u0 : s0, d.fst ? u1 : s1, px0, n, xa, wx, q, d.tw, cols, st);
        SpriteAxisAvx2(d.fst, d.fst ? v0 : t0, d.fst ? v1 : t1, py0, nRows, ya, wy, q, d.th, rows, st);
        std::uint32_t* const colA = Scratch<std::uint32_t, 2>(padded);
        // Bilinear: each column's second texel column and its weight in
        // both halves of a word (LinearTexels8), padded to whole steps.
        std::uint32_t* const colB = Scratch<std::uint32_t, 3>(linear ? padded : 0);
        std::uint32_t* const fus = Scratch<std::uint32_t, 4>(linear ? padded : 0);
        for (std::size_t i = 0; i < n; ++i) {
            if (linear) {
                const int uu = cols[i] - 8;
                colA[i] = tf.colPart[tf.WrapU(uu >> 4)];
                colB[i] = tf.colPart[tf.WrapU((uu >> 4) + 1)];
                fus[i] = static_cast<std::uint32_t>(uu & 15) * 0x10001u;
            } else {
                colA[i] = tf.colPart[tf.WrapU(cols[i] >> 4)];
            }
        }
        if (linear)
            for (std::size_t i = n; i < padded; ++i) {
                colA[i] = colA[n - 1];
                colB[i] = colB[n - 1];
                fus[i] = fus[n - 1];
            }
        const std::size_t rowsAtOnce = std::max<std::size_t>(1, 1024 / n), cap = rowsAtOnce * n;
        const bool depth = d.ztst != 1 || !d.zmsk;
        std::uint32_t* const fa = Scratch<std::uint32_t, 5>(cap);
        std::uint32_t* const ta = Scratch<std::uint32_t, 6>(linear ? 0 : cap);
        std::uint32_t* const za = Scratch<std::uint32_t, 7>(depth ? cap : 0);
        std::uint32_t* const texels = Scratch<std::uint32_t, 12>(linear ? cap + 8 : 0);
        std::size_t filled = 0;
        std::uint64_t written = 0;
        auto flush = [&] {
            const std::uint32_t* const tv = linear ? texels : nullptr;
            written += SpritePixels(d, m, fa, ta, za, filled, f, fz, tv);
            filled = 0;
        };
        const std::uint32_t* const fcol = d.fl->colPart.data();
        for (int py = py0; py <= py1; ++py) {
            const std::uint32_t frow = RowCursor(*d.fl, d.fbp, d.fbw, py).rowBase;
            // The frame and depth lines are asked for as their addresses are
            // known, so they arrive while the rest of the addresses are made.
            for (std::size_t i = 0; i < n; ++i) {
                fa[filled + i] = (frow + fcol[static_cast<std::uint32_t>(px0 + static_cast<int>(i)) & 2047]) &
                                 (kVramBytes - 1);
                _mm_prefetch(reinterpret_cast<const char*>(m + fa[filled + i]), _MM_HINT_T0);
            }
            if (linear) {
                const int vv = rows[py - py0] - 8, fv = vv & 15;
                const std::uint32_t ra = tf.Row(tf.WrapV(vv >> 4));
                // A weight of 0 leaves the second row out of every sum.
                const std::uint32_t rb = fv ? tf.Row(tf.WrapV((vv >> 4) + 1)) : ra;
                LinearRowTexels(m, ra, rb, fv, colA, colB, fus, n, texels + filled);
            } else {
                const std::uint32_t row = tf.Row(tf.WrapV(rows[py - py0] >> 4));
                for (std::size_t i = 0; i < n; ++i) ta[filled + i] = (row + colA[i]) & (kVramBytes - 1);
            }
            if (depth) {
                const RowCursor zc(*d.zl, d.zbp, d.fbw, py);
                RowAddresses(zc, px0, n, za + filled);
                for (std::size_t i = 0; i < n; ++i)
                    _mm_prefetch(reinterpret_cast<const char*>(m + za[filled + i]), _MM_HINT_T0);
            }
            filled += n;
            if (filled + n > cap) flush();
        }
        if (filled) flush();
        tCounts.pixels += written;
        return;
    }
    std::uint32_t* const colA = Scratch<std::uint32_t, 2>(n);
    std::uint32_t* const colB = Scratch<std::uint32_t, 3>(linear ? n : 0);
    std::uint8_t* const fus = Scratch<std::uint8_t, 0>(linear ? n : 0);
    int* const texCols = Scratch<int, 8>(linear ? 0 : n);
    thread_local AxisMemo colMemo, rowMemo;
    const int* const us = colMemo.Get(px0, xa, n, wx, u0, u1, s0, s1, q, d.fst, d.tw, [&](int px) {
        const double tx = wx > 0 ? (px * 16.0 - xa) / wx : 0;
        return d.fst ? int(std::floor(u0 + (u1 - u0) * tx)) : TexAxis(false, 0, float(s0 + (s1 - s0) * tx), q, d.tw);
    });
    for (std::size_t i = 0; i < n; ++i) {
        const int u = us[i];
        if (linear) {
            int uu = u - 8;
            colA[i] = tf.colPart[tf.WrapU(uu >> 4)];
            colB[i] = tf.colPart[tf.WrapU((uu >> 4) + 1)];
            fus[i] = static_cast<std::uint8_t>(uu & 15);
        } else {
            texCols[i] = tf.WrapU(u >> 4);
            colA[i] = tf.colPart[texCols[i]];
        }
    }
    std::uint8_t* m = tf.vram;
    const std::uint32_t fz = f.z > d.zmax ? d.zmax : f.z;
    std::uint64_t written = 0;
    auto load = [m](std::uint32_t a) {
        std::uint32_t v;
        std::memcpy(&v, m + (a & (kVramBytes - 1)), 4);
        return v;
    };
    // Without blending, a flat colour makes the rest of each pixel a table
    // look-up.
    const FlatTexTables* ft = nullptr;
    if (!d.abe && n * std::size_t(py1 - py0 + 1) >= 256) {
        if (d.ztst == 0) return; // nothing passes
        ft = &FlatTexTablesOf(d, f);
    }
    const bool copyAvx2 = ft && UseAvx2() && !linear && ft->affine && d.ztst == 1 && d.zmsk &&
                          RowCursor(*d.fl, d.fbp, d.fbw, py0).colPart != nullptr;
    // The alpha test's outcomes as the tables hold them (kept with them for
    // the next sprite in the same state).
    const std::int32_t* const fail32 = copyAvx2 ? ft->fail32 : nullptr;
    const int failLo = copyAvx2 ? ft->failLo : 256, failHi = copyAvx2 ? ft->failHi : 256;
    // Groups of eight pixels whose texels lie in two neighbouring texel
    // column groups are copied from whole columns (see CopyPlan), where the
    // frame and the texture share no memory.
    thread_local CopyPlan plan;
    bool planned = false;
    if (copyAvx2 && d.fl->pairs32 && d.tl->pairs32) {
        const Footprint fp = FootprintOf(*d.fl, d.fbp, d.fbw, py0, py1, px1);
        const Footprint tp = FootprintOf(*d.tl, d.tbp[0], d.tbw[0], 0, (1 << d.th) - 1, (1 << d.tw) - 1);
        planned = Apart(fp, tp);
        if (planned) plan.Make(tf.colPart, texCols, px0, n);
    }
    CopyColour colour;
    if (ft) colour = {ft->keep, ft->fixed, d.fba ? 0x80000000u : 0u, fail32, failLo, failHi};
    const int* const vs = rowMemo.Get(py0, ya, nRows, wy, v0, v1, t0, t1, q, d.fst, d.th, [&](int py) {
        const double ty = wy > 0 ? (py * 16.0 - ya) / wy : 0;
        return d.fst ? int(std::floor(v0 + (v1 - v0) * ty)) : TexAxis(false, 0, float(t0 + (t1 - t0) * ty), q, d.th);
    });
    // Nearest texels: every frame row's texture row.
    thread_local TexRowMemo texRowMemo;
    const std::uint32_t* const texRows = linear ? nullptr : texRowMemo.Get(tf, vs, nRows, rowMemo.Made());
    for (int py = py0; py <= py1; ++py) {
        // Where every group of a row is planned (the movie's strips), row
        // pairs go in one loop; the pair it stops before (rows that do not
        // share their columns, a pixel failing the alpha test) goes below.
        if (planned && py < py1) {
            const std::size_t pairs = static_cast<std::size_t>(py1 - py + 1) / 2;
            const std::size_t k = plan.CopyRowPairs(m, texRows + (py - py0), *d.fl, d.fbp, d.fbw, py, pairs, colour);
            if (k) {
                written += 2 * n * k;
                tCounts.block += 2 * n * k;
                py += 2 * static_cast<int>(k) - 1;
                continue;
            }
        }
        // The copies neither test nor write depth (ZTST always, ZMSK): their
        // rows take the frame's cursor for the depth's, unused (a reference:
        // a copy of the cursor just made would wait for its stores).
        const RowCursor fc(*d.fl, d.fbp, d.fbw, py);
        std::optional<RowCursor> depth;
        if (!copyAvx2) depth.emplace(*d.zl, d.zbp, d.fbw, py);
        const RowCursor& zc = copyAvx2 ? fc : *depth;
        const int v = vs[py - py0];
        if (ft) {
            auto rowWith = [&](auto fetch) {
                const bool za = d.ztst == 1, id = ft->affine;
                written += za ? (id ? SpriteRowFlat<true, true>(d, *ft, m, fc, zc, px0, n, fz, fetch)
                                    : SpriteRowFlat<true, false>(d, *ft, m, fc, zc, px0, n, fz, fetch))
                              : (id ? SpriteRowFlat<false, true>(d, *ft, m, fc, zc, px0, n, fz, fetch)
                                    : SpriteRowFlat<false, false>(d, *ft, m, fc, zc, px0, n, fz, fetch));
            };
            if (linear) {
                int vv = v - 8;
                std::uint32_t ra = tf.Row(tf.WrapV(vv >> 4)), rb = tf.Row(tf.WrapV((vv >> 4) + 1));
                int fv = vv & 15;
                rowWith([&](std::size_t i) {
                    return TexFetch::Mix(load(ra + colA[i]), load(ra + colB[i]), load(rb + colA[i]),
                                         load(rb + colB[i]), fus[i], fv);
                });
            } else {
                const std::uint32_t row = texRows[py - py0];
                if (copyAvx2) {
                    // Pixels from-to of one row: planned groups from whole
                    // texel columns, the rest in steps of eight while every
                    // pixel passes, else per pixel.
                    auto copyRow = [&](const RowCursor& rc, const RowCursor& rz, std::uint32_t tr, std::size_t from,
                                       std::size_t to) {
                        std::size_t done = from;
                        while (done < to) {
                            std::size_t part = to - done;
                            if (planned) {
                                if (plan.Starts(done)) {
                                    const std::size_t k = plan.CopyRow(m, tr, rc, done, to, colour);
                                    done += k;
                                    written += k;
                                    tCounts.block += k;
                                    if (k) continue;
                                    part = 8; // a pixel fails the alpha test: this group below
                                } else {
                                    part = std::min(part, plan.UntilNext(done));
                                }
                            }
                            const std::size_t end = done + part;
                            std::size_t k = SpriteRowCopyAvx2(m, colA + done, tr, rc, px0 + static_cast<int>(done),
                                                              part, fail32, failLo, failHi, ft->keep, ft->fixed,
                                                              d.fba ? 0x80000000u : 0u, d.fl->pairs32);
                            done += k;
                            written += k;
                            tCounts.block += k;
                            if (done == end) continue;
                            std::size_t step = std::min<std::size_t>(8, end - done);
                            written += SpriteRowFlat<true, true>(d, *ft, m, rc, rz, px0 + static_cast<int>(done), step,
                                                                 fz, [&](std::size_t j) { return load(tr + colA[done + j]); });
                            done += step;
                        }
                    };
                    // A row and the next that shares its column pairs go
                    // together: their planned groups fill whole 64-byte
                    // columns (a group where a pixel fails the alpha test
                    // goes row by row).
                    if (planned && py < py1) {
                        const RowCursor fcB(*d.fl, d.fbp, d.fbw, py + 1);
                        if (fcB.colPart == fc.colPart && fcB.rowBase == fc.rowBase + 8) {
                            const RowCursor& zcB = fcB; // no depth: see zc
                            const std::uint32_t rowB = texRows[py + 1 - py0];
                            std::size_t done = 0;
                            while (done < n) {
                                if (plan.Starts(done)) {
                                    const std::size_t k = plan.CopyRowPair(m, row, rowB, fc, done, colour);
                                    done += k;
                                    written += 2 * k;
                                    tCounts.block += 2 * k;
                                    if (k) continue;
                                    copyRow(fc, zc, row, done, done + 8);
                                    copyRow(fcB, zcB, rowB, done, done + 8);
                                    done += 8;
                                    continue;
                                }
                                const std::size_t to = done + plan.UntilNext(done);
                                copyRow(fc, zc, row, done, to);
                                copyRow(fcB, zcB, rowB, done, to);
                                done = to;
                            }
                            ++py;
                            continue;
                        }
                    }
                    copyRow(fc, zc, row, 0, n);
                    continue;
                }
                rowWith([&](std::size_t i) { return load(row + colA[i]); });
            }
            continue;
        }
        if (linear) {
            int vv = v - 8;
            std::uint32_t ra = tf.Row(tf.WrapV(vv >> 4)), rb = tf.Row(tf.WrapV((vv >> 4) + 1));
            int fv = vv & 15;
            for (std::size_t i = 0; i < n; ++i) {
                int px = px0 + static_cast<int>(i);
                written += ShadeTex(d, m, fc.At(px), zc.At(px), fz, f.r, f.g, f.b, f.a, [&] {
                    return TexFetch::Mix(load(ra + colA[i]), load(ra + colB[i]), load(rb + colA[i]),
                                         load(rb + colB[i]), fus[i], fv);
                });
            }
        } else {
            const std::uint32_t row = texRows[py - py0];
            for (std::size_t i = 0; i < n; ++i) {
                int px = px0 + static_cast<int>(i);
                written += ShadeTex(d, m, fc.At(px), zc.At(px), fz, f.r, f.g, f.b, f.a,
                                    [&] { return load(row + colA[i]); });
            }
        }
    }
    tCounts.pixels += written;
}

} // namespace platform::hw::gs::detail
