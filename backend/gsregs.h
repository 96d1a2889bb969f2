// GS register values by their published field layouts.
#pragma once

#include <cstdint>

namespace gs {

// Packs GS register values at compile time or run time, one function per register layout, with the
// enums supplying formats, texture functions and register numbers. Arguments are cut to their
// field width before shifting, so an oversized value loses its high bits instead of spilling into
// its neighbour. The functions only build the 64-bit value; the caller pairs it with a register
// number when sending it.
enum Psm : unsigned {
    PSMCT32 = 0x00, PSMCT24 = 0x01, PSMCT16 = 0x02, PSMCT16S = 0x0A, PSMT8 = 0x13,
    PSMZ32 = 0x30, PSMZ24 = 0x31, PSMZ16 = 0x32, PSMZ16S = 0x3A,
};
enum Tfx : unsigned { MODULATE = 0, DECAL = 1, HIGHLIGHT = 2, HIGHLIGHT2 = 3 };

using u64 = std::uint64_t;

// Register numbers.
enum Reg : std::uint8_t {
    // The _1 and _2 registers belong to the two drawing contexts; kCTXT2 in PRIM selects the
    // second.
    PRIM = 0x00, RGBAQ = 0x01, ST = 0x02, UV = 0x03, XYZF2 = 0x04, XYZ2 = 0x05,
    TEX0_1 = 0x06, TEX0_2 = 0x07, CLAMP_1 = 0x08, CLAMP_2 = 0x09, FOG = 0x0A,
    XYZF3 = 0x0C, XYZ3 = 0x0D, TEX1_1 = 0x14, TEX1_2 = 0x15, TEX2_1 = 0x16,
    TEX2_2 = 0x17, XYOFFSET_1 = 0x18, XYOFFSET_2 = 0x19, PRMODECONT = 0x1A,
    PRMODE = 0x1B, TEXCLUT = 0x1C, SCANMSK = 0x22, MIPTBP1_1 = 0x34,
    MIPTBP1_2 = 0x35, MIPTBP2_1 = 0x36, MIPTBP2_2 = 0x37, TEXA = 0x3B,
    FOGCOL = 0x3D, TEXFLUSH = 0x3F, SCISSOR_1 = 0x40, SCISSOR_2 = 0x41,
    ALPHA_1 = 0x42, ALPHA_2 = 0x43, DIMX = 0x44, DTHE = 0x45, COLCLAMP = 0x46,
    TEST_1 = 0x47, TEST_2 = 0x48, PABE = 0x49, FBA_1 = 0x4A, FBA_2 = 0x4B,
    FRAME_1 = 0x4C, FRAME_2 = 0x4D, ZBUF_1 = 0x4E, ZBUF_2 = 0x4F,
    BITBLTBUF = 0x50, TRXPOS = 0x51, TRXREG = 0x52, TRXDIR = 0x53,
};

// Bits set in fbmsk are protected from writing, so the default 0 writes all of them. Frame(0x8C,
// 10, PSMCT32) gives 0xA008C.
constexpr u64 Frame(unsigned fbp, unsigned fbw, unsigned psm, std::uint32_t fbmsk = 0) {
    return u64(fbp & 0x1FF) | (u64(fbw & 0x3F) << 16) | (u64(psm & 0x3F) << 24) | (u64(fbmsk) << 32);
}
// The display buffer register (DISPFB1/2): its fields sit elsewhere than the
// drawing FRAME register's.
constexpr u64 DispFb(unsigned fbp, unsigned fbw, unsigned psm, unsigned dbx = 0, unsigned dby = 0) {
    return u64(fbp & 0x1FF) | (u64(fbw & 0x3F) << 9) | (u64(psm & 0x1F) << 15) | (u64(dbx & 0x7FF) << 32) |
           (u64(dby & 0x7FF) << 43);
}
// Only the low four bits of the format are stored, so the PSMZ values can be passed directly: 0x3A
// becomes 0xA.
constexpr u64 Zbuf(unsigned zbp, unsigned psm, unsigned zmsk) {
    return u64(zbp & 0x1FF) | (u64(psm & 0xF) << 24) | (u64(zmsk & 1) << 32);
}
// Offsets are already in 12.4 fixed point: 1728 pixels is passed as 27648.
constexpr u64 XyOffset(unsigned ofx, unsigned ofy) {
    return u64(ofx & 0xFFFF) | (u64(ofy & 0xFFFF) << 32);
}
// Both limits are inclusive and the x pair comes first: 640 by 448 is Scissor(0, 639, 0, 447).
constexpr u64 Scissor(unsigned x0, unsigned x1, unsigned y0, unsigned y1) {
    return u64(x0 & 0x7FF) | (u64(x1 & 0x7FF) << 16) | (u64(y0 & 0x7FF) << 32) | (u64(y1 & 0x7FF) << 48);
}
constexpr u64 Texa(unsigned ta0, unsigned aem, unsigned ta1) {
    return u64(ta0 & 0xFF) | (u64(aem & 1) << 15) | (u64(ta1 & 0xFF) << 32);
}
constexpr u64 Tex0(unsigned tbp0, unsigned tbw, unsigned psm, unsigned tw, unsigned th,
                   unsigned tcc, unsigned tfx, unsigned cbp = 0, unsigned cpsm = 0,
                   unsigned csm = 0, unsigned csa = 0, unsigned cld = 0) {
    // tw and th are base-2 logarithms, 8 for 256 texels. th straddles bit 32, so widening before
    // the shift matters.
    return u64(tbp0 & 0x3FFF) | (u64(tbw & 0x3F) << 14) | (u64(psm & 0x3F) << 20) |
           (u64(tw & 0xF) << 26) | (u64(th & 0xF) << 30) | (u64(tcc & 1) << 34) |
           (u64(tfx & 3) << 35) | (u64(cbp & 0x3FFF) << 37) | (u64(cpsm & 0xF) << 51) |
           (u64(csm & 1) << 55) | (u64(csa & 0x1F) << 56) | (u64(cld & 7) << 61);
}
// A, B, D: 0 Cs, 1 Cd, 2 zero. C: 0 As, 1 Ad, 2 FIX.
constexpr u64 Alpha(unsigned a, unsigned b, unsigned c, unsigned d, unsigned fix) {
    // The blend is (A - B) * C / 128 + D; ordinary source-alpha blending is Alpha(0, 1, 0, 1, 0),
    // or 0x44.
    return u64(a & 3) | (u64(b & 3) << 2) | (u64(c & 3) << 4) | (u64(d & 3) << 6) | (u64(fix & 0xFF) << 32);
}
// PRIM bits.
constexpr unsigned kSprite = 6, kTriangle = 3, kIIP = 0x8, kTME = 0x10, kFGE = 0x20,
                   kABE = 0x40, kFST = 0x100, kCTXT2 = 0x200;
constexpr u64 Rgbaq(unsigned r, unsigned g, unsigned b, unsigned a, float q = 0.0f) {
    // q is stored as its raw float bits, not converted to an integer.
    return u64(r & 0xFF) | (u64(g & 0xFF) << 8) | (u64(b & 0xFF) << 16) | (u64(a & 0xFF) << 24) |
           (u64(__builtin_bit_cast(std::uint32_t, q)) << 32);
}
// UV in 10.4 fixed point from texel units.
constexpr u64 Uv(float u, float v) {
    // Inputs must not be negative, as that conversion to unsigned is undefined; 1.5 becomes 24.
    return u64(unsigned(u * 16.0f) & 0x3FFF) | (u64(unsigned(v * 16.0f) & 0x3FFF) << 16);
}
// XYZ2 in 12.4 fixed point from pixel units.
constexpr u64 Xyz(int x, int y, std::uint32_t z = 0) {
    // x and y keep 16 bits, so 4096 wraps to 0.
    return u64(std::uint32_t(x * 16) & 0xFFFF) | (u64(std::uint32_t(y * 16) & 0xFFFF) << 16) | (u64(z) << 32);
}
// Takes 12.4 values as they are, for positions finer than a pixel.
constexpr u64 XyzFixed(unsigned x16, unsigned y16, std::uint32_t z = 0) {
    return u64(x16 & 0xFFFF) | (u64(y16 & 0xFFFF) << 16) | (u64(z) << 32);
}
// Fills only the destination half; the source fields stay 0.
constexpr u64 BitBltBuf(unsigned dbp, unsigned dbw, unsigned dpsm) {
    return (u64(dbp & 0x3FFF) << 32) | (u64(dbw & 0x3F) << 48) | (u64(dpsm & 0x3F) << 56);
}
constexpr u64 TrxReg(unsigned w, unsigned h) { return u64(w & 0xFFF) | (u64(h & 0xFFF) << 32); }
// TEST: ATE, ATST, AREF, AFAIL, ZTE, ZTST.
constexpr u64 Test(unsigned ate, unsigned atst, unsigned aref, unsigned afail, unsigned zte, unsigned ztst) {
    // Test(1, 1, 0, 0, 1, kZGequal) gives 0x50003: 3 from the alpha test, 0x10000 and 0x40000 from
    // the depth test.
    return u64(ate & 1) | (u64(atst & 7) << 1) | (u64(aref & 0xFF) << 4) | (u64(afail & 3) << 12) |
           (u64(zte & 1) << 16) | (u64(ztst & 3) << 17);
}
constexpr unsigned kZAlways = 1, kZGequal = 2;

} // namespace gs
