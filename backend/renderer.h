// The low-level renderer: GS set-up, video-memory plan, frame begin and end,
// the per-frame matrix heap and draw-later bucket.
#pragma once

#include <cstdint>

#include "Components/MathLib/matrix.h"
#include "backend/DmaStream.h"
#include "backend/texture.h"
#include "backend/view.h"
#include "platform/ee/libgraph.h"

class TRenderer;
class TDepthOfHazeManager;
struct delayeddraw;

class TBufferSet {
public:
    virtual ~TBufferSet() = default;
    virtual void Select(TRenderer* renderer) = 0;

    std::uint32_t mWidth = 0;
    std::uint32_t mHeight = 0;
    std::uint32_t mXOffset = 0;
    std::uint32_t mYOffset = 0;
    float mXScale = 1.0f;
    float mYScale = 1.0f;
    float mMaxDepth = 0.0f;
};

class TDisplay : public TBufferSet {
public:
    TDisplay(std::uint32_t width, std::uint32_t height, int ignored, unsigned zFormat);
    void Select(TRenderer* renderer) override;
};

class T2DBuffer : public TBufferSet {
public:
    T2DBuffer(std::uint32_t width, std::uint32_t height, std::uint32_t pixelFormat, std::uint32_t mask);
    void Select(TRenderer* renderer) override;

    std::uint32_t mBlock = 0;
    std::uint32_t mPixelFormat = 0;
    std::uint32_t mMask = 0;
};

float MaximumDepthValue(unsigned int zFormat);

// First block of the texture area (the off-screen buffer, then the palette
// and texture caches) for a display configuration.
unsigned TextureAreaStart(bool frameMode, bool accumulation, unsigned zFormat);

// The depth-of-haze pass over the finished picture: fog, depth of field,
// decolourise and glow. The renderer's bridge sets and reads these fields
// directly; the pass itself draws from them.
class TDepthOfHazeManager {
public:
    // `mFlags` bits.
    enum : std::uint32_t {
        kHazeFog = 0x1,
        kHazeDepthOfField = 0x2,
        kHazeUpdateWobble = 0x4,
        kHazeUpdateCamera = 0x8,
        kHazeUpdateFogPalette = 0x10,
        kHazeUpdateDepthOfFieldPalette = 0x20,
        kHazeDepthOfFieldFar = 0x40,
        kHazeGlow = 0x80,
    };
    static constexpr int kWobbleCount = 555;

    // Clears the fog colour, then Reset; makes the two palettes.
    TDepthOfHazeManager();
    ~TDepthOfHazeManager();
    TDepthOfHazeManager(const TDepthOfHazeManager&) = delete;
    TDepthOfHazeManager& operator=(const TDepthOfHazeManager&) = delete;
    // Every setting back to its start value; the palettes and the wobble
    // table are left as they are.
    void Reset();
    // The enabled effects into the renderer's stream (the palettes are
    // rebuilt first when an update bit asks for it).
    void Draw(TRenderer* renderer);
    // The 32 x 32 reduction of the screen at page 327.
    void CopyScreen(TRenderer* renderer);
    // mWobble from the wobble frequency and amplitude.
    void UpdateWobble();

    std::uint32_t mFlags = 0;
    float mFogStartDistance = 0.0f;
    float mFogMaximumDistance = 0.0f;
    float mFogMultiplier = 0.0f;
    float mDepthOfFieldMaximumDistance = 0.0f;
    float mDepthOfFieldStartDistance = 0.0f;
    float mWobbleFrequency = 0.0f;
    float mWobbleAmplitude = 0.0f;
    std::uint8_t mFogColour[4] = {}; // R, G, B, A
    float mGlowCutoff = 0.0f;
    float mDecolouriseAmount = 0.0f;
    std::uint8_t mFogMaximumIntensity = 0;
    std::uint8_t mDepthOfFieldMaximumIntensity = 0;
    // The depth-indexed palettes: the haze pass builds them.
    TPalette* mFogPalette = nullptr;
    TPalette* mDepthOfFieldPalette = nullptr;
    // Horizontal texture-coordinate offsets of the depth-of-field mesh.
    float mWobble[kWobbleCount] = {};

private:
    void DrawDepthOfField(TRenderer* renderer);
    void DrawGlow(TRenderer* renderer);
};

class model;
class baseobj;

// One draw-later record: an object's or a map region's deferred meshes,
// queued in a depth bucket of the view. The record's nine fields in their
// order; its three pointers and the link are native pointers on this host
// (the records live in the renderer's own store, never in package memory),
// so a record takes more than nine 32-bit words here.
struct delayeddraw {
    const MathLib::Matrix* mMatrix = nullptr; // world matrix; null: the row values below
    ::model* mModel = nullptr;          // null: a callback record
    baseobj* mObject = nullptr;         // the instance (null for map regions)
    delayeddraw* mNext = nullptr;       // next record of the same bucket
    std::int32_t mEntry = 0;            // added to each mesh's program entry (0 or 2)
    std::uint32_t mRow[3] = {0, 0, 0};  // VIF row x, y, z for a record without matrix
    std::uint32_t mMeshMask = 0;        // bit i: record i of the first deferred list
};

// The colour with R, G and B multiplied by the factor, truncated and kept in
// 0-255 (a factor that is not a number gives 0); A unchanged.
MathLib::Vec4c operator*(MathLib::Vec4c const& colour, float factor);

class TRenderer {
public:
    TRenderer(int matrixBytes, int drawLaterBytes, int segmentCount, int segmentSize);
    ~TRenderer();
    TRenderer(const TRenderer&) = delete;
    TRenderer& operator=(const TRenderer&) = delete;

    void Init(bool frameMode);
    void DrawBegin(float brightness);
    void DrawEnd();
    void SetView(TView* view);
    void SetDisplayOffset(int x, int y);
    void DrawReset();
    void SetDefaultDrawEnv();
    // Draws one depth bucket's list of deferred records in list order: the
    // callback records, the blended meshes of the models' first deferred
    // lists and the blob shadows of their second lists. Each non-empty list
    // is also handed to the observer below (tests).
    void DrawDrawLaterBucket(delayeddraw* head);
    using DrawLaterObserver = void (*)(delayeddraw* head);
    static DrawLaterObserver sDrawLaterObserver;

    // Camera-facing textured quads for the particle systems, 45 a batch
    // through VU1 entry 40; blend mode 0-4 (above 4: mode 2's blend).
    void PointSpriteRenderer(int count, MathLib::Vec4f* positions, int* colours, int mode);
    // Every Z value of the 640 x 448 area to the far depth; colour kept.
    void ClearZBuffer();
    // A 16 x 16 PSMCT32 palette of 256 entries into video memory at block.
    void UploadCLUT(DmaStream& stream, long block, int* entries);
    // The accumulation light buffer's context-2 state and the current
    // view's context-1 offset and scissor.
    void RestoreContext2(DmaStream& stream);
    // Fills MagicValues for a full-screen pass over rows y.. of height h.
    void CalculateMagicValues(int x, int y, int height);
    // Remaps each colour channel of the source through its palette into the
    // destination (or, with blend, multiplies by the palette alpha): VU1
    // entry 0. Palettes in blocks, buffers in bytes (multiples of 8192).
    void FullScreenColourBlend(DmaStream& stream, int width, int height, int x, int y, long red, long green,
                               long blue, bool blend, long source, long destination, long scratch);
    // Blends the picture at page 0 toward its luminance by amount (0-1),
    // page 280 as scratch: VU1 entry 2.
    void FullScreenIntensity(DmaStream& stream, int width, int height, int x, int y, float amount);

    // Per-frame matrices and draw-later records: null (with one message per
    // frame) past the heap's or the bucket's size.
    MathLib::Matrix* TakeMatrices(int n);
    delayeddraw* TakeDrawLater();

    TTextureManager mTextureManager;
    TTextureManager mPaletteManager;
    DmaStream mStream;
    TView mView;
    GifTag128 mAPlusDTag;
    sceGsDrawEnv1* mDrawEnv = nullptr;
    std::int32_t mOddField = 0;
    float mInvBrightness = 1.0f;
    MathLib::Matrix* mMatrixCursor = nullptr;
    delayeddraw* mDrawLaterCursor = nullptr;
    TDisplay* mDisplay = nullptr;
    T2DBuffer* mOffscreen = nullptr;
    T2DBuffer* mHalfBuffer = nullptr;
    TTexture* mOffscreenTexture = nullptr;
    // The composition whose picture the off-screen buffer holds, as its
    // record's handle (index and generation), 0 for none: a record that
    // takes a freed one's place gets another handle and is drawn afresh.
    std::uint32_t mOffscreenOwner = 0;
    TBufferSet* mSavedBufferSet = nullptr;
    TDepthOfHazeManager* mHaze = nullptr;
    TBufferAsTexture mBufferTexture0{0};
    TBufferAsTexture mBufferTexture1{1};
    sceGsDBuff mDBuff{};
    MathLib::Matrix* mMatrixHeap = nullptr;
    delayeddraw* mDrawLater = nullptr;
    std::uint64_t mFrame = 0;
    std::uint64_t mZBuf = 0;
    std::uint64_t mZBufNoWrite = 0;
    std::uint64_t mDispFB = 0;
    std::int32_t mBufferToggle = 0;
    std::int32_t mOffsetX = 0x6C00;
    std::int32_t mOffsetY = 0x7200;
    std::int32_t mDisplayOffsetX = 0;
    std::int32_t mDisplayOffsetY = 0;
    std::uint32_t mFrameCount = 1;
    bool mFrameMode = false;
    int* mClut = nullptr;
    bool mClutDirty = false;
    unsigned mTextureStart = 0;     // block S of the video-memory plan

    // The bank of the matrix heap this frame uses: 0 with draw environment 0.
    int Bank() const { return mDrawEnv == &mDBuff.draw0 ? 0 : 1; }

private:
    bool mMatrixWarned = false;
    bool mDrawLaterWarned = false;
};

// The full-screen passes' vertex words, rewritten by CalculateMagicValues
// before each pass (eight quadwords, lane 0 first).
alignas(16) extern std::uint32_t MagicValues[8][4];
// The page-converting sprites both full-screen passes send to VU1 address
// 40: 193 quadwords in bus memory (built on first use).
constexpr unsigned kBtoApacketQwords = 193;
const std::uint8_t* BtoApacket();
// Full-screen pass set-up words shared with the VU1 programs.
namespace fullscreen {
// The row-end steps of a pass over `columns` page columns of a 640-wide
// buffer: (10 - columns) pages of FRAME and 32 x (10 - columns) blocks of
// TEX0, as the float words that advance those register words.
std::uint32_t FramePageStep(int pages);
std::uint32_t Tex0BlockStep(int pages);
} // namespace fullscreen

extern std::int32_t MATRIX_HEAP_SIZE;
extern std::int32_t DRAW_LATER_SIZE;
extern std::uint32_t gFrameNoHack;

// The frame-number bridge for the profiling time line.
class QIB2TimeLineBridge {
public:
    virtual ~QIB2TimeLineBridge() = default;
    virtual std::uint32_t GetCurrentFrameNumber() const;
    virtual void Print(char const* text) const;
};
extern QIB2TimeLineBridge gQIB2TimeLine_bridge;
