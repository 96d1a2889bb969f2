// The renderer's bridge to the PS2 back end: start-up, reset, and the
// frame's begin, render and end with the renderable sets hooked into it.
#pragma once

#include "Vorn/PS2/QIBHaze.h"

#include <cstdint>
#include <string>
#include <vector>

#include "Components/MathLib/matrix.h"
#include "Vorn/Render.h"
#include "backend/DmaStream.h"

struct projection_data;
class baseobj;
class model;
class TDynamicMemoryManager;

namespace Vorn {

struct PlatformInitBlock;

// The size of the last viewport handed to QIBSetViewport: width = right -
// left, height = top - bottom (negative for a normal viewport).
extern float width;
extern float height;

// The colour of each map light, handed to the map drawing.
extern MathLib::Vec4f qibLightColours[256];

// The address-plus-data GIF tag the bridge's effect packets set registers
// with: no loops, end of packet, one register descriptor, A+D (0xE).
extern const GifTag128 gAPlusDGifTag;

// Something drawn inside QIBRender before or after the world.
class IQIBRenderable {
public:
    virtual ~IQIBRenderable() {}
    virtual void Render(unsigned int flags) = 0;
};

class IQIBRenderableSet {
public:
    virtual ~IQIBRenderableSet() {}
    virtual void Add(IQIBRenderable* renderable) = 0;
    virtual void Remove(IQIBRenderable* renderable) = 0;
    virtual void Render(unsigned int flags) = 0;
};

// Members without duplicates, drawn in the order they were added (an order
// that does not depend on where they happen to live in memory, so blended
// renderables always blend the same way).
class RenderableSet : public IQIBRenderableSet {
public:
    void Add(IQIBRenderable* renderable) override;
    void Remove(IQIBRenderable* renderable) override;
    void Render(unsigned int flags) override;
    const std::vector<IQIBRenderable*>& Members() const { return members; }

private:
    std::vector<IQIBRenderable*> members;
};

extern RenderableSet gPreWorldRenderableSet;
extern RenderableSet gPostWorldRenderableSet;
IQIBRenderableSet* QIBGetPreWorldRenderableSet();
IQIBRenderableSet* QIBGetPostWorldRenderableSet();

// The renderer's start-up of the platform and the back end, once per run
// (a second call, in tests, starts them again and keeps the dynamic heap).
void QIBStartup(const PlatformInitBlock* block, bool accumulationBuffer);
// The back-end half of the start-up alone (tests that need no platform).
void QIBStartBackEnd(const PlatformInitBlock& block, bool accumulationBuffer);
bool QIBBackEndRunning();
// Tears the back end's level state down between levels.
void QIBReset();
// Every map light colour back to white.
void QIBResetMap();
// The back end's dynamic memory manager (made at start-up; null before):
// the trail and cloth effects allocate their geometry there.
TDynamicMemoryManager* QIBGetDynamicMemoryManager();
// A float's conversion to int that never leaves int's range: not a number
// gives 0, values past either end give that end.
int QIBClampedInt(float f);

// Base objects of the world root. QIBCreateBaseObj takes the object's
// storage from the global allocator and links it under the world root with
// the model (a per-instance copy when the model needs one);
// QIBDestroyBaseObj releases both models and the bone matrices (C heap),
// then the object and its storage.
baseobj* QIBCreateBaseObj(model* m);
void QIBSetSubModel(baseobj* object, model* m);
void QIBDestroyBaseObj(baseobj* object);
// A base object made elsewhere under the world root whose maker frees it
// (an effect's strips): while kept, a new start of the back end unlinks it
// from the old root instead of freeing it with the root's children, as it
// does for the bridge's own objects. Forget it before freeing it.
void QIBKeepBaseObj(baseobj* object);
void QIBForgetBaseObj(baseobj* object);
// The background object the frame draws: the sky dome of the package that
// supplied the background, or null.
baseobj* QIBBackground();

void QIBBegin(float gammaScale, float timeStep);
void QIBRender(const MathLib::Matrix* camera, const MathLib::Matrix* projection,
               VornProjectionData* projectionData, bool clear, unsigned int flags, float gammaScale);
void QIBEnd();
// The edges are clamped to the display (640 x 480, or 640 x 240 lines in
// field rendering) before they become the view's unsigned rectangle.
void QIBSetViewport(float top, float bottom, float left, float right);
void QIBDebugText(const char* text, int x, int y, float scale, int r, int g, int b, int a);
void QIBConvertCameraProjectionData(projection_data* out, VornProjectionData* in);
// The ambient colour of the first loaded map of the two map slots (a copy
// the bridge keeps: QIBSetAmbientColour stores a colour into the maps), or
// null when no map is loaded.
MathLib::Vec4f* QIBGetAmbientColour();
void QIBSetAmbientColour(MathLib::Vec4f& colour);
void QIBSetDisplayOffset(int x, int y);

// The triangle renderer's screen triangles and the decals, drawn by
// QIBRender.
void QIBTriRendDrawAll(float gammaScale, bool worldOff);
void QIBDrawDecals(float gammaScale);

// The opaque background that QIBRender lays on the picture first while no
// map covers it (0xRRGGBB, 0x80 = full).
void QIBSetBackground(std::uint32_t rgb);

// One screen triangle: pixels, depth 0 far to 1 near, colour 0xAARRGGBB.
struct QIBScreenVertex {
    float x, y, z;
    float u, v;
    std::uint32_t colour;
};
void QIBAddScreenTriangle(const QIBScreenVertex& a, const QIBScreenVertex& b, const QIBScreenVertex& c);
// A screen quad as two screen triangles.
void QIBAddScreenQuad(float x0, float y0, float x1, float y1, std::uint32_t colour);
// The screen triangles waiting for the next QIBRender, and dropping them.
std::size_t QIBPendingScreenTriangles(QIBScreenVertex (*out)[3] = nullptr, std::size_t max = 0);
void QIBClearScreenTriangles();

// The 32 x 32 brightness sample read back at every frame begin.
std::uint8_t* QIBGetSmallScreenBuffer();

// One queued debug text.
struct DebugTextEntry {
    std::string text;
    int x, y;
    float scale;
    int c[4];
};
// The texts queued for the frame being built, and those the last QIBEnd
// printed (what the last frame showed).
const std::vector<DebugTextEntry>& QIBQueuedDebugTexts();
const std::vector<DebugTextEntry>& QIBLastDebugTexts();

} // namespace Vorn
