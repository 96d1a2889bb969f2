// Stand-in for the graphics library: GS reset and video mode, the double
// buffer of display and drawing environments, path synchronisation, the
// vertical blank, and image transfers between memory and video memory.
#pragma once

#include <cstdint>

using u_long = std::uint64_t;

// GS register values with their published fields (LSB first).
struct sceGsPmode { u_long EN1 : 1, EN2 : 1, CRTMD : 3, MMOD : 1, AMOD : 1, SLBG : 1, ALP : 8, p0 : 48; };
struct sceGsSmode2 { u_long INT : 1, FFMD : 1, DPMS : 2, p0 : 60; };
struct sceGsDispfb { u_long FBP : 9, FBW : 6, PSM : 5, p0 : 12, DBX : 11, DBY : 11, p1 : 10; };
struct sceGsDisplay { u_long DX : 12, DY : 11, MAGH : 4, MAGV : 2, p0 : 3, DW : 12, DH : 11, p1 : 9; };
struct sceGsBgcolor { u_long R : 8, G : 8, B : 8, p0 : 40; };
struct sceGsFrame { u_long FBP : 9, p0 : 7, FBW : 6, p1 : 2, PSM : 6, p2 : 2, FBMSK : 32; };
struct sceGsZbuf { u_long ZBP : 9, p0 : 15, PSM : 4, p1 : 4, ZMSK : 1, p2 : 31; };
struct sceGsXyoffset { u_long OFX : 16, p0 : 16, OFY : 16, p1 : 16; };
struct sceGsScissor { u_long SCAX0 : 11, p0 : 5, SCAX1 : 11, p1 : 5, SCAY0 : 11, p2 : 5, SCAY1 : 11, p3 : 5; };
struct sceGsPrmodecont { u_long AC : 1, p0 : 63; };
struct sceGsColclamp { u_long CLAMP : 1, p0 : 63; };
struct sceGsDthe { u_long DTHE : 1, p0 : 63; };
struct sceGsTest {
    u_long ATE : 1, ATST : 3, AREF : 8, AFAIL : 2, DATE : 1, DATM : 1, ZTE : 1, ZTST : 2, p0 : 45;
};
struct sceGsPrim { u_long PRIM : 3, IIP : 1, TME : 1, FGE : 1, ABE : 1, AA1 : 1, FST : 1, CTXT : 1, FIX : 1, p0 : 53; };
struct sceGsRgbaq { u_long R : 8, G : 8, B : 8, A : 8, Q : 32; };
struct sceGsXyz { u_long X : 16, Y : 16, Z : 32; };
struct sceGsBitbltbuf {
    u_long SBP : 14, p0 : 2, SBW : 6, p1 : 2, SPSM : 6, p2 : 2, DBP : 14, p3 : 2, DBW : 6, p4 : 2, DPSM : 6, p5 : 2;
};
struct sceGsTrxpos { u_long SSAX : 11, p0 : 5, SSAY : 11, p1 : 5, DSAX : 11, p2 : 5, DSAY : 11, DIR : 2, p3 : 3; };
struct sceGsTrxreg { u_long RRW : 12, p0 : 20, RRH : 12, p1 : 20; };
struct sceGsTrxdir { u_long XDR : 2, p0 : 62; };
struct sceGsTex0 {
    u_long TBP0 : 14, TBW : 6, PSM : 6, TW : 4, TH : 4, TCC : 1, TFX : 2, CBP : 14, CPSM : 4, CSM : 1, CSA : 5, CLD : 3;
};
struct sceGsTex1 { u_long LCM : 1, p0 : 1, MXL : 3, MMAG : 1, MMIN : 3, MTBA : 1, p1 : 9, L : 2, p2 : 11, K : 12, p3 : 20; };
struct sceGsClamp { u_long WMS : 2, WMT : 2, MINU : 10, MAXU : 10, MINV : 10, MAXV : 10, p0 : 20; };
struct sceGsAlpha { u_long A : 2, B : 2, C : 2, D : 2, p0 : 24, FIX : 8, p1 : 24; };
struct sceGsPabe { u_long PABE : 1, p0 : 63; };
struct sceGsTexa { u_long TA0 : 8, p0 : 7, AEM : 1, p1 : 16, TA1 : 8, p2 : 24; };
struct sceGsFba { u_long FBA : 1, p0 : 63; };
struct sceGsTexflush { u_long p0 : 64; };

// GIF tag: NLOOP, EOP, PRE, PRIM, FLG, NREG, then 16 register descriptors.
struct alignas(16) sceGifTag {
    u_long NLOOP : 15, EOP : 1, pad16 : 16, id : 14, PRE : 1, PRIM : 11, FLG : 2, NREG : 4;
    u_long REGS0 : 4, REGS1 : 4, REGS2 : 4, REGS3 : 4, REGS4 : 4, REGS5 : 4, REGS6 : 4, REGS7 : 4, REGS8 : 4,
        REGS9 : 4, REGS10 : 4, REGS11 : 4, REGS12 : 4, REGS13 : 4, REGS14 : 4, REGS15 : 4;
};

// GS register numbers (A+D addresses).
enum : u_long {
    SCE_GS_PRIM = 0x00, SCE_GS_RGBAQ = 0x01, SCE_GS_ST = 0x02, SCE_GS_UV = 0x03, SCE_GS_XYZF2 = 0x04,
    SCE_GS_XYZ2 = 0x05, SCE_GS_TEX0_1 = 0x06, SCE_GS_TEX0_2 = 0x07, SCE_GS_CLAMP_1 = 0x08, SCE_GS_CLAMP_2 = 0x09,
    SCE_GS_FOG = 0x0a, SCE_GS_XYZF3 = 0x0c, SCE_GS_XYZ3 = 0x0d, SCE_GS_TEX1_1 = 0x14, SCE_GS_TEX1_2 = 0x15,
    SCE_GS_TEX2_1 = 0x16, SCE_GS_TEX2_2 = 0x17, SCE_GS_XYOFFSET_1 = 0x18, SCE_GS_XYOFFSET_2 = 0x19,
    SCE_GS_PRMODECONT = 0x1a, SCE_GS_PRMODE = 0x1b, SCE_GS_TEXCLUT = 0x1c, SCE_GS_SCANMSK = 0x22,
    SCE_GS_MIPTBP1_1 = 0x34, SCE_GS_MIPTBP1_2 = 0x35, SCE_GS_MIPTBP2_1 = 0x36, SCE_GS_MIPTBP2_2 = 0x37,
    SCE_GS_TEXA = 0x3b, SCE_GS_FOGCOL = 0x3d, SCE_GS_TEXFLUSH = 0x3f, SCE_GS_SCISSOR_1 = 0x40,
    SCE_GS_SCISSOR_2 = 0x41, SCE_GS_ALPHA_1 = 0x42, SCE_GS_ALPHA_2 = 0x43, SCE_GS_DIMX = 0x44, SCE_GS_DTHE = 0x45,
    SCE_GS_COLCLAMP = 0x46, SCE_GS_TEST_1 = 0x47, SCE_GS_TEST_2 = 0x48, SCE_GS_PABE = 0x49, SCE_GS_FBA_1 = 0x4a,
    SCE_GS_FBA_2 = 0x4b, SCE_GS_FRAME_1 = 0x4c, SCE_GS_FRAME_2 = 0x4d, SCE_GS_ZBUF_1 = 0x4e, SCE_GS_ZBUF_2 = 0x4f,
    SCE_GS_BITBLTBUF = 0x50, SCE_GS_TRXPOS = 0x51, SCE_GS_TRXREG = 0x52, SCE_GS_TRXDIR = 0x53, SCE_GS_HWREG = 0x54,
    SCE_GS_SIGNAL = 0x60, SCE_GS_FINISH = 0x61, SCE_GS_LABEL = 0x62,
};

// Pixel storage formats.
enum {
    SCE_GS_PSMCT32 = 0, SCE_GS_PSMCT24 = 1, SCE_GS_PSMCT16 = 2, SCE_GS_PSMCT16S = 10, SCE_GS_PSMT8 = 19,
    SCE_GS_PSMT4 = 20, SCE_GS_PSMT8H = 27, SCE_GS_PSMT4HL = 36, SCE_GS_PSMT4HH = 44, SCE_GS_PSMZ32 = 48,
    SCE_GS_PSMZ24 = 49, SCE_GS_PSMZ16 = 50, SCE_GS_PSMZ16S = 58,
};
// Depth tests, as in TEST's ZTST.
enum { SCE_GS_ZNOUSE = 0, SCE_GS_ZALWAYS = 1, SCE_GS_ZGEQUAL = 2, SCE_GS_ZGREATER = 3 };

// A display environment: the privileged registers of one displayed buffer.
struct sceGsDispEnv {
    sceGsPmode pmode;
    sceGsSmode2 smode2;
    sceGsDispfb dispfb;
    sceGsDisplay display;
    sceGsBgcolor bgcolor;
};

// A drawing environment: A+D pairs (value, register number), sent as is.
struct alignas(16) sceGsDrawEnv1 {
    sceGsFrame frame1; u_long frame1addr;
    sceGsZbuf zbuf1; u_long zbuf1addr;
    sceGsXyoffset xyoffset1; u_long xyoffset1addr;
    sceGsScissor scissor1; u_long scissor1addr;
    sceGsPrmodecont prmodecont; u_long prmodecontaddr;
    sceGsColclamp colclamp; u_long colclampaddr;
    sceGsDthe dthe; u_long dtheaddr;
    sceGsTest test1; u_long test1addr;
};

// The clear packet sent after a drawing environment when clearing is on:
// a sprite over the whole buffer with the depth test set to always.
struct alignas(16) sceGsClear {
    sceGsTest testa; u_long testaaddr;
    sceGsPrim prim; u_long primaddr;
    sceGsRgbaq rgbaq; u_long rgbaqaddr;
    sceGsXyz xyz2a; u_long xyz2aaddr;
    sceGsXyz xyz2b; u_long xyz2baddr;
    sceGsTest testb; u_long testbaddr;
};

// The double buffer: display environments 0 and 1, then for each buffer a
// GIF tag, its drawing environment and its clear packet.
struct alignas(16) sceGsDBuff {
    sceGsDispEnv disp[2];
    sceGifTag giftag0;
    sceGsDrawEnv1 draw0;
    sceGsClear clear0;
    sceGifTag giftag1;
    sceGsDrawEnv1 draw1;
    sceGsClear clear1;
};

// An image transfer to video memory: GIF tag, BITBLTBUF, TRXPOS, TRXREG,
// TRXDIR as A+D pairs, then the IMAGE tag for the data.
struct alignas(16) sceGsLoadImage {
    sceGifTag giftag0;
    sceGsBitbltbuf bitbltbuf; u_long bitbltbufaddr;
    sceGsTrxpos trxpos; u_long trxposaddr;
    sceGsTrxreg trxreg; u_long trxregaddr;
    sceGsTrxdir trxdir; u_long trxdiraddr;
    sceGifTag giftag1;
};

// An image transfer from video memory.
struct alignas(16) sceGsStoreImage {
    sceGifTag giftag0;
    sceGsBitbltbuf bitbltbuf; u_long bitbltbufaddr;
    sceGsTrxpos trxpos; u_long trxposaddr;
    sceGsTrxreg trxreg; u_long trxregaddr;
    struct { u_long p0; } finish; u_long finishaddr;
    sceGsTrxdir trxdir; u_long trxdiraddr;
};

// Texture and alpha environments (A+D pairs after a GIF tag).
struct alignas(16) sceGsTexEnv {
    sceGsTexflush texflush; u_long texflushaddr;
    sceGsTex1 tex11; u_long tex11addr;
    sceGsTex0 tex01; u_long tex01addr;
    sceGsClamp clamp1; u_long clamp1addr;
};
struct alignas(16) sceGsAlphaEnv {
    sceGsAlpha alpha1; u_long alpha1addr;
    sceGsPabe pabe; u_long pabeaddr;
    sceGsTexa texa; u_long texaaddr;
    sceGsFba fba1; u_long fba1addr;
};

// The video mode set by sceGsResetGraph.
struct sceGsGParam {
    short sceGsInterMode; // 1 interlaced
    short sceGsOutMode;   // 2 NTSC, 3 PAL
    short sceGsFFMode;    // 0 frame, 1 field
    short sceGsVersion;
};

// mode 0 resets the GS and the paths; 1 resets only the paths.
void sceGsResetGraph(short mode, short inter, short omode, short ffmode);
sceGsGParam* sceGsGetGParam();
// Fills the double buffer for psm buffers of w x h: buffer 0 at page 0,
// buffer 1 after it, the Z buffer after both; offsets centre the buffer on
// (2048, 2048); zpsm and ztest set the depth buffer, clear 1 adds the clear
// packets. Returns 1 (the packets' quadword count is not used).
int sceGsSetDefDBuff(sceGsDBuff* db, short psm, short w, short h, short ztest, short zpsm, short clear);
// Shows display environment id & 1 and sends drawing environment id & 1
// (with its clear packet when clearing was asked for).
void sceGsSwapDBuff(sceGsDBuff* db, int id);
// Sends a GIF packet (tag + A+D data) on path 3 and waits for it.
int sceGsPutDrawEnv(sceGifTag* giftag);
// mode 0: waits for the vertical blank and returns the field (0 even, 1
// odd, alternating); the blank runs the host's pacing and handlers.
int sceGsSyncV(int mode);
// mode 0: waits until every path to the GS is idle (held DMA runs). 1:
// returns non-zero while a path is busy.
int sceGsSyncPath(int mode, std::uint16_t timeout);
// Sets the function run at every vertical blank; returns the previous one.
int (*sceGsSyncVCallback(int (*func)(int)))(int);

int sceGsSetDefTexEnv(sceGsTexEnv* tp, short flush, short tbp0, short tbw, short psm, short w, short h, short tfx,
                      short cbp, short cpsm, short cld, short filter);
int sceGsSetDefAlphaEnv(sceGsAlphaEnv* ap, short pabe);

// Image transfers: x, y, w, h in pixels; dbp in blocks; dbw in units of 64.
void sceGsSetDefLoadImage(sceGsLoadImage* lp, short dbp, short dbw, short dpsm, short x, short y, short w, short h);
// Sends the transfer and its data (any host pointer); 0, or -1 when the
// image is larger than one GIF transfer can carry.
int sceGsExecLoadImage(sceGsLoadImage* lp, const void* src);
void sceGsSetDefStoreImage(sceGsStoreImage* sp, short sbp, short sbw, short spsm, short x, short y, short w, short h);
int sceGsExecStoreImage(sceGsStoreImage* sp, void* dst);
// Host: as sceGsExecStoreImage, but where the GS draws on its own thread
// `dst` is filled when the GS reaches the transfer while the caller goes
// on; read it after WaitForStoredImages.
int ExecStoreImageLater(sceGsStoreImage* sp, void* dst);
void WaitForStoredImages();

// Packs a GIF tag.
void SetGifTag(sceGifTag* tag, unsigned nloop, unsigned eop, unsigned pre, unsigned prim, unsigned flg,
               unsigned nreg, u_long regs);
