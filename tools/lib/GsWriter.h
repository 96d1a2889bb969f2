// Writers of the console's graphics packets: DMA tags, VIF codes, GIF tags
// and GS register values, by their published field layouts. Tests, tools and
// benchmarks build their packets with these.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace tools::gs {

using u64 = std::uint64_t;

// GS register values.
inline u64 Prim(int type, int iip, int tme, int fge, int abe, int fst, int ctxt) {
    return u64(type) | u64(iip) << 3 | u64(tme) << 4 | u64(fge) << 5 | u64(abe) << 6 | u64(fst) << 8 | u64(ctxt) << 9;
}
inline u64 Rgbaq(int r, int g, int b, int a, float q = 1.0f) {
    std::uint32_t qb;
    std::memcpy(&qb, &q, 4);
    return u64(r & 0xFF) | u64(g & 0xFF) << 8 | u64(b & 0xFF) << 16 | u64(a & 0xFF) << 24 | u64(qb) << 32;
}
inline u64 St(float s, float t) {
    std::uint32_t sb, tb;
    std::memcpy(&sb, &s, 4);
    std::memcpy(&tb, &t, 4);
    return u64(sb) | u64(tb) << 32;
}
inline u64 Uv(int u, int v) { return u64(u & 0x3FFF) | u64(v & 0x3FFF) << 16; }
// x, y in 12.4.
inline u64 Xyz(int x, int y, std::uint32_t z) { return u64(x & 0xFFFF) | u64(y & 0xFFFF) << 16 | u64(z) << 32; }
inline u64 Xyzf(int x, int y, std::uint32_t z, int f) {
    return u64(x & 0xFFFF) | u64(y & 0xFFFF) << 16 | u64(z & 0xFFFFFF) << 32 | u64(f & 0xFF) << 56;
}
inline u64 Frame(int fbp, int fbw, int psm, std::uint32_t mask) {
    return u64(fbp) | u64(fbw) << 16 | u64(psm) << 24 | u64(mask) << 32;
}
inline u64 Zbuf(int zbp, int psm, int zmsk) { return u64(zbp) | u64(psm & 0xF) << 24 | u64(zmsk) << 32; }
inline u64 Xyoffset(int ofx, int ofy) { return u64(ofx & 0xFFFF) | u64(ofy & 0xFFFF) << 32; }
inline u64 Scissor(int x0, int x1, int y0, int y1) { return u64(x0) | u64(x1) << 16 | u64(y0) << 32 | u64(y1) << 48; }
inline u64 TestReg(int ate, int atst, int aref, int afail, int zte, int ztst) {
    return u64(ate) | u64(atst) << 1 | u64(aref) << 4 | u64(afail) << 12 | u64(zte) << 16 | u64(ztst) << 17;
}
inline u64 Alpha(int a, int b, int c, int d, int fix) {
    return u64(a) | u64(b) << 2 | u64(c) << 4 | u64(d) << 6 | u64(fix) << 32;
}
inline u64 Tex0(int tbp, int tbw, int psm, int tw, int th, int tcc, int tfx, int cbp = 0, int cpsm = 0, int csm = 0,
                int csa = 0, int cld = 0) {
    return u64(tbp) | u64(tbw) << 14 | u64(psm) << 20 | u64(tw) << 26 | u64(th) << 30 | u64(tcc) << 34 |
           u64(tfx) << 35 | u64(cbp) << 37 | u64(cpsm) << 51 | u64(csm) << 55 | u64(csa) << 56 | u64(cld) << 61;
}
inline u64 Tex1(int lcm, int mxl, int mmag, int mmin, int mtba, int l, int k) {
    return u64(lcm) | u64(mxl) << 2 | u64(mmag) << 5 | u64(mmin) << 6 | u64(mtba) << 9 | u64(l) << 19 |
           u64(k & 0xFFF) << 32;
}
inline u64 Clamp(int wms, int wmt, int minu, int maxu, int minv, int maxv) {
    return u64(wms) | u64(wmt) << 2 | u64(minu) << 4 | u64(maxu) << 14 | u64(minv) << 24 | u64(maxv) << 34;
}
inline u64 Bitbltbuf(int sbp, int sbw, int spsm, int dbp, int dbw, int dpsm) {
    return u64(sbp) | u64(sbw) << 16 | u64(spsm) << 24 | u64(dbp) << 32 | u64(dbw) << 48 | u64(dpsm) << 56;
}
inline u64 Trxpos(int sx, int sy, int dx, int dy) { return u64(sx) | u64(sy) << 16 | u64(dx) << 32 | u64(dy) << 48; }
inline u64 Trxreg(int w, int h) { return u64(w) | u64(h) << 32; }

// A GIF tag's lower 64 bits.
inline u64 GifTagLo(int nloop, int eop, int pre, int prim, int flg, int nreg) {
    return u64(nloop & 0x7FFF) | u64(eop) << 15 | u64(pre) << 46 | u64(prim & 0x7FF) << 47 | u64(flg) << 58 |
           u64(nreg & 0xF) << 60;
}
// DMA source-chain tag (lower 64 bits).
inline u64 DmaTag(int qwc, int id, std::uint32_t addr, int irq = 0) {
    return u64(qwc & 0xFFFF) | u64(id & 7) << 28 | u64(irq) << 31 | u64(addr) << 32;
}
// VIF codes.
inline std::uint32_t VifCode(int cmd, int num, int imm) {
    return std::uint32_t(cmd) << 24 | std::uint32_t(num & 0xFF) << 16 | std::uint32_t(imm & 0xFFFF);
}

// A packet of quadwords.
class Packet {
public:
    void Qword(u64 lo, u64 hi) {
        q_.push_back(lo);
        q_.push_back(hi);
    }
    void Words(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
        Qword(u64(a) | u64(b) << 32, u64(c) | u64(d) << 32);
    }
    void GifTag(int nloop, int eop, int pre, int prim, int flg, int nreg, u64 regs) {
        Qword(GifTagLo(nloop, eop, pre, prim, flg, nreg), regs);
    }
    // An A+D packet: tag (NLOOP = count, EOP) then the writes.
    void AD(std::uint32_t reg, u64 value) { Qword(value, reg); }
    void ADBlock(const std::vector<std::pair<std::uint32_t, u64>>& writes, int eop = 1) {
        GifTag(static_cast<int>(writes.size()), eop, 0, 0, 0, 1, 0xE);
        for (auto& w : writes) AD(w.first, w.second);
    }
    std::size_t Qwords() const { return q_.size() / 2; }
    const std::uint8_t* Bytes() const { return reinterpret_cast<const std::uint8_t*>(q_.data()); }
    std::vector<u64>& Raw() { return q_; }
    // Copies the packet to `dst` (16-byte aligned, Qwords() x 16 bytes).
    void CopyTo(void* dst) const { std::memcpy(dst, q_.data(), q_.size() * 8); }

private:
    std::vector<u64> q_;
};

// The 96 page-converting sprites: one 64 x 32 block of 32-bit pixels read as
// 8-bit texels, each sprite pixel landing on the pixel whose byte it reads
// (UV, XYZF2 pairs in REGLIST mode; rows from 1024).
Packet BtoAPacket();

} // namespace tools::gs
