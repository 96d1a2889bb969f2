// The PS2 back end's frame as the renderer drives it.
#include "Vorn/PS2/QIBFrame.h"
#include "Vorn/PS2/QIBBaseObj.h"

#include <set>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "Vorn/Render.h"
#include "Vorn/Vorn.h"
#include "Vorn/PS2/QIBLines.h"
#include "Vorn/PS2/QIBPackages.h"
#include "Vorn/PS2/QIBTriangles.h"
#include "Vorn/VornInternal.h"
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
#include "platform/ee/libgraph.h"
#include "backend/gsregs.h"
#include "backend/renderer.h"
#include "backend/view.h"
#include "backend/2dsprite.h"
#include "backend/baseobj.h"
#include "backend/panel.h"
#include "backend/map.h"
#include "backend/skydome.h"
#include "backend/Skin.h"
#include "backend/models.h"
#include "backend/qibobjects.h"

namespace Vorn {

float width = 640.0f;
float height = -480.0f;
MathLib::Vec4f qibLightColours[256];
const GifTag128 gAPlusDGifTag = MakeAPlusDTag();
RenderableSet gPreWorldRenderableSet;
RenderableSet gPostWorldRenderableSet;

namespace {

struct ScreenTriangle {
    QIBScreenVertex v[3];
};

constexpr std::size_t kMaxScreenTriangles = 8192;
constexpr std::size_t kMaxDebugTexts = 1024;

std::vector<DebugTextEntry> debugTextList;
std::vector<DebugTextEntry> lastDebugTexts;
std::vector<ScreenTriangle> screenTriangles;
std::uint32_t gBackground = 0;
std::uint8_t* smallScreenBuffer = nullptr;
MathLib::Vec4f gAmbientCopy;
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

// The colour of a selected texture that is one colour throughout and
// modulates the vertex colour (the flat shader's white), with whether its
// alpha takes part: a triangle of one vertex colour over it comes out that
// colour times the texel at every pixel, however it is sampled. Only small
// package textures (a 32-bit image of at most 4,096 texels) are looked at.
struct OneColour {
    bool valid = false;
    std::uint32_t texel = 0;
    bool alpha = false;
};

OneColour OneColourOf(TTextureBase* texture) {
    OneColour out;
    auto* t = dynamic_cast<TTexture*>(texture);
    if (!t || t->PaletteAddress() != 0) return out;
    const std::uint64_t tex0 = t->Tex0();
    const unsigned psm = unsigned(tex0 >> 20) & 0x3F, tfx = unsigned(tex0 >> 35) & 3;
    if (psm != 0 || tfx != 0) return out; // 32-bit texels, modulate
    const unsigned tw = unsigned(tex0 >> 26) & 0xF, th = unsigned(tex0 >> 30) & 0xF;
    if (tw > 6 || th > 6) return out;
    std::size_t words = std::size_t(1) << (tw + th);
    const std::uint32_t packet = t->ImagePacket();
    const std::size_t qwords = t->ImagePacketQwords();
    const std::uint8_t* p = qwords ? platform::hw::BusPointer(packet, qwords * 16) : nullptr;
    if (!p) return out;
    // The packet: a VIF DIRECT word, then GIF tags in image mode, each before
    // its texels.
    std::size_t at = 1;
    bool first = true;
    while (words > 0 && at < qwords) {
        std::uint64_t tag;
        std::memcpy(&tag, p + at * 16, 8);
        ++at;
        if (((tag >> 58) & 3) != 2) return out;
        const std::size_t n = std::min<std::size_t>(std::size_t(tag & 0x7FFF), qwords - at);
        for (std::size_t k = 0; k < n * 4 && words > 0; ++k, --words) {
            std::uint32_t w;
            std::memcpy(&w, p + at * 16 + k * 4, 4);
            if (first) out.texel = w;
            else if (w != out.texel) return out;
            first = false;
        }
        at += n;
        if (tag & 0x8000) break; // end of packet
    }
    if (words > 0 || first) return out;
    out.valid = true;
    out.alpha = ((tex0 >> 34) & 1) != 0;
    return out;
}

// One screen triangle: the PRIM write (the tag's primitive), then the
// REGLIST packet of ST, RGBAQ and XYZ2 for each vertex. Over a one-colour
// texture (`flat`) the triangle goes untextured with the texel folded into
// its colour as the GS's modulation would: (colour x texel) / 128, at most
// 255, the alpha so only where the texture's alpha takes part.
void DrawBillboardTriangle(TRenderer* r, const ScreenTriangle& t, float gammaScale, const GifTag128& tag,
                           const OneColour* flat = nullptr) {
    const unsigned prim = flat ? TriTagPrim(tag) & ~0x10u : TriTagPrim(tag);
    auto modulate = [&](unsigned c, unsigned shift) {
        return flat ? std::min(255u, (c * ((flat->texel >> shift) & 0xFF)) >> 7) : c;
    };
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
    const int mul = QIBClampedInt(256.0f / gammaScale);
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
        if (flat && flat->alpha) alpha = modulate(alpha, 24);
        s.Put64(gs::Rgbaq(modulate(red > 255 ? 255 : red, 0), modulate(green > 255 ? 255 : green, 8),
                          modulate(blue > 255 ? 255 : blue, 16), alpha, 1.0f));
        // A vertex far off the screen (or not a number) keeps to int's range:
        // the GS takes the low 16 bits of each coordinate as it would.
        unsigned X = unsigned(QIBClampedInt(v.x)) * 16u + 0x6C00u, Y = unsigned(QIBClampedInt(v.y)) * 16u + 0x7100u;
        std::uint32_t Z = std::uint32_t(QIBClampedInt((1.0f - v.z) * 65535.0f));
        s.Put64(gs::XyzFixed(X, Y, Z));
    }
    s.Put64(0);
    s.ClosePacket();
}


// Whether a map slot holds a map with regions to draw: until one does,
// QIBRender lays the opaque background itself.
bool MapCoversPicture() {
    for (std::uint32_t map : GameData->mMaps)
        if (map && TMap(map).RegionCount() != 0) return true;
    return false;
}

} // namespace

void RenderableSet::Add(IQIBRenderable* renderable) {
    if (!renderable) return;
    for (IQIBRenderable* m : members)
        if (m == renderable) return;
    members.push_back(renderable);
}

void RenderableSet::Remove(IQIBRenderable* renderable) {
    for (auto it = members.begin(); it != members.end(); ++it)
        if (*it == renderable) {
            members.erase(it);
            return;
        }
}

void RenderableSet::Render(unsigned int flags) {
    // A member may remove itself while it renders: walk a copy.
    const std::vector<IQIBRenderable*> now = members;
    for (IQIBRenderable* m : now) m->Render(flags);
}

IQIBRenderableSet* QIBGetPreWorldRenderableSet() { return &gPreWorldRenderableSet; }
IQIBRenderableSet* QIBGetPostWorldRenderableSet() { return &gPostWorldRenderableSet; }

bool QIBBackEndRunning() { return gRunning; }

namespace {
// The base objects QIBCreateBaseObj made and QIBDestroyBaseObj has not yet
// destroyed, and those kept for their makers (QIBKeepBaseObj).
std::set<baseobj*>& BridgeObjects() {
    static std::set<baseobj*> objects;
    return objects;
}
void DetachBridgeObjects() {
    for (baseobj* o : BridgeObjects()) o->Relink(nullptr);
}
} // namespace

void QIBStartBackEnd(const PlatformInitBlock& block, bool accumulationBuffer) {
    InitCoProcessors();
    gIdentMatrix = MathLib::Matrix::_identity;
    // The models' GIF tags, then the skin and collision ray programs, each
    // into vector unit 0's manager once.
    models::Init();
    if (Skin::fSkinMicrocodeID < 0) Skin::Init();
    if (gVU0RayToTriangleTestMicrocodeID < 0) InitialiseVU0RayToTriangleTest();
    Display.Init(accumulationBuffer, block.fieldMode == 0, block.zBuffer32 != 0, int(block.debugLineBytes));
    GameData = &gGameData;
    // A second start (tests) replaces what the first one made.
    if (gGameData.mView) delete[] gGameData.mView->mBuckets;
    delete gGameData.mView;
    delete gGameData.mCamera;
    gGameData.mView = nullptr;
    gGameData.mCamera = nullptr;
    if (gRunning) CPrintCtrl::FinalFont();
    // The new start frees the old world root and its children: objects the
    // bridge made for instances still alive are unlinked first, so they stay
    // theirs to destroy.
    DetachBridgeObjects();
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

std::uint8_t* QIBGetSmallScreenBuffer() {
    // Read back at the frame's start while the GS finishes the frame before.
    WaitForStoredImages();
    return smallScreenBuffer;
}

void QIBBegin(float gammaScale, float timeStep) {
    TRenderer* r = Renderer();
    if (!r) return;
    GameData->mFrameTime = timeStep;
    if (timeStep > 0.0f) ++GameData->mFrameCount;
    r->mStream.BlockUntilIdle();
    sceGsSyncPath(0, 0);
    // The small picture the brightness is measured on (after the render,
    // QIBGetSmallScreenBuffer): the GS reads it in its turn while the frame
    // is built.
    if (smallScreenBuffer) gsport::StoreImageLater(smallScreenBuffer, 10464, 10, 32, 32);
    r->DrawBegin(gammaScale);
}

void QIBConvertCameraProjectionData(projection_data* out, VornProjectionData* in) {
    if (!out || !in) return;
    out->mNear = in->nearPlane;
    out->mFar = in->farPlane;
    out->mMinDepth = in->minDepth;
    out->mMaxDepth = in->maxDepth;
    out->mDepthScaled = in->depthScaled;
    out->mOrthographic = in->orthographic;
}

void QIBRender(const MathLib::Matrix* camera, const MathLib::Matrix* projection,
               VornProjectionData* pd, bool clear, unsigned int flags, float gammaScale) {
    TRenderer* r = Renderer();
    if (!r || !GameData->mCamera || !GameData->mView) {
        screenTriangles.clear();
        return;
    }
    // 1. The camera.
    TCamera& cam = *GameData->mCamera;
    TView& view = *GameData->mView;
    if (camera) cam.mCameraMatrix = *camera;
    if (projection) {
        cam.mProjection = *projection;
        // A projection without a depth column keeps the near plane it had.
        if (projection->row[2].z != 0.0f) cam.mDistance = -projection->row[3].z / projection->row[2].z;
        view.mZoom = 1.0f + (projection->row[0].x - std::bit_cast<float>(0x43f0aeb8u)) *
                                std::bit_cast<float>(0x3982aa80u);
    }
    QIBConvertCameraProjectionData(&cam.mProjectionData, pd);
    // 2. The depth buffer's format.
    DmaStream& s = r->mStream;
    StatePacket(s, r->mAPlusDTag, gs::ZBUF_1, r->mZBuf | (std::uint64_t(unsigned(Display.mZFormat) & 0xF) << 24));
    // 3. The view.
    view.Begin(r, clear);
    // No map covers the picture yet: in frame mode nothing else clears it.
    // A camera that does not clear (an overlay pass) draws over what is there.
    if (clear && !MapCoversPicture()) FillBackground(r);
    // 4. Before the world.
    gPreWorldRenderableSet.Render(flags);
    // 5. The world.
    if (flags & 8) {
        bool mapDrawn = false;
        for (std::uint32_t map : GameData->mMaps)
            if (map) {
                TMap(map).DrawMap(r, qibLightColours, gammaScale);
                mapDrawn = true;
            }
        // The picture so far times the light buffer, once after the last map.
        if (mapDrawn) TMap::MultiplyByLightBuffer(r);
        if (baseobj* background = QIBBackground()) background->Draw(r, gIdentMatrix);
        if (GameData->mRootNode) GameData->mRootNode->Draw(r, gIdentMatrix);
        r->SetView(&view);
        Display.DrawEndRegion();
        QIBDrawDecals(gammaScale);
    }
    // 6. What the view deferred.
    view.End(r);
    // 7. After the world.
    gPostWorldRenderableSet.Render(flags);
    // 8. Blending: source colour over the destination by source alpha.
    StatePacket(s, r->mAPlusDTag, gs::ALPHA_1, 0x8000000044ull);
    // 9. The triangle renderer.
    if (flags & (1 | 8)) QIBTriRendDrawAll(gammaScale, (flags & 8) == 0);
    screenTriangles.clear();
    // 10. Haze and panel.
    if (flags & 8) {
        if (r->mHaze) r->mHaze->Draw(r);
        if (GameData->mPanel) GameData->mPanel->Draw(r);
    }
    // 11. The 2D pass.
    if (flags & 2) {
        StatePacket(s, r->mAPlusDTag, gs::TEST_1, 0x517FB);
        if (GameData->mSpriteRenderer) GameData->mSpriteRenderer->Render(r);
    }
    // 12.
    s.Kick();
}

void QIBTriRendDrawAll(float gammaScale, bool worldOff) {
    TRenderer* r = Renderer();
    if (!r) return;
    const float gamma = QIBGuardGamma(gammaScale);
    GifTag128 tag;
    QIBGetTriGIF(tag);
    QIBSetTriShader(nullptr, tag);
    for (auto it = screenTriangles.rbegin(); it != screenTriangles.rend(); ++it) DrawBillboardTriangle(r, *it, gamma, tag);
    QIBTriInfo* info = QIBTriRendGetInfo();
    if (!info) return;
    const int capacity = std::min<int>(info->capacity, int(info->triangles.size()));
    const int count = std::clamp(info->screenCount, 0, capacity);
    if (count == 0 && info->worldCount <= 0) return;
    // World triangles through the vector unit; with the world off they stay
    // in the pool untouched.
    if (!worldOff) QIBDrawWorldTriangles(*info, gamma);
    // The pool's screen triangles fill it from its end downwards: from the
    // last one stored back to the first. Flipped textures are drawn with u
    // and v exchanged; the pool keeps its own, so every view draws alike.
    unsigned int current = 0;
    TTextureBase* texture = nullptr;
    OneColour flat;
    for (int i = capacity - count; i < capacity; ++i) {
        const Triangle& t = info->triangles[std::size_t(i)];
        if (t.material != current || i == capacity - count) {
            if (!QIBMaterialTexture(t.material, texture)) continue; // its package has gone
            QIBSetTriShader(texture, tag);
            current = t.material;
            flat = texture ? OneColourOf(texture) : OneColour{};
        }
        const bool flip = texture && texture->Flipped();
        ScreenTriangle st;
        for (int k = 0; k < 3; ++k) {
            const TriangleVertex& v = t.v[k];
            st.v[k] = QIBScreenVertex{v.position.x, v.position.y, v.position.z, flip ? v.v : v.u, flip ? v.u : v.v,
                                      v.colour.Word()};
        }
        // A triangle of one colour over a one-colour texture (the menus'
        // veils and panels) is drawn untextured: the same pixels, no sampling.
        const bool oneColour = flat.valid && st.v[0].colour == st.v[1].colour && st.v[0].colour == st.v[2].colour;
        DrawBillboardTriangle(r, st, gamma, tag, oneColour ? &flat : nullptr);
    }
    info->screenCount = 0;
}

void QIBEnd() {
    lastDebugTexts = std::move(debugTextList);
    debugTextList.clear();
    TRenderer* r = Renderer();
    if (!r) return;
    if (manager) manager->Update();
    r->SetView(GameData->mView);
    for (const DebugTextEntry& e : lastDebugTexts)
        DebugPrinter.At(e.text.c_str(), e.x, e.y, e.scale, e.c[0], e.c[1], e.c[2], e.c[3]);
    if (r->mHaze) {
        r->mHaze->CopyScreen(r);
        // The reduction leaves its own target (the small picture's page, no
        // offset): the texts drawn at the frame's end go to the screen.
        r->SetView(GameData->mView);
    }
    r->DrawEnd();
}

const std::vector<DebugTextEntry>& QIBQueuedDebugTexts() { return debugTextList; }
const std::vector<DebugTextEntry>& QIBLastDebugTexts() { return lastDebugTexts; }

namespace {
// An edge clamped into [0, limit] (not a number counts as 0).
float Clamp(float v, float limit) {
    if (!(v > 0.0f)) return 0.0f;
    return v > limit ? limit : v;
}
} // namespace

void QIBSetViewport(float top, float bottom, float left, float right) {
    height = top - bottom;
    width = right - left;
    TRenderer* r = Renderer();
    if (!r || !r->mDisplay) return;
    // The view's rectangle is unsigned: an edge off the display would wrap
    // to a huge size or position, so the edges stay on the display, and an
    // inverted rectangle is empty.
    const float lines = Display.mFrameMode ? 480.0f : 240.0f;
    const float l = Clamp(left, 640.0f), rgt = Clamp(right, 640.0f);
    const float t = Clamp(top, lines), b = Clamp(bottom, lines);
    TDisplay* d = r->mDisplay;
    d->mWidth = rgt > l ? unsigned(rgt - l) : 0u;
    d->mHeight = b > t ? unsigned(b - t) : 0u;
    d->mXOffset = unsigned(l);
    d->mYOffset = unsigned(t);
}

void QIBDebugText(const char* text, int x, int y, float scale, int r, int g, int b, int a) {
    if (debugTextList.size() >= kMaxDebugTexts) return;
    debugTextList.push_back({text ? text : "", x, y, scale, {r, g, b, a}});
}

MathLib::Vec4f* QIBGetAmbientColour() {
    if (!GameData) return nullptr;
    for (std::uint32_t map : GameData->mMaps)
        if (map) {
            gAmbientCopy = TMap(map).AmbientColour();
            return &gAmbientCopy;
        }
    return nullptr;
}

void QIBSetAmbientColour(MathLib::Vec4f& colour) {
    if (!GameData) return;
    const float c[4] = {colour.x, colour.y, colour.z, colour.w};
    for (std::uint32_t map : GameData->mMaps)
        if (map) {
            TMap m(map);
            for (int i = 0; i < 4; ++i) m.WriteFloat(TMap::kAmbientColourAt + 4 * std::uint32_t(i), c[i]);
        }
}

void QIBSetDisplayOffset(int x, int y) {
    if (TRenderer* r = Renderer()) r->SetDisplayOffset(x, y);
}

int QIBClampedInt(float f) {
    if (!(f == f)) return 0;
    if (f <= -2147483648.0f) return std::numeric_limits<int>::min();
    if (f >= 2147483648.0f) return std::numeric_limits<int>::max();
    return int(f);
}

TDynamicMemoryManager* QIBGetDynamicMemoryManager() { return manager; }

void QIBResetMap() {
    for (MathLib::Vec4f& c : qibLightColours) c = MathLib::Vec4f{1.0f, 1.0f, 1.0f, 1.0f};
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

std::size_t QIBPendingScreenTriangles(QIBScreenVertex (*out)[3], std::size_t max) {
    for (std::size_t i = 0; out && i < max && i < screenTriangles.size(); ++i)
        for (int k = 0; k < 3; ++k) out[i][k] = screenTriangles[i].v[k];
    return screenTriangles.size();
}

void QIBClearScreenTriangles() { screenTriangles.clear(); }

// Tears the level's back-end state down: every package layer goes, the
// font package comes back.
void QIBReset() {
    if (!gRunning || !Renderer()) {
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

} // namespace Vorn


namespace Vorn {

baseobj* QIBBackground() {
    // A dome the game set overrides the package's.
    if (baseobj* set = QIBBackgroundModel()) return set;
    if (!GameData || !GameData->mBackground) return nullptr;
    // The package's background record holds its sky dome's handle first.
    const std::uint8_t* p = platform::hw::BusPointer(GameData->mBackground, 4);
    if (!p) return nullptr;
    std::uint32_t handle;
    std::memcpy(&handle, p, 4);
    return static_cast<skydome*>(QibObject(handle, QibFamily::Skydome));
}

baseobj* QIBCreateBaseObj(model* m) {
    // Storage from the global allocator at the size of an animated object.
    void* storage = ::operator new(sizeof(animatedbaseobj));
    baseobj* o = ::new (storage) animatedbaseobj(GameData ? GameData->mRootNode : nullptr);
    QIBSetSubModel(o, m);
    BridgeObjects().insert(o);
    return o;
}

void QIBSetSubModel(baseobj* o, model* m) {
    if (!o) return;
    DeleteSkinModel(o->mModel);
    DeleteSkinModel(o->mSecondModel);
    // Without the dynamic heap (before start-up) instances share the record.
    o->mModel = (m && m->CopySize() > 0 && manager) ? GetSkinModel(manager, m) : m;
    o->mSecondModel = nullptr;
    o->mFlags = static_cast<std::uint16_t>(o->mFlags | baseobj::kChanged);
    if (m) {
        o->mBoundSphere = MathLib::Vec4f{m->Sphere(0), m->Sphere(1), m->Sphere(2), m->Sphere(3)};
        for (int i = 0; i < 3; ++i) o->mBounds[i] = m->Box(i);
    }
}

void QIBKeepBaseObj(baseobj* o) {
    if (o) BridgeObjects().insert(o);
}

void QIBForgetBaseObj(baseobj* o) {
    BridgeObjects().erase(o);
}

void QIBDestroyBaseObj(baseobj* o) {
    if (!o) return;
    BridgeObjects().erase(o);
    DeleteSkinModel(o->mModel);
    DeleteSkinModel(o->mSecondModel);
    o->mModel = o->mSecondModel = nullptr;
    QIBFreeMatrices(o->mBoneMatrices);
    o->mBoneMatrices = nullptr;
    // The destructor without deallocation, then the global deallocation.
    o->~baseobj();
    ::operator delete(static_cast<void*>(o));
}

} // namespace Vorn
