// The renderer's bridge to the PS2 back end: start-up, and the frame's
// begin, render and end.
#pragma once

#include <cstdint>
#include <string>

#include "Components/MathLib/matrix.h"
#include "Vorn/Render.h"

namespace Vorn {

struct PlatformInitBlock;

// The back end's start-up in its order: microcode managers, the display
// settings, the renderer, the vertical-blank callback, the default camera
// and view, two empty frames, the default drawing environment, the font.
// vornFlags is the engine block's flags word (bit 2: frame mode).
void QIBStartBackEnd(const PlatformInitBlock& block, unsigned int vornFlags);
bool QIBBackEndRunning();

void QIBBegin(float brightness, float timeStep);
void QIBRender(const MathLib::Matrix* camera, const MathLib::Matrix* projection,
               VornProjectionData* projectionData, bool clear, unsigned int flags, float gammaScale);
void QIBEnd();
void QIBSetViewport(float top, float bottom, float left, float right);
void QIBDebugText(const char* text, int x, int y, float scale, int r, int g, int b, int a);

// The opaque background that QIBRender lays on the picture first when no map
// or background object covers it (0xRRGGBB, 0x80 = full).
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

// The glow: the brightness (0 to 1 of full) above which the picture
// glows. A cut-off of 0 or more switches the glow on, a negative one off.
// Before the back end runs nothing is stored and the getter gives the
// start value.
void QIBSetGlowCutoff(float cutoff);
float QIBGetGlowCutoff();

// The 32 x 32 brightness sample read back at every frame begin.
std::uint8_t* QIBGetSmallScreenBuffer();

} // namespace Vorn

namespace Vorn {
// The engine's frame through the back end: the camera's view and the frame's
// screen quads at Render, its screen texts at End.
void RenderThroughBackEnd(ICamera& camera, const FrameRecord& frame, float gammaScale);
void EndThroughBackEnd(const FrameRecord& frame);
} // namespace Vorn
