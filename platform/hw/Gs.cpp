// Stand-in for the Graphics Synthesizer: general registers in two contexts,
// video memory in the page/block/column arrangement of every pixel format,
// image transfers both ways and a software rasteriser (points, lines,
// triangles, strips, fans, sprites; flat and Gouraud; textures with CLUTs,
// filtering and mip levels; fog; alpha and depth tests; blending; dither).
#include "platform/hw/Gs.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

#include "platform/hw/gs/Draw.h"

namespace platform::hw::gs {

using namespace detail;

Privileged& Priv() { return S().priv; }
std::uint8_t* Vram() {
    FinishQueued();
    return S().vram;
}

void Finish() { FinishQueued(); }

void UsePlainPaths(bool on) {
    FinishQueued();
    gPlain = on;
}
void SkipPixels(bool on) {
    FinishQueued();
    gSkipPixels = on;
    SkippingPixelsChanged();
}
bool SkippingPixels() { return gSkipPixels; }
void LimitVectorBytes(int bytes) {
    FinishQueued();
    gVectorBytes = bytes;
}

std::uint64_t PixelsWritten() {
    FinishQueued();
    return S().pixels;
}
void ResetPixelsWritten() {
    FinishQueued();
    S().pixels = 0;
}
FrameStats TakeFrameStats() {
    FinishQueued();
    GsState& s = S();
    FrameStats f;
    for (int i = 0; i < 8; ++i) f.prims[i] = s.prims[i];
    // Tests may have reset the pixel count in between.
    const std::uint64_t pixels = s.pixels >= s.pixelsTaken ? s.pixels - s.pixelsTaken : s.pixels;
    f.plainPixels = std::min(s.plainPixels, pixels);
    f.blockPixels = std::min(s.blockPixels, pixels - f.plainPixels);
    f.spanPixels = pixels - f.plainPixels - f.blockPixels;
    f.drawNs = s.drawNs;
    f.queueWaits = s.queueWaits;
    f.passSprites = s.passSprites;
    f.threads = FrameThreads();
    std::fill(std::begin(s.prims), std::end(s.prims), 0);
    s.plainPixels = s.blockPixels = s.drawNs = s.queueWaits = s.passSprites = 0;
    s.pixelsTaken = s.pixels;
    return f;
}

void MeasureDrawTime(bool on) {
    if (Posting()) {
        PostMeasure(on);
        return;
    }
    // Queued primitives are timed as they were queued: the band workers
    // time a band's run of them together.
    FinishQueued();
    S().timeDraw = on;
}

int WarningsPrinted() {
    Drain();
    return static_cast<int>(S().warned.size());
}

namespace {

void ResetDrawingState() {
    FinishQueued();
    GsState& s = S();
    std::uint8_t* vram = s.vram;
    Privileged priv = s.priv;
    std::uint64_t pixels = s.pixels;
    std::set<std::string> warned = std::move(s.warned);
    const bool timeDraw = s.timeDraw;
    s.~GsState();
    new (&s) GsState();
    s.vram = vram;
    s.priv = priv;
    s.pixels = pixels;
    s.warned = std::move(warned);
    s.timeDraw = timeDraw;
    s.pixelsTaken = pixels;
}

} // namespace

void ResetDrawing() {
    if (gRecording) RecordReset(true);
    ResetDrawingState();
}

void Reset() {
    if (gRecording) RecordReset(false);
    GsState& s = S();
    ResetDrawingState();
    s.priv = Privileged{};
    std::memset(s.vram, 0, kVramBytes);
    s.warned.clear();
}

} // namespace platform::hw::gs
