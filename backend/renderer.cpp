// The low-level renderer: construction, video-memory plan, frame begin/end
// and the screen and off-screen buffer sets.
#include "backend/renderer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "backend/display.h"
#include "backend/font.h"
#include "backend/gamedata.h"
#include "backend/gsport.h"
#include "platform/ee/libgraph.h"
#include "backend/gsregs.h"
#include "backend/postfx.h"
#include "backend/vu1setup.h"
#include "platform/ee/kernel.h"
#include "platform/host/GameWarnings.h"

// Sets up the graphics hardware, divides video memory and runs the per-frame bookkeeping that
// other drawing code relies on. The constructor sizes the matrix and draw-later arrays, and Init
// then places the buffers, palettes and textures from the display settings. DrawBegin switches to
// the other draw environment, rewinds the cursors and sends the state that opens a frame;
// TakeMatrices and TakeDrawLater then hand out slots until the next DrawBegin. Matrices alternate
// between two banks, so they outlive their frame by one, whereas draw-later records are reused at
// once.
std::int32_t MATRIX_HEAP_SIZE = 0;
std::int32_t DRAW_LATER_SIZE = 0;
std::uint32_t gFrameNoHack = 0;
QIB2TimeLineBridge gQIB2TimeLine_bridge;

namespace {
const GifTag128 gAPlusDGifTag = MakeAPlusDTag();

// Width and height are stored less one: 2559 stands for 640 pixels of four clock units each, and a
// dh of 447 for 448 lines. The 3 is that magnification of four, also less one.
std::uint64_t Display2(unsigned dx, unsigned dy, unsigned dh) {
    return std::uint64_t(dx & 0xFFF) | (std::uint64_t(dy & 0x7FF) << 12) | (std::uint64_t(3) << 23) |
           (std::uint64_t(2559) << 32) | (std::uint64_t(dh & 0x7FF) << 44);
}
} // namespace

std::uint32_t QIB2TimeLineBridge::GetCurrentFrameNumber() const { return gFrameNoHack; }
void QIB2TimeLineBridge::Print(char const* text) const { std::printf("%s", text); }

// Formats 48 and 49 share the 24-bit limit, 2^24 - 1, although one of them is 32 bits deep; a
// float still holds that value exactly. Other formats get the 16-bit limit.
float MaximumDepthValue(unsigned int zFormat) {
    switch (zFormat) {
    case 48: case 49: return 16777215.0f;
    default: return 65535.0f;
    }
}

unsigned TextureAreaStart(bool frameMode, bool accumulation, unsigned zFormat) {
    // Page sizes: 64 x 32 for the 32- and 24-bit Z formats, 64 x 64 for the 16-bit ones.
    unsigned pw = 64, ph = (zFormat == 48 || zFormat == 49) ? 32 : 64;
    // Rounds up to whole pages for a 640 x 224 depth buffer: 10 * 7 = 70 pages of 64 x 32, or 10 *
    // 4 = 40 pages of 64 x 64.
    unsigned zpages = ((pw + 639) / pw) * ((ph + 223) / ph);
    // Two frames of 70 pages come before the depth buffer, and a page is 32 blocks. With 70 depth
    // pages the base is 210 * 32 = 6720, with 40 it is 5760.
    unsigned base = (140 + zpages) * 32;
    if (!frameMode) return base;
    if (accumulation) return 13600;
    return base + 2368;
}


// ---- buffer sets ---------------------------------------------------------------

TDisplay::TDisplay(std::uint32_t width, std::uint32_t height, int, unsigned zFormat) {
    mWidth = width;
    mHeight = height;
    mMaxDepth = MaximumDepthValue(zFormat);
}

// Sends the same offset and scissor to both drawing contexts, so switching context does not move
// or uncover anything.
void TDisplay::Select(TRenderer* r) {
    DmaStream& s = r->mStream;
    s.Reserve(16 * 9);
    s.OpenGsPacket(7, r->mAPlusDTag);
    s.AD(gs::TEST_1, 0x517FB);
    s.AD(gs::FRAME_1, r->mFrame);
    s.AD(gs::ALPHA_1, 0x8000000044ull);
    // Puts the middle of the view at 2048 in GS coordinates, in sixteenths of a pixel: a width of
    // 640 without offset gives (2048 - 320) * 16 = 27648.
    unsigned ofx = (2048 - mWidth / 2 - mXOffset) * 16;
    unsigned ofy = (2064 - mHeight / 2 - mYOffset) * 16;
    s.AD(gs::XYOFFSET_1, gs::XyOffset(ofx, ofy));
    s.AD(gs::XYOFFSET_2, gs::XyOffset(ofx, ofy));
    int y0 = int(mYOffset) - 16;
    if (y0 < 0) y0 = 0;
    // A height of 224 leaves 208 rows, so with no offset the scissor runs from row 0 to row 207.
    int rows = int(mHeight) - 16;
    if (rows > 448) rows = 448;
    std::uint64_t sc = gs::Scissor(mXOffset, mXOffset + mWidth - 1, unsigned(y0), unsigned(y0 + rows - 1));
    s.AD(gs::SCISSOR_1, sc);
    s.AD(gs::SCISSOR_2, sc);
    s.ClosePacket();
}

T2DBuffer::T2DBuffer(std::uint32_t width, std::uint32_t height, std::uint32_t pixelFormat,
                     std::uint32_t mask)
    : mPixelFormat(pixelFormat), mMask(mask) {
    mWidth = width;
    mHeight = height;
    mMaxDepth = -1.0f;
}

void T2DBuffer::Select(TRenderer* r) {
    DmaStream& s = r->mStream;
    s.Reserve(16 * 6);
    s.OpenGsPacket(4, r->mAPlusDTag);
    // FRAME counts in pages of 32 blocks and in widths of 64 pixels, so mBlock must be a multiple
    // of 32 and the width one of 64. The starts that TextureAreaStart returns meet this.
    s.AD(gs::FRAME_1, gs::Frame(mBlock / 32, mWidth / 64, mPixelFormat, mMask));
    s.AD(gs::TEST_1, 0x31001);
    // With a zero offset, vertex coordinates are buffer pixels directly, which DrawShadows relies
    // on for its sprite corners.
    s.AD(gs::XYOFFSET_1, 0);
    s.AD(gs::SCISSOR_1, gs::Scissor(0, mWidth - 1, 0, mHeight - 1));
    s.ClosePacket();
}

// ---- the renderer -------------------------------------------------------------------

TRenderer::TRenderer(int matrixBytes, int drawLaterBytes, int segmentCount, int segmentSize)
    : mStream(segmentCount, segmentSize, 4096) {
    mHaze = new TDepthOfHazeManager;
    sceGsResetGraph(0, 1, 2, 1);
    mFrameCount = 1;
    mBufferToggle = 0;
    mDisplayOffsetX = mDisplayOffsetY = 0;
    sceGsSetDefDBuff(&mDBuff, SCE_GS_PSMCT32, 640, 224, SCE_GS_ZGEQUAL, SCE_GS_PSMZ16S, 1);
    FlushCache(0);
    sceGsSwapDBuff(&mDBuff, 0);
    sceGsSwapDBuff(&mDBuff, 1);
    mDrawEnv = &mDBuff.draw1;
    // A matrix is 64 bytes and there are two banks, so 128 bytes buy one matrix a frame: 128000
    // bytes give 1000.
    MATRIX_HEAP_SIZE = matrixBytes > 0 ? matrixBytes / 128 : 0;
    DRAW_LATER_SIZE = drawLaterBytes > 0 ? drawLaterBytes / 36 : 0;
    // The extra element keeps the array non-empty when the budget is zero or negative.
    mMatrixHeap = new MathLib::Matrix[std::size_t(2 * MATRIX_HEAP_SIZE) + 1];
    mDrawLater = new delayeddraw[std::size_t(DRAW_LATER_SIZE) + 1];
    mAPlusDTag = gAPlusDGifTag;
    // The second bank goes with draw1, selected above; DrawBegin switches the two together, so the
    // first frame uses draw0 and the first bank.
    mMatrixCursor = mMatrixHeap + MATRIX_HEAP_SIZE;
    mDrawLaterCursor = mDrawLater;
    mClut = nullptr;
    mClutDirty = false;
}

TRenderer::~TRenderer() {
    mStream.CleanupSegments();
    delete[] mMatrixHeap;
    delete[] mDrawLater;
    delete mDisplay;
    delete mOffscreen;
    delete mHalfBuffer;
    delete mOffscreenTexture;
    delete mHaze;
}

void TRenderer::Init(bool frameMode) {
    mFrameMode = frameMode;
    sceGsSetDefDBuff(&mDBuff, SCE_GS_PSMCT32, 640, 224, SCE_GS_ZGEQUAL, short(Display.mZFormat), 0);
    FlushCache(0);
    SetDisplayOffset(0, 0);
    mDrawEnv = &mDBuff.draw1;
    // Init replaces the buffers it made before, so pointers to them must not be kept across a
    // second call.
    delete mDisplay;
    mDisplay = new TDisplay(640, 224, 0, unsigned(Display.mZFormat));
    unsigned S = TextureAreaStart(Display.mFrameMode, Display.mAccumulation, unsigned(Display.mZFormat));
    mTextureStart = S;
    delete mHalfBuffer;
    mHalfBuffer = new T2DBuffer(320, 112, 0, 0);
    // The half-size buffer begins at the depth buffer's first page, so drawing into it overwrites
    // depth values.
    mHalfBuffer->mBlock = unsigned(mDBuff.draw0.zbuf1.ZBP) * 32;
    delete mOffscreen;
    mOffscreen = new T2DBuffer(128, 128, gs::PSMCT32, 0);
    mOffscreen->mBlock = S;
    delete mOffscreenTexture;
    mOffscreenTexture = new TTexture;
    mOffscreenTexture->SetState(TPhysicalTexture::kResident);
    mOffscreenTexture->SetPixelFormat(gs::PSMCT32);
    // Same start S as the off-screen buffer, so that what is drawn there can be sampled as a
    // texture; the two 7s are the powers of two for 128 x 128.
    mOffscreenTexture->SetTex0(gs::Tex0(S, 2, gs::PSMCT32, 7, 7, 1, gs::MODULATE));
    mOffscreenTexture->SetBitBltBuf(gs::BitBltBuf(S, 2, gs::PSMCT32));
    mOffscreenTexture->SetTrxReg(gs::TrxReg(128, 128));
    // 128 x 128 pixels of 32 bits fill 256 blocks, so palettes begin right behind the off-screen
    // buffer. They get 960 blocks, and textures the rest up to block 16384, the end of video
    // memory.
    mPaletteManager.SetStartAndEnd(static_cast<unsigned short>(S + 256), static_cast<unsigned short>(S + 1216));
    mTextureManager.SetStartAndEnd(static_cast<unsigned short>(S + 1216), static_cast<unsigned short>(16384));
    if (frameMode) UpLoadLightTexture(Display.mAccumulation);
}

void TRenderer::SetDisplayOffset(int x, int y) {
    for (sceGsDispEnv& d : mDBuff.disp) {
        // One pixel is four units wide, so x = 2 gives 644; the mask keeps DX a multiple of four
        // within 12 bits.
        d.display.DX = unsigned(636 + 4 * x) & 0xFFC;
        d.display.DY = unsigned(50 + y) & 0x7FF;
    }
}

void TRenderer::DrawBegin(float brightness) {
    if (mDrawEnv == &mDBuff.draw0) {
        mDrawEnv = &mDBuff.draw1;
        mMatrixCursor = mMatrixHeap + MATRIX_HEAP_SIZE;
    } else {
        mDrawEnv = &mDBuff.draw0;
        mMatrixCursor = mMatrixHeap;
    }
    mMatrixWarned = mDrawLaterWarned = false;
    const bool accumulation = Display.mAccumulation;
    mOffsetX = 0x6C00;
    mOffsetY = accumulation ? 0x7200 : 0x7900;
    int parity = sceGsSyncV(0);
    if (!accumulation) {
        mOddField = parity ^ 1;
        mBufferToggle ^= 1;
        // The two frames alternate between page 0 and page 70, each 70 pages long.
        unsigned fbp = mBufferToggle ? 70 : 0;
        mFrame = gs::Frame(fbp, 10, gs::PSMCT32);
        mDispFB = gs::DispFb(fbp, 10, gs::PSMCT32);
        gsport::WritePrivileged(gsport::PMODE, 0x66);
        gsport::WritePrivileged(gsport::SMODE2, 3);
        gsport::WritePrivileged(gsport::DISPFB2, mDispFB);
        const sceGsDisplay& d0 = mDBuff.disp[0].display;
        gsport::WritePrivileged(gsport::DISPLAY2, Display2(unsigned(d0.DX), unsigned(d0.DY), 447));
        gsport::WritePrivileged(gsport::BGCOLOR, 0);
    } else {
        mOddField = 0;
        mBufferToggle = 0;
        mFrame = 0xA0000;
        mDispFB = 0x514D2;
        gsport::WritePrivileged(gsport::PMODE, 0x8027);
        gsport::WritePrivileged(gsport::SMODE2, 1);
        // Bit 43 is the lowest bit of the start row, so the first read circuit begins one line
        // lower than the second; its display height is one line less to match.
        gsport::WritePrivileged(gsport::DISPFB1, mDispFB | (std::uint64_t(1) << 43));
        gsport::WritePrivileged(gsport::DISPFB2, mDispFB);
        unsigned dx = unsigned(636 + 4 * mDisplayOffsetX), dy = unsigned(50 + mDisplayOffsetY);
        gsport::WritePrivileged(gsport::DISPLAY1, Display2(dx, dy, 446));
        gsport::WritePrivileged(gsport::DISPLAY2, Display2(dx, dy, 447));
        gsport::WritePrivileged(gsport::BGCOLOR, 0);
    }
    // Whatever takes this frame's environment (masks, buffer textures, haze)
    // draws into the picture of this frame.
    std::memcpy(&mDrawEnv->frame1, &mFrame, 8);
    // Skips 0 when the counter wraps.
    if (++mFrameCount == 0) mFrameCount = 1;
    mZBuf = gs::Zbuf(140, unsigned(Display.mZFormat) & 0xF, 0);
    mZBufNoWrite = gs::Zbuf(140, unsigned(Display.mZFormat) & 0xF, 1);
    mStream.BlockUntilIdle();
    if (!(std::isfinite(brightness) && brightness > 0.0f)) {
        platform::ReportToUser(platform::LineKind::Warning,
                               "DrawBegin: brightness %g is not a positive number, using 1.0\n", double(brightness));
        brightness = 1.0f;
    }
    // The check above rules out zero and not-a-number, which would otherwise spread through every
    // colour scaled by this inverse.
    mInvBrightness = 1.0f / brightness;
    if (mFrameMode) {
        float a[4];
        GameDataAmbientColour(a);
        std::uint32_t c[3];
        for (int i = 0; i < 3; ++i) {
            // An ambient value of 0.5 at brightness 2 gives 0.5 * 127.5 = 63.75, stored as 63.
            float v = a[i] * (255.0f * mInvBrightness);
            int n = (std::isfinite(v) && v > 0.0f) ? (v >= 255.0f ? 255 : int(v)) : 0;
            c[i] = std::uint32_t(n);
        }
        DoStencilBlend(mBufferToggle, accumulation, c[0] | (c[1] << 8) | (c[2] << 16));
    }
    const Vu1SetupBlock& vu = Vu1Setup();
    mStream.Reserve(16);
    // A reference tag makes the DMA read the block in place, so its data must stay valid and
    // unchanged until the stream has been sent.
    mStream.RefTag(vu.data, vu.qwords);
    // From here on, new records overwrite those of the previous frame.
    mDrawLaterCursor = mDrawLater;
}

void TRenderer::DrawEnd() {
    CPrintCtrl::Render();
    ++gFrameNoHack;
}

void TRenderer::SetView(TView* view) {
    // Selecting comes first so that the copy includes whatever Select changes in the view. Later
    // changes to the caller's view do not reach mView.
    view->Select(this);
    mView = *view;
}

void TRenderer::DrawReset() {
    mStream.BlockUntilIdle();
    sceGsSyncPath(0, 0);
}

void TRenderer::SetDefaultDrawEnv() {
    // One GIF tag and nine register writes make ten quadwords; the tag's count, the table and the
    // loop must agree on nine.
    alignas(16) std::uint64_t packet[2 * 10];
    GifTag128 t = WithNloop(MakeAPlusDTag(), 9);
    packet[0] = t.lo;
    packet[1] = t.hi;
    const std::uint64_t writes[9][2] = {
        {0x517FB, gs::TEST_1},
        {0x8000000044ull, gs::ALPHA_1},
        {0, gs::PABE},
        {gs::Texa(0, 0, 0x80), gs::TEXA},
        {0, gs::FBA_1},
        {0, gs::TEXFLUSH},
        {0x60, gs::TEX1_1}, // bilinear magnification and minification
        {gs::Tex0(0, 4, gs::PSMCT32, 8, 8, 1, gs::MODULATE), gs::TEX0_1},
        {0, gs::CLAMP_1},
    };
    for (int i = 0; i < 9; ++i) {
        packet[2 + 2 * i] = writes[i][0];
        packet[3 + 2 * i] = writes[i][1];
    }
    // The packet is written through the data cache, so it is flushed to memory before the DMA
    // reads it.
    FlushCache(0);
    sceGsPutDrawEnv(reinterpret_cast<sceGifTag*>(packet));
    // The packet lives on the stack, so the transfer must finish before this returns.
    sceGsSyncPath(0, 0);
}

MathLib::Matrix* TRenderer::TakeMatrices(int n) {
    MathLib::Matrix* bankEnd = mMatrixHeap + MATRIX_HEAP_SIZE * (Bank() + 1);
    // A request is met whole or not at all, and a refusal leaves the cursor alone: with 98 of 100
    // taken, 3 fails but 2 still succeeds. Callers must handle null; the warning appears once a
    // frame.
    if (n < 0 || mMatrixCursor + n > bankEnd) {
        if (!mMatrixWarned) platform::ReportToUser(platform::LineKind::Warning, "Matrix heap full: %d matrices a frame\n", MATRIX_HEAP_SIZE);
        mMatrixWarned = true;
        return nullptr;
    }
    MathLib::Matrix* m = mMatrixCursor;
    mMatrixCursor += n;
    return m;
}

delayeddraw* TRenderer::TakeDrawLater() {
    // The array's spare last element is never handed out. When the bucket is full the caller gets
    // null and has no record to fill.
    if (mDrawLaterCursor >= mDrawLater + DRAW_LATER_SIZE) {
        if (!mDrawLaterWarned)
            platform::ReportToUser(platform::LineKind::Warning, "Draw-later bucket full: %d records a frame\n", DRAW_LATER_SIZE);
        mDrawLaterWarned = true;
        return nullptr;
    }
    return mDrawLaterCursor++;
}

TRenderer::DrawLaterObserver TRenderer::sDrawLaterObserver = nullptr;

