// The rasteriser's triangles: edge walking, attribute planes and the span
// paths that leave the per-pixel path's bytes.
#include "platform/hw/gs/RasterSmallIndexed.h"

namespace platform::hw::gs::detail {

void DrawTriangle(const DrawState& d, const Vertex& A, const Vertex& B, const Vertex& C) {
    const Vertex* v[3] = {&A, &B, &C};
    std::int64_t x0 = A.x, y0 = A.y, x1 = B.x, y1 = B.y, x2 = C.x, y2 = C.y;
    std::int64_t area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
    if (area == 0) return;
    if (area < 0) {
        std::swap(v[1], v[2]);
        std::swap(x1, x2);
        std::swap(y1, y2);
        area = -area;
    }
    double det = double(area) / 256.0;
    // Edges: inside when e >= 0 (top-left edges) or e > 0 (others).
    struct Edge {
        std::int64_t a, b, c;
        bool inclusive;
    } e[3];
    std::int64_t xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
    for (int i = 0; i < 3; ++i) {
        int j = (i + 1) % 3;
        std::int64_t ea = ys[i] - ys[j], eb = xs[j] - xs[i];
        e[i] = {ea, eb, -(ea * xs[i] + eb * ys[i]), (ea > 0) || (ea == 0 && eb > 0)};
    }
    std::int64_t minx = std::min({x0, x1, x2}), maxx = std::max({x0, x1, x2});
    std::int64_t miny = std::min({y0, y1, y2}), maxy = std::max({y0, y1, y2});
    int px0 = static_cast<int>(std::max<std::int64_t>((minx + 15) >> 4, d.sx0));
    int px1 = static_cast<int>(std::min<std::int64_t>(maxx >> 4, d.sx1));
    int py0 = static_cast<int>(std::max<std::int64_t>((miny + 15) >> 4, d.sy0));
    int py1 = static_cast<int>(std::min<std::int64_t>(maxy >> 4, d.sy1));
    if (px0 > px1 || py0 > py1) return;
    const Vertex& last = C;
    bool g = d.gouraud;
    Plane pr{}, pg{}, pb{}, pa{}, pf{}, pz, ps{}, pt{}, pq{}, pu{}, pv{};
    pz = MakePlane(v, v[0]->z, v[1]->z, v[2]->z, det);
    if (g) {
        pr = MakePlane(v, v[0]->r, v[1]->r, v[2]->r, det);
        pg = MakePlane(v, v[0]->g, v[1]->g, v[2]->g, det);
        pb = MakePlane(v, v[0]->b, v[1]->b, v[2]->b, det);
        pa = MakePlane(v, v[0]->a, v[1]->a, v[2]->a, det);
        pf = MakePlane(v, v[0]->f, v[1]->f, v[2]->f, det);
    }
    if (d.tme) {
        if (d.fst) {
            pu = MakePlane(v, v[0]->u, v[1]->u, v[2]->u, det);
            pv = MakePlane(v, v[0]->v, v[1]->v, v[2]->v, det);
        } else {
            ps = MakePlane(v, v[0]->s, v[1]->s, v[2]->s, det);
            pt = MakePlane(v, v[0]->t, v[1]->t, v[2]->t, det);
            pq = MakePlane(v, v[0]->q, v[1]->q, v[2]->q, det);
        }
    }
    Frag f = FragOf(last);
    // A flat untextured triangle whose alpha test fails with ZB_ONLY and
    // whose depth is one value writes only that depth (the depth buffer's
    // clear): its rows are stored as they are, in any order.
    const bool depthOnly = !gPlain && !d.tme && !g && d.ate && d.afail == 2 && !AlphaPass(d, f.a) &&
                           (!d.zte || d.ztst == 1) && !d.zmsk && pz.dx == 0 && pz.dy == 0;
    std::uint32_t depthValue = 0;
    // A 16-bit depth whose rows lie in pairs' units (see PairUnits).
    const bool depthUnits = depthOnly && Is16(d.zpsm) && PairUnits(d.zpsm);
    if (depthOnly) {
        // The per-pixel path's depth at any pixel (its steps are 0).
        const std::int64_t zf =
            static_cast<std::int64_t>(std::floor(std::clamp(pz.At(px0, py0), -1099511627776.0, 1099511627776.0) * 65536.0));
        const std::uint32_t z =
            zf <= 0 ? 0u : zf >= (std::int64_t(0xFFFFFFFF) << 16) ? 0xFFFFFFFFu : static_cast<std::uint32_t>(zf >> 16);
        depthValue = z > d.zmax ? d.zmax : z;
    }
    std::optional<TexFetch> tf;
    std::optional<LevelFetch> lf;
    std::optional<NoFetch> nf;
    if (d.texFast) tf.emplace(d);
    else if (d.texSpan) lf.emplace(d);
    else if (!gPlain && !depthOnly && !d.tme && !d.fge && d.fbmsk == 0 && d.fpsm == CT32) nf.emplace(NoFetch{S().vram});
    const bool linear = d.mmag == 1;
    // Eight pixels a step where the span allows it (see WideTexSpanFits),
    // under a frame mask too (the per-pixel spans take none).
    std::optional<WideTexTriangle> wide;
    const bool masked = !gPlain && !depthOnly && d.fbmsk != 0 && d.fpsm == CT32 && !d.fge && (!d.tme || WideTexture(d));
    // A triangle whose box holds a few pixels (a particle's billboard) goes
    // through the per-pixel spans: setting up the eight-pixel ones costs
    // more than they save there.
    constexpr std::int64_t kTinyBox = 32;
    const bool tiny = !masked && std::int64_t(px1 - px0 + 1) * std::int64_t(py1 - py0 + 1) <= kTinyBox;
    if (!tiny && (tf || nf || (lf && d.tpsm == T8) || masked) && WideTexSpanFits(d, py0, py1, px1)) {
        const double coldx[4] = {pr.dx, pg.dx, pb.dx, pa.dx};
        // SpanSimple's depth step, clamped as it clamps it (simple triangles).
        const double zdx = d.simple ? std::clamp(pz.dx, -4294967296.0, 4294967296.0) : pz.dx;
        // The texels its pixels may sample: the planes' values at the box's
        // corners (an 8-bit texture is decoded only there).
        SampledBox box;
        if (d.tme && d.tpsm == T8) {
            const double cx[4] = {double(px0), double(px1), double(px0), double(px1)},
                         cy[4] = {double(py0), double(py0), double(py1), double(py1)};
            double s[4], t[4], q[4];
            for (int i = 0; i < 4; ++i) {
                s[i] = d.fst ? pu.At(cx[i], cy[i]) : ps.At(cx[i], cy[i]);
                t[i] = d.fst ? pv.At(cx[i], cy[i]) : pt.At(cx[i], cy[i]);
                q[i] = d.fst ? 1.0 : pq.At(cx[i], cy[i]);
            }
            box = SampledBoxOf(d, s, t, q);
        }
        wide.emplace(d, zdx, coldx, ps.dx, pt.dx, pq.dx, pu.dx, pv.dx,
                     std::int64_t(px1 - px0 + 1) * std::int64_t(py1 - py0 + 1), box);
    }
    const int kind = gPlain ? -1 : FrameKind(d.fpsm);
    std::uint8_t* m = S().vram;
    std::uint64_t written = 0;
    // Each edge's first or last pixel of a row (the smallest px with
    // base + step x px >= need, or the largest with <=) as a quotient and
    // remainder of the division, carried from row to row: the numerator
    // moves by the same amount every row, so one division per edge finds
    // the quotient's and remainder's change and the rows only add. Edges
    // bounding rows from the left and from the right are walked apart (one
    // or two each, a second that binds nothing where there is one); a
    // horizontal edge only limits the rows.
    struct EdgeWalk {
        std::int64_t q = 0, r = 0, dq = 0, dr = 0, div = 1;
    };
    auto floorDiv = [](std::int64_t n, std::int64_t m) { return n >= 0 ? n / m : -((-n + m - 1) / m); };
    for (int i = 0; i < 3; ++i) {
        const Edge& ed = e[i];
        if (ed.a != 0) continue;
        // Inside where b x 16 x py + c >= need.
        const std::int64_t need = ed.inclusive ? 0 : 1, perRow = ed.b * 16;
        if (perRow > 0)
            py0 = static_cast<int>(std::max<std::int64_t>(py0, -floorDiv(ed.c - need, perRow)));
        else
            py1 = static_cast<int>(std::min<std::int64_t>(py1, floorDiv(ed.c - need, -perRow)));
    }
    if (py0 > py1) return;
    EdgeWalk left[2], right[2];
    left[1].q = px0;  // binds nothing: xl starts at px0
    right[1].q = px1; // nor here: xr starts at px1
    int nl = 0, nr = 0;
    for (int i = 0; i < 3; ++i) {
        const Edge& ed = e[i];
        const std::int64_t step = ed.a * 16, need = ed.inclusive ? 0 : 1;
        const std::int64_t base = ed.b * (std::int64_t(py0) * 16) + ed.c, perRow = ed.b * 16;
        if (step == 0) continue;
        if (step > 0) {
            // q = ceil(num / step) with num = need - base; r = q x step - num.
            EdgeWalk& w = left[nl++];
            const std::int64_t num = need - base;
            w.div = step;
            w.q = -floorDiv(-num, step);
            w.r = w.q * step - num;
            w.dq = floorDiv(-perRow, step); // num moves by -perRow a row
            w.dr = -perRow - w.dq * step;
        } else {
            // q = floor(num / m) with num = base - need, m = -step; r = num - q x m.
            EdgeWalk& w = right[nr++];
            const std::int64_t num = base - need, m = -step;
            w.div = m;
            w.q = floorDiv(num, m);
            w.r = num - w.q * m;
            w.dq = floorDiv(perRow, m);
            w.dr = perRow - w.dq * m;
        }
    }
    // The frame and depth lines of the rows ahead are fetched while the
    // rows before them are drawn: a small triangle's first rows over its
    // whole box, then each row kAhead rows below the span being drawn
    // (widened by a group each side, as the edges move). Memory is only
    // read early; the pixels are unchanged.
    constexpr int kAhead = 4;
    // A tiny triangle's row or two is drawn at once: nothing to fetch ahead.
    const bool ahead = (tf || lf || wide) && !tiny;
    auto fetchRow = [&](int py, int xa, int xb) {
        const RowCursor fr(*d.fl, d.fbp, d.fbw, py), zr(*d.zl, d.zbp, d.fbw, py);
        const bool z = d.ztst >= 2 || !d.zmsk;
        for (int x = std::max(xa, px0) & ~7; x <= xb; x += 8) {
            _mm_prefetch(reinterpret_cast<const char*>(m + fr.At(x)), _MM_HINT_T0);
            if (z) _mm_prefetch(reinterpret_cast<const char*>(m + zr.At(x)), _MM_HINT_T0);
        }
    };
    if (ahead && px1 - px0 < 64)
        for (int py = py0; py <= std::min(py1, py0 + kAhead - 1); ++py) fetchRow(py, px0, px1);
    for (int py = py0; py <= py1; ++py) {
        // The row's span: where all three edges hold.
        if (py > py0)
            for (int i = 0; i < 2; ++i) {
                // Without branches: which way the remainder goes changes
                // from row to row.
                // num + D = (q + dq) x div - (r - dr); a borrow takes one more.
                EdgeWalk& l = left[i];
                l.r -= l.dr;
                const std::int64_t borrow = l.r >> 63; // -1 when r < 0
                l.r += l.div & borrow;
                l.q += l.dq - borrow;
                // num + D = (q + dq) x div + (r + dr); a carry gives one more.
                EdgeWalk& w = right[i];
                w.r += w.dr - w.div;
                const std::int64_t keep = w.r >> 63; // -1 when r + dr < div
                w.r += w.div & keep;
                w.q += w.dq + 1 + keep;
            }
        const int xl = static_cast<int>(std::min<std::int64_t>(std::max({left[0].q, left[1].q, std::int64_t(px0)}), px1 + 1));
        const int xr = static_cast<int>(std::max<std::int64_t>(std::min({right[0].q, right[1].q, std::int64_t(px1)}), px0 - 1));
        if (xl > xr) continue;
        if (depthOnly) {
            const RowCursor zc(*d.zl, d.zbp, d.fbw, py);
            if (depthUnits) {
                DepthRow16(m, zc, xl, xr, static_cast<std::uint16_t>(depthValue));
            } else if (zc.colPart && Is16(d.zpsm)) {
                const std::uint16_t z16 = static_cast<std::uint16_t>(depthValue);
                for (int x = xl; x <= xr; ++x)
                    std::memcpy(m + ((zc.rowBase + zc.colPart[std::uint32_t(x) & 2047]) & (kVramBytes - 1)), &z16, 2);
            } else {
                for (int x = xl; x <= xr; ++x) StoreAt(m, d.zpsm, zc.At(x), depthValue);
            }
            continue;
        }
        if (ahead && py + kAhead <= py1) fetchRow(py + kAhead, xl - 8, std::min(xr + 8, px1));
        double fy = py, fx = xl;
        if (d.simple && !d.fge) {
            // Gouraud spans of 16 pixels or more: SpanSimple's steps eight
            // pixels at a time, its depth at the row's start clamped as it
            // clamps it (shorter spans and flat colours go faster its own way).
            if (wide && g && xr - xl >= 15) {
                const RowCursor fc(*d.fl, d.fbp, d.fbw, py), zc(*d.zl, d.zbp, d.fbw, py);
                const double z0 = std::clamp(pz.At(fx, fy), -1.0, 4294967296.0);
                const WideTexTriangle::Row row{z0, {pr.At(fx, fy), pg.At(fx, fy), pb.At(fx, fy), pa.At(fx, fy)}, 0, 0, 0};
                written += wide->Span(fc, zc, xl, xr, f, row);
                continue;
            }
            if (g) {
                double col[4] = {pr.At(fx, fy), pg.At(fx, fy), pb.At(fx, fy), pa.At(fx, fy)};
                double dx[4] = {pr.dx, pg.dx, pb.dx, pa.dx};
                SpanSimple(d, py, xl, xr, pz.At(fx, fy), pz.dx, f, col, dx);
            } else {
                SpanSimple(d, py, xl, xr, pz.At(fx, fy), pz.dx, f, nullptr, nullptr);
            }
            continue;
        }
        double z = pz.At(fx, fy), r = 0, gg = 0, b = 0, a = 0, fo = 0, u = 0, vv = 0, ss = 0, tt = 0, qq = 0;
        if (g) {
            r = pr.At(fx, fy); gg = pg.At(fx, fy); b = pb.At(fx, fy); a = pa.At(fx, fy); fo = pf.At(fx, fy);
        }
        if (d.tme) {
            if (d.fst) { u = pu.At(fx, fy); vv = pv.At(fx, fy); }
            else { ss = ps.At(fx, fy); tt = pt.At(fx, fy); qq = pq.At(fx, fy); }
        }
        if (masked && wide) {
            const RowCursor fc(*d.fl, d.fbp, d.fbw, py), zc(*d.zl, d.zbp, d.fbw, py);
            written += wide->Span(fc, zc, xl, xr, f, {z, {r, gg, b, a}, ss, tt, qq, u, vv});
            continue;
        }
        if (nf) {
            RowCursor fc(*d.fl, d.fbp, d.fbw, py), zc(*d.zl, d.zbp, d.fbw, py);
            if (wide) {
                written += wide->Span(fc, zc, xl, xr, f, {z, {r, gg, b, a}, 0, 0, 0});
                continue;
            }
            TexSpanStart st{z, pz.dx, {r, gg, b, a}, {pr.dx, pg.dx, pb.dx, pa.dx}, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
            written += g ? SpanTex<false, true, true>(d, *nf, fc, zc, xl, xr, f, st)
                         : SpanTex<false, false, true>(d, *nf, fc, zc, xl, xr, f, st);
            continue;
        }
        if (tf || lf) {
            RowCursor fc(*d.fl, d.fbp, d.fbw, py), zc(*d.zl, d.zbp, d.fbw, py);
            if (wide) {
                written += wide->Span(fc, zc, xl, xr, f, {z, {r, gg, b, a}, ss, tt, qq, u, vv});
                continue;
            }
            TexSpanStart st{z, pz.dx, {r, gg, b, a}, {pr.dx, pg.dx, pb.dx, pa.dx}, u, vv, pu.dx, pv.dx, ss, tt, qq,
                            ps.dx, pt.dx, pq.dx};
            auto run = [&](auto lin, auto gou, auto fst) {
                constexpr bool L = decltype(lin)::value, G = decltype(gou)::value, F = decltype(fst)::value;
                written += tf ? SpanTex<L, G, F>(d, *tf, fc, zc, xl, xr, f, st)
                              : SpanTex<L, G, F>(d, *lf, fc, zc, xl, xr, f, st);
            };
            using T = std::true_type;
            using N = std::false_type;
            if (linear) {
                if (g) d.fst ? run(T{}, T{}, T{}) : run(T{}, T{}, N{});
                else d.fst ? run(T{}, N{}, T{}) : run(T{}, N{}, N{});
            } else {
                if (g) d.fst ? run(N{}, T{}, T{}) : run(N{}, T{}, N{});
                else d.fst ? run(N{}, N{}, T{}) : run(N{}, N{}, N{});
            }
            continue;
        }
        // Attributes step along the row in 16.16 fixed point (perspective
        // S, T, Q in floating point).
        auto fix = [](double v) {
            return static_cast<std::int64_t>(std::floor(std::clamp(v, -1099511627776.0, 1099511627776.0) * 65536.0));
        };
        auto ch = [](std::int64_t v) { return v < 0 ? 0 : v >= (255 << 16) ? 255 : int(v >> 16); };
        std::int64_t zf = fix(z), zdf = fix(pz.dx);
        std::int64_t cf[5] = {fix(r), fix(gg), fix(b), fix(a), fix(fo)};
        std::int64_t cdf[5] = {fix(pr.dx), fix(pg.dx), fix(pb.dx), fix(pa.dx), fix(pf.dx)};
        std::int64_t uf = fix(u), vf = fix(vv), udf = fix(pu.dx), vdf = fix(pv.dx);
        // The general span path where the frame's format has one (Plot's
        // steps with the row's addresses resolved once).
        std::optional<RowCursor> fc, zc;
        if (kind >= 0) {
            fc.emplace(*d.fl, d.fbp, d.fbw, py);
            zc.emplace(*d.zl, d.zbp, d.fbw, py);
        }
        for (int px = xl; px <= xr; ++px) {
            f.z = zf <= 0 ? 0u : zf >= (std::int64_t(0xFFFFFFFF) << 16) ? 0xFFFFFFFFu : static_cast<std::uint32_t>(zf >> 16);
            zf += zdf;
            if (g) {
                f.r = ch(cf[0]);
                f.g = ch(cf[1]);
                f.b = ch(cf[2]);
                f.a = ch(cf[3]);
                f.fog = ch(cf[4]);
                for (int k = 0; k < 5; ++k) cf[k] += cdf[k];
            }
            if (d.tme) {
                if (d.fst) {
                    f.u = static_cast<int>(uf >> 16);
                    f.v = static_cast<int>(vf >> 16);
                    uf += udf;
                    vf += vdf;
                } else {
                    f.s = float(ss);
                    f.t = float(tt);
                    f.q = float(qq);
                    ss += ps.dx; tt += pt.dx; qq += pq.dx;
                }
            }
            if (kind < 0) {
                Plot(d, px, py, f);
                continue;
            }
            auto texel = [&] {
                return Sample(d, TexAxis(d.fst, f.u, f.s, f.q, d.tw), TexAxis(d.fst, f.v, f.t, f.q, d.th), f.q);
            };
            const std::uint32_t fz = f.z > d.zmax ? d.zmax : f.z;
            const std::uint32_t fa = fc->At(px), za = zc->At(px);
            written += kind == 0   ? ShadeAt<0>(d, m, fa, za, px, py, fz, f.r, f.g, f.b, f.a, f.fog, texel)
                       : kind == 1 ? ShadeAt<1>(d, m, fa, za, px, py, fz, f.r, f.g, f.b, f.a, f.fog, texel)
                                   : ShadeAt<2>(d, m, fa, za, px, py, fz, f.r, f.g, f.b, f.a, f.fog, texel);
        }
    }
    tCounts.pixels += written;
}

} // namespace platform::hw::gs::detail
