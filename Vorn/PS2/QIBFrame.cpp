// The PS2 back end's frame as the renderer drives it.
#include "Vorn/PS2/QIBFrame.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "Vorn/Render.h"
#include "Vorn/Vorn.h"
#include "Vorn/PS2/QIBLines.h"
#include "Vorn/PS2/QIBPackages.h"
#include "core/DebugOutput.h"
#include "collision/TriTree.h"
#include "backend/VUCodeMgr.h"
#include "backend/camera.h"
#include "backend/display.h"
#include "backend/font.h"
#include "backend/gamedata.h"
#include "backend/memorymanager.h"
#include "backend/texture.h"
#include "platform/hw/Bus.h"
#include "backend/gsport.h"
#include "backend/gsregs.h"
#include "backend/renderer.h"
#include "backend/view.h"

namespace Vorn {

namespace {

struct DebugTextEntry {
    std::string text;
    int x, y;
    float scale;
    int c[4];
};

struct ScreenTriangle {
    QIBScreenVertex v[3];
};

constexpr std::size_t kMaxScreenTriangles = 8192;
constexpr std::size_t kMaxDebugTexts = 1024;

std::vector<DebugTextEntry> debugTextList;
std::vector<ScreenTriangle> screenTriangles;
std::uint32_t gBackground = 0;
std::uint8_t* smallScreenBuffer = nullptr;
gamedata gGameData;
bool gRunning = false;

TRenderer* Renderer() { return GameData ? GameData->mRenderer : nullptr; }

void StatePacket(DmaStream& s, const GifTag128& adTag, std::uint8_t reg, std::uint64_t value) {
    s.Reserve(48);
    s.OpenPacket();
    s.SetTagVif(dma::kVifFlushA, dma::kVifDirect + 2);
    GifTag128 t = WithNloop(adTag, 1);
    s.PutQuad(t.lo, t.hi);
    s.AD(reg, value);
    s.ClosePacket();
}

// The view's whole drawing rectangle in one opaque colour, depth 0: the
// picture's background and a cleared depth buffer.
void FillBackground(TRenderer* r) {
    TBufferSet* b = r->mView.mBufferSet;
    if (!b) return;
    DmaStream& s = r->mStream;
    s.Reserve(16 * 8);
    s.OpenGsPacket(6);
    s.AD(gs::TEST_1, gs::Test(0, 0, 0, 0, 1, gs::kZAlways));
    s.AD(gs::PRIM, gs::kSprite);
    s.AD(gs::RGBAQ, gs::Rgbaq(gBackground & 0xFF, (gBackground >> 8) & 0xFF, (gBackground >> 16) & 0xFF, 0x80, 1.0f));
    unsigned x0 = (2048 - b->mWidth / 2) * 16, y0 = (2064 - b->mHeight / 2) * 16;
    s.AD(gs::XYZ2, gs::XyzFixed(x0, y0, 0));
    s.AD(gs::XYZ2, gs::XyzFixed(x0 + b->mWidth * 16, y0 + b->mHeight * 16, 0));
    s.AD(gs::TEST_1, 0x517FB);
    s.ClosePacket();
}

// One screen triangle: the PRIM write, then the REGLIST packet of ST, RGBAQ
// and XYZ2 for each vertex.
void DrawBillboardTriangle(TRenderer* r, const ScreenTriangle& t, float gammaScale, unsigned prim) {
    unsigned flags[3];
    for (int i = 0; i < 3; ++i) {
        const QIBScreenVertex& v = t.v[i];
        flags[i] = (v.x > 1024.0f ? 1u : 0u) | (v.x < 0.0f ? 2u : 0u) | (v.y > 1024.0f ? 4u : 0u) |
                   (v.y < 0.0f ? 8u : 0u);
    }
    if (flags[0] & flags[1] & flags[2]) return;
    DmaStream& s = r->mStream;
    StatePacket(s, r->mAPlusDTag, gs::PRIM, prim);
    s.Reserve(16 * 7);
    s.OpenPacket();
    s.SetTagVif(dma::kVifFlushA, dma::kVifDirect + 6);
    // NLOOP 1, EOP, REGLIST, NREG 9: ST, RGBAQ, XYZ2 three times.
    s.PutQuad(0x9400000000008001ull, 0x0000000512512512ull);
    const int mul = int(256.0f / gammaScale);
    for (int i = 0; i < 3; ++i) {
        const QIBScreenVertex& v = t.v[i];
        float st[2] = {v.u, v.v};
        std::uint64_t stw;
        std::memcpy(&stw, st, 8);
        s.Put64(stw);
        std::uint32_t c = v.colour;
        unsigned red = unsigned(int((c >> 16) & 0xFF) * mul / 512) & 0x7FFF;
        unsigned green = unsigned(int((c >> 8) & 0xFF) * mul / 512) & 0x7FFF;
        unsigned blue = unsigned(int(c & 0xFF) * mul / 512) & 0x7FFF;
        unsigned alpha = (c >> 24) / 2;
        s.Put64(gs::Rgbaq(red > 255 ? 255 : red, green > 255 ? 255 : green, blue > 255 ? 255 : blue, alpha, 1.0f));
        unsigned X = unsigned((int(v.x) << 4) + 0x6C00), Y = unsigned((int(v.y) << 4) + 0x7100);
        std::uint32_t Z = std::uint32_t(int((1.0f - v.z) * 65535.0f));
        s.Put64(gs::XyzFixed(X, Y, Z));
    }
    s.Put64(0);
    s.ClosePacket();
}

} // namespace

bool QIBBackEndRunning() { return gRunning; }

void QIBStartBackEnd(const PlatformInitBlock& block, unsigned int vornFlags) {
    bool frameMode = (vornFlags & 4) != 0;
    bool accumulation = block.noAccumulationBuffer == 0;
    bool z32 = block.zBuffer32 != 0;
    if (z32 && frameMode && accumulation) {
        std::printf("WARNING - Accumulation buffer and 32Bit Z Buffer unsupported in frame rendering mode, "
                    "switching to field mode and disabling accumulation buffer.\n");
        frameMode = false;
        accumulation = false;
    }
    InitCoProcessors();
    // The collision ray program goes into vector unit 0's manager once.
    if (gVU0RayToTriangleTestMicrocodeID < 0) InitialiseVU0RayToTriangleTest();
    gIdentMatrix = MathLib::Matrix::_identity;
    Display.Init(accumulation, frameMode, z32, int(block.debugLineBytes));
    GameData = &gGameData;
    // A second start (tests) replaces what the first one made.
    if (gGameData.mView) delete[] gGameData.mView->mBuckets;
    delete gGameData.mView;
    delete gGameData.mCamera;
    gGameData.mView = nullptr;
    gGameData.mCamera = nullptr;
    if (gRunning) CPrintCtrl::FinalFont();
    gGameData.Init(int(block.gameDataSize), int(block.matrixHeapBytes), int(block.drawLaterBytes),
                   int(block.pushBufferSegments), int(block.pushBufferSegmentSize));
    TRenderer* r = gGameData.mRenderer;
    InitVBlank();
    InitCamera(r);
    for (int i = 0; i < 2; ++i) {
        r->DrawBegin(1.0f);
        r->DrawEnd();
    }
    r->DrawReset();
    DebugCoProcessors();
    r->SetDefaultDrawEnv();
    gGameData.WadReset();
    gGameData.WadMark(0);
    CPrintCtrl::InitFont();
    if (!manager) {
        stratHeap = platform::hw::BusAlloc(block.dynamicMemorySize);
        manager = TDynamicMemoryManager::Create(stratHeap, block.dynamicMemorySize);
    }
    if (!smallScreenBuffer) smallScreenBuffer = new std::uint8_t[65536]();
    gRunning = true;
}

std::uint8_t* QIBGetSmallScreenBuffer() { return smallScreenBuffer; }

void QIBBegin(float brightness, float timeStep) {
    TRenderer* r = Renderer();
    if (!r) return;
    GameData->mFrameTime = timeStep;
    if (timeStep > 0.0f) ++GameData->mFrameCount;
    r->mStream.BlockUntilIdle();
    sceGsSyncPath(0, 0);
    if (smallScreenBuffer) gsport::StoreImage(smallScreenBuffer, 10464, 10, 32, 32);
    r->DrawBegin(brightness);
}

void QIBRender(const MathLib::Matrix* camera, const MathLib::Matrix* projection,
               VornProjectionData* pd, bool clear, unsigned int flags, float gammaScale) {
    TRenderer* r = Renderer();
    if (!r || !GameData->mCamera || !GameData->mView) return;
    TCamera& cam = *GameData->mCamera;
    if (camera) cam.mCameraMatrix = *camera;
    if (projection) {
        cam.mProjection = *projection;
        if (projection->row[2].z != 0.0f) cam.mDistance = -projection->row[3].z / projection->row[2].z;
        GameData->mView->mZoom = 1.0f + (projection->row[0].x - 481.36499f) * 0.00024922565f;
    }
    if (pd) cam.mProjectionData = {pd->nearPlane, pd->farPlane, pd->minDepth, pd->maxDepth, pd->depthScaled, pd->orthographic};
    DmaStream& s = r->mStream;
    StatePacket(s, r->mAPlusDTag, gs::ZBUF_1, r->mZBuf | (std::uint64_t(unsigned(Display.mZFormat) & 0xF) << 24));
    GameData->mView->Begin(r, clear);
    // No map or background object covers the picture here: in frame mode
    // nothing else clears it. A camera that does not clear (an overlay pass)
    // draws over what is there.
    if (clear) FillBackground(r);
    if (flags & 8) {
        r->SetView(GameData->mView);
        Display.DrawEndRegion();
    }
    GameData->mView->End(r);
    StatePacket(s, r->mAPlusDTag, gs::ALPHA_1, 0x8000000044ull);
    if (flags & (1 | 8)) {
        for (auto it = screenTriangles.rbegin(); it != screenTriangles.rend(); ++it)
            DrawBillboardTriangle(r, *it, gammaScale > 0.0f ? gammaScale : 1.0f,
                                  gs::kTriangle | gs::kIIP | gs::kABE);
    }
    screenTriangles.clear();
    if (flags & 2) StatePacket(s, r->mAPlusDTag, gs::TEST_1, 0x517FB);
    s.Kick();
}

void QIBEnd() {
    TRenderer* r = Renderer();
    if (!r) {
        debugTextList.clear();
        return;
    }
    if (manager) manager->Update();
    r->SetView(GameData->mView);
    for (const DebugTextEntry& e : debugTextList)
        DebugPrinter.At(e.text.c_str(), e.x, e.y, e.scale, e.c[0], e.c[1], e.c[2], e.c[3]);
    debugTextList.clear();
    r->DrawEnd();
}

void QIBSetViewport(float top, float bottom, float left, float right) {
    TRenderer* r = Renderer();
    if (!r || !r->mDisplay) return;
    TDisplay* d = r->mDisplay;
    d->mWidth = unsigned(int(right - left));
    d->mHeight = unsigned(int(bottom - top));
    d->mXOffset = unsigned(int(left));
    d->mYOffset = unsigned(int(top));
}

void QIBDebugText(const char* text, int x, int y, float scale, int r, int g, int b, int a) {
    if (debugTextList.size() >= kMaxDebugTexts) return;
    debugTextList.push_back({text ? text : "", x, y, scale, {r, g, b, a}});
}

void QIBSetBackground(std::uint32_t rgb) { gBackground = rgb; }

void QIBAddScreenTriangle(const QIBScreenVertex& a, const QIBScreenVertex& b, const QIBScreenVertex& c) {
    if (screenTriangles.size() < kMaxScreenTriangles) screenTriangles.push_back({{a, b, c}});
}

void QIBAddScreenQuad(float x0, float y0, float x1, float y1, std::uint32_t colour) {
    QIBScreenVertex tl{x0, y0, 1.0f, 0, 0, colour}, tr{x1, y0, 1.0f, 1, 0, colour};
    QIBScreenVertex bl{x0, y1, 1.0f, 0, 1, colour}, br{x1, y1, 1.0f, 1, 1, colour};
    QIBAddScreenTriangle(tl, tr, bl);
    QIBAddScreenTriangle(tr, br, bl);
}

// Tears the level's back-end state down: every package layer goes, the
// font package comes back.
void QIBReset() {
    if (!gRunning) {
        QIBClearLastPackage();
        return;
    }
    CPrintCtrl::FinalFont();
    DebugStreamPrint("-- QibReset()\n");
    for (int i = 0; i < 3; ++i) {
        QIBBegin(1.0f, 0.0f);
        QIBEnd();
    }
    GameData->mRenderer->DrawReset();
    GameData->DeleteMapObjs();
    GameData->WadReset();
    CPrintCtrl::InitFont();
    GameData->WadFreeMark(0);
    // No glow into the next level until the game asks for it again.
    TDepthOfHazeManager& haze = *GameData->mRenderer->mHaze;
    haze.mFlags &= ~std::uint32_t(TDepthOfHazeManager::kHazeGlow);
    haze.mGlowCutoff = -1.0f;
}

namespace {
TDepthOfHazeManager* Haze() {
    return (gRunning && GameData && GameData->mRenderer) ? GameData->mRenderer->mHaze : nullptr;
}
} // namespace

void QIBSetGlowCutoff(float cutoff) {
    TDepthOfHazeManager* haze = Haze();
    if (!haze) return;
    haze->mGlowCutoff = cutoff;
    if (cutoff >= 0.0f)
        haze->mFlags |= TDepthOfHazeManager::kHazeGlow;
    else
        haze->mFlags &= ~std::uint32_t(TDepthOfHazeManager::kHazeGlow);
}

float QIBGetGlowCutoff() {
    const TDepthOfHazeManager* haze = Haze();
    return haze ? haze->mGlowCutoff : TDepthOfHazeManager().mGlowCutoff;
}

} // namespace Vorn

// ---- the engine's frame ---------------------------------------------------------------

namespace Vorn {

namespace {
std::size_t quadsSent = 0; // quads of the frame being built already handed to QIBRender
std::size_t linesSent = 0; // world lines of the frame being built already handed to QIBDrawLine

unsigned Byte(float c) {
    if (!(c > 0.0f)) return 0;
    if (c >= 1.0f) return 255;
    return unsigned(c * 255.0f);
}

// Render flags from the camera's scene request; a camera that requests
// nothing gets the triangles and the 2D pass.
unsigned RenderFlags(int request) {
    if (request == 0) return 1 | 2;
    unsigned r = unsigned(request), f = 0;
    if (r & 0x10) f |= 1;
    if (r & 0x20) f |= 2;
    if (r & 0x40) f |= 4;
    if (r & 0x80000000u) f |= 8;
    return f;
}
} // namespace

void RenderThroughBackEnd(ICamera& camera, const FrameRecord& frame, float gammaScale) {
    Colour bg = camera.GetBackgroundColour();
    QIBSetBackground(Byte(bg.r) | Byte(bg.g) << 8 | Byte(bg.b) << 16);
    // A camera without a viewport renders to the whole display.
    IViewport* vp = camera.GetViewport();
    float top = vp ? vp->GetTop() : 0.0f, bottom = vp ? vp->GetBottom() : 480.0f;
    float left = vp ? vp->GetLeft() : 0.0f, right = vp ? vp->GetRight() : 640.0f;
    if (!Display.mFrameMode) {
        top *= 0.5f;
        bottom *= 0.5f;
    }
    QIBSetViewport(top, bottom, left, right);
    // The quads queued since the last render: each render draws and empties
    // the triangle pool.
    if (quadsSent > frame.quads.size()) quadsSent = 0;
    for (std::size_t i = quadsSent; i < frame.quads.size(); ++i) {
        const ScreenQuad& q = frame.quads[i];
        QIBAddScreenQuad(q.x0, q.y0, q.x1, q.y1, q.colour);
    }
    quadsSent = frame.quads.size();
    // World lines go to the back end's line store (drawn at the region end).
    if (linesSent > frame.lines.size()) linesSent = 0;
    for (; linesSent < frame.lines.size(); ++linesSent) {
        const DebugLineRecord& l = frame.lines[linesSent];
        const Colour& c = l.colour;
        QIBDrawLine({l.from.x, l.from.y, l.from.z, 1.0f}, {l.to.x, l.to.y, l.to.z, 1.0f},
                    {c.r * 255.0f, c.g * 255.0f, c.b * 255.0f, c.a * 255.0f});
    }
    VornProjectionData pd = camera.GetProjectionData();
    // The picture is cleared only when the background is fully opaque.
    const bool clear = Byte(bg.a) == 255;
    QIBRender(&camera.GetCameraMatrix(), nullptr, &pd, clear, RenderFlags(camera.GetSceneRequest()), gammaScale);
}

void EndThroughBackEnd(const FrameRecord& frame) {
    // The world manager's screen texts: y in field lines, scale 1.2, colour
    // as red, green, blue, alpha.
    for (const DebugTextLine& t : frame.text)
        QIBDebugText(t.text.c_str(), int(t.x), int(t.y * 0.5f), 1.2f, int(Byte(t.colour.r)),
                     int(Byte(t.colour.g)), int(Byte(t.colour.b)), int(Byte(t.colour.a)));
    QIBEnd();
    // Quads queued after the frame's last render are dropped with the pool.
    quadsSent = 0;
    linesSent = 0;
}

} // namespace Vorn
