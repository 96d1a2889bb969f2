// Textured triangle spans eight pixels a step (Spans.cpp), beside the
// per-pixel span path in Raster.cpp that they must match byte for byte.
#pragma once

#include <cstdint>

#include "platform/hw/gs/Draw.h"

namespace platform::hw::gs::detail {

// A triangle span's attributes at its first pixel and their steps.
struct TexSpanStart {
    double z, zdx;
    double col[4], coldx[4];
    double u, v, udx, vdx;
    double s, t, q, sdx, tdx, qdx;
};

// Whether a textured triangle's spans (rows py0-py1, columns up to px1) can
// be drawn eight pixels a step by WideTexSpan: a one-level 32-bit texture
// sampled at its nearest texel through S, T, Q (DrawState::texFast), no blend
// and no alpha test that can fail, on a processor with AVX2, and the frame,
// the depth buffer (where it is read or written) and the texture in memory
// apart, so reading eight pixels' depths and texels before writing any of
// them leaves the bytes the per-pixel order would.
bool WideTexSpanFits(const DrawState& d, int py0, int py1, int px1);

// One such span, xl-xr of the rows `fc` (frame) and `zc` (depth): the same
// per-pixel steps as the per-pixel span path (S, T, Q accumulated in double
// pixel by pixel, divided per lane in single precision; depth and colours
// in 16.16 fixed point), tested, shaded and written eight pixels at a time.
// Returns the frame pixels written.
std::uint64_t WideTexSpan(const DrawState& d, const RowCursor& fc, const RowCursor& zc, int xl, int xr,
                          const Frag& flat, const TexSpanStart& st);

} // namespace platform::hw::gs::detail
