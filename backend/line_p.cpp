// Debug lines: queue, clip against the screen cone's side planes, project and
// send as GS lines.
#include "backend/line_p.h"

#include <cmath>
#include <cstring>

#include "backend/camera.h"
#include "backend/renderer.h"
#include "backend/view.h"

using MathLib::Vec4f;

namespace {

// Collects coloured 3D lines in a fixed store and turns them into GS packets once per RenderLines
// call. Add fills the store; RenderLines clips each line against mClipPlanes, drops those that
// cannot be projected, and writes the rest to the renderer's DMA stream. Clipping happens in world
// space, before the camera matrix is applied. The queue ends up empty even when nothing could be
// drawn.
constexpr std::uint64_t kPrimLineBlended = 0x49;
constexpr std::uint64_t kPrimLine = 0x09;

// Builds the low half of a GIF tag: loop count, end-of-packet bit, PRIM enabled with its value,
// packed format and two registers per loop.
std::uint64_t TagLo(std::uint32_t nloop, std::uint64_t prim) {
    return (nloop & 0x7FFFu) | (std::uint64_t(1) << 15) | (std::uint64_t(1) << 46) | (prim << 47) |
           (std::uint64_t(0) << 58) | (std::uint64_t(2) << 60);
}

// Signed distance scaled by the plane normal's length; Clip keeps the side where it is zero or
// more.
float PlaneDot(const Vec4f& p, const Vec4f& v) { return p.x * v.x + p.y * v.y + p.z * v.z + p.w; }

Vec4f Lerp(const Vec4f& a, const Vec4f& b, float t) {
    return Vec4f{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
}

// Truncation toward zero that saturates to the 32-bit range (NaN gives 0).
std::int32_t SatInt(float v) {
    // NaN is the only value unequal to itself. The limits come before the cast because converting
    // an out-of-range float is undefined.
    if (!(v == v)) return 0;
    if (v >= 2147483520.0f) return 2147483647;
    if (v <= -2147483648.0f) return -2147483647 - 1;
    return std::int32_t(v);
}

// A colour component clamped to 0-255, then truncated.
std::uint32_t ColourByte(float v) {
    // Written as a negated test so that NaN also gives 0.
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return std::uint32_t(v);
}

// Clips one line against the planes; false when nothing of it is left.
bool Clip(DbgLine& l, const viewplanes& planes) {
    for (int k = 0; k < planes.mCount && k < 9; ++k) {
        const Vec4f& p = planes.mPlanes[k];
        const float d0 = PlaneDot(p, l.mStart), d1 = PlaneDot(p, l.mEnd);
        if (d0 < 0.0f && d1 < 0.0f) return false;
        if (d0 < 0.0f) {
            // Only one end is outside here, so the divisor cannot be 0. With d0 = -1 and d1 = 3, t
            // is 0.25 and the start moves a quarter of the way along, colour included.
            const float t = d0 / (d0 - d1);
            const Vec4f s = l.mStart, sc = l.mStartColour;
            l.mStart = Lerp(s, l.mEnd, t);
            l.mStartColour = Lerp(sc, l.mEndColour, t);
        } else if (d1 < 0.0f) {
            const float t = d0 / (d0 - d1);
            l.mEnd = Lerp(l.mStart, l.mEnd, t);
            l.mEndColour = Lerp(l.mStartColour, l.mEndColour, t);
        }
    }
    return true;
}

// A point in GS coordinates: x and y in 12.4, z shifted left by 4, 16 as the
// fourth word. False when the point projects through the eye (w <= 0).
bool Project(const MathLib::Matrix& m, const Vec4f& p, std::uint32_t out[4]) {
    const Vec4f h = m.TransformPoint(Vec4f{p.x, p.y, p.z, 1.0f});
    if (!(h.w > 0.0f)) return false;
    const float s = 16.0f / h.w;
    out[0] = std::uint32_t(SatInt(h.x * s));
    out[1] = std::uint32_t(SatInt(h.y * s));
    out[2] = std::uint32_t(SatInt(h.z * s));
    out[3] = std::uint32_t(SatInt(h.w * s));
    return true;
}

struct Projected {
    std::uint32_t colour[2][4];
    std::uint32_t xyz[2][4];
};

} // namespace

DbgLineRender::DbgLineRender(int bytes) {
    // 200 bytes make room for 3 lines; sizes below 64, negative ones included, give none and no
    // allocation.
    mCapacity = bytes >= 64 ? bytes >> 6 : 0;
    mLines = mCapacity > 0 ? new DbgLine[std::size_t(mCapacity)] : nullptr;
    mGifTag.lo = TagLo(2, kPrimLineBlended);
    mGifTag.hi = 0x41; // RGBAQ, then XYZF2
}

DbgLineRender::~DbgLineRender() { delete[] mLines; }

void DbgLineRender::Add(Vec4f const& start, Vec4f const& end, Vec4f const& colour) {
    if (mLineCount >= mCapacity) return;
    mLines[mLineCount++] = DbgLine{start, colour, end, colour};
}

void DbgLineRender::RenderLines(TRenderer* renderer) {
    const TCamera* camera = renderer ? renderer->mView.mCamera : nullptr;
    if (!mClipPlanes || !camera || mLineCount <= 0) {
        // Lines are discarded rather than kept, so they cannot pile up over frames without a
        // camera or planes.
        mLineCount = 0;
        return;
    }
    int kept = 0;
    for (int i = 0; i < mLineCount; ++i) {
        DbgLine l = mLines[i];
        // Survivors are packed to the front of the same array; kept never passes i, so no unread
        // line is overwritten.
        if (Clip(l, *mClipPlanes)) mLines[kept++] = l;
    }
    // Only the count is cleared; the records stay in mLines and are read below.
    mLineCount = 0;
    // Project what is left; an end on the eye (w <= 0) drops its line.
    const MathLib::Matrix& m = camera->mWorldToScreen;
    int drawn = 0;
    for (int i = 0; i < kept; ++i) {
        Projected p;
        const DbgLine& l = mLines[i];
        if (!Project(m, l.mStart, p.xyz[0]) || !Project(m, l.mEnd, p.xyz[1])) continue;
        mLines[drawn++] = l;
    }
    DmaStream& s = renderer->mStream;
    for (int first = 0; first < drawn; first += kLinesPerPacket) {
        const int n = drawn - first < kLinesPerPacket ? drawn - first : kLinesPerPacket;
        // Replaces just the loop count and PRIM, keeping the other tag fields. Each line has two
        // vertices, so 3 lines give a count of 6.
        mGifTag.lo = (mGifTag.lo & ~((std::uint64_t(0x7FF) << 47) | 0x7FFFu)) |
                     ((std::uint32_t(2 * n) & 0x7FFEu)) | (kPrimLine << 47);
        // Each line takes four quadwords, plus one for the GIF tag and one for the DMA tag: 3
        // lines need 14, or 224 bytes. If the reservation fails, the remaining lines are lost for
        // this call.
        if (!s.Reserve(std::size_t(16) * (4 * n + 2))) break;
        s.OpenPacket();
        s.SetTagVif(dma::kVifFlushA, dma::kVifDirect + std::uint32_t(4 * n + 1));
        s.PutQuad(mGifTag.lo, mGifTag.hi);
        for (int i = first; i < first + n; ++i) {
            const DbgLine& l = mLines[i];
            const Vec4f* colours[2] = {&l.mStartColour, &l.mEndColour};
            const Vec4f* points[2] = {&l.mStart, &l.mEnd};
            for (int e = 0; e < 2; ++e) {
                const Vec4f& c = *colours[e];
                s.Put32(ColourByte(c.x));
                s.Put32(ColourByte(c.y));
                s.Put32(ColourByte(c.z));
                s.Put32(ColourByte(c.w));
                std::uint32_t xyz[4];
                // The result can be ignored, since the first pass already dropped lines that fail
                // with this matrix.
                Project(m, *points[e], xyz);
                for (std::uint32_t w : xyz) s.Put32(w);
            }
        }
        s.ClosePacket();
    }
}
