// Stand-in for the graphics library over the host's GS, GIF and DMA
// controller: video mode, double buffer, synchronisation, image transfers.
#include "platform/ee/libgraph.h"
#include "platform/host/CallLog.h"

#include <string>

#include <cstdio>
#include <cstring>

#include "platform/hw/Dmac.h"
#include "platform/hw/Display.h"
#include "platform/hw/Gif.h"
#include "platform/hw/Gs.h"
#include "platform/hw/Vif.h"
#include "platform/host/Frame.h"
#include "platform/host/Window.h"

namespace {

// Interlaced, NTSC, field mode until sceGsResetGraph stores others; sceGsSetDefDBuff reads these
// values, so the reset has to come before it.
sceGsGParam gParam = {1, 2, 1, 0};
int (*gVCallback)(int) = nullptr;
int gVHandler = 0;

// Copies a register structure's bits into the 64-bit word the GS takes; memcpy avoids the aliasing
// trouble of a pointer cast.
template <class T> u_long Bits(const T& v) {
    u_long r;
    static_assert(sizeof(T) == 8);
    std::memcpy(&r, &v, 8);
    return r;
}
template <class T> T FromBits(u_long r) {
    T v;
    std::memcpy(&v, &r, 8);
    return v;
}

// Every vertical blank: the field changes, the callback runs, and the
// window (when asked for) shows the picture.
void OnVBlank() {
    // The field changes first, so a callback that asks for the field sees the new one.
    platform::hw::display::NextField();
    if (gVCallback) gVCallback(2);
    platform::PresentWindow();
}

void EnsureVBlankHandler() {
    // The stored id keeps the registration single however many calls come here; a second one would
    // advance the field twice in a blank.
    if (gVHandler == 0) gVHandler = platform::AddVBlankHandler(&OnVBlank);
}

void SendPath3(const void* qwords, std::size_t qwc) {
    platform::hw::gif::Feed(3, static_cast<const std::uint8_t*>(qwords), qwc);
}

void FillDrawEnv(sceGsDrawEnv1& d, short psm, short w, short h, short ztest, short zpsm, int fbp, int zbp) {
    std::memset(&d, 0, sizeof d);
    d.frame1.FBP = fbp;
    // Width in units of 64 pixels, rounded up: 640 gives 10, 650 gives 11.
    d.frame1.FBW = (w + 63) / 64;
    d.frame1.PSM = psm;
    d.frame1addr = SCE_GS_FRAME_1;
    d.zbuf1.ZBP = zbp;
    // ZBUF holds only the low four bits of the format: SCE_GS_PSMZ16S, 58 or 0x3A, becomes 0xA.
    d.zbuf1.PSM = zpsm & 0xF;
    // Without a depth buffer, depth writes are masked here and the test below becomes "always", so
    // every pixel passes and no depth is stored.
    d.zbuf1.ZMSK = ztest == SCE_GS_ZNOUSE ? 1 : 0;
    d.zbuf1addr = SCE_GS_ZBUF_1;
    // Offsets are in sixteenths of a pixel: for w = 640, (2048 - 320) * 16 = 27648, which puts
    // primitive coordinate 1728 at the buffer's left edge.
    d.xyoffset1.OFX = (2048 - w / 2) * 16;
    d.xyoffset1.OFY = (2048 - h / 2) * 16;
    d.xyoffset1addr = SCE_GS_XYOFFSET_1;
    d.scissor1.SCAX1 = w - 1;
    d.scissor1.SCAY1 = h - 1;
    d.scissor1addr = SCE_GS_SCISSOR_1;
    d.prmodecont.AC = 1;
    d.prmodecontaddr = SCE_GS_PRMODECONT;
    d.colclamp.CLAMP = 1;
    d.colclampaddr = SCE_GS_COLCLAMP;
    // Dithering is on for the 16-bit colour formats (2 and 10) and off for the 32- and 24-bit ones
    // (0 and 1).
    d.dthe.DTHE = (psm & 0xF) >= 2 ? 1 : 0;
    d.dtheaddr = SCE_GS_DTHE;
    d.test1.ZTE = 1;
    d.test1.ZTST = ztest == SCE_GS_ZNOUSE ? int(SCE_GS_ZALWAYS) : int(ztest);
    d.test1addr = SCE_GS_TEST_1;
}

// Needs d already filled, since it copies d's depth test. Colour and depth stay zero from the
// memset, so the sprite clears to black and, where depth writes are not masked, to depth 0.
void FillClear(sceGsClear& c, const sceGsDrawEnv1& d, short w, short h) {
    std::memset(&c, 0, sizeof c);
    c.testa = d.test1;
    c.testa.ZTST = SCE_GS_ZALWAYS;
    c.testaaddr = SCE_GS_TEST_1;
    c.prim.PRIM = 6;
    c.primaddr = SCE_GS_PRIM;
    c.rgbaqaddr = SCE_GS_RGBAQ;
    c.rgbaq.Q = 0x3F800000;
    // The two corners span the same rectangle that the drawing environment's offset maps to the
    // buffer: for w = 640, X runs from 1728 to 2368, times 16.
    c.xyz2a.X = (2048 - w / 2) * 16;
    c.xyz2a.Y = (2048 - h / 2) * 16;
    c.xyz2aaddr = SCE_GS_XYZ2;
    c.xyz2b.X = (2048 + w / 2) * 16;
    c.xyz2b.Y = (2048 + h / 2) * 16;
    c.xyz2baddr = SCE_GS_XYZ2;
    // Puts back the environment's own test, which the first pair replaced; otherwise later drawing
    // would ignore depth.
    c.testb = d.test1;
    c.testbaddr = SCE_GS_TEST_1;
}

// Pages a w x h buffer of the format takes.
int BufferPages(int psm, int w, int h) {
    int pw = 64, ph = 32;
    if ((psm & 0xF) >= 2) ph = 64; // 16-bit colour and depth formats
    // Partial pages count as whole ones: 640 x 448 takes 10 * 14 = 140 pages in 32-bit colour and
    // 10 * 7 = 70 in 16-bit.
    return ((w + pw - 1) / pw) * ((h + ph - 1) / ph);
}

// Quadwords that follow the tag, worked out from its NLOOP, FLG and NREG. Packed data takes one
// quadword a register, REGLIST data packs two registers in one and rounds up, and IMAGE data
// counts quadwords directly.
std::size_t PacketQwords(const sceGifTag* tag) {
    u_long lo;
    std::memcpy(&lo, tag, 8);
    std::size_t nloop = lo & 0x7FFF;
    std::size_t nreg = lo >> 60;
    // NREG has four bits, and 0 stands for 16 registers.
    if (nreg == 0) nreg = 16;
    switch ((lo >> 58) & 3) {
    case 0: return nloop * nreg;
    case 1: return (nloop * nreg + 1) / 2;
    default: return nloop;
    }
}

} // namespace

void SetGifTag(sceGifTag* tag, unsigned nloop, unsigned eop, unsigned pre, unsigned prim, unsigned flg,
               unsigned nreg, u_long regs) {
    // Each value is masked to its field's width so that an oversized one cannot spill into its
    // neighbour; an nloop of 0x8000 therefore becomes 0.
    u_long lo = (u_long(nloop) & 0x7FFF) | (u_long(eop & 1) << 15) | (u_long(pre & 1) << 46) |
                (u_long(prim & 0x7FF) << 47) | (u_long(flg & 3) << 58) | (u_long(nreg & 0xF) << 60);
    std::memcpy(reinterpret_cast<char*>(tag), &lo, 8);
    std::memcpy(reinterpret_cast<char*>(tag) + 8, &regs, 8);
}

void sceGsResetGraph(short mode, short inter, short omode, short ffmode) {
    platform::LogCall("sceGsResetGraph", std::to_string(mode) + "," + std::to_string(inter) + "," + std::to_string(omode) + "," + std::to_string(ffmode));
    using namespace platform::hw;
    gParam.sceGsInterMode = inter;
    gParam.sceGsOutMode = omode;
    gParam.sceGsFFMode = ffmode;
    EnsureVBlankHandler();
    // Held transfers run before the paths are reset, so none is left over to feed a path
    // afterwards.
    dmac::RunQueued();
    gif::Reset();
    vif::Reset(0);
    vif::Reset(1);
    if (mode == 0) {
        gs::ResetDrawing();
        // Zero switches both display circuits off until sceGsSwapDBuff writes an environment.
        gs::Priv().pmode = 0;
        gs::Priv().smode2 = u_long(inter & 1) | (u_long(ffmode & 1) << 1);
    }
}

sceGsGParam* sceGsGetGParam() { return &gParam; }

int sceGsSetDefDBuff(sceGsDBuff* db, short psm, short w, short h, short ztest, short zpsm, short clear) {
    platform::LogCall("sceGsSetDefDBuff", std::to_string(psm) + "," + std::to_string(w) + "," + std::to_string(h) + "," + std::to_string(ztest) + "," + std::to_string(zpsm) + "," + std::to_string(clear));
    std::memset(db, 0, sizeof *db);
    int pages = BufferPages(psm, w, h);
    bool field = gParam.sceGsInterMode == 1 && gParam.sceGsFFMode == 1;
    for (int i = 0; i < 2; ++i) {
        sceGsDispEnv& d = db->disp[i];
        // By sceGsPmode's fields, 0x66 sets EN2, CRTMD = 1, MMOD and AMOD, and leaves EN1 clear:
        // only circuit 2 shows a picture.
        d.pmode = FromBits<sceGsPmode>(0x66);
        d.smode2.INT = gParam.sceGsInterMode & 1;
        d.smode2.FFMD = gParam.sceGsFFMode & 1;
        d.dispfb.FBP = i == 0 ? 0 : pages;
        d.dispfb.FBW = (w + 63) / 64;
        d.dispfb.PSM = psm;
        d.display.DX = platform::hw::display::kOriginX;
        d.display.DY = platform::hw::display::kOriginY;
        // The magnification is stored less one and stretches the buffer over 2560 clocks: w = 640
        // gives 3, w = 512 gives 4. The test keeps a zero width from dividing.
        d.display.MAGH = w > 0 ? 2560 / w - 1 : 3;
        d.display.DW = 2559;
        // In interlaced field mode each buffer line covers two display lines, so h = 224 gives
        // 447, as h = 448 does in frame mode.
        d.display.DH = (field ? h * 2 : h) - 1;
    }
    // Drawing environment 0 draws into buffer 1 while display 0 shows
    // buffer 0, and the other way round.
    FillDrawEnv(db->draw0, psm, w, h, ztest, zpsm, pages, pages * 2);
    // Both environments share one depth buffer, placed after the two colour buffers: with 140
    // pages each, it starts at page 280.
    FillDrawEnv(db->draw1, psm, w, h, ztest, zpsm, 0, pages * 2);
    // Eight pairs make the drawing environment and six more the clear. One tag covers both because
    // the clear directly follows the environment in sceGsDBuff; that member order must stay.
    unsigned nloop = clear ? 14 : 8;
    SetGifTag(&db->giftag0, nloop, 1, 0, 0, 0, 1, 0xE);
    SetGifTag(&db->giftag1, nloop, 1, 0, 0, 0, 1, 0xE);
    if (clear) {
        FillClear(db->clear0, db->draw0, w, h);
        FillClear(db->clear1, db->draw1, w, h);
    }
    return 1;
}

void sceGsSwapDBuff(sceGsDBuff* db, int id) {
    using namespace platform::hw;
    const sceGsDispEnv& d = db->disp[id & 1];
    gs::Privileged& p = gs::Priv();
    p.pmode = Bits(d.pmode);
    p.smode2 = Bits(d.smode2);
    p.dispfb2 = Bits(d.dispfb);
    p.display2 = Bits(d.display);
    // Both circuits get the same buffer and window, so the picture does not depend on which one
    // pmode enables.
    p.dispfb1 = Bits(d.dispfb);
    p.display1 = Bits(d.display);
    p.bgcolor = Bits(d.bgcolor);
    const sceGifTag* tag = (id & 1) ? &db->giftag1 : &db->giftag0;
    // The extra quadword is the tag itself. Held DMA is not run here, unlike in sceGsPutDrawEnv.
    SendPath3(tag, 1 + PacketQwords(tag));
}

int sceGsPutDrawEnv(sceGifTag* giftag) {
    // Transfers queued earlier go first, so they are drawn under the old environment.
    platform::hw::dmac::RunQueued();
    SendPath3(giftag, 1 + PacketQwords(giftag));
    return 0;
}

int sceGsSyncV(int) {
    platform::hw::dmac::RunQueued();
    // Registered before the blank is paced, so the field alternates even if sceGsResetGraph was
    // never called.
    EnsureVBlankHandler();
    platform::PacedVBlank();
    return platform::hw::display::Field();
}

int sceGsSyncPath(int mode, std::uint16_t) {
    platform::LogCall("sceGsSyncPath", std::to_string(mode));
    using namespace platform::hw;
    if (mode == 0) {
        dmac::RunQueued();
        return 0;
    }
    // Polling looks at VIF0, VIF1 and GIF without running what is held.
    return (dmac::Busy(0) || dmac::Busy(1) || dmac::Busy(2)) ? 1 : 0;
}

int (*sceGsSyncVCallback(int (*func)(int)))(int) {
    EnsureVBlankHandler();
    int (*old)(int) = gVCallback;
    // A null func switches the callback off; OnVBlank tests for it.
    gVCallback = func;
    return old;
}

int sceGsSetDefTexEnv(sceGsTexEnv* tp, short flush, short tbp0, short tbw, short psm, short w, short h, short tfx,
                      short cbp, short cpsm, short cld, short filter) {
    std::memset(tp, 0, sizeof *tp);
    (void)flush;
    // The write itself flushes the texture cache, whatever its value, so the flush argument has no
    // effect.
    tp->texflushaddr = SCE_GS_TEXFLUSH;
    tp->tex11.MMAG = filter & 1;
    tp->tex11.MMIN = filter & 1;
    tp->tex11addr = SCE_GS_TEX1_1;
    tp->tex01.TBP0 = tbp0;
    tp->tex01.TBW = tbw;
    tp->tex01.PSM = psm;
    // TW and TH are powers of two, stored as given: the caller passes 8 for 256 texels.
    tp->tex01.TW = w;
    tp->tex01.TH = h;
    tp->tex01.TCC = 1;
    tp->tex01.TFX = tfx;
    tp->tex01.CBP = cbp;
    tp->tex01.CPSM = cpsm;
    tp->tex01.CLD = cld;
    tp->tex01addr = SCE_GS_TEX0_1;
    tp->clamp1addr = SCE_GS_CLAMP_1;
    return 4;
}

int sceGsSetDefAlphaEnv(sceGsAlphaEnv* ap, short pabe) {
    std::memset(ap, 0, sizeof *ap);
    // 0x44 selects A = 0, B = 1, C = 0, D = 1: ordinary blending of source over destination by
    // source alpha.
    ap->alpha1 = FromBits<sceGsAlpha>(0x44);
    ap->alpha1addr = SCE_GS_ALPHA_1;
    ap->pabe.PABE = pabe & 1;
    ap->pabeaddr = SCE_GS_PABE;
    ap->texa.TA1 = 0x80;
    ap->texaaddr = SCE_GS_TEXA;
    ap->fba1addr = SCE_GS_FBA_1;
    return 4;
}

void sceGsSetDefLoadImage(sceGsLoadImage* lp, short dbp, short dbw, short dpsm, short x, short y, short w, short h) {
    std::memset(lp, 0, sizeof *lp);
    // Four register pairs follow; EOP stays 0 because the image data still has to come on the same
    // path.
    SetGifTag(&lp->giftag0, 4, 0, 0, 0, 0, 1, 0xE);
    lp->bitbltbuf.DBP = dbp;
    lp->bitbltbuf.DBW = dbw;
    lp->bitbltbuf.DPSM = dpsm;
    lp->bitbltbufaddr = SCE_GS_BITBLTBUF;
    lp->trxpos.DSAX = x;
    lp->trxpos.DSAY = y;
    lp->trxposaddr = SCE_GS_TRXPOS;
    lp->trxreg.RRW = w;
    lp->trxreg.RRH = h;
    lp->trxregaddr = SCE_GS_TRXREG;
    lp->trxdir.XDR = 0;
    // Writing TRXDIR starts the transfer, so its pair stands after those that describe it.
    lp->trxdiraddr = SCE_GS_TRXDIR;
    SetGifTag(&lp->giftag1, 0, 1, 0, 0, 2, 0, 0);
}

namespace {
std::size_t ImageBytes(int psm, int w, int h) {
    std::size_t px = std::size_t(w) * h;
    switch (psm) {
    case SCE_GS_PSMCT32: case SCE_GS_PSMZ32: return px * 4;
    case SCE_GS_PSMCT24: case SCE_GS_PSMZ24: return px * 3;
    // The 8- and 4-bit formats kept in the upper bits of 32-bit pixels
    // travel as 8 and 4 bits a pixel.
    case SCE_GS_PSMT8: case SCE_GS_PSMT8H: return px;
    // Two pixels share a byte, and an odd one still takes a whole byte: 5 pixels need 3.
    case SCE_GS_PSMT4: case SCE_GS_PSMT4HL: case SCE_GS_PSMT4HH: return (px + 1) / 2;
    default: return px * 2;
    }
}
} // namespace

int sceGsExecLoadImage(sceGsLoadImage* lp, const void* src) {
    if (!src || lp->trxreg.RRW == 0 || lp->trxreg.RRH == 0) return -1;
    platform::hw::dmac::RunQueued();
    std::size_t bytes = ImageBytes(lp->bitbltbuf.DPSM, lp->trxreg.RRW, lp->trxreg.RRH);
    std::size_t qwc = (bytes + 15) / 16;
    // The tag and its four pairs; giftag1 is not sent, as the loop builds its own IMAGE tags.
    SendPath3(&lp->giftag0, 5);
    const auto* p = static_cast<const std::uint8_t*>(src);
    while (qwc > 0) {
        // NLOOP holds at most 0x7FFF quadwords, so larger images are split: 512 x 512 at 32 bits
        // is 65536 quadwords, sent as 32767, 32767 and 2. Only the last tag carries EOP.
        std::size_t n = qwc > 0x7FFF ? 0x7FFF : qwc;
        sceGifTag tag;
        SetGifTag(&tag, static_cast<unsigned>(n), n == qwc, 0, 0, 2, 0, 0);
        SendPath3(&tag, 1);
        std::size_t have = bytes >= n * 16 ? n * 16 : bytes;
        if (have == n * 16) {
            SendPath3(p, n);
        } else {
            // The source may end inside a quadword. The rest is copied to a zeroed block so
            // nothing past the source is read: 50 bytes go as three whole quadwords, then 2 bytes
            // and 14 zeros.
            alignas(16) std::uint8_t last[16] = {};
            std::size_t whole = have / 16;
            SendPath3(p, whole);
            std::memcpy(last, p + whole * 16, have - whole * 16);
            SendPath3(last, 1);
        }
        p += have;
        bytes -= have;
        qwc -= n;
    }
    return 0;
}

void sceGsSetDefStoreImage(sceGsStoreImage* sp, short sbp, short sbw, short spsm, short x, short y, short w,
                           short h) {
    std::memset(sp, 0, sizeof *sp);
    SetGifTag(&sp->giftag0, 5, 1, 0, 0, 0, 1, 0xE);
    sp->bitbltbuf.SBP = sbp;
    sp->bitbltbuf.SBW = sbw;
    sp->bitbltbuf.SPSM = spsm;
    sp->bitbltbufaddr = SCE_GS_BITBLTBUF;
    sp->trxpos.SSAX = x;
    sp->trxpos.SSAY = y;
    sp->trxposaddr = SCE_GS_TRXPOS;
    sp->trxreg.RRW = w;
    sp->trxreg.RRH = h;
    sp->trxregaddr = SCE_GS_TRXREG;
    // FINISH precedes TRXDIR in the packet because of the structure's member order, not the order
    // of these assignments.
    sp->finishaddr = SCE_GS_FINISH;
    sp->trxdir.XDR = 1;
    sp->trxdiraddr = SCE_GS_TRXDIR;
}

namespace {

// Sends the transfer's registers and takes its pixels: at once, or in the
// GS's turn (`later`: the pixels land by the next WaitForStoredImages).
int ExecStore(sceGsStoreImage* sp, void* dst, bool later) {
    if (!dst) return -1;
    // Drawing still held must reach the GS first, or the image would lack it.
    platform::hw::dmac::RunQueued();
    SendPath3(&sp->giftag0, 6);
    // The size comes from the packet's own fields, so dst must have room for that many bytes.
    std::size_t bytes = ImageBytes(sp->bitbltbuf.SPSM, sp->trxreg.RRW, sp->trxreg.RRH);
    if (later)
        platform::hw::gs::ReadImageLater(static_cast<std::uint8_t*>(dst), bytes);
    else
        platform::hw::gs::ReadImage(static_cast<std::uint8_t*>(dst), bytes);
    return 0;
}

} // namespace

int sceGsExecStoreImage(sceGsStoreImage* sp, void* dst) { return ExecStore(sp, dst, false); }

// dst must stay valid, and unread, until WaitForStoredImages returns.
int ExecStoreImageLater(sceGsStoreImage* sp, void* dst) { return ExecStore(sp, dst, true); }

void WaitForStoredImages() {
    platform::hw::gs::WaitForImageReads();
}
